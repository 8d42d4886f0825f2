/*
 * Turns English texts into Nepali in two steps. translate() first looks for the whole text in a
 * hash joined from the named texts and the screen texts; if it is not there, composed() tries the
 * patterns, cuts out the variable parts and puts them into the Nepali form. Hash and patterns are
 * each built on first use and stay unchanged afterwards, so later calls only read them.
 */
#include "l10n/app_localizations.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

#include "l10n/screen_texts.h"

namespace tallyvo {

// Rows are matched to Txt by position alone: Txt::accountant is 0 and takes the first row,
// Txt::collect is 4 and takes the fifth. A new enumerator needs its row at the same place, and
// must stand before zorbaniSuppliers, from which kTextCount is computed. A missing row still
// compiles: the later texts move up by one and the last becomes an empty string.
const std::array<QString, kTextCount>& AppLocalizationsNe::table() const {
    static const std::array<QString, kTextCount> texts = {
        QStringLiteral("लेखापाल"),
        QStringLiteral("ब्यालेन्स सिट"),
        QStringLiteral("बैंक एन्ट्री"),
        QStringLiteral("नगद प्रवाह"),
        QStringLiteral("रसिद"),
        QStringLiteral("कमिसन"),
        QStringLiteral("कमिसन हेर्नुहोस्"),
        QStringLiteral("बिक्री सिर्जना गर्नुहोस्"),
        QStringLiteral("उधारो रिपोर्ट"),
        QStringLiteral("उधारो"),
        QStringLiteral("हालको बिक्री"),
        QStringLiteral("ग्राहक थप्नुहोस्"),
        QStringLiteral("ग्राहक सूची"),
        QStringLiteral("ग्राहक नाफा"),
        QStringLiteral("ग्राहकहरू"),
        QStringLiteral("ड्यासबोर्ड"),
        QStringLiteral("विवरण"),
        QStringLiteral("खर्चहरू"),
        QStringLiteral("गृह"),
        QStringLiteral("बिल नम्बर"),
        QStringLiteral("सामान"),
        QStringLiteral("भ्यान लोड"),
        QStringLiteral("मासिक प्रदर्शन"),
        QStringLiteral("थप"),
        QStringLiteral("नयाँ बिक्री"),
        QStringLiteral("कुनै बाँकी छैन"),
        QStringLiteral("हालैको बिक्री छैन"),
        QStringLiteral("अर्डर एन्ट्री"),
        QStringLiteral("अर्डर हेर्नुहोस्"),
        QStringLiteral("अर्डरहरू"),
        QStringLiteral("बाँकी रकम"),
        QStringLiteral("म्याद सकिएका ग्राहक"),
        QStringLiteral("साहुजी"),
        QStringLiteral("प्रदर्शन"),
        QStringLiteral("सामान नाफा"),
        QStringLiteral("सामानहरू"),
        QStringLiteral("नाफा र नोक्सान"),
        QStringLiteral("खरिद एन्ट्री"),
        QStringLiteral("खरिद सूची"),
        QStringLiteral("खरिद"),
        QStringLiteral("छिटो कार्यहरू"),
        QStringLiteral("रसिद एन्ट्री"),
        QStringLiteral("हालैको बिक्री"),
        QStringLiteral("रिपोर्टहरू"),
        QStringLiteral("फिर्ता"),
        QStringLiteral("बिक्री"),
        QStringLiteral("बिक्री एन्ट्री"),
        QStringLiteral("बिक्री सूची"),
        QStringLiteral("बिक्री नाफा"),
        QStringLiteral("बिक्री लक्ष्य"),
        QStringLiteral("बिक्री लक्ष्य हेर्नुहोस्"),
        QStringLiteral("सेल्सम्यान"),
        QStringLiteral("सेल्सम्यान स्थान"),
        QStringLiteral("ग्राहक खोज्नुहोस्"),
        QStringLiteral("बिक्री लक्ष्य राख्नुहोस्"),
        QStringLiteral("सेटिङ्स"),
        QStringLiteral("स्टक"),
        QStringLiteral("स्टक समायोजन"),
        QStringLiteral("स्टक गणना"),
        QStringLiteral("स्टक हेर्नुहोस्"),
        QStringLiteral("स्टोरकिपर"),
        QStringLiteral("आपूर्तिकर्ता"),
        QStringLiteral("आजको बिक्री"),
        QStringLiteral("कुल बाँकी"),
        QStringLiteral("कुल बिक्री"),
        QStringLiteral("भ्यान लोडिङ"),
        QStringLiteral("भ्यान अनलोड"),
        QStringLiteral("भ्यान स्टक"),
        QStringLiteral("सबै हेर्नुहोस्"),
        QStringLiteral("स्वागतम्"),
        QStringLiteral("जोर्बानी सप्लायर्स"),
    };
    return texts;
}

namespace {

// English form -> Nepali form, the named texts first; a screen text never
// overrides a named one.
const QHash<QString, QString>& nepaliByEnglish() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        const AppLocalizations& en = AppLocalizations::load(QStringLiteral("en"));
        const AppLocalizations& ne = AppLocalizations::load(QStringLiteral("ne"));
        // insert() replaces an existing key, so if two named texts had the same English form, the
        // later one in Txt would count.
        for (std::size_t i = 0; i < kTextCount; ++i) m.insert(en.text(static_cast<Txt>(i)), ne.text(static_cast<Txt>(i)));
        for (const ScreenText& t : screenTexts()) {
            const QString english = QString::fromUtf8(t.english);
            // Among screen texts with the same English form the first one stays.
            if (!m.contains(english)) m.insert(english, QString::fromUtf8(t.nepali));
        }
        return m;
    }();
    return map;
}

// A composed text: its English pattern as a regular expression, the
// literal pieces it must hold (a cheap test first: every label is tried on
// each paint) and the Nepali form with the same "%n" places.
struct Pattern {
    QStringList literals;
    QRegularExpression english;
    QString nepali;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = [] {
        std::vector<Pattern> out;
        // A place is one digit from 1 to 9; "%10" would be read as place 1 followed by a literal
        // "0".
        static const QRegularExpression place(QStringLiteral("%([1-9])"));
        for (const ScreenText& t : screenPatterns()) {
            const QString english = QString::fromUtf8(t.english);
            Pattern p;
            QString re = QStringLiteral("^");
            qsizetype at = 0;
            // Each round takes the literal text since the last place and then the place itself.
            // "Best: %1" gives the literal "Best: " and, leaving out the escaping, the expression
            // ^Best: (?<p1>.+?)$, so "Best: Apr" yields p1 = "Apr".
            for (auto m = place.globalMatch(english); m.hasNext();) {
                const auto hit = m.next();
                const QString literal = english.mid(at, hit.capturedStart() - at);
                if (!literal.isEmpty()) p.literals << literal;
                // Group names must be unique in an expression, so a number may stand only once in
                // the English form; the Nepali form may repeat it. A part needs at least one
                // character and cannot span a line break. It is also lazy: "%1 of %2" splits "a of
                // b of c" into "a" and "b of c".
                re += QRegularExpression::escape(literal) + QStringLiteral("(?<p") + hit.captured(1) + QStringLiteral(">.+?)");
                at = hit.capturedEnd();
            }
            const QString tail = english.mid(at);
            if (!tail.isEmpty()) p.literals << tail;
            p.english = QRegularExpression(re + QRegularExpression::escape(tail) + QStringLiteral("$"));
            p.nepali = QString::fromUtf8(t.nepali);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return list;
}

QString composed(const QString& english) {
    // The first pattern that matches wins, so a narrower pattern has to stand before a wider one
    // in screenPatterns().
    for (const Pattern& p : patterns()) {
        bool holds = true;
        // This test ignores order and position; it only rules patterns out, and the expression
        // decides.
        for (const QString& literal : p.literals)
            if (!english.contains(literal)) {
                holds = false;
                break;
            }
        if (!holds) continue;
        const QRegularExpressionMatch m = p.english.match(english);
        if (!m.hasMatch()) continue;
        QString out = p.nepali;
        for (int n = 1; n <= 9; ++n) {
            const QString part = m.captured(QStringLiteral("p") + QString::number(n));
            // A start below 0 means the pattern has no such place.
            if (m.capturedStart(QStringLiteral("p") + QString::number(n)) < 0) continue;
            // Places are filled by number, so the Nepali form may order them differently. A part
            // found in the hash goes in as Nepali, another, such as a figure, as it is; parts are
            // not tried against the patterns.
            out.replace(QStringLiteral("%") + QString::number(n), nepaliByEnglish().value(part, part));
        }
        return out;
    }
    return english;
}

}  // namespace

QString AppLocalizationsNe::translate(const QString& english) const {
    const auto found = nepaliByEnglish().constFind(english);
    if (found != nepaliByEnglish().constEnd()) return *found;
    return composed(english);
}

// The order is unspecified, as the keys come from a hash; the composed patterns are not among
// them.
QStringList AppLocalizations::translatedEnglishTexts() { return nepaliByEnglish().keys(); }

}  // namespace tallyvo

/*
 * Swaps interface texts between English and the current language in place, on the widgets
 * themselves. split() cuts a text into prefix, core and suffix, the core is looked up in the
 * tables, and follow() writes the result back through a setter, keeping the English source and the
 * text last shown as dynamic properties of the object. LiveTexts drives this from two sides: a
 * pass over the existing widgets at construction and on localeChanged, and an application-wide
 * event filter that catches texts appearing in between while the language is Nepali.
 */
#include "components/live_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include "l10n/app_localizations.h"
#include "l10n/language_provider.h"

namespace tallyvo {
namespace {

struct Parts {
    QString prefix, core, suffix;
};

// "☺   Customers", "▦\nDashboard", "Customer:" and "Customer *" carry the
// table text in their core; "Rs.500" and "INV-0001" carry none.
Parts split(const QString& text) {
    // For "Customer *" begin is 0 and end moves from 10 to 8, giving the core "Customer" and the
    // suffix " *".
    int begin = 0;
    while (begin < text.size() && !text.at(begin).isLetter()) ++begin;
    // A prefix must end in a space or line break: "500kg" stops at the k after a digit and gives
    // empty parts, so the callers find no table text in it.
    if (begin > 0 && !text.at(begin - 1).isSpace()) return {};
    int end = text.size();
    while (end > begin && (text.at(end - 1).isSpace() || text.at(end - 1) == QLatin1Char(':') ||
                           text.at(end - 1) == QLatin1Char('*')))
        --end;
    return {text.left(begin), text.mid(begin, end - begin), text.mid(end)};
}

const AppLocalizations& nepali() { return AppLocalizations::load(QStringLiteral("ne")); }

// Tested against Nepali whatever the current language, so English texts are recognised in both. A
// text whose Nepali form equals the English counts as no table text.
bool isTableText(const QString& core) { return !core.isEmpty() && nepali().translate(core) != core; }

QString unescaped(const QString& core) {
    QString s = core;
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s;
}

// Keeps one text of `o` in the language: `key` names the text among the
// object's texts. The English source is remembered beside the shown form,
// so a text the page sets anew is taken as the new source.
template <class Set>
void follow(QObject* o, const char* key, const QString& current, const AppLocalizations& texts, Set set) {
    const QByteArray sourceKey = QByteArray("_l10nSource_") + key;
    const QByteArray shownKey = QByteArray("_l10nShown_") + key;
    const QVariant shown = o->property(shownKey.constData());
    // Text equal to the one last shown is taken to be this function's own, so its stored source is
    // used; anything else came from the page and is a new source.
    const QString source = shown.isValid() && shown.toString() == current
                               ? o->property(sourceKey.constData()).toString()
                               : current;
    if (tableTextOf(source).isEmpty()) {
        // Forgets the old pair, or a later text that happens to equal the old shown form would be
        // traced to the wrong source.
        if (shown.isValid()) {
            o->setProperty(sourceKey.constData(), QVariant());
            o->setProperty(shownKey.constData(), QVariant());
        }
        return;
    }
    const QString wanted = translatedText(source, texts);
    o->setProperty(sourceKey.constData(), source);
    o->setProperty(shownKey.constData(), wanted);
    // Labels come here on each paint in Nepali, so a text that is already right is not set again.
    if (wanted != current) set(wanted);
}

bool isRich(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

}  // namespace

QString tableTextOf(const QString& shown) {
    const Parts p = split(shown);
    if (isTableText(p.core)) return p.core;
    const QString plain = unescaped(p.core);
    return isTableText(plain) ? plain : QString();
}

QString translatedText(const QString& english, const AppLocalizations& texts) {
    const Parts p = split(english);
    if (isTableText(p.core)) return p.prefix + texts.translate(p.core) + p.suffix;
    const QString plain = unescaped(p.core);
    if (!isTableText(plain)) return english;
    QString shown = texts.translate(plain);
    // In a button or menu a single "&" marks a shortcut, so the translation gets its "&" doubled
    // again after the lookup with the single one.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return p.prefix + shown + p.suffix;
}

void LiveTexts::apply(QWidget* w, const AppLocalizations& texts) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!isRich(label)) follow(label, "text", label->text(), texts, [label](const QString& t) { label->setText(t); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        follow(button, "text", button->text(), texts, [button](const QString& t) { button->setText(t); });
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        follow(group, "title", group->title(), texts, [group](const QString& t) { group->setTitle(t); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        follow(edit, "placeholder", edit->placeholderText(), texts,
               [edit](const QString& t) { edit->setPlaceholderText(t); });
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // The tabs share one QTabBar object, so each index needs its own pair of properties.
            const QByteArray key = "tab" + QByteArray::number(i);
            follow(tabs, key.constData(), tabs->tabText(i), texts, [tabs, i](const QString& t) { tabs->setTabText(i, t); });
        }
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        for (QAction* a : menu->actions())
            follow(a, "text", a->text(), texts, [a](const QString& t) { a->setText(t); });
    }
    if (w->isWindow())
        follow(w, "title", w->windowTitle(), texts, [w](const QString& t) { w->setWindowTitle(t); });
}

LiveTexts::LiveTexts(LanguageProvider& language, QObject* parent) : QObject(parent), language_(language) {
    qApp->installEventFilter(this);
    connect(&language_, &LanguageProvider::localeChanged, this, &LiveTexts::applyEverywhere);
    applyEverywhere();
}

LiveTexts::~LiveTexts() {
    // qApp is null once the application object is gone.
    if (qApp) qApp->removeEventFilter(this);
}

void LiveTexts::applyEverywhere() {
    // On the change back to English the event filter is idle, so this pass alone restores the
    // English texts.
    const AppLocalizations& texts = language_.texts();
    for (QWidget* w : QApplication::allWidgets()) apply(w, texts);
}

bool LiveTexts::eventFilter(QObject* watched, QEvent* event) {
    // In English a text needs a look only when the language changes back.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Paint) return false;
    if (!watched->isWidgetType() || !language_.isNepali()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // A page may set a new text on a shown widget: it repaints before it is seen.
    if (type == QEvent::Show || qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
        qobject_cast<QTabBar*>(w))
        apply(w, language_.texts());
    return false;
}

}  // namespace tallyvo

#include "moc_live_texts.cpp"

// The program in Nepali: every page a role reaches (console pages, menu
// pages, named routes, the login pages, the owner's drawer) shows no text
// the Nepali tables translate in English. The check is generated from the
// tables: any visible label, button, heading, tab, placeholder or menu
// entry whose text (after a leading symbol, before a trailing colon) is an
// English table text is a fault. Screenshots at 420 px and wide when
// TALLYVO_ARTIFACTS names a folder (scripts/nepali-journey.sh).

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>

#include <any>
#include <exception>

#include <gtest/gtest.h>

#include "core/access_policy.h"
#include "core/console_pages.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "journey/journey_support.h"
#include "l10n/app_localizations.h"
#include "l10n/language_provider.h"
#include "platform/device/preferences.h"
#include "screens/owner/owner_dashboard.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::picture;
using journey::waitFor;

const journey::Owner kNepaliOwner{QStringLiteral("Sagarmatha Traders"), QStringLiteral("Ram Thapa"),
                                  QStringLiteral("ram@sagarmatha.com"), QStringLiteral("9801234400"),
                                  QStringLiteral("secret12")};

// The English table text a shown text carries, or empty.
QString englishTableText(QString shown) {
    static const QSet<QString> english = [] {
        const QStringList all = AppLocalizations::translatedEnglishTexts();
        return QSet<QString>(all.begin(), all.end());
    }();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    int begin = 0;
    while (begin < shown.size() && !shown.at(begin).isLetter()) ++begin;
    int end = shown.size();
    while (end > begin && (shown.at(end - 1).isSpace() || shown.at(end - 1) == ':' || shown.at(end - 1) == '*')) --end;
    const QString core = shown.mid(begin, end - begin);
    return english.contains(core) ? core : QString();
}

// Every visible text of the window and its open dialogs and menus.
std::vector<std::pair<QWidget*, QString>> visibleTexts() {
    std::vector<std::pair<QWidget*, QString>> out;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!Qt::mightBeRichText(l->text())) out.emplace_back(w, l->text());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            out.emplace_back(w, b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            out.emplace_back(w, g->title());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            out.emplace_back(w, e->placeholderText());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) out.emplace_back(w, t->tabText(i));
        } else if (auto* m = qobject_cast<QMenu*>(w)) {
            for (QAction* a : m->actions()) out.emplace_back(w, a->text());
        }
        if (w->isWindow()) out.emplace_back(w, w->windowTitle());
    }
    return out;
}

// Records a failure per English table text on screen; with
// TALLYVO_DUMP_TEXTS set it also lists every text with Latin letters.
void expectNoEnglish(const QString& where) {
    test::settle();
    const bool dump = qEnvironmentVariableIsSet("TALLYVO_DUMP_TEXTS");
    for (const auto& [w, text] : visibleTexts()) {
        const QString english = englishTableText(text);
        EXPECT_TRUE(english.isEmpty()) << where.toStdString() << ": " << w->metaObject()->className() << " "
                                       << w->objectName().toStdString() << " shows \"" << text.toStdString() << "\"";
        if (dump && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
            printf("TEXT\t%s\t%s\n", qPrintable(where), qPrintable(QString(text).replace('\n', QStringLiteral("\\n"))));
    }
}

class NepaliPagesJourney : public ::testing::Test {
protected:
    void start(QSize size) {
        journey::ProgramOptions o;
        o.size = size;
        o.memoryCredentials = true;
        o.seed = [](AppServices& s) { s.preferences->setString(LanguageProvider::kLanguageCodeKey, "ne"); };
        program.start(o);
    }
    AppContext& ctx() { return program.window->context(); }
    journey::Program program;
};

TEST_F(NepaliPagesJourney, EveryPageOfTheOwnerShowsTheTablesInNepali) {
    start({1280, 800});
    ASSERT_FALSE(HasFatalFailure());
    Journey j(*program.window);
    ASSERT_TRUE(ctx().language->isNepali());

    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    expectNoEnglish("/login");
    picture(program.window.get(), "login-wide");
    journey::signUpAndSignIn(j, kNepaliOwner, [&](const char* step) {
        expectNoEnglish(QString::fromLatin1(step));
    });
    ASSERT_FALSE(HasFatalFailure());

    // Every console page, with the console's sidebar and top bar.
    for (int n : ctx().consolePages->numbers()) {
        ctx().navigator->clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{n});
        waitFor([&] { return j.topName() == "/owner"; });
        expectNoEnglish(QStringLiteral("console page %1").arg(n));
        if (n == 0) picture(program.window.get(), "dashboard-wide");
        if (n == 2) picture(program.window.get(), "settings-wide");
        if (n == 42) picture(program.window.get(), "receipt-entry-wide");
        if (n == 47) picture(program.window.get(), "monthly-closing-wide");
    }

    // Every page the menus open, framed with the owner's sidebar.
    for (const QString& name : ctx().pages->names()) {
        ctx().navigator->clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{0});
        QWidget* page = nullptr;
        try {
            page = (*ctx().pages->find(name))(ctx(), std::any());
        } catch (const std::exception&) {
            continue;  // a page that needs a record to show
        }
        if (!page) continue;
        ctx().navigator->pushPage(page, true);
        expectNoEnglish(name);
        if (name == QStringLiteral("CommissionScreen")) picture(program.window.get(), "my-commissions-wide");
    }

    // Every named route that opens without a record.
    for (const RouteRule& rule : routeRules()) {
        const QString name = QString::fromUtf8(rule.name.data(), static_cast<qsizetype>(rule.name.size()));
        if (name == "/" || name == "/login" || name == "/signup" || name == "/staff-login" || name == "/otp-verify")
            continue;
        ctx().navigator->clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{0});
        ctx().navigator->push(name);
        if (j.topName() != name) continue;
        expectNoEnglish(name);
    }
}

// At 420 pixels: the owner's narrow layout, its drawer, and the pages of
// the named screenshots, each in Nepali.
TEST_F(NepaliPagesJourney, TheNarrowOwnerLayoutAndItsDrawerShowTheTablesInNepali) {
    start({420, 800});
    ASSERT_FALSE(HasFatalFailure());
    Journey j(*program.window);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    expectNoEnglish("/login narrow");
    picture(program.window.get(), "login-narrow");
    journey::signUpAndSignIn(j, kNepaliOwner);
    ASSERT_FALSE(HasFatalFailure());

    expectNoEnglish("owner narrow");
    picture(program.window.get(), "dashboard-narrow");
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerDrawer") && j.find<QWidget>("ownerDrawer")->isVisible(); }));
    expectNoEnglish("owner drawer");
    picture(program.window.get(), "drawer-narrow");

    const std::pair<int, const char*> pages[] = {
        {2, "settings-narrow"}, {42, "receipt-entry-narrow"}, {47, "monthly-closing-narrow"}};
    for (const auto& [n, shot] : pages) {
        ctx().navigator->clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{0});
        waitFor([&] { return j.topName() == "/owner"; });
        pushConsolePage(ctx(), n);  // the narrow layout opens a page above itself
        expectNoEnglish(QString::fromLatin1(shot));
        picture(program.window.get(), QString::fromLatin1(shot));
    }
    const PageFactory* commissions = ctx().pages->find(QStringLiteral("CommissionScreen"));
    ASSERT_NE(commissions, nullptr);
    ctx().navigator->pushPage((*commissions)(ctx(), std::any()), true);
    expectNoEnglish("my commissions narrow");
    picture(program.window.get(), "my-commissions-narrow");

    // Back to English: the same drawer reads English again.
    ctx().language->setLocale(QStringLiteral("en"));
    ctx().navigator->clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{0});
    test::settle();
    j.click("ownerMenuButton");
    test::settle();
    QStringList drawer;
    for (auto* b : j.find<QWidget>("ownerDrawer")->findChildren<QAbstractButton*>()) drawer << b->text();
    EXPECT_TRUE(drawer.filter(QStringLiteral("Customers")).size() == 1) << drawer.join('|').toStdString();
    EXPECT_TRUE(drawer.filter(QStringLiteral("ग्राहकहरू")).isEmpty());
}

}  // namespace
}  // namespace tallyvo

// The owner's console in the program, narrowed to 420 pixels and widened
// again with a page open and typed into: the page stays on screen, built
// once, with its typing, whichever way it was opened; the godown's
// valuation fits the narrow window. Pictures of each step, wide and narrow,
// in English and Nepali, go to TALLYVO_ARTIFACTS when it names a folder.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/app_context.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "screens/owner/owner_dashboard.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::picture;
using journey::waitFor;

const journey::Owner kWidthsOwner{QStringLiteral("Narayani Suppliers"), QStringLiteral("Ram Thapa"),
                            QStringLiteral("ram@narayani.com"), QStringLiteral("9807112233"),
                            QStringLiteral("secret12")};

struct OpenWay {
    const char* name;     // for the pictures
    const char* button;   // in the console
    const char* field;    // typed into; empty: none
};

TEST(ConsoleWidthsJourney, APageOpenedAnyWayKeepsItsPlaceAndTypingAtEveryWidth) {
    journey::Program p;
    p.start({.size = QSize(1280, 800)});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, kWidthsOwner);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    auto* console = qobject_cast<OwnerDashboard*>(j.top());
    ASSERT_NE(console, nullptr);

    const OpenWay ways[] = {
        {"receipt-top-bar", "topBarAction42", "amountField"},
        {"expense-top-bar", "topBarAction41", "amountField"},
        {"godown-sidebar", "sidebarItem8", nullptr},
        {"products-sidebar", "sidebarItem3", nullptr},
    };
    for (const char* language : {"en", "ne"}) {
        window.context().language->setLocale(QString::fromLatin1(language));
        for (const OpenWay& way : ways) {
            SCOPED_TRACE(std::string(language) + " " + way.name);
            const QString shot = QStringLiteral("console-%1-%2").arg(QString::fromLatin1(way.name),
                                                                    QString::fromLatin1(language));
            window.resize(1280, 800);
            ASSERT_TRUE(waitFor([&] { return console->isWide() && window.navigator().depth() == 1; }));
            j.click(way.button, console);
            test::settle();
            QPointer<QWidget> page = console->shownPage();
            ASSERT_NE(page.data(), nullptr);
            QPointer<QLineEdit> field;
            if (way.field) {
                ASSERT_TRUE(waitFor([&] {
                    return (field = page->findChild<QLineEdit*>(QString::fromLatin1(way.field))) && field->isVisible();
                }));
                field->clear();
                field->insert(QStringLiteral("१,५००"));
            }
            picture(&window, shot + QStringLiteral("-1280"));

            window.resize(420, 800);
            ASSERT_TRUE(waitFor([&] { return !console->isWide() && j.top() == page.data(); }));
            EXPECT_TRUE(page->isVisible());
            if (field) {
                EXPECT_TRUE(field->isVisible());
                EXPECT_EQ(field->text(), QStringLiteral("१,५००"));
            }
            if (auto* valuation = page->findChild<QLabel*>(QStringLiteral("godownValuation"))) {
                // Whole on screen, its figure never cut at the edge.
                const QRect at(valuation->mapTo(&window, QPoint(0, 0)), valuation->size());
                EXPECT_LE(at.right(), window.width()) << at.right();
                EXPECT_TRUE(valuation->text().contains(QStringLiteral("Rs.")));
                EXPECT_GE(valuation->width(), valuation->minimumSizeHint().width());
            }
            picture(&window, shot + QStringLiteral("-420"));

            window.resize(1280, 800);
            ASSERT_TRUE(waitFor([&] { return console->isWide() && j.top() == console; }));
            EXPECT_EQ(console->shownPage(), page.data());
            ASSERT_FALSE(page.isNull());
            EXPECT_TRUE(page->isVisible());
            if (field) {
                EXPECT_TRUE(field->isVisible());
                EXPECT_EQ(field->text(), QStringLiteral("१,५००"));
            }
            picture(&window, shot + QStringLiteral("-1280-again"));
            // Back to the dashboard, leaving the typing behind.
            console->selectPage(0);
            test::settle();
        }
    }
}

}  // namespace
}  // namespace tallyvo

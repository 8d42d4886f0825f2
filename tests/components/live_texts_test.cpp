// Table texts shown through the tables: the forms a page writes them in,
// and a page's widgets following the language whenever they were set.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include "components/live_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/language_provider.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

TEST(LiveTexts, TheFormsAPageWritesATableTextIn) {
    const AppLocalizations& ne = AppLocalizations::load("ne");
    const AppLocalizations& en = AppLocalizations::load("en");
    const struct {
        const char* shown;
        const char* nepali;  // nullptr: carries no table text, stays as it is
    } cases[] = {
        {"Customers", "ग्राहकहरू"},
        {"☺   Customers", "☺   ग्राहकहरू"},        // a menu row's symbol
        {"▦\nDashboard", "▦\nड्यासबोर्ड"},          // a tab's symbol above its name
        {"Profit && Loss", "नाफा र नोक्सान"},       // a button's escaped "&"
        {"Profit & Loss", "नाफा र नोक्सान"},
        {"Payment Mode *", "भुक्तानी माध्यम *"},   // a required field
        {"Language:", "भाषा:"},
        {"Settings", "सेटिङ्स"},                     // screen texts too
        {"Monthly Closing", "मासिक बन्द"},
        {"Rs.500", nullptr},
        {"INV-0001", nullptr},
        {"Customers (3)", nullptr},                 // a composed text is the page's own
        {"xCustomers", nullptr},
        {"customers", nullptr},                     // case matters
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(translatedText(shown, ne), c.nepali ? QString::fromUtf8(c.nepali) : shown) << c.shown;
        EXPECT_EQ(translatedText(shown, en), shown) << c.shown;
        EXPECT_EQ(tableTextOf(shown).isEmpty(), c.nepali == nullptr) << c.shown;
    }
}

TEST(LiveTexts, AComposedTextShowsItsWordsAndItsTableTextPartsInNepali) {
    const AppLocalizations& ne = AppLocalizations::load("ne");
    const struct {
        const char* shown;
        const char* nepali;  // nullptr: stays as it is
    } cases[] = {
        {"Sales Trend (2026)", "बिक्रीको रुझान (2026)"},
        {"Best: Apr", "उत्कृष्ट: अप्रिल"},                       // a part that is a table text
        {"↗ Rs.4.0L more to reach Tier 1", "↗ तह 1 पुग्न Rs.4.0L बाँकी"},  // parts change places
        {"✔ Tier 2", "✔ तह 2"},
        {"Tier Progress", "तह प्रगति"},                          // a whole text wins over a pattern
        {"Status: Paid", "स्थिति: तिरिएको"},
        {"Status: Ram Traders", "स्थिति: Ram Traders"},          // a name stays a name
        {"12.5% increase from last month", "12.5% गत महिनाभन्दा बढी"},
        {"Sales Trend ()", nullptr},                             // a part is never empty
        {"Sales Trend (2026) x", nullptr},                       // the whole text or nothing
        {"Best", nullptr},
        {"Customers (3)", nullptr},
    };
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(translatedText(shown, ne), c.nepali ? QString::fromUtf8(c.nepali) : shown) << c.shown;
        EXPECT_EQ(tableTextOf(shown).isEmpty(), c.nepali == nullptr) << c.shown;
    }
}

TEST(LiveTexts, EveryEnglishTableTextHasADistinctNepaliForm) {
    const AppLocalizations& ne = AppLocalizations::load("ne");
    const QStringList english = AppLocalizations::translatedEnglishTexts();
    EXPECT_GE(english.size(), 71);
    for (const QString& e : english) {
        const QString n = ne.translate(e);
        EXPECT_NE(n, e) << e.toStdString();
        EXPECT_FALSE(n.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))) &&
                     !n.contains(QStringLiteral("Tallyvo")) && !n.contains(QStringLiteral("OTP")))
            << e.toStdString() << " -> " << n.toStdString();
    }
}

class LiveTextsPage : public ::testing::Test {
protected:
    test::UiFixture ui_;
    std::unique_ptr<LiveTexts> live_ = std::make_unique<LiveTexts>(*ui_.ctx.language);
};

TEST_F(LiveTextsPage, APageFollowsTheLanguageWhenShownWhenItSetsATextAndOnEachSwitch) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Receipt Entry"), page);
    auto* button = new QPushButton(QStringLiteral("⟳ Refresh"), page);
    auto* group = new QGroupBox(QStringLiteral("Customer Balances"), page);
    auto* search = new QLineEdit(page);
    search->setPlaceholderText(QStringLiteral("Search Customer"));
    search->setText(QStringLiteral("Customers"));  // typed text is the user's
    auto* tabs = new QTabBar(page);
    tabs->addTab(QStringLiteral("Sales"));
    tabs->addTab(QStringLiteral("INV-7"));
    auto* amount = new QLabel(QStringLiteral("Rs.500.00"), page);
    for (QWidget* w : std::initializer_list<QWidget*>{title, button, group, search, tabs, amount}) column->addWidget(w);

    ui_.ctx.language->setLocale(QStringLiteral("ne"));
    ui_.navigator->pushPage(page, false);
    test::settle();
    EXPECT_EQ(title->text(), QStringLiteral("रसिद एन्ट्री"));
    EXPECT_EQ(button->text(), QStringLiteral("⟳ रिफ्रेस"));
    EXPECT_EQ(group->title(), QStringLiteral("ग्राहकको बाँकी"));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("ग्राहक खोज्नुहोस्"));
    EXPECT_EQ(search->text(), QStringLiteral("Customers"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("बिक्री"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("INV-7"));
    EXPECT_EQ(amount->text(), QStringLiteral("Rs.500.00"));

    // The page writes a new English text on a shown widget: it is seen in Nepali.
    title->setText(QStringLiteral("Monthly Closing"));
    test::settle();
    EXPECT_EQ(title->text(), QStringLiteral("मासिक बन्द"));
    // And a text of its own stays its own.
    amount->setText(QStringLiteral("Rs.700.00"));
    test::settle();
    EXPECT_EQ(amount->text(), QStringLiteral("Rs.700.00"));

    ui_.ctx.language->setLocale(QStringLiteral("en"));
    EXPECT_EQ(title->text(), QStringLiteral("Monthly Closing"));
    EXPECT_EQ(button->text(), QStringLiteral("⟳ Refresh"));
    EXPECT_EQ(group->title(), QStringLiteral("Customer Balances"));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search Customer"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Sales"));

    ui_.ctx.language->setLocale(QStringLiteral("ne"));
    EXPECT_EQ(title->text(), QStringLiteral("मासिक बन्द"));
    EXPECT_EQ(button->text(), QStringLiteral("⟳ रिफ्रेस"));
}

}  // namespace
}  // namespace tallyvo

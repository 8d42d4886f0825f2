// A morning at the godown through the program's own start-up: the
// storekeeper signs in and lands on his home, loads 10 bags of rice into
// Hari's van; Hari signs in and his new sale's product picker shows the 10
// in his van; the storekeeper takes 4 back (the van stock box showing the
// 10) and the godown page shows the moved figures. Wide and narrow, his home
// once in Nepali. Run under a real X server by scripts/van-journey.sh, which
// keeps the screenshots.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "components/role_based_shell.h"
#include "components/role_menus.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "platform/device/credential_store.h"
#include "screens/inventory/godown_stock_screen.h"
#include "screens/inventory/storekeeper_dashboard.h"
#include "screens/inventory/van_move_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "journey/journey_support.h"

namespace tallyvo {
namespace {

using journey::artifact;
using journey::Journey;
using journey::waitFor;

// grab() renders the widget itself, so the wait first runs the event loop for 200 ms and lets
// pending layout and repaints land before the picture is taken.
void picture(QWidget* w, const char* name) {
    QTest::qWait(200);
    w->grab().save(artifact(name));
}

// Passed to Program::start as the seed. A failed ASSERT here leaves just this function, which is
// why the test asks HasFatalFailure right after start. The accounts come first because addStaff
// needs the owner that addOwner returns.
void seedGodown(AppServices& services) {
    AuthService& auth = *services.auth;
    const std::optional<UserModel> made = journey::addOwner(auth, "office@godown-journey.example", "zorbani");
    ASSERT_TRUE(made);
    const UserModel& owner = *made;

    DocumentDatabase& db = services.firestore->database();
    journey::addStaff(db, owner, "keeper-ram", "Ram Thapa", "9822222222", "RAMK0001", UserRole::storekeeper);
    journey::addStaff(db, owner, "salesman-hari", "Hari Bahadur", "9811111111", "HARI0001", UserRole::salesman);

    struct Item {
        const char* id;
        const char* name;
        const char* nepali;
        const char* category;
        const char* unit;
        std::int64_t godown;
        double cost;
    };
    // The test's figures rest on these stocks. Oil at 6 and salt at 0 are the two items under the
    // threshold of 10, and the godown column adds up to 40 + 120 + 6 + 0 + 24 = 190 units before
    // anything moves.
    const Item items[] = {
        {"rice", "Basmati Rice 25 kg", "बासमती चामल", "Grains", "bag", 40, 2'450},
        {"dal", "Masoor Dal 1 kg", "मसुरो दाल", "Pulses", "packet", 120, 140},
        {"oil", "Sunflower Oil 15 L", "सूर्यमुखी तेल", "Oil", "tin", 6, 2'900},
        {"salt", "Iodised Salt 1 kg", "नुन", "Grocery", "packet", 0, 22},
        {"achar", "Mango Achar 400 g", "आँपको अचार", "Achar", "jar", 24, 95},
    };
    for (const Item& i : items) {
        ProductModel p;
        p.id = i.id;
        p.businessId = "zorbani";
        p.name = i.name;
        p.nameNepali = i.nepali;
        p.category = i.category;
        p.unit = i.unit;
        p.purchasePrice = i.cost;
        // Sales prices are cost plus 15 percent: dal costs 140 and sells at 161, so its carton of
        // 24 below is priced at 3,864.
        p.salesPrice = i.cost * 1.15;
        p.godownStock = i.godown;
        p.openingStock = i.godown;
        if (std::string(i.id) == "dal") p.sellingUnits = {{"carton", 24, p.salesPrice * 24}};
        p.createdAt = p.updatedAt = DateTime::local(2025, 1, 1);
        db.collection("products").doc(p.id).set(p.toJson());
    }
    // The seed ends with nobody signed in, so the storekeeper's own sign-in is the first step of
    // the test.
    auth.signOut();
}

// The office address here must stay the same as the one given to addOwner in seedGodown, since the
// staff sign in under it with their own code and phone.
void staffSignIn(Journey& j, const char* code, const char* phone) {
    journey::staffSignInAs(j, QStringLiteral("office@godown-journey.example"), QStringLiteral("secret12"), code, phone);
}

// setCurrentIndex does not raise activated, which Qt keeps for a user's choice, so the signal is
// emitted by hand for a page that listens to it. findText gives -1 for a name that is not listed,
// and the ASSERT then leaves this helper but not the test.
void pickSalesman(Journey& j, const QString& name) {
    auto* box = j.find<QComboBox>("salesmanPicker");
    ASSERT_NE(box, nullptr);
    const int at = box->findText(name);
    ASSERT_GE(at, 0);
    box->setCurrentIndex(at);
    emit box->activated(at);
    test::settle();
}

// Through the page's product dialog.
void addVanLine(Journey& j, const QString& name, const QString& quantity, const char* shotName = nullptr) {
    // This click comes back while the dialog is still open, so the dialog can be polled for by
    // name and driven from here. The sale's product picker further down blocks and needs a timer
    // instead.
    j.click("addVanProduct");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = j.find<QDialog>("vanProductDialog")) != nullptr; }));
    auto* list = j.find<QListWidget>("vanProductList", dialog);
    QListWidgetItem* row = nullptr;
    // Rows are matched by the start of their text, so "Basmati Rice" finds "Basmati Rice 25 kg".
    // The loop does not stop at a match: with two matching rows the last one is taken.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(name)) row = list->item(i);
    ASSERT_NE(row, nullptr);
    emit list->itemClicked(row);
    auto* field = j.find<QLineEdit>("vanQuantityField", dialog);
    // Typed keys go in at the cursor, so whatever the field already holds is selected first and
    // gets replaced. Otherwise a preset 1 followed by 10 could read 110.
    field->selectAll();
    QTest::keyClicks(field, quantity);
    if (shotName) picture(dialog, shotName);
    j.click("vanDialogAdd", dialog);
    test::settle();
}

// The steps build on each other and cannot be reordered. Rice starts with 40 in the godown and 0
// in the van, stands at 30 and 10 after the loading, and at 34 and 6 after the return.
TEST(VanJourney, TheStorekeeperLoadsHarisVanAndTakesPartBack) {
    journey::Program p;
    p.start({.size = {1280, 820}, .memoryCredentials = true, .seed = [](AppServices& s) { seedGodown(s); }});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    FirestoreService& fs = *services->firestore;
    MainWindow& window = *p.window;
    Journey j(window);
    Navigator& nav = window.navigator();

    // The storekeeper lands on his home.
    staffSignIn(j, "RAMK0001", "9822222222");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/storekeeper"; }));
    // The pointer is kept because the test later recognises a finished van move by this same page
    // being on top again.
    auto* home = qobject_cast<StorekeeperDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitFor([&] { return home->lowStockCount() == 2; }));  // oil 6, salt 0
    EXPECT_EQ(j.find<QLabel>("lowStockText")->text(), "2 items are below threshold (10)");
    picture(&window, "storekeeper-home.png");
    window.resize(420, 820);
    // The shell changes its layout some time after the resize, so the test waits for isWide to
    // flip before it takes the picture.
    ASSERT_TRUE(waitFor([&] { return !home->shell()->isWide(); }));
    picture(&window, "storekeeper-home-narrow.png");
    window.resize(1280, 820);
    ASSERT_TRUE(waitFor([&] { return home->shell()->isWide(); }));

    // Load 10 bags of rice into Hari's van (the bottom bar's "Load Van" narrow).
    j.click("cardLoadVan");
    ASSERT_TRUE(waitFor([&] { return qobject_cast<VanLoadingScreen*>(nav.topPage()) != nullptr; }));
    auto* loading = qobject_cast<VanLoadingScreen*>(nav.topPage());
    // The names arrive after the page opens. Hari is the one salesman seeded, so a count of 1
    // means the list is filled; picking earlier would fail in findText.
    ASSERT_TRUE(waitFor([&] { return j.find<QComboBox>("salesmanPicker")->count() == 1; }));
    pickSalesman(j, QStringLiteral("Hari Bahadur"));
    addVanLine(j, QStringLiteral("Basmati Rice"), QStringLiteral("10"), "van-load-dialog.png");
    // This also catches a failure inside addVanLine, whose ASSERTs end the helper but let the test
    // run on.
    ASSERT_EQ(loading->lines().size(), 1u);
    j.find<QLineEdit>("vanNotes")->setText(QStringLiteral("Morning route, Baneshwor"));
    picture(&window, "van-load.png");
    window.resize(420, 820);
    picture(&window, "van-load-narrow.png");
    window.resize(1280, 820);
    j.click("submitVanMove");
    // The page closing back to home is the sign that the move was stored, so the stocks are read
    // after it. The 10 bags leave the godown's 40 and appear in the van.
    ASSERT_TRUE(waitFor([&] { return nav.topPage() == home; }));
    EXPECT_EQ(fs.getProductById("rice")->godownStock, 30);
    EXPECT_EQ(fs.getProductById("rice")->vanStock, 10);
    j.click("shellLogout");

    // Hari signs in; a new sale's picker shows what his van holds.
    staffSignIn(j, "HARI0001", "9811111111");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/salesman"; }));
    // The sale page is built from its registered factory with empty arguments instead of being
    // reached through a menu.
    const PageFactory* sale = window.context().pages->find(page::salesEntry);
    ASSERT_NE(sale, nullptr);
    nav.pushPage((*sale)(window.context(), {}), true);
    // A click on a disabled button does nothing, so the test waits until the button can really be
    // used.
    ASSERT_TRUE(waitFor([&] {
        auto* add = j.find<QPushButton>("addProductButton");
        return add && add->isVisible() && add->isEnabled();
    }));
    QTest::qWait(300);
    test::settle();
    QString riceRow;
    bool pictured = false;
    // The picker is modal: read and close it from inside its own loop.
    QTimer::singleShot(400, [&] {
        // The timer is set before the click because the click does not return until the picker
        // closes. If no modal dialog is up, pictured stays false and the wait after the click
        // fails.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* list = dialog->findChild<QListWidget*>("productList"))
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().startsWith("Basmati Rice")) riceRow = list->item(i)->text();
        dialog->grab().save(artifact("salesman-picker.png"));
        pictured = true;
        // Closing the picker ends its loop and lets the click below return; no product is chosen.
        dialog->reject();
    });
    j.click("addProductButton");
    ASSERT_TRUE(waitFor([&] { return pictured; }));
    // If the rice row was not found the text is still empty, so this check fails then too.
    EXPECT_TRUE(riceRow.endsWith("Stock: 10")) << riceRow.toStdString();
    nav.clearAndPush(QStringLiteral("/salesman"), SalesmanArgs{"salesman-hari", "Hari Bahadur"});
    test::settle();
    signOutToLogin(window.context());

    // The storekeeper takes 4 back; the box shows the 10 Hari holds.
    staffSignIn(j, "RAMK0001", "9822222222");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/storekeeper"; }));
    // The earlier pointer belonged to the first session's page. It has to be looked up again,
    // since the wait after the return compares against it.
    home = qobject_cast<StorekeeperDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    j.click("cardReturnVan");
    ASSERT_TRUE(waitFor([&] { return qobject_cast<VanReturnScreen*>(nav.topPage()) != nullptr; }));
    auto* returning = qobject_cast<VanReturnScreen*>(nav.topPage());
    ASSERT_TRUE(waitFor([&] { return j.find<QComboBox>("salesmanPicker")->count() == 1; }));
    pickSalesman(j, QStringLiteral("Hari Bahadur"));
    // The holding loads after the salesman is chosen, so the labels below are read once it has
    // arrived.
    ASSERT_TRUE(waitFor([&] { return !returning->holding().empty(); }));
    EXPECT_EQ(j.find<QLabel>("holdingTitle")->text(), "Hari Bahadur's Van Stock");
    ASSERT_NE(j.find<QLabel>("holdingFigure"), nullptr);
    EXPECT_EQ(j.find<QLabel>("holdingFigure")->text(), "10 bag");
    addVanLine(j, QStringLiteral("Basmati Rice"), QStringLiteral("4"), "van-return-dialog.png");
    picture(&window, "van-return.png");
    window.resize(420, 820);
    picture(&window, "van-return-narrow.png");
    window.resize(1280, 820);
    j.click("submitVanMove");
    ASSERT_TRUE(waitFor([&] { return nav.topPage() == home; }));
    // Four bags go back: 30 + 4 in the godown and 10 - 4 in the van.
    EXPECT_EQ(fs.getProductById("rice")->godownStock, 34);
    EXPECT_EQ(fs.getProductById("rice")->vanStock, 6);

    // The godown page shows the moved figures.
    j.click("cardGodownStock");
    ASSERT_TRUE(waitFor([&] { return qobject_cast<GodownStockScreen*>(nav.topPage()) != nullptr; }));
    auto* godown = qobject_cast<GodownStockScreen*>(nav.topPage());
    // Five means that salt is listed too, although its stock is zero.
    ASSERT_TRUE(waitFor([&] { return godown->shown().size() == 5; }));
    QString riceFigure;
    // The card is recognised by its productId property, so the check does not depend on the order
    // of the cards.
    for (auto* card : godown->findChildren<QWidget*>("godownCard"))
        if (card->property("productId").toString() == "rice")
            riceFigure = card->findChild<QLabel*>("godownFigure")->text();
    EXPECT_EQ(riceFigure, "34");
    // The seeded 190 less the 6 bags still in the van: 34 + 120 + 6 + 0 + 24.
    EXPECT_EQ(j.find<QLabel>("summaryUnits")->text(), "184");
    picture(&window, "godown-stock.png");
    window.resize(420, 820);
    picture(&window, "godown-stock-narrow.png");
    window.resize(1280, 820);
    nav.pop(godown);
    test::settle();

    // His home in Nepali: the menu follows the language, the home's own texts stay.
    window.context().language->setLocale(QStringLiteral("ne"));
    ASSERT_TRUE(waitFor([&] { return window.context().language->languageCode() == QStringLiteral("ne"); }));
    home->loadLowStock();
    QTest::qWait(4200);  // the return's message has gone
    test::settle();
    picture(&window, "storekeeper-home-nepali.png");
    window.resize(420, 820);
    ASSERT_TRUE(waitFor([&] { return !home->shell()->isWide(); }));
    picture(&window, "storekeeper-home-nepali-narrow.png");
    home->shell()->openDrawer();
    picture(&window, "storekeeper-drawer-nepali-narrow.png");
    home->shell()->closeDrawer();
    window.context().language->setLocale(QStringLiteral("en"));
    window.resize(1280, 820);
    test::settle();
}

}  // namespace
}  // namespace tallyvo

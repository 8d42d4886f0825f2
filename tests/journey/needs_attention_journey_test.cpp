// A sale the books refuse when the device pushes it, through the program's
// own start-up: Hari's two bags sold while his van was being emptied are
// refused at the push; his home and My Sales show the sale under "Needs
// Attention" with the reason, in English and Nepali, wide and at a phone's
// width; the owner reads the notice in the console's bell and drops the
// sale from the Sales List. Run under a real X server by
// scripts/needs-attention-journey.sh, which keeps the screenshots.

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "core/session_actions.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/main_window.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/sales/needs_attention_panel.h"
#include "screens/sales/sales_list_screen.h"
#include "screens/salesman/salesman_dashboard.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"

namespace tallyvo {
namespace attention_journey {

using namespace journey;

// Takes two pictures of the window under one name: one at its present size and one at 420 pixels
// wide with the height unchanged. The waits let the layout and painting catch up before each grab.
// The first size is put back at the end, so the steps that follow work on the wide layout again.
void snap(MainWindow& window, const std::string& name) {
    QTest::qWait(250);
    window.grab().save(artifact((name + ".png").c_str()));
    const QSize wide = window.size();
    window.resize(420, wide.height());
    QTest::qWait(300);
    window.grab().save(artifact((name + "-narrow.png").c_str()));
    window.resize(wide);
    QTest::qWait(200);
}

// Clicks the button of that name found anywhere below root. Pending events run first, so that a
// button built by queued work can be found. A null root fails the same way as a missing button.
// The walk goes up through all the parents, so a button inside nested scroll areas is brought into
// view in each of them. A failed ASSERT leaves only this helper, and the caller goes on.
void press(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    auto* b = root ? root->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    ASSERT_NE(b, nullptr) << name;
    for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Signs in by the two pages in turn: the company's account first, then the staff member's code and
// phone. The email has to match the one seed() gives the owner's account. home is the route the
// role lands on, "/salesman" for Hari and "/owner" for the owner. A failed ASSERT returns from
// this function alone, so callers check HasFatalFailure() before they use the top page.
void signInAs(Journey& j, const char* staffCode, const char* phone, const char* home) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.type("loginEmail", "office@zorbani-attn.example");
    j.type("loginPassword", "secret12");
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", staffCode);
    j.type("staffPhone", phone);
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == home; }));
}

// Hari's van loaded with two bags of rice and emptied back to the godown;
// on his device a sale of those two bags, saved while it was offline.
void seed(AppServices& services) {
    AuthService& auth = *services.auth;
    const std::optional<UserModel> owner = journey::addOwner(auth, "office@zorbani-attn.example", "zorbani");
    // Stops here when no owner was made, since the optional is dereferenced just below.
    ASSERT_TRUE(owner);
    DocumentDatabase& db = services.firestore->database();
    // Hari starts as a copy of the owner, so whatever is not overwritten below, such as the
    // business he belongs to, stays the same as hers.
    UserModel hari = *owner;
    hari.id = "salesman-hari";
    hari.name = "Hari Bahadur";
    hari.email = "";
    hari.phone = "9811111111";
    hari.staffCode = "HARI0001";
    hari.role = UserRole::salesman;
    db.collection("users").doc(hari.id).set(hari.toJson());

    const DateTime now = clock::now();
    // Three hours back, and the other times hang on it. If now is 12:00, the van is loaded at
    // 9:00, the sale is made at 10:00 and the van is emptied at 11:00.
    const DateTime morning = now.addMicros(-3LL * 3600 * DateTime::kMicrosPerSecond);
    ProductModel rice;
    rice.id = "rice";
    rice.businessId = "zorbani";
    rice.name = "Basmati Rice 25 kg";
    rice.nameNepali = "बासमती चामल";
    rice.unit = "bag";
    rice.salesPrice = 2'480;
    rice.purchasePrice = 2'100;
    rice.godownStock = 40;
    // Agrees with the two moves written below: 2 bags loaded less 2 returned leaves 0. The reason
    // expected later, "Van has only 0 bag", depends on it.
    rice.vanStock = 0;
    rice.isActive = true;
    rice.createdAt = rice.updatedAt = morning;
    db.collection("products").doc(rice.id).set(rice.toJson());
    // Both moves carry the same 2 bags and differ only in id, type and time, so together they
    // cancel out.
    for (const auto type : {VanTransactionType::loading, VanTransactionType::return_}) {
        VanTransactionModel move;
        move.id = type == VanTransactionType::loading ? "load-hari" : "unload-hari";
        move.businessId = "zorbani";
        move.type = type;
        move.salesmanId = hari.id;
        move.salesmanName = hari.name;
        move.transactionDate = move.createdAt =
            type == VanTransactionType::loading ? morning : now.addMicros(-3600LL * DateTime::kMicrosPerSecond);
        move.items = {{"rice", rice.name, rice.nameNepali, 2}};
        db.collection("van_transactions").doc(move.id).set(move.toJson());
    }
    CustomerModel sita;
    sita.id = "sita-store";
    sita.businessId = "zorbani";
    sita.name = "Sita Store";
    sita.phone = "9841000111";
    sita.address = "New Road, Pokhara";
    sita.createdBySalesmanId = hari.id;
    sita.isActive = true;
    db.collection("customers").doc(sita.id).set(sita.toJson());

    SalesModel sale;
    // The test finds the refused sale again by this id: it ends the row's name,
    // "refused_1765860000000", and names the document in refused_records.
    sale.id = "1765860000000";
    sale.businessId = "zorbani";
    sale.invoiceNumber = "LOCAL-1765860000000";
    sale.saleDate = sale.createdAt = sale.updatedAt = morning.addMicros(3600LL * DateTime::kMicrosPerSecond);
    sale.salesmanId = hari.id;
    sale.salesmanName = hari.name;
    sale.customerId = sita.id;
    sale.customerName = sita.name;
    SalesLineItem line;
    line.productId = rice.id;
    line.productName = rice.name;
    line.productNameNepali = rice.nameNepali;
    line.quantity = 2;
    // The quantity in base units: 2 bags at a factor of 1 is 2.
    line.baseQuantity = 2;
    line.conversionFactor = 1;
    line.sellingUnit = "bag";
    line.unitPrice = 2'480;
    sale.lineItems = {line};
    // 2 bags at 2,480 each come to 4,960. All of it is received in cash, which is why the credit
    // is 0 and the status is paid.
    sale.totalAmount = 4'960;
    sale.cashReceived = 4'960;
    sale.creditAmount = 0;
    sale.paymentStatus = PaymentStatus::paid;
    sale.createdByUserId = hari.id;
    sale.createdByRole = "salesman";
    sale.isSynced = false;
    // Saved to the device's storage and not written to the database, so the sale still waits to be
    // pushed when Hari signs in.
    services.localStorage->saveSale(sale);
    // Leaves nobody signed in, as signInAs() begins by waiting for the login page.
    auth.signOut();
}

// Gives the panel only when it exists, holds at least one entry and is really on screen, and null
// otherwise. That lets waitFor poll it while the page is still loading, and a null page is
// accepted too.
NeedsAttentionPanel* shownPanel(QWidget* page) {
    auto* panel = page ? page->findChild<NeedsAttentionPanel*>(QStringLiteral("needsAttention")) : nullptr;
    return panel && panel->count() > 0 && panel->isVisible() ? panel : nullptr;
}

// The stages build on one another within one running program: the sale has to be refused in Hari's
// session before the owner has a notice to read or an entry to drop.
TEST(NeedsAttentionJourney, ARefusedSaleIsShownToHariAndDroppedByTheOwner) {
    journey::Program p;
    p.start({.size = {1280, 860}, .memoryCredentials = true, .seed = [](AppServices& s) { seed(s); }});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    Navigator& nav = window.navigator();
    signInAs(j, "HARI0001", "9811111111", "/salesman");
    if (::testing::Test::HasFatalFailure()) return;
    auto* home = qobject_cast<SalesmanDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);

    // The home's synchronisation pushes the sale; the books refuse it.
    NeedsAttentionPanel* panel = nullptr;
    // The assignment inside the condition leaves panel set for the lines below. Waiting for
    // loading to end as well keeps the checks and the picture from catching a half-filled home.
    ASSERT_TRUE(waitFor([&] { return (panel = shownPanel(home)) && !home->isLoading(); }));
    auto* row = panel->findChild<QWidget*>(QStringLiteral("refused_1765860000000"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("refusedWhat"))->text(),
              "Sale LOCAL-1765860000000 · Sita Store · Rs.4,960.00");
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("refusedReason"))->text(),
              "Refused: Insufficient stock! Van has only 0 bag of Basmati Rice 25 kg available.");
    // Once refused, the sale is neither unsynced nor pending: it has left the queue and is shown
    // only as needing attention.
    EXPECT_TRUE(services->localStorage->getUnsyncedSales().empty());
    EXPECT_EQ(window.context().sync->pendingSyncCount(), 0);
    EXPECT_FALSE(home->findChild<QWidget*>(QStringLiteral("narrowSyncBanner"))->isVisible());
    snap(window, "salesman-home-needs-attention");

    window.context().language->setLocale(QStringLiteral("ne"));
    test::settle();
    snap(window, "salesman-home-needs-attention-nepali");
    // Back to English, because the texts compared further on are English.
    window.context().language->setLocale(QStringLiteral("en"));
    test::settle();

    // My Sales: the refused sale stands apart and counts in no figure.
    nav.push(QStringLiteral("/sales/list"));
    auto* mySales = qobject_cast<SalesListScreen*>(nav.topPage());
    ASSERT_NE(mySales, nullptr);
    // Waits for the panel and the count together, since "0 transactions" proves the sale is left
    // out only once the panel shows that it is there.
    ASSERT_TRUE(waitFor([&] {
        auto* count = mySales->findChild<QLabel*>(QStringLiteral("summaryCount"));
        return shownPanel(mySales) && count && count->text() == "0 transactions";
    }));
    EXPECT_EQ(mySales->findChild<QLabel*>(QStringLiteral("summaryTotal"))->text(), "Rs.0.00");
    snap(window, "my-sales-needs-attention");
    nav.pop(mySales);
    test::settle();

    // The owner reads the notice and drops the sale from the Sales List.
    signOutToLogin(window.context());
    signInAs(j, "SITA0001", "9801234567", "/owner");
    if (::testing::Test::HasFatalFailure()) return;
    auto* console = qobject_cast<OwnerDashboard*>(nav.topPage());
    ASSERT_NE(console, nullptr);
    // The bell's panel leads to the inbox, where the notice waits.
    press(console, "notificationBell");
    QWidget* overlay = nullptr;
    // The overlay is looked up from the window, not from the console.
    ASSERT_TRUE(waitFor([&] { return (overlay = window.findChild<QWidget*>(QStringLiteral("notificationOverlay"))); }));
    press(overlay, "notificationInboxButton");
    QWidget* inbox = nullptr;
    // Finds the notice afresh at each call, and sets inbox to the current top page as it does so.
    // The checks, the texts and the pop below all use that pointer, so this has to have succeeded
    // first.
    const auto notice = [&]() -> QLabel* {
        inbox = nav.topPage();
        if (!inbox || inbox->objectName() != "notificationInboxScreen") return nullptr;
        for (auto* l : inbox->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("was refused: Insufficient stock!"))) return l;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return notice() != nullptr; }));
    EXPECT_TRUE(notice()->text().contains(
        QStringLiteral("Hari Bahadur's sale LOCAL-1765860000000 to Sita Store (Rs.4,960.00) was refused")))
        << notice()->text().toStdString();
    bool titled = false;
    // An exact match, so the heading must be a label of its own and not just words within the
    // notice.
    for (auto* l : inbox->findChildren<QLabel*>()) titled = titled || l->text() == QStringLiteral("Needs Attention");
    EXPECT_TRUE(titled);
    snap(window, "owner-needs-attention-notice");
    window.context().language->setLocale(QStringLiteral("ne"));
    test::settle();
    // In Nepali: the page's own labels and the notice, its amount in the money form.
    const auto shownTexts = [&] {
        QStringList texts;
        // Reads the labels anew at each call, so it sees the texts after the language change.
        // Labels hidden within the page are left out, while those merely scrolled out of view
        // still count.
        for (auto* l : inbox->findChildren<QLabel*>())
            if (l->isVisibleTo(inbox)) texts << l->text();
        return texts.join(QStringLiteral("\n"));
    };
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("सूचनाहरू"))) << shownTexts().toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("ध्यान दिनुपर्ने"))) << shownTexts().toStdString();
    // The sentence is translated, but the reason given by the books stays in English.
    EXPECT_TRUE(shownTexts().contains(
        QStringLiteral("Hari Bahadur को बिक्री LOCAL-1765860000000 (Sita Store, Rs.4,960.00) अस्वीकृत भयो: Insufficient stock!")))
        << shownTexts().toStdString();
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Mark all as read")));
    snap(window, "owner-needs-attention-notice-nepali");
    window.context().language->setLocale(QStringLiteral("en"));
    test::settle();
    nav.pop(inbox);
    test::settle();

    nav.push(QStringLiteral("/sales/list"));
    auto* sales = qobject_cast<SalesListScreen*>(nav.topPage());
    ASSERT_NE(sales, nullptr);
    NeedsAttentionPanel* office = nullptr;
    ASSERT_TRUE(waitFor([&] { return (office = shownPanel(sales)) != nullptr; }));
    EXPECT_NE(office->findChild<QWidget*>(QStringLiteral("refused_1765860000000")), nullptr);
    snap(window, "owner-sales-needs-attention");
    press(office, "dropRefused");
    // Asked first: dropping gives the sale up for everyone.
    QWidget* ask = nullptr;
    // The dialog is looked for under the panel that opened it, and nothing is dropped until it is
    // confirmed.
    ASSERT_TRUE(waitFor([&] { return (ask = office->findChild<QWidget*>(QStringLiteral("dropRefusedDialog"))) != nullptr; }));
    snap(window, "owner-drop-confirmation");
    press(ask, "dialogConfirm");
    // This was the only entry, so dropping it empties the panel and the panel hides itself.
    ASSERT_TRUE(waitFor([&] { return !office->isVisible() && office->count() == 0; }));
    // The drop must reach the database too, and not only clear the row from this page.
    EXPECT_FALSE(services->firestore->database().collection("refused_records").doc("1765860000000").get().exists());
}

}  // namespace attention_journey
}  // namespace tallyvo

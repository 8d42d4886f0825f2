// The van stock and trip reports through the program's own start-up: the
// owner opens "Van Stock" from the console's sidebar, reads Hari's van day
// by day, loads two cartons of dal into it from the report, then opens
// "Trip Reports" and a closed trip; Hari signs in and opens "Van Stock View"
// from his menu, in Nepali. With TALLYVO_ARTIFACTS set (run under Xvfb)
// the pages are kept as pictures, wide and narrow.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/role_based_shell.h"
#include "screens/owner/owner_dashboard.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "platform/device/credential_store.h"
#include "screens/reports/trip_report_screen.h"
#include "screens/reports/van_stock_report_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::waitFor;


// One id shared by the owner and the seeded products, moves, sales and trips, so that they belong
// to the same business.
constexpr const char* kVanReportsBusiness = "zorbani";

// Three salesmen; Hari has four days of loadings, sales and a return, and
// three trips (one still active, one naming its loading); Mohan's van is
// empty: each of his two days took back what it loaded.
void seedVanReports(AppServices& services) {
    // The staff need the owner, and the trips need the ids of the sales and the loading, so the
    // order of the seed matters. Documents are written straight to the database without the
    // services' own steps.
    AuthService& auth = *services.auth;
    const std::optional<UserModel> made = journey::addOwner(auth, "office@van-reports.example", kVanReportsBusiness);
    ASSERT_TRUE(made);
    const UserModel& owner = *made;

    DocumentDatabase& db = services.firestore->database();
    journey::addStaff(db, owner, "hari", "Hari Bahadur", "9811111111", "HARI0001", UserRole::salesman);
    journey::addStaff(db, owner, "gita", "Gita Rai", "9833333333", "GITA0001", UserRole::salesman);
    journey::addStaff(db, owner, "mohan", "Mohan Thapa", "9844444444", "MOHA0001", UserRole::salesman);

    struct Item {
        const char* id;
        const char* name;
        const char* nepali;
        const char* unit;
        std::int64_t godown;
        double cost;
        double price;
    };
    // Oil has an empty Nepali name, so the pages also meet a product without a translation.
    const Item items[] = {
        {"rice", "Basmati Rice 25 kg", "बासमती चामल", "bag", 60, 2'450, 2'800},
        {"dal", "Masoor Dal 1 kg", "मसुरो दाल", "packet", 480, 140, 165},
        {"oil", "Sunflower Oil 1 L", "", "bottle", 200, 230, 265},
        {"tea", "Ilam Tea 500 g", "इलाम चिया", "packet", 90, 380, 450},
    };
    for (const Item& i : items) {
        ProductModel p;
        p.id = i.id;
        p.businessId = kVanReportsBusiness;
        p.name = i.name;
        p.nameNepali = i.nepali;
        p.category = "Grocery";
        p.unit = i.unit;
        p.purchasePrice = i.cost;
        p.salesPrice = i.price;
        // The moves seeded below do not touch this figure. Dal therefore still stands at 480 when
        // the test does its own loading, however much has already gone into the vans.
        p.godownStock = i.godown;
        // The order matters: the test picks the unit by position in the drop-down, where index 1
        // is the carton of 24. Putting the box first would load 24 packets instead of 48.
        if (std::string(i.id) == "dal") p.sellingUnits = {{"Carton", 24, i.price * 24}, {"Box", 12, i.price * 12}};
        if (std::string(i.id) == "oil") p.sellingUnits = {{"Case", 12, i.price * 12}};
        p.createdAt = p.updatedAt = DateTime::local(2025, 1, 1);
        db.collection("products").doc(p.id).set(p.toJson());
    }

    const DateTime today = clock::now().startOfDay();
    // Names and prices repeat the product table above and must be kept in step with it. Lookups
    // use at(), so a move or sale of an id missing here throws.
    const std::map<std::string, std::pair<std::string, double>> priced = {
        {"rice", {"Basmati Rice 25 kg", 2'800}}, {"dal", {"Masoor Dal 1 kg", 165}},
        {"oil", {"Sunflower Oil 1 L", 265}},     {"tea", {"Ilam Tea 500 g", 450}}};
    // Moves and sales share this counter, so their numbers interleave: the first loading is van-1,
    // the three sales after it are sale-2 to sale-4, and the next move is van-5.
    int n = 0;
    // Stores one loading or return, with quantities in base units such as packets, and hands back
    // its id so that a trip can name it.
    auto move = [&](const std::string& salesman, VanTransactionType type, const DateTime& when,
                    std::vector<std::pair<std::string, std::int64_t>> lines) {
        VanTransactionModel t;
        t.id = "van-" + std::to_string(++n);
        t.businessId = kVanReportsBusiness;
        t.type = type;
        t.salesmanId = salesman;
        t.salesmanName = salesman == "hari" ? "Hari Bahadur" : salesman == "mohan" ? "Mohan Thapa" : "Gita Rai";
        t.transactionDate = when;
        t.createdAt = when;
        t.createdBy = "keeper";
        for (auto& [p, q] : lines) t.items.push_back({p, priced.at(p).first, "", q});
        db.collection("van_transactions").doc(t.id).set(t.toJson());
        return t.id;
    };
    const char* const shops[] = {"Ram Kirana Pasal", "Sita General Store", "Bhattarai Mart", "Gurung Store"};
    // Quantity is in selling units and factor is the base units in one of them. One carton of dal
    // is quantity 1, factor 24: the base quantity is 24, the unit price 165 x 24 = 3,960, and on
    // credit the whole 3,960 stays owed.
    auto sell = [&](const std::string& salesman, const DateTime& when, const std::string& product, double quantity,
                    double factor, PaymentStatus status) {
        SalesModel s;
        s.id = "sale-" + std::to_string(++n);
        s.businessId = kVanReportsBusiness;
        s.invoiceNumber = "INV-" + std::to_string(1000 + n);
        s.saleDate = when;
        s.salesmanId = salesman;
        s.salesmanName = salesman == "hari" ? "Hari Bahadur" : "Gita Rai";
        s.createdByRole = "salesman";  // their own sales, from the van
        // Customer id and name both come from n % 4, so an id goes with the same shop each time.
        // The Nepali name is given just to the first shop, leaving the others without one.
        s.customerId = "c" + std::to_string(n % 4);
        s.customerName = shops[n % 4];
        s.customerNameNepali = n % 4 == 0 ? "राम किराना पसल" : "";
        SalesLineItem l;
        l.productId = product;
        l.productName = priced.at(product).first;
        l.quantity = quantity;
        l.conversionFactor = factor;
        // The van's stock is reckoned in base units, so two cartons of dal take 48 packets out of
        // it.
        l.baseQuantity = quantity * factor;
        l.sellingUnit = factor == 1 ? "" : "Carton";
        l.unitPrice = priced.at(product).second * factor;
        // Cost is per base unit, while unitPrice above is per selling unit. These figures repeat
        // the costs in the product table.
        l.costPrice = product == "rice" ? 2'450 : product == "dal" ? 140 : product == "oil" ? 230 : 380;
        s.lineItems = {l};
        s.totalAmount = l.quantity * l.unitPrice;
        // Credit takes no cash, partial takes half and paid takes the full total; the rest becomes
        // the credit amount. The oil sale of 12 x 265 = 3,180 is thus 1,590 in cash and 1,590
        // owed.
        s.cashReceived = status == PaymentStatus::credit ? 0 : status == PaymentStatus::partial ? s.totalAmount / 2
                                                                                                 : s.totalAmount;
        s.creditAmount = s.totalAmount - s.cashReceived;
        s.paymentStatus = status;
        s.commissionAmount = s.totalAmount * 0.02;
        s.createdAt = when;
        db.collection("sales").doc(s.id).set(s.toJson());
        return s;
    };
    // A closed trip gets its end time, totals, expenses, damage and cash count. An active one
    // holds its start and its sale ids, with the totals left at their defaults.
    auto trip = [&](const std::string& id, const DateTime& day, bool closed, const std::vector<SalesModel>& sales,
                    const std::string& loading) {
        TripModel t;
        t.id = id;
        t.businessId = kVanReportsBusiness;
        t.salesmanId = "hari";
        t.salesmanName = "Hari Bahadur";
        t.status = closed ? TripStatus::completed : TripStatus::active;
        t.startTime = day.addMicros(7LL * 3600 * DateTime::kMicrosPerSecond);
        if (closed) t.endTime = day.addMicros(18LL * 3600 * DateTime::kMicrosPerSecond);
        // Left unset when no id is given, so that the report also has trips whose loading it must
        // find by itself.
        if (!loading.empty()) t.loadingTransactionId = loading;
        for (const auto& s : sales) {
            t.saleIds.push_back(s.id);
            if (!closed) continue;
            t.totalSales += s.totalAmount;
            t.totalCashCollected += s.cashReceived;
            t.totalCreditGiven += s.creditAmount;
        }
        if (closed) {
            TripExpense fuel;
            fuel.id = id + "-fuel";
            fuel.category = "fuel";
            fuel.amount = 1'200;
            fuel.note = "Pump 2, Baneshwor";
            fuel.timestamp = t.startTime;
            t.expenses = {fuel};
            t.totalExpenses = 1'200;
            // Two damaged bottles at a cost of 230 make the 460 set as the damage value below; the
            // two must change together.
            t.damages = {{"oil", "Sunflower Oil 1 L", 2, 230, "leaked"}};
            t.totalDamageValue = 460;
            // The deposit is the cash taken less the fuel and the shortage. For trip-3 that is
            // 5,600 + 1,590 = 7,190 collected, less 1,200 and 150, so 5,840.
            t.actualCashDeposited = t.totalCashCollected - t.totalExpenses - 150;
            t.cashShortage = 150;
            t.shortageNote = "Short change at Bhattarai Mart";
            // This counts sales, which equals the number of customers here because the sales
            // within a closed trip have consecutive numbers and so go to different shops.
            t.customerCount = static_cast<std::int64_t>(sales.size());
        }
        db.collection("trips").doc(t.id).set(t.toJson());
    };
    // at(3, 7) is seven in the morning three days ago. The hour is widened to 64 bits before
    // multiplying, because 18 hours in microseconds is far beyond a 32-bit int.
    auto at = [&](int daysAgo, int hour) {
        return today.addDays(-daysAgo).addMicros(static_cast<std::int64_t>(hour) * 3600 * DateTime::kMicrosPerSecond);
    };

    // After this day, with its sales and its return, Hari's van holds rice 4, dal 72 and oil 12.
    // The id is kept because trip-3 names this loading.
    const std::string load3 = move("hari", VanTransactionType::loading, at(3, 7), {{"rice", 6}, {"dal", 96}, {"oil", 36}});
    // A braced list is evaluated from left to right, so the sales get their numbers in the order
    // written.
    std::vector<SalesModel> day3 = {sell("hari", at(3, 10), "rice", 2, 1, PaymentStatus::paid),
                                    sell("hari", at(3, 12), "dal", 1, 24, PaymentStatus::credit),
                                    sell("hari", at(3, 15), "oil", 1, 12, PaymentStatus::partial)};
    move("hari", VanTransactionType::return_, at(3, 18), {{"oil", 12}});
    trip("trip-3", today.addDays(-3), true, day3, load3);
    move("hari", VanTransactionType::loading, at(2, 7), {{"tea", 20}});
    // This leaves tea 20 - 6 = 14 and dal 72 - 48 = 24 in the van. The trip below names no
    // loading, although there was one that morning.
    std::vector<SalesModel> day2 = {sell("hari", at(2, 11), "tea", 6, 1, PaymentStatus::paid),
                                    sell("hari", at(2, 13), "dal", 2, 24, PaymentStatus::paid)};
    trip("trip-2", today.addDays(-2), true, day2, "");
    // Today's trip is still active. Its one sale takes the rice from 4 to 3, and with no move
    // today the day appears in the report through the sale alone.
    std::vector<SalesModel> today0 = {sell("hari", at(0, 9), "rice", 1, 1, PaymentStatus::credit)};
    trip("trip-0", today, false, today0, "");
    // Gita's van must hold something: the report opens on her, and the test waits for the stock
    // card, which is not shown for an empty van.
    move("gita", VanTransactionType::loading, at(1, 7), {{"oil", 24}});
    move("mohan", VanTransactionType::loading, at(2, 7), {{"dal", 48}, {"oil", 12}});
    move("mohan", VanTransactionType::return_, at(2, 18), {{"dal", 48}, {"oil", 12}});
    // This is Mohan's newest day and the one opened in chooseEmptyVan, whose table check expects a
    // single product with 10 out and 10 back.
    move("mohan", VanTransactionType::loading, at(1, 7), {{"tea", 10}});
    move("mohan", VanTransactionType::return_, at(1, 17), {{"tea", 10}});
    auth.signOut();
}

// Used for the owner as well as the staff, each with a code and phone. The address must match the
// one in seedVanReports.
void vanReportsSignIn(Journey& j, const char* code, const char* phone) {
    journey::staffSignInAs(j, QStringLiteral("office@van-reports.example"), QStringLiteral("secret12"), code, phone);
}

// The page on top, or the page inside the frame on top.
template <class W>
W* vanPageOnTop(Journey& j, const char* name) {
    // In the wide console the report sits inside another page, while in the narrow one it is
    // pushed as a page itself. Null comes back when neither is found, so polling callers test for
    // it.
    QWidget* top = j.top();
    if (auto* w = qobject_cast<W*>(top)) return w;
    return top ? top->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Gives null when the root is null, the child is missing or it is hidden. Tests can therefore wait
// for a widget to appear or assert that it is not on show with the same call.
template <class W>
W* vanShown(QWidget* root, const char* name) {
    auto* w = root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    return w && w->isVisible() ? w : nullptr;
}

// Every day card holds its date line and its figures line whole.
void expectDayCardsWhole(QWidget* page) {
    const auto cards = page->findChildren<QWidget*>("vanDayCard");
    // Without this check a page with no cards would pass, since the loop would have nothing to
    // look at.
    ASSERT_FALSE(cards.isEmpty());
    for (QWidget* card : cards) {
        auto* header = card->findChild<QPushButton*>("vanDayHeader");
        ASSERT_NE(header, nullptr);
        EXPECT_GE(header->height(), header->minimumSizeHint().height());
        // geometry() is measured in the parent's coordinates, so a bottom edge beyond the card's
        // height means that the header is cut off.
        EXPECT_LE(header->geometry().bottom(), card->height());
        for (const char* line : {"vanDayTitle", "vanDaySubtitle"}) {
            auto* l = header->findChild<QLabel*>(line);
            ASSERT_NE(l, nullptr) << line;
            EXPECT_FALSE(l->text().isEmpty()) << line;
            // heightForWidth allows for text wrapped at the label's present width, and the font
            // height is the least that one line needs. A squeezed label fails one or the other.
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << line;
            EXPECT_GE(l->height(), l->fontMetrics().height()) << line;
            EXPECT_LE(l->geometry().bottom(), header->height()) << line;
        }
    }
}

// Mohan chosen on a van stock page: his van is empty, two days whole.
void chooseEmptyVan(VanStockReportScreen* page) {
    // Run on both the wide and the narrow page, so the picker is looked up in the page passed in.
    // After calling this the test must check HasFatalFailure, because an ASSERT here ends just the
    // helper.
    auto* picker = page->findChild<QComboBox*>("vanSalesmanPicker");
    ASSERT_NE(picker, nullptr);
    const int mohan = picker->findText(QStringLiteral("Mohan Thapa"));
    ASSERT_GE(mohan, 0);
    picker->setCurrentIndex(mohan);
    // Emitted by hand because setCurrentIndex does not raise activated.
    emit picker->activated(mohan);
    // Not loading may also be true before the new load begins, so the chosen id is checked along
    // with it.
    ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->selectedSalesman()->id == "mohan"; }));
    test::settle();
    EXPECT_TRUE(page->report().currentVanStock.empty());
    // An empty van still has a history: both days stay listed while the stock card is gone.
    EXPECT_EQ(page->report().sortedDates.size(), 2u);
    EXPECT_EQ(vanShown<QWidget>(page, "vanStockCard"), nullptr);
    EXPECT_EQ(page->findChildren<QWidget*>("vanDayCard").size(), 2);
    expectDayCardsWhole(page);
    // The newest day opened: what went out came back, nothing remains.
    auto* header = page->findChild<QPushButton*>("vanDayHeader");
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton);
    QTableWidget* table = nullptr;
    ASSERT_TRUE(waitFor([&] { return (table = vanShown<QTableWidget>(page, "vanDayTable")) != nullptr; }));
    ASSERT_EQ(table->rowCount(), 1);
    // The tea row reads 10 loaded in column 1, 10 returned in column 3 and 0 left in column 4.
    EXPECT_EQ(table->item(0, 1)->text(), "10");
    EXPECT_EQ(table->item(0, 3)->text(), "10");
    EXPECT_EQ(table->item(0, 4)->text(), "0");
    test::settle();
    // Opening the table changes the card's height, so the lines are measured a second time.
    expectDayCardsWhole(page);
}

// The steps share one database and one window. Hari's dal goes from 24 to 72 on the way, and the
// window's width decides whether the reports are reached through the sidebar or the drawer, so
// each change of width is undone before the next sidebar step.
TEST(VanTripReportsJourney, TheOwnerReadsAndLoadsAVanAndATripAndTheSalesmanHisVan) {
    journey::Program p;
    p.start({.size = {1280, 860}, .memoryCredentials = true, .seed = [](AppServices& s) { seedVanReports(s); }});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    FirestoreService& fs = *services->firestore;
    MainWindow& window = *p.window;
    Journey j(window);
    AppContext& ctx = window.context();

    // The owner: "Van Stock" from the console's sidebar.
    vanReportsSignIn(j, "SITA0001", "9801234567");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem19") != nullptr; }));
    j.click("sidebarItem19");
    VanStockReportScreen* van = nullptr;
    // The page is looked up afresh on each poll, since it appears some time after the click; the
    // last poll leaves the pointer set for the steps below.
    ASSERT_TRUE(waitFor([&] {
        van = j.find<VanStockReportScreen>("vanStockReportScreen");
        return van && !van->isLoading() && vanShown<QWidget>(van, "vanStockCard");
    }));
    // The first salesman is Gita; Hari is chosen in the drop-down.
    ASSERT_EQ(van->selectedSalesman()->id, "gita");
    auto* picker0 = j.find<QComboBox>("vanSalesmanPicker");
    ASSERT_NE(picker0, nullptr);
    const int hari = picker0->findText(QStringLiteral("Hari Bahadur"));
    ASSERT_GE(hari, 0);
    picker0->setCurrentIndex(hari);
    emit picker0->activated(hari);
    // Tea is in Hari's van but not in Gita's, so waiting for it makes sure that the report on hand
    // is his and not the one shown before.
    ASSERT_TRUE(waitFor([&] {
        return !van->isLoading() && van->selectedSalesman()->id == "hari" &&
               van->report().currentVanStock.contains("tea");
    }));
    // rice 6-2-1, dal 96-24-48, oil 36-12-12, tea 20-6.
    EXPECT_EQ(van->report().currentVanStock,
              (VanStock{{"dal", 24}, {"oil", 12}, {"rice", 3}, {"tea", 14}}));
    // Three days ago, two days ago and today. Yesterday is absent because Hari had neither a move
    // nor a sale then.
    EXPECT_EQ(van->report().sortedDates.size(), 3u);
    expectDayCardsWhole(van);
    j.click("vanDayHeader");
    ASSERT_TRUE(waitFor([&] { return vanShown<QWidget>(van, "vanDayTable") != nullptr; }));
    journey::picture(&window, "van-stock");

    // Load two cartons of dal into his van from the report.
    j.click("vanLoadButton");
    QDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = j.find<QDialog>("vanLoadSheet")) != nullptr; }));
    j.click("vanSheetAdd", sheet);
    QDialog* picker = nullptr;
    // The product picker opens from the sheet and is its child, so it is searched for there.
    ASSERT_TRUE(waitFor([&] { return (picker = sheet->findChild<QDialog*>("vanProductPicker")) != nullptr; }));
    QTest::keyClicks(j.find<QLineEdit>("vanPickerSearch", picker), QStringLiteral("dal"));
    auto* list = j.find<QListWidget>("vanPickerList", picker);
    // The search has to narrow the list to dal alone, because the next step takes row 0.
    ASSERT_EQ(list->count(), 1);
    emit list->itemClicked(list->item(0));
    j.find<QComboBox>("vanPickerUnit", picker)->setCurrentIndex(1);  // Carton (24 packet)
    j.find<QLineEdit>("vanPickerQuantity", picker)->setText(QStringLiteral("2"));
    journey::picture(picker, "van-stock-picker");
    j.click("vanPickerAdd", picker);
    test::settle();
    journey::picture(sheet, "van-stock-load-sheet");
    j.click("vanSheetConfirm", sheet);
    // Two cartons are 48 packets, added to the 24 he already had.
    ASSERT_TRUE(waitFor([&] { return !van->isLoading() && van->report().currentVanStock.at("dal") == 72; }));
    // The godown gives up the same 48 packets: 480 - 48.
    EXPECT_EQ(fs.getProductById("dal")->godownStock, 432);
    journey::picture(&window, "van-stock-loaded");

    // Mohan's empty van.
    chooseEmptyVan(van);
    if (::testing::Test::HasFatalFailure()) return;
    journey::picture(&window, "van-stock-empty");

    // Narrow: the drawer's "Van Stock".
    narrowToConsoleHome(j, window, 420, 860);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage19") != nullptr; }));
    j.click("drawerPage19");
    ASSERT_TRUE(waitFor([&] {
        auto* page = vanPageOnTop<VanStockReportScreen>(j, "vanStockReportScreen");
        // Waiting for the stock card also shows that the drawer's page does not open on Mohan,
        // whose empty van would have no card.
        return page && !page->isLoading() && vanShown<QWidget>(page, "vanStockCard");
    }));
    journey::picture(&window, "van-stock-narrow");
    chooseEmptyVan(vanPageOnTop<VanStockReportScreen>(j, "vanStockReportScreen"));
    if (::testing::Test::HasFatalFailure()) return;
    journey::picture(&window, "van-stock-empty-narrow");
    // In the narrow window the report is a page of its own, so it is popped before the window is
    // widened and the sidebar is used again.
    window.navigator().pop(j.top());
    test::settle();
    window.resize(1280, 860);
    test::settle();

    // "Trip Reports": three trips in the last 30 days; the linked one opened.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem43") != nullptr; }));
    j.click("sidebarItem43");
    TripReportScreen* trips = nullptr;
    ASSERT_TRUE(waitFor([&] {
        trips = j.find<TripReportScreen>("tripReportScreen");
        return trips && !trips->isLoading() && vanShown<QWidget>(trips, "tripBanner");
    }));
    // The trips run from newest to oldest: trip-0, trip-2, trip-3. The cards below are taken by
    // the same positions.
    ASSERT_EQ(trips->report().trips.size(), 3u);
    EXPECT_EQ(trips->report().trips[2].id, "trip-3");
    const auto cards = trips->findChildren<QWidget*>("tripCard");
    ASSERT_EQ(cards.size(), 3);
    // The cards share their object names, so the toggle is looked up inside the card meant.
    j.click("tripCardToggle", cards[2]);
    ASSERT_TRUE(waitFor([&] { return vanShown<QWidget>(cards[2], "tripCardDetails") != nullptr; }));
    // Loaded rice 6 x 2,450 + dal 96 x 140 + oil 36 x 230: Rs.36,420.00.
    EXPECT_EQ(j.find<QLabel>("tripLoadValueValue", cards[2])->text(), "Rs.36,420.00");
    // An opened card can lie below the visible part of the page, so it is scrolled into view for
    // the picture.
    if (auto* scroll = j.find<QScrollArea>("tripReportScroll")) scroll->ensureWidgetVisible(cards[2]);
    journey::picture(&window, "trip-reports");
    if (auto* scroll = j.find<QScrollArea>("tripReportScroll"))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    journey::picture(&window, "trip-reports-lower");
    // This card is trip-2, which was seeded without a loading id.
    j.click("tripCardToggle", cards[1]);
    // Its morning loading is found from his van moves: cost is load less return.
    EXPECT_EQ(j.find<QLabel>("tripCogsLabel", cards[1])->text(), "COGS (Load − Return)");

    // Narrow, as a page of its own.
    window.resize(420, 860);
    test::settle();
    // The page number is the same 43 as in the sidebar item's name. Pushed directly, the report
    // becomes the top page, and it is popped again before signing out.
    pushConsolePage(ctx, 43);
    ASSERT_TRUE(waitFor([&] {
        auto* page = vanPageOnTop<TripReportScreen>(j, "tripReportScreen");
        return page && !page->isLoading() && vanShown<QWidget>(page, "tripBanner");
    }));
    j.click("tripCardToggle");
    journey::picture(&window, "trip-reports-narrow");
    window.navigator().pop(j.top());
    test::settle();
    signOutToLogin(ctx);

    // Hari, in Nepali, narrow: his menu's "Van Stock View" shows his van only.
    ctx.language->setLocale(QStringLiteral("ne"));
    vanReportsSignIn(j, "HARI0001", "9811111111");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/salesman"; }));
    window.resize(700, 860);
    RoleBasedShell* shell = nullptr;
    // The drawer belongs to the narrow layout, so the test waits until the shell has taken up the
    // new width before opening it.
    ASSERT_TRUE(waitFor([&] { return (shell = j.top()->findChild<RoleBasedShell*>()) != nullptr && !shell->isWide(); }));
    shell->openDrawer();
    QPushButton* entry = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The entry is found by its Nepali label, which also proves that the menu is translated.
        // Matching the end of the text allows for anything standing before the label.
        for (auto* b : shell->findChildren<QPushButton*>())
            if (b->objectName().startsWith("drawerMenuItem") && b->text().endsWith(QStringLiteral("भ्यान स्टक")))
                entry = b;
        return entry != nullptr;
    }));
    journey::picture(&window, "salesman-menu-nepali");
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        auto* page = vanPageOnTop<VanStockReportScreen>(j, "vanStockReportScreen");
        return page && !page->isLoading() && vanShown<QWidget>(page, "vanStockCard");
    }));
    auto* own = vanPageOnTop<VanStockReportScreen>(j, "vanStockReportScreen");
    ASSERT_NE(own, nullptr);
    // He is on his own van without having chosen it. The picker and the load button are not shown
    // to him; vanShown gives null whether they are hidden or were not built.
    EXPECT_EQ(own->selectedSalesman()->id, "hari");
    EXPECT_EQ(vanShown<QWidget>(own, "vanSalesmanPicker"), nullptr);
    EXPECT_EQ(vanShown<QWidget>(own, "vanLoadButton"), nullptr);
    journey::picture(&window, "van-stock-salesman-nepali");
    // English is set again at the end, as the language was changed through the program's own
    // provider.
    ctx.language->setLocale(QStringLiteral("en"));
}

}  // namespace
}  // namespace tallyvo

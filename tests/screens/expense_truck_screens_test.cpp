// The expense and vehicle screens through their widgets on an embedded
// database: an expense saved again after a lost answer counts once, the
// fleet list keeps what it read before a failing summary, and a stale
// "Save Trip" never reopens a trip completed meanwhile.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "components/role_based_shell.h"
#include "components/snack_bar.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/closed_month.h"
#include "screens/expenses/expense_entry_screen.h"
#include "screens/expenses/expense_list_screen.h"
#include "screens/screen_routes.h"
#include "screens/trucks/truck_form_dialog.h"
#include "screens/trucks/truck_list_screen.h"
#include "screens/trucks/truck_trip_screen.h"
#include "services/firestore_service.h"
#include "services/truck_service.h"
#include "support/faulty_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Reads of one truck's haul trips fail, as an unreachable back end would.
class TripReadFailing final : public DocumentDatabase {
public:
    // Only a reference is kept, so the wrapped database has to outlive this one.
    explicit TripReadFailing(DocumentDatabase& inner) : inner_(inner) {}
    // Set by a test after construction and compared anew at each query, so a failure can be
    // arranged once the fixture is already built.
    std::string failTruck;
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    // Fails just the queries on truck_trips that filter on the chosen truck; other trucks' trips
    // and other collections still answer. That lets a screen get partway through its loading
    // before the error.
    QuerySnapshot runQuery(const Query& query) override {
        if (query.collectionPath() == "truck_trips")
            for (const auto& f : query.filters())
                if (f.field == "truckId" && f.value == failTruck)
                    throw DatabaseError(DatabaseError::Code::Unavailable, "trips unreachable");
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    // The body gets the inner database's own transaction, so reads made inside it don't pass
    // through runQuery above and never meet the failure.
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
};

// Runs real screens on a chain of databases: the service talks to the fault layer, that to the
// trip failure layer, and that to SQLite. Test helpers go to the SQLite end directly, so they can
// arrange and inspect data without setting off a fault.
class ExpenseTruckScreensTest : public ::testing::Test {
protected:
    ExpenseTruckScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        failing_ = std::make_unique<TripReadFailing>(*db_);
        faulty_ = std::make_unique<testing::FaultyDatabase>(*failing_);
        fs_ = std::make_unique<FirestoreService>(*faulty_, ui_.session);
        // Screens get the service through this context, so it must be filled in before a test
        // builds or opens one.
        ui_.ctx.firestore = fs_.get();
        registerScreenRoutes(ui_.routes);
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        // The same business id is used on the records the tests write themselves; with another one
        // here, queries limited to the user's business would miss them.
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        base_ = new QWidget;
        ui_.navigator->pushPage(base_, false);
    }
    // The window goes first, while the services its screens use still exist. Members are destroyed
    // in reverse order and ui_ is declared first, so left alone the widgets would outlive the
    // service and databases. settle() then lets pending events run out.
    ~ExpenseTruckScreensTest() override {
        ui_.window.reset();
        settle();
    }

    // A missing widget is recorded by name and null is returned. ASSERT can't be used here, as it
    // returns without a value.
    template <class W>
    static W* find(QWidget* root, const char* name) {
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Returns a marker with the name instead of failing, so the comparison in the test prints
    // which label was absent. With several cards on screen this reads the first match.
    static QString text(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    // Gathers the label from each card, in the order the widgets sit in the tree, so a test can
    // compare a whole column of figures at once.
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    }
    // Sends a real mouse click and then lets the queued work finish, so a test can look at the
    // outcome on the next line. A failed ASSERT leaves only this helper; the calling test goes on.
    static void click(QWidget* root, const char* name) {
        auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    QWidget* top() { return ui_.navigator->topPage(); }
    // Reads what is really in SQLite, beneath both fault layers, whatever the screen was told
    // about its save.
    Json stored(const std::string& collection, const std::string& id) {
        return db_->collection(collection).doc(id).get().data();
    }
    std::size_t count(const std::string& collection) { return db_->collection(collection).get().size(); }

    TruckModel putTruck(const std::string& id, const std::string& name) {
        TruckModel t;
        t.id = id;
        t.businessId = "B1";
        t.name = name;
        t.numberPlate = "BA 2 KHA " + id;
        db_->collection("trucks").doc(id).set(t.toJson());
        return t;
    }
    // Stores a completed trip with its totals filled in directly, with no expense lines behind
    // them, which is enough for figures taken from stored totals.
    void putTrip(const std::string& id, const std::string& truckId, double income, double expenses) {
        TruckTripModel trip;
        trip.id = id;
        trip.truckId = truckId;
        trip.businessId = "B1";
        trip.status = TruckTripStatus::completed;
        trip.totalIncome = income;
        trip.totalExpenses = expenses;
        trip.profit = income - expenses;
        db_->collection("truck_trips").doc(id).set(trip.toJson());
    }

    // The order of these members matters: each layer refers to the one above it and is destroyed
    // before it. The temporary directory stands before the database so that the file is closed
    // before its folder is removed.
    test::UiFixture ui_;
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<TripReadFailing> failing_;
    std::unique_ptr<testing::FaultyDatabase> faulty_;
    std::unique_ptr<FirestoreService> fs_;
    QWidget* base_ = nullptr;
};

TEST_F(ExpenseTruckScreensTest, AnExpenseSavedAgainAfterALostAnswerCountsOnce) {
    // Pins the clock to 5 March, so the expense dated 4 March below is surely on a different day
    // from the one it is saved on.
    clock::ScopedNow now(DateTime::local(2025, 3, 5, 9, 30));
    ui_.navigator->push(QStringLiteral("/expenses"));
    settle();
    auto* list = qobject_cast<ExpenseListScreen*>(top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(text(list, "totalExpenses"), "Rs.0");
    // isVisibleTo asks whether the label would show if the list did, so the answer doesn't depend
    // on the window being on screen.
    EXPECT_TRUE(find<QLabel>(list, "emptyState")->isVisibleTo(list));

    click(list, "addExpenseButton");
    auto* entry = qobject_cast<ExpenseEntryScreen*>(top());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(find<QComboBox>(entry, "categoryField")->currentText(), "Other");
    // Nothing is preselected here, unlike the category: being related to something is optional,
    // and an index of -1 keeps that apart from a first choice.
    EXPECT_EQ(find<QComboBox>(entry, "relatedToField")->currentIndex(), -1);
    click(entry, "saveExpenseButton");
    EXPECT_EQ(text(entry, "titleError"), "Required");
    EXPECT_EQ(text(entry, "amountError"), "Amount is required");
    find<QLineEdit>(entry, "titleField")->setText("  Diesel  ");
    find<QLineEdit>(entry, "amountField")->setText("inf");
    click(entry, "saveExpenseButton");
    EXPECT_EQ(text(entry, "amountError"), "Amount must be a number");
    find<QLineEdit>(entry, "amountField")->setText("1249.5");
    find<QComboBox>(entry, "categoryField")->setCurrentText("Fuel");
    find<QComboBox>(entry, "relatedToField")->setCurrentText("Vehicle");
    click(entry, "modeCredit");
    entry->setDate(DateTime::local(2025, 3, 4));  // an earlier day counts on that day

    // The next write to expenses is stored but reported as failed, which is how a connection
    // dropped after the commit looks to the client.
    faulty_->loseAnswerOnce = "expenses";
    click(entry, "saveExpenseButton");
    EXPECT_TRUE(SnackBar::currentText(entry).startsWith("Error saving expense: "));
    // The form must stay open with its contents, as the user has been told of an error and will
    // press save again.
    ASSERT_EQ(top(), entry);
    EXPECT_EQ(count("expenses"), 1u);  // it landed, unseen

    // The retry has to reuse the id of the first attempt. A fresh id would leave two expenses, and
    // posting the same one twice would bring the day's total to 2499 instead of 1249.5.
    click(entry, "saveExpenseButton");
    ASSERT_EQ(top(), list);
    settle();
    EXPECT_EQ(count("expenses"), 1u);
    // The day's figures are kept under business id and date, and the date is the expense's own, 4
    // March, not the clock's 5 March.
    const Json day = stored("daily_stats", "B1_2025-03-04");
    EXPECT_EQ(day["totalExpenses"], 1249.5);
    EXPECT_EQ(day["expenseCount"], 1);
    EXPECT_EQ(list->findChildren<QWidget*>(QStringLiteral("expenseCard")).size(), 1);
    EXPECT_EQ(text(list, "expenseTitle"), "Diesel");
    EXPECT_EQ(text(list, "expenseLine"), "Fuel → Vehicle • Credit • 4/3/2025");
    EXPECT_EQ(text(list, "expenseAmount"), "-Rs.1,250");
    EXPECT_EQ(text(list, "totalExpenses"), "Rs.1,250");
}

TEST_F(ExpenseTruckScreensTest, ExpenseListAddsCardsAsItScrolls) {
    // One expense a day from 1 January, so the dates alone fix the order: number 149 is the newest
    // and 0 the oldest. At 10 each they add up to 1,500.
    for (int i = 0; i < 150; ++i) {
        ExpenseModel e;
        e.id = "e" + std::to_string(i);
        e.businessId = "B1";
        e.title = "Rent " + std::to_string(i);
        e.amount = 10;
        // The offset is in microseconds, a day's worth for each step, so no two expenses share a
        // date.
        e.date = DateTime::local(2025, 1, 1).addMicros(i * DateTime::kMicrosPerDay);
        db_->collection("expenses").doc(e.id).set(e.toJson());
    }
    auto* list = new ExpenseListScreen(ui_.ctx);
    ui_.navigator->pushPage(list, true);
    settle();
    EXPECT_EQ(text(list, "totalExpenses"), "Rs.1,500");  // summed over all, not the page
    // Only the first step of cards is built on opening, although the total above already covers
    // all 150.
    EXPECT_EQ(list->shownCards(), ExpenseListScreen::kCardStep);
    // Read a page ahead of the cards, not whole.
    EXPECT_EQ(list->expenses().size(), 2u * ExpenseListScreen::kCardStep);
    EXPECT_EQ(text(list, "expenseTitle"), "Rent 149");  // newest first
    auto* bar = list->findChild<QScrollArea*>()->verticalScrollBar();
    // Each jump to the bottom asks for further cards. The limit of five rounds ends the test with
    // a plain failure should the list stop growing, where an open loop would hang.
    for (int i = 0; i < 5 && list->shownCards() < 150; ++i) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(list->shownCards(), 150);
    // The oldest expense is now last, which shows that the later reads continued where the earlier
    // ones ended and kept the order.
    EXPECT_EQ(list->expenses().back().title, "Rent 0");
}

TEST_F(ExpenseTruckScreensTest, AddsASupplierOnTheSpotAndFindsItBySearch) {
    // An inactive supplier is stored beforehand, so the empty picker below proves filtering and
    // not merely an empty collection.
    SupplierModel old;
    old.id = "s0";
    old.businessId = "B1";
    old.name = "Gone Traders";
    old.isActive = false;
    db_->collection("suppliers").doc("s0").set(old.toJson());
    auto* entry = new ExpenseEntryScreen(ui_.ctx);
    ui_.navigator->pushPage(entry, true);
    settle();
    EXPECT_TRUE(entry->suppliers().empty());  // the inactive one is not offered
    click(entry, "supplierField");
    auto* picker = entry->findChild<AppDialog*>(QStringLiteral("supplierPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(find<QLabel>(picker, "noSuppliers")->isVisibleTo(picker));
    click(picker, "addNewSupplierButton");
    auto* add = entry->findChild<AppDialog*>(QStringLiteral("addSupplierDialog"));
    ASSERT_NE(add, nullptr);
    click(add, "saveSupplierButton");
    // The dialog's complaint is shown on the entry screen's snack bar, so that is where it has to
    // be looked for.
    EXPECT_EQ(SnackBar::currentText(entry), "Supplier name is required");
    find<QLineEdit>(add, "newSupplierName")->setText(" bina oil ");
    find<QLineEdit>(add, "newSupplierPhone")->setText("9841555000");
    click(add, "saveSupplierButton");
    // Saving a new supplier also selects it, so the user needn't open the picker again. The name
    // is trimmed, but its lower case is left as typed.
    ASSERT_TRUE(entry->selectedSupplier().has_value());
    EXPECT_EQ(entry->selectedSupplier()->name, "bina oil");
    EXPECT_EQ(SnackBar::currentText(entry), "bina oil added successfully!");
    // The business id isn't asked for in the dialog; it has to come from the signed-in user, or
    // the supplier wouldn't belong to this shop.
    EXPECT_EQ(stored("suppliers", entry->selectedSupplier()->id)["businessId"], "B1");

    click(entry, "supplierField");
    // A picker closed earlier may still be a child of the screen, so the last one found is taken
    // as the one just opened.
    picker = entry->findChildren<AppDialog*>(QStringLiteral("supplierPicker")).last();
    // The search ignores case and covers the phone as well: "BINA" finds "bina oil", and "555"
    // finds it through 9841555000.
    find<QLineEdit>(picker, "supplierSearch")->setText("BINA");
    EXPECT_EQ(find<QListWidget>(picker, "supplierList")->count(), 1);
    find<QLineEdit>(picker, "supplierSearch")->setText("555");
    EXPECT_EQ(find<QListWidget>(picker, "supplierList")->count(), 1);
    // Cleared, then picked again by a click on the row's name, where the user clicks.
    click(picker, "clearSupplier");
    EXPECT_FALSE(entry->selectedSupplier().has_value());
    click(entry, "supplierField");
    picker = entry->findChildren<AppDialog*>(QStringLiteral("supplierPicker")).last();
    // The coming click is aimed at a place on screen, so the picker has to be really shown first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    find<QLineEdit>(picker, "supplierSearch")->setText("bina");
    auto* list = find<QListWidget>(picker, "supplierList");
    // The row is a widget of its own laid over the list item, and its label is what lies under the
    // pointer. A click there has to get through to the row's selection, which calling the list
    // directly wouldn't test.
    QLabel* name = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("pickName"));
    ASSERT_NE(name, nullptr);
    test::userClick(name);
    ASSERT_TRUE(entry->selectedSupplier().has_value());
    EXPECT_EQ(entry->selectedSupplier()->name, "bina oil");
}

TEST_F(ExpenseTruckScreensTest, AFailingSummaryKeepsTheTrucksAndTheSummariesReadBefore) {
    // Truck i earns 1000 x i and spends 400, so each income tells which truck it came from.
    for (int i = 1; i <= 5; ++i) {
        putTruck("t" + std::to_string(i), "Truck " + std::to_string(i));
        putTrip("h" + std::to_string(i), "t" + std::to_string(i), 1000.0 * i, 400);
    }
    // Has to be set before the screen is opened, since opening it starts the reading.
    failing_->failTruck = "t3";
    auto* screen = new TruckListScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    settle();
    EXPECT_EQ(SnackBar::currentText(screen), "Error: unavailable: trips unreachable");
    EXPECT_EQ(screen->trucks().size(), 5u);
    // Trucks are summarised in turn and the reading stops at t3, so just t1 and t2 have figures.
    // Those two must not be thrown away because a later one failed.
    EXPECT_EQ(screen->summaries().size(), 2u);
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("truckCard")).size(), 5);
    // The last three cards show Rs.0 for lack of a summary, though t4 and t5 do have trips stored.
    // The snack bar is what tells the user the figures are incomplete.
    EXPECT_EQ(texts(screen, "statIncome"),
              (QStringList{"Rs.1,000", "Rs.2,000", "Rs.0", "Rs.0", "Rs.0"}));
    EXPECT_EQ(texts(screen, "statProfit").first(), "Rs.600");
}

TEST_F(ExpenseTruckScreensTest, AStaleSaveTripOnACompletedTripIsRefused) {
    // At 10:00 on 10 March the insurance running out on 13 March is 2 days and 14 hours away,
    // which is cut to the "2d left" seen on the chip.
    clock::ScopedNow now(DateTime::local(2025, 3, 10, 10, 0));
    TruckModel truck = putTruck("t1", "Tata 407");
    truck.insuranceExpiryDate = DateTime::local(2025, 3, 13);
    // putTruck has stored the truck without an expiry date, so it is written again before the
    // screen reads it.
    db_->collection("trucks").doc("t1").set(truck.toJson());
    auto* screen = new TruckListScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    settle();
    EXPECT_EQ(text(screen, "alertChip"), "🕒 Insurance: 2d left");
    screen->selectTruck(screen->trucks().front());
    settle();
    EXPECT_EQ(text(screen, "noTrips"), "No trips yet");
    click(screen, "startFirstTripButton");
    auto* trip = qobject_cast<TruckTripScreen*>(top());
    ASSERT_NE(trip, nullptr);
    find<QLineEdit>(trip, "fromField")->setText("Birgunj");
    find<QLineEdit>(trip, "toField")->setText("Kathmandu");
    find<QLineEdit>(trip, "qtyField")->setText("1500");
    find<QLineEdit>(trip, "rateField")->setText("25");
    EXPECT_EQ(text(trip, "incomeBox"), "Rs.37,500.00");
    // Each round opens a new dialog and adds one line, leaving the category as offered. Together
    // they make 2,500, so the result is 37,500 - 2,500 = 35,000.
    for (const char* amount : {"2000", "500"}) {
        click(trip, "addTripExpenseButton");
        auto* d = trip->findChildren<AppDialog*>(QStringLiteral("tripExpenseDialog")).last();
        find<QLineEdit>(d, "expenseAmountField")->setText(amount);
        click(d, "addExpenseConfirm");
    }
    EXPECT_EQ(text(trip, "resultExpenses"), "- Rs.2,500");
    EXPECT_EQ(text(trip, "resultLabel"), "PROFIT");
    EXPECT_EQ(text(trip, "resultAmount"), "Rs.35,000");
    click(trip, "startTripButton");
    ASSERT_EQ(top(), screen);
    settle();
    ASSERT_EQ(count("truck_trips"), 1u);

    // Two screens open the active trip; one completes it, the other saves late.
    const auto cards = screen->findChildren<QWidget*>(QStringLiteral("tripCard"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(text(screen, "tripProfit"), "Rs.35,000");
    // This copy is read while the trip is active and is handed to both screens. The local name
    // hides the fixture's stored(), hence the this-> further down.
    const TruckTripModel stored = TruckService(*fs_).getTruckTrips("t1").front();
    auto* stale = new TruckTripScreen(ui_.ctx, truck, stored);
    ui_.navigator->pushPage(stale, true);
    // Opens the second screen on top of the stale one, so completing the trip there brings the
    // stale one back to the front with its old copy untouched.
    screen->navigateToTripScreen(stored);
    auto* completing = qobject_cast<TruckTripScreen*>(top());
    ASSERT_NE(completing, stale);
    click(completing, "completeTripButton");
    ASSERT_EQ(top(), stale);
    // Were the late save let through, the income would be worked out from 10 x 25 = 250 and the
    // trip would be active again.
    find<QLineEdit>(stale, "qtyField")->setText("10");
    click(stale, "saveTripButton");
    // The stale screen still believes the trip is active, so the refusal has to come from
    // comparing with the stored record at the time of saving.
    EXPECT_EQ(SnackBar::currentText(stale), "Error: This trip is already completed");
    ASSERT_EQ(top(), stale);
    // Leaves the refused form without saving, so the fleet screen comes back and can show the
    // completed trip.
    stale->close();
    settle();
    EXPECT_EQ(this->stored("truck_trips", stored.id)["status"], "completed");
    EXPECT_EQ(this->stored("truck_trips", stored.id)["totalIncome"], 37500.0);
    EXPECT_EQ(text(screen, "summaryTrips"), "1");
    EXPECT_EQ(text(screen, "summaryProfit"), "Rs.35,000");
    EXPECT_EQ(text(screen, "tripStatus"), "Completed");

    // The profile's expense tab and its compliance pill.
    EXPECT_EQ(texts(screen, "breakdownShare"), (QStringList{"100.0%"}));
    EXPECT_EQ(text(screen, "compliancePill"), "2d left");
}

TEST_F(ExpenseTruckScreensTest, TruckFormRefusesBlanksAndTheProfileShowsTheEditedTruck) {
    auto* screen = new TruckListScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    settle();
    EXPECT_EQ(text(screen, "noVehicles"), "No vehicles registered");
    click(screen, "addVehicleButton");
    auto* form = screen->findChild<TruckFormDialog*>(QStringLiteral("truckForm"));
    ASSERT_NE(form, nullptr);
    // The plate is filled in and the name is only spaces, so the refusal shows that the name is
    // trimmed before it is checked.
    find<QLineEdit>(form, "truckNameField")->setText("   ");
    find<QLineEdit>(form, "numberPlateField")->setText("BA 1 KHA 1");
    click(form, "saveTruckButton");
    EXPECT_EQ(SnackBar::currentText(form), "Name and Number Plate are required");
    find<QLineEdit>(form, "truckNameField")->setText(" Tata ");
    find<QLineEdit>(form, "serviceIntervalField")->setText("45.5");
    click(form, "saveTruckButton");
    EXPECT_EQ(SnackBar::currentText(form), "Service Interval (days) must be a whole number");
    // Neither refused attempt may have stored anything; a truck here would mean the form writes
    // before it has checked.
    EXPECT_TRUE(screen->trucks().empty());
    // Devanagari digits have to pass the whole-number check and be stored as the number 45, not
    // fall back to the default interval.
    find<QLineEdit>(form, "serviceIntervalField")->setText("४५");
    click(form, "saveTruckButton");
    settle();
    ASSERT_EQ(screen->trucks().size(), 1u);
    EXPECT_EQ(screen->trucks().front().name, "Tata");
    EXPECT_EQ(screen->trucks().front().serviceIntervalDays, 45);

    screen->selectTruck(screen->trucks().front());
    settle();
    click(screen, "editTruckButton");
    form = screen->findChildren<TruckFormDialog*>(QStringLiteral("truckForm")).last();
    find<QLineEdit>(form, "truckNameField")->setText("Tata 709");
    click(form, "saveTruckButton");
    settle();
    // The profile holds a truck chosen before the edit, so it must be replaced by the saved one;
    // otherwise the list would show the new name and the profile the old.
    EXPECT_EQ(screen->selectedTruck()->name, "Tata 709");
    EXPECT_EQ(text(screen, "profileName"), "Tata 709");
}

// The accountant reaches the list from his bar and menu; the owner's
// console holds the list, the entry and the fleet.
TEST_F(ExpenseTruckScreensTest, TheAccountantsBarOpensTheExpenseList) {
    PageRegistry pages;
    registerScreenPages(pages);
    ConsolePageTable console;
    registerConsolePages(console);
    // The shell finds its pages through these tables, so they are filled and attached before it is
    // built.
    ui_.ctx.pages = &pages;
    ui_.ctx.consolePages = &console;
    for (int page : {5, 41, 45}) EXPECT_TRUE(console.contains(page)) << page;
    ui_.resizeTo(420);
    auto* shell = new RoleBasedShell(ui_.ctx, UserRole::accountant, QStringLiteral("Home"), new QWidget);
    ui_.navigator->pushPage(shell, false);
    settle();
    // Gives the position of the expense list among the items, or -1 when it isn't there; that
    // keeps "absent" apart from a valid first position of 0.
    auto opens = [](const std::vector<MenuItem>& items) {
        int at = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].page == QLatin1String("ExpenseListScreen")) at = static_cast<int>(i);
        return at;
    };
    EXPECT_GE(opens(shell->menuItems()), 0);
    const int bar = opens(shell->bottomItems());
    // Stops the test here if the item is missing, since the position is used as an index right
    // after.
    ASSERT_GE(bar, 0);
    EXPECT_EQ(shell->bottomItems()[static_cast<std::size_t>(bar)].label, "Expenses");
    // The buttons of the bar are named by position, so the index found above also gives the name
    // of the button to press.
    click(shell, QStringLiteral("bottomNavItem%1").arg(bar).toLatin1().constData());
    EXPECT_NE(qobject_cast<ExpenseListScreen*>(top()), nullptr);
}

// A month closed already: an expense dated into it is warned of, still
// saved, and the month then waits for re-closing.
TEST_F(ExpenseTruckScreensTest, AnExpenseDatedIntoAClosedMonthWarnsAndTheMonthWaitsForReclosing) {
    clock::ScopedNow now(DateTime::local(2025, 3, 5, 9, 30));
    // Closes February through the service itself, so the closing has the id that is compared at
    // the end.
    const MonthlyClosing february = fs_->closeMonth(2025, 2);
    // The month's edge is tested from both sides: an hour before midnight on the last day is
    // closed, and the first moment of March is open.
    EXPECT_TRUE(fs_->isMonthClosed(DateTime::local(2025, 2, 28, 23, 0)));
    EXPECT_FALSE(fs_->isMonthClosed(DateTime::local(2025, 3, 1, 0, 0)));
    EXPECT_EQ(closedMonthWarning(DateTime::local(2025, 2, 20)),
              "This month is closed (February 2025): re-close it from Month Closing after saving.");

    auto* entry = new ExpenseEntryScreen(ui_.ctx);
    ui_.navigator->pushPage(entry, true);
    settle();
    find<QLineEdit>(entry, "titleField")->setText("Diesel");
    find<QLineEdit>(entry, "amountField")->setText("500");
    entry->setDate(DateTime::local(2025, 2, 20));
    // The warning needn't be there as soon as setDate returns, so it is polled for. It has to show
    // before the save, while the user can still pick another date.
    ASSERT_TRUE(test::waitLong([&] {
        return SnackBar::currentText(entry) ==
               "This month is closed (February 2025): re-close it from Month Closing after saving.";
    }));
    // The warning only informs: the save goes ahead and the expense is stored in the closed month.
    click(entry, "saveExpenseButton");
    ASSERT_TRUE(test::waitLong([&] { return count("expenses") == 1u; }));
    // Saving has made the February figures out of date, so exactly that closing, and no other,
    // must be listed for re-closing.
    EXPECT_EQ(fs_->getClosingsToReclose(fs_->getMonthlyClosings()), std::set<std::string>{february.id});
}

}  // namespace
}  // namespace tallyvo

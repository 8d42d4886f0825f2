// The owner's expenses and vehicles through the program's own start-up: an
// expense is recorded with a supplier added on the spot and shows in the
// total; a truck whose insurance runs out within the week is added and
// shows its orange chip; a haul trip with two expenses is started and
// completed, and the truck's card and profile show its figures. With
// TALLYVO_ARTIFACTS set each step is kept, wide and narrow, the fleet once
// more in Nepali.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/customers/customer_ui.h"
#include "screens/expenses/expense_entry_screen.h"
#include "screens/expenses/expense_list_screen.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/trucks/truck_form_dialog.h"
#include "screens/trucks/truck_list_screen.h"
#include "screens/trucks/truck_trip_screen.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using namespace journey;

// Walks an expense and then a truck through entry, saving and display, checking the labels the
// screens show against sums that can be worked out by hand. Saving and loading finish later, so
// flags set by the screens' loaded signals are cleared before an action and awaited after it;
// without the clearing, a wait could pass on an earlier load. The later steps build on the earlier
// ones: the trip belongs to the truck added before it, and the closing fleet figures come from
// that one trip.
void keepShot(QWidget* window, const QString& name) { test::keepScreenshots(window, name); }

// Gives an empty string when the root or the label is missing, so a check fails with a readable
// difference instead of a null dereference. If several labels share the name, one match is read.
QString labelText(QWidget* root, const char* name) {
    auto* l = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return l ? l->text() : QString();
}

TEST(ExpenseTruckJourney, AnExpenseAndAHaulTrip) {
    Program p;
    p.start({.size = {1280, 800}});
    if (::testing::Test::HasFatalFailure()) return;
    MainWindow& window = *p.window;
    Journey j(window);
    signUpAndSignIn(j, Owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"});
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();

    // An expense, with its supplier added on the spot.
    window.navigator().push("/expenses");
    auto* list = qobject_cast<ExpenseListScreen*>(j.top());
    ASSERT_NE(list, nullptr);
    bool listLoaded = false;
    // Connected straight after the push; the wait below relies on the signal coming later, from
    // the event loop.
    QObject::connect(list, &ExpenseListScreen::loaded, [&] { listLoaded = true; });
    ASSERT_TRUE(waitFor([&] { return listLoaded; }));
    j.click("addExpenseButton");
    auto* entry = qobject_cast<ExpenseEntryScreen*>(j.top());
    ASSERT_NE(entry, nullptr);
    j.type("titleField", "Godown rent, March");
    j.type("amountField", "15000");
    // On a list that cannot be edited, setCurrentText changes nothing when no entry matches. The
    // expense line checked after saving shows that both choices took hold.
    j.find<QComboBox>("categoryField")->setCurrentText("Rent");
    j.find<QComboBox>("relatedToField")->setCurrentText("Warehouse");
    test::settle();
    j.click("supplierField");
    test::settle();
    auto* picker = entry->findChild<AppDialog*>(QStringLiteral("supplierPicker"));
    ASSERT_NE(picker, nullptr);
    // The dialog is passed along so that the button is looked for inside it rather than across the
    // whole page.
    j.click("addNewSupplierButton", picker);
    test::settle();
    auto* add = entry->findChild<AppDialog*>(QStringLiteral("addSupplierDialog"));
    ASSERT_NE(add, nullptr);
    j.type("newSupplierName", "Shree Ram Properties", add);
    j.type("newSupplierPhone", "9851012345", add);
    test::keepDialogScreenshot(add, QStringLiteral("expense-add-supplier"));
    j.click("saveSupplierButton", add);
    // The new supplier must be selected on the entry page before saving, as the saved expense is
    // expected to carry its name.
    ASSERT_TRUE(waitFor([&] { return entry->selectedSupplier().has_value(); }));
    j.click("modeCredit");
    keepShot(&window, "expense-entry");
    // Still true from the first load; cleared so that the wait below needs a reload that includes
    // the new expense.
    listLoaded = false;
    j.click("saveExpenseButton");
    ASSERT_TRUE(waitFor([&] { return j.top() == list && listLoaded; }));
    EXPECT_EQ(labelText(list, "totalExpenses"), "Rs.15,000");
    // Only the beginning is compared; whatever follows the last bullet is left open.
    EXPECT_TRUE(labelText(list, "expenseLine").startsWith("Rent → Warehouse • Shree Ram Properties • Credit • "));
    keepShot(&window, "expense-list");
    window.navigator().pop(list);

    // A truck whose insurance runs out in five days.
    pushConsolePage(ctx, 45);
    auto* fleet = j.top()->findChild<TruckListScreen*>();
    // findChild searches below a widget and never returns the widget itself, so the top page is
    // tried as the list too.
    if (fleet == nullptr) fleet = qobject_cast<TruckListScreen*>(j.top());
    ASSERT_NE(fleet, nullptr);
    bool fleetLoaded = false;
    QObject::connect(fleet, &TruckListScreen::loaded, [&] { fleetLoaded = true; });
    ASSERT_TRUE(waitFor([&] { return fleetLoaded; }));
    j.click("addVehicleButton", fleet);
    TruckFormDialog* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = fleet->findChild<TruckFormDialog*>()) != nullptr; }));
    j.type("truckNameField", "Tata 1613", form);
    j.type("numberPlateField", "Na 3 Kha 4521", form);
    j.click("insuranceSectionToggle", form);
    j.type("insuranceProviderField", "Shikhar Insurance", form);
    j.type("premiumField", "18500", form);
    const DateTime today = clock::now();
    // The expiry is midnight at the start of the fifth day from today. At 14:00, for example, that
    // is 4 days and 10 hours away, which agrees with the chip's "4d left".
    form->setDate(QStringLiteral("insuranceExpiry"), DateTime::local(today.year(), today.month(), today.day()).addDays(5));
    test::keepDialogScreenshot(form, QStringLiteral("truck-form"));
    fleetLoaded = false;
    j.click("saveTruckButton", form);
    // Waits for the reload as well as the count, since the label and the truck list are read next.
    ASSERT_TRUE(waitFor([&] { return fleetLoaded && fleet->trucks().size() == 1u; }));
    EXPECT_EQ(labelText(fleet, "alertChip"), "🕒 Insurance: 4d left");
    keepShot(&window, "fleet-list");

    // A haul trip with two expenses, started and then completed.
    fleet->selectTruck(fleet->trucks().front());
    ASSERT_TRUE(waitFor([&] { return fleet->findChild<QWidget*>(QStringLiteral("startFirstTripButton")) != nullptr; }));
    j.click("startFirstTripButton", fleet);
    auto* trip = qobject_cast<TruckTripScreen*>(j.top());
    ASSERT_NE(trip, nullptr);
    j.type("fromField", "Birgunj");
    j.type("toField", "Kathmandu");
    j.type("qtyField", "1500");
    j.type("rateField", "25");
    // Categories are chosen by position in the list, the first and the fifth, and the amounts add
    // up to 2,500.
    for (const auto& [index, amount] : {std::pair{0, "2000"}, std::pair{4, "500"}}) {
        j.click("addTripExpenseButton");
        test::settle();
        // The first expense dialog may still be a child of the page when the second opens, so the
        // last match is taken.
        auto* d = trip->findChildren<AppDialog*>(QStringLiteral("tripExpenseDialog")).last();
        d->findChild<QComboBox*>(QStringLiteral("expenseCategoryField"))->setCurrentIndex(index);
        j.type("expenseAmountField", amount, d);
        j.click("addExpenseConfirm", d);
        test::settle();
    }
    // 1500 x 25 = 37,500 of income, less 2,500 of expenses.
    EXPECT_EQ(labelText(trip, "resultAmount"), "Rs.35,000");
    keepShot(&window, "haul-trip-new");
    fleetLoaded = false;
    j.click("startTripButton");
    ASSERT_TRUE(waitFor([&] { return j.top() != trip && fleetLoaded; }));
    bool tripsRead = false;
    QObject::connect(fleet, &TruckListScreen::tripsLoaded, [&] { tripsRead = true; });
    ASSERT_TRUE(waitFor([&] { return fleet->findChild<QWidget*>(QStringLiteral("tripCard")) != nullptr; }));
    auto* card = fleet->findChild<customer_ui::TapFrame*>(QStringLiteral("tripCard"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    test::settle();
    // The card opens a trip page again, so the pointer is replaced; the one from starting the trip
    // belongs to a page already left.
    trip = qobject_cast<TruckTripScreen*>(j.top());
    ASSERT_NE(trip, nullptr);
    // Trucks and trips report their loading through separate signals. Both flags are cleared
    // before completing the trip and both awaited after it, so the summary is not read from old
    // data.
    fleetLoaded = false;
    tripsRead = false;
    j.click("completeTripButton");
    ASSERT_TRUE(waitFor([&] { return j.top() != trip && fleetLoaded && tripsRead; }));
    EXPECT_EQ(labelText(fleet, "summaryIncome"), "Rs.37,500");
    EXPECT_EQ(labelText(fleet, "summaryExpenses"), "Rs.2,500");
    EXPECT_EQ(labelText(fleet, "summaryProfit"), "Rs.35,000");
    EXPECT_EQ(labelText(fleet, "summaryTrips"), "1");
    keepShot(&window, "truck-profile");
    fleet->findChild<QTabWidget*>(QStringLiteral("profileTabs"))->setCurrentIndex(2);
    keepShot(&window, "truck-expenses");
    fleet->findChild<QTabWidget*>(QStringLiteral("profileTabs"))->setCurrentIndex(1);
    keepShot(&window, "truck-compliance");
    // Selecting no truck leaves the profile for the fleet's own figures.
    fleet->selectTruck(std::nullopt);
    test::settle();
    // With one truck and one trip the fleet's profit equals the trip's. The 15,000 rent recorded
    // earlier is not taken off it.
    EXPECT_EQ(labelText(fleet, "statProfit"), "Rs.35,000");
    EXPECT_EQ(labelText(fleet, "statTrips"), "1");
    ctx.language->setLocale(QStringLiteral("ne"));
    test::settle();
    keepShot(&window, "fleet-list-ne");
    // Nepali was needed for the one picture; the language is set back to English.
    ctx.language->setLocale(QStringLiteral("en"));
}

}  // namespace
}  // namespace tallyvo

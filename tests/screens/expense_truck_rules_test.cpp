// The expense and vehicle screens' figures without widgets: days until a
// paper falls due with its label and band, alerts, card money, the expense
// list's total and card line, the trip figures, the expense breakdown and
// the truck form's reading.
#include <gtest/gtest.h>

#include <limits>

#include "screens/expenses/expense_rules.h"
#include "screens/trucks/truck_rules.h"

namespace tallyvo {
namespace {

using namespace truck_rules;

// Each date is a local midnight and now is 10:00, so the gap is cut to whole days toward zero. 11
// March is 14 hours ahead and gives 0, which is why tomorrow still reads "Expires today"; 12 March
// is 38 hours ahead and gives 1. Behind now the same cut applies: 9 March is 34 hours back and
// gives -1, where rounding down would give -2.
TEST(TruckRules, DaysLabelsAndBandsAtTenOnTheTenthOfMarch) {
    const DateTime now = DateTime::local(2025, 3, 10, 10, 0);
    struct Case {
        DateTime date;
        std::int64_t days;
        const char* label;
        Band band;
    };
    // The rows sit on the band edges: 0 is still red, 1 to 7 are orange, and 8 is the first green
    // day.
    const Case cases[] = {
        {DateTime::local(2025, 3, 9), -1, "Expired 1d ago", Band::red},
        {DateTime::local(2025, 3, 10), 0, "Expires today", Band::red},
        {DateTime::local(2025, 3, 11), 0, "Expires today", Band::red},
        {DateTime::local(2025, 3, 12), 1, "1d left", Band::orange},
        {DateTime::local(2025, 3, 18), 7, "7d left", Band::orange},
        {DateTime::local(2025, 3, 19), 8, "8d left", Band::green},
        {DateTime::local(2025, 2, 8), -30, "Expired 30d ago", Band::red},
    };
    for (const auto& c : cases) {
        const auto days = daysUntil(c.date, now);
        ASSERT_TRUE(days.has_value());
        EXPECT_EQ(*days, c.days) << c.label;
        EXPECT_EQ(alertLabel(days), c.label);
        EXPECT_EQ(bandOf(days), c.band) << c.label;
        TruckModel t;
        t.insuranceExpiryDate = c.date;
        const auto alerts = alertsOf(t, now);
        // An alert is raised from 7 days down, overdue papers included, so the alert limit and the
        // orange limit must move together.
        EXPECT_EQ(alerts.size(), c.days <= 7 ? 1u : 0u) << c.label;
        if (!alerts.empty()) {
            EXPECT_EQ(chipText(alerts[0]), std::string("Insurance: ") + c.label);
        }
    }
    // A date never entered stays apart from one due today: no day count, its own label and the
    // grey band.
    EXPECT_EQ(daysUntil(std::nullopt, now), std::nullopt);
    EXPECT_EQ(alertLabel(std::nullopt), "Not set");
    EXPECT_EQ(bandOf(std::nullopt), Band::grey);
}

// The order is by kind of paper, not by urgency: the renewal is 9 days overdue yet stays behind an
// insurance with 6 days left. Code that wants the most pressing alert can't just take the first.
TEST(TruckRules, AlertsKeepInsuranceRenewalServiceOrder) {
    const DateTime now = DateTime::local(2025, 3, 10, 10, 0);
    TruckModel t;
    t.insuranceExpiryDate = DateTime::local(2025, 3, 17);    // 6
    t.renewalExpiryDate = DateTime::local(2025, 3, 1);       // overdue
    t.lastServiceDate = DateTime::local(2024, 1, 1);         // never an alert
    t.nextServiceDate = DateTime::local(2025, 3, 12);        // 1
    EXPECT_EQ(alertsOf(t, now), (std::vector<Alert>{{"Insurance", 6}, {"Renewal", -9}, {"Service", 1}}));
    // With its date removed a paper leaves no placeholder, so an alert's index doesn't tell its
    // kind; the label does.
    t.nextServiceDate.reset();
    t.insuranceExpiryDate.reset();
    EXPECT_EQ(alertsOf(t, now), (std::vector<Alert>{{"Renewal", -9}}));
    EXPECT_TRUE(alertsOf(TruckModel{}, now).empty());
}

TEST(TruckRules, CardFiguresAndMoney) {
    Summaries s;
    s["t1"] = RealMap{{"totalIncome", 1500.0}, {"totalExpenses", 2000.0}, {"profit", -500.0}, {"totalTrips", 2.0}};
    // This summary has only one of the four keys. The other figures must read as 0, just as all
    // four do for a truck id the map doesn't hold.
    s["t2"] = RealMap{{"totalIncome", 10.0}};
    EXPECT_EQ(figuresOf(s, "t1"), (Figures{1500, 2000, -500, 2}));
    EXPECT_EQ(figuresOf(s, "t2"), (Figures{10, 0, 0, 0}));
    EXPECT_EQ(figuresOf(s, "none"), Figures{});
    // The minus goes before the currency, not between it and the digits. Whole rupees are shown,
    // so 1249.5 becomes 1,250, and digits are grouped by threes: 123,456 and not 1,23,456.
    EXPECT_EQ(moneyText(-500), "-Rs.500");
    EXPECT_EQ(moneyText(1249.5), "Rs.1,250");
    EXPECT_EQ(moneyText(123456), "Rs.123,456");
    EXPECT_EQ(countText(2), "2");
}

TEST(TruckRules, TripCardCountsEveryTripFromItsLines) {
    TruckTripModel trip;
    trip.status = TruckTripStatus::active;
    trip.totalQtyKg = 1000;
    trip.marketRatePerKg = 20;
    trip.totalIncome = 0;  // stored totals are not read
    trip.expenses = {tripExpense("fuel", "3000", "", "x1", DateTime::local(2025, 3, 1))};
    // The card works from quantity, rate and expense lines: 1000 x 20 = 20,000, less 3,000 leaves
    // 17,000. Had it read the stored income of 0, this would come out as a loss.
    EXPECT_EQ(tripCard(trip), (TripCard{"1000 kg", "Rs.20.00/kg", "Rs.20,000", "Rs.3,000", "Rs.17,000", false}));
    // One larger line turns the result: 20,000 - 25,000 = -5,000, and the loss flag has to follow
    // the sign of the same sum.
    trip.expenses[0].amount = 25000;
    EXPECT_EQ(tripCard(trip).profit, "-Rs.5,000");
    EXPECT_TRUE(tripCard(trip).loss);
}

TEST(TruckRules, BreakdownByCategory) {
    // Builds a trip that carries nothing but expense lines, since the breakdown is asked only
    // about category and amount.
    auto trip = [](std::vector<std::pair<const char*, double>> lines) {
        TruckTripModel t;
        for (const auto& [code, amount] : lines) {
            TruckTripExpense e;
            e.category = code;
            e.amount = amount;
            t.expenses.push_back(e);
        }
        return t;
    };
    // Lines are added up per category across trips, so fuel is 3000 + 1000 = 4000 of 5000, or
    // 80.0%. The largest category comes first.
    Breakdown b = breakdownOf({trip({{"fuel", 3000}, {"toll", 1000}}), trip({{"fuel", 1000}})});
    EXPECT_EQ(b.grandTotal, 5000);
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_EQ(b.rows[0].label, "Fuel");
    EXPECT_EQ(shareText(b.rows[0].share), "80.0%");
    EXPECT_EQ(b.rows[1].label, "Toll / Tax");
    EXPECT_EQ(shareText(b.rows[1].share), "20.0%");

    // Equal totals keep the order first met.
    b = breakdownOf({trip({{"labor", 500}, {"toll", 500}}), trip({{"fuel", 500}, {"other", 900}})});
    // "other" is met last but leads with 900. The remaining three tie at 500 and must stay as
    // labor, toll, fuel; a sort that isn't stable could shuffle them between runs or platforms.
    std::vector<std::string> order;
    for (const auto& r : b.rows) order.push_back(r.code);
    EXPECT_EQ(order, (std::vector<std::string>{"other", "labor", "toll", "fuel"}));

    // A zero total gives no share; no expenses give no rows.
    b = breakdownOf({trip({{"fuel", 200}, {"toll", -200}})});
    // 200 and -200 cancel out, so a share worked out by plain division would be infinite. The rows
    // are still allowed to exist, with a share of 0.
    EXPECT_EQ(b.grandTotal, 0);
    for (const auto& r : b.rows) EXPECT_EQ(r.share, 0);
    EXPECT_TRUE(breakdownOf({trip({})}).rows.empty());
}

TEST(TruckRules, TripFiguresAndRecord) {
    const DateTime t0 = DateTime::local(2025, 3, 1, 8, 0);
    // The note is trimmed on the way in: one made of spaces becomes no note at all, not an empty
    // one, while " gate " is kept as "gate".
    std::vector<TruckTripExpense> lines = {tripExpense("fuel", "2000", "  ", "x1", t0),
                                           tripExpense("toll", "500", " gate ", "x2", t0)};
    EXPECT_EQ(lines[0].note, std::nullopt);
    EXPECT_EQ(lines[1].note, "gate");
    // The form's figures come straight from the typed text: 1500 x 25 = 37,500, less 2000 + 500 of
    // expenses leaves 35,000.
    TripFigures f = tripFigures("1500", "25", lines);
    EXPECT_EQ(incomeBoxText(f.income), "Rs.37,500.00");
    EXPECT_EQ(moneyText(f.income), "Rs.37,500");
    EXPECT_EQ(f.expenses, 2500);
    EXPECT_EQ(resultLabel(f.profit) + " " + resultAmount(f.profit), "PROFIT Rs.35,000");
    // 10 x 100 = 1,000 against 2,500 of expenses is 1,500 short. The word LOSS carries the sign,
    // so the amount is printed without a minus.
    f = tripFigures("10", "100", lines);
    EXPECT_EQ(resultLabel(f.profit) + " " + resultAmount(f.profit), "LOSS Rs.1,500");
    // Breaking even, 2,500 against 2,500, counts as a profit of zero.
    f = tripFigures("25", "100", lines);
    EXPECT_EQ(resultLabel(f.profit) + " " + resultAmount(f.profit), "PROFIT Rs.0");
    // Text that can't be read counts as 0 here instead of failing, as these figures are also
    // wanted while a field is half typed. Refusing bad text is left to numberError.
    EXPECT_EQ(tripFigures("abc", "25", lines).income, 0);
    // Each number fits a double by itself, but the product of 1e400 is past its limit of about
    // 1.8e308 and turns infinite. Checking the two fields one by one can't catch that, hence
    // finite() on the result.
    EXPECT_TRUE(tripFigures("1e200", "1e200", {}).qty > 0);
    EXPECT_FALSE(tripFigures("1e200", "1e200", {}).finite());  // quantity x rate overflows
    EXPECT_TRUE(tripFigures("0", "0", {}).finite());

    EXPECT_EQ(routeError("   "), "Required");
    EXPECT_EQ(routeError(" Birgunj "), std::nullopt);
    EXPECT_EQ(numberError("", "Total Qty (Kg)"), "Total Qty (Kg) is required");
    EXPECT_EQ(numberError("abc", "Total Qty (Kg)"), "Total Qty (Kg) must be a number");
    // Hexadecimal has to be refused explicitly if the reading rests on a parser such as strtod,
    // which would take it as 16. Devanagari digits, below, are accepted as 12.5.
    EXPECT_EQ(numberError("0x10", "Rate (Rs/Kg)"), "Rate (Rs/Kg) must be a number");
    EXPECT_EQ(numberError("-5", "Rate (Rs/Kg)"), "Rate (Rs/Kg) cannot be negative");
    EXPECT_EQ(numberError("१२.५", "Rate (Rs/Kg)"), std::nullopt);
    // An expense line must be above zero, with one message for zero and negatives; text that is no
    // finite number gets a different message.
    for (const char* bad : {"0", "-10"}) EXPECT_EQ(tripExpenseError(bad), "Amount must be greater than 0") << bad;
    for (const char* bad : {"abc", "inf"}) EXPECT_EQ(tripExpenseError(bad), "Amount must be a number") << bad;
    EXPECT_EQ(tripExpenseError(""), "Amount is required");
    EXPECT_EQ(tripExpenseError("0.5"), std::nullopt);

    TruckModel truck;
    truck.id = "t1";
    truck.name = "Tata 407";
    TripInput in{" Birgunj ", " Kathmandu ", "1500", "25", "  ", lines};
    const DateTime t1 = DateTime::local(2025, 3, 2, 9, 0);
    // A trip with no earlier record takes the new id and the given time as its start. While it is
    // active its stored income stays 0 although quantity and rate are known; the totals are
    // written on completion.
    TruckTripModel started = tripRecord(in, truck, std::nullopt, "new-id", false, t0);
    EXPECT_EQ(started.id, "new-id");
    EXPECT_EQ(started.fromLocation, "Birgunj");
    EXPECT_EQ(started.status, TruckTripStatus::active);
    EXPECT_EQ(started.totalIncome, 0);
    EXPECT_EQ(started.endTime, std::nullopt);
    EXPECT_EQ(started.notes, "");
    // The purchase link isn't part of the form's input, so it survives a later save only if
    // tripRecord carries it over from the earlier record.
    started.purchaseId = "P1";
    truck.name = "Tata 709";
    // Completing builds on the earlier record: its id, start and creation time win over the id
    // passed in, and only the end time is t1. The truck's name is taken afresh, so the rename
    // shows, and now 37,500, 2,500 and 35,000 are stored.
    const TruckTripModel done = tripRecord(in, truck, started, "ignored", true, t1);
    EXPECT_EQ(done.id, "new-id");
    EXPECT_EQ(done.truckName, "Tata 709");
    EXPECT_EQ(done.startTime, t0);
    EXPECT_EQ(done.createdAt, t0);
    EXPECT_EQ(done.endTime, t1);
    EXPECT_EQ(done.purchaseId, "P1");
    EXPECT_EQ(done.totalIncome, 37500);
    EXPECT_EQ(done.totalExpenses, 2500);
    EXPECT_EQ(done.profit, 35000);
}

TEST(TruckRules, TruckFormReading) {
    // Whatever isn't a whole number falls back to 90, including a number too large for an integer.
    // Only the first element names std::pair; it fixes the list's element type and the bare braces
    // convert to it.
    for (auto [text, days] : {std::pair{"45", 45}, {"45.5", 90}, {"abc", 90}, {" 30 ", 30}, {"", 90}, {"४५", 45},
                              {"99999999999999999999", 90}})
        EXPECT_EQ(serviceIntervalOf(text), days) << text;

    const DateTime now = DateTime::local(2025, 3, 10, 10, 0);
    TruckInput in;
    in.name = "  ";
    in.numberPlate = "BA 1 KHA 2345";
    EXPECT_EQ(truckError(in), "Name and Number Plate are required");
    in.name = " Tata ";
    in.numberPlate = " ";
    EXPECT_EQ(truckError(in), "Name and Number Plate are required");
    in.numberPlate = " BA 1 KHA 2345 ";
    EXPECT_EQ(truckError(in), std::nullopt);
    in.premium = "abc";
    EXPECT_EQ(truckError(in), "Premium Amount must be a number");
    // The form check is stricter than serviceIntervalOf: 45.5 is refused here, where the reader
    // alone would quietly turn it into 90.
    in.serviceInterval = "45.5";
    in.premium = "";
    EXPECT_EQ(truckError(in), "Service Interval (days) must be a whole number");
    in.serviceInterval = "90";
    // truckRecord doesn't check its input: an unreadable premium is stored as 0. Callers have to
    // run truckError first or a typing slip would wipe the amount.
    in.premium = "abc";
    TruckModel t = truckRecord(in, std::nullopt, "T1", now);
    EXPECT_EQ(t.name, "Tata");
    EXPECT_EQ(t.numberPlate, "BA 1 KHA 2345");
    EXPECT_TRUE(t.isActive);
    EXPECT_EQ(t.driverId, std::nullopt);
    EXPECT_EQ(t.driverName, "");
    EXPECT_EQ(t.insurancePremium, 0);
    EXPECT_EQ(t.serviceIntervalDays, 90);
    EXPECT_EQ(t.createdAt, t.updatedAt);

    // An edit whose driver left: no driver chosen, and the save clears him.
    t.driverId = "gone";
    t.driverName = "Old";
    t.insurancePremium = 5000;
    t.isActive = false;
    StaffMemberModel hari;
    hari.id = "s1";
    hari.name = "Hari";
    hari.phone = "98";
    // The driver is looked up by id among the staff passed in. "gone" isn't there, so the form
    // starts with none, and saving it unchanged clears both the id and the old name.
    TruckInput edit = inputOf(t, {hari});
    EXPECT_EQ(edit.driver, std::nullopt);
    EXPECT_EQ(edit.premium, "5000.0");
    EXPECT_EQ(edit.serviceInterval, "90");
    EXPECT_FALSE(edit.active);
    const TruckModel later = truckRecord(edit, t, "ignored", DateTime::local(2025, 4, 1));
    EXPECT_EQ(later.id, "T1");
    EXPECT_EQ(later.createdAt, now);
    EXPECT_EQ(later.driverId, std::nullopt);
    EXPECT_EQ(later.driverName, "");
    EXPECT_FALSE(later.isActive);
    // Now the id matches, and the name comes from the staff record, not from the "Old" still
    // stored on the truck.
    t.driverId = "s1";
    EXPECT_EQ(inputOf(t, {hari}).driver->name, "Hari");
    EXPECT_EQ(staffRoleLabel(StaffRole::laborer), "Laborer");
}

TEST(ExpenseRules, ChecksRecordAndCards) {
    expense_rules::Input in;
    EXPECT_EQ(expense_rules::validate(in).title, "Required");
    EXPECT_EQ(expense_rules::validate(in).amount, "Amount is required");
    // Several of these would pass a lenient parser: nan and inf are valid to strtod, 1e999
    // overflows to infinity, and 1,00 has a comma where no thousands group ends. Arabic-Indic
    // digits are refused although Devanagari ones are accepted.
    for (const char* bad : {"abc", "nan", "inf", "1e999", "1,00", "0x10", "١٢"}) {
        in.amount = bad;
        EXPECT_EQ(expense_rules::validate(in).amount, "Amount must be a number") << bad;
    }
    for (const char* bad : {"0", "-5", "-250"}) {  // the posting takes none of them
        in.amount = bad;
        EXPECT_EQ(expense_rules::validate(in).amount, "Amount must be greater than 0") << bad;
    }
    in.title = " Diesel ";
    // The loop leaves "1,249.50" in the amount, and that is the text the record below is made
    // from, hence 1249.5.
    for (const char* ok : {"१२.५", "1249.5", "1,249.50"}) {
        in.amount = ok;
        EXPECT_TRUE(expense_rules::validate(in).ok()) << ok;
    }
    UserModel user;
    user.id = "u1";
    user.name = "Ram";
    in.date = DateTime::local(2025, 3, 5);
    in.notes = "  paid  ";
    // The expense keeps its own date of 5 March, which the card shows; the 6 March passed here is
    // the time of saving. Fields left unchosen become empty strings.
    const ExpenseModel e = expense_rules::expenseRecord(in, user, "E1", DateTime::local(2025, 3, 6));
    EXPECT_EQ(e.title, "Diesel");
    EXPECT_EQ(e.notes, "paid");
    EXPECT_EQ(e.amount, 1249.5);
    EXPECT_EQ(e.relatedTo, "");
    EXPECT_EQ(e.supplierName, "");
    EXPECT_EQ(e.userName, "Ram");

    EXPECT_EQ(expense_rules::cardAmount(e), "-Rs.1,250");
    EXPECT_EQ(expense_rules::cardLine(e), "Other • Cash • 5/3/2025");
    ExpenseModel credit = e;
    credit.paymentMode = "credit";
    credit.relatedTo = "Vehicle";
    credit.supplierName = "Ram Traders";
    // The related item and the supplier appear only when filled in, so the card has no empty
    // separators. An empty payment mode reads as Cash.
    EXPECT_EQ(expense_rules::cardLine(credit), "Other → Vehicle • Ram Traders • Credit • 5/3/2025");
    credit.paymentMode = "";
    EXPECT_EQ(expense_rules::cardLine(credit), "Other → Vehicle • Ram Traders • Cash • 5/3/2025");
    ExpenseModel refund = e;
    // The form refuses negative amounts, so this record is made by hand. The card shows money
    // going out as minus, so a negative expense turns into a plus.
    refund.amount = -500;
    EXPECT_EQ(expense_rules::cardAmount(refund), "+Rs.500");

    // The total is rounded once, after adding.
    ExpenseModel a = e, b = e;
    a.amount = 0.4;
    b.amount = 0.4;
    // 0.4 + 0.4 = 0.8 shows as Rs.1, where rounding each one first would give Rs.0. Likewise
    // 1249.5 - 500 = 749.5 shows as Rs.750.
    EXPECT_EQ(expense_rules::amountText(expense_rules::total({a, b})), "Rs.1");
    EXPECT_EQ(expense_rules::amountText(expense_rules::total({e, refund})), "Rs.750");
    EXPECT_EQ(expense_rules::amountText(expense_rules::total({})), "Rs.0");
}

TEST(ExpenseRules, SuppliersOfferedAndAdded) {
    auto sup = [](const char* id, const char* name, bool active) {
        SupplierModel s;
        s.id = id;
        s.name = name;
        s.isActive = active;
        return s;
    };
    // Inactive suppliers are left out and the rest come back in name order, so "Hari" moves ahead
    // of "ram".
    std::vector<SupplierModel> offered =
        expense_rules::offeredSuppliers({sup("1", "ram", true), sup("2", "Hari", true), sup("3", "Old", false)});
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].name, "Hari");
    EXPECT_EQ(expense_rules::supplierNameError("  "), "Supplier name is required");
    const SupplierModel added =
        expense_rules::quickSupplier(" Bina Oil ", " 9841 ", " Teku ", "S9", DateTime::local(2025, 3, 1));
    EXPECT_EQ(added.name, "Bina Oil");
    EXPECT_EQ(added.phone, "9841");
    EXPECT_EQ(added.outstandingBalance, 0);
    EXPECT_TRUE(added.isActive);
    // The list is changed in place. The new name belongs before "Hari", so it must not simply be
    // appended.
    expense_rules::addSupplier(offered, added);
    EXPECT_EQ(offered[0].name, "Bina Oil");
}

}  // namespace
}  // namespace tallyvo

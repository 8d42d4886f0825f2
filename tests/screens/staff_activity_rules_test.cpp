// The rules behind the activity log, the salesman's day, the staff
// profiles and the salary ledger, without widgets.

#include <gtest/gtest.h>

#include "screens/staff/activity_rules.h"
#include "screens/staff/staff_profile_rules.h"

namespace tallyvo {
namespace {

// Leaves changes at its default, so a test that needs a recorded change adds it itself.
AuditLogEntry auditEntry(std::string action, std::string module, std::string target, std::string user,
                    std::string details, DateTime at) {
    AuditLogEntry e;
    e.action = std::move(action);
    e.module = std::move(module);
    e.targetName = std::move(target);
    e.userName = std::move(user);
    e.details = std::move(details);
    e.timestamp = at;
    return e;
}

TEST(ActivityLogRules, SearchMatchesTargetUserDetailsOrModuleIgnoringCase) {
    const std::vector<AuditLogEntry> logs = {
        auditEntry("created", "sale", "INV-0001", "Ram", "Amount: Rs.12,500", DateTime::local(2025, 3, 5, 9)),
        auditEntry("updated", "product", "Rice 25kg", "Sita", "", DateTime::local(2025, 3, 5, 8)),
        auditEntry("deleted", "customer", "Hari Store", "ram thapa", "", DateTime::local(2025, 3, 4, 8)),
    };
    // The targets are listed in the order of the logs, so a filter that reordered its matches
    // would fail as well. An empty search keeps all three entries.
    struct Case {
        const char* search;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {"", {"INV-0001", "Rice 25kg", "Hari Store"}},
        {"12,5", {"INV-0001"}},            // only in the details
        {"RAM", {"INV-0001", "Hari Store"}},  // user names, any case
        {"PRODUCT", {"Rice 25kg"}},        // the module
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Only target names are compared, which is enough because the three differ.
        for (const auto& e : activity::filterLogs(logs, c.search)) got.push_back(e.targetName);
        EXPECT_EQ(got, c.targets) << c.search;
    }
}

// The first two entries lie two minutes apart but on either side of midnight, so they must land in
// different groups. The last two are almost fourteen hours apart and share one. The logs come
// newest first, and both the groups and the entries inside them keep that order.
TEST(ActivityLogRules, DaysSplitAtMidnightInOrderOfFirstOccurrence) {
    const std::vector<AuditLogEntry> logs = {
        auditEntry("created", "sale", "b", "", "", DateTime::local(2025, 3, 6, 0, 1)),
        auditEntry("created", "sale", "a", "", "", DateTime::local(2025, 3, 5, 23, 59)),
        auditEntry("created", "sale", "c", "", "", DateTime::local(2025, 3, 5, 10, 0)),
    };
    const auto groups = activity::groupByDay(logs);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].day, "06 Mar 2025");
    EXPECT_EQ(groups[0].entries.size(), 1u);
    EXPECT_EQ(groups[1].day, "05 Mar 2025");
    ASSERT_EQ(groups[1].entries.size(), 2u);
    EXPECT_EQ(groups[1].entries[0].targetName, "a");
    // On the twelve-hour clock the first minute after midnight reads 12:01, not 00:01.
    EXPECT_EQ(activity::hhmma(logs[0].timestamp), "12:01 AM");
    EXPECT_EQ(activity::hhmma(logs[1].timestamp), "11:59 PM");
    EXPECT_EQ(activity::ddMMMyyyyhhmma(DateTime::local(2025, 3, 5, 14, 30)), "05 Mar 2025, 02:30 PM");
    EXPECT_TRUE(activity::groupByDay({}).empty());
}

TEST(ActivityLogRules, TablesShowUnknownValuesAsStoredInGrey) {
    const auto sale = activity::moduleInfo("sale");
    EXPECT_EQ(sale.label, "Sale");
    EXPECT_NE(sale.colour, activity::kGrey);
    // A module missing from the table keeps its stored key as its label and takes the grey colour
    // and the bullet, so an unfamiliar entry still shows up in the log.
    const auto payment = activity::moduleInfo("supplier_payment");
    EXPECT_EQ(payment.label, "supplier_payment");
    EXPECT_EQ(payment.colour, activity::kGrey);
    EXPECT_EQ(payment.icon, "●");
    // Ties the filter's choices to the table: a choice added without an entry in moduleInfo would
    // fall back to grey and fail here.
    for (const std::string& m : activity::moduleChoices()) EXPECT_NE(activity::moduleInfo(m).colour, activity::kGrey);
    EXPECT_EQ(activity::actionInfo("deleted").label, "Deleted");
    EXPECT_EQ(activity::actionInfo("archived").label, "archived");
    EXPECT_EQ(activity::actionInfo("archived").colour, activity::kGrey);

    AuditLogEntry e = auditEntry("created", "supplier_payment", "Nabil", "Ram", "", DateTime::local(2025, 1, 1));
    // Just the first letter is raised and the underscore stays, because the title is built from
    // the stored key.
    EXPECT_EQ(activity::detailTitle(e), "Created Supplier_payment");
    // With neither details nor changes there is nothing to open. One recorded change is enough to
    // make the entry open, even though its details are still empty.
    EXPECT_FALSE(activity::opensDetail(e));
    e.changes = Json{{"amount", 500}};
    EXPECT_TRUE(activity::opensDetail(e));
    // The empty text is the edge case, as it has no first letter to raise.
    EXPECT_EQ(activity::capitalize(""), "");
    EXPECT_EQ(activity::capitalize("x"), "X");
}

// Sets just the fields that the day's summary reads; time and title stay at their defaults.
SalesmanActivityEntry dayActivity(std::string type, double amount, std::string status) {
    SalesmanActivityEntry a;
    a.type = std::move(type);
    a.amount = amount;
    a.status = std::move(status);
    return a;
}

// Van returns occur under two spellings, with and without a trailing underscore, and both must
// give the same label and colour. An unknown type is shown in capitals with its underscore kept,
// so check_in becomes CHECK_IN, in grey and with a pin as its icon.
TEST(SalesmanDayRules, TypeTableTakesBothVanReturnFormsAndUnknownTypes) {
    struct Case {
        const char* type;
        const char* label;
        bool grey;
    };
    const Case cases[] = {{"order", "ORDER", false},          {"sale", "SALE", false},
                          {"van_loading", "VAN LOAD", false}, {"van_return", "VAN RETURN", false},
                          {"van_return_", "VAN RETURN", false}, {"check_in", "CHECK_IN", true}};
    for (const Case& c : cases) {
        const auto info = activity::activityInfo(c.type);
        EXPECT_EQ(info.label, c.label) << c.type;
        // Compares two booleans, so a known type that turned grey fails just as an unknown one
        // that gained a colour.
        EXPECT_EQ(info.colour == activity::kGrey, c.grey) << c.type;
    }
    EXPECT_EQ(activity::activityInfo("van_return").colour, activity::activityInfo("van_return_").colour);
    EXPECT_EQ(activity::activityInfo("check_in").icon, "📍");
}

TEST(SalesmanDayRules, SummaryOfTwoSalesAnOrderAndAVanLoading) {
    // The total takes in the order as well as the sales: 0 + 1500 + 2500 + 1000.5 = 5000.5. The
    // van loading adds no money but is one of the four activities.
    const std::vector<SalesmanActivityEntry> day = {dayActivity("van_loading", 0, "completed"), dayActivity("order", 1500, "pending"),
                                                    dayActivity("sale", 2500, "paid"), dayActivity("sale", 1000.5, "credit")};
    const auto s = activity::summarize(day);
    EXPECT_EQ(s.orders, 1);
    EXPECT_EQ(s.sales, 2);
    EXPECT_DOUBLE_EQ(s.total, 5000.5);
    EXPECT_EQ(s.count, 4u);
    // The half rupee rounds up: 5000.5 becomes 5,001, where rounding halves to the even number
    // would give 5,000.
    EXPECT_EQ(activity::amountText(s.total), "Rs.5,001");
    EXPECT_EQ(activity::statusColour("credit"), "#F57C00");
    EXPECT_EQ(activity::statusColour("paid"), activity::statusColour("completed"));
    // This format drops the hour's leading zero, unlike hhmma and ddMMMyyyyhhmma, which write
    // 02:30 PM.
    EXPECT_EQ(activity::hmma(DateTime::local(2025, 3, 5, 9, 5)), "9:05 AM");
    EXPECT_EQ(activity::MMMddyyyy(DateTime::local(2025, 3, 5, 9, 5)), "Mar 05, 2025");
}

// Takes cash and credit separately and does not check that they add up to the total, so the caller
// has to pass figures that agree.
SalesModel figureSale(double total, double cash, double credit) {
    SalesModel s;
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = credit;
    return s;
}

// The balance is credit given less receipts taken: 5,000 - 7,500 = -2,500. Whole rupees are
// rounded to the nearest, so 99.5 gives Rs.100 and 250.4 gives Rs.250.
TEST(StaffProfileRules, FiguresAndRunningBalance) {
    ReceiptModel r;
    r.amount = 7500;
    CommissionModel c;
    c.totalCommission = 99.5;
    // The first trip relies on the model's default status being active, so one of the two counts
    // as completed.
    TripModel active, done;
    done.status = TripStatus::completed;
    const auto f = staff_profile::figuresOf({figureSale(6000, 1000, 5000)}, {r}, {c}, {active, done});
    EXPECT_EQ(staff_profile::wholeRupees(f.totalSales), "Rs.6,000");
    EXPECT_EQ(staff_profile::wholeRupees(f.commissions), "Rs.100");
    EXPECT_EQ(staff_profile::wholeRupees(250.4), "Rs.250");
    EXPECT_EQ(f.completedTrips, 1);
    // Credit 5,000 and receipts 7,500: Rs.2,500.00 on green.
    EXPECT_EQ(staff_profile::balanceText(f.runningBalance()), "Rs.2,500.00");
    // balanceText drops the minus sign, so the two directions differ on screen through
    // balanceIsOwed alone. One paisa above zero is owed already, while exactly zero is not.
    EXPECT_FALSE(staff_profile::balanceIsOwed(f.runningBalance()));
    EXPECT_TRUE(staff_profile::balanceIsOwed(0.01));
    EXPECT_FALSE(staff_profile::balanceIsOwed(0));
    // Empty lists must give zero figures, as for a member who has not sold anything yet.
    const auto none = staff_profile::figuresOf({}, {}, {}, {});
    EXPECT_EQ(staff_profile::balanceText(none.runningBalance()), "Rs.0.00");

    // The role decides the tabs. A storekeeper gets two, with Salary second, and the screen tests
    // rely on that position when they select tab 1.
    EXPECT_EQ(staff_profile::tabsOf(UserRole::storekeeper), (std::vector<std::string>{"Info", "Salary"}));
    EXPECT_EQ(staff_profile::tabsOf(UserRole::accountant).size(), 5u);
}

// The receipts part of the line appears once there is a receipt; with none, the line ends after
// the sales. The words are not fitted to the count, hence 1 receipts.
TEST(StaffProfileRules, TripRowsAndShortage) {
    TripModel t;
    t.saleIds = {"a", "b", "c"};
    t.cashShortage = 300;
    EXPECT_EQ(staff_profile::tripLine(t), "Active • 3 sales");
    EXPECT_FALSE(staff_profile::shortageText(t));  // never for an active trip
    t.status = TripStatus::completed;
    t.receiptIds = {"r"};
    // A completed trip shows any difference other than zero, a negative one too, and the minus
    // sign goes before the currency.
    t.cashShortage = -200;
    EXPECT_EQ(staff_profile::tripLine(t), "Completed • 3 sales, 1 receipts");
    EXPECT_EQ(staff_profile::shortageText(t).value_or(""), "Shortage: -Rs.200");
    t.cashShortage = 0;
    EXPECT_FALSE(staff_profile::shortageText(t));
    ReceiptModel r;
    r.paymentMode = "bank";
    r.receiptDate = DateTime::local(2025, 3, 5);
    // Calling rfind with position 0 is a starts-with test; what follows the opening bracket is
    // left unchecked.
    EXPECT_EQ(staff_profile::receiptLine(r).rfind("BANK • 05 Mar 2025 (", 0), 0u) << staff_profile::receiptLine(r);
    EXPECT_EQ(staff_profile::receiptIcon("bank"), "🏦");
}

// The due date is the 18th of the given month. Key and date are passed separately, so the caller
// must keep the two in step.
StaffSalaryModel ledgerMonth(std::string key, int y, int m, double amount, SalaryStatus status) {
    StaffSalaryModel r;
    r.monthYear = std::move(key);
    r.dueDate = DateTime::local(y, m, 18);
    r.amount = amount;
    r.status = status;
    return r;
}

// A key that does not read as a year and a month comes back unchanged, so a damaged record still
// shows something. The year that follows is built in rising order, so ledgerRows has to turn it
// round to put December first.
TEST(SalaryLedgerRules, MonthTextsTotalsAndOrder) {
    struct Case {
        const char* key;
        const char* shown;
    };
    const Case cases[] = {{"2025-03", "Mar 2025"}, {"2024-12", "Dec 2024"}, {"March", "March"},
                          {"2025-xx", "2025-xx"},  {"2025-", "2025-"},      {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(staff_profile::formatMonthYear(c.key), c.shown) << c.key;

    std::vector<StaffSalaryModel> year;
    // The month is padded to two digits to match the stored key form. January to March are paid
    // and the other nine are due, which gives 3 x 1000 and 9 x 1000.
    for (int m = 1; m <= 12; ++m)
        year.push_back(ledgerMonth("2025-" + std::string(m < 10 ? "0" : "") + std::to_string(m), 2025, m, 1000,
                             m <= 3 ? SalaryStatus::paid : SalaryStatus::due));
    const auto totals = staff_profile::salaryTotals(year);
    EXPECT_DOUBLE_EQ(totals.paid, 3000);
    EXPECT_DOUBLE_EQ(totals.due, 9000);
    const auto rows = staff_profile::ledgerRows(year);
    EXPECT_EQ(rows.front().monthYear, "2025-12");
    EXPECT_EQ(rows.back().monthYear, "2025-01");

    // An empty result means that the payer is accepted; a name made of blanks counts as none.
    EXPECT_EQ(staff_profile::payerError("   "), "Please enter who is paying");
    EXPECT_EQ(staff_profile::payerError(" Sita "), "");
    // An amount of zero is refused here, although the staff form accepts it as a salary. 12,00
    // fails because its comma does not stand at the thousands, whereas 12,000 passes.
    for (const char* bad : {"0", "-5", "abc", "", "12,00"}) EXPECT_FALSE(staff_profile::monthlySalaryAmount(bad)) << bad;
    EXPECT_EQ(staff_profile::monthlySalaryAmount("12,000").value_or(0), 12000);  // as the program writes it
    EXPECT_EQ(staff_profile::monthlySalaryAmount(" 15000 ").value_or(0), 15000);
}

// The salary is taken from the user first, then from the latest stored month; with neither there
// is no result. The start is the joining date when there is one, otherwise the earlier of the
// creation day and the first day of the oldest stored month.
TEST(SalaryLedgerRules, AUsersMonthsRunFromHisJoiningDateAtHisStoredSalary) {
    UserModel u;
    u.id = "u7";
    u.name = "Gita";
    u.createdAt = DateTime::local(2026, 12, 16);
    // Nothing stored and no salary: the amount must be asked for.
    EXPECT_FALSE(staff_profile::ledgerPersonOfUser(u, {}));
    // A started ledger without a stored salary goes on at its latest month's amount.
    auto p = staff_profile::ledgerPersonOfUser(
        u, {ledgerMonth("2026-12", 2026, 12, 16000, SalaryStatus::paid), ledgerMonth("2026-02", 2026, 2, 15000, SalaryStatus::due)});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "u7");
    // December's 16,000 is taken rather than February's 15,000, as December is the later month.
    EXPECT_EQ(p->salary, 16000);
    // No joining date: the day he was made, or his first stored month when earlier.
    EXPECT_EQ(p->joiningDate, DateTime::local(2026, 2, 1));
    // A first stored month of January 2027 is later than 16 December 2026, so the creation day
    // stands.
    EXPECT_EQ(staff_profile::ledgerPersonOfUser(u, {ledgerMonth("2027-01", 2027, 1, 16000, SalaryStatus::due)})->joiningDate,
              u.createdAt);
    EXPECT_EQ(p->role, StaffRole::other);
    // A stored salary and joining date win, without asking.
    u.salary = 18000;
    u.dateOfJoining = DateTime::local(2026, 10, 1);
    p = staff_profile::ledgerPersonOfUser(u, {ledgerMonth("2026-12", 2026, 12, 16000, SalaryStatus::due)});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->salary, 18000);
    EXPECT_EQ(p->joiningDate, DateTime::local(2026, 10, 1));
    // Here the caller supplies the salary, while the joining date still comes from the user.
    EXPECT_EQ(staff_profile::personOfUser(u, 500).joiningDate, DateTime::local(2026, 10, 1));
}

// A month falls due on its 18th, from the first moment of that day: at 23:59 on the 17th there is
// still a reason, on the 18th there is none. Someone who joined on 10 January starts with January,
// while someone who joined on 19 December has missed that month's date and starts with January. An
// empty text means that at least one month is due.
TEST(SalaryLedgerRules, WhyNoMonthWasMade) {
    StaffMemberModel p;
    p.salary = 18000;
    struct Case {
        DateTime joined, now;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {DateTime::local(2027, 1, 10), DateTime::local(2027, 1, 17, 23, 59),
         "No salary month has fallen due yet: the first, Jan 2027, falls due on 18/01/2027"},
        {DateTime::local(2027, 1, 10), DateTime::local(2027, 1, 18), ""},
        // Joined after the 18th: the first month is the next, over the year's end.
        {DateTime::local(2026, 12, 19), DateTime::local(2026, 12, 30),
         "No salary month has fallen due yet: the first, Jan 2027, falls due on 18/01/2027"},
        {DateTime::local(2026, 10, 1), DateTime::local(2027, 1, 20), ""},
    };
    for (const auto& c : cases) {
        p.joiningDate = c.joined;
        EXPECT_EQ(staff_profile::noMonthsReason(p, c.now), c.reason) << c.joined.toIso() << " " << c.now.toIso();
    }
    // The joining date left by the last case is 1 October 2026, so months would be due by now; the
    // missing salary alone gives the reason.
    p.salary = 0;
    EXPECT_EQ(staff_profile::noMonthsReason(p, DateTime::local(2027, 1, 20)), "No monthly salary is set");
}

// Passing no old record means adding: the given id is used and, with no joining date entered, the
// current time stands in. Names are trimmed at the ends, while phones lose their inner blanks too.
TEST(StaffFormRules, ChecksAndRecord) {
    const DateTime now = DateTime::local(2025, 6, 10, 9);
    staff_profile::StaffFormInput in;
    in.name = "  Bikash  ";
    in.phone = " 98000 00000 ";
    in.salary = "12000";
    auto c = staff_profile::checkStaffForm(in, std::nullopt, "new-id", now);
    ASSERT_TRUE(c.record) << c.error;
    EXPECT_EQ(c.record->name, "Bikash");
    EXPECT_EQ(c.record->phone, "9800000000");
    EXPECT_EQ(c.record->id, "new-id");
    EXPECT_EQ(c.record->joiningDate, now);
    EXPECT_TRUE(c.record->isActive);

    struct Case {
        const char* name;
        const char* phone;
        const char* salary;
        bool ok;
    };
    // One input is spoiled at a time, so a refusal points to its cause. A salary of 0 and one with
    // decimals pass; a negative one, letters and a misplaced comma do not.
    const Case cases[] = {{"   ", "98", "0", false},   {"A", "", "0", false},     {"A", "98", "12,000", true}, {"A", "98", "12,00", false},
                          {"A", "98", "-1", false},    {"A", "98", "abc", false}, {"A", "98", "0", true},
                          {"A", "98", "15000.5", true}};
    for (const Case& k : cases) {
        staff_profile::StaffFormInput i;
        i.name = k.name;
        i.phone = k.phone;
        i.salary = k.salary;
        const auto r = staff_profile::checkStaffForm(i, std::nullopt, "x", now);
        EXPECT_EQ(r.record.has_value(), k.ok) << k.name << "|" << k.phone << "|" << k.salary;
        // A refusal must carry a message, or the form would have nothing to show.
        if (!k.ok) {
            EXPECT_FALSE(r.error.empty());
        }
    }
    staff_profile::StaffFormInput blank;
    blank.name = "  ";
    blank.phone = "98";
    EXPECT_EQ(staff_profile::checkStaffForm(blank, std::nullopt, "x", now).error, "Name and Phone are required");

    // Editing keeps the old id, creation time and joining date, and the id passed in is not used.
    // The update time moves to now, and the active flag follows the form.
    StaffMemberModel old = *c.record;
    old.createdAt = DateTime::local(2024, 1, 1);
    old.joiningDate = DateTime::local(2024, 1, 2);
    in.isActive = false;
    const auto edit = staff_profile::checkStaffForm(in, old, "ignored", now);
    ASSERT_TRUE(edit.record);
    EXPECT_EQ(edit.record->id, "new-id");
    EXPECT_EQ(edit.record->createdAt, old.createdAt);
    EXPECT_EQ(edit.record->joiningDate, old.joiningDate);
    EXPECT_EQ(edit.record->updatedAt, now);
    EXPECT_FALSE(edit.record->isActive);

    // Two decimals and no thousands comma, unlike the amounts shown with a currency.
    EXPECT_EQ(staff_profile::salaryText(15000), "15000.00");
    EXPECT_EQ(staff_profile::salaryText(12500.5), "12500.50");
    EXPECT_EQ(staff_profile::staffRoleLabel(StaffRole::laborer), "Laborer");
}

}  // namespace
}  // namespace tallyvo

/*
 * Checks the customer ledger from the building of its rows to the filters, totals, ages and job
 * names derived from it. The helpers at the top make sales, receipts, returns and a customer dated
 * in March 2025, and buildCustomerLedger merges them into rows with a running balance. The tests
 * of rows compare references, amounts and texts. The filter test builds one ledger and passes the
 * same rows to shownEntries, totalsOf and accountBalances, which shows what a filter changes and
 * what it leaves alone. Ages and job names are checked on their own, without a ledger.
 */
#include "utils/account_ledger.h"

#include <gtest/gtest.h>

#include <sstream>

#include "utils/customer_ledger.h"
#include "utils/formats.h"

namespace tallyvo {
namespace {

using T = CustomerLedgerType;

// Local time on a day of March 2025. Calls that leave out the hour share 10:00, so two entries on
// one day tie exactly.
DateTime at(int d, int h = 10, int m = 0, int s = 0) { return DateTime::local(2025, 3, d, h, m, s); }

// The status is taken as given and not worked out from the amounts, so a caller must pass one that
// fits them. The two fixed lines, one with a Nepali name and one with a fractional quantity, are
// what RowTexts expects to see.
SalesModel sale(const char* id, const char* number, DateTime when, double total, double cash, PaymentStatus status) {
    SalesModel s;
    s.id = id;
    s.invoiceNumber = number;
    s.saleDate = when;
    s.totalAmount = total;
    s.cashReceived = cash;
    // The unpaid part: a total of 500 with 100 in cash leaves 400 on credit.
    s.creditAmount = total - cash;
    s.paymentStatus = status;
    s.salesmanName = "Hari";
    SalesLineItem rice;
    rice.productName = "Rice";
    rice.productNameNepali = "चामल";
    rice.quantity = 2;
    SalesLineItem oil;
    oil.productName = "Oil";
    oil.quantity = 1.5;
    s.lineItems = {rice, oil};
    return s;
}

// The id matters here because the row's reference is cut from it: "1741000123456" gives
// RCP-17410001, its first eight characters, while "r7" is used whole.
ReceiptModel receipt(const char* id, DateTime when, double amount) {
    ReceiptModel r;
    r.id = id;
    r.receiptDate = when;
    r.amount = amount;
    r.paymentMode = "cheque";
    r.salesmanName = "Sita";
    return r;
}

// The refund method decides whether the return moves the balance: "adjust_balance" credits the
// amount, while "cash" and "replacement" leave the credit at 0.
SalesReturnModel salesReturn(const char* number, DateTime when, double amount, const char* refund) {
    SalesReturnModel r;
    r.returnNumber = number;
    r.returnDate = when;
    r.totalReturnAmount = amount;
    r.refundMethod = refund;
    r.returnReason = "damaged";
    r.salesmanName = "Ram";
    ReturnLineItem l;
    l.productName = "Rice";
    l.quantity = 2;
    // The same line twice, so that a ledger merging equal products would fail: RowTexts expects
    // two items, each listed.
    r.lineItems = {l, l};
    return r;
}

// "reference debit/credit=balance" per row.
std::string describe(const std::vector<CustomerLedgerEntry>& rows) {
    // Default stream formatting drops trailing zeros, so 500.0 prints as 500. It also keeps just
    // six significant digits, so amounts in the cases should stay small.
    std::ostringstream out;
    for (const auto& r : rows) {
        if (out.tellp() > 0) out << " | ";
        out << r.reference << " " << r.debit << "/" << r.credit << "=" << r.balance;
    }
    return out.str();
}

// A positive opening is a debit, a negative one a credit. The creation time, the 1st at 09:00,
// dates the opening row and so puts it ahead of the entries in these tests.
CustomerModel customer(double opening) {
    CustomerModel c;
    c.id = "c1";
    c.name = "Hill View Traders";
    c.openingBalance = opening;
    c.createdAt = at(1, 9);
    return c;
}

// Each balance is the one before plus debit minus credit. In the case with two part-paid sales
// that is 0+300=300, 300-100=200, 200+200=400 and 400-50=350.
TEST(CustomerLedger, RowsInDateOrderWithRunningBalance) {
    struct Case {
        const char* name;
        double opening;
        std::vector<SalesModel> sales;
        std::vector<ReceiptModel> receipts;
        std::vector<SalesReturnModel> returns;
        const char* rows;
    };
    // A sale with cash gives two rows, the full total as debit and then the cash as credit, so a
    // paid sale goes 100, 600, 100. The two sales on the 3rd have the same time and come out in
    // the order given.
    const std::vector<Case> cases = {
        {"no opening row at zero", 0, {sale("s1", "INV-0001", at(2), 500, 0, PaymentStatus::credit)}, {}, {},
         "INV-0001 500/0=500"},
        {"negative opening sits in credit and lowers every balance",
         -200,
         {sale("s1", "INV-0001", at(2), 500, 0, PaymentStatus::credit)},
         {},
         {},
         "Opening Balance 0/200=-200 | INV-0001 500/0=300"},
        {"paid sale: the sale, then its cash, balance unchanged",
         100,
         {sale("s1", "INV-0001", at(2), 500, 500, PaymentStatus::paid)},
         {},
         {},
         "Opening Balance 100/0=100 | INV-0001 500/0=600 | INV-0001 (Paid) 0/500=100"},
        {"sales given newest first still come out oldest first, each before its cash",
         0,
         {sale("s2", "INV-0002", at(3), 300, 100, PaymentStatus::partial),
          sale("s1", "INV-0001", at(3), 200, 50, PaymentStatus::partial)},
         {},
         {},
         "INV-0002 300/0=300 | INV-0002 (Paid) 0/100=200 | INV-0001 200/0=400 | INV-0001 (Paid) 0/50=350"},
        {"receipt short and long ids",
         0,
         {sale("s1", "INV-0001", at(2), 500, 0, PaymentStatus::credit)},
         {receipt("1741000123456", at(4), 120), receipt("r7", at(5), 30)},
         {},
         "INV-0001 500/0=500 | RCP-17410001 0/120=380 | RCP-r7 0/30=350"},
        {"cash-refund return listed without moving the balance; adjusting one lowers it",
         0,
         {sale("s1", "INV-0001", at(2), 500, 0, PaymentStatus::credit)},
         {},
         {salesReturn("RET-1", at(6), 80, "cash"), salesReturn("RET-2", at(7), 50, "adjust_balance")},
         "INV-0001 500/0=500 | RET-1 0/0=500 | RET-2 0/50=450"},
    };
    // Comparing the whole ledger as one string makes a missing, extra or swapped row fail along
    // with a wrong amount.
    for (const auto& c : cases)
        EXPECT_EQ(describe(buildCustomerLedger(customer(c.opening), c.sales, c.receipts, c.returns)), c.rows) << c.name;
}

TEST(CustomerLedger, RowTexts) {
    const auto rows = buildCustomerLedger(customer(-50), {sale("s1", "INV-0001", at(2), 500, 100, PaymentStatus::partial)},
                                          {receipt("r1", at(4), 10)},
                                          {salesReturn("RET-1", at(6), 80, "replacement")});
    // Stops the test here on a wrong count, since the lines below index up to rows[4].
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].description, "Account opening balance");
    EXPECT_EQ(rows[0].by, "-");
    EXPECT_EQ(rows[0].date, at(1, 9));
    EXPECT_EQ(rows[1].type, T::sale);
    EXPECT_EQ(rows[1].description, "2 items \u2022 partial");
    // The Nepali name follows a slash only for the line that has one. Sale quantities keep one
    // decimal, unlike those of a return below.
    EXPECT_EQ(rows[1].items, "Rice/चामल \u00D72.0, Oil \u00D71.5");
    EXPECT_EQ(rows[1].by, "Hari");
    EXPECT_EQ(rows[2].type, T::cashAtSale);
    EXPECT_EQ(rows[2].description, "Cash at Sale");
    EXPECT_FALSE(rows[2].items.has_value());
    EXPECT_EQ(rows[3].description, "cheque");
    EXPECT_EQ(rows[3].by, "Sita");
    EXPECT_EQ(rows[4].description, "2 items returned \u2022 Damaged");  // the words, not the stored code
    EXPECT_EQ(rows[4].items, "Rice \u00D72, Rice \u00D72");
    // A replacement return of 80 is listed but credits nothing.
    EXPECT_EQ(rows[4].credit, 0.0);
}

// The running balances, oldest first, are 100, 600, 400, 700 and 600. The times sit on the edges
// of a day to pin down which rows a date range takes in.
TEST(AccountLedger, FiltersTotalsAndStatementBalances) {
    // Opening 100 on the 1st; sale 500 on the 10th at 23:59:59; receipt 200
    // on the 11th at 00:00; sale 300 on the 20th with 100 cash.
    const auto all = buildCustomerLedger(customer(100),
                                         {sale("s2", "INV-0002", at(20), 300, 100, PaymentStatus::partial),
                                          sale("s1", "INV-0001", at(10, 23, 59, 59), 500, 0, PaymentStatus::credit)},
                                         {receipt("r1", at(11, 0), 200)}, {});
    struct Case {
        const char* name;
        CustomerLedgerFilter filter;
        const char* shown;  // newest first
        double debit, credit;
        double opening, closing;  // the statement's
    };
    // For the 11th to the 20th the statement opens at 100+500=600 and closes at
    // 600-200+300-100=600. A range from the 1st opens at 0, because the opening row itself, at
    // 09:00, falls inside it. With the kind set to sale it still closes at 100+500-200=400,
    // although the receipt is not shown.
    const std::vector<Case> cases = {
        {"none", {}, "INV-0002 (Paid) | INV-0002 | RCP-r1 | INV-0001 | Opening Balance", 900, 300, 100, 600},
        {"to date's 23:59:59 in, next day's 00:00 out", {at(2, 15), at(10, 8), {}}, "INV-0001", 500, 0, 100, 600},
        {"from date counts from its midnight", {at(11, 18), at(20, 0), {}},
         "INV-0002 (Paid) | INV-0002 | RCP-r1", 300, 300, 600, 600},
        {"kind alone keeps the account's balances", {{}, {}, T::receipt}, "RCP-r1", 0, 200, 100, 600},
        {"range and kind", {at(1, 0), at(11, 0), T::sale}, "INV-0001", 500, 0, 0, 400},
        {"range with nothing in it", {at(12, 0), at(19, 0), {}}, "", 0, 0, 400, 400},
    };
    for (const auto& c : cases) {
        // Takes the ledger oldest first and returns it newest first, so a sale's cash row comes
        // before the sale.
        const auto shown = ledger::shownEntries(all, c.filter);
        std::string refs;
        for (const auto& r : shown) refs += (refs.empty() ? "" : " | ") + r.reference;
        EXPECT_EQ(refs, c.shown) << c.name;
        const auto t = ledger::totalsOf(shown);
        EXPECT_DOUBLE_EQ(t.debit, c.debit) << c.name;
        EXPECT_DOUBLE_EQ(t.credit, c.credit) << c.name;
        // This is the net of the shown rows, not what the customer owes: receipts alone give
        // 0-200=-200 while the account closes at 600.
        EXPECT_DOUBLE_EQ(t.balance(), c.debit - c.credit) << c.name;
        // Works from all rows and is given no kind, so a filter by kind cannot change the
        // statement's balances. Without a from date the opening is the 100 passed in.
        const auto b = ledger::accountBalances(all, 100, c.filter.from, c.filter.to);
        EXPECT_DOUBLE_EQ(b.opening, c.opening) << c.name;
        EXPECT_DOUBLE_EQ(b.closing, c.closing) << c.name;
    }
    // Rows keep the balance of the whole ledger under any filter.
    EXPECT_DOUBLE_EQ(ledger::shownEntries(all, CustomerLedgerFilter{{}, {}, T::receipt}).front().balance, 400);
    // A kind without dates already counts as an active filter.
    EXPECT_TRUE((CustomerLedgerFilter{{}, {}, T::sale}).any());
    EXPECT_FALSE(CustomerLedgerFilter{}.any());
}

// The classes change after 30 and after 60 days: 30 is fresh, 31 and 60 are ageing, 61 is overdue.
// A sale dated ahead gives a negative age and counts as fresh.
TEST(AccountLedger, AgeBadgeClasses) {
    const DateTime now = at(31, 12);
    struct Case {
        DateTime sold;
        std::int64_t days;
        ledger::AgeClass cls;
    };
    // The same instant as now, so each offset below is the exact age.
    const DateTime base = DateTime::local(2025, 3, 31, 12);
    const std::vector<Case> cases = {
        {base.addMicros(-23 * 3600 * DateTime::kMicrosPerSecond), 0, ledger::AgeClass::fresh},
        {base.addDays(-30), 30, ledger::AgeClass::fresh},
        {base.addDays(-31), 31, ledger::AgeClass::ageing},
        {base.addDays(-60), 60, ledger::AgeClass::ageing},
        {base.addDays(-61), 61, ledger::AgeClass::overdue},
        {base.addDays(2), -2, ledger::AgeClass::fresh},
    };
    for (const auto& c : cases) {
        // Counts full 24-hour spans, not calendar dates: 23 hours before noon is already the
        // previous day, yet gives 0.
        const auto days = fmt::daysOld(c.sold, now);
        EXPECT_EQ(days, c.days) << c.sold.toIso();
        EXPECT_EQ(ledger::ageClass(days), c.cls) << c.sold.toIso();
    }
}

// The name is prefix, customer and date, without the time of day. Each blank or character unfit
// for a file name becomes its own underscore, so two blanks give two. Dots and Devanagari letters
// stay.
TEST(AccountLedger, JobNames) {
    const DateTime day = DateTime::local(2025, 3, 5, 16, 30);
    struct Case {
        const char* prefix;
        const char* name;
        const char* job;
    };
    for (const Case& c : {Case{"Ledger_", "Hill View Traders", "Ledger_Hill_View_Traders_20250305"},
                          Case{"SupplierLedger_", "Shree Ram Traders", "SupplierLedger_Shree_Ram_Traders_20250305"},
                          Case{"Ledger_", "A  B", "Ledger_A__B_20250305"},
                          Case{"Ledger_", "../etc/x:y*?\"<>|\\", "Ledger_.._etc_x_y________20250305"},
                          Case{"Ledger_", "राम स्टोर", "Ledger_राम_स्टोर_20250305"}})
        EXPECT_EQ(ledger::jobName(c.prefix, c.name, day), c.job) << c.name;
}

}  // namespace
}  // namespace tallyvo

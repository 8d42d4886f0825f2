/*
 * Checks how credit sales, receipts, returns and opening balances turn into the money customers
 * still owe, and how that debt is shown. Builders make records dated back from one fixed moment;
 * the aging tests pass them straight to buildAgingReport, while the reminder tests first make an
 * open book with openBookFromRecords and then rows with buildReminderRows. Those rows feed the
 * figures, filters, bulk targets and invoice references. The credit report differs in that it
 * reads the balance stored on the customer and uses sales to tell whose customer it is.
 */
#include "utils/receivables.h"

#include <gtest/gtest.h>

#include <map>

#include "utils/formats.h"

namespace tallyvo {
namespace {

using namespace receivables;

// All ages are counted back from this moment, which is also passed as the current time, so day
// limits such as 30 and 31 stay exact.
const DateTime kNow = DateTime::local(2025, 6, 30, 12);

// The total is 10 above the credit, so code that summed totals instead of credit would miss the
// expected figures. The customer name on the sale differs from the one on the record, which shows
// where a row took its name from.
SalesModel creditSale(const char* id, const char* customer, double credit, std::int64_t daysAgo,
                      PaymentStatus status = PaymentStatus::credit, const char* salesman = "m1") {
    SalesModel s;
    s.id = id;
    s.invoiceNumber = std::string("INV-") + id;
    s.customerId = customer;
    s.customerName = std::string("Sale name ") + customer;
    s.salesmanId = salesman;
    s.salesmanName = "Hari";
    s.saleDate = kNow.addDays(-daysAgo);
    s.creditAmount = credit;
    s.totalAmount = credit + 10;
    s.paymentStatus = status;
    return s;
}

// A limit of 0 means no limit, and the default phone makes a customer reachable unless a test
// passes something else.
CustomerModel customer(const char* id, const char* name, double balance = 0, const char* phone = "98410",
                       double limit = 0) {
    CustomerModel c;
    c.id = id;
    c.name = name;
    c.phone = phone;
    c.outstandingBalance = balance;
    c.creditLimit = limit;
    return c;
}

TEST(AgingReport, BucketsByWholeDays) {
    struct Case {
        std::int64_t days;
        AgeBucket bucket;
    };
    // Both sides of each limit are tried. A sale dated two days ahead belongs to the youngest
    // bucket and keeps its age of -2.
    for (const Case& c : {Case{-2, AgeBucket::upTo30}, Case{0, AgeBucket::upTo30}, Case{30, AgeBucket::upTo30},
                          Case{31, AgeBucket::upTo60}, Case{60, AgeBucket::upTo60}, Case{61, AgeBucket::upTo90},
                          Case{90, AgeBucket::upTo90}, Case{91, AgeBucket::over90}}) {
        const auto report = buildAgingReport({creditSale("1", "c1", 100, c.days)}, {customer("c1", "Asha")}, {}, {},
                                             std::nullopt, kNow);
        ASSERT_EQ(report.rows.size(), 1u) << c.days;
        EXPECT_EQ(report.rows[0].invoices[0].daysOld, c.days);
        // All four buckets are compared, so an amount counted in two of them, or in none, fails
        // too.
        for (int b = 0; b < 4; ++b)
            EXPECT_DOUBLE_EQ(report.rows[0].bucket(static_cast<AgeBucket>(b)), static_cast<AgeBucket>(b) == c.bucket ? 100 : 0)
                << c.days;
    }
    // 29 days and 20 hours is 29 days.
    auto almost = creditSale("2", "c1", 5, 29);
    // This replaces the date set by the builder: 30 days back plus 4 hours. Part days are dropped,
    // not rounded up. With no customer records at all, the sale still makes a row.
    almost.saleDate = kNow.addDays(-30).addMicros(4 * 3600 * DateTime::kMicrosPerSecond);
    EXPECT_EQ(buildAgingReport({almost}, {}, {}, {}, std::nullopt, kNow).rows[0].invoices[0].daysOld, 29);
}

TEST(AgingReport, RowsTotalsAndNarrowing) {
    const std::vector<SalesModel> sales = {
        creditSale("1", "c1", 100, 10),
        creditSale("2", "c1", 50, 95, PaymentStatus::partial),
        creditSale("3", "c2", 0, 10),                         // no credit left
        creditSale("4", "c2", 0, 10, PaymentStatus::paid),    // paid at the sale counts nowhere
        creditSale("5", "ghost", 40, 45),                     // customer not on the device
        creditSale("6", "c4", 30, 5, PaymentStatus::credit, "m2"),
    };
    const std::vector<CustomerModel> customers = {customer("c1", "Asha", 0, "98411", 150),
                                                  customer("c3", "Bina", 500, "98413"), customer("c4", "Chandra")};
    const auto all = buildAgingReport(sales, customers, {}, {}, std::nullopt, kNow);
    ASSERT_EQ(all.rows.size(), 4u);
    // A stored balance alone makes a row of 0, listed first.
    EXPECT_EQ(all.rows[0].customerName, "Bina");
    // The stored 500 is not added in, because a row's total comes from open invoices.
    EXPECT_DOUBLE_EQ(all.rows[0].total(), 0);
    // A row made by a sale keeps the sale's name; the record gives the phone.
    EXPECT_EQ(all.rows[1].customerName, "Sale name c1");
    EXPECT_EQ(all.rows[1].phone, "98411");
    EXPECT_DOUBLE_EQ(all.rows[1].days0to30, 100);
    EXPECT_DOUBLE_EQ(all.rows[1].days90plus, 50);
    EXPECT_EQ(all.rows[1].invoices.size(), 2u);
    EXPECT_FALSE(all.rows[1].overLimit());  // 150 of 150
    EXPECT_EQ(all.rows[2].customerName, "Sale name ghost");
    EXPECT_EQ(all.rows[2].phone, "");
    // The first bucket is 100 of c1 plus 30 of c4. The 45 day sale gives 40 and the 95 day sale
    // 50, together 220. Bina's row of 0 still counts as a customer.
    EXPECT_DOUBLE_EQ(all.buckets[0], 130);
    EXPECT_DOUBLE_EQ(all.buckets[1], 40);
    EXPECT_DOUBLE_EQ(all.buckets[3], 50);
    EXPECT_DOUBLE_EQ(all.grandTotal, 220);
    EXPECT_EQ(all.customers, 4u);

    // A salesman: his sales, and only customers he sold to.
    const auto his = buildAgingReport(sales, customers, {}, {}, std::string("m2"), kNow);
    // Bina has no sale by "m2", so her stored balance makes no row here.
    ASSERT_EQ(his.rows.size(), 1u);
    EXPECT_EQ(his.rows[0].customerName, "Sale name c4");
    EXPECT_DOUBLE_EQ(his.grandTotal, 30);
}

ReceiptModel receipt(const char* customerId, double amount, std::int64_t daysAgo,
                     std::vector<std::string> linked = {}) {
    ReceiptModel r;
    // The id is made from customer and age, so two receipts of one customer in the same test need
    // different days to have different ids.
    r.id = std::string("r-") + customerId + std::to_string(daysAgo);
    r.customerId = customerId;
    r.amount = amount;
    r.receiptDate = kNow.addDays(-daysAgo);
    r.linkedSaleIds = std::move(linked);
    return r;
}

// The default method lowers the customer's debt. A return paid out in cash is built by passing
// "cash", and must leave the debt as it was.
SalesReturnModel balanceReturn(const char* customerId, const char* saleId, double amount, std::int64_t daysAgo,
                               const char* method = "adjust_balance") {
    SalesReturnModel r;
    r.customerId = customerId;
    r.originalSaleId = saleId;
    r.totalReturnAmount = amount;
    r.refundMethod = method;
    r.returnDate = kNow.addDays(-daysAgo);
    return r;
}

// What is still owed per invoice: named invoices first, then the oldest; the
// total is the ledger's closing balance (opening + credit - receipts - balance returns).
TEST(AgingReport, ReceiptsAndReturnsPayOffInvoices) {
    // The stored balance is 0 although money is owed, so the expected sums can't come from that
    // field.
    CustomerModel asha = customer("c1", "Asha", 0);
    asha.openingBalance = 500;
    asha.createdAt = kNow.addDays(-10);  // a new record, still the oldest debt
    const std::vector<SalesModel> sales = {creditSale("s1", "c1", 1000, 80), creditSale("s2", "c1", 2000, 40),
                                           creditSale("s3", "c1", 4000, 5)};
    // The map lists just the invoices with something left, so a settled one must be missing, not
    // present with 0.
    struct Case {
        const char* name;
        std::vector<ReceiptModel> receipts;
        std::vector<SalesReturnModel> returns;
        std::map<std::string, double> owed;  // invoice -> what is left
        double buckets[4];
    };
    // The invoices are 80, 40 and 5 days old, and the opening balance sits in the oldest bucket.
    // Of 1200 unnamed, 500 clears the opening balance and 700 leaves 300 on s1. Of 4300 named to
    // s3, 4000 clears it and 300 leaves 200 of the opening balance. The 600 return takes s2 to
    // 1400, while the 900 cash return changes nothing. 8000 is more than the 7500 owed, so no row
    // is left.
    const std::vector<Case> cases = {
        {"nothing received", {}, {}, {{"Opening Balance", 500}, {"INV-s1", 1000}, {"INV-s2", 2000}, {"INV-s3", 4000}},
         {4000, 2000, 1000, 500}},
        // Unnamed: the opening balance first, then the oldest invoice.
        {"oldest first", {receipt("c1", 1200, 3)}, {}, {{"INV-s1", 300}, {"INV-s2", 2000}, {"INV-s3", 4000}},
         {4000, 2000, 300, 0}},
        // Named: that invoice first, what is left over the oldest.
        {"named bill", {receipt("c1", 4300, 2, {"s3"})}, {}, {{"Opening Balance", 200}, {"INV-s1", 1000}, {"INV-s2", 2000}},
         {0, 2000, 1000, 200}},
        {"balance return names its sale", {}, {balanceReturn("c1", "s2", 600, 1), balanceReturn("c1", "s1", 900, 1, "cash")},
         {{"Opening Balance", 500}, {"INV-s1", 1000}, {"INV-s2", 1400}, {"INV-s3", 4000}}, {4000, 1400, 1000, 500}},
        {"paid in full and more", {receipt("c1", 8000, 1)}, {}, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto report = buildAgingReport(sales, {asha}, c.receipts, c.returns, std::nullopt, kNow);
        // The closing balance is worked out here separately, without spreading payments over
        // invoices, so it checks the report from another side: 7500 - 1200 = 6300 in the second
        // case. Overpayment makes it negative, where the report must say 0.
        double ledger = asha.openingBalance;
        for (const auto& s : sales) ledger += s.creditAmount;
        for (const auto& r : c.receipts) ledger -= r.amount;
        for (const auto& r : c.returns) ledger -= r.refundMethod == "adjust_balance" ? r.totalReturnAmount : 0;
        EXPECT_DOUBLE_EQ(report.grandTotal, std::max(0.0, ledger)) << c.name;
        std::map<std::string, double> owed;
        for (const auto& row : report.rows)
            for (const auto& inv : row.invoices) owed[inv.invoiceNumber] = inv.outstanding;
        // Comparing whole maps also catches an invoice that should have been cleared but is still
        // listed.
        EXPECT_EQ(owed, c.owed) << c.name;
        for (int b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(report.buckets[b], c.buckets[b]) << c.name << " bucket " << b;
        EXPECT_EQ(report.rows.size(), c.owed.empty() ? 0u : 1u) << c.name;
    }

    // A negative opening balance is money in hand; another customer's receipt pays nothing here.
    CustomerModel bina = customer("c2", "Bina");
    bina.openingBalance = -300;
    const auto report = buildAgingReport({creditSale("s9", "c2", 1000, 50)}, {bina}, {receipt("c1", 999, 1)}, {},
                                         std::nullopt, kNow);
    // 1000 less the 300 in hand leaves 700, in the 31 to 60 day bucket because the sale is 50 days
    // old.
    EXPECT_DOUBLE_EQ(report.grandTotal, 700);
    EXPECT_DOUBLE_EQ(report.buckets[1], 700);

    // A salesman's invoices are paid off by receipts anybody took; the
    // opening balance is nobody's invoice.
    const auto his = buildAgingReport(sales, {asha}, {receipt("c1", 1200, 3)}, {}, std::string("m1"), kNow);
    // The receipt first clears the 500 opening balance, then takes 700 off s1: 300 + 2000 + 4000.
    // Leaving the opening balance out before spreading the receipt would give 5800.
    EXPECT_DOUBLE_EQ(his.grandTotal, 6300);
}

TEST(AgingReport, CreditLimitSharesAndShortMoney) {
    // Exactly at the limit is still within it; one hundredth more is over.
    CustomerAging row;
    row.creditLimit = 10000;
    row.days0to30 = 10000;
    EXPECT_FALSE(row.overLimit());
    row.days0to30 = 10000.01;
    EXPECT_TRUE(row.overLimit());
    row.creditLimit = 0;
    EXPECT_FALSE(row.overLimit());

    // The short form is chosen before rounding: 99999.60 is below 100000, so it prints in full
    // even though it rounds up to that number.
    EXPECT_EQ(fmt::moneyShort(99999.60), "Rs.100000");
    EXPECT_EQ(fmt::moneyShort(100000), "Rs.100K");
    EXPECT_EQ(fmt::moneyShort(150000), "Rs.150K");
    EXPECT_EQ(fmt::moneyShort(45250.40), "Rs.45250");

    EXPECT_EQ(sharePercent(1, 8), 13);  // 12.5 rounds up
    EXPECT_EQ(sharePercent(1, 3), 33);
    // A whole of 0 or less gives a share of 0 instead of a division by zero or a negative share.
    EXPECT_EQ(sharePercent(5, 0), 0);
    EXPECT_EQ(sharePercent(5, -1), 0);
}

TEST(AgingReport, SortTogglingAndSearch) {
    std::vector<CustomerAging> rows(3);
    rows[0].customerName = "asha";
    rows[0].days0to30 = 300;
    rows[1].customerName = "Zed";
    rows[1].days90plus = 200;
    rows[1].phone = "9841555";
    rows[2].customerName = "Bina";
    rows[2].days90plus = 50;
    rows[2].days0to30 = 400;
    // Reads the rows by reference, so each call shows the order left by the latest sort.
    auto names = [&] {
        std::string out;
        for (const auto& r : rows) out += r.customerName + " ";
        return out;
    };
    AgingOrder order;
    // A fresh order sorts by total, largest first: Bina 450, asha 300, Zed 200.
    sortAging(rows, order);
    EXPECT_EQ(names(), "Bina asha Zed ");  // largest total first
    order.choose(AgingSort::name);         // another key: descending
    sortAging(rows, order);
    EXPECT_EQ(names(), "asha Zed Bina ");  // capitals before small letters, Z to A
    order.choose(AgingSort::name);         // again: reversed
    sortAging(rows, order);
    EXPECT_EQ(names(), "Bina Zed asha ");
    // A new key starts descending again, even though the name sort was just turned to ascending.
    // Money in the youngest bucket is not overdue, so Bina's 400 is ignored and the keys are 200,
    // 50 and 0.
    order.choose(AgingSort::overdue);
    EXPECT_FALSE(order.ascending);
    sortAging(rows, order);
    EXPECT_EQ(names(), "Zed Bina asha ");

    // Name search ignores case, a piece of the phone number is enough, and an empty search keeps
    // every row.
    EXPECT_EQ(searchAging(rows, "ASH").size(), 1u);
    EXPECT_EQ(searchAging(rows, "555").size(), 1u);
    EXPECT_EQ(searchAging(rows, "").size(), 3u);
    EXPECT_TRUE(searchAging(rows, "nobody").empty());
}

TEST(PaymentReminders, RowsFiguresAndFilters) {
    // Asha's sale is exactly 30 days old and Bina's older one 31, the two sides of the overdue
    // limit. Chandra has one sale without credit and one that a receipt of 500 clears.
    const std::vector<SalesModel> sales = {
        creditSale("1", "c1", 90, 30),
        creditSale("2", "c2", 40, 31, PaymentStatus::partial),
        creditSale("3", "c2", 60, 2),
        creditSale("4", "c3", 0, 90),
        creditSale("5", "c3", 500, 90),  // paid off by a receipt since
        creditSale("6", "ghost", 20, 40),
    };
    const std::vector<CustomerModel> customers = {customer("c1", "Asha", 0, "98411"), customer("c2", "Bina", 0, "98412"),
                                                  customer("c3", "Chandra")};
    // These cover a readable stamp, a text that is no date and an empty entry; the last two must
    // both read as never reminded.
    std::map<std::string, std::optional<std::string>> stamps = {
        {"c1", "2025-06-30T10:00:00.000"}, {"c2", "yesterday"}, {"ghost", std::nullopt}};
    const auto book = openBookFromRecords(sales, customers, {receipt("c3", 500, 80)}, {});
    // The lookup is handed in as a function, so the rows can be built without real storage. An id
    // without an entry is treated like an empty stamp.
    const auto rows = buildReminderRows(book, [&](const std::string& id) {
        const auto it = stamps.find(id);
        return parseReminderStamp(it == stamps.end() ? std::nullopt : it->second);
    });
    ASSERT_EQ(rows.size(), 3u);  // Chandra owes nothing on credit sales
    // Rows come with the largest debt first: 100, 90, 20.
    EXPECT_EQ(rows[0].customerName, "Bina");
    EXPECT_DOUBLE_EQ(rows[0].totalDue, 100);
    EXPECT_EQ(rows[0].invoiceCount, 2);
    EXPECT_EQ(rows[0].oldestSaleDate, kNow.addDays(-31));
    EXPECT_FALSE(rows[0].lastReminded.has_value());  // a stamp that is not a date
    EXPECT_TRUE(isOverdue(rows[0], kNow));           // 31 days
    EXPECT_EQ(rows[1].customerName, "Asha");
    EXPECT_FALSE(isOverdue(rows[1], kNow));          // exactly 30 days
    EXPECT_EQ(rows[1].lastReminded, DateTime::local(2025, 6, 30, 10));
    EXPECT_EQ(rows[2].customerName, "Sale name ghost");
    EXPECT_EQ(rows[2].phone, "");

    // 100 + 90 + 20 = 210. Bina at 31 days and the ghost customer at 40 are overdue, and the same
    // two count as never reminded, Bina because her stamp can't be read.
    const auto f = reminderFigures(rows, kNow);
    EXPECT_DOUBLE_EQ(f.totalDue, 210);
    EXPECT_EQ(f.overdue, 2u);
    EXPECT_EQ(f.neverReminded, 2u);
    EXPECT_EQ(ownerReminderBody(f), "2 customers have overdue payments totaling Rs.210.00");

    auto names = [](const std::vector<ReminderCustomer>& list) {
        std::string out;
        for (const auto& r : list) out += r.customerName + ";";
        return out;
    };
    EXPECT_EQ(names(filterReminders(rows, ReminderFilter::overdue, "", kNow)), "Bina;Sale name ghost;");
    EXPECT_EQ(names(filterReminders(rows, ReminderFilter::neverReminded, "", kNow)), "Bina;Sale name ghost;");
    EXPECT_EQ(names(filterReminders(rows, ReminderFilter::all, "ASHA", kNow)), "Asha;");
    EXPECT_EQ(names(filterReminders(rows, ReminderFilter::all, "8412", kNow)), "Bina;");
    EXPECT_EQ(names(filterReminders(rows, ReminderFilter::all, "zzz", kNow)), "");

    // Bulk targets: selected, shown and with a phone.
    EXPECT_EQ(names(bulkTargets(rows, {"c1", "ghost", "c9"})), "Asha;");
    // Asha is selected but hidden by the overdue filter, so she must not be messaged.
    EXPECT_EQ(names(bulkTargets(filterReminders(rows, ReminderFilter::overdue, "", kNow), {"c1", "c2"})), "Bina;");

    const auto refs = invoiceRefs(rows[0]);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].invoiceNumber, "INV-2");  // sales order kept
    EXPECT_DOUBLE_EQ(refs[1].amount, 60);
}

// An invoice of 2,020 settled by 1,000 and 560 and a return of 460 credited
// to the balance is not asked for; another customer's opening balance of
// 1,000 is. Part paid, an invoice asks for what is left on it.
TEST(PaymentReminders, AskForWhatIsStillOwed) {
    CustomerModel bina = customer("c2", "Bina");
    // This debt has no sale behind it, so it tests that a reminder row can come from an opening
    // balance alone.
    bina.openingBalance = 1000;
    bina.createdAt = kNow.addDays(-100);
    const std::vector<CustomerModel> customers = {customer("c1", "Asha"), bina};
    const std::vector<SalesModel> sales = {creditSale("s1", "c1", 2020, 20)};
    const auto never = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };

    // 1000 + 560 + 460 equals the invoice of 2020, so c1 has nothing left and gets no row at all.
    const auto settled = buildReminderRows(
        openBookFromRecords(sales, customers, {receipt("c1", 1000, 15), receipt("c1", 560, 10)},
                            {balanceReturn("c1", "s1", 460, 5)}),
        never);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].customerId, "c2");
    EXPECT_DOUBLE_EQ(settled[0].totalDue, 1000);
    ASSERT_EQ(settled[0].invoices.size(), 1u);
    EXPECT_EQ(settled[0].invoices[0].invoiceNumber, "Opening Balance");
    EXPECT_TRUE(isOverdue(settled[0], kNow));
    EXPECT_DOUBLE_EQ(reminderFigures(settled, kNow).totalDue, 1000);

    // Here the return was paid in cash and takes nothing off: 2020 - 1000 = 1020. Adding the other
    // customer's 1000 gives the total of 2020.
    const auto partly = buildReminderRows(
        openBookFromRecords(sales, customers, {receipt("c1", 1000, 15)}, {balanceReturn("c1", "s1", 460, 5, "cash")}),
        never);
    ASSERT_EQ(partly.size(), 2u);
    EXPECT_EQ(partly[0].customerId, "c1");
    EXPECT_DOUBLE_EQ(partly[0].totalDue, 1020);
    ASSERT_EQ(partly[0].invoices.size(), 1u);
    EXPECT_DOUBLE_EQ(partly[0].invoices[0].amount, 1020);
    EXPECT_DOUBLE_EQ(reminderFigures(partly, kNow).totalDue, 2020);
}

TEST(PaymentReminders, RemindedText) {
    // Gives the moment that many hours before the fixed time. Ages are cut to whole units, so 26
    // hours reads as 1 day.
    const auto h = [](std::int64_t hours) { return kNow.addMicros(-hours * 3600 * DateTime::kMicrosPerSecond); };
    EXPECT_EQ(remindedText(std::nullopt, kNow), "Never reminded");
    EXPECT_EQ(remindedText(kNow, kNow), "Reminded Just now");
    EXPECT_EQ(remindedText(h(2), kNow), "Reminded 2h ago");
    EXPECT_EQ(remindedText(h(26), kNow), "Reminded 1d ago");
    EXPECT_EQ(reminderKey("c1"), "reminder_c1");
}

TEST(CreditReport, OwnCustomersAboveOneRupee) {
    // The sales carry no credit and serve to link customers to a salesman; c5 was sold to by "m2"
    // and must stay out of the list for "m1".
    const std::vector<SalesModel> sales = {creditSale("1", "c1", 0, 1, PaymentStatus::paid),
                                           creditSale("2", "c2", 0, 1), creditSale("3", "c3", 0, 1),
                                           creditSale("4", "c4", 0, 1), creditSale("5", "c5", 0, 1, PaymentStatus::credit, "m2")};
    // The limit itself is excluded: 1.00 stays out and 1.01 gets in. A negative balance stays out
    // as well.
    std::vector<CustomerModel> customers = {customer("c1", "Asha", 1.00), customer("c2", "Bina", 1.01),
                                            customer("c3", "Chandra", -50), customer("c4", "Dev", 900),
                                            customer("c5", "Ekta", 700)};
    // Being inactive does not hide a debt, so Dev must still be listed, and first, because his
    // balance is the largest.
    customers[3].isActive = false;  // as stored
    const auto list = creditReportCustomers(customers, sales, "m1");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Dev");
    EXPECT_EQ(list[1].name, "Bina");
    // Just the two listed customers are summed: 900 + 1.01.
    EXPECT_DOUBLE_EQ(totalOutstanding(list), 901.01);
    EXPECT_EQ(searchCustomers(list, "bin").size(), 1u);
    EXPECT_TRUE(searchCustomers(list, "nobody").empty());
}

}  // namespace
}  // namespace tallyvo

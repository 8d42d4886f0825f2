// One customer's ledger read a page at a time gives the rows, running
// balances, totals and statement balances of the whole ledger built from all
// his records, whatever the page size and the filter; other customers'
// records never show.

#include <gtest/gtest.h>

#include "posting_test_support.h"
#include "services/business_scope.h"
#include "services/customer_ledger_pages.h"
#include "utils/customer_ledger.h"

namespace tallyvo::testing {
namespace {

// Writes records straight into the store instead of posting them, so each test controls their
// dates and amounts exactly. The customer is held both as a document and in customer_, which is
// what the ledger functions are given.
class CustomerLedgerPagesTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        customer_.id = "c1";
        customer_.businessId = "B1";
        customer_.name = "Shop One";
        customer_.phone = "9800000001";
        customer_.openingBalance = 1200;
        // Later than the first seeded sales of 1, 5 and 9 January, so the opening row does not
        // simply precede every record by date.
        customer_.createdAt = DateTime::local(2025, 1, 10, 9, 0);
        customer_.isActive = true;
        put("customers", "c1", customer_.toJson());
    }
    static DateTime at(int month, int day, int hour = 10) { return DateTime::local(2025, month, day, hour, 0); }

    void putSale(const std::string& id, const DateTime& date, double quantity, double cash,
                 const std::string& customerId = "c1") {
        SalesModel s = sale(id, {line("p1", quantity)}, "owner", cash);
        s.invoiceNumber = "INV-" + id;
        s.customerId = customerId;
        s.saleDate = s.createdAt = date;
        Json j = s.toJson();
        // Set on the JSON by hand, since the record is not posted through the service and the
        // business-scoped queries have to find it.
        j["businessId"] = "B1";
        put("sales", id, j);
    }
    void putReceipt(const std::string& id, const DateTime& date, double amount) {
        ReceiptModel r;
        r.id = id;
        r.customerId = "c1";
        r.amount = amount;
        r.paymentMode = "cash";
        r.salesmanName = "Ram";
        // Both dates are the same, so records sharing an instant cannot be told apart by either of
        // them.
        r.receiptDate = r.createdAt = date;
        Json j = r.toJson();
        j["businessId"] = "B1";
        put("receipts", id, j);
    }
    void putReturn(const std::string& id, const DateTime& date, double amount, const std::string& method) {
        SalesReturnModel r;
        r.id = id;
        r.returnNumber = "RET-" + id;
        r.customerId = "c1";
        r.refundMethod = method;
        r.returnReason = "damaged";
        r.totalReturnAmount = amount;
        r.returnDate = r.createdAt = date;
        Json j = r.toJson();
        j["businessId"] = "B1";
        put("sales_returns", id, j);
    }

    // Three months of trade, with a sale, a receipt and a return at one
    // instant, an advance beyond what was owed, and another shop's records.
    void seed() {
        // Six sales a month from January to March, four days apart, with every third paid 100 in
        // cash. For example i = 13 gives s23 on 5 March with quantity 4 and no cash. Every second
        // sale is followed a day later by a receipt: i = 4 gives 190 on 18 January.
        for (int i = 0; i < 18; ++i) {
            // Counting from 10 keeps all numbers at two digits, so the ids sort as text in the
            // same order as by number.
            const std::string n = std::to_string(10 + i);
            putSale("s" + n, at(1 + i / 6, 1 + (i % 6) * 4), 1 + i % 5, i % 3 == 0 ? 100 : 0);
            if (i % 2 == 0) putReceipt("r" + n, at(1 + i / 6, 2 + (i % 6) * 4), 150 + 10 * i);
        }
        // The next three records share 14 February 15:00. Small page sizes cut through this group,
        // where a row could easily be lost or repeated if the order were not fully settled.
        putSale("tie", at(2, 14, 15), 4, 50);
        putReceipt("rtie", at(2, 14, 15), 300);
        putReturn("xtie", at(2, 14, 15), 200, "adjust_balance");
        putReturn("xcash", at(3, 3), 100, "cash");
        putReceipt("radvance", at(3, 20), 5000);
        // Belongs to the same business, so only the customer filter keeps it out.
        putSale("other", at(2, 10), 9, 0, "c2");
    }

    // The yardstick for the paged reads: it loads all of the customer's records at once and lets
    // buildCustomerLedger order them and run the balance. The rows come oldest first, so the last
    // one carries the closing balance.
    std::vector<CustomerLedgerEntry> whole() {
        const auto of = [&](const char* collection) { return businessScoped(*fs_, collection).where("customerId", "==", "c1").get(); };
        const QuerySnapshot saleDocs = of("sales"), receiptDocs = of("receipts"), returnDocs = of("sales_returns");
        std::vector<SalesModel> sales;
        for (const auto& d : saleDocs.docs()) sales.push_back(recordOf<SalesModel>(d));
        std::vector<ReceiptModel> receipts;
        for (const auto& d : receiptDocs.docs()) receipts.push_back(recordOf<ReceiptModel>(d));
        std::vector<SalesReturnModel> returns;
        for (const auto& d : returnDocs.docs()) returns.push_back(recordOf<SalesReturnModel>(d));
        return buildCustomerLedger(customer_, sales, receipts, returns);
    }

    CustomerModel customer_;
};

TEST_F(CustomerLedgerPagesTest, PagesCarryTheWholeLedgersRowsBalancesAndTotals) {
    seed();
    const auto all = whole();
    struct Case {
        const char* name;
        CustomerLedgerFilter filter;
    };
    const std::vector<Case> cases = {
        {"no filter", {}},
        {"a period", {at(2, 1), at(2, 28), std::nullopt}},
        {"a period from the opening's day", {at(1, 10, 0), at(1, 31), std::nullopt}},
        {"receipts only", {std::nullopt, std::nullopt, CustomerLedgerType::receipt}},
        {"cash at sale in a period", {at(2, 5), at(3, 31), CustomerLedgerType::cashAtSale}},
        {"the opening row only", {std::nullopt, std::nullopt, CustomerLedgerType::openingBalance}},
        {"returns after the last one", {at(3, 25), std::nullopt, CustomerLedgerType::salesReturn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is applied after the balances were run, so a shown row's balance still
        // includes the rows hidden before it. The pages have to reach the same figure without
        // returning those rows.
        const auto want = ledger::shownEntries(all, c.filter);
        // Size 1 puts a page break after every row, while 500 is more than the whole ledger holds.
        for (int size : {1, 3, 7, 500}) {
            SCOPED_TRACE(size);
            CustomerLedgerPages pages(customer_, c.filter);
            std::vector<CustomerLedgerEntry> got;
            int reads = 0;
            // The limit ends the loop if done() never turns true; even one row at a time needs far
            // fewer reads.
            while (!pages.done() && reads < 1000) {
                const auto page = pages.next(*fs_, size);
                ASSERT_LE(page.size(), static_cast<std::size_t>(size));
                got.insert(got.end(), page.begin(), page.end());
                ++reads;
            }
            // Stops here on a difference, because the loop below indexes both lists by the same
            // position.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].reference, want[i].reference) << i;
                EXPECT_EQ(got[i].type, want[i].type) << i;
                EXPECT_EQ(got[i].date, want[i].date) << i;
                EXPECT_NEAR(got[i].debit, want[i].debit, 1e-9) << i;
                EXPECT_NEAR(got[i].credit, want[i].credit, 1e-9) << i;
                // A balance is a sum of many amounts, so it gets a wider tolerance than a single
                // debit or credit.
                EXPECT_NEAR(got[i].balance, want[i].balance, 1e-6) << want[i].reference;
            }
        }
        const auto totals = customerLedgerTotals(*fs_, customer_, c.filter);
        const auto wantTotals = ledger::totalsOf(want);
        EXPECT_EQ(totals.entries, static_cast<std::int64_t>(want.size()));
        EXPECT_NEAR(totals.shown.debit, wantTotals.debit, 1e-6);
        EXPECT_NEAR(totals.shown.credit, wantTotals.credit, 1e-6);
        const auto balances = customerAccountBalances(*fs_, customer_, c.filter);
        // Only the period is passed here, not the type. The statement balances must therefore come
        // out the same whether or not the filter narrows the rows to receipts or returns.
        const auto wantBalances = ledger::accountBalances(all, customer_.openingBalance, c.filter.from, c.filter.to);
        EXPECT_NEAR(balances.opening, wantBalances.opening, 1e-6);
        EXPECT_NEAR(balances.closing, wantBalances.closing, 1e-6);
    }
    // The newest row carries the closing balance; the advance leaves it below 0.
    EXPECT_NEAR(customerBalanceBefore(*fs_, customer_, std::nullopt), all.back().balance, 1e-6);
    EXPECT_LT(all.back().balance, 0);
}

TEST_F(CustomerLedgerPagesTest, AnEmptyLedgerAndOneWithOnlyItsOpeningRow) {
    // Nothing is seeded here, so the opening balance is the only possible source of a row.
    CustomerLedgerPages pages(customer_, {});
    const auto rows = pages.next(*fs_, 40);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, CustomerLedgerType::openingBalance);
    EXPECT_NEAR(rows[0].balance, 1200, 1e-9);
    // One row on a page of 40 must be enough to know the end; no further empty read is needed.
    EXPECT_TRUE(pages.done());

    // Changes only the copy in memory; the stored customer still has 1200. The empty result shows
    // that the opening figure comes from the customer passed in, and that a zero opening makes no
    // row.
    customer_.openingBalance = 0;
    CustomerLedgerPages none(customer_, {});
    EXPECT_TRUE(none.next(*fs_, 40).empty());
    EXPECT_TRUE(none.done());
    EXPECT_EQ(customerLedgerTotals(*fs_, customer_, {}).entries, 0);
}

}  // namespace
}  // namespace tallyvo::testing

// The sales list's reads through the shared server: pages that cover the
// range once in the list's order, the summary, the pass over every sale and
// the live window of the newest, all within the principal's business.

#include <gtest/gtest.h>

#include <mutex>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/sales_by_page.h"

namespace tallyvo::server {
namespace {

// Fills the sales list with two businesses' sales, then checks through one owner's client that a
// full pass, pages, totals and a live window agree and leave out the other business. The function
// here builds one sale's stored data: a paid sale is all cash and any other is all credit, so the
// credit sum can be checked on its own. The test first compares the reads over a fixed set, then
// adds newer sales while the watch is running.
Json listedSale(const std::string& id, const std::string& business, int minute, PaymentStatus status, double total) {
    SalesModel s;
    s.id = id;
    s.businessId = business;
    s.invoiceNumber = "INV-" + id;
    // Pairs of sales share an instant, so pages break between equal dates.
    s.saleDate = DateTime::local(2025, 3, 1, 8, 0).addMicros(static_cast<std::int64_t>(minute / 2) * 60'000'000);
    s.salesmanId = "s1";
    s.customerId = "c1";
    s.paymentStatus = status;
    s.totalAmount = total;
    s.cashReceived = status == PaymentStatus::paid ? total : 0;
    s.creditAmount = total - s.cashReceived;
    s.createdAt = s.saleDate;
    s.updatedAt = s.saleDate;
    return s.toJson();
}

TEST_F(ServerTest, SalesListPagesSumsAndLiveWindowStayInTheBusiness) {
    auto batch = db_->batch();
    // Every third sale is paid, giving 15 paid and 30 on credit. The last one, s144 (i = 44), is
    // on credit and alone at 08:22, so it is the newest without a tie.
    for (int i = 0; i < 45; ++i) {
        const std::string id = "s" + std::to_string(100 + i);
        batch.set(db_->doc("sales/" + id),
                  listedSale(id, "B1", i, i % 3 ? PaymentStatus::credit : PaymentStatus::paid, 100 + i));
    }
    // These fall inside the same range and instants as B1's first sales, so only the business
    // keeps them out.
    for (int i = 0; i < 5; ++i) {
        const std::string id = "other" + std::to_string(i);
        batch.set(db_->doc("sales/" + id), listedSale(id, "B2", i, PaymentStatus::credit, 1000));
    }
    batch.commit();
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("owner1", "B1"));
    auto device = client(sessions_.issue({"owner1", "owner", "B1"}));
    FirestoreService fs(*device, session);

    SalesQuery range;
    range.startDate = DateTime::local(2025, 3, 1);
    range.endDate = DateTime::local(2025, 3, 2);
    for (const std::optional<PaymentStatus> status : {std::optional<PaymentStatus>{}, std::optional(PaymentStatus::credit)}) {
        std::vector<std::string> whole;
        forEachSale(fs, range, status, [&](const SalesModel& s) { whole.push_back(s.id); });
        ASSERT_EQ(whole.size(), status ? 30u : 45u);
        std::vector<std::string> paged;
        std::optional<SalesCursor> after;
        int pages = 0;
        // An empty cursor asks for the first page, and an empty `next` ends the loop. With 7 to a
        // page, some breaks fall between two sales of the same instant, where the date alone
        // cannot say where to resume. The limit of 20 ends the loop if the cursor never runs out;
        // 45 sales need 7 pages.
        do {
            const SalesPage page = getSalesPage(fs, range, status, after, 7);
            for (const auto& s : page.sales) paged.push_back(s.id);
            after = page.next;
            ++pages;
        } while (after && pages < 20);
        EXPECT_EQ(paged, whole);  // the list's order, each sale once
        const SalesTotals totals = getSalesTotals(fs, range, status);
        EXPECT_EQ(totals.count, static_cast<std::int64_t>(whole.size()));
        double total = 0, credit = 0;
        // Sums the records independently of getSalesTotals: 5490 in total and 3675 on credit for
        // all 45, and 3675 for both with the credit filter.
        for (const auto& s : fs.getSales(range))
            if (!status || s.paymentStatus == *status) {
                total += s.totalAmount;
                credit += s.creditAmount;
            }
        EXPECT_DOUBLE_EQ(totals.total, total);
        EXPECT_DOUBLE_EQ(totals.credit, credit);
    }

    std::mutex m;
    std::vector<std::vector<SalesModel>> deliveries;
    auto live = watchNewestSales(fs, range, PaymentStatus::credit, 4, [&](std::vector<SalesModel> sales) {
        std::lock_guard l(m);
        deliveries.push_back(std::move(sales));
    });
    // Takes the lock itself, so it must not be called while `m` is held: std::mutex is not
    // recursive.
    auto delivered = [&] {
        std::lock_guard l(m);
        return deliveries.size();
    };
    ASSERT_TRUE(eventually([&] { return delivered() >= 1; }));
    {
        std::lock_guard l(m);
        ASSERT_EQ(deliveries.back().size(), 4u);
        EXPECT_EQ(deliveries.back().front().id, "s144");
    }
    // A credit sale of B2 at the newest instant is not B1's; one of B1 is.
    db_->doc("sales/late2").set(listedSale("late2", "B2", 200, PaymentStatus::credit, 5));
    // Written after late2, so a window led by late1 was delivered with B2's sale already stored.
    db_->doc("sales/late1").set(listedSale("late1", "B1", 200, PaymentStatus::credit, 5));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard l(m);
        return !deliveries.empty() && deliveries.back().front().id == "late1";
    }));
    {
        std::lock_guard l(m);
        // The window stays at four: late1 comes in and the oldest of the earlier four drops out.
        ASSERT_EQ(deliveries.back().size(), 4u);
        for (const auto& s : deliveries.back()) EXPECT_EQ(s.businessId, "B1");
    }
    // Ends the watch while `m` and `deliveries`, which its callback uses by reference, still
    // exist.
    live.remove();
}

}  // namespace
}  // namespace tallyvo::server

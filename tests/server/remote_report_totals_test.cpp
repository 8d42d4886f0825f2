// The reports' month totals through the shared server: each business sees
// its own, equal to its records read one by one, and a row of another
// business that names this one in its data never counts.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/period_totals.h"
#include "services/period_totals_check.h"

namespace tallyvo::server {
namespace {

// Seeds sales, purchases and expenses for two businesses directly in the database, then signs in
// as each owner through the server and compares the month totals with the records read. The
// seeding can file a row under one business while its data names another, which is how the test
// builds a row that must not be counted.
class RemoteReportTotalsTest : public ServerTest {
protected:
    // The callback's answer gives the row's business, independently of the businessId inside
    // `data`; the two agree except for the forged sale.
    void seed(const std::string& collection, const Json& data, const std::string& business) {
        db_->commitChecked({}, {}, {Write{WriteKind::Set, collection, data.at("id").get<std::string>(), data}},
                           [business](const Write&, const StoredDocument&, const std::optional<Json>&) {
                               return std::optional<std::string>(business);
                           });
    }
};

TEST_F(RemoteReportTotalsTest, MonthsOfEachBusinessEqualItsRecordsRead) {
    int n = 0;
    for (const std::string business : {"B1", "B2"}) {
        // B2's amounts are ten times larger and `n` runs on across both businesses (1 to 12, then
        // 13 to 24), so a row counted for the wrong business changes the sums.
        const double scale = business == "B1" ? 1.0 : 10.0;
        for (int m : {1, 2, 3, 12}) {
            const auto [first, last] = monthRange(2025, m);
            // Both ends of the month are seeded because a bound that is slightly off would lose
            // them or move them to a neighbouring month.
            for (const DateTime& when : {first, last, DateTime::local(2025, m, 15, 10)}) {
                const std::string id = business + "-" + std::to_string(++n);
                SalesModel s;
                s.id = "s" + id;
                s.businessId = business;
                s.saleDate = when;
                s.totalAmount = scale * (100.25 + n);
                seed("sales", s.toJson(), business);
                PurchaseModel p;
                p.id = "p" + id;
                p.businessId = business;
                p.date = when;
                p.totalAmount = scale * (1000.5 + n);
                p.billDiscount = 2.25;
                seed("purchases", p.toJson(), business);
                ExpenseModel e;
                e.id = "e" + id;
                e.businessId = business;
                e.date = when;
                e.amount = scale * (10.75 + n);
                seed("expenses", e.toJson(), business);
            }
        }
    }
    // A row of B2 that claims B1 in its data.
    SalesModel forged;
    // Dated in March, where each business already has three sales. Counted for either one, it
    // would make that month's count four.
    forged.id = "forged";
    forged.businessId = "B1";
    forged.saleDate = DateTime::local(2025, 3, 10, 10);
    forged.totalAmount = 50000;
    seed("sales", forged.toJson(), "B2");

    for (const std::string business : {"B1", "B2"}) {
        SCOPED_TRACE(business);
        auto remote = client(sessions_.issue({"o-" + business, "owner", business}));
        testing::FakeSession session;
        session.setCurrentUser(testing::makeUser("o-" + business, business));
        FirestoreService fs(*remote, session);
        EXPECT_EQ(fs.getRecordYears(), std::set<int>{2025});
        testing::expectMonthsEqualRecordsRead(fs, 2025);
        const auto sales = monthTotals(fs, Book::sales, 2025);
        // Index 0 is January. The months without seeded rows must be there with a count of 0.
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(sales[static_cast<std::size_t>(m - 1)].count, m == 1 || m == 2 || m == 3 || m == 12 ? 3 : 0) << m;
    }
}

}  // namespace
}  // namespace tallyvo::server

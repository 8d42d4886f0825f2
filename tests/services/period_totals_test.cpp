// The reports' period totals summed by the database: the business, the
// range's first and last instants, amounts of every kind, and the same
// figures as the records read one by one.

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "data_test_support.h"
#include "period_totals_check.h"
#include "services/period.h"
#include "services/period_totals.h"

namespace tallyvo::testing {
namespace {

class PeriodTotalsTest : public DataTest {
protected:
    void sale(const std::string& id, const std::string& business, Json date, Json total) {
        Json d = {{"id", id}, {"businessId", business}};
        if (!date.is_discarded()) d["saleDate"] = std::move(date);
        if (!total.is_discarded()) d["totalAmount"] = std::move(total);
        put("sales", id, d);
    }
    void purchase(const std::string& id, const std::string& business, Json date, Json total, Json discount) {
        Json d = {{"id", id}, {"businessId", business}, {"date", std::move(date)}};
        if (!total.is_discarded()) d["totalAmount"] = std::move(total);
        if (!discount.is_discarded()) d["billDiscount"] = std::move(discount);
        put("purchases", id, d);
    }
    void expense(const std::string& id, const std::string& business, Json date, Json amount) {
        put("expenses", id, {{"id", id}, {"businessId", business}, {"date", std::move(date)}, {"amount", std::move(amount)}});
    }
};

// A missing field in the fixture rows below.
const Json kMissing = Json(Json::value_t::discarded);

TEST_F(PeriodTotalsTest, MonthsCountEveryRecordOfTheBusinessAndAddOnlyFiniteNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    sale("s1", "B1", "2025-03-01T00:00:00.000", 1000.25);      // the month's first instant
    sale("s2", "B1", "2025-03-31T23:59:59.999999", 500.5);     // and its last
    sale("s3", "B1", "2025-02-28T23:59:59.999999", 7);         // just before
    sale("s4", "B1", "2025-04-01T00:00:00.000", 11);           // just after
    sale("s5", "B1", "2025-03-15T10:00:00.000", "900");        // text adds nothing
    sale("s6", "B1", "2025-03-16T10:00:00.000", nullptr);
    sale("s7", "B1", "2025-03-17T10:00:00.000", kMissing);
    sale("s8", "B1", "2025-03-18T10:00:00.000", {{"x", 1}});
    sale("s9", "B1", "2025-03-19T10:00:00.000", inf);
    sale("s10", "B1", "2025-03-20T10:00:00.000", 3);           // a whole number adds
    sale("s11", "B1", "2025-03-21T10:00:00.000", true);
    sale("s12", "B1", 20250310, 40);                           // a date of another kind: no month
    sale("s13", "B1", kMissing, 50);
    sale("s14", "", "2025-03-10T10:00:00.000", 60);
    sale("x1", "B2", "2025-03-10T10:00:00.000", 99999);

    purchase("p1", "B1", "2025-03-05T09:00:00.000", 10000, 500);
    purchase("p2", "B1", "2025-03-06T09:00:00.000", 2000.10, kMissing);
    purchase("p3", "B1", "2025-03-07T09:00:00.000", kMissing, 50);
    purchase("p4", "B1", "2025-03-08T09:00:00.000", "abc", 10);
    purchase("p5", "B1", "2025-03-09T09:00:00.000", 300, "ten");
    purchase("p6", "B2", "2025-03-09T09:00:00.000", 7777, 0);

    expense("e1", "B1", "2025-03-31T23:59:59.999999", 200);
    expense("e2", "B1", "2025-04-01T00:00:00.000", 300);
    expense("e3", "B1", "2025-03-10T00:00:00.000", -20.5);
    expense("e4", "B2", "2025-03-10T00:00:00.000", 700);

    struct Row {
        const char* label;
        std::string business;
        Book book;
        int month;
        std::int64_t count;
        double amount;
    };
    const Row rows[] = {
        {"March's sales: both edges, damaged amounts counted but not added", "B1", Book::sales, 3, 9, 1503.75},
        {"February ends at its last microsecond", "B1", Book::sales, 2, 1, 7},
        {"April starts at its first instant", "B1", Book::sales, 4, 1, 11},
        {"another business's sales", "B2", Book::sales, 3, 1, 99999},
        {"sales without a business are those stored without one", "", Book::sales, 3, 1, 60},
        {"purchases: payable, a missing or damaged part adds nothing", "B1", Book::purchases, 3, 5, 11740.10},
        {"purchases of another business", "B2", Book::purchases, 3, 1, 7777},
        {"purchases without a business: none of any business's", "", Book::purchases, 3, 0, 0},
        {"expenses without a business: none of any business's", "", Book::expenses, 3, 0, 0},
        {"expenses at the month's last microsecond, a refund subtracts", "B1", Book::expenses, 3, 2, 179.5},
        {"expenses of April", "B1", Book::expenses, 4, 1, 300},
        {"expenses of another business", "B2", Book::expenses, 3, 1, 700},
        {"a month without records", "B1", Book::expenses, 5, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        setBusiness(r.business);
        const auto months = monthTotals(*fs_, r.book, 2025);
        const PeriodTotal& t = months[static_cast<std::size_t>(r.month - 1)];
        EXPECT_EQ(t.count, r.count);
        EXPECT_EQ(paisaOf(t.amount), paisaOf(r.amount));
        const auto [from, to] = monthRange(2025, r.month);
        const PeriodTotal direct = periodTotal(*fs_, r.book, from, to);
        EXPECT_EQ(direct.count, t.count);
        EXPECT_EQ(direct.amount, t.amount);
    }
}

// Sound records of two businesses over two years, many at the edges of their
// months: each month's total equals the records read by the lists' own
// queries and added up, to the paisa.
TEST_F(PeriodTotalsTest, MonthsEqualTheRecordsReadAndAddedUp) {
    std::mt19937 rng(7);
    auto moment = [&rng] {
        const int y = 2024 + static_cast<int>(rng() % 2);
        const int m = 1 + static_cast<int>(rng() % 12);
        switch (rng() % 3) {
            case 0: return monthRange(y, m).first;
            case 1: return monthRange(y, m).second;
            default: return DateTime::local(y, m, 1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24));
        }
    };
    auto money = [&rng] { return static_cast<double>(rng() % 1'000'000) / 100.0; };
    WriteBatch batch = db_->batch();
    auto put = [&](const char* collection, const std::string& id, const Json& data) {
        batch.set(db_->collection(collection).doc(id), data);
    };
    for (const char* business : {"B1", "B2"}) {
        for (int i = 0; i < 150; ++i) {
            const std::string id = std::string(business) + "-" + std::to_string(i);
            SalesModel s;
            s.id = "s" + id;
            s.businessId = business;
            s.saleDate = moment();
            s.totalAmount = money();
            put("sales", s.id, s.toJson());
            PurchaseModel p;
            p.id = "p" + id;
            p.businessId = business;
            p.date = moment();
            p.totalAmount = money();
            p.billDiscount = static_cast<double>(rng() % 5000) / 100.0;
            put("purchases", p.id, p.toJson());
            ExpenseModel e;
            e.id = "e" + id;
            e.businessId = business;
            e.date = moment();
            e.amount = money();
            put("expenses", e.id, e.toJson());
        }
    }
    batch.commit();
    for (const char* business : {"B1", "B2"}) {
        SCOPED_TRACE(business);
        setBusiness(business);
        for (int y : {2024, 2025}) expectMonthsEqualRecordsRead(*fs_, y);
    }
}

// The years holding records: a date of another kind, a text that is no date
// and one that does not parse never end the walk; another business's years
// never show.
TEST_F(PeriodTotalsTest, RecordYearsWalkPastDamagedDates) {
    sale("s1", "B1", "2025-06-01T10:00:00.000", 1);
    sale("s2", "B1", "2023-06-01T10:00:00.000", 1);
    sale("s3", "B1", {{"when", 1}}, 1);      // sorts after every text
    sale("s4", "B1", "zzz", 1);              // text past every date
    sale("s5", "B2", "2019-06-01T10:00:00.000", 1);
    purchase("p1", "B1", "2021-02-30T09:00:00.000", 1, 0);  // does not parse: its year still holds it
    purchase("p2", "B1", "2020-01-01T00:00:00.000", 1, 0);
    expense("e1", "B1", "2026-01-01T00:00:00.000", 1);
    setBusiness("B1");
    EXPECT_EQ(fs_->getRecordYears(), (std::set<int>{2020, 2021, 2023, 2025, 2026}));
    setBusiness("B2");
    EXPECT_EQ(fs_->getRecordYears(), (std::set<int>{2019}));
}

}  // namespace
}  // namespace tallyvo::testing

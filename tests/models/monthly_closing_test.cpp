/*
 * Checks month-end closing records through the same route each time: parse the text, read the
 * model, then compare the dump or expect RecordReadError. Only closingDate is required. Missing
 * totals and balance maps read as zero or empty, and a missing createdAt takes the current time,
 * so the test of defaults holds the clock still.
 */
#include <gtest/gtest.h>

#include "models/monthly_closing.h"

using namespace tallyvo;

namespace {

// The 42 microseconds make this moment easy to tell apart from closingDate in the expected text,
// where they appear as .000042.
const DateTime kMonthlyClosingNow = DateTime::local(2025, 4, 1, 0, 5, 0, 0, 42);

// c9 comes before c1 on purpose of the comparison: the balances must keep their stored order and
// not be sorted by key.
const char* const kClosing =
    R"({"id":"B1_2025_3","businessId":"B1","year":2025,"month":3,)"
    R"("closingDate":"2025-04-01T00:05:00.000","customerBalances":{"c9":1500.0,"c1":-20.5},)"
    R"("supplierBalances":{"s2":0.0},"totalSales":500000.0,"totalPurchases":320000.25,)"
    R"("totalExpenses":15000.0,"totalReceipts":410000.0,"totalSupplierPayments":300000.0,)"
    R"("isClosed":true,"createdAt":"2025-04-01T00:05:00.000042"})";

MonthlyClosing closing(const std::string& text) { return MonthlyClosing::fromJson(Json::parse(text)); }

TEST(MonthlyClosingTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(closing(kClosing).toJson()), dumpJson(Json::parse(kClosing)));
}

TEST(MonthlyClosingTest, DocumentWithOnlyClosingDateReadsDefaultsAndNow) {
    // createdAt is filled from clock::now(), so without this pin the expected text would differ
    // from run to run.
    clock::ScopedNow now(kMonthlyClosingNow);
    // Leaving the keys out and storing them as null must give the same record.
    for (const char* text : {R"({"closingDate":"2025-04-01"})",
                             R"({"closingDate":"2025-04-01","createdAt":null,)"
                             R"("customerBalances":null,"supplierBalances":null})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dumpJson(closing(text).toJson()),
                  R"({"id":"","businessId":"","year":0,"month":0,)"
                  R"("closingDate":"2025-04-01T00:00:00.000","customerBalances":{},)"
                  R"("supplierBalances":{},"totalSales":0.0,"totalPurchases":0.0,)"
                  R"("totalExpenses":0.0,"totalReceipts":0.0,"totalSupplierPayments":0.0,)"
                  R"("isClosed":false,"createdAt":"2025-04-01T00:05:00.000042"})");
    }
}

TEST(MonthlyClosingTest, WholeNumberBalancesAreHeldAsReals) {
    const MonthlyClosing c =
        closing(R"({"closingDate":"2025-04-01","customerBalances":{"c1":1500,"c2":2.5}})");
    EXPECT_EQ(dumpJson(c.toJson()["customerBalances"]), R"({"c1":1500.0,"c2":2.5})");
}

TEST(MonthlyClosingTest, BadValuesFailTheRead) {
    // Defaults cover absence only. An unparsable or numeric createdAt fails instead of reading as
    // now, and although a null balance map reads as empty, a null inside the map fails. The year
    // 2025.0 is refused because it is a real.
    const char* const cases[] = {
        R"({})",
        R"({"closingDate":null})",
        R"({"closingDate":"end of March"})",
        R"({"closingDate":"2025-04-01","createdAt":"end of March"})",
        R"({"closingDate":"2025-04-01","createdAt":1743444300000})",
        R"({"closingDate":"2025-04-01","customerBalances":{"c1":null}})",
        R"({"closingDate":"2025-04-01","customerBalances":{"c1":"1500"}})",
        R"({"closingDate":"2025-04-01","supplierBalances":[1500]})",
        R"({"closingDate":"2025-04-01","year":2025.0})",
        R"({"closingDate":"2025-04-01","month":"3"})",
        R"({"closingDate":"2025-04-01","totalSales":"5"})",
        R"({"closingDate":"2025-04-01","isClosed":1})",
    };
    for (const char* c : cases) EXPECT_THROW(closing(c), RecordReadError) << c;
}

}  // namespace

// Commission of a sale: margins against the minimum, the paid share, the
// status threshold, batch slices, and the settings document.

#include <gtest/gtest.h>

#include "posting_test_support.h"
#include "services/commission_service.h"

namespace tallyvo::testing {
namespace {

// A fixed instant handed to computeCommission, so createdAt can be compared exactly instead of
// depending on the clock at run time.
const DateTime kNow = DateTime::local(2025, 3, 5, 12, 0);

ProductModel product(const std::string& id, double salesPrice, double purchasePrice) {
    ProductModel p;
    p.id = id;
    p.salesPrice = salesPrice;
    p.purchasePrice = purchasePrice;
    return p;
}

// The role decides whether any commission arises: the table expects one for "salesman" in either
// case and none for "owner" or "storekeeper". The cash argument becomes cashReceived, from which
// the paid share is worked out.
SalesModel salesmanSale(std::vector<SalesLineItem> lines, double cash, std::string role = "salesman") {
    SalesModel s;
    s.id = "S1";
    s.invoiceNumber = "INV-0001";
    s.salesmanId = "s1";
    s.salesmanName = "Ram";
    s.saleDate = DateTime::local(2025, 3, 1);
    s.createdByRole = std::move(role);
    s.lineItems = std::move(lines);
    s.cashReceived = cash;
    return s;
}

// The discount is an amount off the whole line, not off each unit: 10 x 100 less 200 is worth 800.
SalesLineItem lineOf(const std::string& productId, double qty, double price, double discount = 0) {
    SalesLineItem l;
    l.productId = productId;
    l.quantity = qty;
    l.unitPrice = price;
    l.discount = discount;
    return l;
}

// Margins are taken on the selling price, not on the cost. At the listed prices A makes 10 %, B
// makes 1 / 50 = 2 %, and EDGE and OVER sit at 6.5 % and 6.51 %, on either side of a minimum that
// has to be exceeded, not just reached.
const std::vector<ProductModel> kProducts = {product("A", 100, 90), product("B", 50, 49),
                                             product("EDGE", 100, 93.5), product("OVER", 100, 93.49)};

TEST(CommissionTest, TableOfSales) {
    struct Case {
        const char* label;
        SalesModel sale;
        // When this is empty the remaining expectations are not looked at, so such cases leave
        // them at their defaults.
        std::optional<double> total;  // none: no commission
        double paid = 0, pending = 0;
        CommissionStatus status = CommissionStatus::pending;
        // Turns false as soon as one line misses the minimum, even if another line still earns.
        bool met = true;
    };
    // The figures rest on a rate of 0.5 %, so 1000 earns 5.0 and cash of 400 pays 5.0 x 400 / 1000
    // = 2.0. With a low-margin line, cash of 700 first covers B's 500, and the 200 left pays 5.0 x
    // 200 / 1000 = 1.0. Cash of 998.2 gives 4.991, and the 0.009 still open is expected to be
    // dropped, leaving 5.0 paid and 0 pending. In the discount case the net price is 80 against a
    // cost of 90, yet it earns, so the margin is judged before the discount.
    const std::vector<Case> cases = {
        {"paid in full", salesmanSale({lineOf("A", 10, 100)}, 1000), 5.0, 5.0, 0, CommissionStatus::paid},
        {"cash 400", salesmanSale({lineOf("A", 10, 100)}, 400), 5.0, 2.0, 3.0, CommissionStatus::partial},
        {"no cash", salesmanSale({lineOf("A", 10, 100)}, 0), 5.0, 0, 5.0, CommissionStatus::pending},
        {"cash 998.2 rounds to paid", salesmanSale({lineOf("A", 10, 100)}, 998.2), 5.0, 5.0, 0, CommissionStatus::paid},
        {"cash pays the low-margin line first", salesmanSale({lineOf("A", 10, 100), lineOf("B", 10, 50)}, 700), 5.0,
         1.0, 4.0, CommissionStatus::partial, false},
        {"margin exactly 6.5 earns nothing", salesmanSale({lineOf("EDGE", 10, 100)}, 1000), std::nullopt},
        {"margin 6.51 earns", salesmanSale({lineOf("OVER", 10, 100)}, 1000), 5.0, 5.0, 0, CommissionStatus::paid},
        {"discount lowers the value", salesmanSale({lineOf("A", 10, 100, 200)}, 800), 4.0, 4.0, 0, CommissionStatus::paid},
        {"all below the minimum", salesmanSale({lineOf("B", 10, 50)}, 500), std::nullopt},
        {"owner's sale", salesmanSale({lineOf("A", 10, 100)}, 1000, "owner"), std::nullopt},
        {"storekeeper's sale", salesmanSale({lineOf("A", 10, 100)}, 1000, "storekeeper"), std::nullopt},
        {"Salesman with a capital", salesmanSale({lineOf("A", 10, 100)}, 1000, "Salesman"), 5.0, 5.0, 0,
         CommissionStatus::paid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The empty settings argument leaves the default rate and minimum in force, which the
        // expected figures depend on.
        const auto got = computeCommission(c.sale, kProducts, {}, "C1", kNow);
        // Has to be an assertion that stops the test: past the next line both optionals are
        // dereferenced.
        ASSERT_EQ(got.has_value(), c.total.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->totalCommission, *c.total, 1e-9);
        EXPECT_NEAR(got->paidCommission, c.paid, 1e-9);
        EXPECT_NEAR(got->pendingCommission, c.pending, 1e-9);
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->profitMarginMet, c.met);
        // A payment date is expected only where some cash came in with the sale.
        EXPECT_EQ(got->lastPaymentDate.has_value(), c.sale.cashReceived > 0);
    }
}

TEST(CommissionTest, RecordFieldsAndRepeatedProducts) {
    const auto got = computeCommission(
        salesmanSale({lineOf("A", 10, 100), lineOf("B", 10, 50), lineOf("A", 2, 100)}, 700), kProducts, {}, "C1", kNow);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, "C1");
    // computeCommission does not know the business; createCommission fills it in when the record
    // is saved.
    EXPECT_EQ(got->businessId, "");
    EXPECT_EQ(got->salesId, "S1");
    EXPECT_EQ(got->invoiceNumber, "INV-0001");
    EXPECT_EQ(got->saleDate, DateTime::local(2025, 3, 1));
    EXPECT_EQ(got->createdAt, kNow);
    // The second A line replaces the first one's entry, keeping its place.
    ASSERT_EQ(got->productCommissions.size(), 2u);
    EXPECT_EQ(got->productCommissions.begin()->first, "A");
    EXPECT_DOUBLE_EQ(got->productCommissions.at("A"), 1.0);
    EXPECT_DOUBLE_EQ(got->productCommissions.at("B"), 0);
    // The total still counts both A lines, 5.0 + 1.0, although the map keeps only the later 1.0.
    // Adding up productCommissions therefore does not give the total when a product repeats.
    EXPECT_DOUBLE_EQ(got->totalCommission, 6.0);
    EXPECT_DOUBLE_EQ(got->commissionableAmount, 1200);
    EXPECT_DOUBLE_EQ(got->nonCommissionableAmount, 500);
}

TEST(CommissionTest, BatchSlicesAreJudgedOneByOne) {
    SalesLineItem l = lineOf("A", 10, 100);
    // With a breakdown, the cost of each batch replaces the product's purchase price. At cost 90
    // the whole 1000 would earn 5.0; here only the first slice, 6 x 100, passes and earns 3.0.
    l.costBreakdown = {{"b1", 6, 80}, {"b2", 4, 95}};  // margins 20 % and 5 %
    auto got = computeCommission(salesmanSale({l}, 0), kProducts, {}, "C1", kNow);
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ(got->commissionableAmount, 600);
    EXPECT_DOUBLE_EQ(got->nonCommissionableAmount, 400);
    EXPECT_DOUBLE_EQ(got->totalCommission, 3.0);
    EXPECT_FALSE(got->profitMarginMet);

    // A carton of 12 at 1200: each slice counts base units at 100 each.
    SalesLineItem carton = lineOf("A", 1, 1200);
    // The unit price is for the carton while the slice counts pieces, so the price must be divided
    // by 12 first. Otherwise 12 x 1200 would be counted as 14400 instead of 1200.
    carton.conversionFactor = 12;
    carton.costBreakdown = {{"b1", 12, 80}};
    got = computeCommission(salesmanSale({carton}, 1200), kProducts, {}, "C1", kNow);
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ(got->commissionableAmount, 1200);
    EXPECT_DOUBLE_EQ(got->totalCommission, 6.0);
}

TEST(CommissionTest, MissingProductIsAnError) {
    try {
        computeCommission(salesmanSale({lineOf("ZZ", 1, 1)}, 0), kProducts, {}, "C1", kNow);
        // Without this the test would pass when nothing is thrown.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Product not found: ZZ");
    }
}

class CommissionSettingsTest : public PostingTest {};

TEST_F(CommissionSettingsTest, SettingsPerBusinessWithDefaults) {
    // One service object serves the whole test, so the changing results show that the settings are
    // read again for each calculation.
    CommissionService service(*fs_);
    const SalesModel s = salesmanSale({lineOf("A", 10, 100)}, 1000);
    EXPECT_FALSE(fs_->getCommissionSettings());
    EXPECT_DOUBLE_EQ(service.calculateCommission(s, kProducts)->totalCommission, 5.0);

    // Only the rate is stored; the missing minimum must come back as the default 6.5. At 1 % the
    // sale of 1000 then earns 10.0.
    put("businesses/B1/settings", "commission", {{"commissionRate", 1}});
    EXPECT_EQ(*fs_->getCommissionSettings(), (Json{{"commissionRate", 1.0}, {"minProfitMarginPercent", 6.5}}));
    EXPECT_DOUBLE_EQ(service.calculateCommission(s, kProducts)->totalCommission, 10.0);

    fs_->saveCommissionSettings(2, 12);
    const Json doc = stored("businesses/B1/settings", "commission");
    EXPECT_EQ(doc["commissionRate"], 2.0);
    EXPECT_EQ(doc["minProfitMarginPercent"], 12.0);
    EXPECT_TRUE(isTimestamp(doc["updatedAt"]));
    EXPECT_FALSE(service.calculateCommission(s, kProducts));  // margin 10 is not above 12

    setBusiness("");
    EXPECT_FALSE(fs_->getCommissionSettings());
    EXPECT_NO_THROW(fs_->saveCommissionSettings(9, 9));  // nothing stored without a business
    // Reads B1's document again to show that the 9 was not written to the business used before.
    EXPECT_EQ(stored("businesses/B1/settings", "commission")["commissionRate"], 2.0);
}

// Offline, a salesman sold 8 x 90 (estimate 14.40 at 2 %); the owner raised
// the rate to 3 % before the sale reached the books. Each sale earns at the
// rate in force on its own day; one older than every save at the figures
// kept before there was a history.
TEST_F(CommissionSettingsTest, ASaleEarnsAtTheRateInForceOnItsDay) {
    putProduct("p1", 0, 100, 100, 70);
    putCustomer("c1", 0);
    putVanLoad("s1", "p1", 100);
    // Written directly, so this document starts with no history, like one saved before histories
    // were kept.
    put("businesses/B1/settings", "commission", {{"commissionRate", 1}, {"minProfitMarginPercent", 6.5}});
    {
        // The save takes its "from" time from the clock, so each one runs under its own pretended
        // day.
        clock::ScopedNow at(DateTime::local(2025, 3, 2, 9, 0));
        fs_->saveCommissionSettings(2, 6.5);
    }
    {
        clock::ScopedNow at(DateTime::local(2025, 3, 4, 9, 0));
        fs_->saveCommissionSettings(3, 6.5);
    }
    clock::ScopedNow today(DateTime::local(2025, 3, 5, 12, 0));  // a scope's end leaves the real clock
    const Json history = stored("businesses/B1/settings", "commission")["history"];
    // Two saves make three entries, because the first save also keeps the 1 % figures it replaced.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]["from"], "");
    EXPECT_EQ(history[2]["from"], "2025-03-04T09:00:00.000");

    struct Case {
        const char* id;
        DateTime made;
        double commission;
    } const cases[] = {
        {"before-any-save", DateTime::local(2025, 3, 1, 10, 0), 7.20},
        {"offline-at-2", DateTime::local(2025, 3, 3, 10, 0), 14.40},
        {"after-the-raise", DateTime::local(2025, 3, 4, 10, 0), 21.60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SalesModel s = sale(c.id, {line("p1", 8, 90)}, "salesman", 0);
        // All three sales are posted on 5 March, so only saleDate can lead to different rates.
        s.saleDate = c.made;
        ASSERT_TRUE(fs_->createSale(s));
        const auto commissions = db_->collection("commissions").where("salesId", "==", c.id).get();
        ASSERT_EQ(commissions.size(), 1u);
        EXPECT_NEAR(commissions.docs().front().data()["totalCommission"].get<double>(), c.commission, 1e-9);
        // The figure is kept twice, in the commission record and on the sale itself, and the two
        // must agree.
        EXPECT_NEAR(stored("sales", c.id)["commissionAmount"].get<double>(), c.commission, 1e-9);
    }
}

TEST_F(CommissionSettingsTest, CreateCommissionStampsTheBusiness) {
    auto c = computeCommission(salesmanSale({lineOf("A", 10, 100)}, 1000), kProducts, {}, "C1", kNow);
    ASSERT_TRUE(c);
    fs_->createCommission(*c);
    const Json doc = stored("commissions", "C1");
    EXPECT_EQ(doc["businessId"], "B1");
    EXPECT_EQ(doc["updatedAt"], "2025-03-05T12:00:00.000");
}

}  // namespace
}  // namespace tallyvo::testing

// The return picker's search of the stored sales: what is typed finds the
// newest sales as before, and older ones by their invoice number or their
// customer, newest first, never another business's.

#include <gtest/gtest.h>

#include <cstdio>

#include "posting_test_support.h"
#include "services/sale_search.h"

namespace tallyvo::testing {
namespace {

class SaleSearchTest : public PostingTest {
protected:
    // 400 sales a day apart, the oldest first: INV-0001 for Shop 1 ... each
    // of 40 shops in turn; one for Old Mill alone, long ago; another
    // business's sale of the same number.
    void SetUp() override {
        PostingTest::SetUp();
        for (int i = 1; i <= 400; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "INV-%04d", i);
            putSale("s" + std::to_string(i), number, "c" + std::to_string(i % 40), "Shop " + std::to_string(i % 40), i);
        }
        putSale("mill", "INV-9001", "mill", "Old Mill", 0, "पुरानो मिल");
        putSale("b2", "INV-0003", "c3", "Shop 3", 5, "", "B2");
        for (int c = 0; c < 40; ++c) customers_.push_back(customer("c" + std::to_string(c), "Shop " + std::to_string(c)));
        customers_.push_back(customer("mill", "Old Mill"));
        customers_.back().nameNepali = "पुरानो मिल";
    }
    void putSale(const std::string& id, const std::string& number, const std::string& customerId,
                 const std::string& name, int day, const std::string& nepali = "", const std::string& business = "B1") {
        SalesModel s = sale(id, {line("p1", 1)});
        s.invoiceNumber = number;
        s.customerId = customerId;
        s.customerName = name;
        s.customerNameNepali = nepali;
        s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2024, 1, 1, 10).addMicros(day * 86'400'000'000LL);
        Json j = s.toJson();
        j["businessId"] = business;
        put("sales", id, j);
    }
    static CustomerModel customer(const std::string& id, const std::string& name) {
        CustomerModel c;
        c.id = id;
        c.name = name;
        return c;
    }
    std::vector<std::string> numbers(const std::string& text, int limit = 100) {
        std::vector<std::string> out;
        for (const auto& s : findSales(*fs_, text, customers_, limit)) out.push_back(s.invoiceNumber);
        return out;
    }
    std::vector<CustomerModel> customers_;
};

TEST_F(SaleSearchTest, FindsTheNewestAsTypedAndOlderSalesByNumberOrCustomer) {
    // No text: the newest, a page of them.
    auto newest = numbers("", 3);
    EXPECT_EQ(newest, (std::vector<std::string>{"INV-0400", "INV-0399", "INV-0398"}));
    // Old numbers, as typed, in lower case, or as the bare number.
    EXPECT_EQ(numbers("INV-0003"), (std::vector<std::string>{"INV-0003"}));
    EXPECT_EQ(numbers("inv-0003"), (std::vector<std::string>{"INV-0003"}));
    EXPECT_EQ(numbers("0005"), (std::vector<std::string>{"INV-0005"}));
    // The newest as the picker searched them: "0399" holds in INV-0399 only.
    EXPECT_EQ(numbers("0399"), (std::vector<std::string>{"INV-0399"}));
    // A customer whose sales are all old, by his name or his Nepali name.
    EXPECT_EQ(numbers("old mill"), (std::vector<std::string>{"INV-9001"}));
    EXPECT_EQ(numbers("पुरानो"), (std::vector<std::string>{"INV-9001"}));
    // A shop's sales, newest first, old ones too (he buys every 40th day).
    const auto shop7 = numbers("Shop 7");
    ASSERT_EQ(shop7.size(), 10u);
    EXPECT_EQ(shop7.front(), "INV-0367");
    EXPECT_EQ(shop7.back(), "INV-0007");
    EXPECT_TRUE(numbers("nobody").empty());
}

TEST_F(SaleSearchTest, TheReturnsOfASaleAreItsOwnBusinesss) {
    for (const auto& [id, sale, business] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"r1", "s5", "B1"}, {"r2", "s5", "B1"}, {"r3", "s6", "B1"}, {"r4", "s5", "B2"}}) {
        SalesReturnModel r;
        r.id = id;
        r.businessId = business;
        r.originalSaleId = sale;
        r.returnDate = r.createdAt = DateTime::local(2025, 1, 1);
        put("sales_returns", id, r.toJson());
    }
    std::vector<std::string> ids;
    for (const auto& r : returnsOfSale(*fs_, "s5")) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"r1", "r2"}));
}

}  // namespace
}  // namespace tallyvo::testing

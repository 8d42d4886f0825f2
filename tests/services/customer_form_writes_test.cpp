/*
 * Checks that saving a customer form neither gives one phone number to two customers nor
 * overwrites what was changed elsewhere in the meantime, and that balances worked out in bulk add
 * up. Each test first selects business B1, because the writes and reads through fs_ are scoped to
 * it. Results are then read back through fs_, from the stored document or by a direct query.
 */
#include <gtest/gtest.h>

#include <thread>

#include "data_test_support.h"

namespace tallyvo::testing {
namespace {

class CustomerFormWritesTest : public DataTest {
protected:
    static CustomerModel customer(std::string id, std::string phone) {
        CustomerModel c;
        c.id = std::move(id);
        // Uses c.id because the id parameter has already been moved from.
        c.name = "Shop " + c.id;
        c.phone = std::move(phone);
        c.createdBySalesmanId = "owner1";
        return c;
    }
};

TEST_F(CustomerFormWritesTest, OnePhoneSavedTwiceAtOnceMakesOneCustomer) {
    setBusiness("B1");
    // Several rounds give the two threads more chances to collide. Each round has its own phone,
    // so an earlier customer cannot cause the refusal.
    for (int round = 0; round < 5; ++round) {
        const std::string phone = "98410000" + std::to_string(round);
        // Each thread writes only its own result, and both are read after the joins, so the test
        // itself has no data race. An empty result means the customer was saved; a filled one is
        // the customer already holding the phone.
        std::optional<CustomerModel> r1, r2;
        std::thread a([&] { r1 = fs_->createCustomerIfPhoneFree(customer("a" + phone, phone), std::nullopt); });
        std::thread b([&] { r2 = fs_->createCustomerIfPhoneFree(customer("b" + phone, phone), std::nullopt); });
        a.join();
        b.join();
        EXPECT_NE(r1.has_value(), r2.has_value()) << "exactly one save is refused";
        const auto found = fs_->getCustomerByPhone(phone);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, r1 ? r1->id : r2->id);  // the refusal names the stored one
        EXPECT_EQ(db_->collection("customers").where("phone", "==", phone).get().size(), 1u);
    }
    // A retry of a stored save keeps its one id and is no refusal.
    const CustomerModel c = customer("retry", "9800");
    EXPECT_FALSE(fs_->createCustomerIfPhoneFree(c, std::nullopt).has_value());
    EXPECT_FALSE(fs_->createCustomerIfPhoneFree(c, std::nullopt).has_value());
    EXPECT_EQ(stored("customers", "retry")["businessId"], "B1");
    // A salesman's check looks only among his own customers.
    EXPECT_FALSE(fs_->createCustomerIfPhoneFree(customer("other", "9800"), std::string("s9")).has_value());
}

TEST_F(CustomerFormWritesTest, EditKeepsABalanceChangedMeanwhile) {
    setBusiness("B1");
    CustomerModel c = customer("c1", "9801");
    c.openingBalance = 100;
    c.outstandingBalance = 100;
    ASSERT_FALSE(fs_->createCustomerIfPhoneFree(c, std::nullopt).has_value());
    // Stands for the form's stale view: it still holds a balance of 100 after the stored one has
    // risen to 1000.
    const CustomerModel formCopy = *fs_->getCustomerById("c1");
    fs_->incrementCustomerBalance("c1", 900);  // a sale posted while the form was open
    // Starts from the stored document so that the raised balance survives while isActive is
    // switched off.
    put("customers", "c1", [&] {
        Json m = stored("customers", "c1");
        m["isActive"] = false;
        return m;
    }());
    CustomerModel edited = formCopy;
    edited.name = "Renamed";
    edited.creditLimit = 5000;
    // Must write only the fields a form edits. Saving the whole copy would put the balance back to
    // 100.
    fs_->updateCustomerFormFields(edited);
    const CustomerModel after = *fs_->getCustomerById("c1");
    EXPECT_EQ(after.name, "Renamed");
    EXPECT_EQ(after.creditLimit, 5000.0);
    EXPECT_EQ(after.outstandingBalance, 1000.0);
    EXPECT_FALSE(after.isActive);
}

TEST_F(CustomerFormWritesTest, BulkBalancesMatchTheOneCustomerFigure) {
    setBusiness("B1");
    CustomerModel a = customer("a", "1");
    a.openingBalance = 50;
    fs_->createCustomer(a);
    fs_->createCustomer(customer("b", "2"));
    for (int i = 0; i < 4; ++i) {
        SalesModel s;
        s.id = "s" + std::to_string(i);
        s.businessId = "B1";
        // Odd sales go to a (201 and 402), even ones to b (100.5 and 301.5).
        s.customerId = i % 2 ? "a" : "b";
        s.creditAmount = 100.5 * (i + 1);
        put("sales", s.id, s.toJson());
    }
    SalesModel foreign;
    foreign.id = "sx";
    foreign.businessId = "B2";
    foreign.customerId = "a";
    // Large enough that a sale leaking in from the other business could not be overlooked.
    foreign.creditAmount = 1e6;
    put("sales", foreign.id, foreign.toJson());
    ReceiptModel r;
    r.id = "r1";
    r.businessId = "B1";
    r.customerId = "a";
    r.amount = 25;
    put("receipts", r.id, r.toJson());
    const auto balances = fs_->getCustomerBalances(fs_->getCustomers());
    ASSERT_EQ(balances.size(), 2u);
    // Opening balance plus credit sales less the receipt: 50 + 603 - 25 = 628.
    EXPECT_DOUBLE_EQ(balances.at("a"), 50 + 201 + 402 - 25);
    EXPECT_DOUBLE_EQ(balances.at("b"), 100.5 + 301.5);
}

}  // namespace
}  // namespace tallyvo::testing

/*
 * Pins down two permission checks as tables of expected answers: which role may write a document
 * directly, and which role may ask for a posting. The first check is given the document before and
 * after the write along with the role and path, so the same role can be allowed one change to a
 * record and refused another. The second goes by role and posting name alone. Both are called here
 * as plain functions, without opening a database.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rights/rights_table.h"

namespace tallyvo::rights {
namespace {

// Taking a Json turns a braced list of pairs into one object before it is wrapped in the optional
// that a row holds.
std::optional<Json> doc(Json j) { return j; }
// As the before state this makes a row a creation; as the after state it makes it a removal.
const std::optional<Json> kMissing;

TEST(RightsTable, DirectWritesPerRoleAndField) {
    // A row holds whole documents, not a list of changed fields, so the change being judged is the
    // difference between before and after.
    struct Case {
        const char* role;
        const char* path;
        std::optional<Json> before;
        std::optional<Json> after;
        bool allowed;
    };
    const Json customer{{"name", "Ram"}, {"openingBalance", 500}, {"outstandingBalance", 1200}};
    Json renamed = customer;
    renamed["name"] = "Ram Bahadur";
    // Renaming leaves outstandingBalance at 1200 and is open to a salesman. This copy moves it
    // from 1200 to 0, which the rows refuse to salesman and accountant and allow to the owner.
    Json cleared = customer;
    cleared["outstandingBalance"] = 0;
    const Json product{{"name", "Soap"}, {"salesPrice", 40}, {"godownStock", 10}, {"openingStock", 10}};
    Json cheap = product;
    cheap["salesPrice"] = 1;
    // An accountant may take salesPrice from 40 to 1, yet may not take godownStock from 10 to
    // 1000: the answer turns on the field, not just on the collection.
    Json restocked = product;
    restocked["godownStock"] = 1000;
    // Neighbouring rows often differ in one value, which shows where a rule turns: an accountant
    // may remove a supplier owing 0 but not one at 60. An audit entry written again with the same
    // content is accepted, while a changed action is refused even to the owner. The last two rows
    // use a role and a collection that are refused outright.
    const std::vector<Case> cases = {
        {"salesman", "customers", customer, doc(renamed), true},
        {"salesman", "customers", customer, doc(cleared), false},
        {"accountant", "customers", customer, doc(cleared), false},
        {"owner", "customers", customer, doc(cleared), true},
        {"salesman", "customers", customer, kMissing, false},
        // A record that holds nothing posted loses nothing when removed.
        {"accountant", "suppliers", doc({{"name", "Mill"}, {"outstandingBalance", 0}}), kMissing, true},
        {"accountant", "suppliers", doc({{"name", "Mill"}, {"outstandingBalance", 60}}), kMissing, false},
        {"storekeeper", "stock_adjustments", doc({{"status", "pending"}}), kMissing, false},
        // A new customer starts at nothing owed or at the opening figure.
        {"salesman", "customers", kMissing, doc({{"openingBalance", 500}, {"outstandingBalance", 500}}), true},
        {"salesman", "customers", kMissing, doc({{"openingBalance", 0}, {"outstandingBalance", 0}}), true},
        {"salesman", "customers", kMissing, doc({{"openingBalance", 0}, {"outstandingBalance", -900}}), false},
        {"salesman", "products", product, doc(cheap), false},
        {"storekeeper", "products", product, doc(cheap), false},
        {"accountant", "products", product, doc(cheap), true},
        {"accountant", "products", product, doc(restocked), false},
        {"accountant", "products", kMissing, doc(product), true},
        // A new product's initial van stock is its own; an existing one's is posted.
        {"accountant", "products", kMissing, doc({{"godownStock", 10}, {"openingStock", 10}, {"vanStock", 6}}), true},
        {"accountant", "products", doc({{"vanStock", 6}}), doc({{"vanStock", 60}}), false},
        {"salesman", "incentive_configs", kMissing, doc({{"bonusAmount", 50000}}), false},
        {"accountant", "businesses/b1/settings", kMissing, doc({{"commissionRate", 25}}), false},
        {"owner", "businesses/b1/settings", kMissing, doc({{"commissionRate", 25}}), true},
        {"salesman", "sales", doc({{"totalAmount", 900}}), doc({{"totalAmount", 1}}), false},
        {"accountant", "daily_stats", kMissing, doc({{"totalSales", 5}}), false},
        // Day figures come from postings only, not even the owner's hand.
        {"owner", "daily_stats", kMissing, doc({{"totalSales", 5}}), false},
        {"owner", "daily_stats", doc({{"totalSales", 5}}), doc({{"totalSales", 500}}), false},
        {"storekeeper", "stock_batches", doc({{"remainingQty", 5}}), doc({{"remainingQty", 50}}), false},
        {"accountant", "counters", doc({{"lastNumber", 5}}), doc({{"lastNumber", 1}}), false},
        {"salesman", "commissions", kMissing, doc({{"amount", 9999}}), false},
        {"storekeeper", "stock_adjustments", kMissing, doc({{"status", "pending"}}), true},
        {"storekeeper", "stock_adjustments", doc({{"status", "pending"}}), doc({{"status", "approved"}}), false},
        {"salesman", "orders", kMissing, doc({{"totalAmount", 10}}), true},
        // Audit entries are only ever added, by the owner as by anyone.
        {"salesman", "audit_logs", kMissing, doc({{"action", "created"}}), true},
        {"owner", "audit_logs", doc({{"action", "created"}}), kMissing, false},
        {"owner", "audit_logs", doc({{"action", "created"}}), doc({{"action", "none"}}), false},
        {"salesman", "audit_logs", doc({{"action", "created"}}), doc({{"action", "created"}}), true},
        {"clerk", "orders", kMissing, doc({{"totalAmount", 10}}), false},
        {"salesman", "unknown_things", kMissing, doc({{"a", 1}}), false},
    };
    // EXPECT lets the remaining rows run after a mismatch. All rows share this one statement, so
    // the message has to tell which of them failed.
    for (const auto& c : cases)
        EXPECT_EQ(mayWriteDirectly(c.role, c.path, c.before, c.after), c.allowed)
            << c.role << " " << c.path << " " << (c.after ? c.after->dump() : "removed");
}

TEST(RightsTable, PostingsFollowThePagesThatMakeThem) {
    struct Case {
        const char* role;
        const char* posting;
        bool allowed;
    };
    // A name that is no posting is refused even to the owner, and an empty role gets nothing.
    for (const Case& c : std::initializer_list<Case>{
             {"salesman", "createSale", true},         {"storekeeper", "createSale", false},
             {"salesman", "createPurchase", false},    {"accountant", "createPurchase", true},
             {"storekeeper", "postVanTransaction", true}, {"salesman", "postVanTransaction", true},
             {"salesman", "submitStockCounting", false},
             {"accountant", "approveStockAdjustment", false}, {"owner", "approveStockAdjustment", true},
             {"salesman", "saveCommissionSettings", false},   {"salesman", "closeMonth", false},
             {"owner", "noSuchPosting", false},        {"", "createSale", false}})
        EXPECT_EQ(mayAskPosting(c.role, c.posting), c.allowed) << c.role << " " << c.posting;
    // This walks the table itself instead of chosen names, so a posting added without the owner
    // among its roles fails here under its own name.
    for (const auto& p : postingRights()) EXPECT_TRUE(p.roles.contains(Role::owner)) << p.name;
}

}  // namespace
}  // namespace tallyvo::rights

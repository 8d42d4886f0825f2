/*
 * Checks which business the service stamps on what it writes and filters by when it reads. The
 * signed-in user's business comes first; if it is empty or nobody is signed in, the cached one is
 * used, and that may be empty too. Tests plant raw documents under several businesses, switch the
 * fake session, and compare what the service returns or stores. The later tests follow the cached
 * business through its preference file, including a write that fails, and cover document ids and
 * the audit log.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "data_test_support.h"
#include "platform/device/preferences.h"

namespace tallyvo::testing {
namespace {

class ScopingTest : public DataTest {
protected:
    void seedProducts() {
        // The first pair is spelled out to give the list its type; the others follow it. p3 has an
        // empty business, which is not the same as having no business key.
        for (auto [id, bid] : {std::pair{"p1", "B1"}, {"p2", "B2"}, {"p3", ""}}) {
            ProductModel p;
            p.id = id;
            p.name = id;
            p.businessId = bid;
            put("products", id, p.toJson());
            SalesModel s;
            s.id = std::string("s") + id;
            s.businessId = bid;
            put("sales", s.id, s.toJson());
        }
        // A legacy document with no business key at all.
        ProductModel legacy;
        legacy.id = "p4";
        Json m = legacy.toJson();
        // The key is removed, not emptied. p4 appears in none of the expected lists, not even for
        // the empty business, so a missing key does not match "".
        m.erase("businessId");
        put("products", "p4", m);
    }
};

// The current business decides every stamp and filter.
TEST_F(ScopingTest, CurrentBusinessDecidesStampsAndFilters) {
    struct Case {
        const char* label;
        // An empty string is a signed-in user who has no business yet; both that and nullopt fall
        // back to the cache.
        std::optional<std::string> userBusiness;  // nullopt: nobody signed in
        std::string cached;
        std::string expected;
        std::vector<std::string> whenSetProducts;
        std::vector<std::string> alwaysSales;
    };
    const std::vector<Case> cases = {
        {"user without business, cache B1", "", "B1", "B1", {"p1"}, {"sp1"}},
        {"user B2 over cache B1", "B2", "B1", "B2", {"p2"}, {"sp2"}},
        {"no user, cache B1", std::nullopt, "B1", "B1", {"p1"}, {"sp1"}},
        {"no business at all: none of any business's", "", "", "", {"p3"}, {"sp3"}},
    };
    seedProducts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        session_.setCurrentUser(c.userBusiness ? std::optional(makeUser("u", *c.userBusiness))
                                               : std::nullopt);
        session_.setCachedBusinessId(c.cached);
        EXPECT_EQ(fs_->_currentBusinessId(), c.expected);

        ProductModel fresh;
        fresh.id = "new";
        // A business already on the record must be overwritten by the current one.
        fresh.businessId = "stale";
        fs_->createProduct(fresh);
        EXPECT_EQ(stored("products", "new")["businessId"], c.expected);
        // Removed again because the cases share one database; left in place it would turn up in
        // the product list just below.
        db_->collection("products").doc("new").remove();

        EXPECT_EQ(sortedIdsOf(fs_->getProducts()), c.whenSetProducts);
        EXPECT_EQ(sortedIdsOf(fs_->getSales()), c.alwaysSales);
    }
}

TEST_F(ScopingTest, EmptyBusinessUsesSharedCounterAndUnderscoreDayId) {
    session_.setCachedBusinessId("");
    EXPECT_EQ(fs_->getNextInvoiceNumber(), "INV-0001");
    EXPECT_EQ(stored("counters", "invoice_number"), (Json{{"current", 1}}));
    fs_->_updateDailyStats(DateTime::local(2025, 3, 5, 14, 0), {{"salesCount", 1}});
    // The id is the business, an underscore and the day, so an empty business leaves the
    // underscore in front.
    EXPECT_EQ(stored("daily_stats", "_2025-03-05")["businessId"], "");
}

// A document's own identifier wins over a stored "id" - except for a sale
// read by identifier, which keeps the stored one.
TEST_F(ScopingTest, DocumentIdentifierReplacesStoredId) {
    setBusiness("B1");
    CustomerModel c;
    // The stored id differs from the document's on purpose; were they equal, the test could not
    // tell which one was returned.
    c.id = "other";
    c.businessId = "B1";
    put("customers", "doc1", c.toJson());
    SalesModel s;
    s.id = "stored-sale-id";
    s.businessId = "B1";
    put("sales", "doc2", s.toJson());

    EXPECT_EQ(idsOf(fs_->getCustomers()), std::vector<std::string>{"doc1"});
    ASSERT_TRUE(fs_->getCustomerById("doc1"));
    EXPECT_EQ(fs_->getCustomerById("doc1")->id, "doc1");
    EXPECT_EQ(idsOf(fs_->getSales()), std::vector<std::string>{"doc2"});
    ASSERT_TRUE(fs_->getSaleById("doc2"));
    EXPECT_EQ(fs_->getSaleById("doc2")->id, "stored-sale-id");
    EXPECT_FALSE(fs_->getSaleById("missing"));
}

TEST_F(ScopingTest, WritesBeforeAuditServiceIsSetLeaveNoEntry) {
    setBusiness("B1");
    CustomerModel c;
    c.id = "c1";
    c.name = "Northa";
    EXPECT_NO_THROW(fs_->createCustomer(c));
    // With no audit service set, the write succeeds and is simply not logged.
    EXPECT_TRUE(db_->collection("audit_logs").get().empty());

    AuditService audit(*db_, session_);
    fs_->setAuditService(&audit);
    fs_->updateCustomer(c);
    // Flushed before counting, so that entries still waiting are in the collection. The single
    // entry is the update; the earlier create is not logged afterwards.
    audit.flush();
    EXPECT_EQ(db_->collection("audit_logs").get().size(), 1u);
}

// The session settles a business (a staff member's first sign-in): the
// next write already goes to it, and the device remembers it.
TEST_F(ScopingTest, SettledBusinessReachesTheServiceAtOnce) {
    Preferences prefs(std::filesystem::path(dir_.path().toStdString()) / "prefs.ini");
    CachedBusinessId cache(&prefs);
    EXPECT_EQ(cache.value(), "");
    // From here the session reads the cache object itself, so a later settle() shows without
    // another call on the session.
    session_.useCache(&cache);
    session_.setCurrentUser(makeUser("u", ""));
    EXPECT_EQ(fs_->_currentBusinessId(), "");

    cache.settle("B7");
    EXPECT_EQ(fs_->_currentBusinessId(), "B7");
    // The value must be in the preferences as well as in memory, or it would be lost at the next
    // start.
    EXPECT_EQ(prefs.getString(kCurrentBusinessIdKey), "B7");

    // A later start reads it back.
    Preferences again(prefs.filePath());
    // A second Preferences object on the same path shows that the value reached the file.
    EXPECT_EQ(CachedBusinessId(&again).value(), "B7");

    // Sign-out and a sign-in to another business: the user's own business wins.
    session_.setCurrentUser(makeUser("u2", "B9"));
    EXPECT_EQ(fs_->_currentBusinessId(), "B9");
    session_.setCurrentUser(std::nullopt);
    // The B9 sign-in did not replace the cached business, so signing out falls back to B7.
    EXPECT_EQ(fs_->_currentBusinessId(), "B7");
}

TEST(CachedBusinessIdTest, FailedPreferenceWriteKeepsTheOldValue) {
    QTemporaryDir dir;
    // A plain file stands where the preference file's directory would have to be, which makes the
    // write fail without relying on permissions.
    const auto blocker = std::filesystem::path(dir.path().toStdString()) / "file";
    { std::ofstream(blocker) << "x"; }
    // A preference file below a plain file cannot be written.
    Preferences prefs(blocker / "prefs.ini");
    CachedBusinessId cache(&prefs);
    EXPECT_THROW(cache.settle("B1"), PreferencesError);
    // The value in memory must not run ahead of the file: after a failed write it is still the old
    // one.
    EXPECT_EQ(cache.value(), "");
}

}  // namespace
}  // namespace tallyvo::testing

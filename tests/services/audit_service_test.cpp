#include <gtest/gtest.h>

#include "data_test_support.h"

namespace tallyvo::testing {
namespace {

class AuditTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        audit_ = std::make_unique<AuditService>(*db_, session_);
    }
    // A stored entry as another run would have left it.
    void putEntry(const std::string& id, const std::string& action, const std::string& module,
                  const std::string& target, const std::string& createdAt,
                  const std::string& userId = "u1") {
        put("audit_logs", id,
            Json{{"id", id}, {"action", action}, {"module", module}, {"targetId", target},
                 {"targetName", "Rice"}, {"details", ""}, {"changes", Json::object()},
                 {"userId", userId}, {"userName", "Ram"}, {"userRole", "owner"},
                 {"createdAt", createdAt}, {"businessId", "B1"}});
    }
    std::unique_ptr<AuditService> audit_;
};

TEST_F(AuditTest, StaffUserIsTheActingUser) {
    session_.setCurrentUser(makeUser("acct", "B1", UserRole::owner, "Company"));
    session_.setStaffUser(makeUser("staff7", "B1", UserRole::salesman, "Hari"));
    clock::ScopedNow now(DateTime::local(2025, 3, 5, 10, 0, 0, 250));
    audit_->log("created", &session_, std::string("Amount: 1500.0"), "sale", "s1", "Northa");

    const auto docs = db_->collection("audit_logs").get().docs();
    ASSERT_EQ(docs.size(), 1u);
    const Json& e = docs[0].data();
    const Json expected = {{"id", docs[0].id()},        {"action", "created"},
                           {"module", "sale"},          {"targetId", "s1"},
                           {"targetName", "Northa"},    {"details", "Amount: 1500.0"},
                           {"changes", Json::object()}, {"userId", "staff7"},
                           {"userName", "Hari"},        {"userRole", "salesman"},
                           {"createdAt", "2025-03-05T10:00:00.250"}, {"businessId", "B1"}};
    EXPECT_EQ(e, expected);
    EXPECT_EQ(docs[0].id().size(), 20u);
}

TEST_F(AuditTest, NoUserGivesTheSystemDefaults) {
    audit_->log("updated", &session_, std::nullopt, "product", "p1", "Rice");
    audit_->log("updated", nullptr, std::nullopt, "product", "p2", "Oil");
    const auto docs = db_->collection("audit_logs").get().docs();
    ASSERT_EQ(docs.size(), 2u);
    for (const auto& d : docs) {
        EXPECT_EQ(d.data()["userId"], "unknown");
        EXPECT_EQ(d.data()["userName"], "System");
        EXPECT_EQ(d.data()["userRole"], "unknown");
        EXPECT_EQ(d.data()["details"], "");
    }
}

TEST_F(AuditTest, LogNeverRaises) {
    db_->setUnavailable(true);
    EXPECT_NO_THROW(audit_->log("created", &session_, std::nullopt, "sale", "s1", "x"));
    EXPECT_NO_THROW(audit_->post("created", &session_, std::nullopt, "sale", "s1", "x"));
    audit_->flush();
    db_->setUnavailable(false);
    EXPECT_TRUE(db_->collection("audit_logs").get().empty());
}

// A posted entry carries the user and time of the call, not of the write.
TEST_F(AuditTest, PostedEntryIsMadeAtCallTime) {
    session_.setCurrentUser(makeUser("u1", "B1", UserRole::accountant, "Sita"));
    {
        clock::ScopedNow now(DateTime::local(2025, 3, 5, 9, 0));
        audit_->post("created", &session_, std::nullopt, "expense", "e1", "Fuel");
    }
    session_.setCurrentUser(std::nullopt);
    audit_->flush();
    const auto docs = db_->collection("audit_logs").get().docs();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].data()["userName"], "Sita");
    EXPECT_EQ(docs[0].data()["createdAt"], "2025-03-05T09:00:00.000");
}

TEST_F(AuditTest, RepeatsWithinFiveWholeSecondsFold) {
    setBusiness("B1");
    struct Case {
        const char* label;
        std::vector<std::tuple<std::string, std::string, std::string>> entries;  // id, module, time
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"three edits of one product",
         {{"a", "product", "2025-03-05T10:00:00.000"},
          {"b", "product", "2025-03-05T10:00:03.000"},
          {"c", "product", "2025-03-05T10:00:09.000"}},
         {"c", "b"}},
        {"exactly five seconds apart",
         {{"a", "product", "2025-03-05T10:00:00.000"}, {"b", "product", "2025-03-05T10:00:05.000"}},
         {"b", "a"}},
        {"4.9 seconds truncate to 4",
         {{"a", "product", "2025-03-05T10:00:00.000"}, {"b", "product", "2025-03-05T10:00:04.900"}},
         {"b"}},
        {"same second, other module",
         {{"a", "product", "2025-03-05T10:00:00.000"}, {"b", "customer", "2025-03-05T10:00:00.000"}},
         {"b", "a"}},
        // Compared with every kept entry, not only the previous one.
        {"fold against an earlier kept entry",
         {{"a", "product", "2025-03-05T10:00:00.000"},
          {"x", "customer", "2025-03-05T10:00:01.000"},
          {"b", "product", "2025-03-05T10:00:02.000"}},
         {"b", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QuerySnapshot old = db_->collection("audit_logs").get();
        for (const auto& d : old.docs()) db_->collection("audit_logs").doc(d.id()).remove();
        for (const auto& [id, module, time] : c.entries) putEntry(id, "updated", module, "p1", time);
        EXPECT_EQ(idsOf(audit_->getLogs(500)), c.kept);
    }
}

TEST_F(AuditTest, FiltersAndLimit) {
    setBusiness("B1");
    putEntry("a", "created", "sale", "s1", "2025-03-05T10:00:00.000", "u1");
    putEntry("b", "updated", "product", "p1", "2025-03-05T11:00:00.000", "u2");
    putEntry("c", "created", "product", "p2", "2025-03-05T12:00:00.000", "u1");
    putEntry("d", "created", "sale", "s2", "2025-03-05T13:00:00.000", "u2");
    EXPECT_EQ(idsOf(audit_->getLogs(500)), (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_EQ(idsOf(audit_->getLogs(2)), (std::vector<std::string>{"d", "c"}));
    AuditLogFilter bySale;
    bySale.module = "sale";
    EXPECT_EQ(idsOf(audit_->getLogs(500, bySale)), (std::vector<std::string>{"d", "a"}));
    AuditLogFilter byUser;
    byUser.userId = "u1";
    EXPECT_EQ(idsOf(audit_->getLogs(500, byUser)), (std::vector<std::string>{"c", "a"}));
    AuditLogFilter createdProducts;
    createdProducts.module = "product";
    createdProducts.action = "created";
    EXPECT_EQ(idsOf(audit_->getLogs(500, createdProducts)), (std::vector<std::string>{"c"}));
}

TEST_F(AuditTest, LimitCountsRepeatsBeforeFolding) {
    setBusiness("B1");
    for (int i = 0; i < 60; ++i) {
        char t[40];
        std::snprintf(t, sizeof t, "2025-03-05T10:00:%02d.000", i % 60);
        putEntry("e" + std::to_string(100 + i), "updated", "product", "p1", t);
    }
    const auto logs = audit_->getLogs(50);
    EXPECT_LT(logs.size(), 50u);
    EXPECT_EQ(logs.size(), 10u);  // 10:00:59 back to 10:00:10, one per 5 seconds
}

// Each business reads its own activity only.
TEST_F(AuditTest, EntriesStayWithTheirBusiness) {
    setBusiness("B1");
    audit_->log("created", &session_, std::nullopt, "sale", "s1", "x");
    setBusiness("B2");
    audit_->log("created", &session_, std::nullopt, "sale", "s2", "y");
    EXPECT_EQ(audit_->getLogs(50).size(), 1u);
    EXPECT_EQ(audit_->getLogs(50).front().targetId, "s2");
    // Without a business, nobody's.
    setBusiness("");
    EXPECT_TRUE(audit_->getLogs(50).empty());
}

TEST(AuditLogEntryTest, ReadsDefaultsAndTimes) {
    clock::ScopedNow now(DateTime::local(2025, 6, 1, 12, 0));
    const DateTime then = DateTime::local(2025, 3, 5, 10, 0);
    struct Case {
        const char* label;
        Json map;
        DateTime timestamp;
    };
    const std::vector<Case> cases = {
        {"createdAt text", {{"createdAt", "2025-03-05T10:00:00.000"}}, then},
        {"unparsable createdAt", {{"createdAt", "yesterday"}}, clock::now()},
        {"neither key", Json::object(), clock::now()},
        {"timestamp value wins", {{"timestamp", makeTimestamp(then)}, {"createdAt", "2020-01-01"}}, then},
        {"null timestamp falls back", {{"timestamp", nullptr}, {"createdAt", "2025-03-05T10:00:00"}}, then},
        {"a number is no time", {{"createdAt", 1741147200000}}, clock::now()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto e = AuditLogEntry::fromJson(c.map);
        EXPECT_EQ(e.timestamp, c.timestamp);
        EXPECT_EQ(e.userName, "Unknown");
        EXPECT_EQ(e.userRole, "");
        EXPECT_EQ(e.id, "");
        EXPECT_TRUE(e.changes.is_object() && e.changes.empty());
    }
    EXPECT_THROW(AuditLogEntry::fromJson(Json{{"userId", 5}}), RecordReadError);
    EXPECT_THROW(AuditLogEntry::fromJson(Json{{"action", true}}), RecordReadError);
    EXPECT_NO_THROW(AuditLogEntry::fromJson(Json{{"userId", nullptr}}));
    const auto full = AuditLogEntry::fromJson(
        Json{{"userName", "Ram"}, {"changes", {{"price", 5}}}, {"details", "Amount: 5.0"}});
    EXPECT_EQ(full.userName, "Ram");
    EXPECT_EQ(full.changes["price"], 5);
    EXPECT_EQ(full.details, "Amount: 5.0");
}

}  // namespace
}  // namespace tallyvo::testing

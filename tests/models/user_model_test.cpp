/*
 * Checks how user records are read leniently from JSON, written and copied. Absent keys get
 * defaults, and unreadable date text falls back too, but a value of another JSON kind stops the
 * read with RecordReadError. Where a default is the current time, the test holds a
 * clock::ScopedNow, which must be in place before the read. Dumps are compared as text, so key
 * order is part of the result.
 */
#include <gtest/gtest.h>

#include "models/user_model.h"

using namespace tallyvo;

namespace {

const DateTime kUserNow = DateTime::local(2025, 6, 1, 9, 15);
// Must stay the written form of kUserNow, because the empty-map test pastes it into the expected
// dump.
const char* const kUserNowText = "2025-06-01T09:15:00.000";

// One permission is false, so that losing false entries on the way would show. The role is not the
// fallback salesman for the same reason.
const char* const kUser =
    R"({"id":"u1","name":"Sita Sharma","email":"sita@example.com","phone":"9800000001",)"
    R"("staffCode":"S-17","businessId":"B1","businessName":"Zorbani Suppliers",)"
    R"("role":"accountant","permissions":{"view_sales":true,"create_sales":false,)"
    R"("view_reports":true},"isActive":true,"createdAt":"2024-01-10T08:00:00.000",)"
    R"("updatedAt":"2024-02-01T12:30:00.000Z","address":"Kathmandu","salary":25000.0,)"
    R"("emergencyContact":"9800000002","dateOfJoining":"2024-01-15T00:00:00.000"})";

UserModel user(const char* text) { return UserModel::fromJson(Json::parse(text)); }

TEST(UserModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(user(kUser).toJson()), dumpJson(Json::parse(kUser)));
}

TEST(UserModelTest, EmptyMapReadsAnActiveSalesmanCreatedNow) {
    clock::ScopedNow now(kUserNow);
    const UserModel u = user("{}");
    EXPECT_EQ(u.role, UserRole::salesman);
    EXPECT_TRUE(u.permissions.empty());
    EXPECT_FALSE(u.dateOfJoining.has_value());
    // dateOfJoining is missing from the expected text, not null: an unset joining date leaves its
    // key out. Both timestamps come from the pinned clock.
    EXPECT_EQ(dumpJson(u.toJson()),
              std::string(R"({"id":"","name":"Unknown User","email":"","phone":"","staffCode":"",)"
                          R"("businessId":"","businessName":"","role":"salesman","permissions":{},)"
                          R"("isActive":true,"createdAt":")") +
                  kUserNowText + R"(","updatedAt":")" + kUserNowText +
                  R"(","address":"","salary":0.0,"emergencyContact":""})");
}

TEST(UserModelTest, RoleIsReadLowerCasedWithSalesmanAsFallback) {
    struct Case {
        const char* stored;
        UserRole role;
    };
    // An unknown, empty or null role gives salesman, whereas a role of another kind, such as 3 or
    // true, fails the read.
    const Case cases[] = {
        {R"({"role":"Owner"})", UserRole::owner},
        {R"({"role":"OWNER"})", UserRole::owner},
        {R"({"role":"owner"})", UserRole::owner},
        {R"({"role":"StoreKeeper"})", UserRole::storekeeper},
        {R"({"role":"accountant"})", UserRole::accountant},
        {R"({"role":"admin"})", UserRole::salesman},
        {R"({"role":""})", UserRole::salesman},
        {R"({"role":null})", UserRole::salesman},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const UserModel u = user(c.stored);
        EXPECT_EQ(u.role, c.role);
        // Writing uses the enum's name, not the stored spelling, so a record with admin comes back
        // as salesman.
        EXPECT_EQ(u.toJson()["role"], std::string(enumName(c.role)));
    }
    // These comparisons depend on the order in which the enum lists its roles, so reordering it
    // can break them.
    EXPECT_LT(UserRole::owner, UserRole::accountant);
    EXPECT_LT(UserRole::storekeeper, UserRole::salesman);
}

TEST(UserModelTest, ActiveFlagFallsBackToEnabled) {
    struct Case {
        const char* stored;
        bool active;
    };
    // isActive decides when it is present and not null, then enabled does, and with neither the
    // user is active. That is why isActive false with enabled true gives an inactive user.
    const Case cases[] = {
        {R"({"enabled":false})", false},
        {R"({"isActive":null,"enabled":false})", false},
        {R"({"isActive":true,"enabled":false})", true},
        {R"({"isActive":false,"enabled":true})", false},
        {R"({"enabled":null})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Json written = user(c.stored).toJson();
        EXPECT_EQ(written["isActive"], c.active);
        // enabled is only read; its outcome is written under isActive.
        EXPECT_FALSE(written.contains("enabled"));
    }
}

TEST(UserModelTest, LenientDatesFallBackButNeverAcceptOtherKinds) {
    clock::ScopedNow now(kUserNow);
    // The two record dates fall back to the current time, but dateOfJoining falls back to no
    // value.
    const UserModel u = user(R"({"createdAt":"not a date","updatedAt":null,"dateOfJoining":"soon"})");
    EXPECT_EQ(u.createdAt, kUserNow);
    EXPECT_EQ(u.updatedAt, kUserNow);
    EXPECT_FALSE(u.dateOfJoining.has_value());

    const UserModel dated = user(R"({"createdAt":"2024-03-05","dateOfJoining":"2024-03-05T10:00Z"})");
    EXPECT_EQ(dated.toJson()["createdAt"], "2024-03-05T00:00:00.000");
    EXPECT_EQ(dated.toJson()["dateOfJoining"], "2024-03-05T10:00:00.000Z");

    Json timestamped = Json::object();
    // A value from makeTimestamp is refused even though it stands for a valid time: this model
    // takes its dates as text.
    timestamped["updatedAt"] = makeTimestamp(kUserNow);
    EXPECT_THROW(UserModel::fromJson(timestamped), RecordReadError);
}

TEST(UserModelTest, ReadFailsOnValuesOfTheWrongKind) {
    // Wrong kinds are not converted, even where the meaning seems plain: the text true is no flag
    // and the text 25000 no salary.
    const char* const cases[] = {
        R"({"role":3})",
        R"({"role":true})",
        R"({"permissions":{"view_sales":"yes"}})",
        R"({"permissions":["view_sales"]})",
        R"({"isActive":"true"})",
        R"({"enabled":1})",
        R"({"createdAt":1709632800000})",
        R"({"dateOfJoining":20240305})",
        R"({"salary":"25000"})",
        R"({"name":null,"phone":9800000001})",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(user(stored), RecordReadError);
    }
}

TEST(UserModelTest, DateOfJoiningIsWrittenOnlyWhenSetAndLast) {
    UserModel u = user(kUser);
    // back() gives the last value in insertion order, and stepping back from end() gives the key
    // that belongs to it.
    EXPECT_EQ(u.toJson().back(), "2024-01-15T00:00:00.000");
    EXPECT_EQ(std::prev(u.toJson().end()).key(), "dateOfJoining");
    u.dateOfJoining.reset();
    const Json written = u.toJson();
    EXPECT_FALSE(written.contains("dateOfJoining"));
    EXPECT_EQ(std::prev(written.end()).key(), "emergencyContact");
}

TEST(UserModelTest, CopyWithReplacesOnlyTheGivenFields) {
    const UserModel original = user(kUser);
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(original.toJson()));

    const UserModel stamped = original.copyWith({.businessId = "B9"});
    Json expected = Json::parse(kUser);
    expected["businessId"] = "B9";
    EXPECT_EQ(dumpJson(stamped.toJson()), dumpJson(expected));

    // Here false has to count as a given value, not as an omitted one, or the user would stay
    // active.
    const UserModel off =
        original.copyWith({.isActive = false, .updatedAt = DateTime::local(2025, 1, 1)});
    expected = Json::parse(kUser);
    expected["isActive"] = false;
    expected["updatedAt"] = "2025-01-01T00:00:00.000";
    EXPECT_EQ(dumpJson(off.toJson()), dumpJson(expected));
    EXPECT_TRUE(original.isActive);
}

}  // namespace

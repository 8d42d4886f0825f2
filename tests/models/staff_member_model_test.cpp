/*
 * Checks reading and writing of staff records through StaffMemberModel, whose read is lenient
 * about missing keys and strict about wrong kinds. The staff helper parses a text and hands it to
 * fromJson, and results are compared either by field or as dumpJson text. Tests that depend on the
 * current time hold a clock::ScopedNow set to one shared instant, because absent or unreadable
 * dates are filled with now.
 */
#include <gtest/gtest.h>

#include "models/staff_member_model.h"

using namespace tallyvo;

namespace {

// The last argument is milliseconds: 250 appears as ".250" in the written dates.
const DateTime kStaffMemberNow = DateTime::local(2025, 4, 14, 9, 30, 0, 250);

// Mixes local dates with one ending in Z, so the round trip also shows that a UTC time is written
// back as UTC and not turned into local time.
const char* const kStaff =
    R"({"id":"st1","name":"Ram Bahadur","phone":"9841000000","role":"driver",)"
    R"("salary":25000.0,"address":"Hetauda","joiningDate":"2024-01-15T00:00:00.000",)"
    R"("isActive":false,"createdAt":"2024-01-15T10:00:00.000",)"
    R"("updatedAt":"2024-02-01T04:15:00.000Z","businessId":"B1"})";

StaffMemberModel staff(const std::string& text) { return StaffMemberModel::fromJson(Json::parse(text)); }

TEST(StaffMemberModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(staff(kStaff).toJson()), dumpJson(Json::parse(kStaff)));
}

TEST(StaffMemberModelTest, DocumentWithOnlyANameReadsDefaultsAndNow) {
    // Must be in place before the read, because fromJson takes the current time for the three
    // missing dates.
    clock::ScopedNow now(kStaffMemberNow);
    EXPECT_EQ(dumpJson(staff(R"({"name":"Sita"})").toJson()),
              R"({"id":"","name":"Sita","phone":"","role":"other","salary":0.0,"address":"",)"
              R"("joiningDate":"2025-04-14T09:30:00.250","isActive":true,)"
              R"("createdAt":"2025-04-14T09:30:00.250","updatedAt":"2025-04-14T09:30:00.250",)"
              R"("businessId":""})");
}

TEST(StaffMemberModelTest, RoleReadsLowerCasedWithOtherAsFallback) {
    struct Case {
        const char* stored;
        StaffRole role;
        const char* written;
    };
    // Matching ignores case, so "LABORER" gives laborer. Unknown text, null and a missing key all
    // end as other, and toJson then writes "other": the stored word "watchman" is not kept.
    const Case cases[] = {
        {R"({"role":"Driver"})", StaffRole::driver, R"("driver")"},
        {R"({"role":"LABORER"})", StaffRole::laborer, R"("laborer")"},
        {R"({"role":"helper"})", StaffRole::helper, R"("helper")"},
        {R"({"role":"watchman"})", StaffRole::other, R"("other")"},
        {R"({"role":null})", StaffRole::other, R"("other")"},
        {R"({})", StaffRole::other, R"("other")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const StaffMemberModel s = staff(c.stored);
        EXPECT_EQ(s.role, c.role);
        EXPECT_EQ(dumpJson(s.toJson()["role"]), c.written);
    }
}

TEST(StaffMemberModelTest, UnparsableDateTextGivesNowButOtherKindsFail) {
    clock::ScopedNow now(kStaffMemberNow);
    const StaffMemberModel s = staff(R"({"joiningDate":"last spring","createdAt":"n/a"})");
    EXPECT_EQ(s.joiningDate, kStaffMemberNow);
    EXPECT_EQ(s.createdAt, kStaffMemberNow);
    // A date without a time is readable and gives local midnight, so the fallback to now does not
    // apply.
    EXPECT_EQ(staff(R"({"joiningDate":"2024-01-15"})").joiningDate, DateTime::local(2024, 1, 15));

    // Leniency ends at the JSON kind: "last spring" is text and becomes now, whereas the number
    // 20240115 makes the read throw.
    const char* const failing[] = {
        R"({"role":2})",          R"({"joiningDate":20240115})", R"({"updatedAt":true})",
        R"({"salary":"25000"})",  R"({"isActive":"yes"})",       R"({"name":["Sita"]})",
    };
    for (const char* c : failing) EXPECT_THROW(staff(c), RecordReadError) << c;
}

}  // namespace

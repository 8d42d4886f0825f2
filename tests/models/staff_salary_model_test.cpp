/*
 * Checks how StaffSalaryModel reads stored salary records, fills gaps and writes them back. The
 * salary helper turns a text into a model, and most results are compared as dumpJson text. Missing
 * keys give a due record, with dueDate and createdAt taken from the clock, so those tests fix the
 * time with clock::ScopedNow first. Wrong JSON kinds are expected to raise RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/staff_salary_model.h"

using namespace tallyvo;

namespace {

const DateTime kStaffSalaryNow = DateTime::local(2025, 4, 14, 9, 30, 0, 250);

// The paidDate carries six fractional digits and the other dates three. Both must survive the
// round trip, so microseconds are kept when present and not padded on when absent.
const char* const kSalary =
    R"({"id":"st1_2025-03","staffId":"st1","staffName":"Ram Bahadur","monthYear":"2025-03",)"
    R"("amount":25000.0,"status":"paid","dueDate":"2025-04-01T00:00:00.000",)"
    R"("paidDate":"2025-04-03T11:20:05.123456","paidBy":"owner1","paymentMethod":"cash",)"
    R"("notes":"March","createdAt":"2025-03-01T00:00:00.000","businessId":"B1"})";

StaffSalaryModel salary(const std::string& text) { return StaffSalaryModel::fromJson(Json::parse(text)); }

TEST(StaffSalaryModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(salary(kSalary).toJson()), dumpJson(Json::parse(kSalary)));
}

// The two required-looking dates fall back differently from paidDate, which stays null: an unpaid
// record must not gain a payment date from the clock.
TEST(StaffSalaryModelTest, EmptyDocumentReadsADueRecordDatedNow) {
    clock::ScopedNow now(kStaffSalaryNow);
    EXPECT_EQ(dumpJson(salary("{}").toJson()),
              R"({"id":"","staffId":"","staffName":"","monthYear":"","amount":0.0,"status":"due",)"
              R"("dueDate":"2025-04-14T09:30:00.250","paidDate":null,"paidBy":"",)"
              R"("paymentMethod":"","notes":"","createdAt":"2025-04-14T09:30:00.250",)"
              R"("businessId":""})");
}

TEST(StaffSalaryModelTest, StatusIsPaidOnlyForPaidInAnyCasing) {
    struct Case {
        const char* stored;
        SalaryStatus status;
        const char* written;
    };
    // Case is ignored but blanks are not trimmed, so "PAID" is paid while " paid" is due. Any text
    // that does not match counts as due, which keeps an unknown status from passing as a payment.
    const Case cases[] = {
        {R"({"status":"PAID"})", SalaryStatus::paid, R"("paid")"},
        {R"({"status":"Paid"})", SalaryStatus::paid, R"("paid")"},
        {R"({"status":"paid"})", SalaryStatus::paid, R"("paid")"},
        {R"({"status":"due"})", SalaryStatus::due, R"("due")"},
        {R"({"status":"unpaid"})", SalaryStatus::due, R"("due")"},
        {R"({"status":" paid"})", SalaryStatus::due, R"("due")"},
        {R"({"status":""})", SalaryStatus::due, R"("due")"},
        {R"({"status":null})", SalaryStatus::due, R"("due")"},
        {R"({})", SalaryStatus::due, R"("due")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const StaffSalaryModel s = salary(c.stored);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(dumpJson(s.toJson()["status"]), c.written);
    }
}

TEST(StaffSalaryModelTest, LenientDatesFallBackButOtherKindsFail) {
    clock::ScopedNow now(kStaffSalaryNow);
    // The same kind of unreadable text has two outcomes: "someday" leaves the optional paidDate
    // empty, while "soon" turns dueDate into the fixed now.
    const StaffSalaryModel s = salary(R"({"paidDate":"someday","dueDate":"soon"})");
    EXPECT_FALSE(s.paidDate.has_value());
    EXPECT_EQ(dumpJson(s.toJson()["paidDate"]), "null");
    EXPECT_EQ(s.dueDate, kStaffSalaryNow);
    // The Z suffix makes this a UTC time, and the seconds may be left out.
    EXPECT_EQ(salary(R"({"paidDate":"2025-04-03T10:00Z"})").paidDate,
              DateTime::utcOf(2025, 4, 3, 10));

    // Null status reads as due, but a number or a flag there fails the read, as does an amount
    // held in quotes.
    const char* const failing[] = {
        R"({"status":1})",       R"({"status":true})",    R"({"paidDate":5})",
        R"({"dueDate":false})",  R"({"amount":"25000"})", R"({"monthYear":202503})",
    };
    for (const char* c : failing) EXPECT_THROW(salary(c), RecordReadError) << c;
}

}  // namespace

#pragma once
// Staff who do not sign in, and the monthly salary ledger of everyone the
// owner pays. Keeps no state; screens make their own.

#include <optional>
#include <string>
#include <vector>

#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"

namespace tallyvo {

class FirestoreService;

class StaffMemberService {
public:
    explicit StaffMemberService(FirestoreService& firestore) : firestore_(firestore) {}

    // Records are kept to the current business; a new record carries it.
    // Failures reach the caller unless said otherwise.
    std::vector<StaffMemberModel> getStaffMembers(bool activeOnly = true);  // by name
    void addStaff(const StaffMemberModel& staff);
    void updateStaff(const StaffMemberModel& staff);  // "not-found" when missing

    // The person's months, earliest due date first; empty when the read fails.
    std::vector<StaffSalaryModel> getSalaryRecords(const std::string& personId);
    // The same, but a failed read reaches the caller (a screen must not show
    // it as an empty ledger).
    std::vector<StaffSalaryModel> getSalaryRecordsOrThrow(const std::string& personId);
    void addSalaryRecord(const StaffSalaryModel& record);
    // Creates each month that has fallen due (the 18th, from the joining
    // month on) and has no record yet; a stored month is never written again.
    // A failed read of the existing months stops before anything is written.
    // Returns every month of the person, earliest due date first.
    std::vector<StaffSalaryModel> generatePendingSalaries(const StaffMemberModel& person);
    // Marks a month that is still due as paid; a month already paid is
    // refused, so one month cannot be paid twice.
    void paySalary(const std::string& notes, const std::string& paidBy, const std::string& paymentMethod,
                   const std::string& salaryRecordId);

    // The same, run where the database is (the shared server runs it for
    // the caller; services/posting_requests.h).
    void _paySalaryHere(const std::string& notes, const std::string& paidBy, const std::string& paymentMethod,
                        const std::string& salaryRecordId);
    // "2025-03": the year and the month with a leading zero.
    static std::string monthKey(int year, int month);
    // The month's due day, its 18th at 00:00 local time ("2025-03-18T00:00:00.000"),
    // for a month key; none for a text that is no month.
    static std::optional<DateTime> dueDateOf(const std::string& monthKey);

private:
    FirestoreService& firestore_;
};

}  // namespace tallyvo

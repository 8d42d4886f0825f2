/*
 * Keeps staff members and their monthly salary records in two collections scoped to the current
 * business. Each write shares a batch or transaction with its activity log entry, so the two are
 * stored together or not at all. Missing salary months are generated under an id made of person
 * and month, and payment later demands that same id. Paying is handed over as a posting request,
 * with the work itself done in a transaction that checks the stored record first.
 */
#include "services/staff_member_service.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/service_error.h"
#include "utils/real_text.h"

namespace tallyvo {

namespace {

constexpr const char* kStaff = "staff";
constexpr const char* kSalaries = "staff_salaries";
// Used for the due date and for choosing a joiner's first month, so the two agree. Every month has
// an 18th, so no month needs clamping.
constexpr int kDueDay = 18;

// Stable, so records with the same due date keep the order they were read in.
void sortByDueDate(std::vector<StaffSalaryModel>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const StaffSalaryModel& a, const StaffSalaryModel& b) { return a.dueDate < b.dueDate; });
}

}  // namespace

std::string StaffMemberService::monthKey(int year, int month) {
    char buf[16];
    // The padding matters: dueDateOf takes exactly seven characters, so a key written "2025-3"
    // would be refused there.
    std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
    return buf;
}

std::optional<DateTime> StaffMemberService::dueDateOf(const std::string& key) {
    if (key.size() != 7 || key[4] != '-') return std::nullopt;
    // Position 4 is the dash checked above. With digits everywhere else, std::stoi below cannot
    // throw, and signs or spaces are refused.
    for (std::size_t i : {0, 1, 2, 3, 5, 6})
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
    const int year = std::stoi(key.substr(0, 4));
    const int month = std::stoi(key.substr(5, 2));
    // "2025-13" has the right shape but names no month.
    if (month < 1 || month > 12) return std::nullopt;
    return DateTime::local(year, month, kDueDay);
}

std::vector<StaffMemberModel> StaffMemberService::getStaffMembers(bool activeOnly) {
    Query q = businessScoped(firestore_, kStaff);
    if (activeOnly) q = q.where("isActive", "==", true);
    std::vector<StaffMemberModel> staff;
    const QuerySnapshot snap = q.get();
    for (const auto& d : snap.docs()) staff.push_back(recordOf<StaffMemberModel>(d));
    std::stable_sort(staff.begin(), staff.end(),
                     [](const StaffMemberModel& a, const StaffMemberModel& b) { return a.name < b.name; });
    return staff;
}

// Each staff and salary write leaves its entry in the activity log, with it.
void StaffMemberService::addStaff(const StaffMemberModel& staff) {
    Json map = staff.toJson();
    stampCurrentBusiness(firestore_, map);
    WriteBatch batch = firestore_.database().batch();
    batch.set(firestore_.database().collection(kStaff).doc(staff.id), map);
    firestore_._auditIn(batch, "created", "staff", staff.id, staff.name, "Salary: " + realText(staff.salary));
    batch.commit();
}

void StaffMemberService::updateStaff(const StaffMemberModel& staff) {
    Json map = staff.toJson();
    stampBusinessWhenEmpty(firestore_, map);
    WriteBatch batch = firestore_.database().batch();
    // An update, not a set: a missing staff document makes the commit fail instead of being
    // created.
    batch.update(firestore_.database().collection(kStaff).doc(staff.id), map);
    firestore_._auditIn(batch, "updated", "staff", staff.id, staff.name, "Salary: " + realText(staff.salary));
    batch.commit();
}

std::vector<StaffSalaryModel> StaffMemberService::getSalaryRecordsOrThrow(const std::string& personId) {
    std::vector<StaffSalaryModel> records;
    const QuerySnapshot snap = businessScoped(firestore_, kSalaries).where("staffId", "==", personId).get();
    for (const auto& d : snap.docs())
        records.push_back(recordOf<StaffSalaryModel>(d));
    sortByDueDate(records);
    return records;
}

std::vector<StaffSalaryModel> StaffMemberService::getSalaryRecords(const std::string& personId) {
    try {
        return getSalaryRecordsOrThrow(personId);
    } catch (const std::exception&) {
        return {};
    }
}

void StaffMemberService::addSalaryRecord(const StaffSalaryModel& record) {
    // The owner sets his staff's salaries; nobody else sets his own.
    if (const auto caller = firestore_.session().currentUser();
        caller && caller->role != UserRole::owner && caller->id == record.staffId)
        throw ServiceError("Only the owner sets your own salary");
    Json map = record.toJson();
    stampCurrentBusiness(firestore_, map);
    WriteBatch batch = firestore_.database().batch();
    batch.set(firestore_.database().collection(kSalaries).doc(record.id), map);
    firestore_._auditIn(batch, "created", "salary", record.id, record.staffName, "Amount: " + realText(record.amount));
    batch.commit();
}

std::vector<StaffSalaryModel> StaffMemberService::generatePendingSalaries(const StaffMemberModel& person) {
    // A failed read must stop here: generating from an empty list would
    // write paid months again as due.
    std::vector<StaffSalaryModel> all = getSalaryRecordsOrThrow(person.id);
    // Months are matched by monthYear, not by id, so one entered through addSalaryRecord under
    // another id is not created a second time.
    std::set<std::string> known;
    for (const auto& r : all) known.insert(r.monthYear);

    const DateTime now = clock::now();
    // The day and month must be those of the local calendar. At five hours ahead of UTC, 18 March
    // 20:00 UTC is already 19 March, which moves the first salary month to April.
    const DateTime joined = person.joiningDate.isUtc() ? person.joiningDate.toLocal() : person.joiningDate;
    int year = joined.year();
    int month = joined.month();
    // Joining on the 18th or earlier counts that month; later starts with the next. 18 March gives
    // March, 19 March gives April, and 20 December 2025 steps to month 13, turned into January
    // 2026.
    if (joined.day() > kDueDay && ++month > 12) {
        month = 1;
        ++year;
    }
    const std::string businessId = firestore_._currentBusinessId();
    DocumentDatabase& db = firestore_.database();
    // Joined 20 January, run on 18 March at 09:00: February and March are visited, and 18 April
    // ends the loop. A first due date still ahead gives no rounds, so only the stored months are
    // returned.
    for (DateTime due = DateTime::local(year, month, kDueDay); due <= now;
         due = DateTime::local(year, month, kDueDay)) {
        const std::string key = monthKey(year, month);
        if (!known.count(key)) {
            StaffSalaryModel record;
            // The id follows from person and month, so two runs creating the same month meet on
            // one document. _paySalaryHere pays only records whose id has this form.
            record.id = person.id + "_" + key;
            record.staffId = person.id;
            record.staffName = person.name;
            record.monthYear = key;
            // Each month created in this run takes the salary as it stands now, also for months
            // long past.
            record.amount = person.salary;
            record.status = SalaryStatus::due;
            record.dueDate = due;
            record.createdAt = now;
            record.businessId = businessId;
            // One transaction per month: a failure part way raises but leaves the months already
            // created, and the next run finds them and fills the rest.
            const DocumentRef doc = db.collection(kSalaries).doc(record.id);
            // Created only when absent: a month stored meanwhile (paid, or
            // outside what the read saw) keeps what it holds.
            std::optional<StaffSalaryModel> existing = db.runTransaction([&](Transaction& t) {
                const DocumentSnapshot snap = t.get(doc);
                // Nothing is written or logged for a month found stored; its own amount and status
                // go into the result.
                if (snap.exists()) return std::optional<StaffSalaryModel>(recordOf<StaffSalaryModel>(snap));
                t.set(doc, record.toJson());
                firestore_._auditIn(t, "created", "salary", record.id, record.staffName,
                                    "Amount: " + realText(record.amount));
                // An empty result means the record was created here, so the local copy is the one
                // added to the list below.
                return std::optional<StaffSalaryModel>();
            });
            all.push_back(existing ? std::move(*existing) : record);
            known.insert(key);
        }
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    // Sorted again because a filled gap is appended last: a new February would otherwise follow a
    // stored March.
    sortByDueDate(all);
    return all;
}

// One posting request: the shared server runs it for the caller.
void StaffMemberService::paySalary(const std::string& notes, const std::string& paidBy,
                                   const std::string& paymentMethod, const std::string& salaryRecordId) {
    firestore_._post("paySalary",
                     Json{{"notes", notes}, {"paidBy", paidBy}, {"paymentMethod", paymentMethod},
                          {"salaryRecordId", salaryRecordId}},
                     [&] {
                         // Four strings in a row: a swapped pair would still compile, so keep this
                         // order in step with the declaration.
                         _paySalaryHere(notes, paidBy, paymentMethod, salaryRecordId);
                         return Json();
                     });
}

// Every refusal throws before the update, so a refused payment changes neither the record nor the
// log.
void StaffMemberService::_paySalaryHere(const std::string& notes, const std::string& paidBy,
                                        const std::string& paymentMethod, const std::string& salaryRecordId) {
    const DocumentRef doc = firestore_.database().collection(kSalaries).doc(salaryRecordId);
    // Taken once outside the transaction body, so the body would write the same time if it were
    // run again.
    const std::string paidDate = clock::now().toIso();
    firestore_.database().runTransaction([&](Transaction& t) {
        const DocumentSnapshot snap = t.get(doc);
        if (!snap.exists())
            throw DatabaseError(DatabaseError::Code::NotFound, "No salary record " + salaryRecordId);
        if (read::salaryStatus(snap.data(), "status") == SalaryStatus::paid)
            throw ServiceError("This salary month is already paid.");
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // amounts; a missing amount reads as 0.0 and is refused too.
        if (!(read::real(snap.data(), "amount", 0.0) > 0)) throw ServiceError("Salary amount must be greater than 0");
        const std::string staffId = read::text(snap.data(), "staffId", "");
        // Nobody pays himself: his own salary is the owner's to pay.
        if (const auto caller = firestore_.session().currentUser();
            caller && caller->role != UserRole::owner && caller->id == staffId)
            throw ServiceError("Only the owner pays your own salary");
        // One record a month, under its month's id, so a month is paid once.
        if (staffId.empty() || salaryRecordId != staffId + "_" + read::text(snap.data(), "monthYear", ""))
            throw ServiceError("This is not a salary month of " + read::text(snap.data(), "staffName", staffId));
        // Due from its month's 18th by this clock, whatever due date the
        // record holds (a day's slack for the zones of server and office).
        const auto due = dueDateOf(read::text(snap.data(), "monthYear", ""));
        // For "2025-03" the due time is 18 March 00:00 local, so with the day's slack payment
        // opens on 17 March at 00:00. A month key that does not parse is refused here as well.
        if (!due || due->toEpochMicros() > clock::now().addDays(1).toEpochMicros())
            throw ServiceError("This salary month is not due yet");
        // Paid once: a month that was paid and set back is not paid again.
        if (snap.data().contains("paidDate") && !snap.data()["paidDate"].is_null())
            throw ServiceError("This salary month is already paid.");
        // Only these five fields change; the amount, month and due date stay as stored.
        t.update(doc, Json{{"status", "paid"},
                           {"paidDate", paidDate},
                           {"paidBy", paidBy},
                           {"paymentMethod", paymentMethod},
                           {"notes", notes}});
        firestore_._auditIn(t, "updated", "salary", salaryRecordId, read::text(snap.data(), "staffName", ""),
                            "Paid " + read::text(snap.data(), "monthYear", "") + ": " +
                                realText(read::real(snap.data(), "amount", 0.0)) + " (" + paymentMethod + ")");
    });
}

}  // namespace tallyvo

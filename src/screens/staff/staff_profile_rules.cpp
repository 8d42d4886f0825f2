/*
 * Turns stored sales, receipts, trips, users and salary records into the texts, totals and checked
 * records of the staff profiles. The functions keep no state between calls, and those that depend
 * on the current time take it as an argument. Dates are put on the local clock before their day or
 * month is read. For a user's salary ledger, ledgerPersonOfUser picks the salary and the starting
 * month and personOfUser fills in the record, while noMonthsReason explains an empty result.
 * checkStaffForm returns either an error or a complete record.
 */
#include "screens/staff/staff_profile_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screens/staff/activity_rules.h"
#include "services/staff_member_service.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::staff_profile {

namespace {

const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

DateTime onLocalClock(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

// Swapping the arguments (b before a) sorts in descending order while keeping a strict comparison,
// as std::stable_sort requires. Records with equal dates compare false both ways and so keep their
// order.
template <class R, class Date>
void newestFirst(std::vector<R>& list, Date date) {
    std::stable_sort(list.begin(), list.end(), [&](const R& a, const R& b) { return date(b) < date(a); });
}

// A whole number made only of digits, or none.
std::optional<int> digitsOf(std::string_view text) {
    // Nine digits at most: 999,999,999 still fits a 32-bit int, so the sum below cannot overflow.
    // Signs and blanks are refused too.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool sellsRole(UserRole role) { return role != UserRole::storekeeper; }

std::vector<std::string> tabsOf(UserRole role) {
    if (sellsRole(role)) return {"Sales", "Receipts", "Commissions", "Trips", "Salary"};
    return {"Info", "Salary"};
}

// Sales of 1000 and 500 with credit of 400 and 100, and one receipt of 200, give totalSales 1500,
// creditGiven 500 and a running balance of 300. Only completed trips are counted.
Figures figuresOf(const std::vector<SalesModel>& sales, const std::vector<ReceiptModel>& receipts,
                  const std::vector<CommissionModel>& commissions, const std::vector<TripModel>& trips) {
    Figures f;
    for (const SalesModel& s : sales) {
        f.totalSales += s.totalAmount;
        f.cashCollected += s.cashReceived;
        f.creditGiven += s.creditAmount;
    }
    for (const ReceiptModel& r : receipts) f.receipts += r.amount;
    for (const CommissionModel& c : commissions) f.commissions += c.totalCommission;
    for (const TripModel& t : trips)
        if (t.status == TripStatus::completed) ++f.completedTrips;
    return f;
}

std::string wholeRupees(double amount) { return fmt::moneyWhole(amount); }

// The sign is dropped here, so -2500 and 2500 read the same; balanceIsOwed tells them apart.
std::string balanceText(double balance) { return fmt::money(std::fabs(balance)); }

bool balanceIsOwed(double balance) { return balance > 0; }

void sortNewestFirst(std::vector<SalesModel>& sales) {
    newestFirst(sales, [](const SalesModel& s) { return s.saleDate; });
}
void sortNewestFirst(std::vector<ReceiptModel>& receipts) {
    newestFirst(receipts, [](const ReceiptModel& r) { return r.receiptDate; });
}
void sortNewestFirst(std::vector<CommissionModel>& commissions) {
    newestFirst(commissions, [](const CommissionModel& c) { return c.saleDate; });
}
void sortNewestFirst(std::vector<TripModel>& trips) {
    newestFirst(trips, [](const TripModel& t) { return t.startTime; });
}

std::string dateWithBs(const DateTime& d) {
    const DateTime local = onLocalClock(d);
    return fmt::ddMMMyyyy(local) + " (" + NepaliDateHelper::formatBSOnly(local) + ")";
}

std::string customerTitle(const std::string& name, const std::string& nepali) {
    return nepali.empty() ? name : name + " / " + nepali;
}

std::string saleLine(const SalesModel& sale) { return sale.invoiceNumber + " • " + dateWithBs(sale.saleDate); }

// The mode is upper-cased for display only, on a copy and only for a to z. receiptIcon compares
// lower-case words, so it needs the mode as stored, not this text.
std::string receiptLine(const ReceiptModel& receipt) {
    std::string mode = receipt.paymentMode;
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return mode + " • " + dateWithBs(receipt.receiptDate);
}

std::string receiptIcon(std::string_view mode) {
    if (mode == "cash") return "💵";
    if (mode == "cheque") return "📄";
    return "🏦";
}

std::string tripTitle(const TripModel& trip) {
    const DateTime local = onLocalClock(trip.startTime);
    return activity::ddMMMyyyyhhmma(local) + " (" + NepaliDateHelper::formatBSOnly(local) + ")";
}

// Any status other than active reads as completed.
std::string tripLine(const TripModel& trip) {
    const std::string sales = std::to_string(trip.saleIds.size()) + " sales";
    if (trip.status == TripStatus::active) return "Active • " + sales;
    return "Completed • " + sales + ", " + std::to_string(trip.receiptIds.size()) + " receipts";
}

// Only an exact zero counts as no shortage, and a negative value keeps its sign in the text.
std::optional<std::string> shortageText(const TripModel& trip) {
    if (trip.status != TripStatus::completed || trip.cashShortage == 0) return std::nullopt;
    return "Shortage: " + wholeRupees(trip.cashShortage);
}

std::string paymentStatusText(PaymentStatus status) { return std::string(enumName(status)); }

std::string paymentStatusColour(PaymentStatus status) {
    switch (status) {
        case PaymentStatus::paid: return "#388E3C";
        case PaymentStatus::partial: return "#F57C00";
        case PaymentStatus::credit: return "#D32F2F";
    }
    return "#757575";
}

// Every record that is not marked paid adds to due, so the two totals together cover all records.
SalaryTotals salaryTotals(const std::vector<StaffSalaryModel>& records) {
    SalaryTotals t;
    for (const StaffSalaryModel& r : records) (r.status == SalaryStatus::paid ? t.paid : t.due) += r.amount;
    return t;
}

// "2025-03" splits at the first dash into 2025 and 3, and index 2 of the table gives "Mar 2025".
// Anything after a second dash is ignored, so "2025-03-18" gives the same. "2025-13", "-03" and
// "March" come back unchanged.
std::string formatMonthYear(std::string_view monthYear) {
    const std::size_t dash = monthYear.find('-');
    if (dash == std::string_view::npos) return std::string(monthYear);
    std::string_view monthPart = monthYear.substr(dash + 1);
    const std::size_t next = monthPart.find('-');
    if (next != std::string_view::npos) monthPart = monthPart.substr(0, next);
    const std::optional<int> year = digitsOf(monthYear.substr(0, dash));
    const std::optional<int> month = digitsOf(monthPart);
    if (!year || !month || *month < 1 || *month > 12) return std::string(monthYear);
    return std::string(kMonthShort[*month - 1]) + " " + std::to_string(*year);
}

std::vector<StaffSalaryModel> ledgerRows(const std::vector<StaffSalaryModel>& records) {
    std::vector<StaffSalaryModel> rows = records;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StaffSalaryModel& a, const StaffSalaryModel& b) { return b.dueDate < a.dueDate; });
    return rows;
}

// An empty result means the payer is accepted.
std::string payerError(std::string_view paidBy) {
    return customer_rules::trim(paidBy).empty() ? "Please enter who is paying" : "";
}

// Zero is refused here, while checkStaffForm accepts it for a staff member.
std::optional<double> monthlySalaryAmount(std::string_view text) {
    const std::optional<double> amount = fmt::readNumber(text);
    if (!amount || *amount <= 0) return std::nullopt;
    return amount;
}

// The salary is passed in rather than taken from the user, because ledgerPersonOfUser may have to
// use the amount of the latest record instead.
StaffMemberModel personOfUser(const UserModel& user, double salary) {
    StaffMemberModel p;
    p.id = user.id;
    p.name = user.name;
    p.phone = user.phone;
    p.role = StaffRole::other;
    p.salary = salary;
    p.joiningDate = user.dateOfJoining.value_or(user.createdAt);
    p.isActive = true;
    p.createdAt = user.createdAt;
    p.updatedAt = user.updatedAt;
    p.businessId = user.businessId;
    return p;
}

// One pass finds the records with the latest and the earliest due date, in whatever order they
// come. The pointers refer into `records` and are used only during this call.
std::optional<StaffMemberModel> ledgerPersonOfUser(const UserModel& user,
                                                   const std::vector<StaffSalaryModel>& records) {
    const StaffSalaryModel* latest = nullptr;
    const StaffSalaryModel* earliest = nullptr;
    for (const StaffSalaryModel& r : records) {
        if (!latest || latest->dueDate < r.dueDate) latest = &r;
        if (!earliest || r.dueDate < earliest->dueDate) earliest = &r;
    }
    // The user's own salary wins when it is above zero. With 0 stored and a latest record of
    // 15,000, the person gets 15,000; with no records either, the result is none.
    const double salary = user.salary > 0 ? user.salary : latest ? latest->amount : 0.0;
    if (!(salary > 0)) return std::nullopt;
    StaffMemberModel p = personOfUser(user, salary);
    // A ledger started before the joining date known now runs from its first month.
    if (earliest) {
        const DateTime first = onLocalClock(earliest->dueDate);
        // The first of the month is used because a joining after the 18th would skip to the next
        // month. A user who joined on 25 April but has a record due on 18 April is thus given 1
        // April, and April stays in the ledger.
        const DateTime firstDay = DateTime::local(first.year(), first.month(), 1);
        if (firstDay < onLocalClock(p.joiningDate)) p.joiningDate = firstDay;
    }
    return p;
}

// Returns "" once the first month has fallen due, so a text means that either the salary or the
// date is the reason.
std::string noMonthsReason(const StaffMemberModel& person, const DateTime& now) {
    if (!(person.salary > 0)) return "No monthly salary is set";
    // As the generation counts: a joining after the 18th starts the next month.
    const DateTime joined = onLocalClock(person.joiningDate);
    int year = joined.year();
    int month = joined.month();
    // The month is raised only when the day is past the 18th. Joining on 20 December 2024 gives
    // month 13, which wraps to January 2025, due on 18 January; joining on 18 December keeps
    // December, due that same day.
    if (joined.day() > 18 && ++month > 12) {
        month = 1;
        ++year;
    }
    const DateTime due = DateTime::local(year, month, 18);
    const std::string first = formatMonthYear(StaffMemberService::monthKey(year, month));
    if (due <= now) return "";
    return "No salary month has fallen due yet: the first, " + first + ", falls due on " + fmt::ddMMyyyy(due);
}

const std::vector<StaffRole>& staffRoles() {
    static const std::vector<StaffRole> roles = {StaffRole::driver, StaffRole::laborer, StaffRole::helper,
                                                 StaffRole::other};
    return roles;
}

std::string staffRoleLabel(StaffRole role) { return activity::capitalize(enumName(role)); }

std::string staffRoleColour(StaffRole role) {
    switch (role) {
        case StaffRole::driver: return "#00796B";
        case StaffRole::laborer: return "#5D4037";
        case StaffRole::helper: return "#303F9F";
        case StaffRole::other: return "#757575";
    }
    return "#757575";
}

std::string salaryText(double salary) { return fmt::fixed(salary, 2); }

// Checks name and phone first and the salary second, so only the first problem is reported. The
// record is set only after both checks pass; until then it stays empty.
StaffFormCheck checkStaffForm(const StaffFormInput& in, const std::optional<StaffMemberModel>& edited,
                              const std::string& newId, const DateTime& now) {
    StaffFormCheck check;
    const std::string name = customer_rules::trim(in.name);
    // Stored without the blanks a number is often typed with ("98410 00009").
    std::string phone = customer_rules::trim(in.phone);
    // remove_if only moves the kept characters forward; erase then cuts off the leftover tail.
    // "98410 00009" becomes "9841000009".
    phone.erase(std::remove_if(phone.begin(), phone.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
                phone.end());
    if (name.empty() || phone.empty()) {
        check.error = "Name and Phone are required";
        return check;
    }
    // An unreadable salary is refused rather than stored as 0.
    const std::optional<double> salary = fmt::readNumber(in.salary);
    if (!salary || *salary < 0) {
        check.error = "Enter a monthly salary of 0 or more (such as 12,000)";
        return check;
    }
    StaffMemberModel m;
    m.id = edited ? edited->id : newId;
    m.name = name;
    m.phone = phone;
    m.role = in.role;
    m.salary = *salary;
    m.address = customer_rules::trim(in.address);
    m.joiningDate = edited ? edited->joiningDate : now;
    // The form's active flag counts only when editing; a new member is active whatever the input
    // says.
    m.isActive = edited ? in.isActive : true;
    m.createdAt = edited ? edited->createdAt : now;
    m.updatedAt = now;
    // A new member's businessId is not set here, whereas an edited one keeps the business he
    // belongs to.
    if (edited) m.businessId = edited->businessId;
    check.record = m;
    return check;
}

}  // namespace tallyvo::staff_profile

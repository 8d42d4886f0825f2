#pragma once
// What the staff profiles show and check, worked out without widgets: a
// seller's figures and running balance, the tab rows' texts, the salary
// ledger's months and totals, the pay and salary dialogs' checks, the staff
// form's checks and record, and the record that brings an application
// user's ledger up to date.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/commission_model.h"
#include "models/date_time.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"

namespace tallyvo::staff_profile {

// ---- A user's figures -------------------------------------------------------

// Salesmen, owners and accountants sell: they get the figures and the five
// tabs; a storekeeper gets "Info" and "Salary".
bool sellsRole(UserRole role);
std::vector<std::string> tabsOf(UserRole role);

struct Figures {
    double totalSales = 0.0;
    double cashCollected = 0.0;
    double creditGiven = 0.0;
    double receipts = 0.0;
    double commissions = 0.0;
    int completedTrips = 0;
    // Credit given minus receipts.
    double runningBalance() const { return creditGiven - receipts; }
};
Figures figuresOf(const std::vector<SalesModel>& sales, const std::vector<ReceiptModel>& receipts,
                  const std::vector<CommissionModel>& commissions, const std::vector<TripModel>& trips);

// "Rs.100" for 99.5: whole rupees, halves away from zero, no separators.
std::string wholeRupees(double amount);
// "Rs.2500.00": the balance's size with two decimals, no sign.
std::string balanceText(double balance);
// Red above zero, green at zero and below.
bool balanceIsOwed(double balance);

// Newest first, as the tabs list them (equal dates keep their order).
void sortNewestFirst(std::vector<SalesModel>& sales);
void sortNewestFirst(std::vector<ReceiptModel>& receipts);
void sortNewestFirst(std::vector<CommissionModel>& commissions);
void sortNewestFirst(std::vector<TripModel>& trips);

// ---- Tab rows ---------------------------------------------------------------

// "05 Mar 2025 (2081 Falgun 21)"
std::string dateWithBs(const DateTime& d);
// "Ram Store / राम स्टोर", or the name alone.
std::string customerTitle(const std::string& name, const std::string& nepali);
// "INV-1 • 05 Mar 2025 (…)"
std::string saleLine(const SalesModel& sale);
// "BANK • 05 Mar 2025 (…)"
std::string receiptLine(const ReceiptModel& receipt);
// "💵", "📄" for a cheque, "🏦" for any other mode.
std::string receiptIcon(std::string_view mode);
// "05 Mar 2025, 02:30 PM (…)"
std::string tripTitle(const TripModel& trip);
// "Active • 3 sales" or "Completed • 3 sales, 2 receipts".
std::string tripLine(const TripModel& trip);
// "Shortage: Rs.-200" for a completed trip with a shortage, else none.
std::optional<std::string> shortageText(const TripModel& trip);
// "paid", "partial", "credit" and their colours.
std::string paymentStatusText(PaymentStatus status);
std::string paymentStatusColour(PaymentStatus status);

// ---- The salary ledger ------------------------------------------------------

struct SalaryTotals {
    double due = 0.0;
    double paid = 0.0;
};
SalaryTotals salaryTotals(const std::vector<StaffSalaryModel>& records);

// "2025-03" -> "Mar 2025"; a key that is not year-month stays as it is.
std::string formatMonthYear(std::string_view monthYear);

// The ledger's rows: the latest due date first.
std::vector<StaffSalaryModel> ledgerRows(const std::vector<StaffSalaryModel>& records);

// "Please enter who is paying" for a payer of blanks only, else "".
std::string payerError(std::string_view paidBy);
// The amount of "Set Monthly Salary": a number above 0, else none
// ("Enter a valid amount").
std::optional<double> monthlySalaryAmount(std::string_view text);

// The person the generation runs for a user: the user's identity, role
// other, the given salary, joined on his date of joining (else the day he
// was made).
StaffMemberModel personOfUser(const UserModel& user, double salary);
// The person whose months an opened ledger brings up to date without
// asking: every month since joining, at the user's stored salary, else at
// his latest month's amount; none while neither is known (nothing stored).
// A ledger started before that joining date runs from its first month.
// Months stored already stay as they are.
std::optional<StaffMemberModel> ledgerPersonOfUser(const UserModel& user,
                                                   const std::vector<StaffSalaryModel>& records);
// Why the generation made no month for the person by `now`: his first
// month and when it falls due.
std::string noMonthsReason(const StaffMemberModel& person, const DateTime& now);

// ---- Staff members ----------------------------------------------------------

const std::vector<StaffRole>& staffRoles();
std::string staffRoleLabel(StaffRole role);   // "Driver"
std::string staffRoleColour(StaffRole role);  // teal, brown, indigo, grey

// The form's salary text, in rupees and paisa: "15000.00", "12500.50".
std::string salaryText(double salary);

struct StaffFormInput {
    std::string name;
    std::string phone;
    StaffRole role = StaffRole::driver;
    std::string salary = "0";
    std::string address;
    bool isActive = true;
};

struct StaffFormCheck {
    std::optional<StaffMemberModel> record;
    std::string error;  // "" when record is set
};
// Name and phone are required (trimmed); the salary must read as a number
// of 0 or more. Editing keeps the member's id, joining date and creation
// time; a new member gets `newId`, joins now and is active.
StaffFormCheck checkStaffForm(const StaffFormInput& in, const std::optional<StaffMemberModel>& edited,
                              const std::string& newId, const DateTime& now);

}  // namespace tallyvo::staff_profile

#pragma once
// What the expense screens compute: the entry's checks, the record it
// saves and the supplier it may add on the spot; the list's total and the
// texts of its cards. Plain functions; the screens only show and wire them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/supplier_model.h"
#include "models/user_model.h"
#include "utils/formats.h"

namespace tallyvo::expense_rules {

inline constexpr std::array<std::string_view, 8> kCategories{"Rent",      "Salary", "Fuel",      "Maintenance",
                                                             "Utilities", "Food",   "Marketing", "Other"};
inline constexpr std::array<std::string_view, 7> kRelatedTo{"Office", "Vehicle", "Warehouse", "Shop",
                                                            "Delivery", "Staff", "Other"};

// ---- Entry ----

struct Input {
    std::string title, amount, notes;
    std::string category = "Other";
    std::string relatedTo;  // empty: none chosen
    std::string paymentMode = "cash";
    std::optional<SupplierModel> supplier;
    DateTime date{};
};

struct Errors {
    std::string title;   // "Required" when empty as typed
    std::string amount;  // the amount field's refusal, naming it
    bool ok() const { return title.empty() && amount.empty(); }
};
// The amount as the posting takes it: a number above 0 ("Amount is
// required", "Amount must be a number", "Amount must be greater than 0").
fmt::FieldValue amountField(std::string_view text);
Errors validate(const Input& in);

// The record saved: texts trimmed, the amount read, the supplier named by
// its name only, the business left to the service.
ExpenseModel expenseRecord(const Input& in, const UserModel& user, const std::string& id, const DateTime& now);

// "Supplier name is required" when the trimmed name is empty.
std::optional<std::string> supplierNameError(std::string_view name);
// A supplier added on the spot: name, phone and address trimmed, nothing
// owed, active, created and updated now.
SupplierModel quickSupplier(std::string_view name, std::string_view phone, std::string_view address,
                            const std::string& id, const DateTime& now);
// Sorted by name (character codes), then only the active ones.
std::vector<SupplierModel> offeredSuppliers(std::vector<SupplierModel> suppliers);
// Adds a supplier and sorts the list by name again.
void addSupplier(std::vector<SupplierModel>& suppliers, const SupplierModel& added);

// ---- List ----

// The sum of the amounts, unrounded.
double total(const std::vector<ExpenseModel>& expenses);
// "Rs.1250": whole rupees, halves away from zero, no separators.
std::string amountText(double value);
// "-Rs.1250" on a card (a negative amount: "-Rs.-500").
std::string cardAmount(const ExpenseModel& expense);
// "Fuel → Vehicle • Ram Traders • Credit • 5/3/2025": related-to and
// supplier only when set; anything but "credit" reads "Cash".
std::string cardLine(const ExpenseModel& expense);

}  // namespace tallyvo::expense_rules

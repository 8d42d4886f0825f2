/*
 * Checks a typed expense, turns it into the record to store, and words the amounts and lines on
 * the cards. The entry runs validate first and expenseRecord after it; both read the amount
 * through amountField, so the check and the saved value cannot differ. Supplier lists are kept in
 * name order by one shared sort.
 */
#include "screens/expenses/expense_rules.h"

#include <algorithm>

#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/supplier_rules.h"

namespace tallyvo::expense_rules {

using customer_rules::trim;

fmt::FieldValue amountField(std::string_view text) {
    return fmt::readField(text, fmt::kPaidAmount);
}

// Both fields are checked even when the first fails, so the form can show both errors at once.
Errors validate(const Input& in) {
    Errors e;
    if (in.title.empty()) e.title = "Required";
    e.amount = amountField(in.amount).error;
    return e;
}

// Expects input that validate accepted: the amount's value is taken here without looking at its
// error.
ExpenseModel expenseRecord(const Input& in, const UserModel& user, const std::string& id, const DateTime& now) {
    ExpenseModel e;
    e.id = id;
    e.title = trim(in.title);
    e.amount = amountField(in.amount).value;
    e.category = in.category;
    e.date = in.date;
    e.notes = trim(in.notes);
    e.supplierName = in.supplier ? in.supplier->name : std::string();
    e.paymentMode = in.paymentMode;
    e.relatedTo = in.relatedTo;
    e.userId = user.id;
    e.userName = user.name;
    e.createdAt = now;
    return e;
}

std::optional<std::string> supplierNameError(std::string_view name) {
    if (trim(std::string(name)).empty()) return "Supplier name is required";
    return std::nullopt;
}

SupplierModel quickSupplier(std::string_view name, std::string_view phone, std::string_view address,
                            const std::string& id, const DateTime& now) {
    supplier_rules::FormInput in;
    in.name = name;
    in.phone = phone;
    in.address = address;
    return supplier_rules::newSupplier(in, id, now);
}

namespace {
// Names compare by bytes, so "Zed" comes before "apple"; suppliers with the same name keep their
// order.
void sortByName(std::vector<SupplierModel>& suppliers) {
    std::stable_sort(suppliers.begin(), suppliers.end(),
                     [](const SupplierModel& a, const SupplierModel& b) { return a.name < b.name; });
}
}  // namespace

// Works on its own copy, so the caller's list keeps its order and its inactive suppliers.
std::vector<SupplierModel> offeredSuppliers(std::vector<SupplierModel> suppliers) {
    sortByName(suppliers);
    return supplier_rules::activeOnly(suppliers);
}

void addSupplier(std::vector<SupplierModel>& suppliers, const SupplierModel& added) {
    suppliers.push_back(added);
    sortByName(suppliers);
}

double total(const std::vector<ExpenseModel>& expenses) {
    double sum = 0.0;
    for (const auto& e : expenses) sum += e.amount;
    return sum;
}

std::string amountText(double value) { return fmt::moneyWhole(value); }

// An expense takes money out; a negative one (a refund) brings it back.
std::string cardAmount(const ExpenseModel& expense) {
    return expense.amount < 0 ? "+" + amountText(-expense.amount) : "-" + amountText(expense.amount);
}

// The optional parts bring their own separators, so leaving them out leaves no gap: "Rent • Cash •
// 5/3/2025".
std::string cardLine(const ExpenseModel& expense) {
    std::string line = expense.category;
    if (!expense.relatedTo.empty()) line += " → " + expense.relatedTo;
    if (!expense.supplierName.empty()) line += " • " + expense.supplierName;
    line += expense.paymentMode == "credit" ? " • Credit" : " • Cash";
    line += " • " + fmt::dMyyyy(expense.date);
    return line;
}

}  // namespace tallyvo::expense_rules

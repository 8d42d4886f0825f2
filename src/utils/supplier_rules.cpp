/*
 * Checks supplier input, builds the records to store and prepares the lists and texts shown. The
 * checks and the record builders are separate: newSupplier and paymentRecord do not call the
 * checks, so a caller that wants bad input refused runs those first. Ids and the current time are
 * passed in, and each function returns a new value without changing its caller's data.
 */
#include "utils/supplier_rules.h"

#include <algorithm>
#include <cmath>

#include "models/enums.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo::supplier_rules {

using customer_rules::trim;

// ---- Forms ----

std::string nameError(const FormInput& in) { return trim(in.name).empty() ? "Required" : ""; }

// Each field is tested on its own, so one call can report all three messages together.
CreateErrors validateCreate(const FormInput& in) {
    CreateErrors e;
    if (trim(in.name).empty()) e.name = "Please enter supplier name";
    if (trim(in.contactPerson).empty()) e.contactPerson = "Please enter contact person name";
    if (trim(in.phone).empty()) e.phone = "Please enter phone number";
    return e;
}

std::string openingBalanceError(const FormInput& in) {
    return fmt::readField(in.openingBalance, {"Opening Balance", false, true, true, 0.0}).error;
}

namespace {

// Shared by new and edited suppliers so both store texts the same way. It overwrites all six
// fields, so a blank one clears the stored text; the opening balance is not touched.
void putTexts(SupplierModel& s, const FormInput& in) {
    s.name = trim(in.name);
    s.contactPerson = trim(in.contactPerson);
    s.phone = fmt::latinDigits(trim(in.phone));
    s.email = trim(in.email);
    s.address = trim(in.address);
    s.gstNumber = trim(in.gstNumber);
}

}  // namespace

SupplierModel newSupplier(const FormInput& in, const std::string& id, const DateTime& now) {
    SupplierModel s;
    s.id = id;
    putTexts(s, in);
    s.openingBalance = fmt::readNumberOr(in.openingBalance, 0.0);
    // An infinity or NaN would spread into every later sum, so it counts as 0.
    if (!std::isfinite(s.openingBalance)) s.openingBalance = 0.0;
    s.outstandingBalance = s.openingBalance;
    s.isActive = true;
    s.createdAt = now;
    s.updatedAt = now;
    return s;
}

// Starting from a copy keeps every field the form does not set. in.openingBalance is not read
// here, so a changed value there has no effect.
SupplierModel editedSupplier(const SupplierModel& stored, const FormInput& in, const DateTime& now) {
    SupplierModel s = stored;
    putTexts(s, in);
    s.isActive = true;
    s.updatedAt = now;
    return s;
}

std::string openingBalanceText(double value) { return fmt::quantity(value); }

// ---- Lists ----

std::vector<SupplierModel> searchByName(const std::vector<SupplierModel>& suppliers, std::string_view text) {
    if (text.empty()) return suppliers;
    std::vector<SupplierModel> out;
    for (const auto& s : suppliers)
        if (sale_draft::containsIgnoringCase(s.name, text)) out.push_back(s);
    return out;
}

std::vector<SupplierModel> searchByNameOrPhone(const std::vector<SupplierModel>& suppliers, std::string_view text) {
    if (text.empty()) return suppliers;
    const std::string lower = read::asciiLower(text);
    std::vector<SupplierModel> out;
    // The phone test is a plain substring search, so spacing matters: "98 41" does not match a
    // stored "9841".
    for (const auto& s : suppliers)
        if (sale_draft::containsIgnoringCase(s.name, lower) || s.phone.find(lower) != std::string::npos)
            out.push_back(s);
    return out;
}

std::vector<SupplierModel> activeOnly(const std::vector<SupplierModel>& suppliers) {
    std::vector<SupplierModel> out;
    for (const auto& s : suppliers)
        if (s.isActive) out.push_back(s);
    return out;
}

std::string listBalanceText(double balance) { return fmt::moneyWhole(balance); }

std::string detailBalanceText(double balance) { return fmt::money(balance); }

std::string billAmountText(const PurchaseModel& p) { return fmt::moneyWhole(p.totalAmount - p.billDiscount); }

std::string itemCountText(const PurchaseModel& p) { return std::to_string(p.items.size()) + " items"; }

// ---- Payment entry ----

std::optional<std::string> amountError(std::string_view text) {
    const auto read = fmt::readField(text, fmt::kPaidAmount);
    if (!read.ok()) return read.error;
    return std::nullopt;
}

namespace {

// Only a text of length zero becomes absent; a single blank is kept as typed.
std::optional<std::string> unlessEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

SupplierPaymentModel paymentRecord(const PaymentInput& in, const SupplierModel& supplier, const UserModel& user,
                                   const std::string& id, const DateTime& now) {
    const bool cheque = in.mode == "cheque";
    SupplierPaymentModel p;
    p.id = id;
    p.supplierId = supplier.id;
    p.supplierName = supplier.name;
    p.amount = fmt::readNumberOr(in.amount, 0.0);
    p.paymentMode = in.mode;
    p.referenceNumber = unlessEmpty(in.reference);
    // Cheque details typed before switching to another mode are left out of the record.
    if (cheque) {
        p.chequeNumber = unlessEmpty(in.chequeNumber);
        p.chequeDate = in.chequeDate;
        p.bankName = unlessEmpty(in.bankName);
    }
    p.notes = unlessEmpty(in.notes);
    // The payment date comes from the input while createdAt is the moment of saving, so the two
    // can differ for a payment entered later.
    p.paymentDate = in.paymentDate;
    p.createdAt = now;
    p.createdByUserId = user.id;
    p.createdByRole = std::string(enumName(user.role));
    p.isSynced = false;
    return p;
}

DateTime recentWindowStart(const DateTime& now) { return now.addMicros(-kRecentDays * DateTime::kMicrosPerDay); }

// Takes the list by value, so sorting and cutting leave the caller's list alone. The stable sort
// keeps payments with equal createdAt in the order given.
std::vector<SupplierPaymentModel> recentPayments(std::vector<SupplierPaymentModel> payments) {
    std::stable_sort(payments.begin(), payments.end(),
                     [](const SupplierPaymentModel& a, const SupplierPaymentModel& b) { return a.createdAt > b.createdAt; });
    // Of 25 payments the 5 oldest are dropped. Without the test, resize would pad a shorter list
    // with default payments.
    if (payments.size() > kRecentLimit) payments.resize(kRecentLimit);
    return payments;
}

std::string savedMessage(const SupplierPaymentModel& stored) {
    return "Payment of " + fmt::money(stored.amount) + " to " + stored.supplierName + " saved! ✅";
}

}  // namespace tallyvo::supplier_rules

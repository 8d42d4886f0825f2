#pragma once
// What the supplier screens compute: the forms' checks and records, the
// list searches and balance texts, and the payment entry's checks, record
// and recent list. Pure functions; the screens only show and wire them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/purchase_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/user_model.h"

namespace tallyvo::supplier_rules {

// ---- Forms ----

struct FormInput {
    std::string name, contactPerson, phone, email, address, gstNumber, openingBalance;
};

// The add/edit form asks only for a name: "Required" when it is blank.
std::string nameError(const FormInput& in);

// The create-only form asks for name, contact person and phone.
struct CreateErrors {
    std::string name;           // "Please enter supplier name"
    std::string contactPerson;  // "Please enter contact person name"
    std::string phone;          // "Please enter phone number"
    bool ok() const { return name.empty() && contactPerson.empty() && phone.empty(); }
};
CreateErrors validateCreate(const FormInput& in);

// "Opening Balance must be a number" for typed text that is none; "" when
// it reads (empty is 0; Nepali digits and grouping read).
std::string openingBalanceError(const FormInput& in);

// A new supplier: texts trimmed, the opening balance read (empty is 0)
// and owed at once, active, created and updated now.
SupplierModel newSupplier(const FormInput& in, const std::string& id, const DateTime& now);
// An edit: the form's texts over the stored record, active, updated now;
// balances, business and creation stay.
SupplierModel editedSupplier(const SupplierModel& stored, const FormInput& in, const DateTime& now);
// The opening balance as the edit form shows it: "5000.0", "2.5".
std::string openingBalanceText(double value);

// ---- Lists ----

// Names containing the text, ignoring case; all for an empty text.
std::vector<SupplierModel> searchByName(const std::vector<SupplierModel>& suppliers, std::string_view text);
// Names containing the text ignoring case, or phones (as stored) containing
// it lower-cased; all for an empty text. List order kept.
std::vector<SupplierModel> searchByNameOrPhone(const std::vector<SupplierModel>& suppliers, std::string_view text);
std::vector<SupplierModel> activeOnly(const std::vector<SupplierModel>& suppliers);

// "Rs.12500": whole rupees, no blank, no separators (the supplier list).
std::string listBalanceText(double balance);
// "Rs.12,500.40": two decimals (the detail's balance card).
std::string detailBalanceText(double balance);
// "Rs.9,750": what the bill asks after its discount, whole rupees.
std::string billAmountText(const PurchaseModel& purchase);
// "3 items" (no singular).
std::string itemCountText(const PurchaseModel& purchase);

// ---- Payment entry ----

// The amount field's refusal ("Amount is required", "Amount must be a
// number", "Amount must be greater than 0"); nothing when it passes.
std::optional<std::string> amountError(std::string_view text);

struct PaymentInput {
    std::string amount;
    std::string mode = "cash";  // "cash", "bank" or "cheque"
    std::string reference, chequeNumber, bankName, notes;
    DateTime paymentDate{};
    DateTime chequeDate{};
};
// The record saved: texts as typed; the reference in every mode, cheque
// number, bank and date only in cheque mode; empty texts absent.
SupplierPaymentModel paymentRecord(const PaymentInput& in, const SupplierModel& supplier, const UserModel& user,
                                   const std::string& id, const DateTime& now);

inline constexpr std::size_t kRecentLimit = 20;
inline constexpr std::int64_t kRecentDays = 30;
// The span of payment dates the recent list covers: 30 days up to now.
DateTime recentWindowStart(const DateTime& now);
// Newest created first, at most 20.
std::vector<SupplierPaymentModel> recentPayments(std::vector<SupplierPaymentModel> payments);

// "Payment of Rs.1,500.00 to Ram Traders saved! ✅"
std::string savedMessage(const SupplierPaymentModel& stored);

}  // namespace tallyvo::supplier_rules

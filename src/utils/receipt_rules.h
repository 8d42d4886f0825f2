#pragma once
// What the receipt entry screen computes: validation on Save, the unpaid
// bills and their ticked sum, the age badge and the receipt record.
// Pure functions; the screen only shows and wires them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/user_model.h"
#include "utils/receivables.h"

namespace tallyvo::receipt_rules {

struct FormInput {
    std::string amount, reference, notes, chequeNumber, bankName;
    std::string mode = "cash";  // "cash", "bank" or "cheque"
    DateTime receiptDate{};
    DateTime chequeDate{};
};

struct Errors {
    std::string amount;        // "Amount is required" / "... must be a number" / "... greater than 0"
    std::string chequeNumber;  // "Enter cheque number"
    std::string bankName;      // "Enter bank name"
    bool ok() const { return amount.empty() && chequeNumber.empty() && bankName.empty(); }
};
// The amount must be a finite number above 0; cheque mode needs its two fields.
Errors validate(const FormInput& in);

struct UnpaidBill {
    SalesModel sale;
    double due = 0.0;  // what is still owed on it
};
// The customer's credit sales with something still owed on them, oldest
// first: earlier receipts and balance returns settle them as the ageing
// does (the sales they name, then the oldest debt, his opening balance first).
std::vector<UnpaidBill> unpaidBills(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                                    const std::vector<ReceiptModel>& receipts,
                                    const std::vector<SalesReturnModel>& returns);
// The same from the running figures the postings keep: his open sales with
// what is still owed on each, what is left of his opening balance and his
// credit, then the device's sales and receipts not pushed yet settled on
// them in date order.
std::vector<UnpaidBill> unpaidBillsFromOpen(const std::vector<receivables::OwedSale>& open, double openingOwed,
                                            double creditLeft, const std::vector<SalesModel>& pendingSales,
                                            const std::vector<ReceiptModel>& pendingReceipts);
// The amount field after a tick: the ticked dues with two decimals and no
// grouping ("1500.00"); none when nothing is ticked (the field stays).
std::optional<std::string> tickedAmountText(const std::vector<UnpaidBill>& bills,
                                            const std::vector<std::string>& tickedIds);
// Ticks or unticks one id, keeping the order of ticking.
void toggle(std::vector<std::string>& tickedIds, const std::string& saleId);

enum class AgeColor { green, orange, red };
struct AgeBadge {
    std::int64_t days = 0;
    std::string text;  // "12 d"
    AgeColor color = AgeColor::green;
};
AgeBadge ageBadge(const DateTime& saleDate, const DateTime& now);

// The record saved: mode-dependent fields, unsynchronised.
ReceiptModel buildReceipt(const FormInput& in, const CustomerModel& customer, const UserModel* user,
                          const std::string& id, const std::vector<std::string>& tickedIds,
                          const std::optional<std::string>& tripId, const DateTime& now);

// What the confirmation SMS states: the known balance minus the amount
// (not bounded below).
double remainingBalance(std::optional<double> computedBalance, const CustomerModel& customer, double amount);

}  // namespace tallyvo::receipt_rules

/*
 * Computes what receipt entry needs: field errors, the bills a customer still owes on, the text
 * for the amount field, an age badge and the record to save. Unpaid bills come either from
 * settling a customer's records or from running figures with pending sales and receipts played on
 * top. The ids ticked through toggle feed both the suggested amount and the receipt's linked
 * sales. Nothing is kept between calls, and validate has to run before buildReceipt, which rejects
 * nothing itself.
 */
#include "utils/receipt_rules.h"

#include <algorithm>
#include <unordered_map>

#include "utils/customer_rules.h"
#include "utils/debt_settlement.h"
#include "utils/formats.h"

namespace tallyvo::receipt_rules {

namespace {
using customer_rules::trim;
// Callers trim first, so a field holding only spaces is stored as absent, not as empty text.
std::optional<std::string> nonEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}
}  // namespace

Errors validate(const FormInput& in) {
    Errors e;
    e.amount = fmt::readField(in.amount, fmt::kPaidAmount).error;
    if (in.mode == "cheque") {
        if (trim(in.chequeNumber).empty()) e.chequeNumber = "Enter cheque number";
        if (trim(in.bankName).empty()) e.bankName = "Enter bank name";
    }
    return e;
}

std::vector<UnpaidBill> unpaidBills(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                                    const std::vector<ReceiptModel>& receipts,
                                    const std::vector<SalesReturnModel>& returns) {
    const std::string& customerId = customer.id;
    const auto accounts = settlement::settleCustomer(customerId, customer, sales, receipts, returns);
    std::vector<UnpaidBill> out;
    for (const auto& s : sales) {
        const auto it = accounts.find(s.id);
        // A remainder of 0.005 or less counts as paid, so rounding residue is not offered as a
        // bill.
        if (s.customerId == customerId && it != accounts.end() && it->second.owed > 0.005)
            out.push_back({s, it->second.owed});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UnpaidBill& a, const UnpaidBill& b) { return a.sale.saleDate < b.sale.saleDate; });
    return out;
}

std::vector<UnpaidBill> unpaidBillsFromOpen(const std::vector<receivables::OwedSale>& open, double openingOwed,
                                            double creditLeft, const std::vector<SalesModel>& pendingSales,
                                            const std::vector<ReceiptModel>& pendingReceipts) {
    settlement::RunningAccount account;
    account.creditLeft = creditLeft;
    // The opening balance takes its share of payments under an empty sale id, which the last loop
    // uses to leave it out of the bills.
    if (openingOwed > 0) account.open.push_back({"", DateTime(), openingOwed});
    std::unordered_map<std::string, const SalesModel*> byId;
    for (const auto& o : open) {
        account.open.push_back({o.sale.id, o.sale.saleDate, o.owed});
        // These pointers refer to the caller's vectors, so they hold only for the length of this
        // call.
        byId[o.sale.id] = &o.sale;
    }
    // What the device holds back comes after what the books hold, in its own date order.
    struct Event {
        DateTime date;
        const SalesModel* sale = nullptr;
        const ReceiptModel* receipt = nullptr;
    };
    std::vector<Event> events;
    // A pending sale that is already among the open ones is skipped, or its debt would count
    // twice.
    for (const auto& s : pendingSales)
        if (!byId.count(s.id)) events.push_back({s.saleDate, &s, nullptr});
    for (const auto& r : pendingReceipts) events.push_back({r.receiptDate, nullptr, &r});
    // Sales were added before receipts and the sort is stable, so on equal dates a debt exists
    // before the receipt that may pay it.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.date < b.date; });
    for (const auto& e : events) {
        if (e.sale) {
            if (!settlement::isCreditSale(*e.sale)) continue;
            byId[e.sale->id] = e.sale;
            settlement::addDebt(account, e.sale->id, e.sale->saleDate, e.sale->creditAmount);
        } else if (e.receipt->amount > 0) {
            settlement::pay(account, e.receipt->amount, e.receipt->linkedSaleIds);
        }
    }
    std::vector<UnpaidBill> out;
    for (const auto& d : account.open) {
        const auto it = byId.find(d.saleId);
        if (!d.saleId.empty() && it != byId.end() && d.owed > 0.005) out.push_back({*it->second, d.owed});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UnpaidBill& a, const UnpaidBill& b) { return a.sale.saleDate < b.sale.saleDate; });
    return out;
}

std::optional<std::string> tickedAmountText(const std::vector<UnpaidBill>& bills,
                                            const std::vector<std::string>& tickedIds) {
    // No ticks gives no text, while ticks that match no bill give "0.00".
    if (tickedIds.empty()) return std::nullopt;
    double sum = 0.0;
    for (const auto& b : bills)
        if (std::find(tickedIds.begin(), tickedIds.end(), b.sale.id) != tickedIds.end()) sum += b.due;
    return fmt::fixed(sum, 2);
}

void toggle(std::vector<std::string>& tickedIds, const std::string& saleId) {
    const auto it = std::find(tickedIds.begin(), tickedIds.end(), saleId);
    if (it != tickedIds.end()) {
        // After ticking A, B, C, unticking B leaves A, C; ticking it again gives A, C, B.
        tickedIds.erase(it);
    } else {
        tickedIds.push_back(saleId);
    }
}

AgeBadge ageBadge(const DateTime& saleDate, const DateTime& now) {
    AgeBadge b;
    b.days = fmt::daysOld(saleDate, now);
    b.text = std::to_string(b.days) + " d";
    // Both limits are inclusive: 30 days is green, 31 and 60 are orange, 61 is red.
    b.color = b.days <= 30 ? AgeColor::green : b.days <= 60 ? AgeColor::orange : AgeColor::red;
    return b;
}

ReceiptModel buildReceipt(const FormInput& in, const CustomerModel& customer, const UserModel* user,
                          const std::string& id, const std::vector<std::string>& tickedIds,
                          const std::optional<std::string>& tripId, const DateTime& now) {
    ReceiptModel r;
    r.id = id;
    r.customerId = customer.id;
    r.customerName = customer.name;
    r.customerNameNepali = customer.nameNepali;
    // Without a user the business and salesman fields keep their defaults.
    if (user) {
        r.businessId = user->businessId;
        r.salesmanId = user->id;
        r.salesmanName = user->name;
    }
    r.amount = fmt::readNumberOr(trim(in.amount), 0.0);
    r.paymentMode = in.mode;
    r.referenceNumber = nonEmpty(trim(in.reference));
    // Cheque details still in the form after a change of mode are not copied into the record.
    if (in.mode == "cheque") {
        r.chequeNumber = nonEmpty(trim(in.chequeNumber));
        r.chequeDate = in.chequeDate;
        r.bankName = nonEmpty(trim(in.bankName));
    }
    r.notes = nonEmpty(trim(in.notes));
    r.receiptDate = in.receiptDate;
    r.createdAt = now;
    r.isSynced = false;
    r.tripId = tripId;
    r.linkedSaleIds = tickedIds;
    return r;
}

double remainingBalance(std::optional<double> computedBalance, const CustomerModel& customer, double amount) {
    // With no computed balance, a stored balance of 500 and an amount of 800 give -300.
    return computedBalance.value_or(customer.outstandingBalance) - amount;
}

}  // namespace tallyvo::receipt_rules

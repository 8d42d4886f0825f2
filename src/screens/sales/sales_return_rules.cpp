/*
 * Holds the rules of sales returns as functions without state or widgets: badge texts and tones,
 * text search, how much of each sale line may still come back, and the record to store. Quantities
 * travel as a list parallel to the sale's lines, and position i means the same line in lineLimits,
 * returnTotal and buildReturn. A list that is too short reads as 0 for the rest.
 */
#include "screens/sales/sales_return_rules.h"

#include <algorithm>
#include <tuple>

#include "models/enums.h"
#include "utils/return_limits.h"

namespace tallyvo::return_rules {

Badge reasonBadge(const std::string& r) {
    // Looked up before the tone is chosen, so a reason outside the four keys below still shows its
    // label, in grey.
    const std::string label = returnReasonLabel(r);
    if (r == "damaged") return {label, Tone::red};
    if (r == "wrong_item") return {label, Tone::orange};
    if (r == "quality") return {label, Tone::purple};
    if (r == "expired") return {label, Tone::brown};
    return {label, Tone::grey};
}

Badge refundBadge(const std::string& m) {
    if (m == "adjust_balance") return {"Balance Adjusted", Tone::blue};
    if (m == "cash") return {"Cash Refund", Tone::blue};
    if (m == "replacement") return {"Replacement", Tone::blue};
    return {m, Tone::blue};
}

bool canIncrease(std::int64_t quantity, std::int64_t limit) { return quantity < limit; }
bool canDecrease(std::int64_t quantity) { return quantity > 0; }

namespace {

// Lowers the field alone. The caller must pass text that is already lowered, or a capital letter
// in it would never match.
bool contains(const std::string& field, const std::string& lowered) {
    return read::asciiLower(field).find(lowered) != std::string::npos;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // A blank text has to leave here, since the length below needs a first and a last character.
    // For two spaces, "late" and one space, first is 2 and last is 5, so 5 - 2 + 1 = 4 characters
    // are kept.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::int64_t quantityAt(const std::vector<std::int64_t>& quantities, std::size_t i) {
    return i < quantities.size() ? quantities[i] : 0;
}

}  // namespace

std::vector<SalesReturnModel> searchReturns(const std::vector<SalesReturnModel>& returns, const std::string& text) {
    if (text.empty()) return returns;
    const std::string q = read::asciiLower(text);
    std::vector<SalesReturnModel> out;
    for (const auto& r : returns)
        if (contains(r.customerName, q) || contains(r.customerNameNepali, q) || contains(r.returnNumber, q) ||
            contains(r.originalInvoiceNumber, q))
            out.push_back(r);
    return out;
}

std::vector<SalesModel> searchSales(const std::vector<SalesModel>& sales, const std::string& text) {
    if (text.empty()) return sales;
    const std::string q = read::asciiLower(text);
    std::vector<SalesModel> out;
    for (const auto& s : sales)
        if (contains(s.invoiceNumber, q) || contains(s.customerName, q) || contains(s.customerNameNepali, q))
            out.push_back(s);
    return out;
}

std::vector<std::int64_t> lineLimits(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                                     const std::vector<std::int64_t>& quantities) {
    std::vector<std::int64_t> out;
    const auto& lines = sale.lineItems;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        std::int64_t left = returnLimit(sale, earlierReturns, l.productId, l.sellingUnit, l.conversionFactor);
        // Lines of the same product, unit and factor draw on one allowance. With 10 units left and
        // quantities 3 and 2 on two such lines, the limits are 10 - 2 = 8 and 10 - 3 = 7. A line's
        // own quantity is not taken off, because canIncrease compares that quantity with the
        // limit.
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (j != i && std::tie(lines[j].productId, lines[j].sellingUnit, lines[j].conversionFactor) ==
                              std::tie(l.productId, l.sellingUnit, l.conversionFactor))
                left -= quantityAt(quantities, j);
        // The other lines may already take more than is left, and a limit below 0 is reported as
        // 0.
        out.push_back(std::max<std::int64_t>(0, left));
    }
    return out;
}

double returnTotal(const SalesModel& sale, const std::vector<std::int64_t>& quantities) {
    double total = 0;
    // A quantity above 0 from quantityAt proves that i lies within the list, so quantities[i] can
    // be read directly.
    for (std::size_t i = 0; i < sale.lineItems.size(); ++i)
        if (quantityAt(quantities, i) > 0) total += static_cast<double>(quantities[i]) * sale.lineItems[i].unitPrice;
    return total;
}

SalesReturnModel buildReturn(const SalesModel& sale, const ReturnChoice& choice, const UserModel& user,
                             const std::string& id, const DateTime& now) {
    SalesReturnModel r;
    r.id = id;
    // The number comes from the same instant as returnDate and createdAt: 1700000000000 ms gives
    // "RET-1700000000000".
    r.returnNumber = "RET-" + std::to_string(now.toEpochMillis());
    r.originalSaleId = sale.id;
    r.originalInvoiceNumber = sale.invoiceNumber;
    r.returnDate = now;
    r.customerId = sale.customerId;
    r.customerName = sale.customerName;
    r.customerNameNepali = sale.customerNameNepali;
    r.salesmanId = sale.salesmanId;
    r.salesmanName = sale.salesmanName;
    for (std::size_t i = 0; i < sale.lineItems.size(); ++i) {
        const std::int64_t qty = quantityAt(choice.quantities, i);
        // Matches the test for quantities above 0 in returnTotal, so the lines kept here are the
        // ones that the total counts.
        if (qty < 1) continue;
        const auto& l = sale.lineItems[i];
        ReturnLineItem line;
        line.productId = l.productId;
        line.productName = l.productName;
        line.productNameNepali = l.productNameNepali;
        line.quantity = qty;
        line.unitPrice = l.unitPrice;
        // The price is the sale line's own: 3 units at 120.5 give 361.5.
        line.returnAmount = static_cast<double>(qty) * l.unitPrice;
        line.conversionFactor = l.conversionFactor;
        line.sellingUnit = l.sellingUnit;
        r.lineItems.push_back(line);
    }
    r.totalReturnAmount = returnTotal(sale, choice.quantities);
    r.returnReason = choice.reason;
    r.refundMethod = choice.refundMethod;
    const std::string notes = trimmed(choice.notes);
    // notes stays unset for blank text, so a reader can tell "no notes" by the optional alone.
    if (!notes.empty()) r.notes = notes;
    r.createdByUserId = user.id;
    r.createdByRole = std::string(enumName(user.role));
    r.createdAt = now;
    return r;
}

}  // namespace tallyvo::return_rules

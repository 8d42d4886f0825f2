/*
 * Builds a customer's ledger from his opening balance, sales, receipts and returns. Each document
 * becomes one or two rows with its amount as debit (he owes more) or credit (he owes less), and
 * buildCustomerLedger collects them and has them sorted and balanced. The row builders leave the
 * balance at 0, so a row means nothing as a balance until that last step has run.
 */
#include "utils/customer_ledger.h"
#include "utils/return_limits.h"

#include "models/enums.h"
#include "utils/formats.h"

namespace tallyvo {

std::string_view customerLedgerTypeLabel(CustomerLedgerType type) {
    switch (type) {
    case CustomerLedgerType::openingBalance: return "Opening Balance";
    case CustomerLedgerType::sale: return "Sales";
    case CustomerLedgerType::cashAtSale: return "Cash at Sale";
    case CustomerLedgerType::receipt: return "Receipts";
    case CustomerLedgerType::salesReturn: return "Returns";
    }
    // Reached only for a value outside the listed kinds.
    return "";
}

std::string saleItemsText(const SalesModel& sale) {
    std::string out;
    for (const auto& l : sale.lineItems) {
        if (!out.empty()) out += ", ";
        out += ledger::productLine(l.productName, l.productNameNepali, fmt::quantity(l.quantity));
    }
    return out;
}

std::string returnItemsText(const SalesReturnModel& ret) {
    std::string out;
    for (const auto& l : ret.lineItems) {
        if (!out.empty()) out += ", ";
        out += ledger::productLine(l.productName, l.productNameNepali, std::to_string(l.quantity));
    }
    return out;
}

std::string receiptReference(const std::string& receiptId) { return ledger::shortReference("RCP-", receiptId); }

std::optional<CustomerLedgerEntry> openingLedgerRow(const CustomerModel& customer) {
    const double opening = customer.openingBalance;
    if (opening == 0.0) return std::nullopt;
    // A negative opening balance is shown as a positive credit: -500 gives debit 0 and credit 500,
    // so neither column holds a negative amount.
    return CustomerLedgerEntry{customer.createdAt, CustomerLedgerType::openingBalance, "Opening Balance",
                               "Account opening balance", opening > 0 ? opening : 0.0, opening < 0 ? -opening : 0.0,
                               std::nullopt, "-", 0.0};
}

void addSaleLedgerRows(std::vector<CustomerLedgerEntry>& rows, const SalesModel& s) {
    // The braces fill the fields of Entry by position, debit before credit; swapping the two
    // numbers would still compile and turn the balance round.
    rows.push_back({s.saleDate, CustomerLedgerType::sale, s.invoiceNumber,
                    std::to_string(s.lineItems.size()) + " items \u2022 " + std::string(enumName(s.paymentStatus)),
                    s.totalAmount, 0.0, saleItemsText(s), s.salesmanName, 0.0});
    // The cash is a row of its own, not netted against the sale: a total of 1000 with 400 received
    // moves the balance up by 1000, then down to 600 above where it stood.
    if (s.cashReceived > 0)
        rows.push_back({s.saleDate, CustomerLedgerType::cashAtSale, s.invoiceNumber + " (Paid)", "Cash at Sale", 0.0,
                        s.cashReceived, std::nullopt, s.salesmanName, 0.0});
}

CustomerLedgerEntry receiptLedgerRow(const ReceiptModel& r) {
    return {r.receiptDate, CustomerLedgerType::receipt, receiptReference(r.id), r.paymentMode, 0.0, r.amount,
            std::nullopt, r.salesmanName, 0.0};
}

// Only a refund by "adjust_balance" credits the account. With another method the row is still
// listed with its items, but both amounts are 0 and the balance does not move.
CustomerLedgerEntry returnLedgerRow(const SalesReturnModel& r) {
    return {r.returnDate, CustomerLedgerType::salesReturn, r.returnNumber,
            std::to_string(r.lineItems.size()) + " items returned \u2022 " + returnReasonLabel(r.returnReason), 0.0,
            r.refundMethod == "adjust_balance" ? r.totalReturnAmount : 0.0, returnItemsText(r), r.salesmanName, 0.0};
}

std::vector<CustomerLedgerEntry> buildCustomerLedger(const CustomerModel& customer,
                                                     const std::vector<SalesModel>& sales,
                                                     const std::vector<ReceiptModel>& receipts,
                                                     const std::vector<SalesReturnModel>& returns) {
    std::vector<CustomerLedgerEntry> rows;
    // The most rows there can be: one opening row, two for each sale and one for each receipt and
    // return.
    rows.reserve(1 + 2 * sales.size() + receipts.size() + returns.size());
    // Added first, so it leads the rows of the same moment; a document dated before the customer's
    // createdAt still sorts ahead of it.
    if (auto opening = openingLedgerRow(customer)) rows.push_back(std::move(*opening));
    for (const auto& s : sales) addSaleLedgerRows(rows, s);
    for (const auto& r : receipts) rows.push_back(receiptLedgerRow(r));
    for (const auto& r : returns) rows.push_back(returnLedgerRow(r));
    // Must come after all rows are added, since a row added later would be out of order and carry
    // no balance.
    ledger::orderAndBalance(rows);
    return rows;
}

}  // namespace tallyvo

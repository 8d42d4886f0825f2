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

std::vector<CustomerLedgerEntry> buildCustomerLedger(const CustomerModel& customer,
                                                     const std::vector<SalesModel>& sales,
                                                     const std::vector<ReceiptModel>& receipts,
                                                     const std::vector<SalesReturnModel>& returns) {
    using T = CustomerLedgerType;
    std::vector<CustomerLedgerEntry> rows;
    rows.reserve(1 + 2 * sales.size() + receipts.size() + returns.size());
    const double opening = customer.openingBalance;
    if (opening != 0.0)
        rows.push_back({customer.createdAt, T::openingBalance, "Opening Balance", "Account opening balance",
                        opening > 0 ? opening : 0.0, opening < 0 ? -opening : 0.0, std::nullopt, "-", 0.0});
    for (const auto& s : sales) {
        rows.push_back({s.saleDate, T::sale, s.invoiceNumber,
                        std::to_string(s.lineItems.size()) + " items \u2022 " + std::string(enumName(s.paymentStatus)),
                        s.totalAmount, 0.0, saleItemsText(s), s.salesmanName, 0.0});
        if (s.cashReceived > 0)
            rows.push_back({s.saleDate, T::cashAtSale, s.invoiceNumber + " (Paid)", "Cash at Sale", 0.0,
                            s.cashReceived, std::nullopt, s.salesmanName, 0.0});
    }
    for (const auto& r : receipts)
        rows.push_back({r.receiptDate, T::receipt, receiptReference(r.id), r.paymentMode, 0.0, r.amount, std::nullopt,
                        r.salesmanName, 0.0});
    for (const auto& r : returns)
        rows.push_back({r.returnDate, T::salesReturn, r.returnNumber,
                        std::to_string(r.lineItems.size()) + " items returned \u2022 " + returnReasonLabel(r.returnReason), 0.0,
                        r.refundMethod == "adjust_balance" ? r.totalReturnAmount : 0.0, returnItemsText(r),
                        r.salesmanName, 0.0});
    ledger::orderAndBalance(rows);
    return rows;
}

}  // namespace tallyvo

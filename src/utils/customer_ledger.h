#pragma once
// A customer's ledger: the opening balance, every sale and the cash taken at
// it, every receipt and every sales return, as rows of the shared account
// ledger (utils/account_ledger.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "utils/account_ledger.h"

namespace tallyvo {

// In the order of the kind drop-down.
enum class CustomerLedgerType { openingBalance, sale, cashAtSale, receipt, salesReturn };
inline constexpr CustomerLedgerType kCustomerLedgerTypes[] = {
    CustomerLedgerType::openingBalance, CustomerLedgerType::sale, CustomerLedgerType::cashAtSale,
    CustomerLedgerType::receipt, CustomerLedgerType::salesReturn};

using CustomerLedgerEntry = ledger::Entry<CustomerLedgerType>;
using CustomerLedgerFilter = ledger::Filter<CustomerLedgerType>;

// "Opening Balance", "Sales", "Cash at Sale", "Receipts", "Returns".
std::string_view customerLedgerTypeLabel(CustomerLedgerType type);

// "Rice/चामल ×2.0, Oil ×1.5": a sale's lines with their quantities.
std::string saleItemsText(const SalesModel& sale);
// The same for a return, quantities whole ("Rice ×2").
std::string returnItemsText(const SalesReturnModel& ret);
// "RCP-" and the first 8 characters of the receipt's id.
std::string receiptReference(const std::string& receiptId);

// One record's rows, as the ledger shows them (balance 0 until placed): the
// opening row (none for an opening balance of 0), a sale and the cash taken
// at it, a receipt, a return (credit only when credited to the balance).
std::optional<CustomerLedgerEntry> openingLedgerRow(const CustomerModel& customer);
void addSaleLedgerRows(std::vector<CustomerLedgerEntry>& rows, const SalesModel& sale);
CustomerLedgerEntry receiptLedgerRow(const ReceiptModel& receipt);
CustomerLedgerEntry returnLedgerRow(const SalesReturnModel& salesReturn);

// The whole ledger, oldest first with running balances. The records are the
// customer's own (the caller narrows them); sales are taken in the order
// given, each followed by its cash row.
std::vector<CustomerLedgerEntry> buildCustomerLedger(const CustomerModel& customer,
                                                     const std::vector<SalesModel>& sales,
                                                     const std::vector<ReceiptModel>& receipts,
                                                     const std::vector<SalesReturnModel>& returns);

}  // namespace tallyvo

#pragma once
// What is still owed per customer and per credit sale, read from the running
// figures the postings keep (services/sale_settlement.h) by indexed queries:
// the business's customers and its sales with something still owed, never
// its whole history. A customer whose figures are not kept yet is settled
// from his own records.

#include <optional>
#include <string>
#include <vector>

#include "models/receipt_model.h"
#include "services/firestore_service.h"
#include "utils/receivables.h"

namespace tallyvo {

// `salesmanId`: also the customers he sold to (`soldTo`). Many customers
// without the figures are settled and stored first (`settleFirst`, where
// the session may write them), else read from their records.
receivables::OpenBook readOpenBook(const FirestoreService& fs,
                                   const std::optional<std::string>& salesmanId = std::nullopt,
                                   bool settleFirst = true);

// The office's figures of what is owed: each customer's open sales'
// "owedAmount" by age bucket at `now` and how many there are, with his
// "openingOwed"; never a sale decoded. The three buckets of the last 90
// days are summed by the database (grouped by customer over the credit and
// partly paid sales of a date range); the oldest is his running total
// ("salesOwed", "openSales") less those, so no older sale is read.
// Customers without the figures (when few, or many whose settling fails)
// and recent sales of customers without a record are settled from their
// records, as readOpenBook settles them.
receivables::OwedSummary readOwedSummary(const FirestoreService& fs, const DateTime& now, bool settleFirst = true);
// These customers' open books (their open sales and opening balance still
// owed), read when their invoices are shown.
receivables::OpenBook readOwedBook(const FirestoreService& fs, const std::vector<std::string>& customerIds);

// One customer's open account from the running figures: his sales with
// something still owed (an indexed query of his sales by "owedAmount"),
// oldest first, with what is left of his opening balance and his credit.
// None when his figures are not kept yet (his records then tell).
struct OpenAccount {
    std::vector<receivables::OwedSale> sales;
    double openingOwed = 0.0;
    double creditLeft = 0.0;
};
std::optional<OpenAccount> readOpenAccount(const FirestoreService& fs, const std::string& customerId);
// Of the device's records waiting to be pushed, those the books do not hold
// yet (a write that landed after its wait counts in the figures already).
std::vector<SalesModel> notYetInBooks(const FirestoreService& fs, std::vector<SalesModel> pending);
std::vector<ReceiptModel> notYetInBooks(const FirestoreService& fs, std::vector<ReceiptModel> pending);

}  // namespace tallyvo

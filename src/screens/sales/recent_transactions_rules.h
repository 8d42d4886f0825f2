#pragma once
// The recent-transactions feed: each record kind mapped to one entry,
// newest first, with the chip counts and the shown total.

#include <cstdint>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "services/feed_by_page.h"

namespace tallyvo::feed {

enum class Tone { green, orange, red, blue, purple, teal, grey };

struct TransactionItem {
    std::string type;  // "Sale", "Purchase", "Receipt", "Expense"
    std::string title;
    std::string subtitle;
    double amount = 0;  // as stored, no sign
    DateTime date;
    Tone color = Tone::grey;
    std::string status;  // empty: no badge
    std::string byLine;
};

TransactionItem fromSale(const SalesModel& sale);
TransactionItem fromPurchase(const PurchaseModel& purchase);
TransactionItem fromReceipt(const ReceiptModel& receipt);
TransactionItem fromExpense(const ExpenseModel& expense);

TransactionItem fromRecord(const FeedRecord& record);

// The kinds a chip shows: all four for "All".
std::vector<FeedKind> kindsOf(const std::string& filter);
// A chip's count and the summary's total, from the database's figures.
std::int64_t countOf(const FeedTotals& totals, const std::string& filter);
double totalOf(const FeedTotals& totals, const std::string& filter);

// All four kinds, newest first; equal times keep sales, purchases, receipts,
// expenses in that order.
std::vector<TransactionItem> buildFeed(const std::vector<SalesModel>& sales,
                                       const std::vector<PurchaseModel>& purchases,
                                       const std::vector<ReceiptModel>& receipts,
                                       const std::vector<ExpenseModel>& expenses);

// The badge colour of a status, looked up in capitals.
Tone statusTone(const std::string& status);
// The kind's chip and card colour; "All" is grey.
Tone typeTone(const std::string& type);
// Entries of the kind; every entry for "All".
std::vector<TransactionItem> shown(const std::vector<TransactionItem>& feed, const std::string& filter);
std::size_t countByType(const std::vector<TransactionItem>& feed, const std::string& filter);
// Adds the amounts as they are, whatever their kind.
double total(const std::vector<TransactionItem>& items);

}  // namespace tallyvo::feed

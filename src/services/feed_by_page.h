#pragma once
// The owner's feed of sales, purchases, receipts and expenses read a page at
// a time: each kind is read by its own date, newest first, and the kinds are
// merged as pages are asked for, so the feed's first page costs a page of
// each kind, never the firm's history. Its counts and sums come from the
// database's aggregation.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "models/expense_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "services/dated_pages.h"

namespace tallyvo {

class FirestoreService;

// In the feed's order for records of the same instant.
enum class FeedKind { sale = 0, purchase = 1, receipt = 2, expense = 3 };

using FeedRecord = std::variant<SalesModel, PurchaseModel, ReceiptModel, ExpenseModel>;

struct FeedTotals {
    std::array<std::int64_t, 4> counts{};  // by FeedKind
    std::array<double, 4> sums{};          // the amounts as stored
};

// Each kind's count and summed amount; purchases that cannot be read count
// as none (logged), the other kinds raise.
FeedTotals getFeedTotals(const FirestoreService& fs);

// One pass down the feed of the given kinds. Not for two threads at once.
class FeedPages {
public:
    explicit FeedPages(std::vector<FeedKind> kinds);

    // The next `size` (at least 1) records, newest first; equal instants
    // keep the kinds' order. Purchases that cannot be read are left out
    // (logged); the other kinds raise.
    std::vector<FeedRecord> next(const FirestoreService& fs, int size);
    bool done() const;

private:
    struct Source {
        FeedKind kind;
        std::deque<FeedRecord> buffered;
        std::optional<DateCursor> cursor;
        bool exhausted = false;
    };
    void refill(const FirestoreService& fs, Source& source, int size);

    std::vector<Source> sources_;
};

}  // namespace tallyvo

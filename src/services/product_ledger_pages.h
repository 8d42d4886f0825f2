#pragma once
// One product's stock ledger read a page at a time, newest first, with the
// header's lifetime figures summed where the lines are stored: opening the
// profile of a product sold for years costs one page, not the firm's sales.
//
// Where the business keeps its product lines (productLinesKept), the sale
// lines are paged by date on (business, productId, kind, date), counted
// there, and summed by the product's sold figures; its bill lines, approved stock
// adjustments and returns are few and read whole. The running balance is
// worked back from the newest: the opening stock plus every movement in,
// less every movement out. Without kept lines the ledger is built as
// before, from every record, and handed out in the same pages.

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "models/product_model.h"
#include "services/dated_pages.h"
#include "services/firestore_service.h"
#include "utils/product_ledger.h"

namespace tallyvo {

class ProductLedgerPages {
public:
    // Reads the product again (`held` stands when it is gone), the
    // figures and nothing of the ledger's rows yet. Throws as a read fails.
    ProductLedgerPages(FirestoreService& fs, const ProductModel& held);

    // The product as read, and whether the read found it.
    const ProductModel& product() const { return product_; }
    bool productFound() const { return found_; }
    // The lifetime figures (entries left empty) and the ledger's length,
    // the opening row counted.
    const product_ledger::Ledger& figures() const { return figures_; }
    std::size_t entryCount() const { return count_; }

    // The next `size` rows (at least 1), newest first, the opening row
    // ending the last page.
    std::vector<product_ledger::Entry> next(int size);
    bool done() const { return done_; }

private:
    void openKept();
    void openWhole();
    void readSaleLines(int size);

    FirestoreService& fs_;
    ProductModel product_;
    bool found_ = false;
    bool kept_ = false;
    product_ledger::Ledger figures_;
    std::size_t count_ = 0;
    bool done_ = false;

    // Without kept lines: every row, handed out from `handed_`.
    std::vector<product_ledger::Entry> whole_;
    std::size_t handed_ = 0;

    // With them: bill lines, adjustments and returns, newest first; the
    // sale lines read so far and where the next page starts.
    std::vector<product_ledger::Entry> others_;
    std::size_t otherAt_ = 0;
    std::deque<product_ledger::Entry> sales_;
    std::optional<DateCursor> saleCursor_;
    bool salesDone_ = false;
    std::int64_t balance_ = 0;  // after the next row to hand out
    product_ledger::Entry opening_;
};

}  // namespace tallyvo

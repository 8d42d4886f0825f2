/*
 * Merges up to four collections, each paged by its own date field, into one newest-first feed, and
 * totals the same kinds. sourceOf gives both halves a kind's collection and fields. FeedPages
 * keeps a buffer and a cursor per kind between calls: next() compares the front records, moves the
 * newest out and has refill() read more when a buffer runs empty. getFeedTotals shares no state
 * with the paging; it tries the kept day figures, then the kept months for sales, and sums records
 * for what is left.
 */
#include "services/feed_by_page.h"

#include "services/day_figures.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

struct KindSource {
    const char* collection;
    const char* dateField;
    const char* amountField;
};

KindSource sourceOf(FeedKind kind) {
    switch (kind) {
    case FeedKind::sale: return {"sales", "saleDate", "totalAmount"};
    case FeedKind::purchase: return {"purchases", "date", "totalAmount"};
    case FeedKind::receipt: return {"receipts", "receiptDate", "amount"};
    case FeedKind::expense: break;
    }
    return {"expenses", "date", "amount"};
}

// The reference points into the record itself, so it holds only until that record is moved out or
// dropped from its buffer.
const DateTime& dateOf(const FeedRecord& r) {
    return std::visit(
        [](const auto& m) -> const DateTime& {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, SalesModel>) return m.saleDate;
            else if constexpr (std::is_same_v<M, ReceiptModel>) return m.receiptDate;
            else return m.date;
        },
        r);
}

FeedRecord recordFor(FeedKind kind, const DocumentSnapshot& d) {
    switch (kind) {
    case FeedKind::sale: return recordOf<SalesModel>(d);
    case FeedKind::purchase: return recordOf<PurchaseModel>(d);
    case FeedKind::receipt: return recordOf<ReceiptModel>(d);
    case FeedKind::expense: break;
    }
    return recordOf<ExpenseModel>(d);
}

}  // namespace

FeedTotals getFeedTotals(const FirestoreService& fs) {
    FeedTotals totals;
    // Each kind's count and sum from the kept day figures, summed where they
    // are stored: summing the records would touch the firm's whole history.
    if (const auto kept = day_figures::readAllDaysSummed(fs)) {
        // The order must follow FeedKind's numbers (sale 0, purchase 1, receipt 2, expense 3),
        // because the loop below fills the same arrays by kind. Purchases use the gross figure to
        // agree with the stored "totalAmount" summed there.
        totals.counts = {kept->salesCount, kept->purchaseCount, kept->receiptCount, kept->expenseCount};
        totals.sums = {kept->sales, kept->grossPurchases, kept->receipts, kept->expenses};
        return totals;
    }
    // Books kept before the receipts were: the sales from the kept months.
    std::optional<day_figures::Sums> keptSales;
    if (const auto months = day_figures::readMonths(fs)) {
        keptSales.emplace();
        for (const auto& [month, sums] : *months) *keptSales += sums;
    }
    for (FeedKind kind : {FeedKind::sale, FeedKind::purchase, FeedKind::receipt, FeedKind::expense}) {
        const KindSource s = sourceOf(kind);
        const auto i = static_cast<std::size_t>(kind);
        if (kind == FeedKind::sale && keptSales) {
            totals.counts[i] = keptSales->salesCount;
            totals.sums[i] = keptSales->sales;
            continue;
        }
        try {
            const auto groups = businessScoped(fs, s.collection).aggregate({{s.amountField}, std::nullopt});
            totals.counts[i] = groups.empty() ? 0 : groups.front().count;
            totals.sums[i] = totalOf(groups, 0);
        } catch (const std::exception& e) {
            if (kind != FeedKind::purchase) throw;
            logLine(std::string("Error getting purchases: ") + e.what());
        }
    }
    return totals;
}

FeedPages::FeedPages(std::vector<FeedKind> kinds) {
    // unique drops only neighbouring duplicates, so the sort has to come first; the sorted order
    // also settles equal dates in next().
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    for (FeedKind k : kinds) sources_.push_back(Source{k, {}, std::nullopt, false});
}

bool FeedPages::done() const {
    // A kind with an empty buffer may still have unread pages, so a new FeedPages is not done
    // before its first read, while one given no kinds is done at once.
    for (const auto& s : sources_)
        if (!s.exhausted || !s.buffered.empty()) return false;
    return true;
}

void FeedPages::refill(const FirestoreService& fs, Source& source, int size) {
    const KindSource s = sourceOf(source.kind);
    DocPage page;
    try {
        page = pageByDate(businessScoped(fs, s.collection), s.dateField, source.cursor, size);
    } catch (const std::exception& e) {
        if (source.kind != FeedKind::purchase) throw;
        // The feed goes on without purchases, as a whole read would.
        logLine(std::string("Error getting purchases: ") + e.what());
        // Purchases stay out for the rest of this pass; otherwise next() would try the failed read
        // again for each record it picks.
        source.exhausted = true;
        return;
    }
    for (const auto& d : page.docs) source.buffered.push_back(recordFor(source.kind, d));
    source.cursor = std::move(page.next);
    // No cursor means this was the last page, but its records still wait in the buffer, which is
    // why done() checks both.
    source.exhausted = !source.cursor.has_value();
}

std::vector<FeedRecord> FeedPages::next(const FirestoreService& fs, int size) {
    if (size < 1) throw std::invalid_argument("a page holds at least one record");
    std::vector<FeedRecord> out;
    out.reserve(static_cast<std::size_t>(size));
    // With size 2, sales of 5 and 3 March and an expense of 4 March, the first round takes the
    // sale of the 5th and the second the expense; the sale of the 3rd stays buffered for the next
    // call.
    while (out.size() < static_cast<std::size_t>(size)) {
        // Every kind shows its next record before the newest of them is taken.
        Source* newest = nullptr;
        for (auto& s : sources_) {
            if (s.buffered.empty() && !s.exhausted) refill(fs, s, size);
            if (s.buffered.empty()) continue;
            // Sources are kept in the kinds' order: a later one wins only when newer.
            if (newest == nullptr || dateOf(newest->buffered.front()) < dateOf(s.buffered.front())) newest = &s;
        }
        if (newest == nullptr) break;
        out.push_back(std::move(newest->buffered.front()));
        newest->buffered.pop_front();
    }
    return out;
}

}  // namespace tallyvo

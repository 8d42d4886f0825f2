/*
 * Turns sales, purchases, receipts and expenses into one uniform entry that a card can show, and
 * works out the figures and colours that go with it. Records read page by page come through
 * fromRecord, while buildFeed merges four whole lists and sorts them. Filters are plain strings:
 * kindsOf maps one to record kinds for the figures in FeedTotals, whereas shown and countByType
 * compare it with the type text of entries already built. So the type texts set by the mapping
 * functions must stay equal to the filter names.
 */
#include "screens/sales/recent_transactions_rules.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <variant>

#include "utils/debt_settlement.h"

namespace tallyvo::feed {

namespace {

// An empty second name leaves the first alone, so no dangling " / " appears.
std::string withNepali(const std::string& name, const std::string& nepali) {
    return nepali.empty() ? name : name + " / " + nepali;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// the bytes of non-ASCII text can be.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TransactionItem fromSale(const SalesModel& s) {
    TransactionItem t;
    t.type = "Sale";
    // The test is on customerName alone, so a sale with only a Nepali name is still titled
    // "Walk-in".
    t.title = s.customerName.empty() ? "Walk-in" : withNepali(s.customerName, s.customerNameNepali);
    // Counts lines, not quantities: one line of 12 pieces reads "1 items".
    t.subtitle = s.invoiceNumber + " \u2022 " + std::to_string(s.lineItems.size()) + " items";
    t.amount = s.totalAmount;
    t.date = s.saleDate;
    t.color = Tone::green;
    t.status = settlement::statusLabel(s);
    t.byLine = "By " + s.salesmanName;
    return t;
}

TransactionItem fromPurchase(const PurchaseModel& p) {
    TransactionItem t;
    t.type = "Purchase";
    t.title = p.supplierName;
    t.subtitle = std::to_string(p.items.size()) + " items";
    t.amount = p.totalAmount;
    t.date = p.date;
    t.color = Tone::blue;
    // The order of the tests matters. With a total of 500, paying 500 or 600 gives PAID, 200 gives
    // PARTIAL and 0 gives UNPAID; a purchase with total 0 and nothing paid is PAID, since the
    // first test already holds.
    t.status = p.paidAmount >= p.totalAmount ? "PAID" : p.paidAmount > 0 ? "PARTIAL" : "UNPAID";
    t.byLine = p.paymentMethod;
    return t;
}

TransactionItem fromReceipt(const ReceiptModel& r) {
    TransactionItem t;
    t.type = "Receipt";
    t.title = withNepali(r.customerName, r.customerNameNepali);
    t.subtitle = r.paymentMode + " payment";
    t.amount = r.amount;
    t.date = r.receiptDate;
    t.color = Tone::teal;
    // The badge carries the payment mode in capitals, while the subtitle keeps it as stored.
    t.status = upper(r.paymentMode);
    t.byLine = "Collected by " + r.salesmanName;
    return t;
}

// Leaves status empty, so an expense shows no badge.
TransactionItem fromExpense(const ExpenseModel& e) {
    TransactionItem t;
    t.type = "Expense";
    t.title = e.title;
    t.subtitle = e.category;
    t.amount = e.amount;
    t.date = e.date;
    t.color = Tone::red;
    t.byLine = "By " + e.userName;
    return t;
}

// The type of the held record picks the mapping at compile time. The last branch takes whatever is
// not one of the first three, so a kind added to FeedRecord needs its own branch here.
TransactionItem fromRecord(const FeedRecord& record) {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, SalesModel>) return fromSale(m);
            else if constexpr (std::is_same_v<M, PurchaseModel>) return fromPurchase(m);
            else if constexpr (std::is_same_v<M, ReceiptModel>) return fromReceipt(m);
            else return fromExpense(m);
        },
        record);
}

// Matching is exact, capitals included. An unknown filter gives no kinds, which makes countOf and
// totalOf return 0.
std::vector<FeedKind> kindsOf(const std::string& filter) {
    if (filter == "Sale") return {FeedKind::sale};
    if (filter == "Purchase") return {FeedKind::purchase};
    if (filter == "Receipt") return {FeedKind::receipt};
    if (filter == "Expense") return {FeedKind::expense};
    if (filter == "All") return {FeedKind::sale, FeedKind::purchase, FeedKind::receipt, FeedKind::expense};
    return {};
}

std::int64_t countOf(const FeedTotals& totals, const std::string& filter) {
    std::int64_t n = 0;
    // The enum value is the index, so the order of FeedKind and that of the arrays in FeedTotals
    // must agree.
    for (FeedKind k : kindsOf(filter)) n += totals.counts[static_cast<std::size_t>(k)];
    return n;
}

double totalOf(const FeedTotals& totals, const std::string& filter) {
    double sum = 0;
    for (FeedKind k : kindsOf(filter)) sum += totals.sums[static_cast<std::size_t>(k)];
    return sum;
}

std::vector<TransactionItem> buildFeed(const std::vector<SalesModel>& sales,
                                       const std::vector<PurchaseModel>& purchases,
                                       const std::vector<ReceiptModel>& receipts,
                                       const std::vector<ExpenseModel>& expenses) {
    std::vector<TransactionItem> feed;
    feed.reserve(sales.size() + purchases.size() + receipts.size() + expenses.size());
    for (const auto& s : sales) feed.push_back(fromSale(s));
    for (const auto& p : purchases) feed.push_back(fromPurchase(p));
    for (const auto& r : receipts) feed.push_back(fromReceipt(r));
    for (const auto& e : expenses) feed.push_back(fromExpense(e));
    // The operands are swapped to put the newest first. The sort must be stable, since entries
    // with equal dates keep the order in which the loops above added them.
    std::stable_sort(feed.begin(), feed.end(), [](const auto& a, const auto& b) { return b.date < a.date; });
    return feed;
}

// Capitals are applied first, so "Cash" and "CASH" both give green; a status not listed, the empty
// one included, gives grey.
Tone statusTone(const std::string& status) {
    const std::string s = upper(status);
    if (s == "PAID" || s == "CASH") return Tone::green;
    if (s == "PARTIAL") return Tone::orange;
    if (s == "CREDIT" || s == "UNPAID") return Tone::red;
    if (s == "BANK") return Tone::blue;
    if (s == "CHEQUE") return Tone::purple;
    return Tone::grey;
}

Tone typeTone(const std::string& type) {
    if (type == "Sale") return Tone::green;
    if (type == "Purchase") return Tone::blue;
    if (type == "Receipt") return Tone::teal;
    if (type == "Expense") return Tone::red;
    return Tone::grey;
}

// Keeps the order of the feed, so a sorted feed stays sorted; an unknown filter gives an empty
// list.
std::vector<TransactionItem> shown(const std::vector<TransactionItem>& feed, const std::string& filter) {
    if (filter == "All") return feed;
    std::vector<TransactionItem> out;
    std::copy_if(feed.begin(), feed.end(), std::back_inserter(out), [&](const auto& t) { return t.type == filter; });
    return out;
}

std::size_t countByType(const std::vector<TransactionItem>& feed, const std::string& filter) {
    if (filter == "All") return feed.size();
    return static_cast<std::size_t>(
        std::count_if(feed.begin(), feed.end(), [&](const auto& t) { return t.type == filter; }));
}

// A sale of 500 and an expense of 200 give 700, not 300.
double total(const std::vector<TransactionItem>& items) {
    double sum = 0;
    for (const auto& t : items) sum += t.amount;
    return sum;
}

}  // namespace tallyvo::feed

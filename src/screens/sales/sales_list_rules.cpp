/*
 * Picks, orders and totals sales held in memory, and works out the figures and text shown for
 * them. The functions keep no state and change only the vectors handed to them, so results depend
 * on the arguments alone. Cached and merged lists both pass through the same newest-first sort,
 * which keeps their order comparable. Profit builds up from line to sale to summary, so the cost
 * fallback for a single line reaches every total.
 */
#include "screens/sales/sales_list_rules.h"

#include <algorithm>
#include <unordered_set>

#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo::sales_list {

DateTime rangeEndBound(const DateTime& end) { return end.addDays(1); }

bool inRange(const SalesModel& sale, const DateTime& start, const DateTime& end) {
    return !(sale.saleDate < start) && !(rangeEndBound(end) < sale.saleDate);
}

void sortNewestFirst(std::vector<SalesModel>& sales) {
    // The swapped operands give descending dates, and the stable sort keeps equal dates from
    // changing places between refreshes.
    std::stable_sort(sales.begin(), sales.end(),
                     [](const SalesModel& a, const SalesModel& b) { return b.saleDate < a.saleDate; });
}

std::vector<SalesModel> cachedSalesOf(const std::vector<SalesModel>& cached, const std::string& salesmanId,
                                      const DateTime& start, const DateTime& end) {
    std::vector<SalesModel> out;
    for (const auto& s : cached)
        if (s.salesmanId == salesmanId && inRange(s, start, end)) out.push_back(s);
    sortNewestFirst(out);
    return out;
}

std::vector<SalesModel> mergeCloudRefresh(std::vector<SalesModel> cloud, const std::vector<SalesModel>& cached) {
    std::unordered_set<std::string> held;
    held.reserve(cloud.size());
    // Ids are gathered before anything is appended, so a sale in both lists keeps its cloud copy:
    // cloud A, B with cached B, C gives A, B, C before sorting.
    for (const auto& s : cloud) held.insert(s.id);
    for (const auto& s : cached)
        if (!held.count(s.id)) cloud.push_back(s);
    sortNewestFirst(cloud);
    return cloud;
}

bool sameSales(const std::vector<SalesModel>& a, const std::vector<SalesModel>& b) {
    // Passing both end iterators makes lists of different lengths unequal instead of reading past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SalesModel& x, const SalesModel& y) {
        return x.id == y.id && x.updatedAt == y.updatedAt;
    });
}

std::vector<SalesModel> applyFilters(const std::vector<SalesModel>& sales, const Filters& filters) {
    std::vector<SalesModel> out;
    for (const auto& s : sales) {
        if (filters.salesmanId && s.salesmanId != *filters.salesmanId) continue;
        if (filters.customerId && s.customerId != *filters.customerId) continue;
        if (filters.status && s.paymentStatus != *filters.status) continue;
        out.push_back(s);
    }
    return out;
}

bool wantsNextPage(std::size_t read, std::size_t cardsWanted, std::size_t page, bool more) {
    // With 20 cards wanted and a page of 20, 39 read asks for more and 40 does not.
    return more && read < cardsWanted + page;
}

std::size_t liveWindow(std::size_t read, std::size_t page) {
    // Rounds up: with a page of 20, 0 read gives 20 and 41 gives 60. The page must not be 0, as it
    // is the divisor.
    return std::max<std::size_t>(1, (read + page - 1) / page) * page;
}

double lineProfit(const SalesLineItem& line, const ProductMap& products) {
    if (line.costPrice > 0) return sale_draft::lineProfit(line);
    const auto product = products.find(line.productId);
    // With no known cost the line adds nothing, rather than counting its whole price as profit.
    if (product == products.end()) return 0;
    // The fallback cost goes into a copy, leaving the sale's own line unchanged.
    SalesLineItem costed = line;
    costed.costPrice = product->second.purchasePrice;
    return sale_draft::lineProfit(costed);
}

double saleProfit(const SalesModel& sale, const ProductMap& products) {
    double profit = 0;
    for (const auto& l : sale.lineItems) profit += lineProfit(l, products);
    return profit;
}

double profitMargin(const SalesModel& sale, const ProductMap& products) {
    return sale.totalAmount != 0 ? saleProfit(sale, products) / sale.totalAmount * 100 : 0;
}

Summary summarize(const std::vector<SalesModel>& sales, const ProductMap& products) {
    Summary s;
    for (const auto& sale : sales) {
        s.total += sale.totalAmount;
        s.cash += sale.cashReceived;
        s.credit += sale.creditAmount;
        s.profit += saleProfit(sale, products);
        ++s.count;
    }
    return s;
}

std::string productSummary(const SalesModel& sale) {
    // This return must come first, since front() needs at least one line.
    if (sale.lineItems.empty()) return "-";
    const auto& first = sale.lineItems.front();
    std::string text = first.productName;
    if (!first.productNameNepali.empty()) text += " / " + first.productNameNepali;
    text += " x" + fmt::quantity(first.quantity);
    if (sale.lineItems.size() > 1) text += " + " + std::to_string(sale.lineItems.size() - 1) + " items";
    return text;
}

}  // namespace tallyvo::sales_list

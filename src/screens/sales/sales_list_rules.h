#pragma once
// What the sales list computes: the range test, the filters, the summary
// and the texts of a sale card. Plain C++, tested without widgets.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/product_model.h"
#include "models/sales_model.h"

namespace tallyvo::sales_list {

// The range's end bound: a range picked by days takes in its whole last day.
DateTime rangeEndBound(const DateTime& end);
bool inRange(const SalesModel& sale, const DateTime& start, const DateTime& end);

struct Filters {
    std::optional<std::string> salesmanId;
    std::optional<std::string> customerId;
    std::optional<PaymentStatus> status;
    // The filter button's dot; the date range does not count.
    bool any() const { return salesmanId || customerId || status; }
};
// Newest sale date first; equal dates keep their order.
void sortNewestFirst(std::vector<SalesModel>& sales);
// A salesman's sales of the range from the device cache, newest first.
std::vector<SalesModel> cachedSalesOf(const std::vector<SalesModel>& cached, const std::string& salesmanId,
                                      const DateTime& start, const DateTime& end);
// The cloud's list for a salesman's refresh, keeping his cached sales that
// the cloud does not hold yet (not pushed), matched by id; newest first.
std::vector<SalesModel> mergeCloudRefresh(std::vector<SalesModel> cloud, const std::vector<SalesModel>& cached);

// Whether a live delivery holds the list already shown: the same sales, in
// the same order, none changed since (by its update time).
bool sameSales(const std::vector<SalesModel>& a, const std::vector<SalesModel>& b);

std::vector<SalesModel> applyFilters(const std::vector<SalesModel>& sales, const Filters& filters);

// The office list reads its sales a page at a time, staying a page ahead of
// the cards shown, and follows the newest of them live.
// Whether to read another page: the range holds more and fewer than a page
// lies read beyond the cards wanted.
bool wantsNextPage(std::size_t read, std::size_t cardsWanted, std::size_t page, bool more);
// How many of the newest sales the live list follows: those read, in whole
// pages (at least one), so a range read to its end still takes in new sales.
std::size_t liveWindow(std::size_t read, std::size_t page);

using ProductMap = std::map<std::string, ProductModel>;

// Line profit with the cost per base unit times the factor and the discount
// taken off; a line without a cost falls back to its product's purchase price.
double lineProfit(const SalesLineItem& line, const ProductMap& products);
double saleProfit(const SalesModel& sale, const ProductMap& products);
// Profit / total x 100; 0 for a total of 0.
double profitMargin(const SalesModel& sale, const ProductMap& products);

struct Summary {
    double total = 0;
    double cash = 0;
    double credit = 0;
    double profit = 0;
    std::int64_t count = 0;
};
Summary summarize(const std::vector<SalesModel>& sales, const ProductMap& products);

// "Rice x2.0 + 3 items"; "-" for a sale without lines.
std::string productSummary(const SalesModel& sale);

}  // namespace tallyvo::sales_list

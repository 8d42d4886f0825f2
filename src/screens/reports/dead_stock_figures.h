#pragma once
// The dead stock report over the products and sales kept on the device:
// per product the whole days since its last sale, its status by those days,
// the quantity sold and the value of its stock; the count per status and the
// value at risk; and the list the chips, search and sort menu pick from it.
// Plain functions; the screen only draws them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/date_time.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::dead_stock {

enum class StockStatus { active, slowMoving, deadStock, critical, neverSold };
inline constexpr std::size_t kStatusCount = 5;

struct Item {
    ProductModel product;
    std::optional<DateTime> lastSaleDate;
    std::int64_t daysSinceSale = -1;  // whole days, -1 when never sold
    double totalSold = 0.0;           // base units sold, less those returned
    StockStatus status = StockStatus::neverSold;
    double stockValue = 0.0;          // (godown + van) x purchase price
};

struct Report {
    std::vector<Item> items;  // every product, most days since a sale first
    std::array<int, kStatusCount> counts{};  // by StockStatus
    double valueAtRisk = 0.0;  // dead stock, critical and never sold
    bool figuresKept = true;   // false: read by the pass, the figures yet to be worked out
    int count(StockStatus s) const { return counts[static_cast<std::size_t>(s)]; }
    // "<n> items need attention": dead stock, critical and never sold.
    int needAttention() const;
};

// d <= 30 active, 31-60 slow moving, 61-90 dead stock, above 90 critical.
StockStatus statusForDays(std::int64_t days);
// Returns take their base units back off what was sold (a return changes no
// last sale date).
Report process(const std::vector<ProductModel>& products, const std::vector<SalesModel>& sales,
               const DateTime& now, const std::vector<SalesReturnModel>& returns = {});
// What a product's sale lines tell: its latest sale date and the summed
// base units.
struct Sold {
    DateTime lastSale{};
    double total = 0.0;
};
// The same report from what each product sold (a product without an entry
// was never sold).
Report process(const std::vector<ProductModel>& products, const std::unordered_map<std::string, Sold>& sold,
               const DateTime& now, const std::vector<SalesReturnModel>& returns = {});

// The report as the page reads it: the products as the product list has
// them (a purchase just posted counts) and the sales from the database,
// not the device's copies. With every sale line kept, what each product
// sold and its latest sale date are the sold figures kept on it; else a
// pass over every sale. A failed read raises.
Report load(FirestoreService& fs, const DateTime& now);

enum class SortKey { days, value, name };
// The items of `status` (all when none) whose lower-cased name, Nepali name
// or category holds the lower-cased search, in the order of `key`: days or
// value largest first, name in plain character-code order (Zinc before apple).
std::vector<const Item*> filtered(const Report& report, std::optional<StockStatus> status,
                                  const std::string& search, SortKey key);

// "Active", "Slow Moving", "Dead Stock", "Critical", "Never Sold".
std::string statusLabel(StockStatus s);
// "12.0", "2.5": at least one decimal.
std::string soldText(double quantity);

}  // namespace tallyvo::dead_stock

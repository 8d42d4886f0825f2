#pragma once
// What the stock adjustment and counting screens compute: the request's
// field checks, the difference text, the task statuses' texts, counts,
// filter and date groups, the assign dialog's ticked categories, and the
// checks of a blind count. Plain C++, tested without widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/product_model.h"
#include "models/stock_counting_task_model.h"

namespace tallyvo::stock_rules {

// ---- Adjustment request and approval --------------------------------------------

// A typed whole number, read as every number field reads (Nepali digits,
// grouping); "12.5", "12 3" and 16 digits or more do not read.
std::optional<std::int64_t> readWholeNumber(const std::string& text);

// The new stock field's refusal, naming it ("New Stock Quantity is
// required", "... must be a number", "... cannot be negative", "... must
// be a whole number"), or none.
std::optional<std::string> newStockError(const std::string& text);
// "Required" when nothing is typed; the reason is stored trimmed.
std::optional<std::string> reasonError(const std::string& text);
// "+5", "0", "-5".
std::string differenceText(std::int64_t difference);
// Whether an approval or rejection failed because the adjustment was
// decided or removed meanwhile (the list then reloads).
bool decidedElsewhere(const std::string& error);
// "godown" -> "GODOWN".
std::string upper(std::string text);

// ---- Counting tasks -----------------------------------------------------------

std::string joinedCategories(const std::vector<std::string>& categories);
// "PENDING", "IN PROGRESS", "COMPLETED".
std::string badgeText(CountingTaskStatus status);
// "Pending (3)".
std::string chipLabel(CountingTaskStatus status, int count);
// "No in progress tasks".
std::string noTasksText(CountingTaskStatus status);

struct StatusCounts {
    int all = 0;
    int pending = 0;
    int inProgress = 0;
    int completed = 0;
    int of(CountingTaskStatus status) const;
};
StatusCounts countByStatus(const std::vector<StockCountingTaskModel>& tasks);
// The tasks of one status, in list order; all when none.
std::vector<StockCountingTaskModel> filterTasks(const std::vector<StockCountingTaskModel>& tasks,
                                                std::optional<CountingTaskStatus> status);

// "Today", "Yesterday", "This Week" or "Earlier" for a task created at
// `createdAt`, seen at `now`.
std::string dateGroupLabel(const DateTime& createdAt, const DateTime& now);
struct TaskGroup {
    std::string label;
    std::vector<StockCountingTaskModel> tasks;  // list order
};
// The groups in their fixed order, empty ones left out.
std::vector<TaskGroup> groupTasksByDate(const std::vector<StockCountingTaskModel>& tasks, const DateTime& now);

// The category a product without one is shown and counted under.
inline constexpr const char* kDefaultCategory = "General";
// The categories the products carry (the default one for those without),
// in text order: what a count can be assigned for.
std::vector<std::string> countingCategories(const std::vector<ProductModel>& products);
// The products a count of these categories covers, category by category.
std::vector<ProductModel> productsToCount(const std::vector<ProductModel>& products,
                                          const std::vector<std::string>& categories);

// The assign dialog's categories in the order they were ticked.
class CategoryChoice {
public:
    void toggle(const std::string& category);
    bool contains(const std::string& category) const;
    const std::vector<std::string>& chosen() const { return chosen_; }

private:
    std::vector<std::string> chosen_;
};

// ---- Blind count ----------------------------------------------------------------

// "Count 12 products in Rice, Dal (GODOWN)".
std::string countBanner(std::size_t products, const std::vector<std::string>& categories,
                        const std::string& stockType);

struct CountCheck {
    std::vector<StockCountEntry> entries;  // one per product, in order, when all are valid
    std::string error;                     // the message at the first invalid count, else ""
};
// `counts[i]` is what was typed for `products[i]`.
CountCheck checkCounts(const std::vector<ProductModel>& products, const std::vector<std::string>& counts);

}  // namespace tallyvo::stock_rules

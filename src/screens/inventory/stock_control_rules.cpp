/*
 * Works out the texts, checks and groupings behind the stock adjustment and counting screens from
 * plain values; the only state kept is the list of ticked categories. Typed numbers go through one
 * field reader with a limit of 1e15 on top, for the request and the blind count alike. The
 * category functions share one rule for products that have none, so what is offered for a count
 * and what the count covers agree.
 */
#include "screens/inventory/stock_control_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>

#include "utils/formats.h"

namespace tallyvo::stock_rules {

// Takes negative numbers too, hence the limit on the absolute value: 999999999999999 reads,
// 1000000000000000 does not. Below the limit the cast to an integer loses nothing.
std::optional<std::int64_t> readWholeNumber(const std::string& text) {
    const auto read = fmt::readField(text, {"", true, true, true, std::nullopt});
    // Fifteen digits are exact in a double.
    if (!read.ok() || std::abs(read.value) >= 1e15) return std::nullopt;
    return static_cast<std::int64_t>(read.value);
}

std::optional<std::string> newStockError(const std::string& text) {
    // Not const, so that the message can be moved out of it on the next line.
    auto read = fmt::readField(text, {"New Stock Quantity", true, false, true, std::nullopt});
    if (!read.ok()) return std::move(read.error);
    if (read.value >= 1e15) return std::string("New Stock Quantity is too large");
    return std::nullopt;
}

std::optional<std::string> reasonError(const std::string& text) {
    if (text.empty()) return "Required";
    return std::nullopt;
}

// to_string writes a minus itself, so only a positive difference needs its sign added; zero stays
// bare.
std::string differenceText(std::int64_t difference) {
    return (difference > 0 ? "+" : "") + std::to_string(difference);
}

// Recognises the case by the wording of the error, so these texts must stay in step with the
// messages the service raises. The first is compared by its beginning only, whatever follows it.
bool decidedElsewhere(const std::string& error) {
    return error.starts_with("Stock adjustment is already") || error == "Stock adjustment not found!";
}

std::string upper(std::string text) {
    // The unsigned char matters: toupper is undefined for the negative values a plain char can
    // have in non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

namespace {
// Returns a reference, so the fallback has to be static to outlive the call. For a product with a
// category the reference is good only as long as the product is.
const std::string& countedCategoryOf(const ProductModel& p) {
    static const std::string fallback = kDefaultCategory;
    return p.category.empty() ? fallback : p.category;
}
}  // namespace

std::vector<std::string> countingCategories(const std::vector<ProductModel>& products) {
    // The set drops duplicates and sorts by byte value, so "Rice" comes before "dal".
    std::set<std::string> found;
    for (const auto& p : products) found.insert(countedCategoryOf(p));
    return {found.begin(), found.end()};
}

// The order of the categories leads: with Rice, Dal all rice products come first, each category
// keeping the order of the product list. A category named twice would list its products twice,
// which CategoryChoice rules out by holding each one once.
std::vector<ProductModel> productsToCount(const std::vector<ProductModel>& products,
                                          const std::vector<std::string>& categories) {
    std::vector<ProductModel> out;
    for (const auto& c : categories)
        for (const auto& p : products)
            if (countedCategoryOf(p) == c) out.push_back(p);
    return out;
}

std::string joinedCategories(const std::vector<std::string>& categories) {
    std::string out;
    for (std::size_t i = 0; i < categories.size(); ++i) out += (i ? ", " : "") + categories[i];
    return out;
}

std::string badgeText(CountingTaskStatus status) {
    switch (status) {
        case CountingTaskStatus::pending: return "PENDING";
        case CountingTaskStatus::inProgress: return "IN PROGRESS";
        case CountingTaskStatus::completed: return "COMPLETED";
    }
    // Reached only by a value outside the enumeration.
    return "PENDING";
}

std::string chipLabel(CountingTaskStatus status, int count) {
    const char* name = status == CountingTaskStatus::pending      ? "Pending"
                       : status == CountingTaskStatus::inProgress ? "In Progress"
                                                                  : "Completed";
    return std::string(name) + " (" + std::to_string(count) + ")";
}

std::string noTasksText(CountingTaskStatus status) {
    std::string text = badgeText(status);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return "No " + text + " tasks";
}

int StatusCounts::of(CountingTaskStatus status) const {
    switch (status) {
        case CountingTaskStatus::pending: return pending;
        case CountingTaskStatus::inProgress: return inProgress;
        case CountingTaskStatus::completed: return completed;
    }
    return 0;
}

StatusCounts countByStatus(const std::vector<StockCountingTaskModel>& tasks) {
    StatusCounts c;
    for (const auto& t : tasks) {
        ++c.all;
        switch (t.status) {
            case CountingTaskStatus::pending: ++c.pending; break;
            case CountingTaskStatus::inProgress: ++c.inProgress; break;
            case CountingTaskStatus::completed: ++c.completed; break;
        }
    }
    return c;
}

std::vector<StockCountingTaskModel> filterTasks(const std::vector<StockCountingTaskModel>& tasks,
                                                std::optional<CountingTaskStatus> status) {
    // No status means no filter, not an empty result.
    if (!status) return tasks;
    std::vector<StockCountingTaskModel> out;
    for (const auto& t : tasks)
        if (t.status == *status) out.push_back(t);
    return out;
}

namespace {
// groupIndex returns positions in this array, so the two must change together.
const char* const kGroupLabels[] = {"Today", "Yesterday", "This Week", "Earlier"};

// The first two groups go by local calendar day, not by hours: a task created at 23:50 and seen at
// 00:10 is already under Yesterday. After that a daysOld of 6 gives This Week and 7 gives Earlier,
// so the week is a rolling one.
int groupIndex(const DateTime& createdAt, const DateTime& now) {
    const DateTime created = createdAt.toLocal(), today = now.toLocal();
    if (created.startOfDay() == today.startOfDay()) return 0;
    if (created.startOfDay() == today.startOfDay().addDays(-1)) return 1;
    return fmt::daysOld(created, today) >= 7 ? 3 : 2;
}
}  // namespace

std::string dateGroupLabel(const DateTime& createdAt, const DateTime& now) {
    return kGroupLabels[groupIndex(createdAt, now)];
}

std::vector<TaskGroup> groupTasksByDate(const std::vector<StockCountingTaskModel>& tasks, const DateTime& now) {
    std::vector<TaskGroup> groups;
    // All four groups are made first so that an index finds its group. The empty ones can go only
    // after the tasks are placed, as removing them sooner would shift the indexes.
    for (const char* label : kGroupLabels) groups.push_back({label, {}});
    for (const auto& t : tasks) groups[static_cast<std::size_t>(groupIndex(t.createdAt, now))].tasks.push_back(t);
    std::erase_if(groups, [](const TaskGroup& g) { return g.tasks.empty(); });
    return groups;
}

void CategoryChoice::toggle(const std::string& category) {
    const auto it = std::find(chosen_.begin(), chosen_.end(), category);
    // A category ticked again goes to the end: ticking Rice, Dal, then Rice off and on leaves Dal,
    // Rice.
    if (it != chosen_.end()) chosen_.erase(it);
    else chosen_.push_back(category);
}

bool CategoryChoice::contains(const std::string& category) const {
    return std::find(chosen_.begin(), chosen_.end(), category) != chosen_.end();
}

std::string countBanner(std::size_t products, const std::vector<std::string>& categories,
                        const std::string& stockType) {
    return "Count " + std::to_string(products) + " products in " + joinedCategories(categories) + " (" +
           upper(stockType) + ")";
}

// Stops at the first bad count and returns its message without entries, so a caller never gets
// half a count. Typing "12" and then a blank gives the error alone, and the 12 is dropped.
CountCheck checkCounts(const std::vector<ProductModel>& products, const std::vector<std::string>& counts) {
    CountCheck check;
    for (std::size_t i = 0; i < products.size(); ++i) {
        // A count missing from a shorter list is treated as blank, so it is refused instead of
        // being read past the end.
        const std::string typed = i < counts.size() ? counts[i] : std::string();
        if (typed.find_first_not_of(" \t") == std::string::npos) return {{}, "Please enter count for all products"};
        // A shelf holds whole pieces and no less than nothing; the request refuses the rest too.
        const auto read = fmt::readField(typed, {"Count of " + products[i].name, true, false, true, std::nullopt});
        if (!read.ok()) return {{}, read.error};
        if (read.value >= 1e15) return {{}, "Count of " + products[i].name + " is too large"};
        check.entries.push_back({products[i].id, products[i].name, static_cast<std::int64_t>(read.value)});
    }
    return check;
}

}  // namespace tallyvo::stock_rules

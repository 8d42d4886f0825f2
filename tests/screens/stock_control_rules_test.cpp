// The rules of the stock adjustment and counting screens, without widgets.

#include <gtest/gtest.h>

#include "screens/inventory/stock_control_rules.h"

namespace tallyvo {
namespace {

using namespace stock_rules;

// readWholeNumber trims outer spaces, takes a single leading sign, and reads grouped digits and
// Devanagari digits like plain ones. Text it can't read gives an empty optional, which keeps a
// typed "0" distinct from a blank field.
TEST(StockControlRules, WholeNumbersTakeDigitsWithOneSign) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // A fraction passes only when it is zero: "12.0" gives 12, "12.5" gives nothing rather than a
    // rounded count. The limit lies between fifteen digits, which are read, and sixteen, which are
    // refused.
    const std::vector<Case> cases = {
        {" 12 ", 12}, {"+7", 7}, {"-1", -1}, {"0", 0}, {"007", 7}, {"999999999999999", 999999999999999},
        {"12.0", 12}, {"१२", 12}, {"1,00,000", 100000},
        {"12.5", std::nullopt}, {"abc", std::nullopt}, {"0x10", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
        {"1 2", std::nullopt}, {"1000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readWholeNumber(c.text), c.value);
    }
}

TEST(StockControlRules, RequestFieldChecks) {
    struct Case {
        const char* text;
        std::optional<std::string> error;
    };
    // The message depends on how far the text gets: "0x10" is no number at all, "12.5" is a number
    // but not whole, and "-1" is whole but below zero. An empty optional means the field is
    // accepted.
    const std::vector<Case> cases = {
        {"", "New Stock Quantity is required"},
        {"abc", "New Stock Quantity must be a number"},
        {"0x10", "New Stock Quantity must be a number"},
        {"12.5", "New Stock Quantity must be a whole number"},
        {"-1", "New Stock Quantity cannot be negative"},
        {"0", std::nullopt}, {" 40 ", std::nullopt}, {"४०", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(newStockError(c.text), c.error);
    }
    EXPECT_EQ(reasonError(""), "Required");
    EXPECT_EQ(reasonError("  "), std::nullopt);  // tested as typed, stored trimmed
    // A gain carries an explicit plus, while zero stands without a sign.
    EXPECT_EQ(differenceText(5), "+5");
    EXPECT_EQ(differenceText(0), "0");
    EXPECT_EQ(differenceText(-5), "-5");
}

// Sets just the fields that grouping, counting and filtering look at here; the rest keep their
// defaults.
StockCountingTaskModel taskAt(const std::string& id, CountingTaskStatus status, const DateTime& createdAt) {
    StockCountingTaskModel t;
    t.id = id;
    t.status = status;
    t.createdAt = createdAt;
    return t;
}

TEST(StockControlRules, DateGroupsByCalendarDayAndWholeDays) {
    // One minute past midnight separates calendar days from elapsed time: 23:59 the evening before
    // is two minutes old, yet belongs to another day.
    const DateTime now = DateTime::local(2025, 3, 12, 0, 1);
    struct Case {
        DateTime created;
        const char* label;
    };
    const std::vector<Case> cases = {
        {DateTime::local(2025, 3, 12, 0, 0), "Today"},
        {DateTime::local(2025, 3, 11, 23, 59), "Yesterday"},       // two minutes ago, the day before
        {now.addMicros(-(6 * 24 + 23) * 3600 * DateTime::kMicrosPerSecond), "This Week"},  // 6 days 23 hours
        {now.addDays(-7), "Earlier"},                               // exactly 7 days
        {DateTime::local(2025, 3, 14, 9, 0), "This Week"},         // ahead, but not today
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created.toIso());
        EXPECT_EQ(dateGroupLabel(c.created, now), c.label);
    }

    const std::vector<StockCountingTaskModel> tasks = {
        taskAt("a", CountingTaskStatus::completed, DateTime::local(2025, 2, 1)),
        taskAt("b", CountingTaskStatus::pending, DateTime::local(2025, 3, 12)),
        taskAt("c", CountingTaskStatus::pending, DateTime::local(2025, 1, 1)),
    };
    // Task a is 39 days old and c older still, so both share "Earlier". "Today" comes first
    // although b stands second in the list, and labels without tasks yield no group.
    const auto groups = groupTasksByDate(tasks, now);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].label, "Today");
    EXPECT_EQ(groups[1].label, "Earlier");
    ASSERT_EQ(groups[1].tasks.size(), 2u);
    EXPECT_EQ(groups[1].tasks[0].id, "a");  // list order within a group
    EXPECT_EQ(groups[1].tasks[1].id, "c");

    const StatusCounts counts = countByStatus(tasks);
    EXPECT_EQ(counts.all, 3);
    EXPECT_EQ(counts.of(CountingTaskStatus::pending), 2);
    // A status that no task has counts as 0.
    EXPECT_EQ(counts.of(CountingTaskStatus::inProgress), 0);
    EXPECT_EQ(filterTasks(tasks, CountingTaskStatus::completed).size(), 1u);
    // No status means no filter, so the whole list comes back.
    EXPECT_EQ(filterTasks(tasks, std::nullopt).size(), 3u);
    EXPECT_EQ(chipLabel(CountingTaskStatus::inProgress, 0), "In Progress (0)");
    EXPECT_EQ(noTasksText(CountingTaskStatus::inProgress), "No in progress tasks");
}

TEST(StockControlRules, CategoriesKeepTheOrderTheyWereTicked) {
    CategoryChoice choice;
    // Each toggle flips membership: Rice on, Dal on, Rice off, Rice on again. The second ticking
    // puts Rice at the end, after Dal.
    for (const char* c : {"Rice", "Dal", "Rice", "Rice"}) choice.toggle(c);
    EXPECT_EQ(choice.chosen(), (std::vector<std::string>{"Dal", "Rice"}));
    EXPECT_TRUE(choice.contains("Rice"));
    choice.toggle("Dal");
    EXPECT_EQ(choice.chosen(), (std::vector<std::string>{"Rice"}));
}

TEST(StockControlRules, CountsMustBeWholeAndNotNegative) {
    ProductModel rice, dal;
    rice.id = "rice";
    rice.name = "Rice";
    dal.id = "dal";
    dal.name = "Dal";
    struct Case {
        const char* typed;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"12.5", "Count of Dal must be a whole number"}, {"abc", "Count of Dal must be a number"},
        {"", "Please enter count for all products"},     {"-1", "Count of Dal cannot be negative"},
        {" 12 ", ""},                                     {"0", ""}, {"१२", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Products and typed texts are paired by position, so "7" belongs to Rice and the varied
        // text to Dal.
        const CountCheck check = checkCounts({rice, dal}, {"7", c.typed});
        EXPECT_EQ(check.error, c.error);
        // One bad count empties the whole result; Rice's valid 7 is not returned alone.
        EXPECT_EQ(check.entries.size(), c.error.empty() ? 2u : 0u);
    }
    const CountCheck ok = checkCounts({rice, dal}, {"7", " 12 "});
    EXPECT_EQ(ok.entries[1].productId, "dal");
    EXPECT_EQ(ok.entries[1].productName, "Dal");
    EXPECT_EQ(ok.entries[1].countedQty, 12);
    // Categories are joined in the order given, and the location is shown in capitals.
    EXPECT_EQ(countBanner(2, {"Rice", "Dal"}, "van"), "Count 2 products in Rice, Dal (VAN)");
}

}  // namespace
}  // namespace tallyvo

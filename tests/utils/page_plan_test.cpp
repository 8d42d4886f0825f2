/*
 * Checks how planPages spreads blocks, spaces and tables over pages of a given body height. Each
 * resulting plan is flattened into a short string, so a case can state its whole layout in one
 * line. The string needs the original row heights to tell whether a row is finished, and these
 * come from a shared pointer that must be set to the current items before describe is called. A
 * second test runs a longer invoice and checks counts and limits directly.
 */
#include "utils/page_plan.h"

#include <string>

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

// Does not own the items; it points into the case list, which outlives its use.
const std::vector<FlowItem>* g_items = nullptr;
// Valid only for placements with a row number of 0 or more, since the row is used as an index;
// describe tests that first.
double rowHeightOf(const Placement& pl) { return (*g_items)[pl.item].rowHeights[static_cast<std::size_t>(pl.row)]; }

// "i:row@y" per placement (a continued row "+offset", one continued on the
// next page "~"), pages separated by " | ".
std::string describe(const PagePlan& plan) {
    std::string out;
    for (std::size_t p = 0; p < plan.size(); ++p) {
        if (p > 0) out += " | ";
        for (std::size_t k = 0; k < plan[p].size(); ++k) {
            const Placement& pl = plan[p][k];
            if (k > 0) out += " ";
            out += std::to_string(pl.item);
            if (pl.row == Placement::kHeading) out += "H";
            else if (pl.row >= 0) out += ":" + std::to_string(pl.row);
            // Positions are cut to whole numbers, so cases should use whole heights.
            out += "@" + std::to_string(static_cast<int>(pl.y));
            if (pl.offset > 0) out += "+" + std::to_string(static_cast<int>(pl.offset));
            // The part placed so far ends before the row does. The small tolerance keeps rounding
            // from marking a finished row as continued.
            if (pl.row >= 0 && pl.offset + pl.height < rowHeightOf(pl) - 1e-6) out += "~";
        }
    }
    return out;
}

TEST(PagePlan, TablesBreakBetweenRowsAndRepeatTheirHeading) {
    struct Case {
        const char* name;
        std::vector<FlowItem> items;
        double body;
        const char* plan;
    };
    // Where lines have a height, a row breaks after its lead plus whole lines. With 70 left, lead
    // 5 and lines of 12, five lines fit: 5 + 60 = 65, the next offset. In the last case a 200-high
    // line exceeds the 90 left under the heading, so it is cut at 90 and 180; the next break then
    // falls on its end at 200.
    const std::vector<Case> cases = {
        {"nothing still makes one page", {}, 100, ""},
        {"all fits", {FlowItem::block(30), FlowItem::space(10), FlowItem::table(10, {20, 20})}, 100,
         "0@0 1@30 2H@40 2:0@50 2:1@70"},
        {"heading repeats on the continuation",
         {FlowItem::block(40), FlowItem::table(10, {20, 20, 20, 20})}, 100,
         "0@0 1H@40 1:0@50 1:1@70 | 1H@0 1:2@10 1:3@30"},
        {"heading never left alone at a foot", {FlowItem::block(85), FlowItem::table(10, {20})}, 100,
         "0@0 | 1H@0 1:0@10"},
        {"empty table is its heading", {FlowItem::block(95), FlowItem::table(10, {})}, 100, "0@0 | 1H@0"},
        {"block moves whole", {FlowItem::table(10, {20, 20}), FlowItem::block(60)}, 100,
         "0H@0 0:0@10 0:1@30 | 1@0"},
        {"space that fits exactly stays",
         {FlowItem::block(80), FlowItem::space(20), FlowItem::block(10)}, 100, "0@0 1@80 | 2@0"},
        {"space dropped at the break", {FlowItem::block(95), FlowItem::space(20), FlowItem::block(10)}, 100,
         "0@0 | 2@0"},
        {"exact fit stays", {FlowItem::block(50), FlowItem::block(50)}, 100, "0@0 1@50"},
        {"too tall goes alone", {FlowItem::block(10), FlowItem::block(250), FlowItem::block(10)}, 100,
         "0@0 | 1@0 | 2@0"},
        {"row taller than a page continues on the next", {FlowItem::table(10, {20, 150, 20})}, 100,
         "0H@0 0:0@10 0:1@30~ | 0H@0 0:1@10+70 | 0H@0 0:2@10"},
        {"and breaks between lines: lead 5, lines of 12", {FlowItem::table(10, {20, 150, 20}, 5, 12)}, 100,
         "0H@0 0:0@10 0:1@30~ | 0H@0 0:1@10+65 | 0H@0 0:2@10"},
        {"over three pages", {FlowItem::table(10, {250}, 5, 10)}, 100,
         "0H@0 0:0@10~ | 0H@0 0:0@10+85~ | 0H@0 0:0@10+175"},
        {"not one line fits at the foot: starts on a fresh page",
         {FlowItem::block(85), FlowItem::table(10, {150}, 5, 10)}, 100, "0@0 | 1H@0 1:0@10~ | 1H@0 1:0@10+85"},
        {"a line taller than the page is cut rather than looping", {FlowItem::table(10, {300}, 0, 200)}, 100,
         "0H@0 0:0@10~ | 0H@0 0:0@10+90~ | 0H@0 0:0@10+180~ | 0H@0 0:0@10+200~ | 0H@0 0:0@10+290"},
    };
    for (const auto& c : cases) {
        // Must come before describe, which reads row heights through this pointer.
        g_items = &c.items;
        EXPECT_EQ(describe(planPages(c.items, c.body)), c.plan) << c.name;
    }
    // An empty page and no page at all both print as an empty string, so the page count needs its
    // own check.
    EXPECT_EQ(planPages({}, 100).size(), 1u);
}

TEST(PagePlan, FortyRowsOfAnInvoiceOnA5) {
    // Header and footer taken off an A5 body; blocks after the table.
    std::vector<double> rows(40, 17.0);
    const std::vector<FlowItem> items = {FlowItem::space(10), FlowItem::block(40), FlowItem::space(10),
                                         FlowItem::table(15, rows),  FlowItem::space(8), FlowItem::block(70),
                                         FlowItem::space(12), FlowItem::block(45), FlowItem::space(20),
                                         FlowItem::block(40)};
    // 22 rows fit under the first blocks, 18 go on, and the closing blocks
    // fill page 2 until the last space breaks to a third page.
    const PagePlan plan = planPages(items, 460);
    ASSERT_EQ(plan.size(), 3u);
    int rowsPlaced = 0, headings = 0;
    for (const auto& page : plan)
        for (const auto& p : page) {
            if (p.item == 3 && p.row >= 0) ++rowsPlaced;
            if (p.item == 3 && p.row == Placement::kHeading) ++headings;
            // Covers every placement, with the same tolerance for sums that only just reach the
            // limit.
            EXPECT_LE(p.y + p.height, 460 + 1e-6);
        }
    EXPECT_EQ(rowsPlaced, 40);
    EXPECT_EQ(headings, 2);
    EXPECT_EQ(plan[1].front().row, Placement::kHeading);
    // Rows count from 0, so 21 is the 22nd row.
    EXPECT_EQ(plan[0].back().row, 21);
    // Only the closing block is here: the space before it was dropped at the break and not carried
    // over.
    ASSERT_EQ(plan[2].size(), 1u);
    EXPECT_EQ(plan[2][0].item, 9u);
}

}  // namespace
}  // namespace tallyvo

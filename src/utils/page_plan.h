#pragma once
// Where the body of a paged document goes, from measured heights alone:
// blocks move whole to the next page when they do not fit, tables break
// between rows and repeat their heading row at the top of every page they
// continue on. Painting follows the plan, so the page count ("Page X of Y")
// is known before the first page is drawn.

#include <cstddef>
#include <vector>

namespace tallyvo {

struct FlowItem {
    enum class Kind { block, space, table };
    Kind kind = Kind::block;
    double height = 0.0;               // block or space
    double headingHeight = 0.0;        // table
    std::vector<double> rowHeights{};  // table
    // Where a row taller than a page may break: after `rowLead` and whole
    // lines of `rowPitch` (0: anywhere).
    double rowLead = 0.0;
    double rowPitch = 0.0;

    static FlowItem block(double h) { return {Kind::block, h, 0.0, {}}; }
    static FlowItem space(double h) { return {Kind::space, h, 0.0, {}}; }
    static FlowItem table(double heading, std::vector<double> rows, double lead = 0.0, double pitch = 0.0) {
        return {Kind::table, 0.0, heading, std::move(rows), lead, pitch};
    }
};

struct Placement {
    static constexpr int kWhole = -2;    // a block or a space
    static constexpr int kHeading = -1;  // a table's heading row
    std::size_t item = 0;
    int row = kWhole;  // a table row index, or one of the marks above
    double y = 0.0;    // from the top of the page's body area
    double height = 0.0;
    double offset = 0.0;  // a continued row: how much of it earlier pages hold
};

using PagePlan = std::vector<std::vector<Placement>>;

// Always at least one page. A space that does not fit ends the page and is
// dropped. A table's heading never stands alone at a page's foot: it goes
// with its first row. A table row taller than a page's body (under its
// heading) continues on the next pages, broken between its lines; a block
// taller than a whole body goes on a page of its own and is cut off at the
// page's foot by the painter.
PagePlan planPages(const std::vector<FlowItem>& items, double bodyHeight);

}  // namespace tallyvo

#include "utils/page_plan.h"

#include <algorithm>
#include <cmath>

namespace tallyvo {

namespace {

// The longest piece of a row, starting `done` into it, that fits in `room`
// and ends between two lines; 0 when not even one line fits.
double pieceOfRow(const FlowItem& it, double done, double room) {
    if (it.rowPitch <= 0) return room;
    const double end = done + room + 1e-6;
    if (end < it.rowLead) return 0.0;
    const double lines = std::floor((end - it.rowLead) / it.rowPitch);
    if (lines < 1) return 0.0;
    const double cut = it.rowLead + lines * it.rowPitch;
    return cut > done + 1e-6 ? cut - done : 0.0;
}

// A row taller than a page's body under the heading: as much as fits here
// (or on a fresh page when not a line does), then on the next pages, each
// under the repeated heading.
void splitRow(PagePlan& pages, double& y, std::size_t item, int row, const FlowItem& it, double bodyHeight,
              bool& headingHere) {
    const double rowH = it.rowHeights[static_cast<std::size_t>(row)];
    double done = 0.0;
    while (done < rowH - 1e-6) {
        const double room = bodyHeight - y - (headingHere ? 0.0 : it.headingHeight);
        double piece = std::min(rowH - done, room);
        if (piece < rowH - done) piece = pieceOfRow(it, done, room);
        const bool freshPage = y <= 0.0 || (headingHere && pages.back().size() == 1);
        if (piece <= 0.0) {
            if (!freshPage) {
                pages.emplace_back();
                y = 0.0;
                headingHere = false;
                continue;
            }
            piece = std::max(room, 1.0);  // a single line taller than the page: cut it
        }
        if (!headingHere) {
            pages.back().push_back({item, Placement::kHeading, y, it.headingHeight, 0.0});
            y += it.headingHeight;
            headingHere = true;
        }
        pages.back().push_back({item, row, y, piece, done});
        y += piece;
        done += piece;
        if (done < rowH - 1e-6) {
            pages.emplace_back();
            y = 0.0;
            headingHere = false;
        }
    }
}

}  // namespace

PagePlan planPages(const std::vector<FlowItem>& items, double bodyHeight) {
    PagePlan pages(1);
    double y = 0.0;
    auto newPage = [&] {
        pages.emplace_back();
        y = 0.0;
    };
    auto place = [&](std::size_t item, int row, double h, double offset = 0.0) {
        pages.back().push_back({item, row, y, h, offset});
        y += h;
    };
    // Tiny overshoots from summed real heights are not a reason to break.
    auto fits = [&](double h) { return y + h <= bodyHeight + 1e-6; };

    for (std::size_t i = 0; i < items.size(); ++i) {
        const FlowItem& it = items[i];
        switch (it.kind) {
        case FlowItem::Kind::space:
            if (!fits(it.height)) {
                newPage();
                break;
            }
            place(i, Placement::kWhole, it.height);
            break;
        case FlowItem::Kind::block:
            if (!fits(it.height) && y > 0) newPage();
            place(i, Placement::kWhole, it.height);
            break;
        case FlowItem::Kind::table: {
            bool headingHere = false;
            if (it.rowHeights.empty()) {
                if (!fits(it.headingHeight) && y > 0) newPage();
                place(i, Placement::kHeading, it.headingHeight);
                break;
            }
            for (std::size_t r = 0; r < it.rowHeights.size(); ++r) {
                const double rowH = it.rowHeights[r];
                if (rowH + it.headingHeight > bodyHeight + 1e-6) {
                    splitRow(pages, y, i, static_cast<int>(r), it, bodyHeight, headingHere);
                    continue;
                }
                const double need = rowH + (headingHere ? 0.0 : it.headingHeight);
                if (!fits(need) && y > 0) {
                    newPage();
                    headingHere = false;
                }
                if (!headingHere) {
                    place(i, Placement::kHeading, it.headingHeight);
                    headingHere = true;
                }
                place(i, static_cast<int>(r), rowH);
            }
            break;
        }
        }
    }
    return pages;
}

}  // namespace tallyvo

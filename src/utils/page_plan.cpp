#include "utils/page_plan.h"

namespace tallyvo {

PagePlan planPages(const std::vector<FlowItem>& items, double bodyHeight) {
    PagePlan pages(1);
    double y = 0.0;
    auto newPage = [&] {
        pages.emplace_back();
        y = 0.0;
    };
    auto place = [&](std::size_t item, int row, double h) {
        pages.back().push_back({item, row, y, h});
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

/*
 * Builds a long card list from stored maker functions, a page at a time, each time the scroll bar
 * comes within 300 units of its end.
 */
#include "screens/staff/paged_cards.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tallyvo {

PagedCards::PagedCards(const QString& emptyText, QWidget* parent, std::size_t pageSize)
    : CardList(emptyText, parent), pageSize_(pageSize) {
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
        if (v >= bar->maximum() - 300) more();
    });
    // Cards just added change the range without moving the bar, so the position is tested again
    // here.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        // A page that does not fill the view cannot be scrolled: fill it.
        if (max == 0 && isVisible()) more();
        else if (bar->value() >= max - 300 && max > 0 && bar->value() > 0) more();
    });
}

void PagedCards::show(std::vector<Maker> makers) {
    makers_ = std::move(makers);
    made_ = 0;
    clear(makers_.empty());
    more();
    scrollArea()->verticalScrollBar()->setValue(0);
}

// With 100 makers and pages of 40, made_ goes 40, 80, 100, then false.
bool PagedCards::more() {
    if (made_ >= makers_.size()) return false;
    const std::size_t end = std::min(makers_.size(), made_ + pageSize_);
    for (; made_ < end; ++made_) add(makers_[made_](host()));
    return true;
}

}  // namespace tallyvo

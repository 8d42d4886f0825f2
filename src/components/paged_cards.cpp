#include "components/paged_cards.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tallyvo {

PagedCards::PagedCards(const QString& emptyText, QWidget* parent, Options options)
    : CardList(emptyText, parent), options_(options) {
    if (options_.trigger == Trigger::showMoreButton) {
        showMore_ = new QPushButton(QStringLiteral("Show more"), host());
        showMore_->setObjectName(QStringLiteral("showMoreButton"));
        showMore_->setProperty("flat", true);
        showMore_->hide();
        connect(showMore_, &QPushButton::clicked, this, [this] { more(); });
        addFooter(showMore_);
        return;
    }
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
        if (v >= bar->maximum() - 300) more();
    });
    if (!options_.fillsFirstScreen) return;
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
    if (showMore_ != nullptr) showMore_->setVisible(made_ < makers_.size());
    if (options_.backToTop) scrollArea()->verticalScrollBar()->setValue(0);
}

bool PagedCards::more() {
    if (made_ >= makers_.size()) return false;
    const std::size_t end = std::min(makers_.size(), made_ + options_.pageSize);
    for (; made_ < end; ++made_) add(makers_[made_](host()));
    if (showMore_ != nullptr) showMore_->setVisible(made_ < makers_.size());
    return true;
}

}  // namespace tallyvo

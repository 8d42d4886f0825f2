/*
 * Holds a maker function for each card and calls it when the card's page is wanted, so unmade
 * cards cost no widget. Scrolling, range changes or the button lead to more(), which raises
 * wanted_ by a page; makeWanted() then builds cards until made_ reaches wanted_ or the makers run
 * out. Cards appended later fill the wanted page first.
 */
#include "components/paged_cards.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tallyvo {

PagedCards::PagedCards(const QString& emptyText, QWidget* parent, Options options)
    : CardList(emptyText, parent), options_(std::move(options)) {
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    if (options_.trigger == Trigger::showMoreButton) {
        showMore_ = new QPushButton(QStringLiteral("Show more"), host());
        showMore_->setObjectName(QStringLiteral("showMoreButton"));
        showMore_->setProperty("flat", true);
        showMore_->hide();
        connect(showMore_, &QPushButton::clicked, this, [this] { more(); });
        addFooter(showMore_);
        if (options_.scrollAsks)
            connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
                // With a maximum of 1000 and a page step of 400, this asks from 800 on.
                if (!showMore_->isHidden() && value > 0 && value + bar->pageStep() / 2 >= bar->maximum()) more();
            });
        return;
    }
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
        if (v >= bar->maximum() - 300) more();
    });
    if (options_.fill == Fill::whileVisible)
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
            if (max == 0 && isVisible()) more();
            else if (bar->value() >= max - 300 && max > 0 && bar->value() > 0) more();
        });
    if (options_.fill == Fill::afterLayout)
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
            if (max > 0) {
                if (bar->value() >= max - 300) more();
                return;
            }
            // Cards shown meanwhile are not laid out yet: their own range
            // change tells.
            QTimer::singleShot(0, this, [this, bar, shown = shown_] {
                // A changed shown_ means the cards were replaced after this timer was set, so its
                // check no longer applies.
                if (shown == shown_ && bar->maximum() == 0) more();
            });
        });
}

void PagedCards::show(std::vector<Maker> makers) {
    wanted_ = options_.pageSize;
    reshow(std::move(makers));
    if (options_.backToTop) scrollArea()->verticalScrollBar()->setValue(0);
}

void PagedCards::reshow(std::vector<Maker> makers) {
    makers_ = std::move(makers);
    made_ = 0;
    ++shown_;
    clear(makers_.empty());
    makeWanted();
}

void PagedCards::append(std::vector<Maker> makers) {
    makers_.insert(makers_.end(), std::make_move_iterator(makers.begin()), std::make_move_iterator(makers.end()));
    makeWanted();
}

void PagedCards::setMoreComing(bool coming) {
    moreComing_ = coming;
    if (showMore_ != nullptr) showMore_->setVisible(made_ < makers_.size() || moreComing_);
}

bool PagedCards::more() {
    // With pages of 40 and 100 makers, the third call sets wanted_ to 120 but makes only 100.
    // Further calls return false until append() brings cards: 30 more would make 20 at once and
    // leave 10 for the next page.
    if ((made_ >= makers_.size() && !moreComing_) || made_ < wanted_) return false;
    wanted_ = made_ + options_.pageSize;
    makeWanted();
    // Runs after wanted_ has grown, so cards appended from within the callback are made at once.
    if (options_.asked) options_.asked();
    return true;
}

void PagedCards::makeWanted() {
    const std::size_t end = std::min(makers_.size(), wanted_);
    for (; made_ < end; ++made_) add(makers_[made_](host()));
    if (showMore_ != nullptr) showMore_->setVisible(made_ < makers_.size() || moreComing_);
}

}  // namespace tallyvo

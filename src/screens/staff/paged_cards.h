#pragma once
// A card list that makes its cards a page at a time as it scrolls near its
// end, so a list of thousands opens at once.

#include <functional>
#include <vector>

#include "components/card_list.h"

namespace tallyvo {

class PagedCards : public CardList {
public:
    using Maker = std::function<QWidget*(QWidget* parent)>;

    PagedCards(const QString& emptyText, QWidget* parent, std::size_t pageSize = 40);

    // Replaces the cards: the first page now, the rest as the list scrolls.
    void show(std::vector<Maker> makers);
    // Adds the next page; false when every card is made.
    bool more();
    std::size_t made() const { return made_; }
    std::size_t total() const { return makers_.size(); }

private:
    std::vector<Maker> makers_;
    std::size_t made_ = 0;
    std::size_t pageSize_;
};

}  // namespace tallyvo

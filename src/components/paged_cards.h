#pragma once
// A card list that makes its cards a page at a time, so a list of thousands
// opens at once. What brings the next page is a parameter: scrolling near
// the end, or a "Show more" button under the cards (objectName
// "showMoreButton", shown while cards remain).

#include <functional>
#include <vector>

#include "components/card_list.h"

class QPushButton;

namespace tallyvo {

class PagedCards : public CardList {
public:
    using Maker = std::function<QWidget*(QWidget* parent)>;

    enum class Trigger { nearEnd, showMoreButton };
    struct Options {
        std::size_t pageSize = 40;
        Trigger trigger = Trigger::nearEnd;
        // With nearEnd: a first page that does not fill the view (so cannot
        // be scrolled) makes the next ones until it does.
        bool fillsFirstScreen = true;
        // show() scrolls back to the first card.
        bool backToTop = true;
    };

    PagedCards(const QString& emptyText, QWidget* parent, Options options);
    PagedCards(const QString& emptyText, QWidget* parent) : PagedCards(emptyText, parent, Options{}) {}

    // Replaces the cards: the first page now, the rest as the trigger asks.
    void show(std::vector<Maker> makers);
    // Adds the next page; false when every card is made.
    bool more();
    std::size_t made() const { return made_; }
    std::size_t total() const { return makers_.size(); }

private:
    std::vector<Maker> makers_;
    std::size_t made_ = 0;
    Options options_;
    QPushButton* showMore_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// A card list that makes its cards a page at a time, so a list of thousands
// opens at once. What asks for the next page is a parameter: scrolling near
// the end, or a "Show more" button under the cards (objectName
// "showMoreButton", shown while cards remain), with or without scrolling
// to the end too. A list read from the database a page at a time appends
// its cards as they come and says while more are coming.

#include <functional>
#include <vector>

#include "components/card_list.h"

class QPushButton;

namespace tallyvo {

class PagedCards : public CardList {
public:
    using Maker = std::function<QWidget*(QWidget* parent)>;

    enum class Trigger { nearEnd, showMoreButton };
    // With nearEnd, a first page that does not fill the view (so cannot be
    // scrolled): left so, filled at once while the list is on screen, or
    // filled once the layout has settled (the range passes through 0 while
    // a list is replaced).
    enum class Fill { none, whileVisible, afterLayout };
    struct Options {
        std::size_t pageSize = 40;
        Trigger trigger = Trigger::nearEnd;
        Fill fill = Fill::whileVisible;
        // With showMoreButton: scrolling to within half a view of the end
        // asks too, while the button shows.
        bool scrollAsks = false;
        // show() scrolls back to the first card.
        bool backToTop = true;
        // Runs after each page asked for (to read more from the database).
        std::function<void()> asked = nullptr;
    };

    PagedCards(const QString& emptyText, QWidget* parent, Options options);
    PagedCards(const QString& emptyText, QWidget* parent) : PagedCards(emptyText, parent, Options{}) {}

    // Replaces the cards: the first page now, the rest as the trigger asks.
    void show(std::vector<Maker> makers);
    // Replaces the cards, keeping as many pages as were asked for.
    void reshow(std::vector<Maker> makers);
    // Adds cards after the others; those within the pages asked for are made.
    void append(std::vector<Maker> makers);
    // More cards are still to come (the "Show more" button stays).
    void setMoreComing(bool coming);
    // Asks for the next page; false at the end, or while the last page
    // asked for still waits for its cards.
    bool more();

    std::size_t made() const { return made_; }
    std::size_t total() const { return makers_.size(); }
    // How many cards the pages asked for hold.
    std::size_t wanted() const { return wanted_; }

private:
    void makeWanted();

    std::vector<Maker> makers_;
    std::size_t made_ = 0;
    std::size_t wanted_ = 0;
    bool moreComing_ = false;
    std::size_t shown_ = 0;  // how many times the cards were replaced
    Options options_;
    QPushButton* showMore_ = nullptr;
};

}  // namespace tallyvo

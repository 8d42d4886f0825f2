#pragma once
// Parts the list screens share: a page that shows only a spinner (with an
// optional caption), the stack that shows it while a page loads, a scrolling
// column of cards with its empty-state text, rebuilt whole on every change,
// and the labels of a card drawn as a button.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

// A centred spinner, and the caption under it when `caption` is not empty
// (objectName "busyText").
QWidget* makeBusyPage(QWidget* parent, const QString& caption = {});

// The body of a page that loads: a stack with the busy page (index 0) and
// the page itself (index 1), whose column has `margins` and `spacing`.
struct LoadingPage {
    QStackedWidget* stack;
    QWidget* page;
    QVBoxLayout* column;
};
LoadingPage makeLoadingPage(QWidget* parent, const QMargins& margins, int spacing);

class CardList : public QWidget {
public:
    // The empty-state label has objectName "emptyState".
    CardList(const QString& emptyText, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    QLabel* emptyLabel() const { return empty_; }
    // Removes every card, then shows the empty text when `nothing` holds.
    void clear(bool nothing);
    // Cards go in after the earlier ones, above the closing stretch.
    void add(QWidget* card);
    // Where cards are created (their parent).
    QWidget* host() const { return host_; }
    // A widget placed after the cards (a "Show more" button).
    void addFooter(QWidget* footer);

private:
    QScrollArea* scroll_;
    QWidget* host_;
    QVBoxLayout* column_;
    QLabel* empty_;
    int cards_ = 0;
};

// A label on a card drawn as a button: it leaves the mouse to the card.
// `name` and `style` are set when not empty.
QLabel* cardLabel(const QString& text, const QString& name, QWidget* parent, const QString& style = {});

// "rgba(r,g,b,alpha)": a pale background of a colour.
QString tinted(const QColor& colour, int alpha);
// "Rice / चामल", or the name alone without a Nepali one.
QString withNepali(const std::string& name, const std::string& nepali);

}  // namespace tallyvo

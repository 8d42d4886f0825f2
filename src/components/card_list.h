#pragma once
// Parts the list screens share: a page that shows only a spinner (with an
// optional caption), and a scrolling column of cards with its empty-state
// text, rebuilt whole on every change.

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tallyvo {

// A centred spinner, and the caption under it when `caption` is not empty
// (objectName "busyText").
QWidget* makeBusyPage(QWidget* parent, const QString& caption = {});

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

// "rgba(r,g,b,alpha)": a pale background of a colour.
QString tinted(const QColor& colour, int alpha);
// "Rice / चामल", or the name alone without a Nepali one.
QString withNepali(const std::string& name, const std::string& nepali);

}  // namespace tallyvo

#pragma once
// A record's card in a list that opens its details under it on a click and
// closes them on the next. The details are built on the first click, so a
// long list pays nothing for the cards nobody opens. The head (title and
// date at the left, amount and status chip at the right) is drawn here; the
// lines under it and the details are the screen's.

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

#include "models/date_time.h"

class QVBoxLayout;

namespace tallyvo {

class ExpandableCard : public QFrame {
public:
    // Builds the details (their objectName is the `detailsName` given), or
    // gives null when the record is no longer listed.
    using Details = std::function<QWidget*(QWidget* card)>;

    struct Head {
        QString title;
        QString titleName;
        bool titleWraps = false;
        // Shown with its Bikram Sambat day beside it.
        DateTime date;
        QString dateName;
        double amount = 0;
        QString amountName;
        QString status;
        QString statusName;
        QColor statusColour;
    };

    ExpandableCard(const QString& name, QWidget* parent, const QString& detailsName, Details details);

    QVBoxLayout* column() const { return column_; }
    void addHead(const Head& head);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* column_;
    QString detailsName_;
    Details details_;
};

// The box a card opens: a rule at its top, then label and value rows.
class CardDetails : public QWidget {
public:
    // With `wrapValues` a long value wraps, set to the right.
    CardDetails(const QString& name, QWidget* parent, bool wrapValues);

    QVBoxLayout* column() const { return column_; }
    // A thin grey line across the box.
    void addRule();
    // The grey label at the left, the value (objectName `name`) at the right,
    // bold in `colour` when one is given.
    void addRow(const QString& label, const QString& value, const QString& name, const char* colour = nullptr);
    // A bold line of text (a heading over the record's lines).
    void addHeading(const QString& text);

private:
    QVBoxLayout* column_;
    bool wrapValues_;
};

}  // namespace tallyvo

/*
 * Builds a list card that grows on a click, and the box of label and value rows it grows by. The
 * constructor keeps the callback without calling it, and addHead() puts the head into the card's
 * one column. A mouse release either shows or hides details already under the card, or asks the
 * callback for them and appends them to that same column. No field stores whether a card is open:
 * the details widget, found by its objectName, is the state.
 */
#include "components/expandable_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "components/card_list.h"
#include "components/qt_text.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

ExpandableCard::ExpandableCard(const QString& name, QWidget* parent, const QString& detailsName, Details details)
    : QFrame(parent), detailsName_(detailsName), details_(std::move(details)) {
    setObjectName(name);
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    column_ = new QVBoxLayout(this);
}

void ExpandableCard::addHead(const Head& head) {
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* title = new QLabel(head.title, this);
    title->setObjectName(head.titleName);
    title->setWordWrap(head.titleWraps);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto* date =
        new QLabel(q(fmt::ddMMyyyy(head.date) + "  (" + NepaliDateHelper::formatBSOnly(head.date) + ")"), this);
    date->setObjectName(head.dateName);
    date->setStyleSheet(QStringLiteral("color: #757575;"));
    left->addWidget(title);
    left->addWidget(date);
    // Stretch 1 gives the title side the spare width, which keeps the amount at the right edge.
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* amount = new QLabel(money(head.amount), this);
    amount->setObjectName(head.amountName);
    amount->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    amount->setAlignment(Qt::AlignRight);
    auto* chip = new QLabel(head.status, this);
    chip->setObjectName(head.statusName);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px; "
                                       "font-size: 11px; font-weight: bold;")
                            .arg(head.statusColour.name(), tinted(head.statusColour, 40)));
    right->addWidget(amount);
    // Aligned by itself, so the chip keeps the width of its text and its background does not fill
    // the column.
    right->addWidget(chip, 0, Qt::AlignRight);
    top->addLayout(right);
    column_->addLayout(top);
}

void ExpandableCard::mouseReleaseEvent(QMouseEvent*) {
    // The callback must give its widget the name in detailsName_: without it this search finds
    // nothing and each click would add another box.
    if (auto* details = findChild<QWidget*>(detailsName_, Qt::FindDirectChildrenOnly)) {
        details->setVisible(!details->isVisible());
        return;
    }
    // Null adds nothing, so the next click asks the callback again.
    if (QWidget* details = details_(this)) column_->addWidget(details);
}

CardDetails::CardDetails(const QString& name, QWidget* parent, bool wrapValues)
    : QWidget(parent), wrapValues_(wrapValues) {
    setObjectName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Appends to column_, so it has to come after the layout is made.
    addRule();
}

void CardDetails::addRule() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column_->addWidget(line);
}

void CardDetails::addRow(const QString& label, const QString& value, const QString& name, const char* colour) {
    auto* line = new QHBoxLayout;
    auto* l = new QLabel(label, this);
    l->setStyleSheet(QStringLiteral("color: #757575;"));
    auto* v = new QLabel(value, this);
    v->setObjectName(name);
    if (wrapValues_) {
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight);
    }
    if (colour) v->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QLatin1String(colour)));
    line->addWidget(l);
    line->addStretch(1);
    line->addWidget(v);
    column_->addLayout(line);
}

void CardDetails::addHeading(const QString& text) {
    auto* heading = new QLabel(text, this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column_->addWidget(heading);
}

}  // namespace tallyvo

/*
 * Builds the common pieces of list screens. A loading page starts on its spinner and stays there
 * until the stack is switched to index 1. CardList keeps one column in a fixed order: the
 * empty-state label at index 0, then the counted cards, then a footer if there is one, and the
 * closing stretch. clear() and add() work out their places from cards_, so they depend on that
 * order.
 */
#include "components/card_list.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/busy_indicator.h"

namespace tallyvo {

QWidget* makeBusyPage(QWidget* parent, const QString& caption) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new Spinner(QColor(0x19, 0x76, 0xD2), 36, page), 0, Qt::AlignCenter);
    if (!caption.isEmpty()) {
        auto* text = new QLabel(caption, page);
        text->setObjectName(QStringLiteral("busyText"));
        column->addWidget(text, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return page;
}

LoadingPage makeLoadingPage(QWidget* parent, const QMargins& margins, int spacing) {
    // The busy page is added first because a QStackedWidget shows its first page until told
    // otherwise.
    auto* stack = new QStackedWidget(parent);
    stack->addWidget(makeBusyPage(stack));
    auto* page = new QWidget(stack);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    stack->addWidget(page);
    return {stack, page, column};
}

QLabel* cardLabel(const QString& text, const QString& name, QWidget* parent, const QString& style) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    if (!style.isEmpty()) l->setStyleSheet(style);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

CardList::CardList(const QString& emptyText, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    host_ = new QWidget(scroll_);
    column_ = new QVBoxLayout(host_);
    column_->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(emptyText, host_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px; padding: 32px;"));
    column_->addWidget(empty_);
    column_->addStretch(1);
    scroll_->setWidget(host_);
    outer->addWidget(scroll_);
}

void CardList::clear(bool nothing) {
    for (int i = cards_; i > 0; --i) {
        // Index 1 is taken each time because the remaining cards move up by one. The widget is
        // deleted at once, so pointers to old cards end here.
        QLayoutItem* item = column_->takeAt(1);
        delete item->widget();
        delete item;
    }
    cards_ = 0;
    empty_->setVisible(nothing);
}

// With two cards present the index is 3, past the label and both cards, and cards_ becomes 3.
void CardList::add(QWidget* card) { column_->insertWidget(1 + cards_++, card); }

void CardList::addFooter(QWidget* footer) { column_->insertWidget(column_->count() - 1, footer); }

// The alpha runs from 0 to 255: #1976D2 at 26 gives rgba(25,118,210,26), about a tenth opaque.
QString tinted(const QColor& c, int alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString withNepali(const std::string& name, const std::string& nepali) {
    const QString n = QString::fromStdString(name);
    return nepali.empty() ? n : n + QStringLiteral(" / ") + QString::fromStdString(nepali);
}

}  // namespace tallyvo

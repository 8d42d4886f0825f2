/*
 * Builds small styled widgets for the report screens. Each function returns a widget parented to
 * the one it is given, so Qt deletes it with that parent. Object names serve as handles for
 * finding a widget and, for cards, as the style selector.
 */
#include "screens/reports/reports_ui.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/card_list.h"

namespace tallyvo::reports_ui {

QLabel* label(const QString& text, const QString& name, QWidget* parent, const QColor& colour, bool bold, int px) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    // Only the properties asked for are written, so with an invalid colour, no bold and px 0 the
    // label keeps its inherited style.
    QString css;
    if (colour.isValid()) css += QStringLiteral("color: %1;").arg(colour.name());
    if (bold) css += QStringLiteral("font-weight: bold;");
    if (px > 0) css += QStringLiteral("font-size: %1px;").arg(px);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

QFrame* card(const QString& name, QWidget* parent, const QColor& border) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    // The #name selector keeps the border and background on this frame; without it, labels inside,
    // which are QFrames too, would be styled as well.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; border: 1px solid %2; }")
                         .arg(name, border.name()));
    return f;
}

QLabel* tag(const QString& text, const QString& name, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    // Alpha 32 of 255 paints the ground at about 13% of the colour, while the text has it in full.
    l->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,32); color: %4; border-radius: 8px; padding: 1px 7px; "
                                    "font-size: 11px; font-weight: bold;")
                         .arg(colour.red())
                         .arg(colour.green())
                         .arg(colour.blue())
                         .arg(colour.name()));
    return l;
}

QWidget* figure(const QString& caption, const QString& valueName, const QColor& colour, QLabel** value,
                QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(2);
    *value = label(QString(), valueName, box, colour, true, 16);
    (*value)->setAlignment(Qt::AlignCenter);
    auto* cap = label(caption, {}, box, QColor(0x75, 0x75, 0x75), false, 12);
    cap->setAlignment(Qt::AlignCenter);
    col->addWidget(*value);
    col->addWidget(cap);
    return box;
}

// The busy page is added first and so is the current one until the caller switches to index 1.
QStackedWidget* busyOrScroll(QWidget* parent, const QString& scrollName, QVBoxLayout** column) {
    auto* stack = new QStackedWidget(parent);
    stack->addWidget(makeBusyPage(stack));
    auto* scroll = new QScrollArea(stack);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    *column = new QVBoxLayout(inner);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(8);
    // The layout is already on the inner widget here, as QScrollArea needs it to size the content.
    scroll->setWidget(inner);
    stack->addWidget(scroll);
    return stack;
}

}  // namespace tallyvo::reports_ui

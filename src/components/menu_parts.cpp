/*
 * Builds the small widgets and icons the blue menus are put together from, and empties layouts
 * whose rows are to be redrawn. The widget builders parent what they create to the widget they are
 * given, so Qt deletes it along with that parent. Inner parts the caller has to fill go back
 * through pointer arguments, which are written without a check and so must not be null. Placing
 * the returned widget in a layout is left to the caller.
 */
#include "components/menu_parts.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tallyvo {

QIcon glyphIcon(const QString& glyph, const QColor& colour) {
    QPixmap pixmap(48, 48);
    // A new pixmap starts with undefined pixels, so it has to be cleared before the glyph is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font = p.font();
    // The size is in pixels, not points, so the glyph keeps its proportion to the 48 pixel square
    // at any screen DPI.
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// Store symbol, firm name and role name, as in the sidebar and the drawer.
QWidget* menuHeader(QWidget* parent, const QString& objectPrefix, QLabel** name, QLabel** role) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* symbol = new QLabel(QStringLiteral("⌂"), box);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setStyleSheet(QStringLiteral("font-size: 48px; color: white;"));
    column->addWidget(symbol);
    column->addSpacing(8);
    *name = new QLabel(box);
    (*name)->setObjectName(objectPrefix + QStringLiteral("HeaderName"));
    (*name)->setAlignment(Qt::AlignCenter);
    (*name)->setStyleSheet(QStringLiteral("color: white; font-size: 16pt; font-weight: bold;"));
    column->addWidget(*name);
    *role = new QLabel(box);
    (*role)->setObjectName(objectPrefix + QStringLiteral("HeaderRole"));
    (*role)->setAlignment(Qt::AlignCenter);
    (*role)->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 12pt;"));
    column->addWidget(*role);
    return box;
}

QFrame* whiteDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 61); border: none;"));
    return line;
}

QScrollArea* blueScrollList(QWidget* parent, QVBoxLayout** list) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 3px;"
        "  min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto* inner = new QWidget(area);
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    *list = new QVBoxLayout(inner);
    (*list)->setContentsMargins(0, 8, 0, 8);
    (*list)->setSpacing(0);
    // The inner widget must already have its layout here; with a layout added after setWidget the
    // column would not show.
    area->setWidget(inner);
    return area;
}

void clearLayout(QLayout* layout) {
    // takeAt hands over ownership of the item and gives null once the layout is empty, which ends
    // the loop. Deleting an item leaves its widget alive, hence the separate deleteLater.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace tallyvo

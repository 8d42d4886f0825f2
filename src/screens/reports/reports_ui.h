#pragma once
// Small widgets the receivables screens share.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

class QStackedWidget;
class QVBoxLayout;

namespace tallyvo::reports_ui {

inline const QColor kGreyText{0x75, 0x75, 0x75};

// A label in a colour, optionally bold, at a pixel size (0 keeps the default).
QLabel* label(const QString& text, const QString& name, QWidget* parent, const QColor& colour = QColor(),
              bool bold = false, int px = 0);
// A white rounded card with a border.
QFrame* card(const QString& name, QWidget* parent, const QColor& border = QColor(0xE0, 0xE0, 0xE0));
// A small rounded tag in a colour on a pale ground of it.
QLabel* tag(const QString& text, const QString& name, const QColor& colour, QWidget* parent);
// A figure over its caption, centred.
QWidget* figure(const QString& caption, const QString& valueName, const QColor& colour, QLabel** value,
                QWidget* parent);

// The busy page (index 0) over a frameless scrolling column (index 1);
// `column` receives the column's layout.
QStackedWidget* busyOrScroll(QWidget* parent, const QString& scrollName, QVBoxLayout** column);

}  // namespace tallyvo::reports_ui

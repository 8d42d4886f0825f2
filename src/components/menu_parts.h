#pragma once
// Pieces shared by the blue menus (the role shell's sidebar and drawer, the
// owner console's) and by panels that redraw their rows.

#include <QColor>
#include <QIcon>

class QFrame;
class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class QString;

namespace tallyvo {

// The store mark over two lines of white text (the firm's name, the role),
// named objectPrefix + "HeaderName" and "HeaderRole"; the caller sets them.
QWidget* menuHeader(QWidget* parent, const QString& objectPrefix, QLabel** name, QLabel** role);

// A thin white line for a blue panel.
QFrame* whiteDivider(QWidget* parent);

// A scrolling column on a blue panel with a slim white scroll bar; `list`
// receives the column's layout.
QScrollArea* blueScrollList(QWidget* parent, QVBoxLayout** list);

// A symbol drawn as an icon, in `colour` (emoji keep their own colours).
QIcon glyphIcon(const QString& glyph, const QColor& colour = Qt::white);

// Empties a layout. Its widgets go later (one may be running its own
// click), unnamed and hidden meanwhile so nothing finds them.
void clearLayout(QLayout* layout);

}  // namespace tallyvo

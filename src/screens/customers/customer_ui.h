#pragma once
// Small pieces the customer and receipt screens share: text conversion,
// white cards, coloured labels and the link opener for SMS links.

#include <QFrame>
#include <QLabel>
#include <QString>

#include <functional>
#include <string>

#include "components/qt_text.h"
#include "models/date_time.h"

class QLineEdit;
class QMouseEvent;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace tallyvo {

class LinkOpener;

namespace customer_ui {

inline std::string s(const QString& t) { return t.toStdString(); }

inline constexpr const char* kPurple = "#7B1FA2";
using tallyvo::kGrey;

// A date as the customer screens show it: AD with its BS date.
QString dateText(const DateTime& d);
// A white rounded card with the given objectName.
QFrame* card(const QString& name, QWidget* parent);
// A label in a colour, optionally bold and sized (pixels; 0 keeps the default).
QLabel* label(const QString& text, const QString& name, QWidget* parent, const char* colour = nullptr,
              bool bold = false, int px = 0);
// A text field with the given objectName.
QLineEdit* textField(const QString& name, const QString& text, QWidget* parent);
// A hidden red label for a field's message.
QLabel* fieldErrorLabel(const QString& name, QWidget* parent);
// A round letter in a coloured circle.
QLabel* avatar(const QString& letter, const char* colour, int size, QWidget* parent);

// A frame that runs `onTap` once its click has been handled (nothing when
// it is empty). Tab reaches one that taps, and Space or Enter taps it, as a
// button.
class TapFrame : public QFrame {
public:
    TapFrame(std::function<void()> onTap, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onTap_;
};

// A page body that shows a spinner while loading (index 0) and a scrolling
// column otherwise (index 1); `column` receives the column's layout.
QStackedWidget* busyOrScroll(QWidget* parent, const QString& spinnerName, QVBoxLayout** column);

// Opens SMS links; tests replace it with a recording opener.
LinkOpener& linkOpener();
void setLinkOpener(LinkOpener* opener);

}  // namespace customer_ui
}  // namespace tallyvo

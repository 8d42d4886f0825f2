#pragma once
// The pieces the sign-in pages share: drawn icons (the UI fonts carry no
// pictographs), the red error panel, a labelled text field with its message
// line, the button that turns into a progress ring while busy, and the
// centred scrolling column the pages are laid out in.

#include <QFrame>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class Spinner;

enum class Glyph {
    bank, phone, mail, lock, lockOutline, eye, eyeOff, badge, personPin, personAdd, person,
    business, sms, error, info, shield, warning, back,
};

QPixmap drawnIcon(Glyph glyph, const QColor& color, int size);
// A label showing the icon.
QLabel* iconLabel(Glyph glyph, const QColor& color, int size, QWidget* parent);

// A panel with a coloured border and corners of 8 pixels: an icon and a
// wrapping text (the sign-up page's note, the credentials warning).
struct NoteColours {
    const char* background;
    const char* border;
    const char* text;
};
QFrame* notePanel(const QString& objectName, Glyph glyph, const NoteColours& colours, const QString& text,
                  QWidget* parent);

// A light-red panel with a red border and the message in dark red; hidden
// while the message is empty.
class ErrorPanel : public QFrame {
    Q_OBJECT
public:
    ErrorPanel(const QString& objectName, bool withIcon, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
};

// A caption, an outlined box with an icon, an optional fixed prefix, the
// input and (for passwords) an eye button, and the message line under it.
// The input carries the objectName given; the message line that name with
// "Error", the eye button that name with "Eye".
class SignInField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString caption;
        Glyph icon = Glyph::person;
        QString hint;
        QString prefix;
        bool password = false;
    };
    SignInField(const QString& objectName, const Options& options, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QString text() const;
    // Shows `message` under the field and draws the box red; "" clears both.
    void setError(const QString& message);
    QString error() const;
    bool textHidden() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHidden(bool hidden);

    QFrame* box_;
    QLineEdit* input_;
    QToolButton* eye_ = nullptr;
    QLabel* error_;
};

// The full-width blue button of a page; while busy it is disabled and shows
// a small white progress ring in place of its label.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& objectName, const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString label_;
    Spinner* ring_;
    bool busy_ = false;
};

// A page body: a scroll area whose column (24-pixel margin, at most
// `maxWidth` wide) is centred both ways. Returns the column's layout.
QVBoxLayout* centredColumn(QWidget* page, int maxWidth = 440);

// A title and its grey subtitle, centred.
void addTitle(QVBoxLayout* column, const QString& title, int titlePoints, const QString& subtitle,
              int subtitlePoints);

}  // namespace tallyvo

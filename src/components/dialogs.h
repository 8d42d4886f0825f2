#pragma once
// Dialogs that never run a nested event loop: they open window-modal and
// report the user's answer through a callback, so tests can find them by
// objectName and click their buttons. Every dialog deletes itself on close.

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>

#include "models/date_time.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tallyvo {

// A dialog with a title, a content area and a row of buttons at the bottom.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    AppDialog(QWidget* parent, const QString& objectName, const QString& title);

    QVBoxLayout* contentLayout() const { return content_; }
    // Buttons are added left to right, right-aligned. A flat button is a
    // text button (for Cancel); the objectName is how tests find it. The
    // last raised button is the dialog's default: Enter in a field presses
    // it, Enter on a focused button presses that one.
    QPushButton* addButton(const QString& objectName, const QString& text, bool flat = false);

    // Opens without blocking; onAccepted/onRejected follow accept()/reject().
    void openWith(std::function<void()> onAccepted, std::function<void()> onRejected = {});

protected:
    // The keyboard starts in the first field, else on the default button.
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* content_;
    QHBoxLayout* buttons_;
};

// Gives a dialog `preferred` as its size (and its least size), each side
// held within the window it opens over, so a picker fits a narrow window.
void sizeWithinWindow(QDialog* dialog, QSize preferred);

// A yes/no question. The confirm button has objectName "dialogConfirm", the
// cancel button "dialogCancel"; `onConfirmed` runs only for the former.
AppDialog* askConfirmation(QWidget* parent, const QString& objectName, const QString& title,
                           const QString& message, const QString& cancelText,
                           const QString& confirmText, std::function<void()> onConfirmed);

// A message with one button ("dialogOk").
AppDialog* showInfoDialog(QWidget* parent, const QString& objectName, const QString& title,
                          const QString& message, const QString& okText = QStringLiteral("OK"),
                          std::function<void()> onClosed = {});

// "Select Date Range": two days from `earliest` (2020-01-01 unless given) to
// today ("rangeStart", "rangeEnd"); "rangeOk" hands the earlier and the later
// day, each at local midnight, to `onPicked`; "rangeCancel" changes nothing.
AppDialog* pickDateRange(QWidget* parent, const DateTime& from, const DateTime& to,
                         std::function<void(const DateTime& first, const DateTime& last)> onPicked,
                         const DateTime& earliest = DateTime::local(2020, 1, 1));

// One day on a calendar ("calendar") between `first` and `last`; "dialogOk"
// hands it at local midnight to `onPicked`, "dialogCancel" changes nothing.
AppDialog* pickDay(QWidget* parent, const QString& objectName, const QString& title, const DateTime& selected,
                   const DateTime& first, const DateTime& last, std::function<void(const DateTime& day)> onPicked);

}  // namespace tallyvo

#pragma once
// The 4-second messages of the sales screens: red for a refusal, orange
// for "saved on this device only", green for success, plain otherwise.

#include <QString>

class QWidget;

namespace tallyvo {

enum class SnackTone { plain, refusal, warning, success };

// Shows the text at the bottom of the window (or dialog) holding `anyWidget`
// (objectName "snackBar"), replacing the message shown there.
void showSnack(QWidget* anyWidget, const QString& text, SnackTone tone = SnackTone::plain);
// The message shown in that window, "" when none.
QString snackText(const QWidget* anyWidget);

}  // namespace tallyvo

#pragma once
// The keyboard in forms: a clerk fills and saves a form without the mouse.
//
// - Tab leaves a multi-line field (an address, notes) for the next field, as
//   it leaves a one-line field: a typed tab is not text anywhere here.
// - Enter in a field of a form (a check box and a choice too) presses the
//   form's own button (its save), and Enter on a focused push or tool button
//   presses that button.

class QAbstractButton;
class QApplication;
class QWidget;

namespace tallyvo {

// Installed once for the program (the main window installs it).
void installFormKeys(QApplication& app);

// Makes `button` the one Enter presses from any one-line field, drop-down,
// figure or date of `form` (a multi-line field keeps Enter for its new line).
// Only while the button is shown and enabled. A later call replaces it.
void setEnterButton(QWidget* form, QAbstractButton* button);

}  // namespace tallyvo

#pragma once
// Where the keyboard starts on a page or dialog: its first field, so typing
// goes into the form at once (and a space never presses the back arrow), and
// Tab goes on from there in the form's order rather than through a sidebar.

class QWidget;

namespace tallyvo {

// The first widget of `root`, in Tab order, that takes the keyboard and is
// shown: a widget marked as the form's first field, else the first input
// field (a line, a figure, a date, a calendar, a drop-down, a multi-line
// field) or button of the page's body. A page's own bar (its back arrow and
// actions, tool buttons) is left out. Null when none is shown yet.
QWidget* firstField(QWidget* root);
// The same, input fields only (a dialog without one starts on its default
// button).
QWidget* firstInput(QWidget* root);

// Marks the field the keyboard starts in, where a button or panel comes
// before it in Tab order (a page's side panel's button, a search box).
void markFirstField(QWidget* field);

// Gives the first field the focus, unless an input field of `root` holds
// it already (the user, or the page itself, put it there) or `root` is not
// shown (a page covered by another). False when `root` shows no field yet
// (a page still loading: call again once it has loaded).
bool focusFirstField(QWidget* root);

// Widgets made after their form (a sale's lines, a bill's items) join the
// end of the window's Tab order. This puts the widgets of `rows` that take
// Tab, in their own order, right after `before`, where the form shows them.
// Returns the last one placed (`before` when none takes Tab).
QWidget* tabAfter(QWidget* before, QWidget* rows);

}  // namespace tallyvo

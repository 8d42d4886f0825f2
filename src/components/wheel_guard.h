#pragma once

class QApplication;

namespace tallyvo {

// Drop-downs take the mouse wheel only once focused (clicked or tabbed to):
// over a closed one the wheel scrolls the page instead, so scrolling a form
// never changes a value the user did not touch. A drop-down a page gave the
// keyboard on opening (its first field) is not one the user came to.
void guardDropDownsFromTheWheel(QApplication& app);

}  // namespace tallyvo

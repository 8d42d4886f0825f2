#pragma once
// A form's error line under a field: shown with its text, hidden when the
// text is empty; the field (when given) is drawn red meanwhile.

#include <QLabel>

#include <string>

#include "components/qt_text.h"
#include "core/theme.h"

namespace tallyvo {

inline void showFieldError(QLabel* error, QWidget* field, const std::string& text) {
    error->setText(q(text));
    error->setVisible(!text.empty());
    if (field) theme::setFieldError(field, !text.empty());
}

}  // namespace tallyvo

#pragma once
// A form's error line under a field: shown with its text, hidden when the
// text is empty; the field (when given) is drawn red meanwhile.

#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>

#include "components/qt_text.h"
#include "core/theme.h"

namespace tallyvo {

inline void showFieldError(QLabel* error, QWidget* field, const std::string& text) {
    error->setText(q(text));
    error->setVisible(!text.empty());
    if (field) theme::setFieldError(field, !text.empty());
}

// Once an error shows under the field, each edit checks the text again: the
// error goes as soon as the text reads right (or changes to the new refusal),
// and nothing shows before the form was first saved.
inline void recheckWhileTyping(QLineEdit* field, QLabel* error, std::function<std::string(const std::string&)> check) {
    QObject::connect(field, &QLineEdit::textChanged, error, [field, error, check = std::move(check)](const QString& t) {
        if (error->text().isEmpty()) return;
        showFieldError(error, field, check(t.toStdString()));
    });
}

}  // namespace tallyvo

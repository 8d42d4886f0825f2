/*
 * Turns Roman typing into Devanagari inside a line edit and lets the user switch to plain typing.
 * A validator passes each change of the line to filterChange, which has the formatter work out the
 * text to show from the previous text and cursor and the new ones. That comparison needs lastText_
 * and lastCursor_ to match the line, so code that changes the text or the mode calls remember()
 * afterwards. Changes made by setText are flagged so that they pass through untouched.
 */
#include "components/nepali_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

#include "utils/nepali_transliterator.h"

namespace tallyvo {
namespace {

// Goes through UTF-8, as toStdString and fromStdString use it in both directions.
QString transliterated(const QString& roman) {
    return QString::fromStdString(NepaliTransliterator::transliterate(roman.toStdString()));
}

const QString kChipNepaliStyle = QStringLiteral(
    "QToolButton { background: #1976D2; color: white; font-weight: bold; font-size: 12pt;"
    " border: none; border-radius: 6px; padding: 4px 8px; }");
const QString kChipRomanStyle = QStringLiteral(
    "QToolButton { background: #E0E0E0; color: #212121; font-weight: bold; font-size: 12pt;"
    " border: none; border-radius: 6px; padding: 4px 8px; }");

}  // namespace

// The line edit runs its validator inside every change, before it emits
// textEdited/textChanged; rewriting the text there means no listener ever
// hears the raw Roman keystroke.
class NepaliEditHook : public QValidator {
public:
    explicit NepaliEditHook(NepaliTextField* field) : QValidator(field), field_(field) {}
    // Always answers Acceptable, because the hook is there to rewrite the text and not to refuse
    // input.
    State validate(QString& input, int& pos) const override {
        field_->filterChange(input, pos);
        return Acceptable;
    }

private:
    NepaliTextField* field_;
};

// Compares the two texts to find what was typed or removed, applies that to the Roman buffer and
// converts the whole buffer again, so a new letter can still alter the signs before it. The cursor
// ends up behind the last character.
TextEditValue NepaliTransliterationFormatter::edit(const TextEditValue& oldValue,
                                                   const TextEditValue& newValue) {
    if (newValue.text == oldValue.text) return newValue;
    if (newValue.text.size() < oldValue.text.size()) {
        // Counted in shown units but taken from the Roman letters one for one: a backspace on
        // नमस्ते shortens it from 6 units to 5, so "namaste" becomes "namast" and is converted
        // again.
        const qsizetype lost = oldValue.text.size() - newValue.text.size();
        roman_.chop(std::min(lost, roman_.size()));
        // Roman letters outnumber the Devanagari units they make, so a field
        // cleared by the user must clear the buffer too.
        if (newValue.text.isEmpty()) roman_.clear();
        if (roman_.isEmpty()) return {QString(), 0};
    } else {
        const int oldCursor = oldValue.cursor;
        const int newCursor = newValue.cursor;
        // When the cursor has moved forward, the typed text is what lies between its old and new
        // places. With 6 units shown and the cursor at 6, typing one letter puts the cursor at 7,
        // and that one unit joins the buffer. Otherwise whatever extends past the old length is
        // taken.
        if (newCursor > oldCursor && newCursor <= newValue.text.size())
            roman_ += newValue.text.mid(oldCursor, newCursor - oldCursor);
        else
            roman_ += newValue.text.mid(oldValue.text.size());
    }
    const QString shown = transliterated(roman_);
    return {shown, static_cast<int>(shown.size())};
}

NepaliTextField::NepaliTextField(const QString& label, const QString& hint, const QString& text,
                                 QWidget* parent)
    : QWidget(parent), hint_(hint), nepali_(text.isEmpty()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    label_ = new QLabel(label, this);
    label_->setObjectName("nepaliFieldLabel");
    column->addWidget(label_);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    edit_ = new QLineEdit(text, this);
    edit_->setObjectName("nepaliFieldEdit");
    label_->setBuddy(edit_);
    row->addWidget(edit_, 1);

    convert_ = new QToolButton(this);
    convert_->setObjectName("convertToNepaliButton");
    convert_->setToolTip("Convert to Nepali");
    convert_->setText(QStringLiteral("अ"));
    convert_->setAutoRaise(true);
    convert_->setFixedSize(26, 26);
    row->addWidget(convert_);

    chip_ = new QToolButton(this);
    chip_->setObjectName("nepaliModeChip");
    chip_->setCursor(Qt::PointingHandCursor);
    row->addWidget(chip_);
    row->addSpacing(8);
    column->addLayout(row);

    helper_ = new QLabel("Transliteration mode: type Roman → auto Nepali", this);
    helper_->setObjectName("nepaliFieldHelper");
    helper_->setStyleSheet("color: #757575; font-size: 10pt;");
    helper_->setContentsMargins(12, 0, 0, 0);
    column->addWidget(helper_);

    // The line edit does not own its validator; the hook is a child of this field and is deleted
    // with it.
    edit_->setValidator(new NepaliEditHook(this));
    connect(edit_, &QLineEdit::cursorPositionChanged, this, &NepaliTextField::onCursorMoved);
    connect(convert_, &QToolButton::clicked, this, &NepaliTextField::convertExistingText);
    connect(chip_, &QToolButton::clicked, this, &NepaliTextField::toggleMode);

    // Gives the first keystroke a correct text and cursor to be compared with.
    remember();
    refresh();
}

QString NepaliTextField::text() const { return edit_->text(); }

void NepaliTextField::setText(const QString& text) {
    // QLineEdit runs the validator for setText too, so without this flag Nepali mode would treat
    // the new text as typing.
    programmatic_ = true;
    edit_->setText(text);
    programmatic_ = false;
    remember();
}

void NepaliTextField::toggleMode() {
    nepali_ = !nepali_;
    // Nepali mode starts with an empty buffer; otherwise letters from an earlier spell in that
    // mode would return with the next keystroke.
    if (nepali_) formatter_ = NepaliTransliterationFormatter();
    remember();
    refresh();
}

void NepaliTextField::convertExistingText() {
    const QString current = edit_->text();
    if (current.isEmpty()) return;
    // Goes through setText so that the hook does not convert the result a second time.
    setText(transliterated(current));
    edit_->setCursorPosition(edit_->text().size());
    remember();
}

void NepaliTextField::filterChange(QString& text, int& cursor) {
    // In Roman mode the text passes unchanged but is still remembered below, which keeps the
    // stored state in step with the line.
    if (nepali_ && !programmatic_ && text != lastText_) {
        const TextEditValue shown = formatter_.edit({lastText_, lastCursor_}, {text, cursor});
        text = shown.text;
        cursor = shown.cursor;
    }
    // The line applies a rewritten text and asks again; remembering it now
    // makes that second call a no-op.
    lastText_ = text;
    lastCursor_ = cursor;
}

void NepaliTextField::onCursorMoved(int, int newPos) {
    // Follows arrow keys and clicks. The position is taken only while the line holds the
    // remembered text, so the stored cursor belongs to the stored text.
    if (edit_->text() == lastText_) lastCursor_ = newPos;
}

void NepaliTextField::remember() {
    lastText_ = edit_->text();
    lastCursor_ = edit_->cursorPosition();
}

// Brings the hint, buttons and helper line into step with nepali_ and leaves the text alone. It
// has to run after each mode change; the convert button shows only in Roman mode.
void NepaliTextField::refresh() {
    edit_->setPlaceholderText(nepali_ ? QStringLiteral("Type in English (e.g., namaste → नमस्ते)")
                                      : hint_);
    convert_->setVisible(!nepali_);
    helper_->setVisible(nepali_);
    chip_->setText(nepali_ ? QStringLiteral("ने") : QStringLiteral("EN"));
    chip_->setStyleSheet(nepali_ ? kChipNepaliStyle : kChipRomanStyle);
}

}  // namespace tallyvo

#include "moc_nepali_text_field.cpp"

#pragma once
// A one-line name field for Devanagari typed on a Roman keyboard. In Nepali
// mode every keystroke is turned into Devanagari at once; in Roman mode the
// text is taken as typed and a button converts the whole text.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tallyvo {

// The field's text and collapsed cursor, positions in UTF-16 code units.
struct TextEditValue {
    QString text;
    int cursor = 0;
    bool operator==(const TextEditValue&) const = default;
};

// Keeps the Roman text typed since it was made and answers every user edit
// with the transliteration of that whole buffer. Deliberately lossy: it only
// ever appends or drops from the end, whatever the cursor position was.
class NepaliTransliterationFormatter {
public:
    TextEditValue edit(const TextEditValue& oldValue, const TextEditValue& newValue);
    const QString& romanBuffer() const { return roman_; }

private:
    QString roman_;
};

class NepaliTextField : public QWidget {
    Q_OBJECT
public:
    // Opens in Nepali mode when `text` is empty, in Roman mode otherwise.
    NepaliTextField(const QString& label, const QString& hint, const QString& text = {},
                    QWidget* parent = nullptr);

    QString text() const;
    // Set the text here, not on lineEdit(): a change made there counts as typed.
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    bool isNepaliMode() const { return nepali_; }

    void toggleMode();
    // Replaces a non-empty text by its transliteration; the mode stays.
    void convertExistingText();

private:
    friend class NepaliEditHook;
    // Every change of the line's text passes here before anyone hears of it,
    // so listeners only ever see the shown Devanagari text.
    void filterChange(QString& text, int& cursor);
    void onCursorMoved(int oldPos, int newPos);
    void remember();
    void refresh();

    QString hint_;
    bool nepali_ = true;
    NepaliTransliterationFormatter formatter_;
    QString lastText_;
    int lastCursor_ = 0;
    bool programmatic_ = false;

    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QToolButton* convert_ = nullptr;
    QToolButton* chip_ = nullptr;
    QLabel* helper_ = nullptr;
};

}  // namespace tallyvo

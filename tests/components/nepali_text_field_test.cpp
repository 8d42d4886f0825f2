#include "components/nepali_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "utils/nepali_transliterator.h"

namespace tallyvo {
namespace {

QString nepali(const char* roman) {
    return QString::fromStdString(NepaliTransliterator::transliterate(roman));
}

TEST(NepaliTransliterationFormatter, EditSteps) {
    NepaliTransliterationFormatter f;
    // Typing "na" then "m" at the end.
    auto v = f.edit({"", 0}, {"n", 1});
    v = f.edit(v, {v.text + "a", static_cast<int>(v.text.size()) + 1});
    EXPECT_EQ(f.romanBuffer(), "na");
    EXPECT_EQ(v, (TextEditValue{nepali("na"), static_cast<int>(nepali("na").size())}));

    // A cursor move alone passes through and keeps the buffer.
    EXPECT_EQ(f.edit(v, {v.text, 0}), (TextEditValue{v.text, 0}));
    EXPECT_EQ(f.romanBuffer(), "na");

    // Typed in the middle (cursor 0 -> 1): the typed part goes to the end.
    v = f.edit({v.text, 0}, {"m" + v.text, 1});
    EXPECT_EQ(f.romanBuffer(), "nam");
    EXPECT_EQ(v.text, nepali("nam"));
    EXPECT_EQ(v.cursor, v.text.size());

    // A paste that leaves the cursor before the old one: the tail is taken.
    v = f.edit({v.text, 3}, {v.text + "as", 1});
    EXPECT_EQ(f.romanBuffer(), "namas");

    // Deleting two code units anywhere drops two letters from the end.
    v = f.edit(v, {v.text.mid(2), 0});
    EXPECT_EQ(f.romanBuffer(), "nam");
    EXPECT_EQ(v.text, nepali("nam"));

    // Losing more than the buffer holds empties buffer and field.
    v = f.edit(v, {QString(), 0});
    EXPECT_EQ(v, (TextEditValue{QString(), 0}));
    EXPECT_TRUE(f.romanBuffer().isEmpty());
    v = f.edit({"abcdef", 6}, {"a", 1});  // buffer already empty
    EXPECT_EQ(v, (TextEditValue{QString(), 0}));
}

class NepaliTextFieldTest : public ::testing::Test {
protected:
    void open(const QString& text = {}) {
        field = std::make_unique<NepaliTextField>(QStringLiteral("ग्राहकको नाम (नेपालीमा)"),
                                                  "Optional", text);
        field->show();
        edit = field->findChild<QLineEdit*>("nepaliFieldEdit");
        chip = field->findChild<QToolButton*>("nepaliModeChip");
        convert = field->findChild<QToolButton*>("convertToNepaliButton");
        helper = field->findChild<QLabel*>("nepaliFieldHelper");
        ASSERT_TRUE(edit && chip && convert && helper);
        edit->setFocus();
    }
    std::unique_ptr<NepaliTextField> field;
    QLineEdit* edit = nullptr;
    QToolButton* chip = nullptr;
    QToolButton* convert = nullptr;
    QLabel* helper = nullptr;
};

TEST_F(NepaliTextFieldTest, TypingInNepaliMode) {
    open();
    EXPECT_EQ(chip->text(), QStringLiteral("ने"));
    EXPECT_FALSE(convert->isVisible());
    EXPECT_TRUE(helper->isVisible());
    EXPECT_EQ(helper->text(), QStringLiteral("Transliteration mode: type Roman → auto Nepali"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Type in English (e.g., namaste → नमस्ते)"));

    QSignalSpy changed(edit, &QLineEdit::textChanged);
    QTest::keyClicks(edit, "namaste");
    EXPECT_EQ(edit->text(), QStringLiteral("नमस्ते"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toString(), edit->text()) << "listeners end on the shown text";

    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), nepali("namast"));

    // Arrow keys move the cursor only.
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Home);
    EXPECT_EQ(edit->text(), nepali("namast"));
    EXPECT_EQ(edit->cursorPosition(), 0);

    // Typed at the start, appended at the end of the Roman text.
    QTest::keyClicks(edit, "e");
    EXPECT_EQ(edit->text(), QStringLiteral("नमस्ते"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());

    // Undo cannot bring back a text the buffer does not know.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("नमस्ते"));

    // Select all and delete: empty field, empty buffer.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QString());
    QTest::keyClicks(edit, "ka");
    EXPECT_EQ(edit->text(), nepali("ka"));
}

TEST_F(NepaliTextFieldTest, SelectionDeleteDropsLettersFromTheEnd) {
    open();
    QTest::keyClicks(edit, "namaste");
    edit->setSelection(0, 2);  // two code units at the start
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), nepali("namas"));
}

TEST_F(NepaliTextFieldTest, OpenedOnAStoredNameStartsInRomanMode) {
    open("Ram Store");
    EXPECT_EQ(chip->text(), "EN");
    EXPECT_TRUE(convert->isVisible());
    EXPECT_EQ(convert->toolTip(), "Convert to Nepali");
    EXPECT_FALSE(helper->isVisible());
    EXPECT_EQ(edit->placeholderText(), "Optional");

    QTest::keyClicks(edit, "x");  // taken as typed
    EXPECT_EQ(edit->text(), "Ram Storex");

    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_EQ(edit->text(), nepali("Ram Storex"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_FALSE(field->isNepaliMode());

    // Switching Nepali mode on keeps the text until the first keystroke,
    // which replaces it by what is typed from then on.
    const QString before = edit->text();
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(field->isNepaliMode());
    EXPECT_EQ(chip->text(), QStringLiteral("ने"));
    EXPECT_EQ(edit->text(), before);
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, "ma");
    EXPECT_EQ(edit->text(), nepali("ma"));
}

TEST_F(NepaliTextFieldTest, ConvertOnEmptyChangesNothing) {
    open();
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_FALSE(field->isNepaliMode());
    QSignalSpy changed(edit, &QLineEdit::textChanged);
    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(changed.isEmpty());
}

}  // namespace
}  // namespace tallyvo

/*
 * Checks where keyboard focus lands and what Enter does, on pages pushed through the navigator and
 * on dialogs. The fixture installs the form keys on the application and makes its window active
 * before a test body runs, since focus can be read only inside an active window. The tests then
 * send key events straight to widgets and compare the focused widget, the texts and some click
 * counters with what is expected. Dialogs need an activation of their own first, and their
 * callbacks are counted after the pending events have settled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/dialogs.h"
#include "components/form_keys.h"
#include "core/first_field.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// A form as the screens build one: its bar's back arrow first, a one-line
// field, notes, a check box, a button of its own and its save button.
struct Form {
    // Must stay the first member: the initialisers below use it as their parent, and members are
    // initialised in the order they are declared. The children are destroyed together with it.
    QWidget* page = new QWidget;
    QToolButton* back = new QToolButton(page);
    QLineEdit* name = new QLineEdit(page);
    QPlainTextEdit* notes = new QPlainTextEdit(page);
    QCheckBox* paid = new QCheckBox(page);
    QPushButton* other = new QPushButton(QStringLiteral("Add Item"), page);
    QPushButton* save = new QPushButton(QStringLiteral("Save"), page);
    int saves = 0;
    int others = 0;

    // The click handlers capture this, so a Form has to stay in place, neither copied nor moved,
    // while its buttons can still be clicked.
    Form() {
        auto* column = new QVBoxLayout(page);
        for (QWidget* w : std::initializer_list<QWidget*>{back, name, notes, paid, other, save}) column->addWidget(w);
        QObject::connect(save, &QPushButton::clicked, [this] { ++saves; });
        QObject::connect(other, &QPushButton::clicked, [this] { ++others; });
        setEnterButton(page, save);
    }
};

// The headless platform activates no dialog on its own, as a desktop does.
bool activate(QWidget* dialog) {
    dialog->activateWindow();
    // Activation arrives through the event loop, so this polls for it and returns false on a
    // timeout. Callers assert on the result, because focus checks mean nothing in an inactive
    // dialog.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; });
}

class FormKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        installFormKeys(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        ui.window->activateWindow();
        // A fatal failure here keeps the test body from running, where focusWidget() would
        // otherwise be compared without an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(ui.window.get()));
    }
    test::UiFixture ui;
};

TEST_F(FormKeysTest, APageOpensInItsFirstFieldAndGetsItsFocusBackWhenUncovered) {
    Form form;
    ui.navigator->pushPage(form.page, false);
    EXPECT_EQ(QApplication::focusWidget(), form.name);  // not the back arrow

    // Focus goes to a widget other than the first field, so the check after pop() can tell
    // restored focus from a fresh start in the name field.
    form.other->setFocus();
    auto* above = new QWidget;
    auto* field = new QLineEdit(above);
    ui.navigator->pushPage(above, false);
    EXPECT_EQ(QApplication::focusWidget(), field);
    ui.navigator->pop(above);
    EXPECT_EQ(QApplication::focusWidget(), form.other);

    // A page covered by another whose work ends late keeps to itself.
    auto* top = new QWidget;
    auto* topField = new QLineEdit(top);
    ui.navigator->pushPage(top, false);
    // The page now lies under top, so the call must report false and leave the focus where it is.
    EXPECT_FALSE(focusFirstField(form.page));
    EXPECT_EQ(QApplication::focusWidget(), topField);
}

TEST_F(FormKeysTest, TabLeavesNotesAndEnterSavesFromAFieldButPressesAFocusedButton) {
    Form form;
    ui.navigator->pushPage(form.page, false);
    QTest::keyClicks(form.name, QStringLiteral("Sagar"));
    QTest::keyClick(form.name, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.notes);
    QTest::keyClicks(form.notes, QStringLiteral("Kathmandu"));
    QTest::keyClick(form.notes, Qt::Key_Return);  // a new line, not a save
    QTest::keyClick(form.notes, Qt::Key_Tab);
    // The single newline comes from Return. Tab left no character behind, which shows that it
    // moved the focus instead of being typed.
    EXPECT_EQ(form.notes->toPlainText(), QStringLiteral("Kathmandu\n"));
    EXPECT_EQ(QApplication::focusWidget(), form.paid);
    EXPECT_EQ(form.saves, 0);

    QTest::keyClick(form.paid, Qt::Key_Return);  // a check box leaves Enter to the form
    EXPECT_EQ(form.saves, 1);
    // The keypad has its own key code, Key_Enter, while the main key sends Key_Return; both have
    // to save.
    QTest::keyClick(form.name, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form.saves, 2);
    form.other->setFocus();
    QTest::keyClick(form.other, Qt::Key_Return);
    EXPECT_EQ(form.others, 1);
    // Still 2: the focused button took the key for itself, and the form did not save as well.
    EXPECT_EQ(form.saves, 2);
    // A save button out of reach takes no Enter.
    form.save->setEnabled(false);
    QTest::keyClick(form.name, Qt::Key_Return);
    EXPECT_EQ(form.saves, 2);
}

TEST_F(FormKeysTest, ADialogStartsInItsFieldElseOnItsDefaultButtonAndEnterPressesIt) {
    int confirmed = 0;
    AppDialog* ask = askConfirmation(ui.window.get(), QStringLiteral("ask"), QStringLiteral("Delete?"),
                                     QStringLiteral("Delete it?"), QStringLiteral("Cancel"),
                                     QStringLiteral("Delete"), [&] { ++confirmed; });
    ASSERT_TRUE(activate(ask));
    EXPECT_EQ(QApplication::focusWidget(), ask->findChild<QPushButton*>(QStringLiteral("dialogConfirm")));
    // Sent to whichever widget has the focus, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(confirmed, 1);

    // Enter on a focused Cancel cancels.
    ask = askConfirmation(ui.window.get(), QStringLiteral("ask"), QStringLiteral("Delete?"),
                          QStringLiteral("Delete it?"), QStringLiteral("Cancel"), QStringLiteral("Delete"),
                          [&] { ++confirmed; });
    ASSERT_TRUE(activate(ask));
    auto* cancel = ask->findChild<QPushButton*>(QStringLiteral("dialogCancel"));
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    test::settle();
    // The counter is shared with the first dialog, so 1 means that this one added nothing.
    EXPECT_EQ(confirmed, 1);

    auto* dialog = new AppDialog(ui.window.get(), QStringLiteral("reorder"), QStringLiteral("Reorder Level"));
    auto* level = new QLineEdit(dialog);
    dialog->contentLayout()->addWidget(level);
    dialog->addButton(QStringLiteral("cancel"), QStringLiteral("Cancel"), true);
    int saved = 0;
    // The expected path is Enter in the field, a click on this button, accept(), and then the
    // callback given to openWith, which raises saved to 1.
    QObject::connect(dialog->addButton(QStringLiteral("save"), QStringLiteral("Save")), &QPushButton::clicked,
                     dialog, &QDialog::accept);
    dialog->openWith([&] { ++saved; });
    ASSERT_TRUE(activate(dialog));
    // The dialog has buttons too, but a field takes the focus ahead of them.
    EXPECT_EQ(QApplication::focusWidget(), level);
    QTest::keyClicks(level, QStringLiteral("12"));
    QTest::keyClick(level, Qt::Key_Return);
    test::settle();
    EXPECT_EQ(saved, 1);
}

}  // namespace
}  // namespace tallyvo

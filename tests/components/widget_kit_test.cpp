/*
 * Exercises the widgets and helpers that pages share, from the page scaffold and its dialogs to
 * background calls, paged lists and filter sheets. The tests use one fixture, whose UiFixture
 * supplies the window, context and navigator, and pushScaffold() gives them a page to attach
 * widgets to. Much of the behaviour is deferred to the event loop, so a test usually acts, then
 * calls settle() or a QTRY macro, and checks only after that. Tests of background work hold the
 * worker with an atomic flag, which lets them look at the page before the result arrives.
 */
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QPushButton>
#include <QToolButton>

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "components/app_bar.h"
#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/expandable_card.h"
#include "components/filter_sheet.h"
#include "components/form_completion.h"
#include "components/paged_cards.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "components/wheel_guard.h"
#include "core/theme.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;
using test::UiFixture;

class WidgetKitTest : public ::testing::Test {
protected:
    WidgetKitTest() : ui(1024, 700, false) {}
    // Processes events after the push so that the page is shown and laid out before the caller
    // looks for its widgets. Successive calls stack pages, the latest on top.
    PageScaffold* pushScaffold(const QString& title) {
        auto* page = new PageScaffold(ui.ctx, title);
        ui.navigator->pushPage(page, false, [this](const std::any& r) { result = r; });
        QCoreApplication::processEvents();
        return page;
    }
    UiFixture ui;
    std::any result;
};

TEST_F(WidgetKitTest, BackArrowOnlyAboveAnotherPageAndItPops) {
    auto* first = pushScaffold("First");
    // The first page does have an arrow, but with nothing below it to return to, the arrow is
    // hidden.
    EXPECT_TRUE(first->findChild<QToolButton*>("appBarBack")->isHidden());
    EXPECT_EQ(first->findChild<QLabel*>("appBarTitle")->text(), "First");
    auto* second = pushScaffold("Second");
    auto* back = second->findChild<QToolButton*>("appBarBack");
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(ui.navigator->topPage(), first);
}

TEST_F(WidgetKitTest, SnackBarShowsTheLatestMessageThenHides) {
    auto* page = pushScaffold("Page");
    SnackBar::show(page, "Saved");
    SnackBar::show(page, "Error loading products: gone", SnackKind::Error, 30);
    EXPECT_EQ(SnackBar::currentText(page), "Error loading products: gone");
    // Both messages go through one bar: the second takes the place of the first, so messages do
    // not pile up in the window.
    EXPECT_EQ(ui.window->findChildren<SnackBar*>().size(), 1);
    // Keeps events running until the text becomes empty, which is how a hidden bar reads.
    QTRY_COMPARE(SnackBar::currentText(page), QString());
}

TEST_F(WidgetKitTest, AsyncCallDeliversResultOnUiThreadWithBusyCover) {
    auto* page = pushScaffold("Page");
    // Holds the worker in its loop until the test lets go, so the busy cover can be checked
    // without depending on timing.
    std::atomic<bool> release{false};
    int got = 0;
    runAsync(
        page,
        [&release] {
            while (!release) QThread::msleep(1);
            return 42;
        },
        [&](int v) {
            // The work runs off the UI thread, but its result must come back on it, because
            // widgets may be touched only there.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            got = v;
        });
    EXPECT_TRUE(BusyOverlay::isBusy(page));
    release = true;
    // The result is delivered through the event loop. A plain comparison would run before any
    // event was handled and still see 0.
    QTRY_COMPARE(got, 42);
    EXPECT_FALSE(BusyOverlay::isBusy(page));
}

TEST_F(WidgetKitTest, AsyncCallReportsTheErrorText) {
    auto* page = pushScaffold("Page");
    QString error;
    bool done = false;
    // The exception is thrown by the work and reaches the error callback as its what() text. The
    // result callback must not run as well.
    runAsync(
        page, []() -> int { throw std::runtime_error("unavailable: no database"); },
        [&](int) { done = true; }, [&](const QString& e) { error = e; });
    QTRY_COMPARE(error, QString("unavailable: no database"));
    EXPECT_FALSE(done);
    bool voidDone = false;
    // Work that returns nothing takes a callback without a parameter, and the error callback may
    // be left out.
    runAsync(page, [] {}, [&] { voidDone = true; });
    QTRY_VERIFY(voidDone);
}

TEST_F(WidgetKitTest, AsyncResultIsDroppedWhenThePageHasGone) {
    pushScaffold("Home");
    auto* page = pushScaffold("Form");
    std::atomic<bool> release{false};
    bool delivered = false;
    bool failed = false;
    runAsync(
        page,
        [&release] {
            while (!release) QThread::msleep(1);
            return 1;
        },
        [&](int) { delivered = true; }, [&](const QString&) { failed = true; });
    // The page is popped while the worker is still blocked, which fixes the order: the page goes
    // first and the result comes later. Neither callback may run then, since a real one would use
    // the widgets of a page that has gone.
    ASSERT_TRUE(ui.navigator->pop(page));
    release = true;
    settle();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(failed);
}

// A refusal shown inside a dialog stands above its buttons, and a click
// meant for them is never lost to the message.
TEST_F(WidgetKitTest, ASnackBarInADialogLeavesItsButtonsFree) {
    auto* page = pushScaffold("Page");
    auto* dialog = new AppDialog(page, "itemDialog", "Add Item");
    dialog->contentLayout()->addWidget(new QLabel("Quantity", dialog));
    QPushButton* cancel = dialog->addButton("dialogCancel", "Cancel", true);
    QPushButton* add = dialog->addButton("dialogAdd", "Add");
    int adds = 0;
    QObject::connect(add, &QPushButton::clicked, [&] { ++adds; });
    dialog->resize(420, 260);
    dialog->openWith({});
    settle();
    // The message is requested from a button inside the dialog, and the bar must turn up in that
    // dialog, not on the page behind it.
    SnackBar::show(add, "Quantity must be a whole number of pcs", SnackKind::Error);
    auto* bar = dialog->findChild<SnackBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    for (QPushButton* b : {cancel, add}) {
        // The button's rectangle is mapped into the dialog's coordinates so that it can be
        // compared with the bar's geometry.
        const QRect at(b->mapTo(dialog, QPoint(0, 0)), b->size());
        EXPECT_FALSE(bar->geometry().intersects(at)) << b->objectName().toStdString();
    }
    // Clearing the buttons must not push the bar out over the top of the 260 px high dialog.
    EXPECT_GE(bar->y(), 0);
    // Even were it over them, the click goes through to the button.
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(adds, 1);
    dialog->reject();
    settle();
}

TEST_F(WidgetKitTest, ConfirmationRunsOnlyOnConfirm) {
    auto* page = pushScaffold("Page");
    int confirmed = 0;
    // The same question is asked twice, cancelled first and then confirmed. A final count of 1
    // means that cancelling ran nothing and confirming ran the action once.
    for (const char* button : {"dialogCancel", "dialogConfirm"}) {
        AppDialog* dialog = askConfirmation(page, "logoutDialog", "Logout",
                                            "Are you sure you want to logout?", "Cancel",
                                            "Logout", [&] { ++confirmed; });
        ASSERT_EQ(page->findChild<AppDialog*>("logoutDialog"), dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>("dialogMessage")->text(),
                  "Are you sure you want to logout?");
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        // The dialog is deleted from the event loop after it closes, so events must run before the
        // lookup can find nothing.
        settle();
        EXPECT_EQ(page->findChild<AppDialog*>("logoutDialog"), nullptr);  // deleted on close
    }
    EXPECT_EQ(confirmed, 1);
}

TEST_F(WidgetKitTest, InfoDialogClosesWithOk) {
    auto* page = pushScaffold("Page");
    bool closed = false;
    AppDialog* dialog = showInfoDialog(page, "codeDialog", "Staff code", "QWERT123", "I Have Saved",
                                       [&] { closed = true; });
    EXPECT_EQ(dialog->findChild<QPushButton*>("dialogOk")->text(), "I Have Saved");
    QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
    // Checked without settling first: the callback runs within the click itself.
    EXPECT_TRUE(closed);
}

TEST_F(WidgetKitTest, WheelOverAClosedDropDownScrollsThePageNotTheValue) {
    // Installed on the application before the drop-down is created, so the box needs no set-up of
    // its own.
    guardDropDownsFromTheWheel(*qApp);
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* name = new QLineEdit;  // where the user is typing
    auto* unit = new QComboBox;
    unit->addItems({"Piece", "Box", "Carton"});
    column->addWidget(name);
    column->addWidget(unit);
    // Makes the content far taller than the 200 px view, so the wheel has something to scroll.
    column->addSpacing(2000);
    area.setWidget(content);
    area.show();
    QApplication::setActiveWindow(&area);
    name->setFocus();
    settle();
    ASSERT_FALSE(unit->hasFocus());
    EXPECT_EQ(unit->focusPolicy(), Qt::StrongFocus);  // the wheel alone gives no focus

    // Sends one notch downwards straight to the box. Qt counts wheel angles in eighths of a
    // degree, so -120 is the usual 15 degree step. A box that took it would go from "Piece" at
    // index 0 to "Box" at index 1.
    auto wheelDown = [&] {
        const QPointF at(10, 10);
        QWheelEvent e(at, unit->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(unit, &e);
        settle();
    };
    wheelDown();
    EXPECT_EQ(unit->currentIndex(), 0);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);

    // Given the keyboard by its page on opening (its first field), the box
    // still leaves the wheel to the page.
    unit->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_TRUE(unit->hasFocus());
    wheelDown();
    EXPECT_EQ(unit->currentIndex(), 0);

    // Once the user has picked the box, the wheel is its own.
    name->setFocus();
    // The focus went to the line edit first because focusing a box that already has the focus
    // sends no new focus event. The reason given here is what differs from the case above.
    unit->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(unit->hasFocus());
    wheelDown();
    EXPECT_EQ(unit->currentIndex(), 1);
}

}  // namespace
}  // namespace tallyvo

namespace tallyvo {
namespace {

TEST_F(WidgetKitTest, WhiteIsARaisedButtonsOwnTextNotTheLabelsInsideButtons) {
    ui.window->setStyleSheet(theme::styleSheet());  // as the program applies it
    auto* card = new QPushButton(ui.window.get());
    auto* row = new QHBoxLayout(card);
    auto* inside = new QLabel("Ram Shop", card);
    row->addWidget(inside);
    auto* raised = new QPushButton("Save", ui.window.get());
    ui.window->layout()->addWidget(card);
    ui.window->layout()->addWidget(raised);
    QCoreApplication::processEvents();
    // A style sheet reaches a widget's palette only when the widget is polished. Forcing that here
    // makes the colours readable without waiting for the widgets to be painted.
    for (QWidget* w : std::initializer_list<QWidget*>{card, inside, raised}) w->ensurePolished();
    const QColor dark(0x21, 0x21, 0x21);
    EXPECT_EQ(inside->palette().color(inside->foregroundRole()), dark);
    EXPECT_EQ(raised->palette().color(QPalette::ButtonText), QColor(Qt::white));
}

TEST_F(WidgetKitTest, ADialogNeverOutgrowsItsWindow) {
    ui.resizeTo(420);
    auto* picker = new QDialog(ui.window.get());
    // In a 420 px window the wished width of 460 must shrink to 404 or less, while the height of
    // 560 is kept. The minimum width is checked too, since a larger one would force the dialog
    // wide again. At 1024 px nothing is cut.
    sizeWithinWindow(picker, {460, 560});
    EXPECT_LE(picker->width(), 420 - 16);
    EXPECT_LE(picker->minimumWidth(), 420 - 16);
    EXPECT_EQ(picker->height(), 560);
    ui.resizeTo(1024);
    auto* wide = new QDialog(ui.window.get());
    sizeWithinWindow(wide, {460, 560});
    EXPECT_EQ(wide->size(), QSize(460, 560));
    delete picker;
    delete wide;
}

TEST_F(WidgetKitTest, BackFromAFormWithTypedInputAsksFirst) {
    pushScaffold("List");
    PageScaffold* form = pushScaffold("New Customer");
    // The field is added after this call, so the watch must also notice input in fields that come
    // later.
    UnsavedInput::watch(form);
    auto* name = new QLineEdit(form->body());
    form->bodyLayout()->addWidget(name);
    QCoreApplication::processEvents();
    // Sends key events as a user would, where setText() would only change the value.
    QTest::keyClicks(name, "Sita");
    auto* back = form->findChild<QToolButton*>("appBarBack");
    QTest::mouseClick(back, Qt::LeftButton);
    auto* ask = form->findChild<QDialog*>("leaveUnsaved");
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->findChild<QPushButton*>("dialogCancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(ui.navigator->topPage(), form);
    EXPECT_EQ(name->text(), "Sita");
    QTest::mouseClick(back, Qt::LeftButton);
    // The cancelled dialog may still exist beside the new one under the same name, so only the
    // visible one is confirmed.
    for (auto* d : form->findChildren<QDialog*>("leaveUnsaved"))
        if (d->isVisible()) QTest::mouseClick(d->findChild<QPushButton*>("dialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(ui.navigator->depth(), 1);
}

// Cards of a fixed height, `count` of them.
std::vector<PagedCards::Maker> fixedCards(int count) {
    std::vector<PagedCards::Maker> cards;
    for (int i = 0; i < count; ++i)
        cards.push_back([](QWidget* parent) -> QWidget* {
            auto* card = new QLabel(QStringLiteral("card"), parent);
            card->setObjectName(QStringLiteral("card"));
            // A known height lets a test work out whether a page of cards fills the view: four of
            // them take at least 400 px.
            card->setFixedHeight(100);
            return card;
        });
    return cards;
}

// A list read from the database a page at a time: "Show more" asks for a
// page, a step still short of its cards waits for the next read, and the
// button stays while reads remain.
TEST_F(WidgetKitTest, PagedCardsShowMoreWaitsForThePagesStillComing) {
    int asked = 0;
    PagedCards list({}, nullptr,
                    {.pageSize = 2, .trigger = PagedCards::Trigger::showMoreButton, .asked = [&] { ++asked; }});
    list.resize(300, 400);
    // Named in full because PagedCards has its own show(), which takes the cards and hides the
    // inherited one.
    list.QWidget::show();
    auto* button = list.findChild<QPushButton*>("showMoreButton");
    ASSERT_NE(button, nullptr);

    // Set before the cards are given, so the list knows from its first page that reads remain.
    list.setMoreComing(true);
    list.show(fixedCards(3));
    // One page is two cards, so the third is known but not made yet.
    EXPECT_EQ(list.made(), 2u);
    EXPECT_FALSE(button->isHidden());
    // This step wants to reach four cards but only three are known. It makes the third, asks once
    // for more and stays open.
    button->click();
    EXPECT_EQ(list.made(), 3u);  // the fourth card is still being read
    EXPECT_EQ(asked, 1);
    button->click();  // the step waits: nothing more is asked
    EXPECT_EQ(asked, 1);
    // Six cards are known now. The waiting step takes only the one it still lacked, which gives
    // four and not all six.
    list.append(fixedCards(3));
    EXPECT_EQ(list.made(), 4u);
    // With no more reads to come, the next click makes the fifth and sixth cards. Nothing is left
    // after that, so the button hides.
    list.setMoreComing(false);
    button->click();
    EXPECT_EQ(list.made(), 6u);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(list.findChildren<QLabel*>("card").size(), 6);

    // Six cards had been made, so six of the new eight are made again. Two remain, which brings
    // the button back.
    list.reshow(fixedCards(8));  // a live change keeps the pages asked for
    EXPECT_EQ(list.made(), 6u);
    EXPECT_FALSE(button->isHidden());
    list.show(fixedCards(8));  // a new list starts from its first page
    EXPECT_EQ(list.made(), 2u);
    // The cards of the old list must be gone from the widget tree, not merely hidden.
    EXPECT_EQ(list.findChildren<QLabel*>("card").size(), 2);
}

// Scrolling near the end makes the next page; a first page too short to
// scroll fills the view by itself only where asked.
TEST_F(WidgetKitTest, PagedCardsMakePagesAsTheListScrolls) {
    for (const auto fill : {PagedCards::Fill::none, PagedCards::Fill::whileVisible, PagedCards::Fill::afterLayout}) {
        SCOPED_TRACE(static_cast<int>(fill));
        // A page of four 100 px cards does not fill 500 px.
        PagedCards list({}, nullptr, {.pageSize = 4, .fill = fill});
        list.resize(300, 500);
        list.show(fixedCards(30));
        list.QWidget::show();
        settle();
        QScrollBar* bar = list.scrollArea()->verticalScrollBar();
        // Without filling, the list stops after one page: it fits the view, so the scroll range is
        // zero. The other two modes go on until the view can scroll, but must stop well before all
        // 30 cards.
        if (fill == PagedCards::Fill::none) {
            EXPECT_EQ(list.made(), 4u);
            EXPECT_EQ(bar->maximum(), 0);
        } else {
            EXPECT_GT(list.made(), 4u);
            EXPECT_LT(list.made(), 30u);
            EXPECT_GT(bar->maximum(), 0);
        }
        const std::size_t before = list.made();
        // Each round jumps to the end, and settling lets the next page extend the range for the
        // following round. Thirty cards need at most eight pages of four, so the limit of 40 only
        // keeps a list that stops growing from looping for ever.
        for (int i = 0; i < 40 && list.made() < 30; ++i) {
            bar->setValue(bar->maximum());
            settle();
            if (fill == PagedCards::Fill::none && bar->maximum() == 0) break;  // nothing to scroll
        }
        // A list that cannot scroll never comes near its end by scrolling, so it keeps its first
        // page.
        if (fill == PagedCards::Fill::none) EXPECT_EQ(list.made(), before);
        else EXPECT_EQ(list.made(), 30u);
    }
}

TEST_F(WidgetKitTest, ExpandableCardBuildsItsDetailsOnceAndTogglesThem) {
    auto* page = pushScaffold("Cards");
    int built = 0;
    bool listed = true;
    // The card calls this to get its details when it is opened. The counter shows how often they
    // are really built, and nullptr stands for a record that is no longer there.
    auto details = [&](QWidget* card) -> QWidget* {
        if (!listed) return nullptr;
        ++built;
        auto* box = new CardDetails(QStringLiteral("billDetails"), card, true);
        box->addRow(QStringLiteral("Due Amount"), QStringLiteral("Rs.50.00"), QStringLiteral("detailDue"), kRed);
        return box;
    };
    auto* card = new ExpandableCard(QStringLiteral("billCard"), page->body(), QStringLiteral("billDetails"), details);
    card->addHead({.title = QStringLiteral("Everest Traders"),
                   .titleName = QStringLiteral("billTitle"),
                   .date = DateTime::local(2025, 3, 3),
                   .dateName = QStringLiteral("billDate"),
                   .amount = 50,
                   .amountName = QStringLiteral("billTotal"),
                   .status = QStringLiteral("UNPAID"),
                   .statusName = QStringLiteral("billStatus"),
                   .statusColour = QColor(QString::fromLatin1(kRed))});
    page->bodyLayout()->addWidget(card);
    // Both cards use the same object names, so the lookups below start from one card and not from
    // the page.
    auto* other = new ExpandableCard(QStringLiteral("billCard"), page->body(), QStringLiteral("billDetails"), details);
    page->bodyLayout()->addWidget(other);
    settle();
    EXPECT_EQ(card->findChild<QLabel*>("billTotal")->text(), "Rs.50.00");
    // The date is followed by a part in brackets, which the test leaves open.
    EXPECT_TRUE(card->findChild<QLabel*>("billDate")->text().startsWith("03/03/2025  ("));

    // A click on a line of the card opens it as a click on the card does.
    QTest::mouseClick(card->findChild<QLabel*>("billTitle"), Qt::LeftButton);
    settle();
    auto* box = card->findChild<QWidget*>("billDetails");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->findChild<QLabel*>("detailDue")->text(), "Rs.50.00");
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    // Closing only hides the details. Opening again shows the same box, so there is still one
    // child and the builder has run once.
    EXPECT_EQ(card->findChildren<QWidget*>("billDetails").size(), 1);
    EXPECT_EQ(built, 1);

    // A record no longer listed opens nothing.
    listed = false;
    // This card has not been opened before, so the builder runs for it now and returns nullptr.
    // The first card would not show this, as it keeps the details it has already built.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(other->findChild<QWidget*>("billDetails"), nullptr);
}

TEST_F(WidgetKitTest, FilterSheetClearsEveryChoiceAndItsRangeButtonAsksForAnother) {
    auto* page = pushScaffold("List");
    int asked = 0;
    int applied = 0;
    // A sheet deletes itself when it closes, so each round builds a new one with both filters
    // already set.
    auto open = [&] {
        auto* sheet = new FilterSheet(page, QStringLiteral("Filter Bills"), QStringLiteral("Date Range"), [&] { ++asked; });
        auto* supplier = sheet->addChoice("supplierFilter", QStringLiteral("Supplier"), QStringLiteral("All Suppliers"));
        supplier->addItem(QStringLiteral("Everest"), QStringLiteral("s1"));
        auto* status = sheet->addChoice("statusFilter", QStringLiteral("Status"), QStringLiteral("All"));
        status->addItem(QStringLiteral("Paid"), 1);
        // Selects by the value stored with an item, not by its text or position. "s1" belongs to
        // the entry after "All Suppliers", so it has index 1.
        FilterSheet::select(supplier, std::optional<std::string>("s1"));
        FilterSheet::select(status, QVariant(1));
        sheet->openWithButtons([&] { ++applied; });
        settle();
        return sheet;
    };
    QPointer<FilterSheet> sheet = open();
    auto* supplier = sheet->findChild<QComboBox*>("supplierFilter");
    auto* status = sheet->findChild<QComboBox*>("statusFilter");
    EXPECT_EQ(FilterSheet::chosenText(supplier), std::optional<std::string>("s1"));
    EXPECT_EQ(status->currentIndex(), 1);
    // Clearing puts both boxes back on their first entry, which for the supplier reads as no
    // value. The sheet stays open and nothing is applied until the other button is clicked.
    QTest::mouseClick(sheet->findChild<QPushButton*>("clearFiltersButton"), Qt::LeftButton);
    EXPECT_EQ(FilterSheet::chosenText(supplier), std::nullopt);
    EXPECT_EQ(status->currentIndex(), 0);
    QTest::mouseClick(sheet->findChild<QPushButton*>("applyFiltersButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(applied, 1);
    // The pointer turns null only if the sheet was really deleted, which needs the events handled
    // just before.
    EXPECT_TRUE(sheet.isNull());

    sheet = open();
    QTest::mouseClick(sheet->findChild<QPushButton*>("dateRangeButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, 1);
    // Still 1 from the first round: the range button closes the sheet and asks for another range
    // without applying the filters.
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(sheet.isNull());
}

}  // namespace
}  // namespace tallyvo

/*
 * Runs NDH::pickDate from the calendar question through the AD or BS picker to the value it
 * returns. The call blocks while its modal dialogs are open, so a test first queues its steps on a
 * ModalDriver and then calls pickDate. The driver's timer keeps firing inside the dialogs' event
 * loops and runs the step meant for the dialog on top, which checks widgets and presses buttons.
 * Once the last dialog closes, the test compares the returned date, or the lack of one, and often
 * the dialogs seen. The fixture holds the current time fixed, because the AD range depends on it.
 */
#include "components/nepali_date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "support/artifacts.h"

namespace tallyvo {
namespace {

namespace NDH = NepaliDateHelper;

// Plays the user against modal dialogs: each step waits for the named dialog
// to be the active modal window, then acts on it. A dialog with no step left
// for it is rejected and fails the test, so a wrong path never hangs.
class ModalDriver {
public:
    using Action = std::function<void(QDialog*)>;

    // Polls every 5 ms. The timer has to be running before pickDate is called, as control does not
    // return to the test until the dialogs have closed.
    ModalDriver() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    // Steps are used up in the order they were added, so queue them in the order the dialogs will
    // open.
    void then(const QString& dialogName, Action action) {
        steps_.push_back({dialogName, std::move(action)});
    }

    // Includes unexpected dialogs as well, since tick() records the name before it compares it
    // with the next step.
    QStringList seen() const { return seen_; }
    // A step leaves the queue before its action runs, so true means that all steps were started.
    bool done() const { return steps_.empty(); }

private:
    struct Step {
        QString name;
        Action action;
    };

    void tick() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer goes on firing while a dialog is open, so one that was already handled is
        // skipped; otherwise the next step would be spent on the same dialog and reported as
        // unexpected.
        if (!dialog || dialog == handled_ || !dialog->isVisible()) return;
        // Set before the action, because an action may process events and let tick() run again for
        // this dialog.
        handled_ = dialog;
        seen_ << dialog->objectName();
        if (steps_.empty() || steps_.front().name != dialog->objectName()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->objectName().toStdString();
            dialog->reject();
            return;
        }
        // Moved out and popped first, so the queue already stands at the next step if another
        // dialog appears while the action is running.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step.action(dialog);
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QStringList seen_;
    // A QPointer turns null when its dialog is destroyed, so a later dialog created at the same
    // address is not mistaken for the one already handled.
    QPointer<QDialog> handled_;
};

// A missing child is recorded as a non-fatal failure and null is returned, so code that uses the
// result directly relies on the widget being there.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget* parent, const char* name) {
    // Searches by the common base class, so one helper serves both push buttons and tool buttons.
    if (auto* button = child<QAbstractButton>(parent, name)) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

class PickDateTest : public ::testing::Test {
protected:
    // Today is fixed so the AD range does not depend on the machine's clock.
    clock::ScopedNow now_{DateTime::local(2024, 8, 5, 9, 30)};
};

TEST_F(PickDateTest, CalendarQuestionShowsBothChoicesInOrder) {
    ModalDriver driver;
    driver.then("calendarChoiceDialog", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select Date Picker");
        EXPECT_EQ(child<QLabel>(d, "calendarChoiceText")->text(), "Choose which calendar to use:");
        auto* ad = child<QPushButton>(d, "adButton");
        auto* bs = child<QPushButton>(d, "bsButton");
        EXPECT_EQ(ad->text(), "English (AD)");
        EXPECT_EQ(bs->text(), QString::fromUtf8("नेपाली (BS)"));
        EXPECT_FALSE(ad->icon().isNull());
        EXPECT_FALSE(bs->icon().isNull());
        // Positions are relative to the parent, so a smaller y places the AD button above the BS
        // one.
        EXPECT_LT(ad->y(), bs->y());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 8, 5)), std::nullopt);
    // One name in the list shows that Escape ended the whole call and no picker followed.
    EXPECT_EQ(driver.seen(), QStringList{"calendarChoiceDialog"});
    EXPECT_TRUE(driver.done());
}

TEST_F(PickDateTest, PicksAnAdDateAtLocalMidnight) {
    ModalDriver driver;
    driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "adButton"); });
    driver.then("adDatePicker", [](QDialog* d) {
        auto* calendar = child<QCalendarWidget>(d, "adCalendar");
        // The initial value is 2024-08-04 16:45, of which the calendar takes the day.
        EXPECT_EQ(calendar->selectedDate(), QDate(2024, 8, 4));
        EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
        // A year past the fixed today would be 2025-08-05, yet the range still reaches 2030. A
        // later today pushes the end further, as the test with the 2032 clock shows.
        EXPECT_EQ(calendar->maximumDate(), QDate(2030, 1, 1));
        // Saturday is the weekly holiday, in red; Sunday is a working day.
        EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(0xD3, 0x2F, 0x2F));
        EXPECT_NE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(0xD3, 0x2F, 0x2F));
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
        test::keepDialogScreenshot(d, QStringLiteral("ad-date-picker"));
        // One day on with the keyboard, then OK.
        auto* grid = calendar->findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        QTest::keyClick(grid, Qt::Key_Right);
        click(d, "okButton");
    });
    // Right moved the selection from the 4th to the 5th, and the initial 16:45 is dropped: the
    // result is midnight.
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 8, 4, 16, 45)),
              DateTime::local(2024, 8, 5));
    EXPECT_EQ(driver.seen(), (QStringList{"calendarChoiceDialog", "adDatePicker"}));
}

TEST_F(PickDateTest, PicksABsDateAsTheLocalMidnightOfThatDay) {
    ModalDriver driver;
    driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "bsButton"); });
    driver.then("bsDatePicker", [](QDialog* d) {
        // 2024-03-05 is 22 Falgun 2080.
        EXPECT_EQ(child<QSpinBox>(d, "yearSpin")->value(), 2080);
        EXPECT_EQ(child<QComboBox>(d, "monthCombo")->currentText(), "Falgun");
        EXPECT_TRUE(child<QPushButton>(d, "bsDay22")->isChecked());
        // On to Chaitra and across the year end to Baisakh 2081.
        click(d, "nextMonthButton");
        click(d, "nextMonthButton");
        EXPECT_EQ(child<QSpinBox>(d, "yearSpin")->value(), 2081);
        EXPECT_EQ(child<QComboBox>(d, "monthCombo")->currentText(), "Baisakh");
        // Day 22 was checked in Falgun; paging to another month must not carry the mark over to
        // the same number there.
        EXPECT_FALSE(child<QPushButton>(d, "bsDay22")->isChecked());
        // 1 Baisakh 2081 was a Saturday: last column, with the 2nd below it on Sunday.
        auto* day1 = child<QPushButton>(d, "bsDay1");
        auto* day2 = child<QPushButton>(d, "bsDay2");
        EXPECT_GT(day1->x(), day2->x());
        EXPECT_LT(day1->y(), day2->y());
        EXPECT_TRUE(day1->property("holiday").toBool());  // the Saturday, in red
        EXPECT_FALSE(day2->property("holiday").toBool());
        test::keepDialogScreenshot(d, QStringLiteral("bs-date-picker"));
        click(d, "previousMonthButton");
        EXPECT_EQ(child<QComboBox>(d, "monthCombo")->currentText(), "Chaitra");
        click(d, "bsDay30");
        click(d, "okButton");
    });
    // 1 Baisakh 2081 is 2024-04-13, so 30 Chaitra 2080, the day before it, is 2024-04-12.
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 3, 5, 13, 0)),
              DateTime::local(2024, 4, 12));
    EXPECT_EQ(driver.seen(), (QStringList{"calendarChoiceDialog", "bsDatePicker"}));
}

TEST_F(PickDateTest, BsPickerMonthAndYearControls) {
    ModalDriver driver;
    driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "bsButton"); });
    driver.then("bsDatePicker", [](QDialog* d) {
        auto* year = child<QSpinBox>(d, "yearSpin");
        auto* month = child<QComboBox>(d, "monthCombo");
        EXPECT_EQ(year->minimum(), 2070);
        EXPECT_EQ(year->maximum(), 2100);
        year->setValue(2081);
        // The index counts from zero: Baisakh is 0, so the fourth month is 3.
        month->setCurrentIndex(3);  // Shrawan
        click(d, "bsDay21");
        click(d, "okButton");
    });
    // 21 Shrawan 2081 is 2024-08-05.
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 8, 5)), DateTime::local(2024, 8, 5));
}

TEST_F(PickDateTest, CancellingEitherPickerGivesNoValue) {
    for (const char* picker : {"adDatePicker", "bsDatePicker"}) {
        SCOPED_TRACE(picker);
        // Built anew for each picker, so no step or handled dialog carries over from the round
        // before.
        ModalDriver driver;
        const bool ad = QString(picker) == "adDatePicker";
        driver.then("calendarChoiceDialog",
                    [ad](QDialog* d) { click(d, ad ? "adButton" : "bsButton"); });
        driver.then(picker, [ad](QDialog* d) {
            // A day chosen first must not leak out of a cancelled picker.
            if (ad) {
                // Differs from the initial date, so a selection that leaked out would show up as a
                // value instead of nullopt.
                child<QCalendarWidget>(d, "adCalendar")->setSelectedDate(QDate(2024, 1, 2));
            } else {
                click(d, "bsDay3");
            }
            click(d, "cancelButton");
        });
        EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 8, 5)), std::nullopt);
        EXPECT_TRUE(driver.done());
    }
    // Closing with Escape cancels as well.
    ModalDriver driver;
    driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "bsButton"); });
    driver.then("bsDatePicker", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(2024, 8, 5)), std::nullopt);
}

TEST_F(PickDateTest, AdRangeReachesAYearPastTodayAndClampsTheInitialDate) {
    ModalDriver driver;
    // Replaces the fixture's 2024 clock within this test, before the range is computed.
    const clock::ScopedNow later(DateTime::local(2032, 2, 29, 10, 0));
    // 2033 has no 29 February, so a year past 2032-02-29 falls on the 28th.
    EXPECT_EQ(NDH::adPickerLastDate(), QDate(2033, 2, 28));
    driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "adButton"); });
    driver.then("adDatePicker", [](QDialog* d) {
        auto* calendar = child<QCalendarWidget>(d, "adCalendar");
        EXPECT_EQ(calendar->maximumDate(), QDate(2033, 2, 28));
        EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
        click(d, "okButton");
    });
    // OK is pressed without choosing a day, so the result is the clamped start of the range and
    // not the 1999 date passed in.
    EXPECT_EQ(NDH::pickDate(nullptr, DateTime::local(1999, 12, 31)), DateTime::local(2020, 1, 1));
}

TEST_F(PickDateTest, BsPickerClampsInitialDateToItsEnds) {
    // One initial date outside the picker's years, with the month, the checked day and the state
    // of the paging buttons expected on opening. At the first month there is nothing to go back
    // to, and at the last nothing to go on to.
    struct Case {
        DateTime initial;
        int year;
        QString month;
        // The object name of the day's button, which child() looks up.
        const char* checkedDay;
        bool previousEnabled;
        bool nextEnabled;
    };
    const Case cases[] = {
        // Inside the table but before 2070; before the table altogether.
        {DateTime::local(2000, 6, 1), 2070, "Baisakh", "bsDay1", false, true},
        {DateTime::local(1800, 1, 1), 2070, "Baisakh", "bsDay1", false, true},
        // After the table: its last day, 31 Chaitra 2100.
        {DateTime::local(2050, 1, 1), 2100, "Chaitra", "bsDay31", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial.toIso());
        ModalDriver driver;
        driver.then("calendarChoiceDialog", [](QDialog* d) { click(d, "bsButton"); });
        // Capturing c by reference is fine here, since the step runs inside the pickDate call of
        // the same loop round.
        driver.then("bsDatePicker", [&c](QDialog* d) {
            EXPECT_EQ(child<QSpinBox>(d, "yearSpin")->value(), c.year);
            EXPECT_EQ(child<QComboBox>(d, "monthCombo")->currentText(), c.month);
            EXPECT_TRUE(child<QPushButton>(d, c.checkedDay)->isChecked());
            EXPECT_EQ(child<QToolButton>(d, "previousMonthButton")->isEnabled(),
                      c.previousEnabled);
            EXPECT_EQ(child<QToolButton>(d, "nextMonthButton")->isEnabled(), c.nextEnabled);
            click(d, "okButton");
        });
        const auto chosen = NDH::pickDate(nullptr, c.initial);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(chosen);
        // Converts the result back to BS: 2070 for both early dates and 2100 for the late one, so
        // the clamped date is what was returned.
        EXPECT_EQ(NDH::toBs(*chosen)->year, c.year);
    }
}

}  // namespace
}  // namespace tallyvo

#pragma once
// Picking a date in either calendar: the calendar question, the AD picker and
// the Bikram Sambat month-grid picker.

#include <QDate>
#include <QDialog>

#include <array>
#include <optional>

#include "models/date_time.h"
#include "utils/nepali_date_helper.h"

class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tallyvo {

// "Select Date Picker": asks which calendar to pick in.
class CalendarChoiceDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, AD, BS };

    explicit CalendarChoiceDialog(QWidget* parent = nullptr);
    // None until a calendar button is pressed (closing the dialog keeps None).
    Choice choice() const { return choice_; }

private:
    Choice choice_ = Choice::None;
};

// The toolkit's month calendar limited to [first, last].
class AdDatePickerDialog : public QDialog {
    Q_OBJECT
public:
    // An initial date outside the range is shown at the nearer end.
    AdDatePickerDialog(QDate first, QDate initial, QDate last, QWidget* parent = nullptr);
    QDate selectedDate() const;

    // Local midnight of the chosen day, or nullopt when cancelled.
    static std::optional<DateTime> pick(QWidget* context, QDate first, QDate initial,
                                        QDate last);

private:
    QCalendarWidget* calendar_ = nullptr;
};

// A Bikram Sambat month grid (weeks from Sunday) limited to [first, last],
// which must lie within the calendar table.
class BsDatePickerDialog : public QDialog {
    Q_OBJECT
public:
    // An initial date outside the range is shown at the nearer end.
    BsDatePickerDialog(BsDate first, BsDate initial, BsDate last, QWidget* parent = nullptr);
    BsDate selectedDate() const { return selected_; }
    int shownYear() const { return year_; }
    int shownMonth() const { return month_; }

    // The chosen BS date, or nullopt when cancelled.
    static std::optional<BsDate> pick(QWidget* context, BsDate first, BsDate initial,
                                      BsDate last);

private:
    void showMonth(int year, int month);
    void stepMonth(int delta);
    void selectDay(int day);

    BsDate first_;
    BsDate last_;
    BsDate selected_;
    int year_ = 0;
    int month_ = 0;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QComboBox* monthCombo_ = nullptr;
    QSpinBox* yearSpin_ = nullptr;
    QButtonGroup* dayGroup_ = nullptr;
    std::array<QPushButton*, 42> cells_{};
    QPushButton* ok_ = nullptr;
};

namespace NepaliDateHelper {

// Range of the AD picker: from 2020-01-01 to the later of 2030-01-01 and one
// year after today, so today stays pickable.
QDate adPickerFirstDate();
QDate adPickerLastDate();
// Range of the BS picker: 1 Baisakh 2070 to the last day of the calendar table.
BsDate bsPickerFirstDate();
BsDate bsPickerLastDate();

// Asks for a calendar, then shows its picker starting at initialDate. Gives
// local midnight of the chosen day, or nullopt when cancelled at either step.
std::optional<DateTime> pickDate(QWidget* context, const DateTime& initialDate);

}  // namespace NepaliDateHelper
}  // namespace tallyvo

/*
 * Lets the user pick a day in either the AD or the Bikram Sambat calendar and returns it as a
 * DateTime. pickDate runs the whole path: it asks for the calendar, opens the matching modal
 * picker with its range and start day, and converts a BS answer back to AD. Each picker can also
 * be run alone through its static pick. In the BS picker the shown month and the selected day are
 * separate state: the arrows, month list and year box all go through showMonth, which refills one
 * fixed set of day buttons, while only a click on a day changes the selection.
 */
#include "components/nepali_date_picker.h"
#include "components/calendar_week.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tallyvo {
namespace {

// Drawn rather than taken from the icon theme, which is often empty.
QIcon calendarIcon(bool monthGrid) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(66, 66, 66);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
    p.fillRect(QRectF(3.5, 5.5, 17, 4), ink);
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The month grid gets nine 2 pixel dots, with columns at x 6.5, 10.5 and 14.5 and rows at y
    // 11.5, 14.5 and 17.5. The last dot ends at 16.5, 19.5, still inside the frame that closes at
    // 20.5. The other icon marks a single day instead.
    if (monthGrid) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(6.5 + col * 4, 11.5 + row * 3, 2, 2));
    } else {
        p.drawRect(QRectF(6.5, 12.5, 4, 4));
    }
    return QIcon(pixmap);
}

// Carries over the calendar day as the DateTime states it and drops the time of day.
QDate toQDate(const DateTime& date) { return QDate(date.year(), date.month(), date.day()); }

// Uses nothing but operator<, so it works for both QDate and BsDate. It expects low not to be
// after high, and it returns a reference to one of its arguments, so the result should be copied
// before temporaries go away.
template <typename T>
T clampTo(const T& value, const T& low, const T& high) {
    return value < low ? low : (high < value ? high : value);
}

}  // namespace

// ---------------------------------------------------------------------------

CalendarChoiceDialog::CalendarChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("calendarChoiceDialog");
    setWindowTitle("Select Date Picker");
    setModal(true);

    auto* text = new QLabel("Choose which calendar to use:", this);
    text->setObjectName("calendarChoiceText");

    auto* ad = new QPushButton(calendarIcon(false), "English (AD)", this);
    ad->setObjectName("adButton");
    auto* bs = new QPushButton(calendarIcon(true), "नेपाली (BS)", this);
    bs->setObjectName("bsButton");
    // Enter takes the focused calendar (Tab moves between the two).
    for (QPushButton* b : {ad, bs}) b->setIconSize(QSize(24, 24));
    ad->setDefault(true);

    connect(ad, &QPushButton::clicked, this, [this] {
        // The choice is stored before accept ends the dialog, because pickDate reads choice() and
        // ignores the result of exec().
        choice_ = Choice::AD;
        accept();
    });
    connect(bs, &QPushButton::clicked, this, [this] {
        choice_ = Choice::BS;
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(ad);
    layout->addWidget(bs);
}

// ---------------------------------------------------------------------------

AdDatePickerDialog::AdDatePickerDialog(QDate first, QDate initial, QDate last, QWidget* parent)
    : QDialog(parent) {
    setObjectName("adDatePicker");
    setWindowTitle("Select Date");
    setModal(true);

    calendar_ = new QCalendarWidget(this);

    markWeeklyHoliday(calendar_);
    calendar_->setObjectName("adCalendar");
    calendar_->setDateRange(first, last);
    // The calendar already has its range here, and the clamp makes sure the day it is asked to
    // select lies within it.
    calendar_->setSelectedDate(clampTo(initial, first, last));
    calendar_->setGridVisible(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("okButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter or a double click on a day picks it straight away.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(buttons);
}

QDate AdDatePickerDialog::selectedDate() const { return calendar_->selectedDate(); }

std::optional<DateTime> AdDatePickerDialog::pick(QWidget* context, QDate first, QDate initial,
                                                 QDate last) {
    // The dialog lives on the stack and exec() blocks until it is closed, so the date has to be
    // read before this function returns.
    AdDatePickerDialog dialog(first, initial, last, context);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QDate date = dialog.selectedDate();
    return DateTime::local(date.year(), date.month(), date.day());
}

// ---------------------------------------------------------------------------

BsDatePickerDialog::BsDatePickerDialog(BsDate first, BsDate initial, BsDate last,
                                       QWidget* parent)
    : QDialog(parent), first_(first), last_(last), selected_(clampTo(initial, first, last)) {
    setObjectName("bsDatePicker");
    setWindowTitle("Select Date (BS)");
    setModal(true);

    previous_ = new QToolButton(this);
    previous_->setObjectName("previousMonthButton");
    previous_->setArrowType(Qt::LeftArrow);
    next_ = new QToolButton(this);
    next_->setObjectName("nextMonthButton");
    next_->setArrowType(Qt::RightArrow);

    monthCombo_ = new QComboBox(this);
    monthCombo_->setObjectName("monthCombo");
    // Filled before the signal is connected below: the first item moves the current index from -1
    // to 0, and a connected handler would then call showMonth before the day cells exist. Index 0
    // stands for month 1, hence the +1 and -1 wherever the two meet.
    for (int m = 1; m <= 12; ++m)
        monthCombo_->addItem(QString::fromStdString(NepaliDateHelper::monthName(m)));

    yearSpin_ = new QSpinBox(this);
    yearSpin_->setObjectName("yearSpin");
    // Setting the range can change the spin box's value, so this too has to come before its signal
    // is connected.
    yearSpin_->setRange(first_.year, last_.year);

    auto* header = new QHBoxLayout;
    header->addWidget(previous_);
    header->addWidget(monthCombo_, 1);
    header->addWidget(yearSpin_);
    header->addWidget(next_);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int col = 0; col < 7; ++col) {
        auto* label = new QLabel(weekdays[col], this);
        label->setAlignment(Qt::AlignCenter);
        if (col == 6) label->setStyleSheet(QStringLiteral("color: %1;").arg(holidayRed().name()));  // Saturday
        grid->addWidget(label, 0, col);
    }
    dayGroup_ = new QButtonGroup(this);
    dayGroup_->setExclusive(true);
    // Six weeks of seven cells are needed because a month can begin in the last column. With an
    // offset of 6 and 32 days, the last day falls in the 38th cell, which five rows (35 cells)
    // could not hold.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new QPushButton(this);
        cell->setCheckable(true);
        // Keeps a focused day from becoming the dialog's default button, so Enter is not taken by
        // the day cell.
        cell->setAutoDefault(false);
        cell->setFixedSize(36, 30);
        QSizePolicy policy = cell->sizePolicy();
        // Hidden cells go on taking up their space, so the grid does not shrink or shift between
        // months that fill a different number of weeks.
        policy.setRetainSizeWhenHidden(true);
        cell->setSizePolicy(policy);
        if (i % 7 == 6) {
            cell->setProperty("holiday", true);
            cell->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(holidayRed().name()));
        }
        cells_[static_cast<std::size_t>(i)] = cell;
        // Row 0 holds the weekday names, so the cells start in row 1: cell 13 goes to row 2,
        // column 6.
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    // The id is the day number that showMonth gives each button. idClicked fires for clicks but
    // not for setChecked, so redrawing a month leaves the selection alone.
    connect(dayGroup_, &QButtonGroup::idClicked, this, [this](int day) { selectDay(day); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("okButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(previous_, &QToolButton::clicked, this, [this] { stepMonth(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { stepMonth(1); });
    connect(monthCombo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { showMonth(year_, index + 1); });
    connect(yearSpin_, &QSpinBox::valueChanged, this,
            [this](int year) { showMonth(year, month_); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Has to come last, since it uses the header controls, the cells and the group created above.
    showMonth(selected_.year, selected_.month);
}

// Meant for steps of one month, as it wraps over one year end at most: month 12 with +1 gives 13,
// which becomes month 1 of the next year. The range is left for showMonth to enforce.
void BsDatePickerDialog::stepMonth(int delta) {
    int year = year_;
    int month = month_ + delta;
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
    showMonth(year, month);
}

void BsDatePickerDialog::showMonth(int year, int month) {
    // Keep the shown month inside the range.
    if (year < first_.year || (year == first_.year && month < first_.month)) {
        year = first_.year;
        month = first_.month;
    } else if (year > last_.year || (year == last_.year && month > last_.month)) {
        year = last_.year;
        month = last_.month;
    }
    // From here on the clamped values count. If the range ends in month 3 of its last year and the
    // user picks month 8 of that year, month 3 is shown and the month list is set back to it
    // below.
    year_ = year;
    month_ = month;
    {
        // Without the blockers each control would report its new value and call showMonth again
        // from inside this call, redrawing the grid several times. The inner scope lifts the block
        // as soon as both are set.
        const QSignalBlocker blockMonth(monthCombo_);
        const QSignalBlocker blockYear(yearSpin_);
        monthCombo_->setCurrentIndex(month - 1);
        yearSpin_->setValue(year);
    }
    // Each arrow works only while a month of the range remains on its side, so both are off when
    // the range lies within one month.
    previous_->setEnabled(year > first_.year || (year == first_.year && month > first_.month));
    next_->setEnabled(year < last_.year || (year == last_.year && month < last_.month));

    const int length = NepaliDateHelper::daysInMonth(year, month);
    const auto firstDay = NepaliDateHelper::toAd({year, month, 1});
    // The remainder turns weekday 7 into column 0, under "Sun", and leaves 1 to 6 as they are. If
    // the first of the month cannot be converted, the month starts in column 0.
    const int offset = firstDay ? firstDay->weekday() % 7 : 0;  // Sunday first

    // The group is emptied first because a cell usually stands for another day in the new month;
    // ids left from the old month would clash with the new ones. buttons() returns a list of its
    // own, so removing while looping does no harm.
    for (QAbstractButton* b : dayGroup_->buttons()) dayGroup_->removeButton(b);
    for (int i = 0; i < 42; ++i) {
        QPushButton* cell = cells_[static_cast<std::size_t>(i)];
        // With an offset of 3, cell 0 gives day -2 and stays blank, cell 3 gives day 1, and in a
        // month of 31 days cell 33 is the last one used.
        const int day = i - offset + 1;
        if (day < 1 || day > length) {
            // The name is cleared along with the text, so a search for a "bsDay" name cannot find
            // a hidden cell from an earlier month.
            cell->setObjectName(QString());
            cell->setText(QString());
            cell->setChecked(false);
            cell->hide();
            continue;
        }
        const BsDate date{year, month, day};
        cell->setObjectName(QStringLiteral("bsDay%1").arg(day));
        cell->setText(QString::number(day));
        // Both ends of the range can be picked. Since the shown month is clamped, this disables
        // days only in the first and last months.
        cell->setEnabled(!(date < first_) && !(last_ < date));
        dayGroup_->addButton(cell, day);
        cell->show();
    }
    // The exclusive group keeps one button down; clear it when the selection
    // lies in another month.
    dayGroup_->setExclusive(false);
    // The whole date is compared, so a selected day 15 is not also marked as day 15 of the months
    // around it.
    for (QAbstractButton* b : dayGroup_->buttons())
        b->setChecked(selected_ == BsDate{year, month, dayGroup_->id(b)});
    dayGroup_->setExclusive(true);
}

// Takes year and month from the page on show. Paging alone never gets here, so pressing OK after
// it returns the day selected earlier, even if that day is out of sight.
void BsDatePickerDialog::selectDay(int day) {
    selected_ = BsDate{year_, month_, day};
}

std::optional<BsDate> BsDatePickerDialog::pick(QWidget* context, BsDate first, BsDate initial,
                                               BsDate last) {
    BsDatePickerDialog dialog(first, initial, last, context);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedDate();
}

// ---------------------------------------------------------------------------

namespace NepaliDateHelper {

QDate adPickerFirstDate() { return QDate(2020, 1, 1); }

QDate adPickerLastDate() {
    // The later date wins: on 2029-06-15 the range runs to 2030-06-15, while on 2027-06-15 the
    // fixed 2030-01-01 is later. It is worked out anew on each call, so the end moves with the
    // clock.
    return std::max(QDate(2030, 1, 1), toQDate(clock::now()).addYears(1));
}

BsDate bsPickerFirstDate() { return {2070, 1, 1}; }

BsDate bsPickerLastDate() { return lastSupportedDate(); }

std::optional<DateTime> pickDate(QWidget* context, const DateTime& initialDate) {
    CalendarChoiceDialog question(context);
    question.exec();
    switch (question.choice()) {
        case CalendarChoiceDialog::Choice::None:
            return std::nullopt;
        case CalendarChoiceDialog::Choice::AD:
            return AdDatePickerDialog::pick(context, adPickerFirstDate(), toQDate(initialDate),
                                            adPickerLastDate());
        case CalendarChoiceDialog::Choice::BS: {
            const BsDate first = bsPickerFirstDate();
            const BsDate last = bsPickerLastDate();
            // A date the table does not cover starts the picker at the nearer end.
            BsDate initial = first;
            if (const auto converted = toBs(initialDate)) {
                // A converted date may still lie before the first pickable day; the dialog's
                // constructor moves it into the range.
                initial = *converted;
            } else if (initialDate.wallMicros() > toAd(last)->wallMicros()) {
                initial = last;
            }
            // The range passed on ends at the table's last day, so the chosen date can be
            // converted back to AD below.
            const auto chosen = BsDatePickerDialog::pick(context, first, initial, last);
            if (!chosen) return std::nullopt;
            return toAd(*chosen);
        }
    }
    return std::nullopt;
}

}  // namespace NepaliDateHelper
}  // namespace tallyvo

#include "moc_nepali_date_picker.cpp"

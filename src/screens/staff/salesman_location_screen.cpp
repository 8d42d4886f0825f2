/*
 * Shows one salesman's day as a scrolling timeline under a salesman box and a date button. The
 * constructor builds the widgets and reads the salesmen; their arrival selects the first one and
 * reads his activity, and a new salesman or date reads it again. Each activity read takes a number
 * from generation_, and an answer whose number is no longer current is dropped. The entries land
 * in activities_, from which showActivity fills the summary and hands the list one row maker per
 * entry. The stack shows page 0 while reading, page 1 for a message and page 2 for the timeline.
 */
#include "screens/staff/salesman_location_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/calendar_week.h"
#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "screens/staff/activity_rules.h"
#include "components/paged_cards.h"
#include "screens/staff/staff_ui.h"
#include "services/salesman_activity.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

using customer_ui::label;

namespace {

constexpr int kLocationsPage = 9;

// Calendar fields must be read on the local clock: with Nepal time, 20:00 UTC is already 01:45 of
// the next day, so the raw fields would name the wrong date.
DateTime asLocal(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

// The chip starts with no text; showActivity writes it once a day's entries are known. The name
// becomes the widget's object name, not its caption.
QLabel* summaryChip(const QString& name, const char* colour, QWidget* parent) {
    auto* l = label({}, name, parent, colour, true);
    return l;
}

}  // namespace

// Widgets are made before the first read because loadSalesmen uses the stack and the combo box at
// once.
SalesmanLocationScreen::SalesmanLocationScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Salesman Activity"), parent), date_(clock::now()) {
    setObjectName(QStringLiteral("salesmanLocationScreen"));
    // When the page may not be opened, the constructor stops here: ready_ stays false, no read
    // starts and the widget pointers stay null.
    if (!staff_ui::mayOpen(*this, ctx, kLocationsPage)) return;
    ready_ = true;

    auto* fields = new QHBoxLayout;
    auto* salesmanCol = new QVBoxLayout;
    salesmanCol->addWidget(label(QStringLiteral("Salesman"), {}, body(), customer_ui::kGrey));
    salesman_ = new QComboBox(body());
    salesman_->setObjectName(QStringLiteral("salesmanChoice"));
    // The Ignored policy keeps a long salesman name from widening the column, so the two fields
    // share the row equally through their stretch of 1.
    salesman_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    salesman_->setFixedHeight(36);
    // activated fires only for a choice made by the user, so filling the box in loadSalesmen does
    // not start a read through this handler. Choosing the same salesman again is ignored.
    connect(salesman_, &QComboBox::activated, this, [this](int index) {
        if (index == selected_) return;
        selected_ = index;
        loadActivity();
    });
    salesmanCol->addWidget(salesman_);
    fields->addLayout(salesmanCol, 1);
    auto* dateCol = new QVBoxLayout;
    dateCol->addWidget(label(QStringLiteral("Date"), {}, body(), customer_ui::kGrey));
    dateButton_ = new QPushButton(body());
    dateButton_->setObjectName(QStringLiteral("activityDate"));
    dateButton_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    dateButton_->setFixedHeight(36);
    dateButton_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #212121; border: 1px solid"
                                              " #BDBDBD; border-radius: 4px; text-align: left; padding: 6px; }"));
    connect(dateButton_, &QPushButton::clicked, this, &SalesmanLocationScreen::pickDate);
    dateCol->addWidget(dateButton_);
    fields->addLayout(dateCol, 1);
    bodyLayout()->addLayout(fields);
    showDate();

    summary_ = new QFrame(body());
    summary_->setObjectName(QStringLiteral("daySummary"));
    summary_->setStyleSheet(QStringLiteral("QFrame#daySummary { background: #F5F5F5; border-radius: 8px; }"));
    auto* sumRow = new QHBoxLayout(summary_);
    orders_ = summaryChip(QStringLiteral("summaryOrders"), kBlue, summary_);
    sales_ = summaryChip(QStringLiteral("summarySales"), kGreen, summary_);
    total_ = summaryChip(QStringLiteral("summaryTotal"), "#E64A19", summary_);
    for (QLabel* l : {orders_, sales_, total_}) sumRow->addWidget(l);
    sumRow->addStretch(1);
    count_ = label({}, QStringLiteral("summaryCount"), summary_, customer_ui::kGrey);
    sumRow->addWidget(count_);
    summary_->hide();
    bodyLayout()->addWidget(summary_);

    // The order of the addWidget calls fixes the page numbers used by setCurrentIndex elsewhere: 0
    // busy, 1 message, 2 timeline. A page inserted between them would shift those numbers.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    const staff_ui::MessagePage message =
        staff_ui::messagePage(stack_, QStringLiteral("activityMessage"), customer_ui::kGrey);
    error_ = message.message;
    stack_->addWidget(message.page);
    list_ = new PagedCards({}, stack_);
    list_->setObjectName(QStringLiteral("timeline"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    loadSalesmen();
}

// Both the common date and the Bikram Sambat date come from the same local moment, so they name
// the same day.
void SalesmanLocationScreen::showDate() {
    const DateTime d = asLocal(date_);
    dateButton_->setText(QStringLiteral("📅  ") + q(activity::MMMddyyyy(d)) + QStringLiteral(" (") +
                         q(NepaliDateHelper::formatBSOnly(d)) + QStringLiteral(")"));
}

// Fills the box and then chains to loadActivity for the first salesman. With no salesmen, or after
// a failed read, it goes to showActivity instead, which leaves the busy page for the message page.
void SalesmanLocationScreen::loadSalesmen() {
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] { return staff_ui::businessDatabase(fs).getUsersByRole(UserRole::salesman); },
        [this](std::vector<UserModel> salesmen) {
            salesmen_ = std::move(salesmen);
            salesman_->clear();
            // Items are added in the order of salesmen_, so a box index is also an index into that
            // vector; loadActivity relies on this to find the id.
            for (const UserModel& u : salesmen_) salesman_->addItem(q(u.name), q(u.id));
            // An empty list gives -1, which also clears the box's selection and makes loadActivity
            // return early.
            selected_ = salesmen_.empty() ? -1 : 0;
            salesman_->setCurrentIndex(selected_);
            if (selected_ < 0) {
                showActivity();
                return;
            }
            loadActivity();
        },
        [this](const QString& e) {
            showActivity();
            showError(this, QStringLiteral("Error loading salesmen: ") + e);
        },
        AsyncOptions{.busy = false});
}

// The whole moment is compared, not just the day. date_ starts as the current time, so picking
// today for the first time passes a different moment, local midnight, and reads again although the
// button's text stays the same.
void SalesmanLocationScreen::selectDate(const DateTime& day) {
    if (day == date_) return;
    date_ = day;
    showDate();
    loadActivity();
}

// Offers days from 1 January 2023 to today on the local clock. Nothing changes until OK, which
// passes local midnight of the selected day to selectDate.
void SalesmanLocationScreen::pickDate() {
    auto* dialog = new AppDialog(this, QStringLiteral("activityDateDialog"), QStringLiteral("Select Date"));
    auto* calendar = new QCalendarWidget(dialog);
    markWeeklyHoliday(calendar);
    calendar->setObjectName(QStringLiteral("activityCalendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const DateTime today = asLocal(clock::now());
    // A UTC moment is made local before its day is marked, so the calendar opens on the same day
    // that the button shows.
    const DateTime shown = asLocal(date_);
    calendar->setMinimumDate(QDate(2023, 1, 1));
    calendar->setMaximumDate(QDate(today.year(), today.month(), today.day()));
    calendar->setSelectedDate(QDate(shown.year(), shown.month(), shown.day()));
    dialog->contentLayout()->addWidget(calendar);
    connect(dialog->addButton(QStringLiteral("dateCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("dateOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    dialog->openWith([this, calendar] {
        const QDate d = calendar->selectedDate();
        selectDate(DateTime::local(d.year(), d.month(), d.day()));
    });
}

// Clears the old entries and summary before reading, so figures of the previous salesman or day
// are not seen beside the new choice. It does nothing until a salesman is selected.
void SalesmanLocationScreen::loadActivity() {
    if (!ready_ || selected_ < 0 || selected_ >= static_cast<int>(salesmen_.size())) return;
    // If salesman A is read as number 5 and B is then chosen as number 6, a late answer for A
    // finds 5 != 6 and is dropped, whether it brings entries or an error.
    const int generation = ++generation_;
    activities_.clear();
    summary_->hide();
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    // The id and day are copied so that a later choice cannot change a read already started.
    const std::string salesmanId = salesmen_[selected_].id;
    const DateTime day = date_;
    runAsync(
        this,
        [fs, salesmanId, day] {
            // Throwing keeps a missing database apart from an empty list, which would be shown as
            // a day without activity.
            if (!fs) throw std::runtime_error("no database");
            return salesmanActivityOrThrow(*fs, salesmanId, day);
        },
        [this, generation](std::vector<SalesmanActivityEntry> list) {
            if (generation != generation_) return;  // a newer salesman or day was chosen
            activities_ = std::move(list);
            showActivity();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            activities_.clear();
            // showActivity must run first: with no entries it selects the message page, but it
            // also resets the style and writes the "No activity found" text. The error text and
            // the red colour then replace both.
            showActivity();
            error_->setText(QStringLiteral("Error loading activity: ") + e);
            error_->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
            showError(this, QStringLiteral("Error loading activity: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Draws whatever activities_ holds, so callers set or clear it first. The style is reset here
// because an earlier failure may have left the message red.
void SalesmanLocationScreen::showActivity() {
    error_->setStyleSheet(QString());
    if (activities_.empty()) {
        summary_->hide();
        error_->setText(QStringLiteral("<div style='font-size:40px'>⏱</div><b>No activity found for this date</b>"
                                       "<br>Select a different date or salesman"));
        stack_->setCurrentIndex(1);
        return;
    }
    const activity::DaySummary s = activity::summarize(activities_);
    orders_->setText(QStringLiteral("🛒 ") + QString::number(s.orders) + QStringLiteral(" Orders"));
    sales_->setText(QStringLiteral("🏧 ") + QString::number(s.sales) + QStringLiteral(" Sales"));
    total_->setText(QStringLiteral("💰 ") + q(activity::amountText(s.total)));
    count_->setText(QString::number(s.count) + QStringLiteral(" activities"));
    summary_->show();
    std::vector<PagedCards::Maker> rows;
    for (std::size_t i = 0; i < activities_.size(); ++i) {
        // Each maker keeps its own copy of the entry, because it may run much later, when the user
        // scrolls, and loadActivity may have cleared activities_ by then.
        const SalesmanActivityEntry a = activities_[i];
        // Worked out against the whole day, not the page: with 100 entries only number 100 is
        // last, so the rail still runs on past the end of each page of cards.
        const bool last = i + 1 == activities_.size();
        rows.push_back([this, a, last](QWidget* parent) { return timelineRow(a, last, parent); });
    }
    list_->show(std::move(rows));
    stack_->setCurrentIndex(2);
}

// Builds one row from a rail on the left (dot and connecting line) and a card on the right. The
// entry's type gives one colour, and the dot, border, chip and amount all take it or a tint of it.
QWidget* SalesmanLocationScreen::timelineRow(const SalesmanActivityEntry& a, bool last, QWidget* parent) {
    const activity::Badge info = activity::activityInfo(a.type);
    const QColor colour(q(info.colour));
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("timelineRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, last ? 0 : 4);
    auto* rail = new QVBoxLayout;
    rail->setSpacing(0);
    auto* dot = new QLabel(row);
    dot->setFixedSize(14, 14);
    dot->setStyleSheet(QStringLiteral("background: %1; border: 3px solid %2; border-radius: 7px;")
                           .arg(colour.name(), colour.lighter(160).name()));
    rail->addWidget(dot, 0, Qt::AlignHCenter);
    // The line takes the spare height, so it reaches down beside a card of any height. The last
    // row has a stretch in its place, which keeps its dot at the top with nothing below it.
    if (!last) {
        auto* line = new QLabel(row);
        line->setObjectName(QStringLiteral("timelineLine"));
        line->setFixedWidth(2);
        line->setMinimumHeight(12);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        line->setStyleSheet(QStringLiteral("QLabel#timelineLine { background: #BDBDBD; }"));
        rail->addWidget(line, 1, Qt::AlignHCenter);
    } else {
        rail->addStretch(1);
    }
    h->addLayout(rail);

    auto* c = new QFrame(row);
    c->setObjectName(QStringLiteral("timelineCard"));
    c->setStyleSheet(QStringLiteral("QFrame#timelineCard { background: white; border: 1px solid %1;"
                                    " border-radius: 8px; }")
                         .arg(colour.lighter(170).name()));
    auto* col = new QVBoxLayout(c);
    auto* top = new QHBoxLayout;
    auto* chip = label(q(info.icon) + QStringLiteral(" ") + q(info.label), QStringLiteral("typeChip"), c);
    chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px;"
                                       " font-weight: bold; font-size: 11px;")
                            .arg(tinted(colour, 30), colour.name()));
    top->addWidget(chip);
    top->addStretch(1);
    top->addWidget(label(q(activity::hmma(a.timestamp)), QStringLiteral("activityTime"), c, customer_ui::kGrey));
    col->addLayout(top);
    col->addWidget(label(q(a.details), QStringLiteral("activityDetails"), c, nullptr, true));
    if (!a.customerName.empty())
        col->addWidget(label(QStringLiteral("👤 ") + q(a.customerName), QStringLiteral("activityCustomer"), c,
                             customer_ui::kGrey));
    // An entry without a positive amount shows neither the money nor the status pill.
    if (a.amount > 0) {
        auto* money = new QHBoxLayout;
        money->addWidget(
            label(q(activity::amountText(a.amount)), QStringLiteral("activityAmount"), c, nullptr, true));
        // Item 0 is the amount label just added; the new style sheet gives it the type's colour.
        money->itemAt(0)->widget()->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
        money->addStretch(1);
        std::string status = a.status;
        // Only the letters a to z are changed, so the bytes of other UTF-8 characters stay intact.
        // The copy is changed because statusColour below is given the status as stored.
        for (char& ch : status) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        auto* pill = label(q(status), QStringLiteral("activityStatus"), c);
        pill->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 1px 8px;"
                                           " font-size: 10px; font-weight: bold;")
                                .arg(q(activity::statusColour(a.status))));
        money->addWidget(pill);
        col->addLayout(money);
    }
    h->addWidget(c, 1);
    return row;
}

}  // namespace tallyvo

#include "moc_salesman_location_screen.cpp"

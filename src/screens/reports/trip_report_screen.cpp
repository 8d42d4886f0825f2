/*
 * Shows a period's trips as cards that open for detail, under a banner of totals, and loads them
 * again when the salesman, the start or the end changes. loadData copies the filter, hands the
 * query to report_charts::runNewest and ends in a report or an error; either way the outcome goes
 * into report_ and loading_ before render rebuilds the page from them. The list gets makers
 * instead of finished cards, and they read report_ when they run, so a change to report_ must be
 * followed by render. shownFilter_ remembers which filter the last successful load answered, which
 * decides what a failed load may leave on screen.
 */
#include "screens/reports/trip_report_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/calendar_week.h"
#include "components/async_call.h"
#include "components/paged_cards.h"
#include "components/dialogs.h"
#include "components/menu_parts.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/debt_settlement.h"

namespace tallyvo {

namespace tr = trip_report;

namespace {

// The banner's style sheet writes this shade and kTripDeepPurple again as #7B1FA2 and #512DA8, so
// a change of either has to be made there too.
const QColor kTripPurple{0x7B, 0x1F, 0xA2};
const QColor kTripDeepPurple{0x51, 0x2D, 0xA8};
const QColor kTripIndigo{0x30, 0x3F, 0x9F};
// Compared with the width of the whole screen, not of the list. resizeEvent and banner must use
// the same limit, since one compares its result with what the other stored in narrowBanner_.
constexpr int kTripNarrowBelow = 560;

// Maps a breakdown row's tone to a colour; plain gives an invalid QColor, the same value the other
// labels here pass when they ask for no colour of their own.
QColor toneColour(tr::BreakdownRow::Tone tone) {
    using T = tr::BreakdownRow::Tone;
    // There is no default label, so a compiler with switch warnings on points at a tone that is
    // added to the enum and not handled here.
    switch (tone) {
        case T::indigo: return kTripIndigo;
        case T::blue: return QColor(kBlue);
        case T::red: return QColor(kRed);
        case T::purple: return kTripPurple;
        case T::teal: return QColor(kTeal);
        case T::green: return QColor(kGreen);
        case T::plain: break;
    }
    return QColor();
}

// Made without a parent: the layout it is added to hands it to its widget, so a caller has to add
// it at once or own it.
QFrame* tripLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// A label on the left, its value on the right.
QWidget* tripRow(const QString& name, const QString& label, const QString& value, const QColor& colour, bool bold,
                 QWidget* parent) {
    // The row's name is also the prefix of its labels' names: "tripExpenseRow" holds
    // "tripExpenseRowLabel" and "tripExpenseRowValue". Rows of one kind share these names, so a
    // lookup has to start from the row.
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 1, 0, 1);
    auto* l = reports_ui::label(label, name + QStringLiteral("Label"), row, QColor(), bold);
    l->setWordWrap(true);
    // The stretch gives the label all the spare width, which keeps the values of successive rows
    // lined up at the right edge.
    h->addWidget(l, 1);
    auto* v = reports_ui::label(value, name + QStringLiteral("Value"), row, colour, bold);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(v);
    return row;
}

// A tinted tile: icon and value over the label.
QWidget* metricTile(const QString& name, const QString& label, const QString& value, const QString& icon,
                    const QColor& colour, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(name);
    // The selector is the tile's own object name, so the background and the rounding stay off the
    // labels inside; a rule without a selector would reach the children too. The name set above
    // and the one filled in here must match.
    tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }").arg(name, tinted(colour, 28)));
    auto* c = new QVBoxLayout(tile);
    c->setContentsMargins(6, 6, 6, 6);
    c->setSpacing(1);
    auto* i = reports_ui::label(icon, {}, tile, colour);
    i->setAlignment(Qt::AlignCenter);
    c->addWidget(i);
    auto* v = reports_ui::label(value, name + QStringLiteral("Value"), tile, colour, true);
    v->setAlignment(Qt::AlignCenter);
    c->addWidget(v);
    auto* l = reports_ui::label(label, {}, tile, reports_ui::kGreyText, false, 11);
    l->setAlignment(Qt::AlignCenter);
    c->addWidget(l);
    return tile;
}

// A dot, the label, ": " and the count.
QLabel* paymentChip(const QString& name, const QString& label, std::size_t count, const QColor& colour,
                    QWidget* parent) {
    // The two-string arg fills %1 and %2 in one pass and the next one fills %3. The label is
    // escaped because the text is read as HTML, where a "<" would start a tag. "Cash" with a count
    // of 4 reads "● Cash: 4".
    auto* l = reports_ui::label(QStringLiteral("<span style=\"color:%1\">●</span> %2: %3")
                                    .arg(colour.name(), label.toHtmlEscaped())
                                    .arg(count),
                                name, parent);
    // Set outright, so that the coloured dot does not depend on Qt's guess whether the text is
    // markup.
    l->setTextFormat(Qt::RichText);
    return l;
}

// A small caption over its value.
QWidget* saleChip(const QString& label, const QString& value, const QColor& colour, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 8, 0);
    c->setSpacing(0);
    c->addWidget(reports_ui::label(label, {}, w, reports_ui::kGreyText, false, 10));
    // The value's name is built from the caption, as in "tripSaleTotal" or "tripSaleCredit". Every
    // sale box repeats these names, so they identify a value only within its own box.
    c->addWidget(reports_ui::label(value, QStringLiteral("tripSale") + label, w, colour, true, 12));
    return w;
}

// Joins the salesman and both ends of the period into one text, so two filters can be compared
// with a single string test. No salesman is written "*", giving "*|start|end", which keeps it
// apart from a filter by id.
QString filterKey(const std::optional<std::string>& salesman, const DateTime& start, const DateTime& end) {
    return q(salesman.value_or("*") + "|" + start.toIso() + "|" + end.toIso());
}

// Takes the date's own year, month and day and drops the time; no time zone is converted on the
// way.
QDate dayOf(const DateTime& d) { return QDate(d.year(), d.month(), d.day()); }

}  // namespace

// Builds the filter card, then the stack with its list, and starts the first load last. That order
// matters: loadData calls render at once, and render uses the labels, buttons, stack_ and list_,
// which are raw pointers with no value until they are set here.
TripReportScreen::TripReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Trip Reports"), parent) {
    setObjectName(QStringLiteral("tripReportScreen"));
    const DateTime now = clock::now();
    // 2,592,000 seconds are 30 days of 24 hours (30 × 86,400). The first period therefore starts
    // at the present time of day thirty days back, while a picked start carries no time of day.
    start_ = now.addMicros(-2'592'000LL * DateTime::kMicrosPerSecond);
    end_ = now;

    auto* filters = reports_ui::card(QStringLiteral("tripFilterCard"), body());
    auto* fc = new QVBoxLayout(filters);
    fc->setContentsMargins(12, 8, 12, 8);
    auto* salesmanRow = new QHBoxLayout;
    filterLabel_ = new QLabel(QStringLiteral("Filter by Salesman"), filters);
    salesmanRow->addWidget(filterLabel_);
    salesmanBox_ = new QComboBox(filters);
    salesmanBox_->setObjectName(QStringLiteral("tripSalesmanFilter"));
    salesmanBox_->setMinimumWidth(180);
    // activated is sent when the user chooses an entry and not when code changes the index, so
    // refilling the box after a load does not start another one.
    connect(salesmanBox_, &QComboBox::activated, this, [this](int index) {
        const QString id = salesmanBox_->itemData(index).toString();
        // The "All Salesmen" entry carries an empty id, which becomes nullopt here; every other
        // entry carries a salesman's id.
        setSalesmanFilter(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
    });
    salesmanRow->addWidget(salesmanBox_, 1);
    fc->addLayout(salesmanRow);
    // A plain QBoxLayout instead of a horizontal one, because resizeEvent turns its direction when
    // the page gets narrow.
    dates_ = new QBoxLayout(QBoxLayout::LeftToRight);
    // Both buttons are left without text here; render writes the current dates on them.
    startButton_ = new QPushButton(filters);
    startButton_->setObjectName(QStringLiteral("tripStartDate"));
    endButton_ = new QPushButton(filters);
    endButton_->setObjectName(QStringLiteral("tripEndDate"));
    for (QPushButton* b : {startButton_, endButton_}) {
        b->setProperty("flat", true);
        // With the width hint ignored and equal stretch the two buttons split the row in half,
        // whatever the length of their dates, and a long date can't force the page wider.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        dates_->addWidget(b, 1);
    }
    connect(startButton_, &QPushButton::clicked, this, [this] { pickDay(true); });
    connect(endButton_, &QPushButton::clicked, this, [this] { pickDay(false); });
    fc->addLayout(dates_);
    bodyLayout()->addWidget(filters);

    // The order of the pages counts: render selects the busy page as index 0 and the list as index
    // 1.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    // A year of trips for every salesman is thousands of cards: they are made
    // a page at a time as the list nears its end.
    list_ = new PagedCards({}, stack_, {.pageSize = kTripCardPage, .fill = PagedCards::Fill::afterLayout});
    list_->scrollArea()->setObjectName(QStringLiteral("tripReportScroll"));
    list_->host()->layout()->setSpacing(8);
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    loadData();
}

void TripReportScreen::resizeEvent(QResizeEvent* event) {
    // The base class lays out its own parts first; what follows only adjusts this page's content.
    PageScaffold::resizeEvent(event);
    // Narrow: the dates one under the other, the banner in two rows.
    const bool narrow = width() < kTripNarrowBelow;
    dates_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // narrowBanner_ holds the shape the banner was last built in, so with trips shown a resize
    // from 600 to 580 changes nothing, while 600 to 540 rebuilds the list. A rebuild makes the
    // cards anew with their details closed. During a load it is skipped, since the render that
    // ends the load reads the width again.
    if (narrow != narrowBanner_ && !loading_) render();
}

// Starts a load for the filter as the members now hold it. Call it after changing them: a load
// already under way keeps the values it was started with.
void TripReportScreen::loadData() {
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    loading_ = true;
    // With nobody signed in no query is made. loading_ has to be put back before render, or the
    // busy page would stay with nothing left to end it; the page then shows what report_ holds,
    // which at first is no trips.
    if (!user) {
        loading_ = false;
        render();
        return;
    }
    // Rendering with loading_ set shows the busy page and takes the old cards out of the list
    // before report_ can change under makers that index into it.
    render();
    // The job captures this pointer and a copy of the filter, not the screen, so members changed
    // while it runs don't reach it. The service has to outlive the job.
    FirestoreService* db = ctx_.firestore;
    const tr::Filter filter{*user, salesmanId_, start_, end_};
    // The key is made now and captured by both endings, so it names the filter that was asked for
    // even if the members have moved on by then.
    const std::string key = filterKey(salesmanId_, start_, end_).toStdString();
    report_charts::runNewest(
        this, generation_,
        [db, filter] {
            // Raised inside the job, at the point where a failing tr::load would raise its own
            // error.
            if (!db) throw std::runtime_error("no database");
            return tr::load(*db, filter);
        },
        [this, key](tr::Report report) {
            // The order counts: fillSalesmen and render read the new report, render would stay on
            // the busy page if loading_ were still set, and loaded goes out last so that its
            // listeners find the page finished.
            report_ = std::move(report);
            shownFilter_ = key;
            loading_ = false;
            fillSalesmen();
            render();
            emit loaded();
        },
        [this, key](const QString& error) {
            // Trips of another filter never stand under this one.
            if (shownFilter_ != key) {
                // Only the trips and what hangs on them go; the salesmen stay, so the filter box
                // remains and another choice can be made. When a reload of the filter already
                // shown fails, the keys match and the trips on screen are kept.
                report_.trips.clear();
                report_.tripSales.clear();
                report_.tripCosts.clear();
                report_.tripReturns.clear();
            }
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + error);
            emit loaded();
        });
}

// The new value is not compared with the old one, so choosing the same salesman again serves as a
// refresh.
void TripReportScreen::setSalesmanFilter(const std::optional<std::string>& salesmanId) {
    salesmanId_ = salesmanId;
    loadData();
}

// Keeps only the year, month and day of what it is given, so the time of day in the argument has
// no effect.
void TripReportScreen::setStartDate(const DateTime& day) {
    start_ = DateTime::local(day.year(), day.month(), day.day());
    loadData();
}

// Cut down to the day as the start is. Until an end is picked, end_ still carries the time at
// which the screen was made.
void TripReportScreen::setEndDate(const DateTime& day) {
    end_ = DateTime::local(day.year(), day.month(), day.day());
    loadData();
}

// One dialog serves both dates; the flag chooses the title, the date it opens on and the setter
// that takes the result.
void TripReportScreen::pickDay(bool start) {
    auto* dialog = new AppDialog(this, QStringLiteral("tripDatePicker"), start ? QStringLiteral("Start") : QStringLiteral("End"));
    auto* calendar = new QCalendarWidget(dialog);
    markWeeklyHoliday(calendar);
    calendar->setObjectName(QStringLiteral("calendar"));
    // Days before 2020 and days after today can't be picked. The calendar opens on the date now in
    // force.
    calendar->setDateRange(QDate(2020, 1, 1), dayOf(clock::now()));
    calendar->setSelectedDate(dayOf(start ? start_ : end_));
    dialog->contentLayout()->addWidget(calendar);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // The screen can be destroyed before the answer arrives, so the callback checks a QPointer and
    // not a bare this. The calendar is a child of the dialog and is read by plain pointer, which
    // holds as long as the dialog does.
    QPointer<TripReportScreen> self(this);
    dialog->openWith([self, calendar, start] {
        if (!self) return;
        const QDate d = calendar->selectedDate();
        const DateTime day = DateTime::local(d.year(), d.month(), d.day());
        if (start) self->setStartDate(day);
        else self->setEndDate(day);
    });
}

// Refills the box from the report and puts the selection back, since clearing it loses the current
// index.
void TripReportScreen::fillSalesmen() {
    // Clearing, filling and selecting each change the current index; the blocker keeps those steps
    // from being signalled as if they were choices.
    const QSignalBlocker block(salesmanBox_);
    salesmanBox_->clear();
    salesmanBox_->addItem(QStringLiteral("All Salesmen"), QString());
    for (const auto& s : report_.salesmen) salesmanBox_->addItem(q(s.name), q(s.id));
    // Without a filter the index is 0, the "All Salesmen" entry added first. findData gives -1 for
    // an id that is not among the report's salesmen, and max turns that into 0, since -1 would
    // leave the box blank.
    const int at = salesmanId_ ? salesmanBox_->findData(q(*salesmanId_)) : 0;
    salesmanBox_->setCurrentIndex(std::max(at, 0));
}

// Redraws the page from the members alone and asks the database for nothing, so it can run at both
// ends of a load and on a resize.
void TripReportScreen::render() {
    // A report without salesmen offers nothing to choose from, so the label and the box are both
    // hidden.
    const bool choose = !report_.salesmen.empty();
    filterLabel_->setVisible(choose);
    salesmanBox_->setVisible(choose);
    startButton_->setText(QStringLiteral("📅 ") + q(tr::dayText(start_)));
    endButton_->setText(QStringLiteral("📅 ") + q(tr::dayText(end_)));

    // The list is emptied as well as covered: makers left in it would still refer to trips that
    // the coming report replaces.
    if (loading_) {
        list_->show({});
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    // The banner (or the empty text) heads the list as its first card.
    std::vector<PagedCards::Maker> cards;
    if (report_.trips.empty()) {
        cards.push_back([](QWidget* inner) -> QWidget* {
            auto* empty = reports_ui::label(QStringLiteral("⛟\nNo trips found"), QStringLiteral("tripEmpty"), inner,
                                            reports_ui::kGreyText, false, 15);
            empty->setAlignment(Qt::AlignCenter);
            empty->setMinimumHeight(120);
            return empty;
        });
    } else {
        cards.push_back([this](QWidget* inner) { return banner(inner); });
    }
    // A maker holds the index, not a reference, and looks the trip up when its card is made, which
    // can be long after this loop. The index stays good because report_ is not changed without a
    // new show.
    for (std::size_t i = 0; i < report_.trips.size(); ++i)
        cards.push_back([this, i](QWidget* inner) { return tripCard(report_.trips[i], inner); });
    list_->show(std::move(cards));
}

// Totals all the trips of the report, not just those whose cards exist yet.
QWidget* TripReportScreen::banner(QWidget* parent) {
    const tr::Banner b = tr::bannerOf(report_);
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("tripBanner"));
    frame->setStyleSheet(QStringLiteral("#tripBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                        "stop:0 #512DA8, stop:1 #7B1FA2); border-radius: 10px; }"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    // Each caption is both the text shown and the end of the value's object name, as in
    // "tripBannerSales"; renaming a caption renames the widget. Trips is a plain count, the other
    // four are money in short form.
    const std::pair<const char*, QString> stats[] = {{"Trips", QString::number(b.trips)},
                                                     {"Sales", q(tr::shortMoney(b.sales))},
                                                     {"Commission", q(tr::shortMoney(b.commission))},
                                                     {"Profit", q(tr::shortMoney(b.profit))},
                                                     {"Credit", q(tr::shortMoney(b.credit))}};
    // Five side by side; on a narrow page three, then two.
    narrowBanner_ = width() < kTripNarrowBelow;
    // The width is read while building, and narrowBanner_ keeps the answer for resizeEvent to
    // compare with.
    const int perRow = narrowBanner_ ? 3 : 5;
    int at = 0;
    for (const auto& [label, value] : stats) {
        auto* cell = new QWidget(frame);
        auto* c = new QVBoxLayout(cell);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(1);
        auto* l = reports_ui::label(QString::fromLatin1(label), {}, cell, QColor(0xE1, 0xD5, 0xF5), false, 11);
        l->setAlignment(Qt::AlignCenter);
        c->addWidget(l);
        auto* v = reports_ui::label(value, QStringLiteral("tripBanner") + QString::fromLatin1(label), cell,
                                    QColor(Qt::white), true, 15);
        v->setAlignment(Qt::AlignCenter);
        c->addWidget(v);
        // Row and column follow from the running number. The fourth stat has number 3: with three
        // to a row it lands in row 1, column 0, with five in row 0, column 3.
        grid->addWidget(cell, at / perRow, at % perRow);
        ++at;
    }
    return frame;
}

// Builds the head of the card only. The details start as an empty hidden widget, because a long
// list would otherwise pay for many widgets that are never opened.
QWidget* TripReportScreen::tripCard(const TripModel& trip, QWidget* parent) {
    const tr::TripFigures f = tr::figuresOf(report_, trip);
    // Two looks cover all states: whatever is not active gets the tick, the purple and COMPLETED.
    const bool active = trip.status == TripStatus::active;
    auto* card = reports_ui::card(QStringLiteral("tripCard"), parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 8);
    auto* head = new QHBoxLayout;
    auto* mark = reports_ui::label(active ? QStringLiteral("▶") : QStringLiteral("✔"), {}, card, QColor(Qt::white), true);
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(36, 36);
    // A radius of 18 is half the fixed size of 36, which makes the mark a circle; the two have to
    // change together.
    mark->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px;")
                            .arg(active ? QLatin1String(kGreen) : kTripDeepPurple.name()));
    head->addWidget(mark, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(reports_ui::label(q(trip.salesmanName), QStringLiteral("tripSalesman"), card, QColor(), true));
    auto* period = reports_ui::label(q(tr::periodText(trip)), QStringLiteral("tripPeriod"), card, reports_ui::kGreyText);
    period->setWordWrap(true);
    text->addWidget(period);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(reports_ui::tag(active ? QStringLiteral("ACTIVE") : QStringLiteral("COMPLETED"),
                                      QStringLiteral("tripStatusBadge"), active ? QColor(kGreen) : kTripDeepPurple,
                                      card));
    if (f.shortage)
        badges->addWidget(reports_ui::tag(QStringLiteral("SHORTAGE"), QStringLiteral("tripShortageBadge"), QColor(kRed),
                                          card));
    // A trip that made nothing or lost money gets no badge here; its figure still appears in the
    // Profit tile of the details.
    if (f.profit > 0)
        badges->addWidget(reports_ui::tag(q(tr::shortMoney(f.profit)) + QStringLiteral(" profit"),
                                          QStringLiteral("tripProfitBadge"), QColor(kTeal), card));
    badges->addStretch(1);
    text->addLayout(badges);
    head->addLayout(text, 1);
    auto* toggle = new QToolButton(card);
    toggle->setObjectName(QStringLiteral("tripCardToggle"));
    toggle->setText(QStringLiteral("▾"));
    toggle->setAutoRaise(true);
    head->addWidget(toggle, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("tripCardDetails"));
    details->hide();
    column->addWidget(details);
    // Made when first opened.
    const TripModel copy = trip;
    // The handler keeps its own copy of the trip because the argument refers to an element of
    // report_.trips, which a later load replaces. The figures in the details are still taken from
    // report_ at the moment of the click.
    connect(toggle, &QToolButton::clicked, this, [this, details, toggle, copy] {
        // The missing layout is the sign that the details were never filled, since fillDetails
        // installs one first of all. The first click fills and shows them, the second hides them,
        // and the third shows the same widgets again.
        if (!details->layout()) fillDetails(details, copy);
        details->setVisible(!details->isVisible());
        toggle->setText(details->isVisible() ? QStringLiteral("▴") : QStringLiteral("▾"));
    });
    return card;
}

// Must run once for each details widget, which tripCard's check for a layout ensures: a widget
// can't take a second layout. Tiles and payment counts come for every trip, the rest only for one
// that is no longer active.
void TripReportScreen::fillDetails(QWidget* details, const TripModel& trip) {
    const tr::TripFigures f = tr::figuresOf(report_, trip);
    // Passing the widget to the constructor installs the layout on it, and this is what tripCard
    // later tests for.
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);

    auto* tiles = new QGridLayout;
    tiles->setSpacing(6);
    // Zero counts as profit here and is teal; only a loss is red. The badge on the card's head is
    // stricter and wants more than zero.
    const QColor profitColour = f.profit >= 0 ? QColor(kTeal) : QColor(kRed);
    // This tile shows the number of sales, whereas the banner's Sales is an amount of money.
    tiles->addWidget(metricTile(QStringLiteral("tripTileSales"), QStringLiteral("Sales"),
                                QString::number(f.salesCount), QStringLiteral("🧾"), QColor(kBlue), details), 0, 0);
    tiles->addWidget(metricTile(QStringLiteral("tripTileCommission"), QStringLiteral("Commission"),
                                q(tr::shortMoney(f.commission)), QStringLiteral("¤"), kTripPurple, details), 0, 1);
    tiles->addWidget(metricTile(QStringLiteral("tripTileProfit"), QStringLiteral("Profit"), q(tr::shortMoney(f.profit)),
                                QStringLiteral("↗"), profitColour, details), 0, 2);
    tiles->addWidget(metricTile(QStringLiteral("tripTileCredit"), QStringLiteral("Credit"), q(tr::shortMoney(f.credit)),
                                QStringLiteral("⏳"), QColor(kOrange), details), 1, 0);
    tiles->addWidget(metricTile(QStringLiteral("tripTileCash"), QStringLiteral("Cash"), q(tr::shortMoney(f.cash)),
                                QStringLiteral("₨"), QColor(kGreen), details), 1, 1);
    tiles->addWidget(metricTile(QStringLiteral("tripTileCustomers"), QStringLiteral("Customers"),
                                QString::number(f.customers), QStringLiteral("☺"), kTripIndigo, details), 1, 2);
    column->addLayout(tiles);

    auto* chips = new QHBoxLayout;
    // These are counts of sales by how they were paid, so "Cash" here is a number of sales and the
    // Cash tile above is an amount.
    chips->addWidget(paymentChip(QStringLiteral("tripPaidCount"), QStringLiteral("Cash"), f.paidCount, QColor(kGreen), details));
    chips->addWidget(paymentChip(QStringLiteral("tripCreditCount"), QStringLiteral("Credit"), f.creditCount, QColor(kRed), details));
    chips->addWidget(paymentChip(QStringLiteral("tripPartialCount"), QStringLiteral("Partial"), f.partialCount,
                                 QColor(kOrange), details));
    chips->addStretch(1);
    column->addLayout(chips);
    // A trip still under way ends here: its breakdown, note, sales, expenses and damages are all
    // left out.
    if (trip.status == TripStatus::active) return;

    column->addWidget(tripLine());
    // The rows come ready made and in order; the key becomes the object name, and a row can ask
    // for a line under it.
    for (const auto& row : tr::breakdown(trip, f)) {
        column->addWidget(tripRow(q(row.key), q(row.label), q(row.value), toneColour(row.tone), row.bold, details));
        if (row.dividerAfter) column->addWidget(tripLine());
    }
    // The note can be unset or set to an empty text, and neither may leave an empty yellow box.
    if (trip.shortageNote && !trip.shortageNote->empty()) {
        auto* note = reports_ui::label(QStringLiteral("Note: ") + q(*trip.shortageNote), QStringLiteral("tripNote"),
                                       details);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("background: #FFF8E1; font-style: italic; padding: 6px; border-radius: 4px;"));
        column->addWidget(note);
    }
    // Looked up with find, since the index operator would add an empty entry for a trip without
    // sales. No entry and an empty list are treated alike: no heading is shown.
    const auto sales = report_.tripSales.find(trip.id);
    if (sales != report_.tripSales.end() && !sales->second.empty()) {
        column->addWidget(reports_ui::label(QStringLiteral("Sales Detail:"), QStringLiteral("tripSalesHeading"), details,
                                            QColor(), true));
        for (const auto& sale : sales->second) {
            auto* box = new QFrame(details);
            box->setObjectName(QStringLiteral("tripSaleBox"));
            box->setStyleSheet(QStringLiteral("#tripSaleBox { background: #FAFAFA; border: 1px solid #EEEEEE; "
                                              "border-radius: 6px; }"));
            auto* bc = new QVBoxLayout(box);
            bc->setContentsMargins(8, 6, 8, 6);
            auto* top = new QHBoxLayout;
            auto* name = reports_ui::label(q(tr::customerLabel(sale)), QStringLiteral("tripSaleCustomer"), box, QColor(),
                                           true);
            name->setWordWrap(true);
            top->addWidget(name, 1);
            const std::string status = settlement::statusLabel(sale);
            // The order decides: a returned sale is blue even when its payment status is paid,
            // which would otherwise make it green. What is neither returned, paid nor credit falls
            // through to orange.
            const QColor statusColour = status == "RETURNED"                         ? QColor(kBlue)
                                        : sale.paymentStatus == PaymentStatus::paid   ? QColor(kGreen)
                                        : sale.paymentStatus == PaymentStatus::credit ? QColor(kRed)
                                                                                      : QColor(kOrange);
            top->addWidget(reports_ui::tag(q(status), QStringLiteral("tripSaleStatus"), statusColour, box));
            bc->addLayout(top);
            auto* first = new QHBoxLayout;
            first->addWidget(saleChip(QStringLiteral("Total"), q(tr::fullMoney(sale.totalAmount)), QColor(0x42, 0x42, 0x42), box));
            first->addWidget(saleChip(QStringLiteral("Cash"), q(tr::fullMoney(sale.cashReceived)), QColor(0x42, 0x42, 0x42), box));
            first->addWidget(saleChip(QStringLiteral("Credit"), q(tr::fullMoney(sale.creditAmount)), QColor(kRed), box));
            first->addStretch(1);
            bc->addLayout(first);
            auto* second = new QHBoxLayout;
            const double profit = tr::saleProfit(sale);
            second->addWidget(saleChip(QStringLiteral("Profit"), q(tr::fullMoney(profit)),
                                       profit >= 0 ? QColor(kTeal) : QColor(kRed), box));
            // A sale without a recorded commission shows it as zero, so the row keeps its three
            // values.
            second->addWidget(saleChip(QStringLiteral("Commission"), q(tr::fullMoney(sale.commissionAmount.value_or(0))),
                                       kTripPurple, box));
            second->addWidget(saleChip(QStringLiteral("Items"),
                                       QString::number(sale.lineItems.size()) + QStringLiteral(" items"),
                                       QColor(0x42, 0x42, 0x42), box));
            second->addStretch(1);
            bc->addLayout(second);
            column->addWidget(box);
        }
    }
    // The heading depends on the list, so a trip without expenses shows no empty section; the
    // damages below follow the same rule.
    if (!trip.expenses.empty()) {
        column->addWidget(reports_ui::label(QStringLiteral("Expenses Breakdown:"), QStringLiteral("tripExpensesHeading"),
                                            details, QColor(), true));
        for (const auto& e : trip.expenses)
            column->addWidget(tripRow(QStringLiteral("tripExpenseRow"), q(tr::expenseLabel(e)),
                                      q(tr::fullMoney(e.amount)), QColor(), false, details));
    }
    if (!trip.damages.empty()) {
        column->addWidget(reports_ui::label(QStringLiteral("Damaged Goods:"), QStringLiteral("tripDamagesHeading"),
                                            details, QColor(), true));
        // A damage has no amount of its own, so it is worked out as quantity times unit price: 3
        // pieces at 25.50 give 76.50.
        for (const auto& d : trip.damages)
            column->addWidget(tripRow(QStringLiteral("tripDamageRow"), q(tr::damageLabel(d)),
                                      q(tr::fullMoney(static_cast<double>(d.quantity) * d.unitPrice)), QColor(), false,
                                      details));
    }
}

}  // namespace tallyvo

#include "moc_trip_report_screen.cpp"

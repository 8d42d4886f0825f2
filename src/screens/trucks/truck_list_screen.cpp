/*
 * Shows the fleet as cards and, once a truck is chosen, its profile with trips, compliance and
 * expenses. Taps and loads only change the members trucks_, summaries_, selected_ and trips_;
 * render() then picks a page of the stack and rebuilds it from them. loadTrucks() reads the fleet
 * and its figures, loadTrips() the chosen truck's trips. Each has a generation counter, so a
 * result overtaken by a newer request is dropped. A save in the form dialog or the trip screen
 * leads back to loadTrucks(), which also renews the trips while a profile is open.
 */
#include "screens/trucks/truck_list_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTime>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "screens/trucks/truck_form_dialog.h"
#include "screens/trucks/truck_trip_screen.h"
#include "services/staff_member_service.h"
#include "services/truck_service.h"
#include "utils/formats.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

constexpr const char* kFleetIndigo = "#3949AB";

// The switch has no default, so the compiler can warn when a band is added without a colour. The
// last return covers a value outside the enumeration.
const char* fleetBandColour(truck_rules::Band band) {
    switch (band) {
    case truck_rules::Band::grey: return "#9E9E9E";
    case truck_rules::Band::red: return kRed;
    case truck_rules::Band::orange: return kOrange;
    case truck_rules::Band::green: return kGreen;
    }
    return "#9E9E9E";
}

// One colour makes the whole pill: at full strength for text and border, tinted for the
// background. The two-argument arg() fills both places of %1 and the one of %2 in a single pass.
QLabel* fleetPill(const QString& text, const char* colour, const QString& name, QWidget* parent) {
    auto* p = label(text, name, parent);
    p->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %1; border-radius: 9px; "
                                    "padding: 1px 8px; font-size: 11px; font-weight: bold;")
                         .arg(QLatin1String(colour), tinted(QColor(QLatin1String(colour)), 30)));
    return p;
}

// One figure: a small caption over its value.
QWidget* fleetFigure(const QString& caption, const QString& value, const char* colour, const QString& name,
                QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(label(caption, {}, box, kGrey, false, 11), 0, Qt::AlignHCenter);
    col->addWidget(label(value, name, box, colour, true, 13), 0, Qt::AlignHCenter);
    return box;
}

// A scrolling column for a tab.
QScrollArea* scrollColumn(QWidget* parent, QWidget** inner, QVBoxLayout** column) {
    // Returns the scroll area and hands out its content widget and column through the two
    // pointers. Callers create their widgets under *inner and add them to *column.
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    *inner = new QWidget(scroll);
    *column = new QVBoxLayout(*inner);
    // Comes after the layout is set, because QScrollArea does not show a widget whose layout is
    // added later.
    scroll->setWidget(*inner);
    return scroll;
}

// What one fleet load brings back, possibly incomplete. With three trucks and a failure at the
// second summary it holds three trucks, one summary and the error text.
struct FleetLoad {
    // Unset when the list itself could not be read, which differs from an empty list: that one
    // means there are no vehicles.
    std::optional<std::vector<TruckModel>> trucks;
    truck_rules::Summaries summaries;
    // Empty when everything was read.
    QString error;
};

}  // namespace

TruckListScreen::TruckListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Vehicle Management"), parent) {
    setObjectName(QStringLiteral("truckListScreen"));
    add_ = appBar()->addIconAction(QStringLiteral("addTruckButton"), QStringLiteral("+"), QStringLiteral("Add Vehicle"),
                                   [this] { showTruckForm(std::nullopt); });
    // Reads selected_ at the moment of the click, so the form gets the truck as last loaded and
    // not as it was when the button was made.
    edit_ = appBar()->addIconAction(QStringLiteral("editTruckButton"), QStringLiteral("✎"),
                                    QStringLiteral("Edit Vehicle"), [this] {
                                        if (selected_) showTruckForm(selected_);
                                    });
    refresh_ = appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadTrucks(); });
    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);
    // The busy page must be added first, because render() selects it by index 0. The other pages
    // are selected by pointer, so their order is free.
    stack_->addWidget(makeBusyPage(stack_));

    emptyPage_ = new QWidget(stack_);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->addStretch();
    empty->addWidget(label(QStringLiteral("🚗"), {}, emptyPage_, kGrey, false, 56), 0, Qt::AlignHCenter);
    empty->addWidget(label(QStringLiteral("No vehicles registered"), QStringLiteral("noVehicles"), emptyPage_, kGrey,
                           false, 16),
                     0, Qt::AlignHCenter);
    auto* addVehicle = new QPushButton(QStringLiteral("+ Add Vehicle"), emptyPage_);
    addVehicle->setObjectName(QStringLiteral("addVehicleButton"));
    connect(addVehicle, &QPushButton::clicked, this, [this] { showTruckForm(std::nullopt); });
    empty->addWidget(addVehicle, 0, Qt::AlignHCenter);
    empty->addStretch();
    stack_->addWidget(emptyPage_);

    list_ = new CardList({}, stack_);
    stack_->addWidget(list_);

    profileHost_ = new QWidget(stack_);
    profileLayout_ = new QVBoxLayout(profileHost_);
    profileLayout_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(profileHost_);
    // These two calls come last: both render at once and need the bar actions and all four pages
    // made above.
    render();
    loadTrucks();
}

// The navigator cannot hold this page while its constructor runs, so the back action chosen there
// may be wrong. It is worked out again when the page is shown.
void TruckListScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    updateBar();
}

// Fits the bar to the state: the list has the add and refresh buttons, a profile has the edit
// button and the truck's name as title. Back on a profile returns to the list and does not leave
// the screen.
void TruckListScreen::updateBar() {
    appBar()->setTitle(selected_ ? q(selected_->name) : QStringLiteral("Vehicle Management"));
    add_->setVisible(!selected_);
    refresh_->setVisible(!selected_);
    edit_->setVisible(selected_.has_value());
    if (selected_) {
        appBar()->setBackAction([this] { selectTruck(std::nullopt); });
        return;
    }
    Navigator* nav = ctx_.navigator;
    // Back may close the screen only if another page lies under it. On the bottom page, or outside
    // the navigator, an empty function is set, which also replaces the action a profile left
    // behind.
    const bool above = nav && nav->contains(this) && nav->pageOf(this) != nav->pageAt(0);
    appBar()->setBackAction(above ? std::function<void()>([this] { close(); }) : std::function<void()>());
}

// Shows the busy page at once, then reads the list and one summary for each truck, so 20 trucks
// take 21 service calls. selected_ is kept, and an open profile comes back after the load.
void TruckListScreen::loadTrucks() {
    loading_ = true;
    const int generation = ++loadGeneration_;
    render();
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            // Errors are caught here and returned as part of the result. Passed on as an
            // exception, they would take along the trucks and summaries already read. That is why
            // the handler below deals with success and failure alike and the error handler is left
            // empty.
            FleetLoad out;
            try {
                if (fs == nullptr) throw std::runtime_error("the database is not available");
                TruckService service(*fs);
                out.trucks = service.getTrucks();
                // One truck after another; what was read before a failure stays.
                for (const auto& t : *out.trucks) out.summaries[t.id] = service.getTruckProfitSummary(t.id);
            } catch (const std::exception& e) {
                out.error = QString::fromUtf8(e.what());
            }
            return out;
        },
        [this, generation](FleetLoad r) {
            if (generation != loadGeneration_) return;  // a later load decides
            // After a failed list read the trucks shown before remain. Summaries are merged id by
            // id, so a truck whose new summary did not arrive keeps its earlier figures.
            if (r.trucks) trucks_ = std::move(*r.trucks);
            for (auto& [id, summary] : r.summaries) summaries_[id] = std::move(summary);
            loading_ = false;
            // A truck that is missing from the new list stays selected in its earlier copy, so the
            // profile does not close by itself.
            if (selected_) {
                // The profile shows the stored truck of that id after a reload.
                for (const auto& t : trucks_)
                    if (t.id == selected_->id) selected_ = t;
                // Has to come before render(): it sets tripsLoading_, which makes the Trips and
                // Expenses tabs show a busy page until the trips arrive.
                loadTrips();
            }
            render();
            if (!r.error.isEmpty()) showError(this, QStringLiteral("Error: ") + r.error);
            // Sent after a failed load too, but not for one that a later load has overtaken.
            emit loaded();
        },
        {}, AsyncOptions{.busy = false});
}

// Reads the trips of the selected truck. It does not render when it starts; its callers do that
// right after the call. The id is copied because selected_ may change while the read runs.
void TruckListScreen::loadTrips() {
    if (!selected_) return;
    tripsLoading_ = true;
    // Suppose truck A's read took number 1 and the user then opens truck B, whose read takes 2.
    // When A's trips arrive late, 1 is compared with 2 and they are dropped, so they cannot appear
    // under B.
    const int generation = ++tripsGeneration_;
    FirestoreService* fs = ctx_.firestore;
    const std::string truckId = selected_->id;
    runAsync(
        this,
        [fs, truckId] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return TruckService(*fs).getTruckTrips(truckId);
        },
        [this, generation](std::vector<TruckTripModel> trips) {
            if (generation != tripsGeneration_) return;
            trips_ = std::move(trips);
            tripsLoading_ = false;
            render();
            emit tripsLoaded();
        },
        [this, generation](const QString&) {
            if (generation != tripsGeneration_) return;
            // A failed read shows as no trips.
            trips_.clear();
            tripsLoading_ = false;
            render();
            emit tripsLoaded();
        },
        AsyncOptions{.busy = false});
}

// Opens a truck's profile, or goes back to the list when given none. The old trips are cleared
// first, so that one truck's trips do not stand under another's name.
void TruckListScreen::selectTruck(const std::optional<TruckModel>& truck) {
    selected_ = truck;
    trips_.clear();
    if (selected_) loadTrips();
    else ++tripsGeneration_;
    render();
}

// Decides by a fixed order: a running load hides everything else, then comes an open profile, then
// the empty page, then the cards. It must run after each change to the members, since the widgets
// hold only what was true when they were built.
void TruckListScreen::render() {
    updateBar();
    if (loading_) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (selected_) {
        // The open tab is remembered before the old profile goes. Without this, trips arriving
        // while the user reads Compliance would throw them back to Trips. The old profile also
        // stays in place behind the list, so the next truck opens on the tab last used.
        int tab = 0;
        if (auto* old = profileHost_->findChild<QTabWidget*>(QStringLiteral("profileTabs"))) tab = old->currentIndex();
        while (QLayoutItem* item = profileLayout_->takeAt(0)) {
            // deleteLater() is used because a widget of the old profile may still be handling an
            // event. The layout item is no QObject, and takeAt() hands it to the caller, so it is
            // deleted directly.
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        QWidget* profile = buildProfile(*selected_);
        profileLayout_->addWidget(profile);
        // Going by index works because buildProfile() adds its tabs in the same order each time.
        if (auto* tabs = profile->findChild<QTabWidget*>(QStringLiteral("profileTabs"))) tabs->setCurrentIndex(tab);
        stack_->setCurrentWidget(profileHost_);
        return;
    }
    if (trucks_.empty()) {
        stack_->setCurrentWidget(emptyPage_);
        return;
    }
    list_->clear(false);
    for (const auto& t : trucks_) list_->add(truckCard(t));
    stack_->setCurrentWidget(list_);
}

// The tap handler keeps its own copy of the truck, so it stays valid when a reload replaces
// trucks_ while the card still exists.
QWidget* TruckListScreen::truckCard(const TruckModel& truck) {
    auto* c = new TapFrame([this, truck] { selectTruck(truck); }, list_->host());
    c->setObjectName(QStringLiteral("truckCard"));
    c->setProperty("truckId", q(truck.id));
    c->setProperty("card", true);
    c->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(c);
    auto* top = new QHBoxLayout;
    auto* avatarLabel = label(QStringLiteral("🚚"), {}, c, nullptr, false, 18);
    avatarLabel->setFixedSize(40, 40);
    avatarLabel->setAlignment(Qt::AlignCenter);
    avatarLabel->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px; font-size: 18px;")
                                   .arg(truck.isActive ? tinted(QColor(QLatin1String(kFleetIndigo)), 35)
                                                       : QStringLiteral("#EEEEEE")));
    top->addWidget(avatarLabel);
    auto* names = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label(q(truck.name), QStringLiteral("truckName"), c, nullptr, true, 15));
    nameRow->addWidget(truck.isActive ? fleetPill(QStringLiteral("Active"), kGreen, QStringLiteral("truckStatus"), c)
                                      : fleetPill(QStringLiteral("Inactive"), kRed, QStringLiteral("truckStatus"), c));
    nameRow->addStretch();
    names->addLayout(nameRow);
    names->addWidget(label(q(truck.numberPlate), QStringLiteral("truckPlate"), c, kGrey));
    if (!truck.driverName.empty())
        names->addWidget(label(q("Driver: " + truck.driverName), QStringLiteral("truckDriver"), c, kGrey, false, 12));
    top->addLayout(names, 1);
    col->addLayout(top);

    const auto alerts = truck_rules::alertsOf(truck, clock::now());
    if (!alerts.empty()) {
        auto* chips = new QHBoxLayout;
        for (const auto& a : alerts) {
            // Colour and sign are chosen separately: bandOf() gives the colour, the sign depends
            // on the days alone. 5 days left show the clock; 0 or -3 show the warning sign.
            const char* colour = fleetBandColour(truck_rules::bandOf(a.days));
            chips->addWidget(fleetPill(q((a.days > 0 ? "🕒 " : "⚠ ") + truck_rules::chipText(a)), colour,
                                       QStringLiteral("alertChip"), c));
        }
        chips->addStretch();
        col->addLayout(chips);
    }
    auto* rule = new QFrame(c);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    col->addWidget(rule);
    // After a load that failed partway, summaries_ may have no entry for this truck. The figures
    // are therefore asked for by id through figuresOf(), as in the profile, and not taken from the
    // map directly.
    const auto f = truck_rules::figuresOf(summaries_, truck.id);
    auto* stats = new QHBoxLayout;
    stats->addWidget(fleetFigure(QStringLiteral("Income"), q(truck_rules::moneyText(f.income)), kGreen,
                            QStringLiteral("statIncome"), c));
    stats->addWidget(fleetFigure(QStringLiteral("Expenses"), q(truck_rules::moneyText(f.expenses)), kRed,
                            QStringLiteral("statExpenses"), c));
    // A profit of exactly 0 counts as no loss and is shown in blue.
    stats->addWidget(fleetFigure(QStringLiteral("Profit"), q(truck_rules::moneyText(f.profit)), f.profit >= 0 ? kBlue : kRed,
                            QStringLiteral("statProfit"), c));
    stats->addWidget(fleetFigure(QStringLiteral("Trips"), q(truck_rules::countText(f.trips)), kFleetIndigo,
                            QStringLiteral("statTrips"), c));
    col->addLayout(stats);
    return c;
}

// Builds a whole new page from the truck, summaries_ and trips_. The name "profileTabs" given to
// the tab widget below must stay, since render() uses it to find the open tab.
QWidget* TruckListScreen::buildProfile(const TruckModel& truck) {
    auto* page = new QWidget(profileHost_);
    page->setObjectName(QStringLiteral("truckProfile"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("profileHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#profileHeader { background: %1; border-radius: 8px; } "
                                         "QLabel { color: white; }")
                              .arg(kFleetIndigo));
    auto* h = new QHBoxLayout(header);
    h->addWidget(label(QStringLiteral("🚚"), {}, header, nullptr, false, 30));
    auto* names = new QVBoxLayout;
    names->addWidget(label(q(truck.name), QStringLiteral("profileName"), header, nullptr, true, 20));
    names->addWidget(label(q(truck.numberPlate), QStringLiteral("profilePlate"), header));
    if (!truck.driverName.empty()) {
        QString line = QStringLiteral("👤 ") + q(truck.driverName);
        // The phone number is part of the driver's line, so it does not appear for a truck without
        // a driver name.
        if (!truck.driverPhone.empty()) line += QStringLiteral("    📞 ") + q(truck.driverPhone);
        names->addWidget(label(line, QStringLiteral("profileDriver"), header));
    }
    h->addLayout(names, 1);
    col->addWidget(header);

    const auto f = truck_rules::figuresOf(summaries_, truck.id);
    auto* grid = new QGridLayout;
    // Adds one figure to the grid at row r and column cIndex. `name` serves twice: "summaryIncome"
    // names the value label and "summaryIncomeCard" the box around it.
    auto summary = [&](int r, int cIndex, const QString& caption, const QString& icon, const QString& value,
                       const char* colour, const char* name) {
        auto* box = card(QString::fromLatin1(name) + QStringLiteral("Card"), page);
        auto* b = new QHBoxLayout(box);
        b->addWidget(label(icon, {}, box, colour, false, 18));
        auto* v = new QVBoxLayout;
        v->setSpacing(0);
        v->addWidget(label(caption, {}, box, kGrey, false, 11));
        v->addWidget(label(value, QString::fromLatin1(name), box, colour, true, 15));
        b->addLayout(v, 1);
        grid->addWidget(box, r, cIndex);
    };
    summary(0, 0, QStringLiteral("Total Income"), QStringLiteral("↗"), q(truck_rules::moneyText(f.income)), kGreen,
            "summaryIncome");
    summary(0, 1, QStringLiteral("Total Expenses"), QStringLiteral("↘"), q(truck_rules::moneyText(f.expenses)), kRed,
            "summaryExpenses");
    summary(1, 0, QStringLiteral("Net Profit"), QStringLiteral("🏦"), q(truck_rules::moneyText(f.profit)),
            f.profit >= 0 ? kBlue : kRed, "summaryProfit");
    summary(1, 1, QStringLiteral("Total Trips"), QStringLiteral("⛕"), q(truck_rules::countText(f.trips)), kFleetIndigo,
            "summaryTrips");
    col->addLayout(grid);

    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("profileTabs"));
    tabs->addTab(tripsTab(tabs), QStringLiteral("Trips"));
    tabs->addTab(complianceTab(truck, tabs), QStringLiteral("Compliance"));
    tabs->addTab(expensesTab(tabs), QStringLiteral("Expenses"));
    col->addWidget(tabs, 1);
    return page;
}

QWidget* TruckListScreen::tripsTab(QWidget* parent) {
    // Checked before trips_ is looked at. The list is empty while a first read runs, and the tab
    // would otherwise claim that there are no trips.
    if (tripsLoading_) return makeBusyPage(parent);
    QWidget* inner = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = scrollColumn(parent, &inner, &col);
    if (trips_.empty()) {
        col->addStretch();
        col->addWidget(label(QStringLiteral("⛕"), {}, inner, kGrey, false, 40), 0, Qt::AlignHCenter);
        col->addWidget(label(QStringLiteral("No trips yet"), QStringLiteral("noTrips"), inner, kGrey), 0,
                       Qt::AlignHCenter);
        auto* start = new QPushButton(QStringLiteral("▶ Start Trip"), inner);
        start->setObjectName(QStringLiteral("startFirstTripButton"));
        // Passing no trip asks the trip screen for a new one; the cards below pass their own trip
        // instead.
        connect(start, &QPushButton::clicked, this, [this] { navigateToTripScreen(std::nullopt); });
        col->addWidget(start, 0, Qt::AlignHCenter);
        col->addStretch();
        return scroll;
    }
    auto* add = new QPushButton(QStringLiteral("+ New Trip"), inner);
    add->setObjectName(QStringLiteral("newTripButton"));
    connect(add, &QPushButton::clicked, this, [this] { navigateToTripScreen(std::nullopt); });
    col->addWidget(add);
    for (const auto& trip : trips_) {
        auto* c = new TapFrame([this, trip] { navigateToTripScreen(trip); }, inner);
        c->setObjectName(QStringLiteral("tripCard"));
        c->setProperty("card", true);
        c->setProperty("tripId", q(trip.id));
        c->setCursor(Qt::PointingHandCursor);
        auto* v = new QVBoxLayout(c);
        // Any status other than completed is shown as "Active".
        const bool done = trip.status == TruckTripStatus::completed;
        auto* top = new QHBoxLayout;
        top->addWidget(label(done ? QStringLiteral("✔") : QStringLiteral("▶"), {}, c, done ? kGreen : kOrange, true, 16));
        top->addWidget(label(q(trip.fromLocation + " → " + trip.toLocation), QStringLiteral("tripRoute"), c, nullptr,
                             true),
                       1);
        top->addWidget(done ? fleetPill(QStringLiteral("Completed"), kGreen, QStringLiteral("tripStatus"), c)
                            : fleetPill(QStringLiteral("Active"), kOrange, QStringLiteral("tripStatus"), c));
        v->addLayout(top);
        // The C locale keeps AM and PM in English whatever the system language. A start at 15:05
        // reads "03:05 PM".
        v->addWidget(label(q(fmt::ddMMMyyyy(trip.startTime)) + QStringLiteral(", ") +
                               QLocale::c().toString(QTime(trip.startTime.hour(), trip.startTime.minute()),
                                                     QStringLiteral("hh:mm AP")),
                           QStringLiteral("tripTime"), c, kGrey, false, 12));
        // The figures come as finished texts, so the sign of the profit can no longer be tested
        // here. The separate loss flag picks its colour.
        const auto cardFigures = truck_rules::tripCard(trip);
        auto* stats = new QHBoxLayout;
        stats->addWidget(fleetFigure(QStringLiteral("Qty"), q(cardFigures.qty), "#424242", QStringLiteral("tripQty"), c));
        stats->addWidget(fleetFigure(QStringLiteral("Rate"), q(cardFigures.rate), "#424242", QStringLiteral("tripRate"), c));
        stats->addWidget(
            fleetFigure(QStringLiteral("Income"), q(cardFigures.income), kGreen, QStringLiteral("tripIncome"), c));
        stats->addWidget(fleetFigure(QStringLiteral("Cost"), q(cardFigures.cost), kRed, QStringLiteral("tripCost"), c));
        stats->addWidget(fleetFigure(QStringLiteral("Profit"), q(cardFigures.profit), cardFigures.loss ? kRed : kBlue,
                                QStringLiteral("tripProfit"), c));
        v->addLayout(stats);
        col->addWidget(c);
    }
    col->addStretch();
    return scroll;
}

// Depends on the truck alone, so unlike its two neighbours this tab is complete while the trips
// are still loading.
QWidget* TruckListScreen::complianceTab(const TruckModel& truck, QWidget* parent) {
    QWidget* inner = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = scrollColumn(parent, &inner, &col);
    // Taken once, so that the three cards count their days from the same moment.
    const DateTime now = clock::now();
    using Rows = std::vector<std::pair<QString, QString>>;
    // Builds one card. `due` drives the pill: the days until it give both the wording and the
    // colour, also when no date is set. An empty placeholder adds no line.
    auto complianceCard = [&](const char* name, const QString& title, const std::optional<DateTime>& due,
                              const Rows& rows, const QString& placeholder) {
        auto* c = card(QString::fromLatin1(name), inner);
        auto* v = new QVBoxLayout(c);
        auto* top = new QHBoxLayout;
        top->addWidget(label(title, {}, c, nullptr, true, 15), 1);
        const auto days = truck_rules::daysUntil(due, now);
        top->addWidget(fleetPill(q(truck_rules::alertLabel(days)), fleetBandColour(truck_rules::bandOf(days)),
                                 QStringLiteral("compliancePill"), c));
        v->addLayout(top);
        for (const auto& [caption, value] : rows) {
            auto* row = new QHBoxLayout;
            auto* l = label(caption, {}, c, kGrey);
            // Each row is a layout of its own, so only a fixed caption width lines the values up
            // in one column.
            l->setFixedWidth(110);
            row->addWidget(l);
            auto* val = label(value, QStringLiteral("complianceValue"), c);
            val->setWordWrap(true);
            row->addWidget(val, 1);
            v->addLayout(row);
        }
        if (!placeholder.isEmpty()) v->addWidget(label(placeholder, QStringLiteral("compliancePlaceholder"), c, kGrey));
        col->addWidget(c);
    };
    auto date = [](const DateTime& d) { return q(fmt::ddMMyyyy(d)); };
    Rows rows;
    if (!truck.insuranceProvider.empty()) rows.push_back({QStringLiteral("Provider"), q(truck.insuranceProvider)});
    if (!truck.insurancePolicyNumber.empty())
        rows.push_back({QStringLiteral("Policy #"), q(truck.insurancePolicyNumber)});
    if (truck.insuranceExpiryDate) rows.push_back({QStringLiteral("Expiry"), date(*truck.insuranceExpiryDate)});
    // A premium of 0 is treated as not entered and gets no row; the last service cost below
    // follows the same rule.
    if (truck.insurancePremium > 0)
        rows.push_back({QStringLiteral("Premium"), q(truck_rules::moneyText(truck.insurancePremium))});
    // The placeholder looks at the expiry date and the provider, the same two fields that decide
    // whether the form dialog opens its insurance section.
    complianceCard("insuranceCard", QStringLiteral("🛡️ Insurance"), truck.insuranceExpiryDate, rows,
                   !truck.insuranceExpiryDate && truck.insuranceProvider.empty()
                       ? QStringLiteral("No insurance details set")
                       : QString());
    // The list can be reused for the next card because the labels of the previous one have already
    // been made from it.
    rows.clear();
    if (truck.renewalExpiryDate) rows.push_back({QStringLiteral("Expiry"), date(*truck.renewalExpiryDate)});
    if (!truck.renewalNotes.empty()) rows.push_back({QStringLiteral("Notes"), q(truck.renewalNotes)});
    complianceCard("renewalCard", QStringLiteral("📋 Vehicle Renewal"), truck.renewalExpiryDate, rows,
                   truck.renewalExpiryDate ? QString() : QStringLiteral("No renewal details set"));
    rows.clear();
    if (truck.lastServiceDate) rows.push_back({QStringLiteral("Last Service"), date(*truck.lastServiceDate)});
    if (truck.nextServiceDate) rows.push_back({QStringLiteral("Next Service"), date(*truck.nextServiceDate)});
    if (truck.lastServiceCost > 0)
        rows.push_back({QStringLiteral("Last Cost"), q(truck_rules::moneyText(truck.lastServiceCost))});
    // The interval is a plain number with no unset state to test, so its row appears even beside
    // the placeholder.
    rows.push_back({QStringLiteral("Interval"), QString::number(truck.serviceIntervalDays) + QStringLiteral(" days")});
    if (!truck.servicingNotes.empty()) rows.push_back({QStringLiteral("Notes"), q(truck.servicingNotes)});
    // The pill follows the next service date; the last service date appears as a row and does not
    // affect the colour.
    complianceCard("servicingCard", QStringLiteral("🔧 Servicing"), truck.nextServiceDate, rows,
                   !truck.lastServiceDate && !truck.nextServiceDate ? QStringLiteral("No servicing details set")
                                                                    : QString());
    col->addStretch();
    return scroll;
}

// Works out the breakdown from trips_ each time it is built. The "Total Expenses" figure above the
// tabs comes from summaries_ instead, which is a separate read.
QWidget* TruckListScreen::expensesTab(QWidget* parent) {
    if (tripsLoading_) return makeBusyPage(parent);
    QWidget* inner = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = scrollColumn(parent, &inner, &col);
    const auto b = truck_rules::breakdownOf(trips_);
    // Two cases end here with different words: without trips there is nothing to add up, while
    // trips without expense rows mean that none were recorded.
    if (trips_.empty() || b.rows.empty()) {
        col->addWidget(label(trips_.empty() ? QStringLiteral("No expense data") : QStringLiteral("No expenses recorded"),
                             QStringLiteral("noExpenseData"), inner, kGrey),
                       0, Qt::AlignHCenter);
        col->addStretch();
        return scroll;
    }
    auto* total = card(QStringLiteral("breakdownTotalCard"), inner);
    auto* t = new QHBoxLayout(total);
    t->addWidget(label(QStringLiteral("Total Expenses"), {}, total, nullptr, true), 1);
    t->addWidget(label(q(truck_rules::moneyText(b.grandTotal)), QStringLiteral("breakdownTotal"), total, kRed, true, 16));
    col->addWidget(total);
    for (const auto& r : b.rows) {
        auto* c = card(QStringLiteral("breakdownRow"), inner);
        auto* v = new QVBoxLayout(c);
        auto* top = new QHBoxLayout;
        top->addWidget(label(q(std::string(truck_rules::tripCategoryIcon(r.code)) + "  " + r.label),
                             QStringLiteral("breakdownLabel"), c, nullptr, true),
                       1);
        top->addWidget(label(q(truck_rules::moneyText(r.total)), QStringLiteral("breakdownAmount"), c, kRed, true));
        v->addLayout(top);
        auto* bottom = new QHBoxLayout;
        auto* bar = new QProgressBar(c);
        // The share is a percentage, and a range of 1000 lets the bar move in tenths of a percent.
        // A share of 33.37 becomes 333.7, which the cast cuts to 333. The exact wording beside the
        // bar comes from shareText().
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(r.share * 10));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        bottom->addWidget(bar, 1);
        bottom->addWidget(label(q(truck_rules::shareText(r.share)), QStringLiteral("breakdownShare"), c, kGrey));
        v->addLayout(bottom);
        col->addWidget(c);
    }
    col->addStretch();
    return scroll;
}

// Opens the form for the given truck, or for a new one when given none. The staff are read first
// because the dialog fills its driver box while it is constructed. If that read fails, the form
// does not open and the error is shown.
void TruckListScreen::showTruckForm(const std::optional<TruckModel>& truck) {
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return StaffMemberService(*fs).getStaffMembers();
        },
        [this, truck](std::vector<StaffMemberModel> staff) {
            auto* dialog = new TruckFormDialog(
                ctx_, truck, std::move(staff),
                [self = QPointer<TruckListScreen>(this)](const TruckModel&) {
                    // The saved record is ignored and the fleet is read again, so the list, the
                    // figures and an open profile come from one source. The QPointer covers the
                    // case that this screen is gone by then.
                    if (self) self->loadTrucks();
                },
                this);
            dialog->openWith({});
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
}

// Opens the trip screen for the selected truck, with the given trip or a new one. Without a
// selected truck or a navigator it does nothing.
void TruckListScreen::navigateToTripScreen(const std::optional<TruckTripModel>& trip) {
    if (!selected_ || ctx_.navigator == nullptr) return;
    ctx_.navigator->pushPage(new TruckTripScreen(ctx_, *selected_, trip), true,
                             [self = QPointer<TruckListScreen>(this)](const std::any& result) {
                                 // The pointer form of any_cast gives null for an empty result or
                                 // one of another type and does not throw. Leaving the trip screen
                                 // without a result therefore changes nothing, and only a true
                                 // causes a reload. loadTrucks() is called and not loadTrips(),
                                 // because a saved trip also changes the truck's totals.
                                 if (const bool* saved = std::any_cast<bool>(&result); self && saved && *saved)
                                     self->loadTrucks();
                             });
}

}  // namespace tallyvo

#include "moc_truck_list_screen.cpp"

/*
 * Lays a panel of vehicle alerts and recent activity over a window and closes it on a press
 * outside the panel. load() reads the logs and trucks together, stores them in logs_ and alerts_
 * and calls redraw(), which rebuilds the whole panel from those lists, loading_ and selected_.
 * Each path through redraw() ends in fit(), which has place() size the panel to its new content.
 * Clicks on tiles and header buttons leave through callbacks_, while the chips change selected_
 * and redraw.
 */
#include "screens/owner/notification_overlay.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/menu_parts.h"
#include "core/app_context.h"
#include "services/audit_service.h"
#include "services/truck_service.h"

namespace tallyvo {
namespace {

// Turns the wheel over a row that only scrolls sideways into a sideways scroll.
class SidewaysWheel : public QObject {
public:
    // The scroll area is also the parent, so the filter is deleted with it and area_ stays valid
    // for as long as the filter exists.
    explicit SidewaysWheel(QScrollArea* area) : QObject(area), area_(area) {}

protected:
    // A sideways delta is used as it is, otherwise the vertical one stands in for it. One usual
    // wheel notch of 120 moves the row by 60 pixels, to the left when the wheel turns away from
    // the user; the scroll bar keeps the value within its range. Returning true uses the event up,
    // so the area doesn't scroll a second time.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        QScrollBar* bar = area_->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }

private:
    QScrollArea* area_;
};

// Carries both results of one load together, so that they reach the panel in a single redraw.
struct Loaded {
    std::vector<AuditLogEntry> logs;
    std::vector<TruckModel> trucks;
};

// Both reads at once; the first failure (after both ended) is the result.
Loaded readBoth(AuditService* audit, FirestoreService* firestore) {
    // A missing service counts as a failed load and throws before either read has begun.
    if (!audit || !firestore) throw std::runtime_error("notifications are not available");
    // The trucks are read on a pool thread while this thread reads the logs. The lambda holds just
    // the pointer, so the service must outlive the task.
    auto trucks = QtConcurrent::run([firestore] { return TruckService(*firestore).getTrucks(); });
    Loaded out;
    std::exception_ptr failure;
    try {
        out.logs = audit->getLogs(50);
    } catch (...) {
        // The failure is kept for later instead of leaving here, because the truck read is still
        // running and uses the service; returning now would leave it behind unattended.
        failure = std::current_exception();
    }
    try {
        // result() waits for the truck read to end and throws again whatever that read threw.
        out.trucks = trucks.result();
    } catch (...) {
        // When both reads fail, the failure of the logs is the one reported.
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return out;
}

// The colour at about a tenth of its strength, for tile marks.
QString tint(const QString& colour) {
    // "#F44336" becomes "rgba(244, 67, 54, 30)". The alpha counts to 255, so 30 is about 12
    // percent.
    QColor c(colour);
    c.setAlpha(30);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A radius of 18 on a 36 by 36 label makes the mark a circle, with the glyph in full colour on its
// own tint.
QLabel* mark(const QString& glyph, const QString& colour, QWidget* parent) {
    auto* l = new QLabel(glyph, parent);
    l->setFixedSize(36, 36);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px; font-size: 16px;")
                         .arg(tint(colour), colour));
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return line;
}

}  // namespace

// The panel and its column have to exist before place() and redraw() use them. redraw() comes
// before load(), so the panel has content while the reads are under way.
NotificationOverlay::NotificationOverlay(AppContext& ctx, QWidget* window, Callbacks callbacks)
    : QWidget(window), ctx_(ctx), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("notificationOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("notificationPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and the rounded corners to the panel itself; a rule without
    // a selector would pass them on to its child widgets.
    panel_->setStyleSheet(QStringLiteral(
        "#notificationPanel { background: white; border-radius: 16px; border: 1px solid #D0D0D0; }"));
    panelColumn_ = new QVBoxLayout(panel_);
    panelColumn_->setContentsMargins(0, 8, 0, 8);
    panelColumn_->setSpacing(0);
    // The overlay is a child of the window and no layout resizes it, so it watches the window's
    // events to follow its size.
    window->installEventFilter(this);
    place();
    show();
    raise();
    redraw();
    load();
}

// Reads once and stores the outcome. The reading step captures the two service pointers and not
// the overlay, whose members change only in the result steps.
void NotificationOverlay::load() {
    runAsync(
        this, [audit = ctx_.audit, firestore = ctx_.firestore] { return readBoth(audit, firestore); },
        [this](Loaded loaded) {
            // The answer may come after the overlay was taken off its window; then there is
            // nothing left to draw on.
            if (!isShown()) return;
            // The days left are counted from the moment the trucks arrive, not from when the panel
            // was opened.
            alerts_ = overlay::vehicleAlerts(loaded.trucks, clock::now());
            logs_ = std::move(loaded.logs);
            loading_ = false;
            redraw();
        },
        [this](const QString&) {
            // Both lists stay empty; no message.
            if (!isShown()) return;
            // Cleared after a failure too, or the spinner would stay for good.
            loading_ = false;
            redraw();
        },
        AsyncOptions{.busy = false});
}

// Choosing the current segment again does nothing. The key is stored before the redraw because it
// belongs to the handler of the clicked chip, and redraw() clears the row that holds that chip.
void NotificationOverlay::selectSegment(const std::string& key) {
    if (key == selected_) return;
    selected_ = key;
    redraw();
}

// Tells whether the overlay is still attached to a window, not whether it is visible: a hidden
// overlay with a parent counts as shown.
bool NotificationOverlay::isShown() const { return parentWidget() != nullptr; }

// Covers the window and puts the panel in its upper right corner, 52 from the top and 16 from the
// right. The panel takes the height its content wants, up to kPanelMaxHeight and to what the
// window leaves: a window 600 high leaves 600 - 52 - 16 = 532. A window 300 wide allows a width of
// 268 at most, which keeps 16 free on both sides. The max() calls stop tiny windows from giving
// negative sizes.
void NotificationOverlay::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    setGeometry(window->rect());
    const int width = std::min(kPanelWidth, std::max(0, window->width() - 32));
    const int available = std::max(0, window->height() - 52 - 16);
    const int wanted = std::min(panel_->sizeHint().height(), kPanelMaxHeight);
    panel_->setGeometry(window->width() - 16 - width, 52, width, std::min(wanted, available));
}

// The resize event comes after the window has its new size, so place() already reads the new rect.
// The event is passed on, and the window still handles it itself.
bool NotificationOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// Presses that the panel's own widgets leave unhandled also end up here, hence the test against
// the panel's area. Without a call to ignore() the event counts as handled, so the window below
// gets no press through the overlay.
void NotificationOverlay::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint()) && callbacks_.onClose)
        callbacks_.onClose();
}

// Throws the old rows away and builds new ones, so a pointer to a widget in the panel must not be
// kept across a call. Every way out has to call fit() first, or the panel keeps the height of its
// earlier content.
void NotificationOverlay::redraw() {
    clearLayout(panelColumn_);

    // Header: bell, title, the alert pill, the gear.
    auto* header = new QWidget(panel_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 8, 8);
    auto* bell = new QLabel(QStringLiteral("◉"), header);
    bell->setStyleSheet(QStringLiteral("font-size: 18px; color: #1976D2;"));
    headerRow->addWidget(bell);
    auto* title = new QLabel(QStringLiteral("Notifications"), header);
    title->setObjectName(QStringLiteral("notificationPanelTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    headerRow->addWidget(title);
    // The number counts vehicle alerts alone; activity entries don't add to it.
    if (!alerts_.empty()) {
        auto* pill = new QLabel(QString::number(alerts_.size()), header);
        pill->setObjectName(QStringLiteral("vehicleAlertPill"));
        pill->setStyleSheet(QStringLiteral(
            "background: #F44336; color: white; border-radius: 9px; padding: 1px 8px; font-weight: bold;"));
        headerRow->addWidget(pill);
    }
    headerRow->addStretch(1);
    // The button exists only when its callback was given, which is why the click handler calls it
    // without another check. The settings button below follows the same rule.
    if (callbacks_.onInbox) {
        auto* inbox = new QToolButton(header);
        inbox->setObjectName(QStringLiteral("notificationInboxButton"));
        inbox->setText(QStringLiteral("Inbox"));
        inbox->setToolTip(QStringLiteral("Open the notification inbox"));
        inbox->setAutoRaise(true);
        inbox->setCursor(Qt::PointingHandCursor);
        inbox->setStyleSheet(QStringLiteral("QToolButton { color: #1976D2; font-weight: bold; padding: 2px 8px; }"));
        connect(inbox, &QToolButton::clicked, this, [this] { callbacks_.onInbox(); });
        headerRow->addWidget(inbox);
    }
    if (callbacks_.onSettings) {
        auto* gear = new QToolButton(header);
        gear->setObjectName(QStringLiteral("notificationSettingsButton"));
        gear->setText(QStringLiteral("⚙"));
        gear->setToolTip(QStringLiteral("Notification Settings"));
        gear->setAutoRaise(true);
        // The application's button text is white: on the white panel the gear needs its own colour.
        gear->setStyleSheet(QStringLiteral("QToolButton { color: #616161; font-size: 16px; padding: 2px 6px; }"));
        connect(gear, &QToolButton::clicked, this, [this] { callbacks_.onSettings(); });
        headerRow->addWidget(gear);
    }
    panelColumn_->addWidget(header);

    const auto segments = overlay::segmentsOf(alerts_, logs_);
    // With fewer than two segments there is nothing to choose between, and while loading the lists
    // aren't filled yet, so the row is left out.
    if (!loading_ && segments.size() >= 2) {
        auto* scroll = new QScrollArea(panel_);
        scroll->setObjectName(QStringLiteral("segmentRow"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolled by the wheel, without a bar squeezing the chips.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The filter goes on the viewport because that is where a scroll area receives wheel
        // events, including those the chips inside leave unhandled.
        scroll->viewport()->installEventFilter(new SidewaysWheel(scroll));
        scroll->setFixedHeight(48);
        auto* chips = new QWidget(scroll);
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(12, 4, 12, 4);
        for (const overlay::Segment& s : segments) {
            auto* chip = new QPushButton(s.icon + QStringLiteral(" ") + s.label + QStringLiteral(" (") +
                                             QString::number(s.count) + QStringLiteral(")"),
                                         chips);
            chip->setObjectName(QStringLiteral("segment_") + QString::fromStdString(s.key));
            const bool on = s.key == selected_;
            chip->setCheckable(true);
            chip->setChecked(on);
            chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: #BBDEFB; color: #0D47A1;"
                                                    " border-radius: 14px; padding: 4px 10px; }")
                                   : QStringLiteral("QPushButton { background: #F0F0F0; color: #333;"
                                                    " border-radius: 14px; padding: 4px 10px; }"));
            // The key is copied into the handler, as `s` refers to a list that ends with this
            // call.
            connect(chip, &QPushButton::clicked, this, [this, key = s.key] { selectSegment(key); });
            chipRow->addWidget(chip);
        }
        chipRow->addStretch(1);
        scroll->setWidget(chips);
        scroll->setWidgetResizable(true);
        panelColumn_->addWidget(scroll);
    }
    panelColumn_->addWidget(divider(panel_));

    // While loading, the header and the spinner make up the whole panel.
    if (loading_) {
        auto* spinner = new Spinner(QColor(0x19, 0x76, 0xD2), 32, panel_);
        spinner->setObjectName(QStringLiteral("notificationSpinner"));
        panelColumn_->addWidget(spinner, 0, Qt::AlignCenter);
        panelColumn_->addSpacing(16);
        fit();
        return;
    }

    // Decides from the chosen segment and both lists which sections appear; the empty message
    // comes only when it reports nothing to show.
    const overlay::PanelParts parts = overlay::panelPartsFor(selected_, alerts_, logs_);
    if (parts.empty) {
        auto* empty = new QWidget(panel_);
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(16, 32, 16, 32);
        auto* icon = new QLabel(QStringLiteral("○"), empty);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("font-size: 40px; color: #BDBDBD;"));
        column->addWidget(icon);
        auto* text = new QLabel(QStringLiteral("No notifications yet"), empty);
        text->setObjectName(QStringLiteral("noNotifications"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        column->addWidget(text);
        panelColumn_->addWidget(empty);
        fit();
        return;
    }

    auto* scroll = new QScrollArea(panel_);
    scroll->setObjectName(QStringLiteral("notificationList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (parts.vehiclePart) {
        column->addWidget(sectionHeader(QStringLiteral("🚗 VEHICLE ALERTS"), QStringLiteral("#F44336"), list));
        for (const auto& alert : alerts_) column->addWidget(alertTile(alert, list));
        column->addWidget(divider(list));
    }
    if (parts.activityPart) {
        // The "all" segment groups the entries by module, each group under a heading with its
        // count. A single module lists its own entries under one heading without a count.
        if (selected_ == overlay::kAll) {
            for (const overlay::LogGroup& g : overlay::groupedLogs(logs_)) {
                const overlay::ModuleInfo info = overlay::moduleInfo(g.module);
                column->addWidget(sectionHeader(info.icon + QStringLiteral(" ") + info.label.toUpper() +
                                                    QStringLiteral(" (") + QString::number(g.entries.size()) +
                                                    QStringLiteral(")"),
                                                QStringLiteral("#616161"), list));
                for (const auto& e : g.entries) column->addWidget(logTile(e, list));
                column->addWidget(divider(list));
            }
        } else {
            const overlay::ModuleInfo info = overlay::moduleInfo(selected_);
            column->addWidget(
                sectionHeader(info.label.toUpper() + QStringLiteral(" ACTIVITY"), QStringLiteral("#616161"), list));
            for (const auto& e : overlay::filteredLogs(logs_, selected_)) column->addWidget(logTile(e, list));
        }
    }
    column->addStretch(1);
    scroll->setWidget(list);
    // The tiles' heights follow from their fonts, known once styled.
    list->ensurePolished();
    // Each tile's layout works out its height first, so that the list's size hint read below
    // already includes the final tile heights.
    for (auto* tile : list->findChildren<QPushButton*>())
        if (tile->layout()) tile->layout()->activate();
    // Drops the sizes the column may have stored before the tiles were measured.
    column->invalidate();
    // Shrinks to shorter content; the panel's height caps longer content.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), kPanelMaxHeight - 120));
    panelColumn_->addWidget(scroll, 1);
    fit();
}

// Must run after the last row has been added. Spacers in the column have no widget and are passed
// over. Activating the layout brings the panel's size hint up to date, and place() then reads it
// for the height.
void NotificationOverlay::fit() {
    // Rows added to a shown panel show only later; the height needs them now.
    for (int i = 0; i < panelColumn_->count(); ++i)
        if (QWidget* w = panelColumn_->itemAt(i)->widget()) w->show();
    panelColumn_->activate();
    place();
}

QWidget* NotificationOverlay::sectionHeader(const QString& text, const QString& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("sectionHeader"));
    l->setContentsMargins(16, 10, 16, 4);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: bold; letter-spacing: 1px;")
                         .arg(colour));
    return l;
}

// Builds one activity entry as a button with labels laid inside it. The module gives the glyph and
// the page to open, the action gives the colour of the mark.
QWidget* NotificationOverlay::logTile(const AuditLogEntry& entry, QWidget* parent) {
    const overlay::ModuleInfo info = overlay::moduleInfo(entry.module);
    const QString colour = overlay::actionColour(entry.action);
    auto* tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("logTile_") + QString::fromStdString(entry.id));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"
                                       "QPushButton:hover { background: #F5F5F5; }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 6, 12, 6);
    row->addWidget(mark(info.icon, colour, tile));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(tile);
    title->setObjectName(QStringLiteral("logTitle"));
    // A name wider than 230 pixels is cut with an ellipsis, since a label showing the full text
    // would widen the row.
    title->setText(title->fontMetrics().elidedText(QString::fromStdString(entry.targetName), Qt::ElideRight, 230));
    title->setStyleSheet(QStringLiteral("color: #212121; font-weight: 600;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(QString::fromStdString(entry.action).toUpper() + QStringLiteral(" by ") +
                                    QString::fromStdString(entry.userName),
                                tile);
    subtitle->setObjectName(QStringLiteral("logSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* when = new QLabel(overlay::timeAgo(entry.timestamp, clock::now()), tile);
    when->setObjectName(QStringLiteral("logTime"));
    when->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    row->addWidget(when);
    auto* chevron = new QLabel(QStringLiteral("›"), tile);
    chevron->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 18px;"));
    row->addWidget(chevron);
    // With the labels out of the way of the mouse the whole tile acts as one button. This must
    // follow the last label, as it finds only those that exist by now.
    for (QLabel* l : tile->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 56 high, or taller for larger type: the layout sets the minimum on
    // every pass, after the theme's button minimum has been applied.
    row->addStrut(56 - 12);
    // The strut of 44 and the margins of 6 above and 6 below add up to the 56.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    // The page is copied because `info` is gone when the click comes.
    connect(tile, &QPushButton::clicked, this, [this, page = info.page] {
        if (callbacks_.onNavigate) callbacks_.onNavigate(page);
    });
    return tile;
}

// Built like logTile(), but the days left decide the look: the urgency sets the colour of the
// mark, the subtitle and the trailing sign, and the subtitle's text.
QWidget* NotificationOverlay::alertTile(const overlay::VehicleAlert& alert, QWidget* parent) {
    const overlay::Urgency urgency = overlay::urgencyOf(alert.days);
    auto* tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("alertTile"));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"
                                       "QPushButton:hover { background: #F5F5F5; }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 6, 12, 6);
    row->addWidget(mark(alert.icon, urgency.colour, tile));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(tile);
    title->setObjectName(QStringLiteral("alertTitle"));
    // Name and kind are cut as one text at 250 pixels, so a long vehicle name uses up the room of
    // the kind behind it.
    title->setText(title->fontMetrics().elidedText(
        QString::fromStdString(alert.vehicleName) + QStringLiteral(" — ") + alert.kind, Qt::ElideRight, 250));
    title->setStyleSheet(QStringLiteral("color: #212121; font-weight: 600;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(urgency.subtitle, tile);
    subtitle->setObjectName(QStringLiteral("alertSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(urgency.colour));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* trailing = new QLabel(urgency.errorMark ? QStringLiteral("⛔") : QStringLiteral("⚠"), tile);
    trailing->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(urgency.colour));
    row->addWidget(trailing);
    auto* chevron = new QLabel(QStringLiteral("›"), tile);
    chevron->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 18px;"));
    row->addWidget(chevron);
    // Runs after the trailing sign and the chevron were added, so that they let the mouse through
    // as well.
    for (QLabel* l : tile->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 56 high, or taller for larger type: the layout sets the minimum on
    // every pass, after the theme's button minimum has been applied.
    row->addStrut(56 - 12);
    row->setSizeConstraint(QLayout::SetMinimumSize);
    // Every alert opens the same vehicle page, whichever truck it belongs to. onNavigate may be
    // unset, and the click then does nothing.
    connect(tile, &QPushButton::clicked, this, [this] {
        if (callbacks_.onNavigate) callbacks_.onNavigate(overlay::kVehiclePage);
    });
    return tile;
}

}  // namespace tallyvo

#include "moc_notification_overlay.cpp"

/*
 * Shows and edits the signed-in user's notification switches, each backed by one boolean of
 * prefs_. Three stacked pages take turns, and _loadPreferences picks the spinner (0), the error
 * with Retry (1) or the switches (2) as the read starts, fails or succeeds. A successful read
 * fills prefs_, and render() builds the switches from it. After that a toggle copies prefs_,
 * changes one flag and hands the copy to _updatePref, which stores it and calls _savePreferences.
 * That method lets one write run at a time and folds changes made meanwhile into a single
 * follow-up write.
 */
#include "screens/settings/notification_settings_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/card_list.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "platform/database/document_db.h"
#include "screens/settings/settings_rules.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

namespace {

// One switch as data: render() turns a row into widgets, and flag says which boolean of the model
// the switch reads and writes. A new category needs a model field, a row here and its key in
// settings::_showCategory.
struct SwitchRow {
    const char* key;  // category key, or "" for a delivery switch
    const char* name;
    const char* title;
    const char* subtitle;
    const char* icon;
    const char* colour;
    bool NotificationPreferencesModel::*flag;
};

const std::vector<SwitchRow>& categoryRows() {
    using P = NotificationPreferencesModel;
    // Row order is the order on screen; the role only filters it. The keys are compared with the
    // strings from settings::_showCategory, so a key spelled differently there would leave its
    // switch out without an error.
    static const std::vector<SwitchRow> rows{
        {"sales", "prefSales", "Sales Alerts", "New sale created, sale updated", "💵", "#2196F3", &P::salesAlerts},
        {"payment", "prefPayment", "Payment Alerts", "Receipt received, credit overdue", "💳", "#4CAF50",
         &P::paymentAlerts},
        {"stock", "prefStock", "Stock Alerts", "Low stock warning, stock transfer", "📦", "#FF9800", &P::stockAlerts},
        {"order", "prefOrder", "Order Alerts", "New order placed, order status change", "🛒", "#9C27B0",
         &P::orderAlerts},
        {"daily", "prefDaily", "Daily Summary", "End-of-day summary notification", "📄", "#009688", &P::dailySummary},
    };
    return rows;
}

const std::vector<SwitchRow>& deliveryRows() {
    using P = NotificationPreferencesModel;
    static const std::vector<SwitchRow> rows{
        {"", "prefSound", "Sound", "Play sound for notifications", "🔊", "#FF5252", &P::soundEnabled},
        {"", "prefVibration", "Vibration", "Vibrate on notifications", "📳", "#FFC107", &P::vibrationEnabled},
    };
    return rows;
}

DocumentRef preferencesDoc(DocumentDatabase& db, const std::string& userId) {
    return db.collection("users").doc(userId).collection("settings").doc("notifications");
}

// An on/off switch: a track with a white knob, blue when on.
class ToggleSwitch final : public QCheckBox {
public:
    explicit ToggleSwitch(QWidget* parent) : QCheckBox(parent) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {46, 26}; }

protected:
    // QCheckBox normally takes clicks where its style puts the indicator and label. This switch
    // paints itself, so the whole rectangle has to count.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? QColor(0x1E, 0x88, 0xE5) : QColor(0xBD, 0xBD, 0xBD));
        // At 46 by 26 the track is 44 by 20, and a radius of 10, half its height, rounds both ends
        // fully.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 10, 10);
        p.setBrush(Qt::white);
        // The knob is 26 - 6 = 20 across. Its left edge sits at 3 when off and at 46 - 20 - 3 = 23
        // when on, which leaves the same margin at either end.
        const qreal d = height() - 6;
        const qreal x = isChecked() ? width() - d - 3 : 3;
        p.drawEllipse(QRectF(x, 3, d, d));
    }
};

}  // namespace

// The pages must enter stack_ in the order spinner, error, switches, because _loadPreferences
// picks them by index. The load starts last, since its callbacks use stack_, error_ and column_.
NotificationSettingsScreen::NotificationSettingsScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Notification Settings"), parent) {
    setObjectName(QStringLiteral("notificationSettingsScreen"));
    auto* mark = new Spinner(Qt::white, 20, appBar());
    mark->setObjectName(QStringLiteral("prefsSaving"));
    mark->hide();
    appBar()->addAction(mark);
    savingMark_ = mark;

    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));

    auto* failed = new QWidget(stack_);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    error_ = new QLabel(failed);
    error_->setObjectName(QStringLiteral("prefsError"));
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setStyleSheet(QStringLiteral("color: #C62828;"));
    failedColumn->addWidget(error_);
    auto* retry = new QPushButton(QStringLiteral("Retry"), failed);
    retry->setObjectName(QStringLiteral("prefsRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { _loadPreferences(); });
    failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    stack_->addWidget(failed);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page_ = new QWidget(scroll);
    page_->setObjectName(QStringLiteral("prefsPage"));
    column_ = new QVBoxLayout(page_);
    scroll->setWidget(page_);
    stack_->addWidget(scroll);
    bodyLayout()->addWidget(stack_, 1);

    // The user is read once, so id and role stay fixed for the life of the screen. With no session
    // or user userId_ stays empty, which loading and saving both check before they touch the
    // database.
    if (ctx_.session)
        if (const auto user = ctx_.session->currentUser()) {
            userId_ = user->id;
            role_ = user->role;
        }
    _loadPreferences();
}

void NotificationSettingsScreen::_loadPreferences() {
    // Without a user nothing is read and the spinner stays.
    stack_->setCurrentIndex(0);
    if (userId_.empty() || !ctx_.firestore) return;
    runAsync(
        this,
        [db = &ctx_.firestore->database(), id = userId_] {
            // A user with no stored document, or one whose data is not an object, gets the model's
            // defaults and the switches page; only a failed read leads to the error page.
            const DocumentSnapshot snap = preferencesDoc(*db, id).get();
            return snap.exists() && snap.data().is_object() ? NotificationPreferencesModel::fromJson(snap.data())
                                                            : NotificationPreferencesModel{};
        },
        [this](NotificationPreferencesModel loaded) {
            prefs_ = loaded;
            render();
            stack_->setCurrentIndex(2);
        },
        [this](const QString& error) {
            logLine("Error loading notification prefs: " + error.toStdString());
            error_->setText(QStringLiteral("Couldn't load your notification settings: ") + error);
            stack_->setCurrentIndex(1);
        },
        AsyncOptions{.busy = false});
}

// The comparison has to come before the assignment, after which both sides would be equal. Only
// the master switch needs showMaster(); the other switches change nothing but themselves.
void NotificationSettingsScreen::_updatePref(const NotificationPreferencesModel& next) {
    const bool masterChanged = next.masterEnabled != prefs_.masterEnabled;
    prefs_ = next;
    if (masterChanged) showMaster();
    _savePreferences();
}

// Writes prefs_ as it stands when the write starts. For example, switching Sales off starts a
// write, and changing Stock and Sound while it runs only sets saveAgain_. When it ends, one second
// write carries both, so three changes cost two writes.
void NotificationSettingsScreen::_savePreferences() {
    if (userId_.empty() || !ctx_.firestore) return;
    if (saving_) {
        // The running save wrote an older page; one more follows it.
        saveAgain_ = true;
        return;
    }
    saving_ = true;
    savingMark_->show();
    // Shared by success and failure, so a failed write also releases saving_ and lets a waiting
    // change go out.
    const auto finished = [this] {
        if (saveAgain_) {
            saveAgain_ = false;
            // saving_ must be false before the nested call, or the guard at the top of
            // _savePreferences would set saveAgain_ again and start no write.
            saving_ = false;
            _savePreferences();
        } else {
            saving_ = false;
            savingMark_->hide();
        }
        // A follow-up write may have been started just above, so isSaving() can still be true when
        // this signal arrives.
        emit saveEnded();
    };
    // The write gets its own copy of prefs_, so toggles made while it runs do not alter what it
    // stores.
    runAsync(
        this,
        [db = &ctx_.firestore->database(), id = userId_, prefs = prefs_] {
            preferencesDoc(*db, id).set(prefs.toJson());
            return true;
        },
        [finished](bool) { finished(); },
        [this, finished](const QString& error) {
            logLine("Error saving notification prefs: " + error.toStdString());
            // prefs_ and the switch keep the new choice after a failure, and the next save
            // includes it because the whole model is written.
            showError(this, QStringLiteral("Failed to save: ") + error);
            finished();
        },
        AsyncOptions{.busy = false});
}

void NotificationSettingsScreen::render() {
    // A new load replaces the page whole; no switch of the old page is in
    // the middle of a signal here.
    while (QLayoutItem* item = column_->takeAt(0)) {
        // The stretch at the end has no widget, so widget() is null there and this delete does
        // nothing. Deleting a widget takes its children with it, so masterStrip_, its labels and
        // sections_ dangle until they are rebuilt below.
        delete item->widget();
        delete item;
    }
    const auto addSwitchRow = [this](QWidget* parent, QVBoxLayout* into, const SwitchRow& row) {
        auto* frame = new QFrame(parent);
        frame->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("Row"));
        auto* line = new QHBoxLayout(frame);
        auto* icon = new QLabel(QString::fromUtf8(row.icon), frame);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; font-size: 16px;")
                                .arg(tinted(QColor(QLatin1String(row.colour)), 31)));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(QString::fromUtf8(row.title), frame);
        title->setStyleSheet(QStringLiteral("font-weight: 500;"));
        texts->addWidget(title);
        auto* sub = new QLabel(QString::fromUtf8(row.subtitle), frame);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto* box = new ToggleSwitch(frame);
        box->setObjectName(QString::fromLatin1(row.name));
        // Set before the connect below, so that building the page does not count as a change and
        // start a save.
        box->setChecked(prefs_.*row.flag);
        box->setAccessibleName(QString::fromUtf8(row.title));
        const auto flag = row.flag;
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            // Starting from the current prefs_, not from the values at build time, keeps the
            // changes made on other switches since then.
            NotificationPreferencesModel next = prefs_;
            next.*flag = on;
            _updatePref(next);
        });
        line->addWidget(box);
        into->addWidget(frame);
    };
    const auto header = [](QWidget* parent, QVBoxLayout* into, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text).toUpper(), parent);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px; font-weight: bold; letter-spacing: 1px;"
                                        " padding-top: 8px;"));
        into->addWidget(l);
    };
    const auto divider = [](QWidget* parent, QVBoxLayout* into) {
        auto* d = new QFrame(parent);
        d->setFrameShape(QFrame::HLine);
        d->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        into->addWidget(d);
    };

    // The master switch.
    masterStrip_ = new QFrame(page_);
    masterStrip_->setObjectName(QStringLiteral("prefMasterRow"));
    auto* masterLine = new QHBoxLayout(masterStrip_);
    masterBell_ = new QLabel(masterStrip_);
    masterBell_->setFixedSize(44, 44);
    masterBell_->setAlignment(Qt::AlignCenter);
    masterLine->addWidget(masterBell_);
    auto* masterTexts = new QVBoxLayout;
    masterTitle_ = new QLabel(masterStrip_);
    masterTitle_->setObjectName(QStringLiteral("prefMasterTitle"));
    masterTitle_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    masterTexts->addWidget(masterTitle_);
    masterSubtitle_ = new QLabel(masterStrip_);
    masterSubtitle_->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    masterTexts->addWidget(masterSubtitle_);
    masterLine->addLayout(masterTexts, 1);
    auto* masterBox = new ToggleSwitch(masterStrip_);
    masterBox->setObjectName(QStringLiteral("prefMaster"));
    masterBox->setChecked(prefs_.masterEnabled);
    connect(masterBox, &QCheckBox::toggled, this, [this](bool value) {
        NotificationPreferencesModel next = prefs_;
        next.masterEnabled = value;
        _updatePref(next);
    });
    masterLine->addWidget(masterBox);
    column_->addWidget(masterStrip_);

    // The categories the role deals with, and delivery; hidden, not
    // forgotten, while the master switch is off.
    sections_ = new QWidget(page_);
    sections_->setObjectName(QStringLiteral("prefSections"));
    auto* sectionColumn = new QVBoxLayout(sections_);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    divider(sections_, sectionColumn);
    header(sections_, sectionColumn, "Alert Categories");
    // Without a role no category rows appear, only the delivery ones. An accountant gets sales,
    // payment and daily; the stock and order flags stay in prefs_ and are written back unchanged.
    const auto shown = role_ ? settings::_showCategory(*role_) : std::vector<std::string>{};
    for (const auto& row : categoryRows())
        if (std::find(shown.begin(), shown.end(), row.key) != shown.end()) addSwitchRow(sections_, sectionColumn, row);
    divider(sections_, sectionColumn);
    header(sections_, sectionColumn, "Delivery");
    for (const auto& row : deliveryRows()) addSwitchRow(sections_, sectionColumn, row);
    column_->addWidget(sections_);

    auto* info = new QLabel(QStringLiteral("Changes are saved automatically. Push notifications require an active "
                                           "internet connection."),
                            page_);
    info->setObjectName(QStringLiteral("prefsInfo"));
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("background: #E3F2FD; color: #1565C0; border-radius: 8px; padding: 12px;"));
    column_->addWidget(info);
    column_->addStretch(1);
    // The strip's bell, texts and background are still blank here; this call fills them and hides
    // the sections if the master switch is off.
    showMaster();
}

void NotificationSettingsScreen::showMaster() {
    if (!masterStrip_) return;
    const bool on = prefs_.masterEnabled;
    // The selector names the strip itself, so the background does not spread to the labels inside
    // it, which are QFrames too.
    masterStrip_->setStyleSheet(QStringLiteral("QFrame#prefMasterRow { background: %1; border-radius: 10px; }")
                                    .arg(on ? QStringLiteral("#E3F2FD") : QStringLiteral("#F5F5F5")));
    masterBell_->setText(on ? QStringLiteral("🔔") : QStringLiteral("🔕"));
    masterBell_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; font-size: 20px;")
                                   .arg(on ? QStringLiteral("#BBDEFB") : QStringLiteral("#E0E0E0")));
    masterTitle_->setText(on ? QStringLiteral("Notifications Enabled") : QStringLiteral("Notifications Disabled"));
    masterSubtitle_->setText(on ? QStringLiteral("You will receive push notifications")
                                : QStringLiteral("All notifications are turned off"));
    sections_->setVisible(on);
}

}  // namespace tallyvo

#include "moc_notification_settings_screen.cpp"

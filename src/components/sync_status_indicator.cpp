/*
 * Draws the synchroniser's state as a small chip and opens a dialog with its details. A changed()
 * from the source leads to refresh(), which takes a SyncSnapshot, lets syncChipFor() turn it into
 * a SyncChipState, and applies that to child widgets the constructor has already built. A left
 * click passes a fresh snapshot to openSyncStatusDialog(), together with a callback that reaches
 * forceSyncNow(). The chip holds the source by reference, so the source must outlive it.
 */
#include "components/sync_status_indicator.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/busy_indicator.h"
#include "components/dialogs.h"

namespace tallyvo {

SyncSnapshot SyncSnapshot::of(const SyncStatusSource& source) {
    // The order must match the fields of SyncSnapshot: syncing and online are both bool, so
    // swapping them would still compile.
    return {source.isSyncing(), source.isOnline(), source.pendingSyncCount(), source.syncStatus(),
            source.refusals()};
}

// Uses nothing but the snapshot, so the rules can be checked without a widget. Offline with 3
// pending gives CloudOff, the Offline text and badge "3"; if a sync is running as well, the icon
// is Spinner and the badge goes, while the Offline text stays.
SyncChipState syncChipFor(const SyncSnapshot& s) {
    SyncChipState c;
    // The order ranks the icons: a running sync hides the offline cloud, and being offline hides
    // the upload icon. A pending count below 1, negative included, counts as done.
    if (s.syncing)
        c.icon = SyncChipIcon::Spinner;
    else if (!s.online)
        c.icon = SyncChipIcon::CloudOff;
    else if (s.pending < 1)
        c.icon = SyncChipIcon::CloudDone;
    else
        c.icon = SyncChipIcon::CloudUpload;
    c.showSyncing = s.syncing;
    c.showOffline = !s.online;
    if (s.pending > 0 && !s.syncing) c.badge = QString::number(s.pending);
    return c;
}

namespace {

QLabel* smallLabel(const QString& text, const QString& name, const QString& style,
                   QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    return l;
}

}  // namespace

SyncStatusIndicator::SyncStatusIndicator(SyncStatusSource& source, QWidget* parent)
    : QWidget(parent), source_(source) {
    setObjectName(QStringLiteral("syncStatusChip"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Sync Status"));
    // The id selector keeps the background and the rounded corners off the child labels.
    setStyleSheet(QStringLiteral(
        "#syncStatusChip { background: rgba(255, 255, 255, 38); border-radius: 14px; }"));

    setFixedHeight(28);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(4);
    spinner_ = new Spinner(Qt::white, 16, this);
    spinner_->setObjectName(QStringLiteral("syncChipSpinner"));
    row->addWidget(spinner_);
    icon_ = smallLabel({}, QStringLiteral("syncChipIcon"), {}, this);
    row->addWidget(icon_);
    syncing_ = smallLabel(QStringLiteral("Syncing"), QStringLiteral("syncChipSyncing"),
                          QStringLiteral("color: white; font-size: 11px; background: transparent;"),
                          this);
    row->addWidget(syncing_);
    offline_ = smallLabel(
        QStringLiteral("Offline"), QStringLiteral("syncChipOffline"),
        QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 11px; background: transparent;"),
        this);
    row->addWidget(offline_);
    badge_ = smallLabel({}, QStringLiteral("syncChipBadge"),
                        QStringLiteral("background: #FF9800; color: white; font-weight: bold;"
                                       " font-size: 10px; border-radius: 8px; padding: 0 6px;"),
                        this);
    badge_->setFixedHeight(16);
    badge_->setAlignment(Qt::AlignCenter);
    row->addWidget(badge_);

    connect(&source_, &SyncStatusSource::changed, this, &SyncStatusIndicator::refresh);
    // Without this first call the chip would show its default state, with the texts and spinner
    // all visible, until the source next emits changed().
    refresh();
}

void SyncStatusIndicator::refresh() {
    state_ = syncChipFor(SyncSnapshot::of(source_));
    // The spinner and the icon label stand in for each other: exactly one of them is set visible.
    spinner_->setVisible(state_.icon == SyncChipIcon::Spinner);
    icon_->setVisible(state_.icon != SyncChipIcon::Spinner);
    // A style sheet set again polishes the label again: only when the icon changes.
    const QVariant shown = icon_->property("iconKind");
    // The property is unset on the first call, so that one does not count as the same.
    const bool same = shown.isValid() && shown.toInt() == static_cast<int>(state_.icon);
    if (!same) switch (state_.icon) {
        case SyncChipIcon::Spinner: break;
        case SyncChipIcon::CloudOff:
            icon_->setText(QStringLiteral("⊘"));
            icon_->setStyleSheet(QStringLiteral(
                "color: rgba(255, 255, 255, 179); font-size: 16px; background: transparent;"));
            break;
        case SyncChipIcon::CloudDone:
            icon_->setText(QStringLiteral("☁"));
            icon_->setStyleSheet(
                QStringLiteral("color: #A5D6A7; font-size: 16px; background: transparent;"));
            break;
        case SyncChipIcon::CloudUpload:
            icon_->setText(QStringLiteral("⇧"));
            icon_->setStyleSheet(
                QStringLiteral("color: #FF9800; font-size: 16px; background: transparent;"));
            break;
    }
    // Spinner is recorded too, though it leaves the label's text alone, so the icon that follows a
    // sync is written again even if it equals the one before it.
    icon_->setProperty("iconKind", static_cast<int>(state_.icon));
    syncing_->setVisible(state_.showSyncing);
    offline_->setVisible(state_.showOffline);
    badge_->setText(state_.badge);
    badge_->setVisible(!state_.badge.isEmpty());
}

void SyncStatusIndicator::mousePressEvent(QMouseEvent* event) {
    // An ignored press would pass to the parent, which would then get the release instead of this
    // chip.
    if (event->button() == Qt::LeftButton) event->accept();
}

void SyncStatusIndicator::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the chip cancels the click, as with a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDialog();
    QWidget::mouseReleaseEvent(event);
}

void SyncStatusIndicator::openDialog() {
    // The callback captures the source and not the chip, so it does not depend on the chip still
    // existing when Sync Now is clicked; the source must still exist.
    SyncStatusSource* source = &source_;
    // Parented to the window: inside the app bar the dialog would take on the
    // bar's white text.
    openSyncStatusDialog(window(), SyncSnapshot::of(source_), [source] { source->forceSyncNow(); });
}

namespace {

// Builds one line of the dialog: the dot and the value share the colour, and the stretch pushes
// the value to the right. The name goes on the value label, so findChild() reaches the text
// itself.
QWidget* statusRow(const QString& name, const QString& label, const QString& value,
                   const QString& colour, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* dot = new QLabel(QStringLiteral("●"), row);
    dot->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(colour));
    h->addWidget(dot);
    h->addWidget(new QLabel(label, row));
    h->addStretch(1);
    auto* v = new QLabel(value, row);
    v->setObjectName(name);
    v->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour));
    h->addWidget(v);
    return row;
}

}  // namespace

// Builds the dialog from s alone, with no link back to the source, so later changes do not show in
// it. The refusal and status blocks are added only when they have text; their object names are
// absent otherwise.
QDialog* openSyncStatusDialog(QWidget* parent, const SyncSnapshot& s,
                              std::function<void()> syncNow) {
    auto* dialog = new AppDialog(parent, QStringLiteral("syncStatusDialog"),
                                 QStringLiteral("Sync Status"));
    auto* content = dialog->contentLayout();
    // The heading carries the connection tile, so it replaces the plain title.
    if (auto* plain = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))) plain->hide();

    auto* heading = new QWidget(dialog);
    auto* h = new QHBoxLayout(heading);
    h->setContentsMargins(0, 0, 0, 8);
    auto* tile = new QLabel(s.online ? QStringLiteral("☁") : QStringLiteral("⊘"), heading);
    tile->setObjectName(QStringLiteral("syncDialogTile"));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(36, 36);
    tile->setStyleSheet(s.online ? QStringLiteral("color: #388E3C; background: #E8F5E9;"
                                                  " border-radius: 8px; font-size: 20px;")
                                 : QStringLiteral("color: #D32F2F; background: #FFEBEE;"
                                                  " border-radius: 8px; font-size: 20px;"));
    h->addWidget(tile);
    auto* title = new QLabel(QStringLiteral("Sync Status"), heading);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    h->addWidget(title);
    h->addStretch(1);
    content->addWidget(heading);

    const QString green = QStringLiteral("#388E3C");
    content->addWidget(statusRow(QStringLiteral("syncConnectionValue"), QStringLiteral("Connection"),
                                 s.online ? QStringLiteral("Online") : QStringLiteral("Offline"),
                                 s.online ? green : QStringLiteral("#D32F2F"), dialog));
    content->addWidget(statusRow(QStringLiteral("syncStateValue"), QStringLiteral("Status"),
                                 s.syncing ? QStringLiteral("Syncing...") : QStringLiteral("Idle"),
                                 s.syncing ? QStringLiteral("#FFA000") : QStringLiteral("#757575"),
                                 dialog));
    content->addWidget(statusRow(QStringLiteral("syncPendingValue"), QStringLiteral("Pending"),
                                 QString::number(s.pending) + QStringLiteral(" items"),
                                 s.pending < 1 ? green : QStringLiteral("#F57C00"), dialog));
    if (!s.refused.isEmpty()) {
        // Kept on the device until the reason is dealt with; never dropped.
        auto* refused = new QLabel(QStringLiteral("Not accepted by the server:\n") + s.refused.join(QLatin1Char('\n')),
                                   dialog);
        refused->setObjectName(QStringLiteral("syncRefusedText"));
        refused->setWordWrap(true);
        refused->setStyleSheet(QStringLiteral("color: #C62828;"));
        content->addWidget(refused);
    }
    if (!s.status.isEmpty()) {
        auto* box = new QWidget(dialog);
        box->setObjectName(QStringLiteral("syncStatusBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#syncStatusBox { background: #EEEEEE; border-radius: 8px; }"));
        auto* b = new QHBoxLayout(box);
        b->setContentsMargins(8, 8, 8, 8);
        auto* clock = new QLabel(QStringLiteral("◷"), box);
        clock->setStyleSheet(QStringLiteral("color: #757575;"));
        b->addWidget(clock);
        auto* text = new QLabel(s.status, box);
        text->setObjectName(QStringLiteral("syncStatusText"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: #424242;"));
        b->addWidget(text, 1);
        content->addWidget(box);
    }

    auto* close = dialog->addButton(QStringLiteral("syncCloseButton"), QStringLiteral("Close"), true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* now = dialog->addButton(QStringLiteral("syncNowButton"), QStringLiteral("Sync Now"));
    now->setStyleSheet(QStringLiteral(
        "QPushButton { background: #673AB7; color: white; border-radius: 4px; padding: 6px 14px; }"
        "QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }"));
    // Decided once, from the snapshot: offline or already syncing leaves the button disabled in
    // this dialog, and opening it again from the chip reads the state anew.
    now->setEnabled(s.online && !s.syncing);
    // syncNow is moved into the lambda, so it lives as long as the connection. The dialog is
    // accepted before the sync is started, and an empty function, which would throw if called,
    // makes the button merely close the dialog.
    QObject::connect(now, &QPushButton::clicked, dialog, [dialog, syncNow = std::move(syncNow)] {
        dialog->accept();
        if (syncNow) syncNow();
    });
    dialog->openWith({});
    return dialog;
}

}  // namespace tallyvo

#include "moc_sync_status_indicator.cpp"

#include "screens/settings/backup_restore_screen.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "platform/database/document_db.h"
#include "screens/customers/customer_ui.h"
#include "services/backup_service.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "utils/messages.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

using customer_ui::card;
using customer_ui::kGrey;
using customer_ui::label;

// One running export, check or restore, shared by the screen and its worker.
struct BackupJob {
    enum class Kind { Export, Check, Restore } kind = Kind::Export;
    DocumentDatabase* db = nullptr;
    FirestoreService* firestore = nullptr;  // works the restored vans' figures out again
    std::string businessId;
    std::string ownerId;  // the signed-in owner, who keeps his own account
    QString path;       // the file restored, or the folder exported to
    DateTime started;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<int> collection{0};
    std::atomic<bool> writingFile{false};
    std::atomic<std::int64_t> entries{0};
    std::mutex mutex;
    std::string key;
    std::string error;
    backup::ExportResult exported;
    backup::RestorePlan plan;
    backup::RestoreResult restored;

    void run() {
        backup::Progress progress;
        progress.stop = &stop;
        progress.collectionStarted = [this](int n, const std::string& k) {
            std::lock_guard lock(mutex);
            key = k;
            collection.store(n);
        };
        progress.entriesDone = [this](std::int64_t n) { entries.store(n); };
        progress.writingFile = [this] { writingFile.store(true); };
        try {
            switch (kind) {
                case Kind::Export: {
                    const QString folder = path;
                    auto result = backup::exportBackup(
                        *db, businessId, started,
                        [folder] { return QDir(folder).filePath(QString::fromStdString(backup::fileNameAt(clock::now()))); },
                        progress);
                    std::lock_guard lock(mutex);
                    exported = std::move(result);
                    break;
                }
                case Kind::Check: {
                    auto result = backup::checkBackup(*db, {businessId, ownerId}, path, progress);
                    std::lock_guard lock(mutex);
                    plan = std::move(result);
                    break;
                }
                case Kind::Restore: {
                    auto result = backup::restoreBackup(*db, {businessId, ownerId}, path, started, progress);
                    if (firestore)
                        firestore->rebuildVanStock({result.vanSalesmen.begin(), result.vanSalesmen.end()});
                    std::lock_guard lock(mutex);
                    restored = result;
                    break;
                }
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            error = e.what();
        }
        done.store(true);
    }
};

namespace {

// The workers still running. A page closed mid-run leaves its worker to stop
// at its next check; the database it reads must outlive it.
std::mutex workersMutex;
std::condition_variable workersEnded;
int workersRunning = 0;

void startWorker(const std::shared_ptr<BackupJob>& job) {
    {
        std::lock_guard lock(workersMutex);
        ++workersRunning;
    }
    std::thread([job] {
        job->run();
        std::lock_guard lock(workersMutex);
        --workersRunning;
        workersEnded.notify_all();
    }).detach();
}

QLabel* line(const QString& text, QWidget* parent, const char* colour = nullptr, bool bold = false, int px = 0) {
    auto* l = label(text, {}, parent, colour, bold, px);
    l->setWordWrap(true);
    return l;
}

// A coloured card of one action: avatar, title, description, checked lines, button.
QPushButton* actionCard(QWidget* parent, QVBoxLayout* into, const QString& name, const char* colour,
                        const QString& symbol, const QString& title, const QString& description,
                        const QStringList& features, const QString& buttonName, const QString& buttonText) {
    auto* box = customer_ui::card(name, parent);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border-left: 4px solid %2; }").arg(name, QLatin1String(colour)));
    auto* col = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    auto* avatar = customer_ui::avatar(symbol, colour, 40, box);
    head->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->addWidget(line(title, box, colour, true, 16));
    texts->addWidget(line(description, box, kGrey, false, 12));
    head->addLayout(texts, 1);
    col->addLayout(head);
    for (const auto& f : features) col->addWidget(line(QStringLiteral("✔ ") + f, box, nullptr, false, 13));
    auto* button = new QPushButton(buttonText, box);
    button->setObjectName(buttonName);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                         "QPushButton:disabled { background: #BDBDBD; }")
                              .arg(QLatin1String(colour)));
    col->addWidget(button);
    into->addWidget(box);
    return button;
}

bool mayBackUp(AppContext& ctx) {
    return ctx.session && mayPerform(action::backupRestore, ctx.session->currentUser());
}

std::string signedInId(AppContext& ctx) {
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    return user ? user->id : std::string();
}

}  // namespace

BackupRestoreScreen::BackupRestoreScreen(AppContext& ctx, Hooks hooks, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Backup & Restore"), parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("backupRestoreScreen"));
    auto* scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    scroll->setWidget(page);
    bodyLayout()->addWidget(scroll, 1);

    auto* header = card(QStringLiteral("backupHeader"), page);
    header->setStyleSheet(QStringLiteral("QFrame#backupHeader { background: #E3F2FD; }"));
    auto* headRow = new QHBoxLayout(header);
    headRow->addWidget(label(QStringLiteral("☁"), {}, header, kBlue, false, 36));
    auto* headTexts = new QVBoxLayout;
    headTexts->addWidget(line(QStringLiteral("Data Backup & Restore"), header, kBlue, true, 18));
    headTexts->addWidget(line(QStringLiteral("Export all your data as a JSON file.\nShare to Google Drive, email, or any app."),
                              header, kGrey, false, 13));
    headRow->addLayout(headTexts, 1);
    col->addWidget(header);

    statusCard_ = card(QStringLiteral("statusCard"), page);
    auto* statusCol = new QVBoxLayout(statusCard_);
    progressBar_ = new QProgressBar(statusCard_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(8);
    statusCol->addWidget(progressBar_);
    progressText_ = line({}, statusCard_, kGrey, false, 12);
    progressText_->setObjectName(QStringLiteral("progressText"));
    statusCol->addWidget(progressText_);
    auto* statusRow = new QHBoxLayout;
    statusIcon_ = label({}, QStringLiteral("statusIcon"), statusCard_, nullptr, false, 18);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusText_ = line({}, statusCard_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusRow->addWidget(statusText_, 1);
    statusCol->addLayout(statusRow);
    col->addWidget(statusCard_);

    exportButton_ = actionCard(
        page, col, QStringLiteral("exportCard"), kBlue, QStringLiteral("⬇"), QStringLiteral("Create Backup"),
        QStringLiteral("Export all data (products, customers, sales, purchases, expenses, etc.) as a JSON file."),
        {QStringLiteral("All %1 data collections").arg(backup::allCollections().size()),
         QStringLiteral("JSON format — human-readable"),
         QStringLiteral("Share to Google Drive, Email, WhatsApp"), QStringLiteral("Includes document IDs for proper restore")},
        QStringLiteral("exportButton"), QStringLiteral("Export Backup"));
    connect(exportButton_, &QPushButton::clicked, this, &BackupRestoreScreen::exportBackup);
    importButton_ = actionCard(
        page, col, QStringLiteral("importCard"), kOrange, QStringLiteral("⟲"), QStringLiteral("Restore from Backup"),
        QStringLiteral("Import a previously exported JSON backup file to restore your data."),
        {QStringLiteral("Select a .json backup file"), QStringLiteral("Merges with existing data"),
         QStringLiteral("Preserves document IDs"), QStringLiteral("Recovery from data loss")},
        QStringLiteral("importButton"), QStringLiteral("Import Backup"));
    connect(importButton_, &QPushButton::clicked, this, &BackupRestoreScreen::importBackup);

    auto* chips = card(QStringLiteral("collectionsCard"), page);
    auto* chipsCol = new QVBoxLayout(chips);
    chipsCol->addWidget(line(QStringLiteral("Data Included in Backup"), chips, nullptr, true, 15));
    chipGrid_ = new QGridLayout;
    chipGrid_->setSpacing(6);
    for (const auto& c : backup::allCollections()) {
        auto* chip = label(QString::fromUtf8(c.icon) + QLatin1Char(' ') + QString::fromUtf8(c.label),
                           QStringLiteral("chip_") + QString::fromUtf8(c.key), chips, nullptr, false, 12);
        chip->setStyleSheet(chip->styleSheet() +
                            QStringLiteral("background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 12px; "
                                           "padding: 3px 8px;"));
        chips_.push_back(chip);
    }
    chipsCol->addLayout(chipGrid_);
    placeChips();
    col->addWidget(chips);

    auto* tips = card(QStringLiteral("tipsCard"), page);
    tips->setStyleSheet(QStringLiteral("QFrame#tipsCard { background: #FFFDE7; }"));
    auto* tipsCol = new QVBoxLayout(tips);
    tipsCol->addWidget(line(QStringLiteral("Tips"), tips, nullptr, true, 15));
    for (const char* tip : {"💾 Create backups regularly, especially before updates",
                            "☁️ Use \"Share\" to save backups to Google Drive",
                            "📧 Email backups to yourself for extra safety",
                            "⚠️ Restore only from trusted backup files",
                            "📱 Backups include ALL collections shown above"})
        tipsCol->addWidget(line(QString::fromUtf8(tip), tips, nullptr, false, 13));
    col->addWidget(tips);
    col->addStretch();

    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, &BackupRestoreScreen::tick);
    render();
}

// Three chips a row where they fit, fewer on a narrow window.
void BackupRestoreScreen::placeChips() {
    const int columns = std::clamp(width() / 240, 1, 3);
    if (columns == chipColumns_) return;
    chipColumns_ = columns;
    for (auto* chip : chips_) chipGrid_->removeWidget(chip);
    for (int i = 0; i < static_cast<int>(chips_.size()); ++i) chipGrid_->addWidget(chips_[static_cast<std::size_t>(i)], i / columns, i % columns);
}

void BackupRestoreScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeChips();
}

bool BackupRestoreScreen::waitForWorkers(int milliseconds) {
    std::unique_lock lock(workersMutex);
    return workersEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return workersRunning == 0; });
}

BackupRestoreScreen::~BackupRestoreScreen() {
    if (job_) job_->stop.store(true);
}

void BackupRestoreScreen::setStatus(const QString& text, Tone tone) {
    status_ = text;
    tone_ = tone;
    render();
}

void BackupRestoreScreen::render() {
    const bool running = isRunning();
    statusCard_->setVisible(running || !status_.isEmpty());
    progressBar_->setVisible(job_ != nullptr);
    progressText_->setVisible(job_ != nullptr);
    statusText_->setText(status_);
    static const char* icons[] = {"ℹ", "✔", "⚠", "✖"};
    static const char* colours[] = {kBlue, kGreen, kOrange, kRed};
    const auto t = static_cast<int>(tone_);
    statusIcon_->setText(QString::fromUtf8(icons[t]));
    statusIcon_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(QLatin1String(colours[t])));
    const bool exporting = job_ && job_->kind == BackupJob::Kind::Export;
    const bool importing = refreshing_ || (job_ && job_->kind != BackupJob::Kind::Export);
    exportButton_->setEnabled(!running);
    importButton_->setEnabled(!running);
    exportButton_->setText(exporting ? QStringLiteral("⏳ Processing...") : QStringLiteral("Export Backup"));
    importButton_->setText(importing ? QStringLiteral("⏳ Processing...") : QStringLiteral("Import Backup"));
    if (running) {
        progressBar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                                        .arg(QLatin1String(exporting ? kBlue : kOrange)));
    }
}

bool BackupRestoreScreen::allowed() {
    if (isRunning()) return false;
    if (!mayBackUp(ctx_)) {
        showError(this, QStringLiteral("Only the owner can back up or restore data"));
        return false;
    }
    if (!ctx_.firestore || ctx_.firestore->_currentBusinessId().empty()) {
        showError(this, QStringLiteral("No business is selected: sign in again to back up or restore"));
        return false;
    }
    return true;
}

void BackupRestoreScreen::exportBackup() {
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Export;
    job->db = &ctx_.firestore->database();
    job->businessId = ctx_.firestore->_currentBusinessId();
    job->started = clock::now();
    job->path = hooks_.documentsFolder ? hooks_.documentsFolder()
                                       : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(job->path);
    job_ = job;
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Starting backup..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

void BackupRestoreScreen::importBackup() {
    if (!allowed()) return;
    auto done = [self = QPointer<BackupRestoreScreen>(this)](const QString& path) {
        if (!self || path.isEmpty() || self->isRunning()) return;
        self->startRestoreCheck(path);
    };
    if (hooks_.chooseBackupFile) {
        hooks_.chooseBackupFile(this, done);
        return;
    }
    auto* dialog = new QFileDialog(this, QStringLiteral("Select Backup File"), QString(),
                                   QStringLiteral("Backup files (*.json)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, done);
    dialog->open();
}

void BackupRestoreScreen::startRestoreCheck(const QString& path) {
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Check;
    job->db = &ctx_.firestore->database();
    job->businessId = ctx_.firestore->_currentBusinessId();
    job->ownerId = signedInId(ctx_);
    job->path = path;
    job_ = job;
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Reading backup file..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

void BackupRestoreScreen::tick() {
    if (!job_) return;
    const int n = job_->collection.load();
    const int total = static_cast<int>(backup::allCollections().size());
    std::string key;
    {
        std::lock_guard lock(job_->mutex);
        key = job_->key;
    }
    const double fraction = n <= 0 ? 0.0 : static_cast<double>(n) / total;
    progressBar_->setValue(static_cast<int>(fraction * 1000));
    QString detail = QString::number(static_cast<int>(fraction * 100)) + QStringLiteral("% — ") + q(key);
    if (const auto e = job_->entries.load(); e > 0) detail += QStringLiteral(" (%1 documents)").arg(e);
    progressText_->setText(detail);
    if (n > 0) {
        switch (job_->kind) {
            case BackupJob::Kind::Export: status_ = QStringLiteral("Exporting %1...").arg(q(key)); break;
            case BackupJob::Kind::Check: status_ = QStringLiteral("Checking %1...").arg(q(key)); break;
            case BackupJob::Kind::Restore: status_ = QStringLiteral("Restoring %1...").arg(q(key)); break;
        }
        if (job_->writingFile.load()) status_ = QStringLiteral("Writing backup file...");
        statusText_->setText(status_);
    }
    if (job_->done.load()) finishJob();
}

void BackupRestoreScreen::finishJob() {
    poll_->stop();
    auto job = job_;
    job_.reset();
    std::lock_guard lock(job->mutex);
    switch (job->kind) {
        case BackupJob::Kind::Export: {
            if (!job->error.empty()) {
                setStatus(QStringLiteral("Backup failed: ") + q(job->error), Tone::Error);
                break;
            }
            progressBar_->setValue(1000);
            const bool clean = job->exported.failedKeys.empty();
            setStatus(q(backup::exportSummary(job->exported)), clean ? Tone::Success : Tone::Error);
            showExportDone(job->exported.path, q(backup::sizeText(job->exported.bytes)));
            break;
        }
        case BackupJob::Kind::Check:
            if (!job->error.empty()) {
                setStatus(QStringLiteral("Restore failed: ") + q(job->error), Tone::Error);
                break;
            }
            plan_ = job->plan;
            setStatus(QStringLiteral("Backup file checked: %1 documents to restore").arg(plan_->accepted()),
                      Tone::Info);
            confirmRestore(job->path);
            break;
        case BackupJob::Kind::Restore: {
            if (!job->error.empty()) {
                setStatus(QStringLiteral("Restore failed: ") + q(job->error), Tone::Error);
                break;
            }
            progressBar_->setValue(1000);
            const backup::RestoreResult r = job->restored;
            const QString summary = q(backup::restoreSummary(r, plan_ ? plan_->backupDate : std::string("Unknown")));
            if (r.restored == 0 || !ctx_.sync) {
                finishRestore(r, summary);
                return;
            }
            // The reports that read this device's records show the restored
            // books as soon as the restore says it is done.
            refreshing_ = true;
            setStatus(QStringLiteral("Bringing the restored records onto this device..."), Tone::Info);
            const auto later = QStringLiteral(" This device's copy of the records is brought up to date at the next "
                                              "synchronisation.");
            runAsync(
                this, [sync = ctx_.sync] { return sync->pullEverything(); },
                [this, r, summary, later](bool pulled) { finishRestore(r, pulled ? summary : summary + later); },
                [this, r, summary, later](const QString&) { finishRestore(r, summary + later); },
                AsyncOptions{.busy = false});
            render();
            return;
        }
    }
    render();
    emit runFinished();
}

void BackupRestoreScreen::finishRestore(const backup::RestoreResult& r, const QString& summary) {
    refreshing_ = false;
    setStatus(summary, r.restored == 0 ? Tone::Error : r.errors > 0 ? Tone::Warning : Tone::Success);
    if (r.restored == 0)
        showError(this, QStringLiteral("Nothing was restored"));
    else if (r.errors > 0)
        showWarning(this, QStringLiteral("Restored %1 documents, %2 could not be restored").arg(r.restored).arg(r.errors));
    else
        showSuccess(this, QStringLiteral("Restored %1 documents successfully!").arg(r.restored));
    render();
    emit runFinished();
}

static QString restoreBusinessText(const backup::RestorePlan& plan) {
    if (plan.fileBusinessId.empty()) return QStringLiteral("Business: none (the file holds no business's documents)");
    const QString name = plan.fileBusinessName.empty() ? QStringLiteral("(no name)") : q(plan.fileBusinessName);
    return QStringLiteral("Business: %1 (%2)").arg(name, q(plan.fileBusinessId));
}

// What the restore will do with the file, as the confirmation says it.
static QString restoreWarningText(const backup::RestorePlan& plan) {
    if (plan.takeOver)
        return QStringLiteral("This business holds no records yet: every document of the file becomes this "
                              "business's own.");
    if (plan.ownRecords)
        return QStringLiteral("✖ This business already holds records of its own, and the file is another "
                              "business's: none of its documents will be restored.");
    return QStringLiteral("✖ This will OVERWRITE existing data.\nExisting documents with the same ID will be "
                          "replaced; posted records, stock and balances this business holds stay as they are.");
}

void BackupRestoreScreen::confirmRestore(const QString& path) {
    if (!plan_) return;
    const auto& plan = *plan_;
    auto* dialog = new AppDialog(this, QStringLiteral("restoreConfirmDialog"), QStringLiteral("⚠ Restore Backup?"));
    auto* c = dialog->contentLayout();
    c->addWidget(line(QStringLiteral("File: ") + QFileInfo(path).fileName(), dialog, nullptr, true));
    auto* business = line(restoreBusinessText(plan), dialog, nullptr, true);
    business->setObjectName(QStringLiteral("restoreBusiness"));
    c->addWidget(business);
    auto* warning = line(restoreWarningText(plan), dialog, kRed);
    warning->setObjectName(QStringLiteral("restoreWarning"));
    warning->setStyleSheet(warning->styleSheet() +
                           QStringLiteral("border: 1px solid %1; border-radius: 6px; padding: 8px;").arg(kRed));
    c->addWidget(warning);
    auto* date = line(QStringLiteral("Backup was from ") + q(backup::dateShown(plan.backupDate)), dialog);
    date->setObjectName(QStringLiteral("restoreDate"));
    c->addWidget(date);
    QString counts;
    for (const auto& n : plan.counts) {
        if (n.accepted == 0 && n.refused == 0) continue;
        counts += QStringLiteral("%1: %2").arg(q(n.key).replace(QLatin1Char('_'), QLatin1Char(' '))).arg(n.accepted);
        if (n.refused > 0) counts += QStringLiteral(" (%1 refused)").arg(n.refused);
        counts += QLatin1Char('\n');
    }
    auto* countsText = line(counts.isEmpty() ? QStringLiteral("The file holds no documents to restore.") : counts.trimmed(),
                            dialog, kGrey, false, 12);
    countsText->setObjectName(QStringLiteral("restoreCounts"));
    c->addWidget(countsText);
    if (plan.ownersKept > 0) {
        auto* owners = line(QStringLiteral("The backup's owner is not restored as a user: you stay the owner, signed "
                                           "in with your own account. Staff sign in with the staff codes the backup "
                                           "holds, or you give them new ones on the Users page."),
                            dialog, kGrey, false, 12);
        owners->setObjectName(QStringLiteral("restoreOwners"));
        c->addWidget(owners);
    }
    if (plan.kept > 0) {
        auto* kept = line(QStringLiteral("%1 documents this business already holds stay as they are: its posted "
                                         "records, stock and balances are never replaced by older copies.")
                              .arg(plan.kept),
                          dialog, kGrey, false, 12);
        kept->setObjectName(QStringLiteral("restoreKept"));
        c->addWidget(kept);
    }
    if (plan.refused() > 0) {
        QString refused = QStringLiteral("%1 entries will not be restored:").arg(plan.refused());
        for (const auto& r : plan.refusals)
            refused += QStringLiteral("\n• %1 %2: %3").arg(q(r.key), q(r.id), q(r.reason));
        auto* refusedText = line(refused, dialog, kOrange, false, 12);
        refusedText->setObjectName(QStringLiteral("restoreRefusals"));
        c->addWidget(refusedText);
    }
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* restore = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Restore"));
    restore->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kRed));
    connect(restore, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith(
        [self = QPointer<BackupRestoreScreen>(this), path] {
            if (self) self->startRestore(path);
        },
        [self = QPointer<BackupRestoreScreen>(this)] {
            if (self) self->setStatus(QStringLiteral("Restore cancelled"), Tone::Info);
        });
}

void BackupRestoreScreen::startRestore(const QString& path) {
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Restore;
    job->db = &ctx_.firestore->database();
    job->firestore = ctx_.firestore;
    job->businessId = ctx_.firestore->_currentBusinessId();
    job->ownerId = signedInId(ctx_);
    job->path = path;
    job->started = clock::now();
    job_ = job;
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Reading backup file..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

void BackupRestoreScreen::showExportDone(const QString& path, const QString& size) {
    auto* dialog = new AppDialog(this, QStringLiteral("backupSavedDialog"), QStringLiteral("✅ Backup Saved!"));
    auto* c = dialog->contentLayout();
    c->addWidget(line(QStringLiteral("File size: ") + size + QStringLiteral(" KB"), dialog, kGrey));
    c->addWidget(line(QStringLiteral("You can share the backup to:"), dialog, nullptr, true));
    for (const char* option : {"☁ Google Drive", "✉ Email", "💬 WhatsApp", "📁 Local Storage"})
        c->addWidget(line(QString::fromUtf8(option), dialog));
    connect(dialog->addButton(QStringLiteral("laterButton"), QStringLiteral("Later"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("shareButton"), QStringLiteral("Share / Save")), &QPushButton::clicked,
            dialog, &QDialog::accept);
    dialog->openWith([self = QPointer<BackupRestoreScreen>(this), path] {
        if (self) self->saveCopy(path);
    });
}

void BackupRestoreScreen::saveCopy(const QString& path) {
    auto done = [self = QPointer<BackupRestoreScreen>(this), path](const QString& target) {
        if (!self || target.isEmpty() || target == path) return;
        QFile::remove(target);
        if (QFile::copy(path, target))
            showSuccess(self, QStringLiteral("Backup saved to ") + target);
        else
            showError(self, QStringLiteral("Error sharing: cannot write ") + target);
    };
    const QString suggested = QFileInfo(path).fileName();
    if (hooks_.chooseCopyPath) {
        hooks_.chooseCopyPath(this, suggested, done);
        return;
    }
    const QString title = QString::fromUtf8(kFirmName) + QStringLiteral(" Backup");
    auto* dialog = new QFileDialog(this, title, suggested, QStringLiteral("Backup files (*.json)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    connect(dialog, &QFileDialog::fileSelected, this, done);
    dialog->open();
}

}  // namespace tallyvo

#include "moc_backup_restore_screen.cpp"

/*
 * Runs the export, the check and the restore of a backup file on a worker thread and shows their
 * progress on the page. The page and its worker share one BackupJob: the worker writes progress
 * and results into it, and a timer on the page reads them, so the worker itself touches no widget.
 * A restore takes two runs: a check produces a plan, the user confirms what the plan says, and a
 * second job carries out the restore with that plan. When the restore has written something and a
 * sync service is there, the records are then pulled onto this device before the run is reported
 * as finished. The job is held by shared pointer and its worker is detached, so closing the page
 * asks the worker to stop but does not wait for it.
 */
#include "screens/settings/backup_restore_screen.h"

#include <QLocale>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
#include "services/service_log.h"
#include "services/firestore_service.h"
#include "services/restore_figures.h"
#include "screens/settings/settings_rules.h"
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
    // Picks the branch of run() and which result finishJob reads: exported for Export, plan for
    // Check, restored for Restore.
    enum class Kind { Export, Check, Restore } kind = Kind::Export;
    // Borrowed, not owned: the database must stay alive until the worker has ended, even when the
    // page is already gone.
    DocumentDatabase* db = nullptr;
    FirestoreService* firestore = nullptr;  // works the restored vans' figures and product lines out again
    // Copied when the job is created, so a run keeps the business and owner it began with.
    std::string businessId;
    std::string ownerId;  // the signed-in owner, who keeps his own account
    QString path;       // the file restored, or the folder exported to
    DateTime started;
    // Set by the page's destructor and handed to the backup functions through Progress::stop. It
    // lives in the job, which the worker's shared pointer keeps alive after the page has gone.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // The plain numbers and flags are atomics, so the page's timer can read them without taking
    // the mutex.
    std::atomic<int> collection{0};
    std::atomic<bool> writingFile{false};
    std::atomic<std::int64_t> entries{0};
    std::atomic<int> fileRead{0};  // per mille of the file read by a check or a restore
    std::atomic<int> stepDone{0};  // per mille of the restore's step after its records
    std::string step;              // that step, once the records are written
    // Guards the strings key, step and error and the results, which cannot be read while another
    // thread assigns them.
    std::mutex mutex;
    std::string key;
    std::string error;
    // A run fills the result of its own kind. The plan has two uses: a check writes it, and a
    // restore is given it as input before its worker starts.
    backup::ExportResult exported;
    backup::RestorePlan plan;
    backup::RestoreResult restored;

    // The worker's whole task. It points the progress callbacks at the job's fields, runs the one
    // operation chosen by kind, stores its result or its error, and sets done at the very end.
    void run() {
        backup::Progress progress;
        progress.stop = &stop;
        // This callback and stepStarted take the mutex themselves. That is why the long calls
        // below must run without it: the mutex is not recursive, so the worker would block on
        // itself.
        progress.collectionStarted = [this](int n, const std::string& k) {
            std::lock_guard lock(mutex);
            key = k;
            collection.store(n);
        };
        progress.entriesDone = [this](std::int64_t n) { entries.store(n); };
        progress.writingFile = [this] { writingFile.store(true); };
        // Fractions are kept as whole thousandths, the scale of the progress bar: 0.25 of the file
        // is stored as 250.
        progress.fileRead = [this](double f) { fileRead.store(static_cast<int>(f * 1000)); };
        progress.stepStarted = [this](const std::string& name) {
            std::lock_guard lock(mutex);
            step = name;
            // A new step starts from zero again, so the bar does not show the previous step's
            // figure under the new name.
            stepDone.store(0);
        };
        progress.stepDone = [this](double f) { stepDone.store(static_cast<int>(f * 1000)); };
        try {
            switch (kind) {
                case Kind::Export: {
                    // The folder is copied into the lambda below, which names the file at the
                    // moment the export asks for it. The name therefore carries that time, not the
                    // time the job started.
                    const QString folder = path;
                    auto result = backup::exportBackup(
                        *db, businessId, started,
                        [folder] { return QDir(folder).filePath(QString::fromStdString(backup::fileNameAt(clock::now()))); },
                        progress);
                    // Locked only for the assignment. Holding the mutex during the export would
                    // also stall the page's timer, which takes it at each tick.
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
                    // The check's plan, so the file is read once more, not twice.
                    auto result = backup::restoreBackup(*db, {businessId, ownerId}, path, started, progress, &plan);
                    // Runs before done is set, so the page goes on showing progress until the
                    // figures are rebuilt. If it throws, the result is not stored and the page
                    // reports the error instead.
                    if (firestore) backup::rebuildAfterRestore(*firestore, result, progress);
                    std::lock_guard lock(mutex);
                    restored = result;
                    break;
                }
            }
        } catch (const std::exception& e) {
            // Nothing may leave the thread function as an exception, since that would end the
            // process. The text is kept for finishJob, which takes a non-empty error as a failed
            // run.
            std::lock_guard lock(mutex);
            error = e.what();
        }
        // Must stay last: once the page sees done, it reads the result or the error and drops its
        // own reference to the job.
        done.store(true);
    }
};

namespace {

// The workers still running. A page closed mid-run leaves its worker to stop
// at its next check; the database it reads must outlive it.
std::mutex workersMutex;
// Signalled at the end of each worker, not just the last one, so a waiter has to test the count
// again.
std::condition_variable workersEnded;
// Read and changed under workersMutex only.
int workersRunning = 0;

// Starts the job on a detached thread. The lambda's copy of the shared pointer keeps the job alive
// for as long as the worker runs, whether or not the page still exists.
void startWorker(const std::shared_ptr<BackupJob>& job) {
    {
        // Counted before the thread starts. If the worker counted itself, waitForWorkers could
        // look in between, find zero and let the database go too early.
        std::lock_guard lock(workersMutex);
        ++workersRunning;
    }
    std::thread([job] {
        job->run();
        // The job has finished with the database by now, so a waiter may go on as soon as the
        // count reaches zero.
        std::lock_guard lock(workersMutex);
        --workersRunning;
        workersEnded.notify_all();
    }).detach();
}

// A label that wraps. The page and the restore dialog have no horizontal scroll bar, so a long
// text has to grow downwards to stay readable. Callers that need an object name set it afterwards.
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
    // The selector carries the card's own name because QLabel is also a QFrame: a plain QFrame
    // rule would draw the coloured border round the labels inside as well.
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
    // The disabled colour is spelled out because the plain rule sets a background too; the button
    // would otherwise keep its action colour while a run has it switched off.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                         "QPushButton:disabled { background: #BDBDBD; }")
                              .arg(QLatin1String(colour)));
    col->addWidget(button);
    // The card is added to the page here; the caller gets the button back to connect it and to
    // change its text while a run is on.
    into->addWidget(box);
    return button;
}

// The confirmation as tall as its content, within the screen it opens on
// (and the window, when that is smaller): on a low screen the content
// scrolls and Cancel and Restore stay reachable.
void fitRestoreDialog(QDialog* dialog, QScrollArea* scroll, QWidget* page) {
    // The window the dialog opens over, or null when it has no parent. The screen is taken from
    // that window first, then the primary one, and without any screen 800 by 600 is assumed.
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    QSize room = screen ? screen->availableGeometry().size() : QSize(800, 600);
    // The window limits the room, but counts as at least 320 each way. A window of 300 by 900 on a
    // large screen gives 320 by 900, and 304 by 852 after the margin below.
    if (over) room = room.boundedTo(over->size().expandedTo(QSize(320, 320)));
    // A margin for the window frame and title.
    room -= QSize(16, 48);
    // 560 is the wish, 320 the least. Room of 1000 gives 560, 500 gives 500, and 304 gives 320.
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow.
    const int width = std::clamp(560, 320, std::max(320, room.width()));
    // Wrapped lines: the page's height at the width it will have.
    const int pageWidth = width - 48 - scroll->verticalScrollBar()->sizeHint().width();
    // A wrapped text gets taller as it gets narrower, so the plain size hint would be measured at
    // the wrong width. It serves only when the layout does not tie height to width.
    const QLayout* layout = page->layout();
    const int pageHeight = layout && layout->hasHeightForWidth() ? layout->heightForWidth(pageWidth)
                                                                  : page->sizeHint().height();
    // What the dialog needs besides the scroll area, such as its title and buttons.
    const int chrome = dialog->sizeHint().height() - scroll->sizeHint().height();
    // With 150 of that, a page of 700 and room for 600, the dialog gets 600 and the scroll area
    // 450, so the page scrolls. A page of 200 gives a dialog of 350 and needs no scrolling.
    const int height = std::min(room.height(), chrome + pageHeight);
    scroll->setMinimumHeight(std::max(80, height - chrome));
    // The limit is set before the resize, so a long page cannot stretch the dialog past the room.
    // It does not go below 320 by 240.
    dialog->setMaximumSize(room.expandedTo(QSize(320, 240)));
    dialog->resize(width, height);
}

// Without a session the answer is no.
bool mayBackUp(AppContext& ctx) {
    return ctx.session && mayPerform(action::backupRestore, ctx.session->currentUser());
}

// Empty when there is no session or nobody is signed in.
std::string signedInId(AppContext& ctx) {
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    return user ? user->id : std::string();
}

}  // namespace

// Builds the page from top to bottom: header, status card, the two action cards, the chips and the
// tips. The action buttons and the timer are connected here, and render() at the end brings the
// widgets into their idle state.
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
    // The cards live in one scrolling page, so a low window still reaches the last of them.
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

    // One card serves exports, checks and restores; render() shows it while something runs or a
    // status text remains from the last run.
    statusCard_ = card(QStringLiteral("statusCard"), page);
    auto* statusCol = new QVBoxLayout(statusCard_);
    progressBar_ = new QProgressBar(statusCard_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    // In thousandths, the same scale as the job's counters and the line that tick() works out.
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

    // The number of collections in the text comes from the backup service's own list, which also
    // supplies the chips below, so the two agree when a collection is added.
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
        // Added to the label's present style sheet, since setting a new one alone would drop what
        // label() has put there.
        chip->setStyleSheet(chip->styleSheet() +
                            QStringLiteral("background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 12px; "
                                           "padding: 3px 8px;"));
        chips_.push_back(chip);
    }
    chipsCol->addLayout(chipGrid_);
    // The loop has only collected the chips. placeChips() puts them into the grid, so it has to
    // come after the loop.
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

    // Twenty looks a second at the job. The timer runs only during a job: each start method starts
    // it and finishJob stops it.
    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, &BackupRestoreScreen::tick);
    render();
}

// Three chips a row where they fit, fewer on a narrow window.
void BackupRestoreScreen::placeChips() {
    // One column for each 240 pixels, held between 1 and 3: a width of 200 gives 1, 500 gives 2
    // and 1000 gives 3.
    const int columns = std::clamp(width() / 240, 1, 3);
    // A resize that keeps the column count leaves the grid alone, which spares a new layout at
    // each step while the window is dragged.
    if (columns == chipColumns_) return;
    chipColumns_ = columns;
    // Taken out of the old cells before any goes into a new one. This does not delete the chips.
    // With 3 columns, the chip at index 4 then goes to row 1, column 1.
    for (auto* chip : chips_) chipGrid_->removeWidget(chip);
    for (int i = 0; i < static_cast<int>(chips_.size()); ++i) chipGrid_->addWidget(chips_[static_cast<std::size_t>(i)], i / columns, i % columns);
}

void BackupRestoreScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeChips();
}

// Blocks the caller until no worker is left or the time is up, and returns false in the second
// case. It asks nobody to stop: a worker whose page is still open runs on to its own end. A caller
// about to close the database must look at the result.
bool BackupRestoreScreen::waitForWorkers(int milliseconds) {
    std::unique_lock lock(workersMutex);
    return workersEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return workersRunning == 0; });
}

BackupRestoreScreen::~BackupRestoreScreen() {
    // Only a request. Waiting here would freeze the window until the worker's next check; the
    // detached worker ends by itself with its own reference to the job.
    if (job_) job_->stop.store(true);
}

// Sets the text and tone together and redraws, so the icon cannot keep the colour of an earlier
// message.
void BackupRestoreScreen::setStatus(const QString& text, Tone tone) {
    status_ = text;
    tone_ = tone;
    render();
}

// Brings the widgets in line with job_, refreshing_, status_ and tone_. It changes none of them,
// so it may be called at any time; whoever changes one calls it afterwards.
void BackupRestoreScreen::render() {
    const bool running = isRunning();
    statusCard_->setVisible(running || !status_.isEmpty());
    // The bar belongs to a job. While the restored records are pulled onto the device there is no
    // job any more, so the status text alone shows the progress.
    progressBar_->setVisible(job_ != nullptr);
    progressText_->setVisible(job_ != nullptr);
    statusText_->setText(status_);
    // Both tables are indexed by the number of the Tone value, so a new or moved tone has to be
    // entered here in the same place.
    static const char* icons[] = {"ℹ", "✔", "⚠", "✖"};
    static const char* colours[] = {kBlue, kGreen, kOrange, kRed};
    const auto t = static_cast<int>(tone_);
    statusIcon_->setText(QString::fromUtf8(icons[t]));
    statusIcon_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(QLatin1String(colours[t])));
    const bool exporting = job_ && job_->kind == BackupJob::Kind::Export;
    // A check, a restore and the pull after it all count as importing, so the import button stays
    // on its waiting text from one to the next.
    const bool importing = refreshing_ || (job_ && job_->kind != BackupJob::Kind::Export);
    exportButton_->setEnabled(!running);
    importButton_->setEnabled(!running);
    exportButton_->setText(exporting ? QStringLiteral("⏳ Processing...") : QStringLiteral("Export Backup"));
    importButton_->setText(importing ? QStringLiteral("⏳ Processing...") : QStringLiteral("Import Backup"));
    // The bar takes the colour of the action that is running. When idle, its last style is left as
    // it is.
    if (running) {
        progressBar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                                        .arg(QLatin1String(exporting ? kBlue : kOrange)));
    }
}

// The gate before each action and each job. A run already under way is refused without a message;
// a missing right or a missing business is explained. True also means ctx_.firestore is set, which
// the callers rely on when they take the database from it.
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

// Sets up an export job for the current business and hands it to a worker. The result comes back
// through tick() and finishJob().
void BackupRestoreScreen::exportBackup() {
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Export;
    job->db = &ctx_.firestore->database();
    job->businessId = ctx_.firestore->_currentBusinessId();
    job->started = clock::now();
    // A hook, when given, replaces the system's documents folder.
    job->path = hooks_.documentsFolder ? hooks_.documentsFolder()
                                       : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(job->path);
    // Set before setStatus, whose redraw reads job_ to show the bar, disable the buttons and
    // change the button's text.
    job_ = job;
    // The bar may still stand where the previous run left it.
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Starting backup..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

// Lets the user pick a file and starts the check of it. Nothing is restored until the confirmation
// that follows the check.
void BackupRestoreScreen::importBackup() {
    if (!allowed()) return;
    // The answer comes later, when the page may be gone or another run may have begun, so both are
    // tested again. An empty path means that nothing was chosen.
    auto done = [self = QPointer<BackupRestoreScreen>(this)](const QString& path) {
        if (!self || path.isEmpty() || self->isRunning()) return;
        self->startRestoreCheck(path);
    };
    if (hooks_.chooseBackupFile) {
        // The hook takes over the choice of the file and must call done with the path.
        hooks_.chooseBackupFile(this, done);
        return;
    }
    auto* dialog = new QFileDialog(this, QStringLiteral("Select Backup File"), QString(),
                                   QStringLiteral("Backup files (*.json)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, done);
    // open() returns at once. A cancelled dialog sends no fileSelected, so the page simply stays
    // as it was.
    dialog->open();
}

void BackupRestoreScreen::startRestoreCheck(const QString& path) {
    // Asked a second time, because the user or the business may have changed while the file was
    // being chosen.
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Check;
    job->db = &ctx_.firestore->database();
    job->businessId = ctx_.firestore->_currentBusinessId();
    // The check gets the same business and owner as the later restore, so its plan is made for the
    // same conditions.
    job->ownerId = signedInId(ctx_);
    job->path = path;
    job_ = job;
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Reading backup file..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

// Copies the job's progress into a plain state, lets the settings rules turn it into a bar value
// and texts, and shows them. The last thing it does is look for the end of the run.
void BackupRestoreScreen::tick() {
    if (!job_) return;
    settings::BackupRunState state;
    state.kind = job_->kind == BackupJob::Kind::Export  ? settings::BackupRun::Export
                 : job_->kind == BackupJob::Kind::Check ? settings::BackupRun::Check
                                                        : settings::BackupRun::Restore;
    state.collection = job_->collection.load();
    state.collections = static_cast<int>(backup::allCollections().size());
    {
        // Held only while the two strings are copied, so the worker is hardly ever kept waiting by
        // the page.
        std::lock_guard lock(job_->mutex);
        state.key = job_->key;
        state.step = job_->step;
    }
    state.fileReadPerMille = job_->fileRead.load();
    state.entries = job_->entries.load();
    state.writingFile = job_->writingFile.load();
    state.stepPerMille = job_->stepDone.load();
    const settings::BackupRunLine line = settings::backupRunLine(state);
    progressBar_->setValue(line.perMille);
    progressText_->setText(q(line.detail));
    // An empty status means there is nothing new to say; the last text stays. The label is set
    // directly, as a full render() twenty times a second would restyle widgets that have not
    // changed.
    if (!line.status.empty()) {
        status_ = q(line.status);
        statusText_->setText(status_);
    }
    // finishJob clears job_, so nothing after this call may use it.
    if (job_->done.load()) finishJob();
}

// Takes the result of a finished run and decides what follows: the saved dialog after an export,
// the confirmation after a check, the pull onto this device after a restore. A failed run ends
// with its error in the status line.
void BackupRestoreScreen::finishJob() {
    poll_->stop();
    // The local reference keeps the results alive while job_ is already empty, so that the redraws
    // below see the run as ended and release the buttons.
    auto job = job_;
    job_.reset();
    // The worker gave up the mutex before it set done, so this does not wait. The lock is declared
    // after job and is therefore released first, before the job and its mutex can be destroyed.
    std::lock_guard lock(job->mutex);
    switch (job->kind) {
        case BackupJob::Kind::Export: {
            if (!job->error.empty()) {
                setStatus(QStringLiteral("Backup failed: ") + q(job->error), Tone::Error);
                break;
            }
            progressBar_->setValue(1000);
            // Collections that failed turn the status red, yet the saved dialog still opens,
            // because a file was written with the others.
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
            // Kept on the page for the confirmation, for the restore job, and for the backup date
            // in the final summary.
            plan_ = job->plan;
            progressBar_->setValue(1000);
            setStatus(QStringLiteral("Backup file checked: %1 documents to restore").arg(plan_->written()),
                      Tone::Info);
            confirmRestore(job->path);
            break;
        case BackupJob::Kind::Restore: {
            if (!job->error.empty()) {
                setStatus(QStringLiteral("Restore failed: ") + q(job->error), Tone::Error);
                break;
            }
            progressBar_->setValue(1000);
            // Copied by value, because the callbacks below run after this method has returned and
            // the job has gone.
            const backup::RestoreResult r = job->restored;
            const QString summary = q(backup::restoreSummary(r, plan_ ? plan_->backupDate : std::string("Unknown")));
            // Nothing new was written, for instance 120 restored of which 120 were unchanged, or
            // there is no sync service: no pull is made and the run ends here.
            if (r.restored == r.unchanged || !ctx_.sync) {
                finishRestore(r, summary);
                return;
            }
            // The reports that read this device's records show the restored
            // books as soon as the restore says it is done.
            refreshing_ = true;
            setStatus(QStringLiteral("Bringing the restored records onto this device..."), Tone::Info);
            const auto later = QStringLiteral(" This device's copy of the records is brought up to date at the next "
                                              "synchronisation.");
            // The count of records brought so far moves while it runs.
            auto* counting = new QObject(this);
            SyncService* sync = ctx_.sync;
            connect(sync, &SyncService::changed, counting, [this, sync] {
                const qint64 brought = sync->syncProgress();
                // Until the first record has come the text stays without a number, so it does not
                // open with a zero.
                if (refreshing_ && brought > 0)
                    setStatus(QStringLiteral("Bringing the restored records onto this device... %1 records")
                                  .arg(QLocale(QLocale::English).toString(brought)),
                              Tone::Info);
            });
            // The restore itself is already done at this point. A pull that returns false or fails
            // therefore does not turn it into an error; the summary just gains the sentence about
            // the next synchronisation.
            runAsync(
                this, [sync] { return sync->pullEverything(); },
                [this, r, summary, later, counting](bool pulled) {
                    delete counting;
                    finishRestore(r, pulled ? summary : summary + later);
                },
                [this, r, summary, later, counting](const QString&) {
                    delete counting;
                    finishRestore(r, summary + later);
                },
                AsyncOptions{.busy = false});
            render();
            // No runFinished yet: finishRestore emits it when the pull has ended, whether it
            // worked or not.
            return;
        }
    }
    render();
    // Reached by exports, by checks and by failed runs; a restore that succeeded has returned
    // above and is reported through finishRestore.
    emit runFinished();
}

void BackupRestoreScreen::finishRestore(const backup::RestoreResult& r, const QString& summary) {
    // Cleared first, so that the redraw in setStatus already shows the page as idle.
    refreshing_ = false;
    // Restored includes the documents that were already identical: 120 restored with 20 unchanged
    // means 100 written.
    const std::int64_t written = r.restored - r.unchanged;
    // Tells a file that had nothing new from one that failed. With 120 restored, all unchanged and
    // no errors, this is true. With 0 restored and 5 errors it is false, and the result is shown
    // as an error.
    const bool nothingToDo = written == 0 && r.errors == 0 && (r.restored > 0 || r.kept > 0 || r.ownersKept > 0);
    // The order matters: nothingToDo also has written == 0 and would be shown as an error if it
    // were tested second. With 100 written and 3 errors the tone is Warning, without errors
    // Success.
    setStatus(summary, nothingToDo       ? Tone::Info
                       : written == 0    ? Tone::Error
                       : r.errors > 0    ? Tone::Warning
                                         : Tone::Success);
    // The short message says what the line does, never more.
    const QString kept = r.keptNewer > 0 ? QStringLiteral(", %1 kept: changed since this backup").arg(r.keptNewer)
                                         : QString();
    // The same cases in the same order as the tone above. The first message is the summary cut
    // before the backup date; should that wording change, indexOf gives -1 and left() returns the
    // whole text.
    if (nothingToDo)
        showMessage(this, summary.left(summary.indexOf(QStringLiteral(". Backup was from "))));
    else if (written == 0)
        showError(this, QStringLiteral("Nothing was restored"));
    else if (r.errors > 0)
        showWarning(this, QStringLiteral("Restored with errors: %1 documents restored, %2 refused")
                              .arg(written)
                              .arg(r.errors) +
                              kept);
    else
        showSuccess(this, QStringLiteral("Restored %1 documents successfully!").arg(written) + kept);
    render();
    emit runFinished();
}

static QString restoreBusinessText(const backup::RestorePlan& plan) {
    // No business id means the file names no business at all; a missing name alone still shows the
    // id, with a placeholder for the name.
    if (plan.fileBusinessId.empty()) return QStringLiteral("Business: none (the file holds no business's documents)");
    const QString name = plan.fileBusinessName.empty() ? QStringLiteral("(no name)") : q(plan.fileBusinessName);
    return QStringLiteral("Business: %1 (%2)").arg(name, q(plan.fileBusinessId));
}

// What the restore will do with the file, as the confirmation says it.
static QString restoreWarningText(const backup::RestorePlan& plan) {
    // Said first: such a file changes nothing, whoever's books these are.
    if (backup::everyRecordHere(plan)) return QString::fromUtf8(backup::kEveryRecordHere);
    // The plan's flags are tested in this order, and the overwrite text is what remains when none
    // of them is set.
    if (plan.takeOver)
        return QStringLiteral("This business holds no records yet: every document of the file becomes this "
                              "business's own.");
    if (plan.ownRecords)
        return QStringLiteral("✖ This business already holds records of its own, and the file is another "
                              "business's: none of its documents will be restored.");
    return QStringLiteral("✖ This will OVERWRITE existing data.\nExisting documents with the same ID will be "
                          "replaced; posted records, stock and balances this business holds stay as they are.");
}

// Every collection the restore will write or keep, one line each.
static QString restoreCountsText(const backup::RestorePlan& plan) {
    QString counts;
    for (const auto& n : plan.counts) {
        // A collection that the file does not touch would only lengthen the list. One with nothing
        // but refused or kept entries still gets its line.
        if (n.accepted == 0 && n.refused == 0 && n.kept == 0) continue;
        // Exactly what is written; what is already here, kept or refused beside it.
        counts += QStringLiteral("%1: %2").arg(q(n.key).replace(QLatin1Char('_'), QLatin1Char(' '))).arg(n.written());
        // The notes appear only for counts above zero: 10 written, 3 unchanged and 2 kept reads
        // "10 (3 already here, 2 kept)".
        QStringList notes;
        if (n.unchanged > 0) notes << QStringLiteral("%1 already here").arg(n.unchanged);
        if (n.kept > 0) notes << QStringLiteral("%1 kept").arg(n.kept);
        if (n.refused > 0) notes << QStringLiteral("%1 refused").arg(n.refused);
        if (!notes.isEmpty()) counts += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');
        counts += QLatin1Char('\n');
    }
    // Trimming takes off the line break after the last collection. An empty text means that no
    // collection passed the test above.
    return counts.isEmpty() ? QStringLiteral("The file holds no documents to restore.") : counts.trimmed();
}

// Shows what the plan would do and starts the restore if the user agrees. The text is built from
// plan_ at once; the callbacks carry just the path, since they run after this method is over.
void BackupRestoreScreen::confirmRestore(const QString& path) {
    if (!plan_) return;
    const auto& plan = *plan_;
    auto* dialog = new AppDialog(this, QStringLiteral("restoreConfirmDialog"), QStringLiteral("⚠ Restore Backup?"));
    // The counts and refusals of a large file scroll; the buttons stay in sight.
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("restoreScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(0, 0, 4, 0);
    c->setSpacing(8);
    scroll->setWidget(page);
    dialog->contentLayout()->addWidget(scroll, 1);
    c->addWidget(line(QStringLiteral("File: ") + QFileInfo(path).fileName(), page, nullptr, true));
    auto* business = line(restoreBusinessText(plan), page, nullptr, true);
    business->setObjectName(QStringLiteral("restoreBusiness"));
    c->addWidget(business);
    auto* warning = line(restoreWarningText(plan), page, kRed);
    warning->setObjectName(QStringLiteral("restoreWarning"));
    // The frame is added to the style line() has set, so the red text colour is kept.
    warning->setStyleSheet(warning->styleSheet() +
                           QStringLiteral("border: 1px solid %1; border-radius: 6px; padding: 8px;").arg(kRed));
    c->addWidget(warning);
    auto* date = line(QStringLiteral("Backup was from ") + q(backup::dateShown(plan.backupDate)), page);
    date->setObjectName(QStringLiteral("restoreDate"));
    c->addWidget(date);
    auto* countsText = line(restoreCountsText(plan), page, kGrey, false, 12);
    countsText->setObjectName(QStringLiteral("restoreCounts"));
    c->addWidget(countsText);
    if (plan.ownersKept > 0) {
        auto* owners = line(QStringLiteral("The backup's owner is not restored as a user: you stay the owner, signed "
                                           "in with your own account. Staff sign in with the staff codes the backup "
                                           "holds, or you give them new ones on the Users page."),
                            page, kGrey, false, 12);
        owners->setObjectName(QStringLiteral("restoreOwners"));
        c->addWidget(owners);
    }
    // Two reasons share this count. With 12 kept, 5 of them newer, the text names 5 changed since
    // the backup and 7 posted records.
    if (plan.kept > 0) {
        QString text;
        if (plan.keptNewer > 0)
            text = QStringLiteral("%1 kept: changed since this backup. ").arg(plan.keptNewer);
        if (plan.kept > plan.keptNewer)
            text += QStringLiteral("%1 posted records this business holds stay as they are. ").arg(plan.kept - plan.keptNewer);
        text += QStringLiteral("Work done since the backup, posted records, stock and balances are never replaced by "
                               "older copies.");
        for (const auto& k : plan.keptList)
            text += QStringLiteral("\n• %1 %2: %3").arg(q(k.key), q(k.name.empty() ? k.id : k.name), q(k.reason));
        // The list may hold fewer entries than the count: 12 kept with 10 listed ends in "and 2
        // more". The cast keeps the comparison between signed numbers.
        if (plan.kept > static_cast<std::int64_t>(plan.keptList.size()))
            text += QStringLiteral("\n… and %1 more").arg(plan.kept - static_cast<std::int64_t>(plan.keptList.size()));
        auto* kept = line(text, page, kGrey, false, 12);
        kept->setObjectName(QStringLiteral("restoreKept"));
        c->addWidget(kept);
    }
    if (plan.refused() > 0) {
        QString refused = QStringLiteral("%1 entries will not be restored:").arg(plan.refused());
        // The name is shown with the id in brackets, unless it is empty or the same as the id;
        // then the id stands alone.
        for (const auto& r : plan.refusals)
            refused += r.name.empty() || r.name == r.id
                           ? QStringLiteral("\n• %1 %2: %3").arg(q(r.key), q(r.id), q(r.reason))
                           : QStringLiteral("\n• %1 %2 (%3): %4").arg(q(r.key), q(r.name), q(r.id), q(r.reason));
        // As with the kept records, the list can be shorter than the count, and the difference is
        // stated.
        if (plan.refused() > static_cast<std::int64_t>(plan.refusals.size()))
            refused += QStringLiteral("\n… and %1 more").arg(plan.refused() - static_cast<std::int64_t>(plan.refusals.size()));
        auto* refusedText = line(refused, page, kOrange, false, 12);
        refusedText->setObjectName(QStringLiteral("restoreRefusals"));
        c->addWidget(refusedText);
    }
    // Takes up the spare height, so a short plan stays at the top instead of being spread over the
    // dialog.
    c->addStretch();
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* restore = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Restore"));
    restore->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kRed));
    connect(restore, &QPushButton::clicked, dialog, &QDialog::accept);
    // Nothing would be written: there is nothing to confirm.
    restore->setEnabled(plan.written() > 0);
    // Has to come after the last line and button are added, since it measures the finished page
    // and dialog.
    fitRestoreDialog(dialog, scroll, page);
    // The page may be closed before an answer comes, so both callbacks test the guarded pointer
    // first.
    dialog->openWith(
        [self = QPointer<BackupRestoreScreen>(this), path] {
            if (self) self->startRestore(path);
        },
        [self = QPointer<BackupRestoreScreen>(this)] {
            if (self) self->setStatus(QStringLiteral("Restore cancelled"), Tone::Info);
        });
}

// The second run of an import, started by the confirmation. It asks allowed() again, because the
// session may have changed while the dialog was open.
void BackupRestoreScreen::startRestore(const QString& path) {
    if (!allowed()) return;
    auto job = std::make_shared<BackupJob>();
    job->kind = BackupJob::Kind::Restore;
    job->db = &ctx_.firestore->database();
    // Given to restore jobs alone; run() uses it to rebuild figures once the records are written.
    job->firestore = ctx_.firestore;
    job->businessId = ctx_.firestore->_currentBusinessId();
    job->ownerId = signedInId(ctx_);
    job->path = path;
    job->started = clock::now();
    // The worker gets its own copy and the page keeps plan_, whose backup date finishJob still
    // needs for the summary.
    if (plan_) job->plan = *plan_;
    job_ = job;
    progressBar_->setValue(0);
    setStatus(QStringLiteral("Reading backup file..."), Tone::Info);
    poll_->start();
    startWorker(job);
}

// Tells where the file lies and offers a copy. The export is complete by now, so Later loses
// nothing.
void BackupRestoreScreen::showExportDone(const QString& path, const QString& size) {
    auto* dialog = new AppDialog(this, QStringLiteral("backupSavedDialog"), QStringLiteral("✅ Backup Saved!"));
    auto* c = dialog->contentLayout();
    c->addWidget(line(QStringLiteral("File size: ") + size + QStringLiteral(" KB"), dialog, kGrey));
    // The folder is the system's documents folder, not the data folder: say where.
    auto* where = line(QStringLiteral("Saved to: ") + QDir::toNativeSeparators(path), dialog);
    where->setObjectName(QStringLiteral("backupSavedPath"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The path can be selected with the mouse, so it can be copied from the dialog.
    c->addWidget(where);
    c->addWidget(line(QStringLiteral("You can share the backup to:"), dialog, nullptr, true));
    // These are plain labels, not choices. The one action is the Share / Save button, which leads
    // to saveCopy.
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

// Copies the exported file to a place the user picks. The first file stays where it is.
void BackupRestoreScreen::saveCopy(const QString& path) {
    auto done = [self = QPointer<BackupRestoreScreen>(this), path](const QString& target) {
        // When the chosen target is the backup itself, the remove below would delete the very file
        // that is to be copied.
        if (!self || target.isEmpty() || target == path) return;
        // QFile::copy does not overwrite, so an existing file has to go first.
        QFile::remove(target);
        if (QFile::copy(path, target))
            showSuccess(self, QStringLiteral("Backup saved to ") + target);
        else
            showError(self, QStringLiteral("Error sharing: cannot write ") + target);
    };
    const QString suggested = QFileInfo(path).fileName();
    // As with the import, a hook can stand in for the file dialog; it receives the suggested name
    // and must call done with the target.
    if (hooks_.chooseCopyPath) {
        hooks_.chooseCopyPath(this, suggested, done);
        return;
    }
    const QString title = QString::fromUtf8(kFirmName) + QStringLiteral(" Backup");
    auto* dialog = new QFileDialog(this, title, suggested, QStringLiteral("Backup files (*.json)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an ending, so the import dialog's *.json filter
    // will find the copy.
    dialog->setDefaultSuffix(QStringLiteral("json"));
    connect(dialog, &QFileDialog::fileSelected, this, done);
    dialog->open();
}

}  // namespace tallyvo

#include "moc_backup_restore_screen.cpp"

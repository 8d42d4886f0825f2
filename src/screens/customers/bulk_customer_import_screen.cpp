/*
 * Reads customers from a CSV file, lets the user tick rows in a preview and creates the ticked
 * ones. readFile() fills rows_, ticks_ and warnings_, render() draws them, and importCustomers()
 * copies the ticked rows into an ImportJob that runs on its own thread. The worker touches no
 * widget: it fills the job, and a 50 ms poll calls tick(), which reports progress and passes a
 * finished job to finishImport(). job_ is set from the start of an import until finishImport(),
 * and meanwhile the preview must not change.
 */
#include "screens/customers/bulk_customer_import_screen.h"

#include <QCheckBox>
#include <QPointer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "components/pick_list.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "components/form_completion.h"
#include "core/app_context.h"
#include "screens/import_warnings.h"
#include "screens/customers/customer_ui.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {

using namespace customer_ui;

// One running import, shared by the screen and its worker.
struct ImportJob {
    // The fields from here to firestore are set before the thread starts and only read afterwards,
    // so they need no lock.
    std::vector<customer_rules::ImportRow> rows;  // the ticked rows, in row order
    std::string userId;
    std::optional<std::string> salesmanId;  // a salesman's phones are checked among his customers
    FirestoreService* firestore = nullptr;
    // Atomic, so the window's thread can read the count and ask for a stop without waiting for the
    // mutex, which guards the containers below.
    std::atomic<int> created{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::string> notes;     // number cells that kept their default
    // Row numbers as the parsed rows carry them, not indexes into rows. finishImport() finds the
    // imported rows in the preview by them.
    std::set<int> importedRowNumbers;

    // A row that fails does not end the import: it is noted in failures and the next one follows.
    // Three rows of which the second has a phone already in use end with created at 2, two
    // imported row numbers and one failure.
    void run() {
        for (const auto& row : rows) {
            if (stop.load()) break;
            std::vector<std::string> rowNotes;
            // Each attempt draws a new id and time. The notes collected here are not kept, because
            // readFile() has already shown them.
            const CustomerModel c = customer_rules::customerFromRow(row, newUuid(), userId, clock::now(), rowNotes);
            try {
                // Thrown inside the try, so that without a database each row is listed as failed
                // instead of a null pointer being used.
                if (!firestore) throw std::runtime_error("no database");
                // The phone check and the creation are one transaction, as in the form.
                if (const auto existing = firestore->createCustomerIfPhoneFree(c, salesmanId)) {
                    // Locked only after the database call has returned, so a slow write does not
                    // hold up the window's thread.
                    std::lock_guard lock(mutex);
                    failures.push_back("Row " + std::to_string(row.rowNumber) + ": phone " + c.phone +
                                       " is already used by \"" + existing->name + "\", skipped");
                    continue;
                }
                std::lock_guard lock(mutex);
                importedRowNumbers.insert(row.rowNumber);
                created.fetch_add(1);
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                failures.push_back("Failed: " + row.get("name") + " — " + e.what());
            }
        }
        // Set last, after a stop as well: once tick() sees it, the worker adds nothing more to the
        // count or the lists.
        done.store(true);
    }
};

namespace {

// Only the text of the format label. Parsing and the template come from customer_rules, so a
// change of columns there has to be repeated here.
constexpr const char* kHeaders =
    "name, name_nepali, phone, email, address, latitude, longitude, credit_limit, opening_balance";

}  // namespace

BulkCustomerImportScreen::BulkCustomerImportScreen(AppContext& ctx, Hooks hooks, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Bulk Customer Import"), parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("bulkCustomerImportScreen"));
    auto* top = card(QStringLiteral("importCard"), body());
    auto* topCol = new QVBoxLayout(top);
    topCol->addWidget(label(QStringLiteral("Import Customers from CSV"), {}, top, nullptr, true, 16));
    topCol->addWidget(label(QStringLiteral("CSV format (first row = headers):"), {}, top, kGrey));
    auto* format = label(QString::fromUtf8(kHeaders), QStringLiteral("formatText"), top, kBlue, false, 12);
    format->setWordWrap(true);
    format->setTextInteractionFlags(Qt::TextSelectableByMouse);
    topCol->addWidget(format);
    pickButton_ = new QPushButton(QStringLiteral("Select CSV File"), top);
    pickButton_->setObjectName(QStringLiteral("pickFileButton"));
    pickButton_->setMinimumHeight(40);
    connect(pickButton_, &QPushButton::clicked, this, &BulkCustomerImportScreen::pickFile);
    topCol->addWidget(pickButton_);
    templateButton_ = new QPushButton(QStringLiteral("Download Template CSV"), top);
    templateButton_->setObjectName(QStringLiteral("templateButton"));
    templateButton_->setProperty("flat", true);
    connect(templateButton_, &QPushButton::clicked, this, &BulkCustomerImportScreen::downloadTemplate);
    topCol->addWidget(templateButton_, 0, Qt::AlignLeft);
    bodyLayout()->addWidget(top);

    warningsBox_ = label({}, QStringLiteral("warningsBox"), body());
    warningsBox_->setWordWrap(true);
    warningsBox_->setStyleSheet(QStringLiteral("background: #FFF3E0; color: #E65100; border: 1px solid #FFB74D; "
                                               "border-radius: 6px; padding: 8px;"));
    // The box gets a function and not a list, so it reads warnings_ as they are when it asks, not
    // as they are during construction.
    makeWarningsBox(warningsBox_, [this] { return warnings_; });
    bodyLayout()->addWidget(warningsBox_);

    rowsHeader_ = new QWidget(body());
    auto* headRow = new QHBoxLayout(rowsHeader_);
    headRow->setContentsMargins(0, 0, 0, 0);
    allBox_ = new QCheckBox(rowsHeader_);
    allBox_->setObjectName(QStringLiteral("selectAllBox"));
    // clicked comes from the user's click and not from setChecked(). The new state is worked out
    // from the ticks, not from the box: with 3 of 5 rows ticked all become ticked, with 5 of 5 all
    // are cleared.
    connect(allBox_, &QCheckBox::clicked, this, [this] { toggleAll(tickedCount() != static_cast<int>(rows_.size())); });
    headRow->addWidget(allBox_);
    selectedText_ = label({}, QStringLiteral("selectedText"), rowsHeader_, nullptr, true);
    headRow->addWidget(selectedText_);
    headRow->addStretch();
    importingText_ = label({}, QStringLiteral("importingText"), rowsHeader_, kBlue);
    headRow->addWidget(importingText_);
    bodyLayout()->addWidget(rowsHeader_);

    list_ = new QListWidget(body());
    list_->setObjectName(QStringLiteral("previewList"));
    // Each item is a name and a preview line, so the list may measure one and use that size for
    // the rest.
    list_->setUniformItemSizes(true);
    fitRowsToBothScripts(list_);
    list_->setAlternatingRowColors(true);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int i = list_->row(item);
        // row() gives -1 for an item that is not in the list, and ticks_ is indexed by list row.
        if (i < 0 || static_cast<std::size_t>(i) >= ticks_.size()) return;
        ticks_[static_cast<std::size_t>(i)] = item->checkState() == Qt::Checked;
        // Only the counts are redrawn. render() would clear the list and delete the very item
        // whose signal is being handled.
        renderProgress();
    });
    bodyLayout()->addWidget(list_, 1);
    emptyText_ = label(QStringLiteral("Select a CSV file to preview customers"), QStringLiteral("emptyText"), body(),
                       kGrey);
    bodyLayout()->addWidget(emptyText_, 1, Qt::AlignCenter);

    // Created without a text, since renderProgress() writes it together with the count.
    importButton_ = new QPushButton(body());
    importButton_->setObjectName(QStringLiteral("importButton"));
    importButton_->setMinimumHeight(44);
    connect(importButton_, &QPushButton::clicked, this, &BulkCustomerImportScreen::importCustomers);
    bodyLayout()->addWidget(importButton_);
    // Takes the room the list leaves once every row is imported, so the
    // cards above keep their height.
    bodyLayout()->addStretch();

    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, &BulkCustomerImportScreen::tick);
    render();
}

// The detached thread holds its own shared pointer to the job, so the job outlives the screen
// until run() returns.
BulkCustomerImportScreen::~BulkCustomerImportScreen() {
    // The worker finishes the row it is writing and stops.
    if (job_) job_->stop.store(true);
}

int BulkCustomerImportScreen::tickedCount() const {
    int n = 0;
    for (bool t : ticks_) n += t ? 1 : 0;
    return n;
}

void BulkCustomerImportScreen::pickFile() {
    if (job_) return;
    // A chooseFile hook, when set, takes the place of the file dialog. An empty path means nothing
    // was chosen, and the preview stays.
    const QString path = hooks_.chooseFile
                             ? hooks_.chooseFile(this)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Select CSV File"), {},
                                                            QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) return;
    readFile(path);
}

// Loads a file into the preview. The members are replaced together, and only after the file has
// been read and parsed without error, so a refused file leaves the earlier preview as it was.
void BulkCustomerImportScreen::readFile(const QString& path) {
    if (job_) return;
    QFile file(path);
    // Asked before readAll(), so an oversized file is not brought into memory. A path that does
    // not exist has size 0, passes here and is reported by open().
    if (QFileInfo(path).size() > static_cast<qint64>(customer_rules::kMaxImportBytes)) {
        showError(this, QStringLiteral("Error reading file: the file is larger than 10 MB"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        showError(this, QStringLiteral("Error reading file: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    customer_rules::ImportPreview preview =
        customer_rules::readImport(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (preview.error) {
        showError(this, q(*preview.error));
        return;
    }
    // Number cells that will keep their default are told now, before importing.
    for (const auto& row : preview.rows) {
        std::vector<std::string> notes;
        // A trial conversion: the customer is thrown away and only the notes are wanted, so the
        // ids can stay empty.
        customer_rules::customerFromRow(row, "", "", clock::now(), notes);
        for (auto& n : notes) preview.warnings.push_back(std::move(n));
    }
    rows_ = std::move(preview.rows);
    // Every row starts ticked. ticks_ keeps one entry for each row at the same index, which
    // drawing, copying and clearing the preview all depend on.
    ticks_.assign(rows_.size(), true);
    warnings_ = std::move(preview.warnings);
    fileName_ = QFileInfo(path).fileName();
    lastReported_ = -1;
    render();
}

void BulkCustomerImportScreen::toggleAll(bool value) {
    if (job_) return;
    ticks_.assign(rows_.size(), value);
    render();
}

// Redraws the page from rows_, ticks_, warnings_, fileName_ and job_, so callers change those
// first.
void BulkCustomerImportScreen::render() {
    const bool importing = job_ != nullptr;
    pickButton_->setText(fileName_.isEmpty() ? QStringLiteral("Select CSV File") : fileName_);
    pickButton_->setEnabled(!importing);
    showWarnings(warningsBox_, warnings_);

    const bool hasRows = !rows_.empty();
    rowsHeader_->setVisible(hasRows);
    list_->setVisible(hasRows);
    importButton_->setVisible(hasRows);
    // The hint is for a page where no file has been read yet. Once fileName_ is set it stays
    // hidden, even when the last row has been imported.
    emptyText_->setVisible(!hasRows && fileName_.isEmpty());
    {
        // Without the blocker, setting check states would fire itemChanged while the list is being
        // filled, and its handler would recount all ticks for row after row.
        const QSignalBlocker block(list_);
        list_->clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const auto& r = rows_[i];
            auto* item = new QListWidgetItem(q(r.get("name")) + QLatin1Char('\n') + q(customer_rules::previewLine(r)),
                                             list_);
            // During an import the items cannot be ticked, so ticks_ stays as it was when the rows
            // were copied.
            item->setFlags(Qt::ItemIsEnabled | (importing ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
            item->setCheckState(ticks_[i] ? Qt::Checked : Qt::Unchecked);
        }
    }
    renderProgress();
}

// The light part of render(): counts, texts and enabled states, without rebuilding the list. It is
// enough for a changed tick or a new count from the worker.
void BulkCustomerImportScreen::renderProgress() {
    const bool importing = job_ != nullptr;
    const int ticked = tickedCount();
    const int created = job_ ? job_->created.load() : 0;
    {
        const QSignalBlocker block(allBox_);
        allBox_->setChecked(!rows_.empty() && ticked == static_cast<int>(rows_.size()));
    }
    allBox_->setEnabled(!importing);
    selectedText_->setText(QStringLiteral("%1 of %2 selected").arg(ticked).arg(rows_.size()));
    importingText_->setText(importing ? QStringLiteral("Importing %1...").arg(created) : QString());
    importingText_->setVisible(importing);
    // While importing, the total is what the worker was given, and created counts successes only:
    // 12 rows with 2 refused end at 10 of 12.
    const int total = job_ ? static_cast<int>(job_->rows.size()) : ticked;
    importButton_->setText(importing ? QStringLiteral("Importing... (%1/%2)").arg(created).arg(total)
                                     : QStringLiteral("Import %1 Customers").arg(ticked));
    // Stays enabled with nothing ticked; importCustomers() then answers with a message.
    importButton_->setEnabled(!importing);
}

void BulkCustomerImportScreen::importCustomers() {
    if (job_) return;
    auto job = std::make_shared<ImportJob>();
    // Copied, so the worker has rows of its own and the preview belongs to the window's thread
    // alone.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (ticks_[i]) job->rows.push_back(rows_[i]);
    // job_ is not set yet, so returning here leaves the page ready for another try.
    if (job->rows.empty()) {
        showError(this, QStringLiteral("No customers selected for import"));
        return;
    }
    if (ctx_.session)
        if (auto user = ctx_.session->currentUser()) {
            // Without a signed-in user the id stays empty, and for a role other than salesman
            // salesmanId stays unset.
            job->userId = user->id;
            if (user->role == UserRole::salesman) job->salesmanId = user->id;
        }
    job->firestore = ctx_.firestore;
    // Set before render(), which reads it to lock the controls.
    job_ = job;
    // No real count is -1, so the first tick() reports even a count of 0.
    lastReported_ = -1;
    render();
    // A thread of its own: a long import must not hold a worker of the
    // shared pool that every page's loading uses.
    std::thread([job] { job->run(); }).detach();
    poll_->start();
    // The start is reported at once: on a busy machine the first poll may
    // come only after the last row.
    tick();
}

// Called by the timer and once directly by importCustomers(). A count is reported once, however
// many polls find it unchanged, and a short import may already be finished in the direct call.
void BulkCustomerImportScreen::tick() {
    if (!job_) return;
    const int created = job_->created.load();
    if (created != lastReported_) {
        lastReported_ = created;
        renderProgress();
        emit progressed(created);
    }
    if (job_->done.load()) finishImport();
}

void BulkCustomerImportScreen::finishImport() {
    poll_->stop();
    // The screen lets go of the job before render(), which unlocks the controls again. The local
    // pointer keeps it for the totals below.
    const std::shared_ptr<ImportJob> job = std::move(job_);
    job_.reset();
    std::vector<std::string> failures;
    std::set<int> imported;
    {
        std::lock_guard lock(job->mutex);
        failures = job->failures;
        imported = job->importedRowNumbers;
    }
    // Imported rows leave the preview; what failed stays ticked for a retry.
    std::vector<customer_rules::ImportRow> keptRows;
    std::vector<bool> keptTicks;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // With rows 2, 3 and 4 in the preview, 2 and 3 ticked and 3 refused, row 2 goes, row 3
        // stays ticked and row 4 stays unticked.
        if (imported.count(rows_[i].rowNumber)) continue;
        keptRows.push_back(std::move(rows_[i]));
        keptTicks.push_back(ticks_[i]);
    }
    rows_ = std::move(keptRows);
    ticks_ = std::move(keptTicks);
    // The failures join the warnings already listed, and stay there until another file is read.
    for (auto& f : failures) warnings_.push_back(f);
    render();
    emit importFinished();

    const int total = static_cast<int>(job->rows.size());
    QString text = QStringLiteral("%1 of %2 customers imported successfully.").arg(job->created.load()).arg(total);
    if (!failures.empty()) text += QStringLiteral("\n\n%1 failed.").arg(failures.size());
    // The dialog's callback may run when the screen is gone. The pointer is null then, and the
    // form is not finished a second time through a dead object.
    QPointer<BulkCustomerImportScreen> self(this);
    auto* dialog = new AppDialog(this, QStringLiteral("importCompleteDialog"), QStringLiteral("Import Complete ✅"));
    auto* message = label(text, QStringLiteral("importCompleteText"), dialog);
    message->setWordWrap(true);
    dialog->contentLayout()->addWidget(message);
    connect(dialog->addButton(QStringLiteral("doneButton"), QStringLiteral("Done")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    dialog->openWith([self] {
        if (self) finishForm(self->ctx_, self, true);
    });
}

void BulkCustomerImportScreen::downloadTemplate() {
    const QString path = hooks_.chooseTemplatePath
                             ? hooks_.chooseTemplatePath(this)
                             : QFileDialog::getSaveFileName(this, QStringLiteral("Customer Import Template"),
                                                            QStringLiteral("customer_import_template.csv"),
                                                            QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) return;
    QFile file(path);
    const std::string text = customer_rules::templateText();
    // Truncate replaces the content of an existing file. The write is tried only once the file is
    // open, and one that takes fewer bytes than the text counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        showError(this, QStringLiteral("Error creating template: ") + file.errorString());
        return;
    }
    showSuccess(this, QStringLiteral("Template saved: ") + QFileInfo(path).fileName());
}

}  // namespace tallyvo

#include "moc_bulk_customer_import_screen.cpp"

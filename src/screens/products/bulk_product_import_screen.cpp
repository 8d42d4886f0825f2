/*
 * Drives a CSV product import from file choice to result dialog on one page. A chosen file is read
 * and parsed through runAsync, and the parsed rows fill both rows_ and the list model, where row i
 * of one must match row i of the other, because the ticks live only in the model and the data only
 * in rows_. An import copies the ticked rows into a job whose signals feed counts back. Each stage
 * changes a few flags and then calls refresh, which works out what is visible, enabled and written
 * from those flags and the model.
 */
#include "screens/products/bulk_product_import_screen.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/pick_list.h"
#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/import_warnings.h"
#include "screens/products/product_import_job.h"
#include "screens/products/product_screen_support.h"
#include "services/firestore_service.h"
#include "services/product_service.h"
#include "utils/customer_rules.h"

namespace tallyvo {

namespace {

using product_import::ImportRow;

QString rowSubtitle(const ImportRow& row) { return qs(product_import::previewLine(row)); }

// Bridges the screen's Qt strings to the std::string list the warning helpers take.
std::vector<std::string> warningTexts(const QStringList& warnings) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(warnings.size()));
    for (const auto& w : warnings) out.push_back(w.toStdString());
    return out;
}

// Runs as the work of an async call, so it touches no widget and reports an unreadable file by
// throwing; the text reaches the screen through the failure callback. A file that opens but is
// refused for its content comes back as a normal result with its error set.
product_import::ImportPreview readPreview(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    // One byte over the limit is enough to refuse the file.
    const QByteArray bytes = file.read(static_cast<qint64>(product_import::kMaxImportBytes) + 1);
    // A failed read gives back short or empty data rather than throwing, so without this check a
    // cut-off file would be previewed as if it were whole.
    if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
    return product_import::readImport(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

// Builds the widgets from top to bottom and wires them. The model has to exist before the list is
// given it, and refresh comes last because it uses nearly all of the widgets made here.
BulkProductImportScreen::BulkProductImportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Bulk Product Import"), parent) {
    setObjectName(QStringLiteral("bulkProductImportScreen"));

    auto* card = new QFrame(body());
    card->setObjectName(QStringLiteral("importCard"));
    card->setStyleSheet(QStringLiteral("QFrame#importCard { background: white; border-radius: 8px; }"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QLabel(QStringLiteral("Import Products from CSV"), card);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    cardLayout->addWidget(heading);
    auto* format = new QLabel(QStringLiteral("CSV format (first row = headers):\n"
                                             "name, name_nepali, category, unit, purchase_price, sales_price, "
                                             "godown_stock, van_stock, reorder_level, is_active, description"),
                              card);
    format->setWordWrap(true);
    format->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    cardLayout->addWidget(format);
    pickButton_ = new QPushButton(QStringLiteral("⇪  Select CSV File"), card);
    pickButton_->setObjectName(QStringLiteral("pickFileButton"));
    pickButton_->setMinimumHeight(40);
    connect(pickButton_, &QPushButton::clicked, this, &BulkProductImportScreen::pickFile);
    cardLayout->addWidget(pickButton_);
    templateButton_ = new QPushButton(QStringLiteral("⇩  Download Template CSV"), card);
    templateButton_->setObjectName(QStringLiteral("templateButton"));
    templateButton_->setFlat(true);
    templateButton_->setMinimumHeight(40);
    templateButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 4px; }").arg(kBlue));
    connect(templateButton_, &QPushButton::clicked, this, &BulkProductImportScreen::downloadTemplate);
    cardLayout->addWidget(templateButton_);
    bodyLayout()->addWidget(card);

    warningsBox_ = new QLabel(body());
    warningsBox_->setObjectName(QStringLiteral("warningsBox"));
    warningsBox_->setWordWrap(true);
    warningsBox_->setStyleSheet(QStringLiteral(
        "background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 6px; padding: 8px; color: #E65100;"));
    // The callback reads warnings_ when it is called, so it gives the current list and not the one
    // from construction, which is empty.
    makeWarningsBox(warningsBox_, [this] { return warningTexts(warnings_); });
    bodyLayout()->addWidget(warningsBox_);

    rowsBar_ = new QWidget(body());
    auto* bar = new QHBoxLayout(rowsBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    selectAll_ = new QCheckBox(rowsBar_);
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    // Listens to clicked, not toggled, because refresh sets this box from code and that must not
    // count as a user's choice. The click's own new state is ignored and the ticks decide: with 3
    // of 5 ticked all become ticked, with 5 of 5 none stay ticked.
    connect(selectAll_, &QCheckBox::clicked, this, [this] { toggleAll(tickedCount() != model_->rowCount()); });
    bar->addWidget(selectAll_);
    selectedText_ = new QLabel(rowsBar_);
    selectedText_->setObjectName(QStringLiteral("selectedCount"));
    selectedText_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bar->addWidget(selectedText_, 1);
    progressText_ = new QLabel(rowsBar_);
    progressText_->setObjectName(QStringLiteral("importProgress"));
    progressText_->setStyleSheet(QStringLiteral("color: %1;").arg(kBlue));
    bar->addWidget(progressText_);
    bodyLayout()->addWidget(rowsBar_);

    model_ = new QStandardItemModel(this);
    // A tick changed by hand arrives here and updates the counts. Code that changes many items
    // blocks this signal and calls what it needs itself.
    connect(model_, &QStandardItemModel::itemChanged, this, &BulkProductImportScreen::refresh);
    list_ = new QListView(body());
    list_->setObjectName(QStringLiteral("importRows"));
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSpacing(2);
    fitRowsToBothScripts(list_);
    refitOnWidthChange(list_, [this] {
        // Each setText would otherwise emit itemChanged and run a full refresh per row, though no
        // count changes here.
        const QSignalBlocker block(model_);
        for (int i = 0; i < model_->rowCount() && i < static_cast<int>(rows_.size()); ++i) {
            const auto& row = rows_[static_cast<std::size_t>(i)];
            model_->item(i)->setText(qs(row.get("name")) + QLatin1Char('\n') + fittedLine(rowSubtitle(row), list_));
        }
        // The view heard nothing of the new texts while the model was blocked, so it is told to
        // start afresh and read the rows again.
        list_->reset();
    });
    // Shares its stretch with the prompt below: the list shows only with rows and the prompt only
    // without, so the two never compete for the space.
    bodyLayout()->addWidget(list_, 1);

    prompt_ = new QLabel(QStringLiteral("⇪\nSelect a CSV file to preview products"), body());
    prompt_->setObjectName(QStringLiteral("importPrompt"));
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(kGrey));
    bodyLayout()->addWidget(prompt_, 1);

    importButton_ = new QPushButton(body());
    importButton_->setObjectName(QStringLiteral("importButton"));
    importButton_->setMinimumHeight(44);
    importButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; }"
                                                "QPushButton:disabled { background: #90CAF9; }")
                                     .arg(kBlue));
    connect(importButton_, &QPushButton::clicked, this, &BulkProductImportScreen::importProducts);
    bodyLayout()->addWidget(importButton_);
    // Takes the room the list leaves once every row is imported, so the
    // cards above keep their height.
    bodyLayout()->addStretch();

    refresh();
}

void BulkProductImportScreen::pickFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select CSV File"), {},
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) readFile(path);
}

// Starts the read and returns at once; isReading stays true until one of the two callbacks runs.
// Path and name are captured by value because the call's arguments may be gone by then.
void BulkProductImportScreen::readFile(const QString& path) {
    reading_ = true;
    const QString name = QFileInfo(path).fileName();
    runAsync(
        this, [path] { return readPreview(path); },
        [this, name](product_import::ImportPreview preview) {
            reading_ = false;
            applyPreview(std::move(preview), name);
        },
        [this](const QString& error) {
            reading_ = false;
            showError(this, QStringLiteral("Error reading file: ") + error);
        });
}

// Replaces the screen's rows with a freshly read file. A refused file returns before anything is
// assigned, so the earlier rows, ticks, warnings and file name stay as they were.
void BulkProductImportScreen::applyPreview(product_import::ImportPreview preview, const QString& fileName) {
    if (preview.error) {
        showError(this, qs(*preview.error));
        return;
    }
    rows_ = std::move(preview.rows);
    warnings_.clear();
    for (const auto& w : preview.warnings) warnings_ << qs(w);
    fileName_ = fileName;
    imported_ = 0;
    // A new file makes the screen importable again after a finished import; nothing else clears
    // this flag.
    importDone_ = false;
    // Holds back the model's signals until the function ends, so clearing and filling do not reach
    // the view row by row. The reset after the loop is what makes the view see the new rows.
    const QSignalBlocker block(model_);
    model_->clear();
    for (const auto& row : rows_) {
        // Items are appended in the order of rows_, with none skipped, which is what lets
        // importProducts use a model row as an index into rows_.
        auto* item = new QStandardItem(qs(row.get("name")) + QLatin1Char('\n') + fittedLine(rowSubtitle(row), list_));
        item->setCheckable(true);
        item->setCheckState(Qt::Checked);
        item->setEditable(false);
        model_->appendRow(item);
    }
    list_->reset();
    refresh();
}

// Counts afresh from the model on each call, so no stored total can drift from the ticks.
int BulkProductImportScreen::tickedCount() const {
    int n = 0;
    for (int i = 0; i < model_->rowCount(); ++i) n += model_->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

// Callable from outside as well as from the tick box, so it checks for a running import itself and
// does not rely on the box being disabled.
void BulkProductImportScreen::toggleAll(bool on) {
    if (importing_) return;
    {
        // Without the block, ticking 500 unticked rows would run refresh 500 times, each counting
        // 500 items. The inner scope ends the block before the single refresh below.
        const QSignalBlocker block(model_);
        for (int i = 0; i < model_->rowCount(); ++i) model_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The view got no change signal for the new ticks, so it must be asked to repaint.
    list_->viewport()->update();
    refresh();
}

// Brings every changing part of the page in line with the current state. It changes no model item,
// so it cannot set itself off through itemChanged, and it may be called at any time once
// construction has made the widgets.
void BulkProductImportScreen::refresh() {
    const int rows = model_->rowCount();
    const int ticked = tickedCount();
    pickButton_->setText(QStringLiteral("⇪  ") + (fileName_.isEmpty() ? QStringLiteral("Select CSV File") : fileName_));
    pickButton_->setEnabled(!importing_);

    showWarnings(warningsBox_, warningTexts(warnings_));

    rowsBar_->setVisible(rows > 0);
    list_->setVisible(rows > 0);
    importButton_->setVisible(rows > 0);
    // Once a file has been accepted the prompt stays away even if no row was usable; the warnings
    // then tell the story.
    prompt_->setVisible(rows == 0 && fileName_.isEmpty());
    // The first test matters for an empty list, where 0 ticked equals 0 rows and the box would
    // otherwise show as ticked.
    selectAll_->setChecked(rows > 0 && ticked == rows);
    selectAll_->setEnabled(!importing_ && !importDone_);
    selectedText_->setText(QStringLiteral("%1 of %2 selected").arg(ticked).arg(rows));
    progressText_->setText(importing_ ? QStringLiteral("Importing %1...").arg(imported_) : QString());
    list_->setEnabled(!importing_ && !importDone_);
    importButton_->setEnabled(!importing_ && !importDone_);
    // Importing wins over done, and done over the idle text. With 12 rows ticked the button reads
    // "Import 12 Products", then for example "Importing... (3/12)", then the number that was
    // really imported.
    importButton_->setText(importing_    ? QStringLiteral("Importing... (%1/%2)").arg(imported_).arg(importTotal_)
                           : importDone_ ? QStringLiteral("✓  %1 Products Imported").arg(imported_)
                                         : QStringLiteral("☁  Import %1 Products").arg(ticked));
}

// Starts the import of the ticked rows. The guard keeps a second call from creating the same
// products again, both during a run and after it, until another file is loaded.
void BulkProductImportScreen::importProducts() {
    if (importing_ || importDone_) return;
    std::vector<product_import::ImportRow> ticked;
    for (int i = 0; i < model_->rowCount(); ++i)
        if (model_->item(i)->checkState() == Qt::Checked) ticked.push_back(rows_[static_cast<std::size_t>(i)]);
    if (ticked.empty()) {
        showError(this, QStringLiteral("No products selected for import"));
        return;
    }
    // The job's callback below captures this pointer and not the screen, so creating products does
    // not reach into the widgets.
    FirestoreService* fs = ctx_.firestore;
    if (!fs) {
        showError(this, QStringLiteral("Error: no database"));
        return;
    }
    importing_ = true;
    imported_ = 0;
    // Must be read before the vector is moved into the job.
    importTotal_ = static_cast<int>(ticked.size());
    refresh();
    auto* job = new ProductImportJob(std::move(ticked),
                                     [fs](const std::vector<ProductModel>& ps) { return fs->createProducts(ps); });
    const int total = importTotal_;
    // Naming the screen as receiver makes Qt drop the connection if the screen is destroyed first.
    // Both connections are made before start, so no early signal is lost.
    connect(job, &ProductImportJob::progress, this, [this](int n) {
        imported_ = n;
        refresh();
    });
    connect(job, &ProductImportJob::finished, this,
            [this, total](int n, const QStringList& failures) { finishImport(n, total, failures); });
    job->start();
}

// Takes the job's final counts and ends the importing state. The list is closed even when some
// rows failed, so those rows can be tried again only by loading a file.
void BulkProductImportScreen::finishImport(int imported, int ticked, const QStringList& failures) {
    importing_ = false;
    imported_ = imported;
    importDone_ = true;
    // Failures join the file's own warnings, so they remain readable in the warnings box behind
    // the dialog.
    warnings_ << failures;
    refresh();
    // Every list of products shows them now, not after its next refresh.
    if (ProductService* store = ctx_.products; store && imported > 0)
        runAsync(this, [store] { store->loadProducts(); }, [] {}, {}, AsyncOptions{false});
    // With 10 ticked, 8 imported and 2 failure texts this reads "8 of 10 products imported
    // successfully." followed by "2 failed."; the second number counts the texts and is not worked
    // out from the first two.
    QString message = QStringLiteral("%1 of %2 products imported successfully.").arg(imported).arg(ticked);
    if (!failures.isEmpty()) message += QStringLiteral("\n\n%1 failed.").arg(failures.size());
    auto* dialog = new AppDialog(this, QStringLiteral("importCompleteDialog"), QStringLiteral("Import Complete ✅"));
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("importCompleteText"));
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    QPushButton* done = dialog->addButton(QStringLiteral("doneButton"), QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith([this] { finishForm(ctx_, this, true); });
}

void BulkProductImportScreen::downloadTemplate() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Template CSV"),
                                                      QStringLiteral("product_import_template.csv"),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) writeTemplate(path);
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failure leaves an
// existing file at this path untouched. The chain stops at the first step that fails, a short
// write included.
void BulkProductImportScreen::writeTemplate(const QString& path) {
    const std::string text = product_import::templateText();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        showError(this, QStringLiteral("Error creating template: ") + file.errorString());
        return;
    }
    showSuccess(this, QStringLiteral("✅ Template saved to: ") + path);
}

}  // namespace tallyvo

#include "moc_bulk_product_import_screen.cpp"

/*
 * Builds the export page once in its constructor and then drives it from three pieces of state:
 * the chosen period, a flag that an export is running, and the job shared with the worker. A tap
 * on a card asks for a save path, then writeSet streams the set into that file on a worker, while
 * a timer on the UI thread reads the job's counters into the status card. Cancel, success and
 * failure all come back through finishExport, which returns the page to idle. Widget text and
 * visibility are derived in render, so a change of state has to be followed by a call to it.
 */
#include "screens/reports/data_export_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/reports/custom_report_builder_screen.h"
#include "screens/reports/data_export_sets.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "utils/formats.h"

namespace tallyvo {

// What the worker tells the status card while an export runs.
struct ExportJob {
    // There is no stage for writing: while the stage is still fetching, pollStatus tells reading
    // from writing by whether a record has been counted yet.
    enum Stage { fetching, ready };
    // Atomic because the worker stores it while the UI thread's timer reads it.
    std::atomic<int> stage{fetching};
    // Carries news both ways: the worker raises done and total, and the page sets stop to end the
    // reading.
    data_export::Progress progress;
};

namespace {

// Shared by the opening period and the "30 Days" preset, so both span the same 30 × 24 hours.
constexpr std::int64_t kThirtyDays = 30 * DateTime::kMicrosPerDay;
// Below this many records an export is over before a count could be read.
constexpr std::size_t kCountedRows = 5000;

// The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would draw
// the border around the labels inside the card too. The one arg call fills both %1 places.
QString cardStyle(const QString& name) {
    return QStringLiteral("QFrame#%1 { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"
                          "QFrame#%1:hover { border-color: #90CAF9; }")
        .arg(name);
}

// Paints the glyph in the full colour on a tint of it; an alpha of 26 out of 255 is about 10
// percent.
QLabel* iconBox(const QString& glyph, const QColor& colour, QWidget* parent) {
    auto* icon = new QLabel(glyph, parent);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(44, 44);
    icon->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); color: %4; border-radius: 10px; font-size: 22px;")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue())
                            .arg(colour.name()));
    return icon;
}

}  // namespace

DataExportScreen::DataExportScreen(AppContext& ctx, export_ui::ExportHooks hooks, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Export Data"), parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("dataExportScreen"));
    // The start is derived from this one clock reading, so the opening period is exactly thirty
    // days long.
    end_ = clock::now();
    start_ = end_.addMicros(-kThirtyDays);
    using reports_ui::label;

    // The period.
    auto* dateCard = reports_ui::card(QStringLiteral("exportDateCard"), body());
    auto* dateCol = new QVBoxLayout(dateCard);
    dateCol->setContentsMargins(14, 12, 14, 12);
    dateCol->setSpacing(8);
    dateCol->addWidget(label(QStringLiteral("🗓 Date Range"), {}, dateCard, QColor(0x21, 0x21, 0x21), true, 15));
    dateCol->addWidget(label(QStringLiteral("Applies to date-based exports"), {}, dateCard, reports_ui::kGreyText, false, 12));
    // Kept as a member because placeChips turns this row into a column on a narrow page.
    dateRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    dateRow_->setSpacing(8);
    startBox_ = export_ui::dateBox(QStringLiteral("exportStartDate"), dateCard);
    endBox_ = export_ui::dateBox(QStringLiteral("exportEndDate"), dateCard);
    auto* to = label(QStringLiteral("to"), QStringLiteral("exportDateTo"), dateCard, reports_ui::kGreyText);
    to->setAlignment(Qt::AlignCenter);
    dateRow_->addWidget(startBox_, 1);
    dateRow_->addWidget(to);
    dateRow_->addWidget(endBox_, 1);
    dateCol->addLayout(dateRow_);
    chipGrid_ = new QGridLayout;
    chipGrid_->setSpacing(6);
    const std::pair<const char*, const char*> presets[] = {{"Today", "presetToday"},
                                                           {"7 Days", "preset7Days"},
                                                           {"30 Days", "preset30Days"},
                                                           {"This Month", "presetThisMonth"},
                                                           {"This Year", "presetThisYear"}};
    // The chip's text is also the value applyPreset compares, so a caption changed here must be
    // changed there as well, or the chip does nothing.
    for (const auto& [text, name] : presets) {
        auto* chip = new QPushButton(QString::fromUtf8(text), dateCard);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #E3F2FD; color: #1565C0; border: 1px solid #90CAF9;"
                                           " border-radius: 14px; padding: 4px 12px; font-weight: normal; }"
                                           "QPushButton:hover { background: #BBDEFB; }"));
        connect(chip, &QPushButton::clicked, this, [this, t = QString::fromUtf8(text)] { applyPreset(t); });
        chips_.push_back(chip);
    }
    dateCol->addLayout(chipGrid_);
    // The pick arrives through a callback that may come after the page is gone, hence the
    // QPointer. The other end of the period is read when the day is picked, not when the picker
    // opens.
    connect(startBox_, &QPushButton::clicked, this, [this] {
        export_ui::pickDay(this, QStringLiteral("exportStartPicker"), QStringLiteral("Start Date"), start_,
                           [self = QPointer<DataExportScreen>(this)](const DateTime& d) {
                               if (self) self->setPeriod(d, self->end_);
                           });
    });
    connect(endBox_, &QPushButton::clicked, this, [this] {
        export_ui::pickDay(this, QStringLiteral("exportEndPicker"), QStringLiteral("End Date"), end_,
                           [self = QPointer<DataExportScreen>(this)](const DateTime& d) {
                               if (self) self->setPeriod(self->start_, d);
                           });
    });
    bodyLayout()->addWidget(dateCard);

    // The status of the running export.
    statusCard_ = reports_ui::card(QStringLiteral("exportStatusCard"), body(), QColor(0x90, 0xCA, 0xF9));
    auto* statusRow = new QHBoxLayout(statusCard_);
    statusRow->setContentsMargins(14, 10, 14, 10);
    statusRow->addWidget(new Spinner(theme::primary(), 20, statusCard_));
    // Starts empty, and render keeps the card hidden for as long as it is.
    statusText_ = label({}, QStringLiteral("exportStatusText"), statusCard_, QColor(0x15, 0x65, 0xC0), false, 13);
    statusRow->addWidget(statusText_, 1);
    statusCard_->hide();
    bodyLayout()->addWidget(statusCard_);

    // The custom report, then the sets by category.
    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("exportScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the width of the view, which the wrapped texts need since there is no
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("exportList"));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(8);

    auto* custom = new customer_ui::TapFrame([this] { openCustomReport(); }, host);
    custom->setObjectName(QStringLiteral("customReportTile"));
    custom->setStyleSheet(QStringLiteral("QFrame#customReportTile { background: #EDE7F6; border-radius: 10px;"
                                         " border: 1px solid #B39DDB; }"));
    auto* customRow = new QHBoxLayout(custom);
    customRow->setContentsMargins(12, 10, 12, 10);
    customRow->setSpacing(12);
    customRow->addWidget(iconBox(QStringLiteral("▦"), QColor(0x67, 0x3A, 0xB7), custom));
    auto* customText = new QVBoxLayout;
    customText->setSpacing(2);
    customText->addWidget(label(QStringLiteral("Custom Sales Report"), {}, custom, QColor(0x31, 0x1B, 0x92), true, 15));
    auto* customSub = label(QStringLiteral("Choose columns, filter by salesman, see commission & profit"), {}, custom,
                            reports_ui::kGreyText, false, 12);
    customSub->setWordWrap(true);
    customText->addWidget(customSub);
    customRow->addLayout(customText, 1);
    customRow->addWidget(label(QStringLiteral("›"), {}, custom, QColor(0x67, 0x3A, 0xB7), true, 22));
    column->addWidget(custom);

    const auto& options = data_export::exportOptions();
    // Cards are made category by category, yet render finds their labels by the position in
    // exportOptions(). The two orders agree only while the options of one category stand next to
    // each other in that list; an option placed apart from its category would shift the labels of
    // other cards.
    for (const std::string& category : data_export::exportCategories()) {
        auto* heading = label(q(category), {}, host, QColor(0x42, 0x42, 0x42), true, 14);
        heading->setContentsMargins(2, 8, 0, 0);
        column->addWidget(heading);
        for (const data_export::ExportOption& o : options) {
            if (category != o.category) continue;
            const QString key = QString::fromLatin1(o.key);
            const QString name = QStringLiteral("exportCard_") + key;
            auto* card = new customer_ui::TapFrame([this, k = std::string(o.key)] { exportData(k); }, host);
            card->setObjectName(name);
            card->setStyleSheet(cardStyle(name));
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(12);
            const QColor colour(QString::fromLatin1(o.colour));
            row->addWidget(iconBox(QString::fromUtf8(o.icon), colour, card), 0, Qt::AlignTop);
            auto* text = new QVBoxLayout;
            text->setSpacing(2);
            text->addWidget(label(QString::fromUtf8(o.title), {}, card, QColor(0x21, 0x21, 0x21), true, 14));
            auto* description = label(QString::fromUtf8(o.description), {}, card, reports_ui::kGreyText, false, 12);
            description->setWordWrap(true);
            text->addWidget(description);
            // Left empty here; render writes the period or the "All records" text, and does so
            // again whenever the period changes.
            auto* range = label({}, QStringLiteral("exportRange_") + key, card, QColor(0x61, 0x61, 0x61), false, 11);
            range->setWordWrap(true);
            text->addWidget(range);
            ranges_.push_back(range);
            row->addLayout(text, 1);
            auto* spinner = new Spinner(colour, 20, card);
            spinner->setObjectName(QStringLiteral("exportSpinner_") + key);
            spinner->hide();
            row->addWidget(spinner);
            spinners_.push_back(spinner);
            auto* download = label(QStringLiteral("⇩"), QStringLiteral("exportDownload_") + key, card, colour, true, 20);
            row->addWidget(download);
            downloads_.push_back(download);
            column->addWidget(card);
        }
    }
    // Takes up the spare height, so the cards stay packed at the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(host);
    bodyLayout()->addWidget(scroll, 1);

    // Only set up here: writeSet starts it and finishExport stops it, so nothing ticks while the
    // page is idle.
    poll_ = new QTimer(this);
    poll_->setInterval(150);
    connect(poll_, &QTimer::timeout, this, &DataExportScreen::pollStatus);
    // A page closed mid-export stops its worker, which then writes nothing.
    if (ctx_.navigator)
        connect(ctx_.navigator, &Navigator::stackChanged, this, [this] {
            if (job_ && Navigator::isRemoved(this)) job_->progress.stop = true;
        });
    placeChips();
    render();
}

// The worker holds its own share of the job, so the flag stays valid after the page is gone. The
// reading ends at the next record it counts.
DataExportScreen::~DataExportScreen() {
    if (job_) job_->progress.stop = true;
}

// Also empty while the save path is being chosen, because the first text is set in writeSet.
QString DataExportScreen::exportStatus() const { return exporting_ ? statusText_->text() : QString(); }

// Does not touch a running export, which works on the copy of the period that writeSet took.
void DataExportScreen::setPeriod(const DateTime& start, const DateTime& end) {
    start_ = start;
    end_ = end;
    render();
}

// The day counts roll back from the present moment, while the other presets start at a local
// midnight. On 10 March at 15:00, "7 Days" starts on 3 March at 15:00 and "This Month" on 1 March
// at 00:00. An unknown text leaves the period as it was.
void DataExportScreen::applyPreset(const QString& chip) {
    const DateTime now = clock::now();
    const DateTime midnight = DateTime::local(now.year(), now.month(), now.day());
    if (chip == QLatin1String("Today"))
        setPeriod(midnight, now);
    else if (chip == QLatin1String("7 Days"))
        setPeriod(now.addMicros(-7 * DateTime::kMicrosPerDay), now);
    else if (chip == QLatin1String("30 Days"))
        setPeriod(now.addMicros(-kThirtyDays), now);
    else if (chip == QLatin1String("This Month"))
        setPeriod(DateTime::local(now.year(), now.month(), 1), now);
    else if (chip == QLatin1String("This Year"))
        setPeriod(DateTime::local(now.year(), 1, 1), now);
}

// Hands over the period as it stands now, together with the same hooks; without a navigator the
// tap does nothing.
void DataExportScreen::openCustomReport() {
    if (!ctx_.navigator) return;
    ctx_.navigator->pushPage(new CustomReportBuilderScreen(ctx_, start_, end_, hooks_), true);
}

void DataExportScreen::render() {
    startBox_->setText(export_ui::dateBoxText(start_));
    endBox_->setText(export_ui::dateBoxText(end_));
    const auto& options = data_export::exportOptions();
    // One index serves the options and the three widget lists, which hold one entry per card.
    for (std::size_t i = 0; i < options.size(); ++i) {
        ranges_[i]->setText(options[i].usesDateRange ? export_ui::rangeText(start_, end_)
                                                     : QStringLiteral("📦 All records"));
        // Every card shows its spinner during an export, not just the tapped one, since none of
        // them can start another.
        spinners_[i]->setVisible(exporting_);
        downloads_[i]->setVisible(!exporting_);
    }
    // The text is still empty while the save dialog is open, so the card appears only once the
    // work has begun.
    statusCard_->setVisible(exporting_ && !statusText_->text().isEmpty());
}

void DataExportScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeChips();
}

// Five chips go in one row on a wide page; under 560 pixels they go three to a row, so the chip at
// index 3 lands in row 1, column 0.
void DataExportScreen::placeChips() {
    const bool narrow = width() < 560;
    dateRow_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int columns = narrow ? 3 : 5;
    // Resizing calls this again and again, and the grid is rebuilt only when the column count
    // changes. The initial count of 0 matches neither layout, so the first call always places the
    // chips.
    if (columns == chipColumns_) return;
    chipColumns_ = columns;
    // Takes the chips out of the grid without deleting them; they remain children of the date card
    // and are added again below.
    for (QPushButton* c : chips_) chipGrid_->removeWidget(c);
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chipGrid_->addWidget(chips_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

void DataExportScreen::pollStatus() {
    if (!job_) return;
    QString text;
    const std::size_t done = job_->progress.done.load();
    // Tested before the counters, because done keeps its last value after the file is written and
    // would otherwise still read as generating.
    if (job_->stage.load() == ExportJob::ready) {
        text = QStringLiteral("Ready to share!");
    } else if (done == 0) {
        text = QStringLiteral("Fetching data...");
    } else {
        text = QStringLiteral("Generating CSV...");
        // The set is counted by a separate query before it is read, so a record added in between
        // could push done past total; the min below keeps the text from showing more than the
        // whole. A total of 4999 shows no figures, 5000 does.
        const std::size_t total = job_->progress.total.load();
        if (total >= kCountedRows)
            text += QStringLiteral(" %1 of %2 records")
                        .arg(q(fmt::grouped(static_cast<double>(std::min(done, total)), 0)),
                             q(fmt::grouped(static_cast<double>(total), 0)));
    }
    statusText_->setText(text);
    render();
}

// Where the file goes is asked first; the set is then read and written a
// record at a time off this thread, so neither the dialog nor the window
// waits for a long period and no period is held in memory whole.
void DataExportScreen::exportData(const std::string& key) {
    if (exporting_) return;
    // Set before the save path is asked for, so a second tap is refused while that question is
    // still open.
    exporting_ = true;
    render();
    const QString subject = q(data_export::exportSubject(key));
    const QString fileName = q(data_export::exportFileName(key, clock::now()));
    export_ui::chooseSavePath(this, hooks_, subject, fileName,
                              [self = QPointer<DataExportScreen>(this), key](const QString& path) {
                                  // If the page has been closed meanwhile, no job exists yet, so
                                  // there is nothing to stop or to report.
                                  if (!self || Navigator::isRemoved(self)) return;
                                  if (path.isEmpty())
                                      self->finishExport();  // cancelled: nothing written, nothing said
                                  else
                                      self->writeSet(key, path);
                              });
}

void DataExportScreen::writeSet(const std::string& key, const QString& path) {
    // Fetched on the UI thread, so the worker's lambda needs no access to the page, which may be
    // destroyed while it runs.
    FirestoreService* service = ctx_.firestore;
    // Shared by the page and the worker, so the counters outlive whichever lets go first.
    auto job = std::make_shared<ExportJob>();
    job_ = job;
    // Shows "Fetching data..." at once instead of after the timer's first 150 ms.
    pollStatus();
    poll_->start();
    // A copy: dates changed during the export apply to the next one.
    const data_export::Period period{start_, end_};
    runAsync(
        this,
        [service, key, period, path, job]() -> std::size_t {
            if (!service) throw std::runtime_error("the database is not open");
            // However the export ends, what its read mapped and decoded is
            // handed back: the program returns to its size before it.
            struct Released {
                FirestoreService& service;
                ~Released() { data_export::releaseExportMemory(service); }
            } released{*service};
            // The callback receives put, which takes the text piece by piece, so rows go out as
            // they are read and are not gathered first.
            const std::size_t rows = export_ui::writeStreamed(path, [&](const auto& put) {
                std::size_t written = 0;
                return data_export::streamSet(
                    *service, key, period,
                    [&](const data_export::Row& row) {
                        // The separator goes before every row but the first, so three rows get two
                        // line breaks and the file has none at its end, as in csvText.
                        if (written++ > 0) put("\r\n");
                        put(data_export::rowText(row));
                    },
                    &job->progress);
            });
            // Reached only after writeStreamed has returned; a failed or stopped export throws
            // past it and never reads as ready.
            job->stage = ExportJob::ready;
            return rows;
        },
        [this, key](std::size_t rows) {
            pollStatus();
            // Headers count as rows, and streamSet puts a header only once it has something to
            // export, so zero means that nothing was found.
            if (rows == 0)
                showError(this, QStringLiteral("No data found for the selected period"));
            else
                showSuccess(this, q(key) + QStringLiteral(" exported successfully!"));
            finishExport();
        },
        [this](const QString& error) {
            showError(this, QStringLiteral("Error exporting: ") + error);
            finishExport();
        },
        AsyncOptions{.busy = false});
}

// The one way back to idle. The text is cleared so that the next export starts with a hidden
// status card, and the signal comes last so that its listeners already find isExporting() false.
void DataExportScreen::finishExport() {
    exporting_ = false;
    job_.reset();
    poll_->stop();
    statusText_->clear();
    render();
    emit exportFinished();
}

}  // namespace tallyvo

#include "moc_data_export_screen.cpp"

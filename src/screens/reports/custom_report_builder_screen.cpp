/*
 * Builds a form for a CSV sales report, with a period, an optional salesman and a set of columns,
 * and runs the export. The setters change plain state and then call render(), which copies that
 * state into the widgets; no widget holds state of its own that the export reads. An export copies
 * its inputs, reads and formats the sales in a background task, then asks for a path and writes
 * the file. The flag exporting_ spans all of that, and finishExport() ends it.
 */
#include "screens/reports/custom_report_builder_screen.h"

#include <algorithm>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/reports/reports_ui.h"
#include "screens/reports/salesman_range_report.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"

namespace tallyvo {

namespace {

// What the background task hands back. A default-made value means that no sale matched, so the
// task can return {} for that case. The text is held by a shared pointer, so passing it on to the
// save callback copies a pointer and not the whole file.
struct BuiltReport {
    bool empty = true;
    std::shared_ptr<const std::string> text;
};

QString upperGroup(const std::string& group) { return q(group).toUpper(); }

}  // namespace

// Builds all the widgets first, then calls render() and loadSalesmen(). That order matters:
// render() uses almost every widget pointer, and those pointers have no value until they are set
// here.
CustomReportBuilderScreen::CustomReportBuilderScreen(AppContext& ctx, const DateTime& startDate,
                                                     const DateTime& endDate, export_ui::ExportHooks hooks,
                                                     QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Custom Report Builder"), parent),
      hooks_(std::move(hooks)),
      start_(startDate),
      end_(endDate) {
    setObjectName(QStringLiteral("customReportBuilderScreen"));
    using reports_ui::label;
    auto* all = selectAll_ = appBar()->addIconAction(QStringLiteral("builderSelectAll"), QStringLiteral("☑ All"),
                                        QStringLiteral("Select all columns"), [this] { selectAll(); });
    all->setFixedWidth(72);
    auto* none = selectNone_ = appBar()->addIconAction(QStringLiteral("builderSelectNone"), QStringLiteral("☐ None"),
                                         QStringLiteral("Clear all columns"), [this] { selectNone(); });
    none->setFixedWidth(84);
    for (QToolButton* b : {all, none}) b->setStyleSheet(QStringLiteral("font-size: 14px; color: white;"));

    // The order of addWidget() counts: the busy page goes in first as index 0 and the form second
    // as index 1, the two numbers render() switches between.
    stack_ = new QStackedWidget(body());
    auto* busy = new QWidget(stack_);
    auto* busyCol = new QVBoxLayout(busy);
    auto* spinner = new Spinner(theme::primary(), 36, busy);
    spinner->setObjectName(QStringLiteral("builderLoading"));
    busyCol->addStretch(1);
    busyCol->addWidget(spinner, 0, Qt::AlignCenter);
    busyCol->addStretch(1);
    stack_->addWidget(busy);

    auto* page = new QWidget(stack_);
    auto* pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->setSpacing(10);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("builderScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(8);

    // Filters.
    auto* filters = reports_ui::card(QStringLiteral("builderFilters"), host);
    auto* filterCol = new QVBoxLayout(filters);
    filterCol->setContentsMargins(14, 12, 14, 12);
    filterCol->setSpacing(8);
    filterCol->addWidget(label(QStringLiteral("📋 Filters"), {}, filters, QColor(0x21, 0x21, 0x21), true, 15));
    // A plain QBoxLayout and not a QHBoxLayout member, because resizeEvent() turns its direction
    // when the window gets narrow.
    dateRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    dateRow_->setSpacing(8);
    startBox_ = export_ui::dateBox(QStringLiteral("builderStartDate"), filters);
    endBox_ = export_ui::dateBox(QStringLiteral("builderEndDate"), filters);
    auto* to = label(QStringLiteral("to"), {}, filters, reports_ui::kGreyText);
    to->setAlignment(Qt::AlignCenter);
    dateRow_->addWidget(startBox_, 1);
    dateRow_->addWidget(to);
    dateRow_->addWidget(endBox_, 1);
    filterCol->addLayout(dateRow_);
    connect(startBox_, &QPushButton::clicked, this, [this] {
        // The picker may answer after the screen is gone, so the callback holds a QPointer and
        // checks it. The other end of the period is read when the answer comes, not when the
        // picker opens.
        export_ui::pickDay(this, QStringLiteral("builderStartPicker"), QStringLiteral("Start Date"), start_,
                           [self = QPointer<CustomReportBuilderScreen>(this)](const DateTime& d) {
                               if (self) self->setPeriod(d, self->end_);
                           });
    });
    connect(endBox_, &QPushButton::clicked, this, [this] {
        export_ui::pickDay(this, QStringLiteral("builderEndPicker"), QStringLiteral("End Date"), end_,
                           [self = QPointer<CustomReportBuilderScreen>(this)](const DateTime& d) {
                               if (self) self->setPeriod(self->start_, d);
                           });
    });
    filterCol->addWidget(label(QStringLiteral("Filter by Salesman (optional)"), {}, filters, reports_ui::kGreyText,
                               false, 12));
    auto* salesmanRow = new QHBoxLayout;
    salesmanBox_ = new QComboBox(filters);
    salesmanBox_->setObjectName(QStringLiteral("builderSalesman"));
    salesmanRow->addWidget(salesmanBox_, 1);
    clearSalesman_ = new QToolButton(filters);
    clearSalesman_->setObjectName(QStringLiteral("builderClearSalesman"));
    clearSalesman_->setText(QStringLiteral("✕"));
    clearSalesman_->setToolTip(QStringLiteral("Clear"));
    salesmanRow->addWidget(clearSalesman_);
    filterCol->addLayout(salesmanRow);
    // The signal activated comes only from a choice by the user, so setCurrentIndex() in render()
    // does not lead back here. The index can be used on salesmen_ directly because render() adds
    // the names in that same order.
    connect(salesmanBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(salesmen_.size()))
            selectSalesman(salesmen_[static_cast<std::size_t>(index)]);
    });
    connect(clearSalesman_, &QToolButton::clicked, this, [this] { selectSalesman(std::nullopt); });
    commissionNote_ = label({}, QStringLiteral("builderCommissionNote"), filters, QColor(0xE6, 0x51, 0x00), false, 12);
    commissionNote_->setWordWrap(true);
    // setStyleSheet() replaces the whole sheet, so the new rules are appended to what label() has
    // already set.
    commissionNote_->setStyleSheet(commissionNote_->styleSheet() +
                                   QStringLiteral("background: #FFF8E1; border-radius: 6px; padding: 6px 8px;"));
    filterCol->addWidget(commissionNote_);
    column->addWidget(filters);

    // Columns.
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(label(QStringLiteral("📊 Select Columns"), {}, host, QColor(0x21, 0x21, 0x21), true, 15));
    selectRow->addStretch(1);
    inlineAll_ = new QPushButton(QStringLiteral("☑ All"), host);
    inlineAll_->setObjectName(QStringLiteral("builderSelectAllInline"));
    inlineNone_ = new QPushButton(QStringLiteral("☐ None"), host);
    inlineNone_->setObjectName(QStringLiteral("builderSelectNoneInline"));
    // This second pair starts hidden and is shown by resizeEvent() only on a narrow screen. Both
    // pairs call the same two methods.
    for (QPushButton* b : {inlineAll_, inlineNone_}) {
        b->setProperty("flat", true);
        b->setStyleSheet(QStringLiteral("padding: 2px 4px; min-width: 0px;"));
        b->hide();
        selectRow->addWidget(b);
    }
    connect(inlineAll_, &QPushButton::clicked, this, &CustomReportBuilderScreen::selectAll);
    connect(inlineNone_, &QPushButton::clicked, this, &CustomReportBuilderScreen::selectNone);
    badge_ = reports_ui::tag({}, QStringLiteral("builderSelectedBadge"), theme::primary(), host);
    selectRow->addWidget(badge_);
    column->addLayout(selectRow);
    // One heading and one card for each group, in the order groups() gives. Spaces are dropped
    // from the object name, so "Product Details" becomes builderGroup_ProductDetails.
    for (const std::string& group : custom_report::groups()) {
        column->addWidget(label(upperGroup(group), {}, host, QColor(0x61, 0x61, 0x61), true, 12));
        const QString cardName = QStringLiteral("builderGroup_") + q(group).remove(QLatin1Char(' '));
        auto* card = reports_ui::card(cardName, host);
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(12, 6, 12, 6);
        cardCol->setSpacing(2);
        for (const custom_report::ColumnDef& c : custom_report::columns()) {
            if (group != c.group) continue;
            auto* box = new QCheckBox(QString::fromUtf8(c.label), card);
            box->setObjectName(QStringLiteral("column_") + QString::fromLatin1(c.key));
            // The lambda keeps its own copy of the key. The same key files the box in boxes_,
            // which is how render() finds the tick to show for it.
            connect(box, &QCheckBox::toggled, this, [this, key = std::string(c.key)](bool on) { setColumn(key, on); });
            boxes_[c.key] = box;
            cardCol->addWidget(box);
            // The group name is compared as text, so it must stay the same as in the table of
            // columns. Each hint is kept in commissionHints_ for render() to hide once a salesman
            // is chosen.
            if (group == "Commission") {
                auto* hint = label(QStringLiteral("Select a salesman to enable"),
                                   QStringLiteral("columnHint_") + QString::fromLatin1(c.key), card,
                                   reports_ui::kGreyText, false, 11);
                hint->setContentsMargins(26, 0, 0, 4);
                cardCol->addWidget(hint);
                commissionHints_.push_back(hint);
            }
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    scroll->setWidget(host);
    pageCol->addWidget(scroll, 1);

    exportButton_ = new QPushButton(page);
    exportButton_->setObjectName(QStringLiteral("builderExport"));
    exportButton_->setMinimumHeight(44);
    connect(exportButton_, &QPushButton::clicked, this, &CustomReportBuilderScreen::exportReport);
    pageCol->addWidget(exportButton_);
    stack_->addWidget(page);
    bodyLayout()->addWidget(stack_, 1);
    // The first render() fills in the dates and the count. loadSalesmen() comes last, so whenever
    // its answer arrives there are widgets to draw it on.
    render();
    loadSalesmen();
}

// Lays the form out for the new width. A width of 559 counts as narrow, with the dates stacked;
// 560 puts them side by side. Exactly one of the two pairs of All and None buttons is visible
// after this.
void CustomReportBuilderScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool narrow = width() < 560;
    dateRow_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Narrow, "All" and "None" move beside the column count so the title
    // shows whole.
    selectAll_->setVisible(!narrow);
    selectNone_->setVisible(!narrow);
    inlineAll_->setVisible(narrow);
    inlineNone_->setVisible(narrow);
}

// Shows the busy page while the salesmen are read. Success and failure both clear the flag, draw
// the form and emit salesmenLoaded, so the signal says that loading has ended, not that it worked.
void CustomReportBuilderScreen::loadSalesmen() {
    loadingSalesmen_ = true;
    render();
    readReportSalesmen(
        this, ctx_.firestore,
        [this](std::vector<UserModel> list) {
            salesmen_ = std::move(list);
            loadingSalesmen_ = false;
            render();
            emit salesmenLoaded();
        },
        [this](const QString&) {
            // The filter then offers no one; the report still works for all.
            loadingSalesmen_ = false;
            render();
            emit salesmenLoaded();
        });
}

// Changing the period reads no sales; the dates are used when an export starts.
void CustomReportBuilderScreen::setPeriod(const DateTime& start, const DateTime& end) {
    start_ = start;
    end_ = end;
    render();
}

// Sets or clears the filter, then lets the choice of columns follow it before drawing. The
// argument must not be salesman_ itself, since reset() would empty it before it is read.
void CustomReportBuilderScreen::selectSalesman(const std::optional<UserModel>& salesman) {
    // A user is copied, never assigned.
    salesman_.reset();
    if (salesman) salesman_.emplace(*salesman);
    choice_.salesmanChanged(salesman.has_value());
    render();
}

// Called by the check boxes and open to other callers. A value that is already set changes nothing
// and draws nothing.
void CustomReportBuilderScreen::setColumn(const std::string& key, bool on) {
    if (choice_.isOn(key) == on) return;
    choice_.set(key, on);
    render();
}

void CustomReportBuilderScreen::selectAll() {
    choice_.selectAll();
    render();
}

void CustomReportBuilderScreen::selectNone() {
    choice_.selectNone();
    render();
}

// Brings all widgets in line with the state. Each method that changes the state calls it
// afterwards, so a new field that shows on screen needs its update here and nowhere else.
void CustomReportBuilderScreen::render() {
    stack_->setCurrentIndex(loadingSalesmen_ ? 0 : 1);
    startBox_->setText(export_ui::dateBoxText(start_));
    endBox_->setText(export_ui::dateBoxText(end_));
    {
        // Refilling the box and moving its index would emit index signals that no user caused, so
        // they are held back until the end of this block.
        const QSignalBlocker block(salesmanBox_);
        // The list is loaded once, so a differing count is enough to tell that the names are not
        // in the box yet. Later calls skip the refill.
        if (salesmanBox_->count() != static_cast<int>(salesmen_.size())) {
            salesmanBox_->clear();
            for (const UserModel& u : salesmen_) salesmanBox_->addItem(q(u.name));
        }
        // The salesman is matched by id, since two may share a name. With no match the index stays
        // -1, which shows no name; it has to be set even then, because Qt selects the first item
        // added to an empty box.
        int index = -1;
        for (std::size_t i = 0; salesman_ && i < salesmen_.size(); ++i)
            if (salesmen_[i].id == salesman_->id) index = static_cast<int>(i);
        salesmanBox_->setCurrentIndex(index);
    }
    clearSalesman_->setVisible(salesman_.has_value());
    commissionNote_->setVisible(salesman_.has_value());
    if (salesman_) commissionNote_->setText(QStringLiteral("ⓘ Commission columns auto-enabled for ") + q(salesman_->name));
    for (QLabel* hint : commissionHints_) hint->setVisible(!salesman_);
    for (const auto& [key, box] : boxes_) {
        // Without the blocker each changed tick would emit toggled and call setColumn(), which
        // would find the choice already equal and return.
        const QSignalBlocker block(box);
        box->setChecked(choice_.isOn(key));
    }
    const int count = choice_.selectedCount();
    badge_->setText(QString::number(count) + QStringLiteral(" selected"));
    // The button is off for the whole export, and exportReport() checks the same flag for callers
    // that do not come through the button.
    exportButton_->setEnabled(!exporting_);
    exportButton_->setText(exporting_ ? QStringLiteral("Exporting...")
                                      : QStringLiteral("⇩ Export Report (%1 columns)").arg(count));
}

// Runs one export from the current state. An export already running makes this do nothing, and an
// empty choice of columns shows an error; neither emits exportFinished. Once exporting_ is set,
// each path that still has a screen must reach finishExport(), or the button would stay off.
void CustomReportBuilderScreen::exportReport() {
    if (exporting_) return;
    if (choice_.selectedCount() == 0) {
        showError(this, QStringLiteral("Please select at least one column"));
        return;
    }
    exporting_ = true;
    render();
    // The task gets copies of all it needs and never touches the screen. Changes the user makes to
    // the form in the meantime do not reach the running export.
    FirestoreService* service = ctx_.firestore;
    const data_export::Period period{start_, end_};
    const std::optional<std::string> salesmanId =
        salesman_ ? std::optional<std::string>(salesman_->id) : std::nullopt;
    const std::vector<std::string> keys = choice_.selectedKeys();
    runAsync(
        this,
        [service, period, salesmanId, keys]() -> BuiltReport {
            // The period's sales from the database: the device keeps only its
            // user's recent share.
            if (!service) throw std::runtime_error("the database is not open");
            // The query asks for the period and salesman, and filterSales() then applies the same
            // two conditions to the answer, so what goes into the file is decided by
            // Period::holds() and the salesman's id.
            SalesQuery asked;
            asked.salesmanId = salesmanId;
            asked.startDate = period.start;
            asked.endDate = period.last();
            std::vector<SalesModel> sales = custom_report::filterSales(service->getSales(asked), period, salesmanId);
            // Rows are ordered by sale id, compared as text, which need not be the order of the
            // dates. It makes the order independent of how the database returned the sales.
            std::sort(sales.begin(), sales.end(), [](const SalesModel& a, const SalesModel& b) { return a.id < b.id; });
            // Stops before the products and commissions are read; the default value tells the next
            // step that there is nothing to save.
            if (sales.empty()) return {};
            // All products are read for their purchase prices, so this is done only when a cost or
            // profit column is selected. Otherwise an empty table is passed on and not looked at.
            const custom_report::CostTable costs =
                custom_report::needsCosts(keys) ? custom_report::costTable(service->getProducts())
                                                : custom_report::CostTable{};
            // A commission's state is kept on its own record, not on the sale.
            custom_report::CommissionStates states;
            if (custom_report::needsCommissionStates(keys)) {
                if (!service) throw std::runtime_error("the database is not open");
                states = custom_report::commissionStates(
                    service->getCommissionsBetween(period.start, period.last(), salesmanId));
            }
            return {false, std::make_shared<const std::string>(
                               data_export::csvText(custom_report::rows(sales, keys, costs, states)))};
        },
        [this](BuiltReport built) {
            // An empty result is a warning and not an error: no path is asked for and no file is
            // written, but the export still has to be ended.
            if (built.empty) {
                showWarning(this, QStringLiteral("No sales found for the selected filters"));
                finishExport();
                return;
            }
            // The export is still running while the user picks a path, so a second one cannot
            // start behind the dialog.
            export_ui::chooseSavePath(
                this, hooks_, q(custom_report::subject()), q(custom_report::fileName(clock::now())),
                [self = QPointer<CustomReportBuilderScreen>(this), text = built.text](const QString& path) {
                    // If the screen is gone or has been removed, nothing is written and there is
                    // no state left to reset. An empty path skips the writing without a message
                    // and goes on to finishExport().
                    if (!self || Navigator::isRemoved(self)) return;
                    if (!path.isEmpty()) {
                        // An empty text from writeWhole() means that it succeeded; otherwise it is
                        // the reason to show.
                        const QString error = export_ui::writeWhole(path, *text);
                        if (error.isEmpty())
                            showSuccess(self, QStringLiteral("Custom report exported!"));
                        else
                            showError(self, QStringLiteral("Error: ") + error);
                    }
                    self->finishExport();
                });
        },
        [this](const QString& error) {
            showError(this, QStringLiteral("Error: ") + error);
            finishExport();
        },
        AsyncOptions{.busy = false});
}

// Clears the flag before drawing, so the button comes back, and emits last, so a listener finds
// isExporting() already false and may start another export.
void CustomReportBuilderScreen::finishExport() {
    exporting_ = false;
    render();
    emit exportFinished();
}

}  // namespace tallyvo

#include "moc_custom_report_builder_screen.cpp"

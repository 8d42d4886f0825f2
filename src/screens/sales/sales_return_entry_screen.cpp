/*
 * A form that records the return of items from an earlier sale. It loads the newest sales, lets
 * the user pick one in a search dialog, then reads that sale's earlier returns, which bound the
 * quantities. What the user enters gathers in choice_, whose quantities run parallel to the sale's
 * lines; selectSale() resets them, step() changes them and refresh() redraws rows, summary and
 * buttons from them. saveReturn() turns the choice into a record and stores it. Reads and the save
 * go through runAsync(), and their callbacks update the screen's state.
 */
#include "components/qt_text.h"
#include "screens/sales/sales_return_entry_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/search_picker.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sale_search.h"
#include "services/sales_by_page.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/record_id.h"

namespace tallyvo {

namespace {

// The newest sales the picker opens with and searches at once as typed;
// older ones are searched where they are stored.
constexpr int kNewestSales = 100;
constexpr int kFoundSales = 100;
// Each keystroke restarts this pause, so a text typed without longer gaps leads to one stored
// search instead of one per letter.
constexpr int kSearchPauseMs = 200;


// One radio button: `code` is the value stored in choice_ and the end of the button's object name,
// `label` is its text, and `line` is a grey explanation below it. An empty `line` adds no label,
// but it must not be null, since its first character is read.
struct Code {
    const char* code;
    const char* label;
    const char* line;
};
constexpr Code kReasons[] = {{"damaged", "Damaged Product", ""},
                             {"wrong_item", "Wrong Item Delivered", ""},
                             {"quality", "Quality Issue", ""},
                             {"expired", "Expired Product", ""},
                             {"other", "Other", ""}};
// methodSummary() compares against these codes as text, so a code changed here has to be changed
// there too.
constexpr Code kMethods[] = {{"adjust_balance", "Adjust Customer Balance", "Reduces customer outstanding balance"},
                             {"cash", "Cash Refund", "Cash returned to customer"},
                             {"replacement", "Product Replacement", "Product replaced with another"}};

// Only the first two codes are tested; every other value gets the replacement wording. The total
// appears in the balance and cash texts alone.
QString methodSummary(const std::string& method, double total) {
    if (method == "adjust_balance") return QStringLiteral("Customer balance will be reduced by ") + money(total);
    if (method == "cash") return QStringLiteral("Cash refund of ") + money(total);
    return QStringLiteral("Product replacement — no balance change");
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; margin-top: 8px;"));
    return l;
}

}  // namespace

SalesReturnEntryScreen::SalesReturnEntryScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("New Sales Return"), parent) {
    setObjectName(QStringLiteral("salesReturnEntryScreen"));
    UnsavedInput::watch(this);
    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);

    // The busy page has to be added before the form: setBusy() switches by index, with 0 for busy
    // and 1 for the form.
    auto* busy = makeBusyPage(stack_, QStringLiteral("Processing return..."));
    // The label is looked up by its object name, and setBusy() uses the pointer without a check,
    // so the busy page must contain a label called "busyText".
    busyText_ = busy->findChild<QLabel*>(QStringLiteral("busyText"));
    stack_->addWidget(busy);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* f = new QVBoxLayout(form);
    scroll->setWidget(form);
    stack_->addWidget(scroll);

    // 1. The sale.
    f->addWidget(sectionTitle(QStringLiteral("1. Select Original Sale"), form));
    auto* selectorRow = new QHBoxLayout;
    selector_ = new QPushButton(form);
    selector_->setObjectName(QStringLiteral("saleSelector"));
    selector_->setProperty("flat", true);
    selector_->setStyleSheet(QStringLiteral("text-align: left; border: 1px solid #BDBDBD; border-radius: 4px; "
                                            "padding: 10px;"));
    connect(selector_, &QPushButton::clicked, this, [this] { showSaleSearchDialog(); });
    clear_ = new QToolButton(form);
    clear_->setObjectName(QStringLiteral("clearSaleButton"));
    clear_->setText(QStringLiteral("✕"));
    clear_->setToolTip(QStringLiteral("Clear"));
    connect(clear_, &QToolButton::clicked, this, [this] { selectSale(std::nullopt); });
    selectorRow->addWidget(selector_, 1);
    selectorRow->addWidget(clear_);
    f->addLayout(selectorRow);
    saleInfo_ = new QLabel(form);
    saleInfo_->setObjectName(QStringLiteral("saleInfo"));
    saleInfo_->setTextFormat(Qt::PlainText);
    saleInfo_->setStyleSheet(QStringLiteral("background: #E3F2FD; border-radius: 6px; padding: 8px;"));
    f->addWidget(saleInfo_);

    // Holds the lines, reason, refund method and notes, so that selectSale() can show or hide them
    // in one call. The summary and the process button sit outside it and stay visible without a
    // sale.
    chosenSections_ = new QWidget(form);
    auto* c = new QVBoxLayout(chosenSections_);
    c->setContentsMargins(0, 0, 0, 0);
    f->addWidget(chosenSections_);

    // 2. The lines.
    c->addWidget(sectionTitle(QStringLiteral("2. Select Items to Return"), chosenSections_));
    auto* linesHost = new QWidget(chosenSections_);
    lines_ = new QVBoxLayout(linesHost);
    lines_->setContentsMargins(0, 0, 0, 0);
    c->addWidget(linesHost);

    // 3. and 4. Reason and refund method.
    auto radios = [&](const QString& title, const Code* codes, std::size_t n, const char* prefix,
                      std::string* target) {
        c->addWidget(sectionTitle(title, chosenSections_));
        auto* group = new QButtonGroup(chosenSections_);
        for (std::size_t i = 0; i < n; ++i) {
            auto* b = new QRadioButton(QString::fromUtf8(codes[i].label), chosenSections_);
            b->setObjectName(QString::fromLatin1(prefix) + QString::fromLatin1(codes[i].code));
            // The button that starts checked is the one whose code choice_ already holds, so the
            // defaults live in choice_ and not here.
            b->setChecked(*target == codes[i].code);
            group->addButton(b, static_cast<int>(i));
            c->addWidget(b);
            if (*codes[i].line) {
                auto* line = new QLabel(QString::fromUtf8(codes[i].line), chosenSections_);
                line->setStyleSheet(QStringLiteral("color: #757575; margin-left: 24px;"));
                c->addWidget(line);
            }
        }
        // The inner lambda copies both pointers because the builder's own parameters are gone by
        // the time of a click. They stay valid: `codes` points to a constant table and `target`
        // into choice_. The button's id is its index in the table, so id 1 in the refund group
        // stores "cash".
        connect(group, &QButtonGroup::idClicked, this, [this, codes, target](int id) {
            *target = codes[id].code;
            refresh();
        });
        return group;
    };
    reasons_ = radios(QStringLiteral("3. Return Reason"), kReasons, std::size(kReasons), "reason_", &choice_.reason);
    methods_ = radios(QStringLiteral("4. Refund Method"), kMethods, std::size(kMethods), "refund_",
                      &choice_.refundMethod);

    c->addWidget(sectionTitle(QStringLiteral("Notes (Optional)"), chosenSections_));
    notes_ = new QPlainTextEdit(chosenSections_);
    notes_->setObjectName(QStringLiteral("returnNotes"));
    notes_->setPlaceholderText(QStringLiteral("Add any notes about this return..."));
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    // Notes affect neither the total nor any button, so they are stored without a refresh().
    connect(notes_, &QPlainTextEdit::textChanged, this,
            [this] { choice_.notes = notes_->toPlainText().toStdString(); });
    c->addWidget(notes_);

    // The summary, shown also before anything is chosen.
    auto* summary = new QFrame(form);
    summary->setObjectName(QStringLiteral("returnSummary"));
    // The selector names this one frame; a bare background rule would also reach the labels inside
    // it.
    summary->setStyleSheet(QStringLiteral("QFrame#returnSummary { background: #FFEBEE; border-radius: 8px; }"));
    auto* s = new QVBoxLayout(summary);
    auto* heading = new QLabel(QStringLiteral("Return Summary"), summary);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    s->addWidget(heading);
    auto* summaryHost = new QWidget(summary);
    summaryLines_ = new QVBoxLayout(summaryHost);
    summaryLines_->setContentsMargins(0, 0, 0, 0);
    s->addWidget(summaryHost);
    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel(QStringLiteral("TOTAL RETURN"), summary);
    totalLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    total_ = new QLabel(summary);
    total_->setObjectName(QStringLiteral("returnTotal"));
    total_->setStyleSheet(QStringLiteral("font-weight: bold; color: #D32F2F;"));
    totalRow->addWidget(totalLabel);
    totalRow->addStretch(1);
    totalRow->addWidget(total_);
    s->addLayout(totalRow);
    methodLine_ = new QLabel(summary);
    methodLine_->setObjectName(QStringLiteral("refundSummary"));
    s->addWidget(methodLine_);
    s->addWidget(new QLabel(QStringLiteral("Stock will be restored for returned items"), summary));
    f->addWidget(summary);

    process_ = new QPushButton(QStringLiteral("Process Return"), form);
    process_->setObjectName(QStringLiteral("processReturnButton"));
    setEnterButton(this, process_);
    process_->setMinimumHeight(44);
    connect(process_, &QPushButton::clicked, this, [this] { saveReturn(); });
    f->addWidget(process_);
    f->addStretch(1);

    // These two come last because they lead to setBusy(), rebuildLines() and refresh(), which use
    // the widgets created above, down to the process button.
    selectSale(std::nullopt);
    loadSales();
}

// Sets both flags together and derives the page from them, so a caller states the whole condition
// each time. The text shows only while saving; a plain load leaves it hidden. Once neither runs,
// the form is back and focus goes to its first field.
void SalesReturnEntryScreen::setBusy(bool loading, bool saving) {
    loading_ = loading;
    saving_ = saving;
    busyText_->setVisible(saving);
    stack_->setCurrentIndex(loading || saving ? 0 : 1);
    if (!loading && !saving) focusFirstField(this);
}

void SalesReturnEntryScreen::loadSales() {
    setBusy(true, false);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            // Thrown inside the work, so that a missing database ends in the error callback like a
            // failed read, which leaves the busy page and emits loaded().
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return getSalesPage(*fs, SalesQuery{}, std::nullopt, std::nullopt, kNewestSales).sales;
        },
        [this](std::vector<SalesModel> sales) {
            sales_ = std::move(sales);
            setBusy(false, false);
            emit loaded();
        },
        [this](const QString& e) {
            setBusy(false, false);
            // The form stays usable after a failed load: sales_ is simply left as it was, and the
            // dialog's stored search can still be tried.
            showError(this, QStringLiteral("Error loading sales: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

// Returns of the chosen sale only, and none when no sale is chosen. The result is also empty while
// the read is still running, so code that lets a quantity grow has to ask returnsKnown() as well.
std::vector<SalesReturnModel> SalesReturnEntryScreen::earlierReturns() const {
    std::vector<SalesReturnModel> out;
    if (!sale_) return out;
    for (const auto& r : returns_)
        if (r.originalSaleId == sale_->id) out.push_back(r);
    return out;
}

// An empty returns_ can mean "none exist" or "not read yet". returnsOf_ tells them apart, because
// it gets the sale's id only when the read has succeeded.
bool SalesReturnEntryScreen::returnsKnown() const { return sale_ && returnsOf_ == sale_->id; }

void SalesReturnEntryScreen::loadReturnsOf(const std::string& saleId) {
    FirestoreService* fs = ctx_.firestore;
    // Without a database returnsOf_ stays empty, so returnsKnown() is false and the plus buttons
    // remain disabled. A failed read ends the same way, and picking the sale again starts a new
    // one.
    if (fs == nullptr) return;
    runAsync(
        this, [fs, saleId] { return returnsOfSale(*fs, saleId); },
        [this, saleId](std::vector<SalesReturnModel> returns) {
            // The choice may have changed during the read. If sale A is picked and then B, A's
            // answer arriving late is dropped here, and B's quantities are not limited by A's
            // returns.
            if (!sale_ || sale_->id != saleId) return;
            returns_ = std::move(returns);
            returnsOf_ = saleId;
            refresh();
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error loading sales: ") + e); },
        AsyncOptions{.busy = false});
}

// Stored results count only for exactly the text they were searched with. After a search for
// "ram", typing "rama" falls back to filtering the newest sales until its own search is done.
std::vector<SalesModel> SalesReturnEntryScreen::shownFor(const QString& text) const {
    if (!text.isEmpty() && text == searched_) return found_;
    // At once from the newest; the stored search follows a pause in typing.
    return return_rules::searchSales(sales_, text.toStdString());
}

void SalesReturnEntryScreen::searchStored(SearchPicker* picker, const QString& text) {
    if (text.isEmpty() || text == searched_) return;
    FirestoreService* fs = ctx_.firestore;
    if (fs == nullptr) return;
    LocalStorageService* local = ctx_.localStorage;
    // The work gets a copy of the customers, so it doesn't touch the screen's members. If none are
    // kept yet, it reads them itself, from the device when local storage exists and otherwise from
    // the database, and returns them with the sales.
    auto customers = customers_;
    // The dialog can be closed and destroyed while the search runs; the guarded pointer then turns
    // null, where a plain one would dangle.
    QPointer<SearchPicker> shown(picker);
    runAsync(
        this,
        [fs, local, customers, typed = text.toStdString()]() mutable {
            // The customers the device keeps name the sales to look for.
            if (!customers) customers = local ? local->getAllCustomers() : fs->getCustomers();
            return std::make_pair(*customers, findSales(*fs, typed, *customers, kFoundSales));
        },
        [this, shown, text](std::pair<std::vector<CustomerModel>, std::vector<SalesModel>> result) {
            // Kept for the following searches, which then skip reading the customers. If another
            // search has filled them meanwhile, those stay.
            if (!customers_) customers_ = std::move(result.first);
            searched_ = text;
            found_ = std::move(result.second);
            // The list is refilled only if the field still holds the searched text. searched_ and
            // found_ are set first, since shownFor() picks the stored results by them.
            if (shown && shown->searchField()->text() == text) shown->refill();
            emit searchShown();
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error loading sales: ") + e); },
        AsyncOptions{.busy = false});
}

void SalesReturnEntryScreen::showSaleSearchDialog() {
    SearchPickerSetup setup{.name = QStringLiteral("saleSearchDialog"),
                            .title = QStringLiteral("Select Sale"),
                            .searchName = QStringLiteral("saleSearchField"),
                            .placeholder = QStringLiteral("Search by invoice # or customer..."),
                            .listName = QStringLiteral("saleSearchList"),
                            .cancelName = {}};
    SearchPicker* picker = makeRecordPicker<SalesModel>(
        this, setup, [this](const QString& text) { return shownFor(text); },
        [](QListWidget* list, const SalesModel& s) {
            auto* item = new QListWidgetItem(list);
            item->setText(q(s.invoiceNumber) + QStringLiteral("\n") + withNepali(s.customerName, s.customerNameNepali) +
                          QStringLiteral(" • ") + q(fmt::ddMM(s.saleDate)) + QStringLiteral(" • ") +
                          money(s.totalAmount) + QStringLiteral("    ") + QString::number(s.lineItems.size()) +
                          QStringLiteral(" items"));
        },
        [this](const SalesModel& sale) { selectSale(sale); });
    // The timer belongs to the picker and goes with it, so no search starts after the dialog is
    // destroyed.
    auto* pause = new QTimer(picker);
    pause->setSingleShot(true);
    pause->setInterval(kSearchPauseMs);
    // Starting a running single-shot timer restarts it, which is what makes it wait for a pause.
    // The overload without an argument is named because start() also exists with an interval.
    connect(picker->searchField(), &QLineEdit::textChanged, pause, qOverload<>(&QTimer::start));
    connect(pause, &QTimer::timeout, picker,
            [this, picker] { searchStored(picker, picker->searchField()->text()); });
    picker->openWith({});
}

// The one place where the sale changes, also used with nullopt to clear it. The sale, its returns
// and the quantities are set before rebuildLines(), which reads them and ends in refresh().
void SalesReturnEntryScreen::selectSale(const std::optional<SalesModel>& sale) {
    sale_ = sale;
    // Returns already read for this sale are kept: clearing the choice leaves them alone, so
    // picking the same sale again needs no second read. For another sale they are emptied first,
    // which blocks increases until the new ones arrive.
    if (sale && returnsOf_ != sale->id) {
        returns_.clear();
        returnsOf_.clear();
        loadReturnsOf(sale->id);
    }
    // One zero for each line, so a sale of three lines gives {0, 0, 0}. step() and refresh() use a
    // line's index here, so the sizes must match. Picking the same sale again also resets what was
    // entered.
    choice_.quantities.assign(sale ? sale->lineItems.size() : 0, 0);
    if (sale) {
        selector_->setText(q(sale->invoiceNumber) + QStringLiteral(" - ") +
                           withNepali(sale->customerName, sale->customerNameNepali));
        saleInfo_->setText(QStringLiteral("Invoice: ") + q(sale->invoiceNumber) + QStringLiteral("\nCustomer: ") +
                           withNepali(sale->customerName, sale->customerNameNepali) + QStringLiteral("\nDate: ") +
                           q(NepaliDateHelper::formatDate(sale->saleDate)) + QStringLiteral("\nAmount: ") +
                           money(sale->totalAmount) + QStringLiteral("\nSalesman: ") + q(sale->salesmanName));
    } else {
        selector_->setText(QStringLiteral("Tap to search and select a sale..."));
    }
    clear_->setVisible(sale.has_value());
    saleInfo_->setVisible(sale.has_value());
    chosenSections_->setVisible(sale.has_value());
    rebuildLines();
}

// Makes one row per line of the sale, in the same order, since refresh() takes a row's position as
// its line index. Clicks on plus and minus don't come through here: they only refresh the rows, so
// a button is not destroyed during its own click.
void SalesReturnEntryScreen::rebuildLines() {
    while (QLayoutItem* item = lines_->takeAt(0)) {
        // takeAt() hands over only the layout item; the widget it refers to remains a child of the
        // host and has to be deleted separately.
        delete item->widget();
        delete item;
    }
    if (!sale_) {
        // Still needed without a sale, to empty the summary, reset the total and disable the
        // process button.
        refresh();
        return;
    }
    for (std::size_t i = 0; i < sale_->lineItems.size(); ++i) {
        const auto& l = sale_->lineItems[i];
        auto* row = new QFrame;
        // refresh() finds the row's buttons and labels by the object names given below and uses
        // them without a check, so a name has to change in both places. The row's own name is also
        // the selector of its style.
        row->setObjectName(QStringLiteral("returnLine"));
        auto* column = new QVBoxLayout(row);
        column->addWidget(new QLabel(withNepali(l.productName, l.productNameNepali), row));
        column->addWidget(new QLabel(money(l.unitPrice) + QStringLiteral(" × ") + q(fmt::quantityIn(l.quantity, l.sellingUnit)), row));
        auto* controls = new QHBoxLayout;
        controls->addWidget(new QLabel(QStringLiteral("Return Qty: "), row));
        auto* minus = new QToolButton(row);
        minus->setObjectName(QStringLiteral("minusButton"));
        minus->setText(QStringLiteral("−"));
        auto* qty = new QLabel(row);
        qty->setObjectName(QStringLiteral("returnQty"));
        qty->setMinimumWidth(24);
        qty->setAlignment(Qt::AlignCenter);
        auto* plus = new QToolButton(row);
        plus->setObjectName(QStringLiteral("plusButton"));
        plus->setText(QStringLiteral("+"));
        auto* amount = new QLabel(row);
        amount->setObjectName(QStringLiteral("lineReturnAmount"));
        controls->addWidget(minus);
        controls->addWidget(qty);
        controls->addWidget(plus);
        controls->addWidget(new QLabel(QStringLiteral(" / ") + q(fmt::quantityIn(l.quantity, l.sellingUnit)), row));
        controls->addStretch(1);
        controls->addWidget(amount);
        column->addLayout(controls);
        // The index is captured by value, as the loop variable is gone when the button is clicked.
        // It stays right because a new choice of sale replaces the rows.
        connect(minus, &QToolButton::clicked, this, [this, i] { step(i, -1); });
        connect(plus, &QToolButton::clicked, this, [this, i] { step(i, +1); });
        lines_->addWidget(row);
    }
    // The lines' buttons come after the sale, as they are shown.
    QWidget* last = clear_;
    // Each row is chained behind the one before it, starting from the clear button, so the tab
    // order follows the rows from top to bottom.
    for (int k = 0; k < lines_->count(); ++k) last = tabAfter(last, lines_->itemAt(k)->widget());
    refresh();
}

// Changes one line's quantity by one, within its limits; only the sign of `delta` matters. An
// index beyond the quantities is ignored.
void SalesReturnEntryScreen::step(std::size_t line, int delta) {
    if (!sale_ || line >= choice_.quantities.size()) return;
    // Worked out anew at each click, because the limits depend on the earlier returns and on the
    // quantities chosen so far.
    const auto limits = return_rules::lineLimits(*sale_, earlierReturns(), choice_.quantities);
    auto& qty = choice_.quantities[line];
    // An increase needs the earlier returns to be known, as the limit would otherwise be reckoned
    // without them. A decrease doesn't wait for them.
    if (delta > 0 && returnsKnown() && return_rules::canIncrease(qty, limits[line])) ++qty;
    if (delta < 0 && return_rules::canDecrease(qty)) --qty;
    refresh();
}

// Redraws everything that depends on choice_ and on the earlier returns. It changes neither, so it
// can be called after any change, as the radio buttons, step() and the arrival of the returns do.
void SalesReturnEntryScreen::refresh() {
    const SalesModel none;
    // An empty sale stands in when none is chosen, so the code below needs no separate case: it
    // has no lines, and rebuildLines() has already removed the rows.
    const SalesModel& sale = sale_ ? *sale_ : none;
    const auto limits = return_rules::lineLimits(sale, earlierReturns(), choice_.quantities);
    bool any = false;
    for (int i = 0; i < lines_->count(); ++i) {
        auto* row = lines_->itemAt(i)->widget();
        const auto index = static_cast<std::size_t>(i);
        const std::int64_t qty = choice_.quantities[index];
        any = any || qty > 0;
        row->findChild<QToolButton*>(QStringLiteral("minusButton"))->setEnabled(return_rules::canDecrease(qty));
        // The same condition as in step(), so the button is enabled just when a click would have
        // an effect. All of them wait for the earlier returns.
        row->findChild<QToolButton*>(QStringLiteral("plusButton"))
            ->setEnabled(returnsKnown() && return_rules::canIncrease(qty, limits[index]));
        auto* qtyLabel = row->findChild<QLabel*>(QStringLiteral("returnQty"));
        qtyLabel->setText(QString::number(qty));
        qtyLabel->setStyleSheet(qty > 0 ? QStringLiteral("color: #D32F2F; font-weight: bold;") : QString());
        // The quantity being returned times the line's unit price: 3 at 40 shows 120. At zero the
        // text is emptied, which also removes an amount left from before.
        row->findChild<QLabel*>(QStringLiteral("lineReturnAmount"))
            ->setText(qty > 0 ? money(static_cast<double>(qty) * sale.lineItems[index].unitPrice) : QString());
        row->setStyleSheet(qty > 0 ? QStringLiteral("QFrame#returnLine { background: #FFEBEE; border: 1px solid "
                                                    "#E57373; border-radius: 6px; }")
                                   : QStringLiteral("QFrame#returnLine { border: 1px solid #E0E0E0; "
                                                    "border-radius: 6px; }"));
    }

    // The summary is built afresh each time, since the set of lines with a quantity can change
    // with any step.
    while (QLayoutItem* item = summaryLines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < sale.lineItems.size(); ++i) {
        const std::int64_t qty = choice_.quantities[i];
        // Lines that aren't being returned are left out: quantities {2, 0, 1} give two summary
        // lines.
        if (qty < 1) continue;
        const auto& l = sale.lineItems[i];
        // The amount on the right, under the total's.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("summaryLine"));
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        auto* what = new QLabel(withNepali(l.productName, l.productNameNepali) + QStringLiteral(" × ") +
                                    QString::number(qty),
                                row);
        what->setObjectName(QStringLiteral("summaryLineText"));
        what->setWordWrap(true);
        auto* amount = new QLabel(money(static_cast<double>(qty) * l.unitPrice), row);
        amount->setObjectName(QStringLiteral("summaryLineAmount"));
        cells->addWidget(what, 1);
        cells->addWidget(amount, 0, Qt::AlignRight | Qt::AlignTop);
        summaryLines_->addWidget(row);
    }
    const double total = return_rules::returnTotal(sale, choice_.quantities);
    total_->setText(money(total));
    methodLine_->setText(methodSummary(choice_.refundMethod, total));
    // Enabled as soon as one line has a quantity, the same test that saveReturn() makes again.
    process_->setEnabled(any);
}

// Checks the choice and the user, builds the record and stores it in the background. The saving_
// test keeps a second trigger from storing another return while one is under way.
void SalesReturnEntryScreen::saveReturn() {
    if (!sale_ || saving_) return;
    bool any = false;
    for (auto qty : choice_.quantities) any = any || qty > 0;
    if (!any) {
        showMessage(this, QStringLiteral("Please select at least one item to return"));
        return;
    }
    // The record needs the signed-in user; a missing session is treated like nobody being signed
    // in.
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user) {
        showError(this, QStringLiteral("Error saving return: nobody is signed in"));
        return;
    }
    // Built completely before the work starts and then copied into it, so the background call
    // doesn't read sale_ or choice_.
    const SalesReturnModel record = return_rules::buildReturn(*sale_, choice_, *user, makeRecordId(), clock::now());
    // Set only after the checks above, whose early returns would otherwise leave the busy page
    // showing.
    setBusy(false, true);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, record] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            fs->createSalesReturn(record);
        },
        [this, number = record.returnNumber] {
            // The busy state ends before the form is finished, and finishForm() runs only on this
            // path, so a failed save doesn't close the form as done.
            setBusy(false, false);
            showSuccess(this, QStringLiteral("Return ") + q(number) + QStringLiteral(" saved successfully!"));
            finishForm(ctx_, this);
        },
        [this](const QString& e) {
            // The form comes back with sale, quantities, reason and notes unchanged, so the user
            // can try again without entering them anew.
            setBusy(false, false);
            showError(this, QStringLiteral("Error saving return: ") + e);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_sales_return_entry_screen.cpp"

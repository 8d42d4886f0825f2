/*
 * Runs the form in which a sale is entered, edited or taken over from an order. loadData() reads
 * users, products, customers and balances on a worker thread, and applyLoad() moves them into the
 * members on the UI thread and prefills the form. After that, user actions change the customer,
 * salesman, lines or cash, and refresh() redraws the labels from that state. The commission
 * estimate and the save also run on workers and get copies, never the screen itself. Saving passes
 * through saveSale(), postSale(), afterSave() and finish(), while `loading_` blocks a second save
 * and the back button.
 */
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "screens/sales/sales_entry_screen.h"

#include <QDialog>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "components/pick_list.h"
#include "components/search_picker.h"
#include "screens/sales/product_selection_dialog.h"
#include "screens/sales/sale_completion_dialog.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/snack_bar.h"
#include "core/first_field.h"
#include "services/service_log.h"
#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo {

namespace {

// The program's one money form: two decimals, or whole rupees in summaries.
QString rs(double v, int decimals) { return q(decimals == 0 ? fmt::moneyWhole(v) : fmt::money(v)); }


// The style is bound to the frame's object name, so it does not spread to frames and labels
// inside. The name "estimateCard" with a background gives "QFrame#estimateCard { background:
// #E3F2FD; }". Both values go through one arg() call, so a percent sign in one of them is not
// taken for a placeholder.
QFrame* card(QWidget* parent, const QString& name, const QString& style = {}) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    if (!style.isEmpty()) f->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(name, style));
    return f;
}

// Runs `work` off the UI thread and hands its result to `done` on the UI
// thread, unless `context` has gone by then.
template <class T>
void runAsync(QObject* context, std::function<T()> work, std::function<void(T)> done) {
    // The watcher is a child of `context`, which is also the receiver of the connection: when the
    // screen is destroyed, both go and `done` is not called. The work itself runs on to its end,
    // so it must not capture the screen or pointers into it.
    auto* watcher = new QFutureWatcher<T>(context);
    // Connected before setFuture(), so that work which finishes at once is not missed.
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done = std::move(done)] {
        // An exception that escaped `work` would be raised again by result(), here in the event
        // loop. The callers therefore catch inside their work and return the failure as a value.
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace

// Carries one load from the worker to the UI thread as a single value, so the worker never writes
// to the screen's members. An empty `error` means the load went through; after a failure, the
// fields read before it keep their values.
struct SalesEntryScreen::LoadResult {
    std::optional<UserModel> user;
    std::vector<ProductModel> products;
    std::vector<CustomerModel> customers;
    std::vector<UserModel> salesmen;
    std::map<std::string, double> balances;
    std::map<std::string, std::int64_t> vanStock;
    std::string error;
};

// Builds the whole form once, before there is any data. The refresh() at the end touches widgets
// from all the sections, so a widget that refresh() uses must be created above that call.
SalesEntryScreen::SalesEntryScreen(std::shared_ptr<SalesEntryBackend> backend, SalesEntryHooks hooks,
                                   std::optional<SalesModel> sale, std::optional<OrderModel> order, QWidget* parent)
    : QWidget(parent), backend_(std::move(backend)), hooks_(std::move(hooks)), sale_(std::move(sale)),
      order_(std::move(order)) {
    setObjectName(QStringLiteral("salesEntryScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // App bar.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("salesAppBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#salesAppBar { background: #1976D2; } QLabel { color: white; } "
                                     "QToolButton { color: white; background: transparent; border: none; "
                                     "font-size: 16px; padding: 4px 8px; }"));
    auto* barRow = new QHBoxLayout(bar);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Back"));
    title_ = new QLabel(isEditMode() ? QStringLiteral("Edit Sale") : QStringLiteral("Create Sale"), bar);
    title_->setObjectName(QStringLiteral("screenTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    auto* saveIcon = new QToolButton(bar);
    saveIcon->setObjectName(QStringLiteral("appBarSave"));
    saveIcon->setText(QStringLiteral("✔ Save"));
    saveIcon->setToolTip(QStringLiteral("Save Sale"));
    barRow->addWidget(back);
    barRow->addWidget(title_, 1);
    barRow->addWidget(saveIcon);
    outer->addWidget(bar);
    // Ignored while loading, so the screen is not left in the middle of a load or a save. With an
    // application context, finish(false) is handed to leaveAfterAsking() as the step to take on
    // leaving; without one it runs straight away.
    connect(back, &QToolButton::clicked, this, [this] {
        if (loading_) return;
        if (hooks_.context)
            leaveAfterAsking(*hooks_.context, [this] { finish(false); });
        else
            finish(false);
    });
    connect(saveIcon, &QToolButton::clicked, this, [this] { saveSale(); });

    // The order of the pages matters: setLoading() shows index 0 for the progress bar and index 1
    // for the form, so the busy page has to be added first.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);
    auto* busy = new QWidget(stack_);
    auto* busyLayout = new QVBoxLayout(busy);
    auto* spinner = new QProgressBar(busy);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // A range of 0 to 0 makes Qt show a moving busy bar, as the length of the load is not known.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    busyLayout->addStretch();
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    busyLayout->addStretch();
    stack_->addWidget(busy);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    auto* form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("salesForm"));
    auto* f = new QVBoxLayout(form);
    scroll->setWidget(form);
    stack_->addWidget(scroll);

    // 1. Customer.
    customerCard_ = card(form, QStringLiteral("customerCard"));
    auto* cc = new QVBoxLayout(customerCard_);
    cc->addWidget(new QLabel(QStringLiteral("Customer"), customerCard_));
    customerName_ = new QLabel(QStringLiteral("Select Customer"), customerCard_);
    customerName_->setObjectName(QStringLiteral("customerName"));
    customerName_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    cc->addWidget(customerName_);
    auto* pick = new QPushButton(QStringLiteral("Select Customer"), customerCard_);
    pick->setObjectName(QStringLiteral("selectCustomerButton"));
    cc->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, [this] { showCustomerSelection(); });
    balanceStrip_ = new QLabel(customerCard_);
    balanceStrip_->setObjectName(QStringLiteral("balanceStrip"));
    cc->addWidget(balanceStrip_);
    f->addWidget(customerCard_);

    // 2. Non-salesman users: no commission, optional salesman.
    noCommissionCard_ = card(form, QStringLiteral("noCommissionCard"), QStringLiteral("background: #FFF3E0;"));
    auto* nc = new QVBoxLayout(noCommissionCard_);
    nc->addWidget(new QLabel(QStringLiteral("⚠ No commission will be calculated for this sale"), noCommissionCard_));
    auto* smRow = new QHBoxLayout;
    smRow->addWidget(new QLabel(QStringLiteral("Assign to Salesman (Optional)"), noCommissionCard_));
    salesmanName_ = new QLabel(QStringLiteral("None (Direct Sale)"), noCommissionCard_);
    salesmanName_->setObjectName(QStringLiteral("salesmanName"));
    smRow->addWidget(salesmanName_, 1);
    auto* smButton = new QPushButton(QStringLiteral("Change"), noCommissionCard_);
    smButton->setObjectName(QStringLiteral("salesmanButton"));
    smRow->addWidget(smButton);
    nc->addLayout(smRow);
    connect(smButton, &QPushButton::clicked, this, [this] { showSalesmanSelection(); });
    f->addWidget(noCommissionCard_);

    // 3. Products.
    auto* products = card(form, QStringLiteral("productsCard"));
    productsCard_ = products;
    auto* pc = new QVBoxLayout(products);
    auto* head = new QHBoxLayout;
    auto* productsTitle = new QLabel(QStringLiteral("Products"), products);
    productsTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(productsTitle, 1);
    addProduct_ = new QPushButton(QStringLiteral("Add Product"), products);
    addProduct_->setObjectName(QStringLiteral("addProductButton"));
    head->addWidget(addProduct_);
    pc->addLayout(head);
    connect(addProduct_, &QPushButton::clicked, this, [this] { addLineItem(); });
    noLines_ = new QLabel(QStringLiteral("No products added yet"), products);
    noLines_->setObjectName(QStringLiteral("noLinesLabel"));
    pc->addWidget(noLines_);
    // The lines get a layout of their own, so rebuildLines() can empty it without touching the
    // heading or the "No products added yet" label.
    linesLayout_ = new QVBoxLayout;
    pc->addLayout(linesLayout_);
    f->addWidget(products);

    // 4. Estimate.
    estimateCard_ = card(form, QStringLiteral("estimateCard"), QStringLiteral("background: #E3F2FD;"));
    auto* ec = new QHBoxLayout(estimateCard_);
    ec->addWidget(new QLabel(QStringLiteral("Est. Commission"), estimateCard_), 1);
    estimateValue_ = new QLabel(estimateCard_);
    estimateValue_->setObjectName(QStringLiteral("estimateValue"));
    ec->addWidget(estimateValue_);
    f->addWidget(estimateCard_);

    // 5. Payment.
    auto* pay = card(form, QStringLiteral("paymentCard"));
    auto* py = new QVBoxLayout(pay);
    auto* payTitle = new QLabel(QStringLiteral("Payment"), pay);
    payTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    py->addWidget(payTitle);
    py->addWidget(new QLabel(QStringLiteral("Cash Received"), pay));
    auto* cashRow = new QHBoxLayout;
    cashRow->addWidget(new QLabel(QStringLiteral("Rs."), pay));
    cash_ = new QLineEdit(pay);
    cash_->setObjectName(QStringLiteral("cashField"));
    // A number pad's keys only: Latin or Nepali digits, grouping commas and one point.
    cash_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9\u0966-\u096F,]*\\.?[0-9\u0966-\u096F]*")), cash_));
    // Asks an on-screen keyboard for number keys. It is only a hint; the validator above is what
    // keeps other characters out.
    cash_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    cashRow->addWidget(cash_, 1);
    py->addLayout(cashRow);
    // textChanged also fires when code sets the text, not just on typing;
    // prefillFromExistingSale() blocks the signal for that reason. Each change asks for a new
    // estimate, and the generation count drops the answers that are overtaken.
    connect(cash_, &QLineEdit::textChanged, this, [this] {
        refresh();
        calculateCommissionPreview();
    });
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total Amount:"), pay), 1);
    total_ = new QLabel(pay);
    total_->setObjectName(QStringLiteral("totalValue"));
    totalRow->addWidget(total_);
    py->addLayout(totalRow);
    bar_ = new QProgressBar(pay);
    bar_->setObjectName(QStringLiteral("paymentBar"));
    // The bar counts in thousandths of the bill, finer than whole percents: a paid fraction of
    // 0.375 is set as 375.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: #FFCDD2; border: none; height: 8px; } "
                                       "QProgressBar::chunk { background: #388E3C; }"));
    py->addWidget(bar_);
    auto* pctRow = new QHBoxLayout;
    cashPercent_ = new QLabel(pay);
    cashPercent_->setObjectName(QStringLiteral("cashPercent"));
    cashPercent_->setStyleSheet(QStringLiteral("color: #388E3C;"));
    creditPercent_ = new QLabel(pay);
    creditPercent_->setObjectName(QStringLiteral("creditPercent"));
    creditPercent_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    pctRow->addWidget(cashPercent_);
    pctRow->addStretch();
    pctRow->addWidget(creditPercent_);
    py->addLayout(pctRow);
    auto* line = new QFrame(pay);
    line->setFrameShape(QFrame::HLine);
    py->addWidget(line);
    auto* balRow = new QHBoxLayout;
    balanceLabel_ = new QLabel(pay);
    balanceLabel_->setObjectName(QStringLiteral("balanceLabel"));
    balanceValue_ = new QLabel(pay);
    balanceValue_->setObjectName(QStringLiteral("balanceValue"));
    balRow->addWidget(balanceLabel_, 1);
    balRow->addWidget(balanceValue_);
    py->addLayout(balRow);
    limitWarning_ = new QLabel(pay);
    limitWarning_->setObjectName(QStringLiteral("creditLimitWarning"));
    limitWarning_->setWordWrap(true);
    limitWarning_->setStyleSheet(QStringLiteral("padding: 6px; color: %1; background: #FFEBEE;").arg(kRed));
    limitWarning_->hide();
    py->addWidget(limitWarning_);
    f->addWidget(pay);

    // 6. Profit.
    profitCard_ = card(form, QStringLiteral("profitCard"));
    auto* pr = new QVBoxLayout(profitCard_);
    auto* prRow = new QHBoxLayout;
    prRow->addWidget(new QLabel(QStringLiteral("Total Profit"), profitCard_), 1);
    profitValue_ = new QLabel(profitCard_);
    profitValue_->setObjectName(QStringLiteral("profitValue"));
    prRow->addWidget(profitValue_);
    pr->addLayout(prRow);
    margin_ = new QLabel(profitCard_);
    margin_->setObjectName(QStringLiteral("marginLabel"));
    pr->addWidget(margin_);
    f->addWidget(profitCard_);

    // 7. Notes, 8. Save.
    f->addWidget(new QLabel(QStringLiteral("Notes (Optional)"), form));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    // Room for three lines of text in the current font, plus 16 pixels for the frame and margins.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    f->addWidget(notes_);
    auto* save = new QPushButton(QStringLiteral("Save Sale"), form);
    save->setObjectName(QStringLiteral("saveButton"));
    setEnterButton(this, save);
    connect(save, &QPushButton::clicked, this, [this] { saveSale(); });
    f->addWidget(save);
    f->addStretch();

    // Gives the labels their starting texts. With no user loaded yet, refresh() treats the user as
    // a salesman, so the profit and salesman cards stay hidden until the role is known.
    refresh();
    // Loading starts once the screen is in place.
    QTimer::singleShot(0, this, [this] { loadData(); });
}

// Switches the flag, the visible page and the app bar's save button together; setting `loading_`
// alone would leave them out of step. The button is looked up by the name given in the
// constructor, without a null check.
void SalesEntryScreen::setLoading(bool on) {
    loading_ = on;
    stack_->setCurrentIndex(on ? 0 : 1);
    findChild<QToolButton*>(QStringLiteral("appBarSave"))->setEnabled(!on);
    // Comes after the page switch, because a field on a hidden page cannot take the focus.
    if (!on) focusFirstField(this);
}

void SalesEntryScreen::loadData() {
    setLoading(true);
    // The worker holds its own shared pointer, so the backend stays alive even if the screen is
    // closed before the load ends.
    auto backend = backend_;
    runAsync<LoadResult>(
        this,
        [backend]() {
            LoadResult r;
            // This outer block catches what the load cannot do without, such as the current user.
            // The customer list, the balances and the van stock have their own handlers inside and
            // fall back instead of ending the load.
            try {
                r.user = backend->currentUser();
                r.products = backend->loadProducts();
                const bool salesman = r.user && r.user->role == UserRole::salesman;
                try {
                    if (salesman) {
                        r.customers = backend->customers(r.user->id);
                    } else {
                        r.customers = backend->customers(std::nullopt);
                        // The full list is stored for the fallback below. A salesman's list is not
                        // stored, since it holds just his own customers. A failure to store also
                        // lands in the catch, which then takes the cached list.
                        backend->cacheCustomers(r.customers);
                    }
                } catch (const std::exception& e) {
                    logLine(std::string("Error loading customers: ") + e.what());
                    r.customers = backend->cachedCustomers();
                    // A salesman's fallback keeps to his own customers.
                    if (salesman)
                        std::erase_if(r.customers, [&](const CustomerModel& c) {
                            return c.createdBySalesmanId != r.user->id;
                        });
                }
                // For other roles the list stays empty, and a salesman picker would then offer no
                // more than "None (Direct Sale)".
                if (r.user && (r.user->role == UserRole::owner || r.user->role == UserRole::accountant))
                    r.salesmen = backend->activeSalesmen();
                // Sorted by name, so a picker of thousands reads like a directory.
                std::stable_sort(r.customers.begin(), r.customers.end(), [](const CustomerModel& a, const CustomerModel& b) {
                    return sale_draft::nameOrderLess(a.name, b.name);
                });
                // Every balance from one grouped read, not one read per customer.
                std::map<std::string, double> computed;
                // A failure leaves `computed` empty, so the loop below gives each customer the
                // stored balance instead.
                try {
                    computed = backend->customerBalances(r.customers);
                } catch (const std::exception& e) {
                    logLine(std::string("Error calculating customer balance: ") + e.what());
                }
                // Gives each loaded customer an entry. If the grouped read returned 500 for one
                // customer and nothing for a second whose stored balance is 120, the map ends up
                // with 500 and 120.
                for (const auto& c : r.customers) {
                    const auto it = computed.find(c.id);
                    r.balances[c.id] = it != computed.end() ? it->second : c.outstandingBalance;
                }
                // Only a salesman's stock is read. After a failure the map stays empty and the
                // load goes on.
                if (salesman) {
                    try {
                        r.vanStock = backend->vanStock(r.user->id);
                    } catch (const std::exception& e) {
                        logLine(std::string("Error loading salesman van stock: ") + e.what());
                    }
                }
            } catch (const std::exception& e) {
                r.error = e.what();
            }
            return r;
        },
        [this](LoadResult r) { applyLoad(r); });
}

// Runs on the UI thread. The lists are taken over before the prefill, because the prefill looks up
// the customer, the salesman and the products in them.
void SalesEntryScreen::applyLoad(const LoadResult& r) {
    user_.reset();
    if (r.user) user_.emplace(*r.user);
    products_ = r.products;
    customers_ = r.customers;
    salesmen_.clear();
    for (const auto& u : r.salesmen) salesmen_.push_back(u);
    balances_ = r.balances;
    vanStock_ = r.vanStock;
    setLoading(false);
    // After a failed load the prefill is skipped, since the lists it searches may be incomplete.
    // The form still opens with whatever was read.
    if (!r.error.empty()) {
        showMessage(this, QStringLiteral("Error loading data: ") + q(r.error));
    } else {
        if (sale_) prefillFromExistingSale();
        if (order_) prefillFromOrder();
    }
    refresh();
    // Emitted after a failed load as well, so it tells that loading has ended, not that it
    // succeeded.
    emit loaded();
}

void SalesEntryScreen::prefillFromOrder() {
    lines_ = sale_draft::linesFromOrder(*order_, products_);
    if (order_->notes && !order_->notes->empty()) notes_->setPlainText(q(*order_->notes));
    // The customer is matched by id among those loaded. If the order's customer is not there, none
    // is selected, and saveSale() asks for one before it goes on.
    customer_.reset();
    for (const auto& c : customers_)
        if (c.id == order_->customerId) {
            customer_ = c;
            break;
        }
    rebuildLines();
    calculateCommissionPreview();
    // Said at once: an order may ask for more than there is to sell from.
    const std::string refusal =
        sale_draft::billRefusal(lines_, products_, user_ ? user_->role : UserRole::salesman, vanStock_);
    // The message does not stop anything here: the lines stay so that the user can correct them.
    // saveSale() makes the same check again and refuses the sale while it still fails.
    if (!refusal.empty()) showError(this, q(refusal));
}

void SalesEntryScreen::prefillFromExistingSale() {
    lines_ = sale_->lineItems;
    // The stored cash exactly: the edit keeps the sale's money as it is.
    if (sale_->cashReceived > 0) {
        // Without the blocker, setting the text would run the textChanged handler, which refreshes
        // the form and asks for an estimate before the customer and salesman are filled in.
        const QSignalBlocker block(cash_);
        cash_->setText(q(fmt::fixed(sale_->cashReceived, 2)));
    }
    if (sale_->notes && !sale_->notes->empty()) notes_->setPlainText(q(*sale_->notes));
    customer_.reset();
    for (const auto& c : customers_)
        if (c.id == sale_->customerId) {
            customer_ = c;
            break;
        }
    if (!customer_) {
        // The sale's customer stays the sale's, even when no longer listed.
        CustomerModel c;
        // The sale itself supplies just the id and the two names; the other fields of this
        // customer keep their defaults.
        c.id = sale_->customerId;
        c.name = sale_->customerName;
        c.nameNepali = sale_->customerNameNepali;
        customer_ = c;
    }
    // `salesmen_` is loaded only for owners and accountants, so for other users no salesman is
    // matched here.
    salesman_.reset();
    if (!sale_->salesmanId.empty())
        for (const auto& s : salesmen_)
            if (s.id == sale_->salesmanId) {
                salesman_.emplace(s);
                break;
            }
    // Customer, lines and cash are fixed in an edit: it moves no stock or balance.
    cash_->setReadOnly(true);
    rebuildLines();
}

// Null means a direct sale. The pointer leads into `salesman_`, so it must not be kept beyond a
// change of the choice.
const UserModel* SalesEntryScreen::salesmanChoice() const { return salesman_ ? &*salesman_ : nullptr; }

void SalesEntryScreen::calculateCommissionPreview() {
    // Raised before the early return below, so that removing the last line also cancels an answer
    // still on its way. With requests 5, 6 and 7 running, the counter stands at 7, and answers 5
    // and 6 are dropped whatever order they arrive in.
    const std::uint64_t generation = ++estimateGeneration_;
    const UserModel* user = user_ ? &*user_ : nullptr;
    if (lines_.empty() || !sale_draft::showsEstimate(user, salesmanChoice())) {
        estimate_ = 0.0;
        estimating_ = false;
        refresh();
        return;
    }
    // The input points at this screen's members, which is fine on the UI thread. The worker is
    // given the finished `preview` instead, a value of its own.
    sale_draft::SaleInput in;
    in.user = user;
    in.selectedSalesman = salesmanChoice();
    in.customer = customer_ ? &*customer_ : nullptr;
    in.lines = lines_;
    in.cash = sale_draft::cashFromText(cash_->text().toStdString());
    const SalesModel preview = sale_draft::previewSale(in, clock::now());
    // Shows "…" in place of the figure until the answer to this request arrives.
    estimating_ = true;
    refresh();
    auto backend = backend_;
    // Copied here, so the worker does not read `products_` while the UI thread may be replacing
    // it.
    auto products = products_;
    // The outer optional is empty when the calculation raised; otherwise it holds the figure. That
    // keeps "could not be worked out" apart from a commission of 0.
    runAsync<std::optional<std::optional<double>>>(
        this,
        [backend, preview, products]() -> std::optional<std::optional<double>> {
            try {
                // The commission the posting books for the sale: its whole
                // figure, however much of it the cash already pays.
                const auto c = backend->calculateCommission(preview, products);
                // A sale for which the backend returns no commission counts as 0.0, which is a
                // valid answer and replaces the old estimate.
                return std::optional<double>(c ? c->totalCommission : 0.0);
            } catch (const std::exception& e) {
                logLine(std::string("Error calculating preview: ") + e.what());
                return std::nullopt;
            }
        },
        [this, generation](std::optional<std::optional<double>> result) {
            // Only the latest request's answer counts.
            if (generation != estimateGeneration_) return;
            estimating_ = false;
            // After a failed calculation the last known estimate stays on show.
            if (result && *result) estimate_ = **result;
            refresh();
        });
}

// Throws away the line cards and builds them again from `lines_`. The cards carry their index in
// their object names and in the remove handler, so a change to `lines_` has to be followed by this
// call. It deletes the remove buttons at once and so must not run inside one of their click
// handlers.
void SalesEntryScreen::rebuildLines() {
    // takeAt() hands over the layout item but not its widget, which still belongs to the products
    // card. Both need deleting, or the old card would stay on screen.
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A user who is not known yet is treated like a salesman and sees no profit.
    const bool showProfit = user_ && user_->role != UserRole::salesman;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const SalesLineItem& l = lines_[i];
        auto* c = card(productsCard_, QStringLiteral("lineCard_%1").arg(i));
        auto* row = new QHBoxLayout(c);
        auto* left = new QVBoxLayout;
        QString name = q(l.productName);
        if (!l.productNameNepali.empty()) name += " / " + q(l.productNameNepali);
        auto* nameLabel = new QLabel(name, c);
        // Product names are shown as typed; the label would otherwise guess whether a name holding
        // tags is rich text.
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
        left->addWidget(nameLabel);
        auto* qty = new QLabel(QStringLiteral("Qty: %1 × %2").arg(q(fmt::quantityIn(l.quantity, l.sellingUnit)), rs(l.unitPrice, 2)), c);
        qty->setObjectName(QStringLiteral("lineQty_%1").arg(i));
        left->addWidget(qty);
        // A line with no cost price gets no profit label, as there is no cost to set against its
        // price.
        if (showProfit && l.costPrice > 0) {
            const double p = sale_draft::lineProfit(l);
            auto* profit = new QLabel(QStringLiteral("%1 Profit: %2").arg(p >= 0 ? "▲" : "▼", rs(p, 2)), c);
            profit->setObjectName(QStringLiteral("lineProfit_%1").arg(i));
            profit->setStyleSheet(QStringLiteral("color: %1;").arg(p >= 0 ? kGreen : kRed));
            left->addWidget(profit);
        }
        row->addLayout(left, 1);
        auto* amount = new QLabel(rs(sale_draft::lineTotal(l), 2), c);
        amount->setObjectName(QStringLiteral("lineTotal_%1").arg(i));
        row->addWidget(amount);
        // The lines of an edited sale are fixed, so they get no remove button; removeLineItem()
        // refuses as well.
        if (!isEditMode()) {
            auto* del = new QToolButton(c);
            del->setObjectName(QStringLiteral("removeLine_%1").arg(i));
            del->setText(QStringLiteral("✕"));
            del->setToolTip(QStringLiteral("Remove"));
            del->setStyleSheet(QStringLiteral("color: #D32F2F;"));
            // The index is captured by value and stays right only until `lines_` changes; the
            // rebuild then gives the new cards fresh ones.
            connect(del, &QToolButton::clicked, this, [this, i] { removeLineItem(i); });
            row->addWidget(del);
        }
        linesLayout_->addWidget(c);
    }
    // The lines' buttons come after "Add Product", as they are shown.
    QWidget* last = addProduct_;
    // Hands on the widget returned by tabAfter() as the starting point for the next card, so the
    // cards form one chain in the order of the bill.
    for (int k = 0; k < linesLayout_->count(); ++k) last = tabAfter(last, linesLayout_->itemAt(k)->widget());
    refresh();
}

// Redraws the form from the members and the cash text and starts no work of its own, so it can be
// called after any change. It does not rebuild the line cards; a change to the lines needs
// rebuildLines(), which ends by calling this.
void SalesEntryScreen::refresh() {
    const bool salesmanUser = !user_ || user_->role == UserRole::salesman;
    // A new sale's customer and lines are input a menu would throw away.
    UnsavedInput::set(this, !isEditMode() && !order_ && (customer_.has_value() || !lines_.empty()));
    // Customer card and balance strip.
    customerName_->setText(customer_ ? q(customer_->name) : QStringLiteral("Select Customer"));
    // Disabling the card disables the select button inside it, since an edit keeps its customer.
    customerCard_->setEnabled(!isEditMode());
    balanceStrip_->setVisible(customer_.has_value());
    if (customer_) {
        // A customer without an entry counts as owing 0. A balance above 0 is shown in red with a
        // warning sign; 0 or less is green with a tick.
        const auto it = balances_.find(customer_->id);
        const double b = it == balances_.end() ? 0.0 : it->second;
        balanceStrip_->setText(QStringLiteral("%1 Current Balance: %2").arg(b > 0 ? "⚠" : "✔", rs(b, 2)));
        balanceStrip_->setStyleSheet(
            QStringLiteral("padding: 6px; color: %1; background: %2;").arg(b > 0 ? kRed : kGreen, b > 0 ? "#FFEBEE" : "#E8F5E9"));
    }
    noCommissionCard_->setVisible(!salesmanUser);
    salesmanName_->setText(salesman_ ? q(salesman_->name) : QStringLiteral("None (Direct Sale)"));
    addProduct_->setVisible(!isEditMode());
    noLines_->setVisible(lines_.empty());

    // The same test decides in calculateCommissionPreview() whether a figure is worked out, so the
    // card and the calculation agree.
    const bool estimate = sale_draft::showsEstimate(user_ ? &*user_ : nullptr, salesmanChoice());
    estimateCard_->setVisible(estimate);
    estimateValue_->setText(estimating_ ? QStringLiteral("…") : rs(estimate_, 2));

    const double total = sale_draft::billTotal(lines_);
    // The cash is read from the field's text each time and is not kept in a member, so the figures
    // below follow what is typed.
    const double cash = sale_draft::cashFromText(cash_->text().toStdString());
    const auto split = sale_draft::paymentSplit(total, cash);
    total_->setText(rs(total, 2));
    // barFraction is scaled to the bar's range of 0 to 1000; the cast drops what is left after the
    // point.
    bar_->setValue(static_cast<int>(split.barFraction * 1000));
    // The last percent sign is printed as it stands, because no digit follows it; only "%1" is
    // replaced.
    cashPercent_->setText(QStringLiteral("Cash: %1%").arg(q(fmt::fixed(split.cashPercent, 0))));
    creditPercent_->setText(QStringLiteral("Credit: %1%").arg(q(fmt::fixed(split.creditPercent, 0))));
    // One pair of labels serves both cases: the change due back to the customer, or the part of
    // the bill left as credit.
    if (split.showChange) {
        balanceLabel_->setText(QStringLiteral("Change to Return:"));
        balanceValue_->setText(rs(split.change, 2));
        balanceValue_->setStyleSheet(QStringLiteral("color: #F57C00; font-weight: bold;"));
    } else {
        balanceLabel_->setText(QStringLiteral("Credit Amount:"));
        balanceValue_->setText(rs(split.credit, 2));
        balanceValue_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(split.credit > 0 ? kRed : kGreen));
    }
    // Uses the same function as saveSale(), so the banner on the form and the question asked on
    // saving come from one rule.
    const auto warning = creditLimitWarning();
    limitWarning_->setVisible(warning.has_value());
    if (warning) limitWarning_->setText(QStringLiteral("⚠ ") + q(*warning));

    // Hidden from salesmen, and also while the bill is empty, when there is no profit to state.
    profitCard_->setVisible(!salesmanUser && !lines_.empty());
    const double profit = sale_draft::billProfit(lines_);
    profitValue_->setText(QStringLiteral("%1 %2").arg(profit >= 0 ? "▲" : "▼", rs(profit, 2)));
    profitValue_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(profit >= 0 ? kGreen : kRed));
    margin_->setStyleSheet(QStringLiteral("color: %1;").arg(profit >= 0 ? kGreen : kRed));
    margin_->setText(QStringLiteral("Margin: %1% on %2 bill")
                         .arg(q(fmt::fixed(sale_draft::margin(lines_), 1)), rs(total, 0)));
}

// Opens the customer picker and waits for it. It ends in one of three ways: a customer was picked,
// the user asked for a new one, or it was cancelled and the sale stays as it was.
void SalesEntryScreen::showCustomerSelection() {
    if (isEditMode()) return;
    SearchPickerSetup setup{.name = QStringLiteral("customerPicker"),
                            .title = QStringLiteral("Select Customer"),
                            .searchName = QStringLiteral("customerSearch"),
                            .placeholder = QStringLiteral("Search by name or phone..."),
                            .listName = QStringLiteral("customerList"),
                            .noneName = QStringLiteral("noCustomers"),
                            .noneText = QStringLiteral("No customers found"),
                            .cancelName = QStringLiteral("cancelButton"),
                            .size = {440, 520}};
    // The picker's callback writes to this local through a reference. That works because exec()
    // below does not return before the picker has closed.
    std::optional<CustomerModel> chosen;
    auto* dialog = makeRecordPicker<CustomerModel>(
        this, setup,
        [this](const QString& text) { return sale_draft::filterCustomers(customers_, text.toStdString()); },
        [this](QListWidget* list, const CustomerModel& c) {
            QString name = q(c.name);
            if (!c.nameNepali.empty()) name += " / " + q(c.nameNepali);
            const auto it = balances_.find(c.id);
            const double b = it == balances_.end() ? 0.0 : it->second;
            // Two lines per row: the name, then the phone and the balance in whole rupees, parted
            // by a tab. The three values go through one arg() call, so a "%2" inside a name stays
            // as typed.
            auto* item = new QListWidgetItem(QStringLiteral("%1\n%2\t%3").arg(name, q(c.phone), rs(b, 0)), list);
            item->setForeground(b > 0 ? QColor(kRed) : QColor(kGreen));
        },
        [&chosen](const CustomerModel& c) { chosen = c; });
    bool addNew = false;
    if (hooks_.addCustomer) {
        auto* plus = new QToolButton(dialog);
        plus->setObjectName(QStringLiteral("addCustomerButton"));
        plus->setText(QStringLiteral("+"));
        plus->setToolTip(QStringLiteral("Add New Customer"));
        plus->setStyleSheet(QStringLiteral("color: #388E3C; font-weight: bold;"));
        // Only notes the wish and closes the picker. The form for the new customer opens after
        // exec() has returned, so it does not stand on top of the picker.
        connect(plus, &QToolButton::clicked, dialog, [&addNew, dialog] {
            addNew = true;
            dialog->reject();
        });
        dialog->contentLayout()->insertWidget(0, plus, 0, Qt::AlignRight);
    }
    dialog->searchField()->setFocus();
    // Waits here: the sale goes on with the customer picked. The dialog
    // deletes itself as this returns.
    dialog->exec();
    if (chosen) {
        // The bill's lines are kept when the customer changes; just the card, the balance and the
        // credit warning are drawn anew.
        customer_ = chosen;
        refresh();
        // The products come next.
        if (addProduct_->isEnabled()) addProduct_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (addNew) {
        // The hook may run an event loop of its own, in which this screen can be destroyed. The
        // guarded pointer turns null in that case, and it is tested before any member is touched.
        QPointer<SalesEntryScreen> self(this);
        const auto created = hooks_.addCustomer(this);
        if (!self || !created) return;
        customers_.push_back(*created);
        customer_ = *created;
        // Without this entry the new customer's balance would be read as 0 in the strip and in the
        // credit limit check.
        balances_[created->id] = created->outstandingBalance;
        refresh();
    }
}

// Offers "None (Direct Sale)" followed by the salesmen in the order of `salesmen_`; the row number
// alone tells which one was meant.
void SalesEntryScreen::showSalesmanSelection() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("salesmanPicker"));
    dialog.setWindowTitle(QStringLiteral("Assign to Salesman"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Assign to Salesman"), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("salesmanList"));
    list->addItem(QStringLiteral("None (Direct Sale)"));
    for (const auto& s : salesmen_) list->addItem(q(s.name) + "\n" + q(s.phone));
    layout->addWidget(list);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // -1 stands for no choice, as row 0 is already taken by "None (Direct Sale)".
    int chosen = -1;
    onRowPicked(list, [&](int row) {
        chosen = row;
        dialog.accept();
    });
    dialog.exec();
    // Cancelled: the earlier choice is kept. Picking row 0 is different, as it clears the
    // salesman.
    if (chosen < 0) return;
    salesman_.reset();
    // Rows are one ahead of the list because of the first entry: row 3 is salesmen_.at(2).
    if (chosen > 0) salesman_.emplace(salesmen_.at(static_cast<std::size_t>(chosen - 1)));
    // Choosing does not recompute the estimate; the card shows or hides.
    refresh();
}

void SalesEntryScreen::addLineItem() {
    if (isEditMode()) return;
    // With no user loaded, the stricter reading is taken: the role of a salesman, as elsewhere on
    // this screen.
    const UserRole role = user_ ? user_->role : UserRole::salesman;
    ProductSelectionDialog dialog(products_, role, vanStock_, [this](const SalesLineItem& line) {
        lines_.push_back(line);
    }, this);
    // The dialog's callback only appends, so a different size afterwards means that at least one
    // line was added. Closing it without adding skips the rebuild and a needless estimate.
    const auto before = lines_.size();
    dialog.exec();
    if (lines_.size() != before) {
        rebuildLines();
        calculateCommissionPreview();
    }
}

void SalesEntryScreen::removeLineItem(std::size_t index) {
    // The bounds check matters because the cards are rebuilt a moment after the erase. With three
    // lines and the first removed, the old third card still holds index 2, which is now past the
    // end and is ignored.
    if (isEditMode() || index >= lines_.size()) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    // Rebuilt after the click that asked for it has returned.
    QTimer::singleShot(0, this, [this] {
        // This deletes the button whose click started the removal, which is why it waits for the
        // event loop.
        rebuildLines();
        calculateCommissionPreview();
    });
}

// Checks the form in a fixed order and stops at the first problem: customer, lines, stock, cash,
// credit limit. It sends nothing itself; postSale() does that, either directly or once the user
// has confirmed.
void SalesEntryScreen::saveSale() {
    if (loading_) return;
    if (!customer_) {
        showMessage(this, QStringLiteral("Please select a customer"));
        return;
    }
    if (lines_.empty()) {
        showMessage(this, QStringLiteral("Please add at least one product"));
        return;
    }
    // The picker checks each line as it is added; a bill taken over from an
    // order, or lines of one product together, are checked here the same way.
    if (!isEditMode()) {
        const UserRole role = user_ ? user_->role : UserRole::salesman;
        const std::string refusal = sale_draft::billRefusal(lines_, products_, role, vanStock_);
        if (!refusal.empty()) {
            showError(this, q(refusal));
            return;
        }
    }
    // An empty string means the cash text is acceptable. This has to come before the credit limit
    // check, which turns the same text into a number.
    if (const std::string e = sale_draft::cashError(cash_->text().toStdString()); !e.empty()) {
        showError(this, q(e));
        return;
    }
    if (const auto warning = creditLimitWarning()) {
        const auto it = balances_.find(customer_->id);
        const double balance = it == balances_.end() ? 0.0 : it->second;
        // The unpaid part of the bill is added to the balance. With 4000 owed, a bill of 1500 and
        // 500 in cash, the credit is 1000 and the question shows a balance of 5000.
        const double credit = sale_draft::billTotal(lines_) - sale_draft::cashFromText(cash_->text().toStdString());
        askConfirmation(this, QStringLiteral("creditLimitDialog"), QStringLiteral("Credit Limit"),
                        q(*warning) + QStringLiteral("\nBalance after this sale: ") + rs(balance + credit, 2) +
                            QStringLiteral("\n\nSave the sale anyway?"),
                        QStringLiteral("Cancel"), QStringLiteral("Save Anyway"), [this] { postSale(); });
        // Returns whatever the answer will be; the sale goes on only through the callback behind
        // "Save Anyway".
        return;
    }
    postSale();
}

// Returns the text to show, or nothing when there is no customer or no need to warn. The credit is
// the bill less the cash, so it turns negative when the cash exceeds the bill.
std::optional<std::string> SalesEntryScreen::creditLimitWarning() const {
    if (!customer_ || isEditMode()) return std::nullopt;  // an edit's credit is in the balance already
    const auto it = balances_.find(customer_->id);
    const double balance = it == balances_.end() ? 0.0 : it->second;
    const double credit = sale_draft::billTotal(lines_) - sale_draft::cashFromText(cash_->text().toStdString());
    // The namespace has to be written out: inside this class the bare name means this member
    // function, not the rule in sale_draft.
    return sale_draft::creditLimitWarning(*customer_, balance, credit);
}

void SalesEntryScreen::postSale() {
    // Tested again because the call may come from the confirmation, some time after saveSale()
    // made its checks.
    if (loading_ || !customer_) return;
    setLoading(true);
    SaleSaveRequest req;
    // Decides the path in the saver: a filled value rewrites that stored sale, an empty one
    // creates a new sale.
    req.editing = sale_;
    if (salesman_) req.selectedSalesman.emplace(*salesman_);
    req.customer = *customer_;
    req.lines = lines_;
    req.cash = sale_draft::cashFromText(cash_->text().toStdString());
    req.notes = notes_->toPlainText().toStdString();
    req.products = products_;
    auto backend = backend_;
    const auto limit = hooks_.cloudLimit;
    // The worker gets copies of the request, the limit and the backend pointer, so nothing done to
    // the screen meanwhile changes the sale being saved. The namespace is spelled out because the
    // member saveSale() hides the free function of that name.
    runAsync<SaleSaveResult>(
        this, [backend, req, limit]() { return tallyvo::saveSale(backend, req, limit); },
        [this](SaleSaveResult r) { afterSave(r); });
}

// The form comes back first, so after a failure the user finds the entries still there and can try
// again. Otherwise the completion dialog opens. For a new sale, a stored balance of 2000 and a
// credit of 300 give it a total of 2300; for an edit it stays 2000.
void SalesEntryScreen::afterSave(const SaleSaveResult& result) {
    setLoading(false);
    if (result.kind == SaleSaveResult::Kind::failed) {
        showError(this, QStringLiteral("Error saving sale: ") + q(result.error));
        return;
    }
    // Does not return: the sale exists on the device, so the completion dialog still follows.
    if (result.kind == SaleSaveResult::Kind::savedLocally)
        showWarning(this, QStringLiteral("Warning: Sale saved locally but sync failed. Will retry in background."));
    // The SMS total: the stored balance plus this sale's credit; an edit
    // moves no balance, so the stored figure already holds it.
    const double outstanding =
        customer_->outstandingBalance + (isEditMode() ? 0.0 : result.record.creditAmount);
    // Made on the heap because open() returns at once; the delete-on-close attribute below frees
    // it when it closes.
    auto* dialog = new SaleCompletionDialog(result.record, *customer_, outstanding, hooks_.opener,
                                            hooks_.choosePdfPath, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!result.warning.empty()) dialog->setWarning(q(result.warning));
    // `finished` is emitted however the dialog was closed, so the screen is left with a saved
    // result in each case. A printed, shared or texted invoice does not trigger it.
    connect(dialog, &QDialog::finished, this, [this] { finish(true); });
    dialog->open();
}

void SalesEntryScreen::finish(bool saved) {
    // Emitted with or without an application context, and before finishForm() closes the form, so
    // listeners hear of the result while the screen is still in place.
    emit finished(saved);
    // Leaving without a save closes with no result; openers act only on `true`.
    if (hooks_.context != nullptr) finishForm(*hooks_.context, this, saved ? std::any(true) : std::any());
}

}  // namespace tallyvo

#include "moc_sales_entry_screen.cpp"

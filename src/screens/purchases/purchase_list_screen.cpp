/*
 * Lists supplier bills as expandable cards under a summary of totals, and opens the entry screen
 * for a new bill or a correction. Data flows one way: a load fills all_, the filters derive
 * filtered_ from it, and rebuild draws the badge, the summary and the cards from filtered_.
 * Changing a filter therefore needs no new fetch, while a bill saved on the entry screen triggers
 * a full reload. Cards and their details are made through callbacks that look into filtered_, so
 * whatever changes that list must redraw the cards straight after.
 */
#include "components/qt_text.h"
#include "screens/purchases/purchase_list_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/expandable_card.h"
#include "components/filter_sheet.h"
#include "components/loading_stack.h"
#include "components/paged_cards.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later but not handled here.
const char* billStatusColour(purchase_list::Status s) {
    switch (s) {
    case purchase_list::Status::paid: return kGreen;
    case purchase_list::Status::partial: return kOrange;
    case purchase_list::Status::unpaid: return kRed;
    }
    // Reached only for a value outside the three enumerators; it shares red with unpaid and keeps
    // the function from ending without a return.
    return kRed;
}

}  // namespace

// Builds the widgets once and keeps pointers to those that rebuild() refills; later changes of
// data or filters reuse them.
PurchaseListScreen::PurchaseListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Purchase List"), parent) {
    setObjectName(QStringLiteral("purchaseListScreen"));
    // The clock is read once for both ends of the range, so they belong to the same month even if
    // midnight passes between the two lines.
    const DateTime now = clock::now();
    filters_.from = purchase_list::monthStart(now);
    filters_.to = now;

    filterButton_ = appBar()->addIconAction(QStringLiteral("filterButton"), QStringLiteral("⚲"),
                                            QStringLiteral("Filter"), [this] { showFilterSheet(); });
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadData(); });

    stack_ = new LoadingStack(body());
    bodyLayout()->addWidget(stack_, 1);
    QWidget* content = stack_->content();
    QVBoxLayout* column = stack_->contentLayout();

    auto* summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("summaryCard"));
    summary->setProperty("card", true);
    auto* grid = new QGridLayout(summary);
    // Adds one caption-over-value column to the grid and returns the value label, which starts
    // without text and is filled by rebuild().
    auto figure = [&](int col, const QString& label, const char* name, const char* colour) {
        auto* box = new QVBoxLayout;
        auto* l = new QLabel(label, summary);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* v = new QLabel(summary);
        v->setObjectName(QString::fromLatin1(name));
        v->setAlignment(Qt::AlignCenter);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(QLatin1String(colour)));
        box->addWidget(l);
        box->addWidget(v);
        grid->addLayout(box, 0, col);
        return v;
    };
    total_ = figure(0, QStringLiteral("Total Purchases"), "summaryTotal", kBlue);
    paid_ = figure(1, QStringLiteral("Paid"), "summaryPaid", kGreen);
    due_ = figure(2, QStringLiteral("Due Amount"), "summaryDue", kRed);
    count_ = figure(3, QStringLiteral("Count"), "summaryCount", kTeal);
    transactions_ = new QLabel(summary);
    transactions_->setObjectName(QStringLiteral("summaryTransactions"));
    transactions_->setAlignment(Qt::AlignCenter);
    transactions_->setStyleSheet(QStringLiteral("color: #757575;"));
    // Row 1, column 0, spanning one row and four columns: the line runs beneath all four figures.
    grid->addWidget(transactions_, 1, 0, 1, 4);
    column->addWidget(summary);

    list_ = new PagedCards(QStringLiteral("🛒\nNo purchases found"), content,
                           {.pageSize = kCardStep, .trigger = PagedCards::Trigger::showMoreButton, .backToTop = false});
    column->addWidget(list_, 1);

    auto* fab = new QPushButton(QStringLiteral("+"), body());
    fab->setObjectName(QStringLiteral("newPurchaseButton"));
    fab->setToolTip(QStringLiteral("New Purchase Entry"));
    fab->setProperty("fab", true);
    connect(fab, &QPushButton::clicked, this, [this] { openNewPurchase(); });
    // The button is in the body layout beside the stack, not inside it, and has no stretch, so the
    // stack takes the spare height.
    bodyLayout()->addWidget(fab, 0, Qt::AlignRight);

    // Draws the still empty list first, so the figures have text before any bills arrive. This
    // must come after the filter button, labels and list are created, since rebuild() uses them
    // all.
    rebuild();
    loadData();
}

// Fetches through the loading stack. The fetch callback captures nothing of the screen; the result
// comes back to the second callback, which replaces all_ and filters it again, so the chosen
// filters survive a reload.
void PurchaseListScreen::loadData() {
    stack_->load(
        this, ctx_.firestore, [](FirestoreService& fs) { return fs.getPurchasesOrThrow(); },
        [this](std::vector<PurchaseModel> bills) {
            all_ = std::move(bills);
            applyFilters();
        },
        QStringLiteral("Error loading data: "), [this] { emit loaded(); });
}

// Derives filtered_ afresh from the full all_, never from the previous result, so loosening a
// filter brings bills back. The rebuild must follow at once because the old card makers hold
// positions in the previous list.
void PurchaseListScreen::applyFilters() {
    filtered_ = purchase_list::applyFilters(all_, filters_);
    rebuild();
}

// Redraws everything that depends on filtered_ and the filters. The summary covers all the
// filtered bills, not just the cards shown so far.
void PurchaseListScreen::rebuild() {
    stack_->showState();
    filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    const auto sum = purchase_list::summarize(filtered_);
    total_->setText(money(sum.total));
    paid_->setText(money(sum.paid));
    due_->setText(money(sum.due));
    count_->setText(QString::number(sum.count));
    transactions_->setText(QString::number(sum.count) + QStringLiteral(" transactions"));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(filtered_.size());
    // Each maker keeps an index, not a bill, and reads filtered_ when it runs. It is valid only
    // until filtered_ changes, which is why the list gets new makers on every rebuild.
    for (std::size_t i = 0; i < filtered_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(filtered_[i]); });
    list_->show(std::move(cards));
}

// Builds the closed card: head, payment method and product summary. The details come from a
// separate callback given to the card.
QWidget* PurchaseListScreen::buildCard(const PurchaseModel& bill) {
    // The details are built from the bill as listed when the card is opened.
    auto* card = new ExpandableCard(QStringLiteral("purchaseCard"), list_->host(), QStringLiteral("purchaseDetails"),
                                    [this, id = bill.id](QWidget* at) -> QWidget* {
                                        // The bill is found again by id, as a stored reference or
                                        // index could go stale once filtered_ is replaced. If the
                                        // id is no longer listed, there are no details to return.
                                        for (const auto& b : filtered_)
                                            if (b.id == id) return buildDetails(b, at);
                                        return nullptr;
                                    });
    QVBoxLayout* column = card->column();
    // The status is worked out once and supplies both the label and its colour, so the two cannot
    // disagree.
    const auto status = purchase_list::status(bill);
    card->addHead({.title = bill.supplierName.empty() ? QStringLiteral("Unknown Supplier") : q(bill.supplierName),
                   .titleName = QStringLiteral("purchaseSupplier"),
                   .titleWraps = true,
                   .date = bill.date,
                   .dateName = QStringLiteral("purchaseDate"),
                   .amount = bill.totalAmount,
                   .amountName = QStringLiteral("purchaseTotal"),
                   .status = q(purchase_list::statusLabel(status)),
                   .statusName = QStringLiteral("purchaseStatus"),
                   .statusColour = QColor(QString::fromLatin1(billStatusColour(status)))});

    auto* method = new QLabel(q(bill.paymentMethod), card);
    method->setObjectName(QStringLiteral("purchaseMethod"));
    column->addWidget(method);
    auto* products = new QLabel(q(purchase_list::productSummary(bill)), card);
    products->setObjectName(QStringLiteral("purchaseProducts"));
    products->setWordWrap(true);
    products->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(products);
    return card;
}

// Builds the opened part of a card: the bill's figures, optional notes, a table of lines, a
// closing bar and the edit button. Rows for discount, due amount and notes appear only when they
// have something to say.
QWidget* PurchaseListScreen::buildDetails(const PurchaseModel& bill, QWidget* parent) {
    auto* box = new CardDetails(QStringLiteral("purchaseDetails"), parent, true);
    QVBoxLayout* column = box->column();
    auto row = [box](const QString& label, const QString& value, const char* name, const char* colour = nullptr) {
        box->addRow(label, value, QString::fromLatin1(name), colour);
    };
    const double net = purchase_list::net(bill);
    row(QStringLiteral("Supplier"), q(bill.supplierName), "detailSupplier");
    row(QStringLiteral("Date"), q(fmt::ddMMyyyy(bill.date) + " (" + NepaliDateHelper::formatBSOnly(bill.date) + ")"),
        "detailDate");
    row(QStringLiteral("Payment Method"), q(bill.paymentMethod), "detailMethod");
    row(QStringLiteral("Total Amount"), money(bill.totalAmount), "detailTotal");
    // Without a bill discount the net row is left out along with the discount row.
    if (bill.billDiscount > 0) {
        row(QStringLiteral("Bill Discount"), QStringLiteral("- ") + money(bill.billDiscount), "detailBillDiscount",
            kGreen);
        row(QStringLiteral("Net Amount"), money(net), "detailNet", kBlue);
    }
    row(QStringLiteral("Paid Amount"), money(bill.paidAmount), "detailPaid", kGreen);
    // What is due is measured against the net, not the total: a net of 950 with 600 paid shows
    // 350, while 950 or more paid shows no row.
    if (net - bill.paidAmount > 0) row(QStringLiteral("Due Amount"), money(net - bill.paidAmount), "detailDue", kRed);
    if (!bill.notes.empty()) {
        box->addRule();
        row(QStringLiteral("Notes"), q(bill.notes), "detailNotes");
    }
    box->addRule();
    box->addHeading(QStringLiteral("Products:"));

    auto* table = new QGridLayout;
    // Stretch 3 against 1, 1 and 1 gives the product column half of the stretch, leaving room for
    // names that wrap.
    table->setColumnStretch(0, 3);
    for (int c = 1; c < 4; ++c) table->setColumnStretch(c, 1);
    int r = 0;
    const QStringList head = {QStringLiteral("Product"), QStringLiteral("Qty"), QStringLiteral("Price"),
                              QStringLiteral("Total")};
    for (int c = 0; c < 4; ++c) {
        auto* h = new QLabel(head[c], box);
        h->setStyleSheet(QStringLiteral("color: #616161; font-weight: 600;"));
        h->setAlignment(c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        table->addWidget(h, r, c);
    }
    for (const auto& line : bill.items) {
        // Advanced before use, so the header keeps row 0 and the first bill line lands in row 1.
        ++r;
        auto* product = new QLabel(line.productNameNepali.empty()
                                       ? q(line.productName)
                                       : q(line.productName) + QStringLiteral("\n") + q(line.productNameNepali),
                                   box);
        product->setObjectName(QStringLiteral("detailLineProduct"));
        product->setWordWrap(true);
        // Captures r by reference, so it writes to the current line's row, and returns the label
        // so that callers can name it.
        auto cell = [&](const QString& text, int c) {
            auto* l = new QLabel(text, box);
            l->setAlignment(Qt::AlignRight | Qt::AlignTop);
            table->addWidget(l, r, c);
            return l;
        };
        table->addWidget(product, r, 0);
        cell(q(purchase_list::quantityText(line.quantity)), 1)->setObjectName(QStringLiteral("detailLineQty"));
        cell(money(line.purchasePrice), 2);
        QString total = money(line.total);
        // The tags make QLabel treat the text as rich text, where a newline would count as a mere
        // space; hence the br for the discount's own line.
        if (line.discount > 0)
            total += QStringLiteral("<br><span style=\"color:%1;\">Disc: %2</span>")
                         .arg(QLatin1String(kGreen), money(line.discount));
        cell(total, 3)->setObjectName(QStringLiteral("detailLineTotal"));
    }
    column->addLayout(table);

    auto* bar = new QFrame(box);
    bar->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 4px;"));
    auto* b = new QHBoxLayout(bar);
    // Counts bill lines, not units: two lines of ten units each read "2 items total".
    auto* items = new QLabel(QString::number(bill.items.size()) + QStringLiteral(" items total"), bar);
    items->setObjectName(QStringLiteral("detailItemCount"));
    auto* sum = new QLabel(money(net), bar);
    sum->setObjectName(QStringLiteral("detailNetTotal"));
    sum->setStyleSheet(QStringLiteral("font-weight: bold;"));
    b->addWidget(items);
    b->addStretch(1);
    b->addWidget(sum);
    column->addWidget(bar);

    auto* edit = new QPushButton(QStringLiteral("✎ Edit Purchase"), box);
    edit->setObjectName(QStringLiteral("editPurchaseButton"));
    // The bill is copied into the handler, because the reference points into filtered_, which may
    // be replaced before the button is clicked.
    connect(edit, &QPushButton::clicked, this, [this, bill] { editPurchase(bill); });
    column->addWidget(edit, 0, Qt::AlignRight);
    return box;
}

// Opens the entry screen with no argument and reloads only when it finishes with true.
void PurchaseListScreen::openNewPurchase() {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->push(QStringLiteral("/purchases/new"), {}, [this](const std::any& result) {
        // The pointer form of any_cast yields null for an empty result or another type instead of
        // throwing, so leaving without a saved bill changes nothing here.
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadData();
    });
}

// Uses the same route as a new purchase; the bill passed as the argument is what sets a correction
// apart.
void PurchaseListScreen::editPurchase(const PurchaseModel& bill) {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->push(QStringLiteral("/purchases/new"), bill, [this](const std::any& result) {
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadData();
    });
}

// Sets both ends before filtering, so the list is redrawn once and never with one old and one new
// end. It works on the bills already loaded.
void PurchaseListScreen::setRange(const DateTime& from, const DateTime& to) {
    filters_.from = from;
    filters_.to = to;
    applyFilters();
}

void PurchaseListScreen::selectDateRange() {
    pickDateRange(this, filters_.from, filters_.to, [this](const DateTime& first, const DateTime& last) { setRange(first, last); });
}

// Fills the sheet from the loaded bills and the current filters. A picked date range goes through
// setRange and takes effect at once, unlike the two choices below.
void PurchaseListScreen::showFilterSheet() {
    auto* sheet = new FilterSheet(this, QStringLiteral("Filter Purchases"),
                                  QStringLiteral("📅 Date Range\n") +
                                      q(fmt::ddMMyyyy(filters_.from) + " - " + fmt::ddMMyyyy(filters_.to)),
                                  [this] { selectDateRange(); });
    sheet->setMinimumWidth(360);
    auto* supplier = sheet->addChoice("supplierFilter", QStringLiteral("Supplier"), QStringLiteral("All Suppliers"));
    // Choices come from all_ rather than filtered_; otherwise picking one supplier would remove
    // the others from the next sheet. The name is shown and the id is kept as the item's data.
    for (const auto& s : purchase_list::uniqueSuppliers(all_)) supplier->addItem(q(s.name), q(s.id));
    auto* method = sheet->addChoice("methodFilter", QStringLiteral("Payment Method"), QStringLiteral("All Methods"));
    for (const auto& m : purchase_list::uniquePaymentMethods(all_)) method->addItem(q(m), q(m));
    // The current choices are restored before the signals are connected, so this does not run the
    // handlers and write the filters back.
    FilterSheet::select(supplier, filters_.supplierId);
    FilterSheet::select(method, filters_.paymentMethod);

    // A choice is kept at once (the badge follows); the list only on "Apply".
    connect(supplier, &QComboBox::currentIndexChanged, this, [this, supplier] {
        filters_.supplierId = FilterSheet::chosenText(supplier);
        filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    });
    connect(method, &QComboBox::currentIndexChanged, this, [this, method] {
        filters_.paymentMethod = FilterSheet::chosenText(method);
        filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    });
    sheet->openWithButtons([this] { applyFilters(); });
}

}  // namespace tallyvo

#include "moc_purchase_list_screen.cpp"

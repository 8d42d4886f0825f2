#include "components/qt_text.h"
#include "screens/purchases/purchase_list_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/paged_cards.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {

const char* billStatusColour(purchase_list::Status s) {
    switch (s) {
    case purchase_list::Status::paid: return kGreen;
    case purchase_list::Status::partial: return kOrange;
    case purchase_list::Status::unpaid: return kRed;
    }
    return kRed;
}


QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

}  // namespace

PurchaseListScreen::PurchaseListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Purchase List"), parent) {
    setObjectName(QStringLiteral("purchaseListScreen"));
    const DateTime now = clock::now();
    filters_.from = purchase_list::monthStart(now);
    filters_.to = now;

    filterButton_ = appBar()->addIconAction(QStringLiteral("filterButton"), QStringLiteral("⚲"),
                                            QStringLiteral("Filter"), [this] { showFilterSheet(); });
    appBar()->addIconAction(QStringLiteral("refreshButton"), QStringLiteral("⟳"), QStringLiteral("Refresh"),
                            [this] { loadData(); });

    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);
    stack_->addWidget(makeBusyPage(stack_));
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(content);

    auto* summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("summaryCard"));
    summary->setProperty("card", true);
    auto* grid = new QGridLayout(summary);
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
    bodyLayout()->addWidget(fab, 0, Qt::AlignRight);

    rebuild();
    loadData();
}

void PurchaseListScreen::loadData() {
    loading_ = true;
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return fs->getPurchasesOrThrow();
        },
        [this](std::vector<PurchaseModel> bills) {
            loading_ = false;
            all_ = std::move(bills);
            applyFilters();
            emit loaded();
        },
        [this](const QString& e) {
            // The bills shown before stay; "none found" would not be true.
            loading_ = false;
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error loading data: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void PurchaseListScreen::applyFilters() {
    filtered_ = purchase_list::applyFilters(all_, filters_);
    rebuild();
}

void PurchaseListScreen::rebuild() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    const auto sum = purchase_list::summarize(filtered_);
    total_->setText(money(sum.total));
    paid_->setText(money(sum.paid));
    due_->setText(money(sum.due));
    count_->setText(QString::number(sum.count));
    transactions_->setText(QString::number(sum.count) + QStringLiteral(" transactions"));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(filtered_.size());
    for (std::size_t i = 0; i < filtered_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(filtered_[i]); });
    list_->show(std::move(cards));
}

QWidget* PurchaseListScreen::buildCard(const PurchaseModel& bill) {
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("purchaseCard"));
    card->setProperty("card", true);
    card->setProperty("purchaseId", q(bill.id));
    card->setCursor(Qt::PointingHandCursor);
    card->installEventFilter(this);
    auto* column = new QVBoxLayout(card);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* name = new QLabel(bill.supplierName.empty() ? QStringLiteral("Unknown Supplier") : q(bill.supplierName), card);
    name->setObjectName(QStringLiteral("purchaseSupplier"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto* date = new QLabel(
        q(fmt::ddMMyyyy(bill.date) + "  (" + NepaliDateHelper::formatBSOnly(bill.date) + ")"), card);
    date->setObjectName(QStringLiteral("purchaseDate"));
    date->setStyleSheet(QStringLiteral("color: #757575;"));
    left->addWidget(name);
    left->addWidget(date);
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* amount = new QLabel(money(bill.totalAmount), card);
    amount->setObjectName(QStringLiteral("purchaseTotal"));
    amount->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    amount->setAlignment(Qt::AlignRight);
    const auto status = purchase_list::status(bill);
    const QColor colour(QString::fromLatin1(billStatusColour(status)));
    auto* chip = new QLabel(q(purchase_list::statusLabel(status)), card);
    chip->setObjectName(QStringLiteral("purchaseStatus"));
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px; "
                                       "font-size: 11px; font-weight: bold;")
                            .arg(colour.name(), tinted(colour, 40)));
    right->addWidget(amount);
    right->addWidget(chip, 0, Qt::AlignRight);
    top->addLayout(right);
    column->addLayout(top);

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

QWidget* PurchaseListScreen::buildDetails(const PurchaseModel& bill, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("purchaseDetails"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rule(box));
    auto row = [&](const QString& label, const QString& value, const char* name, const char* colour = nullptr) {
        auto* line = new QHBoxLayout;
        auto* l = new QLabel(label, box);
        l->setStyleSheet(QStringLiteral("color: #757575;"));
        auto* v = new QLabel(value, box);
        v->setObjectName(QString::fromLatin1(name));
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight);
        if (colour) v->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QLatin1String(colour)));
        line->addWidget(l);
        line->addStretch(1);
        line->addWidget(v);
        column->addLayout(line);
    };
    const double net = purchase_list::net(bill);
    row(QStringLiteral("Supplier"), q(bill.supplierName), "detailSupplier");
    row(QStringLiteral("Date"), q(fmt::ddMMyyyy(bill.date) + " (" + NepaliDateHelper::formatBSOnly(bill.date) + ")"),
        "detailDate");
    row(QStringLiteral("Payment Method"), q(bill.paymentMethod), "detailMethod");
    row(QStringLiteral("Total Amount"), money(bill.totalAmount), "detailTotal");
    if (bill.billDiscount > 0) {
        row(QStringLiteral("Bill Discount"), QStringLiteral("- ") + money(bill.billDiscount), "detailBillDiscount",
            kGreen);
        row(QStringLiteral("Net Amount"), money(net), "detailNet", kBlue);
    }
    row(QStringLiteral("Paid Amount"), money(bill.paidAmount), "detailPaid", kGreen);
    if (net - bill.paidAmount > 0) row(QStringLiteral("Due Amount"), money(net - bill.paidAmount), "detailDue", kRed);
    if (!bill.notes.empty()) {
        column->addWidget(rule(box));
        row(QStringLiteral("Notes"), q(bill.notes), "detailNotes");
    }
    column->addWidget(rule(box));
    auto* heading = new QLabel(QStringLiteral("Products:"), box);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(heading);

    auto* table = new QGridLayout;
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
        ++r;
        auto* product = new QLabel(line.productNameNepali.empty()
                                       ? q(line.productName)
                                       : q(line.productName) + QStringLiteral("\n") + q(line.productNameNepali),
                                   box);
        product->setObjectName(QStringLiteral("detailLineProduct"));
        product->setWordWrap(true);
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
        if (line.discount > 0)
            total += QStringLiteral("<br><span style=\"color:%1;\">Disc: %2</span>")
                         .arg(QLatin1String(kGreen), money(line.discount));
        cell(total, 3)->setObjectName(QStringLiteral("detailLineTotal"));
    }
    column->addLayout(table);

    auto* bar = new QFrame(box);
    bar->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 4px;"));
    auto* b = new QHBoxLayout(bar);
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
    connect(edit, &QPushButton::clicked, this, [this, bill] { editPurchase(bill); });
    column->addWidget(edit, 0, Qt::AlignRight);
    return box;
}

bool PurchaseListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("purchaseCard")) {
        auto* card = static_cast<QWidget*>(watched);
        if (auto* details = card->findChild<QWidget*>(QStringLiteral("purchaseDetails"), Qt::FindDirectChildrenOnly)) {
            details->setVisible(!details->isVisible());
            return true;
        }
        const std::string id = card->property("purchaseId").toString().toStdString();
        for (const auto& b : filtered_)
            if (b.id == id) {
                card->layout()->addWidget(buildDetails(b, card));
                break;
            }
        return true;
    }
    return PageScaffold::eventFilter(watched, event);
}

void PurchaseListScreen::openNewPurchase() {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->push(QStringLiteral("/purchases/new"), {}, [this](const std::any& result) {
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadData();
    });
}

void PurchaseListScreen::editPurchase(const PurchaseModel& bill) {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->push(QStringLiteral("/purchases/new"), bill, [this](const std::any& result) {
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadData();
    });
}

void PurchaseListScreen::setRange(const DateTime& from, const DateTime& to) {
    filters_.from = from;
    filters_.to = to;
    applyFilters();
}

void PurchaseListScreen::selectDateRange() {
    pickDateRange(this, filters_.from, filters_.to, [this](const DateTime& first, const DateTime& last) { setRange(first, last); });
}

void PurchaseListScreen::showFilterSheet() {
    auto* sheet = new AppDialog(this, QStringLiteral("filterSheet"), QStringLiteral("Filter Purchases"));
    sheet->setMinimumWidth(360);
    auto* layout = sheet->contentLayout();
    auto* range = new QPushButton(sheet);
    range->setObjectName(QStringLiteral("dateRangeButton"));
    range->setProperty("flat", true);
    range->setText(QStringLiteral("📅 Date Range\n") +
                   q(fmt::ddMMyyyy(filters_.from) + " - " + fmt::ddMMyyyy(filters_.to)));
    range->setStyleSheet(QStringLiteral("text-align: left;"));
    layout->addWidget(range);
    connect(range, &QPushButton::clicked, this, [this, sheet] {
        sheet->reject();
        selectDateRange();
    });

    auto combo = [&](const char* name, const QString& label) {
        layout->addWidget(new QLabel(label, sheet));
        auto* c = new QComboBox(sheet);
        c->setObjectName(QString::fromLatin1(name));
        layout->addWidget(c);
        return c;
    };
    auto* supplier = combo("supplierFilter", QStringLiteral("Supplier"));
    supplier->addItem(QStringLiteral("All Suppliers"));
    for (const auto& s : purchase_list::uniqueSuppliers(all_)) supplier->addItem(q(s.name), q(s.id));
    auto* method = combo("methodFilter", QStringLiteral("Payment Method"));
    method->addItem(QStringLiteral("All Methods"));
    for (const auto& m : purchase_list::uniquePaymentMethods(all_)) method->addItem(q(m), q(m));
    auto select = [](QComboBox* c, const std::optional<std::string>& value) {
        const int i = value ? c->findData(q(*value)) : 0;
        c->setCurrentIndex(i < 0 ? 0 : i);
    };
    select(supplier, filters_.supplierId);
    select(method, filters_.paymentMethod);

    // A choice is kept at once (the badge follows); the list only on "Apply".
    auto chosen = [](QComboBox* c) -> std::optional<std::string> {
        const QVariant v = c->currentData();
        return v.isValid() ? std::optional(v.toString().toStdString()) : std::nullopt;
    };
    connect(supplier, &QComboBox::currentIndexChanged, this, [this, supplier, chosen] {
        filters_.supplierId = chosen(supplier);
        filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    });
    connect(method, &QComboBox::currentIndexChanged, this, [this, method, chosen] {
        filters_.paymentMethod = chosen(method);
        filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    });
    auto* clear = sheet->addButton(QStringLiteral("clearFiltersButton"), QStringLiteral("Clear Filters"), true);
    connect(clear, &QPushButton::clicked, this, [supplier, method] {
        supplier->setCurrentIndex(0);
        method->setCurrentIndex(0);
    });
    auto* apply = sheet->addButton(QStringLiteral("applyFiltersButton"), QStringLiteral("Apply"));
    connect(apply, &QPushButton::clicked, sheet, &QDialog::accept);
    sheet->openWith([this] { applyFilters(); });
}

}  // namespace tallyvo

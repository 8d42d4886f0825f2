/*
 * Builds the profile page of one product: its figures, selling units and stock valuation above a
 * stock ledger that grows a page at a time. The constructor makes the lasting widgets, draws the
 * product it was given and calls reload(), which reads the data through runAsync and hands the
 * result to apply(). From there render() rebuilds the summary and refills the table model.
 * loadMore() adds further rows from the same ProductLedgerPages object, and comparing that shared
 * pointer with pages_ tells whether the rows still belong to the ledger on screen.
 */
#include "screens/products/product_profile_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/products/product_screen_support.h"
#include "services/firestore_service.h"
#include "services/product_ledger_pages.h"
#include "utils/formats.h"
#include "utils/product_rules.h"

namespace tallyvo {

namespace {

using product_ledger::Movement;

// Ledger rows read at a time: a product sold for years has thousands.
constexpr int kStockLedgerPage = 100;

// Colours the ledger's Type column; adjustments and returns share orange.
QColor movementColour(Movement m) {
    switch (m) {
        case Movement::Opening: return QColor(kBlue);
        case Movement::Sale: return QColor(kRed);
        case Movement::Purchase: return QColor(kGreen);
        case Movement::Adjustment:
        case Movement::Return: return QColor(kOrange);
    }
    // Reached only by a value that matches none of the cases above.
    return QColor(kGrey);
}

// The limits between the levels belong to product_ledger::stockLevel; this only maps its answer to
// a colour.
QString levelColour(std::int64_t n) {
    switch (product_ledger::stockLevel(n)) {
        case product_ledger::StockLevel::Out: return kRed;
        case product_ledger::StockLevel::Low: return kOrange;
        case product_ledger::StockLevel::Healthy: return kGreen;
    }
    return kGrey;
}

// The style is tied to the object name because QLabel is itself a QFrame: a plain QFrame rule
// would also paint the labels inside the card.
QFrame* profileCard(const QString& name, QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setObjectName(name);
    c->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; }").arg(name));
    return c;
}

QLabel* label(const QString& text, const QString& name, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// A value over its small caption.
QWidget* figure(const QString& value, const QString& caption, const QString& colour, const QString& name,
                QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(label(value, name, QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(colour), box),
                 0, Qt::AlignHCenter);
    v->addWidget(label(caption, {}, QStringLiteral("color: #757575; font-size: 11px;"), box), 0, Qt::AlignHCenter);
    return box;
}

}  // namespace

// ---- Ledger model -------------------------------------------------------------------

void StockLedgerModel::setLedger(std::vector<product_ledger::Entry> entries, QString baseUnit) {
    // The unit is part of the quantity and balance text, so it changes inside the same reset as
    // the entries and no view can read new rows with the old unit.
    beginResetModel();
    entries_ = std::move(entries);
    unit_ = std::move(baseUnit);
    endResetModel();
}

void StockLedgerModel::appendEntries(std::vector<product_ledger::Entry> entries) {
    // With nothing to add, the range below would end before it starts, which beginInsertRows does
    // not accept.
    if (entries.empty()) return;
    const int first = rowCount();
    // The last row is inclusive: 40 rows added to 100 are announced as 100 to 139. Inserting,
    // rather than resetting, leaves the rows already shown in place.
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    for (auto& e : entries) entries_.push_back(std::move(e));
    endInsertRows();
}

int StockLedgerModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int StockLedgerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant StockLedgerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Names are picked by section number, so their order has to follow the column constants used
    // in data().
    static const char* const names[] = {"Type", "Date", "Description", "Quantity", "Balance"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

QVariant StockLedgerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const product_ledger::Entry& e = entryAt(index.row());
    const bool opening = e.movement == Movement::Opening;
    if (role == Qt::BackgroundRole) {
        // Tested before the opening row's blue, so an opening entry with a negative balance still
        // gets the red tint in its Balance cell.
        if (index.column() == BalanceColumn && e.balance < 0) return QColor("#FFEBEE");
        return opening ? QColor("#E3F2FD") : QColor(Qt::white);
    }
    if (role == Qt::ForegroundRole) {
        switch (index.column()) {
            case TypeColumn: return movementColour(e.movement);
            // Incoming stock decides the colour: an entry with both an in and an out quantity is
            // green, and one with neither is red but has no text.
            case QuantityColumn: return e.inQty > 0 ? QColor(kGreen) : QColor(kRed);
            case BalanceColumn: return e.balance < 0 ? QColor(kRed) : QColor("#212121");
            default: return {};
        }
    }
    // The tooltip repeats the cell's text, which lets a long description be read in full when its
    // column is too narrow, since the table does not wrap.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case TypeColumn: return qs(e.type);
        case DateColumn: return qs(fmt::dateWithBs(e.date));
        case DescriptionColumn: return qs(e.description);
        case QuantityColumn: {
            // Each side is written only when above zero, so 5 in and 2 out with the unit "pcs"
            // gives "+5 pcs -2 pcs", and two zeros give an empty cell.
            QStringList parts;
            if (e.inQty > 0) parts << QStringLiteral("+%1 %2").arg(e.inQty).arg(unit_);
            if (e.outQty > 0) parts << QStringLiteral("-%1 %2").arg(e.outQty).arg(unit_);
            return parts.join(QLatin1Char(' '));
        }
        case BalanceColumn: return QStringLiteral("Bal: %1 %2").arg(e.balance).arg(unit_);
        default: return {};
    }
}

// ---- Screen ---------------------------------------------------------------------------

struct ProductProfileScreen::Loaded {
    // Empty when the product was not found; apply() then keeps the one already held.
    std::optional<ProductModel> product;
    product_ledger::Ledger ledger;  // the figures and the first page
    // The reader that gave the first page, kept so that loadMore() can ask it for the next one.
    std::shared_ptr<ProductLedgerPages> pages;
};

ProductProfileScreen::ProductProfileScreen(AppContext& ctx, ProductModel product, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Product Profile"), parent), product_(std::move(product)) {
    setObjectName(QStringLiteral("productProfileScreen"));
    // Decided once, when the page is built; the profit figure in render() is decided again at each
    // drawing.
    if (isOwnerSignedIn(ctx_))
        appBar()->addIconAction(QStringLiteral("editProductButton"), QStringLiteral("✎"), QStringLiteral("Edit"),
                                [this] { openForm(); });
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { reload(); });

    auto* spinner = new Spinner(QColor(kBlue), 36, body());
    spinner->setObjectName(QStringLiteral("profileSpinner"));
    spinner_ = spinner;
    bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);

    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(scroll);
    cards_ = new QVBoxLayout(content_);
    cards_->setContentsMargins(0, 0, 8, 16);
    cards_->setSpacing(12);

    auto* ledgerHead = new QHBoxLayout;
    ledgerHead->addWidget(label(QStringLiteral("Stock Ledger"), {}, QStringLiteral("font-size: 16px; font-weight: bold;"),
                                content_));
    ledgerHead->addStretch(1);
    ledgerCount_ = label({}, QStringLiteral("ledgerCount"), QStringLiteral("color: #757575;"), content_);
    ledgerHead->addWidget(ledgerCount_);
    cards_->addLayout(ledgerHead);
    noLedger_ = label(QStringLiteral("No stock transactions found for this product"), QStringLiteral("noLedger"),
                      QStringLiteral("color: #757575; padding: 16px;"), content_);
    cards_->addWidget(noLedger_);
    model_ = new StockLedgerModel(this);
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("ledgerTable"));
    // The model has to be set before the Description column's resize mode below, because a header
    // has no sections to address until its model supplies columns.
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    // This call covers every column, so it must come before the one that makes Description
    // stretch, or it would undo it.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(StockLedgerModel::DescriptionColumn, QHeaderView::Stretch);
    // Row heights must stay fixed at 30, since showLedgerRows() works out the table's height from
    // that number.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(30);
    // The table is made as tall as its rows, so the scroll area around it does the scrolling.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setStyleSheet(QStringLiteral("QTableView { border: none; } QTableView::item { border-bottom: 1px solid #EEEEEE; }"));
    cards_->addWidget(table_);
    more_ = new QPushButton(QStringLiteral("Show more"), content_);
    more_->setObjectName(QStringLiteral("ledgerMoreButton"));
    more_->hide();
    // The button also serves a page too short to scroll, where the scroll handler below never
    // fires because it wants a value above 0.
    connect(more_, &QPushButton::clicked, this, [this] { loadMore(); });
    cards_->addWidget(more_, 0, Qt::AlignHCenter);
    cards_->addStretch(1);
    // The next rows come as the page is scrolled to its end.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
        if (value > 0 && value >= scroll->verticalScrollBar()->maximum() && hasMore()) loadMore();
    });
    // From here on content_'s parent is the scroll area's viewport, whose parent is the scroll
    // area. reload() and render() climb those two steps to show or hide it, so neither may run
    // before this line.
    scroll->setWidget(content_);
    bodyLayout()->addWidget(scroll, 1);

    // reload() returns without drawing when there is no Firestore service, and the page then stays
    // as this call drew it.
    render();
    reload();
}

void ProductProfileScreen::reload() {
    FirestoreService* fs = ctx_.firestore;
    if (!fs) return;
    loading_ = true;
    spinner_->show();
    content_->parentWidget()->parentWidget()->hide();
    // The reading lambda gets its own copy of the product and does not touch the screen's members.
    const ProductModel held = product_;
    // Dropping the pages makes hasMore() false during the reload and makes the result of a
    // loadMore() still under way fail its pointer check.
    pages_.reset();
    runAsync(
        this,
        [fs, held] {
            Loaded out;
            out.pages = std::make_shared<ProductLedgerPages>(*fs, held);
            if (out.pages->productFound()) out.product = out.pages->product();
            // The totals come from figures(), while the entries are replaced by the first page
            // alone; later pages leave the totals as they are.
            out.ledger = out.pages->figures();
            out.ledger.entries = out.pages->next(kStockLedgerPage);
            return out;
        },
        [this](Loaded result) { apply(std::move(result)); },
        [this](const QString& error) {
            // pages_ stays empty after a failure, so the earlier product and ledger are drawn
            // again without a "Show more" button. loaded() is emitted here too: it marks the end
            // of a reload, not its success.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading data: ") + error);
            emit loaded();
        },
        AsyncOptions{false});
}

void ProductProfileScreen::apply(Loaded result) {
    if (result.product) product_ = std::move(*result.product);
    ledger_ = std::move(result.ledger);
    pages_ = std::move(result.pages);
    // Taken from the pages where there are any, because ledger_.entries holds just the rows
    // fetched so far.
    entryCount_ = pages_ ? pages_->entryCount() : ledger_.entries.size();
    loading_ = false;
    // A loadMore() overtaken by this reload returns before clearing its flag, so it is cleared
    // here; otherwise no further page could be asked for.
    loadingMore_ = false;
    render();
    emit loaded();
}

// False during a reload, after a failed one and once the pages are used up.
bool ProductProfileScreen::hasMore() const { return !loading_ && pages_ && !pages_->done(); }

void ProductProfileScreen::loadMore() {
    // A click and a scroll can both ask for rows; the flag lets one request run at a time, so the
    // pages are not read twice at once.
    if (!hasMore() || loadingMore_) return;
    loadingMore_ = true;
    more_->setEnabled(false);
    // A reload meanwhile makes new pages; these rows are then dropped.
    std::shared_ptr<ProductLedgerPages> pages = pages_;
    runAsync(
        this, [pages] { return pages->next(kStockLedgerPage); },
        [this, pages](std::vector<product_ledger::Entry> rows) {
            if (pages != pages_) return;
            loadingMore_ = false;
            // Copied into ledger_ before the rows are moved into the model. render() refills the
            // model from ledger_, so without this copy a redraw after a failed reload would lose
            // the rows added here.
            ledger_.entries.insert(ledger_.entries.end(), rows.begin(), rows.end());
            model_->appendEntries(std::move(rows));
            showLedgerRows();
        },
        [this, pages](const QString& error) {
            if (pages != pages_) return;
            // Rows already loaded stay, and showLedgerRows() enables the button again for another
            // try.
            loadingMore_ = false;
            showLedgerRows();
            showError(this, QStringLiteral("Error loading data: ") + error);
        },
        AsyncOptions{false});
}

void ProductProfileScreen::openForm() {
    if (!ctx_.navigator) return;
    // Reloads however the form was closed, as the value it returns is not looked at.
    ctx_.navigator->push(QStringLiteral("/products/form"), product_, [this](const std::any&) { reload(); });
}

// Everything above the ledger is built anew each time, while the ledger's own widgets are kept and
// refilled. It needs loading_ to be cleared first, or it only switches to the spinner.
void ProductProfileScreen::render() {
    spinner_->setVisible(loading_);
    content_->parentWidget()->parentWidget()->setVisible(!loading_);
    if (loading_) return;
    // Deletion waits for the event loop, so the old summary may still be in the layout when the
    // new one is inserted above it; member pointers already refer to the new one.
    if (summary_) summary_->deleteLater();
    summary_ = new QWidget(content_);
    summary_->setObjectName(QStringLiteral("profileSummary"));
    auto* v = new QVBoxLayout(summary_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const ProductModel& p = product_;
    const QString unit = qs(p.unit);

    // Header.
    auto* header = profileCard(QStringLiteral("profileHeader"), summary_);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(16, 16, 16, 16);
    auto* title = new QHBoxLayout;
    title->addWidget(label(QStringLiteral("📦"), {}, QStringLiteral("font-size: 28px;"), header));
    auto* names = new QVBoxLayout;
    names->addWidget(label(qs(p.name), QStringLiteral("productName"), QStringLiteral("font-size: 20px; font-weight: bold;"), header));
    if (!p.nameNepali.empty())
        names->addWidget(label(qs(p.nameNepali), QStringLiteral("productNameNepali"), QStringLiteral("color: #616161;"), header));
    names->addWidget(label(QStringLiteral("Category: ") + qs(p.category), QStringLiteral("productCategory"),
                           QStringLiteral("color: #757575;"), header));
    title->addLayout(names, 1);
    hv->addLayout(title);
    auto* figures = new QHBoxLayout;
    figures->addWidget(figure(QString::number(ledger_.totalPurchasedQty), QStringLiteral("Purchased"), kGreen,
                              QStringLiteral("purchasedValue"), header));
    figures->addWidget(figure(qs(fmt::fixed(ledger_.totalSoldQty, 0)), QStringLiteral("Sold"), kRed,
                              QStringLiteral("soldValue"), header));
    figures->addWidget(figure(qs(fmt::money(ledger_.totalRevenue)), QStringLiteral("Revenue"), kBlue,
                              QStringLiteral("revenueValue"), header));
    if (isOwnerSignedIn(ctx_))
        figures->addWidget(figure(qs(fmt::money(ledger_.totalProfit)), QStringLiteral("Profit"), kTeal,
                                  QStringLiteral("profitValue"), header));
    hv->addLayout(figures);
    auto* stock = new QHBoxLayout;
    stock->addWidget(label(QStringLiteral("Current Stock:"), {}, QStringLiteral("font-weight: bold;"), header));
    // Each place is coloured by its own stock, so the godown can be green while the van is red.
    // The single colour argument fills both %1 marks, text and border.
    const auto chip = [&](const QString& name, const QString& text, std::int64_t n) {
        stock->addWidget(label(QStringLiteral("%1: %2").arg(text).arg(n), name,
                               QStringLiteral("color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 10px;")
                                   .arg(levelColour(n)),
                               header));
    };
    chip(QStringLiteral("godownChip"), QStringLiteral("Godown"), p.godownStock);
    chip(QStringLiteral("vanChip"), QStringLiteral("Van"), p.vanStock);
    stock->addStretch(1);
    hv->addLayout(stock);
    v->addWidget(header);

    // Selling units.
    if (!p.sellingUnits.empty()) {
        // The card depends on sellingUnits having entries, but its rows come from
        // allSellingUnits().
        auto* units = profileCard(QStringLiteral("sellingUnitsCard"), summary_);
        auto* uv = new QGridLayout(units);
        uv->setContentsMargins(16, 12, 16, 12);
        uv->addWidget(label(QStringLiteral("Selling Units"), {}, QStringLiteral("font-weight: bold;"), units), 0, 0, 1, 4);
        int row = 1;
        for (const auto& u : p.allSellingUnits()) {
            // A factor of exactly 1 marks the base unit, which shows "(base)" instead of a
            // conversion.
            const bool base = u.factor == 1.0;
            uv->addWidget(label(qs(u.name), QStringLiteral("unitName"),
                                QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                                    .arg(base ? kBlue : kIndigo),
                                units),
                          row, 0);
            uv->addWidget(label(base ? QStringLiteral("(base)")
                                     : QStringLiteral("= %1 %2").arg(qs(product_rules::factorText(u.factor)), unit),
                                QStringLiteral("unitFactor"), QStringLiteral("color: #616161;"), units),
                          row, 1);
            // The purchase price is held per base unit and scaled here: at 50 per piece, a box
            // with factor 12 shows 600. The selling price beside it is the unit's own and is not
            // scaled.
            uv->addWidget(label(qs(fmt::money(p.purchasePrice * u.factor)), QStringLiteral("unitPurchase"),
                                QStringLiteral("color: %1;").arg(kRed), units),
                          row, 2, Qt::AlignRight);
            uv->addWidget(label(qs(fmt::money(u.pricePerUnit)), QStringLiteral("unitSelling"),
                                QStringLiteral("font-weight: bold;"), units),
                          row, 3, Qt::AlignRight);
            ++row;
        }
        // row has already moved past the last unit, so the legend lands beneath them: two units
        // fill rows 1 and 2, and this takes row 3.
        uv->addWidget(label(QStringLiteral("<span style='color:%1'>●</span> Purchase &nbsp; <span style='color:#212121'>●</span> Selling").arg(kRed),
                            {}, QStringLiteral("color: #757575; font-size: 11px;"), units),
                      row, 0, 1, 4);
        uv->setColumnStretch(1, 1);
        v->addWidget(units);
    }

    // Stock summary.
    auto* summaryRow = new QHBoxLayout;
    const auto summaryCard = [&](const QString& name, std::int64_t value, const QString& caption, const char* colour) {
        // The card's object name gets a suffix so that it differs from the value label inside it,
        // for example "totalInValueCard" around "totalInValue".
        auto* c = profileCard(name + QStringLiteral("Card"), summary_);
        auto* cv = new QVBoxLayout(c);
        cv->addWidget(label(QString::number(value), name,
                            QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(colour), c),
                      0, Qt::AlignHCenter);
        cv->addWidget(label(unit, {}, QStringLiteral("color: #757575; font-size: 11px;"), c), 0, Qt::AlignHCenter);
        cv->addWidget(label(caption, {}, QStringLiteral("color: #616161;"), c), 0, Qt::AlignHCenter);
        summaryRow->addWidget(c, 1);
    };
    summaryCard(QStringLiteral("totalInValue"), ledger_.totalIn, QStringLiteral("Total In"), kGreen);
    summaryCard(QStringLiteral("totalOutValue"), ledger_.totalOut, QStringLiteral("Total Out"), kRed);
    // The balance is the product's present godown and van stock added together, not the ledger's
    // total in minus total out.
    summaryCard(QStringLiteral("balanceValue"), p.godownStock + p.vanStock, QStringLiteral("Balance"), kBlue);
    v->addLayout(summaryRow);

    // Valuation.
    const product_ledger::Valuation val = product_ledger::valuationOf(p);
    auto* valuation = profileCard(QStringLiteral("valuationCard"), summary_);
    auto* g = new QGridLayout(valuation);
    g->setContentsMargins(16, 12, 16, 12);
    g->addWidget(label(QStringLiteral("Stock Valuation"), {}, QStringLiteral("font-weight: bold;"), valuation), 0, 0, 1, 2);
    int r = 1;
    // r is shared by reference, so each call takes the next row and lines can be left out without
    // gaps. With both places listed the lines fill rows 1 to 5 and the margin band gets row 6;
    // with neither, the band gets row 4.
    const auto line = [&](const QString& caption, const QString& value, const QString& name, const QString& style) {
        g->addWidget(label(caption, {}, {}, valuation), r, 0);
        g->addWidget(label(value, name, style, valuation), r, 1, Qt::AlignRight);
        ++r;
    };
    line(QStringLiteral("Total Stock"), QStringLiteral("%1 %2").arg(val.totalStock).arg(unit), QStringLiteral("totalStockValue"), {});
    // A place with less than 1 in stock gets no line of its own here, though its chip in the
    // header is still drawn.
    if (p.godownStock >= 1)
        line(QStringLiteral("  Godown"), QStringLiteral("%1 %2").arg(p.godownStock).arg(unit), QStringLiteral("godownLine"), {});
    if (p.vanStock >= 1)
        line(QStringLiteral("  Van"), QStringLiteral("%1 %2").arg(p.vanStock).arg(unit), QStringLiteral("vanLine"), {});
    line(QStringLiteral("Cost Value (Purchase)"), qs(fmt::money(val.costValue)), QStringLiteral("costValue"),
         QStringLiteral("color: %1;").arg(kRed));
    line(QStringLiteral("Selling Value"), qs(fmt::money(val.sellingValue)), QStringLiteral("sellingValue"),
         QStringLiteral("color: %1;").arg(kGreen));
    // A margin of exactly zero counts as a gain and is shown in green.
    const bool gain = val.potentialMargin >= 0;
    auto* band = new QFrame(valuation);
    band->setObjectName(QStringLiteral("marginBand"));
    band->setProperty("gain", gain);
    band->setStyleSheet(QStringLiteral("QFrame#marginBand { background: %1; border-radius: 6px; }")
                            .arg(gain ? "#E8F5E9" : "#FFEBEE"));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->addWidget(label(QStringLiteral("Potential Margin"), {}, QStringLiteral("font-weight: bold;"), band));
    bandRow->addStretch(1);
    bandRow->addWidget(label(qs(fmt::money(val.potentialMargin)), QStringLiteral("potentialMargin"),
                             QStringLiteral("font-weight: bold; color: %1;").arg(gain ? kGreen : kRed), band));
    g->addWidget(band, r, 0, 1, 2);
    v->addWidget(valuation);
    // Index 0 keeps the summary above the ledger heading, which the constructor added to the same
    // layout.
    cards_->insertWidget(0, summary_);

    // Ledger.
    model_->setLedger(ledger_.entries, unit);
    ledgerCount_->setText(QStringLiteral("%1 entries").arg(entryCount_));
    showLedgerRows();
}

// Brings the ledger's widgets in line with the rows held; called after a full render and after
// each further page, loaded or failed.
void ProductProfileScreen::showLedgerRows() {
    noLedger_->setVisible(ledger_.entries.empty());
    table_->setVisible(!ledger_.entries.empty());
    more_->setVisible(hasMore());
    more_->setEnabled(!loadingMore_);
    const int rows = model_->rowCount();
    // Header height plus 30 for each row and 4 spare, so 100 rows need 3004 and the header. The 30
    // must match the section size set in the constructor: a smaller number would cut off the last
    // rows, which have no scroll bar to reach them.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + rows * 30 + 4);
}

}  // namespace tallyvo

#include "moc_product_profile_screen.cpp"

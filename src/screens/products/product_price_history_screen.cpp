/*
 * Shows how the buy and sell prices of one chosen product have moved, as current prices, key
 * figures, a chart and a table. reload reads the products and selectProduct the chosen product's
 * records, each on a worker; their callbacks store the result in members and call render, which
 * rebuilds what is shown from those members. loading_ and computing_ mark the two waits, and
 * choice_ tells a late answer from the current one. When a load finds the product lines
 * incomplete, keepLines has them rebuilt behind the page for an owner.
 */
#include "screens/products/product_price_history_screen.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplineSeries>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/search_picker.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/products/product_screen_support.h"
#include "services/firestore_service.h"
#include "services/product_price_lines.h"
#include "services/service_log.h"
#include "services/session.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {

const char* const kDeepOrange = "#E64A19";

// Makes a label owned by parent. An empty name or style is left unset, so a label without them
// keeps the defaults.
QLabel* text(const QString& t, const QString& name, const QString& style, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// A dot of radius 3 with a white rim of width 1.
QImage dotImage(const QColor& colour) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the dot is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    // The circle runs from 1 to 7 and the pen adds half a pixel outside it, so the rim reaches 0.5
    // and 7.5 and is not cut off by the 8 px image.
    p.drawEllipse(QRectF(1, 1, 6, 6));
    return image;
}

}  // namespace

// ---- History table --------------------------------------------------------------------

void PriceHistoryModel::setEntries(std::vector<price_history::PriceEntry> entries) {
    // The reset lets the table forget all its rows at once, as a new product's entries have
    // nothing in common with the last one's.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int PriceHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

// This 5, the names in headerData and the cases in data describe the same columns, so a new column
// has to be added to all three.
int PriceHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant PriceHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Date", "Type", "Price", "Qty", "Party"};
    return section >= 0 && section < 5 ? QString::fromLatin1(names[section]) : QVariant();
}

// Colours are answered before the test for the display role, which ends the call for the remaining
// roles. Rows 0, 2, 4 are white and the odd ones grey.
QVariant PriceHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const price_history::PriceEntry& e = entries_[static_cast<std::size_t>(index.row())];
    if (role == Qt::BackgroundRole) return index.row() % 2 == 0 ? QColor(Qt::white) : QColor("#FAFAFA");
    // Type and Price take the colour of their side, the same green and orange as the chart's
    // lines. Other columns fall through to the empty answer below and keep the default text
    // colour.
    if (role == Qt::ForegroundRole && (index.column() == 1 || index.column() == 2))
        return e.sold ? QColor(kGreen) : QColor(kOrange);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: return qs(fmt::ddMMyyyy(e.date));
        case 1: return e.sold ? QStringLiteral("↑ Sold") : QStringLiteral("↓ Purchased");
        case 2: return qs(fmt::money(e.price));
        case 3: return qs(fmt::quantity(e.quantity));
        case 4: return qs(e.party);
        default: return {};
    }
}

// ---- Screen ----------------------------------------------------------------------------

ProductPriceHistoryScreen::ProductPriceHistoryScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Product Price History"), parent) {
    setObjectName(QStringLiteral("productPriceHistoryScreen"));
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { reload(); });

    auto* spinner = new Spinner(QColor(kBlue), 36, body());
    spinner->setObjectName(QStringLiteral("historySpinner"));
    spinner_ = spinner;
    bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);

    // The spinner and this page share the body, and render shows one or the other by loading_.
    page_ = new QWidget(body());
    auto* v = new QVBoxLayout(page_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    selector_ = new QPushButton(page_);
    selector_->setObjectName(QStringLiteral("productSelector"));
    selector_->setMinimumHeight(56);
    selector_->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 8px 12px; background: white; color: #212121; "
        "border: 1px solid #E0E0E0; border-radius: 8px; } QPushButton:hover { background: #F5F5F5; }"));
    connect(selector_, &QPushButton::clicked, this, &ProductPriceHistoryScreen::showProductDialog);
    v->addWidget(selector_);

    // prompt_ and details_ share the space under the selector: render shows the prompt until a
    // product is chosen and the details from then on.
    prompt_ = new QWidget(page_);
    prompt_->setObjectName(QStringLiteral("choosePrompt"));
    auto* pv = new QVBoxLayout(prompt_);
    pv->addStretch(1);
    pv->addWidget(text(QStringLiteral("⏱"), {}, QStringLiteral("font-size: 40px; color: #BDBDBD;"), prompt_), 0,
                  Qt::AlignHCenter);
    pv->addWidget(text(QStringLiteral("Select a product to view price history"), {},
                       QStringLiteral("font-size: 16px; color: #616161;"), prompt_),
                  0, Qt::AlignHCenter);
    pv->addWidget(text(QStringLiteral("Track how prices have changed over time"), {}, QStringLiteral("color: #9E9E9E;"),
                       prompt_),
                  0, Qt::AlignHCenter);
    auto* choose = new QPushButton(QStringLiteral("🔍 Choose Product"), prompt_);
    choose->setObjectName(QStringLiteral("chooseProductButton"));
    connect(choose, &QPushButton::clicked, this, &ProductPriceHistoryScreen::showProductDialog);
    pv->addWidget(choose, 0, Qt::AlignHCenter);
    pv->addStretch(1);
    v->addWidget(prompt_, 1);

    details_ = new QWidget(page_);
    detailsLayout_ = new QVBoxLayout(details_);
    detailsLayout_->setContentsMargins(0, 0, 0, 0);
    detailsLayout_->setSpacing(12);
    model_ = new PriceHistoryModel(this);
    table_ = new QTableView(details_);
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    noHistory_ = text(QStringLiteral("🕘\nNo transaction history"), QStringLiteral("noHistory"),
                      QStringLiteral("color: #9E9E9E;"), details_);
    noHistory_->setAlignment(Qt::AlignCenter);
    // render puts the block of prices, figures and chart above these two at index 0, then shows
    // the table, the note, or neither while the history is being computed.
    detailsLayout_->addWidget(table_, 1);
    detailsLayout_->addWidget(noHistory_, 1);
    v->addWidget(details_, 1);
    bodyLayout()->addWidget(page_, 1);

    // Has to follow the creation of the widgets above, since render uses them unchecked. Without a
    // Firestore service the reload below returns at once, and this call has already put the prompt
    // on screen.
    render();
    reload();
}

void ProductPriceHistoryScreen::reload() {
    FirestoreService* fs = ctx_.firestore;
    if (!fs) return;
    // Set before render, which then hides the page and shows the spinner until one of the two
    // callbacks clears the flag.
    loading_ = true;
    render();
    // Only the products: a product's sale and purchase lines are read when
    // it is chosen, so the page does not wait on the firm's whole history.
    runAsync(
        this,
        [fs] {
            std::vector<ProductModel> products = fs->getProducts();
            price_history::sortByName(products);
            // The second value tells whether the product lines are complete. It is read here on
            // the worker along with the products and decides below whether keepLines runs.
            return std::pair{std::move(products), productLinesKept(*fs)};
        },
        [this](std::pair<std::vector<ProductModel>, bool> read) {
            products_ = std::move(read.first);
            loading_ = false;
            render();
            // Comes after render, so the page can be used while the lines are being written.
            if (!read.second) keepLines();
        },
        [this](const QString& error) {
            // products_ is not touched on a failure, so after a failed refresh the products of the
            // last good load can still be picked.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + error);
        },
        AsyncOptions{false});
}

// Raises the flag that the rebuild started by keepLines reads through its callback, which is how
// that work learns that the screen is gone.
ProductPriceHistoryScreen::~ProductPriceHistoryScreen() { closed_->store(true); }

// A business whose lines were never all written (its history is older than
// them) gets them once, behind the page: until then a product's history is
// read by a pass over every sale. Only the owner writes them over the server.
void ProductPriceHistoryScreen::keepLines() {
    FirestoreService* fs = ctx_.firestore;
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    // rebuilding_ keeps a refresh during a rebuild from starting a second one. Without a service,
    // a signed-in user or the owner's role the method returns without a message.
    if (rebuilding_ || !fs || !user || user->role != UserRole::owner) return;
    rebuilding_ = true;
    // The worker gets its own copy of closed_ and does not reach through this, so it can ask for
    // the flag without touching the screen.
    runAsync(
        this, [fs, closed = closed_] { return rebuildProductLines(*fs, [closed] { return closed->load(); }); },
        [this](std::size_t lines) {
            rebuilding_ = false;
            logLine("[PriceHistory] Kept " + std::to_string(lines) + " product lines");
            emit linesKept();
        },
        [this](const QString& error) {
            // A failure goes to the log and not to the user, who did not ask for this work. With
            // the flag cleared, the next reload that still finds lines missing tries again.
            rebuilding_ = false;
            logLine("[PriceHistory] Product lines not kept: " + error.toStdString());
        },
        AsyncOptions{false});
}

void ProductPriceHistoryScreen::showProductDialog() {
    SearchPickerSetup setup{.name = QStringLiteral("selectProductDialog"),
                            .title = QStringLiteral("Select Product"),
                            .searchName = QStringLiteral("productSearchField"),
                            .placeholder = QStringLiteral("Search products..."),
                            .listName = QStringLiteral("productPickList"),
                            .cancelName = {},
                            .size = {420, 400}};
    auto* dialog = makeRecordPicker<ProductModel>(
        this, setup,
        [this](const QString& query) {
            std::vector<ProductModel> out;
            for (const ProductModel& p : products_)
                if (price_history::matchesSearch(p, query.toStdString())) out.push_back(p);
            return out;
        },
        [](QListWidget* list, const ProductModel& p) {
            // The badge is the first letter in upper case. An empty name is handled apart because
            // at(0) needs at least one character.
            const QString badge = p.name.empty() ? QString() : QString(qs(p.name).at(0)).toUpper();
            // An item created with the list as its parent adds itself to that list, so the pointer
            // need not be kept.
            new QListWidgetItem(QStringLiteral("(%1)  %2\n%3 • Buy: %4 → Sell: %5")
                                    .arg(badge, qs(p.name), qs(p.category), qs(fmt::money(p.purchasePrice)),
                                         qs(fmt::money(p.salesPrice))),
                                list);
        },
        [this](const ProductModel& p) { selectProduct(p); });
    dialog->list()->setSpacing(2);
    dialog->openPicker();
}

void ProductPriceHistoryScreen::selectProduct(const ProductModel& product) {
    FirestoreService* fs = ctx_.firestore;
    selected_ = product;
    // Cleared before render, so the last product's figures cannot appear under the new product's
    // name.
    history_ = {};
    // Without a service no answer will come, so the flag stays false: the page then shows an empty
    // history instead of a spinner without end.
    computing_ = fs != nullptr;
    // Numbers this choice so that a late answer can be told apart. Pick one product (1) and then
    // another (2) before the first is read: the first answer arrives holding 1, finds choice_ at 2
    // and is dropped, and computing_ stays set for the second.
    const int choice = ++choice_;
    render();
    if (!fs) return;
    runAsync(
        this,
        [fs, product] {
            // fs and the product are captured by value because this runs on the worker after
            // selectProduct has returned. The history is computed here too, so a long one does not
            // hold up the window.
            ProductPriceRecords records = getProductPriceRecords(*fs, product.id);
            return price_history::computeHistory(product, records.sales, records.purchases);
        },
        [this, choice](price_history::History history) {
            if (choice != choice_) return;
            history_ = std::move(history);
            computing_ = false;
            render();
        },
        [this, choice](const QString& error) {
            // A late failure is dropped like a late answer: its message would concern a product no
            // longer shown.
            if (choice != choice_) return;
            computing_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + error);
        },
        AsyncOptions{false});
}

// Builds the framed chart with its own legend. The box starts under details_, but the layout
// render adds it to moves it under figures_, so it goes away with that block at the next rebuild.
QWidget* ProductPriceHistoryScreen::buildChart(const price_history::Chart& c) {
    auto* box = new QFrame(details_);
    box->setObjectName(QStringLiteral("chartBox"));
    box->setStyleSheet(QStringLiteral("QFrame#chartBox { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(8, 6, 8, 6);
    v->addWidget(text(QStringLiteral("<span style='color:%1'>●</span> Sell Price &nbsp;&nbsp; "
                                     "<span style='color:%2'>●</span> Buy Price")
                          .arg(QString::fromLatin1(kGreen), QString::fromLatin1(kOrange)),
                      QStringLiteral("chartLegend"), QStringLiteral("font-size: 11px;"), box));

    auto* chart = new QChart;
    // The chart's own legend would list the tinted areas beside the lines, so it is hidden and the
    // label above stands in for it.
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundVisible(false);

    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setRange(0, static_cast<double>(c.spanDays));
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    // The small allowance keeps the last label when repeated adding overshoots: three steps of 0.1
    // give slightly more than 0.3. With a span of 30 and an interval of 7.5 the labels stand at 0,
    // 7.5, 15, 22.5 and 30. The interval must be above 0 for the loop to end.
    for (double x = 0; x <= static_cast<double>(c.spanDays) + 1e-9; x += c.xInterval)
        xAxis->append(qs(price_history::dayLabel(c, x)), x);
    auto* yAxis = new QCategoryAxis;
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // With no price above 0 the axis still needs a range with some height, so it runs to 1.
    const double yMax = c.yMax > 0 ? c.yMax : 1.0;
    yAxis->setRange(0, yMax);
    yAxis->setLineVisible(false);
    yAxis->setGridLinePen(QPen(QColor("#E0E0E0"), 0.5));
    // The label drops the fraction while its position keeps it: a step at 12.5 reads 12 and stands
    // at 12.5.
    for (double y = 0; y <= yMax + 1e-9; y += c.yInterval) yAxis->append(QString::number(std::trunc(y), 'f', 0), y);
    // The axes have to belong to the chart before a series can be attached to them. For the same
    // reason addLine adds each series before it calls attachAxis.
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    // Draws one side as a curve with a tint beneath it. Both sides share the two axes, so their
    // heights can be compared directly.
    const auto addLine = [&](const std::vector<price_history::Spot>& spots, bool dots, const char* colour,
                             const QString& name, bool sell) {
        auto* line = new QSplineSeries;
        line->setName(name);
        line->setPen(QPen(QColor(colour), 2));
        auto* base = new QLineSeries;
        auto* upper = new QLineSeries;
        // The area needs two edges: upper repeats the prices, and base has the same x values at
        // height 0.
        for (const auto& s : spots) {
            line->append(s.x, s.y);
            upper->append(s.x, s.y);
            base->append(s.x, 0);
        }
        // The tint under the line in its colour at 6 %.
        auto* area = new QAreaSeries(upper, base);
        QColor tint(colour);
        tint.setAlphaF(0.06);
        area->setBrush(tint);
        area->setPen(Qt::NoPen);
        // Added before the line, so that the line and its dots are drawn over the tint.
        chart->addSeries(area);
        area->attachAxis(xAxis);
        area->attachAxis(yAxis);
        if (dots) {
            line->setLightMarker(dotImage(QColor(colour)));
            // The same size as the image from dotImage, so the dot is shown unscaled.
            line->setMarkerSize(8);
        }
        chart->addSeries(line);
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
        // c and sell are captured by value because the pointer moves over the line long after
        // buildChart has returned and render's chart data is gone. state is false when the pointer
        // leaves the line, which takes the tip away.
        connect(line, &QXYSeries::hovered, this, [this, c, sell](const QPointF& point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(),
                               qs(price_history::spotLabel(c, {point.x(), point.y()}, sell)), chartView_);
        });
    };
    if (c.sellLine) addLine(c.sell, c.sellDots, kGreen, QStringLiteral("Sell"), true);
    if (c.buyLine) addLine(c.buy, c.buyDots, kOrange, QStringLiteral("Buy"), false);

    // The view takes ownership of the chart, and with it the axes and series added above.
    chartView_ = new QChartView(chart, box);
    chartView_->setObjectName(QStringLiteral("priceChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setStyleSheet(QStringLiteral("background: transparent;"));
    chartView_->setFixedHeight(180);
    v->addWidget(chartView_);
    return box;
}

// Brings the page in line with the members and can be called after any change to them. It creates
// the figures block anew each time, while the selector, prompt and table are kept and updated.
void ProductPriceHistoryScreen::render() {
    spinner_->setVisible(loading_);
    page_->setVisible(!loading_);
    // The page is hidden while loading, so the rest can wait: the callbacks of reload call render
    // again when the flag is cleared.
    if (loading_) return;

    if (selected_) {
        selector_->setText(QStringLiteral("📦  %1\n      %2 • %3")
                               .arg(qs(selected_->name), qs(selected_->category), qs(selected_->unit)));
    } else {
        selector_->setText(QStringLiteral("📦  Select a product"));
    }
    prompt_->setVisible(!selected_);
    details_->setVisible(selected_.has_value());
    if (!selected_) return;

    // The old block goes once control is back in the event loop. chartView_ points into it and is
    // cleared here, because a history without a chart does not set it again.
    if (figures_) figures_->deleteLater();
    chartView_ = nullptr;
    figures_ = new QWidget(details_);
    auto* fv = new QVBoxLayout(figures_);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(12);
    const ProductModel& p = *selected_;
    const price_history::History& h = history_;

    auto* current = new QFrame(figures_);
    current->setObjectName(QStringLiteral("currentPriceCard"));
    current->setStyleSheet(QStringLiteral("QFrame#currentPriceCard { background: white; border-radius: 8px; }"));
    auto* cr = new QHBoxLayout(current);
    cr->setContentsMargins(16, 12, 16, 12);
    const auto priceBox = [&](const QString& caption, double value, const char* colour, const QString& name) {
        auto* box = new QWidget(current);
        auto* bv = new QVBoxLayout(box);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->addWidget(text(caption, {}, QStringLiteral("color: #757575;"), box));
        bv->addWidget(text(qs(fmt::money(value)), name,
                           QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(colour), box));
        return box;
    };
    cr->addWidget(priceBox(QStringLiteral("Buy Price"), p.purchasePrice, kOrange, QStringLiteral("buyPrice")));
    cr->addStretch(1);
    // A margin of 0 counts as up. 12.5 shows as +12.5% on green; a negative margin brings its own
    // minus sign, so no sign is added, and it shows on red.
    const double margin = price_history::currentMargin(p);
    const bool up = margin >= 0;
    cr->addWidget(text(QStringLiteral("Margin %1%2%").arg(up ? QStringLiteral("+") : QString(), qs(fmt::fixed(margin, 1))),
                       QStringLiteral("marginBadge"),
                       QStringLiteral("color: white; background: %1; border-radius: 10px; padding: 4px 10px;")
                           .arg(up ? kGreen : kRed),
                       current));
    cr->addStretch(1);
    cr->addWidget(priceBox(QStringLiteral("Sell Price"), p.salesPrice, kGreen, QStringLiteral("sellPrice")));
    fv->addWidget(current);

    // The current prices show at once; the rest follows the product's lines.
    if (computing_) {
        auto* wait = new Spinner(QColor(kBlue), 28, figures_);
        wait->setObjectName(QStringLiteral("historyComputing"));
        fv->addWidget(wait, 0, Qt::AlignHCenter);
        detailsLayout_->insertWidget(0, figures_);
        // Removes the previous product's rows. The note stays hidden as well, since whether there
        // is a history is not known until the answer is in.
        model_->setEntries({});
        table_->setVisible(false);
        noHistory_->setVisible(false);
        return;
    }

    auto* stats = new QHBoxLayout;
    // Adds one cell to the row of figures, each with an equal share of the width. The frame is
    // named after its value, as avgBuyCell for avgBuy, so that the style rule matches this frame
    // and not the labels inside it, which are frames too.
    const auto stat = [&](const QString& caption, const QString& value, const QString& colour, const QString& name,
                          const QString& background) {
        auto* cell = new QFrame(figures_);
        cell->setObjectName(name + QStringLiteral("Cell"));
        cell->setStyleSheet(QStringLiteral("QFrame#%1Cell { background: %2; border-radius: 8px; }").arg(name, background));
        auto* sv = new QVBoxLayout(cell);
        sv->setContentsMargins(6, 8, 6, 8);
        sv->addWidget(text(caption, {}, QStringLiteral("color: #757575; font-size: 11px;"), cell), 0, Qt::AlignHCenter);
        sv->addWidget(text(value, name, QStringLiteral("color: %1; font-weight: bold;").arg(colour), cell), 0,
                      Qt::AlignHCenter);
        stats->addWidget(cell, 1);
    };
    stat(QStringLiteral("Avg Buy"), qs(fmt::money(h.avgBuyPrice)), kOrange, QStringLiteral("avgBuy"), QStringLiteral("white"));
    stat(QStringLiteral("Avg Sell"), qs(fmt::money(h.avgSellPrice)), kGreen, QStringLiteral("avgSell"), QStringLiteral("white"));
    stat(QStringLiteral("Min Buy"), qs(fmt::money(h.minBuyPrice)), kDeepOrange, QStringLiteral("minBuy"), QStringLiteral("white"));
    stat(QStringLiteral("Max Buy"), qs(fmt::money(h.maxBuyPrice)), kRed, QStringLiteral("maxBuy"), QStringLiteral("white"));
    // The limit itself still counts as calm: 10.0 is shown in grey, 10.1 in red with the rising
    // chart.
    const bool volatileSell = h.volatility > 10;
    stat(QStringLiteral("Volatility"),
         QStringLiteral("%1 %2%").arg(volatileSell ? QStringLiteral("📈") : QStringLiteral("➖"),
                                      qs(fmt::fixed(h.volatility, 1))),
         volatileSell ? kRed : QStringLiteral("#424242"), QStringLiteral("volatility"),
         volatileSell ? QStringLiteral("#FFEBEE") : QStringLiteral("#EEEEEE"));
    fv->addLayout(stats);

    // chartOf may give nothing, in which case the block ends with the figures and chartView_ stays
    // null.
    if (const auto chart = price_history::chartOf(h)) fv->addWidget(buildChart(*chart));
    // Index 0 puts the block above the table and the note, which were added to this layout once in
    // the constructor.
    detailsLayout_->insertWidget(0, figures_);

    model_->setEntries(h.entries);
    // From here on exactly one of the two shows, decided by whether there are entries.
    table_->setVisible(!h.entries.empty());
    noHistory_->setVisible(h.entries.empty());
}

}  // namespace tallyvo

#include "moc_product_price_history_screen.cpp"

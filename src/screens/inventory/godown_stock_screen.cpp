/*
 * Builds a page that shows stock kept in the godown: four summary figures, a search box with chips
 * and pickers, a count with a valuation, and a list of product cards. A load replaces products_,
 * from which the summary is drawn; filter_ then narrows it to filtered_, which feeds the count,
 * the valuation and the cards. Each control writes one field of filter_ and runs applyFilters, so
 * the choices combine and outlast a reload. Cards are built in steps, with a button for the next
 * step. Clicking a card opens the product's profile, and an owner also gets a sheet of stock
 * actions; coming back from these pages can start a new load.
 */
#include "screens/inventory/godown_stock_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/product_rules.h"
#include "utils/stock_unit_helper.h"

namespace tallyvo {

namespace {

namespace gr = godown_rules;
// Cards built per step, so a long list does not create all its widgets at once. With 250 matches
// the page holds 100 cards, then 200, then 250.
constexpr int kGodownCardStep = 100;

// Returns the value label, not the cell, because drawSummary later writes the figure into it. The
// cell belongs to its Qt parent, and the equal stretch of 1 lets the cells share the row's width.
QLabel* summaryCell(QWidget* parent, QHBoxLayout* row, const QString& label, const QString& name,
                    const char* colour) {
    auto* cell = new QFrame(parent);
    cell->setProperty("card", true);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(2);
    auto* value = new QLabel(QStringLiteral("0"), cell);
    value->setObjectName(name);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(QLatin1String(colour)));
    auto* caption = new QLabel(label, cell);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    column->addWidget(value);
    column->addWidget(caption);
    row->addWidget(cell, 1);
    return value;
}

// The chips are not checkable buttons: the style sheet alone shows which one is chosen. Whoever
// changes the state must therefore restyle the whole set, as applyFilters does.
QString chipStyle(bool chosen) {
    return chosen ? QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 14px; padding: 4px 12px; }")
                  : QStringLiteral("QPushButton { background: #EEEEEE; color: #212121; border-radius: 14px; padding: 4px 12px; }");
}

}  // namespace

// The widgets are created first and the drawing calls come last, since drawSummary and
// applyFilters write to the labels, chips and list without checking that they exist.
GodownStockScreen::GodownStockScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Godown Stock"), parent) {
    setObjectName(QStringLiteral("godownStockScreen"));
    appBar()->addRefreshAction(QStringLiteral("godownRefresh"), [this] { loadProducts(); });

    const auto [stack, page, column] = makeLoadingPage(body(), {}, 8);
    // Kept as a member because each load hands this stack to readProducts.
    stack_ = stack;

    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    countProducts_ = summaryCell(page, summary, QStringLiteral("Products"), QStringLiteral("summaryProducts"), kBlue);
    countUnits_ = summaryCell(page, summary, QStringLiteral("Total Units"), QStringLiteral("summaryUnits"), kTeal);
    countLow_ = summaryCell(page, summary, QStringLiteral("Low Stock"), QStringLiteral("summaryLow"), kOrange);
    countOut_ = summaryCell(page, summary, QStringLiteral("Out of Stock"), QStringLiteral("summaryOut"), kRed);
    column->addLayout(summary);

    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("godownSearch"));
    search_->setPlaceholderText(QStringLiteral("⌕  Search products..."));
    search_->setClearButtonEnabled(true);
    // Fires on each edit, the clear button included, so the list follows the typing. The text is
    // stored as typed; trimming and lower-casing belong to the filter rules.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.search = text.toStdString();
        applyFilters();
    });
    column->addWidget(search_);

    // Chips and pickers in one row that scrolls sideways on narrow windows.
    auto* rowScroll = new QScrollArea(page);
    rowScroll->setFrameShape(QFrame::NoFrame);
    rowScroll->setWidgetResizable(true);
    rowScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* rowHost = new QWidget(rowScroll);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const std::pair<const char*, const char*> chips[] = {
        {"All", "All"}, {"Out", "🔴 Out"}, {"Low", "🟠 Low"}, {"Healthy", "🟢 Healthy"}};
    // The key serves three ends: it is the value stored in filter_.state, the state name the
    // filter rules expect, and the tail of the chip's object name. applyFilters finds the chosen
    // chip by building that name again, so "Low" must stay "chipLow".
    for (const auto& [key, text] : chips) {
        auto* chip = new QPushButton(QString::fromUtf8(text), rowHost);
        chip->setObjectName(QStringLiteral("chip") + QLatin1String(key));
        chip->setStyleSheet(chipStyle(std::string(key) == gr::kAll));
        // The key is copied into the lambda, which lives on with the chip after the loop has
        // ended.
        connect(chip, &QPushButton::clicked, this, [this, k = std::string(key)] {
            filter_.state = k;
            applyFilters();
        });
        chips_.push_back(chip);
        row->addWidget(chip);
    }
    category_ = new QComboBox(rowHost);
    category_->setObjectName(QStringLiteral("godownCategory"));
    // Until the first load fills the picker, "All" is the one choice, which matches the filter's
    // default.
    category_->addItem(QString::fromLatin1(gr::kAll));
    // activated reports a choice made by the user, not a change made by code. Refilling the picker
    // after a load therefore does not run the filter from here.
    connect(category_, &QComboBox::activated, this, [this](int) {
        const std::string picked = category_->currentText().toStdString();
        filter_.category = picked.empty() ? gr::kAll : picked;
        applyFilters();
    });
    row->addWidget(category_);
    sort_ = new QComboBox(rowHost);
    sort_->setObjectName(QStringLiteral("godownSort"));
    // The visible text is for the reader, while the attached data is the sort key that goes into
    // filter_.sort. "Name" comes first, so the picker starts out in agreement with the filter's
    // default.
    sort_->addItem(QStringLiteral("Name"), QStringLiteral("name"));
    sort_->addItem(QStringLiteral("Stock ↑"), QStringLiteral("stockAsc"));
    sort_->addItem(QStringLiteral("Stock ↓"), QStringLiteral("stockDesc"));
    sort_->addItem(QStringLiteral("Value ↓"), QStringLiteral("value"));
    connect(sort_, &QComboBox::activated, this, [this](int) {
        const std::string picked = sort_->currentData().toString().toStdString();
        filter_.sort = picked.empty() ? "name" : picked;
        applyFilters();
    });
    row->addWidget(sort_);
    row->addStretch(1);
    rowScroll->setWidget(rowHost);
    // Measured after the chips and pickers are in the row, or the hint would be too small. The
    // extra 14 pixels leave room below them for the sideways scroll bar.
    rowScroll->setFixedHeight(rowHost->sizeHint().height() + 14);
    column->addWidget(rowScroll);

    auto* line = new QHBoxLayout;
    shownCount_ = new QLabel(page);
    shownCount_->setObjectName(QStringLiteral("godownShownCount"));
    shownCount_->setStyleSheet(QStringLiteral("color: #616161;"));
    line->addWidget(shownCount_);
    line->addStretch(1);
    valuation_ = new QLabel(page);
    valuation_->setObjectName(QStringLiteral("godownValuation"));
    valuation_->setStyleSheet(
        QStringLiteral("background: #E8F5E9; color: #2E7D32; border-radius: 10px; padding: 3px 10px; font-weight: bold;"));
    // On a narrow window the caption wraps and the figure stays whole,
    // never cut at the window's edge.
    valuation_->setWordWrap(true);
    valuation_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(valuation_);
    column->addLayout(line);

    list_ = new CardList(QStringLiteral("▤\nNo products found"), page);
    more_ = new QPushButton(QStringLiteral("Show more"), list_->host());
    more_->setObjectName(QStringLiteral("godownShowMore"));
    more_->setProperty("flat", true);
    // Continues from the cards already built, without filtering again or moving back to the start.
    connect(more_, &QPushButton::clicked, this, [this] { addCards(kGodownCardStep); });
    list_->addFooter(more_);
    column->addWidget(list_, 1);
    bodyLayout()->addWidget(stack_, 1);

    // The role is read once, while the page is built. Without a session or a signed-in user there
    // is no button, the same as for other roles.
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (user && user->role == UserRole::owner) {
        auto* actions = new QPushButton(QStringLiteral("🛠  Actions"), body());
        actions->setObjectName(QStringLiteral("godownActions"));
        actions->setStyleSheet(QStringLiteral(
            "QPushButton { background: #FF9800; color: white; border-radius: 22px; padding: 10px 20px; font-weight: bold; }"));
        connect(actions, &QPushButton::clicked, this, &GodownStockScreen::showActions);
        bodyLayout()->addWidget(actions, 0, Qt::AlignRight);
    }

    // Draws the page once from the empty product list, so the figures and the count have their
    // text before the first load delivers anything.
    drawSummary();
    applyFilters();
    loadProducts();
}

// products_ changes just in the callback that receives a list. The order there matters: the
// categories, the summary and the filter all read products_, so it is replaced first. The filter
// choices are kept, but the list starts again at its first step of cards.
void GodownStockScreen::loadProducts() {
    readProducts(
        this, ctx_.firestore, stack_,
        [this](std::vector<ProductModel> products) {
            products_ = std::move(products);
            // A chosen category stays chosen even when no product carries it now.
            refillCategoryPicker(category_, gr::godownCategories(products_), filter_.category);
            drawSummary();
            applyFilters();
        },
        [this] { emit loadFinished(); });
}

// Counts the whole of products_, whatever the filter says. Stocks of 40, 5 and -3 give 3 products
// and 42 units, even while a search shows one of them.
void GodownStockScreen::drawSummary() {
    const gr::GodownSummary s = gr::summarize(products_);
    countProducts_->setText(QString::number(s.products));
    countUnits_->setText(QString::number(s.totalUnits));
    countLow_->setText(QString::number(s.low));
    countOut_->setText(QString::number(s.out));
}

// The single place where filtered_ is rebuilt, so a change to filter_ or products_ must be
// followed by this call. filtered_ comes first because the count, the valuation and the cards are
// all taken from it.
void GodownStockScreen::applyFilters() {
    filtered_ = gr::filterGodown(products_, filter_);
    for (auto* chip : chips_)
        chip->setStyleSheet(chipStyle(chip->objectName() == QStringLiteral("chip") + q(filter_.state)));
    shownCount_->setText(q(gr::shownCountText(filtered_.size())));
    showValuation();
    list_->clear(filtered_.empty());
    // Must go back to 0 together with the cleared list. Left at 100, the next step would begin
    // with the 101st product and the first hundred would be missing.
    shownCards_ = 0;
    addCards(kGodownCardStep);
}

// shownCards_ is both the number of cards built and the index of the next product. With 130
// matches the first call builds indexes 0 to 99 and shows the button; the second stops at min(130,
// 200) = 130, adds 30 cards and hides it. With no matches nothing is built and the button stays
// hidden.
void GodownStockScreen::addCards(int count) {
    const int upTo = std::min<int>(static_cast<int>(filtered_.size()), shownCards_ + count);
    for (; shownCards_ < upTo; ++shownCards_) list_->add(buildCard(filtered_[static_cast<std::size_t>(shownCards_)]));
    more_->setVisible(shownCards_ < static_cast<int>(filtered_.size()));
}

// The state is judged once from the godown stock, and its colour is used for the side bar, the
// badge and the figure, so the three agree.
QWidget* GodownStockScreen::buildCard(const ProductModel& p) {
    const gr::StateLook look = gr::lookOf(gr::godownState(p.godownStock));
    const QString colour = QString::fromLatin1(look.colour);
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("godownCard"));
    card->setProperty("card", true);
    // eventFilter reads this property to learn which product was clicked; a card without it would
    // not respond.
    card->setProperty("productId", q(p.id));
    card->setCursor(Qt::PointingHandCursor);
    // The page watches the card itself. Plain labels pass mouse events on to their parent, so a
    // click on the card's text arrives here too.
    card->installEventFilter(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 10, 0);
    auto* bar = new QFrame(card);
    bar->setFixedWidth(5);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(colour));
    row->addWidget(bar);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(6, 10, 6, 10);
    addProductNames(left, p, QStringLiteral("godownCardName"), QStringLiteral("font-weight: bold; font-size: 15px;"),
                    card);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(6);
    // An empty category gets no tag, as it would show as an empty coloured box.
    if (!p.category.empty()) {
        auto* category = new QLabel(q(p.category), card);
        category->setStyleSheet(QStringLiteral("background: #E3F2FD; color: #1565C0; border-radius: 4px; padding: 1px 6px; font-size: 11px;"));
        tags->addWidget(category);
    }
    auto* unit = new QLabel(q(p.unit), card);
    unit->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    tags->addWidget(unit);
    auto* badge = new QLabel(QString::fromLatin1(look.badge), card);
    badge->setObjectName(QStringLiteral("godownBadge"));
    badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 1px 6px; "
                                        "font-size: 10px; font-weight: bold;")
                             .arg(colour));
    tags->addWidget(badge);
    tags->addStretch(1);
    left->addLayout(tags);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 10, 0, 10);
    right->setSpacing(1);
    auto* figure = new QLabel(QString::number(p.godownStock), card);
    figure->setObjectName(QStringLiteral("godownFigure"));
    figure->setAlignment(Qt::AlignRight);
    figure->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(colour));
    right->addWidget(figure);
    auto* unitUnder = new QLabel(q(p.unit), card);
    unitUnder->setAlignment(Qt::AlignRight);
    unitUnder->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    right->addWidget(unitUnder);
    // Each part brings its own index for the colour, and a product without parts adds no lines
    // here.
    for (const auto& part : product_rules::godownUnitParts(p)) {
        const UnitColor c = getUnitColor(part.index);
        auto* l = new QLabel(q(part.text), card);
        l->setObjectName(QStringLiteral("godownUnitPart"));
        l->setAlignment(Qt::AlignRight);
        l->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3); font-size: 11px;").arg(c.red).arg(c.green).arg(c.blue));
        right->addWidget(l);
    }
    auto* value = new QLabel(q(fmt::moneyWhole(gr::godownValue(p))), card);
    value->setObjectName(QStringLiteral("godownCardValue"));
    value->setAlignment(Qt::AlignRight);
    value->setStyleSheet(QStringLiteral("color: #424242; font-size: 12px;"));
    right->addWidget(value);
    row->addLayout(right);
    auto* chevron = new QLabel(QStringLiteral("›"), card);
    chevron->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 20px;"));
    row->addWidget(chevron);
    return card;
}

// On a narrow window the figure stands on a line of its own below its
// caption, with room for it whole: never cut at the edge, never broken.
void GodownStockScreen::showValuation() {
    // Sums every match, including products whose cards wait behind the button.
    const double value = gr::stockValue(filtered_);
    QString text = q(gr::valuationText(filter_.category, value));
    // The style sheet draws the label in bold, so the widths are measured in bold too; a lighter
    // font would measure too narrow.
    QFont bold = valuation_->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString figure = q(fmt::moneyWhole(value));
    // The text keeps to one line while it takes up to half the page, with 60 pixels to spare. A
    // text of 300 pixels needs 360: it fits a page of 800 (half is 400) and breaks on one of 600
    // (half is 300).
    if (metrics.horizontalAdvance(text) + 60 > width() / 2) {
        // Turns the character just before the figure into the line break. This relies on the text
        // ending in the figure exactly as moneyWhole writes it: in "All Godown Stock Valuation:
        // Rs.45,210" the figure has 9 of 37 characters, so index 27, the space, is replaced.
        text.replace(text.size() - figure.size() - 1, 1, QLatin1Char('\n'));
        const int caption = metrics.horizontalAdvance(text.left(text.indexOf(QLatin1Char('\n'))));
        const int figureWidth = metrics.horizontalAdvance(figure) + 32;
        // The figure's width is the floor, so it stays whole. The caption gets its full width up
        // to the page less 150 pixels, and wraps beyond that: on a page of 360, a caption of 200
        // asks for 232 and gets 210.
        valuation_->setMinimumWidth(std::max(figureWidth, std::min(caption + 32, width() - 150)));
    } else {
        valuation_->setMinimumWidth(metrics.horizontalAdvance(text) + 32);  // one line while there is room
    }
    // Resizing runs this many times, so the text is set again just when its wording or its break
    // has changed.
    if (valuation_->text() != text) valuation_->setText(text);
}

// Both the break and the minimum width depend on the page's width, so they are worked out again at
// each new size.
void GodownStockScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    showValuation();
}

// Handles a mouse release on a widget that carries a product id and passes other events to the
// base class. An id that is no longer in filtered_ opens nothing.
bool GodownStockScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString id = watched->property("productId").toString();
        if (!id.isEmpty())
            for (const auto& p : filtered_)
                if (q(p.id) == id) {
                    // The loop ends right after this call. Opening the profile can lead to
                    // loadProducts, which replaces filtered_, and the loop must not go on over a
                    // replaced list.
                    openProfile(p);
                    return true;
                }
    }
    return PageScaffold::eventFilter(watched, event);
}

// The result is ignored and the products are read again on return, since the profile may have
// changed what the card shows.
void GodownStockScreen::openProfile(const ProductModel& product) {
    if (!ctx_.navigator) return;
    ctx_.navigator->push(QStringLiteral("/products/profile"), product, [this](const std::any&) { loadProducts(); });
}

// Each tile's name is both its object name and the key openAction compares, so a new tile needs
// the same name in both places.
void GodownStockScreen::showActions() {
    auto* sheet = new AppDialog(this, QStringLiteral("stockActionsSheet"), QStringLiteral("Stock Actions"));
    struct Tile {
        const char* name;
        const char* icon;
        const char* title;
        const char* subtitle;
        const char* colour;
    };
    const Tile tiles[] = {
        {"actionStockAdjustment", "⇅", "Stock Adjustment", "Manually adjust godown stock quantities", "#795548"},
        {"actionStockCounting", "☑", "Stock Counting", "Create or view stock counting tasks", "#3F51B5"},
        {"actionApproveAdjustments", "✔", "Approve Adjustments", "Approve or reject pending stock adjustments",
         "#388E3C"},
        {"actionExportReport", "⎙", "Export Stock Report", "Download godown stock as PDF", "#D32F2F"},
    };
    for (const Tile& t : tiles) {
        auto* tile = new QPushButton(sheet);
        tile->setObjectName(QString::fromLatin1(t.name));
        tile->setText(QString::fromUtf8(t.icon) + QStringLiteral("   ") + QString::fromUtf8(t.title) +
                      QStringLiteral("\n        ") + QString::fromUtf8(t.subtitle));
        tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                           "border: 1px solid #E0E0E0; border-radius: 8px; padding: 10px; }")
                                .arg(QLatin1String(t.colour)));
        // The name is copied because the tile table is local to this method. The sheet is closed
        // before the action runs, so the next page does not open beneath it.
        connect(tile, &QPushButton::clicked, this, [this, sheet, name = QString::fromLatin1(t.name)] {
            sheet->accept();
            openAction(name);
        });
        sheet->contentLayout()->addWidget(tile);
    }
    connect(sheet->addButton(QStringLiteral("stockActionsClose"), QStringLiteral("Close"), true), &QPushButton::clicked,
            sheet, &QDialog::reject);
    sheet->openWith({});
}

// Chooses the page by the tile's name; an unknown name does nothing.
void GodownStockScreen::openAction(const QString& name) {
    if (!ctx_.navigator) return;
    auto reloadOnTrue = [this](const std::any& result) {
        // The pointer form of any_cast gives null for an empty result or another type instead of
        // throwing. Leaving a page without a saved change therefore skips the reload, and a result
        // of true starts it.
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadProducts();
    };
    if (name == QStringLiteral("actionStockAdjustment"))
        ctx_.navigator->pushPage(new StockAdjustmentScreen(ctx_), true, reloadOnTrue);
    else if (name == QStringLiteral("actionStockCounting"))
        ctx_.navigator->push(QStringLiteral("/stock-counting/tasks"), {}, reloadOnTrue);
    else if (name == QStringLiteral("actionApproveAdjustments"))
        // An approval moves stock: the figures are read again on return.
        ctx_.navigator->push(QStringLiteral("/stock-adjustment/approval"), {},
                             [this](const std::any&) { loadProducts(); });
    else if (name == QStringLiteral("actionExportReport"))
        SnackBar::show(this, QStringLiteral("Export feature coming soon"), SnackKind::Info, 4000);
}

}  // namespace tallyvo

#include "moc_godown_stock_screen.cpp"

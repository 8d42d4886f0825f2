/*
 * Shows the product profit rows as a scrolling list of cards in the order picked from a menu.
 * loadReport puts up the busy page, has the rows read through runNewest and passes them to render,
 * which empties the list and makes the first batch of cards; scrolling near the end makes more.
 * The cards on the page stand for the first shownCards_ rows of rows_, so a new order needs a new
 * render. Page 0 of the stack is the busy page and page 1 the list.
 */
#include "screens/reports/product_profit_report_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_price_lines.h"

namespace tallyvo {

using product_profit::SortKey;

namespace {

QWidget* profitStat(const QString& caption, const QString& value, const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    col->addWidget(reports_ui::label(caption, {}, box, reports_ui::kGreyText, false, 11));
    auto* v = reports_ui::label(value, name, box, QColor(0x21, 0x21, 0x21), false, 13);
    // setStyleSheet replaces the whole sheet, so the weight is appended to what the label already
    // has.
    v->setStyleSheet(v->styleSheet() + QStringLiteral("font-weight: 500;"));
    col->addWidget(v);
    return box;
}

}  // namespace

ProductProfitReportScreen::ProductProfitReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Product Profit Analysis"), parent) {
    setObjectName(QStringLiteral("productProfitReportScreen"));
    auto* sort = appBar()->addIconAction(QStringLiteral("productProfitSort"), QStringLiteral("\u21C5"),
                                         QStringLiteral("Sort"), {});
    auto* menu = new QMenu(sort);
    menu->setObjectName(QStringLiteral("productProfitSortMenu"));
    const std::pair<SortKey, const char*> entries[] = {{SortKey::profit, "Sort by Profit"},
                                                       {SortKey::revenue, "Sort by Revenue"},
                                                       {SortKey::units, "Sort by Units Sold"}};
    // Paired with the entries by position, so a sort key added to one array must be added to the
    // other and to the loop's count.
    const char* const names[] = {"sort_profit", "sort_revenue", "sort_units"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu->addAction(QString::fromUtf8(entries[i].second));
        a->setObjectName(QString::fromLatin1(names[i]));
        // The key is copied into the lambda because the entries array is gone once the constructor
        // returns.
        connect(a, &QAction::triggered, this, [this, key = entries[i].first] { chooseSort(key); });
    }
    // The point (0, height) is the button's lower left corner, turned into screen coordinates as
    // popup expects, so the menu opens right below it.
    connect(sort, &QToolButton::clicked, sort,
            [sort, menu] { menu->popup(sort->mapToGlobal(QPoint(0, sort->height()))); });

    returnsNote_ = new QLabel(body());
    returnsNote_->setObjectName(QStringLiteral("productReturnsNote"));
    returnsNote_->setWordWrap(true);
    returnsNote_->setStyleSheet(QStringLiteral("color: #E65100; font-weight: 600; padding: 4px 12px;"));
    returnsNote_->hide();
    bodyLayout()->addWidget(returnsNote_);
    stack_ = new QStackedWidget(body());
    // The busy page must be added first: the other methods pick the pages by number.
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QStringLiteral("No sales data found"), stack_);
    list_->setObjectName(QStringLiteral("productProfitList"));
    stack_->addWidget(list_);
    QScrollBar* bar = list_->scrollArea()->verticalScrollBar();
    // Makes the next batch shortly before the end is reached: with a maximum of 5000, from 4800
    // on. Once every row has its card the second test stops it.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value >= bar->maximum() - 200 && shownCards_ < rows_.size()) addCards();
    });
    bodyLayout()->addWidget(stack_, 1);
    // Comes last because the load switches the stack at once and its callbacks use the note and
    // the list.
    loadReport();
}

void ProductProfitReportScreen::loadReport() {
    stack_->setCurrentIndex(0);
    // The reading lambda gets copies of the pointer and the sort key instead of the page, so a
    // sort chosen while it runs does not touch what it works with.
    FirestoreService* fs = ctx_.firestore;
    const SortKey key = sortBy_;
    report_charts::runNewest(
        this, generation_,
        [fs, key] {
            if (!fs) throw std::runtime_error("no database");
            return product_profit::load(*fs, key);
        },
        [this](product_profit::Loaded read) {
            // Set on each successful load, so a note from an earlier one disappears when the
            // returns can be read again.
            returnsNote_->setVisible(!read.returnsError.empty());
            returnsNote_->setText(QStringLiteral("Sales returns could not be read; returned goods are not taken off: ") +
                                  q(read.returnsError));
            std::vector<product_profit::Row> rows = std::move(read.rows);
            rows_ = std::move(rows);
            product_profit::sortRows(rows_, sortBy_);  // the order chosen meanwhile
            render();
            // Asked for only after the rows are on the page, and only when they came from the pass
            // over every sale.
            if (!read.figuresKept) report_charts::keepProductFiguresBehind(this, ctx_);
            emit loaded();
        },
        [this](const QString& error) {
            // Shows whatever rows_ still holds: the earlier report after a failed reload, the
            // empty text after a failed first load. Without it the busy page would stay up.
            render();
            showError(this, QStringLiteral("Error: ") + error);
            emit loaded();
        });
}

void ProductProfitReportScreen::chooseSort(SortKey key) {
    sortBy_ = key;
    product_profit::sortRows(rows_, key);
    // While the busy page is up only the order is changed; the load's callback sorts by sortBy_
    // and renders. Rendering here would bring back the old rows before the load is done.
    if (stack_->currentIndex() == 1) render();
}

void ProductProfitReportScreen::render() {
    list_->clear(rows_.empty());
    // Must be zero before addCards, which otherwise goes on from the old count and leaves the
    // first rows without cards.
    shownCards_ = 0;
    addCards();
    stack_->setCurrentIndex(1);
}

void ProductProfitReportScreen::addCards() {
    // Cards are made a hundred at a time, as the list scrolls down.
    const std::size_t end = std::min(rows_.size(), shownCards_ + 100);
    // With 250 rows the calls stop at 100, 200 and 250, and a further call adds nothing. The
    // member itself is the loop counter, so it is right for the next call.
    for (; shownCards_ < end; ++shownCards_) list_->add(productCard(rows_[shownCards_], static_cast<int>(shownCards_)));
}

// The index is the row's place in the current order and makes the object names distinct; after
// another sort the same name can belong to another product.
QWidget* ProductProfitReportScreen::productCard(const product_profit::Row& row, int index) {
    const QString name = QStringLiteral("productProfitCard%1").arg(index);
    auto* card = reports_ui::card(name, list_->host());
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* title = new report_charts::CutLabel(q(row.name), card);
    title->setObjectName(QStringLiteral("productName%1").arg(index));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    top->addWidget(title, 1);
    const QColor green(0x2E, 0x7D, 0x32);
    auto* badge = reports_ui::label(QStringLiteral("Profit: ") + q(product_profit::amountText(row.profit)),
                                    QStringLiteral("productProfit%1").arg(index), card, green, true, 12);
    badge->setStyleSheet(badge->styleSheet() +
                         QStringLiteral("background: #E8F5E9; border-radius: 8px; padding: 2px 8px;"));
    top->addWidget(badge);
    col->addLayout(top);
    auto* stats = new QHBoxLayout;
    stats->addWidget(profitStat(QStringLiteral("Units Sold"), q(fmt::quantity(row.unitsSold)),
                          QStringLiteral("productUnits%1").arg(index), card),
                     1);
    stats->addWidget(profitStat(QStringLiteral("Revenue"), q(product_profit::amountText(row.revenue)),
                          QStringLiteral("productRevenue%1").arg(index), card),
                     1);
    stats->addWidget(profitStat(QStringLiteral("Margin"), q(product_profit::marginText(row)),
                          QStringLiteral("productMargin%1").arg(index), card),
                     1);
    col->addLayout(stats);
    // The figures above are already net: 8 sold with 3 returned reads 5 units sold, and this line
    // accounts for the other 3.
    if (row.unitsReturned > 0)
        col->addWidget(reports_ui::label(QStringLiteral("Returned: %1 units (%2), taken off above")
                                             .arg(q(fmt::quantity(row.unitsReturned)),
                                                  q(product_profit::amountText(row.returned))),
                                         QStringLiteral("productReturned%1").arg(index), card, QColor(0xC6, 0x28, 0x28),
                                         false, 11));
    return card;
}

}  // namespace tallyvo

#include "moc_product_profit_report_screen.cpp"

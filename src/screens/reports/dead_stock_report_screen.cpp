/*
 * Draws the dead stock page: a banner with the value at risk, five status chips, a search field, a
 * sort menu and a scrolling list of product cards. A load reads the report away from the drawing
 * code, stores it in report_ and redraws both the figures and the list. Chip, search and sort
 * changes read nothing again; they alter one of filter_, search_ or sortBy_ and pick the list anew
 * from report_. The picked list holds pointers into report_, so it must be rebuilt each time the
 * report is replaced.
 */
#include "screens/reports/dead_stock_report_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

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
#include "utils/formats.h"

namespace tallyvo {

namespace {

// How a status is drawn: the colour serves both its chip and its cards, the icon only the cards,
// and the two chip texts only the chip row.
struct StockStatusLook {
    QColor colour;
    const char* icon;
    const char* chipLabel;
    const char* chipRange;
};

// The table is indexed by the enum value, so its rows must stay in the order of StockStatus and
// number as many as its values. The day ranges are plain text and must be changed by hand along
// with the limits in statusForDays.
const StockStatusLook& stockLook(dead_stock::StockStatus s) {
    static const StockStatusLook looks[] = {
        {QColor(0x38, 0x8E, 0x3C), "✔", "Active", "≤30d"},
        {QColor(0xF5, 0x7C, 0x00), "◔", "Slow", "31-60d"},
        {QColor(0xD3, 0x2F, 0x2F), "⚠", "Dead", "61-90d"},
        {QColor(0xB7, 0x1C, 0x1C), "⛔", "Critical", "90d+"},
        {QColor(0x61, 0x61, 0x61), "⊘", "Never", "Sold"},
    };
    return looks[static_cast<std::size_t>(s)];
}

const QColor kDeadStockBlue(0x19, 0x76, 0xD2);
const QColor kDeadStockRed(0xB7, 0x1C, 0x1C);

// A menu icon: a glyph in a colour.
QIcon sortGlyphIcon(const QString& glyph, const QColor& colour) {
    // The pixmap starts with undefined contents, so it is cleared to transparent before the glyph
    // is drawn.
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(colour);
    QFont f = p.font();
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pix.rect(), Qt::AlignCenter, glyph);
    return QIcon(pix);
}

// A value over its caption, in a colour.
QWidget* stockDetailChip(const QString& icon, const QString& value, const QString& caption, const QColor& colour,
                    const QString& name, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name + QStringLiteral("Chip"));
    // The rule names this one frame because QLabel is itself a QFrame: a bare QFrame rule would
    // give the labels inside their own background and rounded corners too. The value label takes
    // the plain name, the box the same name with Chip added, which keeps the two apart.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }")
                           .arg(box->objectName(), tinted(colour, 20)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(6, 5, 6, 5);
    col->setSpacing(1);
    auto* top = new QHBoxLayout;
    top->setSpacing(3);
    top->addStretch(1);
    top->addWidget(reports_ui::label(icon, {}, box, colour, false, 12));
    top->addWidget(reports_ui::label(value, name, box, colour, true, 12));
    top->addStretch(1);
    col->addLayout(top);
    auto* c = reports_ui::label(caption, name + QStringLiteral("Caption"), box, reports_ui::kGreyText, false, 10);
    c->setAlignment(Qt::AlignCenter);
    col->addWidget(c);
    return box;
}

QString stockMoney(double v) { return q(fmt::moneyWhole(v)); }

// A status chip: its count over its label and range; a tap runs `onTap`.
class StatusChip final : public QFrame {
public:
    StatusChip(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The callback runs before the base handler, which still uses this object, so a tap must
        // not delete the chip. Restyling it, as tapChip does, is fine.
        if (event->button() == Qt::LeftButton && onTap_) onTap_();
        QFrame::mousePressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

DeadStockReportScreen::DeadStockReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Dead Stock Report"), parent) {
    setObjectName(QStringLiteral("deadStockReportScreen"));
    auto* sort = appBar()->addIconAction(QStringLiteral("deadStockSort"), QStringLiteral("\u21C5"), QStringLiteral("Sort"),
                                         {});
    sortMenu_ = new QMenu(sort);
    sortMenu_->setObjectName(QStringLiteral("deadStockSortMenu"));
    // The order of the entries must match the keys array in chooseSort, which pairs actions with
    // sort keys by position.
    const struct {
        dead_stock::SortKey key;
        const char* text;
        const char* glyph;
        const char* name;
    } entries[] = {{dead_stock::SortKey::days, "Days Since Sale", "◷", "sort_days"},
                   {dead_stock::SortKey::value, "Stock Value", "$", "sort_value"},
                   {dead_stock::SortKey::name, "Product Name", "A", "sort_name"}};
    for (const auto& e : entries) {
        QAction* a = sortMenu_->addAction(QString::fromUtf8(e.text));
        a->setObjectName(QString::fromLatin1(e.name));
        // The glyph is stored on the action so that chooseSort can redraw the icon in another
        // colour without a second table.
        a->setData(QString::fromUtf8(e.glyph));
        // The key is copied into the callback because the entries array is gone once the
        // constructor returns.
        connect(a, &QAction::triggered, this, [this, key = e.key] { chooseSort(key); });
    }
    // Opens the menu with its top left corner at the button's bottom left; popup returns at once,
    // without waiting for a choice.
    connect(sort, &QToolButton::clicked, sort,
            [sort, menu = sortMenu_] { menu->popup(sort->mapToGlobal(QPoint(0, sort->height()))); });
    appBar()->addRefreshAction(QStringLiteral("deadStockRefresh"), [this] { loadData(); });

    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(body());
    // The busy page is added first and so has index 0, the report page index 1; loadData switches
    // between them by these numbers.
    stack_->addWidget(makeBusyPage(stack_));
    auto* page = new QWidget(stack_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);

    // The value at risk.
    auto* banner = new QFrame(page);
    banner->setObjectName(QStringLiteral("valueAtRiskBanner"));
    // The QLabel rule turns the banner's texts white, which is why its labels are created with a
    // default QColor.
    banner->setStyleSheet(QStringLiteral("QFrame#valueAtRiskBanner { background: #D32F2F; border-radius: 10px; }"
                                         "QLabel { color: white; }"));
    auto* b = new QHBoxLayout(banner);
    b->setContentsMargins(14, 12, 14, 12);
    b->addWidget(reports_ui::label(QStringLiteral("⚠"), {}, banner, QColor(), false, 26));
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(reports_ui::label(QStringLiteral("Value at Risk"), {}, banner, QColor(), false, 12));
    valueAtRisk_ = reports_ui::label({}, QStringLiteral("deadValueAtRisk"), banner, QColor(), true, 22);
    left->addWidget(valueAtRisk_);
    b->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    attention_ = reports_ui::label({}, QStringLiteral("deadAttention"), banner, QColor(), true, 18);
    attention_->setAlignment(Qt::AlignRight);
    right->addWidget(attention_);
    auto* need = reports_ui::label(QStringLiteral("need attention"), {}, banner, QColor(), false, 12);
    need->setAlignment(Qt::AlignRight);
    right->addWidget(need);
    b->addLayout(right);
    col->addWidget(banner);

    // A chip per status.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (std::size_t i = 0; i < dead_stock::kStatusCount; ++i) {
        const auto status = static_cast<dead_stock::StockStatus>(i);
        // The status is captured by value, so each chip keeps its own rather than the loop's last
        // one.
        auto* chip = new StatusChip([this, status] { tapChip(status); }, page);
        chip->setObjectName(QStringLiteral("deadChip%1").arg(i));
        // Ignoring the width hint lets the equal stretch give all chips the same width, however
        // long their texts are.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto* c = new QVBoxLayout(chip);
        c->setContentsMargins(2, 6, 2, 6);
        c->setSpacing(0);
        // From top to bottom: the count, left empty until renderFigures finds it by its name, then
        // the label and the day range. The other two need no name.
        for (auto [text, name, px, bold] :
             {std::tuple{QString(), QStringLiteral("deadCount%1").arg(i), 20, true},
              std::tuple{QString::fromUtf8(stockLook(status).chipLabel), QString(), 11, true},
              std::tuple{QString::fromUtf8(stockLook(status).chipRange), QString(), 10, false}}) {
            auto* l = reports_ui::label(text, name, chip, QColor(), bold, px);
            l->setAlignment(Qt::AlignCenter);
            // Lets a click on a text reach the chip below it, which has the only tap handler.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            c->addWidget(l);
        }
        chips_[i] = chip;
        chips->addWidget(chip, 1);
    }
    col->addLayout(chips);

    searchField_ = new QLineEdit(page);
    searchField_->setObjectName(QStringLiteral("deadSearch"));
    searchField_->setPlaceholderText(QStringLiteral("Search products..."));
    searchField_->addAction(sortGlyphIcon(QStringLiteral("⌕"), reports_ui::kGreyText), QLineEdit::LeadingPosition);
    // Filters on each keystroke, over the report already in memory.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        search_ = text;
        renderList();
    });
    col->addWidget(searchField_);

    list_ = new CardList({}, page);
    list_->setObjectName(QStringLiteral("deadStockList"));
    QScrollBar* bar = list_->scrollArea()->verticalScrollBar();
    // Adds the next batch once the view is within 200 pixels of the end, so new cards are there
    // before the bottom is reached. The size check stops this when every picked item has its card.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value >= bar->maximum() - 200 && shownCards_ < shownItems_.size()) addCards();
    });
    col->addWidget(list_, 1);
    stack_->addWidget(page);
    bodyLayout()->addWidget(stack_, 1);

    // Colours the menu icons for the starting sort order and draws the list from the still empty
    // report. It needs both the menu and the list, so it comes after they are built.
    chooseSort(sortBy_);
    loadData();
}

void DeadStockReportScreen::loadData() {
    stack_->setCurrentIndex(0);
    // The pointer is copied out so that the read step captures only it and touches no widget or
    // member of the screen.
    FirestoreService* fs = ctx_.firestore;
    report_charts::runNewest(
        this, generation_,
        [fs] {
            // Raising here sends a missing database down the same error path as a failed read.
            if (!fs) throw std::runtime_error("no database");
            // The day counts run from this moment until the next load.
            return dead_stock::load(*fs, clock::now());
        },
        [this](dead_stock::Report r) {
            const bool kept = r.figuresKept;
            // From here until renderList runs, shownItems_ still points into the replaced report,
            // so nothing in between may use it.
            report_ = std::move(r);
            renderFigures();
            renderList();
            stack_->setCurrentIndex(1);
            // Asked for only after the report is on screen: this load had to pass over every sale,
            // and kept figures spare later loads that work.
            if (!kept) report_charts::keepProductFiguresBehind(this, ctx_);
            emit loaded();
        },
        [this](const QString& e) {
            // A failed load leaves report_ as it was, so the page returns with the previous
            // figures, or with empty ones if none was read yet. The loaded signal is sent here
            // too, so a listener hears the end of a load either way.
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error: ") + e);
            emit loaded();
        });
}

// A second tap on the chosen chip clears the filter and shows all products again; a tap on another
// chip moves the filter to it. The figures are redrawn as well because the chips' highlight is
// part of them.
void DeadStockReportScreen::tapChip(dead_stock::StockStatus status) {
    if (filter_ == status)
        filter_.reset();
    else
        filter_ = status;
    renderFigures();
    renderList();
}

void DeadStockReportScreen::chooseSort(dead_stock::SortKey key) {
    sortBy_ = key;
    // Must follow the order in which the constructor added the menu entries: action 0 is days, 1
    // value, 2 name.
    const dead_stock::SortKey keys[] = {dead_stock::SortKey::days, dead_stock::SortKey::value, dead_stock::SortKey::name};
    const auto actions = sortMenu_->actions();
    // All icons are redrawn on every choice, the chosen one in blue and the others in grey, so the
    // earlier choice loses its mark.
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setIcon(sortGlyphIcon(actions[i]->data().toString(), keys[i] == key ? kDeadStockBlue : reports_ui::kGreyText));
    renderList();
}

// Shows totals of the whole report, which neither the search nor the chosen chip changes; the
// filter only decides which chip is drawn filled.
void DeadStockReportScreen::renderFigures() {
    valueAtRisk_->setText(stockMoney(report_.valueAtRisk));
    attention_->setText(QStringLiteral("%1 items").arg(report_.needAttention()));
    for (std::size_t i = 0; i < dead_stock::kStatusCount; ++i) {
        const auto status = static_cast<dead_stock::StockStatus>(i);
        const QColor c = stockLook(status).colour;
        // Comparing an empty optional with a status gives false, so without a filter no chip is
        // highlighted.
        const bool on = filter_ == status;
        chips_[i]->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                                                "QLabel { color: %4; background: transparent; }")
                                     .arg(chips_[i]->objectName(), on ? c.name() : tinted(c, 22), tinted(c, 90),
                                          on ? QStringLiteral("white") : c.name()));
        // Looks the label up by the name the constructor gave it, so the two name patterns must
        // stay the same.
        if (auto* count = chips_[i]->findChild<QLabel*>(QStringLiteral("deadCount%1").arg(i)))
            count->setText(QString::number(report_.count(status)));
    }
}

// Picks the items anew and starts the cards over from the first. It must run after every change to
// the report, the filter, the search or the sort order.
void DeadStockReportScreen::renderList() {
    if (!list_) return;
    // toStdString gives UTF-8, so a search typed in Nepali can match the stored names.
    shownItems_ = dead_stock::filtered(report_, filter_, search_.toStdString(), sortBy_);
    list_->emptyLabel()->setText(filter_ ? QStringLiteral("No products in this category")
                                         : QStringLiteral("✔\nAll products are moving well!"));
    list_->clear(shownItems_.empty());
    // Reset before addCards, which goes on from this index; otherwise the new list would lack its
    // first cards.
    shownCards_ = 0;
    addCards();
}

void DeadStockReportScreen::addCards() {
    // Cards are made a hundred at a time, as the list scrolls down.
    const std::size_t end = std::min(shownItems_.size(), shownCards_ + 100);
    // With 250 items the calls end at 100, 200 and 250, and a further call adds nothing. The index
    // also numbers the card's object names, so they follow the position in the list, not the
    // product.
    for (; shownCards_ < end; ++shownCards_)
        list_->add(productCard(*shownItems_[shownCards_], static_cast<int>(shownCards_)));
}

QWidget* DeadStockReportScreen::productCard(const dead_stock::Item& item, int index) {
    const StockStatusLook& l = stockLook(item.status);
    const QString name = QStringLiteral("deadCard%1").arg(index);
    auto* card = reports_ui::card(name, list_->host());
    auto* outer = new QHBoxLayout(card);
    outer->setContentsMargins(0, 0, 10, 0);
    outer->setSpacing(10);
    auto* stripe = new QFrame(card);
    stripe->setFixedWidth(5);
    stripe->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 8px; border-bottom-left-radius: 8px;")
                              .arg(l.colour.name()));
    outer->addWidget(stripe);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 10, 0, 10);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    std::string title = item.product.name;
    // The Nepali name is added only when there is one, so no stray slash follows the title.
    if (!item.product.nameNepali.empty()) title += " / " + item.product.nameNepali;
    auto* titleLabel = new report_charts::CutLabel(q(title), card);
    titleLabel->setObjectName(QStringLiteral("deadName%1").arg(index));
    titleLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    names->addWidget(titleLabel);
    names->addWidget(reports_ui::label(q(item.product.category), {}, card, reports_ui::kGreyText, false, 11));
    top->addLayout(names, 1);
    top->addWidget(reports_ui::tag(QString::fromUtf8(l.icon) + QStringLiteral(" ") + q(dead_stock::statusLabel(item.status)),
                                   QStringLiteral("deadStatus%1").arg(index), l.colour, card),
                   0, Qt::AlignTop);
    col->addLayout(top);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Decides between real texts and fixed ones: a product never sold has no date to format, and
    // its day count of -1 must not be shown.
    const bool sold = item.lastSaleDate.has_value();
    chips->addWidget(stockDetailChip(QStringLiteral("◷"),
                                sold ? QStringLiteral("%1d ago").arg(item.daysSinceSale) : QStringLiteral("Never sold"),
                                sold ? q(fmt::ddMMMyyyy(*item.lastSaleDate)) : QStringLiteral("No history"), l.colour,
                                QStringLiteral("deadLastSale%1").arg(index), card),
                     1);
    // The same godown and van sum that the stock value is worked out from, so the two chips agree.
    chips->addWidget(stockDetailChip(QStringLiteral("▦"),
                                QStringLiteral("%1 ").arg(item.product.godownStock + item.product.vanStock) +
                                    q(item.product.unit),
                                QStringLiteral("In Stock"), kDeadStockBlue, QStringLiteral("deadStock%1").arg(index), card),
                     1);
    // Red marks money tied up in stock; a value of zero or less is drawn in grey.
    chips->addWidget(stockDetailChip(QStringLiteral("$"), stockMoney(item.stockValue), QStringLiteral("Stock Value"),
                                item.stockValue > 0 ? kDeadStockRed : report_charts::kGrey,
                                QStringLiteral("deadValue%1").arg(index), card),
                     1);
    chips->addWidget(stockDetailChip(QStringLiteral("⇡"), q(dead_stock::soldText(item.totalSold)), QStringLiteral("Total Sold"),
                                QColor(0x38, 0x8E, 0x3C), QStringLiteral("deadSold%1").arg(index), card),
                     1);
    col->addLayout(chips);
    outer->addLayout(col, 1);
    return card;
}

}  // namespace tallyvo

#include "moc_dead_stock_report_screen.cpp"

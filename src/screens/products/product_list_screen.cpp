/*
 * Paints the product catalogue as cards under a search box and leads on to a product's profile,
 * the form and the CSV import. Data runs from the product store through refreshBody, which picks
 * one of four stacked pages and gives the matching products to the model; the delegate then paints
 * from the model's roles. reload has the store load on a worker, and the store's changed signal,
 * not the load's own callback, leads back to refreshBody. Returning from the profile or the form
 * reloads, while returning from the import does so when it reports true.
 */
#include "screens/products/product_list_screen.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/pick_list.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/products/bulk_product_import_screen.h"
#include "screens/products/product_screen_support.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/product_rules.h"
#include "utils/stock_unit_helper.h"

namespace tallyvo {

namespace {

// These values are the page indexes of stack_, so their order must match the order in which the
// constructor adds the pages: busy, error, empty, list.
enum ProductsPage { kProductsBusy, kProductsError, kProductsEmpty, kProductsList };

// A card per product: name and Nepali name over the category chip, price
// and stock chips at the right, the godown stock in larger units below.
class ProductTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The heights fit the offsets in paint. The chip line ends 76 px down and the card 4 px above
    // the tile's end, so 84 is enough without larger units; with them the third line runs from 82
    // to 100, where the card of a 104 px tile ends. Width 0 leaves the list to stretch the tile to
    // its own width.
    QSize sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const override {
        const bool units = !index.data(ProductListModel::UnitPartsRole).toStringList().isEmpty();
        return {0, units ? 104 : 84};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its tiles with one painter, so the pen, font and render hint set here
        // must be undone by the restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(8, 4, -8, -4);
        QPainterPath path;
        path.addRoundedRect(card, 8, 8);
        p->fillPath(path, (option.state & QStyle::State_MouseOver) ? QColor("#F5F9FF") : QColor(Qt::white));
        p->setPen(QColor("#E0E0E0"));
        p->drawPath(path);

        const QRect inner = card.adjusted(12, 8, -12, -8);
        QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        bold.setPointSizeF(base.pointSizeF() * 1.1);

        // First line: name (Nepali under it) and the price.
        const QString price = index.data(ProductListModel::PriceRole).toString();
        p->setFont(bold);
        // The price is measured first, in the bold font it is drawn with, and the name gets what
        // is left. With 300 px inside the card and a price 72 px wide, the price takes 80 and the
        // name is elided at 212.
        const int priceWidth = QFontMetrics(bold).horizontalAdvance(price) + 8;
        p->setPen(QColor(kBlue));
        p->drawText(QRect(inner.right() - priceWidth, inner.top(), priceWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                    price);
        p->setPen(QColor("#212121"));
        const QRect nameRect(inner.left(), inner.top(), inner.width() - priceWidth - 8, 22);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                  nameRect.width()));
        p->setFont(base);
        int y = inner.top() + 22;
        const QString nepali = index.data(ProductListModel::NepaliRole).toString();
        if (!nepali.isEmpty()) {
            p->setPen(QColor("#757575"));
            p->drawText(QRect(inner.left(), y, nameRect.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(base).elidedText(nepali, Qt::ElideRight, nameRect.width()));
        }
        // Counted from the top of the card and not from the Nepali line, so the chips sit at the
        // same height whether or not there is a Nepali name. That name ends at 40, which leaves a
        // gap of 2 px.
        y = inner.top() + 42;

        // Second line: category chip at the left, stock chips at the right.
        const QFontMetrics fm(base);
        const QString category = index.data(ProductListModel::CategoryRole).toString();
        const QRect chip(inner.left(), y, fm.horizontalAdvance(category) + 16, 22);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 11, 11);
        p->fillPath(chipPath, QColor("#EEEEEE"));
        p->setPen(QColor("#616161"));
        p->drawText(chip, Qt::AlignCenter, category);

        int right = inner.right();
        // Draws a chip that ends at right, then moves right past it, so the first call lands
        // outermost. A text 60 px wide makes a chip of 76, and the next chip ends 82 px further
        // left.
        auto stockChip = [&](const QString& text, const QColor& colour) {
            const int w = fm.horizontalAdvance(text) + 16;
            const QRect r(right - w, y, w, 22);
            QPainterPath cp;
            cp.addRoundedRect(r, 11, 11);
            QColor fill = colour;
            // 28 of 255 is about 11 % opacity: a pale tint of the colour the text is written in.
            fill.setAlpha(28);
            p->fillPath(cp, fill);
            p->setPen(colour);
            p->drawText(r, Qt::AlignCenter, text);
            right -= w + 6;
        };
        stockChip(index.data(ProductListModel::VanRole).toString(), QColor(kBlue));
        stockChip(index.data(ProductListModel::GodownRole).toString(),
                  index.data(ProductListModel::GodownOutRole).toBool() ? QColor(kRed) : QColor(kGreen));

        // Third line: the godown stock in larger units, each in its colour.
        const QStringList parts = index.data(ProductListModel::UnitPartsRole).toStringList();
        const QVariantList colours = index.data(ProductListModel::UnitColorsRole).toList();
        right = inner.right();
        // Runs from the last part to the first because x is counted from the right edge; read from
        // the left, the parts keep their order. The padding of 14 px separates neighbours.
        for (int i = static_cast<int>(parts.size()) - 1; i >= 0; --i) {
            const int w = fm.horizontalAdvance(parts[i]);
            // Part i is paired with colour i by position. value(i) gives an empty variant for an
            // index past the end instead of failing.
            p->setPen(colours.value(i).value<QColor>());
            p->drawText(QRect(right - w, y + 28, w, 18), Qt::AlignRight | Qt::AlignVCenter, parts[i]);
            right -= w + 14;
        }
        p->restore();
    }
};

}  // namespace

// ---- Model ----------------------------------------------------------------------

void ProductListModel::setProducts(ProductList products) {
    beginResetModel();
    // A null list becomes an empty one, so products_ can be dereferenced in rowCount and productAt
    // without a check. The reset around it makes the view drop its old rows, as the new list may
    // share none of them.
    products_ = products ? std::move(products) : std::make_shared<const std::vector<ProductModel>>();
    endResetModel();
}

// A flat list: a valid parent is a product, and products have no children.
int ProductListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(products_->size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    // productAt does not check its row, so this test has to come before it.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ProductModel& p = productAt(index.row());
    const QString unit = qs(shortUnit(p.unit));
    switch (role) {
        case Qt::DisplayRole: return qs(p.name);
        case NepaliRole: return qs(p.nameNepali);
        case PriceRole: return qs(fmt::money(p.salesPrice));
        case CategoryRole: return p.category.empty() ? QStringLiteral("General") : qs(p.category);
        case GodownRole: return QStringLiteral("Godown: %1 %2").arg(p.godownStock).arg(unit);
        case VanRole: return QStringLiteral("Van: %1 %2").arg(p.vanStock).arg(unit);
        // A stock of 0 or below turns the godown chip red; 1 is enough for green.
        case GodownOutRole: return p.godownStock < 1;
        case UnitPartsRole: {
            QStringList parts;
            for (const auto& part : product_rules::godownUnitParts(p)) parts << qs(part.text);
            return parts;
        }
        // Walks the same parts in the same order as UnitPartsRole, since the delegate matches text
        // and colour by index. A filter or sort added to one role is needed in the other too.
        case UnitColorsRole: {
            QVariantList colours;
            for (const auto& part : product_rules::godownUnitParts(p)) colours << colorOf(getUnitColor(part.index));
            return colours;
        }
        default: return {};
    }
}

// ---- Screen ---------------------------------------------------------------------

ProductListScreen::ProductListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Products & Stock"), parent) {
    setObjectName(QStringLiteral("productListScreen"));
    // The role is read while the screen is built, here and for the add button and the list's
    // bottom padding. A role that changes later does not alter a screen already open.
    if (isOwner())
        appBar()->addIconAction(QStringLiteral("bulkImportButton"), QStringLiteral("⇪"),
                                QStringLiteral("Bulk Import CSV"), [this] { openImport(); });
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { reload(); });

    search_ = new QLineEdit(body());
    search_->setObjectName(QStringLiteral("productSearch"));
    search_->setPlaceholderText(QStringLiteral("Search products..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    bodyLayout()->addWidget(search_);

    stack_ = new QStackedWidget(body());
    auto* spinner = new Spinner(QColor(kBlue), 36);
    spinner->setObjectName(QStringLiteral("productsSpinner"));
    // Made without a parent: the stack takes ownership when the page is added.
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(busyPage);

    auto* errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->addStretch(1);
    auto* errorText = new QLabel(QStringLiteral("Error loading products"));
    errorText->setObjectName(QStringLiteral("productsError"));
    errorText->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
    errorLayout->addWidget(errorText, 0, Qt::AlignCenter);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, &ProductListScreen::reload);
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    stack_->addWidget(errorPage);

    empty_ = new QLabel(QStringLiteral("No products found"));
    empty_->setObjectName(QStringLiteral("noProducts"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #757575;"));
    stack_->addWidget(empty_);

    model_ = new ProductListModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("productList"));
    list_->setModel(model_);
    list_->setItemDelegate(new ProductTileDelegate(list_));
    list_->setMouseTracking(true);
    // Tiles are 84 or 104 px high depending on the product, so the view may not reuse the first
    // tile's size for the rest.
    list_->setUniformItemSizes(false);
    // Tiles follow the window's width.
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    // Room under the last tile for the floating button.
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-bottom: %1px; }")
                             .arg(isOwner() ? 72 : 0));
    // A tap, Enter or a double-click opens one profile.
    onRowPicked(list_, [this](int row) { openProfile(row); });
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);

    if (isOwner()) {
        // A child of the screen and in no layout, so that it floats over the list; resizeEvent
        // places it. For other roles the pointer stays null, which resizeEvent tests.
        addButton_ = new QPushButton(QStringLiteral("+"), this);
        addButton_->setObjectName(QStringLiteral("addProductButton"));
        addButton_->setToolTip(QStringLiteral("Add Product"));
        addButton_->setFixedSize(56, 56);
        addButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 28px; "
                                                 "font-size: 28px; }")
                                      .arg(kBlue));
        connect(addButton_, &QPushButton::clicked, this, &ProductListScreen::openForm);
    }

    // Typing and a change in the store end in the same method, so the list shown fits both the
    // current search text and the current products.
    connect(search_, &QLineEdit::textChanged, this, &ProductListScreen::refreshBody);
    if (ctx_.products) connect(ctx_.products, &ProductService::changed, this, &ProductListScreen::refreshBody);
    refreshBody();
    // After the first frame, as the store first shows its device copy.
    QTimer::singleShot(0, this, &ProductListScreen::reload);
}

bool ProductListScreen::isOwner() const { return isOwnerSignedIn(ctx_); }

void ProductListScreen::reload() {
    ProductService* store = ctx_.products;
    if (!store) return;
    // The success callback is empty because refreshBody reads the outcome from the store itself,
    // whether loading, error or products.
    runAsync(this, [store] { store->loadProducts(); }, [] {}, {}, AsyncOptions{false});
}

// The order of the tests matters: loading comes before error, so a retry shows the spinner and not
// the last failure. The model is left alone on these early returns and keeps its earlier rows
// behind the other page.
void ProductListScreen::refreshBody() {
    ProductService* store = ctx_.products;
    if (!store) {
        stack_->setCurrentIndex(kProductsEmpty);
        return;
    }
    if (store->isLoading()) {
        stack_->setCurrentIndex(kProductsBusy);
        return;
    }
    if (store->error()) {
        stack_->setCurrentIndex(kProductsError);
        return;
    }
    model_->setProducts(store->searchProducts(search_->text().toStdString()));
    // Asks the model after it took the new list, so a null result counts as empty too. A search
    // without a match and an empty catalogue show the same page.
    stack_->setCurrentIndex(model_->rowCount() == 0 ? kProductsEmpty : kProductsList);
}

void ProductListScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    if (addButton_) {
        // Keeps the button 24 px from the right and bottom edges: in a window of 800 by 600 it
        // goes to 720, 520. raise puts it above the body, which would otherwise be able to cover
        // it.
        addButton_->move(width() - addButton_->width() - 24, height() - addButton_->height() - 24);
        addButton_->raise();
    }
}

void ProductListScreen::openProfile(int row) {
    // The row is checked against the model's present list, which a refresh may have replaced with
    // a shorter one.
    if (row < 0 || row >= model_->rowCount() || !ctx_.navigator) return;
    ctx_.navigator->push(QStringLiteral("/products/profile"), model_->productAt(row),
                         [this](const std::any&) { reload(); });
}

void ProductListScreen::openForm() {
    if (!ctx_.navigator) return;
    // The empty argument carries no product, unlike the one openProfile passes.
    ctx_.navigator->push(QStringLiteral("/products/form"), {}, [this](const std::any&) { reload(); });
}

void ProductListScreen::openImport() {
    if (!ctx_.navigator) return;
    ctx_.navigator->pushPage(new BulkProductImportScreen(ctx_), true, [this](const std::any& result) {
        // The pointer form of any_cast gives null for an empty result or another type instead of
        // throwing, so closing the import without a result simply skips the reload.
        if (const bool* done = std::any_cast<bool>(&result); done && *done) reload();
    });
}

}  // namespace tallyvo

#include "moc_product_list_screen.cpp"

/*
 * Turns a product choice and a few typed texts into one purchase line, in two states told apart by
 * product_. While it is empty the search list is shown; once it is set the entry fields take the
 * list's place. onProductChanged is the one place that sets it, and it ends in refill, which
 * rebuilds the list and decides what of it is visible. The list rows stand for pointers into the
 * caller's product vector, so the list has to be refilled whenever that vector changes.
 */
#include "components/qt_text.h"
#include "screens/purchases/add_item_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/pick_list.h"
#include "components/snack_bar.h"
#include "components/unit_picker.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/products/product_form_screen.h"
#include "services/product_service.h"
#include "utils/formats.h"
#include "utils/purchase_rules.h"

namespace tallyvo {

namespace {

// A field whose whole text is selected when it takes the focus, so typing
// replaces it.
class SelectAllField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // A mouse click places the cursor after the focus event and would drop a selection made
        // here, so the selection waits for the next turn of the event loop.
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    }
};

}  // namespace

AddItemDialog::AddItemDialog(AppContext& ctx, const std::vector<ProductModel>& products, OnAdd onAdd,
                             OnProductCreated onCreated, QWidget* parent)
    : AppDialog(parent, QStringLiteral("addItemDialog"), QStringLiteral("Add Product")), ctx_(ctx),
      products_(products), onAdd_(std::move(onAdd)), onCreated_(std::move(onCreated)) {
    setMinimumWidth(440);
    auto* layout = contentLayout();

    auto* create = new QToolButton(this);
    create->setObjectName(QStringLiteral("createProductButton"));
    create->setText(QStringLiteral("+"));
    create->setToolTip(QStringLiteral("Create New Product"));
    create->setStyleSheet(QStringLiteral("QToolButton { background: #1976D2; color: white; border-radius: 14px; "
                                         "min-width: 28px; min-height: 28px; font-weight: bold; }"));
    connect(create, &QToolButton::clicked, this, [this] { createNewProduct(); });
    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch(1);
    titleRow->addWidget(create);
    layout->addLayout(titleRow);

    auto* content = new QWidget(this);
    content->setFixedHeight(420);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("productSearch"));
    search_->setPlaceholderText(QStringLiteral("Search product..."));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    c->addWidget(search_);
    list_ = new QListWidget(content);
    list_->setObjectName(QStringLiteral("productList"));
    list_->setWordWrap(true);
    onRowPicked(
        list_,
        [this](int row) {
            // Row n of the list stands for shown_[n], as refill adds to both together. The
            // argument becomes a temporary optional with its own copy, so it survives the clearing
            // of shown_ in refill.
            if (row >= 0 && row < static_cast<int>(shown_.size())) onProductChanged(*shown_[static_cast<std::size_t>(row)]);
        },
        search_);
    c->addWidget(list_, 1);
    none_ = new QLabel(QStringLiteral("No products found"), content);
    none_->setObjectName(QStringLiteral("noProducts"));
    none_->setAlignment(Qt::AlignCenter);
    none_->setStyleSheet(QStringLiteral("color: #757575;"));
    c->addWidget(none_, 1);

    chosen_ = new QWidget(content);
    auto* s = new QVBoxLayout(chosen_);
    s->setContentsMargins(0, 0, 0, 0);
    auto* chipRow = new QHBoxLayout;
    chip_ = new QLabel(chosen_);
    chip_->setObjectName(QStringLiteral("productChip"));
    chip_->setStyleSheet(QStringLiteral("background: #E3F2FD; border-radius: 10px; padding: 4px 10px;"));
    auto* clear = new QToolButton(chosen_);
    clear->setObjectName(QStringLiteral("productChipClose"));
    clear->setText(QStringLiteral("✕"));
    connect(clear, &QToolButton::clicked, this, [this] { onProductChanged(std::nullopt); });
    chipRow->addWidget(chip_);
    chipRow->addWidget(clear);
    chipRow->addStretch(1);
    s->addLayout(chipRow);
    stock_ = new QLabel(chosen_);
    stock_->setObjectName(QStringLiteral("godownStockLine"));
    s->addWidget(stock_);

    unitRow_ = new QWidget(chosen_);
    auto* u = new QVBoxLayout(unitRow_);
    u->setContentsMargins(0, 0, 0, 0);
    u->addWidget(new QLabel(QStringLiteral("Purchase Unit"), unitRow_));
    units_ = new UnitPicker(
        [this](const SellingUnit& unit, const std::string&) {
            // The label needs a product to work with; without one the plain unit name has to do.
            return product_ ? purchase_entry::unitEntryLabel(unit, *product_) : unit.name;
        },
        unitRow_);
    connect(units_, &UnitPicker::unitChosen, this, [this](const SellingUnit& unit) {
        // The price is per unit, so a new unit replaces whatever price was typed. Quantity and
        // discount stay as they are.
        if (!product_) return;
        price_->setText(q(purchase_entry::unitPriceText(*product_, unit)));
        quantityLabel_->setText(q(purchase_entry::quantityLabel(unit)));
    });
    u->addWidget(units_);
    s->addWidget(unitRow_);

    // Builds a caption with a field below it. labelOut hands the caption back where it must change
    // later, as the quantity caption does with the unit.
    auto field = [&](const QString& label, const char* name, const QString& text, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(label, chosen_);
        s->addWidget(l);
        if (labelOut) *labelOut = l;
        auto* f = new SelectAllField(text, chosen_);
        f->setObjectName(QString::fromLatin1(name));
        s->addWidget(f);
        return f;
    };
    price_ = field(QStringLiteral("Purchase Price (Adjustable)"), "priceField", {});
    price_->setPlaceholderText(QStringLiteral("Rs. "));
    quantity_ = field(QStringLiteral("Quantity"), "quantityField", QStringLiteral("1"), &quantityLabel_);
    quantityLabel_->setObjectName(QStringLiteral("quantityLabel"));
    discount_ = field(QStringLiteral("Product Discount"), "discountField", QStringLiteral("0"));
    discount_->setPlaceholderText(QStringLiteral("Rs. "));
    s->addStretch(1);
    c->addWidget(chosen_, 1);
    layout->addWidget(content);

    connect(addButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), true), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(addButton(QStringLiteral("addButton"), QStringLiteral("Add")), &QPushButton::clicked, this,
            [this] { add(); });
    // Comes last, since it touches the picker, the captions and the search built above. It hides
    // the entry fields and fills the list for the first time.
    onProductChanged(std::nullopt);
}

void AddItemDialog::refill() {
    const std::string searchText = search_->text().toStdString();
    shown_.clear();
    list_->clear();
    for (const auto& p : products_) {
        if (!purchase_entry::productMatches(p, searchText)) continue;
        // Pointers, not copies: they hold until products_ grows, is sorted or is replaced.
        shown_.push_back(&p);
        auto* item = new QListWidgetItem(
            q(purchase_entry::initial(p.name)) + QStringLiteral("   ") + q(purchase_entry::productTitle(p)) +
                QStringLiteral("\n      ") + q(fmt::money(p.purchasePrice)) + QStringLiteral(" • ") +
                q(p.category) + QStringLiteral("      Stock: ") + QString::number(p.godownStock),
            list_);
        // A stock of 0 is grey and a stock of 1 green; the row can be picked either way.
        item->setForeground(p.godownStock < 1 ? QColor(0x75, 0x75, 0x75) : QColor(0x2E, 0x7D, 0x32));
    }
    // With a product chosen both stay hidden, whatever the search text. Otherwise exactly one of
    // the two is shown.
    none_->setVisible(!product_ && shown_.empty());
    list_->setVisible(!product_ && !shown_.empty());
}

void AddItemDialog::onProductChanged(const std::optional<ProductModel>& product) {
    // Set before the picker gets the product, because the picker's label function and the
    // unitChosen handler both read product_.
    product_ = product;
    const bool chosen = product.has_value();
    search_->setVisible(true);
    chosen_->setVisible(chosen);
    if (chosen) {
        chip_->setText(q(purchase_entry::productTitle(*product)));
        stock_->setText(QStringLiteral("📦 Godown Stock: ") + QString::number(product->godownStock) +
                        QStringLiteral(" ") + q(product->unit));
        stock_->setStyleSheet(product->godownStock < 1 ? QStringLiteral("color: #D32F2F;")
                                                       : QStringLiteral("color: #388E3C;"));
        units_->setProduct(*product);
        unitRow_->setVisible(units_->units().size() > 1);
        const auto unit = units_->currentUnit();
        // Written after setProduct, so this price stands even if the picker reported a unit while
        // it was being filled.
        price_->setText(q(fmt::fixed(product->purchasePrice, 2)));
        quantityLabel_->setText(q(purchase_entry::quantityLabel(unit)));
        // The quantity is what is typed next; Enter there adds the line.
        quantity_->setFocus();
        quantity_->selectAll();
    } else {
        units_->clearProduct();
        quantityLabel_->setText(QStringLiteral("Quantity"));
        search_->setFocus();
    }
    refill();
}

void AddItemDialog::add() {
    if (!product_) return;
    const purchase_entry::LineInput input{quantity_->text().toStdString(), price_->text().toStdString(),
                                          discount_->text().toStdString()};
    // The texts go in unparsed, and the answer is either a line or an error. On an error the
    // dialog stays open with the input in place, so the user can correct it.
    const auto result = purchase_entry::lineFromUnit(*product_, units_->currentUnit(), input);
    if (!result.line) {
        SnackBar::show(this, q(result.error), SnackKind::Error, 4000);
        return;
    }
    if (onAdd_) onAdd_(*result.line);
    accept();
}

void AddItemDialog::createNewProduct() {
    if (ctx_.navigator == nullptr) return;
    // The form is a page of the window: the dialog steps aside until it closes.
    hide();
    // The dialog may be destroyed while the form page is up, so the callbacks hold a QPointer and
    // test it first.
    QPointer<AddItemDialog> self(this);
    ctx_.navigator->pushPage(new ProductFormScreen(ctx_, std::nullopt), true, [self](const std::any& result) {
        if (!self) return;
        self->open();
        // If the result holds no ProductModel, the pointer form of any_cast gives null instead of
        // throwing, and the dialog is simply open again.
        const auto* created = std::any_cast<ProductModel>(&result);
        if (created == nullptr) return;
        // Copied because the pointer leads into the result, which need not live until the reload
        // has finished.
        const ProductModel product = *created;
        ProductService* store = self->ctx_.products;
        runAsync(
            self.data(),
            [store] {
                if (store != nullptr) store->loadProducts();
            },
            [self, product] {
                if (!self) return;
                // The order matters: onCreated_ puts the product into products_, which can move
                // the elements and leave shown_ with stale pointers. onProductChanged then refills
                // shown_ from the changed list.
                if (self->onCreated_) self->onCreated_(product);
                self->onProductChanged(product);
            });
    });
}

}  // namespace tallyvo

#include "moc_add_item_dialog.cpp"

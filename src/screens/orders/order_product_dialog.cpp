/*
 * Lets the user pick one product with its selling unit, price and quantity, and hands the result
 * to a callback. The dialog has two states, held by product_: without a product the search field
 * and list show, with one the chip, stock, unit, price and quantity fields take their place.
 * chooseProduct() switches between the states, refill() builds the rows for the search text, and
 * add() reads the typed fields. shown_ holds pointers into products_, so products_ must stay
 * unchanged while the dialog lives.
 */
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "screens/orders/order_product_dialog.h"

#include "screens/orders/order_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "components/pick_list.h"
#include "components/snack_bar.h"
#include "components/unit_picker.h"
#include "models/enums.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {


// Text of one unit in the picker. A factor of 1 shows the name with "(base)" and no price; other
// units show how many base units they hold and their price. A factor of 12 prints as "12", a
// factor of 2.5 with one decimal as "2.5".
std::string unitLabel(const SellingUnit& u, const std::string& base) {
    if (u.factor == 1) return u.name + " (base)";
    const bool whole = std::floor(u.factor) == u.factor;
    return u.name + " (" + fmt::fixed(u.factor, whole ? 0 : 1) + " " + base + ") — " + fmt::moneyWhole(u.pricePerUnit);
}

// Expects `lowered` in lower case already, since only the product's names are lowered here;
// refill() does that once per search.
bool matches(const ProductModel& p, const std::string& lowered) {
    return read::asciiLower(p.name).find(lowered) != std::string::npos ||
           read::asciiLower(p.nameNepali).find(lowered) != std::string::npos;
}

}  // namespace

OrderProductDialog::OrderProductDialog(std::vector<ProductModel> products, OnAdd onAdd, QWidget* parent)
    : AppDialog(parent, QStringLiteral("orderProductDialog"), QStringLiteral("Add Product")),
      products_(std::move(products)), onAdd_(std::move(onAdd)) {
    sizeWithinWindow(this, {440, 520});
    auto* layout = contentLayout();
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("productSearch"));
    search_->setPlaceholderText(QStringLiteral("Search product..."));
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    layout->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("productList"));
    onRowPicked(
        list_,
        [this](int row) {
            // Row numbers of list_ are indexes into shown_; the range check turns away a row that
            // has no product.
            if (row >= 0 && row < static_cast<int>(shown_.size())) chooseProduct(*shown_[static_cast<std::size_t>(row)]);
        },
        search_);
    layout->addWidget(list_, 1);
    none_ = new QLabel(QStringLiteral("No products found"), this);
    none_->setObjectName(QStringLiteral("noProducts"));
    none_->setAlignment(Qt::AlignCenter);
    layout->addWidget(none_);

    chosen_ = new QWidget(this);
    auto* c = new QVBoxLayout(chosen_);
    c->setContentsMargins(0, 0, 0, 0);
    auto* chipRow = new QHBoxLayout;
    chip_ = new QLabel(chosen_);
    chip_->setObjectName(QStringLiteral("productChip"));
    chip_->setStyleSheet(QStringLiteral("background: #E3F2FD; border-radius: 10px; padding: 4px 10px;"));
    auto* chipClose = new QToolButton(chosen_);
    chipClose->setObjectName(QStringLiteral("productChipClose"));
    chipClose->setText(QStringLiteral("✕"));
    connect(chipClose, &QToolButton::clicked, this, [this] { chooseProduct(std::nullopt); });
    chipRow->addWidget(chip_);
    chipRow->addWidget(chipClose);
    chipRow->addStretch(1);
    c->addLayout(chipRow);
    stock_ = new QLabel(chosen_);
    stock_->setObjectName(QStringLiteral("godownStockLine"));
    c->addWidget(stock_);
    unitRow_ = new QWidget(chosen_);
    auto* unitColumn = new QVBoxLayout(unitRow_);
    unitColumn->setContentsMargins(0, 0, 0, 0);
    unitColumn->addWidget(new QLabel(QStringLiteral("Selling Unit"), unitRow_));
    units_ = new UnitPicker(unitLabel, unitRow_);
    units_->setObjectName(QStringLiteral("unitPicker"));
    // Another unit has its own price, so this overwrites whatever was typed in the price field.
    // The typed quantity stays and only its label changes to the new unit.
    connect(units_, &UnitPicker::unitChosen, this, [this](const SellingUnit& u) {
        price_->setText(q(fmt::fixed(u.pricePerUnit, 2)));
        quantityLabel_->setText(QStringLiteral("Quantity (") + q(u.name) + QStringLiteral(")"));
    });
    unitColumn->addWidget(units_);
    c->addWidget(unitRow_);
    c->addWidget(new QLabel(QStringLiteral("Price"), chosen_));
    price_ = new QLineEdit(chosen_);
    price_->setObjectName(QStringLiteral("priceField"));
    price_->setPlaceholderText(QStringLiteral("Rs."));
    c->addWidget(price_);
    quantityLabel_ = new QLabel(QStringLiteral("Quantity"), chosen_);
    quantityLabel_->setObjectName(QStringLiteral("quantityLabel"));
    c->addWidget(quantityLabel_);
    quantity_ = new QLineEdit(QStringLiteral("1"), chosen_);
    quantity_->setObjectName(QStringLiteral("quantityField"));
    c->addWidget(quantity_);
    c->addStretch(1);
    layout->addWidget(chosen_, 1);

    connect(addButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), true), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(addButton(QStringLiteral("addButton"), QStringLiteral("Add")), &QPushButton::clicked, this,
            [this] { add(); });
    // Starts in the search state. This has to come last, as it shows, hides and fills widgets
    // created above.
    chooseProduct(std::nullopt);
}

// Row n of list_ and shown_[n] must be the same product, so both are cleared and filled together.
// An empty search keeps every product.
void OrderProductDialog::refill() {
    const std::string lowered = read::asciiLower(search_->text().toStdString());
    shown_.clear();
    list_->clear();
    for (const auto& p : products_) {
        if (!lowered.empty() && !matches(p, lowered)) continue;
        shown_.push_back(&p);
        const QString name = p.nameNepali.empty() ? q(p.name) : q(p.name) + QStringLiteral(" / ") + q(p.nameNepali);
        auto* item = new QListWidgetItem(name + QStringLiteral("\n") + q(fmt::money(p.salesPrice)) +
                                             QStringLiteral("    Stock: ") + QString::number(p.godownStock),
                                         list_);
        item->setForeground(p.godownStock < 1 ? QColor("#D32F2F") : QColor("#212121"));
    }
    none_->setVisible(!product_ && shown_.empty());
}

// product_ takes a copy, and nullopt goes back to the search. The quantity field is left alone, so
// a number typed for one product stays when another is chosen.
void OrderProductDialog::chooseProduct(const std::optional<ProductModel>& product) {
    product_ = product;
    const bool chosen = product.has_value();
    search_->setVisible(!chosen);
    list_->setVisible(!chosen);
    chosen_->setVisible(chosen);
    if (chosen) {
        chip_->setText(q(product->name));
        stock_->setText(QStringLiteral("Godown Stock: ") + QString::number(product->godownStock) + QStringLiteral(" ") +
                        q(product->unit));
        stock_->setStyleSheet(product->godownStock < 1 ? QStringLiteral("color: #D32F2F;")
                                                       : QStringLiteral("color: #388E3C;"));
        // The picker needs the product first, since units() and currentUnit() are read for it
        // below. With just one unit there is nothing to pick, so the unit row is hidden.
        units_->setProduct(*product);
        unitRow_->setVisible(units_->units().size() > 1);
        const auto unit = units_->currentUnit();
        price_->setText(q(fmt::fixed(unit ? unit->pricePerUnit : product->salesPrice, 2)));
        quantityLabel_->setText(unit ? QStringLiteral("Quantity (") + q(unit->name) + QStringLiteral(")")
                                     : QStringLiteral("Quantity"));
    } else {
        units_->clearProduct();
        refill();
        search_->setFocus();
    }
    none_->setVisible(!chosen && shown_.empty());
}

void OrderProductDialog::add() {
    if (!product_) return;
    // The order becomes a sale, whose lines are never free, negative or a
    // part of a piece.
    auto unit = units_->currentUnit();
    // When the picker has no unit the product's first one is used, so allSellingUnits() must not
    // be empty.
    if (!unit) unit = product_->allSellingUnits().front();
    const auto line = order_rules::readLine(quantity_->text().toStdString(), price_->text().toStdString(), unit->factor,
                                            product_->unit, product_->salesPrice);
    // The dialog stays open with the text as typed, so the entry can be corrected and added again.
    if (!line.error.empty()) {
        showError(this, q(line.error));
        return;
    }
    // The quantity counts the chosen unit, not pieces; the factor goes along for converting, as 3
    // of a 12-piece unit make 36 pieces. The callback runs while the dialog is still open.
    if (onAdd_) onAdd_(*product_, line.quantity, line.price, unit->name, unit->factor);
    accept();
}

}  // namespace tallyvo

#include "moc_order_product_dialog.cpp"

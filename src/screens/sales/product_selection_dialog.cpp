#include "components/dialogs.h"
#include "components/qt_text.h"
#include "screens/sales/product_selection_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/pick_list.h"
#include "components/unit_picker.h"
#include "components/snack_bar.h"
#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo {

namespace {
}  // namespace

ProductSelectionDialog::ProductSelectionDialog(std::vector<ProductModel> products, UserRole role,
                                               std::map<std::string, std::int64_t> vanStock, OnAdd onAdd,
                                               QWidget* parent)
    : QDialog(parent), products_(std::move(products)), role_(role), vanStock_(std::move(vanStock)),
      onAdd_(std::move(onAdd)) {
    setObjectName(QStringLiteral("productSelectionDialog"));
    setWindowTitle(QStringLiteral("Add Product"));
    sizeWithinWindow(this, {460, 560});
    auto* layout = new QVBoxLayout(this);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("productSearch"));
    search_->setPlaceholderText(QStringLiteral("Search product..."));
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("productList"));
    layout->addWidget(list_, 1);
    empty_ = new QLabel(QStringLiteral("No products found"), this);
    empty_->setObjectName(QStringLiteral("noProducts"));
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_, 1);

    chosen_ = new QWidget(this);
    chosen_->setObjectName(QStringLiteral("chosenProduct"));
    auto* c = new QVBoxLayout(chosen_);
    c->setContentsMargins(0, 0, 0, 0);
    auto* chipRow = new QHBoxLayout;
    chip_ = new QLabel(chosen_);
    chip_->setObjectName(QStringLiteral("productChip"));
    chip_->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; border-radius: 10px; padding: 4px 10px; }"));
    auto* chipClose = new QToolButton(chosen_);
    chipClose->setObjectName(QStringLiteral("productChipClose"));
    chipClose->setText(QStringLiteral("✕"));
    chipClose->setToolTip(QStringLiteral("Choose another product"));
    chipRow->addWidget(chip_);
    chipRow->addWidget(chipClose);
    chipRow->addStretch();
    c->addLayout(chipRow);
    stock_ = new QLabel(chosen_);
    stock_->setObjectName(QStringLiteral("stockLine"));
    c->addWidget(stock_);
    c->addWidget(new QLabel(QStringLiteral("Selling Unit"), chosen_));
    units_ = new UnitPicker([](const SellingUnit& u, const std::string& base) { return sale_draft::unitLabel(u, base); },
                            chosen_);
    c->addWidget(units_);
    c->addWidget(new QLabel(QStringLiteral("Selling Price (Adjustable)"), chosen_));
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(QStringLiteral("Rs."), chosen_));
    price_ = new QLineEdit(chosen_);
    price_->setObjectName(QStringLiteral("priceField"));
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    priceRow->addWidget(price_);
    c->addLayout(priceRow);
    quantityLabel_ = new QLabel(QStringLiteral("Quantity"), chosen_);
    quantityLabel_->setObjectName(QStringLiteral("quantityLabel"));
    c->addWidget(quantityLabel_);
    quantity_ = new QLineEdit(QStringLiteral("1"), chosen_);
    quantity_->setObjectName(QStringLiteral("quantityField"));
    quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    c->addWidget(quantity_);
    c->addStretch();
    layout->addWidget(chosen_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* addButton = new QPushButton(QStringLiteral("Add"), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(addButton);
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, [this] { refreshList(); });
    onRowPicked(
        list_,
        [this](int row) {
            const QListWidgetItem* item = list_->item(row);
            if (!item) return;
            const auto id = item->data(Qt::UserRole).toString().toStdString();
            for (const auto& p : products_)
                if (p.id == id) {
                    onProductChanged(p);
                    return;
                }
        },
        search_);
    connect(chipClose, &QToolButton::clicked, this, [this] { onProductChanged(std::nullopt); });
    connect(units_, &UnitPicker::unitChosen, this, [this](const SellingUnit& u) {
        price_->setText(q(fmt::fixed(u.pricePerUnit, 2)));
        quantityLabel_->setText(QStringLiteral("Quantity (%1)").arg(q(u.name)));
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, [this] { add(); });
    price_->installEventFilter(this);
    quantity_->installEventFilter(this);

    onProductChanged(std::nullopt);
    search_->setFocus();
}

bool ProductSelectionDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap on the price or quantity selects the whole text, ready to retype.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

void ProductSelectionDialog::refreshList() {
    list_->clear();
    const auto shown = sale_draft::pickerProducts(products_, role_, vanStock_, search_->text().toStdString());
    for (const auto& p : shown) {
        const std::int64_t stock = sale_draft::availableStock(p, role_, vanStock_);
        QString name = q(p.name);
        if (!p.nameNepali.empty()) name += " / " + q(p.nameNepali);
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2\tStock: %3")
                                             .arg(name, q(fmt::money(p.salesPrice)))
                                             .arg(stock),
                                         list_);
        item->setData(Qt::UserRole, q(p.id));
        item->setForeground(stock < 1 ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x38, 0x8E, 0x3C));
    }
    const bool chosen = selected_.has_value();
    list_->setVisible(!chosen && !shown.empty());
    empty_->setVisible(!chosen && shown.empty());
}

void ProductSelectionDialog::onProductChanged(const std::optional<ProductModel>& product) {
    selected_ = product;
    chosen_->setVisible(product.has_value());
    if (product) {
        chip_->setText(q(product->name));
        const std::int64_t stock = sale_draft::availableStock(*product, role_, vanStock_);
        stock_->setText(QStringLiteral("%1%2 %3")
                            .arg(role_ == UserRole::salesman ? QStringLiteral("Van Stock: ")
                                                             : QStringLiteral("Godown Stock: "))
                            .arg(stock)
                            .arg(q(product->unit)));
        stock_->setStyleSheet(stock < 1 ? QStringLiteral("color: #D32F2F;") : QStringLiteral("color: #388E3C;"));
        units_->setProduct(*product);
        if (const auto u = units_->currentUnit()) {
            price_->setText(q(fmt::fixed(u->pricePerUnit, 2)));
            quantityLabel_->setText(QStringLiteral("Quantity (%1)").arg(q(u->name)));
        }
        // The quantity is what is typed next; Enter there adds the line.
        quantity_->setFocus();
    } else {
        units_->clearProduct();
        quantityLabel_->setText(QStringLiteral("Quantity"));
    }
    refreshList();
}

void ProductSelectionDialog::add() {
    if (!selected_) return;
    const auto outcome = sale_draft::pick(*selected_, role_, vanStock_, quantity_->text().toStdString(),
                                          price_->text().toStdString(), units_->currentUnit());
    if (!outcome.line) {
        showError(this, q(outcome.refusal));
        return;
    }
    if (onAdd_) onAdd_(*outcome.line);
    accept();
}

}  // namespace tallyvo

#include "moc_product_selection_dialog.cpp"

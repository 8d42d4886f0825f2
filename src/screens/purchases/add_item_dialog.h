#pragma once
// "Add Product" of the purchase entry: find a product, pick the unit it is
// bought in, and type the price per that unit, the quantity and a discount;
// the line goes to the bill in base units. "Create New Product" opens the
// product form and selects what it saves.

#include <functional>
#include <optional>
#include <vector>

#include "components/dialogs.h"
#include "models/product_model.h"
#include "models/purchase_model.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tallyvo {

struct AppContext;
class UnitPicker;

class AddItemDialog : public AppDialog {
    Q_OBJECT
public:
    using OnAdd = std::function<void(const PurchaseItemModel&)>;
    using OnProductCreated = std::function<void(const ProductModel&)>;

    // `products` is the screen's list: products created here appear in it
    // (through `onCreated`) and stay there for the next dialog.
    AddItemDialog(AppContext& ctx, const std::vector<ProductModel>& products, OnAdd onAdd,
                  OnProductCreated onCreated, QWidget* parent);

    void onProductChanged(const std::optional<ProductModel>& product);
    void add();
    void createNewProduct();

private:
    void refill();

    AppContext& ctx_;
    const std::vector<ProductModel>& products_;
    std::vector<const ProductModel*> shown_;
    std::optional<ProductModel> product_;
    OnAdd onAdd_;
    OnProductCreated onCreated_;

    QLineEdit* search_;
    QListWidget* list_;
    QLabel* none_;
    QWidget* chosen_;
    QLabel* chip_;
    QLabel* stock_;
    QWidget* unitRow_;
    UnitPicker* units_;
    QLineEdit* price_;
    QLabel* quantityLabel_;
    QLineEdit* quantity_;
    QLineEdit* discount_;
};

}  // namespace tallyvo

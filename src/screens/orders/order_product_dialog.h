#pragma once
// "Add Product" of the order form: find a product, pick its selling unit,
// set price and quantity. The godown stock shows but limits nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/dialogs.h"
#include "models/product_model.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tallyvo {

class UnitPicker;

class OrderProductDialog : public AppDialog {
    Q_OBJECT
public:
    // product, quantity in the unit, price per unit, unit name, factor
    using OnAdd = std::function<void(const ProductModel&, double, double, const std::string&, double)>;

    OrderProductDialog(std::vector<ProductModel> products, OnAdd onAdd, QWidget* parent = nullptr);

    void chooseProduct(const std::optional<ProductModel>& product);
    void add();

private:
    void refill();

    std::vector<ProductModel> products_;
    std::vector<const ProductModel*> shown_;
    std::optional<ProductModel> product_;
    OnAdd onAdd_;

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
};

}  // namespace tallyvo

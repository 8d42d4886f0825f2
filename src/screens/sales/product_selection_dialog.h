#pragma once
// "Add Product" of the sales entry: find a product, choose its selling
// unit, adjust the price, type the quantity; the quantity is checked
// against the stock the user sells from (his van for a salesman, the
// godown otherwise) before the line is handed back.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.h"
#include "models/product_model.h"
#include "models/sales_model.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace tallyvo {

class UnitPicker;

class ProductSelectionDialog : public QDialog {
    Q_OBJECT
public:
    using OnAdd = std::function<void(const SalesLineItem& line)>;

    ProductSelectionDialog(std::vector<ProductModel> products, UserRole role,
                           std::map<std::string, std::int64_t> vanStock, OnAdd onAdd, QWidget* parent = nullptr);

    // Chooses a product (none shows the list again).
    void onProductChanged(const std::optional<ProductModel>& product);

private:
    void refreshList();
    void add();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<ProductModel> products_;
    UserRole role_;
    std::map<std::string, std::int64_t> vanStock_;
    OnAdd onAdd_;
    std::optional<ProductModel> selected_;

    QLineEdit* search_;
    QListWidget* list_;
    QLabel* empty_;
    QWidget* chosen_;
    QLabel* chip_;
    QLabel* stock_;
    UnitPicker* units_;
    QLineEdit* price_;
    QLabel* quantityLabel_;
    QLineEdit* quantity_;
};

}  // namespace tallyvo

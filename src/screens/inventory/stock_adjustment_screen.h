#pragma once
// A request to correct one product's godown or van stock to a counted
// figure. It stores a pending adjustment and closes; the stock changes only
// when an owner approves it.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tallyvo {

class StockAdjustmentScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit StockAdjustmentScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The search dialog over the loaded products.
    void selectProduct();
    void chooseProduct(const ProductModel& product);
    void submitAdjustment();

signals:
    void loadFinished();

private:
    void loadProducts();
    void setLoading(bool on);
    bool validate();

    std::vector<ProductModel> products_;
    std::optional<ProductModel> selected_;
    bool loading_ = false;

    QStackedWidget* stack_ = nullptr;
    QPushButton* picker_ = nullptr;
    QWidget* details_ = nullptr;
    QLabel* godown_ = nullptr;
    QLabel* van_ = nullptr;
    QRadioButton* typeVan_ = nullptr;
    QLineEdit* newStock_ = nullptr;
    QLabel* newStockError_ = nullptr;
    QPlainTextEdit* reason_ = nullptr;
    QLabel* reasonError_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// The blind count of one task: every product of its categories with an
// empty count field, never the stock the books hold. One submission
// completes the task and raises a pending adjustment for each difference.

#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "models/stock_counting_task_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class StockCountingFormScreen : public PageScaffold {
    Q_OBJECT
public:
    StockCountingFormScreen(AppContext& ctx, StockCountingTaskModel task, QWidget* parent = nullptr);

    // Checks the counts, asks for confirmation, submits; closes with true.
    void submitCounting();

signals:
    void loadFinished();

private:
    void loadProducts();
    void showProducts(std::vector<ProductModel> products);
    void setSubmitting(bool on);

    StockCountingTaskModel task_;
    std::vector<ProductModel> products_;
    std::vector<QLineEdit*> counts_;  // one per product, in order
    QStackedWidget* stack_ = nullptr;
    QLabel* banner_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* submit_ = nullptr;
};

}  // namespace tallyvo

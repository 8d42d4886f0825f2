#pragma once
// The active products whose godown and van stock together are at or below
// their reorder level, most urgent first, with counts by urgency and an
// in-place edit of a product's reorder level (written alone, so stock moved
// meanwhile by a sale or a loading is kept).

#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "screens/inventory/godown_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace tallyvo {

class CardList;

class LowStockAlertsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit LowStockAlertsScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadProducts();
    const std::vector<ProductModel>& shown() const { return shown_; }
    void setSort(const std::string& key);
    // The reorder-level dialog for one shown product.
    void editReorderLevel(const ProductModel& product);

signals:
    void loadFinished();
    void reorderSaved();

private:
    void applyFilters();
    QWidget* buildCard(const ProductModel& product);
    void saveReorderLevel(const ProductModel& product, std::int64_t level);

    std::vector<ProductModel> active_;
    std::vector<ProductModel> shown_;
    godown_rules::LowStockFilter filter_;

    QStackedWidget* stack_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QLabel* outCount_ = nullptr;
    QLabel* criticalCount_ = nullptr;
    QLabel* warningCount_ = nullptr;
    QLabel* shownOfActive_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* category_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// What lies in the central godown: four counts over all products, a search,
// stock-state chips, category and sort pickers, the value of what is shown,
// and one card per product (opening its profile). The owner's "Actions"
// lead to stock adjustment, counting and approvals. Writes nothing.

#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "screens/inventory/godown_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;

class GodownStockScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit GodownStockScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadProducts();
    const std::vector<ProductModel>& shown() const { return filtered_; }
    void showActions();

signals:
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFilters();
    void showValuation();
    void drawSummary();
    void addCards(int count);
    QWidget* buildCard(const ProductModel& product);
    void openProfile(const ProductModel& product);
    void openAction(const QString& name);

    std::vector<ProductModel> products_;
    std::vector<ProductModel> filtered_;
    godown_rules::GodownFilter filter_;
    int shownCards_ = 0;

    QStackedWidget* stack_ = nullptr;
    QLabel* countProducts_ = nullptr;
    QLabel* countUnits_ = nullptr;
    QLabel* countLow_ = nullptr;
    QLabel* countOut_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<QPushButton*> chips_;
    QComboBox* category_ = nullptr;
    QComboBox* sort_ = nullptr;
    QLabel* shownCount_ = nullptr;
    QLabel* valuation_ = nullptr;
    CardList* list_ = nullptr;
    QPushButton* more_ = nullptr;
};

}  // namespace tallyvo

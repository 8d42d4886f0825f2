#pragma once
// Every product sold, from the sales and products kept on the device, with
// its units, revenue, profit and margin, in the order the sort menu picks.
// The figures are product_profit_figures.h.

#include <vector>

#include "components/app_bar.h"
#include "screens/reports/product_profit_figures.h"

class QStackedWidget;

class QLabel;

namespace tallyvo {

class CardList;

class ProductProfitReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ProductProfitReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadReport();
    // A choice of the sort menu: re-sorts what is shown, reads nothing.
    void chooseSort(product_profit::SortKey key);
    const std::vector<product_profit::Row>& rows() const { return rows_; }

signals:
    void loaded();

private:
    void render();
    void addCards();
    QWidget* productCard(const product_profit::Row& row, int index);

    std::vector<product_profit::Row> rows_;
    product_profit::SortKey sortBy_ = product_profit::SortKey::profit;
    std::size_t shownCards_ = 0;
    int generation_ = 0;
    QStackedWidget* stack_;
    CardList* list_;
    QLabel* returnsNote_;  // shown when the returns could not be read
};

}  // namespace tallyvo

#pragma once
// Products by the days since their last sale, from the products and sales
// kept on the device: the value at risk, a count per status (each a filter
// chip), a search field and one card per product in the order of the sort
// menu. The figures are dead_stock_figures.h.

#include <array>
#include <optional>

#include "components/app_bar.h"
#include "screens/reports/dead_stock_figures.h"

class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;

namespace tallyvo {

class CardList;

class DeadStockReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit DeadStockReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();
    // A chip: filters by its status, or clears the filter when it is the one set.
    void tapChip(dead_stock::StockStatus status);
    void chooseSort(dead_stock::SortKey key);

    const dead_stock::Report& report() const { return report_; }
    std::optional<dead_stock::StockStatus> statusFilter() const { return filter_; }

signals:
    void loaded();

private:
    void renderFigures();
    void renderList();
    void addCards();
    QWidget* productCard(const dead_stock::Item& item, int index);

    dead_stock::Report report_;
    std::optional<dead_stock::StockStatus> filter_;
    QString search_;
    dead_stock::SortKey sortBy_ = dead_stock::SortKey::days;
    std::vector<const dead_stock::Item*> shownItems_;
    std::size_t shownCards_ = 0;
    int generation_ = 0;

    QMenu* sortMenu_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* valueAtRisk_ = nullptr;
    QLabel* attention_ = nullptr;
    std::array<QWidget*, dead_stock::kStatusCount> chips_{};
    QLineEdit* searchField_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

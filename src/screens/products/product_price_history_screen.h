#pragma once
// How one chosen product's buying and selling prices moved: its current
// prices and margin, five statistics, a chart of both prices over time and
// every sale and purchase line of it, newest first.

#include <QAbstractTableModel>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "utils/price_history.h"

class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

class QChartView;

namespace tallyvo {

class PriceHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(std::vector<price_history::PriceEntry> entries);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<price_history::PriceEntry> entries_;
};

class ProductPriceHistoryScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ProductPriceHistoryScreen(AppContext& ctx, QWidget* parent = nullptr);

    void reload();
    void selectProduct(const ProductModel& product);
    void showProductDialog();
    bool isLoading() const { return loading_; }
    // The chosen product's lines are being read.
    bool isComputing() const { return computing_; }
    const std::vector<ProductModel>& products() const { return products_; }
    const price_history::History& history() const { return history_; }
    // The chart of the chosen product, or null when none is drawn.
    QChartView* chartView() const { return chartView_; }

    ~ProductPriceHistoryScreen() override;

signals:
    // The business's product lines were written whole (see product_price_lines.h).
    void linesKept();

private:
    void render();
    QWidget* buildChart(const price_history::Chart& chart);
    void keepLines();

    // Set when the page goes: a rebuild of the lines stops there.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    bool rebuilding_ = false;
    bool loading_ = false;
    bool computing_ = false;
    // Only the latest choice's lines are shown.
    int choice_ = 0;
    std::vector<ProductModel> products_;
    std::optional<ProductModel> selected_;
    price_history::History history_;

    QWidget* spinner_ = nullptr;
    QWidget* page_ = nullptr;
    QPushButton* selector_ = nullptr;
    QWidget* prompt_ = nullptr;
    QWidget* details_ = nullptr;
    QVBoxLayout* detailsLayout_ = nullptr;
    QWidget* figures_ = nullptr;
    QChartView* chartView_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* noHistory_ = nullptr;
    PriceHistoryModel* model_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// The owner's year at a glance: seven key figures, the monthly trend, the
// best products and customers, the newest years side by side and the
// monthly table. The figures are dashboard_figures.h; a load overtaken by a
// later one (another year, a refresh) is dropped.

#include "components/app_bar.h"
#include "screens/reports/dashboard_figures.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class DashboardChartsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit DashboardChartsScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the shown year again.
    void loadData();
    // The year drop-down's choice: reads that year.
    void chooseYear(int year);
    int selectedYear() const { return selectedYear_; }
    const dashboard::Figures& figures() const { return figures_; }

    // The best products are still being added up.
    bool productsPending() const { return productsPending_; }

signals:
    // Every figure but the best products is shown.
    void firstFiguresShown();
    // Every figure is shown (or the load failed).
    void loaded();

private:
    void apply(dashboard::Load load, bool productsPending);
    // The best products in place of their spinner; false when the page no
    // longer shows that load's figures.
    bool placeBestProducts(const dashboard::Load& full);
    void fillYears();
    void render();
    QWidget* kpiRow(QWidget* parent);
    QWidget* trendChart(QWidget* parent);
    QWidget* rankedList(const std::vector<dashboard::RankedItem>& list, bool customers, QWidget* parent);
    QWidget* comparisonChart(QWidget* parent);
    QWidget* monthlyTable(QWidget* parent);

    dashboard::Figures figures_;
    int selectedYear_;
    int generation_ = 0;
    bool productsPending_ = false;
    bool productsFailed_ = false;  // the pass failed: say so, not "No product data"
    QComboBox* yearBox_;
    QStackedWidget* stack_;
    QScrollArea* scroll_;
};

}  // namespace tallyvo

#pragma once
// One salesman's sales over a date range: four figure cards, the paid and
// credit split with the collection rate, and his five best products. An
// owner picks the salesman; anyone else sees his own sales. The figures are
// salesman_analytics_figures.h.

#include <vector>

#include "screens/reports/salesman_analytics_figures.h"
#include "screens/reports/salesman_range_report.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

namespace report_charts {
class CutLabel;
}

class SalesmanAnalyticsScreen : public SalesmanRangeReport {
    Q_OBJECT
public:
    explicit SalesmanAnalyticsScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Whose figures, over which range (setRange): each change reads his sales again.
    void chooseSalesman(int index);

    const salesman_analytics::Figures& figures() const { return figures_; }
    bool isOwnerView() const { return isOwner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkUserRole();
    void loadSalesmen();
    void loadAnalytics();
    void render() override;
    void reload() override { loadAnalytics(); }
    void placeCards();

    bool isOwner_ = false;
    salesman_analytics::Figures figures_;

    QLabel* salesmanCaption_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* figuresPage_ = nullptr;  // the figure cards and sections
    QGridLayout* grid_ = nullptr;
    std::vector<QWidget*> cards_;
    std::vector<QLabel*> values_;
    std::vector<report_charts::CutLabel*> subtitles_;
    int columns_ = 0;
    QLabel* paid_ = nullptr;
    QLabel* credit_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* rate_ = nullptr;
    QWidget* topCard_ = nullptr;
    QVBoxLayout* topRows_ = nullptr;
};

}  // namespace tallyvo

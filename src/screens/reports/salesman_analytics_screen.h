#pragma once
// One salesman's sales over a date range: four figure cards, the paid and
// credit split with the collection rate, and his five best products. An
// owner picks the salesman; anyone else sees his own sales. The figures are
// salesman_analytics_figures.h.

#include <vector>

#include "components/app_bar.h"
#include "models/user_model.h"
#include "screens/reports/report_range.h"
#include "screens/reports/salesman_analytics_figures.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class RangeField;
namespace report_charts {
class CutLabel;
}

class SalesmanAnalyticsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesmanAnalyticsScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Whose figures, over which range: each change reads his sales again.
    void chooseSalesman(int index);
    void setRange(const DateTime& firstDay, const DateTime& lastDay);
    void selectDateRange();

    const salesman_analytics::Figures& figures() const { return figures_; }
    const report_range::Range& range() const { return range_; }
    bool isOwnerView() const { return isOwner_; }

signals:
    // A load of the figures ended (shown or failed); overtaken loads never say so.
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkUserRole();
    void loadSalesmen();
    void loadAnalytics();
    void render();
    void placeCards();

    std::vector<UserModel> salesmen_;
    std::optional<UserModel> selected_;
    bool isOwner_ = false;
    report_range::Range range_;
    salesman_analytics::Figures figures_;
    int generation_ = 0;

    QLabel* salesmanCaption_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    RangeField* rangeField_ = nullptr;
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

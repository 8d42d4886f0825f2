#pragma once
// "My Performance": the signed-in salesman's month of this year against the
// incentive tiers set for him: sales and earnings, the tier reached, the
// tier graph, the sales and commission progress and the next level.

#include <QWidget>

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/incentive_config_model.h"
#include "services/incentive_service.h"

class QComboBox;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class PerformanceScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit PerformanceScreen(AppContext& ctx, QWidget* parent = nullptr);

    int selectedMonth() const { return month_; }
    int selectedYear() const { return year_; }
    bool isLoading() const { return loading_; }
    // Reads the chosen month again.
    void loadData();
    // Shows another month of the same year and reads it.
    void changeMonth(int month);
    // Shows the chosen month of another year and reads it.
    void changeYear(int year);

signals:
    void loaded();

private:
    void showStanding();

    int month_;
    int year_;
    bool loading_ = false;
    int generation_ = 0;
    std::optional<MonthStanding> standing_;
    std::vector<IncentiveTierConfig> tiers_;  // the shown month's, by target
    QStackedWidget* stack_ = nullptr;
    QComboBox* monthBox_ = nullptr;
    QComboBox* yearBox_ = nullptr;
    // The first year the program's date pickers offer.
    static constexpr int kFirstYear = 2023;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace tallyvo

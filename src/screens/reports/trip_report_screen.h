#pragma once
// "Trip Reports": the salesmen's day trips started in a period, each with
// what it sold and collected, its goods' value, profit and cash check,
// under a banner over the trips shown. A salesman sees his own trips only.
// The figures are trip_report_figures.h; a load overtaken by a later one (a
// new filter or date) is dropped, so what shows belongs to the filter shown.

#include <optional>
#include <string>

#include "components/app_bar.h"
#include "models/date_time.h"
#include "screens/reports/trip_report_figures.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class PagedCards;

class TripReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit TripReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    const trip_report::Report& report() const { return report_; }
    bool isLoading() const { return loading_; }
    const DateTime& startDate() const { return start_; }
    const DateTime& endDate() const { return end_; }

    void loadData();
    // The filters; each reloads.
    void setSalesmanFilter(const std::optional<std::string>& salesmanId);
    void setStartDate(const DateTime& day);
    void setEndDate(const DateTime& day);

signals:
    // A load ended (shown or failed); an overtaken one says nothing.
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pickDay(bool start);
    void render();
    void fillSalesmen();
    QWidget* banner(QWidget* parent);
    QWidget* tripCard(const TripModel& trip, QWidget* parent);
    static constexpr std::size_t kTripCardPage = 30;
    void fillDetails(QWidget* details, const TripModel& trip);

    trip_report::Report report_;
    std::string shownFilter_;  // the filter report_ belongs to
    std::optional<std::string> salesmanId_;
    DateTime start_;
    DateTime end_;
    bool loading_ = true;
    int generation_ = 0;
    QLabel* filterLabel_;
    QComboBox* salesmanBox_;
    QPushButton* startButton_;
    QPushButton* endButton_;
    QBoxLayout* dates_;
    bool narrowBanner_ = false;
    QStackedWidget* stack_;
    PagedCards* list_;
};

}  // namespace tallyvo

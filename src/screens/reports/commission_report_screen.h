#pragma once
// The commissions of a range of sale dates, of all salesmen or one, in
// three tabs by status (pending, earned, dismissed), each with its summary
// and one card per commission that opens to show its details. The figures
// are commission_report_figures.h.

#include <array>
#include <vector>

#include <QFrame>

#include "components/app_bar.h"
#include "models/user_model.h"
#include "screens/reports/commission_report_figures.h"
#include "screens/reports/report_range.h"

class QComboBox;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace tallyvo {

class CardList;
class RangeField;

// One commission: its header, and its details while opened by a tap.
class CommissionCard : public QFrame {
    Q_OBJECT
public:
    CommissionCard(const CommissionModel& commission, const QColor& colour, const QString& name,
                   QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    void toggle();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle();
    CommissionModel commission_;
    QColor colour_;
    bool expanded_ = false;
    QWidget* details_ = nullptr;
    QWidget* arrow_ = nullptr;
};

class CommissionReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CommissionReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadReport();
    // index 0 is "All Salesmen".
    void chooseSalesman(int index);
    void setRange(const DateTime& firstDay, const DateTime& lastDay);
    void selectDateRange();

    const commission_report::Tabs& tabs() const { return tabs_; }
    const report_range::Range& range() const { return range_; }

signals:
    // A load ended (shown or failed); overtaken loads never say so.
    void loaded();

private:
    void loadSalesmen();
    void render();
    void fillTab(int tab);
    void addCards(int tab);

    report_range::Range range_;
    std::vector<UserModel> salesmen_;
    std::optional<UserModel> selected_;
    commission_report::Tabs tabs_;
    int generation_ = 0;

    QTabBar* tabBar_ = nullptr;
    RangeField* rangeField_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    QStackedWidget* stack_ = nullptr;  // the busy page, then the tab pages
    QStackedWidget* pages_ = nullptr;  // one per tab
    std::array<QWidget*, 3> summaries_{};
    std::array<CardList*, 3> lists_{};
    std::array<std::size_t, 3> shown_{};
};

}  // namespace tallyvo

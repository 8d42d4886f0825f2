#pragma once
// The commissions of a range of sale dates, of all salesmen or one, in
// three tabs by status (pending, earned, dismissed), each with its summary
// and one card per commission that opens to show its details. The figures
// are commission_report_figures.h.

#include <map>
#include <array>
#include <vector>

#include <QFrame>

#include "screens/reports/commission_report_figures.h"
#include "screens/reports/salesman_range_report.h"

class QComboBox;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace tallyvo {

class CardList;

// One commission: its header, and its details while opened by a tap.
class CommissionCard : public QFrame {
    Q_OBJECT
public:
    CommissionCard(const CommissionModel& commission, const QColor& colour, const QString& name,
                   const std::map<std::string, std::string>& productNames, QWidget* parent = nullptr);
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

class CommissionReportScreen : public SalesmanRangeReport {
    Q_OBJECT
public:
    explicit CommissionReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadReport();
    // index 0 is "All Salesmen".
    void chooseSalesman(int index);

    const commission_report::Tabs& tabs() const { return tabs_; }

private:
    void loadSalesmen();
    void render() override;
    void reload() override { loadReport(); }
    void fillTab(int tab);
    void addCards(int tab);

    commission_report::Tabs tabs_;

    QTabBar* tabBar_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    QStackedWidget* stack_ = nullptr;  // the busy page, then the tab pages
    QStackedWidget* pages_ = nullptr;  // one per tab
    std::array<QWidget*, 3> summaries_{};
    std::array<CardList*, 3> lists_{};
    std::array<std::size_t, 3> shown_{};
};

}  // namespace tallyvo

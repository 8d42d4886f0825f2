#pragma once
// The owner's profit and loss: month by month for a year, or year by year,
// with summary cards, grouped bars, the table and its footer. The business's
// records are read once per opening or refresh; a change of view or year
// only recomputes (profit_loss_figures.h).

#include <optional>

#include "components/app_bar.h"
#include "screens/reports/profit_loss_figures.h"

class QComboBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class ProfitLossScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ProfitLossScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();
    void setYearly(bool yearly);
    void chooseYear(int year);
    bool isYearly() const { return yearly_; }
    int selectedYear() const { return selectedYear_; }
    const profit_loss::Report& report() const { return report_; }
    bool hasTotal() const { return hasTotal_; }

signals:
    void loaded();

private:
    void computePL();
    void render();
    QWidget* controlsBar(QWidget* parent);
    QWidget* summaryCards(QWidget* parent);
    QWidget* chart(QWidget* parent);
    QWidget* tableRow(const profit_loss::Row& row, int index, QWidget* parent);
    QWidget* footer(QWidget* parent);

    profit_loss::Ledger ledger_;
    profit_loss::Report report_;
    bool hasTotal_ = false;
    bool yearly_ = false;
    int selectedYear_;
    int generation_ = 0;
    QToolButton* toggle_;
    QStackedWidget* stack_;
    QWidget* page_;
    QVBoxLayout* pageColumn_;
};

}  // namespace tallyvo

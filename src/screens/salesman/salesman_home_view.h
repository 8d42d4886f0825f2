#pragma once
// The salesman's home view: figure cards, the tier card, the 30-day trend,
// the best products, the payment split, the comparison with last month,
// the quick actions and the newest sales. Drawn whole from the figures it is
// given; it loads nothing.

#include <QWidget>

#include <vector>

#include "models/incentive_config_model.h"
#include "screens/salesman/salesman_home_rules.h"

class QVBoxLayout;

namespace tallyvo {

struct AppContext;

struct HomeState {
    salesman::HomeFigures figures;
    salesman::CustomerFigures customers;
    std::vector<IncentiveTierConfig> tiers;  // by target, lowest first
};

class SalesmanHomeView : public QWidget {
    Q_OBJECT
public:
    explicit SalesmanHomeView(AppContext& ctx, QWidget* parent = nullptr);
    // Draws everything again (also after a change of language).
    void showState(const HomeState& state);

private:
    QWidget* figureRow(const HomeState& s);
    QWidget* tierCard(const HomeState& s);
    QWidget* trendCard(const HomeState& s);
    QWidget* topProductsCard(const HomeState& s);
    QWidget* paymentCard(const HomeState& s);
    QWidget* comparisonCard(const HomeState& s);
    QWidget* quickActions();
    QWidget* recentSales(const HomeState& s);

    AppContext& ctx_;
    QVBoxLayout* column_;
};

}  // namespace tallyvo

#pragma once
// "My Customers": the customers the signed-in salesman made and sold to,
// latest sale first, with what each owes, his sales to each and a warning
// over the credit limit (salesman_list_rules.h). A card opens the
// customer's profile.

#include <QWidget>

#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "screens/salesman/salesman_list_rules.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tallyvo {

class CardList;

class SalesmanCustomerScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesmanCustomerScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    void loadData();

signals:
    void loaded();

private:
    void render();

    bool loading_ = true;
    int generation_ = 0;
    std::vector<CustomerModel> customers_;
    salesman::CustomerStatsMap stats_;
    QStackedWidget* stack_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* outstanding_ = nullptr;
    QLineEdit* search_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

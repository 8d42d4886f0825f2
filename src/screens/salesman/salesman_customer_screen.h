#pragma once
// "My Customers": the customers the signed-in salesman made and sold to,
// latest sale first, with what each owes, his sales to each and a warning
// over the credit limit (salesman_list_rules.h). A card opens the
// customer's profile.

#include <QWidget>

#include <vector>

#include "models/customer_model.h"
#include "screens/salesman/salesman_list_rules.h"
#include "screens/salesman/salesman_own_page.h"

class QLabel;
class QLineEdit;

namespace tallyvo {

class CardList;

class SalesmanCustomerScreen : public SalesmanOwnPage {
    Q_OBJECT
public:
    explicit SalesmanCustomerScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();

private:
    void render() override;

    std::vector<CustomerModel> customers_;
    salesman::CustomerStatsMap stats_;
    QLabel* count_ = nullptr;
    QLabel* outstanding_ = nullptr;
    QLineEdit* search_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// "My Commissions": the signed-in salesman's commission records, newest sale
// first, under the sums still pending, paid and forfeited
// (salesman_list_rules.h). A card opens to its details when tapped.

#include <QWidget>

#include <vector>

#include "models/commission_model.h"
#include "screens/salesman/salesman_own_page.h"

class QLabel;

namespace tallyvo {

class CardList;

class CommissionScreen : public SalesmanOwnPage {
    Q_OBJECT
public:
    explicit CommissionScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadCommissions();

private:
    void render() override;

    std::vector<CommissionModel> records_;
    QLabel* pending_ = nullptr;
    QLabel* paid_ = nullptr;
    QLabel* forfeited_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

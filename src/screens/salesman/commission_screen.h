#pragma once
// "My Commissions": the signed-in salesman's commission records, newest sale
// first, under the sums still pending, paid and forfeited
// (salesman_list_rules.h). A card opens to its details when tapped.

#include <QWidget>

#include <vector>

#include "components/app_bar.h"
#include "models/commission_model.h"

class QLabel;
class QStackedWidget;

namespace tallyvo {

class CardList;

class CommissionScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CommissionScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    void loadCommissions();

signals:
    void loaded();

private:
    void render();

    bool loading_ = true;  // the first read starts at once
    int generation_ = 0;
    std::vector<CommissionModel> records_;
    QStackedWidget* stack_ = nullptr;
    QLabel* pending_ = nullptr;
    QLabel* paid_ = nullptr;
    QLabel* forfeited_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

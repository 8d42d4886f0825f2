#pragma once
// A salesman's customers who owe more than a rupee, from the records on the
// device (their stored balances), with the total and a search; a tap opens
// the customer's profile. The list is utils/receivables.h.

#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tallyvo {

class CardList;

class CreditReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CreditReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();
    const std::vector<CustomerModel>& customers() const { return customers_; }

signals:
    void loaded();

private:
    void retranslate();
    void render();
    QString textOf(int text) const;

    std::vector<CustomerModel> customers_;
    QStackedWidget* stack_;
    QLabel* totalCaption_;
    QLabel* total_;
    QLabel* count_;
    QLineEdit* search_;
    CardList* list_;
};

}  // namespace tallyvo

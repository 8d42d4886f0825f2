#pragma once
// The business's customer orders (or one salesman's): a summary, a search,
// status chips and cards. A card opens the order form; "Proceed to Sale"
// opens the sales entry with the order and marks the order fulfilled once
// a sale has been saved from it.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/order_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;

class OrderListScreen : public PageScaffold {
    Q_OBJECT
public:
    OrderListScreen(AppContext& ctx, std::optional<std::string> salesmanId = std::nullopt, QWidget* parent = nullptr);

    void loadOrders();
    void setStatusFilter(std::optional<OrderStatus> status);
    void openNewOrder();
    void openOrder(const OrderModel& order);
    void proceedToSale(const OrderModel& order);
    void openSale(const OrderModel& order);
    const std::vector<OrderModel>& shownOrders() const { return shown_; }

signals:
    void loadFinished();

private:
    void rebuild();
    QWidget* buildCard(const OrderModel& order);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<std::string> salesmanId_;
    std::optional<OrderStatus> filter_;
    std::vector<OrderModel> fetched_;
    std::vector<OrderModel> shown_;
    int generation_ = 0;

    QStackedWidget* stack_;
    QLabel* error_;
    QLabel* count_;
    QLabel* value_;
    QLineEdit* search_;
    std::vector<QPushButton*> chips_;
    CardList* list_;
};

}  // namespace tallyvo

#pragma once
// A customer's order, new or edited: customer, expected delivery, lines
// (merged only in the same unit), status when editing, notes. Saving stores
// the order with where the user stood (waited for at most a few seconds),
// tells the office of a new order, and finishes with `true`.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "core/route_args.h"
#include "models/customer_model.h"
#include "models/product_model.h"
#include "platform/device/device_position.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

struct OrderFormHooks {
    // Where the user stands; without it the system's position source.
    std::function<std::optional<GeoPosition>()> position{};
    // Longer than this, the order is saved without a position.
    std::chrono::milliseconds positionLimit = std::chrono::seconds(10);
};

class OrderFormScreen : public PageScaffold {
    Q_OBJECT
public:
    OrderFormScreen(AppContext& ctx, OrderFormArgs args = {}, OrderFormHooks hooks = {}, QWidget* parent = nullptr);

    bool isEditing() const { return args_.order.has_value(); }
    void showCustomerSelection();
    void addProduct();
    void selectDeliveryDate();
    void saveOrder();
    const std::vector<OrderLineItem>& lines() const { return lines_; }

signals:
    void loaded();

private:
    struct Loaded {
        std::vector<ProductModel> products;
        std::vector<CustomerModel> customers;
        std::string error;
    };
    void loadData();
    void selectCustomer(const CustomerModel& c);
    void clearErrorOnceMended(const QString& message);
    void setError(const QString& text);
    void setBusy(bool on);
    void refresh();
    double total() const;

    OrderFormArgs args_;
    OrderFormHooks hooks_;
    std::vector<ProductModel> products_;
    std::vector<CustomerModel> customers_;
    std::map<std::string, double> balances_;
    std::optional<CustomerModel> customer_;
    DateTime delivery_;
    std::vector<OrderLineItem> lines_;
    OrderStatus status_ = OrderStatus::pending;
    bool busy_ = false;
    bool loadedOnce_ = false;

    QStackedWidget* stack_;
    QString errorText_;
    QLabel* error_;
    QPushButton* customerCard_;
    QLabel* balance_;
    QPushButton* deliveryCard_;
    QWidget* statusCard_;
    std::vector<QPushButton*> statusChips_;
    QVBoxLayout* lineList_;
    QLabel* noLines_;
    QLabel* total_;
    QPlainTextEdit* notes_;
    QPushButton* save_;
};

}  // namespace tallyvo

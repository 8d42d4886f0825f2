#pragma once
// "New Route" / "Edit Route": name, description, salesman, customers (picked
// in "Select Customers"), weekdays and the active switch, saved through the
// shared RouteService; finishes with true. Only owners and storekeepers
// (action::editRoutes) may use it: the form checks when it opens and again
// before saving.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/route_model.h"
#include "models/user_model.h"
#include "screens/routes/route_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class RouteFormScreen : public PageScaffold {
    Q_OBJECT
public:
    RouteFormScreen(AppContext& ctx, std::optional<RouteModel> route, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isRefused() const { return refused_; }
    const std::vector<std::string>& selectedCustomerIds() const { return customerIds_; }
    const std::vector<std::int64_t>& selectedDays() const { return days_; }

    void save();
    void openCustomerSelection();

signals:
    void loaded();
    void saveEnded(bool saved);

private:
    bool allowed() const;
    void refuse();
    void loadData();
    void fillSalesmen();
    void setLoading(bool loading);
    void updateCustomerCount();

    std::optional<RouteModel> route_;
    route_rules::SalesmanChoice salesman_;
    std::vector<std::string> customerIds_;
    std::vector<std::int64_t> days_;
    std::vector<UserModel> salesmen_;
    std::vector<CustomerModel> customers_;
    bool loading_ = false;
    bool refused_ = false;

    QStackedWidget* stack_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* nameError_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    QLabel* customerCount_ = nullptr;
    QCheckBox* active_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QWidget* saveAction_ = nullptr;
};

}  // namespace tallyvo

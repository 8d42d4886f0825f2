#pragma once
// The customers of the business with what each owes: a summary, a search
// field and one card per customer, leading to the profile, the quick view,
// an SMS reminder, the form and the CSV import. Balances come from one read
// of the business's sales and receipts; a failed read is an error, never
// a list of zeros.

#include <QFrame>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/user_model.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class PagedCards;

struct AppContext;

// The list body; the customers screen shows it, and so may a host's tab.
class CustomerListView : public QWidget {
    Q_OBJECT
public:
    explicit CustomerListView(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::vector<CustomerModel>& shown() const { return shown_; }
    double balanceOf(const std::string& customerId) const;

    void loadCustomers();
    void filterCustomers(const QString& query);
    void showQuickView(const CustomerModel& customer);
    void sendReminder(const CustomerModel& customer, double balance);
    void navigateToCustomerProfile(const CustomerModel& customer);
    void navigateToCreateCustomer();

signals:
    void loaded();

private:
    struct Load;
    void showLoaded(Load load);
    void render();
    void updateSummary();
    QWidget* tile(const CustomerModel& c);

    AppContext& ctx_;
    std::vector<CustomerModel> loaded_;
    std::vector<CustomerModel> shown_;
    std::map<std::string, double> balances_;
    std::map<std::string, std::string> creatorNames_;
    bool loading_ = false;

    QLabel* total_;
    QLabel* withDues_;
    QLabel* totalDue_;
    QLineEdit* search_;
    QStackedWidget* area_;
    QLabel* emptyText_;
    QWidget* emptyAdd_;
    PagedCards* list_;
};

class CustomerListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CustomerListScreen(AppContext& ctx, QWidget* parent = nullptr);

    CustomerListView* view() const { return view_; }
    // A fresh view that loads anew (refresh, after an import or a new customer).
    void rebuild();
    void openImport();
    void openForm();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CustomerListView* view_ = nullptr;
    QWidget* fab_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// One customer's sales, receipts and returns as a timeline with a running
// balance, its summary, filters by kind, detail sheets with SMS sharing and
// the payment reminder. Receipts or returns that cannot be read make the
// balance incomplete: the page says so and offers no reminder.

#include <optional>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "utils/customer_rules.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class CustomerProfileScreen : public PageScaffold {
    Q_OBJECT
public:
    CustomerProfileScreen(AppContext& ctx, CustomerModel customer, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isIncomplete() const { return incomplete_; }
    const customer_rules::Timeline& timeline() const { return timeline_; }

    void loadCustomerData();
    void selectFilter(customer_rules::TransactionType type);
    void showTransactionDetail(const customer_rules::TimelineEntry& entry);
    void sendReminder();
    void editCustomer();

signals:
    void loaded();

private:
    struct Load;
    void render();
    // The header's name, Nepali name, phone and address from customer_.
    void showIdentity();
    QWidget* entryCard(const customer_rules::TimelineEntry& e);
    void showMoreEntries();
    void showSaleDetail(const SalesModel& sale);
    void showReceiptDetail(const ReceiptModel& receipt);
    void showReturnDetail(const SalesReturnModel& ret);

    CustomerModel customer_;
    customer_rules::Timeline timeline_;
    customer_rules::TransactionType filter_ = customer_rules::TransactionType::all;
    bool loading_ = false;
    bool incomplete_ = false;

    QToolButton* bell_;
    QStackedWidget* stack_;
    QLabel* avatar_;
    QLabel* name_;
    QLabel* nameNepali_;
    QLabel* phone_;
    QLabel* address_;
    QLabel* totalSales_;
    QLabel* totalReceipts_;
    QLabel* outstanding_;
    QPushButton* remindButton_;
    QLabel* incompleteNote_;
    QLabel* itemCount_;
    std::vector<QPushButton*> chips_;
    QWidget* entriesBox_;
    QVBoxLayout* entries_;
    static constexpr std::size_t kEntryPage = 50;
    std::vector<customer_rules::TimelineEntry> shown_;  // under the filter
    std::size_t cardsMade_ = 0;
    QPushButton* moreButton_ = nullptr;
};

}  // namespace tallyvo

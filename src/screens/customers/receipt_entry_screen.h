#pragma once
// Money received from a customer: amount, mode (cash, bank, cheque with its
// particulars), date and note, optionally ticked against unpaid bills. The
// receipt is kept on the device first, added to the day trip and, online,
// posted under a 3-second wait (the synchroniser pushes it otherwise);
// then an SMS confirmation is offered. Recent receipts stand below.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"
#include "utils/receipt_rules.h"
#include "screens/customers/receipt_entry_backend.h"
#include "screens/payment_entry_form.h"

class QLabel;
class QVBoxLayout;

namespace tallyvo {

class ReceiptEntryScreen : public PaymentEntryForm {
    Q_OBJECT
public:
    // Over the context's services unless given a backend.
    explicit ReceiptEntryScreen(AppContext& ctx, std::shared_ptr<ReceiptEntryBackend> backend = nullptr,
                                std::chrono::milliseconds cloudLimit = kReceiptCloudLimit, QWidget* parent = nullptr);

    const std::optional<CustomerModel>& chosenCustomer() const { return customer_; }
    const std::vector<ReceiptModel>& recentReceipts() const { return recent_; }

    void loadData() override;
    void showCustomerSearchDialog();
    void chooseCustomer(const CustomerModel& customer);
    void toggleSaleSelection(const std::string& saleId);
    void saveReceipt();

signals:
    void billsLoaded();

private:
    std::optional<Party> party() const override;
    void showPartyPicker() override { showCustomerSearchDialog(); }
    int fillPicker(QListWidget* list, const QString& search) override;
    // Picking a customer loads his unpaid bills, to tick.
    void pickRow(int row) override;
    void loadUnpaidSales(const CustomerModel& customer);
    void renderExtras() override;
    void resetExtras() override;

    void save() override { saveReceipt(); }
    void offerSms(const ReceiptModel& receipt, const CustomerModel& customer);

    std::vector<RecentRow> recentRows() const override;
    // The device's list is shown first; online, the cloud's 30 days follow.
    void refreshRecentInBackground(std::optional<UserModel> user);

    std::shared_ptr<ReceiptEntryBackend> backend_;
    std::vector<CustomerModel> customers_;
    std::map<std::string, double> balances_;
    std::vector<ReceiptModel> recent_;
    std::optional<CustomerModel> customer_;
    std::vector<CustomerModel> picked_;  // the picker's rows
    std::vector<receipt_rules::UnpaidBill> bills_;
    std::vector<std::string> ticked_;
    bool loadingBills_ = false;
    int billsRequest_ = 0;

    QWidget* billsArea_ = nullptr;
    QVBoxLayout* billsLayout_ = nullptr;
};

}  // namespace tallyvo

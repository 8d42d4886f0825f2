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

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"
#include "screens/customers/receipt_entry_backend.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class ReceiptEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    ReceiptEntryScreen(AppContext& ctx, std::shared_ptr<ReceiptEntryBackend> backend,
                       std::chrono::milliseconds cloudLimit = kReceiptCloudLimit, QWidget* parent = nullptr);
    // Over the context's services.
    explicit ReceiptEntryScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const std::optional<CustomerModel>& chosenCustomer() const { return customer_; }
    const std::vector<ReceiptModel>& recentReceipts() const { return recent_; }

    void loadData();
    void showCustomerSearchDialog();
    void chooseCustomer(const CustomerModel& customer);
    void toggleSaleSelection(const std::string& saleId);
    void setMode(const std::string& mode);
    void saveReceipt();

signals:
    void loaded();
    void billsLoaded();
    // A save ended: stored (true) or refused / failed (false).
    void saveEnded(bool stored);

private:
    void build();
    void render();
    void renderBills();
    void renderRecent();
    void loadUnpaidSales(const std::string& customerId);
    void resetForm();
    void pickDate(bool cheque);
    void offerSms(const ReceiptModel& receipt, const CustomerModel& customer);
    void refreshRecentInBackground(std::optional<UserModel> user);

    std::shared_ptr<ReceiptEntryBackend> backend_;
    std::chrono::milliseconds cloudLimit_;
    std::vector<CustomerModel> customers_;
    std::map<std::string, double> balances_;
    std::vector<ReceiptModel> recent_;
    std::optional<CustomerModel> customer_;
    std::string mode_ = "cash";
    DateTime receiptDate_;
    DateTime chequeDate_;
    std::vector<SalesModel> bills_;
    std::vector<std::string> ticked_;
    bool loading_ = true;
    bool saving_ = false;
    bool loadingBills_ = false;
    int billsRequest_ = 0;
    // One id for every try of one receipt, so a retry cannot post two.
    std::string pendingId_;

    QStackedWidget* stack_ = nullptr;
    QPushButton* customerField_ = nullptr;
    QLabel* outstanding_ = nullptr;
    QWidget* billsArea_ = nullptr;
    QVBoxLayout* billsLayout_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* amountError_ = nullptr;
    std::vector<QPushButton*> modeChips_;
    QWidget* bankFields_ = nullptr;
    QWidget* chequeFields_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QLineEdit* chequeNumber_ = nullptr;
    QLabel* chequeNumberError_ = nullptr;
    QPushButton* chequeDateButton_ = nullptr;
    QLineEdit* bankName_ = nullptr;
    QLabel* bankNameError_ = nullptr;
    QPushButton* receiptDateButton_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QWidget* recentBox_ = nullptr;
    QVBoxLayout* recentLayout_ = nullptr;
};

}  // namespace tallyvo

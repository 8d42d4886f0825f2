#pragma once
// Money paid to a supplier: payee, amount, mode (cash, bank, cheque with
// its particulars), date and notes. Saving needs a connection (payments are
// never kept on the device) and waits at most 5 seconds for the cloud. The
// form keeps one payment id from its first save attempt until a save
// succeeds, so saving again after a wait that ended early cannot pay twice.
// The payments of the last 30 days stand below.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "screens/suppliers/supplier_payment_backend.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class SupplierPaymentEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    SupplierPaymentEntryScreen(AppContext& ctx, std::shared_ptr<SupplierPaymentBackend> backend,
                               std::chrono::milliseconds cloudLimit = kSupplierPaymentLimit, QWidget* parent = nullptr);
    // Over the context's services.
    explicit SupplierPaymentEntryScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const std::vector<SupplierModel>& suppliers() const { return suppliers_; }
    const std::vector<SupplierPaymentModel>& recentPayments() const { return recent_; }
    const std::optional<SupplierModel>& selectedSupplier() const { return selected_; }

    void loadData();
    void showSupplierSearchDialog();
    void chooseSupplier(const SupplierModel& supplier);
    void setMode(const std::string& mode);
    void savePayment();

signals:
    void loaded();
    // A save ended: stored (true) or refused / failed (false).
    void saveEnded(bool stored);

private:
    void build();
    void render();
    void renderRecent();
    void pickDate(bool cheque);
    void resetForm();

    std::shared_ptr<SupplierPaymentBackend> backend_;
    std::chrono::milliseconds cloudLimit_;
    std::vector<SupplierModel> suppliers_;
    std::vector<SupplierPaymentModel> recent_;
    std::optional<SupplierModel> selected_;
    std::string mode_ = "cash";
    DateTime paymentDate_;
    DateTime chequeDate_;
    // The payment id of the attempt under way, until a save succeeds.
    std::string pendingId_;
    bool loading_ = true;
    bool saving_ = false;

    QStackedWidget* stack_;
    QPushButton* supplierField_;
    QLabel* outstanding_;
    QLineEdit* amount_;
    QLabel* amountError_;
    std::vector<QPushButton*> modeChips_;
    QWidget* bankFields_;
    QLineEdit* reference_;
    QWidget* chequeFields_;
    QLineEdit* chequeNumber_;
    QLineEdit* bankName_;
    QPushButton* chequeDateButton_;
    QPushButton* paymentDateButton_;
    QPlainTextEdit* notes_;
    QPushButton* saveButton_;
    QWidget* recentBox_;
    QVBoxLayout* recentLayout_;
};

}  // namespace tallyvo

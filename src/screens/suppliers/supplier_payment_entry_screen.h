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

#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "screens/payment_entry_form.h"
#include "screens/suppliers/supplier_payment_backend.h"

class QListWidget;

namespace tallyvo {

class SupplierPaymentEntryScreen : public PaymentEntryForm {
    Q_OBJECT
public:
    // Over the context's services unless given a backend.
    explicit SupplierPaymentEntryScreen(AppContext& ctx, std::shared_ptr<SupplierPaymentBackend> backend = nullptr,
                                        std::chrono::milliseconds cloudLimit = kSupplierPaymentLimit,
                                        QWidget* parent = nullptr);

    const std::vector<SupplierModel>& suppliers() const { return suppliers_; }
    const std::vector<SupplierPaymentModel>& recentPayments() const { return recent_; }
    const std::optional<SupplierModel>& selectedSupplier() const { return selected_; }

    void loadData() override;
    void showSupplierSearchDialog();
    void chooseSupplier(const SupplierModel& supplier);
    void savePayment();

private:
    void save() override { savePayment(); }
    void showPartyPicker() override { showSupplierSearchDialog(); }
    std::optional<Party> party() const override;
    std::vector<RecentRow> recentRows() const override;
    int fillPicker(QListWidget* list, const QString& search) override;
    void pickRow(int row) override;
    void resetExtras() override { selected_.reset(); }

    std::shared_ptr<SupplierPaymentBackend> backend_;
    std::vector<SupplierModel> suppliers_;
    std::vector<SupplierPaymentModel> recent_;
    std::optional<SupplierModel> selected_;
    // The picker's own copy, taken when it opens, and the rows it shows.
    std::vector<SupplierModel> offered_;
    std::vector<SupplierModel> picked_;
};

}  // namespace tallyvo

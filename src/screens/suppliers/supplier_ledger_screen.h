#pragma once
// One supplier's account as a ledger (screens/reports/account_ledger_screen.h):
// the suppliers with their stored balances, then the chosen supplier's
// opening balance, bills, what was paid with them and his separate payments
// (utils/supplier_ledger.h). Bills that cannot be read are an error; when
// only the payments cannot be read, the rows shown say the balance is
// incomplete and no statement is printed.

#include <optional>
#include <vector>

#include "models/supplier_model.h"
#include "screens/reports/account_ledger_screen.h"
#include "utils/supplier_ledger.h"

namespace tallyvo {

class SupplierLedgerScreen : public AccountLedgerScreen {
    Q_OBJECT
public:
    explicit SupplierLedgerScreen(AppContext& ctx, QWidget* parent = nullptr);

    void selectSupplier(const SupplierModel& supplier);

protected:
    void readParties() override;
    std::vector<LedgerParty> matchingParties(const std::string& text) const override;
    void partyChosen(const std::string& id) override;
    void readLedger(int serial) override;

private:
    std::vector<SupplierModel> suppliers_;
    std::optional<SupplierModel> selected_;
};

}  // namespace tallyvo

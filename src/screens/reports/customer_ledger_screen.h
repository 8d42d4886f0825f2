#pragma once
// One customer's account as a ledger (screens/reports/account_ledger_screen.h):
// the customers with their stored balances, then the chosen customer's
// opening balance, sales, cash at sale, receipts and returns
// (utils/customer_ledger.h). A salesman sees his own customers and sales.

#include <optional>
#include <vector>

#include "models/customer_model.h"
#include "screens/reports/account_ledger_screen.h"
#include "utils/customer_ledger.h"

namespace tallyvo {

class CustomerLedgerScreen : public AccountLedgerScreen {
    Q_OBJECT
public:
    explicit CustomerLedgerScreen(AppContext& ctx, QWidget* parent = nullptr);

    void selectCustomer(const CustomerModel& customer);

protected:
    void readParties() override;
    std::vector<LedgerParty> matchingParties(const std::string& text) const override;
    void partyChosen(const std::string& id) override;
    void readLedger(int serial) override;

private:
    std::vector<CustomerModel> customers_;
    std::optional<CustomerModel> selected_;
};

}  // namespace tallyvo

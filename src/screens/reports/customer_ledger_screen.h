#pragma once
// One customer's account as a ledger (screens/reports/account_ledger_screen.h):
// the customers with their stored balances, then the chosen customer's
// opening balance, sales, cash at sale, receipts and returns
// (utils/customer_ledger.h), read a page at a time from the database
// (services/customer_ledger_pages.h). A salesman sees his own customers.

#include <memory>
#include <optional>
#include <vector>

#include "models/customer_model.h"
#include "screens/reports/account_ledger_screen.h"
#include "services/customer_ledger_pages.h"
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
    bool pagedRows() const override { return true; }
    void readMoreRows(int serial) override;
    void readStatement(int serial, LedgerStatement base) override;

private:
    CustomerLedgerFilter customerFilter() const;

    std::vector<CustomerModel> customers_;
    std::optional<CustomerModel> selected_;
    // The pass down the shown ledger; one read at a time uses it.
    std::shared_ptr<CustomerLedgerPages> pages_;
};

}  // namespace tallyvo

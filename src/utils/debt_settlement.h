#pragma once
// How a customer's payments settle his debts: the invoices a payment names
// first (a receipt's ticked bills in order, a return's sale), then the oldest
// debt. The ageing report, receipt entry and the receipt posting (a sale's
// commission is earned as its money comes in) all settle this one way.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"

namespace tallyvo::settlement {

struct Debt {
    const SalesModel* sale = nullptr;  // none: the opening balance
    DateTime date;
    double owed = 0.0;
    double received = 0.0;  // receipts' money settled on it
};

struct Payment {
    DateTime date;
    double amount = 0.0;
    std::vector<std::string> named;
    bool money = true;  // a receipt; a return or a credit opening balance is not money received
};

// Pays the debts off, oldest first (the opening balance before every sale);
// named sales take their payment's money first.
void settle(std::vector<Debt>& debts, std::vector<Payment> payments);

struct SaleAccount {
    double owed = 0.0;      // still owed on the sale's credit
    double received = 0.0;  // receipts' money settled on it (the cash at the sale not included)
};

// One customer's credit sales settled by his receipts and balance returns
// (and his opening balance, when known), by sale id. Other customers'
// records are ignored.
std::unordered_map<std::string, SaleAccount> settleCustomer(const std::string& customerId,
                                                            const std::optional<CustomerModel>& customer,
                                                            const std::vector<SalesModel>& sales,
                                                            const std::vector<ReceiptModel>& receipts,
                                                            const std::vector<SalesReturnModel>& returns);

}  // namespace tallyvo::settlement

#pragma once
// How a customer's payments settle his debts. Everything happens in the
// order it was dated: a debt (the opening balance first, then each credit
// sale) is paid at once from credit left over; a payment (a receipt, a
// return credited to the balance, an opening balance below 0) pays the
// invoices it names (a receipt's ticked bills in order, a return's sale),
// then the oldest debts, and what is left is credit for later debts. The
// ageing, reminders, receipt entry and the postings' running figures (what
// is still owed on each sale, kept with the sale) all settle this one way.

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

// Pays the debts off in the order above. Returns the credit left over.
double settle(std::vector<Debt>& debts, std::vector<Payment> payments);

// A sale counts as a debt when credit was left on it at the sale.
bool isCreditSale(const SalesModel& sale);

struct SaleAccount {
    double owed = 0.0;      // still owed on the sale's credit
    double received = 0.0;  // receipts' money settled on it (the cash at the sale not included)
};

struct CustomerSettlement {
    std::unordered_map<std::string, SaleAccount> sales;  // by sale id
    double openingOwed = 0.0;  // what is still owed of the opening balance
    double creditLeft = 0.0;   // paid in beyond every debt
};

// One customer's credit sales settled by his receipts and balance returns
// (and his opening balance, when known). Other customers' records are ignored.
CustomerSettlement settleCustomerAccount(const std::string& customerId, const std::optional<CustomerModel>& customer,
                                         const std::vector<SalesModel>& sales,
                                         const std::vector<ReceiptModel>& receipts,
                                         const std::vector<SalesReturnModel>& returns);

// The same, by sale id alone.
std::unordered_map<std::string, SaleAccount> settleCustomer(const std::string& customerId,
                                                            const std::optional<CustomerModel>& customer,
                                                            const std::vector<SalesModel>& sales,
                                                            const std::vector<ReceiptModel>& receipts,
                                                            const std::vector<SalesReturnModel>& returns);

// ---- Running figures ----
// What the postings keep: the customer's open debts (oldest first) and his
// credit left over. Moving it by each record as it is posted gives what
// settle() gives from the whole history.

struct OpenDebt {
    std::string saleId;  // "" for the opening balance
    DateTime date;
    double owed = 0.0;
};

struct RunningAccount {
    std::vector<OpenDebt> open;  // the opening balance first, then by date
    double creditLeft = 0.0;
};

struct Move {
    std::string saleId;  // "" for the opening balance
    double paid = 0.0;
};

// A new credit sale: credit left over pays it at once. Returns what it paid.
double addDebt(RunningAccount& account, const std::string& saleId, const DateTime& date, double owed);

// A payment: the named sales first, then the oldest debts; the rest is credit.
std::vector<Move> pay(RunningAccount& account, double amount, const std::vector<std::string>& named);

// The payment status a credit sale has with `owed` still owed on it:
// partial only when money paid some of it (its `returnedAmount` is not).
PaymentStatus statusWithOwed(const SalesModel& sale, double owed);
// What a sale's status reads on screens and invoices: "PAID", "PARTIAL",
// "CREDIT", or "RETURNED" for one its returns took back whole with nothing
// left owed (settled by its return, not by money).
std::string statusLabel(const SalesModel& sale);

}  // namespace tallyvo::settlement

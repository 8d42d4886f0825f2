#pragma once
// What is still owed on each credit sale, kept by the postings as a running
// figure on the sale ("owedAmount", with its payment status) and the
// customer ("openingOwed", "creditLeft", and what his open sales owe in all
// with how many they are: "salesOwed", "openSales"), so a receipt or a
// return reads only the customer's open sales, never his history, and his
// balance reads his document alone. A customer without the figures yet
// (stored before they were kept, or whose figures an edit dropped) is
// settled once from his history by the next posting or by
// rebuildSettlements.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/sales_model.h"
#include "platform/database/document_db.h"
#include "utils/debt_settlement.h"

namespace tallyvo::sale_settlement {

inline constexpr const char* kOwed = "owedAmount";
inline constexpr const char* kOpeningOwed = "openingOwed";
inline constexpr const char* kCreditLeft = "creditLeft";
inline constexpr const char* kSalesOwed = "salesOwed";
inline constexpr const char* kOpenSales = "openSales";
// Every running figure a customer carries.
inline constexpr const char* kCustomerFigures[] = {kOpeningOwed, kCreditLeft, kSalesOwed, kOpenSales};

// The customer's sales with something still owed (an indexed query).
Query openSalesOf(DocumentDatabase& db, const std::string& businessId, const std::string& customerId);
// What a posting reads ahead to settle for the customer.
std::vector<Query> settlementReads(DocumentDatabase& db, const std::string& businessId, const std::string& customerId);

// Whether the customer document carries the running figures.
bool keepsFigures(const Json& customer);

// The figures as a customer document carries them (0 where missing).
struct CustomerFigures {
    double openingOwed = 0.0;
    double creditLeft = 0.0;
    double salesOwed = 0.0;
    std::int64_t openSales = 0;
};
CustomerFigures figuresOf(const Json& customer);
// What a new customer carries: nothing sold yet, his opening balance owed
// (above 0) or paid in ahead (below 0).
Json openingFigures(double openingBalance);
// The update that drops every figure, so the customer is settled from his
// records again.
Json droppedFigures();

// A credit sale that carries no owed figure (one from a file of an older
// version) gains the figure its posting set before any payment (nothing
// when it is marked paid, else its credit) and the status that follows it.
// Settling the books afterwards then rewrites only the sales payments have
// moved since.
void addPostedOwed(Json& sale);

struct SettledSale {
    SalesModel sale;
    double owedBefore = 0.0;
    double owedAfter = 0.0;
};

struct Write {
    DocumentRef doc;
    Json changes;  // an update
};

struct Settlement {
    std::vector<Write> writes;
    std::vector<SettledSale> settled;  // the sales whose owed figure fell
};

// Inside a posting's transaction, before it writes: a payment of the
// customer (a receipt, or a return credited to his balance) settled into his
// account. `payment` is not stored yet. A missing customer settles nothing.
Settlement settlePayment(Transaction& t, DocumentDatabase& db, const std::string& businessId,
                         const DocumentSnapshot& customer, const settlement::Payment& payment,
                         const std::string& now);

// Inside the sale posting, before it writes: the new sale's figures (its
// owed amount, and its status when credit paid in ahead pays it) to store
// with it, and the customer's figures to add to his update. A customer not
// settled yet is settled from his history first (once).
struct NewSale {
    double owed = 0.0;
    std::optional<PaymentStatus> status;
    std::optional<Json> customer;  // his figures, for his one update
    std::vector<Write> writes;     // his earlier sales settled from history
};
NewSale settleNewSale(Transaction& t, DocumentDatabase& db, const std::string& businessId, const SalesModel& sale,
                      const DocumentSnapshot& customer, const std::string& now);

// Every customer of the business without the running figures yet (`all`:
// every customer). One who keeps the figures older postings kept
// ("openingOwed", "creditLeft") only gains the sum and count of his open
// sales. Returns the customers settled. `done` (optional) hears how far it
// is, 0..1.
std::size_t rebuildSettlements(DocumentDatabase& db, const std::string& businessId, bool all = false,
                               const std::function<void(double)>& done = {});

}  // namespace tallyvo::sale_settlement

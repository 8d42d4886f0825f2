#pragma once
// What a posting's content must hold before it moves stock or money. The
// postings call these inside their transactions, on every back end, so a
// client (honest, offline or hostile) is held to the same rules. Each throws
// ServiceError with a message naming the field.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo::posting_checks {

// The sale with each line's factor and base quantity taken from its product's
// units and its money worked out from the lines (status included). Refuses a
// line whose product is missing (absent from `products`), a quantity not
// above 0 or not whole in base units, a base quantity other than quantity x
// factor, a price not above 0, a discount outside 0..the line's value, and a
// total, cash or credit other than what the lines give.
SalesModel checkedSale(const SalesModel& sale, const std::map<std::string, ProductModel>& products);

// Base units the checked sale takes of each product.
std::map<std::string, std::int64_t> baseUnitsByProduct(const SalesModel& checked);

// "LOCAL-..." numbers are the device's own; "INV-0042" is the counter's 42.
bool isDeviceInvoiceNumber(const std::string& invoiceNumber);
std::optional<std::int64_t> counterInvoiceNumber(const std::string& invoiceNumber);

// "Insufficient stock! Godown has only 5 piece available." and the van's.
std::string insufficientStock(const ProductModel& product, bool fromVan, std::int64_t available);

void checkReceipt(const ReceiptModel& receipt);

// The return with its prices those of the sale's lines and its amounts
// worked out from them; refuses another price or another customer.
SalesReturnModel checkedReturn(const SalesReturnModel& salesReturn, const SalesModel& sale);

// Whole quantities; the total, bill discount and paid amount from the lines
// (paid within the bill net of its discount).
void checkPurchase(const PurchaseModel& purchase);
// An amount above 0 to a named supplier.
void checkSupplierPayment(const SupplierPaymentModel& payment);
void checkExpense(const ExpenseModel& expense);
// Quantities above 0 and a total that is the sum of the lines.
void checkOrder(const OrderModel& order);
void checkVanItems(const VanTransactionModel& transaction);
void checkTripClose(const std::vector<TripExpense>& expenses, const std::vector<TripDamage>& damages,
                    double cashDeposited);
// Damaged pieces of each product at most what the van holds (`inVan`).
void checkDamagesWithinVan(const std::vector<TripDamage>& damages, const std::map<std::string, std::int64_t>& inVan);

// A record dated more than a day after `now` (the clock of whoever posts it:
// the server's, or the PC's) is refused: "Sale date cannot be more than a
// day ahead". A day of slack covers the devices' zones and clocks.
void checkNotAhead(const DateTime& date, const DateTime& now, const std::string& what);

// What a posting leaves must stay within what every later write is held to,
// or no honest correction could be saved after it: a stock figure within
// +-kMostUnits, a balance or sum within +-kMostMoney. `what` names it
// ("Godown stock of Rice").
void checkStockLeft(double stock, const std::string& what);
void checkMoneyLeft(double amount, const std::string& what);

}  // namespace tallyvo::posting_checks

#pragma once
// The records the benchmarks seed, one maker a kind. What differs between
// programs (counts, the spread of dates, the salesman, the business, the
// look of a line) is a parameter; the random values are drawn from the
// caller's generator in a fixed order: the salesman, the customer, then
// each line's product, quantity and discount, then the total and the cash.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "platform/database/document_db.h"
#include "models/date_time.h"

namespace tallyvo::bench {

// The business measured, and a second one beside it whose records must not count.
inline constexpr const char* kBusinesses[] = {"B1", "B2"};

// ---- Dates ---------------------------------------------------------------------------

// A day up to `days` after `from`, at a random second among its first `seconds`.
DateTime someMoment(std::mt19937& rng, const DateTime& from, int days, int seconds = 86'400);

// A moment up to `days` days and a day's seconds before `to`.
DateTime someMomentBefore(std::mt19937& rng, const DateTime& to, int days);

// "yyyy-MM-dd" of a day.
std::string dayText(const DateTime& d);

// A stored timestamp on `day` at a random time: to the millisecond, or to
// the minute when `toMinute`.
std::string stampOn(std::mt19937& rng, const DateTime& day, bool toMinute = false);

// A stored timestamp up to `days` after `from`.
std::string someStamp(std::mt19937& rng, const DateTime& from, int days, bool toMinute = false);

// ---- Sales ---------------------------------------------------------------------------

using NameOf = std::function<std::string(int)>;

// How a sale's lines look. Unit price: `price` a base unit times the
// selling unit, plus `priceStep` a line, plus `priceOffset`.
struct LineShape {
    int count = 3;
    int products = 500;  // drawn among prefix0 … prefix(products-1)
    std::string productPrefix = "p";
    NameOf productName{};     // of the product's number; none when empty
    double quantityFrom = 1;  // the least of a line
    int quantities = 10;      // quantityFrom and the n-1 above it
    int boxEvery = 0;         // every n-th product sold in boxes of 12
    int unstockedEvery = 0;   // every n-th product's line names no base quantity
    double price = 50, priceStep = 1, priceOffset = 0;
    std::function<double(int product, int line)> cost{};  // none when empty
    bool discounts = false;                               // one line in four 5 off
    double commission = 0;
    std::string sellingUnit{};
    bool distinctProducts = false;  // no product twice in a sale
};

// The lines; `total` is their sum less discounts.
std::vector<SalesLineItem> saleLines(std::mt19937& rng, const LineShape& shape, double& total);

// How a business's sales look. A customer is "<business>-c<n>".
struct SaleShape {
    std::string businessId{};
    std::string salesman{};  // every sale's; drawn "s0" … when empty
    int salesmen = 20;
    NameOf salesmanName{};         // of the salesman's number
    std::string customer{};        // every sale's; drawn when empty
    std::string customerPrefix{};  // "<business>-c" when empty
    int customers = 2000;
    NameOf customerName{};  // of the customer's number
    LineShape lines{};
    bool drawnTotal = false;  // 1,000 to 5,999 rather than the lines' sum
    // Cash received of sale `i` with its total; all of it when empty.
    std::function<double(std::mt19937&, int i, double total)> cash{};
    bool noCash = false;          // leaves cash and credit as a new record has them
    bool status = false;          // paid, partial or credit by the cash
    double commissionRate = 0;    // of the total; none when 0
    std::string createdByRole{};  // none when empty
    std::string createdBy{};      // the creating user; the salesman when empty
};

SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, const std::string& id,
                    const std::string& invoiceNumber, const DateTime& when, int i = 0);

// Sale `i` of a business: "<business>-sale-i", invoice "INV-i".
SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, int i, const DateTime& when);

// The sale the posting benchmarks post: the owner's cash sale to "c1" at
// 10:00 on 5 March 2025, of `lines` different products among `products`
// ("p0" …) in pieces at 100. Its id and invoice are the caller's.
SaleShape postedSaleShape(const std::string& salesman, const std::string& salesmanName, int lines, int products,
                          double quantityFrom, int quantities);

SalesModel postedSale(std::mt19937& rng, const SaleShape& shape, const std::string& id);

// ---- Customers -----------------------------------------------------------------------

struct CustomerShape {
    std::string businessId{};
    std::string prefix{};  // "<business>-c" when empty
    bool address = false;  // "Ward <i mod 30>"
    bool opening = true;   // an opening balance of 0 to 4,999
    // The outstanding balance drawn as rng() % outstandingRange / outstandingDivisor;
    // the opening balance when the range is 0.
    unsigned outstandingRange = 0;
    double outstandingDivisor = 1;
    double creditLimit = 0;
    NameOf createdBy{};     // the creating salesman of the number; nobody when empty
    int inactiveEvery = 0;  // every n-th customer inactive
    DateTime createdAt{};   // left unset when empty
};

CustomerModel makeCustomer(std::mt19937& rng, const CustomerShape& shape, int i);

// ---- Products ------------------------------------------------------------------------

struct ProductShape {
    std::string businessId{};
    std::string prefix = "p";
    NameOf name{};                                                                        // "Product <i>" when empty
    NameOf category{};                                                                    // none when empty
    std::function<double(int)> purchasePrice{}, salesPrice{}, godownStock{}, vanStock{};  // of the number; 0 when empty
    DateTime createdAt{};
};

ProductModel makeProduct(const ProductShape& shape, int i);

// ---- Purchases and expenses ----------------------------------------------------------

struct PurchaseShape {
    std::string businessId{};
    std::string idPart = "-pur-";         // "<business><idPart><i>"
    std::string supplierPrefix = "-sup";  // "<business><supplierPrefix><n>"
    int suppliers = 200;
    NameOf supplierName{};  // of the supplier's number
    std::function<DateTime(std::mt19937&)> date{};
    int lines = 3;                    // of products p0 … p499 at 40 plus one a line
    std::string productPrefix = "p";  // after "<business>" when `ownProducts`
    bool ownProducts = false;
    NameOf productName{};
    std::string productNameNepali{};
    std::function<double(std::mt19937&, int i)> discount{};            // none when empty
    std::function<double(std::mt19937&, int i, double total)> paid{};  // of the bill less its discount; none when empty
};

// Purchase `i`: the supplier, the date, then each line's product and quantity.
PurchaseModel makePurchase(std::mt19937& rng, const PurchaseShape& shape, int i);

// Expense `i` of a business, "<business><idPart><i>".
ExpenseModel makeExpense(const std::string& biz, const std::string& idPart, int i, const std::string& title,
                         double amount, const DateTime& date);

// ---- Receipts and payments, as stored documents --------------------------------------

// Receipt `i` of a business; `named` adds the customer's and salesman's names.
Json receiptDoc(const std::string& biz, int i, const std::string& customerId, double amount,
                const std::string& date, bool named);

// Supplier payment `i` of a business.
Json supplierPaymentDoc(const std::string& biz, int i, const std::string& supplierId, double amount,
                        const std::string& date);

// A FIFO stock batch of a product, as stored.
Json stockBatchDoc(const std::string& biz, const std::string& id, const std::string& productId,
                   const std::string& purchaseId, const std::string& date, double original, double remaining,
                   double landedCost);

// The products "p0" … the posting benchmarks sell, each with `stock`
// pieces in one batch bought at 10, priced 90 to buy and 100 to sell.
void seedPostingStock(DocumentDatabase& db, int products, std::int64_t stock);

}  // namespace tallyvo::bench

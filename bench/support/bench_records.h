#pragma once
// The records the benchmarks seed, one maker a kind. What differs between
// programs (counts, the spread of dates, the salesman, the business, the
// look of a line) is a parameter; the random values are drawn from the
// caller's generator in a fixed order: the salesman, the customer, then
// each line's product, quantity and discount, then the total and the cash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
inline DateTime someMoment(std::mt19937& rng, const DateTime& from, int days, int seconds = 86'400) {
    return from.addDays(static_cast<int>(rng() % days))
        .addMicros(static_cast<std::int64_t>(rng() % seconds) * DateTime::kMicrosPerSecond);
}

// A moment up to `days` days and a day's seconds before `to`.
inline DateTime someMomentBefore(std::mt19937& rng, const DateTime& to, int days) {
    return to.addDays(-static_cast<int>(rng() % days))
        .addMicros(-static_cast<std::int64_t>(rng() % 86'400) * DateTime::kMicrosPerSecond);
}

// "yyyy-MM-dd" of a day.
inline std::string dayText(const DateTime& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

// A stored timestamp on `day` at a random time: to the millisecond, or to
// the minute when `toMinute`.
inline std::string stampOn(std::mt19937& rng, const DateTime& day, bool toMinute = false) {
    char buf[48];
    const int hour = static_cast<int>(rng() % 24), minute = static_cast<int>(rng() % 60);
    if (toMinute) {
        std::snprintf(buf, sizeof buf, "%sT%02d:%02d:00.000", dayText(day).c_str(), hour, minute);
    } else {
        const int second = static_cast<int>(rng() % 60), milli = static_cast<int>(rng() % 1000);
        std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03d", dayText(day).c_str(), hour, minute, second, milli);
    }
    return buf;
}

// A stored timestamp up to `days` after `from`.
inline std::string someStamp(std::mt19937& rng, const DateTime& from, int days, bool toMinute = false) {
    return stampOn(rng, from.addDays(static_cast<int>(rng() % days)), toMinute);
}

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
inline std::vector<SalesLineItem> saleLines(std::mt19937& rng, const LineShape& shape, double& total) {
    std::vector<int> picked;  // drawn up front only when they must differ
    while (shape.distinctProducts && static_cast<int>(picked.size()) < shape.count) {
        const int p = static_cast<int>(rng() % shape.products);
        if (std::find(picked.begin(), picked.end(), p) == picked.end()) picked.push_back(p);
    }
    std::vector<SalesLineItem> lines;
    total = 0;
    for (int k = 0; k < shape.count; ++k) {
        const int p = shape.distinctProducts ? picked[k] : static_cast<int>(rng() % shape.products);
        SalesLineItem l;
        l.productId = shape.productPrefix + std::to_string(p);
        if (shape.productName) l.productName = shape.productName(p);
        l.quantity = shape.quantityFrom + static_cast<double>(rng() % shape.quantities);
        l.conversionFactor = shape.boxEvery > 0 && p % shape.boxEvery == 0 ? 12 : 1;
        l.baseQuantity =
            shape.unstockedEvery > 0 && p % shape.unstockedEvery == 0 ? 0 : l.quantity * l.conversionFactor;
        l.unitPrice = shape.price * l.conversionFactor + k * shape.priceStep + shape.priceOffset;
        if (shape.cost) l.costPrice = shape.cost(p, k);
        if (shape.discounts) l.discount = rng() % 4 == 0 ? 5.0 : 0.0;
        l.commission = shape.commission;
        l.sellingUnit = shape.sellingUnit;
        total += l.quantity * l.unitPrice - l.discount;
        lines.push_back(l);
    }
    return lines;
}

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

inline SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, const std::string& id,
                           const std::string& invoiceNumber, const DateTime& when, int i = 0) {
    SalesModel s;
    s.id = id;
    s.businessId = shape.businessId;
    s.invoiceNumber = invoiceNumber;
    s.saleDate = when;
    int salesman = 0;
    if (shape.salesman.empty()) {
        salesman = static_cast<int>(rng() % shape.salesmen);
        s.salesmanId = "s" + std::to_string(salesman);
    } else {
        s.salesmanId = shape.salesman;
    }
    if (shape.salesmanName) s.salesmanName = shape.salesmanName(salesman);
    int c = 0;
    if (shape.customer.empty()) {
        c = static_cast<int>(rng() % shape.customers);
        s.customerId =
            (shape.customerPrefix.empty() ? shape.businessId + "-c" : shape.customerPrefix) + std::to_string(c);
    } else {
        s.customerId = shape.customer;
    }
    if (shape.customerName) s.customerName = shape.customerName(c);
    double total = 0;
    s.lineItems = saleLines(rng, shape.lines, total);
    s.totalAmount = shape.drawnTotal ? 1000.0 + static_cast<double>(rng() % 5000) : total;
    if (!shape.noCash) {
        s.cashReceived = shape.cash ? shape.cash(rng, i, s.totalAmount) : s.totalAmount;
        s.creditAmount = s.totalAmount - s.cashReceived;
    }
    if (shape.status)
        s.paymentStatus = s.creditAmount <= 0  ? PaymentStatus::paid
                          : s.cashReceived > 0 ? PaymentStatus::partial
                                               : PaymentStatus::credit;
    if (shape.commissionRate > 0) s.commissionAmount = s.totalAmount * shape.commissionRate;
    if (!shape.createdByRole.empty()) {
        s.createdByUserId = shape.createdBy.empty() ? s.salesmanId : shape.createdBy;
        s.createdByRole = shape.createdByRole;
    }
    s.createdAt = when;
    s.updatedAt = when;
    return s;
}

// Sale `i` of a business: "<business>-sale-i", invoice "INV-i".
inline SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, int i, const DateTime& when) {
    return makeSale(rng, shape, shape.businessId + "-sale-" + std::to_string(i), "INV-" + std::to_string(i), when, i);
}

// The sale the posting benchmarks post: the owner's cash sale to "c1" at
// 10:00 on 5 March 2025, of `lines` different products among `products`
// ("p0" …) in pieces at 100. Its id and invoice are the caller's.
inline SaleShape postedSaleShape(const std::string& salesman, const std::string& salesmanName, int lines, int products,
                                 double quantityFrom, int quantities) {
    SaleShape shape{.salesman = salesman, .customer = "c1", .createdByRole = "owner", .createdBy = "owner1"};
    shape.salesmanName = [salesmanName](int) { return salesmanName; };
    shape.customerName = [](int) { return "Shop One"; };
    shape.lines = {.count = lines,
                   .products = products,
                   .productName = [](int p) { return "Product p" + std::to_string(p); },
                   .quantityFrom = quantityFrom,
                   .quantities = quantities,
                   .price = 100,
                   .priceStep = 0,
                   .sellingUnit = "pcs",
                   .distinctProducts = true};
    return shape;
}

inline SalesModel postedSale(std::mt19937& rng, const SaleShape& shape, const std::string& id) {
    return makeSale(rng, shape, id, "INV-" + id, DateTime::local(2025, 3, 5, 10, 0));
}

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

inline CustomerModel makeCustomer(std::mt19937& rng, const CustomerShape& shape, int i) {
    CustomerModel c;
    c.id = (shape.prefix.empty() ? shape.businessId + "-c" : shape.prefix) + std::to_string(i);
    c.businessId = shape.businessId;
    c.name = "Shop " + std::to_string(i);
    c.phone = "98" + std::to_string(10000000 + i);
    if (shape.address) c.address = "Ward " + std::to_string(i % 30);
    if (shape.opening) c.openingBalance = static_cast<double>(rng() % 5000);
    c.outstandingBalance = shape.outstandingRange == 0
                               ? c.openingBalance
                               : static_cast<double>(rng() % shape.outstandingRange) / shape.outstandingDivisor;
    c.creditLimit = shape.creditLimit;
    if (shape.createdBy) c.createdBySalesmanId = shape.createdBy(i);
    c.isActive = shape.inactiveEvery == 0 || i % shape.inactiveEvery != 0;
    c.createdAt = shape.createdAt;
    c.updatedAt = shape.createdAt;
    return c;
}

// ---- Products ------------------------------------------------------------------------

struct ProductShape {
    std::string businessId{};
    std::string prefix = "p";
    NameOf name{};                                                                        // "Product <i>" when empty
    NameOf category{};                                                                    // none when empty
    std::function<double(int)> purchasePrice{}, salesPrice{}, godownStock{}, vanStock{};  // of the number; 0 when empty
    DateTime createdAt{};
};

inline ProductModel makeProduct(const ProductShape& shape, int i) {
    ProductModel p;
    p.id = shape.prefix + std::to_string(i);
    p.businessId = shape.businessId;
    p.name = shape.name ? shape.name(i) : "Product " + std::to_string(i);
    if (shape.category) p.category = shape.category(i);
    if (shape.purchasePrice) p.purchasePrice = shape.purchasePrice(i);
    if (shape.salesPrice) p.salesPrice = shape.salesPrice(i);
    if (shape.godownStock) p.godownStock = shape.godownStock(i);
    if (shape.vanStock) p.vanStock = shape.vanStock(i);
    p.createdAt = shape.createdAt;
    p.updatedAt = shape.createdAt;
    return p;
}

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
    std::function<double(std::mt19937&, int i, double total)> paid{};  // none when empty
};

// Purchase `i`: the supplier, the date, then each line's product and quantity.
inline PurchaseModel makePurchase(std::mt19937& rng, const PurchaseShape& shape, int i) {
    PurchaseModel p;
    p.id = shape.businessId + shape.idPart + std::to_string(i);
    p.businessId = shape.businessId;
    const int supplier = static_cast<int>(rng() % shape.suppliers);
    p.supplierId = shape.businessId + shape.supplierPrefix + std::to_string(supplier);
    if (shape.supplierName) p.supplierName = shape.supplierName(supplier);
    p.date = shape.date(rng);
    for (int k = 0; k < shape.lines; ++k) {
        PurchaseItemModel l;
        const int product = static_cast<int>(rng() % 500);
        l.productId = (shape.ownProducts ? shape.businessId + "-" : "") + shape.productPrefix + std::to_string(product);
        if (shape.productName) l.productName = shape.productName(product);
        l.productNameNepali = shape.productNameNepali;
        l.quantity = 1.0 + static_cast<double>(rng() % 50);
        l.purchasePrice = 40.0 + k;
        l.total = l.quantity * l.purchasePrice;
        p.items.push_back(l);
        p.totalAmount += l.total;
    }
    if (shape.discount) p.billDiscount = shape.discount(rng, i);
    if (shape.paid) p.paidAmount = shape.paid(rng, i, p.totalAmount);
    p.createdAt = p.date;
    return p;
}

// Expense `i` of a business, "<business><idPart><i>".
inline ExpenseModel makeExpense(const std::string& biz, const std::string& idPart, int i, const std::string& title,
                                double amount, const DateTime& date) {
    ExpenseModel e;
    e.id = biz + idPart + std::to_string(i);
    e.businessId = biz;
    e.title = title;
    e.amount = amount;
    e.date = date;
    return e;
}

// ---- Receipts and payments, as stored documents --------------------------------------

// Receipt `i` of a business; `named` adds the customer's and salesman's names.
inline Json receiptDoc(const std::string& biz, int i, const std::string& customerId, double amount,
                       const std::string& date, bool named) {
    const std::string id = biz + "-rcpt-" + std::to_string(i);
    Json r{{"id", id},         {"businessId", biz},     {"customerId", customerId},
           {"amount", amount}, {"paymentMode", "cash"}, {"receiptDate", date},
           {"createdAt", date}};
    if (named) {
        r["customerName"] = "Shop";
        r["salesmanId"] = "s1";
        r["salesmanName"] = "Ram";
    }
    return r;
}

// Supplier payment `i` of a business.
inline Json supplierPaymentDoc(const std::string& biz, int i, const std::string& supplierId, double amount,
                               const std::string& date) {
    const std::string id = biz + "-pay-" + std::to_string(i);
    return {{"id", id}, {"businessId", biz}, {"supplierId", supplierId}, {"amount", amount}, {"paymentDate", date}};
}

// A FIFO stock batch of a product, as stored.
inline Json stockBatchDoc(const std::string& biz, const std::string& id, const std::string& productId,
                          const std::string& purchaseId, const std::string& date, double original, double remaining,
                          double landedCost) {
    return {{"id", id},
            {"businessId", biz},
            {"productId", productId},
            {"purchaseId", purchaseId},
            {"purchaseDate", date},
            {"originalQty", original},
            {"remainingQty", remaining},
            {"landedCostPerUnit", landedCost},
            {"createdAt", date}};
}

// The products "p0" … the posting benchmarks sell, each with `stock`
// pieces in one batch bought at 10, priced 90 to buy and 100 to sell.
inline void seedPostingStock(DocumentDatabase& db, int products, std::int64_t stock) {
    auto batch = db.batch();
    for (int p = 0; p < products; ++p) {
        const std::string id = "p" + std::to_string(p);
        batch.set(db.doc("products/" + id), {{"id", id},
                                             {"businessId", "B1"},
                                             {"name", "Product " + id},
                                             {"baseUnit", "pcs"},
                                             {"purchasePrice", 90.0},
                                             {"salesPrice", 100.0},
                                             {"godownStock", stock},
                                             {"vanStock", 0}});
        batch.set(db.doc("stock_batches/b" + id),
                  stockBatchDoc("B1", "b" + id, id, "P1", "2025-01-01T00:00:00.000", 1e9, 1e9, 10.0));
    }
    batch.commit();
}

}  // namespace tallyvo::bench

/*
 * Builds the sales, customers, products, purchases, expenses and stored JSON documents that fill a
 * benchmark's databases, each from a shape or plain arguments plus a number. The makers keep no
 * state between calls, so the caller's generator alone carries the sequence: one draw added,
 * dropped or moved changes each random record after it. A sale picks its salesman and customer,
 * passes the same generator to saleLines, then derives cash, credit, status and commission from
 * the total. seedPostingStock is the one function here that writes to a database, and its ids
 * match the sales made from postedSaleShape.
 */
#include "support/bench_records.h"

#include <algorithm>
#include <cstdio>

namespace tallyvo::bench {

// Both `days` and `seconds` are divisors and must be above zero. The offset runs from 0 to days -
// 1, so days = 1 stays on the day of `from`.
DateTime someMoment(std::mt19937& rng, const DateTime& from, int days, int seconds) {
    // The seconds are widened before multiplying: 86,399 seconds are 86,399,000,000 microseconds,
    // more than 32 bits hold.
    return from.addDays(static_cast<int>(rng() % days))
        .addMicros(static_cast<std::int64_t>(rng() % seconds) * DateTime::kMicrosPerSecond);
}

// With days = 30 the result lies between `to` itself and 29 days, 23:59:59 before it. The draws
// are unsigned, so each is cast to a signed type before it is negated; otherwise it would wrap to
// a huge positive number.
DateTime someMomentBefore(std::mt19937& rng, const DateTime& to, int days) {
    return to.addDays(-static_cast<int>(rng() % days))
        .addMicros(-static_cast<std::int64_t>(rng() % 86'400) * DateTime::kMicrosPerSecond);
}

// Zero padding makes text order equal date order for four-digit years, whose ten characters fit
// the buffer with the terminator.
std::string dayText(const DateTime& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

// Takes only the date from `day`. Both forms have the same length, such as
// 2025-03-05T09:07:00.000, so they sort together as text. The minute form makes two draws and the
// other four, so changing `toMinute` shifts all later draws.
std::string stampOn(std::mt19937& rng, const DateTime& day, bool toMinute) {
    char buf[48];
    // Drawn into variables first, because the order in which function arguments are evaluated is
    // not fixed and the same seed could then give different stamps.
    const int hour = static_cast<int>(rng() % 24), minute = static_cast<int>(rng() % 60);
    if (toMinute) {
        std::snprintf(buf, sizeof buf, "%sT%02d:%02d:00.000", dayText(day).c_str(), hour, minute);
    } else {
        const int second = static_cast<int>(rng() % 60), milli = static_cast<int>(rng() % 1000);
        std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03d", dayText(day).c_str(), hour, minute, second, milli);
    }
    return buf;
}

// The day is drawn before stampOn draws the time; the last possible day is days - 1 after `from`.
std::string someStamp(std::mt19937& rng, const DateTime& from, int days, bool toMinute) {
    return stampOn(rng, from.addDays(static_cast<int>(rng() % days)), toMinute);
}

// Overwrites `total` rather than adding to it, so a count of 0 gives no lines and a total of 0.
std::vector<SalesLineItem> saleLines(std::mt19937& rng, const LineShape& shape, double& total) {
    std::vector<int> picked;  // drawn up front only when they must differ
    // Repeats are thrown away and drawn again, so the number of draws varies. With distinct
    // products `count` must not exceed `products`, or no unused number is left and the loop never
    // ends.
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
        // Boxing hangs on the product number, so a product is sold the same way in each sale of
        // the shape: boxEvery = 5 boxes p0, p5 and p10. The test above zero comes first to avoid a
        // remainder by zero.
        l.conversionFactor = shape.boxEvery > 0 && p % shape.boxEvery == 0 ? 12 : 1;
        l.baseQuantity =
            shape.unstockedEvery > 0 && p % shape.unstockedEvery == 0 ? 0 : l.quantity * l.conversionFactor;
        // Step and offset are added per selling unit, not multiplied by 12. At the default price
        // and step, a boxed product on the second line costs 50 * 12 + 1 = 601.
        l.unitPrice = shape.price * l.conversionFactor + k * shape.priceStep + shape.priceOffset;
        if (shape.cost) l.costPrice = shape.cost(p, k);
        // The draw happens only with discounts on. The 5 comes off the whole line: 3 boxes at 601
        // add 1,798 to the total.
        if (shape.discounts) l.discount = rng() % 4 == 0 ? 5.0 : 0.0;
        l.commission = shape.commission;
        l.sellingUnit = shape.sellingUnit;
        total += l.quantity * l.unitPrice - l.discount;
        lines.push_back(l);
    }
    return lines;
}

SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, const std::string& id,
                    const std::string& invoiceNumber, const DateTime& when, int i) {
    SalesModel s;
    s.id = id;
    s.businessId = shape.businessId;
    s.invoiceNumber = invoiceNumber;
    s.saleDate = when;
    // Stays 0 when the salesman is fixed, and salesmanName is then called with 0. The customer
    // number below works the same way.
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
    // The lines are drawn even when their sum is discarded here, and this draw follows theirs. A
    // drawn total therefore need not agree with the lines.
    s.totalAmount = shape.drawnTotal ? 1000.0 + static_cast<double>(rng() % 5000) : total;
    if (!shape.noCash) {
        // The callback runs after the total is settled because it may depend on it. A total of
        // 1,000 with 400 received leaves 600 credit, which the status below calls partial.
        s.cashReceived = shape.cash ? shape.cash(rng, i, s.totalAmount) : s.totalAmount;
        s.creditAmount = s.totalAmount - s.cashReceived;
    }
    // Credit is tested first, so a sale of zero or one paid beyond its total counts as paid.
    if (shape.status)
        s.paymentStatus = s.creditAmount <= 0  ? PaymentStatus::paid
                          : s.cashReceived > 0 ? PaymentStatus::partial
                                               : PaymentStatus::credit;
    if (shape.commissionRate > 0) s.commissionAmount = s.totalAmount * shape.commissionRate;
    // The role switches both fields on: `createdBy` without a role has no effect.
    if (!shape.createdByRole.empty()) {
        s.createdByUserId = shape.createdBy.empty() ? s.salesmanId : shape.createdBy;
        s.createdByRole = shape.createdByRole;
    }
    s.createdAt = when;
    s.updatedAt = when;
    return s;
}

// The invoice number leaves out the business, so sale 7 of B1 and of B2 are both INV-7 while their
// ids differ.
SalesModel makeSale(std::mt19937& rng, const SaleShape& shape, int i, const DateTime& when) {
    return makeSale(rng, shape, shape.businessId + "-sale-" + std::to_string(i), "INV-" + std::to_string(i), when, i);
}

// No cash callback is set, so the whole total is received and no credit remains. `lines` must not
// exceed `products`, since the products are distinct.
SaleShape postedSaleShape(const std::string& salesman, const std::string& salesmanName, int lines, int products,
                          double quantityFrom, int quantities) {
    SaleShape shape{.salesman = salesman, .customer = "c1", .createdByRole = "owner", .createdBy = "owner1"};
    // Captured by value, as the shape outlives the string passed in.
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

// The date is fixed and the invoice comes from the id, so with a named salesman the generator
// decides only the products and quantities.
SalesModel postedSale(std::mt19937& rng, const SaleShape& shape, const std::string& id) {
    return makeSale(rng, shape, id, "LOCAL-" + id, DateTime::local(2025, 3, 5, 10, 0));
}

CustomerModel makeCustomer(std::mt19937& rng, const CustomerShape& shape, int i) {
    CustomerModel c;
    c.id = (shape.prefix.empty() ? shape.businessId + "-c" : shape.prefix) + std::to_string(i);
    c.businessId = shape.businessId;
    c.name = "Shop " + std::to_string(i);
    // Ten digits for any i below 90,000,000: customer 7 gets 9810000007.
    c.phone = "98" + std::to_string(10000000 + i);
    if (shape.address) c.address = "Ward " + std::to_string(i % 30);
    if (shape.opening) c.openingBalance = static_cast<double>(rng() % 5000);
    // The zero test also prevents a remainder by zero. A range of 100,000 with a divisor of 100
    // gives 0.00 to 999.99.
    c.outstandingBalance = shape.outstandingRange == 0
                               ? c.openingBalance
                               : static_cast<double>(rng() % shape.outstandingRange) / shape.outstandingDivisor;
    c.creditLimit = shape.creditLimit;
    if (shape.createdBy) c.createdBySalesmanId = shape.createdBy(i);
    // inactiveEvery = 10 makes customers 0, 10 and 20 inactive.
    c.isActive = shape.inactiveEvery == 0 || i % shape.inactiveEvery != 0;
    c.createdAt = shape.createdAt;
    c.updatedAt = shape.createdAt;
    return c;
}

// Draws nothing. The id carries no business unless the prefix does, so two businesses need
// different prefixes for distinct ids.
ProductModel makeProduct(const ProductShape& shape, int i) {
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

PurchaseModel makePurchase(std::mt19937& rng, const PurchaseShape& shape, int i) {
    PurchaseModel p;
    p.id = shape.businessId + shape.idPart + std::to_string(i);
    p.businessId = shape.businessId;
    const int supplier = static_cast<int>(rng() % shape.suppliers);
    p.supplierId = shape.businessId + shape.supplierPrefix + std::to_string(supplier);
    if (shape.supplierName) p.supplierName = shape.supplierName(supplier);
    // The date callback has no default: calling it empty throws std::bad_function_call.
    p.date = shape.date(rng);
    for (int k = 0; k < shape.lines; ++k) {
        PurchaseItemModel l;
        // The 500 is fixed here, not taken from the shape, so lines may name any product up to
        // number 499.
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
    // totalAmount stays the sum before discount. Quantities 10, 20 and 5 at 40, 41 and 42 give
    // 1,430; a discount of 30 makes the paid callback see 1,400.
    if (shape.discount) p.billDiscount = shape.discount(rng, i);
    // Paid from the bill less its discount: no bill pays more than it costs.
    if (shape.paid) p.paidAmount = shape.paid(rng, i, p.totalAmount - p.billDiscount);
    p.createdAt = p.date;
    return p;
}

ExpenseModel makeExpense(const std::string& biz, const std::string& idPart, int i, const std::string& title,
                         double amount, const DateTime& date) {
    ExpenseModel e;
    e.id = biz + idPart + std::to_string(i);
    e.businessId = biz;
    e.title = title;
    e.amount = amount;
    e.date = date;
    return e;
}

Json receiptDoc(const std::string& biz, int i, const std::string& customerId, double amount,
                const std::string& date, bool named) {
    const std::string id = biz + "-rcpt-" + std::to_string(i);
    Json r{{"id", id},         {"businessId", biz},     {"customerId", customerId},
           {"amount", amount}, {"paymentMode", "cash"}, {"receiptDate", date},
           {"createdAt", date}};
    // Unnamed receipts lack these keys altogether rather than holding empty text.
    if (named) {
        r["customerName"] = "Shop";
        r["salesmanId"] = "s1";
        r["salesmanName"] = "Ram";
    }
    return r;
}

Json supplierPaymentDoc(const std::string& biz, int i, const std::string& supplierId, double amount,
                        const std::string& date) {
    const std::string id = biz + "-pay-" + std::to_string(i);
    return {{"id", id}, {"businessId", biz}, {"supplierId", supplierId}, {"amount", amount}, {"paymentDate", date}};
}

// The id is used as given, so the caller keeps it unique across businesses.
Json stockBatchDoc(const std::string& biz, const std::string& id, const std::string& productId,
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

// Puts two documents per product and one customer into a single batch, so 1,000 products make
// 2,001 writes, all handed over by the commit at the end.
void seedPostingStock(DocumentDatabase& db, int products, std::int64_t stock) {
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
        // The batch quantities are 1e9 whatever `stock` is; that argument sets only the product's
        // godownStock.
        batch.set(db.doc("stock_batches/b" + id),
                  stockBatchDoc("B1", "b" + id, id, "P1", "2025-01-01T00:00:00.000", 1e9, 1e9, 10.0));
    }
    // The customer the posted sales name.
    batch.set(db.doc("customers/c1"), {{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"outstandingBalance", 0}});
    batch.commit();
}

}  // namespace tallyvo::bench

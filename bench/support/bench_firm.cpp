/*
 * Generates the records of two businesses and writes them in chunks to the document database and
 * the raw tables. seedFirm scales the requested shape, creates the tables, then runs seedBusiness
 * for B1 and, with a tenth of the counts, for B2. Both runs draw from one random generator and
 * share one Seeder, so a draw added or moved changes the random values after it. Dated records
 * refer to products and customers by rebuilding their ids from a number, with no lookup, so the
 * prefixes must agree throughout.
 */
#include "support/bench_firm.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "models/sales_return_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "support/bench_size.h"

namespace tallyvo::bench {

namespace {

// Records are made and seeded a chunk at a time: the firm is never held whole.
constexpr int kChunk = 5'000;

// Collects documents from any collection in one chunk and hands it to the fixture when it reaches
// kChunk. It has no destructor that writes, so the caller must flush after the last add.
class Seeder {
public:
    explicit Seeder(BenchFixture& f) : f_(f) {}
    // The row's id is taken from the record's own JSON, so data must hold a string under id.
    void add(const char* collection, const std::string& biz, const Json& data, const std::string& date) {
        chunk_.push_back(Doc{collection, data["id"].get<std::string>(), biz, data, date});
        if (chunk_.size() >= static_cast<std::size_t>(kChunk)) flush();
    }
    void flush() {
        if (chunk_.empty()) return;
        // The member pointers must follow the order of the column names; the JSON has no pointer
        // here and fills the last column, data.
        f_.seed(chunk_, "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        chunk_.clear();
    }

private:
    BenchFixture& f_;
    std::vector<Doc> chunk_;
};

// The draws below use the lengths of these lists as plain numbers (5, 3 and 5), so a longer or
// shorter list needs its modulus changed too.
const char* const kReasons[] = {"damaged", "wrong_item", "quality", "expired", "other"};
const char* const kRefunds[] = {"adjust_balance", "cash", "replacement"};
const char* const kCategories[] = {"Fuel", "Rent", "Salary", "Repairs", "Other"};

// Products shrink only to a tenth at the small size, 300 to 30, while the other counts go through
// scaled. Salesmen and days keep their values.
FirmShape scaledShape(FirmShape s) {
    s.products = std::max(1, smallDataSet() ? s.products / 10 : s.products);
    s.customers = scaled(s.customers);
    s.sales = scaled(s.sales);
    s.receipts = scaled(s.receipts);
    s.returns = scaled(s.returns);
    s.purchases = scaled(s.purchases);
    s.expenses = scaled(s.expenses);
    s.trips = scaled(s.trips);
    return s;
}

// Takes the shape already scaled. Counts stay at 1 or more because several serve as a modulus in
// seedBusiness; salesmen go to a quarter, so 12 become 3.
FirmShape tenth(FirmShape s) {
    for (int* n : {&s.products, &s.customers, &s.sales, &s.receipts, &s.returns, &s.purchases, &s.expenses, &s.trips})
        *n = std::max(1, *n / 10);
    s.salesmen = std::max(1, s.salesmen / 4);
    return s;
}

void seedBusiness(Seeder& out, std::mt19937& rng, const std::string& biz, const FirmShape& s, const DateTime& until) {
    const auto when = [&] { return someMomentBefore(rng, until, s.days); };
    // A firm writes its records as its days pass: each collection's moments
    // in order, as the database of a firm (or its restored backup) holds them.
    const auto moments = [&](int n) {
        std::vector<DateTime> d;
        d.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) d.push_back(when());
        // Sorting takes no random draws, so datesInOrder changes which record gets which date but
        // not the values drawn afterwards.
        if (s.datesInOrder) std::sort(d.begin(), d.end());
        return d;
    };
    const auto salesmanName = [](int k) { return "Salesman " + std::to_string(k); };

    // The two prices cycle at different lengths, so margins vary: product 0 sells at 50 and costs
    // 35, product 80 sells at 50 and costs 55.
    ProductShape products{.businessId = biz, .prefix = biz + "-p", .createdAt = until.addDays(-s.days)};
    products.name = [](int i) { return "Product " + std::to_string(i); };
    products.salesPrice = [](int i) { return 50.0 + i % 40; };
    products.purchasePrice = [](int i) { return 35.0 + i % 30; };
    products.godownStock = [](int) { return 5'000; };
    // Products, customers and users are stored with an empty date, so a date range on those raw
    // tables finds nothing.
    for (int i = 0; i < s.products; ++i) out.add("products", biz, makeProduct(products, i).toJson(), "");

    const CustomerShape customers{.businessId = biz, .address = true, .createdAt = until.addDays(-s.days)};
    for (int i = 0; i < s.customers; ++i)
        out.add("customers", biz, makeCustomer(rng, customers, i).toJson(), "");

    for (int k = 0; k < s.salesmen; ++k) {
        UserModel u;
        // B1 keeps the bare ids s0, s1 and so on. B2's carry its name, as both sets share one
        // collection and would otherwise replace each other.
        u.id = biz == "B1" ? "s" + std::to_string(k) : biz + "-s" + std::to_string(k);
        u.name = salesmanName(k);
        u.businessId = biz;
        u.role = UserRole::salesman;
        out.add("users", biz, u.toJson(), "");
    }

    SaleShape sales{.businessId = biz, .salesmen = s.salesmen, .salesmanName = salesmanName,
                    .customers = s.customers, .status = true, .createdByRole = "salesman"};
    sales.customerName = [](int c) { return "Shop " + std::to_string(c); };
    // The prefix and the cost formula repeat those of the products above and must change with
    // them, or sale lines would name unknown products or carry another cost.
    sales.lines = {.products = s.products,
                   .productPrefix = biz + "-p",
                   .productName = [](int p) { return "Product " + std::to_string(p); },
                   .cost = [](int p, int) { return 35.0 + p % 30; },
                   .discounts = true};
    sales.cash = [](std::mt19937& r, int, double total) {
        const unsigned k = r() % 3;  // paid, part paid, on credit
        return k == 0 ? total : k == 1 ? total / 2 : 0.0;
    };
    const std::vector<DateTime> saleDates = moments(s.sales);
    for (int i = 0; i < s.sales; ++i) {
        // The line count is set on the shared shape before each sale, giving 1 to 8 lines.
        sales.lines.count = 1 + static_cast<int>(rng() % 8);
        const SalesModel sale = makeSale(rng, sales, i, saleDates[static_cast<std::size_t>(i)]);
        out.add("sales", biz, sale.toJson(), sale.saleDate.toIso());
    }

    const std::vector<DateTime> receiptDates = moments(s.receipts);
    for (int i = 0; i < s.receipts; ++i) {
        const std::string date = receiptDates[static_cast<std::size_t>(i)].toIso();
        // Amounts run from 100 to 4,999. The customer is drawn modulo the customer count, which
        // must therefore not be 0.
        Json r = receiptDoc(biz, i, biz + "-c" + std::to_string(rng() % s.customers),
                            100.0 + static_cast<double>(rng() % 4'900), date, true);
        out.add("receipts", biz, r, date);
    }

    const std::vector<DateTime> returnDates = moments(s.returns);
    for (int i = 0; i < s.returns; ++i) {
        SalesReturnModel r;
        r.id = biz + "-ret-" + std::to_string(i);
        r.businessId = biz;
        r.returnNumber = "RET-" + std::to_string(i);
        // With no sales the modulus becomes 1 and the return names sale 0, instead of dividing by
        // zero. Customer, salesman and lines are separate draws, so a return does not mirror the
        // sale it names.
        const int sale = static_cast<int>(rng() % std::max(1, s.sales));
        r.originalSaleId = biz + "-sale-" + std::to_string(sale);
        r.originalInvoiceNumber = "INV-" + std::to_string(sale);
        r.returnDate = returnDates[static_cast<std::size_t>(i)];
        const int customer = static_cast<int>(rng() % s.customers);
        r.customerId = biz + "-c" + std::to_string(customer);
        r.customerName = "Shop " + std::to_string(customer);
        const int salesman = static_cast<int>(rng() % s.salesmen);
        r.salesmanId = "s" + std::to_string(salesman);
        r.salesmanName = salesmanName(salesman);
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            ReturnLineItem l;
            const int p = static_cast<int>(rng() % s.products);
            l.productId = biz + "-p" + std::to_string(p);
            l.productName = "Product " + std::to_string(p);
            l.quantity = 1 + static_cast<std::int64_t>(rng() % 5);
            l.unitPrice = 50.0 + p % 40;
            // Uses the product's sales price formula: 3 of product 45 at 55 give 165, which is
            // added to the return's total.
            l.returnAmount = l.unitPrice * static_cast<double>(l.quantity);
            r.totalReturnAmount += l.returnAmount;
            r.lineItems.push_back(l);
        }
        r.returnReason = kReasons[rng() % 5];
        r.refundMethod = kRefunds[rng() % 3];
        if (rng() % 4 == 0) r.notes = "Checked at the godown";
        r.createdAt = r.returnDate;
        out.add("sales_returns", biz, r.toJson(), r.returnDate.toIso());
    }

    const std::vector<DateTime> purchaseDates = moments(s.purchases);
    std::size_t nextPurchase = 0;
    // The date callback ignores the generator and hands out the prepared dates in turn, wrapping
    // if asked more often than there are dates. It holds references to the list and the counter,
    // so both must outlive this shape.
    PurchaseShape purchases{.businessId = biz, .suppliers = 40,
                            .date = [&](std::mt19937&) { return purchaseDates[nextPurchase++ % purchaseDates.size()]; },
                            .productPrefix = "p", .ownProducts = true};
    purchases.supplierName = [](int k) { return "Supplier " + std::to_string(k); };
    purchases.productName = [](int p) { return "Product " + std::to_string(p); };
    purchases.discount = [](std::mt19937& r, int) { return static_cast<double>(r() % 3 == 0 ? 100 : 0); };
    // Half of the purchases are paid in full, the others to a third.
    purchases.paid = [](std::mt19937& r, int, double total) { return r() % 2 == 0 ? total : total / 3; };
    for (int i = 0; i < s.purchases; ++i) {
        const PurchaseModel p = makePurchase(rng, purchases, i);
        out.add("purchases", biz, p.toJson(), p.date.toIso());
    }

    const std::vector<DateTime> expenseDates = moments(s.expenses);
    for (int i = 0; i < s.expenses; ++i) {
        const char* category = kCategories[rng() % 5];
        ExpenseModel e = makeExpense(biz, "-exp-", i, std::string(category) + " " + std::to_string(i),
                                     100.0 + static_cast<double>(rng() % 5'000), expenseDates[static_cast<std::size_t>(i)]);
        e.category = category;
        e.userName = "Owner";
        out.add("expenses", biz, e.toJson(), e.date.toIso());
    }

    const std::vector<DateTime> tripDates = moments(s.trips);
    for (int i = 0; i < s.trips; ++i) {
        TripModel t;
        t.id = biz + "-trip-" + std::to_string(i);
        t.businessId = biz;
        const int salesman = static_cast<int>(rng() % s.salesmen);
        t.salesmanId = "s" + std::to_string(salesman);
        t.salesmanName = salesmanName(salesman);
        t.status = TripStatus::completed;
        t.startTime = tripDates[static_cast<std::size_t>(i)];
        t.endTime = t.startTime.addMicros(8LL * 3'600 * DateTime::kMicrosPerSecond);
        // Totals lie between 10,000 and 49,999, and cash and credit take half each so that they
        // add up to the total.
        t.totalSales = 10'000.0 + static_cast<double>(rng() % 40'000);
        t.totalCashCollected = t.totalSales / 2;
        t.totalCreditGiven = t.totalSales / 2;
        t.customerCount = 5 + static_cast<std::int64_t>(rng() % 20);
        t.createdAt = t.startTime;
        t.updatedAt = *t.endTime;
        out.add("trips", biz, t.toJson(), t.startTime.toIso());
    }
    // Writes the last partial chunk, so the business is complete when this returns.
    out.flush();
}

}  // namespace

FirmSeeded seedFirm(BenchFixture& fixture, FirmShape shape, std::uint32_t seed, std::optional<DateTime> until) {
    const DateTime end = until ? *until : clock::now();
    FirmSeeded seeded{scaledShape(shape), end};
    std::vector<std::string> tables(std::begin(kFirmTables), std::end(kFirmTables));
    fixture.createTables(tables, "business_id TEXT, date TEXT", "business_date", "business_id, date");
    std::mt19937 rng(seed);
    Seeder out(fixture);
    seedBusiness(out, rng, "B1", seeded.shape, end);
    // Runs after B1 on the same generator, so a change to B1's counts also changes what B2 draws.
    seedBusiness(out, rng, "B2", tenth(seeded.shape), end);
    fixture.exec("ANALYZE");
    return seeded;
}

}  // namespace tallyvo::bench

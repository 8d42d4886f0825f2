/*
 * Posts sales of one product from several threads at once and then accounts for every unit.
 * Seeding and the reading of batches and stock go straight to db_, while the sales pass through
 * two services, each on its own client. The threads share those services and an atomic failure
 * count, and must be joined before any total is read. The expected numbers come from the loop
 * constants and are compared with three records of the same event: what the batches have left, the
 * cost slices on the sales, and the product's stock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"

namespace tallyvo::server {
namespace {

SalesLineItem line(const std::string& productId, double quantity) {
    SalesLineItem l;
    l.productId = productId;
    l.productName = "Product " + productId;
    l.quantity = quantity;
    l.unitPrice = 100;
    l.conversionFactor = 1;
    l.baseQuantity = quantity;
    l.sellingUnit = "pcs";
    return l;
}

// The total is summed from the lines and paid fully in cash, so the sale leaves no credit on the
// customer.
SalesModel sale(const std::string& id, std::vector<SalesLineItem> lines) {
    SalesModel s;
    s.id = id;
    s.invoiceNumber = "LOCAL-" + id;
    s.saleDate = DateTime::local(2025, 3, 5, 10, 0);
    s.salesmanId = "s1";
    s.salesmanName = "Ram";
    s.customerId = "c1";
    s.customerName = "Shop One";
    s.lineItems = std::move(lines);
    for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice;
    s.cashReceived = s.totalAmount;
    s.createdByUserId = "u1";
    s.createdByRole = "owner";
    s.createdAt = s.saleDate;
    s.updatedAt = s.saleDate;
    return s;
}

// The postings' own concurrency case, with eight client threads on two
// connections to the server: every unit comes off exactly one batch and the
// stock falls by exactly what was sold.
TEST_F(ServerTest, EightClientThreadsPostingSalesOfOneProductConserveStockAndBatches) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 90.0}, {"salesPrice", 100.0}, {"godownStock", 1000},
                                 {"vanStock", 0}});
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"outstandingBalance", 0}});
    double batchTotal = 0;
    for (int i = 0; i < 20; ++i) {
        char date[32];
        // Padded days make the dates sort correctly as text. Each batch is a day younger and costs
        // 1 more than the one before.
        std::snprintf(date, sizeof date, "2025-01-%02dT00:00:00.000", i + 1);
        db_->doc("stock_batches/b" + std::to_string(i))
            .set({{"id", "b" + std::to_string(i)}, {"businessId", "B1"}, {"productId", "p1"},
                  {"purchaseId", "P"}, {"purchaseDate", date}, {"originalQty", 25.0}, {"remainingQty", 25.0},
                  {"landedCostPerUnit", 10.0 + i}, {"createdAt", date}});
        batchTotal += 25;
    }
    const std::string token = sessions_.issue({"owner1", "owner", "B1"});
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("owner1", "B1"));
    auto deviceA = client(token);
    auto deviceB = client(token);
    FirestoreService fsA(*deviceA, session), fsB(*deviceB, session);

    constexpr int kThreads = 8, kSales = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads use one connection and odd threads the other, four on each.
            FirestoreService& fs = t % 2 ? fsB : fsA;
            for (int i = 0; i < kSales; ++i) {
                try {
                    // Two lines of the same product, so a single posting has to draw on the
                    // batches twice without taking the same units again.
                    fs.createSale(sale("S" + std::to_string(t) + "-" + std::to_string(i),
                                       {line("p1", 1 + (i % 3)), line("p1", 2)}));
                } catch (const std::exception& e) {
                    // An exception that left the thread function would end the whole program, so
                    // it is recorded here.
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    for (auto& th : threads) th.join();
    ASSERT_EQ(failures, 0);

    // Over 12 sales i % 3 runs through its values four times, so a thread sells 4 x 6 + 24 = 48
    // units and eight sell 384. The 4 must change along with kSales.
    const double sold = kThreads * (4 * (1 + 2 + 3) + kSales * 2);
    double left = 0;
    for (int i = 0; i < 20; ++i) left += db_->doc("stock_batches/b" + std::to_string(i)).get().data()["remainingQty"].get<double>();
    double costedFromBatches = 0, uncovered = 0;
    const auto sales = fsA.getSales();
    EXPECT_EQ(sales.size(), static_cast<std::size_t>(kThreads * kSales));
    for (const auto& s : sales)
        for (const auto& l : s.lineItems)
            for (const auto& slice : l.costBreakdown) (slice.batchId == "no_batch" ? uncovered : costedFromBatches) += slice.qty;
    EXPECT_DOUBLE_EQ(costedFromBatches, batchTotal - left);
    EXPECT_DOUBLE_EQ(costedFromBatches + uncovered, sold);
    // 500 - 384 = 116 units stay in the batches, so nothing should be left uncovered.
    EXPECT_DOUBLE_EQ(left, std::max(0.0, batchTotal - sold));
    // The stock started at 1000, apart from the batches' 500, and must end at 616.
    EXPECT_EQ(db_->doc("products/p1").get().data()["godownStock"], 1000 - static_cast<std::int64_t>(sold));
}

}  // namespace
}  // namespace tallyvo::server

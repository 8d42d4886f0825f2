#include <gtest/gtest.h>

#include <thread>

#include "server_fixture.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;

TEST_F(ServerTest, RemoteReadsWritesAndQueriesKeepTheDatabaseSemantics) {
    auto c = client(sessions_.issue({"u1", "owner", "B1"}));
    Json doc = Json::object();
    doc["businessId"] = "B1";
    doc["zeta"] = 1;
    doc["alpha"] = 2.0;
    doc["when"] = makeTimestamp(Timestamp{1700000000, 5});
    doc["text"] = "नेपाल ' ; --";
    c->doc("sales/s1").set(doc);
    EXPECT_EQ(c->doc("sales/s1").get().data().dump(), doc.dump());
    c->doc("sales/s1").set({{"n", FieldValue::increment(2)}}, SetOptions::merge());
    c->doc("sales/s1").update({{"n", FieldValue::increment(0.5)}, {"at", FieldValue::serverTimestamp()}});
    const Json stored = c->doc("sales/s1").get().data();
    EXPECT_DOUBLE_EQ(stored["n"].get<double>(), 2.5);
    EXPECT_TRUE(isTimestamp(stored["at"]));
    EXPECT_EQ(codeOf([&] { c->doc("sales/none").update({{"a", 1}}); }), Code::NotFound);
    EXPECT_EQ(codeOf([&] { c->collection("sales").where("bad field", "==", 1).get(); }), Code::InvalidArgument);

    for (int i = 0; i < 5; ++i)
        c->doc("sales/q" + std::to_string(i)).set({{"businessId", "B1"}, {"saleDate", "2024-03-0" + std::to_string(i + 1)}});
    const auto result = c->collection("sales")
                            .where("businessId", "==", "B1")
                            .where("saleDate", ">=", "2024-03-02")
                            .orderBy("saleDate", Direction::Descending)
                            .limit(2)
                            .get();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.docs()[0].id(), "q4");
    EXPECT_EQ(result.docs()[1].id(), "q3");
}

// The body reads, a rival commits in between, the commit is refused and
// the body runs again over the new value.
TEST_F(ServerTest, ATransactionThatLostToARivalRunsItsBodyAgain) {
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
    auto c = client(token);
    auto rival = client(token);
    c->doc("counters/invoice_B1").set({{"current", 1}});
    int runs = 0;
    const auto next = c->runTransaction([&](Transaction& t) {
        ++runs;
        const auto snap = t.get(c->doc("counters/invoice_B1"));
        const std::int64_t n = snap.data()["current"].get<std::int64_t>() + 1;
        if (runs == 1) rival->doc("counters/invoice_B1").set({{"current", 10}});
        t.set(c->doc("counters/invoice_B1"), {{"current", n}});
        return n;
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(next, 11);
    EXPECT_EQ(c->doc("counters/invoice_B1").get().data()["current"], 11);

    // A rival that keeps winning ends the transaction with "aborted" after its runs.
    runs = 0;
    EXPECT_EQ(codeOf([&] {
                  c->runTransaction([&](Transaction& t) {
                      ++runs;
                      t.get(c->doc("counters/invoice_B1"));
                      rival->doc("counters/invoice_B1").set({{"current", runs}});
                      t.set(c->doc("counters/invoice_B1"), {{"current", -1}});
                  });
              }),
              Code::Aborted);
    EXPECT_EQ(runs, RemoteDocumentDatabase::kTransactionRuns);
    EXPECT_EQ(c->doc("counters/invoice_B1").get().data()["current"], RemoteDocumentDatabase::kTransactionRuns);
}

// Eight clients sell one product at once: every sale is taken, however
// often it lost to a rival, and stock, sales and the invoice counter agree.
TEST_F(ServerTest, EightClientsSellingOneProductConserveStock) {
    const std::string token = sessions_.issue({"u1", "salesman", "B1"});
    auto setup = client(token);
    setup->doc("products/p").set({{"businessId", "B1"}, {"godownStock", 10000}});
    constexpr int kThreads = 8;
    constexpr int kSales = 20;
    std::atomic<int> acknowledged{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto c = client(token);
            for (int i = 0; i < kSales; ++i) {
                const std::int64_t qty = 1 + (t + i) % 7;
                try {
                    c->runTransaction([&](Transaction& tx) {
                        const auto product = tx.get(c->doc("products/p"));
                        const auto counter = tx.get(c->doc("counters/invoice_B1"));
                        const std::int64_t n = counter.exists() ? counter.data()["current"].get<std::int64_t>() : 0;
                        tx.set(c->doc("counters/invoice_B1"), {{"current", n + 1}});
                        tx.set(c->doc("sales/t" + std::to_string(t) + "_" + std::to_string(i)),
                               {{"businessId", "B1"}, {"qty", qty}, {"invoice", n + 1}});
                        tx.update(c->doc("products/p"),
                                  {{"godownStock", product.data()["godownStock"].get<std::int64_t>() - qty}});
                    });
                    ++acknowledged;
                } catch (const DatabaseError& e) {
                    EXPECT_EQ(e.code(), Code::Aborted);
                    ++refused;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto sales = setup->collection("sales").where("businessId", "==", "B1").get();
    std::int64_t sold = 0;
    std::set<std::int64_t> invoices;
    for (const auto& s : sales.docs()) {
        sold += s.data()["qty"].get<std::int64_t>();
        invoices.insert(s.data()["invoice"].get<std::int64_t>());
    }
    EXPECT_EQ(acknowledged + refused, kThreads * kSales);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(static_cast<int>(sales.size()), acknowledged.load());
    EXPECT_EQ(setup->doc("products/p").get().data()["godownStock"], 10000 - sold);
    EXPECT_EQ(setup->doc("counters/invoice_B1").get().data()["current"], acknowledged.load());
    EXPECT_EQ(static_cast<int>(invoices.size()), acknowledged.load());  // no invoice number twice
}

}  // namespace
}  // namespace tallyvo::server

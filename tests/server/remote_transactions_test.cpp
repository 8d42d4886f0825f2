#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/database/remote_protocol.h"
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

// A set in the stored form reaches the server as its data, and the same
// form is set again when the body runs again.
TEST_F(ServerTest, AStoredFormSetOverTheServerWritesItsData) {
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
    auto c = client(token);
    auto rival = client(token);
    const Json data = {{"businessId", "B1"}, {"customerName", "राम"}, {"totalAmount", 120.5}, {"lineItems", Json::array()}};
    const StoredForm stored = docdb::storedForm(data);
    c->doc("counters/invoice_B1").set({{"current", 1}});
    int runs = 0;
    c->runTransaction([&](Transaction& t) {
        ++runs;
        t.get(c->doc("counters/invoice_B1"));
        if (runs == 1) rival->doc("counters/invoice_B1").set({{"current", 2}});
        t.set(c->doc("sales/s1"), stored);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(c->doc("sales/s1").get().data().dump(), data.dump());
}

// What a transaction reads ahead answers its gets, and counts as read: a
// rival's change to any of it, got later or not, makes the body run again.
TEST_F(ServerTest, ReadingAheadAnswersTheBodyAndCountsAsRead) {
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
    auto c = client(token);
    auto rival = client(token);
    c->doc("products/a").set({{"businessId", "B1"}, {"stock", 5}});
    c->doc("products/b").set({{"businessId", "B1"}, {"stock", 7}});
    const Query cheap = c->collection("products").where("businessId", "==", "B1").where("stock", "<=", 6);

    struct Case {
        const char* name;
        std::function<void()> rivalMove;  // made once, inside the first run
    };
    const std::vector<Case> cases{
        {"a document got later", [&] { rival->doc("products/a").update({{"stock", 4}}); }},
        {"a document never got", [&] { rival->doc("products/b").update({{"stock", 8}}); }},
        {"a missing document appears", [&] { rival->doc("sales/new").set({{"businessId", "B1"}}); }},
        {"a query's result", [&] { rival->doc("products/c").set({{"businessId", "B1"}, {"stock", 1}}); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c->doc("sales/new").remove();
        int runs = 0;
        std::int64_t seenStock = -1;
        std::size_t cheapCount = 0;
        c->runTransaction([&](Transaction& t) {
            ++runs;
            t.prefetch({c->doc("products/a"), c->doc("products/b"), c->doc("sales/new")}, {cheap});
            if (runs == 1) k.rivalMove();
            // Answered from what was read ahead: the rival's move is not seen yet.
            const auto a = t.get(c->doc("products/a"));
            seenStock = a.data()["stock"].get<std::int64_t>();
            cheapCount = t.get(cheap).size();
            EXPECT_EQ(t.get(c->doc("sales/new")).exists(), runs > 1 && std::string(k.name) == "a missing document appears");
            t.set(c->doc("sales/seen"), {{"businessId", "B1"}, {"stock", seenStock}, {"cheap", cheapCount}});
        });
        EXPECT_EQ(runs, 2);
        const Json seen = c->doc("sales/seen").get().data();
        EXPECT_EQ(seen["stock"], c->doc("products/a").get().data()["stock"]);
        EXPECT_EQ(seen["cheap"], cheap.get().size());
    }
    // Reading ahead after a write is refused, as any read is.
    EXPECT_EQ(codeOf([&] {
                  c->runTransaction([&](Transaction& t) {
                      t.set(c->doc("sales/x"), {{"businessId", "B1"}});
                      t.prefetch({c->doc("products/a")});
                  });
              }),
              Code::InvalidArgument);
}

// More than one request carries, read ahead by a transaction or together:
// the client asks in as many requests as it takes, and a query longer than
// a page is read a page at a time, so every caller gets the whole answer.
TEST_F(ServerTest, ReadsLongerThanOneRequestAreAnsweredWhole) {
    auto c = client(sessions_.issue({"u1", "owner", "B1"}));
    constexpr int kMany = static_cast<int>(remote::kPageRows) + 1;  // past a "read"'s documents and a page
    WriteBatch stored = db_->batch();
    std::vector<DocumentRef> refs;
    for (int i = 0; i < kMany; ++i) {
        const std::string id = "p" + std::to_string(i);
        stored.set(db_->doc("products/" + id), Json{{"businessId", "B1"}, {"stock", i}});
        refs.push_back(c->doc("products/" + id));
    }
    stored.commit();
    const Query all = c->collection("products").where("businessId", "==", "B1");
    std::size_t found = 0, listed = 0;
    c->runTransaction([&](Transaction& t) {
        t.prefetch(refs, {all});
        found = 0;
        for (const auto& ref : refs) found += t.get(ref).exists() ? 1 : 0;
        listed = t.get(all).size();
        t.set(c->doc("sales/counted"), {{"businessId", "B1"}, {"found", found}});
    });
    EXPECT_EQ(found, static_cast<std::size_t>(kMany));
    EXPECT_EQ(listed, static_cast<std::size_t>(kMany));
    const auto together = c->readTogether(refs, {all});
    EXPECT_EQ(together.docs.size(), refs.size());
    EXPECT_TRUE(together.docs.back().exists());
    EXPECT_EQ(together.queries.at(0).size(), static_cast<std::size_t>(kMany));
}

// An after-commit write goes with the commit: applied once however often the
// body ran, and refused on its own without undoing the transaction.
TEST_F(ServerTest, AfterCommitWritesGoWithTheCommitAndFailAlone) {
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
    auto c = client(token);
    auto rival = client(token);
    c->doc("products/p").set({{"businessId", "B1"}, {"stock", 10}});
    int runs = 0;
    std::vector<DatabaseError::Code> failures;
    auto note = [&](const std::exception& e) {
        const auto* error = dynamic_cast<const DatabaseError*>(&e);
        failures.push_back(error ? error->code() : Code::Internal);
    };
    c->runTransaction([&](Transaction& t) {
        ++runs;
        const auto p = t.get(c->doc("products/p"));
        if (runs == 1) rival->doc("products/p").update({{"stock", 7}});
        t.update(c->doc("products/p"), {{"stock", p.data()["stock"].get<int>() - 1}});
        t.afterCommit(c->doc("categories/B1_tea"), {{"businessId", "B1"}, {"salesCount", FieldValue::increment(1)}},
                      SetOptions::merge(), note);
        // Another business's document: refused by the rules, alone.
        t.afterCommit(c->doc("categories/B2_tea"), {{"businessId", "B2"}, {"salesCount", 1}}, {}, note);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(c->doc("products/p").get().data()["stock"], 6);
    EXPECT_EQ(c->doc("categories/B1_tea").get().data()["salesCount"], 1);
    EXPECT_EQ(failures, (std::vector<DatabaseError::Code>{Code::PermissionDenied}));
    EXPECT_EQ(db_->getStored("categories", "B2_tea").version, 0);

    // A single after-commit write rides on the commit's last round trip; refused, it is still alone.
    failures.clear();
    c->runTransaction([&](Transaction& t) {
        t.update(c->doc("products/p"), {{"stock", 5}});
        t.afterCommit(c->doc("categories/B2_tea"), {{"businessId", "B2"}, {"salesCount", 1}}, {}, note);
    });
    EXPECT_EQ(c->doc("products/p").get().data()["stock"], 5);
    EXPECT_EQ(failures, (std::vector<DatabaseError::Code>{Code::PermissionDenied}));
    c->runTransaction([&](Transaction& t) {
        t.update(c->doc("products/p"), {{"stock", 4}});
        t.afterCommit(c->doc("categories/B1_tea"), {{"salesCount", FieldValue::increment(1)}}, SetOptions::merge(), note);
    });
    EXPECT_EQ(c->doc("categories/B1_tea").get().data()["salesCount"], 2);
    EXPECT_EQ(failures.size(), 1u);
}

// Eight clients sell one product at once: every sale is taken, however
// often it lost to a rival, and stock, sales and the invoice counter agree.
TEST_F(ServerTest, EightClientsSellingOneProductConserveStock) {
    // Stock and counters are written directly only by the owner.
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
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
                               {{"businessId", "B1"}, {"salesmanId", "u1"}, {"qty", qty}, {"invoice", n + 1}});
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

// A salesman's van as a running figure: the postings that move it keep it
// equal to what his history gives, only his own sales take from it, and a
// firm with history but no figures gets them once.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QTemporaryDir>

#include "posting_test_support.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/service_error.h"
#include "services/van_service.h"
#include "services/van_stock.h"

namespace tallyvo::testing {
namespace {

// Checks that the stock kept for a salesman's van stays equal to what his stored movements and
// sales add up to. Loads, returns and sales go through the real postings, which move the figures
// document, while fromHistory sums the stored records apart from it, so the two can be compared.
// Some helpers write records without posting them, to set up a history that has no figures or one
// the figures do not know of. Reading a van without figures builds them from the history, so a
// test that asks whether they exist must do so before that read.
VanTransactionItem item(const std::string& productId, std::int64_t quantity) {
    return {productId, "Product " + productId, "", quantity};
}

// All the services work on one database. Products and users are stored before the product list is
// loaded and the first goods are moved.
class VanFiguresTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 500, 0);
        putProduct("p2", 500, 0);
        putCustomer("c1", 0.0);
        // Goods go only into the vans of the business's active salesmen.
        for (const char* id : {"s1", "s2", "s3"})
            put("users", id, {{"id", id}, {"businessId", "B1"}, {"name", "Ram"}, {"role", "salesman"}});
        ASSERT_TRUE(cacheDir_.isValid());
        cache_ = std::make_unique<LocalStorageService>(cacheDir_.path().toStdString());
        cache_->init();
        products_ = std::make_unique<ProductService>(*fs_, *cache_);
        products_->loadProducts();
        van_ = std::make_unique<VanService>(*fs_, *products_, nullptr);
    }

    // The products are loaded again first, because earlier postings and direct writes may have
    // changed their stock in the database.
    void load(const std::string& salesmanId, std::vector<VanTransactionItem> items) {
        products_->loadProducts();
        van_->createLoadingTransaction("sk1", items, salesmanId, "Ram");
    }
    void unload(const std::string& salesmanId, std::vector<VanTransactionItem> items,
                const std::string& by = "sk1") {
        products_->loadProducts();
        van_->createReturnTransaction(by, items, salesmanId, "Ram");
    }
    // Goes straight to the posting, without the van service. The role decides whether the goods
    // leave the van or the godown. A refusal leaves as an exception, which the stock check below
    // relies on, and the running number gives every attempt a new id.
    void sell(const std::string& salesmanId, std::vector<SalesLineItem> lines, const std::string& role = "salesman") {
        SalesModel s = sale("S" + std::to_string(++sales_), std::move(lines), role);
        s.salesmanId = salesmanId;
        ASSERT_TRUE(fs_->createSale(s));
    }

    // What his stored history gives, worked out from every document.
    VanStock fromHistory(const std::string& salesmanId) {
        std::vector<VanTransactionModel> moves;
        const QuerySnapshot m = db_->collection("van_transactions").where("salesmanId", "==", salesmanId).get();
        for (const auto& d : m.docs()) moves.push_back(VanTransactionModel::fromJson(d.data()));
        std::vector<SalesModel> sales;
        const QuerySnapshot s = db_->collection("sales").where("salesmanId", "==", salesmanId).get();
        for (const auto& d : s.docs()) sales.push_back(SalesModel::fromJson(d.data()));
        return vanStockOf(moves, sales);
    }
    bool hasFigures(const std::string& salesmanId) {
        return db_->collection(kVanStockCollection).doc(vanStockDocId("B1", salesmanId)).get().exists();
    }

    // Lays the changes over the stored document and writes it back whole, so the fields not named
    // are kept.
    void setStored(const std::string& collection, const std::string& id, const Json& changes) {
        Json doc = stored(collection, id);
        doc.update(changes);
        put(collection, id, doc);
    }
    // Stores the sale without posting it: neither the van's figures nor the product's stock moves.
    void putSale(const SalesModel& s) {
        Json doc = s.toJson();
        doc["businessId"] = "B1";
        put("sales", s.id, doc);
    }

    int sales_ = 0;
    QTemporaryDir cacheDir_;
    std::unique_ptr<LocalStorageService> cache_;
    std::unique_ptr<ProductService> products_;
    std::unique_ptr<VanService> van_;
};

TEST_F(VanFiguresTest, RunningFigureEqualsWhatTheHistoryGives) {
    struct Case {
        const char* what;
        std::function<void(const std::string& s)> steps;  // on salesman s's van
        VanStock expected;
    };
    const std::vector<Case> cases = {
        {"a loading", [&](auto& s) { load(s, {item("p1", 10), item("p2", 4)}); }, {{"p1", 10}, {"p2", 4}}},
        {"loadings, sales and a return",
         [&](auto& s) {
             load(s, {item("p1", 10)});
             load(s, {item("p1", 4), item("p2", 6)});
             // For p1, 10 + 4 - 6 - 3 = 5; for p2, 6 - 2 = 4.
             sell(s, {line("p1", 6), line("p2", 2)});
             unload(s, {item("p1", 3)});
         },
         {{"p1", 5}, {"p2", 4}}},
        {"two lines of one product",
         [&](auto& s) {
             load(s, {item("p1", 10)});
             // The two lines take 3 + 4 = 7 together. Were the second to overwrite the first, 6
             // would be left instead of 3.
             sell(s, {line("p1", 3), line("p1", 4)});
         },
         {{"p1", 3}}},
        {"sold out: gone, not 0",
         [&](auto& s) {
             load(s, {item("p1", 5), item("p2", 1)});
             // A product that reaches zero loses its entry, so the expected map has p2 alone.
             sell(s, {line("p1", 5)});
         },
         {{"p2", 1}}},
        {"trip close returns what is left",
         [&](auto& s) {
             load(s, {item("p1", 8), item("p2", 2)});
             sell(s, {line("p1", 3)});
             // After the sale 5 and 2 are left, and returning exactly that empties the map.
             unload(s, {item("p1", 5), item("p2", 2)}, "trip_close");
         },
         {}},
        {"another salesman's loading and sale",
         [&](auto& s) {
             load(s, {item("p1", 7)});
             load(s + "-other", {item("p1", 9)});
             // The other van ends at 9 - 4 = 5, while this one keeps its 7.
             sell(s + "-other", {line("p1", 4)});
         },
         {{"p1", 7}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so each needs a salesman of its own to start from an empty
        // van.
        const std::string s = "case" + std::to_string(++n);
        for (const std::string& id : {s, s + "-other"})
            put("users", id, {{"id", id}, {"businessId", "B1"}, {"name", "Ram"}, {"role", "salesman"}});
        c.steps(s);
        // Asked before the van is read, because that read would build missing figures itself and
        // hide a posting that had failed to write them.
        EXPECT_TRUE(hasFigures(s));
        EXPECT_EQ(van_->getVanStockForSalesman(s), c.expected);
        EXPECT_EQ(fromHistory(s), c.expected);
    }
}

TEST_F(VanFiguresTest, OfficeSaleUnderHisNameLeavesHisVanAlone) {
    load("s1", {item("p1", 10)});
    for (const char* role : {"owner", "accountant", "storekeeper"}) {
        SCOPED_TRACE(role);
        sell("s1", {line("p1", 3)}, role);
    }
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 10}}));
    EXPECT_EQ(fromHistory("s1"), (VanStock{{"p1", 10}}));
    // 10 went into the van and three office sales took 3 each, which leaves 481 in the godown.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 500 - 10 - 9);
    // He can still sell and return all ten from his van.
    sell("s1", {line("p1", 4)});
    unload("s1", {item("p1", 6)});
    EXPECT_TRUE(van_->getVanStockForSalesman("s1").empty());
}

TEST_F(VanFiguresTest, HistoryWithoutFiguresGivesThemOnceThenNeverAgain) {
    putVanLoad("s1", "p1", 12);
    putVanLoad("s1", "p2", 3);
    setStored("products", "p1", {{"vanStock", 15}});
    setStored("products", "p2", {{"vanStock", 3}});
    putSale(sale("OLD", {line("p1", 2)}, "salesman"));
    putSale(sale("OFFICE", {line("p2", 1)}, "owner"));  // from the godown
    ASSERT_FALSE(hasFigures("s1"));

    // p1 is 12 loaded less 2 sold, not the 15 on the product. p2 stays at 3, because the office
    // sale did not come from the van.
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 10}, {"p2", 3}}));
    ASSERT_TRUE(hasFigures("s1"));
    // A record written behind the postings' back is no longer read: the
    // figure is the postings' own from now on.
    putVanLoad("s1", "p1", 100);
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 10}, {"p2", 3}}));
    sell("s1", {line("p1", 4)});
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 6}, {"p2", 3}}));

    // A rebuild (after a restore) reads the history again.
    fs_->rebuildVanStock({"s1"});
    // Now the load of 100 counts as well: 12 + 100 - 2 - 4 = 106.
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 106}, {"p2", 3}}));
}

// Stands before the database and lets a sale in right after the first
// read of a salesman's sales has been answered.
class SaleDuringARead final : public DocumentDatabase {
public:
    explicit SaleDuringARead(DocumentDatabase& inner) : inner_(inner) {}
    std::function<void()> sale;  // run once

    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        QuerySnapshot answer = inner_.runQuery(query);
        // The answer was taken before the sale runs, so the reader gets sums that are already out
        // of date. The exchange empties the function before calling it, so the second read goes
        // undisturbed and the rebuild can finish.
        if (sale && query.collectionPath() == "sales") std::exchange(sale, nullptr)();
        return answer;
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    // The body works on the inner database's own transaction, so reads made inside it do not pass
    // through runQuery above and cannot set off the sale.
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
};

// A rebuild sums his history as it reads it, outside any transaction: a
// sale from his van landing meanwhile moves the van's document, and the
// rebuild reads his history again rather than write figures without it.
TEST_F(VanFiguresTest, ARebuildThatASaleOvertookCountsItToo) {
    load("s1", {item("p1", 20)});
    sell("s1", {line("p1", 3)});
    SaleDuringARead db(*db_);
    FirestoreService rebuilder(db, session_);
    // This sale is posted through fs_, which does not go through the wrapper, so it lands in full
    // between the rebuild's read and its write.
    db.sale = [&] { sell("s1", {line("p1", 5)}); };
    rebuilder.rebuildVanStock({"s1"});
    EXPECT_FALSE(db.sale);
    // 20 - 3 - 5 = 12. Figures written from the first read would show 17.
    EXPECT_EQ(fromHistory("s1"), (VanStock{{"p1", 12}}));
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 12}}));
}

TEST_F(VanFiguresTest, FirstPostingOnOldHistoryStartsFromIt) {
    putVanLoad("s1", "p1", 5);
    setStored("products", "p1", {{"vanStock", 5}});
    // The van is not read beforehand, so the posting itself has to build the figure from the load
    // of 5 before taking 2. Starting from nothing, it would have no stock to sell.
    sell("s1", {line("p1", 2)});
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 3}}));
    EXPECT_EQ(fromHistory("s1"), (VanStock{{"p1", 3}}));
}

TEST_F(VanFiguresTest, StockCheckRefusesBeyondHisVan) {
    load("s1", {item("p1", 4)});
    load("s2", {item("p1", 20)});  // the vans together hold 24
    // The texts are compared in full because they state how many pieces his own van holds, not the
    // total of all vans.
    const auto refused = [&](std::vector<SalesLineItem> lines, const std::string& text) {
        try {
            sell("s1", std::move(lines));
            ADD_FAILURE() << "accepted";
        } catch (const ServiceError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    refused({line("p1", 5)}, "Insufficient stock! Van has only 4 pcs of Product p1 available.");
    // Neither line exceeds 4 alone, but together they ask for 5, so lines of one product are added
    // up before the check.
    refused({line("p1", 3), line("p1", 2)}, "Insufficient stock! Van has only 4 pcs of Product p1 available.");
    refused({line("p2", 1)}, "Insufficient stock! Van has only 0 pcs of Product p2 available.");
    // Three refusals have left the figure untouched.
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 4}}));
    sell("s1", {line("p1", 4)});  // exactly what he holds
    refused({line("p1", 1)}, "Insufficient stock! Van has only 0 pcs of Product p1 available.");
    // The product's total falls from 24 to 20, which is what s2 still carries.
    EXPECT_EQ(stored("products", "p1")["vanStock"], 20);
}

}  // namespace
}  // namespace tallyvo::testing

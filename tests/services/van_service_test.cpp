// Van loading and return: the derived van stock of a salesman, the atomic
// stock move with its transaction document, and that a refused or failed
// move leaves everything as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "services/notice_sender.h"
#include "services/product_service.h"
#include "services/service_error.h"
#include "services/van_service.h"
#include "store_test_support.h"

namespace tallyvo::testing {
namespace {

// One recorded sendNotification call. RecordingSender fills it by position, so the members must
// stay in the order of that call's parameters: a swap among the four strings would still compile
// and mix up the fields.
struct Sent {
    std::string userId, title, body, category;
    Json data;
};

// Stands in for the real sender and keeps each personal notice in call order. VanServiceTest owns
// it and hands its address to the VanService, so a test can count the notices and read their
// fields, or clear the list between two moves.
class RecordingSender final : public NoticeSender {
public:
    void sendNotification(const std::string& userId, const std::string& title, const std::string& body,
                          const std::string& category, const Json& data) override {
        sent.push_back({userId, title, body, category, data});
    }
    void sendToRole(const std::string&, const std::string&, const std::string&, const Json&,
                    UserRole) override {
        // ADD_FAILURE marks the test as failed but does not stop it, so the van move under test
        // still runs to its end.
        ADD_FAILURE() << "a van move notifies one salesman, never a role";
    }
    std::vector<Sent> sent;
};

VanTransactionItem item(std::string productId, std::string name, std::int64_t quantity) {
    return {std::move(productId), std::move(name), "", quantity};
}

// Builds a stored transaction without going through VanService, so putting it in the database
// moves no product figure. Only the exact word "loading" gives a loading; any other type text
// gives a return.
Json vanDoc(const std::string& type, const std::string& salesmanId, const std::vector<VanTransactionItem>& items,
            const std::string& businessId = "B1") {
    VanTransactionModel t;
    t.businessId = businessId;
    t.type = type == "loading" ? VanTransactionType::loading : VanTransactionType::return_;
    t.salesmanId = salesmanId;
    t.transactionDate = DateTime::local(2025, 3, 1, 8, 0);
    t.createdAt = t.transactionDate;
    t.items = items;
    return t.toJson();
}

Json saleDoc(const std::string& salesmanId, std::vector<SalesLineItem> lines, const std::string& businessId = "B1") {
    SalesModel s;
    s.businessId = businessId;
    s.salesmanId = salesmanId;
    s.createdByRole = "salesman";  // his own sale, from the van
    s.saleDate = DateTime::local(2025, 3, 1, 10, 0);
    s.lineItems = std::move(lines);
    return s.toJson();
}

// A line either states its base units outright or leaves baseQuantity at 0, and then quantity
// times factor counts: 0.1 at a factor of 12 is 1.2 base units, of which 1 whole unit is sold.
SalesLineItem line(std::string productId, double baseQuantity, double quantity = 0, double factor = 1) {
    SalesLineItem l;
    l.productId = std::move(productId);
    l.baseQuantity = baseQuantity;
    l.quantity = quantity;
    l.conversionFactor = factor;
    return l;
}

class VanServiceTest : public StoreTest {
protected:
    // Builds the layers from the bottom up: the faulty database wraps the test's own, and the
    // services work through it, so a test can make their writes fail while put() and the checks
    // still go to the plain database. The products are stored before loadProducts, or the
    // service's list would not hold them.
    void SetUp() override {
        StoreTest::SetUp();
        setBusiness("B1");
        faulty_ = std::make_unique<FaultyDatabase>(*db_);
        fsFaulty_ = std::make_unique<FirestoreService>(*faulty_, session_);
        products_ = std::make_unique<ProductService>(*fsFaulty_, *cache_);
        van_ = std::make_unique<VanService>(*fsFaulty_, *products_, &sender_);
        count_ = std::make_unique<NotifyCount<VanService>>(*van_);
        productCount_ = std::make_unique<NotifyCount<ProductService>>(*products_);
        put("products", "p1", makeProduct("p1", "Rice", 100, 0).toJson());
        put("products", "p2", makeProduct("p2", "Salt", 5, 0).toJson());
        // Goods go only into the vans of the business's active salesmen.
        for (const char* id : {"s1", "s2", "s3"})
            put("users", id, {{"id", id}, {"businessId", "B1"}, {"name", "Hari"}, {"role", "salesman"}});
        products_->loadProducts();
        // Takes away the notifications that the set-up itself caused, so that each test counts
        // from zero.
        count_->take();
        productCount_->take();
    }
    // Reads the database and not the product service's list. The two can differ, for instance when
    // another device has moved stock, and several tests check them separately.
    std::int64_t godown(const std::string& id) { return stored("products", id)["godownStock"].get<std::int64_t>(); }
    std::int64_t van(const std::string& id) { return stored("products", id)["vanStock"].get<std::int64_t>(); }
    std::size_t transactions() { return db_->collection("van_transactions").get().size(); }
    // Expects the call to be refused with exactly this text.
    template <class F>
    void expectRefusal(F&& call, const std::string& text) {
        // The whole text is compared, with its "Exception: " prefix. Only a ServiceError counts as
        // a refusal: an exception of an unrelated type passes through and fails the test.
        try {
            call();
            ADD_FAILURE() << "not refused: " << text;
        } catch (const ServiceError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }

    // Declared in the order they are built, since members are destroyed in reverse: the counters
    // go before the services they watch, and the van service goes before the sender and the
    // product service it was given.
    std::unique_ptr<FaultyDatabase> faulty_;
    std::unique_ptr<FirestoreService> fsFaulty_;
    std::unique_ptr<ProductService> products_;
    RecordingSender sender_;
    std::unique_ptr<VanService> van_;
    std::unique_ptr<NotifyCount<VanService>> count_;
    std::unique_ptr<NotifyCount<ProductService>> productCount_;
};

TEST_F(VanServiceTest, VanStockIsLoadingsLessReturnsLessSales) {
    put("van_transactions", "t1", vanDoc("loading", "s1", {item("p1", "Rice", 10), item("p2", "Salt", 4)}));
    put("van_transactions", "t2", vanDoc("loading", "s1", {item("p1", "Rice", 4)}));
    put("van_transactions", "t3", vanDoc("return_", "s1", {item("p1", "Rice", 3)}));
    put("van_transactions", "t4", vanDoc("loading", "s2", {item("p1", "Rice", 50)}));     // another salesman
    put("van_transactions", "t5", vanDoc("loading", "s1", {item("p1", "Rice", 50)}, "B2"));  // another business
    put("sales", "a", saleDoc("s1", {line("p1", 6), line("p3", 2)}));                     // p3 never loaded
    put("sales", "b", saleDoc("s1", {line("p2", 0, 0.1, 12)}));                           // 1.2 base units: 1
    // Rice is 10 + 4 loaded, less 3 returned, less 6 sold: 5. Salt is 4 less 1: 3. The sale of p3
    // has no loading to come off, so p3 gets no entry at all.
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p1", 5}, {"p2", 3}}));

    // 11 sold of 10: gone, not 0 or negative.
    put("van_transactions", "t6", vanDoc("loading", "s3", {item("p1", "Rice", 10), item("p2", "Salt", 4)}));
    put("sales", "c", saleDoc("s3", {line("p1", 11)}));
    EXPECT_EQ(van_->getVanStockForSalesman("s3"), (VanStock{{"p2", 4}}));
}

TEST_F(VanServiceTest, SaleLineBaseUnits) {
    // The first line has no base quantity, so 2.5 x 12 = 30 is worked out. The second shows that a
    // fraction is cut off and not rounded, 2.9 giving 2. The third must be caught before any cast,
    // because converting NaN to an integer is undefined in C++.
    EXPECT_EQ(wholeBaseUnits(line("p", 0, 2.5, 12)), 30);
    EXPECT_EQ(wholeBaseUnits(line("p", 2.9)), 2);
    EXPECT_EQ(wholeBaseUnits(line("p", 0, std::nan(""), 12)), 0);
}

TEST_F(VanServiceTest, LoadingMovesStockStoresTheTransactionAndTellsTheSalesman) {
    const DateTime now = DateTime::local(2025, 3, 5, 7, 0);
    // Holds the clock still until the end of the test, so the stored dates can be compared with
    // now exactly.
    clock::ScopedNow pin(now);
    // Rice stands on two lines, 5 and 3, which must be added up before the stock moves: 100 - 8 =
    // 92. Handling each line from the same starting figure would lose one of them. The stored
    // document still keeps all three lines as entered.
    const VanTransactionModel t = van_->createLoadingTransaction(
        "u9", {item("p1", "Rice", 5), item("p2", "Salt", 2), item("p1", "Rice", 3)}, "s1", "Hari", "morning",
        27.7, 85.3);
    EXPECT_EQ(godown("p1"), 92);
    EXPECT_EQ(van("p1"), 8);
    EXPECT_EQ(godown("p2"), 3);
    EXPECT_EQ(van("p2"), 2);
    EXPECT_EQ(stored("products", "p1")["updatedAt"], now.toIso());

    const Json doc = stored("van_transactions", t.id);
    EXPECT_EQ(doc["type"], "loading");
    EXPECT_EQ(doc["businessId"], "B1");
    EXPECT_EQ(doc["salesmanId"], "s1");
    EXPECT_EQ(doc["createdBy"], "u9");
    EXPECT_EQ(doc["notes"], "morning");
    EXPECT_EQ(doc["latitude"], 27.7);
    EXPECT_EQ(doc["transactionDate"], now.toIso());
    EXPECT_EQ(doc["items"].size(), 3u);
    // The call passed no id, so the service made one, and the document above was found under it.
    EXPECT_EQ(t.id.size(), 36u);

    EXPECT_EQ(products_->getProductById("p1")->godownStock, 92);
    EXPECT_EQ(products_->getProductById("p1")->vanStock, 8);
    // The van service notifies at the start and at the end of a call. The product service notifies
    // once for the whole move, though two products changed.
    EXPECT_EQ(count_->take(), 2);
    EXPECT_EQ(productCount_->take(), 1);
    for (const auto& p : cache_->getAllProducts()) {
        if (p.id == "p2") {
            EXPECT_EQ(p.vanStock, 2);
        }
    }

    ASSERT_EQ(sender_.sent.size(), 1u);
    const Sent& n = sender_.sent[0];
    EXPECT_EQ(n.userId, "s1");
    EXPECT_EQ(n.title, "Van Loaded");
    // The 10 counts units, 5 + 2 + 3, and not the three lines.
    EXPECT_EQ(n.body, "Your van has been loaded with 10 items. Check your van stock.");
    EXPECT_EQ(n.category, "vanLoad");
    EXPECT_EQ(n.data, (Json{{"transactionId", t.id}, {"totalItems", 10}}));
}

TEST_F(VanServiceTest, RefusedLoadingsStoreNothing) {
    // Run once after each refusal. Its last check also empties the counter, so the 2 is the start
    // and end of that one call: a refused call must still announce its end, or a listener would go
    // on showing it as running.
    const auto unchanged = [&] {
        EXPECT_EQ(godown("p1"), 100);
        EXPECT_EQ(van("p1"), 0);
        EXPECT_EQ(godown("p2"), 5);
        EXPECT_EQ(transactions(), 0u);
        EXPECT_TRUE(sender_.sent.empty());
        EXPECT_EQ(count_->take(), 2);
    };
    // The good Rice line comes first on purpose of the check: if lines were written one at a time,
    // 5 Rice would already have moved when Ghee is refused.
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", 5), item("zz", "Ghee", 1)}, "s1", "H"); },
                  "Exception: Product not found: Ghee");
    unchanged();
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", 5), item("p2", "Salt", 6)}, "s1", "H"); },
                  "Exception: Insufficient godown stock for Salt");
    unchanged();
    // Taken as it stands, a loading of -5 would raise the godown to 105 and put the van at -5.
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", -5)}, "s1", "H"); },
                  "Exception: Invalid quantity for Rice");
    unchanged();
    // The store still shows 5 Salt, but the stored figure has fallen since.
    put("products", "p2", makeProduct("p2", "Salt", 1, 4).toJson());
    // 3 passes against the 5 in the service's list and fails against the 1 in the database, so the
    // refusal must come from the check made when the move is posted.
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", 5), item("p2", "Salt", 3)}, "s1", "H"); },
                  "Exception: Insufficient godown stock for Salt");
    // The helper above can't be used here, because it expects 5 Salt in the godown and the test
    // has just stored 1.
    EXPECT_EQ(godown("p1"), 100);
    EXPECT_EQ(transactions(), 0u);
}

TEST_F(VanServiceTest, ProductRemovedFromTheCloudRefusesTheWholeLoading) {
    db_->collection("products").doc("p2").remove();  // the store still lists it
    // Both products pass the check against the service's list. The missing document only shows
    // when the move is posted, and by then the Rice line must not have been written on its own.
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", 5), item("p2", "Salt", 1)}, "s1", "H"); },
                  "Exception: Product not found: Salt");
    EXPECT_EQ(godown("p1"), 100);
    EXPECT_EQ(van("p1"), 0);
    EXPECT_EQ(transactions(), 0u);
}

TEST_F(VanServiceTest, FailedWriteLeavesStockAndTransactionsAsBefore) {
    // Puts 10 Rice in Hari's van, so that the return of 4 further down is a valid one and gets as
    // far as the write that fails. The counters and the sender are then emptied of what this
    // loading caused.
    van_->createLoadingTransaction("u", {item("p1", "Rice", 10)}, "s1", "Hari");
    count_->take();
    productCount_->take();
    sender_.sent.clear();
    const Json p1Before = stored("products", "p1");
    const Json p2Before = stored("products", "p2");
    const ProductList listBefore = products_->products();

    // Makes writes to this one collection fail. Product figures and transaction belong to one
    // atomic move, so the products must stay as they were although their own collection is not the
    // failing one.
    faulty_->failOn = "van_transactions";
    EXPECT_THROW(van_->createLoadingTransaction("u", {item("p1", "Rice", 5), item("p2", "Salt", 2)}, "s1", "Hari"),
                 DatabaseError);
    EXPECT_THROW(van_->createReturnTransaction("u", {item("p1", "Rice", 4)}, "s1", "Hari"), DatabaseError);
    EXPECT_EQ(stored("products", "p1"), p1Before);
    EXPECT_EQ(stored("products", "p2"), p2Before);
    EXPECT_EQ(transactions(), 1u);
    EXPECT_EQ(products_->products(), listBefore);
    EXPECT_EQ(productCount_->take(), 0);
    EXPECT_TRUE(sender_.sent.empty());
    EXPECT_EQ(count_->take(), 4);  // start and end of each

    // With the fault gone the same return goes through, which shows that the failed attempts left
    // nothing behind to block it: 90 + 4 = 94 and 10 - 4 = 6.
    faulty_->failOn.clear();
    van_->createReturnTransaction("u", {item("p1", "Rice", 4)}, "s1", "Hari");
    EXPECT_EQ(godown("p1"), 94);
    EXPECT_EQ(van("p1"), 6);
}

TEST_F(VanServiceTest, ReturnIsCheckedAgainstWhatThatSalesmanHolds) {
    // The sale is put straight into the database, so it lowers what Hari holds but not the
    // product's van figure, which stays at 10. That gap is what tells the two checks apart: a
    // return of 8 fits the 10 but not his 7.
    put("sales", "sale1", saleDoc("s1", {line("p1", 3)}));  // Hari sold 3: holds 7
    van_->createLoadingTransaction("u", {item("p1", "Rice", 10)}, "s1", "Hari");
    sender_.sent.clear();
    // Another salesman holds nothing, though 10 are in vans altogether.
    expectRefusal([&] { van_->createReturnTransaction("u", {item("p1", "Rice", 5)}, "s2", "Gita"); },
                  "Exception: Insufficient van stock for Rice");
    expectRefusal([&] { van_->createReturnTransaction("u", {item("p1", "Rice", 8)}, "s1", "Hari"); },
                  "Exception: Insufficient van stock for Rice");
    EXPECT_EQ(van("p1"), 10);
    EXPECT_EQ(transactions(), 1u);

    const VanTransactionModel t =
        van_->createReturnTransaction("trip_close", {item("p1", "Rice", 7)}, "s1", "Hari", "Auto-return on trip close");
    // 90 + 7 = 97 in the godown and 10 - 7 = 3 on the product. Those 3 are the sold units, which
    // the directly stored sale never took off. Hari's own stock is 10 - 3 - 7 = 0, so his list
    // below is empty and has no entry of 0.
    EXPECT_EQ(godown("p1"), 97);
    EXPECT_EQ(van("p1"), 3);
    EXPECT_EQ(stored("van_transactions", t.id)["type"], "return_");
    EXPECT_TRUE(sender_.sent.empty());  // returns tell no one
    EXPECT_TRUE(van_->getVanStockForSalesman("s1").empty());
}

TEST_F(VanServiceTest, ReturnIsCheckedAgainstTheCountedVanStockToo) {
    van_->createLoadingTransaction("u", {item("p1", "Rice", 8)}, "s1", "Hari");
    // A van count finds 3 of the 8.
    StockAdjustmentModel count;
    count.id = "adj1";
    count.productId = "p1";
    count.productName = "Rice";
    count.oldStock = 8;
    count.newStock = 3;
    count.type = "van";
    count.salesmanId = "s1";
    // Approving the count sets the stored van figure from 8 to 3. This goes past the product
    // service, whose list still says 8 until loadProducts runs.
    fs_->createStockAdjustment(count);
    fs_->approveStockAdjustment(count, "owner");
    ASSERT_EQ(van("p1"), 3);
    // First with the store as it was before the count (8, as on a device
    // that has not seen it): the stored figure refuses. Then with the store
    // up to date: its own check refuses.
    ASSERT_EQ(products_->getProductById("p1")->vanStock, 8);
    for (const bool reloaded : {false, true}) {
        // Names the round in any failure message, since both rounds run the same lines.
        SCOPED_TRACE(reloaded ? "store up to date" : "store before the count");
        if (reloaded) products_->loadProducts();
        expectRefusal([&] { van_->createReturnTransaction("u", {item("p1", "Rice", 5)}, "s1", "Hari"); },
                      "Exception: Insufficient van stock for Rice");
        EXPECT_EQ(van("p1"), 3);
        EXPECT_EQ(godown("p1"), 92);
        EXPECT_EQ(transactions(), 1u);
    }
    // Just the 3 that were counted can go back: 92 + 3 = 95. The 5 missing units are in neither
    // place, so the total is 95 and no longer 100.
    van_->createReturnTransaction("u", {item("p1", "Rice", 3)}, "s1", "Hari");
    EXPECT_EQ(van("p1"), 0);
    EXPECT_EQ(godown("p1"), 95);
}

TEST_F(VanServiceTest, ConcurrentLoadingsNeverTakeMoreThanTheGodownHolds) {
    put("products", "p3", makeProduct("p3", "Oil", 50, 0).toJson());
    products_->loadProducts();
    // A second device, whose store never sees the first one's moves.
    ProductService otherProducts(*fs_, *cache_);
    otherProducts.loadProducts();
    VanService otherVan(*fs_, otherProducts);
    std::atomic<int> loaded{0}, refused{0};
    std::vector<std::thread> threads;
    // 8 threads of 10 tries make 80 loadings of one unit against 50 in the godown, so exactly 50
    // must succeed and 30 be refused. Even threads share one service and odd threads the other,
    // which tests calls racing within a service as well as between two.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            VanService& device = t % 2 == 0 ? *van_ : otherVan;
            for (int i = 0; i < 10; ++i) {
                try {
                    device.createLoadingTransaction("u", {item("p3", "Oil", 1)}, "s1", "Hari");
                    // Both tallies are atomic because all threads raise them. Only ServiceError is
                    // caught: another kind of exception leaving a thread's function would end the
                    // whole test program.
                    ++loaded;
                } catch (const ServiceError&) {
                    ++refused;
                }
            }
        });
    // The threads use this test's locals by reference, so they must be finished before the tallies
    // are read and before those locals go.
    for (auto& t : threads) t.join();
    EXPECT_EQ(loaded, 50);
    EXPECT_EQ(refused, 30);
    EXPECT_EQ(godown("p3"), 0);
    EXPECT_EQ(van("p3"), 50);
    EXPECT_EQ(transactions(), 50u);
    EXPECT_EQ(van_->getVanStockForSalesman("s1"), (VanStock{{"p3", 50}}));
}

TEST_F(VanServiceTest, PostingTheSameTransactionAgainChangesNothing) {
    // Posted below VanService, so its checks and notices play no part. The id alone marks the
    // repeat: the first post answers with an entry for the one product, the second with none, and
    // Rice falls only once, 100 - 10 = 90.
    VanTransactionModel t;
    t.id = "tx1";
    t.type = VanTransactionType::loading;
    t.salesmanId = "s1";
    t.items = {item("p1", "Rice", 10)};
    EXPECT_EQ(fs_->postVanTransaction(t).size(), 1u);
    EXPECT_TRUE(fs_->postVanTransaction(t).empty());
    EXPECT_EQ(godown("p1"), 90);
    EXPECT_EQ(van("p1"), 10);
}

TEST_F(VanServiceTest, ALoadingRepeatedUnderItsIdAfterALostAnswerMovesAndNotifiesOnce) {
    // Unlike failOn, this lets the write land and then throws, once. The caller can't tell it from
    // a failed write, so it has to repeat the call, and the same id "tx-1" is what keeps the
    // repeat from moving another 10.
    faulty_->loseAnswerOnce = "van_transactions";
    EXPECT_THROW(van_->createLoadingTransaction("u", {item("p1", "Rice", 10)}, "s1", "Hari", std::nullopt,
                                                std::nullopt, std::nullopt, "tx-1"),
                 DatabaseError);
    EXPECT_EQ(godown("p1"), 90);  // the write landed
    EXPECT_TRUE(sender_.sent.empty());

    const VanTransactionModel t = van_->createLoadingTransaction("u", {item("p1", "Rice", 10)}, "s1", "Hari",
                                                                 std::nullopt, std::nullopt, std::nullopt, "tx-1");
    EXPECT_EQ(t.id, "tx-1");
    EXPECT_EQ(godown("p1"), 90);
    EXPECT_EQ(van("p1"), 10);
    EXPECT_EQ(transactions(), 1u);
    // The lost answer came before the notice: the repeat tells him, once.
    ASSERT_EQ(sender_.sent.size(), 1u);
    EXPECT_EQ(sender_.sent[0].data["transactionId"], "tx-1");
    // The service's own list must show the moved figures too, without a loadProducts call in
    // between.
    EXPECT_EQ(products_->getProductById("p1")->godownStock, 90);
    EXPECT_EQ(products_->getProductById("p1")->vanStock, 10);
}

TEST_F(VanServiceTest, ARepeatedLoadingIsNotRefusedByTheFiguresItsLostAttemptMoved) {
    faulty_->loseAnswerOnce = "van_transactions";
    // 95 is chosen so that the repeat can't fit: the lost attempt leaves 100 - 95 = 5, and a plain
    // stock check would refuse a second 95. The repeat has to be recognised by its id before the
    // figures are checked.
    EXPECT_THROW(van_->createLoadingTransaction("u", {item("p1", "Rice", 95)}, "s1", "Hari", std::nullopt,
                                                std::nullopt, std::nullopt, "tx-2"),
                 DatabaseError);
    products_->loadProducts();  // the store now shows 5 in the godown
    van_->createLoadingTransaction("u", {item("p1", "Rice", 95)}, "s1", "Hari", std::nullopt, std::nullopt,
                                   std::nullopt, "tx-2");
    EXPECT_EQ(godown("p1"), 5);
    EXPECT_EQ(transactions(), 1u);
    // Another id is still refused by the same figures.
    expectRefusal([&] { van_->createLoadingTransaction("u", {item("p1", "Rice", 95)}, "s1", "Hari"); },
                  "Exception: Insufficient godown stock for Rice");
}

}  // namespace
}  // namespace tallyvo::testing

// The synchroniser: pushes through the once-per-id postings, pulls that miss
// nothing, one run at a time, per-business times, and the status texts.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <set>

#include "models/supplier_model.h"
#include "platform/device/connectivity.h"
#include "posting_test_support.h"
#include "services/local_storage_service.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/sync_service.h"

namespace tallyvo::testing {
namespace {

class SyncServiceTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        // Salesman s1's van holds what his sales sell.
        putVanLoad("s1", "p1", 100);
        putVanLoad("s1", "p2", 100);
        setNow(DateTime::local(2025, 3, 5, 12, 0));
        ASSERT_TRUE(cacheDir_.isValid());
        cache_ = std::make_unique<LocalStorageService>(cacheDir_.path().toStdString());
        cache_->init();
    }
    void TearDown() override {
        sync_.reset();
        clock::setNowProvider({});
    }

    void setNow(DateTime t) {
        time_ = std::make_shared<DateTime>(t);
        auto fixed = time_;
        clock::setNowProvider([fixed] { return *fixed; });
    }

    // Starts the service and lets its first look (and the run it starts) end.
    void start() {
        SyncService::Options options;
        options.interval = std::chrono::milliseconds(0);
        sync_ = std::make_unique<SyncService>(*cache_, *fs_, &connectivity_, options);
        sync_->waitForBackgroundRuns();
    }

    void putActiveCustomer(const std::string& id, const DateTime& updatedAt) {
        CustomerModel c;
        c.id = id;
        c.businessId = "B1";
        c.name = "Customer " + id;
        c.createdAt = c.updatedAt = updatedAt;
        put("customers", id, c.toJson());
    }
    SalesModel creditSale(const std::string& id) {
        SalesModel s = sale(id, {line("p1", 10)}, "salesman", 500);
        s.businessId = "B1";
        return s;
    }
    std::size_t commissionsOf(const std::string& saleId) {
        return db_->collection("commissions").where("salesId", "==", saleId).get().size();
    }
    std::optional<SalesModel> cachedSale(const std::string& id) {
        for (auto& s : cache_->getAllSales())
            if (s.id == id) return s;
        return std::nullopt;
    }

    std::shared_ptr<DateTime> time_;
    QTemporaryDir cacheDir_;
    std::unique_ptr<LocalStorageService> cache_;
    ManualConnectivity connectivity_;
    std::unique_ptr<SyncService> sync_;
};

TEST_F(SyncServiceTest, OfflineSaleAndReceiptPostOnceEvenWhenPushedTwice) {
    putProduct("p1", 0, 100, 100, 60);
    putBatch("A", "p1", "2025-01-01T00:00:00.000", 100, 60);
    putCustomer("c1", 0);
    const SalesModel offline = creditSale("S1");
    cache_->saveSale(offline);
    ReceiptModel receipt;
    receipt.id = "R1";
    receipt.businessId = "B1";
    receipt.customerId = "c1";
    receipt.customerName = "Customer c1";
    receipt.amount = 200;
    receipt.receiptDate = DateTime::local(2025, 3, 5, 11);
    receipt.createdAt = receipt.receiptDate;
    cache_->saveReceipt(receipt);

    start();  // the first look finds the database answering and runs at once
    EXPECT_TRUE(sync_->isOnline());
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 300.0);
    EXPECT_EQ(commissionsOf("S1"), 1u);
    EXPECT_EQ(stored("products", "p1")["vanStock"], 90);
    EXPECT_DOUBLE_EQ(remaining("A"), 90);
    EXPECT_TRUE(cachedSale("S1")->isSynced);
    EXPECT_EQ(sync_->pendingSyncCount(), 0);

    // A mark that never reached the file (a crash after the post): the same
    // records go out again.
    cache_->saveSale(offline);
    cache_->saveReceipt(receipt);
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 300.0);
    EXPECT_EQ(commissionsOf("S1"), 1u);
    EXPECT_EQ(stored("products", "p1")["vanStock"], 90);
    EXPECT_DOUBLE_EQ(remaining("A"), 90);
    EXPECT_TRUE(cachedSale("S1")->isSynced);
    EXPECT_TRUE(cache_->getUnsyncedReceipts().empty());
    EXPECT_EQ(db_->collection("sales").get().size(), 1u);
}

TEST_F(SyncServiceTest, FailedPushIsRetriedAndOtherRecordsGoOn) {
    putProduct("p1", 0, 100);
    putCustomer("c1", 0);
    SalesModel bad = creditSale("S0");
    bad.id = "a/b";  // a document id the database refuses
    cache_->saveSale(bad);
    cache_->saveSale(creditSale("S1"));
    start();
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 500.0);
    EXPECT_FALSE(cachedSale("a/b")->isSynced);
    EXPECT_EQ(sync_->pendingSyncCount(), 1);
}

TEST_F(SyncServiceTest, SecondSyncAllDuringOneIsRefusedAndChangesNothing) {
    start();
    std::optional<bool> nested;
    QString statusSeen;
    bool syncingSeen = false;
    QObject::connect(sync_.get(), &SyncService::syncingChanged, [&](bool syncing) {
        if (!syncing || nested) return;
        nested = sync_->syncAll();
        statusSeen = sync_->syncStatus();
        syncingSeen = sync_->isSyncing();
    });
    ASSERT_TRUE(sync_->syncAll());
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    EXPECT_EQ(statusSeen, "Syncing...");
    EXPECT_TRUE(syncingSeen);
    EXPECT_FALSE(sync_->isSyncing());
    EXPECT_EQ(sync_->syncStatus(), "Up to date at 12:00");
}

TEST_F(SyncServiceTest, RecordChangedDuringAPullIsPulledNextTime) {
    putProduct("p1", 5);
    start();  // 12:00: whole read
    ASSERT_EQ(cache_->getAllProducts().size(), 1u);
    EXPECT_EQ(*cache_->getLastSyncTime("products@B1"), DateTime::local(2025, 3, 5, 12, 0));

    // Stamped by its writer just before the pull's end, committed after it.
    put("products", "p2",
        {{"id", "p2"}, {"businessId", "B1"}, {"name", "Late"}, {"godownStock", 1},
         {"createdAt", "2025-03-05T11:59:59.000"}, {"updatedAt", "2025-03-05T11:59:59.000"}});
    setNow(DateTime::local(2025, 3, 5, 12, 5));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(idsOf(cache_->getAllProducts()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(sync_->syncStatus(), "1 items synced at 12:05");

    // Nothing changed since: nothing counts.
    setNow(DateTime::local(2025, 3, 5, 12, 10));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(sync_->syncStatus(), "Up to date at 12:10");
}

TEST_F(SyncServiceTest, FailedPullKeepsItsTimeAndTheOthersCount) {
    putProduct("p1", 5);
    putCustomer("c1", 0);
    start();
    const auto productsTime = cache_->getLastSyncTime("products@B1");
    ASSERT_TRUE(productsTime);

    // A product the record reader rejects fails the products pull only.
    put("products", "bad", {{"businessId", "B1"}, {"name", 5}, {"updatedAt", "2025-03-05T12:01:00.000"}});
    putActiveCustomer("c2", DateTime::local(2025, 3, 5, 12, 1));
    setNow(DateTime::local(2025, 3, 5, 14, 30));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(cache_->getLastSyncTime("products@B1"), productsTime);
    EXPECT_EQ(*cache_->getLastSyncTime("customers@B1"), DateTime::local(2025, 3, 5, 14, 30));
    EXPECT_EQ(sync_->syncStatus(), "1 items synced at 14:30");
}

TEST_F(SyncServiceTest, StatusTextsAndWhatCounts) {
    struct Case {
        std::int64_t total;
        DateTime at;
        const char* text;
    };
    for (const Case& c : {Case{0, DateTime::local(2025, 3, 5, 9, 5), "Up to date at 9:05"},
                          Case{12, DateTime::local(2025, 3, 5, 14, 30), "12 items synced at 14:30"},
                          Case{1, DateTime::local(2025, 3, 5, 0, 0), "1 items synced at 0:00"}})
        EXPECT_EQ(SyncService::completedStatus(c.total, c.at), c.text);

    // Suppliers and orders are stored but never counted.
    putProduct("p1", 5);
    putProduct("p2", 5);
    putActiveCustomer("c1", DateTime::local(2025, 1, 1));
    SupplierModel supplier;
    supplier.id = "sp1";
    supplier.businessId = "B1";
    supplier.name = "Supplier";
    supplier.createdAt = supplier.updatedAt = DateTime::local(2025, 1, 1);
    put("suppliers", "sp1", supplier.toJson());
    OrderModel order;
    order.id = "o1";
    order.businessId = "B1";
    order.orderNumber = "ORD-1";
    order.orderDate = order.createdAt = order.updatedAt = DateTime::local(2025, 1, 1);
    put("orders", "o1", order.toJson());
    start();
    EXPECT_EQ(sync_->syncStatus(), "3 items synced at 12:00");
    EXPECT_EQ(cache_->store().box("suppliers").size(), 1u);
    EXPECT_EQ(cache_->store().box("orders").size(), 1u);
    ASSERT_TRUE(sync_->lastSyncTime());

    // A cache that cannot be read ends the run with the error text and
    // keeps the pending count.
    LocalStorageService unopened(cacheDir_.path().toStdString() + "/other");
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService broken(unopened, *fs_, nullptr, options);
    broken.waitForBackgroundRuns();
    EXPECT_TRUE(broken.isOnline());
    EXPECT_FALSE(broken.syncAll());
    EXPECT_EQ(broken.syncStatus(), "Sync error");
    EXPECT_FALSE(broken.isSyncing());
    EXPECT_EQ(broken.pendingSyncCount(), 0);
}

// A sign-in brings the user's records whatever his home screen does: after
// a run already going (begun for nobody), and only once when a home screen
// asks as well.
TEST_F(SyncServiceTest, SignInSynchronisesAfterARunGoingAndOnceBesideAHomesRun) {
    start();
    std::atomic<int> runs{0};
    QObject::connect(sync_.get(), &SyncService::lastSyncChanged, [&] { ++runs; });
    bool signedInMidRun = false;
    QObject::connect(sync_.get(), &SyncService::syncingChanged, [&](bool syncing) {
        if (!syncing || signedInMidRun) return;
        signedInMidRun = true;
        sync_->syncForSignIn();
    });
    ASSERT_TRUE(sync_->syncAll());
    sync_->waitForBackgroundRuns();
    EXPECT_EQ(runs.load(), 2);

    // The home screen's run and the sign-in's are one, whichever starts first.
    runs = 0;
    signedInMidRun = true;
    sync_->syncForSignIn();
    (void)sync_->forceSyncNow();
    sync_->waitForBackgroundRuns();
    EXPECT_EQ(runs.load(), 1);

    // Offline it waits for the database to answer, which starts its own run.
    runs = 0;
    db_->setUnavailable(true);
    connectivity_.report({ConnectionKind::none});
    sync_->waitForBackgroundRuns();
    ASSERT_FALSE(sync_->isOnline());
    sync_->syncForSignIn();
    sync_->waitForBackgroundRuns();
    EXPECT_EQ(runs.load(), 0);
    db_->setUnavailable(false);
    sync_->syncForSignIn();
    sync_->waitForBackgroundRuns();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(SyncServiceTest, OfflineRefusesAndComingBackStartsARun) {
    db_->setUnavailable(true);
    start();
    EXPECT_FALSE(sync_->isOnline());
    EXPECT_EQ(sync_->syncStatus(), "");
    EXPECT_FALSE(sync_->forceSyncNow());
    EXPECT_FALSE(sync_->syncAll());
    EXPECT_EQ(sync_->syncStatus(), "");

    std::atomic<int> onlineReports{0};
    QObject::connect(sync_.get(), &SyncService::onlineChanged, [&](bool online) { onlineReports += online; });
    db_->setUnavailable(false);
    // Any report, even one naming no network, only prompts the look.
    connectivity_.report({ConnectionKind::none});
    sync_->waitForBackgroundRuns();
    EXPECT_TRUE(sync_->isOnline());
    EXPECT_EQ(onlineReports.load(), 1);
    EXPECT_EQ(sync_->syncStatus(), "Up to date at 12:00");
    EXPECT_TRUE(sync_->forceSyncNow());

    // After dispose no report reaches it and no signal comes.
    sync_->dispose();
    std::atomic<int> emitted{0};
    QObject::connect(sync_.get(), &SyncService::changed, [&] { ++emitted; });
    connectivity_.report({ConnectionKind::wifi});
    sync_->waitForBackgroundRuns();
    EXPECT_TRUE(sync_->syncAll());
    EXPECT_EQ(emitted.load(), 0);
}

TEST_F(SyncServiceTest, RecordsAndTimesStayWithTheirBusiness) {
    putProduct("p1", 5);
    SalesModel other = sale("S2", {line("q1", 1)}, "owner", 0);  // of B2's product and customer
    other.businessId = "B2";
    other.customerId = "k2";
    put("customers", "k2", {{"id", "k2"}, {"businessId", "B2"}, {"name", "Other shop"}, {"outstandingBalance", 0}});
    cache_->saveSale(other);
    start();
    EXPECT_TRUE(cache_->getLastSyncTime("products@B1"));
    // The other business's sale waits for it: not stamped into B1.
    EXPECT_FALSE(db_->collection("sales").doc("S2").get().exists());
    EXPECT_FALSE(cachedSale("S2")->isSynced);
    EXPECT_EQ(sync_->pendingSyncCount(), 0);

    // Under B2 its products are read whole, and its sale goes out stamped B2.
    put("products", "q1",
        {{"id", "q1"}, {"businessId", "B2"}, {"name", "Other"}, {"godownStock", 1},
         {"updatedAt", "2025-01-01T00:00:00.000"}});
    setBusiness("B2");
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_TRUE(cache_->getLastSyncTime("products@B2"));
    EXPECT_EQ(stored("sales", "S2")["businessId"], "B2");
    EXPECT_TRUE(cachedSale("S2")->isSynced);
    EXPECT_EQ(idsOf(cache_->getAllProducts()), (std::vector<std::string>{"p1", "q1"}));
}

// Records an older build saved without a business: the signed-in user's and
// those of another user of his business go out under it; another business's
// user's stay; and the pending count follows every save.
TEST_F(SyncServiceTest, StrandedRecordsJoinTheirCreatorsBusinessAndTheCountFollowsSaves) {
    putProduct("p1", 0, 100, 100, 60);
    putBatch("A", "p1", "2025-01-01T00:00:00.000", 100, 60);
    putCustomer("c1", 0);
    UserModel colleague = makeUser("u2", "B1", UserRole::salesman, "Hari");
    put("users", "u2", colleague.toJson());
    put("users", "u3", makeUser("u3", "B2", UserRole::salesman, "Other").toJson());
    const auto stranded = [&](const std::string& id, const std::string& creator) {
        SalesModel s = creditSale(id);
        s.businessId = "";
        s.createdByUserId = creator;
        cache_->saveSale(s);
    };
    stranded("mine", "owner1");
    stranded("colleague", "u2");
    stranded("foreign", "u3");
    ReceiptModel receipt;
    receipt.id = "R1";
    receipt.salesmanId = "owner1";
    receipt.customerId = "c1";
    receipt.amount = 200;
    receipt.receiptDate = receipt.createdAt = DateTime::local(2025, 3, 5, 11);
    cache_->saveReceipt(receipt);

    start();
    EXPECT_EQ(stored("sales", "mine")["businessId"], "B1");
    EXPECT_EQ(stored("sales", "colleague")["businessId"], "B1");
    EXPECT_EQ(stored("receipts", "R1")["businessId"], "B1");
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 500.0 + 500.0 - 200.0);
    EXPECT_TRUE(stored("sales", "foreign").is_null());
    EXPECT_FALSE(cachedSale("foreign")->isSynced);
    EXPECT_EQ(cachedSale("foreign")->businessId, "");
    EXPECT_EQ(sync_->pendingSyncCount(), 0);

    // A save counts at once, and the push brings the count back down.
    cache_->saveSale(creditSale("later"));
    EXPECT_EQ(sync_->pendingSyncCount(), 1);
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(sync_->pendingSyncCount(), 0);
    EXPECT_TRUE(sync_->refusals().empty());
}


// A database that lets a writer in right after chosen change-order reads
// are answered: a write that lands while a pull is going on.
class WritesDuringPull final : public DocumentDatabase {
public:
    explicit WritesDuringPull(DocumentDatabase& inner) : inner_(inner) {}
    std::function<void()> afterRead;
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        QuerySnapshot answer = inner_.runQuery(query);
        if (query.changedAfterVersion() && query.collectionPath() == "products" && afterRead) {
            auto once = std::move(afterRead);
            afterRead = nullptr;
            once();
        }
        return answer;
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
};

// A writer stamps "updatedAt" with its own clock's local text (a server in
// UTC, devices in Kathmandu, or the reverse): pulls never look at it.
TEST_F(SyncServiceTest, EveryChangeIsPulledOnceWhateverTheZonesAndWritesDuringAPull) {
    constexpr std::int64_t kNepal = 5 * 3600 + 45 * 60;
    struct Case {
        const char* name;
        std::int64_t device;
        std::int64_t writer;
    };
    int n = 0;
    for (const Case& c : {Case{"server in UTC, device in Kathmandu", kNepal, 0},
                          Case{"server in Kathmandu, device in UTC", 0, kNepal}}) {
        SCOPED_TRACE(c.name);
        clock::ScopedZone zone(std::make_shared<FixedZone>(c.device));
        const auto writerStamp = [&] {
            const std::int64_t at = clock::now().toEpochMicros() + c.writer * DateTime::kMicrosPerSecond;
            std::string text = DateTime::fromEpochMicros(at, true)->toIso();
            if (!text.empty() && text.back() == 'Z') text.pop_back();
            return text;
        };
        const auto write = [&](const std::string& id) {
            put("products", id,
                {{"id", id}, {"businessId", "B1"}, {"name", "Product " + id}, {"godownStock", 1},
                 {"createdAt", writerStamp()}, {"updatedAt", writerStamp()}});
        };
        const std::string tag = std::to_string(++n);
        QTemporaryDir dir;
        LocalStorageService cache(dir.path().toStdString());
        cache.init();
        WritesDuringPull db(*db_);
        FirestoreService cloud(db, session_);
        SyncService::Options options;
        options.interval = std::chrono::milliseconds(0);
        const std::size_t before = db_->collection("products").get().size();
        SyncService sync(cache, cloud, nullptr, options);
        sync.waitForBackgroundRuns();  // its first look runs the first pull
        EXPECT_EQ(cache.getAllProducts().size(), before);

        write("first" + tag);
        setNow(DateTime::local(2025, 3, 5, 12, 0));
        ASSERT_TRUE(sync.syncAll());
        EXPECT_EQ(sync.syncStatus(), "1 items synced at 12:00");

        // Written a minute later by the writer's clock, and another while the
        // next pull is reading.
        setNow(DateTime::local(2025, 3, 5, 12, 1));
        write("later" + tag);
        db.afterRead = [&] { write("during" + tag); };
        setNow(DateTime::local(2025, 3, 5, 12, 2));
        ASSERT_TRUE(sync.syncAll());
        EXPECT_EQ(sync.syncStatus(), "1 items synced at 12:02");
        ASSERT_TRUE(sync.syncAll());
        EXPECT_EQ(sync.syncStatus(), "1 items synced at 12:02");
        ASSERT_TRUE(sync.syncAll());
        EXPECT_EQ(sync.syncStatus(), "Up to date at 12:02");
        for (const std::string id : {"first", "later", "during"})
            EXPECT_TRUE(cache.store().box("products").contains(id + tag)) << id;
        EXPECT_EQ(cache.getAllProducts().size(), before + 3);
    }
}

// The settings a sale is estimated with offline are those of the last
// synchronisation, and the posted sale carries what its record books.
TEST_F(SyncServiceTest, OfflineCommissionEstimateEqualsWhatThePostingBooks) {
    putProduct("p1", 0, 100, 100, 60);
    putCustomer("c1", 0);
    fs_->saveCommissionSettings(2.0, 6.5);
    start();
    const auto kept = cache_->getCommissionSettings();
    ASSERT_TRUE(kept && *kept);
    EXPECT_DOUBLE_EQ((**kept)["commissionRate"].get<double>(), 2.0);

    // Offline: estimated from the kept settings alone.
    SalesModel offline = creditSale("S1");
    offline.saleDate = DateTime::local(2025, 3, 5, 12, 0);  // made after the settings were saved
    const auto estimate = computeCommission(offline, cache_->getAllProducts(), CommissionSettings::from(*kept),
                                            "est", clock::now());
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(estimate->totalCommission, 20.0);  // 2 % of 1,000
    offline.commissionAmount = estimate->totalCommission;
    cache_->saveSale(offline);
    ASSERT_TRUE(sync_->syncAll());
    const auto booked = db_->collection("commissions").where("salesId", "==", "S1").get();
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_DOUBLE_EQ(booked.docs()[0].data()["totalCommission"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(stored("sales", "S1")["commissionAmount"].get<double>(), 20.0);

    // Settings changed after the sale was made offline, before it was
    // pushed: it earns at the rate of its own day, as its estimate said, and
    // the next run keeps the new settings.
    {
        clock::ScopedNow later(DateTime::local(2025, 3, 5, 12, 30));
        fs_->saveCommissionSettings(3.0, 6.5);
    }
    clock::ScopedNow back(DateTime::local(2025, 3, 5, 12, 0));  // a scope's end leaves the real clock
    SalesModel stale = creditSale("S2");
    stale.saleDate = DateTime::local(2025, 3, 5, 12, 0);
    stale.commissionAmount = 20.0;
    cache_->saveSale(stale);
    ASSERT_TRUE(sync_->syncAll());
    const auto record = db_->collection("commissions").where("salesId", "==", "S2").get();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_DOUBLE_EQ(record.docs()[0].data()["totalCommission"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(stored("sales", "S2")["commissionAmount"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ((**cache_->getCommissionSettings())["commissionRate"].get<double>(), 3.0);
}

// A salesman's device holds his open sales and recent days, never another
// salesman's history; signing out gives the history back, pending records stay.
TEST_F(SyncServiceTest, SalesmanKeepsOnlyHisShareAndSignOutReleasesIt) {
    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "Ram"));
    const auto putSale = [&](const std::string& id, const std::string& salesman, const DateTime& date, double cash) {
        SalesModel s = sale(id, {line("p1", 10)}, "salesman", cash);
        s.businessId = "B1";
        s.salesmanId = salesman;
        s.saleDate = s.createdAt = s.updatedAt = date;
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : PaymentStatus::credit;
        put("sales", id, s.toJson());
    };
    putSale("mine-recent", "s1", DateTime::local(2025, 3, 1), 1000);
    putSale("mine-old-paid", "s1", DateTime::local(2024, 10, 1), 1000);
    putSale("mine-old-open", "s1", DateTime::local(2024, 10, 2), 0);
    putSale("his", "s2", DateTime::local(2025, 3, 1), 0);
    SalesModel leftOver = creditSale("left-by-s2");  // pulled by someone else earlier
    leftOver.salesmanId = "s2";
    leftOver.isSynced = true;
    cache_->saveSale(leftOver);
    // His running trip, begun long ago: its close counts these from the
    // device, so they stay whatever their dates (the sale names the trip, the
    // receipt is only listed by it).
    putSale("mine-old-on-trip", "s1", DateTime::local(2024, 10, 3), 1000);
    Json onTrip = db_->collection("sales").doc("mine-old-on-trip").get().data();
    onTrip["tripId"] = "t1";
    put("sales", "mine-old-on-trip", onTrip);
    for (const char* id : {"old-listed", "old-unlisted"}) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.salesmanId = "s1";
        r.amount = 100;
        r.receiptDate = r.createdAt = DateTime::local(2024, 10, 3);
        put("receipts", id, r.toJson());
    }
    TripModel trip;
    trip.id = "t1";
    trip.businessId = "B1";
    trip.salesmanId = "s1";
    trip.status = TripStatus::active;
    trip.startTime = DateTime::local(2024, 10, 3);
    trip.receiptIds = {"old-listed"};
    put("trips", "t1", trip.toJson());
    start();
    EXPECT_EQ(sortedIdsOf(cache_->getAllSales()),
              (std::vector<std::string>{"mine-old-on-trip", "mine-old-open", "mine-recent"}));
    EXPECT_EQ(idsOf(cache_->getAllReceipts()), (std::vector<std::string>{"old-listed"}));

    SalesModel waiting = creditSale("waiting");
    waiting.salesmanId = "s1";
    waiting.businessId = "B2";  // waits for its own business: stays pending
    cache_->saveSale(waiting);
    cache_->releasePulledRecords();
    EXPECT_EQ(idsOf(cache_->getAllSales()), (std::vector<std::string>{"waiting"}));
    EXPECT_FALSE(cache_->getLastVersion(SyncService::ownShareKey("sales", "B1", "s1")));
    EXPECT_TRUE(cache_->getLastVersion(SyncService::ownShareKey("customers", "B1", "s1")));
    EXPECT_TRUE(cache_->getLastVersion(SyncService::syncMetaKey("products", "B1")));
}

// The company sign-in pulls the office's share; the staff member who signs
// in next on the device keeps only what his own session may read.
TEST_F(SyncServiceTest, ANewSessionKeepsOnlyWhatItMayRead) {
    putProduct("p1", 100);
    const auto putSale = [&](const std::string& id, const std::string& salesman, const std::string& customer) {
        SalesModel s = creditSale(id);
        s.salesmanId = salesman;
        s.customerId = customer;
        put("sales", id, s.toJson());
    };
    putActiveCustomer("c-s1", DateTime::local(2025, 3, 1));
    putActiveCustomer("c-s2", DateTime::local(2025, 3, 1));
    Json mine = stored("customers", "c-s1");
    mine["createdBySalesmanId"] = "s1";
    put("customers", "c-s1", mine);
    putSale("by-s1", "s1", "c-s2");
    putSale("by-s2", "s2", "c-s2");
    putSale("office-to-his", "o1", "c-s1");  // his customer's: he reads it
    ReceiptModel r;
    r.id = "R1";
    r.businessId = "B1";
    r.salesmanId = "s2";
    r.amount = 100;
    r.receiptDate = r.createdAt = DateTime::local(2025, 3, 4);
    put("receipts", "R1", r.toJson());
    SupplierModel supplier;
    supplier.id = "sup1";
    supplier.businessId = "B1";
    supplier.name = "Himal Traders";
    put("suppliers", "sup1", supplier.toJson());
    SalesModel waiting = creditSale("waiting");  // not pushed yet: stays whoever signs in
    waiting.salesmanId = "s2";
    waiting.businessId = "B9";
    cache_->saveSale(waiting);
    start();  // the company's owner: everything comes
    const auto boxKeys = [&](const char* box) {
        std::vector<std::string> keys;
        for (const auto& k : cache_->store().box(box).keys()) keys.push_back(k.text);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    ASSERT_EQ(boxKeys(LocalStorageService::kSuppliersBox), (std::vector<std::string>{"sup1"}));
    ASSERT_EQ(idsOf(cache_->getAllReceipts()), (std::vector<std::string>{"R1"}));
    ASSERT_TRUE(cache_->getLastVersion(SyncService::syncMetaKey("receipts", "B1")));

    // The storekeeper reads neither receipts nor suppliers.
    session_.setCurrentUser(makeUser("k1", "B1", UserRole::storekeeper, "Hari"));
    sync_->keepOnlyWhatSessionReads();
    EXPECT_TRUE(boxKeys(LocalStorageService::kSuppliersBox).empty());
    EXPECT_TRUE(cache_->getAllReceipts().empty());
    EXPECT_FALSE(cache_->getLastVersion(SyncService::syncMetaKey("receipts", "B1")));
    EXPECT_EQ(sortedIdsOf(cache_->getAllSales()),
              (std::vector<std::string>{"by-s1", "by-s2", "office-to-his", "waiting"}));
    EXPECT_EQ(cache_->getAllProducts().size(), 1u);

    // Salesman s1: his own records and his customers', nobody else's.
    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "Ram"));
    sync_->keepOnlyWhatSessionReads();
    EXPECT_EQ(sortedIdsOf(cache_->getAllSales()), (std::vector<std::string>{"by-s1", "office-to-his", "waiting"}));
    EXPECT_EQ(idsOf(cache_->getAllCustomers()), (std::vector<std::string>{"c-s1"}));
    EXPECT_EQ(cache_->getAllProducts().size(), 1u);

    // Another business's owner: nothing of B1's stays.
    session_.setCurrentUser(makeUser("o2", "B2"));
    sync_->keepOnlyWhatSessionReads();
    EXPECT_EQ(idsOf(cache_->getAllSales()), (std::vector<std::string>{"waiting"}));
    EXPECT_TRUE(cache_->getAllProducts().empty());
    EXPECT_TRUE(cache_->getAllCustomers().empty());
}

// Stands between the synchroniser and the database: notes every sale and
// receipt any read hands out, can refuse reads of the trips, and lets a
// writer in right after a chosen query is answered.
class WatchedReads final : public DocumentDatabase {
public:
    explicit WatchedReads(DocumentDatabase& inner) : inner_(inner) {}
    std::set<std::string> handedOut;  // "sales/<id>", "receipts/<id>"
    bool tripsFail = false;
    std::function<bool(const Query&)> after;  // true: the writer goes in now
    std::function<void()> writer;

    DocumentSnapshot getDocument(const DocumentRef& doc) override {
        DocumentSnapshot d = inner_.getDocument(doc);
        if (d.exists()) note(doc.collectionPath(), d.id());
        return d;
    }
    QuerySnapshot runQuery(const Query& query) override {
        if (tripsFail && query.collectionPath() == "trips")
            throw DatabaseError(DatabaseError::Code::Unavailable, "trips unreadable");
        QuerySnapshot answer = inner_.runQuery(query);
        for (const auto& d : answer.docs()) note(query.collectionPath(), d.id());
        if (writer && after && after(query)) {
            auto once = std::move(writer);
            writer = nullptr;
            once();
        }
        return answer;
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    void note(const std::string& collection, const std::string& id) {
        if (collection == "sales" || collection == "receipts") handedOut.insert(collection + "/" + id);
    }
    DocumentDatabase& inner_;
};

class SalesmanShareTest : public SyncServiceTest {
protected:
    void putSale(const std::string& id, const std::string& salesman, const DateTime& date, PaymentStatus status,
                 std::optional<std::string> tripId = std::nullopt) {
        SalesModel s = sale(id, {line("p1", 10)}, "salesman", status == PaymentStatus::paid ? 1000 : 0);
        s.businessId = "B1";
        s.salesmanId = salesman;
        s.saleDate = s.createdAt = s.updatedAt = date;
        s.paymentStatus = status;
        s.tripId = std::move(tripId);
        put("sales", id, s.toJson());
    }
    void putReceipt(const std::string& id, const std::string& salesman, const DateTime& date) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.salesmanId = salesman;
        r.customerId = "c1";
        r.amount = 100;
        r.receiptDate = r.createdAt = date;
        put("receipts", id, r.toJson());
    }
    void putCustomerOf(const std::string& id, const std::string& salesman) {
        CustomerModel c;
        c.id = id;
        c.businessId = "B1";
        c.name = "Customer " + id;
        c.createdBySalesmanId = salesman;
        put("customers", id, c.toJson());
    }
    void setStatus(const std::string& saleId, PaymentStatus status) {
        Json j = stored("sales", saleId);
        j["paymentStatus"] = std::string(enumName(status));
        put("sales", saleId, j);
    }
    // Salesman s1's records and s2's; s1's trip, begun long ago, names one
    // old sale and lists another, and lists one old receipt.
    void putFirm() {
        const DateTime recent = DateTime::local(2025, 3, 1);
        const DateTime old = DateTime::local(2024, 10, 1);
        putSale("recent-paid", "s1", recent, PaymentStatus::paid);
        putSale("old-paid", "s1", old, PaymentStatus::paid);
        putSale("old-credit", "s1", old, PaymentStatus::credit);
        putSale("old-partial", "s1", old, PaymentStatus::partial);
        putSale("old-trip-named", "s1", old, PaymentStatus::paid, "t1");
        putSale("old-trip-listed", "s1", old, PaymentStatus::paid);
        putSale("s2-recent", "s2", recent, PaymentStatus::credit);
        putSale("s2-old-credit", "s2", old, PaymentStatus::credit);
        putReceipt("r-recent", "s1", recent);
        putReceipt("r-old", "s1", old);
        putReceipt("r-old-listed", "s1", old);
        putReceipt("r-s2", "s2", recent);
        putCustomerOf("c-s1", "s1");
        putCustomerOf("c-s2", "s2");
        TripModel trip;
        trip.id = "t1";
        trip.businessId = "B1";
        trip.salesmanId = "s1";
        trip.status = TripStatus::active;
        trip.startTime = old;
        trip.saleIds = {"old-trip-listed"};
        trip.receiptIds = {"r-old-listed"};
        put("trips", "t1", trip.toJson());
    }
    std::vector<std::string> salesHeld() { return sortedIdsOf(cache_->getAllSales()); }
    std::vector<std::string> receiptsHeld() { return sortedIdsOf(cache_->getAllReceipts()); }
    std::vector<std::string> customersHeld() { return sortedIdsOf(cache_->getAllCustomers()); }

    const std::vector<std::string> share_{"old-credit", "old-partial", "old-trip-listed", "old-trip-named",
                                          "recent-paid"};
};

// The first pull reads nothing but his share, each part by its own query;
// every later change of his arrives, whether it joins the share or leaves
// it, and another salesman's changes are never read.
TEST_F(SalesmanShareTest, FirstPullReadsOnlyHisShareAndLaterChangesKeepItTrue) {
    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "Ram"));
    putFirm();
    WatchedReads db(*db_);
    FirestoreService cloud(db, session_);
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    options.pageSize = 2;  // every part takes several pages
    // Without his trip its old records could not be asked for: that pull
    // waits for a synchronisation that reads it.
    db.tripsFail = true;
    SyncService sync(*cache_, cloud, nullptr, options);
    sync.waitForBackgroundRuns();
    EXPECT_TRUE(salesHeld().empty());
    EXPECT_FALSE(cache_->getLastVersion(SyncService::ownShareKey("sales", "B1", "s1")));
    db.tripsFail = false;

    // While the first pull reads his credit sales, one of them is paid off
    // and a new sale on his trip comes in (read by the same pull).
    db.after = [](const Query& q) {
        for (const auto& f : q.filters())
            if (f.field == "paymentStatus") return true;
        return false;
    };
    db.writer = [&] {
        setStatus("old-credit", PaymentStatus::paid);
        putSale("new-on-trip", "s1", DateTime::local(2025, 3, 5), PaymentStatus::credit, "t1");
    };
    db.handedOut.clear();
    ASSERT_TRUE(sync.syncAll());
    std::vector<std::string> held = share_;
    held.insert(held.begin(), "new-on-trip");
    EXPECT_EQ(salesHeld(), held);
    EXPECT_EQ(receiptsHeld(), (std::vector<std::string>{"r-old-listed", "r-recent"}));
    EXPECT_EQ(customersHeld(), (std::vector<std::string>{"c-s1"}));
    EXPECT_EQ(db.handedOut, (std::set<std::string>{"sales/new-on-trip", "sales/old-credit", "sales/old-partial",
                                                   "sales/old-trip-listed", "sales/old-trip-named",
                                                   "sales/recent-paid", "receipts/r-old-listed",
                                                   "receipts/r-recent"}));

    // Later: an old paid sale is edited back to credit, a receipt pays the
    // partial one off, a new receipt is taken; s2's records change too.
    setStatus("old-paid", PaymentStatus::credit);
    setStatus("old-partial", PaymentStatus::paid);
    putReceipt("r-new", "s1", DateTime::local(2025, 3, 5));
    setStatus("s2-old-credit", PaymentStatus::paid);
    putReceipt("r-s2-new", "s2", DateTime::local(2025, 3, 5));
    db.handedOut.clear();
    ASSERT_TRUE(sync.syncAll());
    EXPECT_EQ(salesHeld(), (std::vector<std::string>{"new-on-trip", "old-paid", "old-trip-listed", "old-trip-named",
                                                     "recent-paid"}));
    EXPECT_EQ(receiptsHeld(), (std::vector<std::string>{"r-new", "r-old-listed", "r-recent"}));
    for (const auto& read : db.handedOut) EXPECT_EQ(read.find("s2"), std::string::npos) << read;

    // Nothing changed: nothing is read.
    db.handedOut.clear();
    ASSERT_TRUE(sync.syncAll());
    EXPECT_TRUE(db.handedOut.empty());
}

// Another salesman signing in on the device without a sign-out takes the
// box over; the first salesman's next synchronisation reads his share again.
TEST_F(SalesmanShareTest, AnotherSalesmanOnTheDeviceLeavesTheFirstHisWholeShare) {
    putFirm();
    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "Ram"));
    start();
    ASSERT_EQ(salesHeld(), share_);
    session_.setCurrentUser(makeUser("s2", "B1", UserRole::salesman, "Hari"));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(salesHeld(), (std::vector<std::string>{"s2-old-credit", "s2-recent"}));
    EXPECT_EQ(customersHeld(), (std::vector<std::string>{"c-s2"}));
    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "Ram"));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(salesHeld(), share_);
    EXPECT_EQ(receiptsHeld(), (std::vector<std::string>{"r-old-listed", "r-recent"}));
    EXPECT_EQ(customersHeld(), (std::vector<std::string>{"c-s1"}));
    // The owner then reads the whole business's customers again.
    session_.setCurrentUser(makeUser("owner1", "B1"));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(customersHeld(), (std::vector<std::string>{"c-s1", "c-s2"}));
}

// The office's pages read the database: its device keeps the business's
// sales and receipts of the recent days only, never pulls older ones (open
// or not), drops what ages past them, and keeps what waits to be pushed.
TEST_F(SyncServiceTest, OfficeKeepsOnlyTheRecentDays) {
    session_.setCurrentUser(makeUser("a1", "B1", UserRole::accountant, "Gita"));
    const auto putSale = [&](const std::string& id, const DateTime& date, double cash) {
        SalesModel s = sale(id, {line("p1", 10)}, "salesman", cash);
        s.businessId = "B1";
        s.saleDate = s.createdAt = s.updatedAt = date;
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : PaymentStatus::credit;
        put("sales", id, s.toJson());
    };
    putSale("recent", DateTime::local(2025, 3, 1), 1000);
    putSale("recent-open", DateTime::local(2025, 2, 1), 0);
    putSale("old-paid", DateTime::local(2024, 10, 1), 1000);
    putSale("old-open", DateTime::local(2024, 10, 2), 0);
    for (const auto& [id, date] : {std::pair{"r-recent", DateTime::local(2025, 3, 2)},
                                   std::pair{"r-old", DateTime::local(2024, 10, 3)}}) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.customerId = "c1";
        r.amount = 100;
        r.receiptDate = r.createdAt = date;
        put("receipts", id, r.toJson());
    }
    SalesModel pulledLongAgo = creditSale("pulled-long-ago");
    pulledLongAgo.saleDate = DateTime::local(2024, 9, 1);
    pulledLongAgo.isSynced = true;
    cache_->saveSale(pulledLongAgo);
    SalesModel waiting = creditSale("waiting-old");
    waiting.saleDate = DateTime::local(2024, 9, 2);
    waiting.businessId = "B2";  // pending for its own business
    cache_->saveSale(waiting);

    start();
    EXPECT_EQ(sortedIdsOf(cache_->getAllSales()), (std::vector<std::string>{"recent", "recent-open", "waiting-old"}));
    EXPECT_EQ(idsOf(cache_->getAllReceipts()), (std::vector<std::string>{"r-recent"}));
    EXPECT_EQ(sync_->syncProgress(), 0);  // counts only while a run goes

    // Weeks later the sale of 1 February has aged out; a change to an old
    // sale is not brought.
    Json old = db_->collection("sales").doc("old-open").get().data();
    old["notes"] = "changed";
    put("sales", "old-open", old);
    setNow(DateTime::local(2025, 4, 10, 12, 0));
    ASSERT_TRUE(sync_->syncAll());
    EXPECT_EQ(sortedIdsOf(cache_->getAllSales()), (std::vector<std::string>{"recent", "waiting-old"}));
}

}  // namespace
}  // namespace tallyvo::testing

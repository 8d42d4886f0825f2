// The day trip store: starting one trip at a time, recording sales and
// receipts once each, and the closing totals.

#include <gtest/gtest.h>

#include <thread>

#include "services/firestore_service.h"
#include "services/service_error.h"
#include "services/trip_service.h"
#include "store_test_support.h"
#include "support/query_gate.h"

namespace tallyvo::testing {
namespace {

// Drives the trip service against a test database and compares the trip it holds in memory, the
// stored trip document and the number of change notices. Starting, adding and closing go through
// the service, while sales, receipts and the trip's id lists are written straight into the
// database, because adding an id changes the held trip alone. A trip must therefore be started
// before records are posted on it. Some cases build a second service over the same database to
// play a device that has loaded nothing yet. The pinned clock lets start and end times be compared
// exactly.
SalesModel sale(std::string id, double total, double cash, double credit, std::string customer) {
    SalesModel s;
    s.id = std::move(id);
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = credit;
    s.customerId = std::move(customer);
    s.saleDate = DateTime::local(2025, 3, 5, 10);
    return s;
}

// The mode matters at closing: of 200 in cash and 300 by cheque, just the 200 counts as cash
// collected.
ReceiptModel receipt(std::string id, double amount, std::string mode) {
    ReceiptModel r;
    r.id = std::move(id);
    r.amount = amount;
    r.paymentMode = std::move(mode);
    r.receiptDate = DateTime::local(2025, 3, 5, 11);
    return r;
}

class TripServiceTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        setBusiness("B1");
        trips_ = std::make_unique<TripService>(*fs_, *cache_);
        count_ = std::make_unique<NotifyCount<TripService>>(*trips_);
    }
    // The sales and receipts as their postings leave them: stored, and
    // listed on the trip they name.
    void postOnTrip(const std::string& tripId, const std::vector<SalesModel>& sales,
                    const std::vector<ReceiptModel>& receipts, const std::vector<std::string>& missing = {}) {
        Json saleIds = Json::array(), receiptIds = Json::array();
        for (SalesModel s : sales) {
            s.businessId = "B1";
            s.salesmanId = "s1";
            put("sales", s.id, s.toJson());
            saleIds.push_back(s.id);
        }
        // These ids get no document, so a closing that reads the list meets a sale it cannot find.
        for (const auto& id : missing) saleIds.push_back(id);
        for (ReceiptModel r : receipts) {
            r.businessId = "B1";
            r.salesmanId = "s1";
            put("receipts", r.id, r.toJson());
            receiptIds.push_back(r.id);
        }
        db_->collection("trips").doc(tripId).update(Json{{"saleIds", saleIds}, {"receiptIds", receiptIds}});
    }
    TripModel storedTrip(const std::string& id) {
        Json m = stored("trips", id);
        return TripModel::fromJson(m);
    }

    // Built with the fixture, before SetUp runs, so the service sees this time from its first
    // call. A test that needs a later time pins another one over it.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 7, 0)};
    std::unique_ptr<TripService> trips_;
    // Declared after trips_ and so destroyed before it, while the service it was built on still
    // exists. Its take() returns the notices since the last take and starts again from zero.
    std::unique_ptr<NotifyCount<TripService>> count_;
};

TEST_F(TripServiceTest, StartHoldsAndStoresANewTrip) {
    const TripModel t = trips_->startTrip("s1", "Hari");
    EXPECT_EQ(count_->take(), 2);
    EXPECT_FALSE(trips_->isLoading());
    ASSERT_TRUE(trips_->activeTrip());
    EXPECT_EQ(trips_->activeTrip()->id, t.id);
    EXPECT_EQ(t.businessId, "B1");
    EXPECT_EQ(t.status, TripStatus::active);
    EXPECT_EQ(t.startTime, DateTime::local(2025, 3, 5, 7, 0));
    const TripModel s = storedTrip(t.id);
    EXPECT_EQ(s.salesmanName, "Hari");
    EXPECT_EQ(s.businessId, "B1");
    EXPECT_TRUE(s.saleIds.empty());
}

TEST_F(TripServiceTest, SecondStartIsRefusedWhetherTheTripIsHeldOrOnlyStored) {
    const TripModel first = trips_->startTrip("s1", "Hari");
    // Clears the notices of the first start, so that the count below belongs to the refused one.
    count_->take();
    try {
        trips_->startTrip("s1", "Hari");
        ADD_FAILURE() << "second trip started";
    } catch (const ServiceError& e) {
        EXPECT_STREQ(e.what(), "You already have an active trip. Close it first.");
    }
    // A refused start sends two notices, just as a successful one does, and leaves the held trip
    // in place.
    EXPECT_EQ(count_->take(), 2);
    EXPECT_EQ(trips_->activeTrip()->id, first.id);

    // Another device (a fresh store) has not loaded the trip yet.
    TripService other(*fs_, *cache_);
    // This service holds no trip, so the refusal has to come from what is stored. The refused
    // start also leaves it holding the stored trip, and the single document shows that nothing was
    // written.
    EXPECT_THROW(other.startTrip("s1", "Hari"), ServiceError);
    ASSERT_TRUE(other.activeTrip());
    EXPECT_EQ(other.activeTrip()->id, first.id);
    EXPECT_EQ(db_->collection("trips").get().size(), 1u);
    // Another salesman starts his own.
    TripService third(*fs_, *cache_);
    // The limit is per salesman: s2 gets a trip with its own id while the trip of s1 is still
    // active.
    EXPECT_NE(third.startTrip("s2", "Gita").id, first.id);
}

TEST_F(TripServiceTest, LoadFindsTheActiveTripAndKeepsItOnFailure) {
    const TripModel t = trips_->startTrip("s1", "Hari");
    TripService fresh(*fs_, *cache_);
    NotifyCount<TripService> n(fresh);
    EXPECT_TRUE(fresh.loadActiveTrip("s1"));
    ASSERT_TRUE(fresh.activeTrip());
    EXPECT_EQ(fresh.activeTrip()->id, t.id);
    EXPECT_EQ(n.take(), 1);
    db_->setUnavailable(true);
    // A failed read returns false, keeps the trip held before and sends no notice. Clearing it
    // here would make a lost connection look like a closed trip.
    EXPECT_FALSE(fresh.loadActiveTrip("s1"));
    EXPECT_TRUE(fresh.activeTrip());
    EXPECT_EQ(n.take(), 0);
    db_->setUnavailable(false);
    // This read succeeds and finds nothing, which does clear the held trip and sends one notice.
    fresh.loadActiveTrip("nobody");
    EXPECT_FALSE(fresh.activeTrip());
    EXPECT_EQ(n.take(), 1);
}

TEST_F(TripServiceTest, TheTripIsHisAloneAndForgottenAtSignOut) {
    const TripModel t = trips_->startTrip("s1", "Hari");
    count_->take();
    // activeTripOf gives the held trip only when the id asked for is its salesman's, whereas
    // activeTrip gives it without asking.
    ASSERT_TRUE(trips_->activeTripOf("s1"));
    EXPECT_EQ(trips_->activeTripOf("s1")->id, t.id);
    // Another user of the program (the accountant), or nobody.
    EXPECT_FALSE(trips_->activeTripOf("a1"));
    EXPECT_FALSE(trips_->activeTripOf(""));

    trips_->forgetTrip();
    EXPECT_EQ(count_->take(), 1);
    EXPECT_FALSE(trips_->activeTrip());
    EXPECT_FALSE(trips_->isLoading());
    trips_->addReceiptToTrip("r1");  // nothing held: nothing added
    EXPECT_TRUE(storedTrip(t.id).receiptIds.empty());
    // He signs in again: his home finds the trip where he left it.
    EXPECT_TRUE(trips_->loadActiveTrip("s1"));
    EXPECT_EQ(trips_->activeTripOf("s1")->id, t.id);

    // A load for him still on its way when he signs out holds nothing after.
    test::QueryGate gate(*db_);
    FirestoreService slow(gate, session_);
    TripService held(slow, *cache_);
    // The gate is closed before the thread starts, so the load's query cannot slip through.
    // Waiting for that query before forgetTrip matters too: if the trip were forgotten before the
    // load began, the load could rightly hold it afterwards.
    gate.close("trips", "salesmanId", "s1");
    // The lambda uses held by reference, and destroying a joinable std::thread ends the program,
    // so no assertion that can return belongs between here and the join. The join also makes it
    // sound to read held afterwards.
    std::thread load([&] { held.loadActiveTrip("s1"); });
    gate.waitForAQuery();
    held.forgetTrip();
    gate.open();
    load.join();
    EXPECT_FALSE(held.activeTrip());
}

TEST_F(TripServiceTest, SalesAndReceiptsAreAddedOnce) {
    trips_->addSaleToTrip("x");  // no trip: nothing, no notice
    EXPECT_EQ(count_->take(), 0);
    const TripModel t = trips_->startTrip("s1", "Hari");
    count_->take();
    // The held trip lists them at once, also with the database away; the
    // stored trip takes each when its posting lands.
    db_->setUnavailable(true);
    trips_->addSaleToTrip("sale1");
    trips_->addSaleToTrip("sale2");
    trips_->addSaleToTrip("sale1");  // saved again: not counted twice
    trips_->addReceiptToTrip("r1");
    db_->setUnavailable(false);
    // Four calls give four notices: the repeated sale1 leaves the list as it was but is still
    // announced.
    EXPECT_EQ(count_->take(), 4);
    EXPECT_EQ(trips_->activeTrip()->saleIds, (std::vector<std::string>{"sale1", "sale2"}));
    EXPECT_EQ(trips_->activeTrip()->receiptIds, (std::vector<std::string>{"r1"}));
    EXPECT_TRUE(storedTrip(t.id).saleIds.empty());
    EXPECT_TRUE(storedTrip(t.id).receiptIds.empty());
}

// The expected figures are worked from two stored sales, a cash and a cheque receipt, one expense
// and two damages. The sale id without a document adds nothing and does not stop the closing.
TEST_F(TripServiceTest, ClosingTotalsTheDayFromTheStoredRecords) {
    // Damaged goods come out of the van.
    put("products", "p1", {{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"salesPrice", 40.0}, {"vanStock", 10}});
    put("products", "p2", {{"id", "p2"}, {"businessId", "B1"}, {"name", "Salt"}, {"salesPrice", 25.0}, {"vanStock", 10}});
    // His van holds them: damages are bounded by his own van.
    VanTransactionModel load;
    load.id = "load1";
    load.businessId = "B1";
    load.type = VanTransactionType::loading;
    load.salesmanId = "s1";
    load.transactionDate = load.createdAt = DateTime::local(2025, 3, 1, 7, 0);
    load.items = {{"p1", "Rice", "", 10}, {"p2", "Salt", "", 10}};
    put("van_transactions", "load1", load.toJson());
    const TripModel t = trips_->startTrip("s1", "Hari");
    postOnTrip(t.id, {sale("sale1", 1000, 600, 400, "c1"), sale("sale2", 500, 500, 0, "c1")},
               {receipt("r1", 200, "cash"), receipt("r2", 300, "cheque")}, {"missing"});
    // The device's copies say otherwise: the stored records count.
    cache_->saveSale(sale("sale1", 9000, 9000, 0, "c9"));
    for (const char* id : {"sale1", "sale2", "missing"}) trips_->addSaleToTrip(id);
    for (const char* id : {"r1", "r2"}) trips_->addReceiptToTrip(id);
    count_->take();

    TripExpense fuel;
    fuel.id = "e1";
    fuel.category = "fuel";
    fuel.amount = 150;
    // The 1 given here as the price gives way to the product's 40, so this damage is worth 3 x 40
    // = 120.
    TripDamage d1{"p1", "Rice", 3, 1, "torn", std::nullopt};  // valued at the product's price
    TripDamage d2{"p2", "Salt", 2, 25, "wet", std::nullopt};
    const DateTime end = DateTime::local(2025, 3, 5, 18, 30);
    // Pinned after the start, so the end time differs from the 07:00 start and cannot match by
    // accident.
    clock::ScopedNow later(end);
    trips_->closeTrip({d1, d2}, {fuel}, std::string("short"), 1000);
    EXPECT_EQ(count_->take(), 2);
    EXPECT_FALSE(trips_->activeTrip());
    EXPECT_FALSE(trips_->isLoading());

    const TripModel c = storedTrip(t.id);
    EXPECT_EQ(c.status, TripStatus::completed);
    EXPECT_EQ(c.endTime, end);
    EXPECT_DOUBLE_EQ(c.totalSales, 1500);
    // Cash from the sales plus the cash receipt: 600 + 500 + 200 = 1300. The cheque for 300 stays
    // out.
    EXPECT_DOUBLE_EQ(c.totalCashCollected, 1300);
    EXPECT_DOUBLE_EQ(c.totalCreditGiven, 400);
    EXPECT_DOUBLE_EQ(c.totalExpenses, 150);
    // Collected cash less expenses less the deposit: 1300 - 150 - 1000 = 150.
    EXPECT_DOUBLE_EQ(c.cashShortage, 150);
    // 3 x 40 for the rice and 2 x 25 for the salt.
    EXPECT_DOUBLE_EQ(c.totalDamageValue, 170);  // damages leave the shortage alone
    // Both sales name c1, so customers are counted once however many sales they have.
    EXPECT_EQ(c.customerCount, 1);
    EXPECT_DOUBLE_EQ(c.actualCashDeposited, 1000);
    EXPECT_EQ(c.shortageNote, "short");
    EXPECT_EQ(c.damages.size(), 2u);
}

TEST_F(TripServiceTest, ExcessCashGivesANegativeShortage) {
    const TripModel t = trips_->startTrip("s1", "Hari");
    postOnTrip(t.id, {sale("sale1", 1000, 1000, 0, "c1")}, {});
    trips_->addSaleToTrip("sale1");
    trips_->closeTrip({}, {}, std::nullopt, 1200);
    // 1000 collected, no expenses and 1200 deposited give 1000 - 0 - 1200 = -200. The sign is
    // kept, not cut off at zero.
    EXPECT_DOUBLE_EQ(storedTrip(t.id).cashShortage, -200);
}

TEST_F(TripServiceTest, ClosingWithoutATripOrWithAFailedWrite) {
    try {
        trips_->closeTrip({}, {}, std::nullopt, 0);
        ADD_FAILURE() << "closed nothing";
    } catch (const ServiceError& e) {
        EXPECT_STREQ(e.what(), "No active trip to close.");
    }
    // Closing without a trip throws before any notice is sent, unlike the failed write below,
    // which sends two.
    EXPECT_EQ(count_->take(), 0);

    const TripModel t = trips_->startTrip("s1", "Hari");
    count_->take();
    db_->setUnavailable(true);
    EXPECT_THROW(trips_->closeTrip({}, {}, std::nullopt, 0), DatabaseError);
    EXPECT_EQ(count_->take(), 2);
    ASSERT_TRUE(trips_->activeTrip());  // the closed copy, for a retry
    EXPECT_EQ(trips_->activeTrip()->status, TripStatus::completed);
    db_->setUnavailable(false);
    EXPECT_EQ(storedTrip(t.id).status, TripStatus::active);
    // The held copy is already marked completed, yet closing it again must go through, or the
    // stored trip would stay active.
    trips_->closeTrip({}, {}, std::nullopt, 0);
    EXPECT_EQ(storedTrip(t.id).status, TripStatus::completed);
}

}  // namespace
}  // namespace tallyvo::testing

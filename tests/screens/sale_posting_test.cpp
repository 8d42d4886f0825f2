// The sale save against the real posting: a new sale changes the
// customer's balance and the stock exactly once, whether its cloud write
// finished in time, landed late, or was pushed later by the synchroniser.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "screens/sales/sale_saver.h"
#include "screens/sales/services_sales_backend.h"
#include "services/commission_service.h"
#include "services/local_storage_service.h"
#include "services/posting_test_support.h"

namespace tallyvo {
namespace {

// Holds the cloud write back, as a slow connection would; or fails the
// device's store, as a full disk does.
class SlowBackend final : public SalesEntryBackend {
public:
    // Wraps a working backend. Calls pass straight through, except that createSale waits first and
    // the two device writes can be made to fail.
    SlowBackend(std::shared_ptr<SalesEntryBackend> inner, std::chrono::milliseconds delay)
        : inner_(std::move(inner)), delay_(delay) {}
    std::optional<UserModel> currentUser() override { return inner_->currentUser(); }
    std::vector<ProductModel> loadProducts() override { return inner_->loadProducts(); }
    std::vector<CustomerModel> customers(const std::optional<std::string>& s) override { return inner_->customers(s); }
    void cacheCustomers(const std::vector<CustomerModel>& c) override { inner_->cacheCustomers(c); }
    std::vector<CustomerModel> cachedCustomers() override { return inner_->cachedCustomers(); }
    std::vector<UserModel> activeSalesmen() override { return inner_->activeSalesmen(); }
    std::optional<double> customerBalance(const std::string& id) override { return inner_->customerBalance(id); }
    std::map<std::string, std::int64_t> vanStock(const std::string& id) override { return inner_->vanStock(id); }
    std::optional<CommissionModel> calculateCommission(const SalesModel& s,
                                                       const std::vector<ProductModel>& p) override {
        return inner_->calculateCommission(s, p);
    }
    std::string nextInvoiceNumber() override { return inner_->nextInvoiceNumber(); }
    // Throws before the inner call, so nothing reaches the device.
    void saveLocal(const SalesModel& s) override {
        if (diskFull) throw std::runtime_error("Cannot write sales.hive: No space left on device");
        inner_->saveLocal(s);
    }
    // This step follows the posting, so a failure here leaves a sale that is in the books but
    // still unsynchronised on the device.
    void markSynced(const std::string& id) override {
        if (diskFullAfterSave) throw std::runtime_error("Cannot write sales.hive: No space left on device");
        inner_->markSynced(id);
    }
    bool diskFull = false;
    bool diskFullAfterSave = false;
    std::optional<std::string> activeTripId() override { return inner_->activeTripId(); }
    void addSaleToTrip(const std::string& id) override { inner_->addSaleToTrip(id); }
    bool isOnline() override { return inner_->isOnline(); }
    // The delay comes before the real write, so nothing is posted until it has passed. The flag is
    // set last, so seeing it true means the write has completed.
    void createSale(const SalesModel& s, const std::optional<CommissionModel>& c) override {
        std::this_thread::sleep_for(delay_);
        inner_->createSale(s, c);
        finished = true;
    }
    // Atomic because the test polls it while the write may still be running on another thread.
    std::atomic<bool> finished{false};
    void updateSale(const SalesModel& s) override { inner_->updateSale(s); }

private:
    // Shared, so a write that outlasts the call to saveSale still has its backend.
    std::shared_ptr<SalesEntryBackend> inner_;
    std::chrono::milliseconds delay_;
};

class SalePostingTest : public testing::PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        ASSERT_TRUE(deviceDir_.isValid());
        local_ = std::make_unique<LocalStorageService>(deviceDir_.path().toStdString());
        local_->init();
        commissions_ = std::make_unique<CommissionService>(*fs_);
        // The van starts with 20 pieces of p1, so the sale of 10 below should leave 10; taking it
        // off twice would leave 0.
        putProduct("p1", 50, 20, 100, 60);
        putBatch("b1", "p1", "2025-01-01T00:00:00.000", 50, 60);
        putCustomer("c1", 100);
        putVanLoad("s1", "p1", 20);
        // The signed-in salesman has the same id as the van load above, so his sales draw on that
        // stock.
        session_.setCurrentUser(testing::makeUser("s1", "B1", UserRole::salesman, "Ram"));
    }

    // Online and offline backends share the same books and device store and differ only in what
    // isOnline reports. The flag is captured by value because the function outlives this call.
    std::shared_ptr<SalesEntryBackend> backend(bool online) {
        SalesBackendServices s;
        s.firestore = fs_.get();
        s.local = local_.get();
        s.commissions = commissions_.get();
        s.session = &session_;
        s.isOnline = [online] { return online; };
        return std::make_shared<ServicesSalesBackend>(s);
    }

    // 10 x 100 = 1,000 with 400 paid leaves 600 on credit, so a balance of 100 becomes 700 if the
    // sale counts once and 1,300 if twice. The customer and products are read anew on each call.
    SaleSaveRequest request() {
        SaleSaveRequest r;
        r.customer = fs_->getCustomerById("c1").value();
        r.products = fs_->getProducts();
        r.lines = {line("p1", 10, 100)};
        r.cash = 400;  // Rs.600 on credit
        return r;
    }

    // What the synchroniser does with the device's unsynchronised sales.
    void push() {
        for (const SalesModel& s : local_->getUnsyncedSales()) {
            // The sale goes up under the id it was saved with, which is how a sale already in the
            // books can be recognised and not counted again.
            fs_->createSale(s);
            local_->markSaleAsSynced(s.id);
        }
    }

    // The helpers read the stored documents directly, so the checks see what was posted and not
    // what a result object claims.
    double balance() { return stored("customers", "c1")["outstandingBalance"]; }
    std::int64_t van() { return stored("products", "p1")["vanStock"]; }
    std::size_t commissionCount() { return db_->collection("commissions").get().docs().size(); }

    QTemporaryDir deviceDir_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<CommissionService> commissions_;
};

TEST_F(SalePostingTest, OnlineSaleRaisesTheBalanceOnceAndIsMarkedSynced) {
    const SaleSaveResult r = saveSale(backend(true), request());
    ASSERT_EQ(r.kind, SaleSaveResult::Kind::saved) << r.error;
    EXPECT_EQ(r.record.invoiceNumber, "INV-0001");
    EXPECT_DOUBLE_EQ(balance(), 700);
    EXPECT_EQ(van(), 10);
    EXPECT_TRUE(local_->getUnsyncedSales().empty());
    // Whether a commission arises depends on the calculation, so the stored count is compared with
    // what the saved record says.
    EXPECT_EQ(commissionCount(), r.record.commissionCalculated ? 1u : 0u);
    push();  // nothing left to push
    EXPECT_DOUBLE_EQ(balance(), 700);
}

TEST_F(SalePostingTest, LateWriteFollowedByThePushCountsOnce) {
    // The write takes at least 400 ms and the save waits 50, so the save gives up first and keeps
    // the sale on the device as unsynchronised.
    auto slow = std::make_shared<SlowBackend>(backend(true), std::chrono::milliseconds(400));
    const SaleSaveResult r = saveSale(slow, request(), std::chrono::milliseconds(50));
    ASSERT_EQ(r.kind, SaleSaveResult::Kind::savedLocally);
    ASSERT_EQ(local_->getUnsyncedSales().size(), 1u);
    // Polls for up to 200 x 20 ms, about four seconds. The push must come after the late write;
    // otherwise the sale would be posted just once and the test would not cover the repeat.
    for (int i = 0; i < 200 && !slow->finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(slow->finished);
    ASSERT_FALSE(stored("sales", r.record.id).is_null());  // the write landed after the wait
    push();
    EXPECT_TRUE(local_->getUnsyncedSales().empty());
    EXPECT_DOUBLE_EQ(balance(), 700);
    EXPECT_EQ(van(), 10);
    EXPECT_LE(commissionCount(), 1u);
}

// A full disk is reported, never "saved" in silence: no device copy means
// no sale at all; a posted sale whose device copy cannot be marked says so
// with its completion, and the push later only marks it.
TEST_F(SalePostingTest, AFullDiskIsReported) {
    auto full = std::make_shared<SlowBackend>(backend(true), std::chrono::milliseconds(0));
    full->diskFull = true;
    const SaleSaveResult none = saveSale(full, request());
    EXPECT_EQ(none.kind, SaleSaveResult::Kind::failed);
    EXPECT_NE(none.error.find("No space left on device"), std::string::npos);
    // The device copy is written before the cloud, so when it fails the books stay untouched,
    // including the balance of 100.
    EXPECT_EQ(db_->collection("sales").get().size(), 0u);
    EXPECT_DOUBLE_EQ(balance(), 100);

    full->diskFull = false;
    full->diskFullAfterSave = true;
    const SaleSaveResult posted = saveSale(full, request());
    // The outcome is still a saved sale, since the books have it; the device's trouble goes into
    // the warning and not the error.
    ASSERT_EQ(posted.kind, SaleSaveResult::Kind::saved) << posted.error;
    EXPECT_NE(posted.warning.find("this device could not record it"), std::string::npos) << posted.warning;
    EXPECT_NE(posted.warning.find("No space left on device"), std::string::npos);
    EXPECT_DOUBLE_EQ(balance(), 700);
    // The sale is still unsynchronised on the device, so this push sends it a second time, and the
    // balance must stay at 700.
    push();
    EXPECT_DOUBLE_EQ(balance(), 700);

    // The books out of reach: kept on the device, and the user told why.
    auto unreachable = std::make_shared<SlowBackend>(backend(true), std::chrono::milliseconds(300));
    const SaleSaveResult later = saveSale(unreachable, request(), std::chrono::milliseconds(20));
    EXPECT_EQ(later.kind, SaleSaveResult::Kind::savedLocally);
    EXPECT_NE(later.warning.find("Not in the books yet"), std::string::npos) << later.warning;
    // Lets the late write end before the fixture goes, because the backend works through plain
    // pointers to the fixture's services.
    for (int i = 0; i < 200 && !unreachable->finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(SalePostingTest, OfflineSaleIsPostedOnceByThePush) {
    const SaleSaveResult r = saveSale(backend(false), request());
    // Offline, the device copy is enough for a saved result, while the books hold no sale and the
    // balance stays at 100.
    ASSERT_EQ(r.kind, SaleSaveResult::Kind::saved);
    EXPECT_TRUE(stored("sales", r.record.id).is_null());
    EXPECT_DOUBLE_EQ(balance(), 100);
    push();
    // The first push marked the sale, so the second finds nothing to send.
    push();
    EXPECT_DOUBLE_EQ(balance(), 700);
    EXPECT_EQ(van(), 10);
}

}  // namespace
}  // namespace tallyvo

/*
 * Carries receipt entry's reads and writes to the cloud, the device store, the day trip and the
 * synchroniser. Reads of a customer's bills prefer the cloud, mix in what the device has not
 * pushed yet, and fall back to the device when the cloud is unavailable. Saving goes the other
 * way: the device copy comes first, then the trip, then the timed cloud post, and the receipt is
 * marked synchronised only after that post succeeds.
 */
#include "screens/customers/receipt_entry_backend.h"

#include <algorithm>
#include <stdexcept>

#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/receivables_book.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "services/service_log.h"
#include "services/trip_service.h"
#include "utils/customer_rules.h"
#include "utils/time_limit.h"

namespace tallyvo {

namespace {

class ServicesReceiptBackend final : public ReceiptEntryBackend {
public:
    explicit ServicesReceiptBackend(AppContext& ctx)
        : fs_(ctx.firestore), local_(ctx.localStorage), session_(ctx.session), trips_(ctx.trips), sync_(ctx.sync) {}

    // Without a session this gives the same empty result as a session with no user.
    std::optional<UserModel> currentUser() override { return session_ ? session_->currentUser() : std::nullopt; }
    std::vector<CustomerModel> cachedCustomers() override {
        // As the server last gave them, with the sales and receipts not pushed yet.
        return customer_rules::withDeviceBalances(local().getAllCustomers(), local().getUnsyncedSales(),
                                                  local().getUnsyncedReceipts());
    }
    std::vector<CustomerModel> cloudCustomers(const std::optional<std::string>& salesmanId) override {
        return cloud().getCustomers(salesmanId);
    }
    void cacheCustomers(const std::vector<CustomerModel>& customers) override { local().saveCustomers(customers); }
    std::vector<ReceiptModel> cachedReceipts() override { return local().getAllReceipts(); }
    std::vector<ReceiptModel> cloudReceipts(const ReceiptQuery& query) override { return cloud().getReceipts(query); }
    void cacheSyncedReceipts(const std::vector<ReceiptModel>& receipts) override {
        // Stored already marked, in one write: saved as the cloud holds them
        // (unsynchronised) they would wait to be pushed until each was marked.
        std::vector<ReceiptModel> synced = receipts;
        for (auto& r : synced) r.isSynced = true;
        local().saveReceipts(synced);
    }
    // Sales decide the outcome: offline, or when reading them reports Unavailable, the whole
    // account comes from the device instead. Receipts and returns are read afterwards, and a
    // failure there is logged and leaves that part with only what the device can add.
    CustomerAccount customerAccount(const std::string& customerId) override {
        CustomerAccount a;
        SalesQuery sales;
        sales.customerId = customerId;
        if (!isOnline()) return deviceAccount(customerId);
        try {
            a.sales = cloud().getSales(sales);
        } catch (const DatabaseError& e) {
            // Only an unreachable cloud justifies the device's figures; other database errors go
            // on to the caller instead of being hidden behind an older copy.
            if (e.code() != DatabaseError::Code::Unavailable) throw;
            logLine(std::string("Bills read from the device: ") + e.what());
            return deviceAccount(customerId);
        }
        // Sales saved here and not pushed yet are his bills too.
        if (local_)
            for (const auto& s : local_->getUnsyncedSales())
                if (s.customerId == customerId &&
                    std::none_of(a.sales.begin(), a.sales.end(), [&](const SalesModel& x) { return x.id == s.id; }))
                    a.sales.push_back(s);
        try {
            ReceiptQuery receipts;
            receipts.customerId = customerId;
            a.receipts = cloud().getReceipts(receipts);
        } catch (const std::exception& e) {
            logLine(std::string("Receipts of the customer not read: ") + e.what());
        }
        // Compared by id because a receipt can be in both places: if its post landed after the
        // wait ended, the cloud has it while the device still lists it as unsynchronised. A
        // receipt of 500 must lower the debt by 500, not 1000.
        if (local_)
            for (const auto& r : local_->getUnsyncedReceipts())
                if (r.customerId == customerId &&
                    std::none_of(a.receipts.begin(), a.receipts.end(), [&](const ReceiptModel& x) { return x.id == r.id; }))
                    a.receipts.push_back(r);
        try {
            a.returns = cloud().getSalesReturns(customerId);
        } catch (const std::exception& e) {
            logLine(std::string("Returns of the customer not read: ") + e.what());
        }
        return a;
    }
    // Tries the open account first and settles the full history only when that gives nothing:
    // offline, on Unavailable, or when no open account comes back. Other database errors are
    // passed on.
    std::vector<receipt_rules::UnpaidBill> unpaidBills(const CustomerModel& customer) override {
        if (isOnline()) {
            std::optional<OpenAccount> open;
            try {
                open = readOpenAccount(cloud(), customer.id);
            } catch (const DatabaseError& e) {
                if (e.code() != DatabaseError::Code::Unavailable) throw;
                logLine(std::string("Bills read from the device: ") + e.what());
            }
            if (open) {
                // Only his open sales are read; what this device has not
                // pushed yet settles on them as it will in the books.
                std::vector<SalesModel> sales;
                std::vector<ReceiptModel> receipts;
                // Without a device store both lists stay empty and the bills rest on the cloud's
                // figures alone.
                if (local_) {
                    for (auto& s : local_->getUnsyncedSales())
                        if (s.customerId == customer.id) sales.push_back(std::move(s));
                    for (auto& r : local_->getUnsyncedReceipts())
                        if (r.customerId == customer.id) receipts.push_back(std::move(r));
                }
                return receipt_rules::unpaidBillsFromOpen(open->sales, open->openingOwed, open->creditLeft,
                                                          notYetInBooks(cloud(), std::move(sales)),
                                                          notYetInBooks(cloud(), std::move(receipts)));
            }
        }
        // The base version calls customerAccount, which is overridden here and checks the
        // connection again, so this path also works offline.
        return ReceiptEntryBackend::unpaidBills(customer);
    }
    // Offline: the customer's sales and receipts as the device holds them
    // (pulled ones and those saved here); returns are not kept on the device.
    CustomerAccount deviceAccount(const std::string& customerId) {
        CustomerAccount a;
        // local() throws when there is no device store, so a missing store is reported as a
        // failure and not as a customer who owes nothing.
        for (auto& s : local().getAllSales())
            if (s.customerId == customerId) a.sales.push_back(std::move(s));
        for (auto& r : local().getAllReceipts())
            if (r.customerId == customerId) a.receipts.push_back(std::move(r));
        return a;
    }
    void saveLocal(const ReceiptModel& receipt) override { local().saveReceipt(receipt); }
    void markSynced(const std::string& receiptId) override { local().markReceiptAsSynced(receiptId); }
    // Empty when the trip service, the session, the user or an active trip is missing, so a caller
    // need not tell these apart.
    std::optional<std::string> activeTripId() override {
        if (!trips_ || !session_) return std::nullopt;
        const auto user = session_->currentUser();
        const auto trip = user ? trips_->activeTripOf(user->id) : std::nullopt;
        return trip ? std::optional<std::string>(trip->id) : std::nullopt;
    }
    void addReceiptToTrip(const std::string& receiptId) override {
        if (trips_) trips_->addReceiptToTrip(receiptId);
    }
    bool isOnline() override { return sync_ ? sync_->isOnline() : true; }
    void createReceipt(const ReceiptModel& receipt) override {
        cloud().createReceipt(receipt);
        // Reached only when the post went through, since a failed createReceipt throws past it.
        if (local_) keepServerCustomer(cloud(), *local_, receipt.customerId);
    }

private:
    // Turns a missing service into an exception. It is not a DatabaseError, so the fallbacks to
    // the device do not catch it, while saveReceipt treats it like any failed post and leaves the
    // receipt unsynchronised.
    FirestoreService& cloud() {
        if (!fs_) throw std::runtime_error("no database");
        return *fs_;
    }
    LocalStorageService& local() {
        if (!local_) throw std::runtime_error("no device store");
        return *local_;
    }
    // Borrowed from the context, not owned: the services must outlive this backend and any post
    // still running through it. Each may be null, so go through cloud() and local() or test the
    // pointer first.
    FirestoreService* fs_;
    LocalStorageService* local_;
    const Session* session_;
    TripService* trips_;
    SyncService* sync_;
};

}  // namespace

ReceiptModel saveReceipt(const std::shared_ptr<ReceiptEntryBackend>& backend, ReceiptModel receipt, std::chrono::milliseconds cloudLimit) {
    // Outside any try on purpose: if the device copy cannot be written, the error reaches the
    // caller before the trip or the cloud has been touched.
    backend->saveLocal(receipt);
    if (receipt.tripId) {
        // The receipt is kept already: a trip that cannot take it must not
        // make it look unsaved (and entered again).
        try {
            backend->addReceiptToTrip(receipt.id);
        } catch (const std::exception& e) {
            logLine(std::string("Error adding receipt to trip: ") + e.what());
        }
    }
    // Offline the receipt goes back as it came, and the copy just saved waits for the
    // synchroniser.
    if (!backend->isOnline()) return receipt;
    // The task captures its own copies of the backend pointer and the receipt, because it may
    // still be running after this function has given up waiting and returned.
    try {
        // The posting counts once per id, so a write that lands after the
        // wait ends and the synchroniser's later push cannot both lower the balance.
        runWithin([backend, receipt] { backend->createReceipt(receipt); }, cloudLimit);
        // The device is marked before the flag is set: if marking throws, the returned receipt
        // still says unsynchronised, just as the stored one does. The later push is then harmless,
        // as a receipt id is posted once.
        backend->markSynced(receipt.id);
        receipt.isSynced = true;
    } catch (const std::exception& e) {
        logLine(std::string("Online sync failed (will sync later): ") + e.what());
    }
    return receipt;
}

// Shared ownership matters here: a late post holds its own reference, so the backend lives on even
// if the screen that asked for it is closed.
std::shared_ptr<ReceiptEntryBackend> servicesReceiptBackend(AppContext& ctx) {
    return std::make_shared<ServicesReceiptBackend>(ctx);
}

}  // namespace tallyvo

#pragma once
// On-device copies of business records, so that a sale or receipt entered
// while the cloud cannot be reached is kept, and lists can be shown without
// the cloud. Records are stored as their toJson maps under their id.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/refused_record.h"
#include "models/record_json.h"
#include "models/sales_model.h"
#include "models/supplier_model.h"
#include "platform/files/box_store.h"

namespace tallyvo {

class LocalStorageService {
public:
    // Box names, in the order init opens them.
    static constexpr const char* kSalesBox = "sales";
    static constexpr const char* kProductsBox = "products";
    static constexpr const char* kCustomersBox = "customers";
    static constexpr const char* kSuppliersBox = "suppliers";
    static constexpr const char* kOrdersBox = "orders";
    static constexpr const char* kReceiptsBox = "receipts";
    static constexpr const char* kSyncQueueBox = "sync_queue";
    static constexpr const char* kPurchasesBox = "purchases";
    static constexpr const char* kExpensesBox = "expenses";
    static constexpr const char* kCommissionsBox = "commissions";
    static constexpr const char* kSyncMetaBox = "sync_meta";
    static constexpr const char* kMonthlyClosingsBox = "monthly_closings";
    static const std::vector<std::string>& boxNames();

    // An empty folder means the user's documents folder.
    explicit LocalStorageService(std::string folder = {});
    ~LocalStorageService();
    LocalStorageService(const LocalStorageService&) = delete;
    LocalStorageService& operator=(const LocalStorageService&) = delete;

    // Opens every box in order; stops at the first that fails and rethrows.
    void init();

    // Reads, in record id order. A stored record that cannot be read is
    // skipped with a log line and stays in its box.
    std::vector<SalesModel> getAllSales() const;
    std::vector<ProductModel> getAllProducts() const;
    std::vector<CustomerModel> getAllCustomers() const;
    std::vector<ReceiptModel> getAllReceipts() const;
    std::vector<CommissionModel> getAllCommissions() const;
    std::vector<SalesModel> getUnsyncedSales() const;
    std::vector<ReceiptModel> getUnsyncedReceipts() const;

    // Single saves are on disk when they return.
    void saveSale(const SalesModel& sale);
    void saveProduct(const ProductModel& product);
    void saveCustomer(const CustomerModel& customer);
    void saveReceipt(const ReceiptModel& receipt);

    // One write per record in list order, flushed to disk once at the end.
    void saveSales(const std::vector<SalesModel>& sales);
    void saveProducts(const std::vector<ProductModel>& products);
    void saveCustomers(const std::vector<CustomerModel>& customers);
    void saveSuppliers(const std::vector<SupplierModel>& suppliers);
    void saveOrders(const std::vector<OrderModel>& orders);
    void saveReceipts(const std::vector<ReceiptModel>& receipts);
    void savePurchases(const std::vector<PurchaseModel>& purchases);
    void saveExpenses(const std::vector<ExpenseModel>& expenses);

    // Nothing happens when no record is stored under the id.
    void markSaleAsSynced(const std::string& saleId);
    void markReceiptAsSynced(const std::string& receiptId);

    // Records the books refused at their push, kept in "sync_queue" under
    // the record's id until resolved. `reported`: the business's copy (and
    // the owners' notice) is written; until then each synchronisation tries.
    struct RefusedEntry {
        RefusedRecord refused{};
        bool reported = false;
    };
    std::vector<RefusedEntry> getRefusedRecords() const;
    void saveRefusedRecord(const RefusedRecord& refused, bool reported);
    void removeRefusedRecord(const std::string& id);
    // Takes a refused sale or receipt out of its box into the refused
    // records: it no longer waits to be pushed nor counts in any figure.
    void setAsideRefused(const RefusedRecord& refused);

    std::optional<DateTime> getLastSyncTime(const std::string& collection) const;
    void setLastSyncTime(const std::string& collection, const DateTime& time);
    // The next pull of the collection reads it whole.
    void forgetLastSyncTime(const std::string& collection);

    // The database's version of the last change a collection's pull took
    // (kept beside its last time, under the same key); none before the
    // first pull in change order.
    std::optional<std::int64_t> getLastVersion(const std::string& collection) const;
    // Sets the version and the time of the pull together.
    void setLastPull(const std::string& collection, std::int64_t version, const DateTime& time);

    // Drops synchronised records of a box that `drop` picks (pending ones
    // always stay); returns how many went.
    std::size_t dropSynced(const char* box, const std::function<bool(const Json& stored)>& drop);
    // Sign-out: the synchronised history the device pulled (sales, receipts,
    // suppliers, orders, purchases, expenses, commissions) goes with its pull
    // positions, so the next user starts from his own share; records still
    // waiting to be pushed stay.
    void releasePulledRecords();

    // Called after every write that may change which sales or receipts wait
    // to be pushed, on the writer's thread and outside this service's locks;
    // listeners must only read. Removing one waits for a call in flight.
    int addPendingListener(std::function<void()> listener);
    void removePendingListener(int id);

    // A salesman's van stock as last read from the cloud, so a sale can be
    // entered while the cloud cannot be reached: the sales the cloud had not
    // counted yet are those saved after `takenAt` and those then pending.
    struct VanStockSnapshot {
        std::map<std::string, std::int64_t> stock{};
        DateTime takenAt{};
        std::vector<std::string> pendingSaleIds{};
    };
    void saveVanStockSnapshot(const std::string& salesmanId, const VanStockSnapshot& snapshot);
    std::optional<VanStockSnapshot> getVanStockSnapshot(const std::string& salesmanId) const;

    // The business's commission settings as last read from the cloud (the
    // answer of getCommissionSettings, none when it had none), so a sale
    // entered offline estimates and carries the commission its posting books.
    void saveCommissionSettings(const std::optional<Json>& settings);
    // Whether settings were ever kept, and what they were.
    std::optional<std::optional<Json>> getCommissionSettings() const;

    BoxStore& store() { return *store_; }

private:
    template <class R>
    std::vector<R> readAll(const char* box) const;
    template <class R>
    void saveList(const char* box, const std::vector<R>& records);

    std::unique_ptr<BoxStore> store_;
    // Keeps a mark's read-modify-write from interleaving with a save of the
    // same sale or receipt.
    std::mutex rewriteMutex_;
    void notifyPending();
    // Recursive: a listener's own signals may lead to another save on its thread.
    std::recursive_mutex listenerMutex_;
    std::map<int, std::function<void()>> pendingListeners_;
    int nextListener_ = 0;
};

}  // namespace tallyvo

#pragma once
// The main access object for the business database: business scoping, the
// stamps every write carries, record queries and writes, the invoice counter
// and the day statistics.
//
// Calls are synchronous and may be made from several threads at once; the
// class keeps no state of its own beyond its references. The current
// business is read from the shared session at every use.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/enums.h"
#include "models/expense_model.h"
#include "models/incentive_config_model.h"
#include "models/monthly_closing.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/refused_record.h"
#include "models/record_json.h"
#include "models/route_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_batch.h"
#include "models/stock_counting_task_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/document_db.h"

namespace tallyvo {

class AuditService;
class NoticeSender;
class Session;

// Optional conditions of the list reads; a condition left empty is not sent.
struct SupplierPaymentQuery {
    std::optional<std::string> supplierId;
    std::optional<DateTime> startDate;
    std::optional<DateTime> endDate;
};
struct SalesQuery {
    std::optional<std::string> salesmanId;
    std::optional<std::string> customerId;
    std::optional<DateTime> startDate;
    std::optional<DateTime> endDate;
    // At most this many, the newest first.
    std::optional<int> limit;
};
struct OrderQuery {
    std::optional<std::string> salesmanId;
    std::optional<OrderStatus> status;
};
struct ReceiptQuery {
    std::optional<std::string> salesmanId;
    std::optional<std::string> customerId;
    std::optional<DateTime> startDate;
    std::optional<DateTime> endDate;
};
struct TripQuery {
    std::optional<std::string> salesmanId;
    std::optional<DateTime> startDate;
    // The whole calendar day of the end date is included.
    std::optional<DateTime> endDate;
};

// One step of a salesman's day, for the activity timeline.
struct SalesmanActivityEntry {
    std::string type;  // "order", "sale", "van_loading", "van_return_"
    std::string id;
    std::optional<double> latitude;
    std::optional<double> longitude;
    DateTime timestamp;
    std::string details;
    double amount = 0.0;
    std::string customerName;
    std::string status;
};

// A product's stock figures as a write left them.
struct StockFigure {
    std::string productId;
    std::int64_t godownStock = 0;
    std::int64_t vanStock = 0;
};

// One increment of the day statistics: a whole number stays whole, a real
// is added as a real.
using StatIncrements = std::vector<std::pair<std::string, Json>>;

// The document's data with "id" set to the document's identifier. Stored
// records mostly carry their own already: those are read as they are, not
// copied whole (a sale with its lines) to set it.
template <class R>
R recordOf(const DocumentSnapshot& doc) {
    const Json& data = doc.data();
    if (const auto own = data.find("id");
        own != data.end() && own->is_string() && own->get_ref<const std::string&>() == doc.id())
        return R::fromJson(data);
    Json map = data;
    map["id"] = doc.id();
    return R::fromJson(map);
}

class FirestoreService {
public:
    FirestoreService(DocumentDatabase& db, const Session& session);
    FirestoreService(const FirestoreService&) = delete;
    FirestoreService& operator=(const FirestoreService&) = delete;

    DocumentDatabase& database() const { return _db; }
    const Session& session() const { return _auth; }

    // Where audit entries go; none (the default) skips them.
    void setAuditService(AuditService* auditService);
    AuditService* auditService() const;
    // Where postings send their notices; none (the default) skips them.
    void setNoticeSender(NoticeSender* sender);
    NoticeSender* noticeSender() const;

    // The current user's business when it has one, else the device's cached
    // business; may be "". Computed afresh at every call.
    std::string _currentBusinessId() const;

    // Hands an audit entry to the audit service without waiting for it.
    void _audit(const std::string& action, const std::string& module, const std::string& targetId,
                const std::string& targetName,
                const std::optional<std::string>& details = std::nullopt) const;
    // Writes the audit entry with the change it records, in the same
    // transaction or batch: stored once, exactly when the change is (a body
    // run again makes a new one in place of the last). Over the shared
    // server a posting's entry is the server's own, and a direct write's is
    // stamped there with the signed-in user.
    void _auditIn(Transaction& t, const std::string& action, const std::string& module, const std::string& targetId,
                  const std::string& targetName, const std::optional<std::string>& details = std::nullopt) const;
    void _auditIn(WriteBatch& b, const std::string& action, const std::string& module, const std::string& targetId,
                  const std::string& targetName, const std::optional<std::string>& details = std::nullopt) const;

    // ---- Invoice counter and day statistics --------------------------------
    // "INV-" and the counter's new value, at least four digits. Failures
    // reach the caller.
    std::string getNextInvoiceNumber();
    // Adds the increments to the statistics of the calendar day of `date`
    // (the record's own date). Never raises.
    void _updateDailyStats(const DateTime& date, const StatIncrements& increments) noexcept;
    // The same, as a write committed right after the posting's transaction
    // (over the server in the posting's own round trip). Never raises.
    void _updateDailyStatsAfter(Transaction& t, const DateTime& date, const StatIncrements& increments) const noexcept;
    std::pair<DocumentRef, Json> _dailyStatsWrite(const DateTime& date, const StatIncrements& increments) const;

    // ---- Users, customers and products --------------------------------------
    std::vector<UserModel> getUsers();
    std::vector<UserModel> getUsersByRole(UserRole role);
    std::optional<UserModel> getUserById(const std::string& userId);
    std::vector<CustomerModel> getCustomers(const std::optional<std::string>& salesmanId = std::nullopt);
    std::optional<CustomerModel> getCustomerById(const std::string& customerId);
    std::optional<CustomerModel> getCustomerByPhone(const std::string& phone);
    std::optional<CustomerModel> getCustomerByPhoneAndSalesman(const std::string& phone,
                                                               const std::string& salesmanId);
    std::vector<ProductModel> getProducts();
    std::optional<ProductModel> getProductById(const std::string& productId);
    std::vector<ProductModel> getProductsByCategory(const std::string& category);
    std::vector<std::string> getProductCategories();

    // ---- Suppliers, purchases and expenses ----------------------------------
    std::vector<SupplierModel> getSuppliers();
    std::optional<SupplierModel> getSupplier(const std::string& supplierId);
    // An empty list on any failure.
    std::vector<PurchaseModel> getPurchases();
    // The same bills (newest date first); a failed read reaches the caller,
    // so a screen can tell "none" from "could not read".
    std::vector<PurchaseModel> getPurchasesOrThrow();
    std::vector<PurchaseModel> getPurchasesBySupplier(const std::string& supplierId);
    std::vector<SupplierPaymentModel> getSupplierPayments(const SupplierPaymentQuery& query = {});
    // The payment stored under that id, or none.
    std::optional<SupplierPaymentModel> getSupplierPayment(const std::string& paymentId);
    std::vector<ExpenseModel> getExpenses();
    // The bills and expenses dated from `from` to `to`, both included, the
    // newest first; a failed read raises.
    std::vector<PurchaseModel> getPurchasesBetween(const DateTime& from, const DateTime& to);
    std::vector<ExpenseModel> getExpensesBetween(const DateTime& from, const DateTime& to);
    // The sales returns dated (returnDate) from `from` to `to`, both
    // included, the newest first; a failed read raises.
    std::vector<SalesReturnModel> getSalesReturnsBetween(const DateTime& from, const DateTime& to);
    // The calendar years of every sale's, return's, purchase's and expense's stored
    // date; one small query per year found, never the records themselves.
    std::set<int> getRecordYears();

    // ---- Sales, returns, orders, receipts and commissions -------------------
    std::vector<SalesModel> getSales(const SalesQuery& query = {});
    // The same sales as a live query: onSales gets the list at once and again
    // whenever a sale of the query changes, on the database's notifier
    // thread. Failures are logged; none reaches the caller.
    [[nodiscard]] ListenerRegistration watchSales(const SalesQuery& query,
                                                  std::function<void(std::vector<SalesModel>)> onSales);
    // The sales of these document ids that exist, by the id asked, read
    // together (one by one they cost a round trip each over the server).
    std::unordered_map<std::string, SalesModel> getSalesByIds(const std::vector<std::string>& saleIds);
    // The sale as stored: its id is the stored "id", not the document's.
    std::optional<SalesModel> getSaleById(const std::string& saleId);
    std::vector<SalesReturnModel> getSalesReturns(
        const std::optional<std::string>& customerId = std::nullopt);
    std::vector<OrderModel> getOrders(const OrderQuery& query = {});
    std::vector<ReceiptModel> getReceipts(const ReceiptQuery& query = {});
    std::vector<CommissionModel> getCommissions(const std::string& salesmanId);
    // The business's commissions whose sale date lies in [from, to] (local
    // text, both ends included), of one salesman when given, newest first.
    std::vector<CommissionModel> getCommissionsBetween(const DateTime& from, const DateTime& to,
                                                       const std::optional<std::string>& salesmanId = std::nullopt);

    // ---- Van, trips and routes ----------------------------------------------
    std::vector<VanTransactionModel> getVanTransactions(const std::string& salesmanId);
    std::optional<VanTransactionModel> getVanTransactionById(const std::string& transactionId);
    // The salesman's van moves dated from `from` to `to`, both included, oldest first.
    std::vector<VanTransactionModel> getVanTransactionsBetween(const std::string& salesmanId, const DateTime& from,
                                                               const DateTime& to);
    // The salesman's newest `limit` van moves dated before `before` (all
    // when none), newest first.
    std::vector<VanTransactionModel> getNewestVanTransactions(const std::string& salesmanId,
                                                              const std::optional<DateTime>& before, int limit);
    std::vector<TripModel> getTrips(const TripQuery& query = {});
    std::optional<TripModel> getActiveTrip(const std::string& salesmanId);
    // What the salesman's van holds now (products of 1 or more), from the
    // figures the van postings keep; a van without them yet gets them once
    // from his history. Failures reach the caller.
    std::map<std::string, std::int64_t> getVanStock(const std::string& salesmanId);
    // Works the vans' figures out again from the salesmen's history (after a
    // restore brought in sales and van moves the figures never saw).
    void rebuildVanStock(const std::vector<std::string>& salesmanIds);
    // Settles every customer of the business whose running figures are not
    // kept yet (`all`: every customer, after a restore brought in records
    // the figures never saw; sale_settlement::rebuildSettlements), where the
    // books run: over the shared server no client writes the figures.
    // Returns how many.
    // `done` hears how far it is where the books run in process.
    std::size_t rebuildSettlements(bool all = false, const std::function<void(double)>& done = {}) const;
    std::vector<RouteModel> getRoutes();

    // ---- Stock control, targets and closings --------------------------------
    std::vector<StockAdjustmentModel> getStockAdjustments();
    std::vector<StockAdjustmentModel> getPendingStockAdjustments();
    std::vector<StockCountingTaskModel> getAllStockCountingTasks();
    std::vector<StockCountingTaskModel> getStockCountingTasksForUser(const std::string& userId);
    std::vector<IncentiveConfigModel> getAllIncentiveConfigs(std::int64_t month, std::int64_t year);
    std::optional<IncentiveConfigModel> getIncentiveConfig(const std::string& salesmanId,
                                                           std::int64_t month, std::int64_t year);
    std::vector<MonthlyClosing> getMonthlyClosings();
    // Whether the local calendar month of `date` has a closing (one read).
    bool isMonthClosed(const DateTime& date);

    // ---- Record writes ------------------------------------------------------
    void createUser(const UserModel& user);
    // Keeps keys the record does not write (the messaging token).
    void updateUser(const UserModel& user);
    void deleteUser(const std::string& userId);
    // User administration (firestore_service_users.cpp). Each is one
    // transaction that reads the current business's users; a refusal raises
    // ServiceError with the message to show, and nothing is written. All
    // refuse without a current business, and any change that deactivates,
    // deletes or demotes the acting user or the last active owner.
    // "enabled" is written equal to "isActive" (the sign-in reads it first).
    // A new user: refused when another user holds its staff code; a retry
    // that finds its own id stored does nothing.
    void createUserChecked(const UserModel& user, const std::string& actingUserId);
    // An edit of a user of the business: the same staff-code check; stored
    // keys the record lacks (the messaging token) are kept.
    void updateUserChecked(const UserModel& user, const std::string& actingUserId);
    // Writes only "isActive", "enabled" and "updatedAt".
    void setUserActive(const std::string& userId, bool active, const std::string& actingUserId);
    // A user already gone is no error.
    void deleteUserChecked(const std::string& userId, const std::string& actingUserId);
    void createCustomer(const CustomerModel& customer);
    void updateCustomer(const CustomerModel& customer);
    // The customer form's save of a new customer: the duplicate-phone look-up
    // (among the salesman's own customers when salesmanId is given, else the
    // business's) and the write in one transaction, so two saves of one phone
    // cannot both pass. Returns the customer already holding the phone, or
    // none when this one is stored (also when a retry finds its own id).
    std::optional<CustomerModel> createCustomerIfPhoneFree(const CustomerModel& customer,
                                                           const std::optional<std::string>& salesmanId);
    // The form's edit: only the fields the form shows and updatedAt, so a
    // balance or active flag changed meanwhile is kept.
    void updateCustomerFormFields(const CustomerModel& customer);
    // Balances of the given customers (customer_rules::balanceOf, the figure
    // of calculateCustomerBalance) from the running figures the postings
    // keep: his open sales' "owedAmount" (one aggregation grouped by
    // customer; for a salesman or a few customers, customer by customer,
    // as the server lets him read a customer's records only by that
    // customer) plus "openingOwed" less "creditLeft". Customers without the
    // figures are settled first when many, else summed from their records.
    std::map<std::string, double> getCustomerBalances(const std::vector<CustomerModel>& customers);
    void createProduct(const ProductModel& product);
    // An import's products, many to a write (each judged as createProduct
    // judges one): per product "" when stored, else why not. A batch the
    // database refuses is written product by product, so one bad row costs
    // only itself.
    std::vector<std::string> createProducts(const std::vector<ProductModel>& products);
    void updateProduct(const ProductModel& product);
    // The product form's edit: only the keys the edit changed, and stock as
    // increments (edited - loaded) so moves made meanwhile stay; one update,
    // then its audit entry. An edit that changed nothing writes nothing.
    void updateProductChanges(const ProductModel& loaded, const ProductModel& edited);
    // Sets both figures to the values given.
    void updateProductStock(const std::string& productId, std::int64_t godownStock,
                            std::int64_t vanStock);
    void createSupplier(const SupplierModel& supplier);
    void updateSupplier(const SupplierModel& supplier);
    // The supplier form's edit: only the fields the form shows, isActive
    // true and updatedAt, so a balance moved by a bill or payment meanwhile
    // is kept. Fails when the document does not exist.
    void updateSupplierFormFields(const SupplierModel& supplier);
    void deleteSupplier(const std::string& supplierId);
    // Stores the expense once per id, in a transaction; the day's statistics
    // follow its commit. False when the id was already stored (a retry):
    // nothing is written or counted again.
    bool createExpense(const ExpenseModel& expense);
    // A posting: the order is stored once and its notice sent to the office
    // and the storekeeper by whoever runs it (the server for a client).
    bool createOrder(const OrderModel& order);
    // Refuses (ServiceError) to move a fulfilled order to any other status.
    void updateOrder(const OrderModel& order);
    // The stored order, or nullopt when there is none (of this business).
    std::optional<OrderModel> getOrder(const std::string& id);
    void createStockAdjustment(const StockAdjustmentModel& adjustment);
    // Stores a pending request whose old stock is the product's stored figure
    // of its type, read in the same transaction (an approval applies
    // new - old to the figure then stored). Returns the stored request.
    StockAdjustmentModel requestStockAdjustment(const StockAdjustmentModel& adjustment);
    void createVanTransaction(const VanTransactionModel& transaction);
    // Returns the stored copy, which carries the current business.
    TripModel createTrip(const TripModel& trip);
    void updateTrip(const TripModel& trip);
    // Closes the stored active trip as a posting of its salesman: its totals
    // and customers come from its stored sales and receipts, its van return
    // from his van moves since it started; the caller gives only what he
    // hands over and reports. Returns the stored trip (a completed one as
    // it stands: a retry changes nothing).
    TripModel closeTrip(const std::string& tripId, const std::vector<TripDamage>& damages,
                        const std::vector<TripExpense>& expenses, const std::optional<std::string>& shortageNote,
                        double cashDeposited);
    void createRoute(const RouteModel& route);
    void updateRoute(const RouteModel& route);
    // Both refuse (ServiceError) without a current business and when the
    // stored document belongs to another business; a save stamps the
    // current business and merges.
    void saveIncentiveConfig(const IncentiveConfigModel& config);
    void deleteIncentiveConfig(const std::string& configId);

    // ---- Postings (firestore_service_postings*.cpp) --------------------------
    // Each posting is one transaction whose body only reads and then writes,
    // so a back end may run it again; the audit entry, day statistics and
    // notices follow the commit. A posting whose document already exists
    // changes nothing and returns false, so a retry or the synchroniser can
    // never post twice.

    // Costs each line first-in-first-out from its product's batches, stores
    // the sale, lowers van stock (a salesman's sale) or godown stock, raises
    // the customer's balance by the credit amount and stores the sale's
    // commission: the one given, else the one CommissionService would
    // compute from the sale as given.
    bool createSale(const SalesModel& sale,
                    const std::optional<CommissionModel>& commission = std::nullopt);
    // Takes the quantity off the product's batches (oldest purchase first)
    // in one transaction and returns the slices taken.
    std::vector<BatchCostSlice> deductStockFIFO(const std::string& productId, double quantity);
    // The product's batches of the current business that still hold stock.
    std::vector<StockBatch> getStockBatches(const std::string& productId);
    // Rewrites the sale's keys and its product lines, and moves its
    // products' sold figures by what the edit changed; moves no stock,
    // batch, balance or statistic.
    void updateSale(const SalesModel& sale);
    // Works each product's sold figures out from its kept sale lines, one
    // transaction per product (records stored before the figures; a restore).
    void keepProductFigures(const std::vector<std::string>& productIds);
    void createCommission(const CommissionModel& commission);

    // ---- Refused records (firestore_service_refusals.cpp) ----------------------
    // A sale or receipt the books refused at its push, kept for the business
    // under the record's id so its salesman and the owner can resolve it; the
    // first report of an id notifies the owners ("Needs Attention"). False
    // when that id was reported already.
    bool recordRefusal(const RefusedRecord& refused);
    // Resolved (posted again edited, or dropped): removed for everyone.
    void dropRefusal(const std::string& id);
    // The business's refused records (one salesman's when given), oldest first.
    std::vector<RefusedRecord> getRefusedRecords(const std::optional<std::string>& salesmanId = std::nullopt);
    // The same records as they change: `onNext` gets the whole list (in no
    // particular order) at once and after every change, on any thread.
    [[nodiscard]] ListenerRegistration watchRefusedRecords(const std::optional<std::string>& salesmanId,
                                                           std::function<void(std::vector<RefusedRecord>)> onNext);

    // {"commissionRate", "minProfitMarginPercent"}, or none without a
    // business or a settings document.
    std::optional<Json> getCommissionSettings();
    void saveCommissionSettings(double commissionRate, double minProfitMarginPercent);

    bool createPurchase(const PurchaseModel& purchase);
    // Moves stock, batches and supplier balances by the difference between
    // the stored bill (the given old one when none is stored) and the new one.
    void updatePurchase(const PurchaseModel& oldPurchase, const PurchaseModel& newPurchase);

    bool createReceipt(const ReceiptModel& receipt);
    // Stores the return against its sale, raises each line's godown stock by
    // trunc(quantity x factor) and, for "adjust_balance", lowers the stored
    // balance by the return total (no floor). Refuses (ServiceError, nothing
    // changed) a missing sale or product, or any line above what was sold
    // minus what earlier returns of the sale took back.
    bool createSalesReturn(const SalesReturnModel& salesReturn);
    bool createSupplierPayment(const SupplierPaymentModel& payment);
    // Opening balance + credit of the customer's sales - receipts - returns
    // credited to the balance (customer_rules::balanceOf), read as
    // getCustomerBalances reads it; 0 (logged) on any failure.
    double calculateCustomerBalance(const std::string& customerId);
    // Sets the balance to the value given (the document must exist).
    void updateCustomerBalance(const std::string& customerId, double balance);
    // Adds delta to the stored balance, applied by the database.
    void incrementCustomerBalance(const std::string& customerId, double delta);
    // Adds the deltas to the stored figures, applied by the database.
    void incrementProductStock(const std::string& productId, std::int64_t godownDelta,
                               std::int64_t vanDelta);
    // The same increment, as one write of a caller's transaction.
    void incrementProductStock(Transaction& transaction, const std::string& productId,
                               std::int64_t godownDelta, std::int64_t vanDelta) const;

    // Applies the counted correction (stored + new - old) to the stored
    // figure; refuses an adjustment that is no longer pending.
    void approveStockAdjustment(const StockAdjustmentModel& adjustment, const std::string& approvedBy);
    void rejectStockAdjustment(const std::string& adjustmentId, const std::string& rejectedBy,
                               const std::string& reason);
    void createStockCountingTask(const StockCountingTaskModel& task);
    // Moves a pending task to in progress; any other status stays.
    void startStockCountingTask(const std::string& taskId);
    // Completes the task and raises a pending adjustment for every product
    // whose count differs; adjustments already decided stay as they are. A
    // task already completed is not written again: a retry of the stored
    // entries passes, other entries fail "This count was already submitted".
    void submitStockCounting(const StockCountingTaskModel& task,
                             const std::vector<StockCountEntry>& entries, const std::string& adjustedBy);

    // ---- Van stock moves and trips ------------------------------------------
    // Stores a loading or a return (stamped with the current business) and
    // moves its stock, as one atomic write: each product's godown and van
    // stock change by the summed line quantities as increments of the stored
    // figures. Checked against the stored figures first: a missing product,
    // a loading above the godown stock or a return above what that salesman
    // holds refuses the whole write. A transaction already stored under the
    // same id is left alone and gives no figures. Returns the figures written,
    // in line order.
    std::vector<StockFigure> postVanTransaction(const VanTransactionModel& transaction);
    // Creates the trip unless the salesman already has an active trip in the
    // current business; returns the stored trip and whether it is new.
    std::pair<TripModel, bool> startTripUnlessActive(const TripModel& trip);

    // ---- Month closing and dashboard figures ----------------------------------
    // Snapshot of balances and the month's totals, stored (replacing an
    // earlier closing of the month) and returned. Failures reach the caller.
    MonthlyClosing closeMonth(int year, int month);
    // The ids of the closings whose month's totals have moved since they were
    // taken (a record dated into a closed month): to be closed again.
    std::set<std::string> getClosingsToReclose(const std::vector<MonthlyClosing>& closings) const;
    // Today's "totalSales", "totalExpenses", "totalPurchases", "netProfit";
    // zeros on any failure.
    RealMap getDashboardStats();
    // Orders, sales and van moves of the salesman on the day's calendar date,
    // oldest first; on a failure, what was gathered until then.
    std::vector<SalesmanActivityEntry> getSalesmanActivity(const std::string& salesmanId,
                                                           const DateTime& day);

    // ---- Changes since a time (firestore_service_sync.cpp) ---------------------
    // Records of the current business (the condition is sent also when it is
    // "") whose stored "updatedAt" text is later than the time's text. No
    // order; failures reach the caller.
    std::vector<ProductModel> getProductsUpdatedAfter(const DateTime& time);
    // Active or not.
    std::vector<CustomerModel> getCustomersUpdatedAfter(const DateTime& time);
    std::vector<SalesModel> getSalesUpdatedAfter(const DateTime& time);
    std::vector<PurchaseModel> getPurchasesUpdatedAfter(const DateTime& time);
    std::vector<ExpenseModel> getExpensesUpdatedAfter(const DateTime& time);
    std::vector<ReceiptModel> getReceiptsUpdatedAfter(const DateTime& time);

    // A page of a collection's changes in the database's own order of writes
    // (versions it gives, compared where the database is: no clock of any
    // machine decides what is missed). Records of the current business,
    // optionally only those whose `field` equals `value` (a salesman's own),
    // written after `version`, oldest change first, at most `pageSize`;
    // `version` of the answer is that of its last record (the given one when
    // none), and `full` says another page may follow.
    template <class R>
    struct ChangePage {
        std::vector<R> records;
        std::int64_t version = 0;
        bool full = false;
    };
    struct OnlyWhere {
        std::string field;
        std::string value;
    };
    template <class R>
    ChangePage<R> getChangedAfter(std::string_view collection, std::int64_t version, std::int64_t pageSize,
                                  const std::optional<OnlyWhere>& only = std::nullopt);

    // ---- Postings where the database is (firestore_service_requests.cpp) ------
    // Each posting above is one request naming its method and input
    // (DocumentDatabase::runPosting): on the embedded and PostgreSQL back
    // ends these run it in process; over the shared server the server runs
    // them for the caller's business and user (services/posting_requests.h).
    // `customersOf`: a salesman who sells only to the customers he made
    // (checked on the customer the posting reads anyway).
    bool _createSaleHere(const SalesModel& sale, const std::optional<CommissionModel>& commission,
                         const std::string& commissionIdHint = {}, const std::string& customersOf = {});
    bool _createReceiptHere(const ReceiptModel& receipt);
    bool _recordRefusalHere(const RefusedRecord& refused);
    void _dropRefusalHere(const std::string& id);
    bool _createSalesReturnHere(const SalesReturnModel& salesReturn);
    bool _createSupplierPaymentHere(const SupplierPaymentModel& payment);
    void _createCommissionHere(const CommissionModel& commission);
    void _saveCommissionSettingsHere(double commissionRate, double minProfitMarginPercent);
    bool _createPurchaseHere(const PurchaseModel& purchase);
    void _updatePurchaseHere(const PurchaseModel& oldPurchase, const PurchaseModel& newPurchase);
    StockAdjustmentModel _requestStockAdjustmentHere(const StockAdjustmentModel& adjustment);
    void _approveStockAdjustmentHere(const StockAdjustmentModel& adjustment, const std::string& approvedBy);
    void _rejectStockAdjustmentHere(const std::string& adjustmentId, const std::string& rejectedBy,
                                    const std::string& reason);
    void _submitStockCountingHere(const StockCountingTaskModel& task, const std::vector<StockCountEntry>& entries,
                                  const std::string& adjustedBy);
    std::vector<StockFigure> _postVanTransactionHere(const VanTransactionModel& transaction);
    std::map<std::string, std::int64_t> _seedVanStockHere(const std::string& salesmanId);
    void _rebuildVanStockHere(const std::vector<std::string>& salesmanIds);
    void _updateSaleHere(const SalesModel& sale);
    void _keepProductFiguresHere(const std::vector<std::string>& productIds);
    std::size_t _rebuildSettlementsHere(bool all, const std::function<void(double)>& done = {}) const;
    std::pair<TripModel, bool> _startTripUnlessActiveHere(const TripModel& trip);
    TripModel _closeTripHere(const std::string& tripId, std::vector<TripDamage> damages,
                             const std::vector<TripExpense>& expenses, const std::optional<std::string>& shortageNote,
                             double cashDeposited);
    MonthlyClosing _closeMonthHere(int year, int month);
    struct MonthTotals {
        double sales = 0.0;  // net of the month's returns
        double purchases = 0.0;
        double expenses = 0.0;  // trips' expenses included
        double receipts = 0.0;
        double supplierPayments = 0.0;  // what was paid with bills included
    };
    MonthTotals _monthTotals(int year, int month) const;
    bool _createExpenseHere(const ExpenseModel& expense);
    bool _createOrderHere(const OrderModel& order);
    void _saveIncentiveConfigHere(const IncentiveConfigModel& config);
    std::string _getNextInvoiceNumberHere();
    // Runs one posting where the database is and returns its output; a
    // refusal the server's run of it made is raised here as that ServiceError.
    Json _post(const std::string& name, const Json& input, const std::function<Json()>& here) const;

private:
    // WhenSet and Always both keep a read to the current business; with none
    // the condition is businessId == "", which no business's document meets.
    enum class Scope { WhenSet, Always, None };

    // A query on the collection with the business condition of the scope.
    Query _scoped(std::string_view collection, Scope scope) const;
    Query _salesQuery(const SalesQuery& query) const;
    DocumentRef _doc(std::string_view collection, const std::string& id) const;
    // The salesman's van figure document in the current business.
    DocumentRef _vanFigureDoc(const std::string& salesmanId) const;
    // His history, as the van figures count it: van moves and sales.
    Query _vanMovesQuery(const std::string& salesmanId) const;
    Query _vanSalesQuery(const std::string& salesmanId) const;
    // Inside a transaction: the salesman's running van figures (product id
    // -> any sign), from his history when no figure document is stored yet.
    // With `only`, a stored document gives just those products.
    std::map<std::string, std::int64_t> _vanFiguresIn(Transaction& t, const std::string& salesmanId,
                                                      const std::vector<std::string>* only = nullptr) const;

    // The document's data with "id" set to the document's identifier.
    template <class R>
    static R _toRecord(const DocumentSnapshot& doc) {
        return recordOf<R>(doc);
    }
    template <class R>
    static R _record(Json map, const std::string& id) {
        map["id"] = id;
        return R::fromJson(map);
    }
    template <class R>
    static std::vector<R> _toRecords(const QuerySnapshot& snap) {
        std::vector<R> out;
        out.reserve(snap.size());
        for (const auto& doc : snap.docs()) out.push_back(_toRecord<R>(doc));
        return out;
    }
    // A snapshot read only to be turned into records gives up its maps.
    template <class R>
    static std::vector<R> _toRecords(QuerySnapshot&& snap) {
        std::vector<DocumentSnapshot> docs = std::move(snap).takeDocs();
        std::vector<R> out;
        out.reserve(docs.size());
        for (auto& doc : docs) out.push_back(_record<R>(doc.takeData(), doc.id()));
        return out;
    }
    template <class R>
    std::optional<R> _byId(std::string_view collection, const std::string& id) const {
        const DocumentSnapshot doc = _doc(collection, id).get();
        if (!doc.exists()) return std::nullopt;
        return _toRecord<R>(doc);
    }
    template <class R>
    static std::optional<R> _first(const QuerySnapshot& snap) {
        if (snap.empty()) return std::nullopt;
        return _toRecord<R>(snap.docs().front());
    }

    // Stamps applied to a record's map.
    void _stampBusiness(Json& map) const;         // always the current business
    void _stampBusinessIfEmpty(Json& map) const;  // only a record without one
    static void _stampTime(Json& map);

    DocumentDatabase& _db;
    const Session& _auth;
    std::atomic<AuditService*> auditService_{nullptr};
    std::atomic<NoticeSender*> noticeSender_{nullptr};
};

}  // namespace tallyvo

/*
 * Keeps the firm's records in named boxes on disk, storing models as JSON under their ids and
 * decoding them again on reading. Sales and receipts also carry an isSynced flag: their writes run
 * under rewriteMutex_, so that reading a record, changing it and putting it back cannot undo
 * another write, and the pending listeners are called once that lock is released. Records the
 * other side refused move to a box of their own. Sync marks, van stock and commission settings
 * share the meta box under different keys. init opens the boxes that the other methods look up by
 * name.
 */
#include "services/local_storage_service.h"

#include <set>
#include <stdexcept>

#include <QDebug>

namespace tallyvo {

namespace {

// Stored maps reach a record's fromJson with text keys. The store already
// turns every decoded map key into text, so what remains is the kind check.
const Json& deepCastMap(const Json& value) {
    // Hands back the argument itself, not a copy, so the result is valid only as long as the value
    // passed in.
    if (!value.is_object()) throw std::runtime_error("Stored value is not a map");
    return value;
}

// A box key is either a whole number or text; this gives both a printable form for the warning in
// readAll.
std::string keyLabel(const BoxKey& key) {
    return key.isInt ? std::to_string(key.intKey) : key.text;
}

}  // namespace

// A new box must be added here too, since init opens the names in this list and no others.
const std::vector<std::string>& LocalStorageService::boxNames() {
    static const std::vector<std::string> names{
        kSalesBox,    kProductsBox,  kCustomersBox,   kSuppliersBox,
        kOrdersBox,   kReceiptsBox,  kSyncQueueBox,   kPurchasesBox,
        kExpensesBox, kCommissionsBox, kSyncMetaBox,  kMonthlyClosingsBox};
    return names;
}

LocalStorageService::LocalStorageService(std::string folder)
    : store_(std::make_unique<BoxStore>(std::move(folder))) {}

LocalStorageService::~LocalStorageService() = default;

void LocalStorageService::init() {
    for (const auto& name : boxNames()) store_->open(name);
    // An empty list of linked sales keeps the text-list kind on disk.
    store_->box(kReceiptsBox).setTextListKeys({"linkedSaleIds"});
}

template <class R>
std::vector<R> LocalStorageService::readAll(const char* box) const {
    // With three records of which the second cannot be decoded, the caller gets two and the log
    // one warning, so the length of the result is not the size of the box.
    const auto items = store_->box(box).items();
    std::vector<R> out;
    out.reserve(items.size());
    for (const auto& [key, value] : items) {
        try {
            out.push_back(R::fromJson(deepCastMap(*value)));
        } catch (const std::exception& e) {
            // One unreadable record must not hide the others or stop every
            // later synchronisation; its frame stays in the box.
            qWarning().noquote() << "Skipping unreadable record" << QString::fromStdString(keyLabel(key))
                                 << "in box" << box << ":" << e.what();
        }
    }
    return out;
}

// Puts the records without flushing and flushes once at the end, which spares a flush per record.
// An empty list returns before the box is touched. Callers saving sales or receipts must already
// hold rewriteMutex_.
template <class R>
void LocalStorageService::saveList(const char* boxName, const std::vector<R>& records) {
    if (records.empty()) return;
    Box& box = store_->box(boxName);
    try {
        for (const auto& r : records) box.put(r.id, r.toJson(), BoxFlush::No);
    } catch (...) {
        // Keep what was written before the failure.
        try {
            // If the third of five records fails, the first two are flushed and the last two are
            // not tried. A BoxError from this flush is swallowed so the caller sees the first
            // failure.
            box.flush();
        } catch (const BoxError&) {
        }
        throw;
    }
    box.flush();
}

std::vector<SalesModel> LocalStorageService::getAllSales() const { return readAll<SalesModel>(kSalesBox); }
std::vector<ProductModel> LocalStorageService::getAllProducts() const {
    return readAll<ProductModel>(kProductsBox);
}
std::vector<CustomerModel> LocalStorageService::getAllCustomers() const {
    return readAll<CustomerModel>(kCustomersBox);
}
std::vector<ReceiptModel> LocalStorageService::getAllReceipts() const {
    return readAll<ReceiptModel>(kReceiptsBox);
}
std::vector<CommissionModel> LocalStorageService::getAllCommissions() const {
    return readAll<CommissionModel>(kCommissionsBox);
}

// Decodes the whole box on each call. A sale that cannot be decoded is missing here as well, as
// readAll has already skipped it.
std::vector<SalesModel> LocalStorageService::getUnsyncedSales() const {
    auto all = getAllSales();
    std::vector<SalesModel> out;
    for (auto& s : all)
        if (!s.isSynced) out.push_back(std::move(s));
    return out;
}

std::vector<ReceiptModel> LocalStorageService::getUnsyncedReceipts() const {
    auto all = getAllReceipts();
    std::vector<ReceiptModel> out;
    for (auto& r : all)
        if (!r.isSynced) out.push_back(std::move(r));
    return out;
}

void LocalStorageService::saveSale(const SalesModel& sale) {
    {
        // The inner block ends the lock before the listeners are told, so they run without
        // rewriteMutex_ held.
        std::lock_guard lock(rewriteMutex_);
        store_->box(kSalesBox).put(sale.id, sale.toJson(), BoxFlush::Yes);
    }
    notifyPending();
}
// Takes no lock and tells no listener: both go with sales and receipts, whose stored copies the
// mark methods read and write back.
void LocalStorageService::saveProduct(const ProductModel& product) {
    store_->box(kProductsBox).put(product.id, product.toJson(), BoxFlush::Yes);
}
void LocalStorageService::saveCustomer(const CustomerModel& customer) {
    store_->box(kCustomersBox).put(customer.id, customer.toJson(), BoxFlush::Yes);
}
void LocalStorageService::saveReceipt(const ReceiptModel& receipt) {
    {
        std::lock_guard lock(rewriteMutex_);
        store_->box(kReceiptsBox).put(receipt.id, receipt.toJson(), BoxFlush::Yes);
    }
    notifyPending();
}

void LocalStorageService::saveSales(const std::vector<SalesModel>& sales) {
    {
        std::lock_guard lock(rewriteMutex_);
        saveList(kSalesBox, sales);
    }
    notifyPending();
}
void LocalStorageService::saveProducts(const std::vector<ProductModel>& products) {
    saveList(kProductsBox, products);
}
void LocalStorageService::saveCustomers(const std::vector<CustomerModel>& customers) {
    saveList(kCustomersBox, customers);
}
void LocalStorageService::saveSuppliers(const std::vector<SupplierModel>& suppliers) {
    saveList(kSuppliersBox, suppliers);
}
void LocalStorageService::saveOrders(const std::vector<OrderModel>& orders) {
    saveList(kOrdersBox, orders);
}
void LocalStorageService::saveReceipts(const std::vector<ReceiptModel>& receipts) {
    {
        std::lock_guard lock(rewriteMutex_);
        saveList(kReceiptsBox, receipts);
    }
    notifyPending();
}
void LocalStorageService::savePurchases(const std::vector<PurchaseModel>& purchases) {
    saveList(kPurchasesBox, purchases);
}
void LocalStorageService::saveExpenses(const std::vector<ExpenseModel>& expenses) {
    saveList(kExpensesBox, expenses);
}

std::vector<LocalStorageService::RefusedEntry> LocalStorageService::getRefusedRecords() const {
    std::vector<RefusedEntry> out;
    for (const auto& value : store_->box(kSyncQueueBox).values()) {
        // Values that are not maps are passed over silently; a map that fails to decode is skipped
        // with a warning.
        if (!value.is_object()) continue;
        try {
            const Json map = deepCastMap(value);
            RefusedEntry e;
            e.refused = RefusedRecord::fromJson(map);
            // An entry without the flag counts as not yet reported.
            e.reported = read::flag(map, "reported", false);
            out.push_back(std::move(e));
        } catch (const std::exception& e) {
            qWarning().noquote() << "Skipping unreadable refused record:" << e.what();
        }
    }
    return out;
}

void LocalStorageService::saveRefusedRecord(const RefusedRecord& refused, bool reported) {
    Json map = refused.toJson();
    // The flag is stored inside the record's own map, where getRefusedRecords reads it back.
    map["reported"] = reported;
    store_->box(kSyncQueueBox).put(refused.id, map, BoxFlush::Yes);
}

void LocalStorageService::removeRefusedRecord(const std::string& id) {
    store_->box(kSyncQueueBox).remove(id);
    notifyPending();
}

void LocalStorageService::setAsideRefused(const RefusedRecord& refused) {
    // Kept aside first: a failure between the two writes leaves the record
    // pending (pushed and refused again), never lost.
    saveRefusedRecord(refused, false);
    {
        std::lock_guard lock(rewriteMutex_);
        // Whatever is not a sale is taken for a receipt, so a third kind of refused record would
        // need its own case here.
        store_->box(refused.isSale() ? kSalesBox : kReceiptsBox).remove(refused.id);
    }
    notifyPending();
}

// Reading, changing and writing back happen under one lock; otherwise a saveSale falling between
// get and put would be overwritten by the older copy. An unknown id returns quietly without
// telling the listeners, while a stored sale that cannot be decoded raises to the caller instead
// of being skipped as in readAll.
void LocalStorageService::markSaleAsSynced(const std::string& saleId) {
    {
        std::lock_guard lock(rewriteMutex_);
        Box& box = store_->box(kSalesBox);
        const auto stored = box.get(saleId);
        if (!stored) return;
        SalesModel sale = SalesModel::fromJson(deepCastMap(*stored));
        sale.isSynced = true;
        sale.updatedAt = clock::now();
        box.put(saleId, sale.toJson(), BoxFlush::Yes);
    }
    notifyPending();
}

// Works as markSaleAsSynced does, but leaves the receipt's other fields alone, where a sale also
// gets a new updatedAt.
void LocalStorageService::markReceiptAsSynced(const std::string& receiptId) {
    {
        std::lock_guard lock(rewriteMutex_);
        Box& box = store_->box(kReceiptsBox);
        const auto stored = box.get(receiptId);
        if (!stored) return;
        ReceiptModel receipt = ReceiptModel::fromJson(deepCastMap(*stored));
        receipt.isSynced = true;
        box.put(receiptId, receipt.toJson(), BoxFlush::Yes);
    }
    notifyPending();
}

// None means no entry, no time in it, or the null that forgetLastSyncTime writes. A value of the
// wrong kind or an unreadable date raises instead, so damage is not mistaken for a first
// synchronisation.
std::optional<DateTime> LocalStorageService::getLastSyncTime(const std::string& collection) const {
    const auto stored = store_->box(kSyncMetaBox).get(collection);
    if (!stored) return std::nullopt;
    const Json& entry = deepCastMap(*stored);
    const auto it = entry.find("lastSyncTime");
    if (it == entry.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error("lastSyncTime of " + collection + " is not text");
    const auto& text = it->get_ref<const std::string&>();
    auto time = DateTime::parse(text);
    if (!time) throw std::runtime_error("Invalid date format: " + text);
    return time;
}

// Writes the entry whole, so a lastVersion stored by setLastPull goes with it and getLastVersion
// then gives none. forgetLastSyncTime has the same effect.
void LocalStorageService::setLastSyncTime(const std::string& collection, const DateTime& time) {
    store_->box(kSyncMetaBox).put(collection, Json{{"lastSyncTime", time.toIso()}}, BoxFlush::Yes);
}

void LocalStorageService::forgetLastSyncTime(const std::string& collection) {
    store_->box(kSyncMetaBox).put(collection, Json{{"lastSyncTime", nullptr}}, BoxFlush::Yes);
}

// More lenient than getLastSyncTime: an entry of the wrong kind counts as no version and does not
// raise.
std::optional<std::int64_t> LocalStorageService::getLastVersion(const std::string& collection) const {
    const auto stored = store_->box(kSyncMetaBox).get(collection);
    if (!stored || !stored->is_object()) return std::nullopt;
    const auto it = stored->find("lastVersion");
    if (it == stored->end() || !it->is_number()) return std::nullopt;
    return it->get<std::int64_t>();
}

// Time and version go into one put, so the entry cannot pair the time of one pull with the version
// of another.
void LocalStorageService::setLastPull(const std::string& collection, std::int64_t version, const DateTime& time) {
    store_->box(kSyncMetaBox).put(collection, Json{{"lastSyncTime", time.toIso()}, {"lastVersion", version}},
                                  BoxFlush::Yes);
}

// Removes the records that `drop` picks and returns how many went. The callback runs with
// rewriteMutex_ held. Records under whole-number keys and values that are not maps are left in
// place.
std::size_t LocalStorageService::dropSynced(const char* box, const std::function<bool(const Json& stored)>& drop) {
    std::lock_guard lock(rewriteMutex_);
    Box& b = store_->box(box);
    std::size_t dropped = 0;
    for (const auto& [key, value] : b.items()) {
        if (key.isInt || !value || !value->is_object()) continue;
        // Sales and receipts not yet pushed are never dropped.
        const auto synced = value->find("isSynced");
        // A missing flag lets the record through to `drop`, as for kinds that carry none. A flag
        // that is present must be exactly true: false, null or the text "true" all keep the
        // record.
        if (synced != value->end() && !(synced->is_boolean() && synced->get<bool>())) continue;
        if (!drop(*value)) continue;
        b.remove(key.text, BoxFlush::No);
        ++dropped;
    }
    if (dropped > 0) b.flush();
    return dropped;
}

void LocalStorageService::releasePulledRecords() {
    // Products, customers and the kept settings stay: a salesman signing in
    // again offline still sells from them.
    static const std::set<std::string> history{kSalesBox,     kReceiptsBox, kSuppliersBox,  kOrdersBox,
                                               kPurchasesBox, kExpensesBox, kCommissionsBox};
    // The callback accepts everything, but dropSynced still holds back the sales and receipts
    // waiting to be pushed.
    for (const auto& box : history) dropSynced(box.c_str(), [](const Json&) { return true; });
    Box& meta = store_->box(kSyncMetaBox);
    // The marks of the emptied boxes go too, since a mark left behind would claim records that are
    // no longer here. The part before the first "@" or "#" names the box: "name@x" and "name#x"
    // both belong to "name", and a key with neither sign is compared whole.
    for (const auto& key : meta.keys())
        if (!key.isInt && history.count(key.text.substr(0, key.text.find_first_of("@#"))))
            meta.remove(key.text, BoxFlush::No);
    meta.flush();
    // Compacting comes last, when the removals have been flushed.
    for (const auto& box : history) store_->box(box).compact();
}

int LocalStorageService::addPendingListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    // Numbers only go up, so a late removal with an old id cannot hit a listener added since.
    const int id = ++nextListener_;
    pendingListeners_[id] = std::move(listener);
    return id;
}

void LocalStorageService::removePendingListener(int id) {
    std::lock_guard lock(listenerMutex_);
    pendingListeners_.erase(id);
}

// listenerMutex_ stays held during the calls, so once removePendingListener returns on another
// thread, that listener is not running and will not be called again. The loop walks a copy, which
// a change to pendingListeners_ cannot disturb. A listener that raises is logged and the next
// still runs.
void LocalStorageService::notifyPending() {
    std::lock_guard lock(listenerMutex_);
    const auto listeners = pendingListeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Pending listener failed:" << e.what();
        }
    }
}

namespace {

// The prefix keeps these entries apart from the sync marks in the same box and gives each salesman
// his own.
std::string vanStockKey(const std::string& salesmanId) { return "vanStock:" + salesmanId; }

}  // namespace

void LocalStorageService::saveVanStockSnapshot(const std::string& salesmanId, const VanStockSnapshot& snapshot) {
    // Starting from an explicit object matters for an empty van: a default Json would be stored as
    // null, which getVanStockSnapshot turns away as no snapshot.
    Json stock = Json::object();
    for (const auto& [id, quantity] : snapshot.stock) stock[id] = quantity;
    Json pending = Json::array();
    for (const auto& id : snapshot.pendingSaleIds) pending.push_back(id);
    store_->box(kSyncMetaBox)
        .put(vanStockKey(salesmanId),
             Json{{"stock", stock}, {"takenAt", snapshot.takenAt.toIso()}, {"pendingSaleIds", pending}},
             BoxFlush::Yes);
}

// Anything that cannot be read gives none rather than a partly filled snapshot, because a single
// bad quantity or a missing takenAt abandons the whole entry.
std::optional<LocalStorageService::VanStockSnapshot> LocalStorageService::getVanStockSnapshot(
    const std::string& salesmanId) const {
    const auto stored = store_->box(kSyncMetaBox).get(vanStockKey(salesmanId));
    if (!stored || !stored->is_object()) return std::nullopt;
    try {
        VanStockSnapshot out;
        const Json* stock = read::find(*stored, "stock");
        if (stock == nullptr || !stock->is_object()) return std::nullopt;
        for (const auto& [id, quantity] : stock->items()) out.stock[id] = read::whole(*stock, std::string_view(id));
        out.takenAt = read::requiredDate(*stored, "takenAt");
        out.pendingSaleIds = read::textList(*stored, "pendingSaleIds", read::ListRule::DefaultEmpty);
        return out;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Unreadable van stock of" << QString::fromStdString(salesmanId) << ":" << e.what();
        return std::nullopt;
    }
}

// The settings are wrapped in a map of their own so that "there are none", stored as null, can be
// told from never having been saved.
void LocalStorageService::saveCommissionSettings(const std::optional<Json>& settings) {
    store_->box(kSyncMetaBox).put("commission_settings", Json{{"settings", settings ? *settings : Json()}}, BoxFlush::Yes);
}

// There are three answers: an empty outer value when nothing was ever saved, a filled outer value
// with an empty inner one when it was saved that there are none, and the settings themselves.
// Callers must test both levels.
std::optional<std::optional<Json>> LocalStorageService::getCommissionSettings() const {
    const auto stored = store_->box(kSyncMetaBox).get("commission_settings");
    if (!stored || !stored->is_object()) return std::nullopt;
    const Json* settings = read::find(*stored, "settings");
    // The inner type is spelled out on purpose: returning std::nullopt here would empty the outer
    // value and read as never saved.
    if (settings == nullptr || !settings->is_object()) return std::optional<Json>();
    return std::optional<Json>(*settings);
}

}  // namespace tallyvo

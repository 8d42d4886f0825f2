// Record writes: one document each, with the business and time stamps.

#include "services/firestore_service.h"
#include "utils/order_status.h"
#include "services/posting_checks.h"
#include "services/posting_support.h"
#include "services/record_references.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/product_rules.h"
#include "utils/record_id.h"
#include "utils/real_text.h"

namespace tallyvo {

namespace {
// The "copy" stamp: a copy of the record carrying the business.
template <class R>
R withBusiness(const R& record, std::string businessId) {
    // Only businessId is set in the changes, so that is all copyWith is asked to alter. The
    // caller's record is const and keeps whatever business it named.
    typename R::Changes changes;
    changes.businessId = std::move(businessId);
    return record.copyWith(changes);
}
}  // namespace

// ---- Users -------------------------------------------------------------------

void FirestoreService::createUser(const UserModel& user) {
    Json map = user.toJson();
    _stampBusiness(map);
    // The user and the audit entry go into one batch: the commit stores both or neither, so no
    // change to a user is kept without its trace. The other methods here that call _auditIn keep
    // the same rule, with a batch or a transaction.
    WriteBatch batch = _db.batch();
    batch.set(_doc("users", user.id), map);
    _auditIn(batch, "created", "user", user.id, user.name, "Role: " + std::string(enumName(user.role)));
    batch.commit();
}

void FirestoreService::updateUser(const UserModel& user) {
    Json map = user.toJson();
    _stampBusiness(map);
    WriteBatch batch = _db.batch();
    // Unlike set, a Firestore update needs a document that exists. An id that was never stored
    // fails the commit, and the audit entry is then not written either.
    batch.update(_doc("users", user.id), map);
    _auditIn(batch, "updated", "user", user.id, user.name, "Role: " + std::string(enumName(user.role)));
    batch.commit();
}

void FirestoreService::deleteUser(const std::string& userId) {
    // Read before the removal because only the id is passed in: the name for the audit entry can
    // come from nowhere else once the document is gone. A missing name is logged as empty text.
    const DocumentSnapshot stored = _doc("users", userId).get();
    WriteBatch batch = _db.batch();
    batch.remove(_doc("users", userId));
    _auditIn(batch, "deleted", "user", userId, read::text(stored.data(), "name", ""));
    batch.commit();
}

// ---- Customers ---------------------------------------------------------------

void FirestoreService::createCustomer(const CustomerModel& customer) {
    // An import writes here without the form: its figures are checked again.
    if (auto refusal = customer_rules::customerRefusal(customer); !refusal.empty()) throw ServiceError(refusal);
    // The stored document takes the current business, whatever the passed customer held; the audit
    // entry can still use the original, since id and name are the same in the copy.
    Json map = withBusiness(customer, _currentBusinessId()).toJson();
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.set(_doc("customers", customer.id), map);
    _auditIn(batch, "created", "customer", customer.id, customer.name);
    batch.commit();
}

void FirestoreService::updateCustomer(const CustomerModel& customer) {
    Json map = customer.toJson();
    _stampBusinessIfEmpty(map);
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("customers", customer.id), map);
    _auditIn(batch, "updated", "customer", customer.id, customer.name);
    batch.commit();
}

// ---- Products ----------------------------------------------------------------

void FirestoreService::createProduct(const ProductModel& product) {
    // Thrown before anything is written. createProducts falls back to this method row by row and
    // turns the text of an error raised here into that row's answer.
    if (auto refusal = product_rules::productRefusal(product); !refusal.empty()) throw ServiceError(refusal);
    Json map = withBusiness(product, _currentBusinessId()).toJson();
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.set(_doc("products", product.id), map);
    _auditIn(batch, "created", "product", product.id, product.name);
    batch.commit();
}

// Answers one text per product, at the product's own index: empty when it was stored, otherwise
// the reason it was not. Rows that pass the rules are gathered and written up to 200 at a time, so
// 450 good rows make batches of 200, 200 and 50. A refused row does not throw, so the caller has
// to read the answer.
std::vector<std::string> FirestoreService::createProducts(const std::vector<ProductModel>& products) {
    // A write per product costs a commit each: 5,000 rows took minutes.
    constexpr std::size_t kPerBatch = 200;
    std::vector<std::string> refusals(products.size());
    const std::string businessId = _currentBusinessId();
    // Holds indexes, not products, so that a failure found later still lands at the caller's own
    // row in refusals.
    std::vector<std::size_t> batch;
    const auto write = [&] {
        // The last call after the loop may find nothing waiting: 400 good rows are already written
        // by the second full batch, and a list refused throughout gathers none.
        if (batch.empty()) return;
        WriteBatch writes = _db.batch();
        for (const std::size_t i : batch) {
            Json map = withBusiness(products[i], businessId).toJson();
            _stampTime(map);
            writes.set(_doc("products", products[i].id), map);
            // The audit entry shares the batch, so a batch carries more writes than the products
            // kPerBatch counts; raising that limit raises both.
            _auditIn(writes, "created", "product", products[i].id, products[i].name);
        }
        try {
            writes.commit();
        } catch (const std::exception&) {
            // A batch fails as a whole, which does not tell which row was at fault. Each row is
            // tried again alone, so with one bad row in 200 the other 199 are still stored and
            // only the bad one gets a reason.
            for (const std::size_t i : batch) {
                try {
                    createProduct(products[i]);
                } catch (const std::exception& e) {
                    refusals[i] = e.what();
                }
            }
        }
        // Emptied whether the commit succeeded or the rows were retried, or the next call would
        // write the same rows again.
        batch.clear();
    };
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (auto refusal = product_rules::productRefusal(products[i]); !refusal.empty()) {
            refusals[i] = refusal;
            continue;
        }
        batch.push_back(i);
        if (batch.size() >= kPerBatch) write();
    }
    write();
    return refusals;
}

void FirestoreService::updateProduct(const ProductModel& product) {
    Json map = product.toJson();
    _stampBusinessIfEmpty(map);
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("products", product.id), map);
    _auditIn(batch, "updated", "product", product.id, product.name);
    batch.commit();
}

// Writes only what differs between loaded and edited, so a field someone else changed meanwhile
// keeps its new value. Stock is sent as a difference: loaded at 10 and edited to 13 sends +3, and
// if 2 were sold in between, the stored 8 becomes 11 and not 13. Both arguments must be the same
// product, loaded being the state the edit began from.
void FirestoreService::updateProductChanges(const ProductModel& loaded, const ProductModel& edited) {
    if (auto refusal = product_rules::productRefusal(edited, &loaded); !refusal.empty()) throw ServiceError(refusal);
    const Json after = edited.toJson();
    Json map = Json::object();
    // The keys must be ones that toJson writes: after is const and cannot gain a missing one.
    for (const auto& key : product_rules::changedKeys(loaded, edited)) map[key] = after[key];
    // Set after the loop, so that if changedKeys also names a stock field, the increment replaces
    // the plain figure.
    if (const std::int64_t d = edited.godownStock - loaded.godownStock; d != 0)
        map["godownStock"] = FieldValue::increment(d);
    if (const std::int64_t d = edited.vanStock - loaded.vanStock; d != 0) map["vanStock"] = FieldValue::increment(d);
    // Tested before the time stamp, which would fill the map: a save that changed nothing sends no
    // write and leaves no audit entry.
    if (map.empty()) return;
    _stampTime(map);
    // A stock figure changed by hand is a movement of the product's ledger:
    // written with the stock, as an approved correction dated now.
    const std::optional<UserModel> user = _auth.currentUser();
    WriteBatch batch = _db.batch();
    batch.update(_doc("products", edited.id), map);
    // With nobody signed in the adjustments get an empty user id and the edit still goes through.
    // They join the batch of the increments, so stock and ledger change together or not at all.
    for (const auto& a : product_rules::stockEditAdjustments(loaded, edited, user ? user->id : std::string(),
                                                             clock::now(), makeRecordId)) {
        Json adjustment = a.toJson();
        _stampBusiness(adjustment);
        batch.set(_doc("stock_adjustments", a.id), adjustment);
    }
    _auditIn(batch, "updated", "product", edited.id, edited.name);
    batch.commit();
}

// Sets both figures outright, whatever is stored, so the caller must pass the final figures and
// not a difference. Unlike updateProductChanges it writes no adjustment and no audit entry.
void FirestoreService::updateProductStock(const std::string& productId, std::int64_t godownStock,
                                          std::int64_t vanStock) {
    Json map = Json::object();
    map["godownStock"] = godownStock;
    map["vanStock"] = vanStock;
    _stampTime(map);
    _doc("products", productId).update(map);
}

// ---- Suppliers ---------------------------------------------------------------

void FirestoreService::createSupplier(const SupplierModel& supplier) {
    Json map = withBusiness(supplier, _currentBusinessId()).toJson();
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.set(_doc("suppliers", supplier.id), map);
    _auditIn(batch, "created", "supplier", supplier.id, supplier.name);
    batch.commit();
}

void FirestoreService::updateSupplier(const SupplierModel& supplier) {
    Json map = supplier.toJson();
    _stampBusinessIfEmpty(map);
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("suppliers", supplier.id), map);
    _auditIn(batch, "updated", "supplier", supplier.id, supplier.name);
    batch.commit();
}

// Copies just the six fields listed below from the supplier; apart from the active flag and the
// time stamp, the rest of the stored document stays as it is, even where the passed supplier
// differs.
void FirestoreService::updateSupplierFormFields(const SupplierModel& supplier) {
    const Json full = supplier.toJson();
    Json map;
    for (const char* key : {"name", "contactPerson", "phone", "email", "address", "gstNumber"}) map[key] = full[key];
    // Set, not copied: saving through this method makes an inactive supplier active again,
    // whatever the passed supplier says.
    map["isActive"] = true;
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("suppliers", supplier.id), map);
    _auditIn(batch, "updated", "supplier", supplier.id, supplier.name);
    batch.commit();
}

void FirestoreService::deleteSupplier(const std::string& supplierId) {
    // The stored name serves both outcomes. A refusal falls back to the id so that its message
    // still names something; the audit entry falls back to empty text because it carries the id
    // anyway. One record found by any of the queries is enough to refuse.
    const DocumentSnapshot stored = _doc("suppliers", supplierId).get();
    // His bills and payments point at him for good.
    for (const Query& q : record_references::readsNaming(_db, "suppliers", supplierId, _currentBusinessId()))
        if (!q.get().empty())
            throw ServiceError(record_references::removalRefusal("suppliers", read::text(stored.data(), "name", supplierId)));
    WriteBatch batch = _db.batch();
    batch.remove(_doc("suppliers", supplierId));
    _auditIn(batch, "deleted", "supplier", supplierId, read::text(stored.data(), "name", ""));
    batch.commit();
}

// ---- Expenses ----------------------------------------------------------------

bool FirestoreService::_createExpenseHere(const ExpenseModel& expense) {
    posting_checks::checkExpense(expense);
    posting_checks::checkNotAhead(expense.date, clock::now(), "Expense");
    Json map = expense.toJson();
    _stampBusiness(map);
    _stampTime(map);
    const DocumentRef doc = _doc("expenses", expense.id);
    // One id is stored once: a retry after an answer lost on the way back
    // finds its expense and counts nothing again.
    const bool stored = _db.runTransaction([&](Transaction& t) {
        // The stored expense stays as it was, even if this one differs under the same id. Leaving
        // here skips the daily figures and the audit entry too.
        if (t.get(doc).exists()) return false;
        t.set(doc, map);
        // Given the expense's own date, not today's, so an expense entered late counts for the day
        // it belongs to. Sharing the transaction means amount and count change only if the expense
        // is stored.
        _updateDailyStatsAfter(t, expense.date, {{"totalExpenses", Json(expense.amount)}, {"expenseCount", Json(1)}});
        _auditIn(t, "created", "expense", expense.id, expense.category, "Amount: " + realText(expense.amount));
        return true;
    });
    // Not an error: false tells the caller that the expense was there before, true that this call
    // stored it.
    if (!stored) {
        logLine("[createExpense] Expense " + expense.id + " is already stored; nothing counted");
        return false;
    }
    return true;
}

// ---- Orders and returns ------------------------------------------------------

bool FirestoreService::_createOrderHere(const OrderModel& order) {
    posting_checks::checkOrder(order);
    // Fulfilled only by the sale made from it, which comes after it.
    if (order.status == OrderStatus::fulfilled)
        throw ServiceError("Order " + order.orderNumber + " is fulfilled only by its sale");
    posting_checks::checkNotAhead(order.orderDate, clock::now(), "Order");
    Json map = withBusiness(order, _currentBusinessId()).toJson();
    _stampTime(map);
    const DocumentRef doc = _doc("orders", order.id);
    // The notice names customer and salesman as their records do.
    std::string customerName = order.customerId, salesmanName = order.assignedSalesmanId;
    // Stored once: a retry whose answer was lost sends no second notice.
    const bool stored = _db.runTransaction([&](Transaction& t) {
        // An empty id names no document, so it is left out. The order and the names are read
        // before t.set, as a Firestore transaction wants its reads ahead of its writes.
        std::vector<DocumentRef> peeks;
        if (!order.customerId.empty()) peeks.push_back(_doc("customers", order.customerId));
        if (!order.assignedSalesmanId.empty()) peeks.push_back(_doc("users", order.assignedSalesmanId));
        t.prefetch({doc}, {}, peeks);
        if (t.get(doc).exists()) return false;
        // The name starts as the id and is replaced only if the record exists and has a name, so a
        // customer since removed does not stop the order or leave a gap in the notice.
        if (!order.customerId.empty())
            if (const DocumentSnapshot c = t.peek(_doc("customers", order.customerId)); c.exists())
                customerName = read::text(c.data(), "name", customerName);
        if (!order.assignedSalesmanId.empty())
            if (const DocumentSnapshot u = t.peek(_doc("users", order.assignedSalesmanId)); u.exists())
                salesmanName = read::text(u.data(), "name", salesmanName);
        t.set(doc, map);
        _auditIn(t, "created", "order", order.id, order.customerName, "Amount: " + realText(order.totalAmount));
        return true;
    });
    if (!stored) return false;
    // Sent only after the transaction has ended: its function may run again on a conflict, and a
    // notice cannot be taken back. With no sender set, the order is stored all the same.
    if (NoticeSender* notices = noticeSender_) {
        const std::string body = "Salesman " + salesmanName + " created Order " + order.orderNumber + " from " +
                                 customerName + " - " + fmt::moneyWhole(order.totalAmount);
        const Json data{{"orderId", order.id},
                        {"orderNumber", order.orderNumber},
                        {"salesmanId", order.assignedSalesmanId},
                        {"customerId", order.customerId},
                        {"totalAmount", order.totalAmount}};
        for (UserRole role : {UserRole::storekeeper, UserRole::accountant, UserRole::owner})
            notices->sendToRole("New Order Received", body, "order", data, role);
    }
    return true;
}

std::optional<OrderModel> FirestoreService::getOrder(const std::string& id) {
    auto order = _byId<OrderModel>("orders", id);
    // An order of another business is answered like one that does not exist, so the caller cannot
    // tell the two apart.
    if (order && order->businessId != _currentBusinessId()) return std::nullopt;
    return order;
}

void FirestoreService::updateOrder(const OrderModel& order) {
    // A fulfilled order was sold once; it is never put back to be sold again.
    const DocumentSnapshot stored = _doc("orders", order.id).get();
    if (stored.exists()) {
        const Json& was = stored.data();
        // A stored status that is missing or not text is passed on as nullopt, leaving the
        // decision to changeRefusal.
        const auto status = was.contains("status") && was["status"].is_string()
                                ? std::optional<std::string>(was["status"].get<std::string>())
                                : std::nullopt;
        const Json written = write::enumeration(order.status);
        if (auto refusal = order_status::changeRefusal(status, written.get<std::string>(), order.orderNumber);
            !refusal.empty())
            throw ServiceError(refusal);
        // Its date is when it was taken, set once.
        const auto taken = DateTime::parse(read::text(was, "orderDate", ""));
        // Compared as instants, so the same moment written in UTC and in local time is no change:
        // 10:00 UTC equals 15:30 at +5:30. A stored date that cannot be read sets no limit.
        if (taken && taken->toEpochMicros() != order.orderDate.toEpochMicros())
            throw ServiceError("The date of order " + order.orderNumber + " is set when it is taken");
    }
    // Fulfilled by the sale made from it: a sale to its customer on or after its date.
    if (order.status == OrderStatus::fulfilled &&
        !(stored.exists() && stored.data().value("status", Json()) == Json("fulfilled"))) {
        // Looked for only when the order becomes fulfilled; one already stored so can be edited
        // without it. The dates are compared as text, so both need the local form. At +5:30 an
        // order taken at 20:00 UTC on the 3rd is 01:30 on the 4th, and its UTC text would let in
        // sales made late on the 3rd, before the order.
        const Query sold = _scoped("sales", Scope::Always)
                               .where("customerId", "==", Json(order.customerId))
                               // Sales are stored in local time: the order's date as that instant.
                               .where("saleDate", ">=",
                                      Json((order.orderDate.isUtc() ? order.orderDate.toLocal() : order.orderDate).toIso()))
                               .orderBy("saleDate")
                               .limit(1);
        // An empty customer id refuses before the query is sent. Otherwise one sale is enough,
        // since only its existence matters.
        if (order.customerId.empty() || sold.get().empty())
            throw ServiceError("Order " + order.orderNumber + " is fulfilled only by its sale");
    }
    Json map = order.toJson();
    _stampBusinessIfEmpty(map);
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("orders", order.id), map);
    _auditIn(batch, "updated", "order", order.id, order.customerName,
             "Status: " + std::string(enumName(order.status)));
    batch.commit();
}

// ---- Stock and van -----------------------------------------------------------

void FirestoreService::createStockAdjustment(const StockAdjustmentModel& adjustment) {
    // Stores the adjustment alone: the product's stock figures are not touched here, while
    // updateProductChanges writes both in one batch.
    const Json map = withBusiness(adjustment, _currentBusinessId()).toJson();
    _doc("stock_adjustments", adjustment.id).set(map);
}

void FirestoreService::createVanTransaction(const VanTransactionModel& transaction) {
    Json map = transaction.toJson();
    _stampBusiness(map);
    // set replaces a document already stored under the id, so each van transaction needs an id of
    // its own.
    _doc("van_transactions", transaction.id).set(map);
}

// ---- Trips and routes --------------------------------------------------------

TripModel FirestoreService::createTrip(const TripModel& trip) {
    // The stamped copy is returned so that the caller holds the trip as stored, business included;
    // the one passed in is unchanged.
    TripModel stamped = withBusiness(trip, _currentBusinessId());
    _doc("trips", trip.id).set(stamped.toJson());
    return stamped;
}

void FirestoreService::updateTrip(const TripModel& trip) {
    Json map = trip.toJson();
    _stampBusinessIfEmpty(map);
    _doc("trips", trip.id).update(map);
}

void FirestoreService::createRoute(const RouteModel& route) {
    _doc("routes", route.id).set(withBusiness(route, _currentBusinessId()).toJson());
}

void FirestoreService::updateRoute(const RouteModel& route) {
    Json map = route.toJson();
    _stampBusinessIfEmpty(map);
    _doc("routes", route.id).update(map);
}

// ---- Incentive targets -------------------------------------------------------

// Targets carry their business: a save or delete first reads the stored
// document and never touches another business's.
void FirestoreService::_saveIncentiveConfigHere(const IncentiveConfigModel& config) {
    const std::string businessId = _currentBusinessId();
    // Without this test an empty business would match stored targets that name none, as those also
    // read as empty text below.
    if (businessId.empty()) throw ServiceError("No business is selected");
    Json map = config.toJson();
    map["businessId"] = businessId;
    const DocumentRef doc = _doc("incentive_configs", config.id);
    _db.runTransaction([&](Transaction& t) {
        const DocumentSnapshot stored = t.get(doc);
        // Checked inside the transaction, so the document judged is the one written over. Stored
        // targets without a business count as another's and are refused.
        if (stored.exists() && read::text(stored.data(), "businessId", "") != businessId)
            throw ServiceError("These targets belong to another business");
        // Merging keeps stored fields that map does not name.
        t.set(doc, map, SetOptions::merge());
        // The month is not padded: March 2024 is logged as "Month: 2024-3".
        _auditIn(t, stored.exists() ? "updated" : "created", "target", config.id, config.salesmanName,
                 "Month: " + std::to_string(config.year) + "-" + std::to_string(config.month));
    });
}

void FirestoreService::deleteIncentiveConfig(const std::string& configId) {
    const std::string businessId = _currentBusinessId();
    if (businessId.empty()) throw ServiceError("No business is selected");
    const DocumentRef doc = _doc("incentive_configs", configId);
    _db.runTransaction([&](Transaction& t) {
        const DocumentSnapshot stored = t.get(doc);
        // Deleting targets that are already gone is no error and leaves no audit entry.
        if (!stored.exists()) return;
        if (read::text(stored.data(), "businessId", "") != businessId)
            throw ServiceError("These targets belong to another business");
        t.remove(doc);
        _auditIn(t, "deleted", "target", configId, read::text(stored.data(), "salesmanName", ""));
    });
}

}  // namespace tallyvo

// Record queries: one query per operation, scoped to the current business.

#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>

#include "services/firestore_service.h"
#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/dated_pages.h"
#include "services/sales_by_page.h"
#include "services/period.h"
#include "services/service_log.h"

namespace tallyvo {

// ---- Users, customers and products ------------------------------------------

std::vector<UserModel> FirestoreService::getUsers() {
    return _toRecords<UserModel>(_scoped("users", Scope::WhenSet).get());
}

// Role and activity are filtered in memory after getUsers() has read the whole list, so the order
// is the one getUsers() gave. Deactivated users are dropped even when their role matches.
std::vector<UserModel> FirestoreService::getUsersByRole(UserRole role) {
    std::vector<UserModel> users = getUsers();
    std::erase_if(users, [role](const UserModel& u) { return u.role != role || !u.isActive; });
    return users;
}

std::optional<UserModel> FirestoreService::getUserById(const std::string& userId) {
    return _byId<UserModel>("users", userId);
}

// Deactivated customers never appear here. A salesmanId narrows the list to the customers that
// salesman created; nullopt leaves it open to all creators. No order is asked for.
std::vector<CustomerModel> FirestoreService::getCustomers(const std::optional<std::string>& salesmanId) {
    Query q = _scoped("customers", Scope::Always).where("isActive", "==", true);
    if (salesmanId) q = q.where("createdBySalesmanId", "==", *salesmanId);
    return _toRecords<CustomerModel>(q.get());
}

std::optional<CustomerModel> FirestoreService::getCustomerById(const std::string& customerId) {
    return _byId<CustomerModel>("customers", customerId);
}

// Unlike getCustomers, this does not look at isActive, so a deactivated customer is found too.
// With limit(1) and no order, callers can't count on which of several customers sharing a phone
// comes back.
std::optional<CustomerModel> FirestoreService::getCustomerByPhone(const std::string& phone) {
    return _first<CustomerModel>(
        _scoped("customers", Scope::WhenSet).where("phone", "==", phone).limit(1).get());
}

// Both conditions must hold on the same record: a customer with this phone who was created by
// another salesman is not a match.
std::optional<CustomerModel> FirestoreService::getCustomerByPhoneAndSalesman(
    const std::string& phone, const std::string& salesmanId) {
    return _first<CustomerModel>(_scoped("customers", Scope::WhenSet)
                                     .where("phone", "==", phone)
                                     .where("createdBySalesmanId", "==", salesmanId)
                                     .limit(1)
                                     .get());
}

std::vector<ProductModel> FirestoreService::getProducts() {
    const Query q = _scoped("products", Scope::WhenSet);
    logLine("[getProducts] filtering by businessId: \"" + _currentBusinessId() + "\"");
    // The snapshot is kept in a variable so that its size can be logged before conversion; the
    // logged count is there even if turning a document into a product throws.
    const QuerySnapshot snap = q.get();
    logLine("[getProducts] returned " + std::to_string(snap.size()) + " products");
    return _toRecords<ProductModel>(snap);
}

std::optional<ProductModel> FirestoreService::getProductById(const std::string& productId) {
    return _byId<ProductModel>("products", productId);
}

std::vector<ProductModel> FirestoreService::getProductsByCategory(const std::string& category) {
    return _toRecords<ProductModel>(
        _scoped("products", Scope::WhenSet).where("category", "==", category).get());
}

std::vector<std::string> FirestoreService::getProductCategories() {
    // The set drops repeats and sorts in one go. Byte order puts capitals before small letters, so
    // "Tea" comes before "coffee". Products without a category add nothing.
    std::set<std::string> categories;  // byte order: plain text order
    for (const auto& p : getProducts())
        if (!p.category.empty()) categories.insert(p.category);
    return {categories.begin(), categories.end()};
}

// ---- Suppliers, purchases and expenses --------------------------------------

std::vector<SupplierModel> FirestoreService::getSuppliers() {
    auto suppliers = _toRecords<SupplierModel>(_scoped("suppliers", Scope::WhenSet).get());
    // Sorted here because the query asks for no order. The stable sort keeps suppliers of the same
    // name in the order in which they were read.
    std::stable_sort(suppliers.begin(), suppliers.end(),
                     [](const SupplierModel& a, const SupplierModel& b) { return a.name < b.name; });
    return suppliers;
}

std::optional<SupplierModel> FirestoreService::getSupplier(const std::string& supplierId) {
    const DocumentSnapshot doc = _doc("suppliers", supplierId).get();
    // A document that exists but holds no fields counts as missing as well, so the conversion
    // below never gets an empty one.
    if (!doc.exists() || doc.data().empty()) return std::nullopt;
    return _toRecord<SupplierModel>(doc);
}

// Failures reach the caller, so an empty list from here means that the query found no purchases.
// getPurchases wraps this for callers who prefer an empty list to an exception.
std::vector<PurchaseModel> FirestoreService::getPurchasesOrThrow() {
    return _toRecords<PurchaseModel>(
        _scoped("purchases", Scope::WhenSet).orderBy("date", Direction::Descending).get());
}

std::vector<PurchaseModel> FirestoreService::getPurchases() {
    try {
        return getPurchasesOrThrow();
    } catch (const std::exception& e) {
        // After a failure the caller gets the same empty list as for a business without purchases;
        // only the log tells the two apart. Code that has to know the difference calls
        // getPurchasesOrThrow.
        logLine(std::string("Error getting purchases: ") + e.what());
        return {};
    }
}

std::vector<PurchaseModel> FirestoreService::getPurchasesBySupplier(const std::string& supplierId) {
    return _toRecords<PurchaseModel>(_scoped("purchases", Scope::WhenSet)
                                         .where("supplierId", "==", supplierId)
                                         .orderBy("date", Direction::Descending)
                                         .get());
}

std::vector<SupplierPaymentModel> FirestoreService::getSupplierPayments(
    const SupplierPaymentQuery& query) {
    // Each field that is set adds one more condition, and all of them must hold together; an empty
    // query lists every payment in scope, newest first.
    Query q = _scoped("supplier_payments", Scope::WhenSet);
    if (query.supplierId) q = q.where("supplierId", "==", *query.supplierId);
    // Dates are stored and compared as text, so a bound has to be written by dateText in the same
    // form as the stored values. Both bounds are inclusive.
    if (query.startDate) q = q.where("paymentDate", ">=", dateText(*query.startDate));
    if (query.endDate) q = q.where("paymentDate", "<=", dateText(*query.endDate));
    return _toRecords<SupplierPaymentModel>(q.orderBy("paymentDate", Direction::Descending).get());
}

std::optional<SupplierPaymentModel> FirestoreService::getSupplierPayment(const std::string& paymentId) {
    const DocumentSnapshot doc = _doc("supplier_payments", paymentId).get();
    // As in getSupplier, a document without fields is treated as not found.
    if (!doc.exists() || doc.data().empty()) return std::nullopt;
    return _toRecord<SupplierPaymentModel>(doc);
}

std::vector<ExpenseModel> FirestoreService::getExpenses() {
    return _toRecords<ExpenseModel>(
        _scoped("expenses", Scope::WhenSet).orderBy("date", Direction::Descending).get());
}

// Both ends are inclusive. Two neighbouring ranges that share an instant would both return a
// purchase dated exactly then, so ranges that get added up must not touch.
std::vector<PurchaseModel> FirestoreService::getPurchasesBetween(const DateTime& from, const DateTime& to) {
    return _toRecords<PurchaseModel>(_scoped("purchases", Scope::WhenSet)
                                         .where("date", ">=", dateText(from))
                                         .where("date", "<=", dateText(to))
                                         .orderBy("date", Direction::Descending)
                                         .get());
}

// Takes the same inclusive bounds as getPurchasesBetween, so one pair of dates covers the same
// span in both lists.
std::vector<ExpenseModel> FirestoreService::getExpensesBetween(const DateTime& from, const DateTime& to) {
    return _toRecords<ExpenseModel>(_scoped("expenses", Scope::WhenSet)
                                        .where("date", ">=", dateText(from))
                                        .where("date", "<=", dateText(to))
                                        .orderBy("date", Direction::Descending)
                                        .get());
}

// The range applies to returnDate, the day of the return, and not to the date of the sale it
// belongs to.
std::vector<SalesReturnModel> FirestoreService::getSalesReturnsBetween(const DateTime& from, const DateTime& to) {
    return _toRecords<SalesReturnModel>(_scoped("sales_returns", Scope::WhenSet)
                                            .where("returnDate", ">=", dateText(from))
                                            .where("returnDate", "<=", dateText(to))
                                            .orderBy("returnDate", Direction::Descending)
                                            .get());
}

// Finds the years that have records without reading all records: each step fetches one document
// and jumps below its year. With sales in 2024 and 2021 the sales walk takes three queries: up to
// the end of 9999 gives 2024, up to the end of 2023 gives 2021, up to the end of 2020 gives
// nothing.
std::set<int> FirestoreService::getRecordYears() {
    std::set<int> years;
    // Each source names its own date field and scope. A new dated collection needs a row here, or
    // years found only in it are missing from the result.
    const std::tuple<const char*, const char*, Scope> sources[] = {
        {"sales", "saleDate", Scope::Always}, {"sales_returns", "returnDate", Scope::WhenSet},
        {"purchases", "date", Scope::WhenSet}, {"expenses", "date", Scope::WhenSet}};
    for (const auto& [collection, field, scope] : sources) {
        // The newest record dated by a text of a four-digit year, then the
        // newest before its year, and so on; a field of another kind, or a
        // text past the year 9999, is no date to walk from.
        for (int below = 10000;;) {
            // `below` is an exclusive limit, so the query runs to the end of the year before it;
            // the starting 10000 therefore means up to the end of 9999.
            const QuerySnapshot snap = _scoped(collection, scope)
                                           .where(field, "<=", dateText(yearRange(below - 1).second))
                                           .orderBy(field, Direction::Descending)
                                           .limit(1)
                                           .get();
            // Ends the walk for this collection only; the outer loop goes on with the next source,
            // and years already found stay in the set.
            if (snap.empty()) break;
            const Json* date = snap.docs().front().get(field);
            if (date == nullptr || !date->is_string()) break;
            // The year its text starts with, where ranges of date texts
            // count it, also when the rest does not parse.
            const std::string& text = date->get_ref<const std::string&>();
            // The length is tested first so that begin() + 4 stays within the text. Four digits
            // also guarantee that std::stoi below can neither throw nor overflow.
            if (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
                break;
            const int year = std::stoi(text.substr(0, 4));
            // Guarantees that the loop ends: `below` has to fall on every round. Without this, a
            // text that sorts inside the bound but carries a year not below it would bring back
            // the same query for good.
            if (year >= below) break;
            below = year;
            // The set merges years found in several collections and hands them back in ascending
            // order.
            years.insert(year);
        }
    }
    return years;
}

// ---- Sales, returns, orders, receipts and commissions -----------------------

Query FirestoreService::_salesQuery(const SalesQuery& query) const {
    // Passes no payment status, so sales of every status are included. This is the one place that
    // applies query.limit; the paging, totals and export functions below take the same SalesQuery
    // but ignore its limit.
    Query q = salesListFilter(*this, query, std::nullopt).orderBy("saleDate", Direction::Descending);
    if (query.limit) q = q.limit(*query.limit);
    return q;
}

std::vector<SalesModel> FirestoreService::getSales(const SalesQuery& query) {
    return _toRecords<SalesModel>(_salesQuery(query).get());
}

ListenerRegistration FirestoreService::watchSales(const SalesQuery& query,
                                                  std::function<void(std::vector<SalesModel>)> onSales) {
    // Guards the set-up alone. If the query or the subscription throws, the error is logged and
    // the caller gets a default registration instead of an exception. Errors that come later go to
    // the two callbacks.
    try {
        return _salesQuery(query).snapshots(
            [onSales = std::move(onSales)](const QuerySnapshot& snap) {
                // onSales runs inside this try, so an exception thrown by the receiver is caught
                // and logged here as well, not just one from converting the documents.
                try {
                    onSales(_toRecords<SalesModel>(snap));
                } catch (const std::exception& e) {
                    logLine(std::string("Error reading streamed sales: ") + e.what());
                }
            },
            [](const DatabaseError& e) { logLine(std::string("Error streaming sales: ") + e.what()); });
    } catch (const std::exception& e) {
        logLine(std::string("Error setting up sales stream: ") + e.what());
        return {};
    }
}

// ---- The sales list by pages ------------------------------------------------------

Query salesListFilter(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status) {
    // Shared base of the sales list, its pages, totals, single-sale check, export and live window.
    // A condition changed here changes them all alike, which keeps the totals in step with the
    // rows shown. Order and limit are left to the callers, because an aggregate needs neither.
    Query q = fs.database().collection("sales").where("businessId", "==", fs._currentBusinessId());
    if (query.salesmanId) q = q.where("salesmanId", "==", *query.salesmanId);
    if (query.customerId) q = q.where("customerId", "==", *query.customerId);
    // The status is matched by its enumerator name as text, so the names must stay equal to what
    // stored sales hold, or the filter finds nothing.
    if (status) q = q.where("paymentStatus", "==", std::string(enumName(*status)));
    if (query.startDate) q = q.where("saleDate", ">=", dateText(*query.startDate));
    if (query.endDate) q = q.where("saleDate", "<=", dateText(*query.endDate));
    return q;
}

SalesPage getSalesPage(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status,
                       const std::optional<SalesCursor>& after, int size) {
    // Checked before any query is built, so a zero or negative size fails at once and costs no
    // read.
    if (size < 1) throw std::invalid_argument("a page holds at least one sale");
    // The cursor carries the sale's id next to its date because several sales can share one date;
    // the date alone would not say where the last page stopped. Without a cursor the first page is
    // read.
    const std::optional<DateCursor> from =
        after ? std::optional<DateCursor>(DateCursor{after->saleDate, after->id}) : std::nullopt;
    DocPage docs = pageByDate(salesListFilter(fs, query, status), "saleDate", from, size);
    SalesPage page;
    // page.next stays empty when pageByDate reports no further page, which is how a caller knows
    // to stop. Otherwise it is passed back unchanged as `after`, together with the same query and
    // status.
    if (docs.next) page.next = SalesCursor{std::move(docs.next->date), std::move(docs.next->id)};
    page.sales.reserve(docs.docs.size());
    for (const auto& d : docs.docs) page.sales.push_back(recordOf<SalesModel>(d));
    return page;
}

SalesTotals getSalesTotals(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status) {
    // The sums come from one aggregate call, with no sale converted to a record. The order of the
    // field names matters: totalOf picks them below by position, 0 for totalAmount, 1 for
    // cashReceived and 2 for creditAmount.
    const auto groups = salesListFilter(fs, query, status)
                            .aggregate({{"totalAmount", "cashReceived", "creditAmount"}, std::nullopt});
    // With no groups at all there is no front element to read, so the count falls back to 0.
    return SalesTotals{totalOf(groups, 0), totalOf(groups, 1), totalOf(groups, 2),
                       groups.empty() ? 0 : groups.front().count};
}

// Tells whether a sale belongs to the list under these filters, and returns it if so. The first
// read by id only supplies the date; business, salesman, status and range are tested by the second
// query. A sale outside the date range exists in the first read but is absent from the second,
// giving nullopt.
std::optional<SalesModel> getListedSale(const FirestoreService& fs, const SalesQuery& query,
                                        std::optional<PaymentStatus> status, const std::string& id) {
    const DocumentSnapshot doc = fs.database().collection("sales").doc(id).get();
    const Json* date = doc.exists() ? doc.get("saleDate") : nullptr;
    // Covers both a missing sale and one without a saleDate, which has no place in a list ordered
    // by date.
    if (date == nullptr) return std::nullopt;
    // The list's own filters, narrowed to the sale's date: the same index serves.
    const QuerySnapshot sameDate = salesListFilter(fs, query, status).where("saleDate", "==", *date).get();
    // Several sales can carry the very same date, so the wanted one is picked out by id.
    for (const auto& d : sameDate.docs())
        if (d.id() == id) return recordOf<SalesModel>(d);
    return std::nullopt;
}

// Makes a cursor from a sale already at hand, so that getSalesPage can go on right after it. The
// date goes back to text through write::date, since cursors hold dates as text.
SalesCursor cursorAfter(const SalesModel& sale) { return SalesCursor{write::date(sale.saleDate), sale.id}; }

// Hands over one sale at a time, newest first, without gathering them in a vector here. An
// exception thrown by `each` is not caught in this function.
void forEachSale(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status,
                 const std::function<void(const SalesModel&)>& each) {
    salesListFilter(fs, query, status)
        .orderBy("saleDate", Direction::Descending)
        .forEach([&](const DocumentSnapshot& d) { each(recordOf<SalesModel>(d)); });
}

ListenerRegistration watchNewestSales(const FirestoreService& fs, const SalesQuery& query,
                                      std::optional<PaymentStatus> status, int limit,
                                      std::function<void(std::vector<SalesModel>)> onSales) {
    // Stands outside the try on purpose of the contract: a bad limit throws to the caller, while a
    // failed set-up below is logged and yields a default registration.
    if (limit < 1) throw std::invalid_argument("a window holds at least one sale");
    try {
        return salesListFilter(fs, query, status)
            .orderBy("saleDate", Direction::Descending)
            .limit(limit)
            .snapshots(
                [onSales = std::move(onSales)](const QuerySnapshot& snap) {
                    // Declared outside the try so that it is still alive for the call to onSales
                    // after it.
                    std::vector<SalesModel> sales;
                    try {
                        sales.reserve(snap.size());
                        for (const auto& d : snap.docs()) sales.push_back(recordOf<SalesModel>(d));
                    } catch (const std::exception& e) {
                        logLine(std::string("Error reading streamed sales: ") + e.what());
                        // One unreadable sale drops the whole snapshot. The receiver is not called
                        // with a partial list and keeps what it last got until the next snapshot
                        // arrives.
                        return;
                    }
                    // Called outside the try, unlike in watchSales: an exception from the receiver
                    // is not logged as a reading error but leaves this callback.
                    onSales(std::move(sales));
                },
                [](const DatabaseError& e) { logLine(std::string("Error streaming sales: ") + e.what()); });
    } catch (const std::exception& e) {
        logLine(std::string("Error setting up sales stream: ") + e.what());
        return {};
    }
}

std::optional<SalesModel> FirestoreService::getSaleById(const std::string& saleId) {
    const DocumentSnapshot doc = _doc("sales", saleId).get();
    // Tested before the conversion so that a missing sale gives nullopt and fromJson never gets
    // the data of a document that does not exist.
    if (!doc.exists()) return std::nullopt;
    return SalesModel::fromJson(doc.data());
}

// Ids without a stored sale are simply left out, so the map can be smaller than the list; look ids
// up with find() and don't assume an entry. An empty list gives an empty map.
std::unordered_map<std::string, SalesModel> FirestoreService::getSalesByIds(const std::vector<std::string>& saleIds) {
    std::vector<DocumentRef> refs;
    refs.reserve(saleIds.size());
    // Built in the order of saleIds, one reference per id, because the loop below pairs found[i]
    // with saleIds[i]. Skipping or sorting ids here would file sales under the wrong id.
    for (const auto& id : saleIds) refs.push_back(_doc("sales", id));
    const auto found = database().readTogether(refs, {}).docs;
    std::unordered_map<std::string, SalesModel> out;
    // emplace keeps the first entry for a key, so an id given twice still ends up in the map once.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].exists()) out.emplace(saleIds[i], SalesModel::fromJson(found[i].data()));
    return out;
}

std::vector<SalesReturnModel> FirestoreService::getSalesReturns(
    const std::optional<std::string>& customerId) {
    Query q = _scoped("sales_returns", Scope::WhenSet);
    if (customerId) q = q.where("customerId", "==", *customerId);
    auto returns = _toRecords<SalesReturnModel>(q.get());
    // Newest first, sorted here since the query asks for no order. Returns with an equal date keep
    // the order in which they were read.
    std::stable_sort(returns.begin(), returns.end(),
                     [](const SalesReturnModel& a, const SalesReturnModel& b) {
                         return a.returnDate > b.returnDate;
                     });
    return returns;
}

std::vector<OrderModel> FirestoreService::getOrders(const OrderQuery& query) {
    Query q = _scoped("orders", Scope::WhenSet);
    if (query.salesmanId) q = q.where("assignedSalesmanId", "==", *query.salesmanId);
    // Compared as text: enumName has to give the same word that orders are stored with.
    if (query.status) q = q.where("status", "==", std::string(enumName(*query.status)));
    return _toRecords<OrderModel>(q.orderBy("orderDate", Direction::Descending).get());
}

// All conditions are optional and combine; the two date bounds are inclusive and apply to
// receiptDate, which is also the field that sorts the result.
std::vector<ReceiptModel> FirestoreService::getReceipts(const ReceiptQuery& query) {
    Query q = _scoped("receipts", Scope::WhenSet);
    if (query.salesmanId) q = q.where("salesmanId", "==", *query.salesmanId);
    if (query.customerId) q = q.where("customerId", "==", *query.customerId);
    if (query.startDate) q = q.where("receiptDate", ">=", dateText(*query.startDate));
    if (query.endDate) q = q.where("receiptDate", "<=", dateText(*query.endDate));
    return _toRecords<ReceiptModel>(q.orderBy("receiptDate", Direction::Descending).get());
}

// Sorted by the date of the sale that earned the commission, not by a date of its own.
std::vector<CommissionModel> FirestoreService::getCommissions(const std::string& salesmanId) {
    return _toRecords<CommissionModel>(_scoped("commissions", Scope::WhenSet)
                                           .where("salesmanId", "==", salesmanId)
                                           .orderBy("saleDate", Direction::Descending)
                                           .get());
}

// Without a salesmanId the commissions of all salesmen in scope are returned. A sale dated exactly
// at `from` or `to` is included.
std::vector<CommissionModel> FirestoreService::getCommissionsBetween(const DateTime& from, const DateTime& to,
                                                                    const std::optional<std::string>& salesmanId) {
    Query q = _scoped("commissions", Scope::WhenSet);
    if (salesmanId) q = q.where("salesmanId", "==", *salesmanId);
    return _toRecords<CommissionModel>(q.where("saleDate", ">=", dateText(from))
                                           .where("saleDate", "<=", dateText(to))
                                           .orderBy("saleDate", Direction::Descending)
                                           .get());
}

// ---- Van, trips and routes --------------------------------------------------

std::vector<VanTransactionModel> FirestoreService::getVanTransactions(const std::string& salesmanId) {
    return _toRecords<VanTransactionModel>(_scoped("van_transactions", Scope::WhenSet)
                                               .where("salesmanId", "==", salesmanId)
                                               .orderBy("transactionDate", Direction::Descending)
                                               .get());
}

std::vector<VanTransactionModel> FirestoreService::getVanTransactionsBetween(const std::string& salesmanId,
                                                                             const DateTime& from, const DateTime& to) {
    // Oldest first, the reverse of the other two van transaction lists. Code that walks the
    // movements in the order they happened relies on this direction.
    return _toRecords<VanTransactionModel>(_scoped("van_transactions", Scope::WhenSet)
                                               .where("salesmanId", "==", salesmanId)
                                               .where("transactionDate", ">=", dateText(from))
                                               .where("transactionDate", "<=", dateText(to))
                                               .orderBy("transactionDate", Direction::Ascending)
                                               .get());
}

std::vector<VanTransactionModel> FirestoreService::getNewestVanTransactions(const std::string& salesmanId,
                                                                            const std::optional<DateTime>& before,
                                                                            int limit) {
    Query q = _scoped("van_transactions", Scope::WhenSet).where("salesmanId", "==", salesmanId);
    // Stored dates hold at most microseconds: the last one before `before`.
    if (before) q = q.where("transactionDate", "<=", dateText(before->addMicros(-1)));
    // The descending order has to go with the limit: it makes the cut keep the newest
    // transactions.
    return _toRecords<VanTransactionModel>(q.orderBy("transactionDate", Direction::Descending).limit(limit).get());
}

std::optional<VanTransactionModel> FirestoreService::getVanTransactionById(
    const std::string& transactionId) {
    return _byId<VanTransactionModel>("van_transactions", transactionId);
}

std::vector<TripModel> FirestoreService::getTrips(const TripQuery& query) {
    Query q = _scoped("trips", Scope::WhenSet);
    if (query.salesmanId) q = q.where("salesmanId", "==", *query.salesmanId);
    // The start is taken to the exact time given, while the end is widened to its whole day. With
    // both set to 09:00 on one day, a trip begun at 08:00 is left out and one begun at 17:00 is
    // included.
    if (query.startDate) q = q.where("startTime", ">=", dateText(*query.startDate));
    if (query.endDate) {
        // To the very end of the day, so a trip of its last second counts.
        q = q.where("startTime", "<=", dateText(dayRange(*query.endDate).second));
    }
    return _toRecords<TripModel>(q.orderBy("startTime", Direction::Descending).get());
}

std::optional<TripModel> FirestoreService::getActiveTrip(const std::string& salesmanId) {
    // No order is given, so the result is definite only while a salesman has at most one active
    // trip at a time.
    return _first<TripModel>(_scoped("trips", Scope::WhenSet)
                                 .where("salesmanId", "==", salesmanId)
                                 .where("status", "==", std::string(enumName(TripStatus::active)))
                                 .limit(1)
                                 .get());
}

std::vector<RouteModel> FirestoreService::getRoutes() {
    // Routes switched off are left out, and no order is asked for.
    return _toRecords<RouteModel>(_scoped("routes", Scope::WhenSet).where("isActive", "==", true).get());
}

// ---- Stock control, targets and closings ------------------------------------

std::vector<StockAdjustmentModel> FirestoreService::getStockAdjustments() {
    return _toRecords<StockAdjustmentModel>(
        _scoped("stock_adjustments", Scope::WhenSet).orderBy("updatedAt", Direction::Descending).get());
}

std::vector<StockAdjustmentModel> FirestoreService::getPendingStockAdjustments() {
    // Same order as getStockAdjustments, last updated first, cut down to the entries still
    // pending.
    return _toRecords<StockAdjustmentModel>(
        _scoped("stock_adjustments", Scope::WhenSet)
            .where("status", "==", std::string(enumName(AdjustmentStatus::pending)))
            .orderBy("updatedAt", Direction::Descending)
            .get());
}

std::vector<StockCountingTaskModel> FirestoreService::getAllStockCountingTasks() {
    auto tasks = _toRecords<StockCountingTaskModel>(_scoped("stock_counting_tasks", Scope::WhenSet).get());
    // Newest task first, sorted in memory; getStockCountingTasksForUser leaves the same order to
    // the query.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const StockCountingTaskModel& a, const StockCountingTaskModel& b) {
                         return a.createdAt > b.createdAt;
                     });
    return tasks;
}

std::vector<StockCountingTaskModel> FirestoreService::getStockCountingTasksForUser(
    const std::string& userId) {
    return _toRecords<StockCountingTaskModel>(_scoped("stock_counting_tasks", Scope::WhenSet)
                                                  .where("assignedToId", "==", userId)
                                                  .orderBy("createdAt", Direction::Descending)
                                                  .get());
}

std::vector<IncentiveConfigModel> FirestoreService::getAllIncentiveConfigs(std::int64_t month,
                                                                           std::int64_t year) {
    // Month and year are separate number fields, and both must match; the month alone would bring
    // in the same month of other years.
    return _toRecords<IncentiveConfigModel>(_scoped("incentive_configs", Scope::WhenSet)
                                                .where("month", "==", month)
                                                .where("year", "==", year)
                                                .get());
}

std::optional<IncentiveConfigModel> FirestoreService::getIncentiveConfig(const std::string& salesmanId,
                                                                         std::int64_t month,
                                                                         std::int64_t year) {
    // Adds the salesman to the conditions of getAllIncentiveConfigs and takes a single match.
    return _first<IncentiveConfigModel>(_scoped("incentive_configs", Scope::WhenSet)
                                            .where("salesmanId", "==", salesmanId)
                                            .where("month", "==", month)
                                            .where("year", "==", year)
                                            .limit(1)
                                            .get());
}

bool FirestoreService::isMonthClosed(const DateTime& date) {
    // The month is read from local time. 31 January 22:00 UTC is already 1 February in a zone
    // three hours ahead, so February's closing is the one looked up there.
    const DateTime d = date.toLocal();
    const std::string businessId = _currentBusinessId();
    // The closing's id is built from the business id, so without a business there is nothing to
    // look up and the month counts as open.
    if (businessId.empty()) return false;
    // The mere existence of the document marks the month as closed; its contents are not looked
    // at.
    return _doc("monthly_closings", MonthlyClosing::idOf(businessId, d.year(), d.month()))
        .get()
        .exists();
}

std::vector<MonthlyClosing> FirestoreService::getMonthlyClosings() {
    // Year has to come before month in the order: February 2024, January 2024, then December 2023.
    // Month first would put December 2023 at the top.
    return _toRecords<MonthlyClosing>(_scoped("monthly_closings", Scope::Always)
                                          .orderBy("year", Direction::Descending)
                                          .orderBy("month", Direction::Descending)
                                          .get());
}

}  // namespace tallyvo

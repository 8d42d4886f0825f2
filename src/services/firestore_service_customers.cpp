// The customer form's writes and the customers' balances.

#include "services/firestore_service.h"

#include <unordered_map>

#include "services/aggregate_totals.h"
#include "services/sale_settlement.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/customer_rules.h"

namespace tallyvo {

std::optional<CustomerModel> FirestoreService::createCustomerIfPhoneFree(
    const CustomerModel& customer, const std::optional<std::string>& salesmanId) {
    if (auto refusal = customer_rules::customerRefusal(customer); !refusal.empty()) throw ServiceError(refusal);
    const std::string businessId = _currentBusinessId();
    CustomerModel stamped = customer;
    if (stamped.businessId.empty()) stamped.businessId = businessId;
    Json map = stamped.toJson();
    // Owing nothing on sales yet: his figures from the opening balance, so
    // his balance reads his document alone from the start.
    const Json opening = sale_settlement::openingFigures(customer.openingBalance);
    for (const auto& [key, value] : opening.items()) map[key] = value;
    _stampTime(map);
    Query byPhone = _scoped("customers", Scope::WhenSet).where("phone", "==", customer.phone);
    if (salesmanId) byPhone = byPhone.where("createdBySalesmanId", "==", *salesmanId);
    bool created = false;
    const std::optional<CustomerModel> existing =
        _db.runTransaction([&](Transaction& t) -> std::optional<CustomerModel> {
            created = false;
            // A retry of a save that reached the store finds its own id: nothing more to do.
            if (t.get(_doc("customers", customer.id)).exists()) return std::nullopt;
            if (auto found = _first<CustomerModel>(t.get(byPhone.limit(1)))) return found;
            t.set(_doc("customers", customer.id), map);
            _auditIn(t, "created", "customer", customer.id, customer.name);
            created = true;
            return std::nullopt;
        });
    return existing;
}

void FirestoreService::updateCustomerFormFields(const CustomerModel& customer) {
    if (auto refusal = customer_rules::customerRefusal(customer); !refusal.empty()) throw ServiceError(refusal);
    const Json full = customer.toJson();
    Json map;
    for (const char* key : {"name", "nameNepali", "phone", "email", "address", "latitude", "longitude", "creditLimit"})
        map[key] = full.contains(key) ? full[key] : Json();
    _stampTime(map);
    WriteBatch batch = _db.batch();
    batch.update(_doc("customers", customer.id), map);
    _auditIn(batch, "updated", "customer", customer.id, customer.name);
    batch.commit();
}

std::size_t FirestoreService::_rebuildSettlementsHere(bool all, const std::function<void(double)>& done) const {
    const std::string businessId = _currentBusinessId();
    if (businessId.empty()) return 0;
    return sale_settlement::rebuildSettlements(_db, businessId, all, done);
}

std::size_t FirestoreService::rebuildSettlements(bool all, const std::function<void(double)>& done) const {
    const Json out = _post("rebuildSettlements", Json{{"all", all}},
                           [&] { return Json{{"settled", _rebuildSettlementsHere(all, done)}}; });
    return out.is_object() && out.contains("settled") && out["settled"].is_number_unsigned()
               ? out["settled"].get<std::size_t>()
               : 0;
}

namespace {

// Up to this many customers are read one by one, and settled from their own
// records when their figures are not kept yet.
constexpr std::size_t kBalancesOneByOne = 40;

}  // namespace

std::map<std::string, double> FirestoreService::getCustomerBalances(const std::vector<CustomerModel>& customers) {
    if (customers.empty()) return {};
    // A salesman reads every sale, receipt and return of a customer of his
    // only by that customer (the server adds no condition on him then), so
    // his figures are read customer by customer.
    const std::optional<UserModel> user = _auth.currentUser();
    const bool salesman = user && user->role == UserRole::salesman;
    const std::string businessId = _currentBusinessId();
    const bool few = customers.size() <= kBalancesOneByOne;

    // Customers whose running figures are not kept yet: summed from their records.
    const auto fromHistory = [&](const std::vector<CustomerModel>& of) {
        if (salesman || of.size() <= kBalancesOneByOne) {
            std::map<std::string, double> out;
            for (const auto& c : of) {
                const auto total = [&](const char* collection, const char* field, bool settling) {
                    Query q = (salesman ? _db.collection(collection) : _scoped(collection, Scope::WhenSet))
                                  .where("customerId", "==", c.id);
                    if (settling) q = q.where("refundMethod", "==", "adjust_balance");
                    return totalOf(q.aggregate({{field}, std::nullopt}));
                };
                out.emplace(c.id, customer_rules::balanceOf(c.openingBalance, total("sales", "creditAmount", false),
                                                            total("receipts", "amount", false),
                                                            total("sales_returns", "totalReturnAmount", true)));
            }
            return out;
        }
        const Aggregation credit{{"creditAmount"}, "customerId"};
        const Aggregation paid{{"amount"}, "customerId"};
        const Aggregation returned{{"totalReturnAmount"}, "customerId"};
        return customer_rules::balancesOf(
            of, totalsByText(_scoped("sales", Scope::Always).aggregate(credit)),
            totalsByText(_scoped("receipts", Scope::WhenSet).aggregate(paid)),
            totalsByText(
                _scoped("sales_returns", Scope::WhenSet).where("refundMethod", "==", "adjust_balance").aggregate(returned)));
    };
    if (businessId.empty()) return fromHistory(customers);

    for (bool settled = false;; settled = true) {
        // Each customer's document alone: his figures hold what his sales still owe.
        std::unordered_map<std::string, sale_settlement::CustomerFigures> figures;
        const auto take = [&](const DocumentSnapshot& d) {
            if (d.exists() && sale_settlement::keepsFigures(d.data()))
                figures.emplace(d.id(), sale_settlement::figuresOf(d.data()));
        };
        if (few) {
            for (const auto& c : customers) take(_doc("customers", c.id).get());
        } else {
            Query q = _scoped("customers", Scope::Always);
            if (salesman) q = q.where("createdBySalesmanId", "==", user->id);
            const QuerySnapshot snap = q.get();
            for (const auto& d : snap.docs()) take(d);
        }
        std::vector<CustomerModel> unsettled;
        for (const auto& c : customers)
            if (figures.count(c.id) == 0) unsettled.push_back(c);
        if (!settled && !salesman && unsettled.size() > kBalancesOneByOne) {
            // A firm stored (or restored) before the figures were kept:
            // settled once where the session may write them, then read.
            try {
                rebuildSettlements();
                continue;
            } catch (const std::exception& e) {
                logLine(std::string("Error settling customers: ") + e.what());
            }
        }
        std::map<std::string, double> out = unsettled.empty() ? std::map<std::string, double>{} : fromHistory(unsettled);
        for (const auto& c : customers) {
            const auto f = figures.find(c.id);
            if (f == figures.end()) continue;
            out.emplace(c.id, customer_rules::balanceFromFigures(f->second.salesOwed, f->second.openingOwed,
                                                                 f->second.creditLeft));
        }
        return out;
    }
}

}  // namespace tallyvo

// The customer form's writes and the customer list's balances.

#include "services/firestore_service.h"
#include "services/aggregate_totals.h"
#include "services/service_error.h"
#include "utils/customer_rules.h"

namespace tallyvo {

std::optional<CustomerModel> FirestoreService::createCustomerIfPhoneFree(
    const CustomerModel& customer, const std::optional<std::string>& salesmanId) {
    if (auto refusal = customer_rules::customerRefusal(customer); !refusal.empty()) throw ServiceError(refusal);
    const std::string businessId = _currentBusinessId();
    CustomerModel stamped = customer;
    if (stamped.businessId.empty()) stamped.businessId = businessId;
    Json map = stamped.toJson();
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

std::map<std::string, double> FirestoreService::getCustomerBalances(const std::vector<CustomerModel>& customers) {
    // A salesman's customers are summed one by one: the server lets him read
    // every sale, receipt and return of a customer of his only by that
    // customer, whoever took them.
    const std::optional<UserModel> user = _auth.currentUser();
    if (user && user->role == UserRole::salesman) {
        std::map<std::string, double> out;
        for (const auto& c : customers) {
            const auto total = [&](const char* collection, const char* field, bool settling) {
                Query q = _db.collection(collection).where("customerId", "==", c.id);
                if (settling) q = q.where("refundMethod", "==", "adjust_balance");
                return totalOf(q.aggregate({{field}, std::nullopt}));
            };
            out.emplace(c.id, customer_rules::balanceOf(c.openingBalance, total("sales", "creditAmount", false),
                                                        total("receipts", "amount", false),
                                                        total("sales_returns", "totalReturnAmount", true)));
        }
        return out;
    }
    // Summed per customer where the documents are: the list never reads the sales themselves.
    const Aggregation credit{{"creditAmount"}, "customerId"};
    const Aggregation paid{{"amount"}, "customerId"};
    const Aggregation returned{{"totalReturnAmount"}, "customerId"};
    return customer_rules::balancesOf(
        customers, totalsByText(_scoped("sales", Scope::Always).aggregate(credit)),
        totalsByText(_scoped("receipts", Scope::WhenSet).aggregate(paid)),
        totalsByText(_scoped("sales_returns", Scope::WhenSet).where("refundMethod", "==", "adjust_balance").aggregate(returned)));
}

}  // namespace tallyvo

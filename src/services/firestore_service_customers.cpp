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
            created = true;
            return std::nullopt;
        });
    if (created) _audit("created", "customer", customer.id, customer.name);
    return existing;
}

void FirestoreService::updateCustomerFormFields(const CustomerModel& customer) {
    if (auto refusal = customer_rules::customerRefusal(customer); !refusal.empty()) throw ServiceError(refusal);
    const Json full = customer.toJson();
    Json map;
    for (const char* key : {"name", "nameNepali", "phone", "email", "address", "latitude", "longitude", "creditLimit"})
        map[key] = full.contains(key) ? full[key] : Json();
    _stampTime(map);
    _doc("customers", customer.id).update(map);
    _audit("updated", "customer", customer.id, customer.name);
}

std::map<std::string, double> FirestoreService::getCustomerBalances(const std::vector<CustomerModel>& customers) {
    // Summed per customer where the documents are: the list never reads the sales themselves.
    const Aggregation credit{{"creditAmount"}, "customerId"};
    const Aggregation paid{{"amount"}, "customerId"};
    return customer_rules::balancesOf(customers, totalsByText(_scoped("sales", Scope::Always).aggregate(credit)),
                                      totalsByText(_scoped("receipts", Scope::WhenSet).aggregate(paid)));
}

}  // namespace tallyvo

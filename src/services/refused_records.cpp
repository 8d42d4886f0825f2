#include "services/refused_records.h"

#include <algorithm>
#include <exception>
#include <set>

#include "platform/rights/rights_table.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo::refusals {

RefusedRecord ofSale(const SalesModel& sale, const std::string& reason, const DateTime& at) {
    RefusedRecord r;
    r.id = sale.id;
    r.businessId = sale.businessId;
    r.kind = "sale";
    r.label = sale.invoiceNumber;
    r.reason = reason;
    r.salesmanId = sale.salesmanId;
    r.salesmanName = sale.salesmanName;
    r.customerId = sale.customerId;
    r.customerName = sale.customerName;
    r.amount = sale.totalAmount;
    r.refusedAt = at;
    r.record = sale.toJson();
    return r;
}

RefusedRecord ofReceipt(const ReceiptModel& receipt, const std::string& reason, const DateTime& at) {
    RefusedRecord r;
    r.id = receipt.id;
    r.businessId = receipt.businessId;
    r.kind = "receipt";
    r.label = receipt.customerName;
    r.reason = reason;
    r.salesmanId = receipt.salesmanId;
    r.salesmanName = receipt.salesmanName;
    r.customerId = receipt.customerId;
    r.customerName = receipt.customerName;
    r.amount = receipt.amount;
    r.refusedAt = at;
    r.record = receipt.toJson();
    return r;
}

void setAside(FirestoreService& cloud, LocalStorageService& cache, const RefusedRecord& refused) {
    cache.setAsideRefused(refused);
    try {
        cloud.recordRefusal(refused);
        cache.saveRefusedRecord(refused, true);
    } catch (const std::exception& e) {
        logLine("[Sync] Could not report refused " + refused.kind + " " + refused.id + " yet: " + e.what());
    }
}

namespace {

std::optional<UserModel> reader(FirestoreService& cloud) {
    std::optional<UserModel> user = cloud.session().currentUser();
    if (user && !rights::mayRead(enumName(user->role), "refused_records")) return std::nullopt;
    return user;
}

// The device's copy as the business holds it: reported ones the business
// no longer holds were resolved elsewhere.
void keepHeld(LocalStorageService& cache, const std::string& businessId, const UserModel& user,
              const std::vector<RefusedRecord>& held) {
    const bool salesman = user.role == UserRole::salesman;
    std::set<std::string> ids;
    for (const auto& r : held) {
        ids.insert(r.id);
        cache.saveRefusedRecord(r, true);
    }
    for (const auto& entry : cache.getRefusedRecords())
        if (entry.reported && entry.refused.businessId == businessId && !ids.count(entry.refused.id) &&
            (!salesman || entry.refused.salesmanId == user.id))
            cache.removeRefusedRecord(entry.refused.id);
}

}  // namespace

void refresh(FirestoreService& cloud, LocalStorageService& cache) {
    const std::optional<UserModel> user = reader(cloud);
    if (!user) return;
    const std::string businessId = cloud._currentBusinessId();
    for (const auto& entry : cache.getRefusedRecords()) {
        if (entry.reported || entry.refused.businessId != businessId) continue;
        cloud.recordRefusal(entry.refused);
        cache.saveRefusedRecord(entry.refused, true);
    }
    const bool salesman = user->role == UserRole::salesman;
    keepHeld(cache, businessId, *user,
             cloud.getRefusedRecords(salesman ? std::optional<std::string>(user->id) : std::nullopt));
}

ListenerRegistration watch(FirestoreService& cloud, LocalStorageService& cache, std::function<void()> changed) {
    const std::optional<UserModel> user = reader(cloud);
    if (!user) return {};
    const std::string businessId = cloud._currentBusinessId();
    const bool salesman = user->role == UserRole::salesman;
    return cloud.watchRefusedRecords(salesman ? std::optional<std::string>(user->id) : std::nullopt,
                                     [&cache, businessId, who = *user, changed = std::move(changed)](
                                         std::vector<RefusedRecord> held) {
                                         keepHeld(cache, businessId, who, held);
                                         if (changed) changed();
                                     });
}

std::vector<RefusedRecord> shown(FirestoreService& cloud, LocalStorageService& cache) {
    const std::optional<UserModel> user = reader(cloud);
    if (!user) return {};
    const std::string businessId = cloud._currentBusinessId();
    std::vector<RefusedRecord> out;
    for (const auto& entry : cache.getRefusedRecords()) {
        const RefusedRecord& r = entry.refused;
        if (r.businessId != businessId) continue;
        if (user->role == UserRole::salesman && r.salesmanId != user->id) continue;
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RefusedRecord& a, const RefusedRecord& b) { return a.refusedAt < b.refusedAt; });
    return out;
}

void drop(FirestoreService& cloud, LocalStorageService& cache, const std::string& id) {
    cloud.dropRefusal(id);
    cache.removeRefusedRecord(id);
}

std::optional<SalesModel> saleOf(const RefusedRecord& refused) {
    if (!refused.isSale()) return std::nullopt;
    try {
        return SalesModel::fromJson(refused.record);
    } catch (const std::exception& e) {
        logLine("Refused sale " + refused.id + " cannot be read: " + e.what());
        return std::nullopt;
    }
}

}  // namespace tallyvo::refusals

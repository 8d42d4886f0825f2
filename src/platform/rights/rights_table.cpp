#include "platform/rights/rights_table.h"

#include <algorithm>

namespace tallyvo::rights {

namespace {
using R = Role;
constexpr Roles kSelling{R::owner, R::accountant, R::salesman};
constexpr Roles kStockKeeping{R::owner, R::accountant, R::storekeeper};
constexpr Roles kRouteEditors{R::owner, R::storekeeper};
constexpr Roles kVanLoaders{R::owner, R::accountant, R::storekeeper};
constexpr Roles kVanUnloaders{R::owner, R::storekeeper};
constexpr Roles kCounters{R::owner, R::storekeeper};
constexpr Roles kTravellers{R::owner, R::salesman};

std::string_view firstSegment(std::string_view path) { return path.substr(0, path.find('/')); }

const Json* fieldOf(const std::optional<Json>& doc, std::string_view key) {
    if (!doc || !doc->is_object()) return nullptr;
    const auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
}

bool sameValue(const Json* a, const Json* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return *a == *b;
}

bool isZero(const Json& v) { return v.is_number() && v.get<double>() == 0.0; }

// The opening figure a posted field may start at on a new document.
std::string_view openingFieldOf(std::string_view field) {
    if (field == "outstandingBalance") return "openingBalance";
    if (field == "godownStock") return "openingStock";
    return {};
}
}  // namespace

std::optional<Role> roleNamed(std::string_view name) {
    if (name == "owner") return R::owner;
    if (name == "accountant") return R::accountant;
    if (name == "storekeeper") return R::storekeeper;
    if (name == "salesman") return R::salesman;
    return std::nullopt;
}

bool Roles::contains(std::string_view roleName) const {
    const auto role = roleNamed(roleName);
    return role && contains(*role);
}

const std::vector<ActionRight>& actionRights() {
    static const std::vector<ActionRight> rights = {
        {"commissionSettings", kOwner},     {"incentiveSettings", kOwner}, {"manageUsers", kOwner},
        {"backupRestore", kOwner},          {"monthlyClosing", kOwner},    {"importProducts", kOwner},
        {"importCustomers", kOwner},        {"decideStockAdjustments", kOwner},
        {"editRoutes", kRouteEditors},      {"loadVan", kVanLoaders},      {"unloadVan", kVanUnloaders},
    };
    return rights;
}

Roles rolesOfAction(std::string_view action) {
    for (const auto& a : actionRights())
        if (a.name == action) return a.roles;
    return kNobody;
}

// Records that move stock or money are written by postings; what a role's
// pages edit by hand (customers, products, orders, routes ...) it writes
// directly, keeping the posted figures as they stand.
const std::vector<CollectionRight>& collectionRights() {
    static const std::vector<CollectionRight> rights = {
        {"products", kOffice, {"godownStock", "vanStock"}},
        // What a customer still owes by sale ("openingOwed", "salesOwed" ...)
        // no role writes: the content rules hold it as the postings left it.
        {"customers", kSelling, {"outstandingBalance"}},
        {"suppliers", kOffice, {"outstandingBalance"}},
        {"orders", kAllRoles, {}},
        {"routes", kRouteEditors | kOffice, {}},
        {"expenses", kOffice, {}},
        {"stock_adjustments", kStockKeeping, {"status", "approvedBy", "approvedAt"}},
        {"stock_counting_tasks", kStockKeeping, {}},
        // Started, added to and closed by postings only.
        {"trips", kOwner, {}},
        {"staff", kOffice, {}},
        {"trucks", kOffice, {}},
        {"truck_trips", kOffice, {}},
        {"staff_salaries", kOffice, {}},
        // Added by every role's actions, changed by none; over the shared
        // server only beside the write an entry records, stamped there.
        {"audit_logs", kAllRoles, {}},
        // Written only by postings (or by the owner's own hand).
        {"sales", kOwner, {}},
        {"purchases", kOwner, {}},
        {"receipts", kOwner, {}},
        {"supplier_payments", kOwner, {}},
        {"sales_returns", kOwner, {}},
        {"van_transactions", kOwner, {}},
        {"stock_batches", kOwner, {}},
        {"commissions", kOwner, {}},
        {"refused_records", kOwner, {}},
        {"incentive_configs", kOwner, {}},
        {"monthly_closings", kOwner, {}},
        {"counters", kOwner, {}},
        {"businesses/settings", kOwner, {}},
        {"users", kOwner, {}},
        // Each salesman's van figures: kept by the van moves and sales only.
        {"van_stock", kNobody, {}},
        // Each day's figures: kept by the postings, worked out again from
        // the records by refreshDayFigures and rebuildDayFigures only.
        {"daily_stats", kNobody, {}},
        // Each sale and bill line of a product, kept with its record by the
        // postings (the owner's sale edit and the rebuild write them too).
        {"product_lines", kOwner, {}},
    };
    return rights;
}

const CollectionRight* findCollectionRight(std::string_view collectionPath) {
    std::string_view key = firstSegment(collectionPath);
    if (key == "businesses") key = "businesses/settings";
    for (const auto& c : collectionRights())
        if (c.collection == key) return &c;
    return nullptr;
}

const std::vector<std::string_view>& ownerOnlyUserFields() {
    static const std::vector<std::string_view> fields = {
        "role", "businessId", "enabled", "isActive", "permissions", "staffCode", "salary",
    };
    return fields;
}

bool mayWriteDirectly(std::string_view roleName, std::string_view collectionPath,
                      const std::optional<Json>& before, const std::optional<Json>& after) {
    const auto role = roleNamed(roleName);
    if (!role) return false;
    const CollectionRight* right = findCollectionRight(collectionPath);
    if (right == nullptr) return *role == R::owner;
    // Added, or the same entry written again (a retried commit whose answer
    // was lost); never changed or removed.
    if (right->collection == "audit_logs") return after.has_value() && (!before || *before == *after);
    if (!right->write.contains(*role)) return false;
    if (*role == R::owner) return true;
    for (std::string_view f : right->postedFields) {
        if (before) {
            if (!sameValue(fieldOf(before, f), fieldOf(after, f)) && after) return false;
            continue;
        }
        const Json* v = fieldOf(after, f);
        if (v == nullptr || v->is_null() || isZero(*v)) continue;
        // A new product's initial van stock is an opening figure of its own
        // (the form's "Initial Stock"): no van load or sale has moved it yet.
        if (f == "vanStock" && right->collection == "products") continue;
        // A request starts undecided.
        if (f == "status" && *v == Json("pending")) continue;
        const std::string_view opening = openingFieldOf(f);
        if (opening.empty() || !sameValue(v, fieldOf(after, opening))) return false;
    }
    // A record holding posted figures is removed only by the owner; one
    // whose figures are all nothing (a supplier owed nothing) loses nothing.
    if (before && !after)
        for (std::string_view f : right->postedFields) {
            const Json* v = fieldOf(before, f);
            if (v != nullptr && !v->is_null() && !isZero(*v)) return false;
        }
    return true;
}

const std::vector<HandwrittenNotice>& handwrittenNotices() {
    static const std::vector<HandwrittenNotice> notices = {
        {"Van Loaded", "vanLoad", rolesOfAction("loadVan"), "salesman", "van_transactions", "transactionId",
         "salesmanId"},
        {"Stock Counting Task Assigned", "stockCounting", kStockKeeping, "storekeeper", "stock_counting_tasks",
         "taskId", "assignedToId"},
    };
    return notices;
}

const HandwrittenNotice* handwrittenNoticeOf(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    const auto title = entry.find("title");
    const auto category = entry.find("category");
    if (title == entry.end() || category == entry.end()) return nullptr;
    for (const auto& n : handwrittenNotices())
        if (*title == Json(n.title) && *category == Json(n.category)) return &n;
    return nullptr;
}

bool mayWriteNotice(std::string_view roleName, bool ownInbox, const std::optional<Json>& before,
                    const std::optional<Json>& after) {
    const auto role = roleNamed(roleName);
    if (!role) return false;
    if (ownInbox) return true;
    // Another's inbox is his: an entry is added there, never changed or removed.
    if (!after || (before && *before != *after)) return false;
    const HandwrittenNotice* notice = handwrittenNoticeOf(*after);
    return notice != nullptr && notice->senders.contains(*role);
}

// Each role reads what its pages show. The storekeeper's product page shows
// a product's stock ledger (sales, purchases, returns, adjustments) and his
// van pages the van's loadings and sales; the salesman's pages his customers,
// sales, receipts, returns, orders, van, trips, commissions and targets.
const std::vector<ReadRight>& readRights() {
    static constexpr Roles kSalesman{R::salesman};
    static constexpr Roles kStorekeeper{R::storekeeper};
    static const std::vector<ReadRight> rights = {
        {"products", kAllRoles},
        {"customers", kAllRoles},
        {"orders", kAllRoles},
        {"routes", kAllRoles},
        {"sales", kAllRoles},
        {"van_transactions", kAllRoles},
        {"van_stock", kAllRoles},
        {"sales_returns", kAllRoles},
        {"receipts", kOffice | kSalesman},
        {"trips", kOffice | kSalesman},
        {"commissions", kOffice | kSalesman},
        {"refused_records", kOffice | kSalesman},
        {"incentive_configs", kOwner | kSalesman},
        {"purchases", kOffice | kStorekeeper},
        {"stock_adjustments", kOffice | kStorekeeper},
        {"stock_counting_tasks", kOffice | kStorekeeper},
        {"suppliers", kOffice},
        {"supplier_payments", kOffice},
        {"expenses", kOffice},
        {"stock_batches", kOffice},
        {"daily_stats", kOffice},
        {"audit_logs", kOffice},
        {"staff", kOffice},
        {"staff_salaries", kOffice},
        {"trucks", kOffice},
        {"truck_trips", kOffice},
        {"categories", kOffice},
        {"counters", kOffice},
        // The storekeeper's product page reads a product's ledger from its
        // lines (what the sales and bills he reads hold already).
        {"product_lines", kOffice | kStorekeeper},
        // The office is warned before dating a record into a closed month.
        {"monthly_closings", kOffice},
        {"businesses/settings", kAllRoles},
        {"users", kAllRoles},
    };
    return rights;
}

bool mayRead(std::string_view roleName, std::string_view collectionPath) {
    const auto role = roleNamed(roleName);
    if (!role) return false;
    std::string_view key = firstSegment(collectionPath);
    if (key == "businesses") key = "businesses/settings";
    for (const auto& r : readRights())
        if (r.collection == key) return r.roles.contains(*role);
    return *role == R::owner;
}

bool readsWholeUsers(std::string_view roleName) { return kOffice.contains(roleName); }

const std::vector<std::string_view>& userFieldsEveryoneReads() {
    static const std::vector<std::string_view> fields = {
        "id", "name", "role", "businessId", "businessName", "isActive", "enabled", "createdAt", "updatedAt",
    };
    return fields;
}

// Who may ask for each posting: the roles whose pages make it.
const std::vector<PostingRight>& postingRights() {
    static const std::vector<PostingRight> rights = {
        {"createSale", kSelling},
        {"createReceipt", kSelling},
        {"createSalesReturn", kSelling},
        {"recordRefusal", kSelling},
        {"dropRefusal", kSelling},
        {"createPurchase", kOffice},
        {"updatePurchase", kOffice},
        {"createSupplierPayment", kOffice},
        // A salesman only returns his own van's stock when he closes his trip.
        {"postVanTransaction", kVanLoaders | kVanUnloaders | Roles{R::salesman}},
        // A van no posting has kept yet gets its figures from its history
        // when any page first reads it; a restore works them out again.
        {"seedVanStock", kAllRoles},
        {"rebuildVanStock", rolesOfAction("backupRestore")},
        // A restore's audit entries, each the business's own, as its file holds them.
        {"restoreAuditEntries", rolesOfAction("backupRestore")},
        // Both work the day figures out from stored records: the caller
        // names days at most (after the owner's sale edit, a restore, or
        // books stored before the figures).
        {"refreshDayFigures", kOffice},
        {"rebuildDayFigures", kOffice},
        // Only the owner edits a posted sale; he (or his restore) works the
        // products' sold figures out once from their lines.
        {"updateSale", kOwner},
        {"keepProductFigures", kOwner},
        // Customers no posting has kept the figures of yet (a restore, an
        // older firm, an edited sale) are settled once when the office's
        // pages first read them.
        {"rebuildSettlements", kOffice},
        {"startTripUnlessActive", kTravellers},
        {"closeTrip", kTravellers},
        {"requestStockAdjustment", kStockKeeping},
        {"approveStockAdjustment", rolesOfAction("decideStockAdjustments")},
        {"rejectStockAdjustment", rolesOfAction("decideStockAdjustments")},
        {"submitStockCounting", kCounters},
        {"createExpense", kOffice},
        // Every role's order page takes orders; the posting sends its notice.
        {"createOrder", kAllRoles},
        {"createCommission", kOwner},
        {"saveCommissionSettings", rolesOfAction("commissionSettings")},
        {"saveIncentiveConfig", rolesOfAction("incentiveSettings")},
        {"paySalary", kOffice},
        {"closeMonth", rolesOfAction("monthlyClosing")},
        {"getNextInvoiceNumber", kSelling},
    };
    return rights;
}

bool mayAskPosting(std::string_view roleName, std::string_view posting) {
    const auto role = roleNamed(roleName);
    if (!role) return false;
    const auto& all = postingRights();
    const auto it = std::find_if(all.begin(), all.end(), [&](const PostingRight& p) { return p.name == posting; });
    return it != all.end() && it->roles.contains(*role);
}

}  // namespace tallyvo::rights

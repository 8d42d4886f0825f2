#include "server/access_rules.h"

#include <map>

#include <array>
#include <set>
#include <string_view>

#include "platform/rights/rights_table.h"
#include "server/content_rules.h"
#include "server/job_rules.h"
#include "services/commission_service.h"
#include "services/notice_texts.h"
#include "services/staff_member_service.h"
#include "utils/real_text.h"

namespace tallyvo::server {

namespace {

using Code = DatabaseError::Code;

DatabaseError denied() { return DatabaseError(Code::PermissionDenied, "not allowed"); }

// Word for word what an update of a missing document answers.
DatabaseError missingForUpdate(const Write& write) {
    return DatabaseError(Code::NotFound, "no document to update: " + write.collectionPath + "/" + write.id);
}

// Collections whose documents belong to one business each.
constexpr std::array<std::string_view, 30> kBusinessCollections = {
    "products",       "customers",        "suppliers",           "sales",
    "purchases",      "stock_batches",    "receipts",            "supplier_payments",
    "expenses",       "orders",           "sales_returns",       "commissions",
    "van_transactions", "trips",          "stock_adjustments",   "stock_counting_tasks",
    "routes",         "incentive_configs", "monthly_closings",   "daily_stats",
    "counters",       "audit_logs",       "staff",               "staff_salaries",
    "trucks",         "truck_trips",      "categories",          "van_stock",
    "refused_records",  "product_lines",
};

// Records a salesman reaches only when they name him, by the field that does.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kOwnedBy = {{
    {"customers", "createdBySalesmanId"},
    {"sales", "salesmanId"},
    {"sales_returns", "salesmanId"},
    {"receipts", "salesmanId"},
    {"orders", "assignedSalesmanId"},
    {"trips", "salesmanId"},
    {"van_transactions", "salesmanId"},
    {"van_stock", "salesmanId"},
    {"commissions", "salesmanId"},
    {"incentive_configs", "salesmanId"},
    {"refused_records", "salesmanId"},
}};

// Records a salesman also reaches by their customer when he created that
// customer, whoever took them: his customers' balances count every sale,
// receipt and return of theirs.
constexpr std::array<std::string_view, 3> kByCustomer = {"sales", "receipts", "sales_returns"};

bool readByCustomer(const std::string& collectionPath) {
    for (auto c : kByCustomer)
        if (collectionPath == c) return true;
    return false;
}

// Entries only ever added.
constexpr std::string_view kAppendOnly = "audit_logs";

// Records that carry their business in "businessId": the business's reads
// filter on it, so one written without it would be stored hidden.
constexpr std::array<std::string_view, 24> kStampedCollections = {
    "products",          "customers",       "suppliers",        "sales",          "purchases",
    "stock_batches",     "receipts",        "supplier_payments", "expenses",      "orders",
    "sales_returns",     "commissions",     "van_transactions", "trips",          "stock_adjustments",
    "stock_counting_tasks", "routes",       "incentive_configs", "monthly_closings", "staff",
    "staff_salaries",    "trucks",          "truck_trips",      "refused_records",
};

// The audit log's modules and the collections whose changes they record.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAuditedCollections = {{
    {"sales", "sale"},
    {"purchases", "purchase"},
    {"supplier_payments", "supplier_payment"},
    {"monthly_closings", "monthly_closing"},
    {"customers", "customer"},
    {"products", "product"},
    {"suppliers", "supplier"},
    {"expenses", "expense"},
    {"staff", "staff"},
    {"staff_salaries", "salary"},
}};

std::optional<std::string_view> auditedModuleOf(const std::string& collectionPath) {
    for (const auto& [c, m] : kAuditedCollections)
        if (c == collectionPath) return m;
    return std::nullopt;
}

// Fields no role but the office reads of a product: what the firm sold of it
// and at what cost.
constexpr std::array<std::string_view, 1> kOfficeProductFields = {"soldFigures"};

bool isOfficeProductField(const std::string& field) {
    for (auto f : kOfficeProductFields)
        if (field == f || field.rfind(std::string(f) + ".", 0) == 0) return true;
    return false;
}

// Query fields that would let a client find users by their sign-in secrets.
constexpr std::array<std::string_view, 2> kSecretUserFields = {"staffCode", "phone"};

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return out;
        start = slash + 1;
    }
}

bool isOwner(const Principal& who) { return who.role == "owner"; }
bool isSalesman(const Principal& who) { return who.role == "salesman"; }

const Json* field(const std::optional<Json>& doc, std::string_view key) {
    if (!doc || !doc->is_object()) return nullptr;
    auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
}

bool sameField(const std::optional<Json>& a, const std::optional<Json>& b, std::string_view key) {
    const Json* x = field(a, key);
    const Json* y = field(b, key);
    if (x == nullptr || y == nullptr) return x == y;
    return *x == *y;
}

bool namesUser(const std::optional<Json>& doc, std::string_view key, const std::string& uid) {
    const Json* f = field(doc, key);
    return f != nullptr && f->is_string() && f->get_ref<const std::string&>() == uid;
}

std::string textIn(const std::optional<Json>& doc, std::string_view key) {
    const Json* f = field(doc, key);
    return f != nullptr && f->is_string() ? f->get<std::string>() : std::string();
}

// Whether the principal's role limits him to his own records of the
// collection and the document is not one of them.
bool notHis(const Principal& who, const std::string& collectionPath, const std::optional<Json>& doc) {
    if (!isSalesman(who)) return false;
    const auto key = ownerFieldOf(collectionPath);
    return key && !namesUser(doc, *key, who.uid);
}

// Ids that name their business must name the principal's.
bool idFitsBusiness(const std::string& collection, const std::string& id, const std::string& business) {
    if (collection == "counters") return id == "invoice_" + business;
    if (collection == "daily_stats" || collection == "monthly_closings" || collection == "van_stock")
        return id.rfind(business + "_", 0) == 0;
    return true;
}

bool isUserField(std::string_view f) {
    for (auto k : rights::userFieldsEveryoneReads())
        if (f == k) return true;
    return false;
}

// A role that sees only who other users are may not find them by anything else.
void checkUserQuery(const Principal& who, const Query& query) {
    const bool whole = rights::readsWholeUsers(who.role);
    auto allowed = [&](const std::string& f) {
        for (auto secret : kSecretUserFields)
            if (f == secret) return false;
        return whole || isUserField(f);
    };
    for (const auto& f : query.filters())
        if (!allowed(f.field)) throw denied();
    for (const auto& o : query.orders())
        if (!allowed(o.field)) throw denied();
}

// A role that does not read the firm's product figures may not find or sum
// products by them either.
void checkProductQuery(const Principal& who, const Query& query) {
    if (rights::readsWholeUsers(who.role)) return;
    for (const auto& f : query.filters())
        if (isOfficeProductField(f.field)) throw denied();
    for (const auto& o : query.orders())
        if (isOfficeProductField(o.field)) throw denied();
}

// The collection whose writes an audit entry's module records.
bool recordsCollection(std::string_view module, const std::string& collectionPath) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kModules = {{
        {"sale", "sales"},
        {"purchase", "purchases"},
        {"supplier_payment", "supplier_payments"},
        {"monthly_closing", "monthly_closings"},
        {"customer", "customers"},
        {"product", "products"},
        {"supplier", "suppliers"},
        {"expense", "expenses"},
        {"user", "users"},
        {"order", "orders"},
        {"receipt", "receipts"},
        {"sales_return", "sales_returns"},
        {"trip", "trips"},
        {"salary", "staff_salaries"},
        {"staff", "staff"},
        {"stock", "stock_adjustments"},
        {"stock", "stock_counting_tasks"},
        {"stock", "van_transactions"},
        {"target", "incentive_configs"},
    }};
    if (module == "settings") return areaOf(collectionPath) == Area::BusinessSettings;
    for (const auto& [m, c] : kModules)
        if (m == module && c == collectionPath) return true;
    return false;
}

}  // namespace

std::optional<std::string_view> ownerFieldOf(const std::string& collectionPath) {
    for (const auto& [collection, key] : kOwnedBy)
        if (collectionPath == collection) return key;
    return std::nullopt;
}

Area areaOf(const std::string& collectionPath) {
    const auto s = segments(collectionPath);
    if (s.size() == 1) {
        if (s[0] == "users") return Area::Users;
        if (s[0] == "notifications") return Area::InboxRoot;
        if (s[0] == "app_config") return Area::Published;
        for (auto c : kBusinessCollections)
            if (s[0] == c) return Area::Business;
        return Area::Closed;
    }
    if (s.size() == 3) {
        if (s[0] == "users" && s[2] == "settings") return Area::OwnSettings;
        if (s[0] == "notifications" && s[2] == "items") return Area::Inbox;
        if (s[0] == "businesses" && s[2] == "settings") return Area::BusinessSettings;
    }
    return Area::Closed;
}

bool AccessRules::canRead(const Principal& who, const StoredDocument& doc) const {
    if (who.deviceOnly) return false;
    const Area area = areaOf(doc.collectionPath);
    const auto s = segments(doc.collectionPath);
    const bool ownRow = !who.business.empty() && doc.business == who.business;
    // A missing document reveals nothing, but a refused area stays refused.
    const bool missing = doc.version == 0;
    switch (area) {
        case Area::Users:
            if (doc.id == who.uid) return true;
            return !who.business.empty() && (missing || ownRow);
        case Area::OwnSettings: return s[1] == who.uid && (missing || ownRow || who.business.empty());
        case Area::InboxRoot: return doc.id == who.uid && !who.business.empty() && (missing || ownRow);
        case Area::Inbox: return s[1] == who.uid && !who.business.empty() && (missing || ownRow);
        case Area::BusinessSettings:
            return !who.business.empty() && s[1] == who.business && (missing || ownRow);
        case Area::Published: return !who.business.empty();
        case Area::Business:
            if (who.business.empty() || !rights::mayRead(who.role, doc.collectionPath)) return false;
            if (missing) return true;
            if (!ownRow) return false;
            if (!notHis(who, doc.collectionPath, doc.data)) return true;
            return readByCustomer(doc.collectionPath) && customerIsHis(who, textIn(doc.data, "customerId"));
        case Area::Closed: return false;
    }
    return false;
}

void AccessRules::checkReadable(const Principal& who, const std::string& collectionPath) const {
    // A user without a business (signing up) sees every record as missing.
    if (who.business.empty()) return;
    if (areaOf(collectionPath) == Area::Business && !rights::mayRead(who.role, collectionPath)) throw denied();
}

void AccessRules::redact(const Principal& who, StoredDocument& doc) const {
    if (doc.data && doc.data->is_object() && doc.collectionPath == "products" && !rights::readsWholeUsers(who.role))
        for (auto f : kOfficeProductFields) doc.data->erase(std::string(f));
    if (!doc.data || areaOf(doc.collectionPath) != Area::Users || !doc.data->is_object()) return;
    doc.data->erase("staffCode");
    if (doc.id == who.uid || rights::readsWholeUsers(who.role)) return;
    for (auto it = doc.data->begin(); it != doc.data->end();)
        it = isUserField(it.key()) ? std::next(it) : doc.data->erase(it);
}

bool AccessRules::handwrittenNoticeFits(const Principal& who, const std::string& recipient, const Json& entry) const {
    const rights::HandwrittenNotice* notice = rights::handwrittenNoticeOf(entry);
    if (notice == nullptr) return false;
    const StoredDocument user = db_.getStored("users", recipient);
    if (user.version == 0 || textIn(user.data, "role") != notice->recipientRole) return false;
    const auto data = entry.find("data");
    if (data == entry.end() || !data->is_object()) return false;
    const std::optional<Json> named(*data);
    const std::string id = textIn(named, notice->idKey);
    if (id.empty()) return false;
    const StoredDocument record = db_.getStored(std::string(notice->collection), id);
    return record.version != 0 && record.business == std::optional<std::string>(who.business) &&
           namesUser(record.data, notice->recipient, recipient);
}

bool AccessRules::customerIsHis(const Principal& who, const std::string& customerId) const {
    if (customerId.empty() || who.business.empty()) return false;
    const StoredDocument customer = db_.getStored("customers", customerId);
    return customer.version != 0 && customer.business == std::optional<std::string>(who.business) &&
           namesUser(customer.data, "createdBySalesmanId", who.uid);
}

Query AccessRules::restrict(const Principal& who, const Query& query) const {
    if (!isSalesman(who)) return query;
    const auto key = ownerFieldOf(query.collectionPath());
    if (!key) return query;
    // A query by one customer of his reads that customer's records whoever took them.
    if (readByCustomer(query.collectionPath()))
        for (const auto& f : query.filters())
            if (f.field == "customerId" && f.op == FilterOp::Equal && f.value.is_string() &&
                customerIsHis(who, f.value.get<std::string>()))
                return query;
    return query.where(*key, FilterOp::Equal, Json(who.uid));
}

std::optional<std::string> AccessRules::queryScope(const Principal& who, const Query& query) const {
    const Area area = areaOf(query.collectionPath());
    const auto s = segments(query.collectionPath());
    if (area == Area::Closed || who.deviceOnly) throw denied();
    if (who.business.empty()) throw denied();
    switch (area) {
        case Area::Users: checkUserQuery(who, query); return who.business;
        case Area::OwnSettings:
        case Area::Inbox:
            // Another user's list reads as empty, like a list with no entries.
            return s[1] == who.uid ? who.business : std::string("\x01none");
        case Area::BusinessSettings: return s[1] == who.business ? who.business : std::string("\x01none");
        case Area::InboxRoot: throw denied();
        case Area::Published: return std::nullopt;
        case Area::Business:
            if (!rights::mayRead(who.role, query.collectionPath())) throw denied();
            if (query.collectionPath() == "products") checkProductQuery(who, query);
            return who.business;
        case Area::Closed: break;
    }
    throw denied();
}

std::optional<std::string> AccessRules::aggregateScope(const Principal& who, const Query& query,
                                                       const Aggregation& aggregation) const {
    // Grouping or summing a field reveals it as ordering by it would.
    Query named = query;
    for (const auto& f : aggregation.sums) named = named.orderBy(f);
    if (aggregation.groupBy) named = named.orderBy(*aggregation.groupBy);
    return queryScope(who, named);
}

WriteGuard AccessRules::guard(const Principal& who) const {
    return [this, who](const Write& write, const StoredDocument& before, const std::optional<Json>& after) {
        return checkWrite(who, write, before, after);
    };
}

std::optional<std::string> AccessRules::checkWrite(const Principal& who, const Write& write,
                                                   const StoredDocument& before,
                                                   const std::optional<Json>& after) const {
    if (who.deviceOnly) throw denied();
    const Area area = areaOf(write.collectionPath);
    const auto s = segments(write.collectionPath);
    const bool exists = before.version != 0;
    const bool foreign = exists && before.business != std::optional<std::string>(who.business);
    // Another business's document behaves as a missing one for an update;
    // nothing else may touch it.
    if (foreign && !(area == Area::Users && write.id == who.uid && !before.business)) {
        if (write.kind == WriteKind::Update) throw missingForUpdate(write);
        throw denied();
    }
    const Json* named = field(after, "businessId");
    auto namesOtherBusiness = [&] { return named != nullptr && *named != Json(who.business); };

    if (area == Area::Users) {
        const bool own = write.id == who.uid;
        if (who.business.empty()) {
            // Sign-up: only one's own document, which may claim a business
            // that no document holds yet. The document's first writing sets
            // the founder's own fields (staff code, flags, permissions) in
            // that fresh business; later writes change nothing else protected.
            if (!own || !after) throw denied();
            if (exists)
                for (auto f : rights::ownerOnlyUserFields()) {
                    if (f == "businessId" || f == "role") continue;
                    if (!sameField(before.data, after, f) && field(after, f) != nullptr) throw denied();
                }
            if (named == nullptr || !named->is_string() || named->get_ref<const std::string&>().empty())
                return std::nullopt;
            const std::string& claimed = named->get_ref<const std::string&>();
            if (db_.businessExists(claimed)) throw denied();
            const Json* role = field(after, "role");
            if (role != nullptr && *role != Json("owner")) throw denied();
            return claimed;
        }
        if (namesOtherBusiness()) throw denied();
        if (!after && !isOwner(who)) throw denied();
        if (!isOwner(who)) {
            if (!own) throw denied();
            for (auto f : rights::ownerOnlyUserFields())
                if (!sameField(before.data, after, f)) throw denied();
        } else if (own && after) {
            // An owner cannot lock themselves out of their own business.
            if (!sameField(before.data, after, "businessId") && exists) throw denied();
        }
        if (after && !sameField(before.data, after, "staffCode")) checkStaffCode(who, write.id, before, *after);
        if (after)
            if (auto refusal = contentRefusal("users", exists ? before.data : std::nullopt, *after, who.role);
                !refusal.empty())
                throw DatabaseError(Code::InvalidArgument, refusal);
        return who.business;
    }

    if (who.business.empty()) throw denied();
    // The role's direct writes, as the rights table has them: balances,
    // stock, counters and the like move only through postings, whose writes
    // are the server's own.
    if ((area == Area::Business || area == Area::BusinessSettings) &&
        !rights::mayWriteDirectly(who.role, write.collectionPath, before.data, after))
        throw denied();
    switch (area) {
        case Area::OwnSettings:
            if (s[1] != who.uid || namesOtherBusiness()) throw denied();
            return who.business;
        case Area::InboxRoot:
        case Area::Inbox: {
            const std::string& recipient = area == Area::Inbox ? s[1] : write.id;
            if (recipient != who.uid) {
                // Notices go only to users of the sender's business.
                const StoredDocument user = db_.getStored("users", recipient);
                if (user.version == 0 || user.business != std::optional<std::string>(who.business)) throw denied();
            }
            if (namesOtherBusiness()) throw denied();
            // Sale, payment, order and refusal notices come only from their
            // postings; a handwritten one only with its record, to the user
            // that record names.
            if (area == Area::Inbox && !rights::mayWriteNotice(who.role, recipient == who.uid, before.data, after))
                throw denied();
            if (area == Area::Inbox && recipient != who.uid && !handwrittenNoticeFits(who, recipient, *after))
                throw denied();
            return who.business;
        }
        case Area::BusinessSettings:
            if (s[1] != who.business || namesOtherBusiness()) throw denied();
            if (after)
                if (auto refusal = contentRefusal(write.collectionPath, exists ? before.data : std::nullopt, *after,
                                                  who.role);
                    !refusal.empty())
                    throw DatabaseError(Code::InvalidArgument, refusal);
            return who.business;
        case Area::Business:
            if (namesOtherBusiness() || !idFitsBusiness(write.collectionPath, write.id, who.business))
                throw denied();
            if (write.collectionPath == kAppendOnly && exists) {
                // Only the same entry written again (a retried commit) passes.
                if (!after || !before.data || *before.data != *after) throw denied();
            }
            if (write.collectionPath == kAppendOnly && !after) throw denied();
            // Another salesman's record behaves as a missing one for an
            // update; nobody's record may be made his, nor his another's.
            if (exists && notHis(who, write.collectionPath, before.data)) {
                if (write.kind == WriteKind::Update) throw missingForUpdate(write);
                throw denied();
            }
            if (after && notHis(who, write.collectionPath, after)) throw denied();
            // What the books cannot carry, by the services' own rules: a
            // client need not have come through the form.
            if (after)
                if (auto refusal = contentRefusal(write.collectionPath, exists ? before.data : std::nullopt, *after,
                                                  who.role);
                    !refusal.empty())
                    throw DatabaseError(Code::InvalidArgument, refusal);
            // What the records around it allow: a supplier paid is never
            // removed, nobody writes his own salary, and the like.
            if (auto refusal = jobRefusal(db_, who, write.collectionPath, write.id, exists ? before.data : std::nullopt,
                                          after);
                !refusal.empty())
                throw DatabaseError(Code::InvalidArgument, refusal);
            return who.business;
        case Area::Users:
        case Area::Published:
        case Area::Closed: break;
    }
    throw denied();
}

void AccessRules::stampAuditEntries(const Principal& who, const std::string& userName,
                                    std::optional<std::int64_t> zoneOffset, std::vector<Write>& writes,
                                    std::size_t serverOwnFrom) const {
    // Each entry's change among the writes (by id), and the stored documents
    // the checks read, in one round trip: a restore's chunk holds a thousand.
    std::multimap<std::string, const Write*> byId;
    for (const auto& w : writes)
        if (w.collectionPath != kAppendOnly) byId.emplace(w.id, &w);
    struct Check {
        Write* entry;
        const Write* target;
    };
    std::vector<Check> checks;
    std::vector<std::pair<std::string, std::string>> toRead;
    std::vector<Write*> own;
    for (std::size_t at = 0; at < writes.size(); ++at) {
        Write& entry = writes[at];
        if (entry.collectionPath != kAppendOnly) continue;
        if (at >= serverOwnFrom) {
            own.push_back(&entry);
            continue;
        }
        if (entry.kind != WriteKind::Set || !entry.data.is_object()) throw denied();
        const std::optional<Json> data(entry.data);
        const std::string module = textIn(data, "module");
        const std::string targetId = textIn(data, "targetId");
        const Write* target = nullptr;
        if (!targetId.empty()) {
            const auto [from, to] = byId.equal_range(targetId);
            for (auto it = from; it != to; ++it)
                if (recordsCollection(module, it->second->collectionPath)) target = it->second;
        }
        // An entry stands only beside its change, the owner's too.
        if (target == nullptr) throw denied();
        checks.push_back({&entry, target});
        toRead.emplace_back(target->collectionPath, target->id);
        toRead.emplace_back(std::string(kAppendOnly), entry.id);
    }
    if (checks.empty() && own.empty()) return;
    const std::vector<StoredDocument> found =
        toRead.empty() ? std::vector<StoredDocument>{} : db_.readStored(toRead, {}).docs;
    std::optional<clock::ThreadZone> zone;
    if (zoneOffset) zone.emplace(std::make_shared<FixedZone>(*zoneOffset));
    const auto stamp = [&](Write& entry) {
        entry.data["changes"] = Json::object();
        entry.data["userId"] = who.uid;
        entry.data["userName"] = userName;
        entry.data["userRole"] = who.role;
        entry.data["businessId"] = who.business;
        entry.data["createdAt"] = clock::now().toIso();
    };
    for (Write* entry : own) stamp(*entry);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        Write& entry = *checks[i].entry;
        const std::optional<Json> data(entry.data);
        const std::string action = textIn(data, "action");
        if (checks[i].target->kind == WriteKind::Delete) {
            if (action != "deleted") throw denied();
        } else {
            const bool stored = found.at(2 * i).version != 0;
            if (action != (stored ? "updated" : "created")) throw denied();
        }
        const StoredDocument& earlier = found.at(2 * i + 1);
        if (earlier.version != 0 && earlier.data && earlier.data->is_object()) {
            // A retried commit: the entry as first stamped, when it says the same.
            for (const char* key : {"action", "module", "targetId", "targetName", "details"})
                if (textIn(earlier.data, key) != textIn(data, key)) throw denied();
            entry.data = *earlier.data;
            continue;
        }
        stamp(entry);
    }
}

void AccessRules::stampBusiness(const Principal& who, std::vector<Write>& writes) const {
    if (who.business.empty()) return;
    for (auto& w : writes) {
        if (w.kind == WriteKind::Delete || !w.data.is_object()) continue;
        bool stamped = false;
        for (auto c : kStampedCollections) stamped = stamped || w.collectionPath == c;
        if (!stamped) continue;
        const auto it = w.data.find("businessId");
        // Naming another business is the guard's to refuse; none is this one.
        const bool none = it == w.data.end() ? w.kind == WriteKind::Set
                                             : it->is_null() || it->is_object() ||
                                                   (it->is_string() && it->get_ref<const std::string&>().empty());
        if (none) w.data["businessId"] = who.business;
    }
}

bool AccessRules::couldOwn(const Principal& who, const std::string& collectionPath, const std::string& id) const {
    if (!idFitsBusiness(collectionPath, id, who.business)) return false;
    if (collectionPath == "staff_salaries") {
        // A month is its person's: one of another business is never this one's.
        const auto cut = id.rfind('_');
        if (cut == std::string::npos) return true;
        const std::string person = id.substr(0, cut);
        for (const char* c : {"staff", "users"}) {
            const StoredDocument d = db_.getStored(c, person);
            if (d.version != 0 && d.business && *d.business != who.business) return false;
        }
    }
    return true;
}

void AccessRules::stampNotices(const Principal& who, std::vector<Write>& writes) const {
    for (auto& w : writes) {
        if (w.kind != WriteKind::Set || !w.data.is_object() || areaOf(w.collectionPath) != Area::Inbox) continue;
        const rights::HandwrittenNotice* notice = rights::handwrittenNoticeOf(w.data);
        if (notice == nullptr) continue;
        const auto data = w.data.find("data");
        if (data == w.data.end() || !data->is_object()) continue;
        const std::string id = textIn(std::optional<Json>(*data), notice->idKey);
        if (id.empty()) continue;
        const StoredDocument record = db_.getStored(std::string(notice->collection), id);
        // A notice naming no record of the business is the guard's to refuse.
        if (record.version == 0 || record.business != std::optional<std::string>(who.business) || !record.data)
            continue;
        // Its words are the server's, made from the record it names.
        const notice_texts::Notice own = notice->collection == "van_transactions"
                                             ? notice_texts::vanLoaded(id, *record.data)
                                             : notice_texts::countingTaskAssigned(id, *record.data);
        w.data["title"] = own.title;
        w.data["body"] = own.body;
        w.data["category"] = own.category;
        w.data["data"] = own.data;
    }
}

void AccessRules::workOut(std::vector<Write>& writes) {
    for (auto& w : writes) {
        if (w.collectionPath != "staff_salaries" || w.kind == WriteKind::Delete || !w.data.is_object()) continue;
        // A salary month falls due on its own month's 18th: its month key,
        // or for a partial write the one its id ends with.
        std::string month;
        if (const auto it = w.data.find("monthYear"); it != w.data.end() && it->is_string()) month = it->get<std::string>();
        else if (w.kind == WriteKind::Update && w.id.size() > 8 && w.id[w.id.size() - 8] == '_') month = w.id.substr(w.id.size() - 7);
        else continue;
        if (const auto due = StaffMemberService::dueDateOf(month)) w.data["dueDate"] = due->toIso();
    }
}

void AccessRules::dropForeignRemovals(const Principal& who, std::vector<Write>& writes) const {
    std::vector<Write> kept;
    for (auto& w : writes) {
        const Area area = areaOf(w.collectionPath);
        if (w.kind == WriteKind::Delete && (area == Area::Business || (area == Area::Users && w.id != who.uid))) {
            const StoredDocument stored = db_.getStored(w.collectionPath, w.id);
            // Another business's record is removed as a missing one is:
            // judged so, then nothing happens.
            if (stored.version != 0 && stored.business != std::optional<std::string>(who.business)) {
                checkWrite(who, w, StoredDocument{w.collectionPath, w.id, 0, std::nullopt, std::nullopt}, std::nullopt);
                continue;
            }
        }
        kept.push_back(std::move(w));
    }
    writes = std::move(kept);
}

void AccessRules::addAuditEntries(const Principal& who, std::vector<Write>& writes) const {
    if (who.business.empty()) return;
    // The records the commit's own entries name, by module and id.
    std::set<std::pair<std::string, std::string>> recorded;
    for (const auto& e : writes)
        if (e.collectionPath == kAppendOnly && e.data.is_object()) {
            const auto module = e.data.find("module");
            const auto target = e.data.find("targetId");
            if (module != e.data.end() && module->is_string() && target != e.data.end() && target->is_string())
                recorded.emplace(module->get<std::string>(), target->get<std::string>());
        }
    // The stored documents of the writes to record, read in one round trip:
    // a restore's chunk writes a thousand.
    std::vector<std::pair<std::string, std::string>> toRead;
    for (const auto& w : writes) {
        const auto module = auditedModuleOf(w.collectionPath);
        if (module && !recorded.count({std::string(*module), w.id})) toRead.emplace_back(w.collectionPath, w.id);
    }
    if (toRead.empty()) return;
    std::vector<StoredDocument> found = db_.readStored(toRead, {}).docs;
    std::size_t next = 0;
    std::vector<Write> added;
    for (const auto& w : writes) {
        const auto module = auditedModuleOf(w.collectionPath);
        if (!module || recorded.count({std::string(*module), w.id})) continue;
        const StoredDocument stored = std::move(found.at(next++));
        // Another business's record is the guard's to refuse.
        if (stored.version != 0 && stored.business != std::optional<std::string>(who.business)) continue;
        const std::optional<Json> was = stored.version != 0 ? stored.data : std::nullopt;
        std::optional<Json> now;
        try {
            now = docdb::applyWrite(was, w, Json(""));
        } catch (const DatabaseError&) {
            continue;  // the commit refuses it itself
        }
        if (was == now) continue;  // written again unchanged: nothing to record
        const std::optional<Json>& named = now ? now : was;
        std::string name;
        for (const char* key : {"name", "customerName", "supplierName", "productName", "staffName", "salesmanName",
                                "invoiceNumber", "category", "monthYear"}) {
            name = textIn(named, key);
            if (!name.empty()) break;
        }
        std::string details;
        for (const char* key : {"amount", "totalAmount"}) {
            const Json* v = field(named, key);
            if (v != nullptr && v->is_number()) {
                details = "Amount: " + realText(v->get<double>());
                break;
            }
        }
        Json entry = Json::object();
        const std::string id = newUuid();
        entry["id"] = id;
        entry["action"] = !now ? "deleted" : was ? "updated" : "created";
        entry["module"] = std::string(*module);
        entry["targetId"] = w.id;
        entry["targetName"] = name;
        entry["details"] = details;
        added.push_back(Write{WriteKind::Set, std::string(kAppendOnly), id, std::move(entry)});
    }
    for (auto& w : added) writes.push_back(std::move(w));
}

// A staff code an owner sets: never cleared once held, never one another user
// of the business holds (the clients cannot see the codes to check that).
void AccessRules::checkStaffCode(const Principal& who, const std::string& uid, const StoredDocument& before,
                                 const Json& after) const {
    const std::optional<Json> next(after);
    const std::string code = textIn(next, "staffCode");
    if (code.empty()) {
        if (!textIn(before.data, "staffCode").empty()) throw denied();
        return;
    }
    const Query holders = db_.collection("users").where("staffCode", FilterOp::Equal, Json(code));
    for (const auto& holder : db_.queryStored(holders, who.business))
        if (holder.id != uid) throw DatabaseError(Code::PermissionDenied, "This staff code is already used by another user");
}

}  // namespace tallyvo::server

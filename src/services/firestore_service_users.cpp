// User administration: every change reads the business's users in the same
// transaction, so two saves of one staff code, or two owners removing each
// other, cannot both pass.

#include "services/firestore_service.h"
#include "services/service_error.h"
#include "utils/staff_rules.h"

namespace tallyvo {

namespace {

// Creates, updates, switches on or off and deletes a business's users, with each change checked
// and written in one transaction. The public methods share a path: require a current business,
// read its users and the target document through readForAdmin, test which business the stored
// document belongs to, let codeClash or staff_rules refuse, then write the document and its audit
// entry. Refusals are thrown as ServiceError inside the transaction, before its first write.
struct UserAdminRead {
    std::vector<UserModel> users;
    DocumentSnapshot stored;
};

// An empty message means no objection; other text is thrown, so a check's result can be passed
// straight in.
void refuseIf(const std::string& message) {
    if (!message.empty()) throw ServiceError(message);
}

}  // namespace

// The business's users and the one document, read together.
static UserAdminRead readForAdmin(Transaction& t, const Query& users, const DocumentRef& doc) {
    // Both reads come before the callers' writes, as a Firestore transaction requires.
    t.prefetch({doc}, {users});
    UserAdminRead out;
    out.stored = t.get(doc);
    const QuerySnapshot found = t.get(users);
    for (const DocumentSnapshot& d : found.docs()) {
        Json map = d.data();
        // The id comes from the document itself, replacing an id field stored in it, so the rules
        // see users under the key they are saved by.
        map["id"] = d.id();
        out.users.push_back(UserModel::fromJson(map));
    }
    return out;
}

static std::string requiredBusiness(const FirestoreService& fs) {
    std::string businessId = fs._currentBusinessId();
    // Callers compare a stored businessId with this one, and a document without that field reads
    // as empty text, so an empty business here would match it.
    if (businessId.empty()) throw ServiceError("No business is selected: sign in to a business first");
    return businessId;
}

static std::string codeClash(const std::vector<UserModel>& users, const UserModel& user) {
    if (const auto holder = staff_rules::staffCodeHolder(users, user.staffCode, user.id))
        return "Staff code " + staff_rules::normalisedStaffCode(user.staffCode) + " is already used by " +
               holder->name;
    return {};
}

static Json userWrite(const UserModel& user, const std::string& businessId) {
    Json map = user.toJson();
    // Overwrites whatever business the model carries, so the save lands in the current one.
    map["businessId"] = businessId;
    // Set from isActive, because the van posting check reads enabled first and looks at isActive
    // only when enabled is missing or null.
    map["enabled"] = user.isActive;
    return map;
}

void FirestoreService::createUserChecked(const UserModel& user, const std::string& actingUserId) {
    (void)actingUserId;  // a new user changes nobody else
    const std::string businessId = requiredBusiness(*this);
    const Query users = _scoped("users", Scope::Always);
    const DocumentRef doc = _doc("users", user.id);
    const Json map = userWrite(user, businessId);
    // The body may run again on a conflict, so it changes nothing captured from outside and
    // decides anew from fresh reads.
    _db.runTransaction([&](Transaction& t) {
        const UserAdminRead read = readForAdmin(t, users, doc);
        if (read.stored.exists()) {
            // A retry of a save that reached the store.
            if (read::text(read.stored.data(), "businessId", "") == businessId) return;
            throw ServiceError("This user id is taken");
        }
        refuseIf(codeClash(read.users, user));
        t.set(doc, map);
        _auditIn(t, "created", "user", user.id, user.name, "Role: " + std::string(enumName(user.role)));
    });
}

void FirestoreService::updateUserChecked(const UserModel& user, const std::string& actingUserId) {
    const std::string businessId = requiredBusiness(*this);
    const Query users = _scoped("users", Scope::Always);
    const DocumentRef doc = _doc("users", user.id);
    Json map = userWrite(user, businessId);
    // No code given: the stored one stays (a shared server sends none).
    if (user.staffCode.empty()) map.erase("staffCode");
    _db.runTransaction([&](Transaction& t) {
        const UserAdminRead read = readForAdmin(t, users, doc);
        if (!read.stored.exists() || read::text(read.stored.data(), "businessId", "") != businessId)
            throw ServiceError("This user no longer exists");
        refuseIf(codeClash(read.users, user));
        // The change is given as target id, removal or not, new active state and new role, and is
        // judged against the users just read.
        refuseIf(staff_rules::refusalOf(read.users, actingUserId,
                                        {user.id, false, user.isActive, user.role}));
        t.update(doc, map);
        _auditIn(t, "updated", "user", user.id, user.name, "Role: " + std::string(enumName(user.role)));
    });
}

void FirestoreService::setUserActive(const std::string& userId, bool active, const std::string& actingUserId) {
    const std::string businessId = requiredBusiness(*this);
    const Query users = _scoped("users", Scope::Always);
    const DocumentRef doc = _doc("users", userId);
    // Only these fields are written; name, role and staff code stay as stored.
    const Json map{{"isActive", active}, {"enabled", active}, {"updatedAt", write::date(clock::now())}};
    _db.runTransaction([&](Transaction& t) {
        const UserAdminRead read = readForAdmin(t, users, doc);
        if (!read.stored.exists() || read::text(read.stored.data(), "businessId", "") != businessId)
            throw ServiceError("This user no longer exists");
        refuseIf(staff_rules::refusalOf(read.users, actingUserId, {userId, false, active, std::nullopt}));
        t.update(doc, map);
        _auditIn(t, "updated", "user", userId, read::text(read.stored.data(), "name", ""),
                 active ? "Activated" : "Deactivated");
    });
}

void FirestoreService::deleteUserChecked(const std::string& userId, const std::string& actingUserId) {
    const std::string businessId = requiredBusiness(*this);
    const Query users = _scoped("users", Scope::Always);
    const DocumentRef doc = _doc("users", userId);
    _db.runTransaction([&](Transaction& t) {
        const UserAdminRead read = readForAdmin(t, users, doc);
        // A user already gone counts as deleted, so a repeated call ends without an error or a
        // second audit entry, whereas an update of such a user throws.
        if (!read.stored.exists()) return;
        if (read::text(read.stored.data(), "businessId", "") != businessId)
            throw ServiceError("This user belongs to another business");
        refuseIf(staff_rules::refusalOf(read.users, actingUserId, {userId, true, std::nullopt, std::nullopt}));
        t.remove(doc);
        // The name comes from the snapshot read before the removal.
        _auditIn(t, "deleted", "user", userId, read::text(read.stored.data(), "name", ""));
    });
}

}  // namespace tallyvo

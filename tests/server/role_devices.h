#pragma once
// Business B1's four roles against the fixture's server, each on a device of
// its own: a client carrying the role's session and the program's
// FirestoreService over it.

#include <map>
#include <memory>
#include <string>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"

namespace tallyvo::server {

class RoleServerTest : public ServerTest {
public:
    struct Device {
        std::unique_ptr<RemoteDocumentDatabase> db;
        testing::FakeSession session;
        std::unique_ptr<FirestoreService> fs;
        std::string uid;
    };

    static UserRole roleNamed(const std::string& role) { return read::enumByName<UserRole>(Json{{"r", role}}, "r"); }

protected:
    // Stores `data` at `path` as business B1's.
    void seed(const std::string& path, Json data) {
        data["businessId"] = "B1";
        db_->doc(path).set(data);
    }

    // Sessions for the owner own1, the accountant acc1, the storekeeper sk1
    // and the salesman sm1; `each` runs for every one.
    void issueRoleSessions(const std::function<void(const std::string& uid, const std::string& role)>& each = {}) {
        for (const auto& [uid, role] : std::map<std::string, std::string>{
                 {"own1", "owner"}, {"acc1", "accountant"}, {"sk1", "storekeeper"}, {"sm1", "salesman"}}) {
            tokens_[role] = sessions_.issue({uid, role, "B1"});
            uids_[role] = uid;
            if (each) each(uid, role);
        }
    }

    // The role's device, its signed-in user called `name`.
    std::unique_ptr<Device> device(const std::string& role, const std::string& name = "Owner") {
        auto d = std::make_unique<Device>();
        d->db = client(tokens_.at(role));
        d->uid = uids_.at(role);
        d->session.setCurrentUser(testing::makeUser(d->uid, "B1", roleNamed(role), name));
        d->session.setCachedBusinessId("B1");
        d->fs = std::make_unique<FirestoreService>(*d->db, d->session);
        return d;
    }

    std::map<std::string, std::string> tokens_, uids_;
};

// The records the rights cases send, each with what its case sets.
inline ReceiptModel receiptOf(const std::string& id, const std::string& customerId, double amount,
                              const DateTime& day) {
    ReceiptModel r;
    r.id = id;
    r.customerId = customerId;
    r.amount = amount;
    r.receiptDate = day;
    return r;
}

inline VanTransactionModel vanMoveOf(const std::string& id, const std::string& salesmanId, const DateTime& day,
                                     std::vector<VanTransactionItem> items,
                                     VanTransactionType type = VanTransactionType::loading) {
    VanTransactionModel v;
    v.id = id;
    v.type = type;
    v.salesmanId = salesmanId;
    v.transactionDate = day;
    v.items = std::move(items);
    return v;
}

}  // namespace tallyvo::server

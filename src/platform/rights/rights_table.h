#pragma once
// The one rights table: for each role, which collections it may write
// directly, which fields of them only postings change, and which postings
// (named by the service method, e.g. "createSale") it may ask for. The
// program's access table (core/access_policy) and the shared server's rules
// (server/access_rules) read it alike, so menus and the server agree.
//
// Writes a posting makes are not direct writes: the posting runs where the
// database is (the server, or in process on one PC) and this table only
// says who may ask for it. An owner writes every business collection
// directly, except audit entries, which no role changes or removes.
//
// Plain C++ over models/record_json.h.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo::rights {

using Role = UserRole;

// "owner", "accountant", "storekeeper", "salesman"; none for anything else.
std::optional<Role> roleNamed(std::string_view name);

class Roles {
public:
    constexpr Roles() = default;
    constexpr Roles(std::initializer_list<Role> roles) {
        for (Role r : roles) bits_ |= bit(r);
    }
    static constexpr Roles all() { return {Role::owner, Role::accountant, Role::storekeeper, Role::salesman}; }
    constexpr bool contains(Role r) const { return (bits_ & bit(r)) != 0; }
    // False for an unknown role name.
    bool contains(std::string_view roleName) const;
    constexpr Roles operator|(Roles other) const {
        Roles out;
        out.bits_ = bits_ | other.bits_;
        return out;
    }
    constexpr bool operator==(const Roles&) const = default;

private:
    static constexpr std::uint8_t bit(Role r) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(r)); }
    std::uint8_t bits_ = 0;
};

inline constexpr Roles kNobody{};
inline constexpr Roles kOwner{Role::owner};
inline constexpr Roles kOffice{Role::owner, Role::accountant};
inline constexpr Roles kAllRoles{Role::owner, Role::accountant, Role::storekeeper, Role::salesman};

// ---- Pages' actions --------------------------------------------------------------
// Named actions that are not pages of their own (the access table's
// `action::` names) and the roles that may perform them.
struct ActionRight {
    std::string_view name;
    Roles roles;
};
const std::vector<ActionRight>& actionRights();
// kNobody for an unknown action.
Roles rolesOfAction(std::string_view action);

// ---- Direct writes -------------------------------------------------------------
struct CollectionRight {
    // A top-level collection id, or "businesses/settings" for a business's
    // settings documents.
    std::string_view collection;
    // Roles that create, change and remove its documents directly.
    Roles write;
    // Fields only postings (or the owner) change: balances, stock and the
    // like. A direct write by another role keeps them as stored; a new
    // document may only start them at 0 or at the record's opening figure
    // (a new product's van stock at its initial figure).
    std::vector<std::string_view> postedFields;
};
const std::vector<CollectionRight>& collectionRights();
// The entry of a collection path's first segment ("businesses/b1/settings"
// gives "businesses/settings"); nullptr for a collection not in the table.
const CollectionRight* findCollectionRight(std::string_view collectionPath);

// Fields of a user document only an owner changes, the user's own included.
const std::vector<std::string_view>& ownerOnlyUserFields();

// Whether the role may make this direct write to a document of the
// collection: `before` as stored (nullopt: missing), `after` as the write
// leaves it (nullopt: removed). Users, inboxes and settings of one user are
// judged by the server's own rules; this says only who may touch which
// business records and fields. Audit entries may only be added (the same
// entry written again passes).
bool mayWriteDirectly(std::string_view roleName, std::string_view collectionPath,
                      const std::optional<Json>& before, const std::optional<Json>& after);

// ---- Notices -----------------------------------------------------------------------
// A notice goes into another user's inbox from the posting or service that
// raises it, where it runs (a sale, a payment, an order, a refused record:
// the server for a client). By hand a role writes only the few a page of
// its own sends with its record (a van loaded, a counting task assigned), by
// title and category, to the user of the role the record names (`recipient`
// of the stored record `collection`/data[`idKey`] names him).
struct HandwrittenNotice {
    std::string_view title;
    std::string_view category;
    Roles senders;
    std::string_view recipientRole;
    std::string_view collection;
    std::string_view idKey;
    std::string_view recipient;
};
const std::vector<HandwrittenNotice>& handwrittenNotices();
// The handwritten notice an inbox entry is, by title and category; nullptr
// for any other.
const HandwrittenNotice* handwrittenNoticeOf(const Json& entry);
// Whether a role's direct write of an inbox entry (`before` as stored,
// `after` as left) may stand: anything in one's own inbox; in another's only
// a new handwritten notice its role sends, the owner's as anyone's. The
// record it names and its recipient are the server's to check.
bool mayWriteNotice(std::string_view roleName, bool ownInbox, const std::optional<Json>& before,
                    const std::optional<Json>& after);

// ---- Reads -----------------------------------------------------------------------
// Which roles read a collection's documents (get, query, figures, live
// query): the collections its pages show. A salesman is further held to his
// own records (the server's ownership rules), and every role reads the
// business's settings and its users; of other users only an office role
// reads more than userFieldsEveryoneReads().
struct ReadRight {
    std::string_view collection;  // as in collectionRights()
    Roles roles;
};
const std::vector<ReadRight>& readRights();
// False for an unknown role; a collection not in the table only the owner reads.
bool mayRead(std::string_view roleName, std::string_view collectionPath);
// Whether the role reads other users' whole documents (phones, salaries ...).
bool readsWholeUsers(std::string_view roleName);
// What every user of a business reads of the others: who they are.
const std::vector<std::string_view>& userFieldsEveryoneReads();

// ---- Postings --------------------------------------------------------------------
struct PostingRight {
    std::string_view name;  // the service method, e.g. "createSale"
    Roles roles;
};
const std::vector<PostingRight>& postingRights();
// False for an unknown posting or role.
bool mayAskPosting(std::string_view roleName, std::string_view posting);

}  // namespace tallyvo::rights

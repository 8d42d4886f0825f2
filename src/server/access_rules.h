#pragma once
// Who may read and write what on the shared server. Every request is judged
// here against the principal its session token names; nothing the client
// claims about itself counts.
//
// One table maps collection paths to an area, and each area has one rule:
//   business      documents of the principal's own business only (the row's
//                 business column); a write stamps that business and cannot
//                 name another in "businessId"; ids that embed a business
//                 must embed the principal's
//   users         own document always; other users of the same business to
//                 read (a role that reads no more sees only who they are:
//                 name, role, flags); only an owner writes other users or the protected
//                 fields (the rights table's: role, business, enabled flags,
//                 permissions, staff code, salary); no query may filter on staff codes or phones, and
//                 no reply carries a staff code, not even to an owner (they
//                 are checked here at staff sign-in and nowhere else); an
//                 owner may set a code no other user of the business holds,
//                 never clear one
//   own settings  "users"/{uid}/"settings": the user's own only
//   inbox         "notifications"/{uid} and its "items": only the user reads
//                 them; anyone of the same business may post into them
//   published     "app_config": read by any user of a business, written by none
//   closed        everything else, the accounts included
// Within the business three rules stand above the areas:
//   reads         a role reads only the collections the rights table gives
//                 it (its pages'); anything else is "permission-denied"
//   own records   a salesman reaches only the customers, sales, receipts,
//                 orders, trips, van movements, commissions and targets that
//                 name him (kOwnedBy):
//                 another salesman's read as missing, queries return only his,
//                 and a write may neither touch another's nor hand one over;
//                 he also reads (never writes) the sales, receipts and returns
//                 of a customer he created, by that customer (a document of
//                 one, or a query whose "customerId" equals one)
//   audit log     "audit_logs" entries are only ever added: no update,
//                 replacement or removal, not even by an owner. A client's
//                 entry stands only beside the write it records, in the same
//                 commit, and who made it and when are stamped here
//                 (stampAuditEntries); postings' entries are the server's own
// A user without a business reaches only their own user document, and may
// claim a business nobody holds yet for it (sign-up). A document of another
// business reads as missing; a query never returns one. A device session
// alone (deviceOnly) reaches nothing: its one use is staff sign-in.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/database/postgres_document_db.h"

namespace tallyvo::server {

struct Principal {
    std::string uid;
    std::string role;      // "owner", "accountant", "storekeeper", "salesman"
    std::string business;  // "" when the user has none
    // The device session of a company sign-in with nobody signed in on it.
    bool deviceOnly = false;
};

// The field that ties a record of the collection to its salesman, when a
// salesman reaches only his own; none otherwise.
std::optional<std::string_view> ownerFieldOf(const std::string& collectionPath);

enum class Area { Business, Users, OwnSettings, InboxRoot, Inbox, BusinessSettings, Published, Closed };

// The area of a collection path.
Area areaOf(const std::string& collectionPath);

class AccessRules {
public:
    // The database the rules look things up in (recipients, taken businesses).
    explicit AccessRules(PostgresDocumentDatabase& db) : db_(db) {}

    // Whether the principal may see the stored document (a refusal reads as a
    // missing document).
    bool canRead(const Principal& who, const StoredDocument& doc) const;
    // Raises "permission-denied" for a collection the principal's role does
    // not read at all (the rights table's reads).
    void checkReadable(const Principal& who, const std::string& collectionPath) const;
    // Removes the fields no reply carries: every user's staff code, and of
    // other users all but who they are for a role that reads no more.
    void redact(const Principal& who, StoredDocument& doc) const;
    // The query as the principal may run it: a salesman's query over his own
    // records gets the condition that they name him, unless it asks for the
    // sales, receipts or returns of one customer he created.
    Query restrict(const Principal& who, const Query& query) const;
    // Checks a query; returns the business its rows are limited to. Raises
    // "permission-denied" for a collection the principal cannot list.
    std::optional<std::string> queryScope(const Principal& who, const Query& query) const;
    // Checks an aggregation as a query that also names its summed and
    // grouped fields; returns the business its rows are limited to.
    std::optional<std::string> aggregateScope(const Principal& who, const Query& query,
                                              const Aggregation& aggregation) const;
    // The guard of a commit made for the principal.
    WriteGuard guard(const Principal& who) const;
    // The audit entries among a direct commit's writes: each must record a
    // write of the same commit (its module's collection, the id written,
    // "deleted" for a removal, "created" for a new document, "updated" for a
    // stored one), else "permission-denied", the owner's too; who made it
    // (the principal, named `userName`) and when (now, in the device's zone
    // when told) are stamped here over what the client sent. An entry stored
    // already (a retried commit) keeps its stamps. The writes from
    // `serverOwnFrom` on are the server's own entries (addAuditEntries, made
    // from the stored documents it read beside their changes): stamped
    // without reading those again (a restore's chunk adds a thousand).
    void stampAuditEntries(const Principal& who, const std::string& userName,
                           std::optional<std::int64_t> zoneOffset, std::vector<Write>& writes,
                           std::size_t serverOwnFrom = static_cast<std::size_t>(-1)) const;

    // Stamps the principal's business on every record of a direct commit that
    // names none (a record written without it would be stored hidden from
    // the business's reads); one naming another is the guard's to refuse.
    void stampBusiness(const Principal& who, std::vector<Write>& writes) const;
    // Whether a document of that id could be the principal's business's:
    // not when its id names another business (a day's figures, a month's
    // closing, a van) or another business's person (a salary month).
    bool couldOwn(const Principal& who, const std::string& collectionPath, const std::string& id) const;
    // A handwritten notice tied to a stored record (a van's loading, a
    // counting task) gets the server's own words made from that record,
    // whatever title, body and data the client sent.
    void stampNotices(const Principal& who, std::vector<Write>& writes) const;
    // Fields the server works out itself over what a direct commit sends: a
    // salary month's due date, its own month's 18th.
    static void workOut(std::vector<Write>& writes);
    // Drops each removal of another business's record, so that it answers
    // as the removal of a missing one does (done, nothing changed).
    void dropForeignRemovals(const Principal& who, std::vector<Write>& writes) const;
    // The server's own entry for each change of an audited record a direct
    // commit makes without one beside it (edits and removals included);
    // stampAuditEntries then stamps it (from the index it was added at).
    void addAuditEntries(const Principal& who, std::vector<Write>& writes) const;

private:
    // Whether the customer is of the principal's business and created by him.
    bool customerIsHis(const Principal& who, const std::string& customerId) const;
    // Whether a handwritten notice goes with its stored record to the user it names.
    bool handwrittenNoticeFits(const Principal& who, const std::string& recipient, const Json& entry) const;
    std::optional<std::string> checkWrite(const Principal& who, const Write& write, const StoredDocument& before,
                                          const std::optional<Json>& after) const;
    void checkStaffCode(const Principal& who, const std::string& uid, const StoredDocument& before,
                        const Json& after) const;
    PostgresDocumentDatabase& db_;
};

}  // namespace tallyvo::server

#pragma once
// The wire form of the shared database server: one WebSocket connection per
// client, binary frames each holding one CBOR map (CBOR keeps key order,
// whole against real numbers and the binary values with their subtypes).
//
// A request is {"id": n, "op": name, "token": session token, ...}; staff
// requests also carry "staffToken". The answer carries the same "id" and
// either the result keys or {"error": code name, "message": text}.
//
//   "get"     {"path", "doc"}                       -> {"version", "data" (map or null)}
//   "query"   {"query", "page" (optional): true, "after" (optional): cursor}
//                                                   -> {"docs": [[id, version, data], ...], "next" (optional): cursor}
//             (a query: {"path", "where", "order", "limit" (optional), "changedAfter" (optional)};
//             an answer holds at most one page, kPageRows documents and, past the first,
//             kPageBytes of them; with "page" it ends with "next" when more follow, which the
//             next request names as "after" (the query's limit then counts from there), and
//             without it an answer longer than a page is refused "resource-exhausted")
//   "aggregate" {"query", "aggregation": {"sums": [field], "groupBy" (optional): field}}
//                                                   -> {"groups": [[value, count, [sum, ...]], ...]}
//             (under the rules of "query": only the principal's business counts)
//   "read"    {"docs": [[path, id]], "queries": [query]}
//                                                   -> {"docs": [[version, data]], "queries": [[[id, version, data]]]}
//             (a transaction reading ahead: each under the rules of "get" and "query", at most
//             kMaxReadDocs documents and kMaxReadQueries queries, each query at most kPageRows
//             documents)
//   "held"    {"docs": [[path, id]]}                -> {"held": [bool]}
//             (whether another business holds each document, which a write to it would be
//             refused for; at most kMaxReadDocs documents, each under the read rules of "get")
//   "commit"  {"reads": [[path, id, version]], "queries": [[query, [[id, version]]]],
//              "writes": [[kind, path, id, data]], "after" (optional): [[kind, path, id, data]]}
//                                                   -> {"version", "after": [null or {"error", "message"}]};
//             "aborted" when a read changed. Each "after" write is committed on its own once the
//             transaction has.
//   "posting" {"name", "input", "zone" (optional: the device's seconds east of UTC, in which the
//             posting's local-time stamps are written)}
//                                                   -> {"output"} or {"refusal": text}
//             (a posting named by its service method, run on the server for the principal's
//             business and user in one PostgreSQL transaction; refused ("permission-denied") to a
//             role the rights table does not let ask for it)
//   "signInWithEmail" {"email", "password"}         -> {"session": {"uid", "token", "deviceToken", "provider", "user"}}
//   "createEmailAccount" {"email", "password"}      -> {"uid", "signUpToken"}
//   "sendPhoneCode" {"phone"}                       -> {"verificationId"}
//   "verifyPhoneCode" {"verificationId", "code"}    -> {"session"}
//   "resumeSession" {}                              -> {"session" (or null)}
//   "resumeDeviceSession" {}                        -> {"session" (or null)}
//   "signInStaff" {"staffCode", "phone"}            -> {"staff": {"token", "user"}}; the request's
//             "token" is the device session, and the company account's own session opened
//             with it ends
//   "resumeStaffSession" {}                         -> {"staff" (or null)}
//   "endSession" {"session"}                        -> {}
// No answer carries a staff code: the server checks them at "signInStaff".
// A request under a device session alone (no staff token) reaches nothing:
// "permission-denied".
// A version is 0 for a missing document.
//
// Limits a server holds every client to (a request beyond them is refused,
// the connection and every other client unharmed):
//   - a request frame holds at most kMaxRequestBytes (a larger one closes
//     the connection, WebSocket close code 1009);
//   - a frame nests at most kMaxFrameDepth levels of maps and lists, and a
//     document at most docdb::kMaxDocumentDepth ("invalid-argument");
//   - a connection holds at most kMaxLiveQueries live queries and
//     kMaxQueuedRequests requests not yet answered ("resource-exhausted").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::remote {

inline constexpr int kProtocolVersion = 1;

inline constexpr long long kMaxRequestBytes = 16LL * 1024 * 1024;
// A document's levels and the few of the request around it.
inline constexpr int kMaxFrameDepth = docdb::kMaxDocumentDepth + 8;
inline constexpr std::size_t kMaxLiveQueries = 200;
inline constexpr std::size_t kMaxQueuedRequests = 256;
// One "query" answer's page: documents, and their stored bytes past the first.
inline constexpr std::size_t kPageRows = 1000;
inline constexpr std::size_t kPageBytes = 4u * 1024 * 1024;
// What one "read" or "held" request may name: the client splits longer
// lists into as many requests (RemoteDocumentDatabase), the server refuses them.
inline constexpr std::size_t kMaxReadDocs = 500;
inline constexpr std::size_t kMaxReadQueries = 100;

std::string encodeFrame(const Json& message);
// Raises "invalid-argument" for a frame that is no CBOR map or nests deeper
// than kMaxFrameDepth; the frame is walked once, without recursion, before
// anything is built from it.
Json decodeFrame(std::string_view frame);
// The whole-number "id" of a request frame, found without building the
// frame; null when it has none or is unreadable.
Json requestId(std::string_view frame);

Json encodeQuery(const Query& query);
// Rebuilds a query on the given database through the query's own checks, so
// a bad field, operator or value raises "invalid-argument".
Query decodeQuery(DocumentDatabase* db, const Json& spec);

Json encodeAggregation(const Aggregation& aggregation);
// Raises "invalid-argument" for a malformed aggregation (the query's own
// checks follow when it runs).
Aggregation decodeAggregation(const Json& spec);
Json encodeGroups(const std::vector<AggregateGroup>& groups);
std::vector<AggregateGroup> decodeGroups(const Json& groups, std::size_t sums);

// Both raise "invalid-argument" for data nested deeper than a document may.
Json encodeWrite(const Write& write);
Json encodeWrite(Write&& write);  // moves the data, expanding a stored form
// Checks the path, id and depth; raises "invalid-argument" for a malformed write.
Write decodeWrite(const Json& spec);

// The error code of a code name ("not-found"); "internal" for an unknown one.
DatabaseError::Code codeOfName(std::string_view name);

// Reading fields of a request, each raising "invalid-argument" when the
// field is missing or of the wrong kind.
const std::string& textField(const Json& message, std::string_view key);
std::int64_t wholeField(const Json& message, std::string_view key);
const Json& listField(const Json& message, std::string_view key);

}  // namespace tallyvo::remote

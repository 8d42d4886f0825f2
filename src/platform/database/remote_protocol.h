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
//   "query"   {"query"}                             -> {"docs": [[id, version, data], ...]}
//   "read"    {"docs": [[path, id]], "queries": [query]}
//                                                   -> {"docs": [[version, data]], "queries": [[[id, version, data]]]}
//             (a transaction reading ahead: each under the rules of "get" and "query", at most 500
//             documents and 100 queries)
//   "commit"  {"reads": [[path, id, version]], "queries": [[query, [[id, version]]]],
//              "writes": [[kind, path, id, data]], "after" (optional): [[kind, path, id, data]]}
//                                                   -> {"version", "after": [null or {"error", "message"}]};
//             "aborted" when a read changed. Each "after" write is committed on its own once the
//             transaction has.
//   "signInWithEmail" {"email", "password"}         -> {"session"}
//   "createEmailAccount" {"email", "password"}      -> {"uid", "signUpToken"}
//   "sendPhoneCode" {"phone"}                       -> {"verificationId"}
//   "verifyPhoneCode" {"verificationId", "code"}    -> {"session"}
//   "resumeSession" {}                              -> {"session" (or null)}
//   "signInStaff" {"staffCode", "phone"}            -> {"staff"}
//   "resumeStaffSession" {}                         -> {"staff" (or null)}
//   "endSession" {"session"}                        -> {}
// A version is 0 for a missing document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::remote {

inline constexpr int kProtocolVersion = 1;

std::string encodeFrame(const Json& message);
// Raises "invalid-argument" for a frame that is no CBOR map.
Json decodeFrame(std::string_view frame);

Json encodeQuery(const Query& query);
// Rebuilds a query on the given database through the query's own checks, so
// a bad field, operator or value raises "invalid-argument".
Query decodeQuery(DocumentDatabase* db, const Json& spec);

Json encodeWrite(const Write& write);
Json encodeWrite(Write&& write);  // moves the data
// Checks the path and id; raises "invalid-argument" for a malformed write.
Write decodeWrite(const Json& spec);

// The error code of a code name ("not-found"); "internal" for an unknown one.
DatabaseError::Code codeOfName(std::string_view name);

// Reading fields of a request, each raising "invalid-argument" when the
// field is missing or of the wrong kind.
const std::string& textField(const Json& message, std::string_view key);
std::int64_t wholeField(const Json& message, std::string_view key);
const Json& listField(const Json& message, std::string_view key);

}  // namespace tallyvo::remote

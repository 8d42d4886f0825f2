#pragma once
// The postings a shared server runs for its callers: each public posting of
// FirestoreService sends its method name and input (firestore_service_requests.cpp);
// the handler named here reads that input back and runs the same posting
// code on a FirestoreService whose session is the caller (the server's
// principal), over the caller's business.
//
// The caller's identity comes from that session, never from the input: a
// non-owner's sale, receipt or trip is stamped with the caller as its
// maker, a salesman's must name himself as the salesman, and a commission a
// non-owner hands in is computed again from the sale.

#include <string_view>

#include "models/record_json.h"

namespace tallyvo {

class FirestoreService;

// Raises DatabaseError ("permission-denied") for an input made out for
// someone else, "invalid-argument" for a malformed one, and what the
// posting raises.
using PostingHandler = Json (*)(FirestoreService& fs, const Json& input);

// The handler of a posting name (a FirestoreService method, e.g.
// "createSale"); nullptr for any other name.
PostingHandler findPostingHandler(std::string_view name);

}  // namespace tallyvo

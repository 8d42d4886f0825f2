#pragma once
// The texts of the notices tied to a stored record, made from that record:
// the program sends them so, and the shared server writes them so over
// whatever a client sent with the record's id.

#include <string>

#include "models/record_json.h"

namespace tallyvo::notice_texts {

struct Notice {
    std::string title;
    std::string body;
    std::string category;
    Json data;
};

// "Van Loaded" to the salesman of a stored loading ("van_transactions").
Notice vanLoaded(const std::string& transactionId, const Json& loading);
// "Stock Counting Task Assigned" to the storekeeper of a stored task.
Notice countingTaskAssigned(const std::string& taskId, const Json& task);

}  // namespace tallyvo::notice_texts

/*
 * Turns a stored loading or counting task into the title, body, category and data of a notice. The
 * record is read defensively: a missing field or one of the wrong type counts as nothing instead
 * of raising, so a damaged record still gives a notice.
 */
#include "services/notice_texts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tallyvo::notice_texts {

namespace {
// Gives an empty string unless the document is a map holding a string under the key.
std::string textOf(const Json& doc, const char* key) {
    const auto it = doc.is_object() ? doc.find(key) : doc.end();
    return doc.is_object() && it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// Each quantity is cut to a whole number before it is added, so 2.9 and 3.5 give 2 + 3 = 5, not 6.
// Items without a numeric quantity add nothing.
Notice vanLoaded(const std::string& transactionId, const Json& loading) {
    std::int64_t total = 0;
    if (loading.is_object())
        if (const auto items = loading.find("items"); items != loading.end() && items->is_array())
            for (const auto& item : *items)
                if (item.is_object())
                    if (const auto q = item.find("quantity"); q != item.end() && q->is_number())
                        total += static_cast<std::int64_t>(std::trunc(q->get<double>()));
    return {"Van Loaded", "Your van has been loaded with " + std::to_string(total) + " items. Check your van stock.",
            "vanLoad", Json{{"transactionId", transactionId}, {"totalItems", total}}};
}

Notice countingTaskAssigned(const std::string& taskId, const Json& task) {
    std::string categories, listed;
    if (task.is_object())
        if (const auto list = task.find("categories"); list != task.end() && list->is_array())
            for (const auto& c : *list) {
                if (!c.is_string()) continue;
                // The same names are joined twice: for A and B the data gets "A,B" and the body
                // "A, B".
                if (!listed.empty()) {
                    listed += ",";
                    categories += ", ";
                }
                listed += c.get<std::string>();
                categories += c.get<std::string>();
            }
    const std::string stockType = textOf(task, "stockType");
    std::string type = stockType;
    // The unsigned char parameter matters because toupper is undefined for negative values. Only
    // the body shows capitals; the data keeps the stored spelling.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
    return {"Stock Counting Task Assigned", "Count " + categories + " stock (" + type + ")", "stockCounting",
            Json{{"taskId", taskId}, {"categories", listed}, {"stockType", stockType}}};
}

}  // namespace tallyvo::notice_texts

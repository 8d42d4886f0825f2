#pragma once
// What the activity log and a salesman's day timeline show, worked out
// without widgets: the log's search and day groups, the module, action and
// activity-type tables, the timeline's summary, and the clock texts both
// use ("02:30 PM", "2:30 PM", "Mar 05, 2025").

#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"

namespace tallyvo::activity {

// A label with its colour ("#RRGGBB") and a symbol.
struct Badge {
    std::string label;
    std::string colour;
    std::string icon;
};

inline constexpr const char* kGrey = "#757575";

// ---- Clock texts --------------------------------------------------------------

std::string hhmma(const DateTime& d);        // "02:30 PM"
std::string hmma(const DateTime& d);         // "2:30 PM"
std::string MMMddyyyy(const DateTime& d);    // "Mar 05, 2025"
std::string ddMMMyyyyhhmma(const DateTime& d);  // "05 Mar 2025, 02:30 PM"

// ---- The activity log ---------------------------------------------------------

// The first character in capitals, the rest unchanged ("supplier_payment" ->
// "Supplier_payment"); "" stays "".
std::string capitalize(std::string_view text);

// The module drop-down's values, in order, and the action drop-down's.
const std::vector<std::string>& moduleChoices();
const std::vector<std::string>& actionChoices();

// A value without a row is its own label, in grey with a plain mark.
Badge moduleInfo(std::string_view module);
Badge actionInfo(std::string_view action);

// The dialog's title text: "Created Supplier_payment".
std::string detailTitle(const AuditLogEntry& entry);

// Entries whose target, user, details or module contain the search,
// ignoring letter case; all when the search is empty. Keeps the order.
std::vector<AuditLogEntry> filterLogs(const std::vector<AuditLogEntry>& entries, std::string_view search);

struct DayGroup {
    std::string day;  // "05 Mar 2025"
    std::vector<AuditLogEntry> entries;
};
// Groups by the local day of the entry's time, in the order each day first
// occurs; entries keep their order within a day.
std::vector<DayGroup> groupByDay(const std::vector<AuditLogEntry>& entries);

// Whether a card opens the detail dialog: it has details or changes.
bool opensDetail(const AuditLogEntry& entry);

// ---- A salesman's day ---------------------------------------------------------

// "VAN RETURN" for both "van_return" and "van_return_" (the stored type
// name); an unknown type upper-cased in grey with a location mark.
Badge activityInfo(std::string_view type);

struct DaySummary {
    int orders = 0;
    int sales = 0;
    double total = 0.0;  // orders and sales alike; van movements carry 0
    std::size_t count = 0;
};
DaySummary summarize(const std::vector<SalesmanActivityEntry>& activities);

// The status pill's colour: green for "paid" and "completed", else orange.
std::string statusColour(std::string_view status);
// "Rs.12,500": the timeline's money, whole rupees with separators.
std::string amountText(double amount);

}  // namespace tallyvo::activity

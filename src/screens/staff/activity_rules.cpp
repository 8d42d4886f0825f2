/*
 * Plain functions over values that pick texts, colours and symbols for log entries and activities,
 * and that search, group and total lists of them. Nothing is kept between calls apart from
 * constant tables, and the list functions build new results, so the caller's vector stays as it
 * was. Clock texts and day groups both go through localOf first, so an entry stored in UTC gets
 * its time and its day from the same local calendar. A lookup without a matching row falls back on
 * the raw value instead of failing.
 */
#include "screens/staff/activity_rules.h"

#include <algorithm>
#include <cstdio>

#include "utils/formats.h"

namespace tallyvo::activity {

namespace {

// Indexed with month - 1, so the order of the names matters and the month must lie in 1 to 12.
const char* const kMonthAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

DateTime localOf(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

// Folds A to Z alone. The bytes of multi-byte UTF-8 characters lie outside that range and pass
// unchanged, so text in other scripts is matched exactly as written.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

std::string clockText(const DateTime& d, bool padHour) {
    const DateTime l = localOf(d);
    // Hours 0 and 12 both leave 0, which is shown as 12: 00:05 reads "12:05 AM" and 12:05 reads
    // "12:05 PM", while 14:30 leaves 2.
    int h = l.hour() % 12;
    if (h == 0) h = 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, padHour ? "%02d:%02d %s" : "%d:%02d %s", h, l.minute(),
                  l.hour() < 12 ? "AM" : "PM");
    return buf;
}

}  // namespace

std::string hhmma(const DateTime& d) { return clockText(d, true); }
std::string hmma(const DateTime& d) { return clockText(d, false); }

std::string MMMddyyyy(const DateTime& d) {
    const DateTime l = localOf(d);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s %02d, %04d", kMonthAbbrev[l.month() - 1], l.day(), l.year());
    return buf;
}

// The date half is converted here and the time half inside hhmma, so both describe the same local
// moment.
std::string ddMMMyyyyhhmma(const DateTime& d) { return fmt::ddMMMyyyy(localOf(d)) + ", " + hhmma(d); }

std::string capitalize(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

const std::vector<std::string>& moduleChoices() {
    static const std::vector<std::string> modules = {"sale",     "product", "purchase", "customer", "supplier",
                                                     "expense",  "user",    "stock",    "order",    "receipt"};
    return modules;
}

const std::vector<std::string>& actionChoices() {
    static const std::vector<std::string> actions = {"created", "updated", "deleted"};
    return actions;
}

Badge moduleInfo(std::string_view module) {
    struct Row {
        const char* module;
        Badge badge;
    };
    static const Row rows[] = {
        {"sale", {"Sale", "#388E3C", "🛒"}},         {"product", {"Product", "#1976D2", "▤"}},
        {"purchase", {"Purchase", "#F57C00", "🏪"}},  {"customer", {"Customer", "#7B1FA2", "👥"}},
        {"supplier", {"Supplier", "#00796B", "⛟"}},  {"expense", {"Expense", "#D32F2F", "💸"}},
        {"user", {"User", "#303F9F", "👤"}},          {"stock", {"Stock", "#5D4037", "📦"}},
        {"order", {"Order", "#FFA000", "🧾"}},        {"receipt", {"Receipt", "#0097A7", "📜"}},
    };
    // The comparison is exact and case-sensitive: "Sale" finds no row and takes the grey fallback.
    for (const Row& r : rows)
        if (module == r.module) return r.badge;
    return {std::string(module), kGrey, "●"};
}

Badge actionInfo(std::string_view action) {
    if (action == "created") return {"Created", "#388E3C", "⊕"};
    if (action == "updated") return {"Updated", "#1976D2", "✎"};
    if (action == "deleted") return {"Deleted", "#D32F2F", "🗑"};
    return {std::string(action), kGrey, "ⓘ"};
}

std::string detailTitle(const AuditLogEntry& entry) {
    return capitalize(entry.action) + " " + capitalize(entry.module);
}

std::vector<AuditLogEntry> filterLogs(const std::vector<AuditLogEntry>& entries, std::string_view search) {
    if (search.empty()) return entries;
    const std::string needle = lowerAscii(search);
    std::vector<AuditLogEntry> kept;
    for (const AuditLogEntry& e : entries) {
        for (const std::string* field : {&e.targetName, &e.userName, &e.details, &e.module}) {
            if (lowerAscii(*field).find(needle) != std::string::npos) {
                kept.push_back(e);
                // One matching field is enough. Without this break an entry whose target and user
                // both contain the text would be kept twice.
                break;
            }
        }
    }
    return kept;
}

std::vector<DayGroup> groupByDay(const std::vector<AuditLogEntry>& entries) {
    std::vector<DayGroup> groups;
    for (const AuditLogEntry& e : entries) {
        const std::string day = fmt::ddMMMyyyy(localOf(e.timestamp));
        // Searches all groups, not just the last, so entries of one day that are not adjacent
        // still share a group.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DayGroup& g) { return g.day == day; });
        if (it == groups.end()) {
            groups.push_back({day, {}});
            // push_back may move the groups and invalidate the old iterator, so it is taken again
            // from the new end.
            it = groups.end() - 1;
        }
        it->entries.push_back(e);
    }
    return groups;
}

bool opensDetail(const AuditLogEntry& entry) {
    // A JSON null or array in changes does not count; it has to be an object with at least one
    // key.
    return !entry.details.empty() || (entry.changes.is_object() && !entry.changes.empty());
}

Badge activityInfo(std::string_view type) {
    if (type == "order") return {"ORDER", "#1976D2", "🛒"};
    if (type == "sale") return {"SALE", "#388E3C", "🏧"};
    if (type == "van_loading") return {"VAN LOAD", "#F57C00", "⛟"};
    if (type == "van_return" || type == "van_return_") return {"VAN RETURN", "#7B1FA2", "↩"};
    std::string upper(type);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return {upper, kGrey, "📍"};
}

DaySummary summarize(const std::vector<SalesmanActivityEntry>& activities) {
    DaySummary s;
    for (const SalesmanActivityEntry& a : activities) {
        if (a.type == "order") ++s.orders;
        if (a.type == "sale") ++s.sales;
        // Added whatever the type: an order of 500, a sale of 300 and a van loading of 0 give
        // orders 1, sales 1, total 800 and count 3.
        s.total += a.amount;
    }
    s.count = activities.size();
    return s;
}

std::string statusColour(std::string_view status) {
    return status == "paid" || status == "completed" ? "#388E3C" : "#F57C00";
}

std::string amountText(double amount) { return fmt::moneyWhole(amount); }

}  // namespace tallyvo::activity

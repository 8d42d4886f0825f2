/*
 * Holds the decisions and wording behind the settings screens as functions that touch no widget
 * and no database. The inbox part filters entries, groups them by day and words their age in
 * English; the shown... functions then translate that finished English text, so the two must
 * change together. The rest covers which switches a role sees, month closing figures, the feedback
 * message and its link, and the progress line of a backup run. Functions that depend on the
 * current time take it as a parameter.
 */
#include "screens/settings/settings_rules.h"

#include "utils/nepali_date_helper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "services/app_update_service.h"
#include "utils/formats.h"

namespace tallyvo::settings {

namespace {

constexpr std::array<const char*, 12> kMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

// Takes the first three letters, so 9 gives "Sep". Months count from 1, and at() throws for a
// value outside 1 to 12.
std::string shortMonth(int month) { return std::string(kMonthNames.at(static_cast<std::size_t>(month - 1)), 3); }

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Midnight and noon both show as 12: 0 gives 12, 12 gives 12 and 13 gives 1.
int hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
const char* amPm(int hour) { return hour < 12 ? "AM" : "PM"; }

DateTime localOf(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

}  // namespace

// ---- Notification inbox ---------------------------------------------------------

const std::vector<InboxChip>& inboxChips() {
    static const std::vector<InboxChip> chips{
        {"all", "All", "🔔", "सबै"},
        {"sales", "Sales", "💵", "बिक्री"},
        {"receipt", "Receipts", "🧾", "रसिदहरू"},
        {"vanLoad", "Van Load", "🚚", "भ्यान लोड"},
        {"order", "Orders", "🛒", "अर्डरहरू"},
    };
    return chips;
}

CategoryLook _getCategoryInfo(const std::string& category) {
    if (category == "sales") return {"💵", "#43A047"};
    if (category == "receipt") return {"🧾", "#1E88E5"};
    if (category == "vanLoad") return {"🚚", "#FB8C00"};
    if (category == "order") return {"🛒", "#8E24AA"};
    return {"🔔", "#757575"};
}

std::vector<AppNotification> filterByCategory(const std::vector<AppNotification>& entries, const std::string& key) {
    if (key == "all") return entries;
    std::vector<AppNotification> out;
    for (const auto& e : entries)
        if (e.category == key) out.push_back(e);
    return out;
}

// Groups appear in the order their first entry does, and nothing is sorted here, so newest-first
// input puts the latest day on top. A day that turns up again later joins its existing group.
std::vector<DayGroup> _groupByDate(const std::vector<AppNotification>& entries, const DateTime& now) {
    // Calendar days on the local wall clock, so a day of 23 or 25 hours
    // still has one yesterday.
    const DateTime today = localOf(now).startOfDay();
    const DateTime yesterday = today.addDays(-1);
    std::vector<DayGroup> groups;
    for (const auto& e : entries) {
        const DateTime created = localOf(e.createdAt);
        const DateTime day = created.startOfDay();
        std::string label;
        if (day == today)
            label = "Today";
        else if (day == yesterday)
            label = "Yesterday";
        else
            label = shortMonth(created.month()) + " " + std::to_string(created.day()) + ", " +
                    std::to_string(created.year());
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DayGroup& g) { return g.label == label; });
        if (it == groups.end()) it = groups.insert(groups.end(), DayGroup{label, {}});
        it->entries.push_back(e);
    }
    return groups;
}

// Whole units are cut, not rounded: 59 seconds is "Just now", 119 minutes is "1h ago", and from 24
// hours on the local date and time are shown. A createdAt ahead of now gives a negative difference
// and also reads "Just now".
std::string _formatTime(const DateTime& createdAt, const DateTime& now) {
    constexpr std::int64_t kMinute = 60'000'000;
    const std::int64_t elapsed = now.toEpochMicros() - createdAt.toEpochMicros();
    if (elapsed < kMinute) return "Just now";
    const std::int64_t minutes = elapsed / kMinute;
    if (minutes < 60) return std::to_string(minutes) + "m ago";
    const std::int64_t hours = minutes / 60;
    if (hours < 24) return std::to_string(hours) + "h ago";
    const DateTime d = localOf(createdAt);
    return shortMonth(d.month()) + " " + std::to_string(d.day()) + ", " + std::to_string(hour12(d.hour())) + ":" +
           twoDigits(d.minute()) + " " + amPm(d.hour());
}

std::string emptyInboxText(const std::string& key) {
    return key == "all" ? "No notifications yet" : "No " + key + " notifications";
}

const InboxWords& inboxWords(bool nepali) {
    static const InboxWords english{"Notifications", "Mark all as read", "Today", "Yesterday", "Just now",
                                    "m ago", "h ago", "No notifications yet", ""};
    static const InboxWords nepaliWords{"सूचनाहरू", "सबै पढियो", "आज", "हिजो", "भर्खरै",
                                        " मिनेट अघि", " घण्टा अघि", "अहिलेसम्म कुनै सूचना छैन",
                                        "यस्तो कुनै सूचना छैन"};
    return nepali ? nepaliWords : english;
}

// The English labels made by _groupByDate serve as keys here. Date labels such as "Sep 5, 2024"
// match neither and stay in English.
std::string shownDayLabel(const std::string& label, bool nepali) {
    if (!nepali) return label;
    if (label == "Today") return inboxWords(true).today;
    if (label == "Yesterday") return inboxWords(true).yesterday;
    return label;
}

// Swaps the English ending of _formatTime for the Nepali one and keeps the number: "5m ago"
// becomes "5" followed by minutesAgo. Dated texts end in AM or PM, match no ending and pass
// through unchanged.
std::string shownAge(const DateTime& createdAt, const DateTime& now, bool nepali) {
    const std::string text = _formatTime(createdAt, now);
    if (!nepali) return text;
    const InboxWords& ne = inboxWords(true);
    if (text == "Just now") return ne.justNow;
    for (const auto& [english, shown] : {std::pair{std::string("m ago"), ne.minutesAgo}, {"h ago", ne.hoursAgo}})
        if (text.size() > english.size() && text.compare(text.size() - english.size(), english.size(), english) == 0)
            return text.substr(0, text.size() - english.size()) + shown;
    return text;
}

std::string shownEmptyInboxText(const std::string& key, bool nepali) {
    if (!nepali) return emptyInboxText(key);
    return key == "all" ? inboxWords(true).emptyAll : inboxWords(true).emptyOne;
}

// Rewords a refusal notice from its stored data, so that it can be shown in either language. An
// entry with another title, or without a numeric amount, keeps its stored title and body in both
// languages.
ShownNotice shownNotice(const AppNotification& entry, bool nepali) {
    const Json& d = entry.data;
    if (entry.title != "Needs Attention" || !d.is_object() || !d.contains("amount") || !d["amount"].is_number())
        return {entry.title, entry.body};
    const std::string salesman = read::text(d, "salesmanName", "");
    const std::string customer = read::text(d, "customerName", "");
    const std::string reason = read::text(d, "reason", "");
    const std::string amount = fmt::money(d["amount"].get<double>());
    const bool sale = read::text(d, "kind", "sale") == "sale";
    // Notices stored before the label was kept carry it in their body only.
    std::string label = read::text(d, "label", "");
    if (sale && label.empty()) {
        const std::string marker = "'s sale ";
        // Takes the word after the marker: "Ram's sale S-12 to Sita" gives "S-12". If no space
        // follows, find returns npos and the length is so large that substr stops at the end of
        // the body. Without the marker the label stays empty.
        if (const auto at = entry.body.find(marker); at != std::string::npos) {
            const auto from = at + marker.size();
            label = entry.body.substr(from, entry.body.find(' ', from) - from);
        }
    }
    if (!nepali) {
        const std::string what = sale ? "sale " + label : std::string("receipt");
        return {entry.title, salesman + "'s " + what + " to " + customer + " (" + amount + ") was refused: " + reason};
    }
    const std::string what = sale ? "बिक्री " + label : std::string("रसिद");
    return {"ध्यान दिनुपर्ने", salesman + " को " + what + " (" + customer + ", " + amount + ") अस्वीकृत भयो: " + reason};
}

// ---- Notification switches ---------------------------------------------------------

std::vector<std::string> _showCategory(UserRole role) {
    // These keys must match those of the switch rows on the notification settings screen. They are
    // not the inbox chip keys, which include "receipt" and "vanLoad". The switch has no default; a
    // value outside the enum falls through to the empty list.
    switch (role) {
        case UserRole::owner: return {"sales", "payment", "stock", "order", "daily"};
        case UserRole::accountant: return {"sales", "payment", "daily"};
        case UserRole::storekeeper: return {"stock", "order", "daily"};
        case UserRole::salesman: return {"sales", "payment", "order", "daily"};
    }
    return {};
}

// ---- Month closing -------------------------------------------------------------

YearMonth previousMonth(const DateTime& now) {
    // Taken on the local calendar, where a UTC time near midnight can fall in another month.
    // January 2025 gives December 2024.
    const DateTime d = localOf(now);
    return d.month() == 1 ? YearMonth{d.year() - 1, 12} : YearMonth{d.year(), d.month() - 1};
}

std::string monthName(int month) {
    // A month out of range shows as its number, so 13 gives "13", while shortMonth throws.
    return month >= 1 && month <= 12 ? kMonthNames[static_cast<std::size_t>(month - 1)] : std::to_string(month);
}

std::string closingTitle(int year, int month) { return monthName(month) + " " + std::to_string(year); }

double closingNet(const MonthlyClosing& c) { return c.totalSales - c.totalPurchases - c.totalExpenses; }

std::string closingAmount(double value) { return fmt::moneyWhole(value); }

// The hour is padded here, unlike in _formatTime: 21:05 gives "09:05 PM" and 00:05 gives "12:05
// AM".
std::string closedOnWithTime(const DateTime& when) {
    const DateTime d = localOf(when);
    return fmt::ddMMMyyyy(d) + ", " + twoDigits(hour12(d.hour())) + ":" + twoDigits(d.minute()) + " " +
           amPm(d.hour());
}

// Largest balance first, cut to limit rows, with more holding how many were left out: 8 balances
// and a limit of 5 give 5 rows and more = 3.
TopBalances topBalances(const RealMap& balances, std::size_t limit) {
    TopBalances out;
    out.rows.assign(balances.begin(), balances.end());
    // Equal balances by identifier, so the order never depends on storage.
    std::stable_sort(out.rows.begin(), out.rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (out.rows.size() > limit) {
        out.more = out.rows.size() - limit;
        out.rows.resize(limit);
    }
    return out;
}

// ---- Settings page and feedback ---------------------------------------------------

std::string platformLabel() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}

std::string versionSubtitle(const std::string& version, const std::string& build, const std::string& platform) {
    return "v" + version + "  •  Build " + build + "  •  " + platform;
}

// A code other than "en", even an unknown one, switches to English.
std::string nextLanguage(const std::string& currentCode) { return currentCode == "en" ? "ne" : "en"; }

const std::vector<std::string>& feedbackCategories() {
    static const std::vector<std::string> categories{"Bug Report", "Feature Request", "General Feedback", "Other"};
    return categories;
}

std::string feedbackMessage(const std::string& category, const std::string& trimmedText,
                            const std::optional<UserModel>& sender, const std::string& version,
                            const std::string& build, const std::string& platform) {
    const std::string name = sender ? sender->name : "Unknown";
    const std::string role = sender ? std::string(enumName(sender->role)) : "unknown";
    // The line character takes several bytes in UTF-8, so it is appended as a string twelve times;
    // the char-repeating constructor could not build it.
    std::string rule;
    for (int i = 0; i < 12; ++i) rule += "\u2500";
    return "\U0001F4CB *" + category + "*\n\n" + trimmedText + "\n\n" + rule + "\n\U0001F464 From: " + name + " (" +
           role + ")\n\U0001F4F1 App: v" + version + " (Build " + build + ")\n\U0001F4BB Platform: " + platform;
}

// Works byte by byte, so a UTF-8 letter becomes several escapes: "é" is the bytes C3 A9 and gives
// "%C3%A9", and a space gives "%20". The unsigned cast matters, since a negative char shifted
// right would index kHex below zero.
std::string encodeUriComponent(std::string_view text) {
    static constexpr std::string_view kKept = "-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<QUrl> feedbackLink(const std::string& chatAddress, const std::string& number,
                                 const std::string& message) {
    // The number becomes a path segment, so only digits pass; a plus sign, a space or an empty
    // number means no link.
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string address = chatAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    // Serves only as a check; the link itself is built from address. A query or fragment already
    // there is refused because the number and "?text=" are appended at the end and would land
    // inside it.
    const auto base = AppUpdateService::safeUpdateLink(address);
    if (!base || base->hasQuery() || base->hasFragment()) return std::nullopt;
    // Built already encoded, so Qt does not encode it a second time.
    const std::string link = address + "/" + number + "?text=" + encodeUriComponent(message);
    // StrictMode makes Qt reject a malformed link instead of repairing it, and that comes back as
    // no link.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::string balanceLabel(const std::map<std::string, std::string>& names, const std::string& id) {
    const auto it = names.find(id);
    return it != names.end() && !it->second.empty() ? it->second : id;
}

// Names the Nepali months that a Gregorian month touches, from its first and last day. April, in
// which the Bikram Sambat new year falls, shows a year on both sides; a span within one year shows
// it once at the end. A bad month, or a day that toBs cannot convert, gives an empty string.
std::string bsMonthSpan(int year, int month) {
    if (month < 1 || month > 12) return {};
    const auto first = NepaliDateHelper::toBs(DateTime::local(year, month, 1));
    const auto last = NepaliDateHelper::toBs(DateTime::local(year, month, tallyvo::daysInMonth(year, month)));
    if (!first || !last) return {};
    const std::string from = NepaliDateHelper::monthName(first->month);
    const std::string to = NepaliDateHelper::monthName(last->month);
    if (first->year != last->year)
        return from + " " + std::to_string(first->year) + " – " + to + " " + std::to_string(last->year);
    if (first->month == last->month) return from + " " + std::to_string(first->year);
    return from + " – " + to + " " + std::to_string(last->year);
}

// A named step takes precedence over the counts by collection. Without one, status is set only
// once a collection has begun.
BackupRunLine backupRunLine(const BackupRunState& s) {
    BackupRunLine line;
    // Whole percent, cut down: 999 gives "99%", so "100%" appears only at the full 1000.
    const auto percent = [](int perMille) { return std::to_string(perMille / 10) + "% — "; };
    if (!s.step.empty()) {
        line.perMille = std::clamp(s.stepPerMille, 0, 1000);
        line.detail = percent(line.perMille) + s.step;
        line.status = s.step + "...";
        return line;
    }
    // Export measures by collection, so the third of 12 gives 3 * 1000 / 12 = 250, shown as 25%.
    // The other kinds use the share of the file read. max(1, ...) prevents a division by zero
    // while the total is unknown, and the clamp holds the bar within 0 to 1000.
    line.perMille = s.kind != BackupRun::Export ? std::clamp(s.fileReadPerMille, 0, 1000)
                    : s.collection <= 0         ? 0
                                                : std::clamp(s.collection * 1000 / std::max(1, s.collections), 0, 1000);
    line.detail = percent(line.perMille) + s.key;
    if (s.entries > 0) line.detail += " (" + std::to_string(s.entries) + " documents)";
    if (s.collection > 0) {
        switch (s.kind) {
            case BackupRun::Export: line.status = "Exporting " + s.key + "..."; break;
            case BackupRun::Check: line.status = "Checking " + s.key + "..."; break;
            case BackupRun::Restore: line.status = "Restoring " + s.key + "..."; break;
        }
        // Comes after the switch so that it replaces the wording for the collection.
        if (s.writingFile) line.status = "Writing backup file...";
    }
    return line;
}

}  // namespace tallyvo::settings

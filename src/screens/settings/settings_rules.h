#pragma once
// The figures and texts of the settings area, apart from the widgets: the
// inbox's chips, day groups and age texts; which notification switches a
// role sees; the month closing's previous month, net figure and largest
// balances; the feedback message and its click-to-chat link.

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/app_notification.h"
#include "models/date_time.h"
#include "models/enums.h"
#include "models/monthly_closing.h"
#include "models/record_json.h"
#include "models/user_model.h"

namespace tallyvo::settings {

// ---- Notification inbox ---------------------------------------------------------

struct InboxChip {
    const char* key;
    const char* label;
    const char* icon;
    const char* labelNepali;
};
// "all", "sales", "receipt", "vanLoad", "order", in the chips' order.
const std::vector<InboxChip>& inboxChips();

struct CategoryLook {
    const char* icon;
    const char* colour;
};
// The icon and colour of an entry's category, compared exactly; a category
// without a chip gets the grey bell.
CategoryLook _getCategoryInfo(const std::string& category);

// The entries of the chip's category, in order ("all": every entry).
std::vector<AppNotification> filterByCategory(const std::vector<AppNotification>& entries, const std::string& key);

struct DayGroup {
    std::string label;  // "Today", "Yesterday" or "Mar 5, 2025"
    std::vector<AppNotification> entries;
};
// Groups by the local calendar day of creation; "Yesterday" is the calendar
// day before today. Labels in the order of their first entry.
std::vector<DayGroup> _groupByDate(const std::vector<AppNotification>& entries, const DateTime& now);

// "Just now" under a minute (or in the future), "59m ago", "23h ago", else
// "Mar 5, 3:07 PM".
std::string _formatTime(const DateTime& createdAt, const DateTime& now);

// "No notifications yet" for "all", else "No <key> notifications".
std::string emptyInboxText(const std::string& key);

// The inbox page's own labels in the language shown: "Notifications",
// "Mark all as read", the day groups and ages, the empty texts.
struct InboxWords {
    std::string title, markAll, today, yesterday, justNow, minutesAgo, hoursAgo, emptyAll, emptyOne;
};
const InboxWords& inboxWords(bool nepali);
// The group label or age text shown: English as worked out, or its Nepali form.
std::string shownDayLabel(const std::string& label, bool nepali);
std::string shownAge(const DateTime& createdAt, const DateTime& now, bool nepali);
std::string shownEmptyInboxText(const std::string& key, bool nepali);

// A notice as shown: its stored title and body, except a refused record's
// ("Needs Attention"), which is written from its figures in the language
// shown, its amount in the program's money form.
struct ShownNotice {
    std::string title, body;
};
ShownNotice shownNotice(const AppNotification& entry, bool nepali);

// ---- Notification switches ---------------------------------------------------------

// The category switches ("sales", "payment", "stock", "order", "daily") the
// role is shown, in the page's order.
std::vector<std::string> _showCategory(UserRole role);

// ---- Month closing -------------------------------------------------------------

struct YearMonth {
    int year = 0;
    int month = 0;
    bool operator==(const YearMonth&) const = default;
};
// The calendar month before `now`'s: December of the year before in January.
YearMonth previousMonth(const DateTime& now);

// "January" .. "December".
std::string monthName(int month);
// "March 2025".
std::string closingTitle(int year, int month);
// The firm's Bikram Sambat months the calendar month spans:
// "Kartik – Mangsir 2083", "Chaitra 2082 – Baisakh 2083" across a BS new
// year; "" when the calendar table does not hold it.
std::string bsMonthSpan(int year, int month);
// Sales less purchases less expenses.
double closingNet(const MonthlyClosing& closing);
// "Rs." and whole rupees grouped by thousands: "Rs.1,235", "Rs.-500".
std::string closingAmount(double value);
// "05 Mar 2025, 03:07 PM".
std::string closedOnWithTime(const DateTime& d);

struct TopBalances {
    std::vector<std::pair<std::string, double>> rows;  // largest balance first
    std::size_t more = 0;                              // entries left out
};
TopBalances topBalances(const RealMap& balances, std::size_t limit = 20);
// Who a balance row names: the name kept with the snapshot, else (a closing
// made before names were kept) the id.
std::string balanceLabel(const std::map<std::string, std::string>& names, const std::string& id);

// ---- Settings page and feedback ---------------------------------------------------

// The desktop system the program runs on: "Windows", "macOS" or "Linux".
std::string platformLabel();
// "v1.0.0  •  Build 5  •  Linux".
std::string versionSubtitle(const std::string& version, const std::string& build, const std::string& platform);
// The language the language row switches to: Nepali from English, English
// from anything else.
std::string nextLanguage(const std::string& currentCode);

// "Bug Report", "Feature Request", "General Feedback", "Other".
const std::vector<std::string>& feedbackCategories();

// The eight-line message: category, the trimmed text, the sender and the
// running version; no line feed at the end.
std::string feedbackMessage(const std::string& category, const std::string& trimmedText,
                            const std::optional<UserModel>& sender, const std::string& version,
                            const std::string& build, const std::string& platform);

// Percent-encodes UTF-8 bytes except letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view text);

// "<address>/<number>?text=<encoded message>" when the address is an https
// address and the number digits only; nullopt when feedback is not set up.
std::optional<QUrl> feedbackLink(const std::string& chatAddress, const std::string& number,
                                 const std::string& message);

// ---- Backup & Restore's status card ----------------------------------------------

enum class BackupRun { Export, Check, Restore };
// Where a run is, as its worker last told.
struct BackupRunState {
    BackupRun kind = BackupRun::Export;
    int collection = 0;  // 1-based; 0 before the first
    int collections = 1;
    std::string key;            // the collection read or written
    int fileReadPerMille = 0;   // of the file a check or a restore has read
    std::int64_t entries = 0;
    bool writingFile = false;   // an export finishing its file
    std::string step;           // a restore's step after its records; "" before
    int stepPerMille = 0;
};
struct BackupRunLine {
    int perMille = 0;      // the bar
    std::string detail;    // under the bar: "37% — sales (1000 documents)"
    std::string status;    // the line beside the icon; "" leaves it as it was
};
// An export moves by collection; a check or a restore with the file it
// reads, then a restore's every later step with its own bar and name.
BackupRunLine backupRunLine(const BackupRunState& s);

}  // namespace tallyvo::settings

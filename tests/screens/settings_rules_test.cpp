// The settings area's figures and texts without widgets: inbox ages and day
// groups, the switches each role sees, the month before, the closing's net
// and largest balances, and the feedback message with its link.

#include <gtest/gtest.h>

#include "screens/settings/settings_rules.h"
#include "l10n/app_localizations.h"
#include "services/backup_service.h"

namespace tallyvo::settings {
namespace {

// The zone is a fixture member, so it is set before each test body starts and stays in force until
// that test has ended.
class SettingsRulesTest : public ::testing::Test {
protected:
    // Local time runs at UTC+05:45, which is 5 * 3600 + 45 * 60 = 20,700 seconds. The UTC case in
    // AgeTexts depends on it: 08:15 UTC is 14:00 local, one hour before the 15:00 used as now.
    clock::ScopedZone zone_{std::make_shared<FixedZone>(5 * 3600 + 45 * 60)};
};

// Fills only what grouping and filtering look at. Title, body, read mark and data keep the model's
// defaults until a test sets them.
AppNotification entry(const std::string& id, const DateTime& created, const std::string& category = "sales") {
    AppNotification n;
    n.id = id;
    n.category = category;
    n.createdAt = created;
    return n;
}

TEST_F(SettingsRulesTest, AgeTexts) {
    const DateTime now = DateTime::local(2025, 3, 10, 15, 0);
    struct Case {
        DateTime created;
        const char* expected;
    };
    // The cases sit on both sides of each limit. One microsecond short of a minute is still "Just
    // now", 59 minutes stay minutes, and an entry just under 24 hours old reads "23h ago". At
    // exactly 24 hours the text turns into a date and time, without a year even for an entry from
    // the year before.
    const Case cases[] = {
        {now.addMicros(-59'999'999), "Just now"},
        {now.addMicros(60'000'000), "Just now"},  // in the future
        {now.addMicros(-60'000'000), "1m ago"},
        {DateTime::local(2025, 3, 10, 14, 1), "59m ago"},
        {DateTime::local(2025, 3, 10, 14, 0), "1h ago"},
        {DateTime::local(2025, 3, 9, 15, 0, 0, 1), "23h ago"},
        {DateTime::local(2025, 3, 9, 15, 0), "Mar 9, 3:00 PM"},
        {DateTime::local(2025, 1, 5, 0, 7), "Jan 5, 12:07 AM"},
        {DateTime::local(2024, 12, 31, 12, 30), "Dec 31, 12:30 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(_formatTime(c.created, now), c.expected) << c.created.toIso();
    // A cloud time held in UTC reads as the same instant.
    EXPECT_EQ(_formatTime(DateTime::utcOf(2025, 3, 10, 8, 15), now), "1h ago");
}

TEST_F(SettingsRulesTest, DayGroupsFollowTheCalendarAcrossMidnight) {
    // Thirty seconds past midnight separates calendar days from elapsed time: entry "b" is only 90
    // seconds old and must still fall under "Yesterday".
    const DateTime now = DateTime::local(2025, 3, 10, 0, 0, 30);
    // Entries "c" and "d" are one second apart, on either side of the midnight that divides
    // Yesterday from Mar 8. The list runs newest first, and the expected groups and ids keep that
    // order.
    const std::vector<AppNotification> list{
        entry("a", DateTime::local(2025, 3, 10, 0, 0, 10)),  entry("b", DateTime::local(2025, 3, 9, 23, 59)),
        entry("c", DateTime::local(2025, 3, 9, 0, 0)),       entry("d", DateTime::local(2025, 3, 8, 23, 59, 59)),
        entry("e", DateTime::local(2025, 3, 8, 1, 0)),       entry("f", DateTime::local(2024, 12, 31, 9, 0)),
    };
    const auto groups = _groupByDate(list, now);
    // The size is asserted, not just expected, because the loop below indexes groups by the length
    // of the expected list.
    ASSERT_EQ(groups.size(), 4u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"Today", {"a"}}, {"Yesterday", {"b", "c"}}, {"Mar 8, 2025", {"d", "e"}}, {"Dec 31, 2024", {"f"}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(groups[i].label, expected[i].first);
        std::vector<std::string> ids;
        for (const auto& e : groups[i].entries) ids.push_back(e.id);
        EXPECT_EQ(ids, expected[i].second) << groups[i].label;
    }
    // Yesterday 23:59 reads as a date and time once a day has passed.
    EXPECT_EQ(_formatTime(DateTime::local(2025, 3, 9, 23, 59), DateTime::local(2025, 3, 11, 0, 0)), "Mar 9, 11:59 PM");
}

TEST_F(SettingsRulesTest, ChipsFilterAndNameTheRawKeyWhenEmpty) {
    const DateTime t = DateTime::local(2025, 3, 10, 9, 0);
    // Entry 4 differs from entry 1 only in its capital letter. Filtering by "sales" must return
    // entry 1 alone, so the comparison is exact.
    const std::vector<AppNotification> list{entry("1", t, "sales"), entry("2", t, "stockCounting"),
                                            entry("3", t, "receipt"), entry("4", t, "Sales")};
    EXPECT_EQ(filterByCategory(list, "all").size(), 4u);
    ASSERT_EQ(filterByCategory(list, "sales").size(), 1u);
    EXPECT_EQ(filterByCategory(list, "sales")[0].id, "1");
    EXPECT_TRUE(filterByCategory(list, "vanLoad").empty());
    EXPECT_EQ(emptyInboxText("all"), "No notifications yet");
    // The key goes into the sentence as it is spelled in code, "vanLoad" included, with no display
    // name looked up.
    EXPECT_EQ(emptyInboxText("vanLoad"), "No vanLoad notifications");
    EXPECT_EQ(emptyInboxText("receipt"), "No receipt notifications");
    // The colours are C strings, so the STR macros compare their characters where EXPECT_EQ would
    // compare pointers. "Sales" shares the colour of "stockCounting" and not that of "sales", so
    // this lookup minds the case too.
    EXPECT_STREQ(_getCategoryInfo("stockCounting").colour, _getCategoryInfo("Sales").colour);
    EXPECT_STRNE(_getCategoryInfo("sales").colour, _getCategoryInfo("stockCounting").colour);
}

TEST_F(SettingsRulesTest, TheInboxInNepaliAndARefusedRecordsNoticeFromItsFigures) {
    const DateTime now = DateTime::local(2025, 3, 10, 15, 0);
    // Only the words change with the language; the figures stay in Western digits.
    EXPECT_EQ(shownAge(DateTime::local(2025, 3, 10, 14, 5), now, true), "55 मिनेट अघि");
    EXPECT_EQ(shownAge(DateTime::local(2025, 3, 10, 12, 0), now, true), "3 घण्टा अघि");
    EXPECT_EQ(shownAge(DateTime::local(2025, 3, 10, 12, 0), now, false), "3h ago");
    EXPECT_EQ(shownDayLabel("Yesterday", true), "हिजो");
    // Named days are translated, while a label that is already a date passes through unchanged.
    EXPECT_EQ(shownDayLabel("Mar 5, 2025", true), "Mar 5, 2025");
    EXPECT_EQ(shownEmptyInboxText("all", false), "No notifications yet");

    // Stored before the label and the money form were kept: written again from its figures.
    AppNotification n = entry("n1", now, "sales");
    n.title = "Needs Attention";
    // The number LOCAL-17 appears nowhere in the data below, so the rewritten notice can only take
    // it from this stored body. The amount comes from the data instead, which is how Rs.4960
    // becomes Rs.4,960.00.
    n.body = "Hari's sale LOCAL-17 to Sita Store (Rs.4960) was refused: Insufficient stock!";
    n.data = Json{{"kind", "sale"}, {"salesmanName", "Hari"}, {"customerName", "Sita Store"}, {"amount", 4960.0},
                  {"reason", "Insufficient stock!"}};
    EXPECT_EQ(shownNotice(n, false).body, "Hari's sale LOCAL-17 to Sita Store (Rs.4,960.00) was refused: Insufficient stock!");
    const ShownNotice ne = shownNotice(n, true);
    EXPECT_EQ(ne.title, "ध्यान दिनुपर्ने");
    EXPECT_EQ(ne.body, "Hari को बिक्री LOCAL-17 (Sita Store, Rs.4,960.00) अस्वीकृत भयो: Insufficient stock!");
    // The body still holds the sale's wording, yet the result speaks of a receipt and drops
    // LOCAL-17: the kind in the data decides the sentence.
    n.data["kind"] = "receipt";
    n.data["amount"] = 1234.5;
    EXPECT_EQ(shownNotice(n, false).body, "Hari's receipt to Sita Store (Rs.1,234.50) was refused: Insufficient stock!");
    // Any other notice as stored.
    AppNotification other = entry("n2", now, "sales");
    // This notice carries no data to rebuild from, so its body stays in English and keeps Rs.500
    // even when Nepali is asked for.
    other.title = "New Sale";
    other.body = "Hari made a sale of Rs.500 to Sita Store";
    EXPECT_EQ(shownNotice(other, true).body, other.body);
}

TEST_F(SettingsRulesTest, EachRoleSeesItsCategorySwitches) {
    using V = std::vector<std::string>;
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces. Vectors compare element by element, so the order of the switches is checked
    // as well as their presence.
    EXPECT_EQ(_showCategory(UserRole::owner), (V{"sales", "payment", "stock", "order", "daily"}));
    EXPECT_EQ(_showCategory(UserRole::accountant), (V{"sales", "payment", "daily"}));
    EXPECT_EQ(_showCategory(UserRole::storekeeper), (V{"stock", "order", "daily"}));
    EXPECT_EQ(_showCategory(UserRole::salesman), (V{"sales", "payment", "order", "daily"}));
}

TEST_F(SettingsRulesTest, PreviousMonthAndClosingTexts) {
    // Only year and month count. January wraps to December of the year before, and 31 March gives
    // February although February has no 31st day.
    EXPECT_EQ(previousMonth(DateTime::local(2025, 1, 1, 0, 0)), (YearMonth{2024, 12}));
    EXPECT_EQ(previousMonth(DateTime::local(2025, 1, 31, 23, 59)), (YearMonth{2024, 12}));
    EXPECT_EQ(previousMonth(DateTime::local(2025, 3, 31, 12, 0)), (YearMonth{2025, 2}));
    EXPECT_EQ(previousMonth(DateTime::local(2025, 12, 1, 0, 0)), (YearMonth{2025, 11}));
    EXPECT_EQ(closingTitle(2024, 12), "December 2024");

    MonthlyClosing loss;
    loss.totalSales = 1000;
    loss.totalPurchases = 1200.4;
    loss.totalExpenses = 300;
    // Net is sales less purchases less expenses: 1000 - 1200.4 - 300 = -500.4. The comparison
    // allows for the last bits of floating-point rounding.
    EXPECT_DOUBLE_EQ(closingNet(loss), -500.4);
    // Closing amounts are rounded to whole rupees, so 1234567.5 becomes 1,234,568 and -500.4
    // becomes 500. The minus sign stands before "Rs.", not between it and the digits.
    EXPECT_EQ(closingAmount(1234567.5), "Rs.1,234,568");
    EXPECT_EQ(closingAmount(-500.4), "-Rs.500");
    EXPECT_EQ(closingAmount(0), "Rs.0");
    // The hour is padded to two digits here, unlike the "3:00 PM" of the inbox ages, and midnight
    // is written as 12.
    EXPECT_EQ(closedOnWithTime(DateTime::local(2025, 3, 5, 15, 7)), "05 Mar 2025, 03:07 PM");
    EXPECT_EQ(closedOnWithTime(DateTime::local(2025, 3, 5, 0, 0)), "05 Mar 2025, 12:00 AM");
}

TEST_F(SettingsRulesTest, TopTwentyBalancesLargestFirst) {
    // Twenty entries just fill the list and leave nothing over; twenty-five leave five for the
    // "more" count.
    for (const int n : {20, 25}) {
        RealMap balances;
        // Balances start at -30 and rise by 10. With 25 entries the rows run from c24 at 210 down
        // to c5 at 20; with 20 they reach c0 at -30, so negative balances are listed too.
        for (int i = 0; i < n; ++i) balances["c" + std::to_string(i)] = i * 10.0 - 30.0;
        const auto top = topBalances(balances);
        ASSERT_EQ(top.rows.size(), 20u) << n;
        EXPECT_EQ(top.more, static_cast<std::size_t>(n - 20));
        EXPECT_EQ(top.rows.front().first, "c" + std::to_string(n - 1));
        EXPECT_EQ(top.rows.back().second, (n - 20) * 10.0 - 30.0);
    }
    EXPECT_EQ(topBalances(RealMap{}).rows.size(), 0u);
}

TEST_F(SettingsRulesTest, FeedbackMessageHasEightLines) {
    UserModel owner;
    owner.name = "Hari Prasad";
    owner.role = UserRole::owner;
    const std::string message = feedbackMessage("Bug Report", "Sales list is slow", owner, "1.0.0", "5", "Windows");
    EXPECT_EQ(message,
              "📋 *Bug Report*\n\nSales list is slow\n\n────────────\n👤 From: Hari Prasad (owner)\n"
              "📱 App: v1.0.0 (Build 5)\n💻 Platform: Windows");
    // Seven line breaks separate eight lines, two of them blank.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 7);
    EXPECT_NE(feedbackMessage("Other", "x", std::nullopt, "1", "2", "Linux").find("From: Unknown (unknown)"),
              std::string::npos);

    // The set left bare is that of JavaScript's encodeURIComponent. Characters such as & and #
    // must be escaped, or they would end the text parameter early once the message is part of a
    // link.
    EXPECT_EQ(encodeUriComponent("a b\nc-_.!~*'()&=+/?#%"), "a%20b%0Ac-_.!~*'()%26%3D%2B%2F%3F%23%25");
    // Escaping works on UTF-8 bytes: the emoji takes four escapes and each Devanagari code point
    // three.
    EXPECT_EQ(encodeUriComponent("📋 नमस्ते"), "%F0%9F%93%8B%20%E0%A4%A8%E0%A4%AE%E0%A4%B8%E0%A5%8D%E0%A4%A4%E0%A5%87");

    // The address ends in a slash here, and the link must still have just one slash before the
    // number.
    const auto link = feedbackLink("https://wa.me/", "9779800000000", message);
    ASSERT_TRUE(link.has_value());
    const QByteArray encoded = link->toEncoded();
    EXPECT_TRUE(encoded.startsWith("https://wa.me/9779800000000?text=%F0%9F%93%8B%20*Bug%20Report*%0A%0ASales"))
        << encoded.toStdString();
    // mid(5) drops the leading "text=". The query is read fully encoded so that it is decoded
    // exactly once, which must give back the whole message.
    EXPECT_EQ(QUrl::fromPercentEncoding(link->query(QUrl::FullyEncoded).mid(5).toUtf8()).toStdString(), message);
    // Not set up, or set up wrongly: no link.
    EXPECT_FALSE(feedbackLink("", "9779800000000", message));
    // An empty number, a number with a plus sign and a space, and a plain http address are each
    // refused, with the other arguments left valid.
    EXPECT_FALSE(feedbackLink("https://wa.me", "", message));
    EXPECT_FALSE(feedbackLink("https://wa.me", "+977 980", message));
    EXPECT_FALSE(feedbackLink("http://wa.me", "9779800000000", message));
}

TEST_F(SettingsRulesTest, VersionRowAndLanguageToggle) {
    // Empty parts keep their separators, so the row has the same shape before the figures are
    // known.
    EXPECT_EQ(versionSubtitle("...", "", ""), "v...  •  Build   •  ");
    EXPECT_EQ(versionSubtitle("1.0.0", "5", "Linux"), "v1.0.0  •  Build 5  •  Linux");
    EXPECT_EQ(nextLanguage("en"), "ne");
    EXPECT_EQ(nextLanguage("ne"), "en");
    // A code that is neither of the two goes to English, not to Nepali.
    EXPECT_EQ(nextLanguage("fr"), "en");
}

}  // namespace
}  // namespace tallyvo::settings

namespace tallyvo {
namespace {

// The status card while a run goes: a restore moves with the file, then
// names each later step with a bar of its own, to the end; in Nepali too.
TEST(BackupRunLine, ARestoreNamesEachStepAfterItsRecordsWithItsOwnBar) {
    using settings::BackupRun;
    settings::BackupRunState records{.kind = BackupRun::Restore, .collection = 5, .collections = 28,
                                     .key = "receipts", .fileReadPerMille = 1000, .entries = 20000};
    auto line = settings::backupRunLine(records);
    // While no step is named, the bar follows the part of the file read, here all 1000 per mille.
    // Counting collections would give only 5 of 28.
    EXPECT_EQ(line.perMille, 1000);
    EXPECT_EQ(line.detail, "100% — receipts (20000 documents)");
    EXPECT_EQ(line.status, "Restoring receipts...");

    settings::BackupRunState days = records;
    days.step = backup::kStepDayFigures;
    // The step's own progress replaces that of the file, which still stands at 1000 in this copy.
    // The percentage is cut and not rounded: 375 per mille shows as 37%.
    days.stepPerMille = 375;
    line = settings::backupRunLine(days);
    EXPECT_EQ(line.perMille, 375);
    EXPECT_EQ(line.detail, "37% — Rebuilding the day figures");
    EXPECT_EQ(line.status, "Rebuilding the day figures...");

    const AppLocalizations& ne = AppLocalizations::load(QStringLiteral("ne"));
    for (const char* step : {backup::kStepIndexes, backup::kStepVans, backup::kStepProductLines,
                             backup::kStepDayFigures, backup::kStepBalances}) {
        days.step = step;
        line = settings::backupRunLine(days);
        // The finished line is translated as a whole, with its percentage already in it, so the
        // translation has to cope with the changing figure in front.
        const QString detail = ne.translate(QString::fromStdString(line.detail));
        EXPECT_TRUE(detail.startsWith(QStringLiteral("37% — "))) << step;
        // mid(6) skips the six characters of "37% — ". What remains must differ from the English
        // step name, which shows that each step has a Nepali text.
        EXPECT_NE(detail.mid(6), QString::fromUtf8(step)) << step;
        EXPECT_NE(ne.translate(QString::fromStdString(line.status)), QString::fromStdString(line.status)) << step;
    }

    // An export knows no total ahead: it moves by collection.
    const settings::BackupRunState exporting{.kind = BackupRun::Export, .collection = 7, .collections = 28,
                                             .key = "sales", .writingFile = false};
    line = settings::backupRunLine(exporting);
    // 7 of 28 collections is 250 per mille.
    EXPECT_EQ(line.perMille, 250);
    EXPECT_EQ(line.detail, "25% — sales");
    EXPECT_EQ(line.status, "Exporting sales...");
}

}  // namespace
}  // namespace tallyvo

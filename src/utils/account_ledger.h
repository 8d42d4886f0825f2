#pragma once
// The ledger of one account (a customer's, a supplier's): dated rows of debit
// and credit kept oldest first with a running balance, shown newest first
// under a date-range and kind filter, with the totals of what is shown.
// Each ledger names its own kinds; everything else is shared.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"

namespace tallyvo::ledger {

template <class Kind>
struct Entry {
    DateTime date;
    Kind type{};
    std::string reference;
    std::string description;
    double debit = 0.0;   // what the row adds to the balance
    double credit = 0.0;  // what it takes off
    std::optional<std::string> items;  // product lines, where the row has any
    std::string by;                    // who made the document; "-" for nobody
    double balance = 0.0;              // running balance of the whole ledger
};

// Oldest first; rows of one moment keep the order they were added in, so a
// sale always comes before the cash taken with it. Then every row gets the
// running balance of the rows up to it.
template <class Kind>
void orderAndBalance(std::vector<Entry<Kind>>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Entry<Kind>& a, const Entry<Kind>& b) { return a.date < b.date; });
    double running = 0.0;
    for (auto& r : rows) {
        running += r.debit - r.credit;
        r.balance = running;
    }
}

// From the start of `from`'s day (inclusive) to the end of `to`'s day: a row
// at 23:59:59.9 of the last day is in, one at 00:00 of the next day is out.
bool inDateRange(const DateTime& date, const std::optional<DateTime>& from, const std::optional<DateTime>& to);

template <class Kind>
struct Filter {
    std::optional<DateTime> from;
    std::optional<DateTime> to;
    std::optional<Kind> type;

    bool any() const { return from || to || type; }
    bool passes(const Entry<Kind>& e) const { return inDateRange(e.date, from, to) && (!type || e.type == *type); }
};

// The rows of `oldestFirst` that pass, newest first; each keeps the balance
// of the whole ledger.
template <class Kind>
std::vector<Entry<Kind>> shownEntries(const std::vector<Entry<Kind>>& oldestFirst, const Filter<Kind>& filter) {
    std::vector<Entry<Kind>> out;
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it)
        if (filter.passes(*it)) out.push_back(*it);
    return out;
}

struct Totals {
    double debit = 0.0;
    double credit = 0.0;
    double balance() const { return debit - credit; }
};

template <class Kind>
Totals totalsOf(const std::vector<Entry<Kind>>& rows) {
    Totals t;
    for (const auto& r : rows) {
        t.debit += r.debit;
        t.credit += r.credit;
    }
    return t;
}

// What a statement prints as the account's opening and closing balance:
// with a from date, the running balance before its day, else the account's
// opening balance; with a to date, the running balance at the end of its
// day, else the ledger's closing balance. The kind filter plays no part.
struct AccountBalances {
    double opening = 0.0;
    double closing = 0.0;
};

template <class Kind>
AccountBalances accountBalances(const std::vector<Entry<Kind>>& oldestFirst, double accountOpening,
                                const std::optional<DateTime>& from, const std::optional<DateTime>& to) {
    AccountBalances b{accountOpening, 0.0};
    double before = 0.0, upTo = 0.0;
    for (const auto& r : oldestFirst) {
        const double move = r.debit - r.credit;
        if (from && !inDateRange(r.date, from, std::nullopt)) before += move;
        if (inDateRange(r.date, std::nullopt, to)) upTo += move;
    }
    if (from) b.opening = before;
    b.closing = upTo;
    return b;
}

// "RCP-" and the first 8 characters of a record's id (the whole id when
// shorter): for random ids only, where 8 characters stay distinct.
std::string shortReference(std::string_view prefix, std::string_view id);

// One product line of a row's details: "Rice/चामल ×10.0", "Salt ×2.5" (the
// Nepali name only when there is one).
std::string productLine(std::string_view name, std::string_view nepali, std::string_view quantity);

// Age of a bill on the ledger: up to 30 days fresh, 31 to 60 ageing, older
// overdue (future dates count as fresh).
enum class AgeClass { fresh, ageing, overdue };
AgeClass ageClass(std::int64_t days);

// The print job's name: `prefix`, the party's name with every blank and
// every character a file name cannot hold turned into "_", "_" and the date
// as yyyyMMdd ("Ledger_Hill_View_Traders_20250305").
std::string jobName(std::string_view prefix, std::string_view partyName, const DateTime& today);

}  // namespace tallyvo::ledger

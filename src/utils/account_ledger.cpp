/*
 * Holds the parts of the account ledger that do not depend on its kinds of row: the date-range
 * test, the age classes, and the texts for references, product lines and print jobs.
 */
#include "utils/account_ledger.h"

#include "utils/formats.h"

namespace tallyvo::ledger {

bool inDateRange(const DateTime& date, const std::optional<DateTime>& from, const std::optional<DateTime>& to) {
    if (from && date < from->startOfDay()) return false;
    // The bound is the start of the following day: a `to` of 5 March 14:30 lets in all before 6
    // March 00:00.
    if (to && !(date < to->startOfDay().addDays(1))) return false;
    return true;
}

std::string shortReference(std::string_view prefix, std::string_view id) {
    return std::string(prefix) + std::string(id.substr(0, 8));
}

std::string productLine(std::string_view name, std::string_view nepali, std::string_view quantity) {
    std::string out(name);
    if (!nepali.empty()) out.append("/").append(nepali);
    return out.append(" \u00D7").append(quantity);
}

AgeClass ageClass(std::int64_t days) {
    if (days <= 30) return AgeClass::fresh;
    if (days <= 60) return AgeClass::ageing;
    return AgeClass::overdue;
}

std::string jobName(std::string_view prefix, std::string_view partyName, const DateTime& today) {
    std::string out(prefix);
    // Bytes from 0x80 up pass unchanged, so a UTF-8 name stays whole; as signed chars they could
    // fall below 0x20.
    for (unsigned char ch : partyName) {
        const bool unsafe = ch < 0x20 || ch == 0x7F || ch == ' ' || ch == '/' || ch == '\\' || ch == ':' ||
                            ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|';
        out.push_back(unsafe ? '_' : static_cast<char>(ch));
    }
    return out + "_" + fmt::yyyyMMdd(today);
}

}  // namespace tallyvo::ledger

/*
 * Implements calendar arithmetic, a strict text parser, time zones and a replaceable clock for
 * DateTime. A value is a count of microseconds plus a UTC flag: UTC values count from the epoch,
 * while local ones count the wall reading as if it were UTC. The fields are therefore split out
 * without a zone, and an offset is looked up only when converting between the two kinds. The zone
 * and the time source are shared by the process behind one mutex, and a thread can set its own
 * zone over the shared one.
 */
#include "models/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace tallyvo {

namespace {

// Rounds down where C++ division rounds towards zero, so moments before 1970 land in the right
// day: floorDiv(-1, 10) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil. Years are counted from 1 March, which puts the leap day at the
// end, and grouped in eras of 400 years, each 146097 days long. Day 0 becomes 719468, era 4, day
// 135080 of the era, year 369 of the era and day 306 of the year, which gives 1970-01-01.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    // The shift by 146096 makes the division round down for negative days, so doe stays within 0
    // to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so the calendar year is one
    // higher.
    return {y + (m <= 2 ? 1 : 0), m, d};
}

struct Split {
    Civil date;
    int hour, minute, second, micro;
};

// Because days is rounded down, rest is never negative: -1 microsecond gives 1969-12-31
// 23:59:59.999999, not negative fields.
Split split(std::int64_t micros) {
    const std::int64_t days = floorDiv(micros, DateTime::kMicrosPerDay);
    std::int64_t rest = micros - days * DateTime::kMicrosPerDay;
    Split s{civilFromDays(days), 0, 0, 0, 0};
    s.hour = static_cast<int>(rest / (3600 * DateTime::kMicrosPerSecond));
    rest %= 3600 * DateTime::kMicrosPerSecond;
    s.minute = static_cast<int>(rest / (60 * DateTime::kMicrosPerSecond));
    rest %= 60 * DateTime::kMicrosPerSecond;
    s.second = static_cast<int>(rest / DateTime::kMicrosPerSecond);
    s.micro = static_cast<int>(rest % DateTime::kMicrosPerSecond);
    return s;
}

bool inRange(std::int64_t micros) {
    return micros >= -DateTime::kMaxMicros && micros <= DateTime::kMaxMicros;
}

// ---- Strict parser -------------------------------------------------------------
// text  := date ( [T ] time zone? )?
// date  := [+-]? D{4,6} '-'? DD '-'? DD
// time  := DD ( ':'? DD ( ':'? DD ( [.,] D+ )? )? )?
// zone  := ' '? [zZ] | ' '? [+-] DD ( ':'? DD )?
struct Parsed {
    // Parts the text leaves out stay at zero, so a date alone means midnight.
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    bool hasZone = false;
    int zoneSign = 1, zoneHour = 0, zoneMinute = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes `out` only on success, so a part that does not match keeps its default.
bool twoDigits(std::string_view s, std::size_t p, int& out) {
    if (p + 2 > s.size() || !isDigit(s[p]) || !isDigit(s[p + 1])) return false;
    out = (s[p] - '0') * 10 + (s[p + 1] - '0');
    return true;
}

// Matches time and zone from p to the end of the text.
bool matchTimeAndZone(std::string_view s, std::size_t p, Parsed& out) {
    // The hour is the one part that must be there once a separator was read.
    if (!twoDigits(s, p, out.hour)) return false;
    p += 2;
    // Moves p only when the whole part matches. A colon without two digits after it stays unread
    // and makes the match fail further down.
    auto tryPart = [&](int& field) {
        std::size_t q = p;
        if (q < s.size() && s[q] == ':') ++q;
        if (!twoDigits(s, q, field)) return false;
        p = q + 2;
        return true;
    };
    if (tryPart(out.minute)) {
        if (tryPart(out.second)) {
            // A separator needs at least one digit after it; "10:00:00." is refused.
            if (p < s.size() && (s[p] == '.' || s[p] == ',') && p + 1 < s.size() && isDigit(s[p + 1])) {
                ++p;
                int digits = 0;
                int micro = 0;
                while (p < s.size() && isDigit(s[p])) {
                    // Digits past the sixth are read but cut off, not rounded: ".1234567" gives
                    // 123456.
                    if (digits < 6) {
                        micro = micro * 10 + (s[p] - '0');
                        ++digits;
                    }
                    ++p;
                }
                // Pads short fractions to microseconds, so ".5" becomes 500000.
                while (digits < 6) {
                    micro *= 10;
                    ++digits;
                }
                out.micro = micro;
            }
        }
    }
    // No zone given: hasZone stays false and the text is read as local time.
    if (p == s.size()) return true;
    std::size_t q = p;
    // One space may stand before the zone, but a space at the very end leads to the final refusal.
    if (s[q] == ' ') ++q;
    if (q < s.size() && (s[q] == 'Z' || s[q] == 'z')) {
        out.hasZone = true;
        // Nothing may follow the Z.
        return q + 1 == s.size();
    }
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) {
        out.hasZone = true;
        out.zoneSign = s[q] == '-' ? -1 : 1;
        ++q;
        if (!twoDigits(s, q, out.zoneHour)) return false;
        q += 2;
        // The minutes of an offset are optional: "+05", "+0545" and "+05:45" all match.
        if (q == s.size()) return true;
        if (s[q] == ':') ++q;
        if (!twoDigits(s, q, out.zoneMinute)) return false;
        return q + 2 == s.size();
    }
    return false;
}

// Only a T or one space may part the date from the time; a date on its own is complete.
bool matchRest(std::string_view s, std::size_t p, Parsed& out) {
    if (p == s.size()) return true;
    if (s[p] != 'T' && s[p] != ' ') return false;
    return matchTimeAndZone(s, p + 1, out);
}

// Tries the splits a backtracking matcher would try, in the same order.
bool matchText(std::string_view s, Parsed& out) {
    std::size_t start = 0;
    int sign = 1;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0] == '-' ? -1 : 1;
        start = 1;
    }
    // Longer years are tried first. For "20240115", six digits leave only "15" for the month and
    // nothing for the day, five leave a single digit for the day, and four give 2024-01-15.
    for (std::size_t len = 6; len >= 4; --len) {
        if (start + len > s.size()) continue;
        bool digits = true;
        std::int64_t year = 0;
        for (std::size_t i = start; i < start + len; ++i) {
            if (!isDigit(s[i])) {
                digits = false;
                break;
            }
            year = year * 10 + (s[i] - '0');
        }
        if (!digits) continue;
        const std::size_t afterYear = start + len;
        // The two hyphens are tried separately, so "2024-0115" matches as well.
        for (int h1 = 1; h1 >= 0; --h1) {
            std::size_t q = afterYear;
            if (h1) {
                if (q >= s.size() || s[q] != '-') continue;
                ++q;
            }
            int month = 0;
            if (!twoDigits(s, q, month)) continue;
            q += 2;
            for (int h2 = 1; h2 >= 0; --h2) {
                std::size_t r = q;
                if (h2) {
                    if (r >= s.size() || s[r] != '-') continue;
                    ++r;
                }
                int day = 0;
                if (!twoDigits(s, r, day)) continue;
                // Starts fresh for each split, so fields filled by a failed attempt cannot leak
                // into the result.
                Parsed candidate;
                candidate.year = sign * year;
                candidate.month = month;
                candidate.day = day;
                if (matchRest(s, r + 2, candidate)) {
                    out = candidate;
                    return true;
                }
            }
        }
    }
    return false;
}

// Guards nowProvider() and zoneSlot(), and callers of those two must hold it. All three are
// function statics, so they are ready even when used during static initialisation.
std::mutex& seamMutex() {
    static std::mutex m;
    return m;
}
std::function<DateTime()>& nowProvider() {
    static std::function<DateTime()> f;
    return f;
}
std::shared_ptr<const LocalZone>& zoneSlot() {
    static std::shared_ptr<const LocalZone> z = std::make_shared<SystemZone>();
    return z;
}

}  // namespace

std::int64_t LocalZone::offsetForLocal(std::int64_t localMicros) const {
    // First takes the local time for UTC to get a rough offset, then looks again at the moment
    // that offset gives. Away from a transition both agree.
    const std::int64_t first = offsetAtUtc(localMicros);
    const std::int64_t second = offsetAtUtc(localMicros - first * DateTime::kMicrosPerSecond);
    if (second == first) return first;
    // Around a transition: prefer the offset that maps back onto the same wall time.
    const std::int64_t third = offsetAtUtc(localMicros - second * DateTime::kMicrosPerSecond);
    // Example: the offset goes from 1 h to 2 h at 01:00 UTC. For 01:30 local, first is 2 h, second
    // and third are 1 h, so 1 h is right. For 02:30, which the clocks skip, second is 1 h but
    // third is 2 h, so first is used.
    return third == second ? second : first;
}

std::int64_t SystemZone::offsetAtUtc(std::int64_t utcMicros) const {
    // Rounded down to whole seconds, so a fraction before 1970 stays in its own second.
    const std::time_t t = static_cast<std::time_t>(floorDiv(utcMicros, DateTime::kMicrosPerSecond));
    std::tm tm{};
    // A time the system cannot convert is treated as having no offset from UTC.
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return tm.tm_gmtoff;
}

// Days from 1970-01-01, negative before it. The date must be valid already, since nothing is
// checked here; 1970-01-01 itself gives 306 as day of the March-based year and 0 as the result.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 * n + 2) / 5 gives the days before the nth month after March: 0, 31, 61 and so on.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero for an impossible month, which also keeps the index into kDays within bounds.
    if (month < 1 || month > 12) return 0;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

bool isValidCivilDate(std::int64_t year, int month, int day) {
    // The month is tested here first, and the day limit follows leap years: 29 February passes for
    // 2000 but not for 1900.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Refuses fields out of range instead of carrying them over, so a minute of 60 gives no value.
std::optional<DateTime> DateTime::fromFields(int year, int month, int day, int hour, int minute,
                                             int second, int millisecond, int microsecond,
                                             bool utc) {
    if (!isValidCivilDate(year, month, day)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999 || microsecond < 0 || microsecond > 999)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Checked before the multiplication below, which could otherwise overflow for distant years.
    if (days < -kMaxDays || days > kMaxDays) return std::nullopt;
    const std::int64_t micros = days * kMicrosPerDay +
                                ((hour * 60LL + minute) * 60 + second) * kMicrosPerSecond +
                                millisecond * 1000LL + microsecond;
    if (!inRange(micros)) return std::nullopt;
    return fromWallMicros(micros, utc);
}

// For fields known to be valid: throws where fromFields returns nothing.
DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
    auto v = fromFields(year, month, day, hour, minute, second, millisecond, microsecond, false);
    if (!v) throw std::invalid_argument("invalid date-time fields");
    return *v;
}

DateTime DateTime::utcOf(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
    auto v = fromFields(year, month, day, hour, minute, second, millisecond, microsecond, true);
    if (!v) throw std::invalid_argument("invalid date-time fields");
    return *v;
}

std::optional<DateTime> DateTime::fromEpochMicros(std::int64_t epochMicros, bool utc) {
    if (!inRange(epochMicros)) return std::nullopt;
    if (utc) return fromWallMicros(epochMicros, true);
    // The offset is known directly from the UTC moment, so the search in offsetForLocal is not
    // needed in this direction.
    const std::int64_t offset = clock::zone()->offsetAtUtc(epochMicros);
    return fromWallMicros(epochMicros + offset * kMicrosPerSecond, false);
}

std::optional<DateTime> DateTime::fromEpochMillis(std::int64_t epochMillis, bool utc) {
    // The limit is tested in milliseconds because multiplying first could overflow.
    if (epochMillis < -kMaxMicros / 1000 || epochMillis > kMaxMicros / 1000) return std::nullopt;
    return fromEpochMicros(epochMillis * 1000, utc);
}

std::int64_t DateTime::toEpochMicros() const {
    if (utc_) return micros_;
    // Uses the zone in force at the time of the call, so the same local value gives another moment
    // once the zone is changed.
    return micros_ - clock::zone()->offsetForLocal(micros_) * kMicrosPerSecond;
}

// Rounds down, so -1 microsecond is millisecond -1.
std::int64_t DateTime::toEpochMillis() const { return floorDiv(toEpochMicros(), 1000); }

DateTime DateTime::toLocal() const {
    if (!utc_) return *this;
    return fromWallMicros(micros_ + clock::zone()->offsetAtUtc(micros_) * kMicrosPerSecond, false);
}

DateTime DateTime::toUtc() const {
    if (utc_) return *this;
    return fromWallMicros(toEpochMicros(), true);
}

// Each getter splits the whole value again; the fields are those of the value's own kind, wall
// time for a local one.
int DateTime::year() const { return static_cast<int>(split(micros_).date.year); }
int DateTime::month() const { return split(micros_).date.month; }
int DateTime::day() const { return split(micros_).date.day; }
int DateTime::hour() const { return split(micros_).hour; }
int DateTime::minute() const { return split(micros_).minute; }
int DateTime::second() const { return split(micros_).second; }
int DateTime::millisecond() const { return split(micros_).micro / 1000; }
int DateTime::microsecond() const { return split(micros_).micro % 1000; }

int DateTime::weekday() const {
    const std::int64_t days = floorDiv(micros_, kMicrosPerDay);
    // 1970-01-01 was a Thursday (4).
    std::int64_t w = (days + 3) % 7;
    // The remainder is negative before 1970. Day -4 gives -1, raised to 6, and so the result 7, a
    // Sunday, with Monday as 1.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

// Midnight by the value's own reading, also before 1970, since the division rounds down.
DateTime DateTime::startOfDay() const {
    return fromWallMicros(floorDiv(micros_, kMicrosPerDay) * kMicrosPerDay, utc_);
}

// Moves the wall reading by whole days, so a local value keeps its time of day even across a
// change of offset.
DateTime DateTime::addDays(std::int64_t days) const {
    return fromWallMicros(micros_ + days * kMicrosPerDay, utc_);
}

DateTime DateTime::addMicros(std::int64_t micros) const { return fromWallMicros(micros_ + micros, utc_); }

std::string DateTime::toIso() const {
    const Split s = split(micros_);
    char year[32];
    const std::int64_t y = s.date.year;
    // Years of up to four digits are padded to four; longer ones get a sign and six digits, as in
    // +012345, which parse() reads back.
    if (y >= 0 && y <= 9999)
        std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(y));
    else if (y < 0 && y >= -9999)
        std::snprintf(year, sizeof year, "-%04lld", static_cast<long long>(-y));
    else
        std::snprintf(year, sizeof year, "%c%06lld", y < 0 ? '-' : '+',
                      static_cast<long long>(y < 0 ? -y : y));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d", year, s.date.month, s.date.day,
                  s.hour, s.minute, s.second, s.micro / 1000);
    std::string out(buf);
    // The last three digits appear only when needed: 1500 microseconds are written as .001500,
    // 1000 as .001.
    if (s.micro % 1000 != 0) {
        char us[8];
        std::snprintf(us, sizeof us, "%03d", s.micro % 1000);
        out += us;
    }
    if (utc_) out += 'Z';
    return out;
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
    Parsed p;
    if (!matchText(text, p)) return std::nullopt;
    if (!isValidCivilDate(p.year, p.month, p.day)) return std::nullopt;
    // The parser yields only 00 to 99, so upper limits are enough. 24:00 and a second of 60 are
    // refused.
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    if (p.hasZone && (p.zoneHour > 23 || p.zoneMinute > 59)) return std::nullopt;
    const std::int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
    // One day of slack on each side, as the offset may still bring the moment into range; the
    // exact test comes after it.
    if (days < -kMaxDays - 1 || days > kMaxDays + 1) return std::nullopt;
    std::int64_t micros = days * kMicrosPerDay +
                          ((p.hour * 60LL + p.minute) * 60 + p.second) * kMicrosPerSecond + p.micro;
    // 10:00 at +05:45 becomes 04:15. A text with a zone ends up as a UTC value and its offset is
    // not kept.
    if (p.hasZone) micros -= p.zoneSign * (p.zoneHour * 60LL + p.zoneMinute) * 60 * kMicrosPerSecond;
    if (!inRange(micros)) return std::nullopt;
    return fromWallMicros(micros, p.hasZone);
}

// Values of the same kind are compared without a zone lookup. A local and a UTC value for the same
// moment are ordered local first, never equal, so the order stays strict.
std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    if (a.utc_ == b.utc_) {
        if (auto c = a.micros_ <=> b.micros_; c != 0) return c;
        return std::strong_ordering::equal;
    }
    if (auto c = a.toEpochMicros() <=> b.toEpochMicros(); c != 0) return c;
    return a.utc_ <=> b.utc_;
}

namespace clock {

DateTime now() {
    std::function<DateTime()> provider;
    {
        // The provider is copied under the lock but called outside it: one that itself uses this
        // clock would otherwise lock the same mutex twice.
        std::lock_guard lock(seamMutex());
        provider = nowProvider();
    }
    if (provider) return provider();
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return *DateTime::fromEpochMicros(since.count(), false);
}

// An empty function brings back the system clock.
void setNowProvider(std::function<DateTime()> provider) {
    std::lock_guard lock(seamMutex());
    nowProvider() = std::move(provider);
}

namespace {
thread_local std::shared_ptr<const LocalZone> threadZone;
}

std::shared_ptr<const LocalZone> zone() {
    // The thread's own zone comes first and needs no lock, as no other thread can reach it.
    if (threadZone) return threadZone;
    std::lock_guard lock(seamMutex());
    return zoneSlot();
}

void setZone(std::shared_ptr<const LocalZone> z) {
    std::lock_guard lock(seamMutex());
    // Null stands for the system's zone, so the slot is never empty. Callers that still hold the
    // old zone keep it alive through their shared pointer.
    zoneSlot() = z ? std::move(z) : std::make_shared<SystemZone>();
}

ScopedNow::ScopedNow(DateTime fixed) {
    setNowProvider([fixed] { return fixed; });
}
// Goes back to the system clock, not to a provider set earlier, so these scopes do not nest.
ScopedNow::~ScopedNow() { setNowProvider({}); }

ScopedZone::ScopedZone(std::shared_ptr<const LocalZone> z) { setZone(std::move(z)); }
// Likewise returns to the system's zone rather than to the one before.
ScopedZone::~ScopedZone() { setZone(nullptr); }

// Unlike the two above, this saves what it replaces, so scopes nest when they end in reverse
// order. A null zone lets the thread use the shared one.
ThreadZone::ThreadZone(std::shared_ptr<const LocalZone> z) : previous_(std::move(threadZone)) {
    threadZone = std::move(z);
}
// Has to run on the thread that made the object, because threadZone is separate for each thread.
ThreadZone::~ThreadZone() { threadZone = std::move(previous_); }

}  // namespace clock

}  // namespace tallyvo

#pragma once
// Date-time with microsecond resolution, marked local or UTC.
//
// A local value holds wall-clock time; a UTC value holds UTC time. Both count
// microseconds since 1970-01-01T00:00 on their own clock, so formatting and
// parsing need no time zone and round-trip exactly. The time zone is only
// consulted when an instant is needed (epoch counts, cloud timestamps, now,
// comparing a local with a UTC value).

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvo {

class LocalZone {
public:
    virtual ~LocalZone() = default;
    // Seconds east of UTC in force at the given UTC instant.
    virtual std::int64_t offsetAtUtc(std::int64_t utcMicros) const = 0;
    // Seconds east of UTC for a local wall-clock time (gaps and folds resolved
    // by the implementation).
    virtual std::int64_t offsetForLocal(std::int64_t localMicros) const;
};

// A zone with one fixed offset (tests; Nepal has no daylight saving).
class FixedZone final : public LocalZone {
public:
    explicit FixedZone(std::int64_t offsetSeconds) : offset_(offsetSeconds) {}
    std::int64_t offsetAtUtc(std::int64_t) const override { return offset_; }
    std::int64_t offsetForLocal(std::int64_t) const override { return offset_; }
private:
    std::int64_t offset_;
};

// The operating system's zone (thread-safe C runtime calls).
class SystemZone final : public LocalZone {
public:
    std::int64_t offsetAtUtc(std::int64_t utcMicros) const override;
};

class DateTime {
public:
    static constexpr std::int64_t kMicrosPerSecond = 1'000'000;
    static constexpr std::int64_t kMicrosPerDay = 86'400LL * kMicrosPerSecond;
    // Representable range: 100,000,000 days either side of 1970-01-01.
    static constexpr std::int64_t kMaxDays = 100'000'000;
    static constexpr std::int64_t kMaxMicros = kMaxDays * kMicrosPerDay;

    constexpr DateTime() = default;

    // Builds from calendar fields; nullopt when a field is out of range.
    static std::optional<DateTime> fromFields(int year, int month, int day, int hour = 0,
                                              int minute = 0, int second = 0,
                                              int millisecond = 0, int microsecond = 0,
                                              bool utc = false);
    // Same, for fields known to be valid (throws std::invalid_argument otherwise).
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utcOf(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);

    // Raw construction from microseconds on the value's own clock.
    static constexpr DateTime fromWallMicros(std::int64_t micros, bool utc) {
        DateTime d;
        d.micros_ = micros;
        d.utc_ = utc;
        return d;
    }

    // An instant (microseconds / milliseconds since the epoch, UTC) shown as
    // local time through the current zone, or held in UTC.
    static std::optional<DateTime> fromEpochMicros(std::int64_t epochMicros, bool utc = false);
    static std::optional<DateTime> fromEpochMillis(std::int64_t epochMillis, bool utc = false);

    std::int64_t wallMicros() const { return micros_; }
    bool isUtc() const { return utc_; }

    // The instant this value names.
    std::int64_t toEpochMicros() const;
    std::int64_t toEpochMillis() const;  // floor

    DateTime toLocal() const;
    DateTime toUtc() const;

    int year() const;
    int month() const;   // 1..12
    int day() const;     // 1..31
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    int weekday() const;  // 1 = Monday .. 7 = Sunday

    // Midnight of the same day, same mark.
    DateTime startOfDay() const;
    DateTime addDays(std::int64_t days) const;
    DateTime addMicros(std::int64_t micros) const;

    // Written form: 2024-03-05T10:00:00.000, microsecond digits only when
    // non-zero, "Z" only for UTC. Years outside 0..9999 carry a sign
    // ("-0001", "+010000") so that the text parses back.
    std::string toIso() const;

    // Strict ISO-8601 calendar parse; nullopt when the text is unparsable.
    static std::optional<DateTime> parse(std::string_view text);

    friend bool operator==(const DateTime&, const DateTime&) = default;
    // Orders by instant, then local before UTC for the same instant.
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b);

private:
    std::int64_t micros_ = 0;
    bool utc_ = false;
};

// Days since 1970-01-01 for a proleptic Gregorian date (no validation).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
bool isValidCivilDate(std::int64_t year, int month, int day);
int daysInMonth(std::int64_t year, int month);

// Process-wide seams for "now" and the local zone. Tests replace them.
namespace clock {
DateTime now();  // local wall time with microseconds
void setNowProvider(std::function<DateTime()> provider);  // empty restores the system clock
std::shared_ptr<const LocalZone> zone();
void setZone(std::shared_ptr<const LocalZone> zone);  // null restores the system zone

// Pins now() and the zone for the lifetime of the guard.
class ScopedNow {
public:
    explicit ScopedNow(DateTime fixed);
    ~ScopedNow();
    ScopedNow(const ScopedNow&) = delete;
    ScopedNow& operator=(const ScopedNow&) = delete;
};
class ScopedZone {
public:
    explicit ScopedZone(std::shared_ptr<const LocalZone> zone);
    ~ScopedZone();
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
};
// Pins the zone for the calling thread alone, ahead of the process's zone,
// for the guard's lifetime (a server running one device's posting in that
// device's zone while other threads serve other devices).
class ThreadZone {
public:
    explicit ThreadZone(std::shared_ptr<const LocalZone> zone);
    ~ThreadZone();
    ThreadZone(const ThreadZone&) = delete;
    ThreadZone& operator=(const ThreadZone&) = delete;

private:
    std::shared_ptr<const LocalZone> previous_;
};
}  // namespace clock

}  // namespace tallyvo

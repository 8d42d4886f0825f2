/*
 * Implements the shared rules for reading typed fields out of stored records, plus the timestamp
 * encoding and the map writers. The field readers start with lookup, which settles the key and
 * treats null as missing, then pass the value to a strict converter that throws RecordReadError on
 * the wrong kind. The readers differ mainly in what they do when nothing is found: throw, use a
 * fallback or return an empty optional. The end of the file instantiates the JSON templates that
 * the header declares extern.
 */
#include "models/record_json.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "models/enums.h"

namespace tallyvo {

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// ---- Timestamps ---------------------------------------------------------------

Timestamp Timestamp::fromDateTime(const DateTime& value) {
    // Division truncates toward zero, but nanos may not be negative, so a negative remainder
    // borrows one second. For -1 microsecond, secs 0 and rest -1 become secs -1 and rest 999999,
    // giving nanos 999,999,000.
    const std::int64_t us = value.toEpochMicros();
    std::int64_t secs = us / DateTime::kMicrosPerSecond;
    std::int64_t rest = us % DateTime::kMicrosPerSecond;
    if (rest < 0) {
        rest += DateTime::kMicrosPerSecond;
        --secs;
    }
    return {secs, static_cast<std::int32_t>(rest * 1000)};
}

std::optional<DateTime> Timestamp::toDateTime() const {
    constexpr std::int64_t kMaxSeconds = DateTime::kMaxMicros / DateTime::kMicrosPerSecond;
    // Checked before multiplying, as a large seconds value would overflow the signed product
    // below.
    if (seconds < -kMaxSeconds || seconds > kMaxSeconds) return std::nullopt;
    // Nanoseconds are cut to microseconds; nanos is never negative, so this floors.
    return DateTime::fromEpochMicros(seconds * DateTime::kMicrosPerSecond + nanos / 1000, false);
}

// Lays out 12 bytes, least significant first: 8 for seconds, then 4 for nanos. Shifts make the
// layout independent of the machine's byte order. Seconds 1 and nanos 256 set bytes[0] and
// bytes[9] to 1 and leave the rest 0. timestampOf must mirror any change here.
Json makeTimestamp(const Timestamp& ts) {
    Json::binary_t::container_type bytes(12);
    // Going through unsigned keeps the bit pattern of times before 1970: -1 second becomes eight
    // 0xFF bytes.
    const auto s = static_cast<std::uint64_t>(ts.seconds);
    const auto n = static_cast<std::uint32_t>(ts.nanos);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(s >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return Json::binary(std::move(bytes), kTimestampSubtype);
}

Json makeTimestamp(const DateTime& value) { return makeTimestamp(Timestamp::fromDateTime(value)); }

bool isTimestamp(const Json& value) {
    if (!value.is_binary()) return false;
    const auto& b = value.get_binary();
    // The exact size matters, because timestampOf indexes all 12 bytes without further checks.
    return b.has_subtype() && b.subtype() == kTimestampSubtype && b.size() == 12;
}

std::optional<Timestamp> timestampOf(const Json& value) {
    if (!isTimestamp(value)) return std::nullopt;
    const auto& b = value.get_binary();
    std::uint64_t s = 0;
    std::uint32_t n = 0;
    // Each byte is widened before the shift; a plain int could not hold shifts of up to 56 bits.
    for (int i = 0; i < 8; ++i) s |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(b[8 + i]) << (8 * i);
    return Timestamp{static_cast<std::int64_t>(s), static_cast<std::int32_t>(n)};
}

// ---- Errors -------------------------------------------------------------------------

RecordReadError::RecordReadError(std::string key, const std::string& reason)
    : std::runtime_error("cannot read \"" + key + "\": " + reason), key_(std::move(key)) {}

namespace read {

namespace {

// The present, non-null value and the key it was found under.
struct Found {
    // Borrowed from the caller's record, so it is valid only while that record lives and is not
    // changed.
    const Json* value = nullptr;
    std::string key;
};

// The alternative is tried only when the primary is missing or null; a primary of the wrong kind
// is still returned and fails in the converter. Errors name the key that supplied the value, or
// the primary when neither did.
Found lookup(const Json& map, const Key& key) {
    if (!map.is_object()) throw RecordReadError(std::string(key.primary), "record is not a map");
    auto it = map.find(key.primary);
    if (it != map.end() && !it->is_null()) return {&*it, std::string(key.primary)};
    if (!key.alternative.empty()) {
        auto alt = map.find(key.alternative);
        if (alt != map.end() && !alt->is_null()) return {&*alt, std::string(key.alternative)};
    }
    return {nullptr, std::string(key.primary)};
}

// Being noreturn lets the converters end with this call instead of a dummy return value.
[[noreturn]] void fail(const std::string& key, const char* reason) { throw RecordReadError(key, reason); }

std::int64_t asWhole(const Found& f) {
    const Json& v = *f.value;
    // Unsigned comes first because nlohmann's is_number_integer is also true for unsigned values.
    // Reading one above the int64 maximum as signed would turn it negative, so it is refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(f.key, "whole number out of range");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Reached by any floating-point number, even 5.0, as well as by text and flags.
    fail(f.key, "not a whole number");
}

double asReal(const Found& f) {
    const Json& v = *f.value;
    if (v.is_number_float()) return v.get<double>();
    // Tested before the signed case so that values above the int64 maximum keep their size. Whole
    // numbers beyond 2^53 may be rounded to the nearest double.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    fail(f.key, "not a number");
}

// Returns a reference into the record, without a copy; the readers that call it return their own
// string.
const std::string& asText(const Found& f) {
    if (!f.value->is_string()) fail(f.key, "not text");
    return f.value->get_ref<const std::string&>();
}

bool asFlag(const Found& f) {
    if (!f.value->is_boolean()) fail(f.key, "not a flag");
    return f.value->get<bool>();
}

}  // namespace

// The pointer refers into the map and must not outlive it or a change to it.
const Json* find(const Json& map, const Key& key) { return lookup(map, key).value; }

bool isText(const Json& v) { return v.is_string(); }
// Accepts just what asWhole can convert, so a value that passes here will not make that conversion
// throw.
bool isWhole(const Json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}
bool isReal(const Json& v) { return v.is_number(); }
bool isFlag(const Json& v) { return v.is_boolean(); }

// The pattern for each plain kind: this form throws when nothing is found, the fallback form
// substitutes a value, and the opt form returns nullopt. In all three, a value of the wrong kind
// throws.
std::string text(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) fail(f.key, "missing");
    return asText(f);
}
// The fallback does not cover an empty stored string, which is returned as it is.
std::string text(const Json& map, const Key& key, std::string_view fallback) {
    const Found f = lookup(map, key);
    return f.value ? asText(f) : std::string(fallback);
}
std::optional<std::string> optText(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    return asText(f);
}

std::int64_t whole(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) fail(f.key, "missing");
    return asWhole(f);
}
std::int64_t whole(const Json& map, const Key& key, std::int64_t fallback) {
    const Found f = lookup(map, key);
    return f.value ? asWhole(f) : fallback;
}
std::optional<std::int64_t> optWhole(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    return asWhole(f);
}

double real(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) fail(f.key, "missing");
    return asReal(f);
}
// A stored whole number 5 is read as 5.0, while the text "5" throws.
double real(const Json& map, const Key& key, double fallback) {
    const Found f = lookup(map, key);
    return f.value ? asReal(f) : fallback;
}
std::optional<double> optReal(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    return asReal(f);
}

bool flag(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) fail(f.key, "missing");
    return asFlag(f);
}
bool flag(const Json& map, const Key& key, bool fallback) {
    const Found f = lookup(map, key);
    return f.value ? asFlag(f) : fallback;
}
std::optional<bool> optFlag(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    return asFlag(f);
}

DateTime requiredDate(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) fail(f.key, "missing");
    auto d = DateTime::parse(asText(f));
    if (!d) fail(f.key, "unparsable date");
    return *d;
}

// Only absence gives nullopt. Unparsable text throws, so a damaged date is not mistaken for one
// never set.
std::optional<DateTime> optionalDate(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    auto d = DateTime::parse(asText(f));
    if (!d) fail(f.key, "unparsable date");
    return d;
}

// Rests on optionalDate for strictness: bad text has already thrown, so an empty result here can
// only mean missing or null.
DateTime strictDateOrNow(const Json& map, const Key& key) {
    auto d = optionalDate(map, key);
    return d ? *d : clock::now();
}

// Bad text gives the current time, so two reads of the same record can return different dates. A
// value that is not text still throws through asText.
DateTime lenientDate(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return clock::now();
    auto d = DateTime::parse(asText(f));
    return d ? *d : clock::now();
}

std::optional<DateTime> lenientOptionalDate(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return std::nullopt;
    // A failed parse passes on as nullopt, which callers cannot tell from a missing date.
    return DateTime::parse(asText(f));
}

// Accepts date text, whole milliseconds since the epoch, or the binary timestamp. Text that does
// not parse becomes now, but whole numbers out of range throw.
DateTime timestampDate(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return clock::now();
    const Json& v = *f.value;
    if (v.is_string()) {
        auto d = DateTime::parse(v.get_ref<const std::string&>());
        return d ? *d : clock::now();
    }
    if (v.is_number_unsigned() || v.is_number_integer()) {
        constexpr std::int64_t kLimit = DateTime::kMaxMicros / 1000;
        // Must precede the cast below: an unsigned value above the int64 maximum would come out
        // negative and could pass as an early date.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(kLimit))
            fail(f.key, "milliseconds out of range");
        const std::int64_t ms = v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>())
                                                       : v.get<std::int64_t>();
        // Catches what the check above does not, such as a negative count too far back, through an
        // empty result.
        auto d = DateTime::fromEpochMillis(ms, false);
        if (!d) fail(f.key, "milliseconds out of range");
        return *d;
    }
    if (auto ts = timestampOf(v)) {
        if (auto d = ts->toDateTime()) return *d;
    }
    // Also reached by a timestamp outside the DateTime range and by values of other kinds, such as
    // a flag, a fraction or a map.
    return clock::now();
}

namespace {
// Shared by the text and whole-number lists. Required throws on both a missing value and a
// non-list, DefaultEmpty forgives only the missing one, and WhenList forgives both. No rule
// forgives a bad element.
template <class T, class Convert>
std::vector<T> plainList(const Json& map, const Key& key, ListRule rule, Convert convert) {
    const Found f = lookup(map, key);
    std::vector<T> out;
    if (!f.value) {
        if (rule == ListRule::Required) fail(f.key, "missing");
        return out;
    }
    if (!f.value->is_array()) {
        if (rule == ListRule::WhenList) return out;
        fail(f.key, "not a list");
    }
    out.reserve(f.value->size());
    // Elements carry the list's key, so an error names the list and not the position. A null
    // element is not skipped: it reaches the converter and throws.
    for (const auto& element : *f.value) out.push_back(convert(Found{&element, f.key}));
    return out;
}
}  // namespace

std::vector<std::string> textList(const Json& map, const Key& key, ListRule rule) {
    return plainList<std::string>(map, key, rule, [](const Found& e) { return asText(e); });
}

std::vector<std::int64_t> wholeList(const Json& map, const Key& key, ListRule rule) {
    return plainList<std::int64_t>(map, key, rule, [](const Found& e) { return asWhole(e); });
}

// Keeps the stored order. One entry that is not a flag, null included, rejects the whole map, so
// callers never see a partly read one.
FlagMap flagMap(const Json& map, const Key& key, bool missingIsEmpty) {
    const Found f = lookup(map, key);
    FlagMap out;
    if (!f.value) {
        if (!missingIsEmpty) fail(f.key, "missing");
        return out;
    }
    if (!f.value->is_object()) fail(f.key, "not a map");
    for (const auto& [k, v] : f.value->items()) {
        if (!v.is_boolean()) fail(f.key, "map value is not a flag");
        out[k] = v.get<bool>();
    }
    return out;
}

RealMap realMap(const Json& map, const Key& key, bool missingIsEmpty) {
    const Found f = lookup(map, key);
    RealMap out;
    if (!f.value) {
        if (!missingIsEmpty) fail(f.key, "missing");
        return out;
    }
    if (!f.value->is_object()) fail(f.key, "not a map");
    // A stored map's keys are distinct: appended in order, not looked up one by one.
    out.reserve(f.value->size());
    // Values follow asReal, so whole numbers are accepted; an error names the map's key, not the
    // entry's.
    for (const auto& [k, v] : f.value->items()) out.emplace_back(k, asReal(Found{&v, f.key}));
    return out;
}

// Changes only the bytes A to Z and ignores the locale, so multi-byte UTF-8 text such as Nepali
// comes through intact.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "PAID" and "Paid" count as paid. Any other text, including "paid" with a space around it, reads
// as due, but a value that is not text throws.
SalaryStatus salaryStatus(const Json& map, const Key& key) {
    const Found f = lookup(map, key);
    if (!f.value) return SalaryStatus::due;
    return asciiLower(asText(f)) == "paid" ? SalaryStatus::paid : SalaryStatus::due;
}

}  // namespace read

namespace write {
// Each assignment searches the members already written, so the cost grows with the square of the
// map's size.
Json flagMap(const FlagMap& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v;
    return out;
}
Json realMap(const RealMap& m) {
    // The keys are distinct already; looking each up would cost the square of a large map.
    Json out = Json::object();
    // Reaches the vector beneath the ordered map, whose emplace_back appends without searching for
    // the key. This is correct only because RealMap holds no duplicates.
    auto& members = *out.get_ptr<Json::object_t*>();
    members.reserve(m.size());
    for (const auto& [k, v] : m) members.emplace_back(k, static_cast<double>(v));
    return out;
}
// Call it before adding a known number of members. With 20 members, capacity 20 and extra 3, it
// moves them into storage for 23. References and pointers to members, such as those from
// read::find, dangle after such a move.
void makeRoom(Json& map, std::size_t extra) {
    auto* members = map.get_ptr<Json::object_t*>();
    // A value that is not a map gives a null pointer and is left alone, as is a map that already
    // has the room.
    if (members == nullptr || members->capacity() - members->size() >= extra) return;
    Json::object_t moved;
    moved.reserve(members->size() + extra);
    // Names are const and have to be copied; only the values move. Appending through Container
    // skips the duplicate search, as the names come from one map and are distinct.
    for (auto& [name, value] : *members) moved.Container::emplace_back(name, std::move(value));
    *members = std::move(moved);
}
}  // namespace write

}  // namespace tallyvo

// The one compilation of what record_json.h declares extern.
template class nlohmann::basic_json<nlohmann::ordered_map>;
// Each definition from here on pairs with an extern declaration in record_json.h. Change both
// together: a declaration with no definition can leave symbols unresolved at link time.
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class nlohmann::detail::parser<nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<const char*>>;
// Parsing from string iterators uses a different adapter type than parsing from a character
// pointer, so the parser and the lexer are each instantiated twice.
template class nlohmann::detail::parser<nlohmann::ordered_json,
                                        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
template class nlohmann::detail::lexer<nlohmann::ordered_json,
                                       nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

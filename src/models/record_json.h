#pragma once
// Stored record maps and the read rules every record shares.
//
// Never read a field with nlohmann's get<>() or value(): get<int64_t>()
// silently truncates 5.5, get<double>() accepts integers, value() throws on a
// stored null. The helpers below check the value's kind first.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/date_time.h"

namespace tallyvo {

using Json = nlohmann::ordered_json;
}  // namespace tallyvo

// The record type's members and its writer are compiled once, in
// record_json.cpp, not again in every unit that reads or writes a record.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json,
                                               nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json,
                                              nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::lexer<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

namespace tallyvo {
// Insertion-ordered maps held by records ("map text to flag / real").
using FlagMap = nlohmann::ordered_map<std::string, bool>;
using RealMap = nlohmann::ordered_map<std::string, double>;

// Dump that never throws: invalid UTF-8 is replaced, not rejected.
std::string dumpJson(const Json& value, int indent = -1);

// ---- The cloud database's timestamp value ----------------------------------
// Carried as a binary value with a reserved subtype; JSON text never parses
// into a binary value, so it cannot be confused with text.
inline constexpr std::uint8_t kTimestampSubtype = 0x54;

struct Timestamp {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::int32_t nanos = 0;    // 0..999,999,999

    static Timestamp fromDateTime(const DateTime& value);  // its instant
    std::optional<DateTime> toDateTime() const;            // local time; nullopt out of range
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

Json makeTimestamp(const Timestamp& ts);
Json makeTimestamp(const DateTime& value);
bool isTimestamp(const Json& value);
std::optional<Timestamp> timestampOf(const Json& value);

// ---- Read errors ------------------------------------------------------------
class RecordReadError : public std::runtime_error {
public:
    RecordReadError(std::string key, const std::string& reason);
    const std::string& key() const { return key_; }
private:
    std::string key_;
};

// A field's key, with an optional alternative read only when the first is
// missing or null ("else key K").
struct Key {
    Key(const char* k) : primary(k) {}  // NOLINT(implicit)
    Key(std::string_view k) : primary(k) {}  // NOLINT(implicit)
    Key(std::string_view k, std::string_view alt) : primary(k), alternative(alt) {}
    std::string_view primary;
    std::string_view alternative;
};

namespace read {

// The value under the key (or its alternative); null when missing or null.
// Fails when `map` is not a map.
const Json* find(const Json& map, const Key& key);

// Field-kind checks; a real field accepts any number.
bool isText(const Json& v);
bool isWhole(const Json& v);  // signed integer, or unsigned within int64
bool isReal(const Json& v);
bool isFlag(const Json& v);

// required / default V / optional, for each plain kind.
std::string text(const Json& map, const Key& key);
std::string text(const Json& map, const Key& key, std::string_view fallback);
std::optional<std::string> optText(const Json& map, const Key& key);

std::int64_t whole(const Json& map, const Key& key);
std::int64_t whole(const Json& map, const Key& key, std::int64_t fallback);
std::optional<std::int64_t> optWhole(const Json& map, const Key& key);

double real(const Json& map, const Key& key);
double real(const Json& map, const Key& key, double fallback);
std::optional<double> optReal(const Json& map, const Key& key);

bool flag(const Json& map, const Key& key);
bool flag(const Json& map, const Key& key, bool fallback);
std::optional<bool> optFlag(const Json& map, const Key& key);

// The four date rules and the timestamp date.
DateTime requiredDate(const Json& map, const Key& key);
std::optional<DateTime> optionalDate(const Json& map, const Key& key);
DateTime lenientDate(const Json& map, const Key& key);
std::optional<DateTime> lenientOptionalDate(const Json& map, const Key& key);
DateTime timestampDate(const Json& map, const Key& key);
// Strict parse of present text; missing or null gives now.
DateTime strictDateOrNow(const Json& map, const Key& key);

// Lists of texts / whole numbers.
enum class ListRule { Required, DefaultEmpty, WhenList };
std::vector<std::string> textList(const Json& map, const Key& key, ListRule rule);
std::vector<std::int64_t> wholeList(const Json& map, const Key& key, ListRule rule);

// Maps. `missingIsEmpty` says whether a missing map reads as empty or fails.
FlagMap flagMap(const Json& map, const Key& key, bool missingIsEmpty);
RealMap realMap(const Json& map, const Key& key, bool missingIsEmpty);

// List of records read by R::fromJson(const Json&).
template <class R>
std::vector<R> records(const Json& map, const Key& key, ListRule rule) {
    const Json* v = find(map, key);
    std::vector<R> out;
    if (v == nullptr) {
        if (rule == ListRule::Required) throw RecordReadError(std::string(key.primary), "missing");
        return out;
    }
    if (!v->is_array()) {
        if (rule == ListRule::WhenList) return out;
        throw RecordReadError(std::string(key.primary), "not a list");
    }
    out.reserve(v->size());
    for (const auto& element : *v) {
        if (!element.is_object())
            throw RecordReadError(std::string(key.primary), "list element is not a map");
        out.push_back(R::fromJson(element));
    }
    return out;
}

}  // namespace read

// ---- Writing ------------------------------------------------------------------
namespace write {
inline Json date(const DateTime& v) { return v.toIso(); }
inline Json date(const std::optional<DateTime>& v) { return v ? Json(v->toIso()) : Json(nullptr); }
// A real is always written as a real, also without a fraction.
inline Json real(double v) { return Json(static_cast<double>(v)); }
template <class T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
inline Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
template <class R>
Json records(const std::vector<R>& list) {
    Json out = Json::array();
    for (const auto& r : list) out.push_back(r.toJson());
    return out;
}
Json flagMap(const FlagMap& m);
Json realMap(const RealMap& m);
// Room in a map for `extra` more members. Its members are (const name,
// value) pairs, which a growing map copies whole, values and all; here each
// value is moved.
void makeRoom(Json& map, std::size_t extra);
}  // namespace write

}  // namespace tallyvo

/*
 * Keeps named boxes of JSON values, each box in an append-only file of checksummed frames. Opening
 * locks the box, scans its frames into an ordered map that points at the raw bytes, and cuts off a
 * damaged tail after copying the file; values are decoded on first read. Writing appends a frame,
 * and a deletion is a frame without a value. Replaced frames count as stale, and enough of them
 * start a compaction that copies the live ones into a new file. One mutex per box guards its map
 * and files; the store has another for its set of open boxes.
 */
#include "platform/files/box_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <QDebug>
#include <QStandardPaths>

namespace tallyvo {

namespace {

// encodeFrame writes text keys only. Whole-number keys are still read, and they survive compaction
// because it copies frames byte for byte.
constexpr std::uint8_t kKeyInt = 0;
constexpr std::uint8_t kKeyText = 1;
// A key's length is stored in a single byte, so 255 is the most it can say.
constexpr std::size_t kMaxTextKeyBytes = 255;
constexpr std::size_t kFirstBufferBytes = 4096;
constexpr std::size_t kCompactionBufferBytes = 64000;
// Both limits must be passed before a box is compacted. With 100 live records the minimum decides,
// and the 61st stale frame starts it; with 1000 live records the ratio decides, and it takes 151.
constexpr std::size_t kCompactStaleMin = 60;
constexpr double kCompactStaleRatio = 0.15;
// Guards the decoder's recursion against hostile nesting.
constexpr int kMaxDepth = 512;

// These numbers are the file format, so changing one makes existing boxes unreadable. The byte,
// whole, real and flag lists are only decoded here: encodeList writes either kTextList or kList.
enum Tag : std::uint8_t {
    kNull = 0,
    kWhole = 1,
    kReal = 2,
    kFlag = 3,
    kText = 4,
    kByteList = 5,
    kWholeList = 6,
    kRealList = 7,
    kFlagList = 8,
    kTextList = 9,
    kList = 10,
    kMap = 11,
};

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// ---- little-endian primitives ---------------------------------------------
void putU32(std::string& out, std::uint32_t v) {
    // Shifting fixes the byte order whatever the machine's own is: 0x01020304 is stored as 04 03
    // 02 01.
    char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                 static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
    out.append(b, 4);
}
// Overwrites four bytes that are already in the buffer; encodeFrame reserves them first and fills
// in the length once it is known.
void setU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void putF64(std::string& out, double d) {
    // memcpy takes the bit pattern without breaking the aliasing rules, so getF64 gives back
    // exactly the same number, not a rounded text form.
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}
std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
double getF64(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint32_t checkedU32(std::size_t n, const char* what) {
    // Lengths and counts take four bytes on disk. A larger one is refused, because the cast below
    // would silently drop its upper bits.
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw BoxError(std::string("Cannot store ") + what + ": too large");
    return static_cast<std::uint32_t>(n);
}

void putText(std::string& out, const std::string& text) {
    // Checked when writing because the reader refuses invalid UTF-8: one such text in the file
    // would make the whole box fail to open.
    if (!isValidUtf8(text)) throw BoxError("Cannot store text that is not valid UTF-8");
    putU32(out, checkedU32(text.size(), "text"));
    out.append(text);
}

const char* kindName(const Json& v) {
    // Tested before the JSON type, so that a timestamp is named as such in the error and not by
    // the type that carries it.
    if (isTimestamp(v)) return "timestamp";
    switch (v.type()) {
        case Json::value_t::binary: return "binary";
        case Json::value_t::discarded: return "discarded";
        default: return v.type_name();
    }
}

void encodeList(std::string& out, const Json& list, bool declaredTexts,
                const boxcodec::TextListKeys* textLists);

// Whole numbers are stored as binary64, exact only up to 2^53: a larger one
// would read back as a different figure, so it is refused instead.
constexpr std::int64_t kMaxExactWhole = std::int64_t{1} << 53;

[[noreturn]] void refuseWhole(const std::string& n) {
    throw BoxError("Cannot store whole number " + n + " exactly (beyond 2^53)");
}

// Appends one tag byte and then the value's bytes. textLists may be null; it is handed down
// unchanged, so a declared key counts at every depth of nesting.
void encodeTagged(std::string& out, const Json& v, const boxcodec::TextListKeys* textLists) {
    switch (v.type()) {
        case Json::value_t::null:
            out.push_back(static_cast<char>(kNull));
            return;
        case Json::value_t::boolean:
            out.push_back(static_cast<char>(kFlag));
            out.push_back(v.get<bool>() ? 1 : 0);
            return;
        case Json::value_t::number_integer: {
            const auto n = v.get<std::int64_t>();
            // 9007199254740992 (2^53) is accepted. 9007199254740993 is refused, since as a double
            // it would round to its neighbour.
            if (n > kMaxExactWhole || n < -kMaxExactWhole) refuseWhole(std::to_string(n));
            out.push_back(static_cast<char>(kWhole));
            putF64(out, static_cast<double>(n));
            return;
        }
        // The JSON library keeps parsed non-negative numbers as unsigned, and reading a huge one
        // as signed would turn it negative and defeat the range check.
        case Json::value_t::number_unsigned: {
            const auto n = v.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(kMaxExactWhole)) refuseWhole(std::to_string(n));
            out.push_back(static_cast<char>(kWhole));
            putF64(out, static_cast<double>(n));
            return;
        }
        case Json::value_t::number_float:
            out.push_back(static_cast<char>(kReal));
            putF64(out, v.get<double>());
            return;
        case Json::value_t::string:
            out.push_back(static_cast<char>(kText));
            putText(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::array:
            encodeList(out, v, false, textLists);
            return;
        case Json::value_t::object:
            out.push_back(static_cast<char>(kMap));
            // An entry count comes first, then for each entry a tagged text key followed by its
            // tagged value. An empty map is therefore the tag and four zero bytes.
            putU32(out, checkedU32(v.size(), "map"));
            for (auto it = v.begin(); it != v.end(); ++it) {
                out.push_back(static_cast<char>(kText));
                putText(out, it.key());
                // The key is known only here, so arrays go straight to encodeList with the answer
                // whether that key is declared. A list at the top or inside another list has no
                // key and is passed as undeclared.
                if (it->is_array()) {
                    const bool declared = textLists && textLists->find(it.key()) != textLists->end();
                    encodeList(out, *it, declared, textLists);
                } else {
                    encodeTagged(out, *it, textLists);
                }
            }
            return;
        default:
            throw BoxError(std::string("Cannot store a value of kind ") + kindName(v));
    }
}

void encodeList(std::string& out, const Json& list, bool declaredTexts,
                const boxcodec::TextListKeys* textLists) {
    // Examples: ["a","b"] is written as kTextList, ["a",1] and ["a",null] as kList, and [] as
    // kTextList only under a declared key.
    bool anyNull = false;
    bool allText = true;
    for (const auto& e : list) {
        anyNull = anyNull || e.is_null();
        allText = allText && e.is_string();
    }
    // Lists carry no element type here: a list of texts is recognised by its
    // elements, or by its key when it is empty.
    const bool texts = !anyNull && (list.empty() ? declaredTexts : allText);
    if (texts) {
        out.push_back(static_cast<char>(kTextList));
        putU32(out, checkedU32(list.size(), "list"));
        for (const auto& e : list) putText(out, e.get_ref<const std::string&>());
        return;
    }
    out.push_back(static_cast<char>(kList));
    putU32(out, checkedU32(list.size(), "list"));
    for (const auto& e : list) encodeTagged(out, e, textLists);
}

// ---- decoding ---------------------------------------------------------------
struct Reader {
    // A cursor over bytes it does not own, from pos up to but not including end. Its read methods
    // check the remaining length first and throw BoxError instead of running past the end.
    const std::uint8_t* pos;
    const std::uint8_t* end;
    // Whole numbers read back saturated because they lay outside 64 bits.
    std::size_t saturated = 0;

    void need(std::size_t n) const {
        // Compares n with the bytes left rather than forming pos + n, which for a large n would
        // point outside the buffer.
        if (static_cast<std::size_t>(end - pos) < n) throw BoxError("Value runs past its frame");
    }
    std::uint8_t byte() {
        need(1);
        return *pos++;
    }
    std::uint32_t u32() {
        need(4);
        auto v = getU32(pos);
        pos += 4;
        return v;
    }
    double f64() {
        need(8);
        auto v = getF64(pos);
        pos += 8;
        return v;
    }
    std::string text(std::uint32_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(pos), n);
        pos += n;
        if (!isValidUtf8(s)) throw BoxError("Stored text is not valid UTF-8");
        return s;
    }
    void skip(std::size_t n) {
        need(n);
        pos += n;
    }
    // Makes the same checks as text() but builds no string.
    void skipText(std::uint32_t n) {
        need(n);
        if (!isValidUtf8({reinterpret_cast<const char*>(pos), n}))
            throw BoxError("Stored text is not valid UTF-8");
        pos += n;
    }
};

// 2^63 as a double; the range a whole number can take.
constexpr double kWholeLimit = 9223372036854775808.0;

// A stored whole number outside 64 bits saturates rather than failing the
// opening: one bad figure must not put every record of its box out of reach.
std::int64_t truncatedWhole(double d, Reader& r) {
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(d)) {
        ++r.saturated;
        return 0;
    }
    // 2^63 itself does not fit in 64 signed bits, so this test includes the limit; -2^63 does fit,
    // so the lower one leaves it out.
    if (d >= kWholeLimit) {
        ++r.saturated;
        return std::numeric_limits<std::int64_t>::max();
    }
    if (d < -kWholeLimit) {
        ++r.saturated;
        return std::numeric_limits<std::int64_t>::min();
    }
    // The cast cuts towards zero: 2.9 reads as 2 and -2.9 as -2.
    return static_cast<std::int64_t>(d);
}

// Takes the total of a whole opening or decoded value, so a box with thousands of bad figures
// gives one log line.
void logSaturated(std::size_t count, const std::string& where) {
    if (count == 0) return;
    qWarning().noquote() << count << "stored whole number(s) out of range read as the nearest limit"
                         << QString::fromStdString(where);
}

// The text form of a map key that is not text.
std::string keyText(const Json& k) {
    // A whole-number key 3 gives "3" and a real key 3.0 gives "3.0", so the two stay separate
    // entries in a decoded map.
    if (k.is_string()) return k.get<std::string>();
    if (k.is_null()) return "null";
    if (k.is_boolean()) return k.get<bool>() ? "true" : "false";
    if (k.is_number_integer()) return std::to_string(k.get<std::int64_t>());
    if (k.is_number_float()) {
        const double d = k.get<double>();
        // Below 1e21 a number has at most 21 digits, so with a sign, ".0" and the closing zero
        // byte it fits the 40 bytes. 2.5 is not whole and falls through to dumpJson.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.1f", d);
            return buf;
        }
    }
    return dumpJson(k);
}

Json decodeTagged(Reader& r, int depth) {
    // The outermost value has depth 0, so depth 512 still passes and 513 throws. checkTagged uses
    // the same limit, which is why a value accepted at opening can be decoded later.
    if (depth > kMaxDepth) throw BoxError("Stored value is nested too deeply");
    const std::uint8_t tag = r.byte();
    switch (tag) {
        case kNull: return Json(nullptr);
        case kWhole: return Json(truncatedWhole(r.f64(), r));
        case kReal: return Json(r.f64());
        case kFlag: return Json(r.byte() != 0);
        case kText: {
            const auto n = r.u32();
            return Json(r.text(n));
        }
        case kByteList: {
            const auto n = r.u32();
            // The claimed count is held against the bytes left before the loop, so a huge count in
            // a short frame fails at once.
            r.need(n);
            Json out = Json::array();
            for (std::uint32_t i = 0; i < n; ++i) out.push_back(static_cast<std::int64_t>(r.byte()));
            return out;
        }
        case kWholeList:
        case kRealList: {
            const auto n = r.u32();
            // The cast comes before the multiplication: in 32 bits, a count of 536870912 times 8
            // would wrap to 0 and pass the check.
            r.need(static_cast<std::size_t>(n) * 8);
            Json out = Json::array();
            for (std::uint32_t i = 0; i < n; ++i) {
                const double d = r.f64();
                if (tag == kWholeList) out.push_back(truncatedWhole(d, r));
                else out.push_back(d);
            }
            return out;
        }
        case kFlagList: {
            const auto n = r.u32();
            r.need(n);
            Json out = Json::array();
            for (std::uint32_t i = 0; i < n; ++i) out.push_back(r.byte() != 0);
            return out;
        }
        case kTextList: {
            const auto n = r.u32();
            // Each text takes at least its four length bytes, which gives a lower bound before the
            // texts themselves are read.
            r.need(static_cast<std::size_t>(n) * 4);
            Json out = Json::array();
            for (std::uint32_t i = 0; i < n; ++i) {
                const auto len = r.u32();
                out.push_back(r.text(len));
            }
            return out;
        }
        case kList: {
            const auto n = r.u32();
            r.need(n);  // every element takes at least its tag byte
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            // The check above bounds this reservation: n is no larger than the number of bytes
            // left in the frame.
            items.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) items.push_back(decodeTagged(r, depth + 1));
            return out;
        }
        case kMap: {
            const auto n = r.u32();
            // A key and a value take at least one tag byte each, hence two bytes per entry.
            r.need(static_cast<std::size_t>(n) * 2);
            Json out = Json::object();
            auto& entries = out.get_ref<Json::object_t&>();
            entries.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                std::string key;
                // A text key, the kind encodeTagged writes, is read without building a Json for
                // it. A key of another kind is decoded as a value and turned into text.
                if (r.pos < r.end && *r.pos == kText) {
                    ++r.pos;
                    key = r.text(r.u32());
                } else {
                    key = keyText(decodeTagged(r, depth + 1));
                }
                Json v = decodeTagged(r, depth + 1);
                // A later entry of the same key replaces the earlier value in place.
                auto found = std::find_if(entries.begin(), entries.end(),
                                          [&](const auto& e) { return e.first == key; });
                if (found != entries.end()) found->second = std::move(v);
                else entries.emplace_back(std::move(key), std::move(v));
            }
            return out;
        }
        default:
            throw BoxError("Cannot read a value with tag " + std::to_string(tag));
    }
}

// Declared ahead because the two functions call each other: checkItem settles plain scalars inline
// and hands the rest to checkTagged, which uses checkItem for the elements of lists and maps.
[[gnu::always_inline]] inline void checkItem(Reader& r, int depth);

// Skips one tagged value, checking what decodeTagged checks (tags, bounds,
// UTF-8, depth) without building it: opening a box checks every value but
// builds none. Whole numbers that would saturate are counted the same way.
void checkTagged(Reader& r, int depth) {
    if (depth > kMaxDepth) throw BoxError("Stored value is nested too deeply");
    const std::uint8_t tag = r.byte();
    switch (tag) {
        case kNull: return;
        case kWhole:
            // The result is dropped; the call is made for its count of numbers out of range.
            truncatedWhole(r.f64(), r);
            return;
        case kReal: r.skip(8); return;
        case kFlag: r.skip(1); return;
        case kText: r.skipText(r.u32()); return;
        case kByteList:
        // Both lists hold one byte per element and accept every byte value, so there is nothing to
        // look at inside.
        case kFlagList: r.skip(r.u32()); return;
        case kWholeList:
        case kRealList: {
            const auto n = r.u32();
            r.need(static_cast<std::size_t>(n) * 8);
            // Reals need no check beyond their length. Whole numbers have to be walked one by one
            // so that those out of range are counted.
            if (tag == kRealList) {
                r.pos += static_cast<std::size_t>(n) * 8;
                return;
            }
            for (std::uint32_t i = 0; i < n; ++i) truncatedWhole(r.f64(), r);
            return;
        }
        case kTextList: {
            const auto n = r.u32();
            r.need(static_cast<std::size_t>(n) * 4);
            for (std::uint32_t i = 0; i < n; ++i) r.skipText(r.u32());
            return;
        }
        case kList: {
            const auto n = r.u32();
            r.need(n);
            for (std::uint32_t i = 0; i < n; ++i) checkItem(r, depth + 1);
            return;
        }
        case kMap: {
            const auto n = r.u32();
            r.need(static_cast<std::size_t>(n) * 2);
            for (std::uint32_t i = 0; i < n; ++i) {
                // Once for the key and once for the value; the key may be of a kind other than
                // text, as in decodeTagged.
                checkItem(r, depth + 1);
                checkItem(r, depth + 1);
            }
            return;
        }
        default:
            throw BoxError("Cannot read a value with tag " + std::to_string(tag));
    }
}

// Whether n bytes are all ASCII; reads overlap rather than loop over the
// short texts that most keys and values are.
[[gnu::always_inline]] inline bool plainAscii(const std::uint8_t* p, std::size_t n) {
    // An ASCII byte has its top bit clear, so the words are or-ed together and the top bits tested
    // once. For 11 bytes the loop reads bytes 0 to 7 and the last read covers 3 to 10.
    if (n >= 8) {
        std::uint64_t seen = 0, word;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            seen |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        return ((seen | word) & 0x8080808080808080ull) == 0;
    }
    if (n >= 4) {
        // Two reads cover 4 to 7 bytes: for 6 bytes they take 0 to 3 and 2 to 5.
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return ((a | b) & 0x80808080u) == 0;
    }
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < n; ++i) seen |= p[i];
    return (seen & 0x80) == 0;
}

// The scalars that make up most of a record, checked without a call; any
// other value, and any that fails here, goes through checkTagged, which
// reads it again from its tag and fails as decoding would.
[[gnu::always_inline]] inline void checkItem(Reader& r, int depth) {
    // With no bytes left, or nested too deeply, the value goes to checkTagged, which throws the
    // matching error.
    if (r.pos < r.end && depth <= kMaxDepth) {
        const auto left = static_cast<std::size_t>(r.end - r.pos);
        switch (*r.pos) {
            case kNull:
                ++r.pos;
                return;
            case kReal:
                // Nine bytes are the tag and a binary64. pos moves only when a check succeeds, so
                // after a break checkTagged starts again at the tag.
                if (left < 9) break;
                r.pos += 9;
                return;
            case kWhole: {
                // One that would saturate is counted on the slow path.
                if (left < 9) break;
                const double d = getF64(r.pos + 1);
                // Written so that NaN fails it as well. Exactly -2^63 also takes the slow path,
                // where it is accepted and not counted.
                if (!(d > -kWholeLimit && d < kWholeLimit)) break;
                r.pos += 9;
                return;
            }
            case kFlag:
                if (left < 2) break;
                r.pos += 2;
                return;
            case kText: {
                if (left < 5) break;
                const std::uint32_t n = getU32(r.pos + 1);
                // left is at least 5 here, so the subtraction cannot wrap. Text with other than
                // ASCII bytes leaves for the full UTF-8 check.
                if (left - 5 < n || !plainAscii(r.pos + 5, n)) break;
                r.pos += 5 + static_cast<std::size_t>(n);
                return;
            }
            default:
                break;
        }
    }
    checkTagged(r, depth);
}

// ---- files --------------------------------------------------------------------
bool writeAll(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    // pwrite may store less than asked or be interrupted by a signal, so the loop carries on from
    // where it stopped. On false, errno holds the reason, which callers put in their message.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Reads up to `size` bytes; returns the count read (short only at end of file).
ssize_t readAll(int fd, char* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Makes a rename or a new file in `folder` durable.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: a folder that cannot be opened or flushed is not reported to the caller.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string stampNow() {
    // Local time to the second, so two calls may give the same text; recoverLocked adds a counter
    // when the name is taken. localtime_r fills the caller's struct instead of one shared between
    // threads.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Position in UTF-16 order of the code point a lead byte starts: code points
// U+E000..U+FFFF (lead 0xEE/0xEF) sort after supplementary ones (lead 0xF0+),
// whose surrogates come first in UTF-16.
int leadRank(std::uint8_t b) {
    // The lower rank sorts first. -1 means that plain byte order is already right for this byte.
    if (b >= 0xF0) return 0;
    if (b >= 0xEE) return 1;
    return -1;
}

}  // namespace

// ---- public helpers -------------------------------------------------------------
std::uint32_t boxCrc32(const void* data, std::size_t size) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib takes the length as uInt, usually 32 bits wide, so large data is fed in pieces of
        // up to 2^30 bytes. Passing the running value on gives the same checksum as one call.
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Most stored text is ASCII: step over it eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A word holding a non-ASCII byte ends the fast loop. The code below then takes one
            // character, after which the fast loop is tried again.
            if ((word & 0x8080808080808080ull) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const std::uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // 0xC0 and 0xC1 could start only overlong forms, and leads above 0xF4 only code points
        // beyond U+10FFFF. Those, and a continuation byte without a lead, end in the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The character needs extra + 1 bytes counting its lead, so one cut off at the end of the
        // text is invalid.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For E2 82 AC, cp starts as 0x02, becomes 0x82
            // and ends as 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, values above U+10FFFF and surrogate halves. E0 80 80, for
        // example, yields 0, which is below the 0x800 that three bytes must reach.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// Gives the order the two texts would have as UTF-16 without converting them. Both must be valid
// UTF-8; the first differing byte decides, and if there is none the shorter text comes first.
bool utf16Less(std::string_view a, std::string_view b) {
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<std::uint8_t>(a[i]);
        const auto y = static_cast<std::uint8_t>(b[i]);
        if (x == y) continue;
        const int rx = leadRank(x);
        const int ry = leadRank(y);
        // U+FFFD starts with EF and U+1F600 with F0, so bytes alone would put U+FFFD first. In
        // UTF-16 the other begins with D83D and comes first, which ranks 1 and 0 reproduce.
        if (rx >= 0 && ry >= 0 && rx != ry) return rx < ry;
        return x < y;
    }
    return a.size() < b.size();
}

bool BoxKeyLess::operator()(const BoxKey& a, const BoxKey& b) const {
    // Whole-number keys sort before text keys. Changing this order changes what keys() and items()
    // return, and the shortcut for ascending keys in open().
    if (a.isInt != b.isInt) return a.isInt;
    if (a.isInt) return a.intKey < b.intKey;
    return utf16Less(a.text, b.text);
}

namespace boxcodec {

// Writes the bare tagged value, without the length, key and checksum that encodeFrame puts around
// it.
void encodeValue(std::string& out, const Json& value, const TextListKeys* textLists) {
    encodeTagged(out, value, textLists);
}

// Appends one frame: length, key kind, key length, key, value and checksum. A null value leaves
// the value out, which marks a deletion. Bytes already in `out` are kept, and a failed encoding
// cuts `out` back to its former size.
void encodeFrame(std::string& out, const std::string& key, const Json* value,
                 const TextListKeys* textLists) {
    if (key.size() > kMaxTextKeyBytes) throw BoxError("Box key is longer than 255 bytes: " + key);
    if (!isValidUtf8(key)) throw BoxError("Box key is not valid UTF-8");
    const std::size_t start = out.size();
    putU32(out, 0);  // length, filled in below
    out.push_back(static_cast<char>(kKeyText));
    out.push_back(static_cast<char>(key.size()));
    out.append(key);
    if (value != nullptr) {
        try {
            encodeTagged(out, *value, textLists);
        } catch (...) {
            out.resize(start);
            throw;
        }
    }
    // The added 4 is the checksum still to come. A deletion of "ab" has 4 + 1 + 1 + 2 = 8 bytes so
    // far, so its stored length is 12.
    const std::size_t length = out.size() - start + 4;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        out.resize(start);
        throw BoxError("Cannot store a value this large");
    }
    setU32(out, start, static_cast<std::uint32_t>(length));
    // The checksum covers the length field too, so it can be worked out only after the length has
    // been filled in.
    putU32(out, boxCrc32(out.data() + start, out.size() - start));
}

Json decodeValue(const std::uint8_t*& pos, const std::uint8_t* end) {
    Reader r{pos, end};
    Json v = decodeTagged(r, 0);
    logSaturated(r.saturated, "in a decoded value");
    // The caller's position moves only on success; after an exception it still points at the start
    // of the value.
    pos = r.pos;
    return v;
}

}  // namespace boxcodec

// ---- Box ----------------------------------------------------------------------------
Box::Box(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {
    // The name goes into the paths as given. BoxStore::open passes one that boxFileName has
    // lower-cased and checked.
    const std::string base = folder_ + "/" + name_;
    dataPath_ = base + std::string(kBoxDataExtension);
    compactionPath_ = base + std::string(kBoxCompactionExtension);
    lockPath_ = base + std::string(kBoxLockExtension);
}

Box::~Box() { closeFiles(); }

// Can be called again without harm, since closed descriptors are set to -1: a failed opening calls
// it, and then the destructor. The data file is closed before the lock, so another process cannot
// get in while it is still open here.
void Box::closeFiles() {
    if (dataFd_ >= 0) ::close(dataFd_);
    dataFd_ = -1;
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
}

void Box::open() {
    std::lock_guard lock(mutex_);
    try {
        // The lock comes first, so that a second process never touches the
        // files of a box that another one holds open.
        lockFd_ = ::open(lockPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (lockFd_ < 0) throw BoxError(errnoText("Cannot open lock file", lockPath_));
        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The system drops
        // the lock when the descriptor closes, even if the process dies.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                throw BoxLockedError("Box " + name_ + " is in use by another process");
            throw BoxError(errnoText("Cannot lock", lockPath_));
        }

        // Beside a data file, a compaction file is the leftover of an unfinished run and may be
        // incomplete, so it is deleted. Without a data file it is the only copy there is and takes
        // its place.
        if (exists(dataPath_)) {
            if (exists(compactionPath_)) ::unlink(compactionPath_.c_str());
        } else if (exists(compactionPath_)) {
            qInfo().noquote() << "Restoring compacted file.";
            if (::rename(compactionPath_.c_str(), dataPath_.c_str()) != 0)
                throw BoxError(errnoText("Cannot restore", compactionPath_));
            syncFolder(folder_);
        }
        // Asked before the next call, which creates the file. A new file's name is durable only
        // once its folder is flushed.
        const bool created = !exists(dataPath_);
        dataFd_ = ::open(dataPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (dataFd_ < 0) throw BoxError(errnoText("Cannot open", dataPath_));
        if (created) syncFolder(folder_);

        struct stat st;
        if (::fstat(dataFd_, &st) != 0) throw BoxError(errnoText("Cannot read", dataPath_));
        // Values stay in these bytes until first read; no copy is made.
        auto bytes = std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(st.st_size));
        const ssize_t got =
            readAll(dataFd_, reinterpret_cast<char*>(bytes.get()), static_cast<std::size_t>(st.st_size), 0);
        if (got < 0) throw BoxError(errnoText("Cannot read", dataPath_));

        const std::uint8_t* base = bytes.get();
        const std::size_t n = static_cast<std::size_t>(got);
        std::size_t off = 0;
        bool damaged = false;
        std::size_t saturated = 0;
        // Each pass takes one frame, and off moves on only when that frame has been accepted.
        // After the loop it marks the end of the last good frame, which is where recovery cuts and
        // new frames go.
        while (off < n) {
            const std::size_t rem = n - off;
            if (rem < 4) {
                damaged = true;
                break;
            }
            const std::uint32_t length = getU32(base + off);
            // The order of the tests matters: the checksum can be looked up only once the length
            // is known to lie within the file. Eight is the least that holds a length and a
            // checksum.
            if (length < 8 || length > rem ||
                getU32(base + off + length - 4) != boxCrc32(base + off, length - 4)) {
                damaged = true;
                break;
            }
            // The reader spans what lies between the length and the checksum.
            Reader r{base + off + 4, base + off + length - 4};
            BoxKey key;
            const std::uint8_t kind = r.byte();
            if (kind == kKeyText) {
                key.text = r.text(r.byte());
            } else if (kind == kKeyInt) {
                key.isInt = true;
                key.intKey = r.u32();
            } else {
                // The checksum was right, so this is not treated as damage: the opening fails and
                // the file stays uncut.
                throw BoxError("Unknown key kind " + std::to_string(kind) + " in box " + name_);
            }
            // Keys mostly arrive in order: try the end before searching.
            auto it = entries_.end();
            // If the last key sorts before this one, the key must be new and belong at the end, so
            // `it` stays end() without a search.
            if (!entries_.empty() && !BoxKeyLess{}(std::prev(it)->first, key)) it = entries_.find(key);
            // No bytes after the key mean a deletion. One that removes an entry adds one stale
            // frame; for an absent key nothing is counted.
            if (r.pos == r.end) {
                if (it != entries_.end()) {
                    entries_.erase(it);
                    ++stale_;
                }
            } else {
                // Checked now, so that a bad value fails the opening as it
                // always did; built only when first read.
                const std::uint8_t* value = r.pos;
                checkItem(r, 0);
                if (r.pos != r.end) throw BoxError("Frame holds bytes after its value in box " + name_);
                // The raw pointer and size cover the value alone, for decoding later. length and
                // off describe the whole frame, which compaction copies as it is.
                const Entry entry{nullptr, value, static_cast<std::uint32_t>(r.end - value), length, off};
                if (it != entries_.end()) {
                    ++stale_;
                    it->second = entry;
                } else {
                    entries_.emplace_hint(it, std::move(key), entry);
                }
            }
            saturated += r.saturated;
            off += length;
        }
        logSaturated(saturated, "in box " + name_);
        writeOffset_ = off;
        if (damaged) recoverLocked(base, n, off);
        // No value has been built yet, so each entry counts as undecoded. The file's bytes are
        // kept only if there is an entry pointing into them.
        undecoded_ = entries_.size();
        if (undecoded_ > 0) raw_ = std::move(bytes);
    } catch (...) {
        // A failed opening leaves the box empty, closed and unlocked, whatever step it had
        // reached.
        entries_.clear();
        raw_.reset();
        undecoded_ = 0;
        stale_ = 0;
        writeOffset_ = 0;
        closeFiles();
        throw;
    }
}

void Box::recoverLocked(const std::uint8_t* bytes, std::size_t size, std::uint64_t badOffset) {
    // Frames after a damaged one may still hold unsynchronised records: keep
    // the whole file aside before cutting it.
    std::string copyPath = dataPath_ + ".corrupt-" + stampNow();
    int fd = -1;
    // O_EXCL refuses a name that exists, so an earlier copy is not overwritten: a second one in
    // the same second gets "-1", then "-2". An error other than a taken name ends the search at
    // once.
    for (int i = 0; i < 1000; ++i) {
        const std::string candidate = i == 0 ? copyPath : copyPath + "-" + std::to_string(i);
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            copyPath = candidate;
            break;
        }
    }
    if (fd < 0) throw BoxError(errnoText("Cannot keep a copy of damaged box at", copyPath));
    // The copy must be on disk before the data file is cut below; otherwise a crash in between
    // could lose the frames behind the damage.
    const bool ok = writeAll(fd, reinterpret_cast<const char*>(bytes), size, 0) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(copyPath.c_str());
        throw BoxError(errnoText("Cannot keep a copy of damaged box at", copyPath));
    }
    syncFolder(folder_);
    qWarning().noquote() << "Box" << QString::fromStdString(name_) << "is damaged at offset"
                         << badOffset << "; copy kept as" << QString::fromStdString(copyPath);

    qInfo().noquote() << "Recovering corrupted box.";
    if (::ftruncate(dataFd_, static_cast<off_t>(badOffset)) != 0 || ::fsync(dataFd_) != 0)
        throw BoxError(errnoText("Cannot truncate", dataPath_));
    writeOffset_ = badOffset;
}

std::map<BoxKey, Box::Entry, BoxKeyLess>::const_iterator Box::findText(std::string_view key) const {
    return entries_.find(BoxKey::ofText(std::string(key)));
}

std::optional<Json> Box::get(std::string_view key) const {
    std::unique_lock lock(mutex_);
    auto it = findText(key);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.value) return *it->second.value;
    // decodeInto gives up the lock while it decodes, after which `it` may no longer be valid. The
    // result is therefore taken from items, not from the map.
    std::vector<Item> items{Item{it->first, nullptr}};
    decodeInto(items, {Undecoded{0, it->second.raw, it->second.rawSize}}, lock);
    return *items[0].second;
}

bool Box::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return findText(key) != entries_.end();
}

std::size_t Box::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::vector<Json> Box::values() const {
    // items() takes the mutex itself, and it is not recursive, so it must not be held here.
    const auto all = items();
    std::vector<Json> out;
    out.reserve(all.size());
    for (const auto& [k, v] : all) out.push_back(*v);
    return out;
}

std::vector<BoxKey> Box::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<BoxKey> out;
    out.reserve(entries_.size());
    for (const auto& [k, e] : entries_) out.push_back(k);
    return out;
}

// Returns a snapshot in key order. The values are shared and constant: a later put() gives the map
// a new object and leaves the one the caller holds unchanged.
std::vector<std::pair<BoxKey, std::shared_ptr<const Json>>> Box::items() const {
    std::unique_lock lock(mutex_);
    std::vector<Item> out;
    std::vector<Undecoded> pending;
    out.reserve(entries_.size());
    for (const auto& [k, e] : entries_) {
        // The slot is the index the entry is about to take in `out`, where decodeInto will fill in
        // the missing value.
        if (!e.value) pending.push_back(Undecoded{out.size(), e.raw, e.rawSize});
        out.emplace_back(k, e.value);
    }
    decodeInto(out, pending, lock);
    return out;
}

void Box::decodeInto(std::vector<Item>& items, const std::vector<Undecoded>& pending,
                     std::unique_lock<std::mutex>& lock) const {
    // Entered with the lock held and, on normal return, left with it held, but it is released in
    // between: callers must not use iterators from before the call.
    if (pending.empty()) return;
    // Holding the bytes keeps them valid while the lock is released.
    const auto bytes = raw_;
    lock.unlock();
    for (const auto& u : pending) {
        // Checked at opening; saturated numbers were reported then.
        Reader r{u.raw, u.raw + u.rawSize};
        items[u.slot].second = std::make_shared<const Json>(decodeTagged(r, 0));
    }
    lock.lock();
    for (const auto& u : pending) {
        auto it = entries_.find(items[u.slot].first);
        // Rewritten, or decoded by another reader, meanwhile.
        if (it == entries_.end() || it->second.raw != u.raw) continue;
        // From here on other readers share this object. A null raw pointer marks the entry as
        // decoded, so undecoded_ has to drop along with it.
        it->second.value = items[u.slot].second;
        it->second.raw = nullptr;
        --undecoded_;
    }
    releaseRawIfDoneLocked();
}

void Box::releaseRawIfDoneLocked() const {
    // Drops only the box's own hold on the bytes. A reader decoding without the lock has its own
    // and keeps them alive until it is done.
    if (undecoded_ == 0) raw_.reset();
}

std::size_t Box::undecodedCount() const {
    std::lock_guard lock(mutex_);
    return undecoded_;
}

std::size_t Box::staleFrames() const {
    std::lock_guard lock(mutex_);
    return stale_;
}

// Takes effect for frames written afterwards; an empty list already in the file keeps the tag it
// was stored with.
void Box::setTextListKeys(boxcodec::TextListKeys keys) {
    std::lock_guard lock(mutex_);
    textLists_ = std::move(keys);
}

void Box::put(const std::string& key, const Json& value, BoxFlush flush) {
    std::lock_guard lock(mutex_);
    if (dataFd_ < 0) throw BoxError("Box " + name_ + " is not open");

    std::string buffer;
    buffer.reserve(kFirstBufferBytes);
    // Encoding comes before the first change, so a value or key that cannot be stored throws with
    // map and file untouched.
    boxcodec::encodeFrame(buffer, key, &value, &textLists_);
    const auto length = static_cast<std::uint32_t>(buffer.size());

    // Apply in memory first, remembering what to put back.
    auto stored = std::make_shared<const Json>(value);
    BoxKey k = BoxKey::ofText(key);
    // writeOffset_ is where the append will place this frame, so it has to be noted before the
    // append moves it on.
    const Entry fresh{stored, nullptr, 0, length, writeOffset_};
    auto it = entries_.find(k);
    std::optional<Entry> previous;
    if (it != entries_.end()) {
        previous = it->second;
        // The replaced value was never built, and from now on nobody will need to build it.
        if (previous->raw != nullptr) --undecoded_;
        it->second = fresh;
        ++stale_;
    } else {
        it = entries_.emplace(k, fresh).first;
    }

    try {
        appendFrameLocked(buffer, flush);
    } catch (const BoxError&) {
        // Takes back the entry and both counters. The raw bytes are released only after a
        // successful append, so a restored raw pointer is still valid.
        if (previous) {
            if (previous->raw != nullptr) ++undecoded_;
            it->second = std::move(*previous);
            --stale_;
        } else {
            entries_.erase(it);
        }
        throw;
    }
    releaseRawIfDoneLocked();
    maybeCompactLocked();
}

void Box::remove(const std::string& key, BoxFlush flush) {
    std::lock_guard lock(mutex_);
    if (dataFd_ < 0) throw BoxError("Box " + name_ + " is not open");
    const auto it = entries_.find(BoxKey::ofText(key));
    if (it == entries_.end()) return;
    std::string buffer;
    boxcodec::encodeFrame(buffer, key, nullptr, &textLists_);
    // Here the file is written before the map changes, so a failed write throws with the record
    // still in place and nothing to undo.
    appendFrameLocked(buffer, flush);
    if (it->second.raw != nullptr) --undecoded_;
    entries_.erase(it);
    ++stale_;  // as opening counts a deletion
    releaseRawIfDoneLocked();
    maybeCompactLocked();
}

void Box::appendFrameLocked(const std::string& frame, BoxFlush flush) {
    // With BoxFlush::No the frame may still sit in the system's cache on return, until flush() or
    // a later flushed write. Otherwise it counts as written only once fdatasync succeeds.
    const bool written = writeAll(dataFd_, frame.data(), frame.size(), writeOffset_) &&
                         (flush == BoxFlush::No || ::fdatasync(dataFd_) == 0);
    if (!written) {
        // Built before ftruncate, which could overwrite errno.
        const std::string error = errnoText("Cannot write", dataPath_);
        // Cut off whatever part of the frame reached the file.
        if (::ftruncate(dataFd_, static_cast<off_t>(writeOffset_)) != 0) {
            qWarning().noquote() << "Cannot cut back" << QString::fromStdString(dataPath_);
        }
        throw BoxError(error);
    }
    // Moves on only after success, so the next frame after a failed one is written at the same
    // place.
    writeOffset_ += frame.size();
}

void Box::flush() {
    std::lock_guard lock(mutex_);
    if (dataFd_ < 0) throw BoxError("Box " + name_ + " is not open");
    // Makes the records put or removed with BoxFlush::No durable.
    if (::fdatasync(dataFd_) != 0) throw BoxError(errnoText("Cannot flush", dataPath_));
}

void Box::maybeCompactLocked() {
    if (stale_ <= kCompactStaleMin) return;
    // Without live entries there is no ratio to work out, so the minimum above decides alone.
    if (!entries_.empty() &&
        static_cast<double>(stale_) / static_cast<double>(entries_.size()) <= kCompactStaleRatio)
        return;
    // The record that triggered this is stored and on disk; a failed
    // compaction only leaves the file longer and is tried again later.
    try {
        compactLocked();
    } catch (const BoxError& e) {
        qWarning().noquote() << "Box" << QString::fromStdString(name_)
                             << "compaction failed:" << e.what();
    }
}

void Box::compact() {
    std::lock_guard lock(mutex_);
    if (dataFd_ < 0) throw BoxError("Box " + name_ + " is not open");
    compactLocked();
}

void Box::compactLocked() {
    if (compacting_) return;
    compacting_ = true;
    // Clears the flag on every way out, exceptions included; left set, it would stop all later
    // compactions of this box.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{compacting_};

    std::vector<Entry*> live;
    live.reserve(entries_.size());
    for (auto& [k, e] : entries_) live.push_back(&e);
    // Sorting by offset reads the old file from front to back and keeps the order of writing. The
    // pointers stay valid because map nodes do not move and the caller holds the lock.
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

    const int out = ::open(compactionPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw BoxError(errnoText("Cannot create", compactionPath_));
    // For failures while the new file is still open: it removes that file, and the old one stays
    // in use. The message is built before close() and unlink() can change errno.
    auto fail = [&](const std::string& message) {
        ::close(out);
        ::unlink(compactionPath_.c_str());
        throw BoxError(message);
    };

    std::string buffer;
    // The size is tested after a frame has been added, so the buffer runs over the limit by part
    // of a frame. 4096 bytes of room cover the short ones, and a longer one makes it grow.
    buffer.reserve(kCompactionBufferBytes + 4096);
    std::uint64_t written = 0;
    for (const Entry* e : live) {
        const std::size_t at = buffer.size();
        buffer.resize(at + e->length);
        const ssize_t got = readAll(dataFd_, buffer.data() + at, e->length, e->offset);
        if (got < 0) fail(errnoText("Cannot read", dataPath_));
        if (static_cast<std::size_t>(got) < e->length) fail("Could not compact box: Unexpected EOF.");
        // Never carry a frame that changed on disk into the new file.
        const auto* f = reinterpret_cast<const std::uint8_t*>(buffer.data() + at);
        if (getU32(f) != e->length || getU32(f + e->length - 4) != boxCrc32(f, e->length - 4))
            fail("Could not compact box: damaged frame at offset " + std::to_string(e->offset));
        if (buffer.size() >= kCompactionBufferBytes) {
            if (!writeAll(out, buffer.data(), buffer.size(), written))
                fail(errnoText("Cannot write", compactionPath_));
            written += buffer.size();
            buffer.clear();
        }
    }
    if (!buffer.empty()) {
        if (!writeAll(out, buffer.data(), buffer.size(), written))
            fail(errnoText("Cannot write", compactionPath_));
        written += buffer.size();
    }
    // The new file must be whole on disk before it replaces the old one.
    if (::fsync(out) != 0) fail(errnoText("Cannot flush", compactionPath_));
    ::close(out);

    // The rename swaps the files in one step, so the data path leads either to the whole old file
    // or to the whole new one.
    if (::rename(compactionPath_.c_str(), dataPath_.c_str()) != 0) {
        const std::string error = errnoText("Cannot replace", dataPath_);
        ::unlink(compactionPath_.c_str());
        throw BoxError(error);
    }
    syncFolder(folder_);
    // dataFd_ still refers to the replaced file, so the new one has to be opened by its name. The
    // lock sits on a file of its own and is held throughout.
    const int fresh = ::open(dataPath_.c_str(), O_RDWR | O_CLOEXEC);
    ::close(dataFd_);
    dataFd_ = fresh;
    if (fresh < 0) throw BoxError(errnoText("Cannot reopen", dataPath_));

    std::uint64_t offset = 0;
    for (Entry* e : live) {
        // The frames were copied in this same order without gaps, so the offsets are running sums:
        // lengths 20, 30 and 15 give 0, 20 and 50, and the next write goes to 65.
        e->offset = offset;
        offset += e->length;
    }
    writeOffset_ = offset;
    stale_ = 0;
}

// ---- BoxStore ---------------------------------------------------------------------
BoxStore::BoxStore(std::string folder) : folder_(folder.empty() ? documentsFolder() : std::move(folder)) {
    // The path methods add their own '/', so one closing separator is dropped; a folder that is
    // just "/" stays.
    if (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\')) folder_.pop_back();
}

BoxStore::~BoxStore() = default;

std::string BoxStore::documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

namespace {
std::string boxFileName(std::string_view name) {
    std::string lower(name);
    // Makes names blind to case: "Sales" and "sales" are the same box. tolower needs the unsigned
    // cast, since a negative char is outside its range.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Box names become file names: keep them to plain characters.
    const bool plain = !lower.empty() && std::all_of(lower.begin(), lower.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    // '/' and '.' are among the characters refused, so a name cannot lead out of the store's
    // folder.
    if (!plain) throw BoxError("Invalid box name: " + std::string(name));
    return lower;
}
}  // namespace

std::string BoxStore::dataPath(std::string_view name) const {
    return folder_ + "/" + boxFileName(name) + std::string(kBoxDataExtension);
}
std::string BoxStore::compactionPath(std::string_view name) const {
    return folder_ + "/" + boxFileName(name) + std::string(kBoxCompactionExtension);
}
std::string BoxStore::lockPath(std::string_view name) const {
    return folder_ + "/" + boxFileName(name) + std::string(kBoxLockExtension);
}

Box& BoxStore::open(std::string_view name) {
    const std::string fileName = boxFileName(name);
    // Held for the whole opening, so a second opener of the same box waits
    // and then finds it open.
    std::lock_guard lock(mutex_);
    if (auto it = boxes_.find(fileName); it != boxes_.end()) return *it->second;
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder_, ec);
    if (ec) throw BoxError("Cannot create folder " + folder_ + ": " + ec.message());
    std::unique_ptr<Box> box(new Box(fileName, folder_));
    // If this throws, the box is freed and not entered in boxes_, so a later call starts afresh.
    box->open();
    // The map holds a pointer to the box, so the returned reference stays valid when further boxes
    // are opened.
    return *boxes_.emplace(fileName, std::move(box)).first->second;
}

Box& BoxStore::box(std::string_view name) {
    // Only lower-cased, not checked: open() refuses invalid names, so such a name cannot be in the
    // map and is reported as not found.
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex_);
    auto it = boxes_.find(lower);
    if (it == boxes_.end()) throw BoxNotFoundError("Box not found: " + std::string(name));
    return *it->second;
}

bool BoxStore::isOpen(std::string_view name) const {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex_);
    return boxes_.find(lower) != boxes_.end();
}

}  // namespace tallyvo

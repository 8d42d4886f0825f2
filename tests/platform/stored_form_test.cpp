#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"
#include "platform/database/stored_form.h"

namespace tallyvo {
namespace {

Json libraryRead(const std::vector<std::uint8_t>& bytes) {
    return Json::from_cbor(bytes.begin(), bytes.end(), true, true, Json::cbor_tag_handler_t::store);
}

// Equal and of the same kind all through, keys in the same order: Json's ==
// takes 1u for 1 and 1.0, and never finds NaN equal to itself. Reals match
// bit for bit, or (anyNaN) as any NaN for any NaN, since the library writes
// every NaN alike.
::testing::AssertionResult sameValue(const Json& a, const Json& b, bool anyNaN = false,
                                     const std::string& at = "$") {
    const auto differ = [&] { return ::testing::AssertionFailure() << at << ": "; };
    if (a.type() != b.type())
        return differ() << a.type_name() << " against " << b.type_name() << " (" << a.dump() << " / " << b.dump()
                        << ")";
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return differ() << a.size() << " members against " << b.size();
            for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
                if (i.key() != j.key()) return differ() << "key " << i.key() << " against " << j.key();
                if (auto r = sameValue(*i, *j, anyNaN, at + "." + i.key()); !r) return r;
            }
            return ::testing::AssertionSuccess();
        }
        case Json::value_t::array:
            if (a.size() != b.size()) return differ() << a.size() << " items against " << b.size();
            for (std::size_t k = 0; k < a.size(); ++k)
                if (auto r = sameValue(a[k], b[k], anyNaN, at + "[" + std::to_string(k) + "]"); !r) return r;
            return ::testing::AssertionSuccess();
        case Json::value_t::number_float: {
            const double x = a.get<double>();
            const double y = b.get<double>();
            if (anyNaN && std::isnan(x) && std::isnan(y)) return ::testing::AssertionSuccess();
            if (std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(y))
                return differ() << x << " against " << y;
            return ::testing::AssertionSuccess();
        }
        default:
            if (a != b) return differ() << a.dump() << " against " << b.dump();
            return ::testing::AssertionSuccess();
    }
}

// The bytes (their first 64) for a failure's trace.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = std::to_string(bytes.size()) + " bytes: ";
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 64); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
        out += ' ';
    }
    return out;
}

// fromCbor reads what the library reads, or fails as it fails: the same
// exception type and message.
void expectAsLibrary(const std::vector<std::uint8_t>& bytes) {
    SCOPED_TRACE(hex(bytes));
    const std::uint8_t* first = bytes.data();
    const std::uint8_t* last = bytes.data() + bytes.size();
    Json expected;
    try {
        expected = libraryRead(bytes);
    } catch (const Json::exception& libraryError) {
        try {
            docdb::fromCbor(first, last);
            ADD_FAILURE() << "read bytes the library refuses: " << libraryError.what();
        } catch (const Json::exception& e) {
            // The library's own builder refuses a count past what memory
            // could hold before reading on; fromCbor reads on and fails where
            // the bytes end.
            if (libraryError.id == 408) return;
            EXPECT_EQ(typeid(e), typeid(libraryError));
            EXPECT_EQ(e.id, libraryError.id);
            EXPECT_STREQ(e.what(), libraryError.what());
        }
        return;
    }
    EXPECT_TRUE(sameValue(docdb::fromCbor(first, last), expected));
}

// Hand-made CBOR, for what Json::to_cbor never writes.
void putHead(std::vector<std::uint8_t>& out, int major, std::uint64_t arg) {
    const auto m = static_cast<std::uint8_t>(major << 5);
    if (arg < 24) {
        out.push_back(static_cast<std::uint8_t>(m | arg));
        return;
    }
    const int width = arg <= 0xFF ? 1 : arg <= 0xFFFF ? 2 : arg <= 0xFFFFFFFF ? 4 : 8;
    out.push_back(static_cast<std::uint8_t>(m | (24 + std::countr_zero(static_cast<unsigned>(width)))));
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(arg >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putHead(out, 3, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Random values over the edges of each kind's encodings.
class Values {
public:
    explicit Values(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t below(std::uint64_t n) { return rng_() % n; }

    Json scalar() {
        static const std::vector<Json> edges = {
            0u, 23u, 24u, 255u, 256u, 65535u, 65536u, 4294967295u, 4294967296ull,
            std::uint64_t{std::numeric_limits<std::int64_t>::max()},
            std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1,
            std::numeric_limits<std::uint64_t>::max(),
            -1, -24, -25, -256, -257, -65536, -65537, std::int64_t{-4294967296}, std::int64_t{-4294967297},
            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 1,
            0.0, -0.0, 0.5, -2.5, 1.1, 1e300, -1e-300, 3.4028234663852886e38, 1.401298464324817e-45,
            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            true, false, nullptr,
            "", "a", std::string(23, 'x'), std::string(24, 'y'), std::string(255, 'z'), std::string(256, 'w'),
            "नेपाल", "ü€😀", std::string("nul\0inside", 11),
            Json::binary({}), Json::binary({1, 2, 3}), Json::binary({0xFF}, 0), Json::binary({4, 5}, 255),
            Json::binary({}, 0x54), Json::binary({6}, 256), Json::binary({7}, 65536), Json::binary({8}, 1ull << 40),
        };
        switch (below(6)) {
            case 0: return static_cast<std::uint64_t>(rng_() >> below(64));
            case 1: return -static_cast<std::int64_t>(rng_() >> (1 + below(63))) - 1;
            case 2:  // written as float32
                return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng_())));
            case 3: return std::bit_cast<double>(rng_());  // mostly float64
            case 4: return key();
            default: return edges[below(edges.size())];
        }
    }

    std::string key() {
        static const std::vector<std::string> keys = {
            "", "a", "id", "qty", "price", "productId", "customerId", "customerName", "नाम",
            "k" + std::string(30, 'x'), "k" + std::string(30, 'y'), "x" + std::string(30, 'x')};
        return below(3) == 0 ? "key" + std::to_string(below(1000)) : keys[below(keys.size())];
    }

    // Maps and lists nested a few levels, some past 32 members.
    Json value(int depth) {
        const auto r = below(10);
        if (depth < 4 && r < 2) {
            Json list = Json::array();
            for (auto n = width(); n > 0; --n) list.push_back(value(depth + 1));
            return list;
        }
        if (depth < 4 && r < 4) {
            Json map = Json::object();
            for (auto n = width(); n > 0; --n) map[key()] = value(depth + 1);
            return map;
        }
        return scalar();
    }

    // A value as bytes whose maps may repeat keys, which no Json can hold:
    // keys come from a pool smaller than the map.
    void rawValue(std::vector<std::uint8_t>& out, int depth) {
        const auto r = below(10);
        if (depth < 3 && r < 3) {
            const auto n = width();
            putHead(out, 4, n);
            for (auto i = n; i > 0; --i) rawValue(out, depth + 1);
        } else if (depth < 3 && r < 6) {
            const auto n = width();
            const auto pool = 1 + below(n + 1);
            putHead(out, 5, n);
            for (auto i = n; i > 0; --i) {
                putText(out, "k" + std::to_string(below(pool)));
                rawValue(out, depth + 1);
            }
        } else {
            const auto bytes = Json::to_cbor(scalar());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }

private:
    std::uint64_t width() {
        static const std::uint64_t wide[] = {23, 24, 31, 32, 33, 40, 70};
        return below(6) == 0 ? wide[below(std::size(wide))] : below(6);
    }

    std::mt19937_64 rng_;
};

// encodeDocument writes byte for byte what Json::to_cbor writes: stored
// documents and their digests depend on it.
void expectLibraryBytes(const Json& value) {
    const auto ours = docdb::encodeDocument(value);
    const auto library = Json::to_cbor(value);
    if (ours == library) return;
    const auto at = std::mismatch(ours.begin(), ours.end(), library.begin(), library.end());
    ADD_FAILURE() << "differs from byte " << (at.first - ours.begin()) << "\n ours:    " << hex(ours)
                  << "\n library: " << hex(library);
}

TEST(StoredFormTest, WritesTheLibrarysBytes) {
    using Limits64 = std::numeric_limits<std::int64_t>;
    std::vector<std::pair<std::string, std::vector<Json>>> groups;

    // Every width's edges, a step either side, as signed and unsigned values
    // and negated.
    std::vector<Json> integers = {Limits64::max(), Limits64::min(), Limits64::min() + 1, Limits64::max() - 1,
                                  std::uint64_t{Limits64::max()} + 1, std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t edge :
         std::initializer_list<std::uint64_t>{0, 23, 24, 255, 256, 65535, 65536, 4294967295, 4294967296}) {
        for (const std::uint64_t n : {edge - 1, edge, edge + 1}) {
            if (n > static_cast<std::uint64_t>(Limits64::max())) continue;  // 0 - 1
            const auto s = static_cast<std::int64_t>(n);
            integers.insert(integers.end(), {Json(s), Json(-s), Json(-s - 1), Json(n)});
        }
    }
    groups.emplace_back("integers", integers);

    using F = std::numeric_limits<float>;
    using D = std::numeric_limits<double>;
    const double fltMax = F::max();
    groups.emplace_back(
        "reals", std::vector<Json>{
                     0.0, -0.0, 1.0, -1.0, 0.5, 1.1, 1.0 / 3, 16777216.0, 16777217.0, 1e38, 1e39, -1e39,
                     // float's range ends, just within and just past
                     fltMax, -fltMax, std::nextafter(fltMax, D::infinity()), std::nextafter(-fltMax, -D::infinity()),
                     static_cast<double>(std::nextafter(F::max(), 0.0f)), 2.0 * fltMax,
                     // float's smallest normal and subnormal values, and halves of them
                     static_cast<double>(F::min()), static_cast<double>(F::denorm_min()),
                     -static_cast<double>(F::denorm_min()), 3 * static_cast<double>(F::denorm_min()),
                     static_cast<double>(F::denorm_min()) / 2, static_cast<double>(F::min()) / 2,
                     static_cast<double>(std::nextafter(1.0f, 2.0f)), std::nextafter(1.0, 2.0),
                     D::max(), D::lowest(), D::min(), D::denorm_min(), -D::denorm_min(),
                     D::quiet_NaN(), -D::quiet_NaN(), D::signaling_NaN(), std::bit_cast<double>(0x7FF0000000000123ull),
                     std::bit_cast<double>(0xFFF8000000000001ull), D::infinity(), -D::infinity()});

    std::vector<Json> texts = {"", "नेपाल", "ü€😀", std::string("nul\0inside", 11), std::string(100, '\xFF')};
    for (const std::size_t n : {1u, 22u, 23u, 24u, 25u, 255u, 256u, 65535u, 65536u, 70000u})
        texts.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    texts.push_back(std::string(250, 'x') + "ग्राहक");  // 268 bytes: the length counts bytes, not characters
    groups.emplace_back("texts", texts);

    std::vector<Json> binaries;
    for (const std::size_t n : {0u, 1u, 23u, 24u, 255u, 256u, 65535u, 65536u}) {
        const Json::binary_t::container_type bytes(n, static_cast<std::uint8_t>(n * 7));
        binaries.push_back(Json::binary(bytes));
        binaries.push_back(Json::binary(bytes, n));
    }
    for (const std::uint64_t subtype : std::initializer_list<std::uint64_t>{
             0, 23, 24, 255, 256, 65535, 65536, 4294967295, 4294967296, std::numeric_limits<std::uint64_t>::max()})
        binaries.push_back(Json::binary({1, 2, 3}, subtype));
    groups.emplace_back("binaries", binaries);

    // Lists and maps with counts across each width's edges, keys of every
    // length width, nesting, and a discarded value (nothing written).
    std::vector<Json> containers = {Json::array(), Json::object(), Json(Json::value_t::discarded),
                                    Json::object({{"", nullptr}, {std::string(24, 'k'), true}, {"नाम", false}}),
                                    Json::object({{std::string(256, 'k'), 1}, {std::string(65536, 'l'), -1}})};
    for (const std::size_t n : {1u, 23u, 24u, 255u, 256u, 65535u, 65536u}) {
        Json list = Json::array();
        Json map = Json::object();
        auto& members = *map.get_ptr<Json::object_t*>();  // appended: the keys differ, and lookups would be slow
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(static_cast<std::int64_t>(i) - 100);
            members.emplace_back("k" + std::to_string(i), i % 2 == 0 ? Json(i) : Json(0.25 * static_cast<double>(i)));
        }
        containers.push_back(Json::object({{"list", list}, {"map", map}}));
        containers.push_back(Json::array({map, list}));
    }
    Json nested = Json::object({{"end", Json::binary({1}, 5)}});
    for (int level = 0; level < 100; ++level) nested = Json::array({level, Json::object({{"in", nested}}), 1.5});
    containers.push_back(nested);
    groups.emplace_back("containers", containers);

    for (const auto& [name, values] : groups) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(name + " #" + std::to_string(i));
            expectLibraryBytes(values[i]);
        }
    }
}

TEST(StoredFormTest, WritesTheLibrarysBytesForGeneratedValues) {
    Values values(20240611);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        expectLibraryBytes(round % 2 == 0 ? values.scalar() : values.value(0));
    }
    // Reals from random bits of either width: NaN payloads, subnormals and
    // values float holds exactly.
    std::mt19937_64 bits(11);
    for (int round = 0; round < 20000; ++round) {
        const double real = round % 2 == 0
                                ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits())))
                                : std::bit_cast<double>(bits());
        SCOPED_TRACE(std::bit_cast<std::uint64_t>(real));
        expectLibraryBytes(real);
    }
}

TEST(StoredFormTest, ReadsBackWhatTheLibraryReads) {
    Json nested = Json::array({1, "end"});
    for (int level = 0; level < 50; ++level) nested = Json::array({level, "text", nested, Json::object({{"k", level}})});
    std::vector<Json> docs = {
        Json::object(),
        Json::array(),
        Json::object({{"z", 1}, {"a", 2.5}, {"m", "text"}}),  // key order kept
        Json::object({{"whole", 3}, {"real", 3.0}, {"negative", -7}, {"big", std::numeric_limits<std::uint64_t>::max()}}),
        Json::object({{"null", nullptr}, {"yes", true}, {"no", false}, {"empty", ""}}),
        Json::object({{"bytes", Json::binary({1, 2, 3}, 42)}, {"plain", Json::binary({9})}}),
        Json::object({{"nested", nested}}),
        Json::object({{"unicode", "नेपाल"}, {"list", Json::array({Json::array(), Json::object(), 1})}}),
    };
    Json wide = Json::object();  // a map past the size whose keys are looked up one by one
    for (int i = 0; i < 300; ++i) wide["k" + std::to_string((i * 7919) % 300)] = Json::object({{"v", i}});
    docs.push_back(Json::object({{"wide", wide}, {"after", 1}}));
    for (const Json& doc : docs) {
        SCOPED_TRACE(doc.dump());
        const auto bytes = docdb::encodeDocument(doc);
        const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
        EXPECT_EQ(read, doc);
        EXPECT_EQ(read, libraryRead(bytes));
        EXPECT_EQ(read.dump(), doc.dump());  // same key order
    }
    // Indefinite lengths and a repeated key (the last one holds), as hand-built bytes.
    const std::vector<std::uint8_t> indefinite = {0xBF, 0x61, 'a', 0x9F, 0x01, 0x02, 0xFF, 0x61, 'a', 0x03, 0xFF};
    EXPECT_EQ(docdb::fromCbor(indefinite.data(), indefinite.data() + indefinite.size()), libraryRead(indefinite));
    // The same in a wide map, small and wide, sized and of indefinite length:
    // a repeated key keeps its first place and its last value.
    for (const bool sized : {true, false}) {
        for (const int width : {5, 40, 100}) {
            SCOPED_TRACE(std::to_string(width) + (sized ? " sized" : " indefinite"));
            std::vector<std::uint8_t> bytes;
            if (sized) bytes = {0xB8, static_cast<std::uint8_t>(width)};
            else bytes = {0xBF};
            for (int i = 0; i < width; ++i) {
                // k3 comes again while the map is small, keys from the 60th on
                // repeat earlier ones; the values count up.
                const int n = i == 20 ? 3 : i < 60 ? i : (i * 7) % 60;
                const std::string key = "k" + std::to_string(n);
                bytes.push_back(static_cast<std::uint8_t>(0x60 + key.size()));
                bytes.insert(bytes.end(), key.begin(), key.end());
                bytes.push_back(0x18);
                bytes.push_back(static_cast<std::uint8_t>(i));
            }
            if (!sized) bytes.push_back(0xFF);
            const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
            EXPECT_EQ(read, libraryRead(bytes));
            EXPECT_EQ(read.dump(), libraryRead(bytes).dump());
        }
    }
}

TEST(StoredFormTest, ReadsGeneratedDocumentsAsWrittenAndAsTheLibraryDoes) {
    Values values(20240314);
    for (int round = 0; round < 1500; ++round) {
        const Json doc = round % 3 == 0 ? values.scalar() : values.value(0);
        const auto bytes = docdb::encodeDocument(doc);
        SCOPED_TRACE(hex(bytes));
        const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
        // The bytes keep each number's kind, so the value comes back whole.
        EXPECT_TRUE(sameValue(read, doc, true));
        EXPECT_TRUE(sameValue(read, libraryRead(bytes)));
    }
}

TEST(StoredFormTest, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
    Values values(7);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::uint8_t> bytes;
        values.rawValue(bytes, 0);
        expectAsLibrary(bytes);
    }
    // Repeats on either side of the size past which keys are settled at the
    // map's end, and one repeat as the last member.
    for (const std::uint64_t width : {2, 31, 32, 33, 64}) {
        std::vector<std::uint8_t> bytes;
        putHead(bytes, 5, width);
        for (std::uint64_t i = 0; i < width; ++i) {
            putText(bytes, i + 1 == width ? "k0" : "k" + std::to_string(i % 31));
            putHead(bytes, 0, i);
        }
        expectAsLibrary(bytes);
        const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
        EXPECT_EQ(read.begin().key(), "k0");
        EXPECT_EQ(read.front(), Json(width - 1));
    }
}

TEST(StoredFormTest, ReadsOtherCborAsTheLibraryDoes) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        // indefinite lengths, alone and within sized lists and maps
        {0x9F, 0x01, 0x9F, 0xFF, 0xFF},
        {0xBF, 0x61, 'a', 0x01, 0x61, 'a', 0x02, 0xFF},
        {0x7F, 0x61, 'a', 0x62, 'b', 'c', 0xFF},
        {0x5F, 0x41, 0x01, 0x42, 0x02, 0x03, 0xFF},
        {0x82, 0x7F, 0xFF, 0xBF, 0xFF},
        {0x82, 0x9F, 0x01}, {0x82, 0x5F, 0x40}, {0x82, 0x7F, 0x60}, {0x82, 0xBF, 0xA0},
        {0xA1, 0x61, 'k', 0x9F, 0x01, 0x02, 0xFF},
        // a map's key not a sized text
        {0xA1, 0x7F, 0x61, 'a', 0xFF, 0x01},
        {0xA1, 0x01, 0x02},
        {0xA1, 0x41, 'a', 0x02},
        // tags: subtyped bytes at each width, ignored tags, tags on other items
        {0xD8, 0x2A, 0x43, 1, 2, 3},
        {0xD9, 0x01, 0x00, 0x40},
        {0xDA, 0x00, 0x01, 0x00, 0x00, 0x41, 0x09},
        {0xDB, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x09},
        {0xD8, 0x2A, 0x5F, 0x41, 0x01, 0xFF},
        {0xD8, 0x2A, 0x01},
        {0xD8, 0x2A, 0x61, 'a'},
        {0xC6, 0x01},
        {0xC6, 0x41, 0x01},
        {0xD4, 0x40},
        {0xD4, 0x82, 0x01, 0x02},
        {0xC0, 0x61, 'a'},
        {0xD7, 0x01},
        {0xDC, 0x01},
        {0xA1, 0x61, 'k', 0xD8, 0x01, 0xD8, 0x02, 0x40},
        // simple values and half floats
        {0xF7}, {0xF0}, {0xF8, 0x20}, {0xE0}, {0xFC}, {0xFF},
        {0xF9, 0x00, 0x01}, {0xF9, 0x03, 0xFF}, {0xF9, 0x04, 0x00}, {0xF9, 0x7B, 0xFF}, {0xF9, 0x80, 0x00},
        {0xF9, 0x3C, 0x00}, {0xF9, 0x7C, 0x00}, {0xF9, 0xFC, 0x00}, {0xF9, 0x7E, 0x01}, {0xF9, 0xFE, 0x00},
        {0xFA, 0x7F, 0x80, 0x00, 0x01}, {0xFA, 0x00, 0x00, 0x00, 0x01},
        {0xFB, 0x7F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
        // numbers with needlessly wide heads, and reserved head widths
        {0x18, 0x01}, {0x1B, 0, 0, 0, 0, 0, 0, 0, 1}, {0x38, 0x00},
        {0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}, {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x1C}, {0x3D}, {0x5E}, {0x7C}, {0x9D}, {0xBE}, {0xDE},
        // counts and lengths past what the bytes hold
        {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xBB, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x61, 'a', 0x01},
        {0x7B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 'a'},
        {0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
        {0x82, 0x01},
        {0xA2, 0x61, 'a', 0x01},
        {0xA1, 0x61, 'a'},
        // more than one item, or nothing
        {0x01, 0x02}, {0xA0, 0x00}, {0x80, 0xFF}, {},
    };
    for (const auto& bytes : cases) expectAsLibrary(bytes);
}

TEST(StoredFormTest, BrokenBytesFailAsTheLibraryFails) {
    Values values(99);
    Json doc = Json::object({{"id", "sale-1"}, {"नाम", "ग्राहक"}, {"total", 1234.5}, {"half", 0.5}, {"count", 70000u},
                             {"debt", -300}, {"big", std::numeric_limits<std::uint64_t>::max()}, {"none", nullptr},
                             {"paid", true}, {"at", Json::binary({1, 2, 3, 4}, 0x54)}, {"raw", Json::binary({9, 9})},
                             {"lines", Json::array({Json::object({{"qty", 2}, {"price", 1.1}}), Json::array()})},
                             {"text", std::string(300, 't')}, {"nan", std::numeric_limits<double>::quiet_NaN()}});
    std::vector<std::vector<std::uint8_t>> samples = {docdb::encodeDocument(doc)};
    while (samples.size() < 20) {
        const auto bytes = docdb::encodeDocument(values.value(0));
        if (bytes.size() > 8 && bytes.size() < 800) samples.push_back(bytes);  // small enough to cut everywhere
    }
    for (const auto& bytes : samples) {
        // Cut short at every length, and followed by a stray byte.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            expectAsLibrary(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        auto longer = bytes;
        longer.push_back(0x00);
        expectAsLibrary(longer);
        // A byte changed here and there.
        for (int round = 0; round < 200; ++round) {
            auto changed = bytes;
            changed[values.below(changed.size())] = static_cast<std::uint8_t>(values.below(256));
            expectAsLibrary(changed);
        }
    }
}

TEST(StoredFormTest, ReadsDeepNestingAsTheLibraryDoes) {
    // From the deepest document the database takes to well past it, on both
    // sides of where the direct reading hands over to the library; lists or
    // maps at every level, a map at the bottom.
    const int deepest = docdb::kMaxDocumentDepth;
    for (const int depth : {1, deepest, deepest + 8, deepest + 31, deepest + 32, deepest + 33, 400}) {
        SCOPED_TRACE(depth);
        for (const bool maps : {false, true}) {
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < depth; ++i) {
                if (maps) bytes.insert(bytes.end(), {0xA2, 0x61, 'v', 0x01, 0x61, 'k'});
                else bytes.insert(bytes.end(), {0x82, 0x01});
            }
            bytes.insert(bytes.end(), {0xA1, 0x61, 'x', 0xF6});
            expectAsLibrary(bytes);
            bytes.pop_back();  // and cut short at the bottom
            expectAsLibrary(bytes);
        }
    }
}

TEST(StoredFormTest, RefusesBytesThatAreNotOneItem) {
    const std::vector<std::vector<std::uint8_t>> broken = {
        {},                                    // nothing
        {0x82, 0x01},                          // a list of two with one item
        {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // a list longer than any memory
        {0x01, 0x02},                          // two items
        {0x63, 'a', 'b'},                      // text cut short
        {0xFF},                                // a break outside a list
    };
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        EXPECT_THROW(docdb::fromCbor(bytes.data(), bytes.data() + bytes.size()), Json::exception);
        try {
            docdb::decodeDocument(bytes.data(), bytes.size());
            ADD_FAILURE() << "read";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), DatabaseError::Code::DataLoss);
        }
    }
}

}  // namespace
}  // namespace tallyvo

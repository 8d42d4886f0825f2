#include "platform/database/stored_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::docdb {

namespace {

constexpr std::size_t kMaxReserve = 1 << 16;
constexpr std::size_t kLookedUp = 32;

// As looking keys up would have left it: a repeated key keeps its first
// place and its last value.
void keepLastOfRepeats(Json::object_t& map) {
    Json::object_t::Container& members = map;  // by position
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::vector<bool> dropped(members.size(), false);
    bool repeated = false;
    for (std::size_t run = 0; run < order.size();) {
        std::size_t next = run + 1;
        while (next < order.size() && members[order[next]].first == members[order[run]].first) ++next;
        if (next - run > 1) {
            repeated = true;
            members[order[run]].second = std::move(members[order[next - 1]].second);
            for (std::size_t i = run + 1; i < next; ++i) dropped[order[i]] = true;
        }
        run = next;
    }
    if (!repeated) return;
    Json::object_t kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!dropped[i]) kept.emplace_back(members[i].first, std::move(members[i].second));
    map = std::move(kept);
}

// Builds the value as the library's own reader does (a repeated key keeps
// its last value), but reserves each list's announced length.
class ReservingBuilder {
public:
    explicit ReservingBuilder(Json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) {
        Json b = Json::binary({});
        *b.get_ptr<Json::binary_t*>() = std::move(v);
        return put(std::move(b));
    }
    bool start_object(std::size_t length) {
        Json* map = place(Json::object());
        // The members live in a vector of (const key, value) pairs, which
        // growing copies whole, values and all: room for the announced
        // members keeps each placed once.
        if (length != static_cast<std::size_t>(-1) && length <= kMaxReserve)
            map->get_ptr<Json::object_t*>()->reserve(length);
        stack_.push_back(map);
        return true;
    }
    bool key(Json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() {
        auto& members = *stack_.back()->get_ptr<Json::object_t*>();
        stack_.pop_back();
        if (members.size() > kLookedUp) keepLastOfRepeats(members);
        return true;
    }
    bool start_array(std::size_t length) {
        Json* list = place(Json::array());
        // Every item takes a byte at least, so a length the bytes cannot hold
        // is refused by the reader before the items are read; cap what is
        // reserved ahead of that check all the same.
        if (length != static_cast<std::size_t>(-1) && length <= kMaxReserve)
            list->get_ptr<Json::array_t*>()->reserve(length);
        stack_.push_back(list);
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

private:
    Json* place(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            auto& items = *parent.get_ptr<Json::array_t*>();
            items.push_back(std::move(v));
            return &items.back();
        }
        // A small map looks each key up as it comes; a larger one appends
        // and settles repeated keys once it closes, since looking each up
        // would cost the square of its size.
        auto& members = *parent.get_ptr<Json::object_t*>();
        if (members.size() < kLookedUp) {
            Json& slot = parent[key_];
            slot = std::move(v);
            return &slot;
        }
        members.emplace_back(std::move(key_), std::move(v));
        return &members.back().second;
    }

    template <class T>
    bool put(T&& v) {
        place(Json(std::forward<T>(v)));
        return true;
    }

    // The open lists and maps, in fixed room for the usual depths: a growing
    // vector's larger allocations make the allocator sweep all freed small
    // blocks on every document.
    struct Stack {
        std::array<Json*, 160> inline_;
        std::vector<Json*> more;
        std::size_t n = 0;
        bool empty() const { return n == 0; }
        Json*& back() { return n <= inline_.size() ? inline_[n - 1] : more.back(); }
        void push_back(Json* v) {
            if (n < inline_.size()) inline_[n] = v;
            else more.push_back(v);
            ++n;
        }
        void pop_back() {
            if (n > inline_.size()) more.pop_back();
            --n;
        }
    };

    Json& root_;
    Stack stack_;
    Json::string_t key_;
};

// Reads the CBOR that encodeDocument writes straight from the bytes: the
// library's reader takes each byte through its checks and grows each text a
// character at a time, most of the cost of reading a document. Anything
// else (indefinite lengths, other tags and simple values, bytes cut short or
// left over, nesting past kMaxDepth) stops it, and the library reads the
// bytes again, so such input reads or fails exactly as it always has.
class DirectReader {
public:
    DirectReader(const std::uint8_t* first, const std::uint8_t* last) : p_(first), end_(last) {}

    bool read(Json& out) {
        const auto place = [&out](auto&& v) -> Json& { return out = Json(std::forward<decltype(v)>(v)); };
        return item(place, 0) && p_ == end_;
    }

private:
    // Room for the deepest document the database takes, within a frame;
    // deeper bytes are not ours, and the stack stays small.
    static constexpr int kMaxDepth = kMaxDocumentDepth + 32;

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

    template <std::size_t N>
    std::uint64_t bigEndian() {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < N; ++i) v = (v << 8) | p_[i];
        p_ += N;
        return v;
    }

    // The number, length or count a head carries.
    bool argument(std::uint8_t info, std::uint64_t& arg) {
        if (info < 24) {
            arg = info;
            return true;
        }
        switch (info) {
            case 24: return left() >= 1 && (arg = bigEndian<1>(), true);
            case 25: return left() >= 2 && (arg = bigEndian<2>(), true);
            case 26: return left() >= 4 && (arg = bigEndian<4>(), true);
            case 27: return left() >= 8 && (arg = bigEndian<8>(), true);
            default: return false;  // indefinite or reserved
        }
    }

    // A byte string's head and bytes; `head` already read.
    bool bytes(std::uint8_t head, Json::binary_t::container_type& out) {
        std::uint64_t n = 0;
        if (!argument(head & 0x1F, n) || n > left()) return false;
        out.assign(p_, p_ + n);
        p_ += n;
        return true;
    }

    // Reads one item and hands it to `place`, which builds it in its slot and
    // returns it: no temporary value to move and destroy per item.
    template <class Place>
    bool item(Place&& place, int depth) {
        if (p_ == end_) return false;
        const std::uint8_t head = *p_++;
        const std::uint8_t info = head & 0x1F;
        std::uint64_t arg = 0;
        switch (head >> 5) {
            case 0:
                if (!argument(info, arg)) return false;
                place(static_cast<Json::number_unsigned_t>(arg));
                return true;
            case 1:
                // As the library computes it, wrapping past INT64_MIN alike.
                if (!argument(info, arg)) return false;
                place(Json::number_integer_t{-1} - static_cast<Json::number_integer_t>(arg));
                return true;
            case 2: {
                Json::binary_t::container_type b;
                if (!bytes(head, b)) return false;
                place(Json::binary(std::move(b)));
                return true;
            }
            case 3:
                if (!argument(info, arg) || arg > left()) return false;
                place(Json::string_t(reinterpret_cast<const char*>(p_), arg));
                p_ += arg;
                return true;
            case 4:
                // Each item takes a byte at least: a longer count is broken bytes.
                if (depth >= kMaxDepth || !argument(info, arg) || arg > left()) return false;
                return list(place(Json::value_t::array), arg, depth);
            case 5:
                if (depth >= kMaxDepth || !argument(info, arg) || arg > left() / 2) return false;
                return map(place(Json::value_t::object), arg, depth);
            case 6: {
                // A subtyped binary value, written as a tag on its bytes.
                if (info < 24 || !argument(info, arg) || p_ == end_ || (*p_ >> 5) != 2) return false;
                Json::binary_t::container_type b;
                if (!bytes(*p_++, b)) return false;
                place(Json::binary(std::move(b), arg));
                return true;
            }
            default: return simple(place, info);
        }
    }

    bool list(Json& out, std::uint64_t n, int depth) {
        auto& items = *out.get_ptr<Json::array_t*>();
        if (n <= kMaxReserve) items.reserve(n);
        const auto place = [&items](auto&& v) -> Json& { return items.emplace_back(std::forward<decltype(v)>(v)); };
        for (std::uint64_t i = 0; i < n; ++i)
            if (!item(place, depth + 1)) return false;
        return true;
    }

    bool map(Json& out, std::uint64_t n, int depth) {
        auto& members = *out.get_ptr<Json::object_t*>();
        // Room for every member at once: growing would copy each const key.
        if (n <= kMaxReserve) members.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t length = 0;
            if (p_ == end_ || (*p_ >> 5) != 3 || !argument(*p_++ & 0x1F, length) || length > left()) return false;
            const char* key = reinterpret_cast<const char*>(p_);
            p_ += length;
            const auto place = [&](auto&& v) -> Json& {
                return members
                    .emplace_back(std::piecewise_construct, std::forward_as_tuple(key, length),
                                  std::forward_as_tuple(std::forward<decltype(v)>(v)))
                    .second;
            };
            if (!item(place, depth + 1)) return false;
        }
        if (n > 1) settleRepeats(members);
        return true;
    }

    template <class Place>
    bool simple(Place& place, std::uint8_t info) {
        switch (info) {
            case 20: place(false); return true;
            case 21: place(true); return true;
            case 22: place(nullptr); return true;
            case 25:
                if (left() < 2) return false;
                place(halfToDouble(static_cast<unsigned>(bigEndian<2>())));
                return true;
            case 26:
                if (left() < 4) return false;
                place(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian<4>()))));
                return true;
            case 27:
                if (left() < 8) return false;
                place(std::bit_cast<double>(bigEndian<8>()));
                return true;
            default: return false;
        }
    }

    // The library's own reading of a half-precision float.
    static double halfToDouble(unsigned half) {
        const int exp = static_cast<int>((half >> 10u) & 0x1Fu);
        const unsigned mant = half & 0x3FFu;
        double val;
        switch (exp) {
            case 0: val = std::ldexp(mant, -24); break;
            case 31:
                val = mant == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
                break;
            default: val = std::ldexp(mant + 1024, exp - 25); break;
        }
        return (half & 0x8000u) != 0 ? -val : val;
    }

    // Our own writes never repeat a key, but other bytes may: settle them as
    // the library would. A small map compares signatures of its keys
    // pairwise first (a loop without exits, which the compiler runs several
    // at a time), so the usual map pays no sort.
    static void settleRepeats(Json::object_t& map) {
        const Json::object_t::Container& members = map;  // by position
        const std::size_t n = members.size();
        if (n > kLookedUp) return keepLastOfRepeats(map);
        std::array<std::uint32_t, kLookedUp> signature;
        for (std::size_t i = 0; i < n; ++i) signature[i] = signatureOf(members[i].first);
        bool alike = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) alike |= signature[i] == signature[j];
        if (!alike) return;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (members[i].first == members[j].first) return keepLastOfRepeats(map);
    }

    // Equal keys have equal signatures; the length and both ends tell most
    // unequal keys apart.
    static std::uint32_t signatureOf(const std::string& key) {
        const char* s = key.data();
        const std::size_t n = key.size();
        const auto load = [](const char* at, auto word) {
            std::memcpy(&word, at, sizeof word);
            return static_cast<std::uint64_t>(word);
        };
        std::uint64_t v = 0;
        if (n >= 8) v = load(s, std::uint64_t{}) ^ (load(s + n - 8, std::uint64_t{}) * 0x9E3779B97F4A7C15ull);
        else if (n >= 4) v = load(s, std::uint32_t{}) | (load(s + n - 4, std::uint32_t{}) << 32);
        else if (n > 0)
            v = static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[n / 2]) << 8 |
                static_cast<unsigned char>(s[n - 1]) << 16;
        return static_cast<std::uint32_t>(((v ^ n) * 0x9E3779B97F4A7C15ull) >> 32);
    }

    const std::uint8_t* p_;
    const std::uint8_t* const end_;
};

// Writes the bytes Json::to_cbor writes, straight into a buffer of their
// exact size: the library's writer passes every byte through its output
// adapter one at a time, most of the cost of writing a document.
class DirectWriter {
public:
    std::vector<std::uint8_t> write(const Json& doc) {
        out_.resize(sizeOf(doc));
        p_ = out_.data();
        item(doc);
        return std::move(out_);
    }

private:
    static std::size_t headSize(std::uint64_t arg) {
        return arg < 24 ? 1 : arg <= 0xFF ? 2 : arg <= 0xFFFF ? 3 : arg <= 0xFFFFFFFF ? 5 : 9;
    }

    // As the library decides between float32 and float64; NaN and the
    // infinities are half-precision specials.
    static bool fitsFloat(double v) {
        return v >= static_cast<double>(std::numeric_limits<float>::lowest()) &&
               v <= static_cast<double>(std::numeric_limits<float>::max()) &&
               static_cast<double>(static_cast<float>(v)) == v;
    }

    // The exact length of what item() writes.
    static std::size_t sizeOf(const Json& v) {
        switch (v.type()) {
            case Json::value_t::number_integer: {
                const auto n = *v.get_ptr<const Json::number_integer_t*>();
                return headSize(n >= 0 ? static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(-1 - n));
            }
            case Json::value_t::number_unsigned: return headSize(*v.get_ptr<const Json::number_unsigned_t*>());
            case Json::value_t::number_float: {
                const double d = *v.get_ptr<const Json::number_float_t*>();
                return std::isnan(d) || std::isinf(d) ? 3 : fitsFloat(d) ? 5 : 9;
            }
            case Json::value_t::string: {
                const auto n = v.get_ptr<const Json::string_t*>()->size();
                return headSize(n) + n;
            }
            case Json::value_t::binary: {
                const auto& b = *v.get_ptr<const Json::binary_t*>();
                return (b.has_subtype() ? std::max<std::size_t>(headSize(b.subtype()), 2) : 0) + headSize(b.size()) +
                       b.size();
            }
            case Json::value_t::array: {
                const auto& items = *v.get_ptr<const Json::array_t*>();
                std::size_t n = headSize(items.size());
                for (const Json& e : items) n += sizeOf(e);
                return n;
            }
            case Json::value_t::object: {
                const auto& members = *v.get_ptr<const Json::object_t*>();
                std::size_t n = headSize(members.size());
                for (const auto& [key, value] : members) n += headSize(key.size()) + key.size() + sizeOf(value);
                return n;
            }
            case Json::value_t::discarded: return 0;
            default: return 1;  // null, true, false
        }
    }

    void byte(std::uint8_t b) { *p_++ = b; }

    template <class T>
    void bigEndian(T v) {
        for (int shift = 8 * (static_cast<int>(sizeof(T)) - 1); shift >= 0; shift -= 8)
            *p_++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> shift);
    }

    // A head in its shortest form: 0-23 in the head byte itself, else 1, 2,
    // 4 or 8 bytes after it.
    void head(std::uint8_t major, std::uint64_t arg) {
        if (arg < 24) return byte(static_cast<std::uint8_t>(major | arg));
        if (arg <= 0xFF) {
            byte(major | 24);
            bigEndian(static_cast<std::uint8_t>(arg));
        } else if (arg <= 0xFFFF) {
            byte(major | 25);
            bigEndian(static_cast<std::uint16_t>(arg));
        } else if (arg <= 0xFFFFFFFF) {
            byte(major | 26);
            bigEndian(static_cast<std::uint32_t>(arg));
        } else {
            byte(major | 27);
            bigEndian(arg);
        }
    }

    void raw(const void* data, std::size_t n) {
        if (n == 0) return;  // data may be null
        std::memcpy(p_, data, n);
        p_ += n;
    }

    void text(const std::string& s) {
        head(0x60, s.size());
        raw(s.data(), s.size());
    }

    void item(const Json& v) {
        switch (v.type()) {
            case Json::value_t::null: return byte(0xF6);
            case Json::value_t::boolean: return byte(*v.get_ptr<const Json::boolean_t*>() ? 0xF5 : 0xF4);
            case Json::value_t::number_integer: {
                const auto n = *v.get_ptr<const Json::number_integer_t*>();
                if (n >= 0) return head(0x00, static_cast<std::uint64_t>(n));
                return head(0x20, static_cast<std::uint64_t>(-1 - n));
            }
            case Json::value_t::number_unsigned: return head(0x00, *v.get_ptr<const Json::number_unsigned_t*>());
            case Json::value_t::number_float: {
                const double d = *v.get_ptr<const Json::number_float_t*>();
                if (std::isnan(d)) {
                    byte(0xF9);
                    return bigEndian(std::uint16_t{0x7E00});
                }
                if (std::isinf(d)) {
                    byte(0xF9);
                    return bigEndian(static_cast<std::uint16_t>(d > 0 ? 0x7C00 : 0xFC00));
                }
                if (fitsFloat(d)) {
                    byte(0xFA);
                    return bigEndian(std::bit_cast<std::uint32_t>(static_cast<float>(d)));
                }
                byte(0xFB);
                return bigEndian(std::bit_cast<std::uint64_t>(d));
            }
            case Json::value_t::string: return text(*v.get_ptr<const Json::string_t*>());
            case Json::value_t::binary: {
                const auto& b = *v.get_ptr<const Json::binary_t*>();
                if (b.has_subtype()) {
                    // The library writes a subtype under 24 in a byte of its own.
                    const std::uint64_t subtype = b.subtype();
                    if (subtype < 24) {
                        byte(0xD8);
                        bigEndian(static_cast<std::uint8_t>(subtype));
                    } else {
                        head(0xC0, subtype);
                    }
                }
                head(0x40, b.size());
                return raw(b.data(), b.size());
            }
            case Json::value_t::array: {
                const auto& items = *v.get_ptr<const Json::array_t*>();
                head(0x80, items.size());
                for (const Json& e : items) item(e);
                return;
            }
            case Json::value_t::object: {
                const auto& members = *v.get_ptr<const Json::object_t*>();
                head(0xA0, members.size());
                for (const auto& [key, value] : members) {
                    text(key);
                    item(value);
                }
                return;
            }
            default: return;  // discarded: nothing, as the library writes
        }
    }

    std::vector<std::uint8_t> out_;
    std::uint8_t* p_ = nullptr;
};

Json readWithLibrary(const std::uint8_t* first, const std::uint8_t* last) {
    Json result;
    ReservingBuilder builder(result);
    auto input = nlohmann::detail::input_adapter(first, last);
    nlohmann::detail::binary_reader<Json, decltype(input), ReservingBuilder> reader(std::move(input), nlohmann::detail::input_format_t::cbor);
    reader.sax_parse(nlohmann::detail::input_format_t::cbor, &builder, true, Json::cbor_tag_handler_t::store);
    return result;
}

}  // namespace

std::vector<std::uint8_t> encodeDocument(const Json& doc) { return DirectWriter().write(doc); }

Json fromCbor(const std::uint8_t* first, const std::uint8_t* last) {
    Json result;
    if (DirectReader(first, last).read(result)) return result;
    return readWithLibrary(first, last);
}

Json decodeDocument(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    try {
        return fromCbor(p, p + size);
    } catch (const Json::exception& e) {
        throw DatabaseError(DatabaseError::Code::DataLoss, std::string("unreadable document: ") + e.what());
    }
}

}  // namespace tallyvo::docdb

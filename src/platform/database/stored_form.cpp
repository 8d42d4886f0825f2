#include "platform/database/stored_form.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::docdb {

namespace {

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
    static constexpr std::size_t kMaxReserve = 1 << 16;
    static constexpr std::size_t kLookedUp = 32;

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

    // As looking keys up would have left it: a repeated key keeps its first
    // place and its last value.
    static void keepLastOfRepeats(Json::object_t& map) {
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

}  // namespace

std::vector<std::uint8_t> encodeDocument(const Json& doc) { return Json::to_cbor(doc); }

Json fromCbor(const std::uint8_t* first, const std::uint8_t* last) {
    Json result;
    ReservingBuilder builder(result);
    auto input = nlohmann::detail::input_adapter(first, last);
    nlohmann::detail::binary_reader<Json, decltype(input), ReservingBuilder> reader(std::move(input), nlohmann::detail::input_format_t::cbor);
    reader.sax_parse(nlohmann::detail::input_format_t::cbor, &builder, true, Json::cbor_tag_handler_t::store);
    return result;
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

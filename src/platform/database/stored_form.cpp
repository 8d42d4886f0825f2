#include "platform/database/stored_form.h"

#include <array>
#include <string>
#include <utility>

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
        stack_.pop_back();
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
        Json& slot = parent[key_];
        slot = std::move(v);
        return &slot;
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

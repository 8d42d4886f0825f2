/*
 * Turns queries, writes, aggregations and their figures into the Json shapes of the wire form and
 * back, and whole messages into CBOR frames and back. A received frame is first walked by
 * CborWalk, which bounds its nesting, and only then built into Json; the decode functions take
 * their parts out of that Json through textField, wholeField and listField. Most shapes are lists
 * read by position, so an encoder and its decoder have to change together. Malformed input raises
 * InvalidArgument, but decodeGroups raises Internal, requestId answers null and codeOfName falls
 * back to Internal.
 */
#include "platform/database/remote_protocol.h"

#include <array>
#include <limits>

#include "platform/database/stored_form.h"

namespace tallyvo::remote {

namespace {

using Code = DatabaseError::Code;

DatabaseError invalid(const std::string& what) { return DatabaseError(Code::InvalidArgument, what); }

// The spelling goes second in each filter of encodeQuery, and decodeQuery hands it as text to
// Query::where, which has to know the same spellings.
const char* opName(FilterOp op) {
    switch (op) {
        case FilterOp::Equal: return "==";
        case FilterOp::GreaterThan: return ">";
        case FilterOp::GreaterOrEqual: return ">=";
        case FilterOp::LessOrEqual: return "<=";
    }
    return "==";
}

// decodeWrite compares against these same four words, so a new or renamed kind has to be entered
// in both places.
const char* kindName(WriteKind kind) {
    switch (kind) {
        case WriteKind::Set: return "set";
        case WriteKind::Merge: return "merge";
        case WriteKind::Update: return "update";
        case WriteKind::Delete: return "delete";
    }
    return "set";
}

// Walks CBOR items without building them and without recursion.
class CborWalk {
public:
    // Borrows the frame: the bytes have to outlive the walk and every view that text() returns.
    explicit CborWalk(std::string_view frame)
        : p_(reinterpret_cast<const std::uint8_t*>(frame.data())), end_(p_ + frame.size()) {}

    // One item's first byte and its argument (a length, count or number);
    // info 31 (indefinite length, or the "break" 0xFF) has none.
    struct Head {
        // The top three bits of the first byte, the kind of item: 0 and 1 whole numbers, 2 and 3
        // byte and text strings, 4 lists, 5 maps, 6 tags, 7 simple values, reals and the break.
        std::uint8_t major = 0;
        std::uint8_t info = 0;
        std::uint64_t arg = 0;
    };
    Head head() {
        Head h;
        const std::uint8_t b = byte();
        h.major = b >> 5;
        h.info = b & 0x1F;
        // Below 24 the argument is info itself. 24 to 27 mean that 1, 2, 4 or 8 bytes follow,
        // highest byte first: 19 01 F4 (hex) has major 0 and info 25, so two bytes are read and
        // arg is 500. 28 to 30 have no meaning in CBOR and are refused.
        if (h.info < 24) {
            h.arg = h.info;
        } else if (h.info <= 27) {
            const int n = 1 << (h.info - 24);
            need(static_cast<std::uint64_t>(n));
            for (int i = 0; i < n; ++i) h.arg = (h.arg << 8) | *p_++;
        } else if (h.info != 31) {
            throw unreadable();
        }
        return h;
    }

    // Passes over one whole item, lists and maps nested at most kMaxFrameDepth levels.
    void skip() {
        // Marks an open list or map that ends with a break instead of a count. No counted one can
        // reach this value, as its count is bounded by the bytes left in the frame.
        static constexpr std::uint64_t kIndefinite = ~std::uint64_t{0};
        // Items still to come in each open list or map. Fixed room: a growing
        // vector's larger allocations make the allocator sweep all freed
        // small blocks on every frame.
        struct Open {
            std::array<std::uint64_t, kMaxFrameDepth> items;
            std::size_t n = 0;
            bool empty() const { return n == 0; }
            std::size_t size() const { return n; }
            std::uint64_t& back() { return items[n - 1]; }
            void push_back(std::uint64_t v) { items[n++] = v; }
            void pop_back() { --n; }
        } open;
        const std::size_t maxDepth = kMaxFrameDepth;
        // An item is complete: count it in the lists and maps it closes.
        auto completed = [&] {
            while (!open.empty()) {
                if (open.back() == kIndefinite || --open.back() > 0) return false;
                open.pop_back();
            }
            return true;
        };
        while (true) {
            const Head h = head();
            bool complete = true;
            switch (h.major) {
                case 0:
                case 1:
                    if (h.info == 31) throw unreadable();
                    break;
                case 2:
                case 3:
                    if (h.info != 31) {
                        skipBytes(h.arg);
                        break;
                    }
                    // Chunks of the same kind, each of definite length, up to a break.
                    while (peek() != 0xFF) {
                        const Head chunk = head();
                        if (chunk.major != h.major || chunk.info == 31) throw unreadable();
                        skipBytes(chunk.arg);
                    }
                    // Steps over the break byte, which peek() only looked at.
                    ++p_;
                    break;
                case 4:
                case 5: {
                    std::uint64_t items = kIndefinite;
                    if (h.info != 31) {
                        // Every item takes a byte at least.
                        if (h.arg > remaining() / (h.major == 5 ? 2 : 1)) throw unreadable();
                        // A map's keys and values are counted singly, so a map of 3 pairs waits
                        // for 6 items. The bound above also keeps the doubling from overflowing.
                        items = h.major == 5 ? 2 * h.arg : h.arg;
                    }
                    // Comes before the push because the array has room for exactly this many
                    // levels. An empty list or map at the limit is refused too.
                    if (open.size() >= maxDepth)
                        throw invalid("a message may nest at most " + std::to_string(maxDepth) +
                                      " levels of maps and lists");
                    // An empty list or map has no item that could close it later, so it is not
                    // opened and counts as complete at once.
                    if (items != 0) {
                        open.push_back(items);
                        complete = false;
                    }
                    break;
                }
                case 6: complete = false; break;  // a tag: its item follows
                // head() has already read the bytes of a simple value or a real number as its
                // argument, so only the break needs work here. It may close nothing but an
                // innermost list or map of indefinite length; that one is then complete and is
                // counted in its parent below.
                case 7:
                    if (h.info == 31) {
                        if (open.empty() || open.back() != kIndefinite) throw unreadable();
                        open.pop_back();
                    }
                    break;
            }
            if (complete && completed()) return;
        }
    }

    bool atEnd() const { return p_ == end_; }
    // The next n bytes, passed over.
    std::string_view text(std::uint64_t n) {
        need(n);
        const std::string_view out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }

private:
    static DatabaseError unreadable() { return invalid("unreadable message"); }
    std::uint64_t remaining() const { return static_cast<std::uint64_t>(end_ - p_); }
    // Compares lengths instead of moving the pointer first: n comes from the frame and may be as
    // large as 64 bits allow, which would carry p_ + n past the buffer.
    void need(std::uint64_t n) const {
        if (remaining() < n) throw unreadable();
    }
    std::uint8_t peek() const {
        need(1);
        return *p_;
    }
    std::uint8_t byte() {
        need(1);
        return *p_++;
    }
    void skipBytes(std::uint64_t n) {
        need(n);
        p_ += n;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

}  // namespace

std::string encodeFrame(const Json& message) {
    // Written straight into the frame's text: a page of documents is a few
    // megabytes, and a copy of it cost its own allocation and page faults.
    std::string frame;
    Json::to_cbor(message, frame);
    return frame;
}

Json decodeFrame(std::string_view frame) {
    // The decoder below recurses once per level: bound the levels first.
    CborWalk walk(frame);
    walk.skip();
    // The walk stops after one item, so bytes left behind it make the frame unreadable.
    if (!walk.atEnd()) throw invalid("unreadable message");
    Json message;
    try {
        const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
        message = docdb::fromCbor(p, p + frame.size());
    } catch (const Json::exception&) {
        throw invalid("unreadable message");
    }
    if (!message.is_object()) throw invalid("a message must be a map");
    return message;
}

// Reads the top-level keys in order and stops at the first "id", so it can also find the id of a
// frame that decodeFrame refuses, provided the damage lies behind the id. A map of indefinite
// length, or a key that is not a plain text string, gives null.
Json requestId(std::string_view frame) {
    try {
        CborWalk walk(frame);
        const auto map = walk.head();
        if (map.major != 5 || map.info == 31) return nullptr;
        for (std::uint64_t i = 0; i < map.arg; ++i) {
            const auto key = walk.head();
            if (key.major != 3 || key.info == 31) return nullptr;
            if (walk.text(key.arg) != "id") {
                // The key has been read, so this passes over its value, however it is built, and
                // leaves the walk at the next key.
                walk.skip();
                continue;
            }
            const auto value = walk.head();
            // Bounds both signs at once, so neither conversion below can overflow.
            if (value.info == 31 || value.arg > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return nullptr;
            if (value.major == 0) return static_cast<std::int64_t>(value.arg);
            // CBOR stores a negative number n as -1 - n: the argument 0 is -1 and 41 is -42. The
            // largest argument let through gives exactly the smallest int64.
            if (value.major == 1) return -1 - static_cast<std::int64_t>(value.arg);
            return nullptr;
        }
    } catch (const DatabaseError&) {
    }
    return nullptr;
}

// "where" and "order" are written even when empty, while "limit" and "changedAfter" are left out
// when unset; decodeQuery takes their absence as unset.
Json encodeQuery(const Query& query) {
    Json spec = Json::object();
    spec["path"] = query.collectionPath();
    Json where = Json::array();
    for (const auto& f : query.filters()) where.push_back(Json::array({f.field, opName(f.op), f.value}));
    spec["where"] = std::move(where);
    Json order = Json::array();
    for (const auto& o : query.orders())
        order.push_back(Json::array({o.field, o.direction == Direction::Descending ? "desc" : "asc"}));
    spec["order"] = std::move(order);
    if (query.limitCount()) spec["limit"] = *query.limitCount();
    if (query.changedAfterVersion()) spec["changedAfter"] = *query.changedAfterVersion();
    return spec;
}

Query decodeQuery(DocumentDatabase* db, const Json& spec) {
    if (!spec.is_object()) throw invalid("a query must be a map");
    // Each step below replaces q with the query that where, orderBy, limit or changedAfter
    // returns, so filters and orders are applied in the order they were sent.
    Query q = CollectionRef(db, textField(spec, "path"));
    for (const auto& f : listField(spec, "where")) {
        // Only the field and operator have to be text; the value may be of any kind here and is
        // passed to Query::where as it came, as 5 in ["amount", ">=", 5].
        if (!f.is_array() || f.size() != 3 || !f[0].is_string() || !f[1].is_string()) throw invalid("bad filter");
        q = q.where(f[0].get<std::string>(), f[1].get<std::string>(), f[2]);
    }
    for (const auto& o : listField(spec, "order")) {
        if (!o.is_array() || o.size() != 2 || !o[0].is_string() || !o[1].is_string()) throw invalid("bad order");
        const std::string& dir = o[1].get_ref<const std::string&>();
        // An unknown direction is refused, because the line below would otherwise take it for
        // ascending.
        if (dir != "asc" && dir != "desc") throw invalid("bad order direction");
        q = q.orderBy(o[0].get<std::string>(), dir == "desc" ? Direction::Descending : Direction::Ascending);
    }
    if (spec.contains("limit")) q = q.limit(wholeField(spec, "limit"));
    if (spec.contains("changedAfter")) q = q.changedAfter(wholeField(spec, "changedAfter"));
    return q;
}

Json encodeAggregation(const Aggregation& aggregation) {
    Json spec{{"sums", aggregation.sums}};
    if (aggregation.groupBy) spec["groupBy"] = *aggregation.groupBy;
    return spec;
}

Aggregation decodeAggregation(const Json& spec) {
    if (!spec.is_object()) throw invalid("an aggregation must be a map");
    Aggregation a;
    const Json& sums = listField(spec, "sums");
    // Checked before any name is copied, so an overlong list costs no copying.
    if (sums.size() > docdb::kMaxAggregateSums) throw invalid("too many sums in one aggregation");
    for (const auto& f : sums) {
        if (!f.is_string()) throw invalid("bad sum");
        a.sums.push_back(f.get<std::string>());
    }
    if (spec.contains("groupBy")) a.groupBy = textField(spec, "groupBy");
    return a;
}

// Each group becomes [value, count, [sum, ...]], with the sums in the order the group holds them;
// they carry no field names.
Json encodeGroups(const std::vector<AggregateGroup>& groups) {
    Json out = Json::array();
    for (const auto& g : groups) out.push_back(Json::array({g.value, g.count, g.sums}));
    return out;
}

// The parameter sums is how many sums each row has to hold. With 2, the row ["north", 3, [10,
// 2.5]] gives a count of 3 and the sums 10.0 and 2.5, while a row with one sum raises the error. A
// caller can therefore index each group's sums by position. An empty list gives no groups.
std::vector<AggregateGroup> decodeGroups(const Json& groups, std::size_t sums) {
    const auto bad = [] { return DatabaseError(DatabaseError::Code::Internal, "the server's figures are unreadable"); };
    if (!groups.is_array()) throw bad();
    std::vector<AggregateGroup> out;
    out.reserve(groups.size());
    for (const auto& row : groups) {
        if (!row.is_array() || row.size() != 3 || !row[1].is_number_integer() || !row[2].is_array() ||
            row[2].size() != sums)
            throw bad();
        AggregateGroup g{row[0], row[1].get<std::int64_t>(), {}};
        for (const auto& v : row[2]) {
            if (!v.is_number()) throw bad();
            g.sums.push_back(v.get<double>());
        }
        out.push_back(std::move(g));
    }
    return out;
}

// A delete carries null in the fourth place, so the list has four entries for every kind, as
// decodeWrite requires.
Json encodeWrite(const Write& write) {
    if (write.kind != WriteKind::Delete) docdb::checkDocumentDepth(write.data);
    return Json::array({kindName(write.kind), write.collectionPath, write.id,
                        write.kind == WriteKind::Delete ? Json() : write.data});
}

Json encodeWrite(Write&& write) {
    // Has to come first: the depth check and the move below work on write.data as the expansion
    // leaves it.
    docdb::expandStored(write);
    if (write.kind != WriteKind::Delete) docdb::checkDocumentDepth(write.data);
    // Moved out only after the depth check, which still needs the data in place. The caller's
    // write is left without its content.
    Json data = write.kind == WriteKind::Delete ? Json() : std::move(write.data);
    return Json::array({kindName(write.kind), std::move(write.collectionPath), std::move(write.id), std::move(data)});
}

Write decodeWrite(const Json& spec) {
    if (!spec.is_array() || spec.size() != 4 || !spec[0].is_string() || !spec[1].is_string() ||
        !spec[2].is_string())
        throw invalid("bad write");
    Write w;
    const std::string& kind = spec[0].get_ref<const std::string&>();
    if (kind == "set") w.kind = WriteKind::Set;
    else if (kind == "merge") w.kind = WriteKind::Merge;
    else if (kind == "update") w.kind = WriteKind::Update;
    else if (kind == "delete") w.kind = WriteKind::Delete;
    else throw invalid("bad write kind");
    w.collectionPath = spec[1].get<std::string>();
    w.id = spec[2].get<std::string>();
    // Called for its check alone, the result being dropped. Path and id are checked for a delete
    // as well.
    docdb::splitCollectionPath(w.collectionPath);
    docdb::checkDocumentId(w.id);
    // Set, merge and update all need a map. For a delete the fourth entry is ignored, whatever it
    // holds, and w.data stays as it was constructed.
    if (w.kind != WriteKind::Delete) {
        if (!spec[3].is_object()) throw invalid("document data must be a map");
        docdb::checkDocumentDepth(spec[3]);
        w.data = spec[3];
    }
    return w;
}

DatabaseError::Code codeOfName(std::string_view name) {
    // Compares against codeName, so the spellings live in one place. A code missing from this list
    // comes back as Internal, so a new code has to be added here too.
    for (auto code : {Code::NotFound, Code::InvalidArgument, Code::FailedPrecondition, Code::Aborted,
                      Code::Unavailable, Code::DataLoss, Code::PermissionDenied, Code::Unauthenticated,
                      Code::ResourceExhausted})
        if (DatabaseError::codeName(code) == name) return code;
    return Code::Internal;
}

// The result refers into message and is valid only while that message lives unchanged.
const std::string& textField(const Json& message, std::string_view key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_string()) throw invalid("missing text field " + std::string(key));
    return it->get_ref<const std::string&>();
}

std::int64_t wholeField(const Json& message, std::string_view key) {
    auto it = message.find(key);
    // A real number is refused even when it has no fraction, such as 5.0.
    if (it == message.end() || !(it->is_number_integer() || it->is_number_unsigned()))
        throw invalid("missing whole number field " + std::string(key));
    return it->get<std::int64_t>();
}

// A missing field counts as an empty list, which lets a query come without "where" or "order"; a
// field that is present but no list, null included, raises the error.
const Json& listField(const Json& message, std::string_view key) {
    // Static because the function returns a reference, which has to outlive the call.
    static const Json kEmpty = Json::array();
    auto it = message.find(key);
    if (it == message.end()) return kEmpty;
    if (!it->is_array()) throw invalid("field " + std::string(key) + " must be a list");
    return *it;
}

}  // namespace tallyvo::remote

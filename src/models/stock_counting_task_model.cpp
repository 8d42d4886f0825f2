/*
 * Turns stock counting tasks and their counted lines into JSON documents and back. Reading and
 * writing meet at the category field, which has two stored forms: an array under "categories" and
 * a comma-joined text under "category". Writing produces both forms from the one vector; reading
 * takes the array when there is one and otherwise splits the text with the UTF-8 aware trimming
 * helpers here. Entries are converted one by one through StockCountEntry, and copyWith yields an
 * altered copy without touching the original.
 */
#include "models/stock_counting_task_model.h"

#include <cstddef>
#include <string_view>

namespace tallyvo {

namespace {

// Unicode white space and the byte-order mark: the blanks older tasks may
// carry around a category in their comma-joined text.
bool isBlank(char32_t c) {
    // The argument is a code point, not a byte: several of these blanks take two or three bytes in
    // UTF-8, so text must pass through decode first.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Decodes the UTF-8 sequence of `len` bytes at `p`; malformed input decodes
// to a value that is never blank.
char32_t decode(std::string_view s, std::size_t p, std::size_t len) {
    // Plain char may be signed, so the cast stops bytes from 0x80 up turning negative before the
    // masks and shifts. Nothing here checks bounds; callers must make sure that p + len lies
    // within s.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[p + i]); };
    switch (len) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    // The bytes E2 80 89 give 0x2000 | 0 | 0x09 = 0x2009, which isBlank accepts as part of its
    // 0x2000 to 0x200A range.
    case 3: return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    // One past the highest Unicode code point, so isBlank rejects it. Four-byte characters need no
    // decoding, because the blanks listed above all fit in three bytes.
    default: return 0x110000;
    }
}

// Reads the length from the high bits of the first byte. A byte that cannot start a sequence
// counts as length 1, so the result is never 0 and the trimming loop always advances.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Trims whole characters from both ends and leaves inner blanks alone; text made up entirely of
// blanks comes back empty.
std::string trimBlanks(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t len = sequenceLength(static_cast<unsigned char>(s[begin]));
        // The length test has to come first, since decode would otherwise read past the end when
        // the text stops in the middle of a sequence.
        if (begin + len > s.size() || !isBlank(decode(s, begin, len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over continuation bytes (10xxxxxx) to find where the last character starts,
        // but not below begin. For a trailing E3 80 80 it moves from the final 80 to E3, giving
        // length 3 and the blank 0x3000.
        std::size_t lead = end - 1;
        while (lead > begin && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
        const std::size_t len = end - lead;
        // If the lead byte announces a different length than was walked, the tail is not one whole
        // character, so trimming stops and the bytes stay.
        if (sequenceLength(static_cast<unsigned char>(s[lead])) != len ||
            !isBlank(decode(s, lead, len)))
            break;
        end = lead;
    }
    return std::string(s.substr(begin, end - begin));
}

// Tasks stored before several categories were allowed hold only the text key
// "category", possibly comma-joined.
std::vector<std::string> readCategories(const Json& map) {
    // An array under "categories" wins even when it is empty; "category" is consulted when that
    // key is missing or holds something other than an array.
    const Json* list = read::find(map, "categories");
    if (list != nullptr && list->is_array())
        return read::textList(map, "categories", read::ListRule::Required);

    const Json* single = read::find(map, "category");
    if (single == nullptr || !single->is_string()) return {};
    const auto& text = single->get_ref<const std::string&>();
    // Text without a comma is kept exactly as stored, with no trimming.
    if (text.find(',') == std::string::npos) return {text};

    // Splits at commas, trims each piece and drops the empty ones: "Dairy, , Snacks," yields
    // "Dairy" and "Snacks".
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::size_t stop = comma == std::string::npos ? text.size() : comma;
        std::string piece = trimBlanks(std::string_view(text).substr(start, stop - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        // Tested after the piece is stored, so the text behind the last comma is not lost. After a
        // trailing comma, start equals text.size(), which substr accepts and answers with an empty
        // view.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Builds the text form that readCategories can split again: "Dairy" and "Snacks" become "Dairy,
// Snacks", and the blank after the comma is trimmed on reading. An empty vector gives empty text.
std::string joinCategories(const std::vector<std::string>& categories) {
    std::string out;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i > 0) out += ", ";
        out += categories[i];
    }
    return out;
}

}  // namespace

StockCountEntry StockCountEntry::fromJson(const Json& map) {
    StockCountEntry r;
    r.productId = read::text(map, "productId", "");
    r.productName = read::text(map, "productName", "");
    r.countedQty = read::whole(map, "countedQty", 0);
    return r;
}

Json StockCountEntry::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["countedQty"] = countedQty;
    return m;
}

StockCountingTaskModel StockCountingTaskModel::fromJson(const Json& map) {
    StockCountingTaskModel r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.categories = readCategories(map);
    // The fallback equals the member's default, so a document without a stock type and a newly
    // built task agree.
    r.stockType = read::text(map, "stockType", "godown");
    r.assignedToId = read::text(map, "assignedToId", "");
    r.assignedToName = read::text(map, "assignedToName", "");
    r.status = read::enumByName<CountingTaskStatus>(map, "status");
    r.createdBy = read::text(map, "createdBy", "");
    // Strict parse, but a missing date means the task was just assigned.
    r.createdAt = read::strictDateOrNow(map, "createdAt");
    r.completedAt = read::optionalDate(map, "completedAt");
    r.entries = read::records<StockCountEntry>(map, "entries", read::ListRule::DefaultEmpty);
    return r;
}

Json StockCountingTaskModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["categories"] = categories;
    // Derived from the vector on each write, so the two keys cannot drift apart. Keep both:
    // readers that know just the text key depend on this one.
    m["category"] = joinCategories(categories);
    m["stockType"] = stockType;
    m["assignedToId"] = assignedToId;
    m["assignedToName"] = assignedToName;
    m["status"] = write::enumeration(status);
    m["createdBy"] = createdBy;
    m["createdAt"] = write::date(createdAt);
    m["completedAt"] = write::date(completedAt);
    m["entries"] = write::records(entries);
    return m;
}

// Copies the whole task, then overwrites what the change set holds; an unset optional means "keep
// the current value".
StockCountingTaskModel StockCountingTaskModel::copyWith(const Changes& c) const {
    StockCountingTaskModel r = *this;
    if (c.businessId) r.businessId = *c.businessId;
    return r;
}

}  // namespace tallyvo

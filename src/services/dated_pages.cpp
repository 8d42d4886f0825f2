#include "services/dated_pages.h"

#include <cstdint>
#include <stdexcept>

namespace tallyvo {

DocPage pageByDate(const Query& base, std::string_view field, const std::optional<DateCursor>& after, int size) {
    if (size < 1) throw std::invalid_argument("a page holds at least one record");
    Query q = base;
    if (after) q = q.where(field, "<=", after->date);
    q = q.orderBy(field, Direction::Descending);
    // The cursor's own date comes first, largest id first: those up to the
    // cursor were on earlier pages. One more than the page tells whether
    // another follows; many records of one instant may need a longer read.
    for (std::int64_t want = static_cast<std::int64_t>(size) + 1;; want *= 2) {
        std::vector<DocumentSnapshot> read = q.limit(want).get().takeDocs();
        const bool exhausted = read.size() < static_cast<std::size_t>(want);
        std::vector<DocumentSnapshot> fresh;
        fresh.reserve(read.size());
        for (auto& d : read) {
            const Json* date = d.get(field);
            if (after && fresh.empty() && date != nullptr && *date == after->date && d.id() >= after->id) continue;
            fresh.push_back(std::move(d));
        }
        if (!exhausted && fresh.size() <= static_cast<std::size_t>(size)) continue;
        DocPage page;
        if (fresh.size() > static_cast<std::size_t>(size)) {
            fresh.resize(static_cast<std::size_t>(size));
            const DocumentSnapshot& last = fresh.back();
            page.next = DateCursor{last.get(field) ? *last.get(field) : Json(), last.id()};
        }
        page.docs = std::move(fresh);
        return page;
    }
}

}  // namespace tallyvo

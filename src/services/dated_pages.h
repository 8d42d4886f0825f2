#pragma once
// A list read a page at a time in the order of one date field, newest
// first, with a cursor on that date and the document id, so a page costs
// what it shows however long the history is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo {

// Where a page ended: the last document's stored date and its id (the order
// is the date, newest first, then the id, largest first).
struct DateCursor {
    Json date;
    std::string id;
};

struct DocPage {
    std::vector<DocumentSnapshot> docs;
    // Where the next page starts; none once the list is done.
    std::optional<DateCursor> next;
};

// At most `size` (at least 1) documents of `base` after the cursor (from the
// newest without one), ordered by `field` newest first.
DocPage pageByDate(const Query& base, std::string_view field, const std::optional<DateCursor>& after, int size);

}  // namespace tallyvo

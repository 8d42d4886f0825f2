#pragma once

// The stored and sent form of a document: CBOR, which keeps key order, whole
// against real numbers, and binary subtypes (as tags).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/record_json.h"

namespace tallyvo::docdb {

// Byte for byte what Json::to_cbor writes, which stored documents hold.
std::vector<std::uint8_t> encodeDocument(const Json& doc);

// Json::from_cbor (strict, tags stored), building each list at its final
// size at once: a third of the allocations, so reading stays linear in the
// document's size. Throws Json::exception on bytes that are not one item.
Json fromCbor(const std::uint8_t* first, const std::uint8_t* last);

// A stored document; unreadable bytes are DatabaseError(DataLoss).
Json decodeDocument(const void* data, std::size_t size);

// Minimal CBOR walker: reads an item's head, or skips the item, without
// decoding it (finds one top-level key of a stored document).
struct CborCursor {
    const std::uint8_t* p;
    const std::uint8_t* end;

    bool head(std::uint8_t& major, std::uint64_t& arg) {
        if (p >= end) return false;
        const std::uint8_t b = *p++;
        major = b >> 5;
        const std::uint8_t info = b & 0x1F;
        if (info < 24) {
            arg = info;
            return true;
        }
        int n = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (n == 0 || end - p < n) return false;  // indefinite lengths are never written
        arg = 0;
        for (int i = 0; i < n; ++i) arg = (arg << 8) | *p++;
        return true;
    }

    bool skip(int depth = 0) {
        if (depth > 200) return false;
        std::uint8_t major;
        std::uint64_t arg;
        if (!head(major, arg)) return false;
        switch (major) {
            case 0:
            case 1:
            case 7: return true;
            case 2:
            case 3:
                if (static_cast<std::uint64_t>(end - p) < arg) return false;
                p += arg;
                return true;
            case 4:
                for (std::uint64_t i = 0; i < arg; ++i)
                    if (!skip(depth + 1)) return false;
                return true;
            case 5:
                for (std::uint64_t i = 0; i < 2 * arg; ++i)
                    if (!skip(depth + 1)) return false;
                return true;
            case 6: return skip(depth + 1);
        }
        return false;
    }
};

}  // namespace tallyvo::docdb

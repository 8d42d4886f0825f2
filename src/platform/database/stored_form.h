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

}  // namespace tallyvo::docdb

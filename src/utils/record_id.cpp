#include "utils/record_id.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "models/date_time.h"

namespace tallyvo {

std::string makeRecordId() {
    // Straight from the system's entropy source: ids are made a few at a time.
    std::random_device source;
    const std::uint32_t suffix = static_cast<std::uint32_t>(source());
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(suffix));
    return std::to_string(clock::now().toEpochMillis()) + "-" + hex;
}

}  // namespace tallyvo

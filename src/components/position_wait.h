#pragma once
// Waiting for the device's position at most so long before saving without
// it: a position source that never answers must not hold a save back.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/device/device_position.h"

namespace tallyvo {

using PositionReader = std::function<std::optional<GeoPosition>()>;

// Reads on a thread of its own; a reading that does not come within `limit`
// is left to finish there, and none is returned (logged with `what`, the
// record saved without it). A reader that raises gives none.
std::optional<GeoPosition> positionWithin(PositionReader read, std::chrono::milliseconds limit,
                                          const std::string& what);

// The system's position through LocationService.
PositionReader systemPositionReader();

}  // namespace tallyvo

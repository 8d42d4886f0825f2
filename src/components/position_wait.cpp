/*
 * Runs a position reader on a detached thread and waits for it through a future, so a timeout, an
 * exception and an empty reading all reach the caller as no position.
 */
#include "components/position_wait.h"

#include <future>
#include <memory>
#include <thread>

#include "services/location_service.h"
#include "services/service_log.h"

namespace tallyvo {

std::optional<GeoPosition> positionWithin(PositionReader read, std::chrono::milliseconds limit,
                                          const std::string& what) {
    // Shared with the thread, so a late reading still has a promise to fill after the caller has
    // gone on.
    auto promise = std::make_shared<std::promise<std::optional<GeoPosition>>>();
    auto future = promise->get_future();
    std::thread([promise, read = std::move(read)] {
        try {
            promise->set_value(read());
        } catch (...) {
            promise->set_value(std::nullopt);
        }
    }).detach();
    if (future.wait_for(limit) != std::future_status::ready) {
        logLine("Position not available in time; " + what + " saved without it");
        return std::nullopt;
    }
    return future.get();
}

PositionReader systemPositionReader() {
    return [] { return LocationService().getCurrentLocation(); };
}

}  // namespace tallyvo

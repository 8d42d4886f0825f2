/*
 * Checks the location service switch, then the permission, and only then reads the position,
 * stopping with a log line at the first obstacle. The reading repeats that whole check on each
 * call, so a permission withdrawn between two calls is noticed.
 */
#include "services/location_service.h"

#include <exception>

#include "services/service_log.h"

namespace tallyvo {

// Both arms of the conditional must have one type, hence the explicit shared_ptr around the system
// source.
LocationService::LocationService(std::shared_ptr<DevicePosition> device)
    : device_(device ? std::move(device) : std::shared_ptr<DevicePosition>(makeSystemDevicePosition())) {}

bool LocationService::handlePermission() {
    try {
        if (!device_->isLocationServiceEnabled()) {
            logLine("Location services are disabled.");
            return false;
        }
        LocationPermission permission = device_->checkPermission();
        // Only a plain denial leads to a prompt. The answer replaces the earlier state, so a
        // prompt answered with deniedForever is still caught by the next check.
        if (permission == LocationPermission::denied) {
            permission = device_->requestPermission();
            if (permission == LocationPermission::denied) {
                logLine("Location permissions are denied");
                return false;
            }
        }
        if (permission == LocationPermission::deniedForever) {
            logLine("Location permissions are permanently denied, we cannot request permissions.");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("Error getting location: ") + e.what());
        return false;
    }
}

std::optional<GeoPosition> LocationService::getCurrentLocation() {
    if (!handlePermission()) return std::nullopt;
    try {
        return device_->getCurrentPosition();
    } catch (const std::exception& e) {
        logLine(std::string("Error getting location: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace tallyvo

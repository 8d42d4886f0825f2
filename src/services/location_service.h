#pragma once
// May the application read the device's position, and where is it now.
// Neither call raises: a switched-off service, a refused permission or a
// failed reading gives false or none, and the caller saves without a position.

#include <memory>
#include <optional>

#include "platform/device/device_position.h"

namespace tallyvo {

class LocationService {
public:
    // Without a source, the system's.
    explicit LocationService(std::shared_ptr<DevicePosition> device = nullptr);

    bool handlePermission();
    std::optional<GeoPosition> getCurrentLocation();

private:
    std::shared_ptr<DevicePosition> device_;
};

}  // namespace tallyvo

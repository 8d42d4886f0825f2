#pragma once
// The device's position and the permission to read it. On a desktop without
// a position source this reports the service as switched off: "no position"
// is a normal answer.

#include <memory>
#include <optional>
#include <string>

namespace tallyvo {

struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> accuracy;  // metres, when the source tells
};

enum class LocationPermission { denied, deniedForever, whileInUse, always };

class DevicePosition {
public:
    virtual ~DevicePosition() = default;
    virtual bool isLocationServiceEnabled() = 0;
    virtual LocationPermission checkPermission() = 0;
    // Asks the user once.
    virtual LocationPermission requestPermission() = 0;
    // One reading at the source's default accuracy; raises on failure.
    virtual GeoPosition getCurrentPosition() = 0;
};

// The system's position source (Qt Positioning). An empty name picks the
// default source; a name no plugin offers gives a source that is switched off.
std::unique_ptr<DevicePosition> makeSystemDevicePosition(const std::string& sourceName = {});

}  // namespace tallyvo

// Device position: the permission steps and "no position" as a normal answer.

#include <gtest/gtest.h>

#include <stdexcept>

#include "services/location_service.h"

namespace tallyvo {
namespace {

// Stands in for the device: it returns preset answers and counts prompts and readings, so a test
// can tell a refusal apart from a question that was never asked.
class FakePosition final : public DevicePosition {
public:
    bool enabled = true;
    LocationPermission permission = LocationPermission::whileInUse;
    // What the prompt returns. It is separate from permission, which the prompt leaves unchanged,
    // so a later check still reports the state from before the prompt.
    LocationPermission answer = LocationPermission::whileInUse;
    bool failReading = false;
    int requests = 0;
    int readings = 0;

    bool isLocationServiceEnabled() override { return enabled; }
    LocationPermission checkPermission() override { return permission; }
    LocationPermission requestPermission() override {
        ++requests;
        return answer;
    }
    GeoPosition getCurrentPosition() override {
        ++readings;
        // Thrown after the count goes up, so a failed attempt still counts as a reading.
        if (failReading) throw std::runtime_error("no fix");
        return {27.7, 85.3, 12.0};
    }
};

TEST(LocationService, PermissionSteps) {
    struct Case {
        const char* label;
        bool enabled;
        LocationPermission permission;
        LocationPermission answer;
        bool allowed;
        int requests;
    };
    using P = LocationPermission;
    // In "denied, then granted" the check says denied, one prompt returns whileInUse, and the
    // result is allowed with requests at 1. "denied for ever" has an answer that would grant
    // access, so its 0 requests show that no prompt was made.
    const Case cases[] = {
        {"services off", false, P::whileInUse, P::whileInUse, false, 0},
        {"granted", true, P::always, P::denied, true, 0},
        {"denied for ever", true, P::deniedForever, P::always, false, 0},
        {"denied, then granted", true, P::denied, P::whileInUse, true, 1},
        {"denied twice", true, P::denied, P::denied, false, 1},
        {"denied, then for ever", true, P::denied, P::deniedForever, false, 1},
    };
    for (const auto& c : cases) {
        // A new device for each case starts both counters at 0.
        auto device = std::make_shared<FakePosition>();
        device->enabled = c.enabled;
        device->permission = c.permission;
        device->answer = c.answer;
        LocationService service(device);
        EXPECT_EQ(service.handlePermission(), c.allowed) << c.label;
        // Checked before the position is fetched, because the fake would still report denied and a
        // second check could prompt again.
        EXPECT_EQ(device->requests, c.requests) << c.label;
        const auto position = service.getCurrentLocation();
        EXPECT_EQ(position.has_value(), c.allowed) << c.label;
        // One reading in total also shows that the permission step takes none itself.
        EXPECT_EQ(device->readings, c.allowed ? 1 : 0) << c.label;
    }
}

TEST(LocationService, AFailedReadingIsNoPosition) {
    auto device = std::make_shared<FakePosition>();
    LocationService service(device);
    // The first reading succeeds, so the empty result further down can come from nothing but
    // failReading.
    const auto position = service.getCurrentLocation();
    ASSERT_TRUE(position);
    EXPECT_DOUBLE_EQ(position->latitude, 27.7);
    EXPECT_DOUBLE_EQ(position->longitude, 85.3);
    device->failReading = true;
    EXPECT_FALSE(service.getCurrentLocation());
}

TEST(LocationService, ADesktopWithoutASourceHasNoPosition) {
    // A name that matches no position source must give plain negative answers, since an exception
    // here would fail the test.
    LocationService service(makeSystemDevicePosition("no-such-position-plugin"));
    EXPECT_FALSE(service.handlePermission());
    EXPECT_FALSE(service.getCurrentLocation());
}

}  // namespace
}  // namespace tallyvo

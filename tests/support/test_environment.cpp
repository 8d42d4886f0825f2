// Linked into every test program: a fixed time zone and a headless Qt platform,
// set before main() so that test discovery sees them too.
#include <cstdlib>
#include <ctime>

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("TZ", "Asia/Kathmandu", 1);
        tzset();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};
const TestEnvironment kEnvironment;
}  // namespace

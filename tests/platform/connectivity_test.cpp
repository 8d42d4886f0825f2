/*
 * Checks that one report to ManualConnectivity both reaches a listener of its changed signal and
 * becomes the answer of the next check.
 */
#include "platform/device/connectivity.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

TEST(Connectivity, ManualReportsReachListenersAndChecks) {
    using K = ConnectionKind;
    ManualConnectivity manual;
    QList<K> heard;
    QObject::connect(&manual, &Connectivity::changed, [&](const QList<K>& kinds) { heard = kinds; });
    manual.report({K::mobile});
    EXPECT_EQ(heard, (QList<K>{K::mobile}));
    EXPECT_EQ(manual.check(), (QList<K>{K::mobile}));
}

}  // namespace
}  // namespace tallyvo

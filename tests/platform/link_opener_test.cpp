/*
 * Asks the desktop opener which URLs it can open, without opening one: web links and local files
 * pass, an unregistered scheme, an empty URL and plain text do not.
 */
#include "platform/device/link_opener.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

TEST(DesktopLinkOpener, CanOpenOnlyWhatHasAHandler) {
    DesktopLinkOpener opener;
    EXPECT_TRUE(opener.canOpen(QUrl("https://wa.me/9779841234567?text=hi")));
    EXPECT_TRUE(opener.canOpen(QUrl::fromLocalFile("/tmp/invoice.html")));
    EXPECT_FALSE(opener.canOpen(QUrl("tallyvo-no-such-scheme:abc")));
    EXPECT_FALSE(opener.canOpen(QUrl()));
    EXPECT_FALSE(opener.canOpen(QUrl("no scheme at all")));
}

}  // namespace
}  // namespace tallyvo

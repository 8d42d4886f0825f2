/*
 * Hands links to the desktop to open, turning away a URL that is invalid or has no scheme.
 */
#include "platform/link_opener.h"

#include <QDesktopServices>

namespace tallyvo {

LinkOpener::~LinkOpener() = default;

bool DesktopLinkOpener::canOpen(const QUrl& url) const {
    return url.isValid() && !url.scheme().isEmpty();
}

bool DesktopLinkOpener::open(const QUrl& url) {
    return canOpen(url) && QDesktopServices::openUrl(url);
}

}  // namespace tallyvo

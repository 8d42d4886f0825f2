#pragma once
// Opening a prepared message link: shared by the SMS and WhatsApp services.

#include <QByteArray>
#include <QUrl>
#include <stdexcept>
#include <string>

#include "platform/device/link_opener.h"

namespace tallyvo::detail {

// The link is already fully encoded; strict parsing keeps it byte for byte.
inline QUrl messageUrl(const std::string& link) {
    return QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
}

// false when nothing can open it; raises when the handler fails.
inline bool openMessageLink(LinkOpener& opener, const std::string& link, const char* what) {
    const QUrl url = messageUrl(link);
    if (!opener.canOpen(url)) return false;
    if (!opener.open(url)) throw std::runtime_error(std::string("Could not open the ") + what + " link");
    return true;
}

}  // namespace tallyvo::detail

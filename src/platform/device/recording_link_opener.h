#pragma once
// A LinkOpener for tests and headless runs: records what it was asked to
// open instead of starting another program.

#include <QSet>
#include <QString>
#include <QUrl>
#include <mutex>
#include <vector>

#include "platform/device/link_opener.h"

namespace tallyvo {

class RecordingLinkOpener final : public LinkOpener {
public:
    // Schemes it claims a handler for.
    QSet<QString> openableSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                  QStringLiteral("sms")};
    // Makes open() fail after canOpen() said yes (a broken handler).
    bool failOpen = false;

    bool canOpen(const QUrl& url) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(url);
        return url.isValid() && openableSchemes.contains(url.scheme().toLower());
    }
    bool open(const QUrl& url) override {
        if (!canOpen(url) || failOpen) return false;
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        return true;
    }

    std::vector<QUrl> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::vector<QUrl> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<QUrl> asked_;
    std::vector<QUrl> opened_;
};

}  // namespace tallyvo

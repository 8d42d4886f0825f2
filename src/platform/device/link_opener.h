#pragma once
// Opening a link (web page, file, mail, phone or message address) with the
// desktop's own handler. Callers hold the interface so tests can record the
// links instead of starting a browser.

#include <QUrl>

namespace tallyvo {

class LinkOpener {
public:
    virtual ~LinkOpener();
    virtual bool canOpen(const QUrl&) const = 0;
    virtual bool open(const QUrl&) = 0;
};

// Hands the link to QDesktopServices (ShellExecute on Windows, the desktop's
// opener elsewhere); no command interpreter is involved. Needs a
// QGuiApplication.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;
};

}  // namespace tallyvo

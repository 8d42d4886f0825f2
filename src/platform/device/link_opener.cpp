#include "platform/device/link_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace tallyvo {

LinkOpener::~LinkOpener() = default;

namespace {

// Whether the desktop has an application registered for the scheme. Asked
// for schemes without a sure handler ("sms:"): without this the desktop's
// opener reports success and shows an "find an app" prompt, or nothing.
bool hasSchemeHandler(const QString& scheme) {
#if defined(Q_OS_WIN)
    QSettings key(QStringLiteral("HKEY_CLASSES_ROOT\\") + scheme, QSettings::NativeFormat);
    return key.contains(QStringLiteral("URL Protocol"));
#else
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return false;
    QProcess query;
    // Arguments go to the program directly; the scheme is already limited to
    // letters, digits and "+-." by QUrl.
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
#endif
}

}  // namespace

bool DesktopLinkOpener::canOpen(const QUrl& url) const {
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    // A browser and a file manager are always there.
    if (scheme == u"http" || scheme == u"https" || scheme == u"file") return true;
    return hasSchemeHandler(scheme);
}

bool DesktopLinkOpener::open(const QUrl& url) {
    return canOpen(url) && QDesktopServices::openUrl(url);
}

}  // namespace tallyvo

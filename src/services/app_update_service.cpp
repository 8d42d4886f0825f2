/*
 * Compares the running build with one published version document and opens the published link on
 * request. checkForUpdate() applies the defaults, compares, and turns a standard exception on the
 * way into a Failed outcome. It does not test the link, so `updateUrl` in its result is raw text
 * until launchUpdate() checks it.
 */
#include "services/app_update_service.h"

#include <array>
#include <charconv>

#include "platform/database/document_db.h"
#include "platform/device/link_opener.h"
#include "services/build_settings.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// A whole number of digits only, else 0 ("0-beta", "", "x").
std::int64_t wholeOrZero(std::string_view text) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Both tests are needed: from_chars stops quietly at the first character it cannot use, so
    // "12a" would otherwise give 12. A number too large for 64 bits also gives 0.
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return n;
}

std::array<std::int64_t, 3> firstThree(const std::string& version) {
    std::array<std::int64_t, 3> parts{0, 0, 0};
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t dot = version.find('.', start);
        parts[i] = wholeOrZero(std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos
                                                                                              : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

AppUpdateService::AppUpdateService(DocumentDatabase& db, std::optional<PackageInfo> packageInfo)
    : db_(db), package_(packageInfo ? *packageInfo : PackageInfo{build::kVersion, build::kBuildNumber}) {}

bool AppUpdateService::_isNewerVersion(const std::string& current, const std::string& latest,
                                       std::int64_t currentBuild, std::int64_t latestBuild) {
    const auto a = firstThree(current);
    const auto b = firstThree(latest);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The first place that differs decides, as numbers and not as text: 1.10.0 is newer than
        // 1.9.5. Only a full tie reaches the build numbers.
        if (b[i] > a[i]) return true;
        if (b[i] < a[i]) return false;
    }
    return currentBuild < latestBuild;
}

UpdateInfo AppUpdateService::readVersionDocument(const Json& document, const std::string& runningVersion) {
    UpdateInfo info;
    // With the running version as default, a document without this field ties, and the build
    // number alone decides.
    info.latestVersion = read::text(document, "latestVersion", runningVersion);
    info.latestBuildNumber = read::whole(document, "latestBuildNumber", 0);
    info.updateUrl = read::text(document, "updateUrl", "");
    info.forceUpdate = read::flag(document, "forceUpdate", false);
    info.releaseNotes = read::text(document, "releaseNotes", "Bug fixes and improvements.");
    return info;
}

UpdateCheck AppUpdateService::checkForUpdate() const {
    UpdateCheck result;
    try {
        const DocumentSnapshot snap = db_.collection("app_config").doc("version").get();
        // Tested before the defaults are applied, which would make an empty document look like a
        // published version equal to the running one.
        if (!snap.exists() || !snap.data().is_object() || snap.data().empty()) {
            result.outcome = UpdateCheck::Outcome::NotPublished;
            return result;
        }
        result.info = readVersionDocument(snap.data(), package_.version);
        const bool newer = _isNewerVersion(package_.version, result.info.latestVersion,
                                           wholeOrZero(package_.buildNumber), result.info.latestBuildNumber);
        result.outcome = newer ? UpdateCheck::Outcome::Newer : UpdateCheck::Outcome::Current;
    } catch (const std::exception& e) {
        logLine(std::string("Error checking for update: ") + e.what());
        result.outcome = UpdateCheck::Outcome::Failed;
        result.error = e.what();
        // A failed check carries only its error, never a half-used document.
        result.info = {};
    }
    return result;
}

std::optional<QUrl> AppUpdateService::safeUpdateLink(const std::string& url) {
    const QString text = QString::fromStdString(url).trimmed();
    // A backslash never belongs in a web address; Windows reads it as a path.
    if (text.isEmpty() || text.contains(QLatin1Char('\\'))) return std::nullopt;
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty() ||
        !link.userInfo().isEmpty())
        return std::nullopt;
    return link;
}

bool AppUpdateService::launchUpdate(LinkOpener& opener, const std::string& url) {
    const auto link = safeUpdateLink(url);
    if (!link || !opener.canOpen(*link)) return false;
    return opener.open(*link);
}

}  // namespace tallyvo

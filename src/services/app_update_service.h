#pragma once
// The update check: compares the running version with the one the firm
// publishes in "app_config"/"version" (kept outside the program, read only),
// and opens the published link, only when it is a plain https address.
// Nothing is downloaded or run by the program itself.

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace tallyvo {

class DocumentDatabase;
class LinkOpener;

// The version document with its defaults applied.
struct UpdateInfo {
    std::string latestVersion;
    std::int64_t latestBuildNumber = 0;
    std::string updateUrl;
    bool forceUpdate = false;
    std::string releaseNotes;
};

struct UpdateCheck {
    enum class Outcome {
        Newer,         // `info` holds the published version
        Current,       // the running version is the newest
        NotPublished,  // no version document for this installation
        Failed,        // could not check: `error` says why
    };
    Outcome outcome = Outcome::Failed;
    UpdateInfo info;
    std::string error;
};

class AppUpdateService {
public:
    struct PackageInfo {
        std::string version;
        std::string buildNumber;
    };

    // The running version and build number are the build's own unless given.
    explicit AppUpdateService(DocumentDatabase& db, std::optional<PackageInfo> packageInfo = std::nullopt);

    PackageInfo getPackageInfo() const { return package_; }
    std::string getCurrentVersion() const { return package_.version; }
    std::string getCurrentBuildNumber() const { return package_.buildNumber; }

    // Reads the version document and compares; never raises.
    UpdateCheck checkForUpdate() const;

    // Whether `latest` with its build number is newer than `current`: the
    // first three dot-separated numbers (a piece that is not a number counts
    // 0, missing pieces 0, further ones ignored), then the build numbers.
    static bool _isNewerVersion(const std::string& current, const std::string& latest, std::int64_t currentBuild,
                                std::int64_t latestBuild);
    // The document's fields with their defaults ("latestVersion": the running
    // version); a field of another kind raises ReadError.
    static UpdateInfo readVersionDocument(const Json& document, const std::string& runningVersion);
    // The link, when it may be opened: https, with a host and without user
    // information, in strict form. Anything else (http, file, UNC paths,
    // other schemes) gives nullopt.
    static std::optional<QUrl> safeUpdateLink(const std::string& url);

    // Opens a safe link through `opener`; false for any other link, or when
    // the opener cannot open it.
    static bool launchUpdate(LinkOpener& opener, const std::string& url);

private:
    DocumentDatabase& db_;
    PackageInfo package_;
};

}  // namespace tallyvo

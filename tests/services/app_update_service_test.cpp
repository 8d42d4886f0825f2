// The update check: version comparison, the version document's defaults and
// kinds, the four outcomes, and which links may be opened.

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "platform/device/recording_link_opener.h"
#include "services/app_update_service.h"

namespace tallyvo::testing {
namespace {

TEST(AppUpdateRules, NewerVersion) {
    struct Case {
        const char* current;
        const char* latest;
        std::int64_t currentBuild, latestBuild;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.9", "1.2.10", 3, 0, true},     // numbers, not text
        {"1.10.0", "1.9.9", 1, 99, false},   // the second number decides first
        {"1.2", "1.2.0", 4, 5, true},        // zeros appended, then builds
        {"1.2.0", "1.2", 5, 5, false},
        {"1.0.0", "1.0.0", 0, 1, true},      // a build number that is not one counts 0
        {"2.0.0.1", "2.0.0.7", 3, 3, false}, // the fourth number is ignored
        {"1.0.0-beta", "1.0.0", 1, 1, false},
        {"1.0.0", "1.0.1-beta", 1, 1, false},  // "1-beta" is not a number: 0
        {"1.0.0", "2", 9, 0, true},
        {"3.0.0", "2.99.99", 1, 50, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdateService::_isNewerVersion(c.current, c.latest, c.currentBuild, c.latestBuild), c.newer)
            << c.current << " -> " << c.latest;
}

TEST(AppUpdateRules, VersionDocumentDefaultsAndKinds) {
    const UpdateInfo empty = AppUpdateService::readVersionDocument(Json{{"other", 1}}, "1.4.0");
    EXPECT_EQ(empty.latestVersion, "1.4.0");
    EXPECT_EQ(empty.latestBuildNumber, 0);
    EXPECT_EQ(empty.updateUrl, "");
    EXPECT_FALSE(empty.forceUpdate);
    EXPECT_EQ(empty.releaseNotes, "Bug fixes and improvements.");

    const UpdateInfo full = AppUpdateService::readVersionDocument(
        Json{{"latestVersion", "2.0.0"}, {"latestBuildNumber", 12}, {"updateUrl", "https://x.example/d"},
             {"forceUpdate", true}, {"releaseNotes", "Faster lists"}},
        "1.0.0");
    EXPECT_EQ(full.latestVersion, "2.0.0");
    EXPECT_EQ(full.latestBuildNumber, 12);
    EXPECT_TRUE(full.forceUpdate);
    EXPECT_EQ(full.releaseNotes, "Faster lists");

    for (const Json& wrong : {Json{{"latestBuildNumber", "12"}}, Json{{"forceUpdate", "true"}},
                              Json{{"latestVersion", 2}}, Json{{"updateUrl", Json::array()}},
                              Json{{"releaseNotes", false}}, Json{{"latestBuildNumber", 1.5}}})
        EXPECT_ANY_THROW(AppUpdateService::readVersionDocument(wrong, "1.0.0")) << wrong.dump();
}

TEST(AppUpdateRules, OnlyPlainHttpsLinksOpen) {
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused
    };
    const Case cases[] = {
        {"https://downloads.example.com/tallyvo/setup.exe", "downloads.example.com"},
        {"  https://example.com/x?y=1  ", "example.com"},
        {"HTTPS://Example.com/", "example.com"},
        {"http://example.com/setup.exe", nullptr},
        {"file:///C:/Windows/System32/calc.exe", nullptr},
        {"\\\\server\\share\\setup.exe", nullptr},
        {"https://example.com\\..\\x", nullptr},
        {"ms-settings:windowsupdate", nullptr},
        {"javascript:alert(1)", nullptr},
        {"search-ms:query=x", nullptr},
        {"https://user:pass@example.com/x", nullptr},
        {"https://user@example.com/x", nullptr},
        {"https:///path-only", nullptr},
        {"https://", nullptr},
        {"https://exa mple.com/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto link = AppUpdateService::safeUpdateLink(c.url);
        if (c.host) {
            ASSERT_TRUE(link.has_value()) << c.url;
            EXPECT_EQ(link->host().toStdString(), c.host) << c.url;
        } else {
            EXPECT_FALSE(link.has_value()) << c.url << " -> " << link.value_or(QUrl()).toString().toStdString();
        }
    }
    RecordingLinkOpener opener;
    EXPECT_FALSE(AppUpdateService::launchUpdate(opener, "file:///etc/passwd"));
    EXPECT_FALSE(AppUpdateService::launchUpdate(opener, "http://example.com/"));
    EXPECT_TRUE(AppUpdateService::launchUpdate(opener, "https://example.com/get"));
    ASSERT_EQ(opener.opened().size(), 1u);
    EXPECT_EQ(opener.opened()[0].toString().toStdString(), "https://example.com/get");
}

class AppUpdateServiceTest : public DataTest {
protected:
    AppUpdateService service() { return AppUpdateService(*db_, AppUpdateService::PackageInfo{"1.2.0", "7"}); }
    void publish(const Json& doc) { db_->collection("app_config").doc("version").set(doc); }
};

TEST_F(AppUpdateServiceTest, FourOutcomes) {
    EXPECT_EQ(service().checkForUpdate().outcome, UpdateCheck::Outcome::NotPublished);

    publish(Json{{"latestVersion", "1.2.0"}});
    EXPECT_EQ(service().checkForUpdate().outcome, UpdateCheck::Outcome::Current);

    publish(Json{{"latestBuildNumber", 8}});  // no version: the running one, with a newer build
    UpdateCheck newer = service().checkForUpdate();
    ASSERT_EQ(newer.outcome, UpdateCheck::Outcome::Newer);
    EXPECT_EQ(newer.info.latestVersion, "1.2.0");
    EXPECT_EQ(newer.info.latestBuildNumber, 8);

    publish(Json{{"latestVersion", "1.3.0"}, {"forceUpdate", "yes"}});
    const UpdateCheck failed = service().checkForUpdate();
    EXPECT_EQ(failed.outcome, UpdateCheck::Outcome::Failed);
    EXPECT_FALSE(failed.error.empty());

    const AppUpdateService built(*db_);
    EXPECT_FALSE(built.getCurrentVersion().empty());
    EXPECT_FALSE(built.getCurrentBuildNumber().empty());
}

}  // namespace
}  // namespace tallyvo::testing

#include <QTemporaryDir>

#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/navigator.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/sqlite_document_db.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Collects the debug lines written during a test.
class LogCapture {
public:
    LogCapture() {
        current_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (!current_) return;
        std::lock_guard lock(current_->mutex_);
        current_->lines_ << msg;
    }
    static inline LogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        folder = std::filesystem::path(dir.path().toStdString());
        setApplicationDataFolder(folder);
        steps = StartupSteps::real(folder);
    }
    QTemporaryDir dir;
    std::filesystem::path folder;
    StartupSteps steps;
};

TEST_F(StartupTest, NormalStartMakesTheServicesAndShowsTheGate) {
    LogCapture log;
    auto services = startUp(folder, steps);
    EXPECT_TRUE(log.lines().contains("Firebase initialized successfully"));
    EXPECT_TRUE(log.lines().contains("Firestore network enabled"));
    ASSERT_NE(services->firestore, nullptr);
    ASSERT_NE(services->audit, nullptr);
    ASSERT_NE(services->localStorage, nullptr);
    EXPECT_TRUE(services->localStorage->store().isOpen(LocalStorageService::kSalesBox));

    MainWindow window(*services);
    EXPECT_EQ(window.windowTitle(), "Tallyvo");
    EXPECT_EQ(window.navigator().topName(), "/");
    EXPECT_EQ(window.navigator().topPage()->objectName(), "authGate");
    // One session for the data access, the audit log and the screens.
    EXPECT_EQ(&services->firestore->session(), window.context().session);
    EXPECT_EQ(services->firestore->auditService(), services->audit.get());
}

TEST_F(StartupTest, FailureTable) {
    struct Case {
        const char* what;
        std::function<void(StartupSteps&)> breakIt;
        bool stops;
        const char* logged;
    };
    const Case cases[] = {
        {"duplicate app", [](StartupSteps& s) {
             s.initCloudApp = [] { throw CloudError("duplicate-app", "exists"); };
         }, false, "Firebase already initialized"},
        {"network, other error", [](StartupSteps& s) {
             s.enableNetwork = [] { throw std::runtime_error("socket"); };
         }, false, "Firebase already initialized: socket"},
        {"cloud error, other code", [](StartupSteps& s) {
             s.initCloudApp = [] { throw CloudError("invalid-api-key", "bad key"); };
         }, true, ""},
        {"network cloud error", [](StartupSteps& s) {
             s.enableNetwork = [] { throw CloudError("unavailable", "no database"); };
         }, true, ""},
        {"store", [](StartupSteps& s) {
             s.initStore = [] { throw std::runtime_error("disk full"); };
         }, false, "Error initializing local store: disk full"},
        {"notifications", [](StartupSteps& s) {
             s.initNotifications = [] { throw std::runtime_error("no tray"); };
         }, false, "Error initializing notifications: no tray"},
        {"local storage", [](StartupSteps& s) {
             s.initLocalStorage = [](LocalStorageService&) { throw std::runtime_error("locked"); };
         }, false, "Error initializing local storage: locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartupSteps broken = StartupSteps::real(folder);
        c.breakIt(broken);
        LogCapture log;
        if (c.stops) {
            EXPECT_THROW(startUp(folder, broken), CloudError);
            continue;
        }
        auto services = startUp(folder, broken);
        EXPECT_TRUE(log.lines().contains(QString::fromLatin1(c.logged))) << log.lines().join("\n").toStdString();
        MainWindow window(*services);
        EXPECT_EQ(window.navigator().topPage()->objectName(), "authGate");
    }
}

TEST(DataFolder, CommandLineOptionMovesIt) {
    QTemporaryDir dir;
    const auto chosen = chooseDataFolder({"tallyvo", "--data-dir", dir.path() + "/trial"});
    EXPECT_EQ(chosen, std::filesystem::path((dir.path() + "/trial").toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    const auto second = chooseDataFolder({"tallyvo", "--data-dir=" + dir.path() + "/other"});
    EXPECT_EQ(second, std::filesystem::path((dir.path() + "/other").toStdString()));
}

}  // namespace
}  // namespace tallyvo

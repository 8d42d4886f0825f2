// The server's log as its operator reads it: refused requests, errors and
// slow requests are there; a line about one record (a notice sent) is not,
// unless details are asked for.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <thread>

#include "server/server_log.h"
#include "server_fixture.h"
#include "services/service_log.h"

namespace tallyvo::server {
namespace {

std::mutex logMutex;
QStringList logged;

void keepLogLine(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(logMutex);
    logged << QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + message;
}

class ServerLogTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        logged.clear();
    }
    void TearDown() override {
        qInstallMessageHandler(nullptr);
        QLoggingCategory::setFilterRules(QString());
        ServerTest::TearDown();
    }
    // The server's own set-up, then the lines kept here instead of printed.
    static void startLog(bool details) {
        installServerLog(details);
        qInstallMessageHandler(keepLogLine);
    }
    static QStringList lines() {
        std::lock_guard lock(logMutex);
        return logged;
    }
};

TEST_F(ServerLogTest, RefusalsAndSlowRequestsAreLoggedAndNoticesOnlyWhenDetailsAreAskedFor) {
    startLog(false);
    const std::string token = sessions_.issue({"sm1", "salesman", "B1"});

    // Refused: no session, and another business's rules.
    Json noSession = handler_->handle(Json{{"id", 1}, {"op", "get"}, {"path", "products"}, {"doc", "p1"}}, "10.0.0.7");
    EXPECT_EQ(noSession["error"], "unauthenticated");
    Json denied = handler_->handle(Json{{"id", 2},
                                        {"op", "commit"},
                                        {"token", token},
                                        {"writes", Json::array({Json::array(
                                                       {"set", "counters", "invoice_B1", Json{{"current", 0}}})})}},
                                   "10.0.0.8");
    EXPECT_EQ(denied["error"], "permission-denied");
    // An ordinary answer: a document that is not there.
    Json missing = handler_->handle(
        Json{{"id", 3}, {"op", "get"}, {"token", token}, {"path", "products"}, {"doc", "nothing"}}, "10.0.0.9");
    EXPECT_FALSE(missing.contains("error"));
    logDetail("Notification sent to own1: New Sale");

    QStringList seen = lines();
    ASSERT_EQ(seen.size(), 2) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen[0].startsWith("tallyvo.server: refused get from 10.0.0.7: unauthenticated"))
        << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith("tallyvo.server: refused commit from 10.0.0.8: permission-denied"))
        << seen[1].toStdString();

    // Every request is slow past a limit of 0 ms.
    handler_->setSlowRequestLimit(std::chrono::milliseconds(0));
    handler_->handle(Json{{"id", 4}, {"op", "get"}, {"token", token}, {"path", "products"}, {"doc", "nothing"}},
                     "10.0.0.9");
    seen = lines();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[2].startsWith("tallyvo.server: slow request: get from 10.0.0.9 took ")) << seen[2].toStdString();

    // Details asked for: the notice's line is there.
    startLog(true);
    logDetail("Notification sent to own1: New Sale");
    seen = lines();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[3], "tallyvo.detail: Notification sent to own1: New Sale");
}

// A flood of refusals (a hostile client) gives ten lines a second; the next
// line says how many were left out.
TEST_F(ServerLogTest, AFloodOfRefusalsIsLoggedTenLinesASecond) {
    startLog(false);
    const Json noSession{{"id", 1}, {"op", "get"}, {"path", "products"}, {"doc", "p1"}};
    for (int i = 0; i < 25; ++i) handler_->handle(noSession, "10.0.0.7");
    ASSERT_EQ(lines().size(), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    handler_->handle(noSession, "10.0.0.7");
    const QStringList seen = lines();
    ASSERT_EQ(seen.size(), 11);
    EXPECT_TRUE(seen.last().endsWith("(15 more like it not logged)")) << seen.last().toStdString();
}

}  // namespace
}  // namespace tallyvo::server

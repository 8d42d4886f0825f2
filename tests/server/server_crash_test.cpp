#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "server_fixture.h"

namespace tallyvo::server {
namespace {

const char* const kToken = "crash-test-session-token-0123456789";

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Child: a server on the port, until killed.
[[noreturn]] void serve(const std::string& instance, quint16 port) {
    try {
        PostgresDocumentDatabase db(testsupport::postgresConninfo(), instance);
        TestSessions sessions;
        sessions.add(kToken, {"u1", "owner", "B1"});
        RequestHandler handler(db, sessions);
        DocumentServer server(handler);
        ServerOptions options;
        options.port = port;
        QString error;
        if (!server.start(options, &error)) ::_exit(3);
        QCoreApplication::exec();
    } catch (...) {
    }
    ::_exit(2);
}

std::unique_ptr<RemoteDocumentDatabase> connectWithin(const std::string& url, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        try {
            auto c = std::make_unique<RemoteDocumentDatabase>(url, std::chrono::seconds(5));
            c->setTokens(kToken);
            return c;
        } catch (const DatabaseError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return nullptr;
}

// The server is killed while clients commit; after each restart every
// acknowledged commit is there and no commit is there in part.
TEST(ServerCrashTest, KilledServerKeepsEveryAcknowledgedCommitAndNoHalfCommit) {
    const std::string instance = "crash" + std::to_string(::getpid());
    PostgresDocumentDatabase check(testsupport::postgresConninfo(), instance);
    const quint16 port = freePort();
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);
    std::mt19937 rng(4321);
    std::int64_t lastAcknowledged = 0;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) serve(instance, port);
        auto c = connectWithin(url, 20);
        ASSERT_TRUE(c) << "the server did not start";
        std::atomic<std::int64_t> acknowledged{lastAcknowledged};
        std::thread writer([&] {
            const std::string pad(300, 'x');
            try {
                while (true) {
                    const std::int64_t n = c->runTransaction([&](Transaction& t) {
                        const auto snap = t.get(c->doc("counters/invoice_B1"));
                        const std::int64_t next = (snap.exists() ? snap.data()["n"].get<std::int64_t>() : 0) + 1;
                        t.set(c->doc("counters/invoice_B1"), {{"n", next}});
                        t.set(c->doc("audit_logs/" + std::to_string(next)), {{"n", next}, {"pad", pad}});
                        t.set(c->doc("sales/a"), {{"businessId", "B1"}, {"n", next}});
                        t.set(c->doc("sales/b"), {{"businessId", "B1"}, {"n", next}, {"more", FieldValue::increment(1)}},
                              SetOptions::merge());
                        return next;
                    });
                    acknowledged = n;
                }
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.code(), DatabaseError::Code::Unavailable) << e.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 300));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        writer.join();
        c.reset();
        ASSERT_TRUE(WIFSIGNALED(status)) << "server ended by itself, status " << status;

        const auto counter = check.doc("counters/invoice_B1").get();
        const std::int64_t n = counter.exists() ? counter.data()["n"].get<std::int64_t>() : 0;
        ASSERT_GE(n, acknowledged.load()) << "round " << round;
        ASSERT_LE(n, acknowledged.load() + 1) << "round " << round;  // at most the one in flight
        EXPECT_EQ(check.doc("sales/a").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(check.doc("sales/b").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(check.doc("sales/b").get().data().value("more", std::int64_t{0}), n);
        EXPECT_EQ(check.collection("audit_logs").get().size(), static_cast<std::size_t>(n));
        lastAcknowledged = n;
    }
    EXPECT_GT(lastAcknowledged, 0);
    check.dropInstance();
}

}  // namespace
}  // namespace tallyvo::server

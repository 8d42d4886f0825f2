#include <QTcpServer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <random>
#include <thread>

#include "platform/accounts/local_account_store.h"
#include "server_fixture.h"
#include "services/index_shapes.h"
#include "support/account_test_support.h"

namespace tallyvo::server {
namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The name the server program's own database sessions carry, so a test can
// tell when PostgreSQL is done with them.
std::string serverSessionName(const std::string& instance) { return instance + "_server"; }

// The server program itself, on the port, until killed.
pid_t startServer(const std::string& instance, quint16 port) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string conninfo =
        testsupport::postgresConninfo() + " application_name=" + serverSessionName(instance);
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::execl(TALLYVO_SERVER_PROGRAM, TALLYVO_SERVER_PROGRAM, "--listen", listen.c_str(), "--database",
                conninfo.c_str(), "--instance", instance.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// A company session made in the server's own account store, as sign-in would.
std::string ownerToken(PostgresDocumentDatabase& db) {
    LocalAccountStore accounts(db, nullptr, tallyvo::testing::cheapAccountOptions());
    const std::string uid = accounts.createEmailAccount("owner@crash.example", "secret-pass");
    db.doc("users/" + uid).set(tallyvo::testing::userDoc("B1", "owner"));
    return accounts.signInWithEmail("owner@crash.example", "secret-pass").token;
}

// A killed server's last COMMIT may still sit in its session's socket:
// PostgreSQL carries it out after the process is gone. Only once every
// session of the server has ended do the stored records stop changing.
bool serverSessionsEndWithin(const std::string& instance, int seconds) {
    PGconn* pg = PQconnectdb(testsupport::postgresConninfo().c_str());
    if (PQstatus(pg) != CONNECTION_OK) {
        PQfinish(pg);
        return false;
    }
    const std::string name = serverSessionName(instance);
    const char* params[] = {name.c_str()};
    bool ended = false;
    for (int i = 0; i < seconds * 20 && !ended; ++i) {
        PGresult* r = PQexecParams(pg, "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", 1,
                                   nullptr, params, nullptr, nullptr, 0);
        ended = PQresultStatus(r) == PGRES_TUPLES_OK && std::atol(PQgetvalue(r, 0, 0)) == 0;
        PQclear(r);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    PQfinish(pg);
    return ended;
}

std::unique_ptr<RemoteDocumentDatabase> connectWithin(const std::string& url, const std::string& token, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        try {
            auto c = std::make_unique<RemoteDocumentDatabase>(url, std::chrono::seconds(5));
            c->setTokens(token);
            return c;
        } catch (const DatabaseError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return nullptr;
}

// The server program is killed while a client commits; after each restart
// every acknowledged commit is there and no commit is there in part.
TEST(ServerCrashTest, KilledServerKeepsEveryAcknowledgedCommitAndNoHalfCommit) {
    const std::string instance = "crash" + std::to_string(::getpid());
    PostgresDocumentDatabase check(testsupport::postgresConninfo(), instance);
    const std::string token = ownerToken(check);
    const quint16 port = freePort();
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);
    std::mt19937 rng(4321);
    std::int64_t lastAcknowledged = 0;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = startServer(instance, port);
        ASSERT_GT(child, 0);
        auto c = connectWithin(url, token, 20);
        ASSERT_TRUE(c) << "the server did not start";
        std::atomic<std::int64_t> acknowledged{lastAcknowledged};
        std::thread writer([&] {
            const std::string pad(300, 'x');
            try {
                while (true) {
                    const std::int64_t n = c->runTransaction([&](Transaction& t) {
                        const auto snap = t.get(c->doc("counters/invoice_B1"));
                        const std::int64_t next = (snap.exists() ? snap.data()["n"].get<std::int64_t>() : 0) + 1;
                        const bool sold = t.get(c->doc("sales/a")).exists();
                        t.set(c->doc("counters/invoice_B1"), {{"n", next}});
                        // An entry stands only beside its change; the server adds its own for sales/b.
                        t.set(c->doc("audit_logs/" + std::to_string(next)),
                              {{"n", next}, {"pad", pad}, {"module", "sale"}, {"targetId", "a"},
                               {"action", sold ? "updated" : "created"}});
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
        ASSERT_TRUE(serverSessionsEndWithin(instance, 30)) << "round " << round;

        const auto counter = check.doc("counters/invoice_B1").get();
        const std::int64_t n = counter.exists() ? counter.data()["n"].get<std::int64_t>() : 0;
        ASSERT_GE(n, acknowledged.load()) << "round " << round;
        ASSERT_LE(n, acknowledged.load() + 1) << "round " << round;  // at most the one in flight
        EXPECT_EQ(check.doc("sales/a").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(check.doc("sales/b").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(check.doc("sales/b").get().data().value("more", std::int64_t{0}), n);
        EXPECT_EQ(check.collection("audit_logs").get().size(), static_cast<std::size_t>(2 * n));
        lastAcknowledged = n;
    }
    EXPECT_GT(lastAcknowledged, 0);
    check.dropInstance();
}

// The program's indexes are made as the server starts, before any client:
// a first posting or page over a large firm never waits for one.
TEST(ServerStartTest, MakesEveryServingIndexBeforeItListens) {
    const std::string instance = "startidx" + std::to_string(::getpid());
    PostgresDocumentDatabase check(testsupport::postgresConninfo(), instance);
    check.dropInstance();
    PostgresDocumentDatabase fresh(testsupport::postgresConninfo(), instance);
    fresh.planIndexes(indexShapes());  // the sign-in's own reads make only listed indexes
    const std::string token = ownerToken(fresh);
    const quint16 port = freePort();
    const pid_t child = startServer(instance, port);
    ASSERT_GT(child, 0);
    auto c = connectWithin("ws://127.0.0.1:" + std::to_string(port), token, 20);
    ASSERT_TRUE(c) << "the server did not start";

    PGconn* pg = PQconnectdb(testsupport::postgresConninfo().c_str());
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    const char* params[] = {instance.c_str()};
    PGresult* r = PQexecParams(pg, "SELECT count(*) FROM pg_indexes WHERE schemaname = $1 AND indexname LIKE 'x\\_%'",
                               1, nullptr, params, nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    const long made = std::atol(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(pg);
    EXPECT_EQ(made, static_cast<long>(servingIndexes(indexShapes()).size()));

    c.reset();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    fresh.dropInstance();
}

}  // namespace
}  // namespace tallyvo::server

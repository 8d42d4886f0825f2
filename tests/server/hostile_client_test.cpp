/*
 * Talks to a running server over WebSocket with frames assembled by hand, and checks that requests
 * too deep, too large or too many are refused while other clients go on being answered. Small
 * builders write CBOR bytes directly; a raw client sends them and gathers the decoded answers,
 * which the tests look up by request id. A second client polls one seeded document from its own
 * thread, so its counts and slowest read show whether the server stalled. The fixture seeds that
 * document and issues the session tokens, so it must be set up before the helpers connect.
 */
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/database/remote_protocol.h"
#include "server_fixture.h"
#include "support/deep_document.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;
using namespace std::chrono_literals;

// ---- CBOR written byte by byte, as a hostile client would ----
std::string head(int major, std::uint64_t n) {
    // The top three bits of the first byte hold the major type, the low five the value itself when
    // it is under 24. So head(5, 2), a map of two pairs, is the single byte 0xA2.
    std::string out;
    const auto first = [&](int info) { out.push_back(static_cast<char>((major << 5) | info)); };
    if (n < 24) {
        first(static_cast<int>(n));
        return out;
    }
    // Picks the narrowest width that holds n; info values 24 to 27 then announce 1, 2, 4 or 8
    // bytes. head(0, 300) needs two bytes and gives 0x19 0x01 0x2C.
    const int bytes = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFFULL ? 4 : 8;
    first(bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27);
    // CBOR wants the most significant byte first; the cast keeps just the low eight bits of each
    // shift.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(n >> (8 * i)));
    return out;
}
std::string text(const std::string& s) { return head(3, s.size()) + s; }
// `levels` lists, one inside the other, around a 1.
std::string nestedLists(int levels) { return std::string(static_cast<std::size_t>(levels), '\x81') + '\x01'; }

// A commit setting {"deep": <levels lists>}: a document nested levels + 1 deep.
std::string deepCommit(std::int64_t id, const std::string& token, const std::string& collection,
                       const std::string& doc, int levels) {
    // The counts in the heads must match what follows: four pairs in the outer map, one write in
    // the list, four items in that write (the kind, collection, document id and data). The id goes
    // out as major type 0, so it must not be negative. The innermost map adds the one level that
    // nestedLists does not count.
    return head(5, 4) + text("id") + head(0, static_cast<std::uint64_t>(id)) + text("op") + text("commit") +
           text("token") + text(token) + text("writes") + head(4, 1) + head(4, 4) + text("set") + text(collection) +
           text(doc) + head(5, 1) + text("deep") + nestedLists(levels);
}

using test::documentOfDepth;

// A WebSocket speaking frames built by hand; answers are collected as they come.
class RawClient {
public:
    // Both handlers are connected before the socket opens, so no early answer or close is missed.
    // They run in the thread that owns the socket, which is why answers_ and closed_ need no lock
    // as long as that same thread uses the client.
    explicit RawClient(const std::string& url) {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& frame) {
            answers_.push_back(remote::decodeFrame(std::string_view(frame.constData(), frame.size())));
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
        socket_.open(QUrl(QString::fromStdString(url)));
        EXPECT_TRUE(eventually([&] { return socket_.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(const std::string& bytes) {
        socket_.sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        socket_.flush();
    }
    void send(const Json& request) { send(remote::encodeFrame(request)); }
    // The answer carrying this id (null: one without an id), waiting for it.
    Json answer(const Json& id) {
        // Points into answers_, which may reallocate when another frame arrives, so the caller
        // gets a copy. If several answers carry the id, the last one wins. A null id matches an
        // answer whose "id" is present and null.
        const Json* found = nullptr;
        eventually([&] {
            for (const auto& a : answers_)
                if (a.contains("id") && a["id"] == id) found = &a;
            return found != nullptr;
        });
        return found ? *found : Json{{"error", "no answer"}};
    }
    std::size_t answered() const { return answers_.size(); }
    const std::vector<Json>& answers() const { return answers_; }
    bool closed() const { return closed_; }

private:
    QWebSocket socket_;
    std::vector<Json> answers_;
    bool closed_ = false;
};

// Reads on a connection of its own, again and again, keeping its slowest answer.
class Bystander {
public:
    // Polling starts as soon as the object is built. Only DatabaseError is caught in the thread;
    // any other exception leaving it would end the whole process.
    explicit Bystander(std::unique_ptr<RemoteDocumentDatabase> db)
        : db_(std::move(db)), thread_([this] {
              while (!stop_) {
                  const auto start = std::chrono::steady_clock::now();
                  try {
                      db_->doc("sales/s1").get();
                      ++answered_;
                  } catch (const DatabaseError&) {
                      ++failed_;
                  }
                  // Failed reads are timed as well, so a refusal that came slowly would also raise
                  // the worst time.
                  const auto took = std::chrono::steady_clock::now() - start;
                  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
                  // Reading and then storing is not one atomic step, but this thread is the sole
                  // writer, so no larger value can be lost.
                  worstMs_ = std::max<long long>(worstMs_, ms);
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~Bystander() { finish(); }
    // May be called twice, by the test and again by the destructor; joinable() makes the second
    // call harmless. It waits for a read in progress, after which the counters no longer change.
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long long worstMs() const { return worstMs_; }
    int answered() const { return answered_; }
    int failed() const { return failed_; }

private:
    std::unique_ptr<RemoteDocumentDatabase> db_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> worstMs_{0};
    std::atomic<int> answered_{0};
    std::atomic<int> failed_{0};
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // the database, the flag and the counters at once.
    std::thread thread_;
};

class HostileClientTest : public ServerTest {
protected:
    // The base set-up comes first because the database and the sessions are used right after it.
    // The sale and the bystander's session share business B1; the signing-up session has an empty
    // business.
    void SetUp() override {
        ServerTest::SetUp();
        db_->doc("sales/s1").set({{"businessId", "B1"}, {"total", 5.0}});
        bystander_ = sessions_.issue({"u1o", "owner", "B1"});
        signingUp_ = sessions_.issue({"u0", "owner", ""});
    }
    std::string bystander_, signingUp_;
};

TEST_F(HostileClientTest, DeepFramesAndDocumentsAreRefusedWhileOthersAreAnswered) {
    Bystander other(client(bystander_));
    RawClient hostile(url_);

    // No token needed: the frame is refused before anything else is read.
    hostile.send(head(5, 2) + text("id") + head(0, 7) + text("x") + nestedLists(100'000));
    hostile.send(nestedLists(100'000));  // not even a map, no id
    // A sign-up token suffices to write its own user document.
    for (int i = 0; i < 16; ++i) hostile.send(deepCommit(100 + i, signingUp_, "users", "u0", 6'000));
    // A sign-up token's own document at the limit, and one level past it.
    hostile.send(deepCommit(200, signingUp_, "users", "u0", docdb::kMaxDocumentDepth - 1));
    // deepCommit adds one level of its own, so limit - 1 lists make a document exactly at the
    // limit and this one is a single level past it.
    hostile.send(deepCommit(201, signingUp_, "users", "u0", docdb::kMaxDocumentDepth));

    const std::string tooNested = "at most " + std::to_string(remote::kMaxFrameDepth) + " levels";
    const std::string tooDeep = "a document may nest at most " + std::to_string(docdb::kMaxDocumentDepth) + " levels";
    struct Case {
        Json id;
        std::string error;
        std::string message;  // part of it
    };
    // Answers are matched by id, so their order does not matter. Id 7 stands before the nested
    // part of its frame and is still reported; the bare lists have none, hence null. Case 201 must
    // reach the document check, so the frame limit has to leave room for the map and two lists
    // around the document.
    std::vector<Case> cases = {
        {7, "invalid-argument", tooNested},
        {nullptr, "invalid-argument", tooNested},
        {200, "", ""},
        {201, "invalid-argument", tooDeep},
    };
    for (int i = 0; i < 16; ++i) cases.push_back({100 + i, "invalid-argument", tooNested});
    for (const auto& c : cases) {
        const Json a = hostile.answer(c.id);
        SCOPED_TRACE(a.dump());
        EXPECT_EQ(a.value("error", ""), c.error);
        // For the accepted case the expected text is empty and is found in any message, so the
        // check on "error" is what decides there.
        EXPECT_NE(a.value("message", "").find(c.message), std::string::npos);
    }
    EXPECT_FALSE(hostile.closed());
    // The connection still serves its client.
    hostile.send(Json{{"id", 300}, {"op", "get"}, {"token", signingUp_}, {"path", "users"}, {"doc", "u0"}});
    // Also shows that the refused commit 201 left the document of commit 200 in place.
    EXPECT_EQ(hostile.answer(300)["data"], documentOfDepth(docdb::kMaxDocumentDepth));

    // Leaves the bystander time for more reads, so that the counts below do not hang on how
    // quickly the refusals came.
    std::this_thread::sleep_for(200ms);
    other.finish();
    EXPECT_GT(other.answered(), 0);
    EXPECT_EQ(other.failed(), 0);
    EXPECT_LT(other.worstMs(), 1000);
}

TEST_F(HostileClientTest, EveryBackEndPathRefusesADocumentPastTheDepthLimitAlike) {
    auto c = client(signingUp_);
    const auto ref = c->doc("users/u0");
    // A document exactly at the limit is accepted first; the last check expects it unchanged after
    // five refused writes.
    c->doc("users/u0").set(documentOfDepth(docdb::kMaxDocumentDepth));
    const Json tooDeep = documentOfDepth(docdb::kMaxDocumentDepth + 1);
    const std::vector<std::pair<std::string, std::function<void()>>> paths = {
        {"set", [&] { ref.set(tooDeep); }},
        {"merge", [&] { ref.set(tooDeep, SetOptions::merge()); }},
        {"update", [&] { ref.update(tooDeep); }},
        {"batch", [&] { c->batch().set(ref, tooDeep).commit(); }},
        {"transaction", [&] { c->runTransaction([&](Transaction& t) { t.set(ref, tooDeep); }); }},
    };
    for (const auto& [name, write] : paths) {
        SCOPED_TRACE(name);
        try {
            write();
            // Records a failure without throwing, so the remaining paths are still tried.
            ADD_FAILURE() << "written";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), Code::InvalidArgument);
            EXPECT_NE(std::string(e.what()).find("a document may nest at most " +
                                                 std::to_string(docdb::kMaxDocumentDepth) + " levels"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(db_->getStored("users", "u0").data, documentOfDepth(docdb::kMaxDocumentDepth));
}

TEST_F(HostileClientTest, AConnectionsLiveQueriesAndWaitingRequestsAreBounded) {
    RawClient hostile(url_);
    const std::size_t liveQueries = remote::kMaxLiveQueries;
    // The bound is inclusive, so one listen more than the limit is sent.
    for (std::size_t i = 0; i <= liveQueries; ++i)
        hostile.send(Json{{"id", i},
                          {"op", "listen"},
                          {"token", bystander_},
                          {"sub", i},
                          {"query", remote::encodeQuery(db_->collection("sales"))}});
    std::size_t accepted = 0;
    for (std::size_t i = 0; i <= liveQueries; ++i)
        if (!hostile.answer(static_cast<std::int64_t>(i)).contains("error")) ++accepted;
    EXPECT_EQ(accepted, liveQueries);
    // Listening again under a key it holds replaces that query: no new place needed.
    hostile.send(Json{{"id", 5000},
                      {"op", "listen"},
                      {"token", bystander_},
                      {"sub", 3},
                      {"query", remote::encodeQuery(db_->collection("sales"))}});
    EXPECT_FALSE(hostile.answer(5000).contains("error"));
    // Searches everything received, not just the answers awaited by id: exactly one refusal means
    // that replacing key 3 was not counted as a further query.
    std::size_t refused = 0;
    for (const auto& a : hostile.answers())
        if (a.value("error", "") == "resource-exhausted") {
            ++refused;
            EXPECT_NE(a.value("message", "").find("at most " + std::to_string(liveQueries) + " live queries"),
                      std::string::npos);
        }
    EXPECT_EQ(refused, 1u);

    // Requests of a slow client pile up: beyond the waiting limit they are
    // refused at once, and another client is answered meanwhile.
    const std::string slow = sessions_.issue({"u1s", "accountant", "B1"});
    // Held before the first request leaves; a get answered earlier would free a place and fewer
    // than 20 would be refused.
    sessions_.hold(slow);
    RawClient piling(url_);
    const std::size_t sent = remote::kMaxQueuedRequests + 20;
    for (std::size_t i = 0; i < sent; ++i)
        piling.send(Json{{"id", i}, {"op", "get"}, {"token", slow}, {"path", "sales"}, {"doc", "s1"}});
    EXPECT_TRUE(eventually([&] { return piling.answered() == 20; }));
    for (const auto& a : piling.answers()) {
        EXPECT_EQ(a.value("error", ""), "resource-exhausted");
        EXPECT_NE(a.value("message", "").find("at most " + std::to_string(remote::kMaxQueuedRequests) +
                                              " requests waiting"),
                  std::string::npos);
        // Requests arrive in the order sent, so the ids below the limit hold the places and the
        // last 20 are the ones refused.
        EXPECT_GE(a["id"].get<std::size_t>(), remote::kMaxQueuedRequests);
    }
    {
        auto other = client(bystander_);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(other->doc("sales/s1").get().exists());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    sessions_.release(slow);
    EXPECT_TRUE(eventually([&] { return piling.answered() == sent; }));
    // Each request that waited is answered with the real document once released; the default 0.0
    // would expose a missing total.
    for (std::size_t i = 0; i < remote::kMaxQueuedRequests; ++i)
        EXPECT_EQ(piling.answer(static_cast<std::int64_t>(i))["data"].value("total", 0.0), 5.0) << i;
}

TEST_F(HostileClientTest, AFrameOverTheSizeLimitClosesOnlyItsConnection) {
    Bystander other(client(bystander_));
    RawClient hostile(url_);
    // One byte past the limit. The cast comes before the addition, so the sum is made in size_t.
    hostile.send(std::string(static_cast<std::size_t>(remote::kMaxRequestBytes) + 1, '\x40'));
    // Unlike a frame nested too deeply, this one costs the client its connection, so the close is
    // awaited rather than an answer.
    EXPECT_TRUE(eventually([&] { return hostile.closed(); }));
    std::this_thread::sleep_for(100ms);
    other.finish();
    EXPECT_GT(other.answered(), 0);
    EXPECT_EQ(other.failed(), 0);
}

}  // namespace
}  // namespace tallyvo::server

#include "platform/database/remote_document_db.h"

#include "platform/database/backend_support.h"
#include "models/date_time.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/database/remote_protocol.h"

namespace tallyvo {

namespace {

using Code = DatabaseError::Code;
// Commits are optimistic: with many devices selling the same products a
// transaction often loses to a rival and must run again, so it gets many
// runs (about ten seconds of pauses at most) before "aborted" reaches the
// caller, not the five a single device would need.
constexpr auto kLongestRetryPause = std::chrono::milliseconds(500);
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLastRetry = std::chrono::milliseconds(15000);


DatabaseError unavailable(const std::string& why) { return DatabaseError(Code::Unavailable, why); }

Json lostAnswer() { return Json{{"error", "unavailable"}, {"message", "the server connection was lost"}}; }

// The DatabaseError of an error answer.
DatabaseError errorOf(const Json& answer) {
    const std::string name = answer.value("error", std::string("internal"));
    std::string message = answer.value("message", std::string());
    // The message already starts with the code's name.
    const std::string prefix = name + ": ";
    if (message.rfind(prefix, 0) == 0) message = message.substr(prefix.size());
    return DatabaseError(remote::codeOfName(name), message);
}

bool isError(const Json& answer) {
    auto error = answer.find("error");
    return error != answer.end() && error->is_string();
}

// Runs callbacks of live queries one at a time, in order, on a thread of its own.
class Deliverer {
public:
    Deliverer() : thread_([this] { loop(); }) {}
    ~Deliverer() { stop(); }
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
            queue_.clear();
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
            if (stopped_) return;
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                work();
            } catch (...) {
            }
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopped_ = false;
    std::thread thread_;
};

struct Subscription {
    std::int64_t id = 0;
    Query query;
    SnapshotCallback onNext;
    ErrorCallback onError;
    std::recursive_mutex callbackMutex;
    bool removed = false;
    bool delivered = false;
    Json last;  // ids and versions of the last delivery
};

}  // namespace

struct RemoteDocumentDatabase::Impl : std::enable_shared_from_this<RemoteDocumentDatabase::Impl> {
    std::string url;
    std::chrono::milliseconds timeout{};
    QThread thread;
    QObject* anchor = nullptr;     // lives on `thread`: requests are queued to it
    QWebSocket* socket = nullptr;  // lives on `thread`

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool attemptEnded = false;  // the first attempt to connect has ended, well or not
    bool shuttingDown = false;
    int failures = 0;  // attempts failed since the connection was last open
    std::string token;
    std::string staffToken;
    std::int64_t nextId = 1;
    std::int64_t nextSub = 1;
    // Answers awaited, by request id; each handler runs on the connection's thread.
    std::map<std::int64_t, std::function<void(Json)>> pending;
    std::map<std::int64_t, std::shared_ptr<Subscription>> subscriptions;
    std::function<void(bool)> observer;
    Deliverer deliverer;
    // One transaction at a time per connection: threads of one device take
    // turns instead of making each other's commits fail.
    std::mutex transactionMutex;

    // The thread has ended by now (shutDown).
    ~Impl() { delete anchor; }

    // ---- The connection's thread ----
    void onConnected() {
        // Requests are small frames: send them at once.
        for (auto* tcp : socket->findChildren<QAbstractSocket*>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        std::vector<std::shared_ptr<Subscription>> again;
        std::function<void(bool)> tell;
        {
            std::lock_guard lock(mutex);
            open = true;
            attemptEnded = true;
            failures = 0;
            for (auto& [id, sub] : subscriptions) again.push_back(sub);
            tell = observer;
        }
        changed.notify_all();
        for (auto& sub : again) subscribe(sub);
        if (tell) tell(true);
    }

    void onUnconnected() {
        bool wasOpen = false;
        std::function<void(bool)> tell;
        int delayMs = 0;
        {
            std::lock_guard lock(mutex);
            wasOpen = std::exchange(open, false);
            attemptEnded = true;
            tell = observer;
            if (!shuttingDown) {
                const auto ceiling = std::min<std::int64_t>(kFirstRetry.count() << std::min(failures, 8),
                                                            kLastRetry.count());
                ++failures;
                // Random within the ceiling, so clients cut off together come back apart.
                delayMs = QRandomGenerator::global()->bounded(static_cast<int>(ceiling / 2), static_cast<int>(ceiling + 1));
            }
        }
        changed.notify_all();
        failAll();
        if (wasOpen && tell) tell(false);
        if (delayMs > 0) {
            QTimer::singleShot(delayMs, anchor, [this] {
                {
                    std::lock_guard lock(mutex);
                    if (shuttingDown) return;
                }
                if (socket && socket->state() == QAbstractSocket::UnconnectedState) socket->open(QUrl(QString::fromStdString(url)));
            });
        }
    }

    void failAll() {
        std::map<std::int64_t, std::function<void(Json)>> failing;
        {
            std::lock_guard lock(mutex);
            failing.swap(pending);
        }
        for (auto& [id, handler] : failing) handler(lostAnswer());
    }

    void onFrame(const QByteArray& frame) {
        Json answer;
        try {
            answer = remote::decodeFrame(std::string_view(frame.constData(), frame.size()));
        } catch (const DatabaseError&) {
            return;
        }
        auto id = answer.find("id");
        if (id != answer.end() && id->is_number_integer()) {
            std::function<void(Json)> handler;
            {
                std::lock_guard lock(mutex);
                auto it = pending.find(id->get<std::int64_t>());
                if (it == pending.end()) return;
                handler = std::move(it->second);
                pending.erase(it);
            }
            handler(std::move(answer));
            return;
        }
        auto sub = answer.find("sub");
        if (sub == answer.end() || !sub->is_number_integer()) return;
        std::shared_ptr<Subscription> target;
        {
            std::lock_guard lock(mutex);
            auto it = subscriptions.find(sub->get<std::int64_t>());
            if (it == subscriptions.end()) return;
            target = it->second;
        }
        std::weak_ptr<Impl> self = weak_from_this();
        deliverer.post([self, target, answer = std::move(answer)] {
            if (auto impl = self.lock()) impl->deliver(*target, answer);
        });
    }

    // ---- Requests ----
    // Sends the request and hands its answer to `handler` (on the
    // connection's thread); a lost connection answers "unavailable".
    void send(Json request, std::function<void(Json)> handler) {
        std::int64_t id;
        {
            std::unique_lock lock(mutex);
            if (!open) {
                lock.unlock();
                handler(lostAnswer());
                return;
            }
            id = nextId++;
            request["id"] = id;
            // A request that names its own tokens (staff sign-in) keeps them.
            if (!token.empty() && !request.contains("token")) request["token"] = token;
            if (!staffToken.empty() && !request.contains("staffToken")) request["staffToken"] = staffToken;
            pending[id] = std::move(handler);
        }
        const std::string bytes = remote::encodeFrame(request);
        QByteArray frame(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QMetaObject::invokeMethod(
            anchor,
            [this, frame] {
                if (socket) {
                    socket->sendBinaryMessage(frame);
                    socket->flush();  // now, not on the next turn of the event loop
                }
            },
            Qt::QueuedConnection);
    }

    // Sends the request now; its answer waits in the future.
    std::future<Json> ask(Json request) {
        auto promise = std::make_shared<std::promise<Json>>();
        std::future<Json> answer = promise->get_future();
        send(std::move(request), [promise](Json a) { promise->set_value(std::move(a)); });
        return answer;
    }

    Json awaitAnswer(std::future<Json>& answer) {
        if (answer.wait_for(timeout) != std::future_status::ready)
            throw unavailable("the server did not answer in time");
        Json result = answer.get();
        if (isError(result) && result["error"] == "unavailable") throw errorOf(result);
        return result;
    }

    Json awaitResult(std::future<Json>& answer) {
        Json result = awaitAnswer(answer);
        if (isError(result)) throw errorOf(result);
        return result;
    }

    Json exchange(Json request) {
        std::future<Json> answer = ask(std::move(request));
        return awaitAnswer(answer);
    }

    Json call(Json request) {
        Json result = exchange(std::move(request));
        if (isError(result)) throw errorOf(result);
        return result;
    }

    // ---- Live queries ----
    void subscribe(const std::shared_ptr<Subscription>& sub) {
        std::weak_ptr<Impl> self = weak_from_this();
        send(Json{{"op", "listen"}, {"sub", sub->id}, {"query", remote::encodeQuery(sub->query)}},
             [self, sub](Json answer) {
                 // A lost connection asks again when it is back.
                 if (!isError(answer) || answer["error"] == "unavailable") return;
                 if (auto impl = self.lock())
                     impl->deliverer.post([self, sub, answer = std::move(answer)] {
                         if (auto impl = self.lock()) impl->deliver(*sub, answer);
                     });
             });
    }

    void deliver(Subscription& sub, const Json& frame);

    void unsubscribe(const std::shared_ptr<Subscription>& sub) {
        {
            std::lock_guard callbackLock(sub->callbackMutex);
            sub->removed = true;
        }
        bool wasListed = false;
        {
            std::lock_guard lock(mutex);
            wasListed = subscriptions.erase(sub->id) > 0;
        }
        if (wasListed) send(Json{{"op", "unlisten"}, {"sub", sub->id}}, [](Json) {});
    }
};

namespace {

struct Seen {
    std::int64_t version = 0;
    std::optional<Json> data;
};

Seen seenOf(Json version, Json data) {
    Seen s;
    s.version = version.is_number_integer() ? version.get<std::int64_t>() : 0;
    if (s.version != 0 && data.is_object()) s.data = std::move(data);
    return s;
}

Seen seenOf(Json&& answer) {
    auto data = answer.find("data");
    return seenOf(answer.value("version", Json(0)), data != answer.end() ? std::move(*data) : Json());
}

struct QueryResult {
    QuerySnapshot snapshot;
    Json versions = Json::array();
};

// `rows`: [[id, version, data], ...] (taken apart).
QueryResult queryOf(const Query& query, Json&& rows) {
    QueryResult r;
    std::vector<DocumentSnapshot> docs;
    docs.reserve(rows.size());
    for (auto& row : rows) {
        const std::string id = row.at(0).get<std::string>();
        r.versions.push_back(Json::array({id, row.at(1)}));
        const std::int64_t version = row.at(1).is_number_integer() ? row.at(1).get<std::int64_t>() : 0;
        docs.emplace_back(query.collectionPath() + "/" + id, id, std::optional<Json>(std::move(row.at(2))), version);
    }
    r.snapshot = QuerySnapshot(std::move(docs));
    return r;
}

QueryResult queryOf(const Query& query, Json&& answer, const char* key) {
    auto rows = answer.find(key);
    if (rows == answer.end()) throw DatabaseError(Code::Internal, "the server's answer has no rows");
    return queryOf(query, std::move(*rows));
}

Json getRequest(const DocumentRef& doc) {
    return Json{{"op", "get"}, {"path", doc.collectionPath()}, {"doc", doc.id()}};
}

// One page of the query's answer: after the cursor (null: from the first),
// the query's limit less what earlier pages gave.
Json pageRequest(const Query& query, std::optional<std::int64_t> left, const Json& after) {
    Json spec = remote::encodeQuery(query);
    if (left) spec["limit"] = *left;
    Json request{{"op", "query"}, {"query", std::move(spec)}, {"page", true}};
    if (!after.is_null()) request["after"] = after;
    return request;
}

// Reads the query's answer a page at a time, asking for the next page
// before handing this one on, so the server's reading and the caller's
// work overlap; `each` gets each page's rows ([id, version, data]).
void forEachPage(RemoteDocumentDatabase::Impl& impl, const Query& query, const std::function<void(Json&& rows)>& each) {
    std::optional<std::int64_t> left = query.limitCount();
    std::future<Json> coming = impl.ask(pageRequest(query, left, Json()));
    while (true) {
        Json answer = impl.awaitResult(coming);
        auto rows = answer.find("docs");
        if (rows == answer.end() || !rows->is_array()) throw DatabaseError(Code::Internal, "the server's answer has no rows");
        if (left) *left -= static_cast<std::int64_t>(rows->size());
        auto next = answer.find("next");
        const bool more = next != answer.end() && next->is_array() && !next->empty() && (!left || *left > 0);
        if (more) {
            if (rows->empty()) throw DatabaseError(Code::Internal, "the server answered an empty page");
            coming = impl.ask(pageRequest(query, left, *next));
        }
        each(std::move(*rows));
        if (!more) return;
    }
}

// The whole answer, read a page at a time.
QueryResult wholeQuery(RemoteDocumentDatabase::Impl& impl, const Query& query) {
    Json all = Json::array();
    forEachPage(impl, query, [&](Json&& rows) {
        for (auto& row : rows) all.push_back(std::move(row));
    });
    return queryOf(query, std::move(all));
}

// What a "read" of many documents and queries found, in the order asked.
struct ReadFound {
    std::vector<Seen> docs;
    std::vector<QueryResult> queries;
};

// Reads the documents and queries in as many "read" requests as the
// server's limits ask (remote::kMaxReadDocs, kMaxReadQueries): the one place
// every caller's reads are split, so none can ask for more than a request
// carries. A query read ahead whose answer is longer than a page is read
// a page at a time instead.
ReadFound readInRequests(RemoteDocumentDatabase::Impl& impl, const std::vector<DocumentRef>& docs,
                         const std::vector<Query>& queries) {
    ReadFound out;
    out.docs.reserve(docs.size());
    out.queries.reserve(queries.size());
    std::size_t d = 0, q = 0;
    while (d < docs.size() || q < queries.size()) {
        const std::size_t dEnd = std::min(docs.size(), d + remote::kMaxReadDocs);
        const std::size_t qEnd = std::min(queries.size(), q + remote::kMaxReadQueries);
        Json docSpecs = Json::array();
        for (std::size_t i = d; i < dEnd; ++i) docSpecs.push_back(Json::array({docs[i].collectionPath(), docs[i].id()}));
        Json querySpecs = Json::array();
        for (std::size_t i = q; i < qEnd; ++i) querySpecs.push_back(remote::encodeQuery(queries[i]));
        Json answer;
        try {
            answer = impl.call(Json{{"op", "read"}, {"docs", std::move(docSpecs)}, {"queries", std::move(querySpecs)}});
        } catch (const DatabaseError& e) {
            if (e.code() != Code::ResourceExhausted || qEnd == q) throw;
            // A query holds more than a page: the documents alone, then each query whole.
            const std::vector<DocumentRef> some(docs.begin() + static_cast<std::ptrdiff_t>(d),
                                                docs.begin() + static_cast<std::ptrdiff_t>(dEnd));
            ReadFound found = readInRequests(impl, some, {});
            for (auto& s : found.docs) out.docs.push_back(std::move(s));
            for (std::size_t i = q; i < qEnd; ++i) out.queries.push_back(wholeQuery(impl, queries[i]));
            d = dEnd;
            q = qEnd;
            continue;
        }
        Json& foundDocs = answer.at("docs");
        Json& foundQueries = answer.at("queries");
        if (foundDocs.size() != dEnd - d || foundQueries.size() != qEnd - q)
            throw DatabaseError(Code::Internal, "the server answered a different number of reads");
        for (auto& found : foundDocs) out.docs.push_back(seenOf(std::move(found.at(0)), std::move(found.at(1))));
        for (std::size_t i = q; i < qEnd; ++i) out.queries.push_back(queryOf(queries[i], std::move(foundQueries[i - q])));
        d = dEnd;
        q = qEnd;
    }
    return out;
}

// Records what the body read, with versions, for the commit to check.
class RecordingReader final : public TransactionReader {
public:
    explicit RecordingReader(RemoteDocumentDatabase::Impl& impl) : impl_(impl) {}

    DocumentSnapshot get(const DocumentRef& doc) override {
        if (auto it = docs_.find(doc.path()); it != docs_.end()) return it->second;
        return keep(doc, seenOf(impl_.call(getRequest(doc))));
    }
    QuerySnapshot get(const Query& query) override {
        Json spec = remote::encodeQuery(query);
        if (auto it = queries_.find(spec.dump()); it != queries_.end()) return it->second;
        return keep(query, std::move(spec), wholeQuery(impl_, query));
    }
    // One request for them all; the body's gets of them then cost nothing.
    // A peek is an ordinary read here (the commit checks it like the rest).
    void prefetch(const std::vector<DocumentRef>& asked, const std::vector<Query>& queries,
                  const std::vector<DocumentRef>& peeks) override {
        std::vector<DocumentRef> docs = asked;
        docs.insert(docs.end(), peeks.begin(), peeks.end());
        ReadFound found = readInRequests(impl_, docs, queries);
        for (std::size_t i = 0; i < docs.size(); ++i) keep(docs[i], std::move(found.docs[i]));
        for (std::size_t i = 0; i < queries.size(); ++i)
            keep(queries[i], remote::encodeQuery(queries[i]), std::move(found.queries[i]));
    }

    Json reads = Json::array();
    Json queries = Json::array();

private:
    // Records a read, with its version, for the commit to check.
    DocumentSnapshot keep(const DocumentRef& doc, Seen seen) {
        reads.push_back(Json::array({doc.collectionPath(), doc.id(), seen.version}));
        DocumentSnapshot snap(doc.path(), doc.id(), std::move(seen.data));
        docs_.insert_or_assign(doc.path(), snap);
        return snap;
    }
    QuerySnapshot keep(const Query&, Json spec, QueryResult r) {
        queries_.insert_or_assign(spec.dump(), r.snapshot);
        queries.push_back(Json::array({std::move(spec), std::move(r.versions)}));
        return std::move(r.snapshot);
    }

    RemoteDocumentDatabase::Impl& impl_;
    // What this run read already: a transaction sees one state throughout.
    std::map<std::string, DocumentSnapshot> docs_;
    std::map<std::string, QuerySnapshot> queries_;
};

// Takes the writes apart.
Json writesJson(std::vector<Write>&& writes) {
    Json out = Json::array();
    for (auto& w : writes) out.push_back(remote::encodeWrite(std::move(w)));
    writes.clear();
    return out;
}

struct LiveControl final : ListenerRegistration::Control {
    std::weak_ptr<RemoteDocumentDatabase::Impl> impl;
    std::shared_ptr<Subscription> sub;
    void remove() override {
        if (auto i = impl.lock()) i->unsubscribe(sub);
        else {
            std::lock_guard callbackLock(sub->callbackMutex);
            sub->removed = true;
        }
    }
};

}  // namespace

void RemoteDocumentDatabase::Impl::deliver(Subscription& sub, const Json& frame) {
    std::lock_guard callbackLock(sub.callbackMutex);
    if (sub.removed) return;
    if (isError(frame)) {
        sub.removed = true;
        {
            std::lock_guard lock(mutex);
            subscriptions.erase(sub.id);
        }
        try {
            if (sub.onError) sub.onError(errorOf(frame));
        } catch (...) {
        }
        return;
    }
    QueryResult r;
    try {
        r = queryOf(sub.query, Json(frame), "docs");
    } catch (const std::exception&) {
        return;  // a malformed push changes nothing
    }
    if (sub.delivered && r.versions == sub.last) return;
    sub.delivered = true;
    sub.last = r.versions;
    try {
        if (sub.onNext) sub.onNext(r.snapshot);
    } catch (...) {
        // A failing callback must not end the live query.
    }
}

RemoteDocumentDatabase::RemoteDocumentDatabase(const std::string& url, std::chrono::milliseconds timeout, Start start)
    : impl_(std::make_shared<Impl>()) {
    if (QCoreApplication::instance() == nullptr)
        throw DatabaseError(Code::FailedPrecondition, "the server connection needs a running application");
    impl_->url = url;
    impl_->timeout = timeout;
    impl_->thread.setObjectName("tallyvo-remote");
    impl_->thread.start();
    Impl* impl = impl_.get();
    impl->anchor = new QObject;
    impl->anchor->moveToThread(&impl_->thread);
    QMetaObject::invokeMethod(
        impl->anchor,
        [impl] {
            impl->socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
            impl->socket->setMaxAllowedIncomingMessageSize(64LL * 1024 * 1024);
            QObject::connect(impl->socket, &QWebSocket::connected, impl->socket, [impl] { impl->onConnected(); });
            QObject::connect(impl->socket, &QWebSocket::stateChanged, impl->socket,
                             [impl](QAbstractSocket::SocketState state) {
                                 if (state == QAbstractSocket::UnconnectedState) impl->onUnconnected();
                             });
            QObject::connect(impl->socket, &QWebSocket::binaryMessageReceived, impl->socket,
                             [impl](const QByteArray& frame) { impl->onFrame(frame); });
            impl->socket->open(QUrl(QString::fromStdString(impl->url)));
        },
        Qt::BlockingQueuedConnection);
    if (start == Start::inBackground) return;
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->open || impl_->attemptEnded; }) || !impl_->open) {
        lock.unlock();
        shutDown();
        throw unavailable("cannot reach the server at " + url);
    }
}

RemoteDocumentDatabase::~RemoteDocumentDatabase() { shutDown(); }

void RemoteDocumentDatabase::shutDown() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->shuttingDown) return;
        impl_->shuttingDown = true;
        impl_->observer = nullptr;
    }
    // The anchor stays until the Impl goes: a request racing this end is
    // then queued to a stopped thread and dropped, never sent to a freed object.
    if (impl_->anchor) {
        QMetaObject::invokeMethod(
            impl_->anchor,
            [impl = impl_.get()] {
                if (impl->socket) impl->socket->abort();
                delete impl->socket;
                impl->socket = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    impl_->thread.quit();
    impl_->thread.wait();
    impl_->failAll();
    impl_->deliverer.stop();
    std::map<std::int64_t, std::shared_ptr<Subscription>> subs;
    {
        std::lock_guard lock(impl_->mutex);
        subs.swap(impl_->subscriptions);
        impl_->open = false;
    }
    for (auto& [id, sub] : subs) {
        std::lock_guard callbackLock(sub->callbackMutex);
        sub->removed = true;
    }
}

void RemoteDocumentDatabase::setTokens(std::string token, std::string staffToken) {
    std::vector<std::shared_ptr<Subscription>> again;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->token == token && impl_->staffToken == staffToken) return;
        impl_->token = std::move(token);
        impl_->staffToken = std::move(staffToken);
        if (impl_->open)
            for (auto& [id, sub] : impl_->subscriptions) again.push_back(sub);
    }
    for (auto& sub : again) impl_->subscribe(sub);
}

Json RemoteDocumentDatabase::call(Json request) { return impl_->call(std::move(request)); }

Json RemoteDocumentDatabase::exchange(Json request) { return impl_->exchange(std::move(request)); }

bool RemoteDocumentDatabase::connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

void RemoteDocumentDatabase::setConnectionObserver(std::function<void(bool)> observer) {
    std::lock_guard lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

DocumentSnapshot RemoteDocumentDatabase::getDocument(const DocumentRef& doc) {
    const Seen s = seenOf(impl_->call(getRequest(doc)));
    return DocumentSnapshot(doc.path(), doc.id(), s.data);
}

QuerySnapshot RemoteDocumentDatabase::runQuery(const Query& query) {
    return wholeQuery(*impl_, query).snapshot;
}

void RemoteDocumentDatabase::runQueryEach(const Query& query,
                                          const std::function<void(const DocumentSnapshot&)>& each) {
    forEachPage(*impl_, query, [&](Json&& rows) {
        const QueryResult page = queryOf(query, std::move(rows));
        for (const DocumentSnapshot& d : page.snapshot.docs()) each(d);
    });
}

std::vector<AggregateGroup> RemoteDocumentDatabase::runAggregate(const Query& query, const Aggregation& aggregation) {
    const Json answer = impl_->call(Json{{"op", "aggregate"},
                                         {"query", remote::encodeQuery(query)},
                                         {"aggregation", remote::encodeAggregation(aggregation)}});
    const auto groups = answer.find("groups");
    if (groups == answer.end()) throw DatabaseError(Code::Internal, "the server's answer has no figures");
    return remote::decodeGroups(*groups, aggregation.sums.size());
}

DocumentDatabase::ReadResults RemoteDocumentDatabase::readTogether(const std::vector<DocumentRef>& docs,
                                                                   const std::vector<Query>& queries) {
    ReadFound found = readInRequests(*impl_, docs, queries);
    ReadResults out;
    out.docs.reserve(docs.size());
    out.queries.reserve(queries.size());
    for (std::size_t i = 0; i < docs.size(); ++i)
        out.docs.emplace_back(docs[i].path(), docs[i].id(), std::move(found.docs[i].data));
    for (auto& r : found.queries) out.queries.push_back(std::move(r.snapshot));
    return out;
}

std::vector<bool> RemoteDocumentDatabase::heldElsewhere(const std::vector<DocumentRef>& docs) {
    constexpr std::size_t kDocsAtOnce = remote::kMaxReadDocs;  // as a "read"
    std::vector<bool> out;
    out.reserve(docs.size());
    for (std::size_t d = 0; d < docs.size(); d += kDocsAtOnce) {
        const std::size_t end = std::min(docs.size(), d + kDocsAtOnce);
        Json specs = Json::array();
        for (std::size_t i = d; i < end; ++i) specs.push_back(Json::array({docs[i].collectionPath(), docs[i].id()}));
        const Json answer = impl_->call(Json{{"op", "held"}, {"docs", std::move(specs)}});
        const Json& held = answer.at("held");
        if (!held.is_array() || held.size() != end - d)
            throw DatabaseError(Code::Internal, "the server answered a different number of documents");
        for (const auto& h : held) out.push_back(h.is_boolean() && h.get<bool>());
    }
    return out;
}

namespace {
// The device's offset from UTC now: the server writes local-time stamps
// (a posting's, an audit entry's) in it.
std::int64_t zoneNow() { return clock::zone()->offsetAtUtc(clock::now().toEpochMicros()); }
}  // namespace

Json RemoteDocumentDatabase::runPosting(const std::string& name, const Json& input, const std::function<Json()>&) {
    docdb::checkNotInTransaction(impl_.get());
    // The device's offset now: the server writes the posting's local-time
    // stamps in it.
    Json answer = impl_->call(Json{{"op", "posting"}, {"name", name}, {"input", input}, {"zone", zoneNow()}});
    Json out = Json::object();
    if (auto r = answer.find("refusal"); r != answer.end() && r->is_string()) {
        out["refusal"] = std::move(*r);
        return out;
    }
    auto o = answer.find("output");
    if (o == answer.end()) throw DatabaseError(Code::Internal, "the server's answer has no posting output");
    out["output"] = std::move(*o);
    return out;
}

void RemoteDocumentDatabase::commit(std::vector<Write> writes) {
    docdb::checkNotInTransaction(impl_.get());
    if (writes.empty()) return;
    impl_->call(Json{{"op", "commit"}, {"writes", writesJson(std::move(writes))}, {"zone", zoneNow()}});
}

void RemoteDocumentDatabase::transact(const std::function<void(Transaction&)>& body) {
    docdb::checkNotInTransaction(impl_.get());
    std::lock_guard turn(impl_->transactionMutex);
    transactRuns(body);
}

void RemoteDocumentDatabase::transactBeside(const std::function<void(Transaction&)>& body) {
    docdb::checkNotInTransaction(impl_.get());
    transactRuns(body);
}

void RemoteDocumentDatabase::transactRuns(const std::function<void(Transaction&)>& body) {
    docdb::TransactionMark mark(impl_.get());
    for (int attempt = 1;; ++attempt) {
        RecordingReader reader(*impl_);
        Transaction transaction(reader);
        body(transaction);
        try {
            Json request{{"op", "commit"},
                         {"reads", std::move(reader.reads)},
                         {"queries", std::move(reader.queries)},
                         {"writes", writesJson(std::move(transaction.writes()))},
                         {"zone", zoneNow()}};
            const auto& after = transaction.afterWrites();
            if (!after.empty()) {
                Json writes = Json::array();
                for (const auto& a : after) writes.push_back(remote::encodeWrite(a.write));
                request["after"] = std::move(writes);
            }
            const Json answer = impl_->call(std::move(request));
            // The transaction stands; each after-commit write that failed says so.
            if (auto outcomes = answer.find("after"); outcomes != answer.end() && outcomes->is_array())
                for (std::size_t i = 0; i < after.size() && i < outcomes->size(); ++i)
                    if (isError((*outcomes)[i]) && after[i].onFailure) after[i].onFailure(errorOf((*outcomes)[i]));
            return;
        } catch (const DatabaseError& e) {
            if (e.code() != Code::Aborted || attempt >= kTransactionRuns) throw;
        }
        // Spread the retries of clients that lost to each other: a random
        // pause up to a bound that doubles, then stays at half a second so
        // that a transaction that lost often is not pushed behind newer ones.
        const auto bound = std::min<std::int64_t>(kLongestRetryPause.count(), std::int64_t{10} << std::min(attempt, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, 1 + static_cast<int>(bound))));
    }
}

ListenerRegistration RemoteDocumentDatabase::listen(const Query& query, SnapshotCallback onNext,
                                                    ErrorCallback onError) {
    docdb::splitCollectionPath(query.collectionPath());
    auto sub = std::make_shared<Subscription>();
    sub->query = query;
    sub->onNext = std::move(onNext);
    sub->onError = std::move(onError);
    bool isOpen = false;
    {
        std::lock_guard lock(impl_->mutex);
        sub->id = impl_->nextSub++;
        impl_->subscriptions[sub->id] = sub;
        isOpen = impl_->open;
    }
    // While the connection is down the query waits for it.
    if (isOpen) impl_->subscribe(sub);
    auto control = std::make_shared<LiveControl>();
    control->impl = impl_;
    control->sub = std::move(sub);
    return ListenerRegistration(std::move(control));
}

}  // namespace tallyvo

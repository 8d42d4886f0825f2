/*
 * Turns each database operation into one request over a WebSocket and blocks the calling thread
 * until the answer comes. The socket lives on a thread of its own: call() registers a promise
 * under a fresh id and queues the frame to that thread, and onFrame() completes the promise whose
 * id the answer carries. Reads keep document versions; transact() sends them with its commit and
 * runs the body again when the server answers that it was aborted, while listen() compares them to
 * see whether a polled result changed. A lost connection fails the waiting calls and is final for
 * the object.
 */
#include "platform/remote_document_db.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/remote_protocol.h"

namespace tallyvo {

namespace {

using Code = DatabaseError::Code;
constexpr int kMaxTries = 5;

// The Impl whose transaction body this thread is running, null outside one. Being per thread, it
// does not hold up writes that other threads make meanwhile.
thread_local const void* tlsTransactionOwner = nullptr;

DatabaseError unavailable(const std::string& why) { return DatabaseError(Code::Unavailable, why); }

}  // namespace

struct RemoteDocumentDatabase::Impl {
    std::chrono::milliseconds timeout{};
    QThread thread;
    QWebSocket* socket = nullptr;  // lives on `thread`

    // Guards the fields from `open` to `pending`, which the callers' threads and the socket's
    // thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Never goes back to false, and `open` stays true after a loss, so call() has to test both.
    bool closed = false;
    std::string token;
    std::string staffToken;
    std::int64_t nextId = 1;
    std::map<std::int64_t, std::promise<Json>> pending;
    // One transaction at a time per connection: threads of one device take
    // turns instead of making each other's commits fail.
    std::mutex transactionMutex;

    void checkNotInTransaction() const {
        if (tlsTransactionOwner == this)
            throw DatabaseError(Code::FailedPrecondition,
                                "write through the transaction, not the database, inside a transaction");
    }

    // Setting `closed` and emptying `pending` under one lock means no call can register a promise
    // after the swap and then wait for nothing. The promises are failed after the lock is
    // released, because the woken callers may need it.
    void failAll(const std::string& why) {
        std::map<std::int64_t, std::promise<Json>> failing;
        {
            std::lock_guard lock(mutex);
            closed = true;
            failing.swap(pending);
        }
        changed.notify_all();
        for (auto& [id, p] : failing) p.set_exception(std::make_exception_ptr(unavailable(why)));
    }

    // Runs on the socket's thread. A frame that cannot be decoded or has no integer id matches no
    // call, so it is dropped and the call it was meant for runs into its timeout.
    void onFrame(const QByteArray& frame) {
        Json answer;
        try {
            answer = remote::decodeFrame(std::string_view(frame.constData(), frame.size()));
        } catch (const DatabaseError&) {
            return;
        }
        auto id = answer.find("id");
        if (id == answer.end() || !id->is_number_integer()) return;
        std::promise<Json> p;
        {
            std::lock_guard lock(mutex);
            auto it = pending.find(id->get<std::int64_t>());
            // A late answer, whose call has timed out and erased its entry, ends here.
            if (it == pending.end()) return;
            p = std::move(it->second);
            pending.erase(it);
        }
        p.set_value(std::move(answer));
    }

    // Must not run on the socket's thread: the wait below would block the event loop that sends
    // the request and receives the answer.
    Json call(Json request) {
        std::future<Json> answer;
        std::int64_t id;
        {
            std::lock_guard lock(mutex);
            if (closed || !open) throw unavailable("the server connection is closed");
            id = nextId++;
            request["id"] = id;
            if (!token.empty()) request["token"] = token;
            if (!staffToken.empty()) request["staffToken"] = staffToken;
            // The promise is in the map before the frame leaves, so even an immediate answer finds
            // it.
            answer = pending[id].get_future();
        }
        const std::string bytes = remote::encodeFrame(request);
        QByteArray frame(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // A QWebSocket may only be used from its own thread, so sending is queued there. The
        // lambda holds its own copy of the frame, since this call may have ended by then.
        QMetaObject::invokeMethod(socket, [s = socket, frame] { s->sendBinaryMessage(frame); }, Qt::QueuedConnection);
        if (answer.wait_for(timeout) != std::future_status::ready) {
            std::lock_guard lock(mutex);
            // The request itself is not recalled: a commit that ends in this error may still have
            // been carried out by the server.
            pending.erase(id);
            throw unavailable("the server did not answer in time");
        }
        Json result = answer.get();
        if (auto error = result.find("error"); error != result.end() && error->is_string()) {
            const auto code = remote::codeOfName(error->get<std::string>());
            std::string message = result.value("message", std::string());
            // The message already starts with the code's name.
            const std::string prefix = error->get<std::string>() + ": ";
            // With error "aborted", the message "aborted: version changed" is cut to "version
            // changed"; a message without the prefix stays as it is.
            if (message.rfind(prefix, 0) == 0) message = message.substr(prefix.size());
            throw DatabaseError(code, message);
        }
        return result;
    }
};

namespace {

struct Seen {
    std::int64_t version = 0;
    std::optional<Json> data;
};

// Version 0, also taken when the answer has none, stands for a document that does not exist; its
// data is then left out even if some was sent.
Seen seenOf(const Json& answer) {
    Seen s;
    s.version = answer.value("version", std::int64_t{0});
    auto data = answer.find("data");
    if (s.version != 0 && data != answer.end() && data->is_object()) s.data = *data;
    return s;
}

struct QueryResult {
    QuerySnapshot snapshot;
    Json versions = Json::array();
};

// Each row is [id, version, data]. The versions keep the order of the rows, so comparing two such
// lists shows added, removed, changed and reordered documents alike.
QueryResult queryOf(const Query& query, const Json& answer) {
    QueryResult r;
    std::vector<DocumentSnapshot> docs;
    for (const auto& row : answer.at("docs")) {
        const std::string id = row.at(0).get<std::string>();
        r.versions.push_back(Json::array({id, row.at(1)}));
        docs.emplace_back(query.collectionPath() + "/" + id, id, std::optional<Json>(row.at(2)));
    }
    r.snapshot = QuerySnapshot(std::move(docs));
    return r;
}

Json getRequest(const DocumentRef& doc) {
    return Json{{"op", "get"}, {"path", doc.collectionPath()}, {"doc", doc.id()}};
}

Json queryRequest(const Query& query) { return Json{{"op", "query"}, {"query", remote::encodeQuery(query)}}; }

// Records what the body read, with versions, for the commit to check.
class RecordingReader final : public TransactionReader {
public:
    explicit RecordingReader(RemoteDocumentDatabase::Impl& impl) : impl_(impl) {}

    DocumentSnapshot get(const DocumentRef& doc) override {
        const Seen s = seenOf(impl_.call(getRequest(doc)));
        // A missing document is recorded too, with version 0, so the commit also tells the server
        // what was found absent.
        reads.push_back(Json::array({doc.collectionPath(), doc.id(), s.version}));
        return DocumentSnapshot(doc.path(), doc.id(), s.data);
    }
    QuerySnapshot get(const Query& query) override {
        QueryResult r = queryOf(query, impl_.call(queryRequest(query)));
        queries.push_back(Json::array({remote::encodeQuery(query), r.versions}));
        return std::move(r.snapshot);
    }

    Json reads = Json::array();
    Json queries = Json::array();

private:
    RemoteDocumentDatabase::Impl& impl_;
};

Json writesJson(const std::vector<Write>& writes) {
    Json out = Json::array();
    for (const auto& w : writes) out.push_back(remote::encodeWrite(w));
    return out;
}

// Polls one query and delivers changed results, until removed.
struct PollState {
    // Held by both the Poller and its thread, because a detached thread still reads it after the
    // Poller is gone.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
};

struct Poller final : ListenerRegistration::Control {
    std::shared_ptr<PollState> state = std::make_shared<PollState>();
    std::thread thread;

    // Called from another thread, this waits for a running request or callback to end, so no
    // callback follows its return. Later calls, the destructor's included, return at once.
    void remove() override {
        {
            std::lock_guard lock(state->mutex);
            if (stopped) return;
            stopped = true;
            state->stopped = true;
        }
        state->wake.notify_all();
        if (thread.joinable()) {
            // From inside a callback the thread ends by itself after it.
            if (thread.get_id() == std::this_thread::get_id()) thread.detach();
            else thread.join();
        }
    }
    ~Poller() override { remove(); }

private:
    bool stopped = false;
};

}  // namespace

RemoteDocumentDatabase::RemoteDocumentDatabase(const std::string& url, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
    // Queued calls and socket signals need Qt's event system, which the application object sets
    // up.
    if (QCoreApplication::instance() == nullptr)
        throw DatabaseError(Code::FailedPrecondition, "the server connection needs a running application");
    impl_->timeout = timeout;
    impl_->thread.setObjectName("tallyvo-remote");
    impl_->thread.start();
    Impl* impl = impl_.get();
    std::promise<void> made;
    // An object living on the new thread, through which code can be run there. It also becomes the
    // socket's parent, so deleting it deletes the socket.
    QObject* anchor = new QObject;
    anchor->moveToThread(&impl_->thread);
    QMetaObject::invokeMethod(
        anchor,
        [impl, anchor, url, &made] {
            impl->socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, anchor);
            // 64 MiB, or 67,108,864 bytes, for one message; an answer arrives as a single message,
            // so a query's whole result has to fit.
            impl->socket->setMaxAllowedIncomingMessageSize(64LL * 1024 * 1024);
            QObject::connect(impl->socket, &QWebSocket::connected, impl->socket, [impl] {
                // Requests are small frames: send them at once.
                for (auto* tcp : impl->socket->findChildren<QAbstractSocket*>())
                    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                {
                    std::lock_guard lock(impl->mutex);
                    impl->open = true;
                }
                impl->changed.notify_all();
            });
            QObject::connect(impl->socket, &QWebSocket::disconnected, impl->socket,
                             [impl] { impl->failAll("the server connection was lost"); });
            QObject::connect(impl->socket, &QWebSocket::binaryMessageReceived, impl->socket,
                             [impl](const QByteArray& frame) { impl->onFrame(frame); });
            impl->socket->open(QUrl(QString::fromStdString(url)));
            made.set_value();
        },
        Qt::QueuedConnection);
    // The lambda holds `made` by reference, so the constructor must not go on before it has run.
    // After this wait `socket` is set for good.
    made.get_future().wait();
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->open || impl_->closed; }) || !impl_->open) {
        // The signal handlers take the same mutex, so waiting for the thread with the lock held
        // could deadlock. The thread is stopped here because the destructor does not run after a
        // throwing constructor, and a running QThread must not be destroyed.
        lock.unlock();
        impl_->thread.quit();
        impl_->thread.wait();
        throw unavailable("cannot reach the server at " + url);
    }
}

RemoteDocumentDatabase::~RemoteDocumentDatabase() {
    QObject* anchor = impl_->socket ? impl_->socket->parent() : nullptr;
    if (anchor) {
        // The socket has to be deleted on its own thread while that thread's event loop still
        // runs, hence before quit(). The blocking call would deadlock if the database were
        // destroyed on that thread.
        QMetaObject::invokeMethod(
            anchor,
            [anchor] {
                for (auto* s : anchor->findChildren<QWebSocket*>()) s->abort();
                delete anchor;
            },
            Qt::BlockingQueuedConnection);
    }
    impl_->thread.quit();
    impl_->thread.wait();
    impl_->failAll("closed");
}

void RemoteDocumentDatabase::setTokens(std::string token, std::string staffToken) {
    std::lock_guard lock(impl_->mutex);
    impl_->token = std::move(token);
    impl_->staffToken = std::move(staffToken);
}

Json RemoteDocumentDatabase::call(Json request) { return impl_->call(std::move(request)); }

DocumentSnapshot RemoteDocumentDatabase::getDocument(const DocumentRef& doc) {
    const Seen s = seenOf(impl_->call(getRequest(doc)));
    return DocumentSnapshot(doc.path(), doc.id(), s.data);
}

QuerySnapshot RemoteDocumentDatabase::runQuery(const Query& query) {
    return queryOf(query, impl_->call(queryRequest(query))).snapshot;
}

void RemoteDocumentDatabase::commit(std::vector<Write> writes) {
    // Checked before the empty case, so a misplaced commit inside a transaction shows even when it
    // has nothing to write.
    impl_->checkNotInTransaction();
    if (writes.empty()) return;
    impl_->call(Json{{"op", "commit"}, {"writes", writesJson(writes)}});
}

void RemoteDocumentDatabase::transact(const std::function<void(Transaction&)>& body) {
    // Has to come before the lock: a nested transact() on the same thread would otherwise wait for
    // the mutex it already holds.
    impl_->checkNotInTransaction();
    std::lock_guard turn(impl_->transactionMutex);
    struct Mark {
        explicit Mark(const void* owner) { tlsTransactionOwner = owner; }
        ~Mark() { tlsTransactionOwner = nullptr; }
    } mark(impl_.get());
    for (int attempt = 1;; ++attempt) {
        // Each attempt starts with an empty record of reads and writes. The body may run several
        // times, so it should have no effects outside the transaction.
        RecordingReader reader(*impl_);
        Transaction transaction(reader);
        // Outside the try block: an error raised by the body or by its reads goes straight to the
        // caller and is not retried.
        body(transaction);
        try {
            impl_->call(Json{{"op", "commit"},
                             {"reads", reader.reads},
                             {"queries", reader.queries},
                             {"writes", writesJson(transaction.writes())}});
            return;
        } catch (const DatabaseError& e) {
            if (e.code() != Code::Aborted || attempt >= kMaxTries) throw;
        }
        // Spread the retries of clients that lost to each other, further
        // apart each time (random, doubling).
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, 2 + (20 << attempt))));
    }
}

ListenerRegistration RemoteDocumentDatabase::listen(const Query& query, SnapshotCallback onNext,
                                                    ErrorCallback onError) {
    docdb::splitCollectionPath(query.collectionPath());
    auto poller = std::make_shared<Poller>();
    Impl* impl = impl_.get();
    // The thread uses `impl` through a plain pointer, so the registration has to be removed before
    // the database is destroyed. It shares only the state, not the Poller, whose destructor can
    // therefore still run and stop it.
    poller->thread = std::thread([state = poller->state, impl, query, onNext = std::move(onNext),
                                  onError = std::move(onError)] {
        Json last;
        bool first = true;
        std::unique_lock lock(state->mutex);
        while (!state->stopped) {
            // Released during the request and the callbacks, so that a callback can call remove(),
            // which takes this mutex.
            lock.unlock();
            try {
                QueryResult r = queryOf(query, impl->call(queryRequest(query)));
                // The first result is delivered even when it is empty. `last` is set before the
                // callback, so a callback that throws does not get the same result again.
                if (first || r.versions != last) {
                    first = false;
                    last = r.versions;
                    if (onNext) onNext(r.snapshot);
                }
            } catch (const DatabaseError& e) {
                if (onError) onError(e);
                // A database error, a timeout included, is reported once and ends this listener;
                // the caller has to listen again.
                return;
            } catch (...) {
                // A failing callback must not end the polling.
            }
            lock.lock();
            // The second counts from the end of the last round, so a slow request lengthens the
            // interval. remove() cuts the wait short.
            state->wake.wait_for(lock, std::chrono::seconds(1), [&] { return state->stopped; });
        }
    });
    return ListenerRegistration(std::move(poller));
}

}  // namespace tallyvo

/*
 * Carries requests from WebSocket connections to the handler and brings the answers back. A frame
 * arrives on the socket's thread, joins its connection's waiting queue, and is taken by a pool
 * worker, which decodes it, runs it and passes the answer to send; send posts it back to the
 * server object's thread, where the socket is written. Workers and the socket thread share each
 * connection's Client under its mutex, held by shared_ptr so that it outlives the socket while a
 * worker still needs it. Shutdown closes the sockets and Clients first and then waits for the
 * pool.
 */
#include "server/document_server.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <map>
#include <QAbstractSocket>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

#include "platform/database/remote_protocol.h"
#include "platform/device/process_memory.h"
#include "server/posting_times.h"
#include "server/request_handler.h"

namespace tallyvo::server {

namespace {
// At most this many of one connection's requests run at once; the next one
// goes to the back of the pool's queue, so connections take turns and one
// busy client cannot hold every worker.
constexpr std::size_t kRunningPerConnection = 4;
// An answer at least this long has its freed memory handed back.
constexpr std::size_t kLargeAnswerBytes = 256 * 1024;
}  // namespace

// One connection's state, shared by the socket's thread and the workers; its fields are read and
// changed under its mutex.
struct DocumentServer::Client {
    std::mutex mutex;
    // Set once and not cleared: from then on onMessage drops frames and live stores no new
    // subscription.
    bool closed = false;
    // Keyed by the "sub" number the client chose, so a second "listen" under the same number
    // replaces the first.
    std::map<std::int64_t, std::shared_ptr<Subscription>> subscriptions;
    struct Waiting {
        QByteArray frame;
        std::chrono::steady_clock::time_point received;
    };
    std::deque<Waiting> waiting;  // frames no worker has taken yet
    std::size_t running = 0;         // workers serving this connection, started or about to
    std::size_t unanswered = 0;      // requests taken and not yet answered

    // Ends every live query; the subscriptions go outside the lock.
    void close() {
        std::map<std::int64_t, std::shared_ptr<Subscription>> ending;
        {
            std::lock_guard lock(mutex);
            closed = true;
            ending.swap(subscriptions);
            // Frames not yet taken go unanswered. A worker that comes back finds the queue empty
            // and ends instead of working through it.
            waiting.clear();
        }
    }
};

// The handler is kept by reference, so it must outlive this server.
DocumentServer::DocumentServer(RequestHandler& handler, QObject* parent) : QObject(parent), handler_(handler) {}

// Pool tasks capture this, so they are waited for while the members still exist.
DocumentServer::~DocumentServer() { stop(); }

bool DocumentServer::start(const ServerOptions& options, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Naming either file asks for TLS, so a certificate without a key is refused rather than
    // served in the clear.
    const bool tls = !options.certificateFile.isEmpty() || !options.keyFile.isEmpty();
    if (tls && (options.certificateFile.isEmpty() || options.keyFile.isEmpty()))
        return fail("TLS needs both a certificate and a key");
    if (!tls && !options.address.isLoopback())
        return fail("refusing to serve a non-loopback address without TLS: give --cert and --key");
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("tallyvo-server"),
                                                 tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode);
    if (tls) {
        QFile certFile(options.certificateFile);
        QFile keyFile(options.keyFile);
        if (!certFile.open(QIODevice::ReadOnly)) return fail("cannot read the certificate file");
        if (!keyFile.open(QIODevice::ReadOnly)) return fail("cannot read the key file");
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (certificate.isNull()) return fail("the certificate file holds no PEM certificate");
        if (key.isNull()) return fail("the key file holds no PEM RSA key");
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate);
        ssl.setPrivateKey(key);
        // Clients are not asked for a certificate of their own.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_->setSslConfiguration(ssl);
    }
    // A worker count of 0 or less becomes 1.
    pool_.setMaxThreadCount(std::max(1, options.workers));
    connect(server_.get(), &QWebSocketServer::newConnection, this, &DocumentServer::onNewConnection);
    if (!server_->listen(options.address, options.port)) return fail(server_->errorString());
    return true;
}

// With port 0 in the options this gives the port the system picked; before start it is 0.
quint16 DocumentServer::port() const { return server_ ? server_->serverPort() : 0; }

void DocumentServer::stop() {
    if (server_) {
        server_->close();
        // The sockets are found here because onNewConnection made them children of this object. No
        // lock is held, since an abort can run the disconnected handler, which takes clientsMutex_
        // itself.
        for (auto* socket : findChildren<QWebSocket*>()) socket->abort();
    }
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(clientsMutex_);
        // Swapped out so that the Clients are closed without holding clientsMutex_.
        clients.swap(clients_);
    }
    for (auto& c : clients) c->close();
    // Comes after the closing: with the waiting queues cleared, a worker has at most its current
    // request to finish.
    pool_.waitForDone();
}

void DocumentServer::onNewConnection() {
    // Takes connections until none is pending, as several may have gathered by the time this runs.
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Answers are small frames: send them at once, not after the peer's delayed ack.
        for (auto* tcp : socket->findChildren<QAbstractSocket*>()) tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setMaxAllowedIncomingMessageSize(remote::kMaxRequestBytes);
        auto client = std::make_shared<Client>();
        {
            std::lock_guard lock(clientsMutex_);
            clients_.push_back(client);
        }
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, client, socket](const QByteArray& frame) { onMessage(client, socket, frame); });
        // The Client leaves the list first and is closed after clientsMutex_ is released, so the
        // two mutexes are not held together. The socket is deleted later because it is still
        // emitting this signal.
        connect(socket, &QWebSocket::disconnected, this, [this, client, socket] {
            {
                std::lock_guard lock(clientsMutex_);
                clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            }
            client->close();
            socket->deleteLater();
        });
    }
}

// May be called from any thread: the answer is encoded on the caller's, and the socket is touched
// only in the queued call. The bytes are copied into the reply because that call runs after this
// one returns.
void DocumentServer::send(const QPointer<QWebSocket>& target, const Json& answer, const RequestTiming& timing) {
    const std::string bytes = remote::encodeFrame(answer);
    QByteArray reply(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A large answer (a page of documents, decoded and encoded again) leaves
    // its many small blocks free in the allocator's arenas, which keep them
    // unless asked: hand them back once it has gone out.
    const bool large = bytes.size() >= kLargeAnswerBytes;
    QMetaObject::invokeMethod(
        this,
        [target, reply, timing, large] {
            // Null once the socket is deleted; the answer is then dropped and no timing recorded.
            if (target) {
                target->sendBinaryMessage(reply);
                target->flush();  // now, not on the next turn of the event loop
                addPostingTiming(timing, std::chrono::steady_clock::now());
            }
            // A quarter of a second on: this frame and the page behind it are freed by then.
            if (large) releaseFreeHeapSoon();
        },
        Qt::QueuedConnection);
}

// Answers "listen" and "unlisten" on a worker. Failures become an error answer under the request's
// own id, so the caller sends the result either way.
Json DocumentServer::live(Client& client, const QPointer<QWebSocket>& socket, const Json& request) {
    Json answer = Json::object();
    auto id = request.find("id");
    answer["id"] = id != request.end() ? *id : Json();
    try {
        auto sub = request.find("sub");
        if (sub == request.end() || !sub->is_number_integer())
            throw DatabaseError(DatabaseError::Code::InvalidArgument, "missing sub");
        const std::int64_t key = sub->get<std::int64_t>();
        // Declared before the locks below, so it is destroyed after they are released: a
        // subscription taken out of the map ends outside the mutex.
        std::shared_ptr<Subscription> ending;
        if (remote::textField(request, "op") == "unlisten") {
            std::lock_guard lock(client.mutex);
            auto it = client.subscriptions.find(key);
            // An unknown number is no error: "unlisten" twice gets the same answer twice.
            if (it != client.subscriptions.end()) {
                ending = std::move(it->second);
                client.subscriptions.erase(it);
            }
            return answer;
        }
        // Call with the client's mutex held. A number already in the map passes even at the limit,
        // since replacing it adds no query.
        auto tooMany = [&] {
            return client.subscriptions.size() >= remote::kMaxLiveQueries && !client.subscriptions.count(key);
        };
        auto refuse = [] {
            return DatabaseError(DatabaseError::Code::ResourceExhausted,
                                 "a connection may hold at most " + std::to_string(remote::kMaxLiveQueries) +
                                     " live queries");
        };
        {
            // Checked before subscribing to spare the work, and again afterwards, because the
            // mutex is free while the handler subscribes and other workers may add queries
            // meanwhile.
            std::lock_guard lock(client.mutex);
            if (tooMany()) throw refuse();
        }
        auto made = handler_.subscribe(
            request, [this, target = socket](Json frame) { send(target, frame); },
            [this](std::function<void()> work) { pool_.start(std::move(work)); });
        std::lock_guard lock(client.mutex);
        if (tooMany()) {
            ending = std::move(made);  // another "listen" took the last place meanwhile
            throw refuse();
        }
        // If the connection closed during the subscribing, the new subscription is not stored and
        // ends on return; stored, it would miss the clearing that close has already done.
        if (!client.closed) {
            ending = std::move(client.subscriptions[key]);
            client.subscriptions[key] = std::move(made);
        }
    } catch (const DatabaseError& e) {
        answer["error"] = std::string(e.codeName());
        answer["message"] = e.what();
    } catch (const std::exception&) {
        // The exception's own text is kept from the client.
        answer["error"] = "internal";
        answer["message"] = "internal: the server could not answer";
    }
    return answer;
}

void DocumentServer::onMessage(const std::shared_ptr<Client>& client, QWebSocket* socket, const QByteArray& frame) {
    // Made here, on the socket's thread, while the socket surely lives.
    QPointer<QWebSocket> target(socket);
    bool start = false;
    {
        std::lock_guard lock(client->mutex);
        if (client->closed) return;
        // Counts requests being worked on as well as those waiting. A refused frame is answered at
        // once and never counted.
        if (client->unanswered >= remote::kMaxQueuedRequests) {
            const DatabaseError refusal(DatabaseError::Code::ResourceExhausted,
                                        "a connection may have at most " + std::to_string(remote::kMaxQueuedRequests) +
                                            " requests waiting for their answers");
            send(target, Json{{"id", remote::requestId(std::string_view(frame.constData(), frame.size()))},
                              {"error", std::string(refusal.codeName())},
                              {"message", refusal.what()}});
            return;
        }
        client->waiting.push_back({frame, std::chrono::steady_clock::now()});
        ++client->unanswered;
        // Each slot is a chain of pool tasks. Of five frames arriving together on an idle
        // connection, four start chains and the fifth waits for whichever chain comes free first.
        if (client->running < kRunningPerConnection) {
            ++client->running;
            start = true;
        }
    }
    // The peer's address is read here as text, so that workers need not touch the socket.
    if (start) serveNext(client, target, socket->peerAddress().toString().toStdString());
}

// The caller must already have counted a slot in running; the chain gives it back when it finds
// nothing waiting. Several chains may work at once, so answers can leave in another order than
// their requests came, and the id tells them apart.
void DocumentServer::serveNext(const std::shared_ptr<Client>& client, const QPointer<QWebSocket>& target,
                               const std::string& peer) {
    pool_.start([this, client, target, peer] {
        QByteArray frame;
        RequestTiming timing;
        {
            std::lock_guard lock(client->mutex);
            // Another chain may have taken the last frame, or close cleared the queue, since this
            // task was queued.
            if (client->waiting.empty()) {
                --client->running;
                return;
            }
            frame = std::move(client->waiting.front().frame);
            timing.received = client->waiting.front().received;
            client->waiting.pop_front();
        }
        timing.taken = std::chrono::steady_clock::now();
        Json answer;
        try {
            ScopedRequestTiming timed(timing);
            const Json request = remote::decodeFrame(std::string_view(frame.constData(), frame.size()));
            auto op = request.find("op");
            if (op != request.end() && op->is_string() && (*op == "listen" || *op == "unlisten"))
                answer = live(*client, target, request);
            else
                answer = handler_.handle(request, peer);
        } catch (const DatabaseError& e) {
            // The id is taken from the raw frame, as the decoded request is out of scope here and
            // may never have existed.
            answer = Json{{"id", remote::requestId(std::string_view(frame.constData(), frame.size()))},
                          {"error", std::string(e.codeName())},
                          {"message", e.what()}};
        }
        timing.handled = std::chrono::steady_clock::now();
        send(target, answer, timing);
        {
            std::lock_guard lock(client->mutex);
            --client->unanswered;
            // The check and the giving back of the slot share one lock with onMessage's push: a
            // new frame is either seen here or finds the slot free and starts a chain. Split
            // apart, a frame could be left waiting with no worker.
            if (client->waiting.empty()) {
                --client->running;
                return;
            }
        }
        serveNext(client, target, peer);
    });
}

}  // namespace tallyvo::server

#include "moc_document_server.cpp"

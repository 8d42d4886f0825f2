#include "server/document_server.h"

#include <QFile>
#include <QAbstractSocket>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

#include "platform/remote_protocol.h"
#include "server/request_handler.h"

namespace tallyvo::server {

namespace {
// A frame larger than this is refused before it is read.
constexpr qint64 kMaxFrameBytes = 64LL * 1024 * 1024;
}  // namespace

DocumentServer::DocumentServer(RequestHandler& handler, QObject* parent) : QObject(parent), handler_(handler) {}

DocumentServer::~DocumentServer() { stop(); }

bool DocumentServer::start(const ServerOptions& options, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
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
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_->setSslConfiguration(ssl);
    }
    pool_.setMaxThreadCount(std::max(1, options.workers));
    connect(server_.get(), &QWebSocketServer::newConnection, this, &DocumentServer::onNewConnection);
    if (!server_->listen(options.address, options.port)) return fail(server_->errorString());
    return true;
}

quint16 DocumentServer::port() const { return server_ ? server_->serverPort() : 0; }

void DocumentServer::stop() {
    if (server_) {
        server_->close();
        for (auto* socket : findChildren<QWebSocket*>()) socket->abort();
    }
    pool_.waitForDone();
}

void DocumentServer::onNewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Answers are small frames: send them at once, not after the peer's delayed ack.
        for (auto* tcp : socket->findChildren<QAbstractSocket*>()) tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& frame) { onMessage(socket, frame); });
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void DocumentServer::onMessage(QWebSocket* socket, const QByteArray& frame) {
    QPointer<QWebSocket> target(socket);
    const std::string peer = socket->peerAddress().toString().toStdString();
    pool_.start([this, target, frame, peer] {
        Json answer;
        try {
            answer = handler_.handle(remote::decodeFrame(std::string_view(frame.constData(), frame.size())), peer);
        } catch (const DatabaseError& e) {
            answer = Json{{"id", nullptr}, {"error", std::string(e.codeName())}, {"message", e.what()}};
        }
        const std::string bytes = remote::encodeFrame(answer);
        QByteArray reply(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QMetaObject::invokeMethod(
            this,
            [target, reply] {
                if (target) target->sendBinaryMessage(reply);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tallyvo::server

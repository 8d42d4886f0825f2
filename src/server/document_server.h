#pragma once
// The WebSocket face of the shared server: one connection per client, each
// binary frame one request, answered on the same connection. Requests run on
// a pool of worker threads, a few of one connection's at a time, so one slow
// request or busy client holds up no other client. A connection's live
// queries ("listen", "unlisten") and its requests not yet answered are the
// only state the server keeps for it, each bounded
// (platform/database/remote_protocol.h); they end with the connection.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QWebSocket>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/record_json.h"
#include "server/posting_times.h"

class QWebSocketServer;

namespace tallyvo::server {

class RequestHandler;

struct ServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;  // 0: any free port
    // TLS: both files or neither. Without them only a loopback address is served.
    QString certificateFile;
    QString keyFile;
    int workers = 16;
};

class DocumentServer : public QObject {
    Q_OBJECT
public:
    explicit DocumentServer(RequestHandler& handler, QObject* parent = nullptr);
    ~DocumentServer() override;

    // Starts listening; false with a reason when it cannot.
    bool start(const ServerOptions& options, QString* error);
    quint16 port() const;
    // Stops accepting, closes every connection and waits for running requests.
    void stop();

    struct Client;

private:
    void onNewConnection();
    void onMessage(const std::shared_ptr<Client>& client, QWebSocket* socket, const QByteArray& frame);
    // Has a worker answer the connection's oldest waiting request, then queue the next.
    void serveNext(const std::shared_ptr<Client>& client, const QPointer<QWebSocket>& target, const std::string& peer);
    void send(const QPointer<QWebSocket>& target, const Json& answer, const RequestTiming& timing = {});
    Json live(Client& client, const QPointer<QWebSocket>& socket, const Json& request);

    RequestHandler& handler_;
    std::unique_ptr<QWebSocketServer> server_;
    QThreadPool pool_;
    std::mutex clientsMutex_;
    std::vector<std::shared_ptr<Client>> clients_;
};

}  // namespace tallyvo::server

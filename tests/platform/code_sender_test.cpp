/*
 * Drives HttpCodeSender against an HTTP server living in the same process, and checks the request
 * it posts and the errors it raises. A test starts the server on a free loopback port, hands its
 * address to the sender, calls sendCode and then reads back the request the server kept. Server
 * and test share one thread, so the server's handlers run only while events are processed there
 * during sendCode. The fixture supplies the Qt application object where none exists yet.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "platform/accounts/code_sender.h"

using namespace tallyvo;

namespace {

// A one-request-at-a-time HTTP gateway on the loopback interface that keeps
// the last request and answers with a fixed status.
class FakeGateway {
public:
    explicit FakeGateway(int status) : status_(status) {
        // Port 0 lets the system pick a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // the queue.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // A request may arrive in pieces; the lambda's copy of the pointer keeps them
                // together while the connection lives.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    // Without a Content-Length line the length stays 0 and the request is complete
                    // at the blank line.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.trimmed().toLower().startsWith("content-length:"))
                            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                    // The 4 is the blank-line marker: a head of 100 bytes and a body of 50 need
                    // 154 bytes before the answer goes out.
                    if (buffer->size() < end + 4 + length) return;
                    request_ = head;
                    body_ = buffer->mid(end + 4, length);
                    socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                                  " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Bytes still waiting are sent before the socket closes, so the answer is not
                    // cut off.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/sms";
    }
    const QByteArray& request() const { return request_; }
    QJsonObject body() const { return QJsonDocument::fromJson(body_).object(); }

private:
    int status_;
    QTcpServer server_;
    QByteArray request_;
    QByteArray body_;
};

class HttpCodeSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    // QCoreApplication keeps references to argc and argv, so they are members declared before app_
    // and outlive it.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

TEST_F(HttpCodeSenderTest, PostsTheCodeWithTheTokenToTheGateway) {
    FakeGateway gateway(200);
    HttpCodeSender sender(gateway.url(), "gw-token", 5000);
    ASSERT_NO_THROW(sender.sendCode("+9779801234567", "042917"));

    EXPECT_TRUE(gateway.request().startsWith("POST /sms HTTP/1.1"));
    EXPECT_TRUE(gateway.request().contains("Authorization: Bearer gw-token"));
    EXPECT_EQ(gateway.body()["to"].toString(), "+9779801234567");
    EXPECT_TRUE(gateway.body()["message"].toString().contains("042917"));
}

TEST_F(HttpCodeSenderTest, RefusalsAndUnreachableGatewaysRaise) {
    FakeGateway refusing(401);
    HttpCodeSender refused(refusing.url(), "bad", 5000);
    try {
        refused.sendCode("+9779801234567", "042917");
        ADD_FAILURE() << "accepted";
    } catch (const CodeSendError& e) {
        EXPECT_NE(std::string(e.what()).find("401"), std::string::npos);
        // The error may name the status but must not carry the code, since error texts get passed
        // on and logged.
        EXPECT_EQ(std::string(e.what()).find("042917"), std::string::npos);
    }

    std::string closedUrl;
    {
        // The server closes with this block, which leaves an address where nothing listens.
        FakeGateway gone(200);
        closedUrl = gone.url();
    }
    EXPECT_THROW(HttpCodeSender(closedUrl, "t", 5000).sendCode("+9779801234567", "1"), CodeSendError);
    EXPECT_THROW(HttpCodeSender("ftp://host/x", "t").sendCode("+9779801234567", "1"), CodeSendError);
}

}  // namespace

#pragma once
// A server on a free loopback port in its own thread, over a fresh instance
// of the test PostgreSQL cluster, with sessions issued by the test.

#include <QCoreApplication>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "models/sales_model.h"
#include "platform/database/remote_document_db.h"
#include "server/document_server.h"
#include "server/request_handler.h"
#include "support/pg_cluster.h"

namespace tallyvo::server {

// A sale of `quantity` pieces of rice (p1) at Rs. 100 to Shop One (c1),
// made by `salesmanId` on 5 March 2025; what is not paid in cash is credit.
inline SalesModel riceSale(const std::string& id, const std::string& salesmanId, double quantity, double cash = 0,
                           const std::string& role = "salesman") {
    SalesLineItem l;
    l.productId = "p1";
    l.productName = "Rice";
    l.quantity = quantity;
    l.unitPrice = 100;
    l.conversionFactor = 1;
    l.baseQuantity = quantity;
    l.sellingUnit = "pcs";
    SalesModel s;
    s.id = id;
    s.invoiceNumber = "LOCAL-" + id;  // numbered on the device
    s.saleDate = DateTime::local(2025, 3, 5, 10, 0);
    s.salesmanId = salesmanId;
    s.salesmanName = "Ram";
    s.customerId = "c1";
    s.customerName = "Shop One";
    s.lineItems = {l};
    s.totalAmount = quantity * 100;
    s.cashReceived = cash;
    s.creditAmount = s.totalAmount - cash;
    s.createdByUserId = salesmanId;
    s.createdByRole = role;
    s.createdAt = s.saleDate;
    s.updatedAt = s.saleDate;
    return s;
}

class TestSessions final : public SessionResolver {
public:
    std::string issue(const Principal& who) {
        std::string token(32, ' ');
        for (char& c : token) c = "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)];
        std::lock_guard lock(mutex_);
        tokens_[token] = who;
        return token;
    }
    void add(const std::string& token, const Principal& who) {
        std::lock_guard lock(mutex_);
        tokens_[token] = who;
    }
    void revoke(const std::string& token) {
        std::lock_guard lock(mutex_);
        tokens_.erase(token);
    }
    // Requests carrying a held token wait in resolve() until it is released
    // (a slow client's requests, holding workers).
    void hold(const std::string& token) {
        std::lock_guard lock(mutex_);
        held_.insert(token);
    }
    void release(const std::string& token) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(token);
        }
        released_.notify_all();
    }
    std::optional<Principal> resolve(const std::string& token, const std::string&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !held_.count(token); });
        auto it = tokens_.find(token);
        if (it == tokens_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Principal> tokens_;
    std::set<std::string> held_;
};

// The code of the DatabaseError the call raises; "internal" when it raises none.
inline DatabaseError::Code codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no DatabaseError raised";
    return DatabaseError::Code::Internal;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        instance_ = "s" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        db_ = std::make_unique<PostgresDocumentDatabase>(testsupport::postgresConninfo(), instance_);
        handler_ = std::make_unique<RequestHandler>(*db_, sessions_);
        thread_.start();
        startServer(0);
        url_ = "ws://127.0.0.1:" + std::to_string(port_);
    }
    void TearDown() override {
        stopServer();
        thread_.quit();
        thread_.wait();
        handler_.reset();
        if (db_) db_->dropInstance();
        db_.reset();
    }

    // A server on the port (0: any free one) over the fixture's handler.
    void startServer(quint16 port) {
        server_ = new DocumentServer(*handler_);
        server_->moveToThread(&thread_);
        bool started = false;
        QString error;
        ServerOptions options;
        options.port = port;
        QMetaObject::invokeMethod(
            server_, [&] { started = server_->start(options, &error); }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(started) << error.toStdString();
        port_ = server_->port();
    }
    void stopServer() {
        if (!server_) return;
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        server_ = nullptr;
    }

    std::unique_ptr<RemoteDocumentDatabase> client(const std::string& token) {
        auto c = std::make_unique<RemoteDocumentDatabase>(url_, std::chrono::seconds(20));
        c->setTokens(token);
        return c;
    }

    TestSessions sessions_;
    std::unique_ptr<PostgresDocumentDatabase> db_;
    std::unique_ptr<RequestHandler> handler_;
    QThread thread_;
    DocumentServer* server_ = nullptr;
    std::string instance_;
    quint16 port_ = 0;
    std::string url_;
};

// True once `done` holds, looking every 10 ms (and running the main thread's
// queued work meanwhile) for at most `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tallyvo::server

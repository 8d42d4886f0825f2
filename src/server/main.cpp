// tallyvo-server --listen 127.0.0.1:PORT --database CONNINFO
//                [--instance NAME] [--cert FILE --key FILE] [--workers N]
//                [--sms-gateway URL]   (its token in TALLYVO_SMS_GATEWAY_TOKEN)
//                [--slow-ms N] [--log-details]
// Serves the document database, the account layer and the business rules
// over WebSockets, on PostgreSQL.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>

#include "platform/accounts/code_sender.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/process_memory.h"
#include "server/document_server.h"
#include "server/request_handler.h"
#include "server/server_accounts.h"
#include "server/server_log.h"
#include "services/index_shapes.h"

namespace {

bool splitListen(const QString& listen, QHostAddress& address, quint16& port) {
    const int colon = listen.lastIndexOf(':');
    if (colon <= 0) return false;
    QString host = listen.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = listen.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535) return false;
    if (host == "localhost") address = QHostAddress::LocalHost;
    else if (!address.setAddress(host)) return false;
    port = static_cast<quint16>(p);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: a few arenas and large blocks mapped on their own,
    // so the memory of a long answer goes back once it is sent.
    tallyvo::tuneAllocator(tallyvo::kServerArenas);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tallyvo-server");
    QCommandLineParser parser;
    parser.setApplicationDescription("Tallyvo's shared database server");
    parser.addHelpOption();
    parser.addOption({"listen", "Address and port to serve, e.g. 127.0.0.1:8765.", "host:port"});
    parser.addOption({"database", "PostgreSQL connection string (libpq conninfo).", "conninfo"});
    parser.addOption({"instance", "Database instance name (a schema).", "name",
                      QString::fromUtf8(tallyvo::kDefaultDatabaseInstance.data(),
                                        static_cast<int>(tallyvo::kDefaultDatabaseInstance.size()))});
    parser.addOption({"cert", "PEM certificate file for TLS.", "file"});
    parser.addOption({"key", "PEM private key file for TLS.", "file"});
    parser.addOption({"workers", "Requests served at once.", "count", "16"});
    parser.addOption({"sms-gateway",
                      "HTTP gateway that sends one-time sign-in codes; its token is read from the "
                      "environment variable TALLYVO_SMS_GATEWAY_TOKEN. Without it phone sign-in is off.",
                      "url"});
    parser.addOption({"slow-ms", "Log requests that take at least this many milliseconds.", "ms", "1000"});
    parser.addOption({"log-details",
                      "Also log a line per record handled (each notice sent); the log then grows with every "
                      "posting."});
    parser.process(app);
    tallyvo::server::installServerLog(parser.isSet("log-details"));

    tallyvo::server::ServerOptions options;
    if (!parser.isSet("listen") || !splitListen(parser.value("listen"), options.address, options.port)) {
        std::fprintf(stderr, "tallyvo-server: give --listen host:port\n");
        return 2;
    }
    if (!parser.isSet("database")) {
        std::fprintf(stderr, "tallyvo-server: give --database conninfo\n");
        return 2;
    }
    options.certificateFile = parser.value("cert");
    options.keyFile = parser.value("key");
    options.workers = parser.value("workers").toInt();

    try {
        tallyvo::PostgresDocumentDatabase db(parser.value("database").toStdString(),
                                             parser.value("instance").toStdString());
        std::shared_ptr<tallyvo::CodeSender> sender;
        if (parser.isSet("sms-gateway")) {
            // The token stays out of the command line, where any user of the machine can read it.
            const char* token = std::getenv("TALLYVO_SMS_GATEWAY_TOKEN");
            sender = std::make_shared<tallyvo::HttpCodeSender>(parser.value("sms-gateway").toStdString(),
                                                               token ? token : "");
        }
        // Every index the program's reads want is made before the first
        // client comes, so no first posting or page (of a restored firm
        // too) waits for one to be built over a large table; those an
        // earlier version made one a shape go now.
        const auto indexesStarted = std::chrono::steady_clock::now();
        tallyvo::prepareIndexes(db);
        tallyvo::server::logInfo(
            "indexes ready in " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  indexesStarted)
                               .count()) +
            " ms");
        auto accounts = tallyvo::server::makeServerAccounts(db, sender);
        tallyvo::server::RequestHandler handler(db, accounts->sessions(), accounts->gateway());
        handler.setSlowRequestLimit(std::chrono::milliseconds(std::max(1, parser.value("slow-ms").toInt())));
        tallyvo::server::DocumentServer server(handler);
        QString error;
        if (!server.start(options, &error)) {
            tallyvo::server::logWarning("not started: " + error.toStdString());
            return 1;
        }
        std::fprintf(stdout, "tallyvo-server: listening on %s:%u\n", qPrintable(options.address.toString()),
                     static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        tallyvo::server::logInfo("started: listening on " + options.address.toString().toStdString() + ":" +
                                 std::to_string(server.port()) + (options.certificateFile.isEmpty() ? "" : " (TLS)") +
                                 ", instance " + parser.value("instance").toStdString() + ", " +
                                 std::to_string(options.workers) + " workers" +
                                 (sender ? ", phone sign-in on" : ""));
        std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
        std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
        const int code = app.exec();
        tallyvo::server::logInfo("stopping: closing the connections");
        server.stop();
        tallyvo::server::logInfo("stopped");
        return code;
    } catch (const std::exception& e) {
        tallyvo::server::logWarning(std::string("stopped on an error: ") + e.what());
        return 1;
    }
}

/*
 * Reports whether the server connection is up: check() asks on demand, and an observer set in the
 * constructor passes changes on as a signal through the application's event queue.
 */
#include "platform/device/server_connectivity.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "platform/database/remote_document_db.h"

namespace tallyvo {

namespace {
QList<ConnectionKind> kindsOf(bool connected) {
    return connected ? QList<ConnectionKind>{ConnectionKind::other} : QList<ConnectionKind>{ConnectionKind::none};
}
}  // namespace

ServerConnectivity::ServerConnectivity(RemoteDocumentDatabase& server, QObject* parent)
    : Connectivity(parent), server_(server) {
    // The QPointer turns null when this object is destroyed, so a change still queued at that
    // moment is dropped when its turn comes.
    QPointer<ServerConnectivity> self(this);
    server_.setConnectionObserver([self](bool connected) {
        // Told on the connection's thread; reported on the application's.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, connected] {
                if (self) emit self->changed(kindsOf(connected));
            },
            Qt::QueuedConnection);
    });
}

// The database outlives this object, so its observer has to be cleared here.
ServerConnectivity::~ServerConnectivity() { server_.setConnectionObserver(nullptr); }

QList<ConnectionKind> ServerConnectivity::check() { return kindsOf(server_.connected()); }

}  // namespace tallyvo

#include "moc_server_connectivity.cpp"

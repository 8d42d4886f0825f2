#pragma once
// Connectivity as a client of a shared server sees it: online while the
// server connection is open. A lost connection reports [none] at once and
// its return reports [other], so the synchroniser goes offline and back.

#include "platform/device/connectivity.h"

namespace tallyvo {

class RemoteDocumentDatabase;

class ServerConnectivity final : public Connectivity {
    Q_OBJECT
public:
    // The database must outlive this object, which lives on the
    // application's thread.
    explicit ServerConnectivity(RemoteDocumentDatabase& server, QObject* parent = nullptr);
    ~ServerConnectivity() override;

    QList<ConnectionKind> check() override;

private:
    RemoteDocumentDatabase& server_;
};

}  // namespace tallyvo

#pragma once
// What every back end of the document database declares.

#include "platform/database/document_db.h"

// The back-end interface as every back end declares it.
#define TALLYVO_DOCUMENT_BACKEND_OVERRIDES                                                       \
    DocumentSnapshot getDocument(const DocumentRef& doc) override;                               \
    QuerySnapshot runQuery(const Query& query) override;                                         \
    void commit(std::vector<Write> writes) override;                                             \
    void transact(const std::function<void(Transaction&)>& body) override;                       \
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override;

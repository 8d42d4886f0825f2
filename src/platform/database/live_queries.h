#pragma once
// Live queries of a back end that knows which collections its commits touch:
// the back end names them after each commit, and one notifier thread runs
// every listener of those collections again, one at a time.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/database/document_db.h"

namespace tallyvo {

class LiveQueryHub {
public:
    // Runs a query now; raises DatabaseError when it cannot.
    using Fetch = std::function<QuerySnapshot(const Query&)>;

    LiveQueryHub();
    // Stops the notifier; no callback runs afterwards.
    ~LiveQueryHub();
    LiveQueryHub(const LiveQueryHub&) = delete;
    LiveQueryHub& operator=(const LiveQueryHub&) = delete;

    // `refresh` runs at once and after every change of the collection, on the
    // notifier thread. When it raises DatabaseError the listener ends and
    // `onError` is told.
    ListenerRegistration add(std::string collectionPath, std::function<void()> refresh, ErrorCallback onError);
    // The document database's live query: fetches and delivers the result.
    ListenerRegistration addQuery(const Query& query, Fetch fetch, SnapshotCallback onNext, ErrorCallback onError);

    // The collections changed: their listeners run again.
    void changed(const std::set<std::string>& collectionPaths);
    // Every listener runs again (the back end became unreachable, or may
    // have missed changes).
    void refreshAll();
    // Ends the notifier and every listener; waits for a running callback.
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread notifier_;
};

}  // namespace tallyvo

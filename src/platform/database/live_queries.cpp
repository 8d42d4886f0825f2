/*
 * Reruns registered callbacks on one background thread when their collection is named as changed.
 * Callers only set flags or add paths under the state's mutex and signal; the loop turns these
 * into a list of due listeners, releases that mutex and delivers one by one. Each listener has a
 * second mutex, held during its callback, which lets removal wait for a delivery in progress. The
 * two are never taken with the state's mutex first, so callbacks may call back into the hub.
 */
#include "platform/database/live_queries.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tallyvo {

namespace {

struct Listener {
    std::string collectionPath;
    std::function<void()> refresh;
    ErrorCallback onError;
    // Recursive because a callback may drop its own registration, which locks this again on the
    // same thread.
    std::recursive_mutex callbackMutex;
    bool removed = false;
    bool pending = true;  // owes a delivery
};

}  // namespace

// Listeners may outlive the hub when a registration is dropped late.
struct LiveQueryHub::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<Listener>> listeners;
    std::set<std::string> dirty;  // collection paths changed since the last round
    bool stop = false;

    // Once this returns no further callback starts, even if the current round already lists the
    // listener: deliver() checks the flag under the same lock.
    void remove(const std::shared_ptr<Listener>& l) {
        {
            std::lock_guard callbackLock(l->callbackMutex);
            l->removed = true;
        }
        std::lock_guard lock(mutex);
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }

    static void deliver(Listener& l) {
        std::lock_guard callbackLock(l.callbackMutex);
        if (l.removed) return;
        auto fail = [&](const DatabaseError& e) {
            // Set before the error callback, so a listener reports at most one failure. It stays
            // listed until removed, but later rounds skip it.
            l.removed = true;
            try {
                if (l.onError) l.onError(e);
            } catch (...) {
            }
        };
        try {
            l.refresh();
        } catch (const DatabaseError& e) {
            fail(e);
        } catch (const std::exception& e) {
            fail(DatabaseError(DatabaseError::Code::Internal, e.what()));
        }
    }

    void loop() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] {
                if (stop || !dirty.empty()) return true;
                return std::any_of(listeners.begin(), listeners.end(), [](const auto& l) { return l->pending; });
            });
            if (stop) return;
            std::set<std::string> changed;
            // Taking the whole set lets changes reported during deliveries gather for the next
            // round: one path named three times meanwhile costs one more refresh, not three.
            changed.swap(dirty);
            std::vector<std::shared_ptr<Listener>> due;
            for (auto& l : listeners) {
                if (l->pending || changed.count(l->collectionPath)) {
                    // Cleared before delivery, so a refreshAll() during the callback still earns
                    // another run.
                    l->pending = false;
                    due.push_back(l);
                }
            }
            lock.unlock();
            for (auto& l : due) deliver(*l);
            lock.lock();
        }
    }
};

namespace {
struct Control final : ListenerRegistration::Control {
    std::shared_ptr<LiveQueryHub::State> state;
    std::shared_ptr<Listener> listener;
    void remove() override { state->remove(listener); }
};
}  // namespace

LiveQueryHub::LiveQueryHub() : state_(std::make_shared<State>()) {
    // The thread holds its own share of the state, not a pointer to the hub.
    notifier_ = std::thread([state = state_] { state->loop(); });
}

LiveQueryHub::~LiveQueryHub() { stop(); }

ListenerRegistration LiveQueryHub::add(std::string collectionPath, std::function<void()> refresh,
                                       ErrorCallback onError) {
    auto listener = std::make_shared<Listener>();
    listener->collectionPath = std::move(collectionPath);
    listener->refresh = std::move(refresh);
    listener->onError = std::move(onError);
    {
        std::lock_guard lock(state_->mutex);
        // After a stop the caller still gets a registration, but its listener never runs.
        if (state_->stop) listener->removed = true;
        else state_->listeners.push_back(listener);
    }
    state_->wake.notify_all();
    auto control = std::make_shared<Control>();
    control->state = state_;
    control->listener = std::move(listener);
    return ListenerRegistration(std::move(control));
}

ListenerRegistration LiveQueryHub::addQuery(const Query& query, Fetch fetch, SnapshotCallback onNext,
                                            ErrorCallback onError) {
    docdb::splitCollectionPath(query.collectionPath());
    auto refresh = [query, fetch = std::move(fetch), onNext = std::move(onNext)] {
        const QuerySnapshot result = fetch(query);
        try {
            if (onNext) onNext(result);
        } catch (...) {
            // A failing callback must not stop the notifier.
        }
    };
    return add(query.collectionPath(), std::move(refresh), std::move(onError));
}

void LiveQueryHub::changed(const std::set<std::string>& collectionPaths) {
    if (collectionPaths.empty()) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->dirty.insert(collectionPaths.begin(), collectionPaths.end());
    }
    state_->wake.notify_all();
}

void LiveQueryHub::refreshAll() {
    {
        std::lock_guard lock(state_->mutex);
        for (auto& l : state_->listeners) l->pending = true;
    }
    state_->wake.notify_all();
}

void LiveQueryHub::stop() {
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
        // Emptied under the lock that sets the flag, so a concurrent add() is either in this list
        // or sees the stop.
        listeners.swap(state_->listeners);
    }
    state_->wake.notify_all();
    // The loop checks the flag between rounds, so deliveries already due finish before this
    // returns.
    if (notifier_.joinable()) notifier_.join();
    for (auto& l : listeners) {
        std::lock_guard callbackLock(l->callbackMutex);
        l->removed = true;
    }
}

}  // namespace tallyvo

#pragma once
// The application-wide store of sales routes. Observable: changed() fires
// when each operation starts and when it ends.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "models/route_model.h"

namespace tallyvo {

class FirestoreService;

using RouteList = std::shared_ptr<const std::vector<RouteModel>>;

class RouteService : public QObject {
    Q_OBJECT
public:
    explicit RouteService(FirestoreService& firestore, QObject* parent = nullptr);

    RouteList routes() const;
    bool isLoading() const;
    std::optional<std::string> error() const;

    // The active routes of the current business; an empty list and the error
    // text "Failed to load routes: ..." when the read fails. Never raises.
    void loadRoutes();
    // Stores a copy with a new id and both times now, appends it, returns it.
    RouteModel createRoute(const RouteModel& route);
    // Stores a copy with the update time now and puts it in place.
    RouteModel updateRoute(const RouteModel& route);
    // An empty query gives the list itself; otherwise, in list order, the
    // routes whose name, description or assigned salesman's name contains it.
    RouteList searchRoutes(const std::string& query) const;

signals:
    void changed();

private:
    void setLoading(bool loading, bool clearError = false);

    FirestoreService& firestore_;
    mutable std::mutex mutex_;
    RouteList routes_;
    bool loading_ = false;
    std::optional<std::string> error_;
};

}  // namespace tallyvo

#include "services/route_service.h"

#include <algorithm>
#include <exception>

#include <QString>

#include "services/commission_service.h"  // newUuid
#include "services/firestore_service.h"
#include "services/service_log.h"

namespace tallyvo {

RouteService::RouteService(FirestoreService& firestore, QObject* parent)
    : QObject(parent), firestore_(firestore), routes_(std::make_shared<const std::vector<RouteModel>>()) {}

RouteList RouteService::routes() const {
    std::lock_guard lock(mutex_);
    return routes_;
}

bool RouteService::isLoading() const {
    std::lock_guard lock(mutex_);
    return loading_;
}

std::optional<std::string> RouteService::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void RouteService::setLoading(bool loading, bool clearError) {
    {
        std::lock_guard lock(mutex_);
        loading_ = loading;
        if (clearError) error_.reset();
    }
    emit changed();
}

void RouteService::loadRoutes() {
    setLoading(true, true);
    std::vector<RouteModel> loaded;
    std::optional<std::string> failure;
    try {
        loaded = firestore_.getRoutes();
    } catch (const std::exception& e) {
        logLine(std::string("Error loading routes from Firestore: ") + e.what());
        // Kept as the error text, so a failed read never passes for an
        // empty list.
        failure = std::string("Failed to load routes: ") + e.what();
    }
    {
        std::lock_guard lock(mutex_);
        routes_ = std::make_shared<const std::vector<RouteModel>>(std::move(loaded));
        error_ = failure;
    }
    setLoading(false);
}

RouteModel RouteService::createRoute(const RouteModel& route) {
    setLoading(true);
    try {
        const DateTime now = clock::now();
        RouteModel::Changes c;
        c.id = newUuid();
        c.createdAt = now;
        c.updatedAt = now;
        const RouteModel copy = route.copyWith(c);
        firestore_.createRoute(copy);
        {
            std::lock_guard lock(mutex_);
            auto next = std::make_shared<std::vector<RouteModel>>(*routes_);
            next->push_back(copy);
            routes_ = std::move(next);
        }
        setLoading(false);
        return copy;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(mutex_);
            error_ = std::string("Failed to create route: ") + e.what();
        }
        setLoading(false);
        throw;
    }
}

RouteModel RouteService::updateRoute(const RouteModel& route) {
    setLoading(true);
    try {
        RouteModel::Changes c;
        c.updatedAt = clock::now();
        const RouteModel copy = route.copyWith(c);
        firestore_.updateRoute(copy);
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(routes_->begin(), routes_->end(),
                                         [&](const RouteModel& r) { return r.id == copy.id; });
            if (it != routes_->end()) {
                auto next = std::make_shared<std::vector<RouteModel>>(*routes_);
                (*next)[static_cast<std::size_t>(it - routes_->begin())] = copy;
                routes_ = std::move(next);
            }
        }
        setLoading(false);
        return copy;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(mutex_);
            error_ = std::string("Failed to update route: ") + e.what();
        }
        setLoading(false);
        throw;
    }
}

RouteList RouteService::searchRoutes(const std::string& query) const {
    const RouteList list = routes();
    if (query.empty()) return list;
    const QString q = QString::fromStdString(query).toLower();
    const auto has = [&](const std::string& text) { return QString::fromStdString(text).toLower().contains(q); };
    std::vector<RouteModel> found;
    for (const auto& r : *list)
        if (has(r.name) || has(r.description) || (r.assignedSalesmanName && has(*r.assignedSalesmanName)))
            found.push_back(r);
    return std::make_shared<const std::vector<RouteModel>>(std::move(found));
}

}  // namespace tallyvo

#include "moc_route_service.cpp"

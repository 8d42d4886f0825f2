#pragma once
// The owner's notification panel without widgets: vehicle alerts from the
// trucks' papers, segments, filtering and grouping of the audit entries, the
// module table, urgency and the time since an entry.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/truck_model.h"
#include "services/audit_service.h"

namespace tallyvo::overlay {

// The page a vehicle alert leads to (vehicle management).
inline constexpr int kVehiclePage = 45;

struct ModuleInfo {
    QString label;
    QString icon;
    int page = 0;
};

// The module table; any other module is labelled with its value in words
// ("Supplier Payment"), shows the info mark and leads to page 0.
ModuleInfo moduleInfo(const std::string& module);

// "created" green, "updated" blue, "deleted" red, anything else grey.
QString actionColour(const std::string& action);

struct VehicleAlert {
    std::string vehicleName;
    QString kind;  // "Insurance", "Renewal" or "Service"
    std::int64_t days = 0;
    QString icon;
    bool operator==(const VehicleAlert&) const = default;
};

// Whole days from `now` to `date`, truncated toward zero.
std::int64_t daysUntil(const DateTime& date, const DateTime& now);
// One alert per set date within 7 days or already past, trucks in list
// order, then ordered by day count (a stable sort keeps equal counts in
// that order).
std::vector<VehicleAlert> vehicleAlerts(const std::vector<TruckModel>& trucks, const DateTime& now);

struct Urgency {
    QString colour;
    QString subtitle;
    bool errorMark = false;  // else the warning triangle
    bool operator==(const Urgency&) const = default;
};

Urgency urgencyOf(std::int64_t days);

// "Just now", "5m ago", "3h ago", "6d ago", else "d/M/yyyy".
QString timeAgo(const DateTime& entry, const DateTime& now);

struct Segment {
    std::string key;
    QString label;
    QString icon;
    int count = 0;
    bool operator==(const Segment&) const = default;
};

inline const std::string kAll = "all";
inline const std::string kVehicle = "vehicle";

// "All", then "Vehicle" when there are alerts, then one per module in the
// order each first occurs.
std::vector<Segment> segmentsOf(const std::vector<VehicleAlert>& alerts,
                                const std::vector<AuditLogEntry>& logs);
// Every entry for "all" and "vehicle", else the entries of that module.
std::vector<AuditLogEntry> filteredLogs(const std::vector<AuditLogEntry>& logs, const std::string& key);

struct LogGroup {
    std::string module;
    std::vector<AuditLogEntry> entries;
};

// Groups in the order each module first occurs, entries in list order.
std::vector<LogGroup> groupedLogs(const std::vector<AuditLogEntry>& logs);

// What the panel's body shows for a selected key.
struct PanelParts {
    bool empty = false;         // "No notifications yet"
    bool vehiclePart = false;
    bool activityPart = false;  // grouped for "all", else one module's section
};
PanelParts panelPartsFor(const std::string& key, const std::vector<VehicleAlert>& alerts,
                         const std::vector<AuditLogEntry>& logs);

}  // namespace tallyvo::overlay

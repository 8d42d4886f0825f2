/*
 * Turns truck dates and audit entries into plain values the notification panel can draw; callers
 * pass in the current time and the lists, and the one thing kept between calls is a constant
 * module table. vehicleAlerts picks the dates worth showing and urgencyOf words a day count.
 * segmentsOf then combines those alerts with the grouped log entries, and a segment's key goes
 * back into filteredLogs and panelPartsFor to decide what appears.
 */
#include "screens/owner/notification_overlay_rules.h"

#include <algorithm>
#include <map>
#include <optional>

#include "utils/formats.h"

namespace tallyvo::overlay {

ModuleInfo moduleInfo(const std::string& module) {
    // Built on the first call and shared afterwards. The page numbers are the console's own, so
    // "sale" and "receipt" both lead to page 16, and renumbering a page there means changing it
    // here.
    static const std::map<std::string, ModuleInfo> table = {
        {"sale", {QStringLiteral("Sales"), QStringLiteral("₨"), 16}},
        {"purchase", {QStringLiteral("Purchases"), QStringLiteral("⊕"), 17}},
        {"product", {QStringLiteral("Products"), QStringLiteral("▣"), 3}},
        {"customer", {QStringLiteral("Customers"), QStringLiteral("☺"), 15}},
        {"supplier", {QStringLiteral("Suppliers"), QStringLiteral("⛟"), 4}},
        {"expense", {QStringLiteral("Expenses"), QStringLiteral("⊖"), 5}},
        {"receipt", {QStringLiteral("Receipts"), QStringLiteral("✉"), 16}},
        {"order", {QStringLiteral("Orders"), QStringLiteral("✎"), 7}},
        {"sales_return", {QStringLiteral("Returns"), QStringLiteral("↩"), 24}},
    };
    const auto it = table.find(module);
    if (it != table.end()) return it->second;
    // Any other module by its own name in words: "supplier_payment" reads
    // "Supplier Payment".
    QString label;
    // True at the start and after an underscore, so a word has its first letter raised and the
    // rest left as stored. An empty module gives an empty label.
    bool wordStart = true;
    for (const QChar c : QString::fromStdString(module)) {
        if (c == QLatin1Char('_')) {
            label += QLatin1Char(' ');
            wordStart = true;
            continue;
        }
        label += wordStart ? c.toUpper() : c;
        wordStart = false;
    }
    return {label, QStringLiteral("ⓘ"), 0};
}

QString actionColour(const std::string& action) {
    if (action == "created") return QStringLiteral("#4CAF50");
    if (action == "updated") return QStringLiteral("#2196F3");
    if (action == "deleted") return QStringLiteral("#F44336");
    return QStringLiteral("#9E9E9E");
}

// The two times go to daysOld in reverse order, which makes a future date positive and a past one
// negative. With the fraction dropped, five hours away in either direction counts as 0.
std::int64_t daysUntil(const DateTime& date, const DateTime& now) { return fmt::daysOld(now, date); }

std::vector<VehicleAlert> vehicleAlerts(const std::vector<TruckModel>& trucks, const DateTime& now) {
    std::vector<VehicleAlert> alerts;
    for (const TruckModel& truck : trucks) {
        const std::pair<const std::optional<DateTime>*, VehicleAlert> dates[] = {
            {&truck.insuranceExpiryDate, {truck.name, QStringLiteral("Insurance"), 0, QStringLiteral("◈")}},
            {&truck.renewalExpiryDate, {truck.name, QStringLiteral("Renewal"), 0, QStringLiteral("⟳")}},
            {&truck.nextServiceDate, {truck.name, QStringLiteral("Service"), 0, QStringLiteral("⚙")}},
        };
        for (const auto& [date, alert] : dates) {
            if (!*date) continue;
            const std::int64_t days = daysUntil(**date, now);
            // Day 7 still raises an alert, day 8 does not. There is no lower limit, so a date long
            // past keeps its alert.
            if (days > 7) continue;
            VehicleAlert a = alert;
            a.days = days;
            alerts.push_back(std::move(a));
        }
    }
    std::stable_sort(alerts.begin(), alerts.end(),
                     [](const VehicleAlert& a, const VehicleAlert& b) { return a.days < b.days; });
    return alerts;
}

Urgency urgencyOf(std::int64_t days) {
    const auto plural = [](std::int64_t n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    };
    if (days < 0)
        return {QStringLiteral("#F44336"), QStringLiteral("Expired ") + plural(-days) + QStringLiteral(" ago"),
                true};
    if (days == 0) return {QStringLiteral("#F44336"), QStringLiteral("Expires today!"), true};
    // days is at least 1 here: 3 still gets the stronger colour, 4 the milder one.
    const QString colour = days <= 3 ? QStringLiteral("#FF9800") : QStringLiteral("#FFC107");
    return {colour, QStringLiteral("Expires in ") + plural(days), false};
}

QString timeAgo(const DateTime& entry, const DateTime& now) {
    // The difference is taken between epoch values, so the time zone plays no part. An entry
    // stamped later than now gives a negative number and reads "Just now".
    const std::int64_t micros = now.toEpochMicros() - entry.toEpochMicros();
    const std::int64_t minutes = micros / (60 * DateTime::kMicrosPerSecond);
    if (minutes < 1) return QStringLiteral("Just now");
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("m ago");
    const std::int64_t hours = minutes / 60;
    if (hours < 24) return QString::number(hours) + QStringLiteral("h ago");
    // At least 24 hours have passed here, so the count starts at 1: 47 hours reads "1d ago".
    const std::int64_t days = micros / DateTime::kMicrosPerDay;
    if (days < 7) return QString::number(days) + QStringLiteral("d ago");
    return QString::fromStdString(fmt::dMyyyy(entry.toLocal()));
}

std::vector<Segment> segmentsOf(const std::vector<VehicleAlert>& alerts,
                                const std::vector<AuditLogEntry>& logs) {
    std::vector<Segment> out;
    out.push_back({kAll, QStringLiteral("All"), QStringLiteral("◉"),
                   static_cast<int>(alerts.size() + logs.size())});
    if (!alerts.empty())
        out.push_back({kVehicle, QStringLiteral("Vehicle"), QStringLiteral("⛟"), static_cast<int>(alerts.size())});
    for (const LogGroup& g : groupedLogs(logs)) {
        const ModuleInfo info = moduleInfo(g.module);
        out.push_back({g.module, info.label, info.icon, static_cast<int>(g.entries.size())});
    }
    return out;
}

std::vector<AuditLogEntry> filteredLogs(const std::vector<AuditLogEntry>& logs, const std::string& key) {
    if (key == kAll || key == kVehicle) return logs;
    std::vector<AuditLogEntry> out;
    for (const AuditLogEntry& e : logs)
        if (e.module == key) out.push_back(e);
    return out;
}

std::vector<LogGroup> groupedLogs(const std::vector<AuditLogEntry>& logs) {
    std::vector<LogGroup> groups;
    for (const AuditLogEntry& e : logs) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const LogGroup& g) { return g.module == e.module; });
        if (it == groups.end()) {
            groups.push_back({e.module, {}});
            // push_back may move the groups in memory and invalidate the iterator, so it is taken
            // again before use.
            it = groups.end() - 1;
        }
        it->entries.push_back(e);
    }
    return groups;
}

PanelParts panelPartsFor(const std::string& key, const std::vector<VehicleAlert>& alerts,
                         const std::vector<AuditLogEntry>& logs) {
    PanelParts parts;
    // This looks at the whole data, not at the selected key. With alerts present but no entry for
    // the chosen module, all three flags stay false.
    if (alerts.empty() && logs.empty()) {
        parts.empty = true;
        return parts;
    }
    parts.vehiclePart = (key == kAll || key == kVehicle) && !alerts.empty();
    // The key is tested first because filteredLogs returns the full list for "vehicle", which
    // would otherwise switch the activity part on.
    parts.activityPart = key != kVehicle && !filteredLogs(logs, key).empty();
    return parts;
}

}  // namespace tallyvo::overlay

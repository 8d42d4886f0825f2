/*
 * Reads, writes and selectively updates a user's notification switches. Each switch is handled
 * independently: the master switch is stored beside the others and never changes them here, so
 * turning it off and on again keeps the individual choices.
 */
#include "models/notification_preferences_model.h"

namespace tallyvo {

// Tests whether each change is present, not whether it is true, so an explicit false is applied.
// With only dailySummary set to false, the copy has that switch off and the other seven as they
// were; this object stays unchanged.
NotificationPreferencesModel NotificationPreferencesModel::copyWith(const Changes& c) const {
    NotificationPreferencesModel copy = *this;
    if (c.masterEnabled) copy.masterEnabled = *c.masterEnabled;
    if (c.salesAlerts) copy.salesAlerts = *c.salesAlerts;
    if (c.paymentAlerts) copy.paymentAlerts = *c.paymentAlerts;
    if (c.stockAlerts) copy.stockAlerts = *c.stockAlerts;
    if (c.orderAlerts) copy.orderAlerts = *c.orderAlerts;
    if (c.dailySummary) copy.dailySummary = *c.dailySummary;
    if (c.soundEnabled) copy.soundEnabled = *c.soundEnabled;
    if (c.vibrationEnabled) copy.vibrationEnabled = *c.vibrationEnabled;
    return copy;
}

// Every fallback is true, matching the struct's initialisers; keep the two in step.
NotificationPreferencesModel NotificationPreferencesModel::fromJson(const Json& map) {
    return NotificationPreferencesModel{
        .masterEnabled = read::flag(map, "masterEnabled", true),
        .salesAlerts = read::flag(map, "salesAlerts", true),
        .paymentAlerts = read::flag(map, "paymentAlerts", true),
        .stockAlerts = read::flag(map, "stockAlerts", true),
        .orderAlerts = read::flag(map, "orderAlerts", true),
        .dailySummary = read::flag(map, "dailySummary", true),
        .soundEnabled = read::flag(map, "soundEnabled", true),
        .vibrationEnabled = read::flag(map, "vibrationEnabled", true),
    };
}

Json NotificationPreferencesModel::toJson() const {
    Json m = Json::object();
    m["masterEnabled"] = masterEnabled;
    m["salesAlerts"] = salesAlerts;
    m["paymentAlerts"] = paymentAlerts;
    m["stockAlerts"] = stockAlerts;
    m["orderAlerts"] = orderAlerts;
    m["dailySummary"] = dailySummary;
    m["soundEnabled"] = soundEnabled;
    m["vibrationEnabled"] = vibrationEnabled;
    return m;
}

}  // namespace tallyvo

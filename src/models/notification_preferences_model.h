/*
 * Holds the notification switches as plain flags, together with a set of optional changes that
 * copyWith lays over a copy.
 */
#pragma once
// A user's notification switches; every switch is on by default.

#include <optional>

#include "models/record_json.h"

namespace tallyvo {

struct NotificationPreferencesModel {
    bool masterEnabled = true;
    bool salesAlerts = true;
    bool paymentAlerts = true;
    bool stockAlerts = true;
    bool orderAlerts = true;
    bool dailySummary = true;
    bool soundEnabled = true;
    bool vibrationEnabled = true;

    // An empty optional means "leave as is". The order differs from the outer struct and every
    // member has the same type, so initialise by name: by position, a value would silently land on
    // another switch.
    struct Changes {
        std::optional<bool> dailySummary;
        std::optional<bool> masterEnabled;
        std::optional<bool> orderAlerts;
        std::optional<bool> paymentAlerts;
        std::optional<bool> salesAlerts;
        std::optional<bool> soundEnabled;
        std::optional<bool> stockAlerts;
        std::optional<bool> vibrationEnabled;
    };
    NotificationPreferencesModel copyWith(const Changes& c) const;

    static NotificationPreferencesModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo

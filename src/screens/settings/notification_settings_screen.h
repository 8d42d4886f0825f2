#pragma once
// The signed-in user's notification switches, in the document
// users/{user id}/settings/notifications, saved on every change. A failed
// read shows the error and Retry, never switches: the page always writes
// the whole document, so defaults shown then would replace every stored
// choice. Saves run one after another, so the last change is written last.

#include <QString>

#include <map>
#include <optional>
#include <string>

#include "components/app_bar.h"
#include "models/enums.h"
#include "models/notification_preferences_model.h"

class QCheckBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class NotificationSettingsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit NotificationSettingsScreen(AppContext& ctx, QWidget* parent = nullptr);

    const NotificationPreferencesModel& preferences() const { return prefs_; }
    bool isSaving() const { return saving_; }

signals:
    // After each save has ended, written or not.
    void saveEnded();

private:
    void _loadPreferences();
    void _updatePref(const NotificationPreferencesModel& next);
    void _savePreferences();
    void render();
    void showMaster();

    std::string userId_;
    std::optional<UserRole> role_;
    NotificationPreferencesModel prefs_;
    bool saving_ = false;
    bool saveAgain_ = false;

    QStackedWidget* stack_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* savingMark_ = nullptr;
    // Built once per load: the master strip's parts and the switches it hides.
    QWidget* masterStrip_ = nullptr;
    QLabel* masterBell_ = nullptr;
    QLabel* masterTitle_ = nullptr;
    QLabel* masterSubtitle_ = nullptr;
    QWidget* sections_ = nullptr;
};

}  // namespace tallyvo

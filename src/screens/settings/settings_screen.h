#pragma once
// The console's settings page (the console gives the title): language,
// notification switches, commission settings (owner), the running version
// with the update check, feedback as a prepared WhatsApp message, logout.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "services/app_update_service.h"

class QLabel;
class QPushButton;

namespace tallyvo {

class AppBar;

struct AppContext;
class LinkOpener;
class Spinner;

struct SettingsHooks {
    // Where links go; default: the desktop's own handler.
    LinkOpener* opener = nullptr;
    // Default: the build's settings.
    std::optional<std::string> feedbackNumber;
    std::optional<std::string> feedbackChatAddress;
    std::optional<AppUpdateService::PackageInfo> packageInfo;
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppContext& ctx, SettingsHooks hooks = {}, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    bool isChecking() const { return checking_; }

signals:
    void updateCheckEnded();

private:
    void _loadVersionInfo();
    void _checkForUpdate();
    void _showUpToDateDialog();
    void _showUpdateAvailableDialog(const UpdateInfo& info);
    void _showFeedbackDialog();
    void switchLanguage();
    void openPage(const QString& name);
    void refreshTexts();
    LinkOpener& opener();

    AppContext& ctx_;
    SettingsHooks hooks_;
    std::unique_ptr<AppUpdateService> updates_;
    std::string version_ = "...";
    std::string build_;
    std::string platform_;
    bool checking_ = false;

    AppBar* titleBar_ = nullptr;
    QLabel* languageText_ = nullptr;
    QLabel* versionText_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    Spinner* checkSpinner_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// The business's commission rate and minimum profit margin, which every
// sale's commission uses. Owner only. A failed read shows the error with
// Retry, never figures a save would store.

#include "components/app_bar.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CommissionSettingsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CommissionSettingsScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadSettings();
    void saveSettings();

private:
    void setSaving(bool saving);

    bool allowed_ = false;
    bool saving_ = false;
    QStackedWidget* stack_ = nullptr;
    QLabel* loadError_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLineEdit* margin_ = nullptr;
    QLabel* rateError_ = nullptr;
    QLabel* marginError_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace tallyvo

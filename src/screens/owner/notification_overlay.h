#pragma once
// The owner's notification panel: the latest audit activity and the vehicle
// alerts, in segments, floating over the whole window. Loads once when made,
// off the UI thread; a load that ends after the panel closed changes nothing.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "screens/owner/notification_overlay_rules.h"

class QVBoxLayout;

namespace tallyvo {

struct AppContext;

class NotificationOverlay : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onClose;
        std::function<void()> onSettings;  // null: no gear
        std::function<void()> onInbox;     // null: no inbox button
        std::function<void(int page)> onNavigate;
    };

    // Covers `window` (objectName "notificationOverlay"); the panel itself is
    // "notificationPanel".
    NotificationOverlay(AppContext& ctx, QWidget* window, Callbacks callbacks);

    bool isLoading() const { return loading_; }
    // False once closed: the console takes a closed panel off the window.
    bool isShown() const;
    const std::string& selectedKey() const { return selected_; }
    void selectSegment(const std::string& key);
    const std::vector<AuditLogEntry>& entries() const { return logs_; }
    const std::vector<overlay::VehicleAlert>& alerts() const { return alerts_; }

    static constexpr int kPanelWidth = 420;
    static constexpr int kPanelMaxHeight = 560;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void redraw();
    void place();
    void fit();
    QWidget* logTile(const AuditLogEntry& entry, QWidget* parent);
    QWidget* alertTile(const overlay::VehicleAlert& alert, QWidget* parent);
    QWidget* sectionHeader(const QString& text, const QString& colour, QWidget* parent);

    AppContext& ctx_;
    Callbacks callbacks_;
    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* segments_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* panelColumn_ = nullptr;

    bool loading_ = true;
    std::string selected_ = overlay::kAll;
    std::vector<AuditLogEntry> logs_;
    std::vector<overlay::VehicleAlert> alerts_;
};

}  // namespace tallyvo

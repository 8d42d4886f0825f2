#pragma once
// The audit log of the current business: the latest 500 entries narrowed by
// module, action and user in the query, searched on the device, grouped by
// day; an entry with details or changes opens a dialog. Console page 34.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/user_model.h"
#include "services/audit_service.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class PagedCards;

class ActivityLogScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ActivityLogScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the entries and users again; only the newest load is shown, so
    // what the page ends on matches the filters set last.
    void load();

private:
    void showLogs();
    void fillUserChoices();
    void filterChanged();
    QWidget* logCard(const AuditLogEntry& entry, QWidget* parent);
    void showDetail(const AuditLogEntry& entry);

    bool ready_ = false;
    bool loading_ = false;
    int generation_ = 0;
    std::vector<AuditLogEntry> entries_;
    std::vector<UserModel> users_;
    AuditLogFilter filter_;

    QComboBox* module_ = nullptr;
    QComboBox* action_ = nullptr;
    QComboBox* user_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    PagedCards* list_ = nullptr;
};

}  // namespace tallyvo

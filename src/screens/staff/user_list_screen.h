#pragma once
// The users of the current business: search, role chips, the active switch,
// deletion after a question, and the user form. Owner only. The list is read
// on opening, on Retry and after a change, and filtered on the device.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/user_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallyvo {

class CardList;

class UserListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit UserListScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the users again; a newer read wins over one still running.
    void load();

private:
    void showUsers();
    void refilter();
    void showChips();
    QWidget* userCard(const UserModel& user, QWidget* parent);
    void toggleUserStatus(const UserModel& user);
    void confirmDelete(const UserModel& user);
    void openForm(const std::optional<UserModel>& user);
    void openProfile(const UserModel& user);

    bool allowed_ = false;
    std::vector<UserModel> users_;
    std::optional<UserRole> roleFilter_;
    int generation_ = 0;

    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    std::vector<QPushButton*> chips_;
    QStackedWidget* stack_ = nullptr;
    QLabel* error_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

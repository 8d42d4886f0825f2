#pragma once
// Creates a user of the business or edits one: name, phone and staff code
// (the staff sign-in's credentials), role and access rights, staff details
// and, when editing, the active flag. Owner only. The save is one checked
// transaction (a staff code held by another user is refused); a new user's
// credentials are shown before the form finishes with true.

#include <optional>
#include <string>

#include "components/app_bar.h"
#include "models/user_model.h"
#include "utils/staff_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class AddUserScreen : public PageScaffold {
    Q_OBJECT
public:
    AddUserScreen(AppContext& ctx, std::optional<UserModel> user = std::nullopt, QWidget* parent = nullptr);

    bool isEditMode() const { return user_.has_value(); }
    void saveUser();
    // Fills the staff code from the name when the field is empty.
    void autoGenerateStaffCode();

private:
    void chooseRole(UserRole role);
    void showRoles();
    void showPermissions();
    void showActive();
    void showJoiningDate();
    void pickJoiningDate();
    void setSaving(bool saving);
    staff_rules::UserFormInput typedInput() const;
    void showCredentials(const UserModel& saved);

    std::optional<UserModel> user_;
    staff_rules::UserFormState state_;
    bool salaryTouched_ = false;
    bool saving_ = false;
    // One id for every try of one new user, so a retry cannot make two.
    std::string newId_;

    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* staffCode_ = nullptr;
    QComboBox* role_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    QLineEdit* salary_ = nullptr;
    QLineEdit* emergency_ = nullptr;
    QPushButton* joining_ = nullptr;
    QWidget* permissionBox_ = nullptr;
    QVBoxLayout* permissionRows_ = nullptr;
    QCheckBox* activeSwitch_ = nullptr;
    QLabel* activeText_ = nullptr;
    QToolButton* activeAction_ = nullptr;
    QLabel* nameError_ = nullptr;
    QLabel* phoneError_ = nullptr;
    QLabel* staffCodeError_ = nullptr;
    QLabel* salaryError_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace tallyvo

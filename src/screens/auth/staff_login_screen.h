#pragma once
// The page of "/staff-login": after the company account has signed in, the
// person working gives staff code and phone number and reaches the home of
// his role. The last typed sign-in is remembered and tried again by itself
// when the page opens; every logout forgets it.

#include <QWidget>

#include <string>

class QStackedWidget;

namespace tallyvo {

struct AppContext;
class BusyButton;
class ErrorPanel;
class SignInField;
struct UserModel;

class StaffLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffLoginScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // The checking face shows (the remembered sign-in is being tried).
    bool isChecking() const;

private:
    void checkSavedLogin();
    void trySaved(const std::string& staffCode, const std::string& phone);
    void handleStaffLogin();
    // Opens the user's home, an owner with a shared staff code after he has
    // taken a new one.
    void enter(const UserModel& user, const std::string& typedCode);
    void askForNewStaffCode(const UserModel& user);
    void setBusy(bool busy);
    bool stillShown() const;

    AppContext& ctx_;
    bool busy_ = false;
    QStackedWidget* faces_;
    ErrorPanel* error_;
    SignInField* staffCode_;
    SignInField* phone_;
    BusyButton* login_;
};

}  // namespace tallyvo

#pragma once
// The page of "/login": the company account by e-mail and password (the
// staff sign-in follows), or a user's own phone number with a one-time code,
// and the way to sign-up. Development builds add a quick sign-in per role.

#include <QWidget>

#include "models/enums.h"

class QLabel;
class QPushButton;

namespace tallyvo {

struct AppContext;
class BusyButton;
class ErrorPanel;
class SignInField;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isPhoneMode() const { return phoneMode_; }
    bool isBusy() const;

private:
    void setPhoneMode(bool phoneMode);
    void setBusy(bool busy);
    void handleLogin();
    void handleEmailLogin();
    void handlePhoneLogin();
#ifdef TALLYVO_DEBUG_SIGN_IN
    void debugLogin(UserRole role);
#endif

    AppContext& ctx_;
    bool phoneMode_ = false;
    QPushButton* phoneButton_;
    QPushButton* emailButton_;
    ErrorPanel* error_;
    SignInField* phone_;
    SignInField* email_;
    SignInField* password_;
    BusyButton* login_;
    QLabel* otpNote_;
    QPushButton* signUp_;
};

}  // namespace tallyvo

#pragma once
// The page of "/signup": registers a new business and its owner (an e-mail
// account and the owner's user record with a staff code drawn for him),
// shows the details to keep, and
// returns to the sign-in page with nobody signed in.

#include <string>

#include "components/app_bar.h"

namespace tallyvo {

class BusyButton;
class ErrorPanel;
class SignInField;

class SignupScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SignupScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isBusy() const;

private:
    bool validate();
    void handleSignup();
    void showCredentials(const QString& email, const QString& businessId, const QString& businessName,
                         const QString& staffCode);
    void leave();

    ErrorPanel* error_;
    SignInField* businessName_;
    SignInField* adminName_;
    SignInField* adminEmail_;
    SignInField* adminPhone_;
    SignInField* password_;
    SignInField* confirm_;
    BusyButton* create_;
};

}  // namespace tallyvo

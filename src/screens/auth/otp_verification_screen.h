#pragma once
// The page of "/otp-verify": the six-digit code sent by SMS completes the
// phone sign-in and opens the home of the user's role with nothing below
// it. A new code may be asked for once the countdown has run out.

#include <QString>

#include <array>
#include <memory>
#include <string>

#include "components/app_bar.h"
#include "core/route_args.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace tallyvo {

class BusyButton;
class ErrorPanel;

struct OtpTimings {
    int tickMs = 1000;
    // How long a verification (the code and the user's profile) may take
    // before the page gives up on it.
    int verifyLimitMs = 15000;
};

class OTPVerificationScreen : public PageScaffold {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;

    OTPVerificationScreen(AppContext& ctx, OtpArgs args, OtpTimings timings = {},
                          QWidget* parent = nullptr);
    ~OTPVerificationScreen() override;

    // The six boxes' digits joined.
    QString code() const;
    int secondsLeft() const { return secondsLeft_; }
    bool isBusy() const { return busy_; }
    const std::string& verificationId() const { return verificationId_; }

    // Shared with the worker of one verification; see verify().
    struct Attempt;
    struct VerifyResult;

private:
    void boxEdited(int index, const QString& text);
    void verify();
    void resend();
    void startCountdown();
    void tick();
    void showResend();
    void setBusy(bool busy);
    void verified(const VerifyResult& result);
    void showVerifyError(const QString& message);

    std::string verificationId_;
    std::string phoneNumber_;
    OtpTimings timings_;
    std::array<QLineEdit*, 6> boxes_{};
    ErrorPanel* error_;
    BusyButton* verify_;
    QPushButton* resend_;
    QTimer* countdown_;
    QTimer* verifyLimit_;
    int secondsLeft_ = kCountdownSeconds;
    bool busy_ = false;
    std::shared_ptr<Attempt> attempt_;
};

}  // namespace tallyvo

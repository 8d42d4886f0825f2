/*
 * Joins six one-digit boxes into a code, has a worker check it against the current verification id
 * and opens the user's home on success. The last missing digit or the button starts verify(),
 * whose answer goes to verified(); resend() fetches a new id and restarts the countdown. Both test
 * and set busy_, so neither starts while the other is waited for. Each check has its own Attempt,
 * shared by page and worker, which settles what happens when an answer meets the time limit or the
 * closing of the page.
 */
#include "screens/auth/otp_verification_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>
#include <optional>

#include "components/async_call.h"
#include "components/form_keys.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "models/user_model.h"
#include "screens/auth/sign_in_outcome.h"
#include "screens/auth/sign_in_rules.h"
#include "screens/auth/sign_in_widgets.h"
#include "screens/auth/home_opener.h"
#include "services/auth_service.h"
#include "services/service_log.h"

namespace tallyvo {

// A verification the page may give up on (its time limit, or the page
// closing). A sign-in that completes after that is undone by the worker, so
// nobody stays signed in behind a page that no longer waits for it.
struct OTPVerificationScreen::Attempt {
    // Guards both flags. The page's abandon() and the worker's last step compete for it, and
    // whoever locks first decides the fate of the sign-in.
    std::mutex mutex;
    bool abandoned = false;
    bool finished = false;

    // False when the attempt had already finished.
    bool abandon() {
        std::lock_guard lock(mutex);
        if (finished) return false;
        abandoned = true;
        return true;
    }
};

// Carries the worker's answer to the page. user is filled only after a successful check, and may
// be empty even then.
struct OTPVerificationScreen::VerifyResult {
    SignInOutcome outcome;
    std::optional<UserModel> user;
};

namespace {
const QString kNoProfile = QStringLiteral("Phone verified but no user profile found. Contact admin.");
}

OTPVerificationScreen::OTPVerificationScreen(AppContext& ctx, OtpArgs args, OtpTimings timings,
                                             QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Verify OTP"), parent),
      verificationId_(std::move(args.verificationId)),
      phoneNumber_(std::move(args.phoneNumber)),
      timings_(timings) {
    setObjectName(QStringLiteral("otpScreen"));
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = centredColumn(body());

    column->addWidget(iconLabel(Glyph::sms, theme::primary(), 64, this), 0, Qt::AlignHCenter);
    addTitle(column, QStringLiteral("Enter Verification Code"), 24,
             QStringLiteral("We sent a code to ") + QString::fromStdString(phoneNumber_), 14);
    column->addSpacing(8);

    error_ = new ErrorPanel(QStringLiteral("otpError"), false, this);
    column->addWidget(error_);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch();
    static const QRegularExpression oneDigit(QStringLiteral("[0-9]?"));
    for (int i = 0; i < 6; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("otpBox%1").arg(i));
        box->setFixedSize(45, 56);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(new QRegularExpressionValidator(oneDigit, box));
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setStyleSheet(QStringLiteral(
            "QLineEdit { font-size: 24px; font-weight: bold; border: 1px solid #9E9E9E; border-radius: 8px; "
            "padding: 0; background: white; }"
            "QLineEdit:focus { border: 2px solid #1976D2; }"));
        // textEdited reports the user's own changes only; a setText() from code would neither move
        // the focus nor start a check.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) { boxEdited(i, text); });
        boxes_[static_cast<std::size_t>(i)] = box;
        row->addWidget(box);
        row->addStretch();
    }
    column->addLayout(row);
    column->addSpacing(8);

    verify_ = new BusyButton(QStringLiteral("otpVerify"), QStringLiteral("Verify"), this);
    column->addWidget(verify_);
    connect(verify_, &QPushButton::clicked, this, &OTPVerificationScreen::verify);
    setEnterButton(this, verify_);

    auto* again = new QHBoxLayout;
    again->addStretch();
    auto* prompt = new QLabel(QStringLiteral("Didn't receive code? "), this);
    prompt->setStyleSheet(QStringLiteral("color: #616161;"));
    again->addWidget(prompt);
    resend_ = new QPushButton(this);
    resend_->setObjectName(QStringLiteral("otpResend"));
    resend_->setProperty("flat", true);
    resend_->setCursor(Qt::PointingHandCursor);
    again->addWidget(resend_);
    again->addStretch();
    column->addLayout(again);
    connect(resend_, &QPushButton::clicked, this, &OTPVerificationScreen::resend);

    countdown_ = new QTimer(this);
    countdown_->setInterval(timings_.tickMs);
    connect(countdown_, &QTimer::timeout, this, &OTPVerificationScreen::tick);
    verifyLimit_ = new QTimer(this);
    verifyLimit_->setSingleShot(true);
    // When abandon() returns false, the worker has already finished and its answer is on the way,
    // so the answer settles the page and no time-out is shown. Otherwise dropping attempt_ makes
    // the late answer count as outdated.
    connect(verifyLimit_, &QTimer::timeout, this, [this] {
        if (!attempt_ || !attempt_->abandon()) return;
        attempt_.reset();
        showVerifyError(QStringLiteral("Verification failed: the sign-in service did not answer in time"));
    });
    // Runs from the start because the login page opens this one only after a code was requested,
    // so the first resend has to wait as well.
    startCountdown();
}

OTPVerificationScreen::~OTPVerificationScreen() {
    // The worker shares ownership of the Attempt, so it can still read the flag, and undo its
    // sign-in, once the page is gone.
    if (attempt_) attempt_->abandon();
}

// An empty box adds nothing: 1, 2, empty, 4, 5, 6 gives "12456", of size 5. As a box holds one
// character at most, size 6 means that all are filled.
QString OTPVerificationScreen::code() const {
    QString joined;
    for (const QLineEdit* box : boxes_) joined += box->text();
    return joined;
}

void OTPVerificationScreen::setBusy(bool busy) {
    busy_ = busy;
    verify_->setBusy(busy);
}

void OTPVerificationScreen::boxEdited(int index, const QString& text) {
    // A digit in box 2 moves the focus to box 3, and clearing box 2 moves it back to box 1. Box 5
    // has no next and box 0 no previous, so the focus stays there.
    if (!text.isEmpty() && index < 5)
        boxes_[static_cast<std::size_t>(index + 1)]->setFocus();
    else if (text.isEmpty() && index > 0)
        boxes_[static_cast<std::size_t>(index - 1)]->setFocus();
    // Filling whichever box was still empty starts the check, so a gap closed in the middle works
    // like the last digit.
    if (code().size() == 6) verify();
}

void OTPVerificationScreen::showVerifyError(const QString& message) {
    setBusy(false);
    error_->setMessage(message);
}

void OTPVerificationScreen::verify() {
    const QString otp = code();
    if (otp.size() != 6) {
        error_->setMessage(QStringLiteral("Please enter complete OTP"));
        return;
    }
    // One verification at a time: the last digit and "Verify" may both ask.
    if (busy_) return;
    AuthService* auth = ctx_.auth;
    if (!auth) {
        error_->setMessage(QStringLiteral("Verification failed: sign-in is not available"));
        return;
    }
    // showVerifyError() clears this again on a failure; it stays set when the home takes the
    // page's place.
    setBusy(true);
    error_->setMessage({});
    // The lambdas keep this pointer while attempt_ moves on, to null after a time-out or to a
    // newer attempt. Comparing the two tells an outdated answer from the current one.
    auto attempt = std::make_shared<Attempt>();
    attempt_ = attempt;
    verifyLimit_->start(timings_.verifyLimitMs);
    runAsync(
        this,
        [auth, attempt, id = verificationId_, otp = otp.toStdString()] {
            // The worker uses copies of the id and the code: after a time-out it may still be
            // running while resend() changes verificationId_.
            VerifyResult result;
            const bool ok = auth->verifyOTP(id, otp);
            result.outcome = SignInOutcome::of(*auth, ok);
            if (ok) result.user = auth->currentUser();
            // The lock covers the test, the sign-out and the setting of finished. abandon()
            // therefore comes either before, and the sign-in is undone, or after, and returns
            // false.
            std::lock_guard lock(attempt->mutex);
            if (attempt->abandoned && ok) auth->signOut();
            attempt->finished = true;
            return result;
        },
        [this, attempt](const VerifyResult& result) {
            if (attempt != attempt_) return;  // given up on meanwhile
            verifyLimit_->stop();
            attempt_.reset();
            verified(result);
        },
        [this, attempt](const QString& failure) {
            // After a time-out the page already shows that message, and a late failure must not
            // overwrite it.
            if (attempt != attempt_) return;
            verifyLimit_->stop();
            attempt_.reset();
            showVerifyError(QStringLiteral("Verification failed: ") + failure);
        },
        AsyncOptions{.busy = false});
}

void OTPVerificationScreen::verified(const VerifyResult& result) {
    const SignInOutcome& outcome = result.outcome;
    if (!outcome.ok) {
        using Code = AccountError::Code;
        // These three codes get a text without the "Verification failed" prefix, which is kept for
        // the rest.
        if (outcome.code == Code::InvalidCode)
            showVerifyError(QStringLiteral("Invalid OTP. Please try again."));
        else if (outcome.code == Code::NoProfile)
            showVerifyError(kNoProfile);
        else if (outcome.code == Code::UserDisabled)
            showVerifyError(QString::fromStdString(outcome.reason));
        else
            showVerifyError(QStringLiteral("Verification failed: ") + QString::fromStdString(outcome.reason));
        return;
    }
    // The account layer refuses both already; a back end that lets one
    // through must not leave it signed in.
    if (!result.user || !result.user->isActive) {
        if (ctx_.auth) ctx_.auth->signOut();
        showVerifyError(result.user ? QStringLiteral("This user is disabled") : kNoProfile);
        return;
    }
    if (!ctx_.navigator || !ctx_.navigator->isTop(this)) return;
    sign_in::openHome(ctx_, *result.user, true);
}

void OTPVerificationScreen::resend() {
    // The countdown disables the resend button, but a running check doesn't, so busy_ has to be
    // tested here.
    if (secondsLeft_ > 0 || busy_) return;
    AuthService* auth = ctx_.auth;
    if (!auth) {
        error_->setMessage(QStringLiteral("Failed to resend OTP"));
        return;
    }
    setBusy(true);
    error_->setMessage({});
    struct Sent {
        std::optional<std::string> verificationId;
        std::string error;
    };
    runAsync(
        this,
        [auth, phone = phoneNumber_] {
            // Filled by reference from the callbacks, which must therefore run before
            // signInWithPhone() returns. A missing id means failure, whatever the error text says.
            Sent sent;
            auth->signInWithPhone(
                phone, [&sent](const std::string& id) { sent.verificationId = id; },
                [&sent](const std::string& message) { sent.error = message; });
            return sent;
        },
        [this](const Sent& sent) {
            setBusy(false);
            if (!sent.verificationId) {
                error_->setMessage(QString::fromStdString(sent.error));
                return;
            }
            // The next verify() must pair the typed digits with the new request. After a failed
            // resend the earlier id stays in use.
            verificationId_ = *sent.verificationId;
            SnackBar::show(this, QStringLiteral("OTP resent successfully"), SnackKind::Success, 4000);
            startCountdown();
        },
        [this](const QString&) {
            setBusy(false);
            error_->setMessage(QStringLiteral("Failed to resend OTP"));
        },
        AsyncOptions{.busy = false});
}

// Also serves as a restart: stopping first gives the new count a full first interval, and
// showResend() locks the button before that interval has passed.
void OTPVerificationScreen::startCountdown() {
    countdown_->stop();
    secondsLeft_ = kCountdownSeconds;
    showResend();
    countdown_->start();
}

// The tick that takes the count from 1 to 0 enables the button; the following one finds 0 and
// stops the timer. The count drops once per tick, so it matches real seconds only if tickMs is
// 1000.
void OTPVerificationScreen::tick() {
    if (secondsLeft_ < 1) {
        countdown_->stop();
        return;
    }
    --secondsLeft_;
    showResend();
}

void OTPVerificationScreen::showResend() {
    const bool waiting = secondsLeft_ > 0;
    resend_->setText(waiting ? QStringLiteral("Resend in %1s").arg(secondsLeft_) : QStringLiteral("Resend OTP"));
    resend_->setEnabled(!waiting);
}

}  // namespace tallyvo

#include "moc_otp_verification_screen.cpp"

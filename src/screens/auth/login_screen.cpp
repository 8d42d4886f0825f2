/*
 * Takes either an e-mail with a password or a phone number, checks the entry locally, asks the
 * auth service on a worker and moves on when the answer is back. setPhoneMode() decides which
 * fields show, and phoneMode_ which handler handleLogin() runs. The e-mail way replaces this page
 * by the staff sign-in; the phone way pushes the code page and keeps this one below it. The login
 * button alone holds the busy state. ctx_.auth and ctx_.navigator may be null, so each use tests
 * them first.
 */
#include "screens/auth/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "components/async_call.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "core/navigator.h"
#include "core/route_args.h"
#include "core/theme.h"
#include "screens/auth/sign_in_outcome.h"
#include "screens/auth/sign_in_rules.h"
#include "screens/auth/sign_in_widgets.h"
#include "screens/auth/home_opener.h"
#include "services/auth_service.h"

namespace tallyvo {

namespace {

QString modeStyle(bool selected) {
    return selected ? QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 8px; "
                                     "font-size: 15px; min-height: 28px; }")
                    : QStringLiteral("QPushButton { background: #E0E0E0; color: #212121; border-radius: 8px; "
                                     "font-size: 15px; min-height: 28px; }"
                                     "QPushButton:hover { background: #D5D5D5; }");
}

// What the phone way's callbacks reported.
struct CodeRequest {
    // Set by the success callback only. Its absence marks the failure, so a refusal with an empty
    // error text still counts as one.
    std::optional<std::string> verificationId;
    std::string error;
};

}  // namespace

LoginScreen::LoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("loginScreen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* column = centredColumn(this);

    column->addWidget(iconLabel(Glyph::bank, theme::primary(), 80, this), 0, Qt::AlignHCenter);
    addTitle(column, QStringLiteral("Tallyvo"), 28, QStringLiteral("Business & Sales Management"), 14);
    column->addSpacing(16);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(16);
    phoneButton_ = new QPushButton(QStringLiteral("Phone"), this);
    phoneButton_->setObjectName(QStringLiteral("loginPhoneMode"));
    emailButton_ = new QPushButton(QStringLiteral("Email"), this);
    emailButton_->setObjectName(QStringLiteral("loginEmailMode"));
    modes->addWidget(phoneButton_, 1);
    modes->addWidget(emailButton_, 1);
    column->addLayout(modes);
    connect(phoneButton_, &QPushButton::clicked, this, [this] { setPhoneMode(true); });
    connect(emailButton_, &QPushButton::clicked, this, [this] { setPhoneMode(false); });

    error_ = new ErrorPanel(QStringLiteral("loginError"), true, this);
    column->addWidget(error_);

    phone_ = new SignInField(QStringLiteral("loginPhone"),
                             {QStringLiteral("Phone Number"), Glyph::phone, QStringLiteral("98XXXXXXXX"),
                              QStringLiteral("+977 "), false},
                             this);
    // A hint steers on-screen keyboards only. A hardware keyboard can still enter letters, so
    // checkPhone() remains necessary.
    phone_->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    email_ = new SignInField(QStringLiteral("loginEmail"),
                             {QStringLiteral("Email"), Glyph::mail, QStringLiteral("you@yourbusiness.com"), {}, false},
                             this);
    email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    password_ = new SignInField(QStringLiteral("loginPassword"),
                                {QStringLiteral("Password"), Glyph::lock, {}, {}, true}, this);
    // Whichever of the two is shown takes the keyboard first, not the modes.
    markFirstField(phone_->input());
    markFirstField(email_->input());
    // All three fields stay in the column for good and are merely hidden or shown, so text typed
    // in one mode is still there after switching away and back.
    column->addWidget(phone_);
    column->addWidget(email_);
    column->addWidget(password_);
    // Enter calls handleLogin() without going through the button, so it has to test the busy state
    // itself; otherwise a second Enter would start a second sign-in beside the first.
    for (SignInField* field : {phone_, email_, password_})
        connect(field->input(), &QLineEdit::returnPressed, this, [this] {
            if (!login_->isBusy()) handleLogin();
        });

    column->addSpacing(8);
    login_ = new BusyButton(QStringLiteral("loginButton"), QStringLiteral("Login"), this);
    column->addWidget(login_);
    connect(login_, &QPushButton::clicked, this, &LoginScreen::handleLogin);

    otpNote_ = new QLabel(QStringLiteral("You will receive an OTP for verification"), this);
    otpNote_->setObjectName(QStringLiteral("loginOtpNote"));
    otpNote_->setAlignment(Qt::AlignCenter);
    otpNote_->setStyleSheet(QStringLiteral("font-size: 12px; color: #757575;"));
    column->addWidget(otpNote_);
    signUp_ = new QPushButton(QStringLiteral("Don't have an account? Sign Up"), this);
    signUp_->setObjectName(QStringLiteral("loginSignUp"));
    signUp_->setProperty("flat", true);
    signUp_->setCursor(Qt::PointingHandCursor);
    column->addWidget(signUp_);
    connect(signUp_, &QPushButton::clicked, this, [this] {
        // Back from the sign-up, the company's login comes next, not the link.
        QPointer<LoginScreen> self(this);
        // The callback may run after this page has been destroyed. The QPointer is null by then,
        // where a captured this would dangle.
        if (ctx_.navigator)
            ctx_.navigator->push(QStringLiteral("/signup"), {}, [self](const std::any&) {
                if (self) focusFirstField(self);
            });
    });

#ifdef TALLYVO_DEBUG_SIGN_IN
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(divider);
    auto* heading = new QLabel(QStringLiteral("Debug Access (Dev Only)"), this);
    heading->setObjectName(QStringLiteral("loginDebugHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("color: #F44336; font-weight: bold;"));
    column->addWidget(heading);
    auto* roles = new QHBoxLayout;
    roles->setSpacing(8);
    roles->addStretch();
    const struct {
        const char* label;
        const char* colour;
        UserRole role;
    } quick[] = {{"Owner", "#F44336", UserRole::owner},
                 {"Storekeeper", "#FF9800", UserRole::storekeeper},
                 {"Salesman", "#4CAF50", UserRole::salesman},
                 {"Accountant", "#9C27B0", UserRole::accountant}};
    for (const auto& q : quick) {
        auto* b = new QPushButton(QString::fromLatin1(q.label), this);
        b->setObjectName(QStringLiteral("loginDebug") + QString::fromLatin1(q.label));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(QLatin1String(q.colour)));
        // Copied for the lambda, because q refers to an array that is gone once the constructor
        // returns.
        const UserRole role = q.role;
        connect(b, &QPushButton::clicked, this, [this, role] { debugLogin(role); });
        roles->addWidget(b);
    }
    roles->addStretch();
    column->addLayout(roles);
#endif

    // Comes last because it shows and hides widgets created above. The page thus opens in e-mail
    // mode, in line with the default of phoneMode_.
    setPhoneMode(false);
}

bool LoginScreen::isBusy() const { return login_->isBusy(); }

void LoginScreen::setPhoneMode(bool phoneMode) {
    phoneMode_ = phoneMode;
    // The two calls get opposite values, so exactly one button looks selected.
    phoneButton_->setStyleSheet(modeStyle(phoneMode));
    emailButton_->setStyleSheet(modeStyle(!phoneMode));
    phone_->setVisible(phoneMode);
    email_->setVisible(!phoneMode);
    password_->setVisible(!phoneMode);
    otpNote_->setVisible(phoneMode);
    signUp_->setVisible(!phoneMode);
}

void LoginScreen::setBusy(bool busy) { login_->setBusy(busy); }

void LoginScreen::handleLogin() {
    if (phoneMode_)
        handlePhoneLogin();
    else
        handleEmailLogin();
}

void LoginScreen::handleEmailLogin() {
    // Both checks run before either result is tested, so both fields can show an error at once. A
    // valid entry yields an empty text, which also clears the error of the previous try.
    email_->setError(sign_in::checkEmail(email_->text()));
    password_->setError(sign_in::checkPassword(password_->text()));
    if (!email_->error().isEmpty() || !password_->error().isEmpty()) return;
    // Copied to a local so that the worker captures the service pointer and not the page, whose
    // widgets belong to the GUI thread.
    AuthService* auth = ctx_.auth;
    if (!auth) {
        error_->setMessage(QStringLiteral("Login failed: sign-in is not available"));
        return;
    }
    // From here on, each ending that leaves this page in use has to clear the busy state itself,
    // or the form would stay locked.
    setBusy(true);
    error_->setMessage({});
    // A space typed after the e-mail is cut, while one in the password counts and is sent as
    // typed.
    const std::string email = email_->text().trimmed().toStdString();
    const std::string password = password_->text().toStdString();
    runAsync(
        this,
        [auth, email, password] {
            // The outcome is built on the worker right after the call, so the page receives a
            // finished value and needn't question the service again.
            const bool ok = auth->signInWithEmail(email, password);
            return SignInOutcome::of(*auth, ok);
        },
        [this](const SignInOutcome& outcome) {
            // replace() swaps the top page. If another page has been opened over this one
            // meanwhile, it would be the one to go, hence the isTop() test.
            if (outcome.ok) {
                // Busy stays: the page is replaced.
                if (ctx_.navigator && ctx_.navigator->isTop(this))
                    ctx_.navigator->replace(QStringLiteral("/staff-login"));
                else
                    setBusy(false);
                return;
            }
            setBusy(false);
            error_->setMessage(outcome.message(QStringLiteral("Invalid email or password"),
                                               QStringLiteral("Login failed: ")));
        },
        [this](const QString& failure) {
            setBusy(false);
            error_->setMessage(QStringLiteral("Login failed: ") + failure);
        },
        AsyncOptions{.busy = false});
}

void LoginScreen::handlePhoneLogin() {
    phone_->setError(sign_in::checkPhone(phone_->text()));
    if (!phone_->error().isEmpty()) return;
    AuthService* auth = ctx_.auth;
    if (!auth) {
        error_->setMessage(QStringLiteral("An unexpected error occurred"));
        return;
    }
    setBusy(true);
    error_->setMessage({});
    // One form of the number serves twice: it goes to the service now and through OtpArgs to the
    // code page, which uses it again for a resend.
    const std::string number = sign_in::phoneForCode(phone_->text());
    runAsync(
        this,
        [auth, number] {
            // The callbacks hold this local by reference, so they must run before
            // signInWithPhone() returns.
            CodeRequest request;
            auth->signInWithPhone(
                number, [&request](const std::string& id) { request.verificationId = id; },
                [&request](const std::string& message) { request.error = message; });
            return request;
        },
        [this, number](const CodeRequest& request) {
            // Cleared on success too, unlike the e-mail way: this page stays below the code page
            // and must be usable when the user comes back.
            setBusy(false);
            if (!request.verificationId) {
                error_->setMessage(QString::fromStdString(request.error));
                return;
            }
            // A late answer opens nothing if the user has moved on to another page.
            if (ctx_.navigator && ctx_.navigator->isTop(this))
                ctx_.navigator->push(QStringLiteral("/otp-verify"), OtpArgs{*request.verificationId, number});
        },
        [this](const QString&) {
            setBusy(false);
            error_->setMessage(QStringLiteral("An unexpected error occurred"));
        },
        AsyncOptions{.busy = false});
}

#ifdef TALLYVO_DEBUG_SIGN_IN
// Calls the service directly on the GUI thread, so the window doesn't respond until it returns. An
// exception, a missing user or a missing navigator all end at the last line, which frees the form;
// only an opened home leaves by the early return, still busy.
void LoginScreen::debugLogin(UserRole role) {
    AuthService* auth = ctx_.auth;
    if (!auth) return;
    setBusy(true);
    try {
        auth->debugLogin(role);
        const std::optional<UserModel> user = auth->currentUser();
        if (user && ctx_.navigator) {
            sign_in::openHome(ctx_, *user, false);
            return;
        }
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("Debug login failed: ") + QString::fromUtf8(e.what()));
    }
    setBusy(false);
}
#endif

}  // namespace tallyvo

#include "moc_login_screen.cpp"

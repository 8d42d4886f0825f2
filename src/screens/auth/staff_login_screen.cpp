/*
 * Signs in the person working under a company account and opens that person's home. The
 * constructor builds two faces, a spinner and a form, then looks for a remembered sign-in:
 * trySaved() tries one that is found, otherwise the form waits for handleStaffLogin(). Both paths
 * authenticate on a worker, bring user and outcome back in a StaffAnswer and, on success, go on to
 * enter(), which opens the home or first has an owner take a new staff code. setBusy() drives the
 * button and the visible face together, and stillShown() is asked before a late answer may
 * navigate.
 */
#include "screens/auth/staff_login_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "screens/auth/sign_in_outcome.h"
#include "screens/auth/sign_in_rules.h"
#include "screens/auth/sign_in_widgets.h"
#include "screens/auth/home_opener.h"
#include "platform/device/installation_settings.h"
#include "services/auth_service.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// What a worker hands back from one attempt: the user on success, and the outcome taken from the
// service straight after it on the same worker. The answer handlers therefore need not ask the
// service how the attempt went.
struct StaffAnswer {
    std::optional<UserModel> user;
    SignInOutcome outcome;
};

// The remembered person no longer matches anyone: forget them. Other
// refusals (a lock-out, an unreachable service) keep the entries.
bool matchesNobody(const SignInOutcome& outcome) {
    using Code = AccountError::Code;
    return outcome.code == Code::InvalidCredentials || outcome.code == Code::UserDisabled ||
           outcome.code == Code::NoProfile;
}

}  // namespace

// The order matters: both faces and the login button must exist before the last steps, because
// checkSavedLogin() and setBusy() use them.
StaffLoginScreen::StaffLoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("staffLoginScreen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    faces_ = new QStackedWidget(this);
    outer->addWidget(faces_);

    // Added first, so this face has index 0 in the stack and the form index 1. isChecking() and
    // setBusy() rely on those numbers.
    auto* checking = new QWidget(faces_);
    checking->setObjectName(QStringLiteral("staffChecking"));
    auto* checkingColumn = new QVBoxLayout(checking);
    checkingColumn->addStretch();
    checkingColumn->addWidget(new Spinner(theme::primary(), 36, checking), 0, Qt::AlignHCenter);
    checkingColumn->addSpacing(16);
    auto* status = new QLabel(QStringLiteral("Checking login status..."), checking);
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: #757575;"));
    checkingColumn->addWidget(status);
    checkingColumn->addStretch();
    faces_->addWidget(checking);

    auto* form = new QWidget(faces_);
    form->setObjectName(QStringLiteral("staffForm"));
    QVBoxLayout* column = centredColumn(form);
    column->addWidget(iconLabel(Glyph::personPin, theme::primary(), 80, form), 0, Qt::AlignHCenter);
    addTitle(column, QStringLiteral("Staff Login"), 28, QStringLiteral("Enter your staff code and phone number"), 14);
    column->addSpacing(16);
    error_ = new ErrorPanel(QStringLiteral("staffError"), true, form);
    column->addWidget(error_);
    staffCode_ = new SignInField(QStringLiteral("staffCode"),
                                 {QStringLiteral("Staff Code"), Glyph::badge, QStringLiteral("Enter your staff code"),
                                  {}, false},
                                 form);
    staffCode_->input()->setInputMethodHints(Qt::ImhPreferUppercase);
    phone_ = new SignInField(QStringLiteral("staffPhone"),
                             {QStringLiteral("Phone Number"), Glyph::phone, QStringLiteral("98XXXXXXXX"),
                              QStringLiteral("+977 "), false},
                             form);
    phone_->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(staffCode_);
    column->addWidget(phone_);
    column->addSpacing(8);
    login_ = new BusyButton(QStringLiteral("staffLoginButton"), QStringLiteral("Login"), form);
    column->addWidget(login_);
    connect(login_, &QPushButton::clicked, this, &StaffLoginScreen::handleStaffLogin);
    // Enter in either field does what the button does. returnPressed does not pass through the
    // button, so its enabled state is asked here: while checkSavedLogin() holds it disabled, Enter
    // starts nothing.
    for (SignInField* field : {staffCode_, phone_})
        connect(field->input(), &QLineEdit::returnPressed, this, [this] {
            if (login_->isEnabled()) handleStaffLogin();
        });
    auto* back = new QPushButton(QStringLiteral("Back to Company Login"), form);
    back->setObjectName(QStringLiteral("staffBack"));
    back->setProperty("flat", true);
    back->setIcon(QIcon(drawnIcon(Glyph::back, theme::primary(), 18)));
    back->setCursor(Qt::PointingHandCursor);
    column->addWidget(back, 0, Qt::AlignHCenter);
    connect(back, &QPushButton::clicked, this, [this] { signOutToLogin(ctx_); });
    faces_->addWidget(form);
    // The form is what shows while the remembered sign-in is being looked up. The spinner comes up
    // only when setBusy(true) starts the try itself, so isChecking() is still false after
    // construction.
    faces_->setCurrentWidget(form);

    // Who is working is asked only under a signed-in company account.
    if (!ctx_.auth || ctx_.auth->state().accountUid.empty()) {
        // The page is still under construction here, so the replacement waits for the event loop.
        // By then stillShown() can tell whether this page is the one on top.
        QTimer::singleShot(0, this, [this] {
            if (stillShown()) ctx_.navigator->replace(QStringLiteral("/login"));
        });
        // checkSavedLogin() needs an auth service that is not null, and is not reached without
        // one.
        return;
    }
    checkSavedLogin();
}

bool StaffLoginScreen::isChecking() const { return faces_->currentIndex() == 0; }

// Worker answers and dialogs can end after the user has moved on, so they ask this before they
// navigate. A missing navigator gives false, which lets the caller use ctx_.navigator right after
// a true answer.
bool StaffLoginScreen::stillShown() const {
    return ctx_.navigator && ctx_.navigator->isTop(this) && !Navigator::isRemoved(this);
}

// The face follows from what is typed: busy with an empty staff code shows the spinner, busy with
// "AB12" in the field keeps the form, and not busy shows the form. A code typed during the saved
// lookup thus stays in view while the remembered pair is tried.
void StaffLoginScreen::setBusy(bool busy) {
    busy_ = busy;
    login_->setBusy(busy);
    // The checking face: busy with nothing typed, i.e. the remembered try.
    faces_->setCurrentIndex(busy && staffCode_->text().isEmpty() ? 0 : 1);
    // Comes after the face switch, so that the form is the current face when the focus is given.
    if (!busy) focusFirstField(this);
}

// Fetches the remembered pair on a worker and passes it to trySaved(). The button is off
// meanwhile, so a typed login cannot overlap the lookup. With nothing saved the form simply
// becomes usable; a failed lookup does the same and is only logged, as the user has not asked for
// anything yet.
void StaffLoginScreen::checkSavedLogin() {
    AuthService* auth = ctx_.auth;
    login_->setEnabled(false);
    runAsync(
        this, [auth] { return auth->rememberedStaffSignIn(); },
        [this](const std::optional<RememberedStaff>& saved) {
            // Given back before trySaved(), whose setBusy(true) then takes the button over.
            login_->setEnabled(!busy_);
            if (saved) trySaved(saved->staffCode, saved->phone);
        },
        [this](const QString& failure) {
            login_->setEnabled(!busy_);
            logLine("Error checking saved login: " + failure.toStdString());
        },
        AsyncOptions{.busy = false});
}

// Tries the remembered pair without putting it into the fields. A user found while the page is
// shown goes to enter(). A user found after the page was left, or a refusal that matchesNobody()
// recognises, drops the remembered pair. Other refusals are logged and keep the pair for the next
// opening. None of these puts a message on the form.
void StaffLoginScreen::trySaved(const std::string& staffCode, const std::string& phone) {
    AuthService* auth = ctx_.auth;
    setBusy(true);
    runAsync(
        this,
        [auth, staffCode, phone] {
            StaffAnswer answer;
            answer.user = auth->authenticateStaff(staffCode, phone);
            answer.outcome = SignInOutcome::of(*auth, answer.user.has_value());
            return answer;
        },
        [this, auth, staffCode](const StaffAnswer& answer) {
            // Returns with busy still set: the page is about to give way to the home, or stays
            // busy behind the renewal dialog.
            if (answer.user && stillShown()) {
                enter(*answer.user, staffCode);
                return;
            }
            if (answer.user || matchesNobody(answer.outcome)) {
                auth->forgetStaffSignIn();
            } else {
                logLine("Error checking saved login: " + answer.outcome.reason);
            }
            setBusy(false);
        },
        [this](const QString& failure) {
            logLine("Error checking saved login: " + failure.toStdString());
            setBusy(false);
        },
        AsyncOptions{.busy = false});
}

void StaffLoginScreen::handleStaffLogin() {
    // Both fields are checked before the return, so both messages can show at once. An empty error
    // text means the field passed.
    staffCode_->setError(sign_in::checkStaffCode(staffCode_->text()));
    phone_->setError(sign_in::checkPhone(phone_->text()));
    if (!staffCode_->error().isEmpty() || !phone_->error().isEmpty()) return;
    AuthService* auth = ctx_.auth;
    if (!auth) return;
    setBusy(true);
    // Takes an earlier refusal off the panel, so it is not read as the answer to this attempt.
    error_->setMessage({});
    // Copied here so that the worker does not read widgets. " AB12 " is sent as "AB12", and the
    // same copy later goes to enter(), whatever has been typed into the field since.
    const RememberedStaff typed{staffCode_->text().trimmed().toStdString(),
                                phone_->text().trimmed().toStdString()};
    runAsync(
        this,
        [auth, typed] {
            StaffAnswer answer;
            answer.user = auth->authenticateStaff(typed.staffCode, typed.phone);
            answer.outcome = SignInOutcome::of(*auth, answer.user.has_value());
            // A refused pair is not stored, so a mistyped code is not tried again at the next
            // opening.
            if (answer.user) {
                // Remembering is a convenience: the person is signed in either way.
                try {
                    // An exception let out of here would end the worker without its answer, and a
                    // sign-in that succeeded would not reach enter().
                    auth->rememberStaffSignIn(typed);
                } catch (const std::exception& e) {
                    logLine(std::string("Error remembering the staff sign-in: ") + e.what());
                }
            }
            return answer;
        },
        [this, typed](const StaffAnswer& answer) {
            if (answer.user) {
                if (stillShown()) {
                    enter(*answer.user, typed.staffCode);
                    return;
                }
                // The page was left while the worker ran, so no home is opened over whatever shows
                // now.
                setBusy(false);
                return;
            }
            setBusy(false);
            error_->setMessage(answer.outcome.message(QStringLiteral("Invalid staff code or phone number"),
                                                      QStringLiteral("Login failed: ")));
        },
        [this](const QString& failure) {
            setBusy(false);
            error_->setMessage(QStringLiteral("Login failed: ") + failure);
        },
        AsyncOptions{.busy = false});
}

// typedCode is the code used for this sign-in, typed or remembered, and it is judged together with
// the user and the installation's list of shared owner codes. The settings are loaded at each call
// and not kept in the screen.
void StaffLoginScreen::enter(const UserModel& user, const std::string& typedCode) {
    const auto shared = InstallationSettings::load(installationSettingsFile()).sharedOwnerStaffCodes;
    if (!sign_in::mustRenewStaffCode(user, typedCode, shared)) {
        sign_in::openHome(ctx_, user, false);
        return;
    }
    askForNewStaffCode(user);
}

// The owner's code is one every new owner of an installation was given, so
// whoever holds a company sign-in could sign in as him: he takes a code of
// his own before going on, shown this once. Leaving the dialog signs out.
void StaffLoginScreen::askForNewStaffCode(const UserModel& user) {
    auto* dialog = new AppDialog(this, QStringLiteral("staffCodeRenewalDialog"), QStringLiteral("Take a New Staff Code"));
    dialog->setMinimumWidth(380);
    QVBoxLayout* content = dialog->contentLayout();
    auto* message = new QLabel(QStringLiteral("Your staff code is the one this installation gave every new owner, "
                                              "so others may know it. Take a new code of your own to go on."),
                               dialog);
    message->setObjectName(QStringLiteral("staffCodeRenewalMessage"));
    message->setWordWrap(true);
    content->addWidget(message);
    auto* code = new QLabel(dialog);
    code->setObjectName(QStringLiteral("staffCodeRenewalCode"));
    code->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; letter-spacing: 2px;"));
    code->setAlignment(Qt::AlignCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->hide();
    content->addWidget(code);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("staffCodeRenewalError"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #C62828;"));
    error->hide();
    content->addWidget(error);

    QPushButton* later = dialog->addButton(QStringLiteral("staffCodeRenewalSignOut"), QStringLiteral("Sign Out"), true);
    QPushButton* renew = dialog->addButton(QStringLiteral("staffCodeRenew"), QStringLiteral("Take a New Code"));
    // The button that accepts the dialog stays hidden until a new code is on show, so it cannot be
    // used to pass the renewal by.
    QPushButton* saved =
        dialog->addButton(QStringLiteral("staffCodeRenewalSaved"), QStringLiteral("I Have Saved This Code"));
    saved->hide();
    connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(saved, &QPushButton::clicked, dialog, &QDialog::accept);
    AuthService* auth = ctx_.auth;
    // The lambdas copy pointers to widgets that belong to the dialog. The dialog is also the
    // receiver of the call, so the answer is tied to it and not to the page behind.
    connect(renew, &QPushButton::clicked, dialog, [=] {
        // A second click while the request runs could replace the code about to be shown. Only a
        // failure turns the button on again.
        renew->setEnabled(false);
        error->hide();
        runAsync(
            dialog, [auth] { return auth->renewOwnStaffCode(); },
            [=](const std::string& fresh) {
                // Once the code is renewed, both earlier buttons go and the confirming one takes
                // their place, so the code stays on screen until the owner says it is saved.
                message->setText(QStringLiteral("Your new staff code. Save it safely: it is shown only this once. "
                                                "Sign in with it and your phone number from now on."));
                code->setText(QString::fromStdString(fresh));
                code->show();
                renew->hide();
                later->hide();
                saved->show();
            },
            [=](const QString& failure) {
                error->setText(QStringLiteral("Could not set a new staff code: ") + failure);
                error->show();
                renew->setEnabled(true);
            },
            AsyncOptions{.busy = false});
    });
    // The user is captured by copy, because the reference comes from a worker's answer that may be
    // gone when the dialog closes.
    dialog->openWith(
        [this, user] {
            if (stillShown()) sign_in::openHome(ctx_, user, false);
        },
        [this] { signOutToLogin(ctx_); });
}

}  // namespace tallyvo

#include "moc_staff_login_screen.cpp"

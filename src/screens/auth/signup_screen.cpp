/*
 * Registers a business with its owner and shows the new credentials once. A click on the button
 * checks the fields, copies them into a form and hands that to runSignup() on a worker thread; the
 * answer returns to the page, which shows either an error or the credentials dialog. The service's
 * signing-up flag is raised on the page's side before the worker starts and lowered by the worker
 * when it ends. Closing the dialog or pressing "Login" goes through leave(), which returns to the
 * sign-in page.
 */
#include "screens/auth/signup_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/form_keys.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "screens/auth/sign_in_rules.h"
#include "screens/auth/sign_in_widgets.h"
#include "services/auth_service.h"

namespace tallyvo {

namespace {

// The ends the service reports in an ordinary way. An exception has no value here and reaches the
// page through the failure callback of runAsync().
enum class SignupEnd { done, accountRefused, profileRefused };

// The id and the code are drawn before the account is created, so they are filled in for a refusal
// too; they mean something to the user only when `end` is done.
struct SignupAnswer {
    SignupEnd end = SignupEnd::done;
    std::string businessId;
    std::string staffCode;
};

// The whole sign-up on the worker thread, so that whatever happens to the
// page it ends the same way: an account without a profile is removed again,
// the signing-up flag is cleared and nobody stays signed in.
// Each owner gets a staff code of his own, drawn here and shown once.
SignupAnswer runSignup(AuthService& auth, const sign_in::SignupForm& form) {
    // A destructor does the closing steps because it runs on each way out: both returns and the
    // rethrow. It stands outside the try block, so the catch handler's discard comes first, and
    // the flag is lowered before the sign-out.
    struct Finally {
        AuthService& auth;
        ~Finally() {
            auth.setSigningUp(false);
            auth.signOut();
        }
    } finally{auth};
    SignupAnswer answer;
    try {
        answer.businessId = auth.newBusinessId();
        answer.staffCode = newStaffCode();
        // The email is trimmed, but the password goes out exactly as typed, blanks included.
        const std::optional<std::string> uid =
            auth.createAccount(form.adminEmail.trimmed().toStdString(), form.password.toStdString());
        // No account exists yet, so there is nothing to discard; the guard still clears the flag
        // and signs out.
        if (!uid) {
            answer.end = SignupEnd::accountRefused;
            return answer;
        }
        if (!auth.createUserProfile(sign_in::ownerRecord(form, *uid, answer.businessId, answer.staffCode))) {
            // Removes the account again, since leaving it would keep the email taken for a sign-up
            // that never got its profile.
            auth.discardCreatedAccount();
            answer.end = SignupEnd::profileRefused;
        }
        return answer;
    } catch (...) {
        // Also reached when an earlier call throws, for instance newBusinessId(), so
        // discardCreatedAccount() gets called here even if no account was created.
        auth.discardCreatedAccount();
        // Passed on so that the page reports a failure; swallowing it would return an answer whose
        // `end` still says done.
        throw;
    }
}

// Adds one caption and value to the grid. The value is a label of its own under `name`, so it can
// be found and read separately from its caption.
QLabel* detailRow(QGridLayout* grid, int row, const QString& label, const QString& value, const QString& name,
                  QWidget* parent) {
    auto* caption = new QLabel(label + QStringLiteral(":"), parent);
    caption->setFixedWidth(100);
    caption->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: #616161;"));
    auto* text = new QLabel(value, parent);
    text->setObjectName(name);
    text->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    // Lets the user copy the id or the code instead of retyping it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    grid->addWidget(caption, row, 0, Qt::AlignTop);
    grid->addWidget(text, row, 1);
    return text;
}

}  // namespace

SignupScreen::SignupScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Create Account"), parent) {
    setObjectName(QStringLiteral("signupScreen"));
    // centredColumn() brings its own margin of 24 pixels, which would otherwise add to the page's.
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = centredColumn(body());

    column->addWidget(iconLabel(Glyph::personAdd, theme::primary(), 64, this), 0, Qt::AlignHCenter);
    addTitle(column, QStringLiteral("Join Tallyvo"), 24, QStringLiteral("Create your business account"), 14);
    column->addSpacing(8);

    error_ = new ErrorPanel(QStringLiteral("signupError"), true, this);
    column->addWidget(error_);

    businessName_ = new SignInField(QStringLiteral("signupBusinessName"),
                                    {QStringLiteral("Business Name *"), Glyph::business,
                                     QStringLiteral("Enter your business name"), {}, false},
                                    this);
    adminName_ = new SignInField(QStringLiteral("signupAdminName"),
                                 {QStringLiteral("Admin Name *"), Glyph::person, QStringLiteral("Enter admin full name"),
                                  {}, false},
                                 this);
    adminEmail_ = new SignInField(QStringLiteral("signupAdminEmail"),
                                  {QStringLiteral("Admin Email *"), Glyph::mail, QStringLiteral("owner@yourbusiness.com"),
                                   {}, false},
                                  this);
    adminEmail_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // "+977 " is a label before the input and not part of text(), so the length check counts what
    // is typed after it and the record stores the phone without it.
    adminPhone_ = new SignInField(QStringLiteral("signupAdminPhone"),
                                  {QStringLiteral("Admin Phone *"), Glyph::phone, QStringLiteral("98XXXXXXXX"),
                                   QStringLiteral("+977 "), false},
                                  this);
    adminPhone_->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    password_ = new SignInField(QStringLiteral("signupPassword"),
                                {QStringLiteral("Password"), Glyph::lock, {}, {}, true}, this);
    confirm_ = new SignInField(QStringLiteral("signupConfirm"),
                               {QStringLiteral("Confirm Password"), Glyph::lockOutline, {}, {}, true}, this);
    // The fields appear in the order of this list, which validate() repeats; a new field has to be
    // added in both places and to the form.
    for (SignInField* field : {businessName_, adminName_, adminEmail_, adminPhone_, password_, confirm_})
        column->addWidget(field);

    column->addSpacing(8);
    create_ = new BusyButton(QStringLiteral("signupCreate"), QStringLiteral("Create Account"), this);
    column->addWidget(create_);
    connect(create_, &QPushButton::clicked, this, &SignupScreen::handleSignup);
    // Gives the Enter key the same effect as a click on the button.
    setEnterButton(this, create_);

    auto* loginRow = new QHBoxLayout;
    loginRow->addStretch();
    auto* already = new QLabel(QStringLiteral("Already have an account? "), this);
    already->setStyleSheet(QStringLiteral("color: #616161;"));
    loginRow->addWidget(already);
    auto* login = new QPushButton(QStringLiteral("Login"), this);
    login->setObjectName(QStringLiteral("signupLogin"));
    login->setProperty("flat", true);
    login->setCursor(Qt::PointingHandCursor);
    loginRow->addWidget(login);
    loginRow->addStretch();
    column->addLayout(loginRow);
    connect(login, &QPushButton::clicked, this, &SignupScreen::leave);

    auto* note = notePanel(QStringLiteral("signupNote"), Glyph::info, {"#E3F2FD", "#64B5F6", "#1565C0"},
                           QStringLiteral("Register your business and create an owner account. After registration, "
                                          "you can add staff members from the User Management section."),
                           this);
    column->addWidget(note);
}

// The button's state is the page's state, so the two cannot disagree.
bool SignupScreen::isBusy() const { return create_->isBusy(); }

bool SignupScreen::validate() {
    // Each field gets its result before any is judged, so the user sees every problem at once and
    // messages from an earlier try disappear.
    businessName_->setError(sign_in::checkBusinessName(businessName_->text()));
    adminName_->setError(sign_in::checkAdminName(adminName_->text()));
    adminEmail_->setError(sign_in::checkSignupEmail(adminEmail_->text()));
    adminPhone_->setError(sign_in::checkPhone(adminPhone_->text()));
    password_->setError(sign_in::checkSignupPassword(password_->text()));
    confirm_->setError(sign_in::checkConfirmPassword(confirm_->text(), password_->text()));
    // Reads the messages back from the fields: a field without one has passed.
    for (SignInField* field : {businessName_, adminName_, adminEmail_, adminPhone_, password_, confirm_})
        if (!field->error().isEmpty()) return false;
    return true;
}

void SignupScreen::handleSignup() {
    if (!validate()) return;
    AuthService* auth = ctx_.auth;
    // Checked before the button turns busy and the flag is raised, as nothing would reset them on
    // this way out.
    if (!auth) {
        error_->setMessage(QStringLiteral("Signup failed: sign-in is not available"));
        return;
    }
    create_->setBusy(true);
    error_->setMessage({});
    // Raised before the worker starts, so it is already in force when the new account is created.
    // From here on runSignup() is responsible for lowering it.
    auth->setSigningUp(true);
    // A copy of the texts: widgets may be read on the UI thread only, and edits made during the
    // call must not change what is sent.
    const sign_in::SignupForm form{businessName_->text(), adminName_->text(), adminEmail_->text(),
                                   adminPhone_->text(), password_->text(), confirm_->text()};
    // The worker gets the service pointer and the form but not the page, so it can finish after
    // the page has closed. The service itself has to outlive the call.
    runAsync(
        this, [auth, form] { return runSignup(*auth, form); },
        [this, form](const SignupAnswer& answer) {
            // Comes before the switch because each outcome, success included, ends the busy state.
            create_->setBusy(false);
            switch (answer.end) {
                case SignupEnd::accountRefused:
                    error_->setMessage(QStringLiteral("Failed to create account. Email may already be in use."));
                    return;
                case SignupEnd::profileRefused:
                    error_->setMessage(QStringLiteral("Failed to create user profile"));
                    return;
                case SignupEnd::done:
                    // Uses the submitted form, not the fields, which may have been edited since.
                    // The trimming matches what was sent and stored.
                    showCredentials(form.adminEmail.trimmed(), QString::fromStdString(answer.businessId),
                                    form.businessName.trimmed(), QString::fromStdString(answer.staffCode));
                    return;
            }
        },
        [this](const QString& failure) {
            // The button has to be released here as well, because the success callback does not
            // run after an exception.
            create_->setBusy(false);
            error_->setMessage(QStringLiteral("Signup failed: ") + failure);
        },
        AsyncOptions{.busy = false});
}

void SignupScreen::showCredentials(const QString& email, const QString& businessId, const QString& businessName,
                                   const QString& staffCode) {
    auto* dialog = new AppDialog(this, QStringLiteral("credentialsDialog"), QString());
    // The dialog is created with an empty title, whose label would leave a gap above the row with
    // the warning icon. The lookup by name tolerates a dialog without that label.
    if (auto* emptyTitle = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))) emptyTitle->hide();
    dialog->setWindowTitle(QStringLiteral("Save These Details Safely!"));
    dialog->setMinimumWidth(380);
    QVBoxLayout* content = dialog->contentLayout();

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(Glyph::warning, QColor(0xE6, 0x51, 0x00), 32, dialog));
    auto* title = new QLabel(QStringLiteral("Save These Details Safely!"), dialog);
    title->setObjectName(QStringLiteral("credentialsTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    titleRow->addWidget(title, 1);
    content->addLayout(titleRow);

    auto* intro = new QLabel(QStringLiteral("Please save these credentials for future reference:"), dialog);
    intro->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    intro->setWordWrap(true);
    content->addWidget(intro);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    detailRow(grid, 0, QStringLiteral("Business Name"), businessName, QStringLiteral("credentialsBusinessName"), dialog);
    detailRow(grid, 1, QStringLiteral("Business ID"), businessId, QStringLiteral("credentialsBusinessId"), dialog);
    detailRow(grid, 2, QStringLiteral("Admin Email"), email, QStringLiteral("credentialsAdminEmail"), dialog);
    // The code drawn in runSignup() for this owner. The password is left out of the list, since
    // the user chose it himself.
    detailRow(grid, 3, QStringLiteral("Staff Code"), staffCode, QStringLiteral("credentialsStaffCode"), dialog);
    content->addLayout(grid);

    auto* warning = notePanel(QStringLiteral("credentialsWarning"), Glyph::shield, {"#FFEBEE", "#F44336", "#C62828"},
                              QStringLiteral("Keep these credentials secure. You will need them to login and manage "
                                             "your business."),
                              dialog);
    content->addWidget(warning);

    // accept() ends in the same finished signal as closing the dialog another way, so the button
    // needs no call to leave() of its own.
    connect(dialog->addButton(QStringLiteral("credentialsSaved"), QStringLiteral("I Have Saved These Details")),
            &QPushButton::clicked, dialog, &QDialog::accept);
    // Nobody is signed in any more; whichever way the dialog closes, the
    // sign-in page shows again.
    connect(dialog, &QDialog::finished, this, [this] { leave(); });
    // Returns at once, unlike exec(); what follows the dialog therefore has to hang on its
    // finished signal.
    dialog->open();
}

void SignupScreen::leave() {
    Navigator* nav = ctx_.navigator;
    // Acts only while this page is on top, so a late or repeated call cannot close or replace a
    // page that has since been opened over it.
    if (!nav || !nav->isTop(this)) return;
    // With a page below, as when the depth is 2, closing is enough to uncover it. At depth 1
    // nothing would be left, so "/login" takes this page's place.
    if (nav->depth() > 1)
        close();
    else
        nav->replace(QStringLiteral("/login"));
}

}  // namespace tallyvo

#include "moc_signup_screen.cpp"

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
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "screens/auth/sign_in_outcome.h"
#include "screens/auth/sign_in_rules.h"
#include "screens/auth/sign_in_widgets.h"
#include "screens/auth/home_opener.h"
#include "services/auth_service.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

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

StaffLoginScreen::StaffLoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("staffLoginScreen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    faces_ = new QStackedWidget(this);
    outer->addWidget(faces_);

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
    faces_->setCurrentWidget(form);

    // Who is working is asked only under a signed-in company account.
    if (!ctx_.auth || ctx_.auth->state().accountUid.empty()) {
        QTimer::singleShot(0, this, [this] {
            if (stillShown()) ctx_.navigator->replace(QStringLiteral("/login"));
        });
        return;
    }
    checkSavedLogin();
}

bool StaffLoginScreen::isChecking() const { return faces_->currentIndex() == 0; }

bool StaffLoginScreen::stillShown() const {
    return ctx_.navigator && ctx_.navigator->isTop(this) && !Navigator::isRemoved(this);
}

void StaffLoginScreen::setBusy(bool busy) {
    busy_ = busy;
    login_->setBusy(busy);
    // The checking face: busy with nothing typed, i.e. the remembered try.
    faces_->setCurrentIndex(busy && staffCode_->text().isEmpty() ? 0 : 1);
}

void StaffLoginScreen::checkSavedLogin() {
    AuthService* auth = ctx_.auth;
    login_->setEnabled(false);
    runAsync(
        this, [auth] { return auth->rememberedStaffSignIn(); },
        [this](const std::optional<RememberedStaff>& saved) {
            login_->setEnabled(!busy_);
            if (saved) trySaved(saved->staffCode, saved->phone);
        },
        [this](const QString& failure) {
            login_->setEnabled(!busy_);
            logLine("Error checking saved login: " + failure.toStdString());
        },
        AsyncOptions{.busy = false});
}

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
        [this, auth](const StaffAnswer& answer) {
            if (answer.user && stillShown()) {
                sign_in::openHome(ctx_, *answer.user, false);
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
    staffCode_->setError(sign_in::checkStaffCode(staffCode_->text()));
    phone_->setError(sign_in::checkPhone(phone_->text()));
    if (!staffCode_->error().isEmpty() || !phone_->error().isEmpty()) return;
    AuthService* auth = ctx_.auth;
    if (!auth) return;
    setBusy(true);
    error_->setMessage({});
    const RememberedStaff typed{staffCode_->text().trimmed().toStdString(),
                                phone_->text().trimmed().toStdString()};
    runAsync(
        this,
        [auth, typed] {
            StaffAnswer answer;
            answer.user = auth->authenticateStaff(typed.staffCode, typed.phone);
            answer.outcome = SignInOutcome::of(*auth, answer.user.has_value());
            if (answer.user) {
                // Remembering is a convenience: the person is signed in either way.
                try {
                    auth->rememberStaffSignIn(typed);
                } catch (const std::exception& e) {
                    logLine(std::string("Error remembering the staff sign-in: ") + e.what());
                }
            }
            return answer;
        },
        [this](const StaffAnswer& answer) {
            if (answer.user) {
                if (stillShown()) {
                    sign_in::openHome(ctx_, *answer.user, false);
                    return;
                }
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

}  // namespace tallyvo

#include "moc_staff_login_screen.cpp"

/*
 * Builds the form that adds a staff user or edits one, checks the input, saves it and, for a new
 * user, shows the login credentials. Typed text stays in the input widgets until typedInput
 * gathers it, while role, permissions, active flag and joining date live in state_. Handlers
 * change state_ first and then call the matching show method, which redraws its part from there.
 * saveUser validates, builds one record and hands the write to runAsync; an edit then ends in
 * finishForm directly, a new user through the credentials dialog.
 */
#include "screens/staff/add_user_screen.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/calendar_week.h"
#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/field_error.h"
#include "screens/staff/staff_ui.h"
#include "services/auth_service.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"

namespace tallyvo {

using customer_ui::kGrey;
using customer_ui::label;

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) { return label(text, {}, parent, nullptr, true, 16); }

// The credentials dialog: it closes only through "Done".
class CredentialsDialog final : public AppDialog {
public:
    using AppDialog::AppDialog;
    // Escape and the window's close button reach a QDialog through reject, so with nothing done
    // here they leave the dialog open. "Done" calls accept instead.
    void reject() override {}
};

}  // namespace

// The title tests user before it is moved into user_, because the base class is initialised ahead
// of the members.
AddUserScreen::AddUserScreen(AppContext& ctx, std::optional<UserModel> user, QWidget* parent)
    : PageScaffold(ctx, user ? QStringLiteral("Edit User") : QStringLiteral("Add New User"), parent),
      user_(std::move(user)) {
    setObjectName(QStringLiteral("addUserScreen"));
    UnsavedInput::watch(this);
    // Both refusals return before the form widgets are made, so code that may run on a refused
    // page must not count on them; saveUser tests save_ for this.
    if (!staff_ui::allowed(ctx, action::manageUsers)) {
        bodyLayout()->addWidget(staff_ui::refusedPage(body(), staff_ui::kOwnerOnly), 1);
        return;
    }
    if (staff_ui::currentBusiness(ctx).empty()) {
        bodyLayout()->addWidget(staff_ui::refusedPage(body(), staff_ui::kNoBusiness), 1);
        return;
    }
    const bool edit = isEditMode();
    // When adding, an empty model stands in for the user, so the field setup below can read u in
    // both modes.
    const UserModel u = user_.value_or(UserModel{});
    if (edit) {
        // A working copy. user_ keeps the values the form was opened with, and saveUser compares
        // the two to see whether the user is being disabled.
        state_ = {u.role, FlagMap(u.permissions), u.isActive, u.dateOfJoining};
        activeAction_ = appBar()->addIconAction(QStringLiteral("activeAction"), {}, {}, [this] {
            state_.isActive = !state_.isActive;
            showActive();
        });
    } else {
        state_.permissions = staff_rules::newFormPermissions();
    }

    auto* scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* col = new QVBoxLayout(form);
    col->setSpacing(6);
    scroll->setWidget(form);
    bodyLayout()->addWidget(scroll, 1);
    // Captures locals by reference, so it must not be kept in a handler that outlives the
    // constructor.
    const auto titled = [&](const QString& text, QWidget* w) {
        col->addWidget(label(text, {}, form, kGrey));
        col->addWidget(w);
    };

    col->addWidget(sectionTitle(QStringLiteral("Basic Information"), form));
    name_ = customer_ui::textField(QStringLiteral("nameField"), edit ? q(u.name) : QString(), form);
    titled(QStringLiteral("Full Name *"), name_);
    nameError_ = customer_ui::fieldErrorLabel(QStringLiteral("nameError"), form);
    col->addWidget(nameError_);
    phone_ = customer_ui::textField(QStringLiteral("phoneField"), q(u.phone), form);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    titled(QStringLiteral("Phone Number * (used for login)"), phone_);
    col->addWidget(label(QStringLiteral("This phone number will be required for login"), {}, form, kGrey, false, 11));
    phoneError_ = customer_ui::fieldErrorLabel(QStringLiteral("phoneError"), form);
    col->addWidget(phoneError_);
    email_ = customer_ui::textField(QStringLiteral("emailField"), q(u.email), form);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    titled(QStringLiteral("Email (Optional)"), email_);

    auto* login = new QFrame(form);
    login->setObjectName(QStringLiteral("loginCredentialsBox"));
    login->setStyleSheet(QStringLiteral("QFrame#loginCredentialsBox { background: #E3F2FD; border-radius: 8px; }"));
    auto* loginCol = new QVBoxLayout(login);
    loginCol->addWidget(label(QStringLiteral("Login Credentials"), {}, login, kBlue, true));
    auto* note = label(QStringLiteral("The user will login using their Staff Code + Phone Number"), {}, login, kGrey);
    note->setWordWrap(true);
    loginCol->addWidget(note);
    loginCol->addWidget(label(QStringLiteral("Staff Code / User ID *"), {}, login, kGrey));
    auto* codeRow = new QHBoxLayout;
    staffCode_ = customer_ui::textField(QStringLiteral("staffCodeField"), q(u.staffCode), login);
    staffCode_->setInputMethodHints(Qt::ImhUppercaseOnly);
    codeRow->addWidget(staffCode_, 1);
    auto* generate = new QPushButton(QStringLiteral("⟳ Auto-generate"), login);
    generate->setObjectName(QStringLiteral("autoGenerateButton"));
    generate->setProperty("flat", true);
    connect(generate, &QPushButton::clicked, this, [this] {
        // The generator is handed the code now in the field, so the field is emptied first to let
        // it start afresh. If it returns nothing, the field stays empty.
        staffCode_->clear();
        autoGenerateStaffCode();
    });
    codeRow->addWidget(generate);
    loginCol->addLayout(codeRow);
    loginCol->addWidget(label(QStringLiteral("Unique code for login (e.g., KIR482)"), {}, login, kGrey, false, 11));
    staffCodeError_ = customer_ui::fieldErrorLabel(QStringLiteral("staffCodeError"), login);
    loginCol->addWidget(staffCodeError_);
    col->addWidget(login);

    col->addWidget(sectionTitle(QStringLiteral("Role"), form));
    auto* roleNote = label(
        QStringLiteral("Select the role for this user. Permissions will be automatically set based on role."), {},
        form, kGrey);
    roleNote->setWordWrap(true);
    col->addWidget(roleNote);
    role_ = new QComboBox(form);
    role_->setObjectName(QStringLiteral("roleCombo"));
    // activated fires for a user's choice and not for changes made by code, so the clear and
    // setCurrentIndex in showRoles do not lead back into chooseRole and reset the permissions.
    connect(role_, &QComboBox::activated, this, [this](int index) {
        chooseRole(static_cast<UserRole>(role_->itemData(index).toInt()));
    });
    col->addWidget(role_);

    col->addWidget(sectionTitle(QStringLiteral("Staff Details"), form));
    col->addWidget(label(QStringLiteral("Additional information about this staff member."), {}, form, kGrey));
    address_ = new QPlainTextEdit(q(u.address), form);
    address_->setObjectName(QStringLiteral("addressField"));
    // Two lines of text in the field's own font plus 16 pixels: a line spacing of 17 gives a
    // height of 50.
    address_->setFixedHeight(address_->fontMetrics().lineSpacing() * 2 + 16);
    titled(QStringLiteral("Address"), address_);
    salary_ = customer_ui::textField(QStringLiteral("salaryField"), q(staff_rules::salaryFieldText(u.salary)), form);
    salary_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited reports typing only, so a salary filled in by code does not count as touched. The
    // flag goes to both validateUserForm and userRecord, which must be given the same value.
    connect(salary_, &QLineEdit::textEdited, this, [this] { salaryTouched_ = true; });
    titled(QStringLiteral("Salary (Rs.)"), salary_);
    salaryError_ = customer_ui::fieldErrorLabel(QStringLiteral("salaryError"), form);
    col->addWidget(salaryError_);
    emergency_ = customer_ui::textField(QStringLiteral("emergencyField"), q(u.emergencyContact), form);
    emergency_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    titled(QStringLiteral("Emergency Contact"), emergency_);
    joining_ = new QPushButton(form);
    joining_->setObjectName(QStringLiteral("joiningDateButton"));
    joining_->setProperty("flat", true);
    connect(joining_, &QPushButton::clicked, this, &AddUserScreen::pickJoiningDate);
    titled(QStringLiteral("Date of Joining"), joining_);

    // A refusal shown is checked again at each edit and goes once the text reads right.
    const auto recheck = [this](QLineEdit* field, QLabel* error, std::string staff_rules::UserFormErrors::*member) {
        // The member pointer picks the error that belongs to this label. The whole form is
        // validated each time and one result is read, so the passed text goes unused: typedInput
        // reads the fields itself.
        recheckWhileTyping(field, error, [this, member](const std::string&) {
            return staff_rules::validateUserForm(typedInput(), salaryTouched_).*member;
        });
    };
    recheck(name_, nameError_, &staff_rules::UserFormErrors::name);
    recheck(phone_, phoneError_, &staff_rules::UserFormErrors::phone);
    recheck(staffCode_, staffCodeError_, &staff_rules::UserFormErrors::staffCode);
    recheck(salary_, salaryError_, &staff_rules::UserFormErrors::salary);

    col->addWidget(sectionTitle(QStringLiteral("Permissions"), form));
    col->addWidget(label(QStringLiteral("Customize what this user can access in the app."), {}, form, kGrey));
    // This container stays for the life of the form, while showPermissions replaces the rows
    // inside it.
    permissionBox_ = new QWidget(form);
    permissionRows_ = new QVBoxLayout(permissionBox_);
    permissionRows_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(permissionBox_);

    if (edit) {
        col->addWidget(sectionTitle(QStringLiteral("Status"), form));
        auto* statusRow = new QHBoxLayout;
        activeSwitch_ = new QCheckBox(QStringLiteral("User Active"), form);
        activeSwitch_->setObjectName(QStringLiteral("userActiveSwitch"));
        // clicked is used because showActive calls setChecked, which emits toggled but not
        // clicked; redrawing the switch therefore does not come back into this handler.
        connect(activeSwitch_, &QCheckBox::clicked, this, [this](bool on) {
            state_.isActive = on;
            showActive();
        });
        statusRow->addWidget(activeSwitch_);
        statusRow->addStretch(1);
        col->addLayout(statusRow);
        activeText_ = label({}, QStringLiteral("userActiveText"), form, kGrey);
        col->addWidget(activeText_);
    }

    save_ = new QPushButton(edit ? QStringLiteral("Update User") : QStringLiteral("Create User"), form);
    save_->setObjectName(QStringLiteral("saveUserButton"));
    setEnterButton(this, save_);
    save_->setMinimumHeight(44);
    connect(save_, &QPushButton::clicked, this, &AddUserScreen::saveUser);
    col->addWidget(save_);
    col->addStretch(1);

    // Only a new user's code follows the name as it is typed. In edit mode a corrected name leaves
    // the login code alone unless the button is pressed.
    if (!edit) connect(name_, &QLineEdit::textChanged, this, &AddUserScreen::autoGenerateStaffCode);
    // These come last because they fill widgets made above from state_; showPermissions also needs
    // joining_ to place its rows in the Tab order.
    showRoles();
    showPermissions();
    showJoiningDate();
    if (edit) showActive();
}

void AddUserScreen::autoGenerateStaffCode() {
    // Runs at each change of a new user's name. The generator decides from the name, the present
    // code and the time, and without a result the field keeps its text.
    if (const auto code = staff_rules::generatedStaffCode(name_->text().toStdString(),
                                                          staffCode_->text().toStdString(), clock::now()))
        staffCode_->setText(q(*code));
}

void AddUserScreen::chooseRole(UserRole role) {
    // Owner cannot be given through this form: such a call leaves role and permissions untouched.
    if (role == UserRole::owner) return;
    state_.role = role;
    // Replaces the whole map, so boxes ticked by hand are lost. activated also fires when the
    // current role is picked again, which likewise brings back the defaults.
    state_.permissions = staff_rules::defaultPermissions(role);
    showRoles();
    showPermissions();
}

void AddUserScreen::showRoles() {
    // Refilled from scratch at each change, since the choices offered depend on the current role.
    role_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(role_->model());
    for (const staff_rules::RoleChoice& c : staff_rules::roleChoices(state_.role)) {
        role_->addItem(q(staff_rules::roleName(c.role)), static_cast<int>(c.role));
        // A role that cannot be chosen is still listed, greyed and without the selectable and
        // enabled flags. The item just added is the last one, at count - 1.
        if (!c.selectable && model) {
            QStandardItem* item = model->item(role_->count() - 1);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            item->setForeground(QColor(0x9E, 0x9E, 0x9E));
        }
    }
    // Looked up by the stored role value, not by position. Setting the index from code also works
    // for a disabled item, so a current role that cannot be chosen is still displayed.
    role_->setCurrentIndex(role_->findData(static_cast<int>(state_.role)));
}

void AddUserScreen::showPermissions() {
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here.
    // Doing it at once keeps old and new boxes with the same object names from existing side by
    // side.
    while (QLayoutItem* item = permissionRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [key, on] : state_.permissions) {
        auto* row = new QWidget(permissionBox_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(label(q(staff_rules::permissionIcon(key)), QStringLiteral("permissionIcon"), row,
                              on ? kGreen : kGrey, false, 18));
        line->addWidget(label(q(staff_rules::permissionLabel(key)), {}, row), 1);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("permission_") + q(key));
        box->setChecked(on);
        // The key is copied into the handler, because a reference into state_.permissions would
        // dangle once chooseRole replaces the map.
        connect(box, &QCheckBox::clicked, this, [this, k = key](bool checked) {
            // Stored at once, ahead of the queued redraw, so a save in between already sees the
            // new value.
            state_.permissions[k] = checked;
            // Redrawn after the click: the switch being clicked is replaced.
            QMetaObject::invokeMethod(this, [this] { showPermissions(); }, Qt::QueuedConnection);
        });
        line->addWidget(box);
        permissionRows_->addWidget(row);
    }
    // Made anew at each role: in Tab order where they are shown.
    tabAfter(joining_, permissionBox_);
}

void AddUserScreen::showActive() {
    // The toolbar mark, the switch and the text line all mirror state_.isActive, whichever control
    // changed it. Add mode makes none of them, and each is tested before use.
    if (activeAction_) {
        activeAction_->setText(state_.isActive ? QStringLiteral("●") : QStringLiteral("○"));
        activeAction_->setToolTip(state_.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"));
        activeAction_->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }")
                                         .arg(state_.isActive ? QStringLiteral("#A5D6A7") : QStringLiteral("#BDBDBD")));
    }
    if (activeSwitch_) activeSwitch_->setChecked(state_.isActive);
    if (activeText_) {
        activeText_->setText(state_.isActive ? QStringLiteral("✔ User can access the app")
                                             : QStringLiteral("✖ User is disabled and cannot log in"));
        activeText_->setStyleSheet(QStringLiteral("color: %1;").arg(state_.isActive ? kGreen : kRed));
    }
}

void AddUserScreen::showJoiningDate() {
    if (state_.dateOfJoining) {
        const DateTime& d = *state_.dateOfJoining;
        // Zero-filled to widths 4, 2 and 2: 5 March 2025 reads "2025-03-05".
        joining_->setText(QStringLiteral("%1-%2-%3")
                              .arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0')));
        // Removes the grey left from the "Select date" placeholder.
        joining_->setStyleSheet({});
    } else {
        joining_->setText(QStringLiteral("Select date"));
        joining_->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    }
}

void AddUserScreen::pickJoiningDate() {
    auto* dialog = new AppDialog(this, QStringLiteral("joiningDateDialog"), QStringLiteral("Date of Joining"));
    auto* calendar = new QCalendarWidget(dialog);
    markWeeklyHoliday(calendar);
    calendar->setObjectName(QStringLiteral("joiningCalendar"));
    const DateTime today = clock::now();
    const QDate last(today.year(), today.month(), today.day());
    // Limits the choice to 1 January 2000 up to today, so a joining date in the future cannot be
    // picked.
    calendar->setDateRange(QDate(2000, 1, 1), last);
    if (state_.dateOfJoining) {
        const DateTime& d = *state_.dateOfJoining;
        calendar->setSelectedDate(QDate(d.year(), d.month(), d.day()));
    } else {
        calendar->setSelectedDate(last);
    }
    dialog->contentLayout()->addWidget(calendar);
    // Enter (or a double click) on a day takes it, as OK does.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // The pointer turns null if the screen is deleted while the dialog is open, and the callback
    // then does nothing. The calendar needs no such guard, being a child of the dialog itself.
    QPointer<AddUserScreen> self(this);
    dialog->openWith([self, calendar] {
        if (!self) return;
        const QDate d = calendar->selectedDate();
        // Built from the calendar's own day, month and year as a local date, so showJoiningDate
        // prints the day that was picked.
        self->state_.dateOfJoining = DateTime::local(d.year(), d.month(), d.day());
        self->showJoiningDate();
    });
}

void AddUserScreen::setSaving(bool saving) {
    // The flag is what saveUser tests and the button is what the user sees. They change together,
    // and both outcomes of a save must call this with false or the form could not be saved again.
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("Saving...")
                          : isEditMode() ? QStringLiteral("Update User") : QStringLiteral("Create User"));
}

staff_rules::UserFormInput AddUserScreen::typedInput() const {
    staff_rules::UserFormInput in;
    // Texts are passed on as typed, without trimming. Validation and the saved record both start
    // from this same input.
    in.name = name_->text().toStdString();
    in.phone = phone_->text().toStdString();
    in.email = email_->text().toStdString();
    in.staffCode = staffCode_->text().toStdString();
    in.address = address_->toPlainText().toStdString();
    in.salary = salary_->text().toStdString();
    in.emergencyContact = emergency_->text().toStdString();
    // True only when editing a user who had no staff code when the form was opened; without user_
    // it is false.
    in.codeKept = user_ && user_->staffCode.empty();
    return in;
}

void AddUserScreen::saveUser() {
    // Ignores a second request while a save is running, and any request on a page that ended in a
    // refusal and has no button.
    if (saving_ || !save_) return;
    const staff_rules::UserFormInput in = typedInput();
    const staff_rules::UserFormErrors errors = staff_rules::validateUserForm(in, salaryTouched_);
    // All four labels are updated before the return below, so the user sees every refusal at once
    // and not just the first.
    showFieldError(nameError_, name_, errors.name);
    showFieldError(phoneError_, phone_, errors.phone);
    showFieldError(staffCodeError_, staffCode_, errors.staffCode);
    showFieldError(salaryError_, salary_, errors.salary);
    if (!errors.ok()) return;

    // Made once and kept for later attempts: if a save fails and the button is pressed again, the
    // record carries the same id rather than a second one.
    if (newId_.empty()) newId_ = newUuid();
    const UserModel record = staff_rules::userRecord(user_, newId_, in, state_, salaryTouched_, clock::now());
    const bool edit = isEditMode();
    // True only for the step from active to inactive. A user who was already inactive when the
    // form opened does not count.
    const bool deactivates = edit && user_->isActive && !record.isActive;
    const std::string acting = staff_ui::signedInUser(ctx_).value_or(UserModel{}).id;
    // Taken out of ctx_ so that the task captures plain values and not the screen, which could be
    // gone before the write ends.
    FirestoreService* fs = ctx_.firestore;
    AuthService* auth = ctx_.auth;
    setSaving(true);
    runAsync(
        this,
        [fs, auth, record, edit, deactivates, acting] {
            // Throwing here ends the task before anything is written.
            if (!fs) throw std::runtime_error("no database");
            if (edit) fs->updateUserChecked(record, acting);
            else fs->createUserChecked(record, acting);
            // Must follow the update: if updateUserChecked throws, this line is not reached, and a
            // user still stored as active keeps their sessions.
            if (deactivates && auth) auth->revokeSessionsOf(record.id);
        },
        [this, record, edit] {
            setSaving(false);
            if (edit) {
                showSuccess(this, QStringLiteral("User updated successfully"));
                finishForm(ctx_, this, std::any(true));
                return;
            }
            // finishForm is not called for a new user yet. It would end the form before the
            // credentials could be read, so the dialog does it afterwards.
            showCredentials(record);
        },
        [this](const QString& e) {
            // The typed input and newId_ are left in place, so the user can correct something or
            // simply press the button again.
            setSaving(false);
            showError(this, QStringLiteral("Error saving user: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Works from the record handed to the database and not from the input fields, so what is shown and
// copied is what was saved.
void AddUserScreen::showCredentials(const UserModel& saved) {
    auto* dialog = new CredentialsDialog(this, QStringLiteral("userCredentialsDialog"), QStringLiteral("✔ User Created!"));
    // Relies on AppDialog giving its title label this object name; the result is used without a
    // test, so a renamed label would crash here.
    dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->setStyleSheet(QStringLiteral("color: %1;").arg(kGreen));
    const QString role = q(staff_rules::roleName(saved.role));
    auto* line = new QLabel(QStringLiteral("%1 (%2) has been created.").arg(q(saved.name), role), dialog);
    line->setObjectName(QStringLiteral("credentialsMessage"));
    line->setWordWrap(true);
    dialog->contentLayout()->addWidget(line);
    auto* box = new QFrame(dialog);
    box->setObjectName(QStringLiteral("credentialsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#credentialsBox { background: #E8F5E9; border-radius: 8px; }"));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->addWidget(label(QStringLiteral("🔑 Login Credentials"), {}, box, nullptr, true));
    const auto row = [&](const QString& caption, const QString& name, const QString& value) {
        boxCol->addWidget(label(caption, {}, box, kGrey, false, 11));
        auto* v = label(value, name, box, nullptr, true, 20);
        // setStyleSheet replaces the whole sheet, so the spacing is appended to what label has
        // already set; on its own it would drop that styling.
        v->setStyleSheet(v->styleSheet() + QStringLiteral("letter-spacing: 2px;"));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxCol->addWidget(v);
    };
    row(QStringLiteral("User ID (Staff Code)"), QStringLiteral("credentialsStaffCode"), q(saved.staffCode));
    row(QStringLiteral("Phone Number"), QStringLiteral("credentialsPhone"), q(saved.phone));
    auto* share = label(QStringLiteral("Share these credentials with the user for login."), {}, box, kGrey, false, 11);
    share->setStyleSheet(share->styleSheet() + QStringLiteral("font-style: italic;"));
    boxCol->addWidget(share);
    dialog->contentLayout()->addWidget(box);
    // Put together now and captured by value, because saved is a reference that may no longer be
    // valid when the button is pressed.
    const QString text = q(staff_rules::credentialsText(saved.name, saved.staffCode, saved.phone));
    // Copying does not close the dialog, so it can be repeated before "Done".
    connect(dialog->addButton(QStringLiteral("credentialsCopy"), QStringLiteral("⧉ Copy"), true),
            &QPushButton::clicked, dialog, [dialog, text] {
                QApplication::clipboard()->setText(text);
                SnackBar::show(dialog->parentWidget(), QStringLiteral("Credentials copied to clipboard!"),
                               SnackKind::Info, 2000);
            });
    connect(dialog->addButton(QStringLiteral("credentialsDone"), QStringLiteral("Done")), &QPushButton::clicked,
            dialog, &QDialog::accept);
    QPointer<AddUserScreen> self(this);
    dialog->openWith([self] {
        // Only now does the form end, with the same true result an edit gives. If the screen was
        // deleted meanwhile, there is nothing left to finish.
        if (self) finishForm(self->ctx_, self, std::any(true));
    });
}

}  // namespace tallyvo

#include "moc_add_user_screen.cpp"

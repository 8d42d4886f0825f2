/*
 * Shows the users of the current business as cards, narrowed by a search box and role chips, and
 * starts the changes made to them. load() reads the whole list into users_, and showUsers()
 * filters that copy and rebuilds the cards, so typing or choosing a chip costs no new read. The
 * stack holds the busy page, the error page and the list at positions 0, 1 and 2, and the methods
 * select them by those numbers. A switched flag, a deletion and a saved form each lead back to
 * load(), so the cards follow what is stored.
 */
#include "screens/staff/user_list_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/page_registry.h"
#include "screens/customers/customer_ui.h"
#include "screens/staff/staff_ui.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "utils/staff_rules.h"

namespace tallyvo {

using customer_ui::card;
using customer_ui::label;

namespace {

const QString kStaffProfilePage = QStringLiteral("StaffProfileScreen");
// The role chips appear in this order after the All chip; a role missing here would get no chip.
constexpr UserRole kRoles[] = {UserRole::owner, UserRole::accountant, UserRole::storekeeper, UserRole::salesman};

// Built from the enum's name and not from the label shown, so rewording a label leaves the chips'
// object names as they are.
QString roleKey(UserRole role) { return q(std::string(enumName(role))); }

QToolButton* iconButton(const QString& name, const QString& glyph, const QString& tip, const char* colour,
                        QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; border: none; padding: 4px 8px; }")
                         .arg(colour));
    return b;
}

}  // namespace

UserListScreen::UserListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("User Management"), parent) {
    setObjectName(QStringLiteral("userListScreen"));
    // Decided once, at construction. On a refused page the constructor returns before the search
    // field, the stack and the list are made, so those pointers stay null; load() and showUsers()
    // test allowed_ first for that reason.
    allowed_ = staff_ui::allowed(ctx, action::manageUsers);
    if (!allowed_) {
        bodyLayout()->addWidget(staff_ui::refusedPage(body(), staff_ui::kOwnerOnly), 1);
        return;
    }

    auto* panel = new QFrame(body());
    panel->setObjectName(QStringLiteral("userFilterPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#userFilterPanel { background: #EEEEEE; border-radius: 8px; }"));
    auto* panelCol = new QVBoxLayout(panel);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(label(QStringLiteral("🔍"), {}, panel));
    search_ = new QLineEdit(panel);
    search_->setObjectName(QStringLiteral("userSearch"));
    search_->setPlaceholderText(QStringLiteral("Search by name, email or phone..."));
    searchRow->addWidget(search_, 1);
    clear_ = new QToolButton(panel);
    clear_->setObjectName(QStringLiteral("userSearchClear"));
    clear_->setText(QStringLiteral("✕"));
    clear_->setToolTip(QStringLiteral("Clear"));
    clear_->setAutoRaise(true);
    clear_->hide();
    searchRow->addWidget(clear_);
    panelCol->addLayout(searchRow);

    auto* chipScroll = new QScrollArea(panel);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a fixed height and no vertical scroll bar the chips stay on a single row, which scrolls
    // sideways when the window is too narrow for them.
    chipScroll->setFixedHeight(60);
    chipScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* chipHost = new QWidget(chipScroll);
    auto* chipRow = new QHBoxLayout(chipHost);
    chipRow->setContentsMargins(0, 0, 0, 0);
    const auto addChip = [&](const QString& name, const QString& text, std::optional<UserRole> role) {
        auto* chip = new QPushButton(text, chipHost);
        chip->setObjectName(name);
        chip->setCheckable(true);
        // The role travels on the chip as a number because showChips() later sees only a list of
        // plain buttons. All is stored as -1 and recognised there by role < 0, so no role may have
        // a negative enum value.
        chip->setProperty("role", role ? static_cast<int>(*role) : -1);
        connect(chip, &QPushButton::clicked, this, [this, role] {
            roleFilter_ = role;
            // A checkable button flips its own state when clicked, so a click on the chip already
            // chosen would uncheck it. Setting the chips again from roleFilter_ undoes that.
            showChips();
            refilter();
        });
        chipRow->addWidget(chip);
        chips_.push_back(chip);
    };
    addChip(QStringLiteral("roleChipAll"), QStringLiteral("All"), std::nullopt);
    for (UserRole r : kRoles) addChip(QStringLiteral("roleChip_") + roleKey(r), q(staff_rules::roleLabel(r)), r);
    chipRow->addStretch(1);
    chipScroll->setWidget(chipHost);
    panelCol->addWidget(chipScroll);
    bodyLayout()->addWidget(panel);

    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    const staff_ui::MessagePage error = staff_ui::messagePage(stack_, QStringLiteral("usersError"), kRed,
                                                              QStringLiteral("⚠"), QStringLiteral("usersRetry"));
    error_ = error.message;
    // The retry button exists because a name for it was passed above. The connection drops the
    // bool that clicked carries, as load() takes no argument.
    connect(error.retry, &QPushButton::clicked, this, &UserListScreen::load);
    stack_->addWidget(error.page);
    list_ = new CardList(QStringLiteral("No users found"), stack_);
    list_->setObjectName(QStringLiteral("userList"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);

    auto* add = staff_ui::addButtonRow(bodyLayout(), body(), QStringLiteral("👤+  Add User"),
                                       QStringLiteral("addUserButton"));
    // No user given means that the form opens for a new one.
    connect(add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });

    // Connected only after the stack and the list exist, because refilter() reads the stack.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        refilter();
    });
    // Clearing the field emits textChanged, so the handler above also hides this button and
    // filters again.
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
    showChips();
    // Without a business no read is started and the error page gives the reason at once. Retry
    // still goes through load(), where businessDatabase() throws for as long as none is selected.
    if (staff_ui::currentBusiness(ctx).empty()) {
        error_->setText(staff_ui::kNoBusiness);
        stack_->setCurrentIndex(1);
        return;
    }
    load();
}

void UserListScreen::load() {
    if (!allowed_) return;
    stack_->setCurrentIndex(0);
    // Each read takes the next number, and its callbacks compare it with generation_ when they
    // arrive. If reads 4 and 5 are both running, the answer to 4 finds generation_ at 5 and is
    // dropped, whichever finishes first. The error callback does the same, so an outdated failure
    // cannot cover a newer list.
    const int generation = ++generation_;
    // Fetched before the work starts, so the work captures this pointer and does not reach into
    // the screen.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] { return staff_ui::businessDatabase(fs).getUsers(); },
        [this, generation](std::vector<UserModel> users) {
            if (generation != generation_) return;
            users_ = std::move(users);
            showUsers();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            error_->setText(QStringLiteral("Error loading users: ") + e);
            stack_->setCurrentIndex(1);
        },
        AsyncOptions{.busy = false});
}

void UserListScreen::showChips() {
    for (QPushButton* chip : chips_) {
        const int role = chip->property("role").toInt();
        // Without a filter the chip holding -1 is the selected one, otherwise the chip whose
        // number equals the filter's. Each role occurs once in kRoles, so a single chip is
        // selected at a time.
        const bool selected = roleFilter_ ? role == static_cast<int>(*roleFilter_) : role < 0;
        chip->setChecked(selected);
        // The cast back to UserRole is made only for numbers from 0 up; All stands for no role and
        // takes blue instead.
        const QColor colour(role < 0 ? QString::fromLatin1(kBlue)
                                     : q(staff_rules::roleColour(static_cast<UserRole>(role))));
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                                      " border-radius: 16px; padding: 4px 12px; font-weight: bold; }")
                           .arg(tinted(colour, 51), colour.name())
                     : QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #BDBDBD;"
                                      " border-radius: 16px; padding: 4px 12px; }"));
    }
}

// A read still running or failed keeps its page; the new filter applies
// when the list shows.
void UserListScreen::refilter() {
    if (stack_->currentIndex() == 2) showUsers();
}

void UserListScreen::showUsers() {
    if (!allowed_) return;
    // users_ itself is left whole, so widening the filter later brings the hidden users back
    // without a read.
    const std::vector<UserModel> shown =
        staff_rules::filterUsers(users_, roleFilter_, search_->text().toStdString());
    // An empty list and a filter without matches read differently: with 12 users loaded and none
    // matching, users_ is not empty and the second text is chosen.
    list_->emptyLabel()->setText(users_.empty() ? QStringLiteral("👥\nNo users found")
                                                : QStringLiteral("👥\nNo users match your filters"));
    // Comes before the loop, so that cards from the previous filter do not mix with the new ones;
    // the argument says whether no card will follow.
    list_->clear(shown.empty());
    for (const UserModel& u : shown) list_->add(userCard(u, list_->host()));
    // Switched last, when the cards are already in place. This is also what ends the busy page
    // after a read.
    stack_->setCurrentIndex(2);
}

// `u` refers to an entry of the vector local to showUsers(), which is gone once that method
// returns. The click handlers below therefore capture the user by value; a captured reference
// would dangle by the time of a click.
QWidget* UserListScreen::userCard(const UserModel& u, QWidget* parent) {
    const QString id = q(u.id);
    const QColor colour(q(staff_rules::roleColour(u.role)));
    auto* c = card(QStringLiteral("userCard_") + id, parent);
    auto* col = new QVBoxLayout(c);
    auto* top = new QHBoxLayout;
    auto* avatar = label(q(staff_rules::initialOf(u.name)), QStringLiteral("userAvatar"), c);
    // The side of 44 and the radius of 22 in the style belong together: half the side as radius
    // makes the avatar a circle.
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px; font-weight: bold;"
                                         " font-size: 18px;")
                              .arg(tinted(colour, 51), colour.name()));
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    auto* name = label(q(u.name), QStringLiteral("userName"), c, nullptr, true, 15);
    nameRow->addWidget(name);
    auto* badge = label(q(staff_rules::roleLabel(u.role)), QStringLiteral("userRole"), c);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 1px 6px;"
                                        " font-size: 10px; font-weight: bold;")
                             .arg(tinted(colour, 26), colour.name()));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    text->addLayout(nameRow);
    auto* email = label(QStringLiteral("✉ ") + q(u.email), QStringLiteral("userEmail"), c, customer_ui::kGrey);
    // Two measures keep a long address from stretching the card: the Ignored policy takes the
    // text's width out of the layout's reckoning, down to this minimum, and the text itself is cut
    // with an ellipsis at 360 pixels.
    email->setMinimumWidth(40);
    email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    email->setText(email->fontMetrics().elidedText(email->text(), Qt::ElideRight, 360));
    email->setVisible(!u.email.empty());  // no empty "✉" line
    text->addWidget(email);
    text->addWidget(label(QStringLiteral("☎ ") + q(u.phone), QStringLiteral("userPhone"), c, customer_ui::kGrey));
    top->addLayout(text, 1);
    col->addLayout(top);

    auto* line = new QFrame(c);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    col->addWidget(line);
    auto* actions = new QHBoxLayout;
    actions->addWidget(label(QStringLiteral("Active"), {}, c));
    auto* active = new QCheckBox(c);
    active->setObjectName(QStringLiteral("userActive_") + id);
    active->setChecked(u.isActive);
    active->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border-radius: 3px; }")
                              .arg(kGreen));
    // The switch shows the stored flag: it changes when the list is read again.
    connect(active, &QCheckBox::clicked, this, [this, active, u] {
        // clicked arrives after the box has already flipped itself, so this puts the mark back to
        // the stored value. setChecked() does not emit clicked, so the handler does not start
        // itself again.
        active->setChecked(u.isActive);
        toggleUserStatus(u);
    });
    actions->addWidget(active);
    actions->addStretch(1);
    // The profile page is looked up in the registry by name; where it is not registered the card
    // simply has no profile button.
    if (ctx_.pages && ctx_.pages->contains(kStaffProfilePage)) {
        auto* profile = iconButton(QStringLiteral("userProfile_") + id, QStringLiteral("👁"),
                                   QStringLiteral("View Profile"), kBlue, c);
        connect(profile, &QToolButton::clicked, this, [this, u] { openProfile(u); });
        actions->addWidget(profile);
    }
    auto* edit = iconButton(QStringLiteral("userEdit_") + id, QStringLiteral("✎"), QStringLiteral("Edit"), kOrange, c);
    connect(edit, &QToolButton::clicked, this, [this, u] { openForm(u); });
    actions->addWidget(edit);
    auto* remove =
        iconButton(QStringLiteral("userDelete_") + id, QStringLiteral("🗑"), QStringLiteral("Delete"), kRed, c);
    connect(remove, &QToolButton::clicked, this, [this, u] { confirmDelete(u); });
    actions->addWidget(remove);
    col->addLayout(actions);
    return c;
}

void UserListScreen::toggleUserStatus(const UserModel& user) {
    // The new state is the opposite of what the card was built with: a user read as active is
    // asked to become inactive, even if the stored flag has changed since that read.
    const bool active = !user.isActive;
    // With nobody signed in this is the id of a default UserModel.
    const std::string acting = staff_ui::signedInUser(ctx_).value_or(UserModel{}).id;
    FirestoreService* fs = ctx_.firestore;
    AuthService* auth = ctx_.auth;
    // The work gets its own copy of the id, because `user` belongs to the card's click handler and
    // the card may be replaced while the work is still running.
    const std::string id = user.id;
    runAsync(
        this,
        [fs, auth, id, active, acting] {
            if (!fs) throw std::runtime_error("no database");
            fs->setUserActive(id, active, acting);
            // Sessions are revoked only on deactivation, and only after the flag is stored. If
            // setUserActive() throws, this is not reached and the user stays signed in.
            if (!active && auth) auth->revokeSessionsOf(id);
        },
        [this, active] {
            // The new read is what moves the switch. After a failure nothing is read again, since
            // the card still shows the old state.
            load();
            if (active) showSuccess(this, QStringLiteral("User activated"));
            else showWarning(this, QStringLiteral("User deactivated"));
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
}

void UserListScreen::confirmDelete(const UserModel& user) {
    const QString text = QStringLiteral("Are you sure you want to delete \"%1\"?\n\nThis action cannot be undone.")
                             .arg(q(user.name));
    // The answer may come after the screen is gone. The QPointer is null by then, and the handler
    // returns before it touches ctx_.
    QPointer<UserListScreen> self(this);
    const std::string id = user.id;
    askConfirmation(this, QStringLiteral("deleteUserDialog"), QStringLiteral("Delete User"), text,
                    QStringLiteral("Cancel"), QStringLiteral("Delete"), [self, id] {
                        if (!self) return;
                        // Asked when the question is answered, not when it was opened, so the
                        // deletion carries the id of whoever is signed in at that moment.
                        const std::string acting = staff_ui::signedInUser(self->ctx_).value_or(UserModel{}).id;
                        FirestoreService* fs = self->ctx_.firestore;
                        AuthService* auth = self->ctx_.auth;
                        runAsync(
                            self.data(),
                            [fs, auth, id, acting] {
                                if (!fs) throw std::runtime_error("no database");
                                fs->deleteUserChecked(id, acting);
                                // Reached only when the deletion did not throw; a user who could
                                // not be deleted keeps his sessions.
                                if (auth) auth->revokeSessionsOf(id);
                            },
                            [self] {
                                self->load();
                                showSuccess(self, QStringLiteral("User deleted successfully"));
                            },
                            [self](const QString& e) {
                                showError(self, QStringLiteral("Error deleting user: ") + e);
                            });
                    });
}

void UserListScreen::openForm(const std::optional<UserModel>& user) {
    if (!ctx_.navigator) return;
    QPointer<UserListScreen> self(this);
    std::any args;
    // An empty std::any asks the form for a new user, a filled one carries a copy of the user to
    // edit.
    if (user) args = *user;
    ctx_.navigator->push(QStringLiteral("/users/edit"), args, [self](const std::any& r) {
        // The pointer form of any_cast gives null for an empty result or one of another type
        // instead of throwing. The list is read again only when the form answers with a bool that
        // is true, so leaving it unsaved costs nothing.
        const bool* saved = std::any_cast<bool>(&r);
        if (self && saved && *saved) self->load();
    });
}

void UserListScreen::openProfile(const UserModel& user) {
    if (!ctx_.navigator || !ctx_.pages) return;
    // Looked up again at the click, with a null check of its own, although the button exists only
    // where the page was registered when the card was built.
    const PageFactory* factory = ctx_.pages->find(kStaffProfilePage);
    if (!factory) return;
    // The factory builds the page right here and may throw. An exception must not leave a function
    // that Qt calls as a slot, so it ends as a message and this screen stays open.
    try {
        ctx_.navigator->pushPage((*factory)(ctx_, std::any(user)), true);
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tallyvo

#include "moc_user_list_screen.cpp"

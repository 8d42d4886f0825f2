/*
 * Lists a business's people and opens the profile of the one tapped: sales figures and salary for
 * an app user, or contact details and a salary ledger for a staff member. Three stacked pages hold
 * these views, and mode_ says which is in front. Database work goes through runAsync, and list,
 * profile and salary answers carry a generation number, so an answer for something already left is
 * dropped. Pages are rebuilt from the stored fields instead of being patched. An app user's salary
 * is read after the profile, because building the profile page creates the layout that the salary
 * is drawn into.
 */
#include "screens/staff/staff_profile_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <future>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "screens/staff/activity_rules.h"
#include "components/paged_cards.h"
#include "screens/staff/staff_profile_rules.h"
#include "screens/staff/staff_ui.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/staff_member_service.h"
#include "utils/formats.h"
#include "utils/staff_rules.h"

namespace tallyvo {

using customer_ui::label;

namespace {

// Handed to staff_ui::mayOpen in the constructor; when that check refuses, the screen is left
// without its pages.
constexpr int kStaffProfilesPage = 44;

// Returns the label just as staff_rules gives it, with no change of case here; staffCard, by
// contrast, calls toUpper itself.
QString roleUpper(UserRole role) { return q(staff_rules::roleLabel(role)); }

// One colour serves twice, at full strength for the text and passed through tinted for the
// background, so a caller picks a single colour and the two stay matched.
QLabel* badgeLabel(const QString& text, const QString& name, const QString& colour, QWidget* parent) {
    auto* b = label(text, name, parent);
    // The arg call with two strings fills %1 and %2 in one pass, so nothing inside the first value
    // can be mistaken for the second placeholder.
    b->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;"
                                    " font-size: 11px; font-weight: bold;")
                         .arg(tinted(QColor(colour), 30), colour));
    return b;
}

QLabel* activeBadge(bool active, QWidget* parent) {
    return badgeLabel(active ? QStringLiteral("Active") : QStringLiteral("Inactive"), QStringLiteral("activeBadge"),
                      active ? QString::fromLatin1(kGreen) : QString::fromLatin1(kRed), parent);
}

// The corner radius is half the side, which turns the square label into a circle, and the letter
// scales with it. A size of 40 gives a radius of 20 and a 16 px letter; 56 gives 28 and 22,
// because integer division drops the fraction of 22.4.
QLabel* roundAvatar(const std::string& name, const QString& colour, int size, QWidget* parent) {
    auto* a = label(q(staff_rules::initialOf(name)), QStringLiteral("avatar"), parent);
    a->setFixedSize(size, size);
    a->setAlignment(Qt::AlignCenter);
    a->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: bold;"
                                    " font-size: %4px;")
                         .arg(tinted(QColor(colour), 50), colour)
                         .arg(size / 2)
                         .arg(size * 2 / 5));
    return a;
}

// A card row: a leading mark, a title and a second line, and a trailing
// column.
QFrame* rowCard(const QString& name, const QString& mark, const QString& markColour, const QString& title,
                const QString& line, QWidget* parent) {
    auto* c = customer_ui::card(name, parent);
    // This must stay a QHBoxLayout: trailingColumn casts the card's layout back to that type
    // without checking it.
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(10, 6, 10, 6);
    auto* m = label(mark, QStringLiteral("rowMark"), c, nullptr, false, 18);
    m->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(markColour));
    // The fixed width keeps the titles of successive rows in line, whatever the width of the
    // mark's glyph.
    m->setFixedWidth(30);
    h->addWidget(m);
    auto* col = new QVBoxLayout;
    auto* t = label(title, QStringLiteral("rowTitle"), c, nullptr, true);
    t->setWordWrap(true);
    col->addWidget(t);
    auto* l = label(line, QStringLiteral("rowLine"), c, customer_ui::kGrey);
    l->setWordWrap(true);
    col->addWidget(l);
    // The text column alone has a stretch factor, so it takes the spare width and pushes the
    // trailing column to the right edge.
    h->addLayout(col, 1);
    return c;
}

// Adds an empty column at the right of a row and hands it back for the caller to fill. The card
// must come from rowCard or have a QHBoxLayout of its own, since the cast is unchecked and another
// layout type would be undefined behaviour.
QVBoxLayout* trailingColumn(QFrame* card) {
    auto* col = new QVBoxLayout;
    static_cast<QHBoxLayout*>(card->layout())->addLayout(col);
    return col;
}

// Wraps content in a frameless scroll area and returns it as a plain QWidget. The scroll area
// becomes the owner of content, so callers may pass a widget that has no parent yet.
QWidget* scrollingArea(QWidget* content, QWidget* parent) {
    auto* s = new QScrollArea(parent);
    // Without this the content would keep its own size instead of following the width of the
    // viewport, and the stretches and wrapped labels inside it would have nothing to adapt to.
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidget(content);
    return s;
}

// The equal stretches above and below hold the mark and the text in the middle, however tall the
// tab is.
QWidget* emptyTab(const QString& text, const QString& mark, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(label(mark, {}, w, customer_ui::kGrey, false, 40), 0, Qt::AlignCenter);
    col->addWidget(label(text, QStringLiteral("emptyTab"), w, customer_ui::kGrey), 0, Qt::AlignCenter);
    col->addStretch(1);
    return w;
}

// A tab of cards made a page at a time; the empty text when there are none.
template <class R, class Make>
QWidget* listTab(const std::vector<R>& rows, const QString& name, const QString& emptyText, const QString& mark,
                 Make make, QWidget* parent) {
    // The empty page takes the same object name as the list would, so a lookup by name finds the
    // tab whether or not there are rows.
    if (rows.empty()) {
        QWidget* e = emptyTab(emptyText, mark, parent);
        e->setObjectName(name);
        return e;
    }
    auto* list = new PagedCards({}, parent);
    list->setObjectName(name);
    std::vector<PagedCards::Maker> makers;
    makers.reserve(rows.size());
    // Each maker holds its own copy of the row and of make. Cards of later pages are made after
    // this call has returned, when the vector behind rows may already have been replaced by
    // another person's data.
    for (const R& r : rows) makers.push_back([r, make](QWidget* p) -> QWidget* { return make(r, p); });
    list->show(std::move(makers));
    return list;
}

QString personError(const QString& prefix, const QString& e) { return prefix + e; }

// Empties a layout, nested layouts too. Widgets go later: one of them may be
// the button whose click is being handled.
void emptyLayout(QLayout* layout) {
    // Taking index 0 over and over works because the remaining items move down. takeAt also hands
    // over ownership of the item, which is why it is deleted at the end of the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detaching at once matters because the rebuilt page uses the same object names. Until
            // the event loop deletes the old widget, a search among the children would otherwise
            // find it beside the new one.
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            emptyLayout(inner);
        }
        // Deleting the item of a widget leaves the widget alone, so deleteLater above is still
        // needed. A nested layout is its own item, so this line deletes the layout itself, by now
        // emptied.
        delete item;
    }
}

}  // namespace

// Blocks until all four reads have ended, so it belongs on a worker thread, where loadProfileData
// runs it. The three async reads and the sales read use fs at the same time, so its read methods
// must allow concurrent calls. There is no partial result: one failed read makes the whole call
// throw.
StaffProfileData loadStaffProfileData(FirestoreService& fs, const std::string& salesmanId) {
    // The four reads run at once; each list comes back newest first.
    SalesQuery salesQuery;
    salesQuery.salesmanId = salesmanId;
    ReceiptQuery receiptQuery;
    receiptQuery.salesmanId = salesmanId;
    TripQuery tripQuery;
    tripQuery.salesmanId = salesmanId;
    // The lambdas refer to the local queries and to salesmanId instead of copying them, which
    // holds only because this function does not return before the futures are finished.
    auto receipts = std::async(std::launch::async, [&] { return fs.getReceipts(receiptQuery); });
    auto commissions = std::async(std::launch::async, [&] { return fs.getCommissions(salesmanId); });
    auto trips = std::async(std::launch::async, [&] { return fs.getTrips(tripQuery); });
    StaffProfileData d;
    std::exception_ptr failure;
    // Runs one read, storing its result or, if it throws, keeping the exception. Only the first
    // failure in the order of the take calls is kept: if receipts and trips both fail, the caller
    // gets the receipts error.
    const auto take = [&failure](auto& target, auto&& read) {
        try {
            target = read();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    // Sales are read on the calling thread, while the three reads already started run on theirs,
    // so a fourth thread is not needed.
    take(d.sales, [&] { return fs.getSales(salesQuery); });
    // Every read is awaited, failed or not, before the lists go out of scope.
    take(d.receipts, [&] { return receipts.get(); });
    take(d.commissions, [&] { return commissions.get(); });
    take(d.trips, [&] { return trips.get(); });
    // Rethrown only now, after the last future has been collected; throwing earlier would skip the
    // remaining take calls.
    if (failure) std::rethrow_exception(failure);
    staff_profile::sortNewestFirst(d.sales);
    staff_profile::sortNewestFirst(d.receipts);
    staff_profile::sortNewestFirst(d.commissions);
    staff_profile::sortNewestFirst(d.trips);
    return d;
}

// Builds the three pages, then starts the first load. With a user given, that profile opens
// directly and the people list is not read; without one, the list is loaded.
StaffProfileScreen::StaffProfileScreen(AppContext& ctx, std::optional<UserModel> user, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Staff Profiles"), parent), givenUser_(std::move(user)) {
    setObjectName(QStringLiteral("staffProfileScreen"));
    // A refusal returns before ready_ is set and before the pages exist. openUser, openStaff,
    // loadStaffList and refreshBack test ready_ first, so they do not touch pointers that were
    // never filled.
    if (!staff_ui::mayOpen(*this, ctx, kStaffProfilesPage)) return;
    ready_ = true;
    // Pages go in as list, user, staff. setMode passes the Mode value straight to setCurrentIndex,
    // so this order and the values of the enum must agree.
    modes_ = new QStackedWidget(body());
    bodyLayout()->addWidget(modes_, 1);

    auto* listPage = new QWidget(modes_);
    auto* listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    // Holds three pages by fixed index: 0 is the busy page, 1 the error with its retry button, 2
    // the people. The retry handler, the failure callback and showList use these numbers directly,
    // so the order in which pages are added here matters.
    listStack_ = new QStackedWidget(listPage);
    listStack_->addWidget(makeBusyPage(listStack_));
    const staff_ui::MessagePage error = staff_ui::messagePage(listStack_, QStringLiteral("staffListError"), kRed, {},
                                                              QStringLiteral("staffListRetry"));
    listError_ = error.message;
    connect(error.retry, &QPushButton::clicked, this, [this] {
        // The busy page is chosen here and not in loadStaffList, so a reload after saving the
        // staff form leaves the old list in view until the new one arrives.
        listStack_->setCurrentIndex(0);
        loadStaffList();
    });
    listStack_->addWidget(error.page);
    people_ = new CardList(QStringLiteral("👥\nNo staff members found"), listStack_);
    people_->setObjectName(QStringLiteral("peopleList"));
    listStack_->addWidget(people_);
    listCol->addWidget(listStack_, 1);
    addStaff_ = staff_ui::addButtonRow(listCol, listPage, QStringLiteral("👤+  Add Staff"),
                                       QStringLiteral("addStaffButton"));
    connect(addStaff_, &QPushButton::clicked, this, [this] { showStaffForm(std::nullopt); });
    modes_->addWidget(listPage);

    userPage_ = new QWidget(modes_);
    // A layout constructed with a widget installs itself on that widget, which is why layout() on
    // the next line is not null. The page stays empty until buildUserProfile fills it.
    new QVBoxLayout(userPage_);
    userPage_->layout()->setContentsMargins(0, 0, 0, 0);
    modes_->addWidget(userPage_);
    staffPage_ = new QWidget(modes_);
    new QVBoxLayout(staffPage_);
    staffPage_->layout()->setContentsMargins(0, 0, 0, 0);
    modes_->addWidget(staffPage_);

    if (givenUser_) {
        openUser(*givenUser_);
    } else {
        loadStaffList();
    }
}

// Whether another page lies beneath this one depends on the navigator, which may not hold the
// screen yet while the constructor runs, so the back action is worked out again on each show.
void StaffProfileScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    refreshBack();
}

void StaffProfileScreen::refreshBack() {
    if (!ready_) return;
    // A profile reached from the list goes back to the list. One opened with a given user has no
    // list behind it and falls through to the navigator case below.
    if (mode_ != List && !givenUser_) {
        appBar()->setBackAction([this] { backToList(); });
        return;
    }
    // List mode, or a page opened with a user: back closes the page when it
    // lies above another.
    Navigator* nav = ctx_.navigator;
    // The tests run left to right: a missing navigator, or one that does not hold this screen,
    // ends the expression before pageOf is asked. As the bottom page, the screen gets an empty
    // function as its back action.
    const bool above = nav && nav->contains(this) && nav->pageOf(this) != nav->pageAt(0);
    appBar()->setBackAction(above ? std::function<void()>([this] { close(); }) : std::function<void()>());
}

// Brings a page to the front and sets the title and back action to suit. The selected person must
// be stored before the call, because the title is read from there; openUser and openStaff both
// keep to that order. mode_ also decides how loadSalary and showSalary draw.
void StaffProfileScreen::setMode(Mode mode) {
    mode_ = mode;
    modes_->setCurrentIndex(mode);
    if (mode == UserProfile && selectedUser_) appBar()->setTitle(q(selectedUser_->name));
    else if (mode == StaffProfile && selectedStaff_) appBar()->setTitle(q(selectedStaff_->name));
    else appBar()->setTitle(QStringLiteral("Staff Profiles"));
    refreshBack();
}

void StaffProfileScreen::backToList() {
    // Raising both counters makes profile and salary answers still on their way count as stale, so
    // they cannot refill the fields cleared below.
    ++profileGeneration_;
    ++salaryGeneration_;
    selectedUser_.reset();
    selectedStaff_.reset();
    data_ = {};
    salaryRecords_.clear();
    setMode(List);
    if (givenUser_) return;
    // People read earlier are kept and shown again, so going back costs a new read only when there
    // is nobody at all in memory.
    if (users_.empty() && staffMembers_.empty()) loadStaffList();
}

// ---- The people list ------------------------------------------------------------

void StaffProfileScreen::loadStaffList() {
    if (!ready_) return;
    // Each load takes the next number and its callbacks compare it with the current one. If load 3
    // starts while load 2 is running, the answer of load 2 is dropped whichever arrives first.
    const int generation = ++listGeneration_;
    // Carries both lists from the worker to the screen, along with the text of a failed staff
    // read, since an exception would lose the users already read.
    struct People {
        std::vector<UserModel> users;
        std::vector<StaffMemberModel> staff;
        std::string staffError;
    };
    // Copied into a local so that the worker lambda captures only the pointer and does not reach
    // through this from another thread.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            FirestoreService& db = staff_ui::businessDatabase(fs);
            People p;
            p.users = db.getUsers();
            // The two reads fail differently. If getUsers throws, the whole load fails and the
            // error page appears; if only the staff read throws, its text is kept and the users
            // are still shown, with the error as a message.
            try {
                StaffMemberService staff(db);
                p.staff = staff.getStaffMembers(false);
            } catch (const std::exception& e) {
                p.staffError = e.what();
            }
            return p;
        },
        [this, generation](People p) {
            if (generation != listGeneration_) return;
            users_ = std::move(p.users);
            staffMembers_ = std::move(p.staff);
            showList();
            // Only users and staff were moved out of p, so staffError is still intact here. The
            // list is drawn first, and the message comes on top of it.
            if (!p.staffError.empty())
                showError(this, QStringLiteral("Error loading staff: ") + q(p.staffError));
        },
        [this, generation](const QString& e) {
            if (generation != listGeneration_) return;
            // A failed load replaces the people with the error page, even when an earlier list was
            // showing; the retry button leads back through the busy page.
            listError_->setText(personError(QStringLiteral("Error loading users: "), e));
            listStack_->setCurrentIndex(1);
        },
        AsyncOptions{.busy = false});
}

void StaffProfileScreen::showList() {
    // Old cards go before new ones are added, otherwise a reload would show people twice. The flag
    // is true only when there are neither users nor staff members.
    people_->clear(users_.empty() && staffMembers_.empty());
    const auto heading = [this](const QString& text, const QString& name) {
        auto* h = label(text, name, people_->host(), nullptr, true, 16);
        h->setContentsMargins(4, 8, 0, 2);
        people_->add(h);
    };
    // A heading is added only with at least one card under it, so a business without non-user
    // staff shows no empty section.
    if (!users_.empty()) {
        heading(QStringLiteral("App Users"), QStringLiteral("appUsersHeading"));
        for (const UserModel& u : users_) people_->add(userCard(u, people_->host()));
    }
    if (!staffMembers_.empty()) {
        heading(QStringLiteral("Staff (Non-User)"), QStringLiteral("staffHeading"));
        for (const StaffMemberModel& s : staffMembers_) people_->add(staffCard(s, people_->host()));
    }
    listStack_->setCurrentIndex(2);
}

// The tap handler holds its own copy of the user, so it does not depend on users_, which a reload
// replaces. A missing name reads Unknown and a missing phone N/A.
QWidget* StaffProfileScreen::userCard(const UserModel& u, QWidget* parent) {
    auto* c = new customer_ui::TapFrame([this, u] { openUser(u); }, parent);
    c->setObjectName(QStringLiteral("personCard_") + q(u.id));
    c->setProperty("card", true);
    c->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(c);
    const QString colour = q(staff_rules::roleColour(u.role));
    h->addWidget(roundAvatar(u.name, colour, 40, c));
    auto* col = new QVBoxLayout;
    col->addWidget(label(u.name.empty() ? QStringLiteral("Unknown") : q(u.name), QStringLiteral("personName"), c,
                         nullptr, true));
    col->addWidget(label(roleUpper(u.role) + QStringLiteral(" • ") +
                             (u.phone.empty() ? QStringLiteral("N/A") : q(u.phone)),
                         QStringLiteral("personLine"), c, customer_ui::kGrey));
    h->addLayout(col, 1);
    h->addWidget(activeBadge(u.isActive, c));
    return c;
}

// Like userCard, but name and phone are shown as stored, with no substitute text, and the card
// carries its own edit button. Both handlers keep a copy of the record; after a save,
// loadStaffList leads to new cards that hold the new values.
QWidget* StaffProfileScreen::staffCard(const StaffMemberModel& s, QWidget* parent) {
    auto* c = new customer_ui::TapFrame([this, s] { openStaff(s); }, parent);
    c->setObjectName(QStringLiteral("staffCard_") + q(s.id));
    c->setProperty("card", true);
    c->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(c);
    const QString colour = q(staff_profile::staffRoleColour(s.role));
    h->addWidget(roundAvatar(s.name, colour, 40, c));
    auto* col = new QVBoxLayout;
    col->addWidget(label(q(s.name), QStringLiteral("personName"), c, nullptr, true));
    col->addWidget(label(q(staff_profile::staffRoleLabel(s.role)).toUpper() + QStringLiteral(" • ") + q(s.phone),
                         QStringLiteral("personLine"), c, customer_ui::kGrey));
    h->addLayout(col, 1);
    h->addWidget(activeBadge(s.isActive, c));
    auto* edit = new QToolButton(c);
    edit->setObjectName(QStringLiteral("staffEdit_") + q(s.id));
    edit->setText(QStringLiteral("✎"));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    connect(edit, &QToolButton::clicked, this, [this, s] { showStaffForm(s); });
    h->addWidget(edit);
    return c;
}

// ---- A user's profile -----------------------------------------------------------

void StaffProfileScreen::openUser(const UserModel& user) {
    if (!ready_) return;
    // The person is stored and the previous salary cleared before anything is drawn, because
    // setMode takes the title from selectedUser_ and buildUserProfile draws the salary tab from
    // these fields. Resetting selectedStaff_ keeps at most one person selected, which the payment
    // dialog relies on.
    selectedUser_.emplace(user);
    selectedStaff_.reset();
    salaryRecords_.clear();
    salaryError_.clear();
    setMode(UserProfile);
    loadProfileData();
}

// Shows the busy page, reads the figures on a worker, then rebuilds the page and starts the salary
// load. The page is built twice per load: once with loadingProfile_ set, once with the answer.
void StaffProfileScreen::loadProfileData() {
    if (!selectedUser_) return;
    const int generation = ++profileGeneration_;
    // A salary answer still on its way belongs to an earlier load, so it is made stale here,
    // before loadSalaryForAppUser takes a number of its own.
    ++salaryGeneration_;
    loadingProfile_ = true;
    buildUserProfile();
    // The worker gets a copy because selectedUser_ may be reset or replaced on the screen's thread
    // while the read is running.
    const UserModel user = *selectedUser_;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, user] {
            FirestoreService& db = staff_ui::businessDatabase(fs);
            // Roles that do not sell get empty lists without the four reads; buildUserProfile
            // shows them an Info tab in place of the sales tabs.
            if (!staff_profile::sellsRole(user.role)) return StaffProfileData{};
            return loadStaffProfileData(db, user.id);
        },
        [this, generation](StaffProfileData d) {
            if (generation != profileGeneration_) return;
            data_ = std::move(d);
            loadingProfile_ = false;
            buildUserProfile();
            // Must follow buildUserProfile, which creates salaryHost_. Called before it,
            // loadSalary would find no layout and could not show its busy state.
            loadSalaryForAppUser();
        },
        [this, generation](const QString& e) {
            if (generation != profileGeneration_) return;
            loadingProfile_ = false;
            buildUserProfile();
            showError(this, QStringLiteral("Error loading profile: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Rebuilds the user page from selectedUser_, data_ and the loading flag. It does no reading of its
// own, so it may be called again whenever one of these changes.
void StaffProfileScreen::buildUserProfile() {
    QLayout* host = userPage_->layout();
    emptyLayout(host);
    // The old layout is deleted along with the old page, so the pointer is cleared at once. While
    // it is null, showSalary returns without drawing.
    salaryHost_ = nullptr;
    if (!selectedUser_) return;
    const UserModel& u = *selectedUser_;
    auto* page = new QWidget(userPage_);
    page->setObjectName(QStringLiteral("userProfile"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    // One scroll for the whole profile: the figures show at their full
    // height, never in a small box of their own.
    auto* scroll = scrollingArea(page, userPage_);
    // The cast is sound because scrollingArea creates a QScrollArea. With no horizontal bar,
    // anything too wide could not be reached, hence the wrapped name and the shrinkable card
    // titles further down.
    static_cast<QScrollArea*>(scroll)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host->addWidget(scroll);
    if (loadingProfile_) {
        auto* busy = makeBusyPage(page);
        busy->setObjectName(QStringLiteral("profileBusy"));
        col->addWidget(busy, 1);
        // Returning here leaves salaryHost_ null, so there is no salary tab to draw into until the
        // profile has arrived.
        return;
    }

    // Above: header and figures at their own height.
    auto* top = new QWidget(page);
    auto* topCol = new QVBoxLayout(top);
    // The link exists only when the profile was reached from the list; a screen opened for one
    // given user has no list to return to.
    if (!givenUser_) {
        auto* back = new QPushButton(QStringLiteral("← All Staff"), top);
        back->setObjectName(QStringLiteral("allStaffLink"));
        back->setProperty("flat", true);
        connect(back, &QPushButton::clicked, this, [this] { backToList(); });
        topCol->addWidget(back, 0, Qt::AlignLeft);
    }
    const QString colour = q(staff_rules::roleColour(u.role));
    auto* header = new QHBoxLayout;
    header->addWidget(roundAvatar(u.name, colour, 56, top));
    auto* who = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    auto* name = label(q(u.name), QStringLiteral("profileName"), top, nullptr, true, 18);
    name->setWordWrap(true);  // a long name takes two lines, not the window's width
    nameRow->addWidget(name);
    nameRow->addWidget(badgeLabel(roleUpper(u.role), QStringLiteral("profileRole"), colour, top));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    who->addWidget(label(QStringLiteral("☎ ") + q(u.phone) + (u.email.empty() ? QString() : QStringLiteral("   ✉ ") + q(u.email)),
                         QStringLiteral("profileContact"), top, customer_ui::kGrey));
    header->addLayout(who, 1);
    topCol->addLayout(header);

    const bool sells = staff_profile::sellsRole(u.role);
    if (sells) {
        // The figures are worked out from the same four lists that fill the tabs below, so the
        // cards and the rows come from one reading.
        const staff_profile::Figures f =
            staff_profile::figuresOf(data_.sales, data_.receipts, data_.commissions, data_.trips);
        auto* grid = new QGridLayout;
        struct Card {
            const char* name;
            const char* title;
            const char* colour;
            const char* icon;
            QString value;
        };
        // Values are formatted here so that the loop can treat the cards alike: five are rupee
        // amounts, while Trips is a plain count of completed trips.
        const Card cards[] = {
            {"cardTotalSales", "Total Sales", kBlue, "🛒", q(staff_profile::wholeRupees(f.totalSales))},
            {"cardCashCollected", "Cash Collected", kGreen, "💵", q(staff_profile::wholeRupees(f.cashCollected))},
            {"cardCreditGiven", "Credit Given", kOrange, "💳", q(staff_profile::wholeRupees(f.creditGiven))},
            {"cardReceipts", "Receipts", kTeal, "🧾", q(staff_profile::wholeRupees(f.receipts))},
            {"cardCommissions", "Commissions", "#7B1FA2", "★", q(staff_profile::wholeRupees(f.commissions))},
            {"cardTrips", "Trips", "#303F9F", "⛟", QString::number(f.completedTrips)},
        };
        // The bound is the length of cards, written out, so a card added to the array needs it
        // raised as well. Cards fill two columns row by row: index 3, Receipts, lands in row 1,
        // column 1, and index 4 in row 2, column 0.
        for (int i = 0; i < 6; ++i) {
            const Card& k = cards[i];
            auto* c = customer_ui::card(QString::fromLatin1(k.name), top);
            // One line a card, so the six and the balance fit the upper part.
            auto* cc = new QHBoxLayout(c);
            cc->setContentsMargins(10, 4, 10, 4);
            // The icons lie outside Latin-1 and must be decoded as UTF-8; the titles are plain
            // ASCII, for which either conversion gives the same text.
            auto* title = label(QString::fromUtf8(k.icon) + QStringLiteral(" ") + QString::fromLatin1(k.title),
                                QStringLiteral("cardTitle"), c, customer_ui::kGrey);
            title->setMinimumWidth(20);
            // Ignored makes the layout disregard the title's preferred width, so on a narrow
            // window the title gives way, down to the 20 px minimum, before the amount does.
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            cc->addWidget(title, 1);
            cc->addWidget(label(k.value, QStringLiteral("cardValue"), c, k.colour, true, 15));
            grid->addWidget(c, i / 2, i % 2);
        }
        topCol->addLayout(grid);
        const double balance = f.runningBalance();
        const char* balanceColour = staff_profile::balanceIsOwed(balance) ? kRed : kGreen;
        auto* bar = new QFrame(top);
        bar->setObjectName(QStringLiteral("runningBalanceBar"));
        bar->setProperty("owed", staff_profile::balanceIsOwed(balance));
        // The selector names the bar because QLabel derives from QFrame: a bare QFrame rule would
        // also draw the background and border around both labels inside.
        bar->setStyleSheet(QStringLiteral("QFrame#runningBalanceBar { background: %1; border: 1px solid %2;"
                                          " border-radius: 8px; }")
                               .arg(tinted(QColor(balanceColour), 26), balanceColour));
        auto* barRow = new QHBoxLayout(bar);
        barRow->addWidget(label(QStringLiteral("Running Balance"), {}, bar, balanceColour, true));
        barRow->addStretch(1);
        barRow->addWidget(
            label(q(staff_profile::balanceText(balance)), QStringLiteral("runningBalance"), bar, balanceColour, true, 16));
        topCol->addWidget(bar);
    }
    topCol->addStretch(1);
    col->addWidget(top);

    // The lower three fifths: the tabs.
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("profileTabs"));
    tabs->setUsesScrollButtons(true);
    // The four row makers below capture nothing and work only from the row and parent they are
    // given, so PagedCards can call them at any later time without regard to the state of the
    // screen.
    if (sells) {
        tabs->addTab(listTab(data_.sales, QStringLiteral("salesTab"), QStringLiteral("No sales found"),
                             QStringLiteral("🧾"),
                             [](const SalesModel& s, QWidget* p) -> QWidget* {
                                 auto* c = rowCard(QStringLiteral("saleRow"), QStringLiteral("🧾"),
                                                   q(staff_profile::paymentStatusColour(s.paymentStatus)),
                                                   q(staff_profile::customerTitle(s.customerName,
                                                                                   s.customerNameNepali)),
                                                   q(staff_profile::saleLine(s)), p);
                                 auto* t = trailingColumn(c);
                                 t->addWidget(label(q(staff_profile::wholeRupees(s.totalAmount)),
                                                    QStringLiteral("rowAmount"), c, nullptr, true),
                                              0, Qt::AlignRight);
                                 const std::string colour = staff_profile::paymentStatusColour(s.paymentStatus);
                                 t->addWidget(label(q(staff_profile::paymentStatusText(s.paymentStatus)),
                                                    QStringLiteral("rowStatus"), c, colour.c_str()),
                                              0, Qt::AlignRight);
                                 return c;
                             },
                             tabs),
                     QStringLiteral("Sales"));
        tabs->addTab(listTab(data_.receipts, QStringLiteral("receiptsTab"), QStringLiteral("No receipts found"),
                             QStringLiteral("💵"),
                             [](const ReceiptModel& r, QWidget* p) -> QWidget* {
                                 auto* c = rowCard(QStringLiteral("receiptRow"),
                                                   q(staff_profile::receiptIcon(r.paymentMode)), kGreen,
                                                   q(staff_profile::customerTitle(r.customerName,
                                                                                   r.customerNameNepali)),
                                                   q(staff_profile::receiptLine(r)), p);
                                 trailingColumn(c)->addWidget(label(q(staff_profile::wholeRupees(r.amount)),
                                                              QStringLiteral("rowAmount"), c, nullptr, true));
                                 return c;
                             },
                             tabs),
                     QStringLiteral("Receipts"));
        tabs->addTab(listTab(data_.commissions, QStringLiteral("commissionsTab"),
                             QStringLiteral("No commissions found"), QStringLiteral("★"),
                             [](const CommissionModel& m, QWidget* p) -> QWidget* {
                                 auto* c = rowCard(QStringLiteral("commissionRow"), QStringLiteral("★"),
                                                   QStringLiteral("#FFA000"), q(m.invoiceNumber),
                                                   q(staff_profile::dateWithBs(m.saleDate)), p);
                                 trailingColumn(c)->addWidget(label(q(staff_profile::wholeRupees(m.totalCommission)),
                                                              QStringLiteral("rowAmount"), c, nullptr, true));
                                 return c;
                             },
                             tabs),
                     QStringLiteral("Commissions"));
        tabs->addTab(listTab(data_.trips, QStringLiteral("tripsTab"), QStringLiteral("No trips found"),
                             QStringLiteral("⛟"),
                             [](const TripModel& t, QWidget* p) -> QWidget* {
                                 const bool active = t.status == TripStatus::active;
                                 auto* c = rowCard(QStringLiteral("tripRow"),
                                                   active ? QStringLiteral("▶") : QStringLiteral("✔"),
                                                   active ? QString::fromLatin1(kGreen) : QStringLiteral("#303F9F"),
                                                   q(staff_profile::tripTitle(t)), q(staff_profile::tripLine(t)),
                                                   p);
                                 auto* tr = trailingColumn(c);
                                 tr->addWidget(label(q(staff_profile::wholeRupees(t.totalSales)),
                                                     QStringLiteral("rowAmount"), c, nullptr, true),
                                               0, Qt::AlignRight);
                                 // The second line appears only when shortageText returns a value.
                                 // Its colour follows the sign: a cashShortage of 50 shows red,
                                 // while zero or a negative amount shows green.
                                 if (const auto s = staff_profile::shortageText(t))
                                     tr->addWidget(label(q(*s), QStringLiteral("rowShortage"), c,
                                                         t.cashShortage > 0 ? kRed : kGreen),
                                                   0, Qt::AlignRight);
                                 return c;
                             },
                             tabs),
                     QStringLiteral("Trips"));
    } else {
        auto* info = customer_ui::card(QStringLiteral("infoTab"), tabs);
        auto* ic = new QVBoxLayout(info);
        ic->addWidget(label(QStringLiteral("Staff Details"), {}, info, nullptr, true, 15));
        // The object name goes to the value label and not to the caption, so a lookup such as
        // infoPhone yields the number itself.
        const auto infoRow = [&](const QString& name, const QString& mark, const QString& text, const QString& value) {
            auto* r = new QHBoxLayout;
            r->addWidget(label(mark + QStringLiteral("  ") + text, {}, info, customer_ui::kGrey));
            r->addStretch(1);
            r->addWidget(label(value, name, info, nullptr, true));
            ic->addLayout(r);
        };
        infoRow(QStringLiteral("infoRole"), QStringLiteral("👤"), QStringLiteral("Role"), roleUpper(u.role));
        infoRow(QStringLiteral("infoPhone"), QStringLiteral("☎"), QStringLiteral("Phone"), q(u.phone));
        infoRow(QStringLiteral("infoEmail"), QStringLiteral("✉"), QStringLiteral("Email"),
                u.email.empty() ? QStringLiteral("N/A") : q(u.email));
        infoRow(QStringLiteral("infoJoined"), QStringLiteral("📅"), QStringLiteral("Joined"),
                q(staff_profile::dateWithBs(u.createdAt)));
        infoRow(QStringLiteral("infoStatus"), QStringLiteral("✔"), QStringLiteral("Status"),
                u.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"));
        ic->addStretch(1);
        tabs->addTab(info, QStringLiteral("Info"));
    }
    // The salary tab is added for every role, after the tabs that depend on the role, and its
    // layout becomes the place where showSalary draws.
    auto* salary = new QWidget(tabs);
    salary->setObjectName(QStringLiteral("salaryTab"));
    salaryHost_ = new QVBoxLayout(salary);
    tabs->addTab(salary, QStringLiteral("Salary"));
    // Below: the tabs, with room for a few rows at the least.
    tabs->setMinimumHeight(360);
    col->addWidget(tabs, 1);
    // Draws whatever salary state is stored, so the tab is not blank after a rebuild; loadSalary
    // draws again when it starts and when it ends.
    showSalary();
}

// ---- A staff member's profile --------------------------------------------------

void StaffProfileScreen::openStaff(const StaffMemberModel& staff) {
    if (!ready_) return;
    selectedStaff_ = staff;
    selectedUser_.reset();
    // No profile read is started for a staff member, so the counter is raised by hand. Otherwise a
    // user's answer still on its way would pass the check and fill data_.
    ++profileGeneration_;
    salaryRecords_.clear();
    salaryError_.clear();
    // The mode has to be set before the load, because loadSalary builds the staff page only when
    // mode_ is StaffProfile; openStaff does not build it itself.
    setMode(StaffProfile);
    loadSalaryForStaffMember();
}

// Rebuilds the whole staff page from selectedStaff_. loadSalary calls it when a load starts, and
// the staff form calls it after saving the person who is open.
void StaffProfileScreen::buildStaffProfile() {
    QLayout* host = staffPage_->layout();
    emptyLayout(host);
    salaryHost_ = nullptr;
    if (!selectedStaff_) return;
    const StaffMemberModel& s = *selectedStaff_;
    // Made without a parent; scrollingArea at the end of the method hands it to the scroll area,
    // which then owns it and everything inside.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("staffProfile"));
    auto* col = new QVBoxLayout(content);
    const QString colour = q(staff_profile::staffRoleColour(s.role));

    auto* head = customer_ui::card(QStringLiteral("staffHeader"), content);
    auto* hc = new QVBoxLayout(head);
    hc->addWidget(roundAvatar(s.name, colour, 64, head), 0, Qt::AlignCenter);
    hc->addWidget(label(q(s.name), QStringLiteral("staffName"), head, nullptr, true, 18), 0, Qt::AlignCenter);
    hc->addWidget(badgeLabel(q(staff_profile::staffRoleLabel(s.role)), QStringLiteral("staffRole"), colour, head), 0,
                  Qt::AlignCenter);
    col->addWidget(head);

    auto* details = customer_ui::card(QStringLiteral("staffDetails"), content);
    auto* dc = new QVBoxLayout(details);
    const auto detail = [&](const QString& name, const QString& text, const QString& value) {
        auto* r = new QHBoxLayout;
        r->addWidget(label(text, {}, details, customer_ui::kGrey));
        r->addStretch(1);
        r->addWidget(label(value, name, details, nullptr, true));
        dc->addLayout(r);
    };
    detail(QStringLiteral("staffPhone"), QStringLiteral("Phone"), q(s.phone));
    detail(QStringLiteral("staffAddress"), QStringLiteral("Address"),
           s.address.empty() ? QStringLiteral("N/A") : q(s.address));
    detail(QStringLiteral("staffSalary"), QStringLiteral("Salary"), money(s.salary));
    detail(QStringLiteral("staffJoined"), QStringLiteral("Joining Date"), q(fmt::ddMMyyyy(s.joiningDate)));
    detail(QStringLiteral("staffStatus"), QStringLiteral("Status"),
           s.isActive ? QStringLiteral("✔ Active") : QStringLiteral("✕ Inactive"));
    col->addWidget(details);

    auto* edit = new QPushButton(QStringLiteral("✎  Edit Staff"), content);
    edit->setObjectName(QStringLiteral("editStaffButton"));
    connect(edit, &QPushButton::clicked, this, [this] {
        // The record is read at the click and not captured, so the form opens with the latest
        // saved values, and nothing opens if the person has been left.
        if (selectedStaff_) showStaffForm(*selectedStaff_);
    });
    col->addWidget(edit);

    auto* ledger = new QWidget(content);
    // The ledger gets a layout of its own so that showSalary can empty and refill it without
    // touching the header and details above.
    salaryHost_ = new QVBoxLayout(ledger);
    salaryHost_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ledger);
    col->addStretch(1);
    host->addWidget(scrollingArea(content, staffPage_));
    showSalary();
}

// ---- Salary -----------------------------------------------------------------------

void StaffProfileScreen::loadSalaryForAppUser() {
    // Hands loadSalary a job that works only from copies. Stored records are read first because
    // ledgerPersonOfUser needs them as well as the user to build the person; when it returns
    // nothing, no months are generated and the stored records are shown as they are.
    if (!selectedUser_) return;
    FirestoreService* fs = ctx_.firestore;
    const UserModel user = *selectedUser_;
    loadSalary([fs, user] {
        // Thrown on the worker so that a missing database takes the same path as a failed read and
        // ends up in salaryError_.
        if (!fs) throw std::runtime_error("no database");
        StaffMemberService service(*fs);
        std::vector<StaffSalaryModel> records = service.getSalaryRecordsOrThrow(user.id);
        // Every month fallen due since joining, when the amount is known.
        if (const auto person = staff_profile::ledgerPersonOfUser(user, records))
            records = service.generatePendingSalaries(*person);
        return records;
    });
}

// Unlike the app user's path, nothing is read first: the staff record is passed to
// generatePendingSalaries as it is, and the records returned become the ledger.
void StaffProfileScreen::loadSalaryForStaffMember() {
    if (!selectedStaff_) return;
    FirestoreService* fs = ctx_.firestore;
    const StaffMemberModel staff = *selectedStaff_;
    loadSalary([fs, staff] {
        if (!fs) throw std::runtime_error("no database");
        return StaffMemberService(*fs).generatePendingSalaries(staff);
    });
}

// Common path for both kinds of person. work runs off the screen's thread, so it must capture
// copies and not touch members, as both callers do. Starting a load makes any earlier one stale,
// and the busy state is drawn before the work begins.
void StaffProfileScreen::loadSalary(std::function<std::vector<StaffSalaryModel>()> work) {
    const int generation = ++salaryGeneration_;
    loadingSalary_ = true;
    salaryError_.clear();
    // For a staff member the whole page is built here, which is also how it first appears after
    // openStaff. For an app user the page already stands, and only the salary tab is redrawn.
    if (mode_ == StaffProfile) buildStaffProfile();
    else showSalary();
    runAsync(
        this, std::move(work),
        [this, generation](std::vector<StaffSalaryModel> records) {
            if (generation != salaryGeneration_) return;
            loadingSalary_ = false;
            salaryRecords_ = std::move(records);
            showSalary();
        },
        [this, generation](const QString& e) {
            if (generation != salaryGeneration_) return;
            loadingSalary_ = false;
            salaryError_ = QStringLiteral("Error loading salary: ") + e;
            showSalary();
        },
        AsyncOptions{.busy = false});
}

// Redraws the salary part from salaryRecords_, loadingSalary_ and salaryError_. For a staff member
// the heading with its totals is always present and ledgerTable shows the busy, error or empty
// state beneath it; for an app user those states are handled here and replace everything else.
void StaffProfileScreen::showSalary() {
    if (!salaryHost_) return;
    emptyLayout(salaryHost_);
    QWidget* parent = salaryHost_->parentWidget();
    // Taken from the records in memory even while a load is running, so after a payment the staff
    // badges keep the previous sums until the new records arrive. openStaff clears the records, so
    // another person's sums do not carry over.
    const staff_profile::SalaryTotals totals = staff_profile::salaryTotals(salaryRecords_);
    if (mode_ == StaffProfile) {
        auto* heading = new QWidget(parent);
        auto* h = new QHBoxLayout(heading);
        h->setContentsMargins(0, 8, 0, 0);
        h->addWidget(label(QStringLiteral("👛 Salary Ledger"), QStringLiteral("ledgerHeading"), heading, nullptr, true,
                           15));
        h->addStretch(1);
        h->addWidget(badgeLabel(QStringLiteral("Due: ") + money(totals.due), QStringLiteral("staffDue"),
                                QString::fromLatin1(kRed), heading));
        h->addWidget(badgeLabel(QStringLiteral("Paid: ") + money(totals.paid), QStringLiteral("staffPaid"),
                                QString::fromLatin1(kGreen), heading));
        salaryHost_->addWidget(heading);
        salaryHost_->addWidget(ledgerTable(parent));
        return;
    }
    if (loadingSalary_) {
        salaryHost_->addWidget(makeBusyPage(parent));
        return;
    }
    if (!salaryError_.isEmpty()) {
        auto* e = label(salaryError_, QStringLiteral("salaryError"), parent, kRed);
        e->setWordWrap(true);
        e->setAlignment(Qt::AlignCenter);
        salaryHost_->addWidget(e);
        auto* retry = new QPushButton(QStringLiteral("Retry"), parent);
        retry->setObjectName(QStringLiteral("salaryRetry"));
        // The staff case has already returned above, so this button only ever has to reload an app
        // user's salary.
        connect(retry, &QPushButton::clicked, this, [this] { loadSalaryForAppUser(); });
        salaryHost_->addWidget(retry, 0, Qt::AlignCenter);
        salaryHost_->addStretch(1);
        return;
    }
    auto* boxes = new QHBoxLayout;
    // The frame's object name is the given name with Box added, and the amount label has the name
    // itself: totalDue gives the frame totalDueBox. Matching the frame by that name keeps the
    // border off the labels inside, which are QFrames too.
    const auto box = [&](const QString& name, const QString& title, const char* colour, double amount) {
        auto* b = new QFrame(parent);
        b->setObjectName(name + QStringLiteral("Box"));
        b->setStyleSheet(QStringLiteral("QFrame#%1Box { background: %2; border: 1px solid %3; border-radius: 8px; }")
                             .arg(name, tinted(QColor(colour), 20), colour));
        auto* bc = new QVBoxLayout(b);
        bc->addWidget(label(title, {}, b, colour));
        bc->addWidget(label(money(amount), name, b, colour, true, 16));
        boxes->addWidget(b, 1);
    };
    box(QStringLiteral("totalDue"), QStringLiteral("Total Due"), kRed, totals.due);
    box(QStringLiteral("totalPaid"), QStringLiteral("Total Paid"), kGreen, totals.paid);
    salaryHost_->addLayout(boxes);
    if (salaryRecords_.empty()) {
        auto* c = customer_ui::card(QStringLiteral("noSalaryCard"), parent);
        auto* cc = new QVBoxLayout(c);
        cc->addWidget(label(QStringLiteral("No salary records yet"), QStringLiteral("noSalary"), c, customer_ui::kGrey),
                      0, Qt::AlignCenter);
        // With a salary on record and still no months, the empty ledger needs explaining, so
        // noMonthsReason is asked with the current time. Without a stored salary the reason is
        // left out and only the button is offered.
        if (selectedUser_ && selectedUser_->salary > 0) {
            const std::string why = staff_profile::noMonthsReason(
                staff_profile::personOfUser(*selectedUser_, selectedUser_->salary), clock::now());
            if (!why.empty()) {
                auto* reason = label(q(why), QStringLiteral("salaryReason"), c, customer_ui::kGrey);
                reason->setWordWrap(true);
                reason->setAlignment(Qt::AlignCenter);
                cc->addWidget(reason);
            }
        }
        auto* add = new QPushButton(QStringLiteral("+ Add Monthly Salary"), c);
        add->setObjectName(QStringLiteral("addMonthlySalary"));
        connect(add, &QPushButton::clicked, this, &StaffProfileScreen::showAddSalaryDialog);
        cc->addWidget(add, 0, Qt::AlignCenter);
        salaryHost_->addWidget(c);
        salaryHost_->addStretch(1);
        return;
    }
    // The table is made without a parent because the scroll area takes it over. By now loading,
    // error and empty have been ruled out, so ledgerTable goes straight to its grid.
    salaryHost_->addWidget(scrollingArea(ledgerTable(nullptr), parent), 1);
}

// Returns one widget for whichever state holds, tested in the order loading, error, empty, rows.
// While a reload runs the old rows are therefore hidden, even though they are still in memory.
QWidget* StaffProfileScreen::ledgerTable(QWidget* parent) {
    auto* table = new QWidget(parent);
    table->setObjectName(QStringLiteral("salaryLedger"));
    auto* col = new QVBoxLayout(table);
    col->setContentsMargins(0, 0, 0, 0);
    if (loadingSalary_) {
        col->addWidget(makeBusyPage(table));
        return table;
    }
    if (!salaryError_.isEmpty()) {
        auto* e = label(salaryError_, QStringLiteral("salaryError"), table, kRed);
        e->setWordWrap(true);
        col->addWidget(e);
        return table;
    }
    if (salaryRecords_.empty()) {
        col->addWidget(label(QStringLiteral("No salary records yet"), QStringLiteral("noSalary"), table,
                             customer_ui::kGrey),
                       0, Qt::AlignCenter);
        return table;
    }
    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 3);
    // Row 0 is the header, and r is raised at the top of the loop, so the first record lands in
    // row 1. Column 3, for the tick or the pay button, has neither heading nor stretch and stays
    // as narrow as its content.
    int r = 0;
    grid->addWidget(label(QStringLiteral("Month"), {}, table, customer_ui::kGrey, true), r, 0);
    grid->addWidget(label(QStringLiteral("Amount"), {}, table, customer_ui::kGrey, true), r, 1);
    grid->addWidget(label(QStringLiteral("Status"), {}, table, customer_ui::kGrey, true), r, 2);
    for (const StaffSalaryModel& rec : staff_profile::ledgerRows(salaryRecords_)) {
        ++r;
        // The month is part of the object names in its row, so one month's widgets can be told
        // from another's.
        const QString key = q(rec.monthYear);
        // The label is rich text, so the month text is escaped before it goes into the markup; a
        // stray angle bracket would otherwise be read as a tag.
        auto* month = label(QStringLiteral("<b>%1</b><br><span style='color:#757575'>Due: %2</span>")
                                .arg(q(staff_profile::formatMonthYear(rec.monthYear)).toHtmlEscaped(),
                                     q(fmt::ddMMyyyy(rec.dueDate))),
                            QStringLiteral("salaryMonth_") + key, table);
        month->setTextFormat(Qt::RichText);
        grid->addWidget(month, r, 0);
        grid->addWidget(label(money(rec.amount), QStringLiteral("salaryAmount_") + key, table), r, 1);
        const bool paid = rec.status == SalaryStatus::paid;
        auto* statusCol = new QVBoxLayout;
        statusCol->addWidget(badgeLabel(paid ? QStringLiteral("Paid") : QStringLiteral("Due"),
                                        QStringLiteral("salaryStatus_") + key,
                                        QString::fromLatin1(paid ? kGreen : kRed), table),
                             0, Qt::AlignLeft);
        // paidDate is optional, so it is tested before being dereferenced; a paid record without a
        // date shows the badge alone.
        if (paid && rec.paidDate)
            statusCol->addWidget(label(q(fmt::ddMMyyyy(*rec.paidDate)) + QStringLiteral(" • ") + q(rec.paidBy),
                                       QStringLiteral("salaryPaidBy_") + key, table, customer_ui::kGrey));
        grid->addLayout(statusCol, r, 2);
        if (paid) {
            grid->addWidget(label(QStringLiteral("✔"), QStringLiteral("salaryPaidMark_") + key, table, kGreen, true),
                            r, 3);
        } else {
            // Only a month that is not paid gets the button. Its handler copies the record,
            // because salaryRecords_ may have been replaced by the time of the click.
            auto* pay = new QToolButton(table);
            pay->setObjectName(QStringLiteral("paySalary_") + key);
            pay->setText(QStringLiteral("💳"));
            pay->setToolTip(QStringLiteral("Pay Salary"));
            pay->setAutoRaise(true);
            connect(pay, &QToolButton::clicked, this, [this, rec] { showPayDialog(rec); });
            grid->addWidget(pay, r, 3);
        }
    }
    col->addLayout(grid);
    col->addStretch(1);
    return table;
}

// Asks who paid and how, then sends the payment for one record. The dialog stays open until the
// payment succeeds, so a refusal can be shown in it and tried again. After either outcome the
// ledger is read again.
void StaffProfileScreen::showPayDialog(const StaffSalaryModel& record) {
    auto* dialog = new AppDialog(this, QStringLiteral("paySalaryDialog"), QStringLiteral("💳 Pay Salary"));
    QVBoxLayout* col = dialog->contentLayout();
    // The staff name is free text placed inside markup, so it is escaped first.
    auto* summary = label(QStringLiteral("<b>%1</b><br>Month: %2<br>Amount: <span style='color:%3'>%4</span>")
                              .arg(q(record.staffName).toHtmlEscaped(),
                                   q(staff_profile::formatMonthYear(record.monthYear)).toHtmlEscaped(), kGreen,
                                   money(record.amount)),
                          QStringLiteral("paySummary"), dialog);
    summary->setTextFormat(Qt::RichText);
    summary->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 8px; padding: 8px;"));
    col->addWidget(summary);
    col->addWidget(label(QStringLiteral("Paid By *"), {}, dialog));
    auto* paidBy = customer_ui::textField(QStringLiteral("payPaidBy"), {}, dialog);
    paidBy->setPlaceholderText(QStringLiteral("Admin / Accountant name"));
    col->addWidget(paidBy);
    col->addWidget(label(QStringLiteral("Payment Method"), {}, dialog));
    auto* method = new QComboBox(dialog);
    method->setObjectName(QStringLiteral("payMethod"));
    method->addItems({QStringLiteral("Cash"), QStringLiteral("Bank"), QStringLiteral("UPI"), QStringLiteral("Cheque")});
    col->addWidget(method);
    col->addWidget(label(QStringLiteral("Notes (optional)"), {}, dialog));
    auto* notes = new QPlainTextEdit(dialog);
    notes->setObjectName(QStringLiteral("payNotes"));
    notes->setFixedHeight(56);
    col->addWidget(notes);
    auto* error = customer_ui::fieldErrorLabel(QStringLiteral("payError"), dialog);
    error->setWordWrap(true);
    col->addWidget(error);
    connect(dialog->addButton(QStringLiteral("payCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* confirm = dialog->addButton(QStringLiteral("payConfirm"), QStringLiteral("✔ Confirm Payment"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kGreen));
    // The payment may end after the dialog has been closed and deleted. The guard becomes null
    // then, and the raw widget pointers captured with it may be used only after it has been
    // tested, because they are children of the dialog.
    QPointer<AppDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, this, [this, guard, record, paidBy, method, notes, error, confirm] {
        // payerError sees the text as typed, while the trimmed form is what gets sent further
        // down.
        const std::string payer = customer_ui::s(paidBy->text());
        const std::string problem = staff_profile::payerError(payer);
        if (!problem.empty()) {
            error->setText(q(problem));
            error->show();
            return;
        }
        error->hide();
        // Stays disabled while the payment runs, so a second click cannot send it twice; only the
        // failure callback enables it again.
        confirm->setEnabled(false);
        FirestoreService* fs = ctx_.firestore;
        // Widgets may be read only on the GUI thread, so their contents are copied into plain
        // strings before the worker starts.
        const std::string who = customer_ui::s(paidBy->text().trimmed());
        const std::string how = customer_ui::s(method->currentText());
        const std::string note = customer_ui::s(notes->toPlainText().trimmed());
        const std::string id = record.id;
        const QString monthText = q(staff_profile::formatMonthYear(record.monthYear));
        runAsync(
            this,
            [fs, who, how, note, id] {
                if (!fs) throw std::runtime_error("no database");
                // All four arguments are strings, so a swapped pair would still compile: the order
                // is note, payer, method, record id.
                StaffMemberService(*fs).paySalary(note, who, how, id);
            },
            [this, guard, monthText] {
                if (guard) guard->accept();
                // At most one of selectedStaff_ and selectedUser_ is set, so this picks the
                // matching ledger. If the profile was left in the meantime both are empty, and
                // loadSalaryForAppUser returns at once.
                if (selectedStaff_) loadSalaryForStaffMember();
                else loadSalaryForAppUser();
                showSuccess(this, QStringLiteral("Salary paid for ") + monthText);
            },
            [this, guard, error, confirm](const QString& e) {
                // Refused (paid meanwhile by someone else) or failed: say so
                // and show the ledger as it is stored now.
                if (guard) {
                    error->setText(QStringLiteral("Error paying salary: ") + e);
                    error->show();
                    confirm->setEnabled(true);
                }
                if (selectedStaff_) loadSalaryForStaffMember();
                else loadSalaryForAppUser();
            });
    });
    dialog->openWith({});
}

// Generates the months for an app user and shows the result. It is used with a stored salary,
// where done is empty, and from the dialog, where done closes it. person carries the monthly
// amount, whether stored or just typed.
void StaffProfileScreen::generateUserSalary(const StaffMemberModel& person, std::function<void()> done,
                                            std::function<void(const QString&)> failed) {
    FirestoreService* fs = ctx_.firestore;
    // Shares the counter with loadSalary, so an older load that ends later cannot overwrite the
    // records generated here.
    const int generation = ++salaryGeneration_;
    runAsync(
        this,
        [fs, person] {
            if (!fs) throw std::runtime_error("no database");
            return StaffMemberService(*fs).generatePendingSalaries(person);
        },
        [this, generation, person, done](std::vector<StaffSalaryModel> records) {
            // Called before the generation check: the work has succeeded, so the dialog should
            // close even if a newer load now owns the ledger. The test is needed because calling
            // an empty std::function throws.
            if (done) done();
            if (generation != salaryGeneration_) return;
            salaryRecords_ = std::move(records);
            // Raising the counter may have made a running load stale, and its callback would then
            // never clear the flag, so it is cleared here.
            loadingSalary_ = false;
            salaryError_.clear();
            showSalary();
            // An empty result is a success without any month to show, so it gets a warning with
            // the reason, worked out from the same person that was sent.
            if (salaryRecords_.empty())
                showWarning(this, q(staff_profile::noMonthsReason(person, clock::now())));
            else
                showSuccess(this, QStringLiteral("Generated ") + QString::number(salaryRecords_.size()) +
                                      QStringLiteral(" salary entries"));
        },
        [failed](const QString& e) {
            if (failed) failed(e);
        });
}

void StaffProfileScreen::showAddSalaryDialog() {
    if (!selectedUser_) return;
    // A salary stored with the user is not asked for again.
    if (selectedUser_->salary > 0) {
        // There is no dialog in this branch, so done is left empty and a failure appears as a
        // message on the screen.
        generateUserSalary(staff_profile::personOfUser(*selectedUser_, selectedUser_->salary), {},
                           [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
        return;
    }
    auto* dialog = new AppDialog(this, QStringLiteral("addSalaryDialog"), QStringLiteral("Set Monthly Salary"));
    auto* field = customer_ui::textField(QStringLiteral("monthlySalaryField"), {}, dialog);
    field->setPlaceholderText(QStringLiteral("₨  Monthly Salary Amount"));
    dialog->contentLayout()->addWidget(label(QStringLiteral("Monthly Salary Amount"), {}, dialog));
    dialog->contentLayout()->addWidget(field);
    auto* error = customer_ui::fieldErrorLabel(QStringLiteral("addSalaryError"), dialog);
    error->setWordWrap(true);
    dialog->contentLayout()->addWidget(error);
    connect(dialog->addButton(QStringLiteral("addSalaryCancel"), QStringLiteral("Cancel"), true),
            &QPushButton::clicked, dialog, &QDialog::reject);
    auto* generate = dialog->addButton(QStringLiteral("addSalaryGenerate"), QStringLiteral("Generate"));
    QPointer<AppDialog> guard(dialog);
    connect(generate, &QPushButton::clicked, this, [this, guard, field, error, generate] {
        // An empty optional means the text is not an acceptable amount; the dialog then stays open
        // with the message and nothing is sent.
        const std::optional<double> amount = staff_profile::monthlySalaryAmount(customer_ui::s(field->text()));
        if (!amount) {
            error->setText(QStringLiteral("Enter a valid amount"));
            error->show();
            return;
        }
        // The amount is combined with the person selected at the time of the click, so the
        // selection is tested again and not assumed from when the dialog opened.
        if (!selectedUser_) return;
        error->hide();
        generate->setEnabled(false);
        generateUserSalary(
            staff_profile::personOfUser(*selectedUser_, *amount),
            [guard] {
                // Closing the dialog is tied to success. On failure the callback below keeps the
                // typed amount in place and enables the button for another try.
                if (guard) guard->accept();
            },
            [guard, error, generate](const QString& e) {
                if (!guard) return;
                error->setText(QStringLiteral("Error: ") + e);
                error->show();
                generate->setEnabled(true);
            });
    });
    dialog->openWith({});
}

// ---- The staff form ---------------------------------------------------------------

void StaffProfileScreen::showStaffForm(const std::optional<StaffMemberModel>& staff) {
    // One form for both uses: an empty staff means a new member, a filled one pre-fills the fields
    // and saves as an update. Checking is left to checkStaffForm, and the database is touched only
    // once that returns a record.
    auto* dialog = new AppDialog(this, QStringLiteral("staffFormDialog"),
                                 staff ? QStringLiteral("Edit Staff") : QStringLiteral("Add Staff"));
    QVBoxLayout* col = dialog->contentLayout();
    dialog->setMinimumWidth(360);
    // Adds a caption and a text field below it and returns the field. It captures by reference, so
    // it may be used only while this function runs; the click handlers capture the returned
    // pointers instead.
    const auto field = [&](const QString& name, const QString& title, const QString& text) {
        col->addWidget(label(title, {}, dialog));
        auto* f = customer_ui::textField(name, text, dialog);
        col->addWidget(f);
        return f;
    };
    auto* name = field(QStringLiteral("staffNameField"), QStringLiteral("Name *"), staff ? q(staff->name) : QString());
    auto* phone =
        field(QStringLiteral("staffPhoneField"), QStringLiteral("Phone *"), staff ? q(staff->phone) : QString());
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(label(QStringLiteral("Role"), {}, dialog));
    auto* role = new QComboBox(dialog);
    role->setObjectName(QStringLiteral("staffRoleField"));
    for (StaffRole r : staff_profile::staffRoles())
        role->addItem(q(staff_profile::staffRoleLabel(r)), static_cast<int>(r));
    // The role is found through the integer stored with each item and not by position, so the
    // order of staffRoles can change freely. A new member starts as driver.
    role->setCurrentIndex(role->findData(static_cast<int>(staff ? staff->role : StaffRole::driver)));
    col->addWidget(role);
    auto* salary = field(QStringLiteral("staffSalaryField"), QStringLiteral("Monthly Salary"),
                         staff ? q(staff_profile::salaryText(staff->salary)) : QStringLiteral("0"));
    // This only suggests a keyboard layout to an on-screen keyboard; any text can still be
    // entered, so the amount is checked on saving.
    salary->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(label(QStringLiteral("Address"), {}, dialog));
    auto* address = new QPlainTextEdit(staff ? q(staff->address) : QString(), dialog);
    address->setObjectName(QStringLiteral("staffAddressField"));
    address->setFixedHeight(56);
    col->addWidget(address);
    // The box is made only when editing, so the pointer stays null for a new member; the save
    // handler tests it and treats null as active.
    QCheckBox* active = nullptr;
    if (staff) {
        active = new QCheckBox(QStringLiteral("Active"), dialog);
        active->setObjectName(QStringLiteral("staffActiveField"));
        active->setChecked(staff->isActive);
        col->addWidget(active);
    }
    auto* error = customer_ui::fieldErrorLabel(QStringLiteral("staffFormError"), dialog);
    error->setWordWrap(true);
    col->addWidget(error);
    connect(dialog->addButton(QStringLiteral("staffFormCancel"), QStringLiteral("Cancel"), true),
            &QPushButton::clicked, dialog, &QDialog::reject);
    auto* save = dialog->addButton(QStringLiteral("staffFormSave"), staff ? QStringLiteral("Update")
                                                                          : QStringLiteral("Add"));
    // One id per open form, so a retry after a lost answer writes the same member.
    const std::string newId = newUuid();
    QPointer<AppDialog> guard(dialog);
    // staff is captured by value: the parameter is a reference that may point to a temporary, such
    // as the one made from nullopt by the Add button, and it is gone long before Save is clicked.
    connect(save, &QPushButton::clicked, this,
            [this, guard, staff, newId, name, phone, role, salary, address, active, error, save] {
                staff_profile::StaffFormInput in;
                in.name = customer_ui::s(name->text());
                in.phone = customer_ui::s(phone->text());
                in.role = static_cast<StaffRole>(role->currentData().toInt());
                in.salary = customer_ui::s(salary->text());
                in.address = customer_ui::s(address->toPlainText());
                in.isActive = active ? active->isChecked() : true;
                // Gives back either a complete record or the text of the first thing to correct.
                // The original record and newId go in with the input, so the same call serves
                // adding and editing.
                const staff_profile::StaffFormCheck check =
                    staff_profile::checkStaffForm(in, staff, newId, clock::now());
                if (!check.record) {
                    error->setText(q(check.error));
                    error->show();
                    return;
                }
                error->hide();
                save->setEnabled(false);
                FirestoreService* fs = ctx_.firestore;
                const StaffMemberModel record = *check.record;
                // Worked out before the worker starts; it chooses between updateStaff and addStaff
                // there, so the worker needs only the record and this flag.
                const bool editing = staff.has_value();
                runAsync(
                    this,
                    [fs, record, editing] {
                        StaffMemberService service(staff_ui::businessDatabase(fs));
                        if (editing) service.updateStaff(record);
                        else service.addStaff(record);
                    },
                    [this, guard, record] {
                        if (guard) guard->accept();
                        // The open profile is changed only if it shows the member just saved.
                        // Title and page then take the new record directly, and the salary is
                        // drawn from the records in memory without another read.
                        if (selectedStaff_ && selectedStaff_->id == record.id) {
                            selectedStaff_ = record;
                            appBar()->setTitle(q(record.name));
                            buildStaffProfile();
                        }
                        // The list is read again even while a profile is in front, so the cards
                        // there hold the saved values on return.
                        loadStaffList();
                    },
                    [this, guard, error, save](const QString& e) {
                        // Shown on the screen first, so the failure is reported even when the
                        // dialog has been closed; only after the guard test are the dialog's own
                        // widgets touched.
                        showError(this, QStringLiteral("Error saving staff: ") + e);
                        if (!guard) return;
                        error->setText(QStringLiteral("Error saving staff: ") + e);
                        error->show();
                        save->setEnabled(true);
                    });
            });
    dialog->openWith({});
}

}  // namespace tallyvo

#include "moc_staff_profile_screen.cpp"

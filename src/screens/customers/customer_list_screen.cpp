/*
 * Shows the customers with their balances, a summary and a search box, and leads on to the
 * profile, the form, the import and payment reminders. The view loads customers, balances and
 * creator names in one background step; showLoaded() stores them, the search narrows loaded_ to
 * shown_, and render() draws the summary and cards from shown_. Cards hold copies of their
 * customer, so their actions do not depend on the lists staying unchanged. The screen around the
 * view owns the floating button and app bar actions, and refreshes by replacing the whole view,
 * which loads afresh when constructed.
 */
#include "screens/customers/customer_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QPointer>

#include <cmath>
#include <set>
#include <stdexcept>

#include "components/message_fallback.h"
#include "components/async_call.h"
#include "components/snack_bar.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/paged_cards.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "screens/customers/bulk_customer_import_screen.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// Cards are added a page at a time as the list scrolls, so a long list
// opens at once.
constexpr std::size_t kTilePage = 60;

// Makes a small pill-shaped button whose background is a faint tint of its text colour. The colour
// is split into parts because the tint needs an alpha value: "#F57C00" becomes rgba(245,124,0,30),
// with 30 out of 255 as opacity.
QPushButton* chip(const QString& name, const QString& text, const char* colour, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1,%2,%3,30); color: %4; border: none; "
                                    "border-radius: 10px; padding: 3px 10px; font-size: 11px; font-weight: bold; }")
                         .arg(QColor(colour).red())
                         .arg(QColor(colour).green())
                         .arg(QColor(colour).blue())
                         .arg(colour));
    return b;
}

// Builds a caption with a number below it and returns the box; the number's label goes out through
// `value`, so updateSummary() can change it later. The parameter `label` hides the helper of that
// name, which is why the calls spell out customer_ui.
QWidget* summaryItem(const QString& label, const QString& name, const char* colour, QLabel** value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(customer_ui::label(label, {}, box, kGrey, false, 12), 0, Qt::AlignHCenter);
    *value = customer_ui::label(QStringLiteral("0"), name, box, colour, true, 18);
    col->addWidget(*value, 0, Qt::AlignHCenter);
    return box;
}

}  // namespace

// Carries the result of one load from the background work to showLoaded(), so the view's own
// members are changed in the callback and not by the work. newNames holds just the creators the
// view had no name for.
struct CustomerListView::Load {
    std::vector<CustomerModel> customers;
    std::map<std::string, double> balances;
    std::map<std::string, std::string> newNames;
};

// The order in which pages are added to area_ fixes their indexes: 0 is the spinner, 1 the empty
// page, 2 the list. render() and loadCustomers() use these numbers directly, so a page inserted in
// between would shift them.
CustomerListView::CustomerListView(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("customerListView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* summary = card(QStringLiteral("customerSummary"), this);
    auto* row = new QHBoxLayout(summary);
    row->addWidget(summaryItem(QStringLiteral("Total"), QStringLiteral("summaryTotal"), kBlue, &total_, summary), 1);
    row->addWidget(
        summaryItem(QStringLiteral("With Dues"), QStringLiteral("summaryWithDues"), kOrange, &withDues_, summary), 1);
    row->addWidget(
        summaryItem(QStringLiteral("Total Due"), QStringLiteral("summaryTotalDue"), kRed, &totalDue_, summary), 1);
    col->addWidget(summary);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("customerSearch"));
    search_->setPlaceholderText(QStringLiteral("Search customers..."));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &CustomerListView::filterCustomers);
    col->addWidget(search_);

    area_ = new QStackedWidget(this);
    auto* busy = new QWidget(area_);
    auto* busyCol = new QVBoxLayout(busy);
    auto* spinner = new Spinner(theme::primary(), 36, busy);
    spinner->setObjectName(QStringLiteral("listSpinner"));
    busyCol->addWidget(spinner, 0, Qt::AlignCenter);
    area_->addWidget(busy);

    auto* empty = new QWidget(area_);
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch();
    emptyCol->addWidget(label(QStringLiteral("☺"), {}, empty, kGrey, false, 48), 0, Qt::AlignHCenter);
    emptyText_ = label({}, QStringLiteral("emptyText"), empty, kGrey, false, 16);
    emptyCol->addWidget(emptyText_, 0, Qt::AlignHCenter);
    auto* add = new QPushButton(QStringLiteral("Add Customer"), empty);
    add->setObjectName(QStringLiteral("emptyAddButton"));
    connect(add, &QPushButton::clicked, this, &CustomerListView::navigateToCreateCustomer);
    // Kept in a member so render() can hide the button while a search is the reason for the empty
    // page.
    emptyAdd_ = add;
    emptyCol->addWidget(add, 0, Qt::AlignHCenter);
    emptyCol->addStretch();
    area_->addWidget(empty);

    // The empty page above speaks for an empty list.
    list_ = new PagedCards({}, area_, {.pageSize = kTilePage, .fill = PagedCards::Fill::none});
    list_->scrollArea()->setObjectName(QStringLiteral("customerScroll"));
    list_->host()->layout()->setSpacing(8);
    area_->addWidget(list_);
    col->addWidget(area_, 1);

    // Puts the summary in its empty state until data arrives. Loading starts last, once the
    // widgets it switches and fills exist.
    updateSummary();
    loadCustomers();
}

// A customer without an entry counts as owing nothing, so callers need no check for a missing
// balance.
double CustomerListView::balanceOf(const std::string& customerId) const {
    const auto it = balances_.find(customerId);
    return it == balances_.end() ? 0.0 : it->second;
}

// Fetches everything the list needs in one go; a call during a running load is ignored. The work
// gets copies of the user and the known creator ids instead of `this`, so it does not read members
// the view may change meanwhile.
void CustomerListView::loadCustomers() {
    if (loading_) return;
    loading_ = true;
    area_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    LocalStorageService* local = ctx_.localStorage;
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    // Ids whose names an earlier load has already found; the work skips these and returns only new
    // ones.
    std::set<std::string> known;
    for (const auto& [id, name] : creatorNames_) known.insert(id);
    runAsync(
        this,
        [fs, local, user, known]() {
            if (!fs) throw std::runtime_error("no database");
            // A salesman's id limits the cloud query to his customers; for other users the id
            // stays empty and the query is not limited.
            const bool salesman = user && user->role == UserRole::salesman;
            const std::optional<std::string> salesmanId = salesman ? std::optional(user->id) : std::nullopt;
            Load out;
            // The cloud is asked first and its answer refreshes the device copy. If either step
            // throws, the list is read from the device instead.
            try {
                out.customers = fs->getCustomers(salesmanId);
                if (local) local->saveCustomers(out.customers);
            } catch (const std::exception& e) {
                // Without local storage there is nothing to fall back on, so the exception goes on
                // to the error callback.
                if (!local) throw;
                logLine(std::string("Error fetching customers, using the device's: ") + e.what());
                out.customers = local->getAllCustomers();
            }
            // The fallback reads the device's customers without a salesman filter, so the
            // narrowing has to be repeated here, after both sources have joined. It also comes
            // before the balances, which are then requested for the remaining customers only.
            if (salesman) out.customers = customer_rules::narrowToCreator(out.customers, user->id);
            out.balances = fs->getCustomerBalances(out.customers);
            for (const auto& c : out.customers) {
                const std::string& id = c.createdBySalesmanId;
                // Looks up a creator once per load however many customers share him: three
                // customers of one unknown creator and two of another make two lookups. Customers
                // without a creator are skipped.
                if (id.empty() || known.count(id) || out.newNames.count(id)) continue;
                std::string name = "Unknown";
                // A name is only decoration on the card, so a failed lookup must not fail the
                // load; the creator then stays "Unknown", as does one with no user record.
                try {
                    if (auto u = fs->getUserById(id)) name = u->name;
                } catch (const std::exception&) {
                }
                out.newNames[id] = name;
            }
            return out;
        },
        [this](Load load) { showLoaded(std::move(load)); },
        [this](const QString& e) {
            // The flag must be cleared before render(), which would otherwise go back to the
            // spinner. loaded_ and balances_ are untouched, so a failed reload still shows the
            // earlier list. loaded() is emitted after failures too, so it marks the end of a load
            // and not its success.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading customers: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void CustomerListView::showLoaded(Load load) {
    loading_ = false;
    loaded_ = std::move(load.customers);
    balances_ = std::move(load.balances);
    // Names are merged into the map because the load brings only new ones; replacing the map would
    // lose the earlier names.
    for (auto& [id, name] : load.newNames) creatorNames_[id] = name;
    // Applies the search text as it is now, since the user may have typed while the load was
    // running.
    shown_ = customer_rules::search(loaded_, s(search_->text()));
    render();
    emit loaded();
}

// Searches loaded_ and not shown_, so deleting a letter brings customers back. During a load the
// spinner stays up and only shown_ is updated; the end of the load renders.
void CustomerListView::filterCustomers(const QString& query) {
    shown_ = customer_rules::search(loaded_, s(query));
    if (!loading_) render();
}

// Counts shown_, not loaded_, so the figures follow the search.
void CustomerListView::updateSummary() {
    const customer_rules::Summary sum = customer_rules::summary(shown_, balances_);
    total_->setText(QString::number(sum.total));
    withDues_->setText(QString::number(sum.withDues));
    totalDue_->setText(q(sum.totalDueText()));
}

// Draws the current state from loading_, shown_ and the search text, choosing one of the three
// pages. Callers update shown_ first.
void CustomerListView::render() {
    updateSummary();
    if (loading_) {
        area_->setCurrentIndex(0);
        return;
    }
    // Old cards go at once: their customers may be gone.
    std::vector<PagedCards::Maker> tiles;
    // Each maker keeps an index and builds its card when the list asks for it: 150 matches are
    // made as pages of 60, 60 and 30. Since the index is looked up in shown_ at that moment, a
    // changed shown_ needs a new show() before further cards are made.
    tiles.reserve(shown_.size());
    for (std::size_t i = 0; i < shown_.size(); ++i)
        tiles.push_back([this, i](QWidget*) { return tile(shown_[i]); });
    list_->show(std::move(tiles));
    if (shown_.empty()) {
        // An empty list has two meanings: with search text nothing matched, without it there are
        // no customers yet. Only the second offers the add button.
        const bool searching = !search_->text().isEmpty();
        emptyText_->setText(searching ? QStringLiteral("No customers found") : QStringLiteral("No customers yet"));
        emptyAdd_->setVisible(!searching);
        area_->setCurrentIndex(1);
        return;
    }
    area_->setCurrentIndex(2);
}

// Builds one card for the list. The tap handler and the chips below capture the customer by value,
// because the reference points into shown_, which the next search or load replaces.
QWidget* CustomerListView::tile(const CustomerModel& c) {
    const double balance = balanceOf(c.id);
    const bool due = customer_rules::isDue(balance);
    auto* t = new TapFrame([this, c] { navigateToCustomerProfile(c); }, list_->host());
    t->setObjectName(QStringLiteral("customerTile"));
    t->setProperty("customerId", q(c.id));
    t->setStyleSheet(
        QStringLiteral("QFrame#customerTile { background: white; border-radius: 8px; border: 1px solid #E0E0E0; }"));
    auto* col = new QVBoxLayout(t);
    col->setContentsMargins(12, 10, 12, 8);
    auto* top = new QHBoxLayout;
    top->addWidget(avatar(q(customer_rules::avatarLetter(c.name)), due ? kRed : kBlue, 40, t));
    auto* mid = new QVBoxLayout;
    auto* names = new QHBoxLayout;
    names->addWidget(label(q(c.name), QStringLiteral("tileName"), t, nullptr, true, 15));
    if (!c.nameNepali.empty()) names->addWidget(label(q(c.nameNepali), QStringLiteral("tileNepali"), t, kGrey));
    // The badge depends on both the customer's limit and the balance of this load, so it is worked
    // out anew whenever the card is made.
    if (customer_rules::isOverLimit(c, balance)) {
        auto* badge = label(QStringLiteral("OVER LIMIT"), QStringLiteral("overLimitBadge"), t);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 1px 5px; "
                                            "font-size: 10px; font-weight: bold;")
                                 .arg(kRed));
        names->addWidget(badge);
    }
    names->addStretch();
    mid->addLayout(names);
    QString line = q(c.phone);
    if (!c.address.empty()) line += QStringLiteral(" • ") + q(c.address);
    auto* contact = label({}, QStringLiteral("tileContact"), t, kGrey, false, 12);
    // A long phone and address line is cut to 420 pixels with an ellipsis so it cannot widen the
    // card; the tooltip keeps the full text.
    contact->setText(contact->fontMetrics().elidedText(line, Qt::ElideRight, 420));
    contact->setToolTip(line);
    mid->addWidget(contact);
    top->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    if (due) {
        right->addWidget(label(q(fmt::moneyWhole(balance)), QStringLiteral("tileDue"), t, kRed, true, 15), 0,
                         Qt::AlignRight);
        right->addWidget(label(QStringLiteral("Due"), {}, t, kGrey, false, 11), 0, Qt::AlignRight);
    } else {
        right->addWidget(label(QStringLiteral("No dues"), QStringLiteral("tileDue"), t, kGreen, true), 0,
                         Qt::AlignRight);
    }
    top->addLayout(right);
    col->addLayout(top);

    auto* foot = new QHBoxLayout;
    const auto creator = creatorNames_.find(c.createdBySalesmanId);
    // A customer without a creator, or whose creator has no name in the map, simply gets no
    // creator line here; the quick view writes "Unknown" instead.
    if (creator != creatorNames_.end() && !creator->second.empty())
        foot->addWidget(label(QStringLiteral("☺ ") + q(creator->second), QStringLiteral("tileCreator"), t, kGrey,
                              false, 11));
    if (c.creditLimit > 0)
        foot->addWidget(label(QStringLiteral("Limit: ") + q(fmt::moneyWhole(c.creditLimit)),
                              QStringLiteral("tileLimit"), t, kGrey, false, 11));
    foot->addStretch();
    auto* quick = chip(QStringLiteral("quickViewChip"), QStringLiteral("Quick View"), kBlue, t);
    connect(quick, &QPushButton::clicked, this, [this, c] { showQuickView(c); });
    foot->addWidget(quick);
    if (due) {
        auto* remind = chip(QStringLiteral("remindChip"), QStringLiteral("Remind"), kOrange, t);
        // The reminder uses the balance shown on the card, captured with the customer, so the
        // amount sent matches what the user saw.
        connect(remind, &QPushButton::clicked, this, [this, c, balance] { sendReminder(c, balance); });
        foot->addWidget(remind);
    }
    col->addLayout(foot);
    return t;
}

// Shows the customer's details in a dialog, from data already loaded and without another request.
// Optional details such as e-mail, address and position get a row only when present.
void CustomerListView::showQuickView(const CustomerModel& c) {
    const double balance = balanceOf(c.id);
    const bool due = customer_rules::isDue(balance);
    auto* dialog = new AppDialog(this, QStringLiteral("quickViewDialog"), q(c.name));
    // The height is 55 percent of the window but at least 360: a window 800 high gives 440, while
    // one 600 high would give 330 and is raised to 360.
    dialog->resize(460, std::max(360, window()->height() * 55 / 100));
    auto* content = dialog->contentLayout();
    auto* head = new QHBoxLayout;
    head->addWidget(avatar(q(customer_rules::avatarLetter(c.name)), due ? kRed : kGreen, 48, dialog));
    auto* names = new QVBoxLayout;
    names->addWidget(label(q(c.name), QStringLiteral("quickName"), dialog, nullptr, true, 18));
    if (!c.nameNepali.empty()) names->addWidget(label(q(c.nameNepali), {}, dialog, kGrey));
    const auto creator = creatorNames_.find(c.createdBySalesmanId);
    names->addWidget(label(QStringLiteral("Added by ") +
                               q(creator == creatorNames_.end() ? std::string("Unknown") : creator->second),
                           QStringLiteral("quickAddedBy"), dialog, kGrey, false, 12));
    head->addLayout(names, 1);
    auto* status = label(c.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                         QStringLiteral("quickStatus"), dialog);
    status->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                              .arg(c.isActive ? kGreen : kRed));
    head->addWidget(status, 0, Qt::AlignTop);
    content->addLayout(head);

    auto* banner = new QFrame(dialog);
    banner->setObjectName(QStringLiteral("quickBalance"));
    banner->setStyleSheet(QStringLiteral("QFrame#quickBalance { background: rgba(%1,30); border-radius: 8px; }")
                              .arg(due ? QStringLiteral("211,47,47") : QStringLiteral("56,142,60")));
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->addWidget(label(due ? QStringLiteral("Outstanding Balance") : QStringLiteral("No Dues"),
                               QStringLiteral("quickBalanceLabel"), banner, due ? kRed : kGreen, true));
    bannerRow->addStretch();
    // The amount is shown without its sign, so -250 is formatted as 250; the text and colour
    // beside it follow isDue() on the signed balance.
    bannerRow->addWidget(label(q(fmt::money(std::abs(balance))), QStringLiteral("quickBalanceAmount"),
                               banner, due ? kRed : kGreen, true, 18));
    content->addWidget(banner);

    // Adds an icon, a name and a value as one line. The name also becomes part of the value
    // label's object name, as in "quickRow_Phone", so names must differ within the dialog.
    auto row = [&](const QString& icon, const QString& name, const QString& value) {
        auto* r = new QHBoxLayout;
        r->addWidget(label(icon + QStringLiteral("  ") + name, {}, dialog, kGrey));
        r->addStretch();
        r->addWidget(label(value, QStringLiteral("quickRow_") + name, dialog, nullptr, true));
        content->addLayout(r);
    };
    row(QStringLiteral("☎"), QStringLiteral("Phone"), q(c.phone));
    if (!c.email.empty()) row(QStringLiteral("✉"), QStringLiteral("Email"), q(c.email));
    if (!c.address.empty()) row(QStringLiteral("⌂"), QStringLiteral("Address"), q(c.address));
    // One money form in the view, as the balance above it; no limit is none.
    row(QStringLiteral("¤"), QStringLiteral("Credit Limit"),
        c.creditLimit > 0 ? q(fmt::money(c.creditLimit)) : QStringLiteral("No limit"));
    row(QStringLiteral("¤"), QStringLiteral("Opening Balance"), q(fmt::money(c.openingBalance)));
    row(QStringLiteral("◷"), QStringLiteral("Created"), q(fmt::ddMMMyyyy(c.createdAt) + " (" +
                                                               NepaliDateHelper::formatBSOnly(c.createdAt) + ")"));
    if (c.hasLocation()) row(QStringLiteral("⌖"), QStringLiteral("GPS"), QStringLiteral("Location tagged"));
    content->addStretch();

    // The button handlers are bound to the dialog and not to the view, so they do not end with the
    // view. The guarded pointer turns null if the view is deleted, for example by a refresh, and
    // is tested before use.
    QPointer<CustomerListView> self(this);
    auto* profile = dialog->addButton(QStringLiteral("fullProfileButton"), QStringLiteral("Full Profile"));
    connect(profile, &QPushButton::clicked, dialog, [dialog, self, c] {
        // The dialog is closed first so that it does not stay over the page being opened.
        dialog->close();
        if (self) self->navigateToCustomerProfile(c);
    });
    if (due) {
        auto* remind = dialog->addButton(QStringLiteral("quickRemindButton"), QStringLiteral("Remind"));
        remind->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(kOrange));
        connect(remind, &QPushButton::clicked, dialog, [dialog, self, c, balance] {
            dialog->close();
            if (self) self->sendReminder(c, balance);
        });
    }
    dialog->openWith({});
}

// Collects the customer's credit sales in the background and passes them with the balance to the
// message service. The balance is checked again here, so a caller without the card's own check
// still gets a warning instead of a message about nothing.
void CustomerListView::sendReminder(const CustomerModel& c, double balance) {
    if (!customer_rules::isDue(balance)) {
        showWarning(this, QStringLiteral("No outstanding balance to remind about"));
        return;
    }
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, c] {
            if (!fs) throw std::runtime_error("no database");
            std::vector<SalesModel> credit;
            // The query limits the sales by the customer's creator; the customer and the credit
            // part are matched here, so sales paid in full, with a credit amount of 0, are left
            // out.
            SalesQuery query;
            query.salesmanId = c.createdBySalesmanId;
            for (auto& sale : fs->getSales(query))
                if (sale.customerId == c.id && sale.creditAmount > 0) credit.push_back(std::move(sale));
            return credit;
        },
        [this, c, balance](std::vector<SalesModel> credit) {
            // Sending happens in the success callback, outside the work whose failures reach the
            // error callback, so it needs its own catch. A false result is not an exception: the
            // message text comes back in `unsent` and is offered to the user with the phone
            // number.
            try {
                std::string unsent;
                if (!MessageService::sendPaymentReminder(linkOpener(), c, credit, balance, &unsent))
                    showUnsentMessage(this, MessageChannel::sms, q(c.phone), q(unsent));
            } catch (const std::exception& e) {
                showError(this, QStringLiteral("Error sending reminder: ") + QString::fromUtf8(e.what()));
            }
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error sending reminder: ") + e); },
        AsyncOptions{.busy = false});
}

// Reloads when the profile page closes, whatever it returns, since balances or details may have
// changed there. The guarded pointer covers a view that was replaced while the page was open.
void CustomerListView::navigateToCustomerProfile(const CustomerModel& customer) {
    if (!ctx_.navigator) return;
    QPointer<CustomerListView> self(this);
    ctx_.navigator->push(QStringLiteral("/customers/profile"), std::any(customer), [self](const std::any&) {
        if (self) self->loadCustomers();
    });
}

// Reloads only when the form returns a customer; leaving it without saving gives no CustomerModel,
// so the list stays as it is.
void CustomerListView::navigateToCreateCustomer() {
    if (!ctx_.navigator) return;
    QPointer<CustomerListView> self(this);
    ctx_.navigator->pushPage(new CustomerFormScreen(ctx_), true, [self](const std::any& r) {
        if (self && std::any_cast<CustomerModel>(&r)) self->loadCustomers();
    });
}

// The permission for the import action is tested once, when the screen is built, so a later change
// of user does not add or remove it here. The rest of the order matters too: fab_ must be set
// before rebuild(), which raises it.
CustomerListScreen::CustomerListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Customers"), parent) {
    setObjectName(QStringLiteral("customerListScreen"));
    // Importing follows the owner console's rule for it.
    const std::optional<UserModel> user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    if (mayPerform(action::importCustomers, user))
        appBar()->addIconAction(QStringLiteral("importAction"), QStringLiteral("⇪"),
                                QStringLiteral("Bulk Import CSV"), [this] { openImport(); });
    appBar()->addRefreshAction(QStringLiteral("refreshAction"), [this] { rebuild(); });
    auto* fab = new QPushButton(QStringLiteral("+"), this);
    fab->setObjectName(QStringLiteral("addCustomerFab"));
    fab->setProperty("fab", true);
    fab->setToolTip(QStringLiteral("Add Customer"));
    fab->setFixedSize(56, 56);
    connect(fab, &QPushButton::clicked, this, &CustomerListScreen::openForm);
    fab_ = fab;
    // The list ends above the button's strip, so the button never covers a
    // row's amount, at any width.
    QMargins margins = bodyLayout()->contentsMargins();
    // Adds the button's 56 pixels, its 24 pixel distance from the edge and 8 pixels of air: 88 in
    // all. The button size and the 24 have to match resizeEvent().
    margins.setBottom(margins.bottom() + fab->height() + 24 + 8);
    bodyLayout()->setContentsMargins(margins);
    rebuild();
}

// The button is in no layout, so it has to be placed by hand at each size change. On a page of 400
// by 700 its corner lands at 320 and 620, leaving 24 pixels to the right and below.
void CustomerListScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // The button floats at the bottom right of the page.
    fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
    // Keeps the button on top of the page content, which would otherwise be able to cover it.
    fab_->raise();
}

// Replaces the view instead of reloading it, which also clears the search text and the cached
// creator names. Deleting at once means that callbacks holding a guarded pointer to the old view
// find null and do nothing.
void CustomerListScreen::rebuild() {
    delete view_;
    view_ = new CustomerListView(ctx_, body());
    bodyLayout()->addWidget(view_, 1);
    fab_->raise();
}

// The list is rebuilt only for a result that is a bool and true; a missing result or another type
// gives a null pointer, which is tested before it is read.
void CustomerListScreen::openImport() {
    if (!ctx_.navigator) return;
    QPointer<CustomerListScreen> self(this);
    ctx_.navigator->pushPage(new BulkCustomerImportScreen(ctx_), true, [self](const std::any& r) {
        const bool* done = std::any_cast<bool>(&r);
        if (self && done && *done) self->rebuild();
    });
}

// Opens the same form as the view's own add button, but the result is handled by the screen, so a
// saved customer leads to a new view with an empty search, where the new entry is not filtered
// out.
void CustomerListScreen::openForm() {
    if (!ctx_.navigator) return;
    QPointer<CustomerListScreen> self(this);
    ctx_.navigator->pushPage(new CustomerFormScreen(ctx_), true, [self](const std::any& r) {
        if (self && std::any_cast<CustomerModel>(&r)) self->rebuild();
    });
}

}  // namespace tallyvo

#include "moc_customer_list_screen.cpp"

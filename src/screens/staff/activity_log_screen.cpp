/*
 * Shows the log of user actions as cards under day headings, narrowed in two ways. The module,
 * action and user boxes go into the query, so a change there loads again; the search box only
 * sifts the entries already in memory. Each load puts up the busy page and takes a new number, and
 * a reply whose number is no longer the latest is dropped. Results and failures both end in
 * showLogs, which rebuilds the cards and brings the list back. If the page may not be opened the
 * constructor stops early, and ready_ keeps load() away from widgets that were never made.
 */
#include "screens/staff/activity_log_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "screens/staff/activity_rules.h"
#include "components/paged_cards.h"
#include "screens/staff/staff_ui.h"
#include "services/firestore_service.h"

namespace tallyvo {

using customer_ui::label;

namespace {

constexpr int kActivityLogPage = 34;
// Passed with every query. The search and the count work on what one load returned, so they do not
// reach entries beyond it.
constexpr std::int64_t kLogLimit = 500;

// The first item carries no value and stands for "no filter"; chosenFilter, tintWhenSet and the
// Clear button all rely on it being at index 0.
QComboBox* filterBox(const QString& name, const QString& hint, const QString& mark, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(mark + QStringLiteral("  ") + hint, QString());
    box->setMinimumWidth(60);
    // Ignores the width the texts ask for, so one long user name cannot push the other boxes
    // aside; with equal stretch the three share the row evenly.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return box;
}

// Marks a box that is narrowing the list. Index 0 gets an empty style sheet, which brings the
// normal look back. Code that changes the index itself must call this too, as no signal does it.
void tintWhenSet(QComboBox* box) {
    box->setStyleSheet(box->currentIndex() > 0
                           ? QStringLiteral("QComboBox { color: %1; border: 1px solid %1; background: #E3F2FD; }")
                                 .arg(kBlue)
                           : QString());
}

// Reads the item's stored value, not its label: the label is capitalised for display while the
// query needs the original spelling. An empty value becomes nullopt, meaning no condition on that
// field.
std::optional<std::string> chosenFilter(const QComboBox* box) {
    const QString v = box->currentData().toString();
    if (v.isEmpty()) return std::nullopt;
    return v.toStdString();
}

}  // namespace

ActivityLogScreen::ActivityLogScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Activity Log"), parent) {
    setObjectName(QStringLiteral("activityLogScreen"));
    // Leaves with ready_ still false and the filter, list and stack pointers unset.
    if (!staff_ui::mayOpen(*this, ctx, kActivityLogPage)) return;
    ready_ = true;
    appBar()->addRefreshAction(QStringLiteral("activityRefresh"), [this] { load(); });

    auto* filters = new QHBoxLayout;
    module_ = filterBox(QStringLiteral("moduleFilter"), QStringLiteral("All Modules"), QStringLiteral("▦"), body());
    for (const std::string& m : activity::moduleChoices()) module_->addItem(q(activity::capitalize(m)), q(m));
    action_ = filterBox(QStringLiteral("actionFilter"), QStringLiteral("All Actions"), QStringLiteral("⚡"), body());
    for (const std::string& a : activity::actionChoices()) action_->addItem(q(activity::capitalize(a)), q(a));
    // Holds just "All Users" until the first load brings the names; fillUserChoices adds them.
    user_ = filterBox(QStringLiteral("userFilter"), QStringLiteral("All Users"), QStringLiteral("👤"), body());
    for (QComboBox* box : {module_, action_, user_}) {
        filters->addWidget(box, 1);
        // activated is sent for the user's own choice and not for setCurrentIndex, so Clear and
        // fillUserChoices can move the boxes without starting a load.
        connect(box, &QComboBox::activated, this, [this, box] {
            tintWhenSet(box);
            filterChanged();
        });
    }
    bodyLayout()->addLayout(filters);

    search_ = new QLineEdit(body());
    search_->setObjectName(QStringLiteral("activitySearch"));
    search_->setPlaceholderText(QStringLiteral("🔍  Search activity..."));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        // While a load runs, showLogs would replace the busy page with the old entries. Nothing
        // typed is lost, because the load ends in showLogs, which reads the box afresh.
        if (!loading_) showLogs();
    });
    bodyLayout()->addWidget(search_);

    auto* countRow = new QHBoxLayout;
    count_ = label({}, QStringLiteral("activityCount"), body(), customer_ui::kGrey);
    countRow->addWidget(count_);
    countRow->addStretch(1);
    clear_ = new QPushButton(QStringLiteral("✕ Clear Filters"), body());
    clear_->setObjectName(QStringLiteral("clearFilters"));
    clear_->setProperty("flat", true);
    clear_->hide();
    // Resets the three boxes first and then calls filterChanged once, so clearing costs one load
    // instead of three. The search text stays; that field has its own clear button.
    connect(clear_, &QPushButton::clicked, this, [this] {
        for (QComboBox* box : {module_, action_, user_}) {
            box->setCurrentIndex(0);
            tintWhenSet(box);
        }
        filterChanged();
    });
    countRow->addWidget(clear_);
    bodyLayout()->addLayout(countRow);

    stack_ = new QStackedWidget(body());
    // The order of the pages counts: load() selects the busy page as index 0 and showLogs the list
    // as index 1.
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new PagedCards(QStringLiteral("🕘\n<b>No activities found</b><br>"
                                          "Actions will appear here as users interact with the app"),
                           stack_);
    list_->setObjectName(QStringLiteral("activityList"));
    list_->emptyLabel()->setTextFormat(Qt::RichText);
    list_->emptyLabel()->setText(QStringLiteral("<div style='font-size:40px'>🕘</div><b>No activities found</b>"
                                                "<br>Actions will appear here as users interact with the app"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    // Last, because load() uses the stack, the count and the Clear button at once.
    load();
}

// Reads all three boxes again whichever one changed, so filter_ matches what they show before the
// query copies it.
void ActivityLogScreen::filterChanged() {
    filter_.module = chosenFilter(module_);
    filter_.action = chosenFilter(action_);
    filter_.userId = chosenFilter(user_);
    load();
}

void ActivityLogScreen::load() {
    if (!ready_) return;
    loading_ = true;
    stack_->setCurrentIndex(0);
    count_->hide();
    clear_->hide();
    // If the user picks a module and then an action quickly, loads 4 and 5 overlap. Should reply 4
    // come in last, it finds generation_ at 5 and is ignored; loading_ is cleared only by the
    // newest load.
    const int generation = ++generation_;
    struct Loaded {
        std::vector<AuditLogEntry> entries;
        std::vector<UserModel> users;
    };
    // The service pointers and the filter are copied here so that the work lambda does not read
    // the page's members, which the user may change meanwhile.
    FirestoreService* fs = ctx_.firestore;
    AuditService* audit = ctx_.audit;
    const AuditLogFilter filter = filter_;
    runAsync(
        this,
        [fs, audit, filter] {
            // Ends in the error callback below, which shows the text to the user.
            if (!audit) throw std::runtime_error("no database");
            FirestoreService& db = staff_ui::businessDatabase(fs);
            Loaded l;
            l.entries = audit->getLogs(kLogLimit, filter);
            // Fetched again with every load, so the user box follows added and renamed users.
            l.users = db.getUsers();
            return l;
        },
        [this, generation](Loaded l) {
            if (generation != generation_) return;
            loading_ = false;
            entries_ = std::move(l.entries);
            users_ = std::move(l.users);
            fillUserChoices();
            showLogs();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            loading_ = false;
            // entries_ is untouched by a failure, so the list of the last good load comes back
            // from behind the busy page and the error is shown with it.
            showLogs();
            showError(this, QStringLiteral("Error: ") + e);
        },
        AsyncOptions{.busy = false});
}

void ActivityLogScreen::fillUserChoices() {
    // The chosen id has to be read before the items are removed, as the selection goes with them.
    // Looking it up by id afterwards finds the user even if the name or the position has changed.
    const QString current = user_->currentData().toString();
    QSignalBlocker block(user_);
    while (user_->count() > 1) user_->removeItem(1);
    for (const UserModel& u : users_) user_->addItem(q(u.name), q(u.id));
    const int at = user_->findData(current);
    user_->setCurrentIndex(at > 0 ? at : 0);
    tintWhenSet(user_);
}

// Rebuilds the whole list from entries_ and the search text without a query. The count is of the
// entries left after the search, over all days.
void ActivityLogScreen::showLogs() {
    const std::vector<AuditLogEntry> shown = activity::filterLogs(entries_, search_->text().toStdString());
    count_->setText(QString::number(shown.size()) + QStringLiteral(" activities"));
    count_->show();
    // Only the three boxes make the button appear; a search text alone does not.
    clear_->setVisible(filter_.module || filter_.action || filter_.userId);
    // Holds functions that build a card, not the cards, so PagedCards can make widgets when it
    // needs them. Each one copies what it shows, since the local lists it came from end with this
    // method. Two days of 3 and 2 entries give 7 makers: a heading before each day's entries.
    std::vector<PagedCards::Maker> cards;
    for (const activity::DayGroup& g : activity::groupByDay(shown)) {
        const QString day = q(g.day);
        const std::size_t size = g.entries.size();
        cards.push_back([day, size](QWidget* parent) {
            auto* row = new QWidget(parent);
            row->setObjectName(QStringLiteral("dayHeader"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 8, 0, 2);
            auto* chip = label(day, QStringLiteral("dayChip"), row, kBlue, true);
            chip->setStyleSheet(QStringLiteral("background: #E3F2FD; color: %1; border-radius: 10px;"
                                               " padding: 2px 10px; font-weight: bold;")
                                    .arg(kBlue));
            h->addWidget(chip);
            h->addWidget(label(QString::number(size) + QStringLiteral(" activities"), QStringLiteral("daySize"), row,
                               customer_ui::kGrey));
            h->addStretch(1);
            return row;
        });
        for (const AuditLogEntry& e : g.entries)
            cards.push_back([this, e](QWidget* parent) { return logCard(e, parent); });
    }
    list_->show(std::move(cards));
    stack_->setCurrentIndex(1);
}

QWidget* ActivityLogScreen::logCard(const AuditLogEntry& e, QWidget* parent) {
    const activity::Badge act = activity::actionInfo(e.action);
    const activity::Badge mod = activity::moduleInfo(e.module);
    const bool opens = activity::opensDetail(e);
    // Both arms are spelled as std::function because a lambda and an empty function share no type
    // the conditional could pick. The entry is captured by copy, as the card outlives the
    // reference passed in.
    auto* c = new customer_ui::TapFrame(opens ? std::function<void()>([this, e] { showDetail(e); })
                                              : std::function<void()>(),
                                        parent);
    c->setObjectName(QStringLiteral("logCard_") + q(e.id));
    c->setProperty("card", true);
    c->setProperty("opens", opens);
    if (opens) c->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(10, 8, 10, 8);
    const QColor actColour(q(act.colour));
    auto* icon = label(q(act.icon), QStringLiteral("actionIcon"), c, nullptr, false, 18);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; font-size: 18px;")
                            .arg(tinted(actColour, 26), actColour.name()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* mid = new QVBoxLayout;
    // Rich text, so labels and target name are escaped: a target called A&B is shown as such.
    // Giving all four to one arg() call also keeps a "%1" inside a name from being replaced.
    auto* line = label(QStringLiteral("<span style='color:%1; font-weight:bold'>%2 </span>%3: <b>%4</b>")
                           .arg(actColour.name(), q(act.label).toHtmlEscaped(), q(mod.label).toHtmlEscaped(),
                                q(e.targetName).toHtmlEscaped()),
                       QStringLiteral("logTitle"), c);
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    mid->addWidget(line);
    QString meta = QStringLiteral("👤 ") + q(e.userName) + QStringLiteral("   🕒 ") + q(activity::hhmma(e.timestamp));
    if (!e.details.empty()) meta += QStringLiteral("   ⓘ");
    mid->addWidget(label(meta, QStringLiteral("logMeta"), c, customer_ui::kGrey));
    row->addLayout(mid, 1);
    const QColor modColour(q(mod.colour));
    auto* chip = label(q(mod.icon) + QStringLiteral(" ") + q(mod.label), QStringLiteral("moduleChip"), c);
    chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px;"
                                       " font-size: 11px;")
                            .arg(tinted(modColour, 26), modColour.name()));
    row->addWidget(chip, 0, Qt::AlignTop);
    return c;
}

void ActivityLogScreen::showDetail(const AuditLogEntry& e) {
    const activity::Badge act = activity::actionInfo(e.action);
    auto* dialog = new AppDialog(this, QStringLiteral("activityDetailDialog"),
                                 q(act.icon) + QStringLiteral(" ") + q(activity::detailTitle(e)));
    // Escapes both the name and the value, since the label is rich text and either can come from
    // the stored entry.
    const auto row = [dialog](const QString& name, const QString& labelText, const QString& value) {
        auto* l = label(QStringLiteral("<b>%1:</b> %2").arg(labelText.toHtmlEscaped(), value.toHtmlEscaped()), name,
                        dialog);
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        dialog->contentLayout()->addWidget(l);
    };
    row(QStringLiteral("detailTarget"), QStringLiteral("Target"), q(e.targetName));
    row(QStringLiteral("detailUser"), QStringLiteral("User"),
        q(e.userName) + QStringLiteral(" (") + q(e.userRole) + QStringLiteral(")"));
    row(QStringLiteral("detailTime"), QStringLiteral("Time"), q(activity::ddMMMyyyyhhmma(e.timestamp)));
    if (!e.details.empty()) row(QStringLiteral("detailDetails"), QStringLiteral("Details"), q(e.details));
    // The keys read in the loop exist only on a JSON object, so a null or a list in this field is
    // skipped along with an empty object, and no heading stands without rows.
    if (e.changes.is_object() && !e.changes.empty()) {
        dialog->contentLayout()->addWidget(label(QStringLiteral("Changes:"), QStringLiteral("detailChanges"), dialog,
                                                 nullptr, true));
        for (auto it = e.changes.begin(); it != e.changes.end(); ++it) {
            // Text is taken out as it is because dump() would put quotes round it: "paid" is shown
            // without them, 12 as 12, and a nested object as its JSON.
            const QString value = it->is_string() ? q(it->get<std::string>()) : q(it->dump());
            row(QStringLiteral("detailChange_") + q(it.key()), q(it.key()), value);
        }
    }
    connect(dialog->addButton(QStringLiteral("detailClose"), QStringLiteral("Close"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    // Nothing is to be done after closing, so no callback is given; Close merely rejects the
    // dialog.
    dialog->openWith({});
}

}  // namespace tallyvo

#include "moc_activity_log_screen.cpp"

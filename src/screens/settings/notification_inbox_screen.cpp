/*
 * Shows a user's notifications as cards grouped by day, with chips that filter by category. The
 * service pushes complete lists on its own thread; each is queued to the page's loop, stored by
 * deliver and drawn by render. Chip clicks and language changes end in render too, which redraws
 * the page from entries_, key_ and the current language. Marking as read goes the other way, as a
 * background call whose effect comes back through the subscription, so the page never edits its
 * own entries.
 */
#include "screens/settings/notification_inbox_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "components/card_list.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "l10n/language_provider.h"
#include "screens/customers/customer_ui.h"
#include "screens/settings/settings_rules.h"
#include "services/notification_service.h"
#include "services/session.h"

namespace tallyvo {

namespace {
// Without a language provider the page falls back to the non-Nepali texts.
bool nepali(const AppContext& ctx) { return ctx.language != nullptr && ctx.language->isNepali(); }
}  // namespace

// Builds the page for the user signed in at this moment; userId_ is read once and does not follow
// a later change of user. The subscription comes last, when the widgets that a delivery redraws
// are in place.
NotificationInboxScreen::NotificationInboxScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Notifications"), parent) {
    setObjectName(QStringLiteral("notificationInboxScreen"));
    if (ctx_.session)
        if (const auto user = ctx_.session->currentUser()) userId_ = user->id;
    // With no user the page is just this note. Returning here leaves stack_, list_ and markAll_
    // unset and makes no subscription; render checks stack_ for this case.
    if (userId_.empty()) {
        auto* note = new QLabel(QStringLiteral("Please log in to view notifications"), body());
        note->setObjectName(QStringLiteral("inboxLoginNote"));
        note->setAlignment(Qt::AlignCenter);
        bodyLayout()->addWidget(note, 1);
        return;
    }

    auto* markAll = new QToolButton(appBar());
    markAll->setObjectName(QStringLiteral("inboxMarkAll"));
    markAll_ = markAll;
    markAll->setAutoRaise(true);
    markAll->setCursor(Qt::PointingHandCursor);
    markAll->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; padding: 4px 8px; }"));
    connect(markAll, &QToolButton::clicked, this, [this] {
        NotificationService* service = ctx_.notifications;
        // The job captures the service and a copy of the id, not the page, so it can go on after
        // the page is closed. The service itself has to outlive it.
        if (!service) return;
        // Not awaited: the list follows through the stream.
        (void)QtConcurrent::run([service, id = userId_] { service->markAllAsRead(id); });
    });
    appBar()->addAction(markAll);

    // The chips, in a strip that scrolls sideways on narrow windows.
    auto* strip = new QScrollArea(body());
    strip->setObjectName(QStringLiteral("inboxChips"));
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height keeps the strip to one row of chips; a scroll area would otherwise claim
    // part of the space meant for the list.
    strip->setFixedHeight(66);
    auto* row = new QWidget(strip);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    // The buttons get no text here, as it depends on the language and render sets it. They are
    // stored in the order of inboxChips(), because render pairs chips_[i] with entry i of that
    // same list.
    for (const auto& chip : settings::inboxChips()) {
        auto* b = new QPushButton(row);
        b->setObjectName(QStringLiteral("inboxChip_") + q(chip.key));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        const std::string key = chip.key;
        connect(b, &QPushButton::clicked, this, [this, key] { selectCategory(key); });
        rowLayout->addWidget(b);
        chips_.push_back(b);
    }
    rowLayout->addStretch(1);
    strip->setWidget(row);
    bodyLayout()->addWidget(strip);

    stack_ = new QStackedWidget(body());
    // Page 0 is the busy page and page 1 the list; render selects them by index. The list starts
    // with an empty text because the right one depends on category and language.
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QString(), stack_);
    list_->setObjectName(QStringLiteral("inboxList"));
    list_->emptyLabel()->setObjectName(QStringLiteral("inboxEmpty"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    if (ctx_.language) connect(ctx_.language, &LanguageProvider::localeChanged, this, [this] { render(); });
    // Drawn once before anything has arrived: this fills in the title and chip texts and shows the
    // busy page, as entries_ is still unset.
    render();

    if (!ctx_.notifications) return;
    // One subscription for the page's life; entries arrive on a database
    // thread and are handed to the page's own loop.
    registration_ = ctx_.notifications->getNotifications(userId_, [this](const std::vector<AppNotification>& list) {
        QMetaObject::invokeMethod(this, [this, list] { deliver(list); }, Qt::QueuedConnection);
    });
}

// The callback holds a bare pointer to this page, so the subscription has to end with it. Removing
// it in the destructor body does so while the members still exist; deliveries already queued are
// discarded by Qt along with the object.
NotificationInboxScreen::~NotificationInboxScreen() { registration_.remove(); }

// Filters what is already in entries_; changing the category asks the service for nothing.
void NotificationInboxScreen::selectCategory(const std::string& key) {
    key_ = key;
    render();
}

// Each delivery replaces the whole list instead of adding to it, so read marks and removals show
// without any merging.
void NotificationInboxScreen::deliver(std::vector<AppNotification> entries) {
    entries_ = std::move(entries);
    render();
}

// Redraws everything that depends on language, category or entries. Cards are built anew each
// time, so day headings and ages are worked out against the clock at this moment and stay as they
// are until the next call.
void NotificationInboxScreen::render() {
    if (!stack_) return;
    const bool ne = nepali(ctx_);
    const settings::InboxWords& words = settings::inboxWords(ne);
    appBar()->setTitle(q(words.title));
    markAll_->setText(QStringLiteral("✓✓ ") + q(words.markAll));
    markAll_->setToolTip(q(words.markAll));
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const settings::InboxChip& chip = settings::inboxChips()[i];
        chips_[i]->setText(q(chip.icon) + QStringLiteral(" ") + q(ne ? chip.labelNepali : chip.label));
        const bool on = chip.key == key_;
        // A click toggles a checkable button by itself, so the state is set again from key_.
        // Clicking the chosen chip a second time would otherwise leave it unchecked while its
        // filter is still in force.
        chips_[i]->setChecked(on);
        chips_[i]->setStyleSheet(on ? QStringLiteral("QPushButton { background: #283593; color: white; font-weight: 600;"
                                                     " border-radius: 16px; padding: 6px 14px; }")
                                    : QStringLiteral("QPushButton { background: #EEEEEE; color: #424242;"
                                                     " border-radius: 16px; padding: 6px 14px; }"));
    }
    // Unset and empty mean different things: unset is "nothing delivered yet" and keeps the busy
    // page, while an empty list goes on to the list page and its empty text.
    if (!entries_) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    // The empty text and the clear below go by the filtered list, so a category without entries
    // shows its own message even when other categories have some.
    const auto shown = settings::filterByCategory(*entries_, key_);
    list_->emptyLabel()->setText(QStringLiteral("🔕\n") + q(settings::shownEmptyInboxText(key_, ne)));
    list_->clear(shown.empty());
    for (const auto& group : settings::_groupByDate(shown, clock::now())) {
        auto* heading = new QLabel(q(settings::shownDayLabel(group.label, ne)), list_->host());
        heading->setObjectName(QStringLiteral("inboxGroup"));
        heading->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px; font-weight: 600; padding-top: 6px;"));
        list_->add(heading);
        for (const auto& entry : group.entries) list_->add(entryCard(entry, list_->host()));
    }
}

// Builds one card. Unread entries differ by a blue background, a bold title, a dot and a tap
// action; those already read get none of these.
QWidget* NotificationInboxScreen::entryCard(const AppNotification& entry, QWidget* parent) {
    const bool unread = !entry.isRead;
    // Stays empty for a read entry or without a service, so a tap then has nothing to run.
    // Otherwise it holds copies of the user and entry ids, since entries_ may be replaced before
    // the tap. The tap does not restyle the card; that happens when the service delivers the
    // changed list.
    std::function<void()> onTap;
    if (unread && ctx_.notifications)
        onTap = [service = ctx_.notifications, user = userId_, id = entry.id] {
            (void)QtConcurrent::run([service, user, id] { service->markAsRead(user, id); });
        };
    auto* card = new customer_ui::TapFrame(std::move(onTap), parent);
    card->setObjectName(QStringLiteral("inboxCard_") + q(entry.id));
    card->setProperty("unread", unread);
    // Bound to the card's object name, because the labels inside are QFrames as well and a bare
    // QFrame rule would give each of them the border and background.
    card->setStyleSheet(unread ? QStringLiteral("QFrame#%1 { background: #E3F2FD; border: 1px solid #90CAF9;"
                                                " border-radius: 10px; }")
                                         .arg(card->objectName())
                               : QStringLiteral("QFrame#%1 { background: white; border: none; border-radius: 10px; }")
                                         .arg(card->objectName()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    const auto look = settings::_getCategoryInfo(entry.category);
    auto* icon = new QLabel(q(look.icon), card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; font-size: 18px;")
                            .arg(QLatin1String(look.colour)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    const bool ne = nepali(ctx_);
    // Picks the title and body for the current language; the stored entry is not changed, so a
    // language switch needs only a redraw.
    const settings::ShownNotice shown = settings::shownNotice(entry, ne);
    auto* title = new QLabel(q(shown.title), card);
    title->setObjectName(QStringLiteral("inboxTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(unread ? QStringLiteral("font-weight: bold;") : QStringLiteral("font-weight: 500;"));
    titleRow->addWidget(title, 1);
    if (unread) {
        auto* dot = new QLabel(QStringLiteral("●"), card);
        dot->setObjectName(QStringLiteral("inboxUnreadDot"));
        dot->setStyleSheet(QStringLiteral("color: #1E88E5; font-size: 10px;"));
        titleRow->addWidget(dot, 0, Qt::AlignTop);
    }
    texts->addLayout(titleRow);
    auto* body = new QLabel(q(shown.body), card);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #616161;"));
    texts->addWidget(body);
    auto* age = new QLabel(q(settings::shownAge(entry.createdAt, clock::now(), ne)), card);
    age->setObjectName(QStringLiteral("inboxAge"));
    age->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    texts->addWidget(age);
    row->addLayout(texts, 1);
    return card;
}

}  // namespace tallyvo

#include "moc_notification_inbox_screen.cpp"

/*
 * Builds the owner's console as one widget with two layouts and keeps the open page alive while it
 * moves between them. The window's width picks the layout in applyWidth; rebuild then discards
 * content_ and has buildDesktop or buildMobile make it anew from the tables in the console rules.
 * shown_ and shownNumber_ hold the page inside the console, selectedPage_ the number the sidebar
 * highlights. When wide, selectPage swaps pages in place; when narrow, selectTab rebuilds the body
 * and other pages go onto the navigator. A page pushed out by narrowing is remembered in movedOut_
 * until the window is wide again.
 */
#include "screens/owner/owner_dashboard.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "components/custom_app_bar.h"
#include "components/desktop_frame.h"
#include "components/form_completion.h"
#include "components/role_menus.h"
#include "components/menu_parts.h"
#include "components/notification_bell.h"
#include "components/steady_layout.h"
#include "components/sync_status_indicator.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/first_field.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "screens/owner/notification_overlay.h"
#include "screens/owner/owner_console_rules.h"
#include "services/session.h"

namespace tallyvo {
namespace {

const QString kPrimaryColour = QString::fromLatin1(theme::kPrimary);
// Names looked up in the page registry when the notification panel opens; if the registry lacks
// one, the panel gets an empty callback for it.
const QString kNotificationSettings = QStringLiteral("NotificationSettingsScreen");
const QString kNotificationInbox = QStringLiteral("NotificationInboxScreen");

// Without a language provider the console still gets its texts, in English. Widgets copy the
// strings when they are built, so a change of language shows only after a rebuild.
const AppLocalizations& textsOf(const AppContext& ctx) {
    return ctx.language ? ctx.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
}

// Takes a widget out of the tree at once and deletes it later: one of its
// buttons may still be running the click that led here.
void discard(QWidget* w) {
    // Null is accepted: buildDesktop and buildMobile pass on the kept page without testing it, and
    // there is none after rebuild(false).
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Store mark, firm name and "Owner Dashboard", as in the sidebar and drawer.
QWidget* firmHeader(QWidget* parent, const QString& prefix, const AppLocalizations& texts) {
    // menuHeader fills in both pointers, which are then used without a test, so it has to set them
    // both.
    QLabel* name = nullptr;
    QLabel* role = nullptr;
    QWidget* box = menuHeader(parent, prefix, &name, &role);
    // In the language of the menus, as the frame's sidebar writes them.
    name->setText(texts.text(Txt::zorbaniSuppliers));
    role->setText(roleDisplayName(UserRole::owner, texts));
    return box;
}

// Captions take their text as it comes, unlike the buttons, whose labels go through menuText
// first.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("menuCaption"));
    l->setContentsMargins(16, 12, 16, 4);
    l->setStyleSheet(QStringLiteral(
        "color: rgba(255, 255, 255, 128); font-size: 10px; font-weight: bold; letter-spacing: 1.5px;"));
    return l;
}

// Both states share the same padding and font size, so selecting a row changes its weight and
// background but not its height. Keep the exact text "color: white" here: buildDrawer replaces it
// to colour the Logout row.
QString rowStyle(bool selected) {
    return selected ? QStringLiteral("QPushButton { color: white; font-weight: bold; text-align: left;"
                                     " background: rgba(255, 255, 255, 26); border: none; border-radius: 0;"
                                     " padding: 7px 16px; font-size: 13px; }")
                    : QStringLiteral("QPushButton { color: white; text-align: left; background: transparent;"
                                     " border: none; border-radius: 0; padding: 7px 16px; font-size: 13px; }"
                                     "QPushButton:hover { background: rgba(255, 255, 255, 13); }");
}

// Used for sidebar and drawer rows alike. The "selected" property records which of the two styles
// the row wears, so updateHighlight can tell whether it has to change anything.
QPushButton* menuRow(const QString& objectName, const QString& icon, const QString& label, bool selected,
                     QWidget* parent) {
    auto* b = new QPushButton(icon + QStringLiteral("   ") + menuText(label), parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setProperty("selected", selected);
    b->setStyleSheet(rowStyle(selected));
    return b;
}

}  // namespace

// Opens a console page above whatever the navigator shows. A refused page, a factory that returns
// null and one that throws all leave the navigator as it was; only the exception is logged.
void pushConsolePage(AppContext& ctx, int page) {
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    if (!ctx.navigator || !ctx.consolePages || !console::isOffered(page, *ctx.consolePages, user)) return;
    try {
        // find's result is used without a test because isOffered, checked just before, is true
        // only for a page the table holds.
        if (QWidget* w = (*ctx.consolePages->find(page))(ctx)) ctx.navigator->pushPage(w, true);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Cannot open console page" << page << ":" << e.what();
    }
}

// Only the start page is settled here. No layout is built yet, since the window's width counts
// from the first showEvent on. A first page the user is not offered is dropped and selectedPage_
// keeps its initial value.
OwnerDashboard::OwnerDashboard(AppContext& ctx, int firstPage, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("ownerDashboard"));
    if (firstPage != 0 && offered(firstPage)) selectedPage_ = firstPage;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (ctx_.language)
        connect(ctx_.language, &LanguageProvider::localeChanged, this, [this] {
            // The menus are written anew in the new language while the open page is kept with what
            // is typed in it. Before the first build there is nothing to redo.
            if (built_) rebuild(true);
        });
    // Runs once control is back in the event loop, so a synchronisation does not hold up the
    // construction. With this object as context the call is dropped if the console is destroyed
    // first.
    QTimer::singleShot(0, this, &OwnerDashboard::firstFrameSync);
}

// The panel's parent is the window, not the console, so it would outlive the console with
// callbacks that capture this. Deleting null does nothing when no panel is open.
OwnerDashboard::~OwnerDashboard() { delete panel_.data(); }

// Read from the session at each call rather than stored, so every check of what is offered goes by
// the user signed in at that moment.
std::optional<UserModel> OwnerDashboard::user() const {
    return ctx_.session ? ctx_.session->currentUser() : std::nullopt;
}

bool OwnerDashboard::offered(int page) const {
    return ctx_.consolePages && console::isOffered(page, *ctx_.consolePages, user());
}

// Returns a widget in every case: a page that is refused, throws or comes back null is replaced by
// an empty one, so callers need no test. With a null parent the caller has to place the widget.
QWidget* OwnerDashboard::buildPage(int page, QWidget* parent) {
    QWidget* w = nullptr;
    if (offered(page)) {
        try {
            w = (*ctx_.consolePages->find(page))(ctx_);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Cannot open console page" << page << ":" << e.what();
        }
    }
    if (!w) {
        w = new QWidget;
        w->setObjectName(QStringLiteral("emptyPage"));
    }
    if (parent) w->setParent(parent);
    return w;
}

// Skipped when offline or without a sync source. An exception ends here with a debug line, because
// a failed first synchronisation must not keep the console from working.
void OwnerDashboard::firstFrameSync() {
    try {
        if (ctx_.syncStatus && ctx_.syncStatus->isOnline()) ctx_.syncStatus->forceSyncNow();
    } catch (const std::exception& e) {
        qDebug().noquote() << "First synchronisation not started:" << e.what();
    }
}

void OwnerDashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden under a page of its own, the console hears no resize of its
    // own: the window's tells it when to take that page back.
    if (window() != watchedWindow_ && window() != this) {
        // The console may be shown again in another window. The filter is taken off the old one
        // first, so one window at a time is watched.
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // On the first show this builds the layout; later it catches up with a change of width that
    // happened while the console was hidden.
    applyWidth();
}

// Only looks at the resize and passes it on to the base class, so the window still handles it. The
// page is taken back from the event loop, after the resize is done, not in the middle of its
// delivery.
bool OwnerDashboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize && movedOut_ &&
        console::isWide(watchedWindow_->width()))
        QTimer::singleShot(0, this, &OwnerDashboard::takeBackMovedPage);
    return QWidget::eventFilter(watched, event);
}

// Called from the event loop or from switchLayout, so the conditions are tested again: the window
// may be narrow once more by now. Several resizes can queue several calls; the first clears
// movedOut_ and the rest return at the first test.
void OwnerDashboard::takeBackMovedPage() {
    if (!movedOut_ || !ctx_.navigator || !window() || !console::isWide(window()->width())) return;
    Navigator& nav = *ctx_.navigator;
    QWidget* page = movedOut_;
    const int number = movedOutNumber_;
    // Forgotten before the checks below, so a page that does not qualify becomes an ordinary page
    // of the navigator and is not tried again. With the console at 0 and the page at 1 the depth
    // is 2 and pageAt(0) is the console's: the page is taken. With a third page on top, isTop
    // fails and it stays.
    movedOut_ = nullptr;
    movedOutNumber_ = -1;
    // Only from directly above the console: a page opened over it since
    // stays where the user put it.
    if (!nav.isTop(page) || nav.depth() < 2 || nav.pageOf(this) != nav.pageAt(nav.depth() - 2)) return;
    if (!nav.take(page)) return;
    page->setParent(this);
    // The narrow home's own page drops out of shown_ but is still inside content_, so rebuild
    // discards it with the old layout. Number and selection are set to match, which makes
    // buildDesktop keep the page instead of building another.
    shown_ = page;
    shownNumber_ = number;
    selectedPage_ = number;
    // Set by hand because the console, hidden under the page, may not have had a resize. The
    // applyWidth of the next showEvent then finds the layout already right and leaves it alone.
    wide_ = true;
    rebuild(true);
    updateHighlight();
}

void OwnerDashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before the first showEvent; the first build is left to that event.
    if (built_) applyWidth();
}

// Measures the window rather than the console itself: 800 gives the narrow layout, 801 the wide
// one. Only crossing that limit rebuilds; a resize on one side of it just moves the floating
// parts.
void OwnerDashboard::applyWidth() {
    const bool wide = console::isWide(window()->width());
    if (!built_) {
        wide_ = wide;
        rebuild(false);
    } else if (wide != wide_) {
        wide_ = wide;
        switchLayout();
    }
    placeFloating();
}

// The page open before the resize stays open, with what is typed in it:
// a page the other layout also shows (a tab's) moves into it; any other
// page of the wide layout opens as a page of its own above the narrow home.
void OwnerDashboard::switchLayout() {
    if (wide_) {
        // takeBackMovedPage does its own rebuild when it succeeds, and the desktop frame's name
        // shows that it did. Otherwise the narrow tab's page is carried over below.
        if (movedOut_) {
            takeBackMovedPage();
            if (shown_ && content_ && content_->objectName() == QStringLiteral("ownerDesktopFrame")) return;
        }
        // The page shown in the tab becomes the selected one, so buildDesktop keeps it and the
        // sidebar highlights its row.
        if (shownNumber_ >= 0) selectedPage_ = shownNumber_;
        rebuild(true);
        return;
    }
    // Stays -1 when no tab shows the open page; such a page either moves out or is dropped, and
    // the narrow home then opens on tab 0.
    int tab = -1;
    for (std::size_t i = 0; i < console::tabs().size(); ++i)
        if (shownNumber_ >= 0 && console::tabs()[i].page == shownNumber_) tab = static_cast<int>(i);
    QWidget* moving = nullptr;
    int movingNumber = -1;
    // Only a visible console pushes its page: under another page, the push would cover what the
    // user is looking at. Page 0 is not moved out either.
    if (tab < 0 && shown_ && isVisible() && ctx_.navigator && shownNumber_ > 0) {
        moving = shown_;
        movingNumber = shownNumber_;
        // Let go before the rebuild: the page must be out of content_ when that is discarded, and
        // shown_ must not point to it any more.
        shown_ = nullptr;
        shownNumber_ = -1;
        // Not hidden by hand: a widget hidden so stays hidden in its new
        // frame (a blank page at 420 pixels, a sidebar alone once wide).
        moving->setParent(nullptr);
    }
    selectedTab_ = tab < 0 ? 0 : tab;
    // A tab's page is kept for buildMobile to put into the body. In the other case a fresh tab 0
    // is built first, and the moved page goes on top of it.
    rebuild(tab >= 0);
    if (moving) {
        // If page 42 is open and no tab shows it, the console returns to page 0 and 42 goes onto
        // the navigator, with movedOutNumber_ at 42. Widening the window takes it back with
        // selectedPage_ at 42 again.
        selectedPage_ = 0;
        ctx_.navigator->pushPage(moving, true);
        moving->show();
        movedOut_ = moving;
        movedOutNumber_ = movingNumber;
    }
}

// Replaces the whole layout. With keepPages the shown page is moved out of content_ first, so it
// survives the discard, and is handed to the builder, which decides by its number whether to use
// it. Otherwise the page goes with the old layout.
void OwnerDashboard::rebuild(bool keepPages) {
    closeNotificationPanel();
    QWidget* kept = nullptr;
    if (keepPages && shown_) {
        kept = shown_;
        kept->hide();
        kept->setParent(this);
    } else {
        shownNumber_ = -1;
    }
    shown_ = nullptr;
    discard(content_);
    // All of these point into the content just discarded. The builders set those their layout has;
    // the rest stay null, which is how updateBanner, openDrawer and the like know there is nothing
    // to do.
    pageArea_ = nullptr;
    banner_ = nullptr;
    bannerText_ = nullptr;
    bannerSyncNow_ = nullptr;
    sidebar_ = drawer_ = sheet_ = fab_ = mobileBody_ = nullptr;
    built_ = true;
    // Done before the builders run, so the mark already carries the new layout while the page
    // factories are called.
    SidebarScope::mark(this, wide_);
    content_ = wide_ ? buildDesktop(kept) : buildMobile(kept);
    layout()->addWidget(content_);
    content_->show();
    placeFloating();
}

// ---- Wide layout -------------------------------------------------------------

QWidget* OwnerDashboard::buildDesktop(QWidget* keptPage) {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("ownerDesktopFrame"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = buildSidebar(frame);
    row->addWidget(sidebar_);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar(frame));
    column->addWidget(buildBanner(frame));
    auto* area = new QWidget(frame);
    area->setObjectName(QStringLiteral("ownerPageArea"));
    // The area asks for no room of its own. A page with a large minimum size would otherwise hold
    // the window above 800 pixels and the narrow layout could not be reached.
    area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pageArea_ = new QVBoxLayout(area);
    pageArea_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area, 1);
    row->addLayout(column, 1);

    // The kept page is used when it shows the selected screen, even under another number: one
    // shown as 12 stays when 25 is selected. Otherwise it is discarded and the selected page is
    // built.
    if (keptPage && shownNumber_ >= 0 && console::sameScreen(shownNumber_, selectedPage_)) {
        showInPageArea(keptPage);
    } else {
        discard(keptPage);
        shownNumber_ = selectedPage_;
        showInPageArea(buildPage(selectedPage_, nullptr));
        // Opened on a page (a menu's entry): the keyboard starts in it once
        // the console is shown, not in the console's menu.
        if (QWidget* page = shown_; page && selectedPage_ != 0)
            QTimer::singleShot(0, page, [page] { focusFirstField(page); });
    }
    // Replaces the sample text that buildBanner measures with the state at this moment, without
    // waiting for the next change signal.
    updateBanner();
    return frame;
}

QWidget* OwnerDashboard::buildSidebar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("ownerSidebar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedWidth(theme::kSidebarWidth);
    bar->setStyleSheet(QStringLiteral("#ownerSidebar { background: %1; }").arg(kPrimaryColour));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(firmHeader(bar, QStringLiteral("sidebar"), textsOf(ctx_)));
    column->addWidget(whiteDivider(bar));
    QVBoxLayout* list = nullptr;
    // blueScrollList hands back the layout of the scrolled content in list; rows take that
    // layout's widget as parent, not the bar.
    column->addWidget(blueScrollList(bar, &list), 1);

    const AppLocalizations& texts = textsOf(ctx_);
    if (ctx_.consolePages) {
        for (const console::SidebarEntry& e : console::offeredSidebar(*ctx_.consolePages, user())) {
            switch (e.kind) {
                case console::SidebarEntry::Kind::Caption:
                    list->addWidget(captionLabel(e.label.in(texts), list->parentWidget()));
                    break;
                case console::SidebarEntry::Kind::Gap: list->addSpacing(8); break;
                case console::SidebarEntry::Kind::Item: {
                    auto* b = menuRow(QStringLiteral("sidebarItem%1").arg(e.page), e.icon, e.label.in(texts),
                                      console::isSelectedItem(e.page, selectedPage_), list->parentWidget());
                    // updateHighlight finds the rows by this property and passes over buttons that
                    // lack it.
                    b->setProperty("consolePage", e.page);
                    connect(b, &QPushButton::clicked, this, [this, page = e.page] {
                        // The change of page is handed over as a callback: selection and page stay
                        // as they are until leaveAfterAsking runs it. The page number is captured
                        // by value, as the entry is gone once the loop ends.
                        leaveAfterAsking(ctx_, [this, page] { selectPage(page); });
                    });
                    list->addWidget(b);
                    break;
                }
            }
        }
    }
    list->addStretch(1);

    column->addWidget(whiteDivider(bar));
    auto* footer = new QWidget(bar);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 6, 8, 6);
    const auto footerButton = [footer](const QString& name, const QString& glyph, const QString& tip) {
        auto* b = new QToolButton(footer);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 18px; border: none; padding: 6px; }"
                                        "QToolButton:hover { background: rgba(255, 255, 255, 26);"
                                        " border-radius: 6px; }"));
        return b;
    };
    auto* language = footerButton(QStringLiteral("sidebarLanguage"), QStringLiteral("अ/A"),
                                  QStringLiteral("Change Language"));
    connect(language, &QToolButton::clicked, this, [this] {
        if (!ctx_.language) return;
        // Toggles between the two: "en" gives "ne", and any other code gives "en". The menus are
        // redrawn through the constructor's localeChanged connection, not from here.
        const bool english = ctx_.language->languageCode() == QStringLiteral("en");
        ctx_.language->setLocale(english ? QStringLiteral("ne") : QStringLiteral("en"));
    });
    auto* logoutButton = footerButton(QStringLiteral("sidebarLogout"), QStringLiteral("⏻"), QStringLiteral("Logout"));
    connect(logoutButton, &QToolButton::clicked, this, &OwnerDashboard::logout);
    footerRow->addStretch(1);
    footerRow->addWidget(language);
    footerRow->addStretch(1);
    footerRow->addWidget(logoutButton);
    footerRow->addStretch(1);
    column->addWidget(footer);
    return bar;
}

QWidget* OwnerDashboard::buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("ownerTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(theme::kAppBarHeight);
    // Never holds the window wide: the narrow layout must stay reachable.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setStyleSheet(QStringLiteral("#ownerTopBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kPrimaryColour, QString::fromLatin1(theme::kPrimaryDark)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(2);
    if (ctx_.consolePages) {
        for (const console::QuickAction& a : console::offeredQuickActions(*ctx_.consolePages, user())) {
            auto* b = new QToolButton(bar);
            b->setObjectName(QStringLiteral("topBarAction%1").arg(a.page));
            b->setText(a.icon + QStringLiteral("\n") + menuText(a.label));
            b->setToolTip(a.label);
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral(
                "QToolButton { color: white; font-size: 10px; border: none; padding: 3px 6px; }"
                "QToolButton:hover { background: rgba(255, 255, 255, 38); border-radius: 6px; }"));
            // Takes the same way as a sidebar row, so a top bar button also waits for
            // leaveAfterAsking before the page changes.
            connect(b, &QToolButton::clicked, this, [this, page = a.page] {
                leaveAfterAsking(ctx_, [this, page] { selectPage(page); });
            });
            row->addWidget(b);
        }
    }
    row->addStretch(1);
    // makeBell returns null when nobody is signed in; the stretches on both sides keep the bell in
    // the middle of the space left over.
    if (QWidget* bell = makeBell(bar)) row->addWidget(bell);
    row->addStretch(1);
    if (ctx_.syncStatus) row->addWidget(new SyncStatusIndicator(*ctx_.syncStatus, bar));
    return bar;
}

// Makes the strip with its widest set of parts in place, icon, text and button, so the height
// measured below fits them all. updateBanner fills in the real state later.
QWidget* OwnerDashboard::buildBanner(QWidget* parent) {
    banner_ = new QWidget(parent);
    banner_->setObjectName(QStringLiteral("connectivityBanner"));
    banner_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(16, 6, 8, 6);
    auto* icon = new QLabel(banner_);
    icon->setObjectName(QStringLiteral("bannerIcon"));
    icon->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    row->addWidget(icon);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("bannerText"));
    bannerText_->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    row->addWidget(bannerText_, 1);
    bannerSyncNow_ = new QPushButton(QStringLiteral("⟳ Sync Now"), banner_);
    bannerSyncNow_->setObjectName(QStringLiteral("bannerSyncNow"));
    bannerSyncNow_->setProperty("flat", true);
    bannerSyncNow_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent;"
                                                 " border: none; font-weight: bold; }"));
    connect(bannerSyncNow_, &QPushButton::clicked, this, [this] {
        if (ctx_.syncStatus) ctx_.syncStatus->forceSyncNow();
    });
    row->addWidget(bannerSyncNow_);
    // Its place is kept while it is hidden, at one height whatever it says:
    // a banner coming or going never moves the page under the pointer.
    icon->setText(QStringLiteral("⟳"));
    bannerText_->setText(QStringLiteral("Syncing data..."));
    banner_->setFixedHeight(banner_->sizeHint().height());
    keepPlaceWhenHidden({banner_});
    // The banner is the connection's context, so the connection ends when that banner is deleted
    // and rebuilds do not pile up calls. Until then a discarded banner's signal still reaches
    // updateBanner, which works on the current banner_ or returns.
    if (ctx_.syncStatus)
        connect(ctx_.syncStatus, &SyncStatusSource::changed, banner_, [this] { updateBanner(); });
    return banner_;
}

// Brings the strip in line with the sync source. The narrow layout has no banner, so there it
// returns at once; without a sync source the default state, None, hides the strip.
void OwnerDashboard::updateBanner() {
    if (!banner_) return;
    const console::BannerState state =
        ctx_.syncStatus ? console::bannerFor(ctx_.syncStatus->isOnline(), ctx_.syncStatus->isSyncing(),
                                             ctx_.syncStatus->pendingSyncCount(), ctx_.syncStatus->syncProgress())
                        : console::BannerState{};
    banner_->setVisible(state.kind != console::BannerKind::None);
    // Set again, a style sheet polishes the whole banner: only when its colour changes.
    const QString sheet = QStringLiteral("#connectivityBanner { background: %1; }").arg(state.colour);
    if (banner_->styleSheet() != sheet) banner_->setStyleSheet(sheet);
    bannerText_->setText(state.text);
    bannerSyncNow_->setVisible(state.syncNow);
    if (auto* icon = banner_->findChild<QLabel*>(QStringLiteral("bannerIcon"))) {
        switch (state.kind) {
            case console::BannerKind::Offline: icon->setText(QStringLiteral("☁̸")); break;
            case console::BannerKind::Syncing: icon->setText(QStringLiteral("⟳")); break;
            case console::BannerKind::Pending: icon->setText(QStringLiteral("⇧")); break;
            case console::BannerKind::None: icon->clear(); break;
        }
    }
}

void OwnerDashboard::showInPageArea(QWidget* page) {
    // Asking for the page already shown must not delete it, hence the comparison. Any other page
    // is discarded before its successor takes the place.
    if (shown_ && shown_ != page) discard(shown_);
    shown_ = page;
    if (!pageArea_ || !page) return;
    page->setParent(pageArea_->parentWidget());
    pageArea_->addWidget(page);
    page->show();
    // buildMobile hides a page's own title bar under a tab with an app bar. The wide layout has no
    // such bar, so a page coming from there gets its title back.
    for (QWidget* bar : page->findChildren<QWidget*>())
        if (bar->property("pageTitleBar").toBool()) bar->show();
}

void OwnerDashboard::selectPage(int page) {
    // Checked again here: a refused page is never built.
    if (!mayOpenConsolePage(page, user())) return;
    const int old = selectedPage_;
    // Remembers the page from which the user entered the forms; going from form to form leaves it
    // alone. From 12 to 35 and on to 42, beforeForm_ stays 12, and finishing 42 returns there.
    if (console::isEntryForm(page) && !console::isEntryForm(old)) beforeForm_ = old;
    selectedPage_ = page;
    // Before the first build it is enough to note the number, as buildDesktop opens the selected
    // page.
    if (!built_ || !wide_) return;
    // Choosing the shown page again keeps it with what is typed. Going from 12 to 25 keeps the
    // screen too, provided 25 is offered: shownNumber_ stays 12 and only the highlight moves.
    const bool keep = shown_ && shownNumber_ >= 0 && console::sameScreen(shownNumber_, page) &&
                      (shownNumber_ == page || offered(page));
    if (!keep) {
        shownNumber_ = page;
        showInPageArea(buildPage(page, nullptr));
        // The keyboard goes on in the page chosen, not in the menu.
        focusFirstField(shown_);
    }
    updateHighlight();
}

// Restyles only the rows whose state differs from their "selected" property, so a change of page
// touches the old row and the new one and leaves the others alone.
void OwnerDashboard::updateHighlight() {
    if (!sidebar_) return;
    for (QPushButton* b : sidebar_->findChildren<QPushButton*>()) {
        const QVariant page = b->property("consolePage");
        if (!page.isValid()) continue;
        const bool selected = console::isSelectedItem(page.toInt(), selectedPage_);
        if (b->property("selected").toBool() == selected) continue;
        b->setProperty("selected", selected);
        b->setStyleSheet(rowStyle(selected));
    }
}

// Returns to the page the user came from once a form is done. A form that is neither the shown
// page nor inside it is ignored, and so is every form in the narrow layout.
void OwnerDashboard::formFinished(QWidget* form, const std::any&) {
    if (!wide_ || !shown_ || !(form == shown_ || shown_->isAncestorOf(form))) return;
    // The user's rights are asked again, since they may have changed while the form was open; page
    // 0 takes the place of a page now refused.
    const int back = mayOpenConsolePage(beforeForm_, user()) ? beforeForm_ : 0;
    beforeForm_ = 0;
    // The form is done, so a fresh page replaces it even when the page
    // before shares its screen.
    shownNumber_ = -1;
    selectPage(back);
}

// ---- Narrow layout -----------------------------------------------------------

QWidget* OwnerDashboard::buildMobile(QWidget* keptBody) {
    const AppLocalizations& texts = textsOf(ctx_);
    // The index is used without a test: selectTab refuses numbers outside the list, and
    // switchLayout sets either a tab it found or 0. Any new place that sets selectedTab_ has to
    // keep to that.
    const auto& tab = console::tabs()[static_cast<std::size_t>(selectedTab_)];

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("ownerMobileLayout"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (tab.appBar) {
        QList<QWidget*> actions;
        if (QWidget* bell = makeBell(nullptr)) actions << bell;
        if (ctx_.syncStatus) actions << new SyncStatusIndicator(*ctx_.syncStatus);
        if (offered(42)) {
            auto* receipt = new QToolButton;
            receipt->setObjectName(QStringLiteral("paymentEntryButton"));
            receipt->setText(QStringLiteral("✉"));
            receipt->setToolTip(QStringLiteral("Payment Entry"));
            receipt->setAutoRaise(true);
            receipt->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 18px; border: none; }"));
            connect(receipt, &QToolButton::clicked, this, [this] { pushPage(42); });
            actions << receipt;
        }
        auto* language = new QToolButton;
        language->setObjectName(QStringLiteral("languageMenuButton"));
        language->setText(QStringLiteral("अ/A"));
        language->setToolTip(QStringLiteral("Language"));
        language->setAutoRaise(true);
        language->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; border: none; }"));
        auto* menu = new QMenu(language);
        menu->setObjectName(QStringLiteral("languageMenu"));
        for (const auto& [label, code] : {std::pair{QStringLiteral("English"), QStringLiteral("en")},
                                          std::pair{QStringLiteral("नेपाली"), QStringLiteral("ne")}}) {
            QAction* a = menu->addAction(label);
            // A copy for the handler, which runs long after this pass of the loop is over.
            const QString locale = code;
            a->setObjectName(QStringLiteral("language_") + locale);
            connect(a, &QAction::triggered, this, [this, locale] {
                if (ctx_.language) ctx_.language->setLocale(locale);
            });
        }
        // Opened right-aligned under the button, so it stays inside a narrow window.
        connect(language, &QToolButton::clicked, menu, [language, menu] {
            // Right edges line up: with a button 40 wide and a menu 120 wide, x is 40 - 120 = -80,
            // so the menu starts 80 pixels left of the button.
            const QPoint at(language->width() - menu->sizeHint().width(), language->height());
            menu->popup(language->mapToGlobal(at));
        });
        actions << language;
        auto* appBar = new CustomAppBar(ctx_, tab.label.in(texts), true, actions, frame);
        appBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The app bar's back button becomes the menu button: it opens the drawer and gets its own
        // glyph and tooltip. Its object name changes as well, so a later search for "appBarBack"
        // no longer finds it.
        appBar->setBackAction([this] { openDrawer(); });
        if (auto* menuButton = appBar->findChild<QToolButton*>(QStringLiteral("appBarBack"))) {
            menuButton->setObjectName(QStringLiteral("ownerMenuButton"));
            menuButton->setText(QStringLiteral("☰"));
            menuButton->setToolTip(QStringLiteral("Open navigation menu"));
        }
        column->addWidget(appBar);
    }

    mobileBody_ = new QWidget(frame);
    mobileBody_->setObjectName(QStringLiteral("ownerTabBody"));
    // As in the wide layout's page area, the page's minimum size must not decide how small the
    // window can get.
    mobileBody_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* bodyColumn = new QVBoxLayout(mobileBody_);
    // Under the quick-action button a strip of its own: the page ends above
    // it, so the button never covers a figure.
    bodyColumn->setContentsMargins(0, 0, 0, tab.floatingButton ? 56 + 16 + 8 : 0);
    QWidget* body = nullptr;
    // The number must match exactly here; a page under any other number is discarded and the tab's
    // own page is built.
    if (keptBody && shownNumber_ == tab.page) {
        body = keptBody;
    } else {
        discard(keptBody);
        body = buildPage(tab.page, nullptr);
        shownNumber_ = tab.page;
    }
    body->setParent(mobileBody_);
    bodyColumn->addWidget(body);
    body->show();
    // The tab's bar titles the page: a page's own title bar would repeat it.
    for (QWidget* bar : body->findChildren<QWidget*>())
        if (bar->property("pageTitleBar").toBool()) bar->setVisible(!tab.appBar);
    shown_ = body;
    column->addWidget(mobileBody_, 1);

    // Bottom bar: the tabs whose screens are offered.
    auto* bottom = new QWidget(frame);
    bottom->setObjectName(QStringLiteral("ownerBottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setStyleSheet(QStringLiteral(
        "#ownerBottomBar { background: white; border-top: 1px solid #E0E0E0; }"
        "#ownerBottomBar QToolButton { border: none; background: transparent; color: #757575;"
        "  font-size: 12px; padding: 6px; }"
        "#ownerBottomBar QToolButton[current=\"true\"] { color: %1; font-weight: bold; }")
                              .arg(kPrimaryColour));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    // One icon for each tab, in the order of console::tabs() and read by the same index. A tab
    // added there needs an icon here, or the loop reads past the end of this array.
    const QString tabIcons[] = {QStringLiteral("▦"), QStringLiteral("◔"), QStringLiteral("⚙"), QStringLiteral("⇅")};
    for (std::size_t i = 0; i < console::tabs().size(); ++i) {
        const auto& t = console::tabs()[i];
        // Skipping a tab does not renumber the others: object name, icon and handler go by the
        // index in tabs(), not by the position in the bar.
        if (!offered(t.page)) continue;
        auto* b = new QToolButton(bottom);
        b->setObjectName(QStringLiteral("ownerTab%1").arg(i));
        b->setText(tabIcons[i] + QStringLiteral("\n") + menuText(t.label.in(texts)));
        // The style sheet above matches this property with [current="true"]. It is set once, which
        // is enough because a change of tab rebuilds the whole layout.
        b->setProperty("current", static_cast<int>(i) == selectedTab_);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(b, &QToolButton::clicked, this, [this, i] { selectTab(static_cast<int>(i)); });
        bottomRow->addWidget(b, 1);
    }
    column->addWidget(bottom);
    // With no tab offered, the empty bar and its border line are hidden.
    bottom->setVisible(bottomRow->count() > 0);

    if (tab.floatingButton && ctx_.consolePages &&
        !console::offeredQuickActions(*ctx_.consolePages, user()).empty()) {
        // The button is a child of the frame but in no layout, so it floats over the body;
        // placeFloating gives it its position.
        auto* fab = new QPushButton(QStringLiteral("+"), frame);
        fab->setObjectName(QStringLiteral("quickActionsButton"));
        fab->setProperty("fab", true);
        fab->setToolTip(textsOf(ctx_).text(Txt::quickActions));
        fab->setFixedSize(56, 56);
        connect(fab, &QPushButton::clicked, this, &OwnerDashboard::openQuickActions);
        fab_ = fab;
        // The page's last rows scroll clear of the button (once per page).
        if (shown_ && !shown_->property("fabClearance").toBool())
            if (auto* scroll = shown_->findChild<QScrollArea*>())
                if (QLayout* inner = scroll->widget() ? scroll->widget()->layout() : nullptr) {
                    // Adds 72 pixels, the button's 56 and a gap of 16. The property on the page
                    // marks it as done, since a kept page passes through here on each rebuild: a
                    // margin of 16 becomes 88 once and must not grow to 160 the next time.
                    QMargins m = inner->contentsMargins();
                    m.setBottom(m.bottom() + 56 + 16);
                    inner->setContentsMargins(m);
                    shown_->setProperty("fabClearance", true);
                }
    }
    // Drawer and sheet are made hidden and in no layout. As they belong to the frame, a rebuild
    // also closes them if they were open.
    drawer_ = buildDrawer(frame);
    sheet_ = buildQuickActions(frame);
    return frame;
}

QWidget* OwnerDashboard::buildDrawer(QWidget* parent) {
    const AppLocalizations& texts = textsOf(ctx_);
    auto* drawer = new QWidget(parent);
    drawer->setObjectName(QStringLiteral("ownerDrawer"));
    auto* row = new QHBoxLayout(drawer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* panel = new QWidget(drawer);
    panel->setObjectName(QStringLiteral("ownerDrawerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(280);
    panel->setStyleSheet(QStringLiteral("#ownerDrawerPanel { background: %1; }").arg(kPrimaryColour));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(firmHeader(panel, QStringLiteral("drawer"), textsOf(ctx_)));
    column->addWidget(whiteDivider(panel));
    QVBoxLayout* list = nullptr;
    column->addWidget(blueScrollList(panel, &list), 1);
    if (ctx_.consolePages) {
        for (const console::DrawerEntry& e : console::offeredDrawer(*ctx_.consolePages, user())) {
            QWidget* inner = list->parentWidget();
            switch (e.kind) {
                case console::DrawerEntry::Kind::Caption:
                    list->addWidget(captionLabel(e.label.in(texts), inner));
                    break;
                case console::DrawerEntry::Kind::Divider: list->addWidget(whiteDivider(inner)); break;
                case console::DrawerEntry::Kind::Logout: {
                    auto* b = menuRow(QStringLiteral("drawerLogout"), QStringLiteral("⏻"), e.label.in(texts), false,
                                      inner);
                    // Works on the text that rowStyle returns: the white of the row is swapped for
                    // a light red, and the rest of the style stays.
                    b->setStyleSheet(b->styleSheet().replace(QStringLiteral("color: white"),
                                                             QStringLiteral("color: #FF8A80")));
                    connect(b, &QPushButton::clicked, this, [this] {
                        closeDrawer();
                        logout();
                    });
                    list->addWidget(b);
                    break;
                }
                case console::DrawerEntry::Kind::Row: {
                    // An entry with a tab number switches the tab inside the console; one without
                    // opens its page above it.
                    if (e.tab >= 0) {
                        auto* b = menuRow(QStringLiteral("drawerTab%1").arg(e.tab), QStringLiteral("•"),
                                          e.label.in(texts), e.tab == selectedTab_, inner);
                        connect(b, &QPushButton::clicked, this, [this, tab = e.tab] {
                            // A new tab rebuilds the layout, so the old drawer is already gone and
                            // closeDrawer finds a new, hidden one. For the tab already shown
                            // selectTab does nothing, and closeDrawer is what closes the drawer.
                            selectTab(tab);
                            closeDrawer();
                        });
                        list->addWidget(b);
                    } else {
                        auto* b = menuRow(QStringLiteral("drawerPage%1").arg(e.page), QStringLiteral("›"),
                                          e.label.in(texts), false, inner);
                        connect(b, &QPushButton::clicked, this, [this, page = e.page] {
                            // Closed before the push, so the user does not come back to an open
                            // drawer.
                            closeDrawer();
                            pushPage(page);
                        });
                        list->addWidget(b);
                    }
                    break;
                }
            }
        }
    }
    list->addStretch(1);
    row->addWidget(panel);
    // Fills the room to the right of the 280 pixel panel; a click on it closes the drawer.
    auto* scrim = new QToolButton(drawer);
    scrim->setObjectName(QStringLiteral("ownerDrawerScrim"));
    scrim->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 138); border: none;"));
    connect(scrim, &QToolButton::clicked, this, &OwnerDashboard::closeDrawer);
    row->addWidget(scrim, 1);
    drawer->hide();
    return drawer;
}

QWidget* OwnerDashboard::buildQuickActions(QWidget* parent) {
    // Laid out like the drawer, but upright: the scrim takes the space above and the panel sits at
    // the bottom edge. The sheet has no size until openQuickActions gives it one.
    auto* sheet = new QWidget(parent);
    sheet->setObjectName(QStringLiteral("quickActionSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scrim = new QToolButton(sheet);
    scrim->setObjectName(QStringLiteral("quickActionScrim"));
    scrim->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 138); border: none;"));
    connect(scrim, &QToolButton::clicked, this, &OwnerDashboard::closeQuickActions);
    column->addWidget(scrim, 1);

    auto* panel = new QWidget(sheet);
    panel->setObjectName(QStringLiteral("quickActionPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral(
        "#quickActionPanel { background: white; border-top-left-radius: 20px; border-top-right-radius: 20px; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 20);
    auto* title = new QLabel(textsOf(ctx_).text(Txt::quickActions), panel);
    title->setObjectName(QStringLiteral("quickActionTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    panelColumn->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    int i = 0;
    if (ctx_.consolePages) {
        for (const console::QuickAction& a : console::offeredQuickActions(*ctx_.consolePages, user())) {
            auto* card = new QToolButton(panel);
            card->setObjectName(QStringLiteral("quickAction%1").arg(a.page));
            card->setText(a.icon + QStringLiteral("\n") + menuText(a.label));
            card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            card->setFixedHeight(80);
            card->setStyleSheet(QStringLiteral(
                "QToolButton { background: rgba(25, 118, 210, 20); border: 1px solid rgba(25, 118, 210, 51);"
                " border-radius: 12px; color: %1; font-size: 13px; font-weight: 600; }")
                                    .arg(kPrimaryColour));
            connect(card, &QToolButton::clicked, this, [this, page = a.page] {
                closeQuickActions();
                pushPage(page);
            });
            // Three cards to a row: the fifth has i = 4 and lands in row 1, column 1. i counts
            // only offered actions, so a refused one leaves no hole.
            grid->addWidget(card, i / 3, i % 3);
            ++i;
        }
    }
    panelColumn->addLayout(grid);
    column->addWidget(panel);
    // The shortcut below acts only while the focus is on the sheet or inside it, so the sheet
    // itself must be able to take the focus when it opens.
    sheet->setFocusPolicy(Qt::StrongFocus);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), sheet, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &OwnerDashboard::closeQuickActions);
    sheet->hide();
    return sheet;
}

// Numbers outside the list and the current tab change nothing. Otherwise the narrow layout is
// rebuilt without keeping the page, so each change of tab starts with a fresh one; in the wide
// layout only the number is noted.
void OwnerDashboard::selectTab(int tab) {
    if (tab < 0 || tab >= static_cast<int>(console::tabs().size())) return;
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    if (built_ && !wide_) rebuild(false);
}

void OwnerDashboard::pushPage(int page) { pushConsolePage(ctx_, page); }

void OwnerDashboard::openDrawer() {
    if (!drawer_) return;
    // The drawer is a child of content_, so content_'s own rectangle covers it exactly. The size
    // is taken at opening, and placeFloating follows later resizes while the drawer is open.
    drawer_->setGeometry(content_->rect());
    drawer_->show();
    drawer_->raise();
}

void OwnerDashboard::closeDrawer() {
    if (drawer_) drawer_->hide();
}

// False as well while the console itself is hidden, because isVisible also depends on the parents.
bool OwnerDashboard::isDrawerOpen() const { return drawer_ && drawer_->isVisible(); }

void OwnerDashboard::openQuickActions() {
    if (!sheet_) return;
    sheet_->setGeometry(content_->rect());
    sheet_->show();
    sheet_->raise();
    sheet_->setFocus();  // so Escape reaches it
}

void OwnerDashboard::closeQuickActions() {
    if (sheet_) sheet_->hide();
}

// Runs after each rebuild and each width check, since no layout manages these widgets. A closed
// drawer or sheet is left out, as it gets its size when opened.
void OwnerDashboard::placeFloating() {
    if (!content_) return;
    if (fab_ && mobileBody_) {
        const QRect body = mobileBody_->geometry();
        // Body and button share the frame as parent, so their coordinates agree. For a body of 400
        // by 600 at the origin, right() is 399 and bottom() 599, which puts the button at 327,
        // 527, inside the 80 pixel strip that starts at 520.
        fab_->move(body.right() - fab_->width() - 16, body.bottom() - fab_->height() - 16);
        fab_->raise();
    }
    if (drawer_ && drawer_->isVisible()) drawer_->setGeometry(content_->rect());
    if (sheet_ && sheet_->isVisible()) sheet_->setGeometry(content_->rect());
}

// ---- Bell, panel, logout -------------------------------------------------------

QWidget* OwnerDashboard::makeBell(QWidget* parent) {
    if (!user()) return nullptr;  // nobody signed in: no bell, no subscription
    auto* bell = new NotificationBell([this] { openNotificationPanel(); }, parent);
    followUnreadCount(*bell, ctx_);
    return bell;
}

void OwnerDashboard::openNotificationPanel() {
    // One panel at a time: an open one is closed before the new one is made.
    closeNotificationPanel();
    NotificationOverlay::Callbacks callbacks;
    callbacks.onClose = [this] { closeNotificationPanel(); };
    // Closes the panel and opens a page by class name over the console.
    const auto opener = [this](const QString& name) -> std::function<void()> {
        // An empty function stands for a page the registry does not hold, so whoever calls the
        // callback has to test it first.
        if (!ctx_.pages || !ctx_.pages->contains(name)) return {};
        return [this, name] {
            // Closing only schedules the panel's deletion, so the callback, which was handed to
            // that panel, can go on using its captured name below.
            closeNotificationPanel();
            if (!ctx_.navigator) return;
            if (const PageFactory* factory = ctx_.pages->find(name)) {
                try {
                    if (QWidget* w = (*factory)(ctx_, std::any())) ctx_.navigator->pushPage(w, true);
                } catch (const std::exception& e) {
                    qWarning().noquote() << "Cannot open" << name << ":" << e.what();
                }
            }
        };
    };
    callbacks.onSettings = opener(kNotificationSettings);
    // The inbox, where the badge's unread entries are read and cleared.
    callbacks.onInbox = opener(kNotificationInbox);
    callbacks.onNavigate = [this](int page) { navigateFromPanel(page); };
    // The parent is the window so that the panel can lie over the whole of it. For the same reason
    // it does not go away with content_ or the console and has to be closed explicitly.
    panel_ = new NotificationOverlay(ctx_, window(), std::move(callbacks));
}

void OwnerDashboard::closeNotificationPanel() {
    // May be called when no panel is open; rebuild, logout and the panel's own callbacks rely on
    // that.
    if (!panel_) return;
    discard(panel_);
    panel_ = nullptr;
}

void OwnerDashboard::navigateFromPanel(int page) {
    closeNotificationPanel();
    if (wide_)
        selectPage(page);
    else
        pushPage(page);  // the narrow layout shows no page area
}

void OwnerDashboard::logout() {
    // The panel belongs to the window, so it is closed here and does not stay on over the login.
    closeNotificationPanel();
    signOutToLogin(ctx_);
}

}  // namespace tallyvo

#include "moc_owner_dashboard.cpp"

/*
 * Lays out the frame around a role's page: app bar on top, sidebar and body in the middle, bottom
 * bar below, and a drawer that floats over them. The constructor builds the empty containers and
 * retranslate() fills them, at the start and again on each locale change. menu_ feeds both sidebar
 * and drawer, bottom_ the bottom bar, and a tapped item ends in openMenuItem() or opens the
 * drawer. applyWidth() picks the wide or narrow arrangement from the window's width and keeps the
 * choice in wide_.
 */
#include "components/role_based_shell.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "components/app_bar.h"
#include "components/menu_parts.h"
#include "components/notification_bell.h"
#include "components/sync_status_indicator.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "services/session.h"

namespace tallyvo {
namespace {

constexpr int kDrawerWidth = 280;

// Without a language provider the shell still has texts: it falls back to the English ones.
const AppLocalizations& textsOf(const AppContext& ctx) {
    return ctx.language ? ctx.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
}


const QString kPrimaryColour = QString::fromLatin1(theme::kPrimary);

}  // namespace

RoleBasedShell::RoleBasedShell(AppContext& ctx, UserRole role, const QString& title, QWidget* body,
                               QWidget* parent)
    : QWidget(parent), ctx_(ctx), role_(role), body_(body) {
    setObjectName(QStringLiteral("roleBasedShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar: menu button (narrow only), title, then sync, bell, the
    // accountant's two quick entries and logout.
    appBar_ = new AppBar(title, this);
    appBar_->setBackAction([this] { openDrawer(); });
    // The app bar's back button serves as the menu button. It is looked up by object name and then
    // renamed, so this lookup has to come before the rename. Later uses check the pointer, as the
    // lookup may find nothing.
    menuButton_ = appBar_->findChild<QToolButton*>(QStringLiteral("appBarBack"));
    if (menuButton_) {
        menuButton_->setObjectName(QStringLiteral("shellMenuButton"));
        menuButton_->setText(QStringLiteral("☰"));
        menuButton_->setToolTip(QStringLiteral("Open navigation menu"));
    }
    if (ctx_.syncStatus) appBar_->addAction(new SyncStatusIndicator(*ctx_.syncStatus, appBar_));
    bell_ = new NotificationBell([this] { openPage(page::notificationInbox); }, appBar_);
    appBar_->addAction(bell_);
    if (role_ == UserRole::accountant) {
        // The two quick entries are tested for availability once, here; unlike the menus, they are
        // not tested again when the language changes.
        if (isAvailable({{}, {}, page::supplierPaymentEntry, {}}))
            appBar_->addIconAction(QStringLiteral("shellPaymentEntry"), QStringLiteral("₨"),
                                   QStringLiteral("Payment Entry"),
                                   [this] { openPage(page::supplierPaymentEntry); });
        if (isAvailable({{}, {}, page::receiptEntry, {}}))
            appBar_->addIconAction(QStringLiteral("shellReceiptEntry"), QStringLiteral("✉"),
                                   QStringLiteral("Receipt Entry"),
                                   [this] { openPage(page::receiptEntry); });
    }
    appBar_->addIconAction(QStringLiteral("shellLogout"), QStringLiteral("⏻"), QString(),
                           [this] { logout(); });
    column->addWidget(appBar_);

    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sidebar_ = new QWidget(content);
    sidebar_->setObjectName(QStringLiteral("shellSidebar"));
    sidebar_->setAttribute(Qt::WA_StyledBackground);
    sidebar_->setFixedWidth(theme::kSidebarWidth);
    sidebar_->setStyleSheet(QStringLiteral("#shellSidebar { background: %1; }").arg(kPrimaryColour));
    auto* sideColumn = new QVBoxLayout(sidebar_);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(menuHeader(sidebar_, QStringLiteral("sidebar"), &sidebarName_, &sidebarRole_));
    sideColumn->addWidget(whiteDivider(sidebar_));
    sideColumn->addWidget(blueScrollList(sidebar_, &sidebarList_), 1);
    row->addWidget(sidebar_);

    // The body moves under the content widget and takes all the width the sidebar leaves. Without
    // a body, a stretch takes that width and keeps the sidebar at the left.
    if (body_) {
        body_->setParent(content);
        row->addWidget(body_, 1);
    } else {
        row->addStretch(1);
    }
    column->addWidget(content, 1);

    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("shellBottomBar"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral(
        "#shellBottomBar { background: white; border-top: 1px solid #E0E0E0; }"
        "#shellBottomBar QToolButton { border: none; background: transparent; color: #757575;"
        "  font-size: 12px; padding: 4px; }"
        "#shellBottomBar QToolButton[current=\"true\"] { color: %1; }")
                                  .arg(kPrimaryColour));
    auto* bottomRow = new QHBoxLayout(bottomBar_);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(0);
    column->addWidget(bottomBar_);

    // The drawer: a scrim over the whole shell and a blue panel at the left.
    drawer_ = new QWidget(this);
    drawer_->setObjectName(QStringLiteral("shellDrawer"));
    auto* drawerRow = new QHBoxLayout(drawer_);
    drawerRow->setContentsMargins(0, 0, 0, 0);
    drawerRow->setSpacing(0);
    auto* panel = new QWidget(drawer_);
    panel->setObjectName(QStringLiteral("shellDrawerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(kDrawerWidth);
    panel->setStyleSheet(QStringLiteral("#shellDrawerPanel { background: %1; }").arg(kPrimaryColour));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    // A local pointer is enough: retranslate() updates the drawer's role line but leaves its name
    // alone.
    QLabel* drawerName = nullptr;
    panelColumn->addWidget(menuHeader(panel, QStringLiteral("drawer"), &drawerName, &drawerRole_));
    drawerName->setText(QStringLiteral("Zorbani Suppliers"));  // always English in the drawer
    panelColumn->addWidget(whiteDivider(panel));
    panelColumn->addWidget(blueScrollList(panel, &drawerList_), 1);
    panelColumn->addWidget(whiteDivider(panel));
    auto* language = new QWidget(panel);
    auto* languageRow = new QHBoxLayout(language);
    languageRow->setContentsMargins(20, 12, 20, 12);
    auto* globe = new QLabel(QStringLiteral("अ/A"), language);
    globe->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: bold;"));
    languageRow->addWidget(globe);
    languageLabel_ = new QLabel(language);
    languageLabel_->setObjectName(QStringLiteral("drawerLanguageLabel"));
    languageLabel_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    languageRow->addWidget(languageLabel_, 1);
    languageSwitch_ = new QCheckBox(language);
    languageSwitch_->setObjectName(QStringLiteral("drawerLanguageSwitch"));
    languageRow->addWidget(languageSwitch_);
    connect(languageSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (ctx_.language) ctx_.language->setLocale(on ? QStringLiteral("ne") : QStringLiteral("en"));
    });
    panelColumn->addWidget(language);
    drawerRow->addWidget(panel);
    auto* scrim = new QToolButton(drawer_);
    scrim->setObjectName(QStringLiteral("shellDrawerScrim"));
    // A tool button does not grow by default, so it needs this policy to cover the rest of the
    // drawer: in a shell 400 wide, the panel takes 280 and the scrim the other 120, where a click
    // closes the drawer.
    scrim->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 138); border: none;"));
    connect(scrim, &QToolButton::clicked, this, &RoleBasedShell::closeDrawer);
    drawerRow->addWidget(scrim, 1);
    drawer_->hide();

    if (ctx_.language)
        connect(ctx_.language, &LanguageProvider::localeChanged, this, &RoleBasedShell::retranslate);
    // Needs every label, list and bar made above, since it writes to them without null checks.
    // This first call also fills the menus, which are empty until now.
    retranslate();
    subscribeUnreadCount();
    // Tied to this shell, so the call is dropped if the shell is destroyed before the delay is
    // over.
    QTimer::singleShot(kTokenDelayMs, this, &RoleBasedShell::saveToken);
}

void RoleBasedShell::setTitle(const QString& title) { appBar_->setTitle(title); }

bool RoleBasedShell::isAvailable(const MenuItem& item) const { return isMenuItemAvailable(ctx_, item); }

// Rebuilds both item lists and all their buttons, because the labels are part of the items.
// Availability is tested again on the way, so an item may appear or vanish with a language change.
// The switch and its label follow the provider's language, not the last click.
void RoleBasedShell::retranslate() {
    const AppLocalizations& texts = textsOf(ctx_);
    menu_.clear();
    for (MenuItem& item : menuItemsForRole(role_, texts))
        if (isAvailable(item)) menu_.push_back(std::move(item));
    bottom_.clear();
    for (MenuItem& item : bottomNavItemsForRole(role_, texts))
        if (isAvailable(item)) bottom_.push_back(std::move(item));

    sidebarName_->setText(texts.text(Txt::zorbaniSuppliers));
    const QString roleName = roleDisplayName(role_, texts);
    sidebarRole_->setText(roleName);
    drawerRole_->setText(roleName);
    const bool nepali = ctx_.language && ctx_.language->languageCode() == QStringLiteral("ne");
    languageLabel_->setText(nepali ? QStringLiteral("नेपाली") : QStringLiteral("English"));
    {
        // Without the blocker, setChecked() would fire toggled, whose handler sets the locale
        // again while the shell is still reacting to the last change.
        const QSignalBlocker block(languageSwitch_);
        languageSwitch_->setChecked(nepali);
    }
    fillMenu(sidebarList_, QStringLiteral("sidebarMenuItem"), false);
    fillMenu(drawerList_, QStringLiteral("drawerMenuItem"), true);
    fillBottomBar();
}

void RoleBasedShell::fillMenu(QVBoxLayout* list, const QString& prefix, bool inDrawer) {
    // Takes out the old rows and the trailing stretch; otherwise each language change would add a
    // second set below the first.
    clearLayout(list);
    for (std::size_t i = 0; i < menu_.size(); ++i) {
        const MenuItem& item = menu_[i];
        auto* rowButton = new QPushButton(list->parentWidget());
        rowButton->setObjectName(prefix + QString::number(i));
        rowButton->setText(item.icon + QStringLiteral("   ") + menuText(item.label));
        rowButton->setFlat(true);
        rowButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rowButton->setCursor(Qt::PointingHandCursor);
        // The first row carries the highlight for good: a click opens its item but does not move
        // the mark.
        const bool selected = i == 0;
        rowButton->setProperty("selected", selected);
        rowButton->setStyleSheet(
            selected ? QStringLiteral("QPushButton { color: white; font-weight: bold; text-align: left;"
                                      " background: rgba(255, 255, 255, 26); border: none;"
                                      " border-radius: 0; padding: 10px 20px; font-size: 14px; }")
                     : QStringLiteral("QPushButton { color: rgba(255, 255, 255, 179); text-align: left;"
                                      " background: transparent; border: none; border-radius: 0;"
                                      " padding: 10px 20px; font-size: 14px; }"
                                      "QPushButton:hover { background: rgba(255, 255, 255, 13); }"));
        // The item is captured by copy, since retranslate() clears menu_ and a reference into it
        // would dangle. A drawer row closes the drawer before it opens the item, so the drawer is
        // not left open over the shell.
        connect(rowButton, &QPushButton::clicked, this, [this, item, inDrawer] {
            if (inDrawer) closeDrawer();
            openItem(item);
        });
        list->addWidget(rowButton);
    }
    // Pushes the rows to the top when they do not fill the list's height.
    list->addStretch(1);
}

void RoleBasedShell::fillBottomBar() {
    // The cast holds because the constructor gives the bottom bar a QHBoxLayout and nothing here
    // replaces it.
    auto* row = static_cast<QHBoxLayout*>(bottomBar_->layout());
    clearLayout(row);
    for (std::size_t i = 0; i < bottom_.size(); ++i) {
        const MenuItem& item = bottom_[i];
        auto* button = new QToolButton(bottomBar_);
        button->setObjectName(QStringLiteral("bottomNavItem") + QString::number(i));
        const bool current = i == 0;  // "Home" stays current: a tap never moves it
        button->setProperty("current", current);
        button->setIcon(glyphIcon(item.icon, current ? QColor(theme::kPrimary) : QColor(0x75, 0x75, 0x75)));
        button->setIconSize(QSize(22, 22));
        button->setText(menuText(item.label));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(button, &QToolButton::clicked, this,
                [this, index = static_cast<int>(i)] { tapBottom(index); });
        row->addWidget(button, 1);
    }
}

void RoleBasedShell::tapBottom(int index) {
    if (index < 0 || index >= static_cast<int>(bottom_.size())) return;
    // A copy, so the item stays valid even if opening it leads to bottom_ being refilled.
    const MenuItem item = bottom_[static_cast<std::size_t>(index)];
    // The drawer opens only from the last place in the bar. With five items, index 4 opens it if
    // its item says so; an item of that kind at index 2 would go through openItem() like the
    // others. The range check above makes sure the list is not empty here.
    if (index == static_cast<int>(bottom_.size()) - 1 && item.opensDrawer()) {
        openDrawer();
        return;
    }
    openItem(item);
}

void RoleBasedShell::openItem(const MenuItem& item) { openMenuItem(ctx_, item); }

// Wraps the page name in an item whose other fields are empty, so the bell and the quick entries
// open pages the same way as the menu rows.
void RoleBasedShell::openPage(const QString& pageName) { openMenuItem(ctx_, {{}, {}, pageName, {}}); }

void RoleBasedShell::logout() { signOutToLogin(ctx_); }

// Does nothing in the wide arrangement, where the sidebar already shows the same items. The
// geometry is set before showing because the shell may have been resized while the drawer was
// hidden.
void RoleBasedShell::openDrawer() {
    if (wide_) return;
    drawer_->setGeometry(rect());
    drawer_->show();
    drawer_->raise();
}

void RoleBasedShell::closeDrawer() { drawer_->hide(); }

// Also false while the shell itself is hidden, as Qt counts a child of a hidden widget as not
// visible.
bool RoleBasedShell::isDrawerOpen() const { return drawer_->isVisible(); }

void RoleBasedShell::applyWidth() {
    // Measures the whole window, not this widget, so the choice does not depend on how much of the
    // window the shell gets.
    wide_ = shellIsWide(window()->width());
    sidebar_->setVisible(wide_);
    bottomBar_->setVisible(!wide_);
    if (menuButton_) menuButton_->setVisible(!wide_);
    // Widening the window hides the menu button and closes an open drawer; if the shell stays
    // narrow, an open drawer is fitted to the new size instead.
    if (wide_) closeDrawer();
    if (drawer_->isVisible()) drawer_->setGeometry(rect());
}

void RoleBasedShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void RoleBasedShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The shell may be shown in a window of another width without being resized itself, so the
    // arrangement is worked out again here.
    applyWidth();
}

void RoleBasedShell::subscribeUnreadCount() {
    // One live query per shell, not one per redraw.
    followUnreadCount(*bell_, ctx_);
}

void RoleBasedShell::saveToken() {
    // Runs from the delayed timer, when the page may have been removed or the user may have signed
    // out, so everything is checked now and not when the timer was set.
    if (Navigator::isRemoved(this) || !ctx_.notificationFeed || !ctx_.session) return;
    try {
        const auto user = ctx_.session->currentUser();
        if (!user || user->id.empty()) return;
        ctx_.notificationFeed->saveFcmToken(user->id);
    } catch (const std::exception& e) {
        // A token that cannot be saved leaves just a debug line; the shell goes on without it and
        // does not try again.
        qDebug().noquote() << "Error saving FCM token: " + QString::fromUtf8(e.what());
    }
}

}  // namespace tallyvo

#include "moc_role_based_shell.cpp"

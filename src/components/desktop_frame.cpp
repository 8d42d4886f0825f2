/*
 * Puts a sidebar beside a page when its window is wide enough and nothing above already provides
 * one. useDesktopFrame() gives the navigator a factory that wraps a page in a
 * DesktopLayoutWrapper. The wrapper decides again on each show and resize, creates its AppSidebar
 * the first time it is needed and afterwards only shows or hides it. The sidebar fills its header
 * and rows in retranslate(), at construction and again on each language change. The sidebarScope
 * property, set by the wrapper and looked up through the parents, keeps nested pages from getting
 * a second sidebar.
 */
#include "components/desktop_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "components/form_completion.h"
#include "components/menu_parts.h"
#include "components/role_menus.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "models/enums.h"
#include "services/session.h"

namespace tallyvo {

namespace SidebarScope {
void mark(QWidget* widget, bool present) { widget->setProperty("sidebarScope", present); }

// The walk starts at the widget itself, so a caller asking about its surroundings must pass its
// parent. Null gives false.
bool isPresent(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property("sidebarScope").toBool()) return true;
    return false;
}
}  // namespace SidebarScope

namespace {

// Each role's rows as its own home draws them.
QString rowStyleFor(std::optional<UserRole> role) {
    // An empty role equals neither value tested here, so with nobody signed in the last style
    // applies, as it does for the other roles.
    if (role == UserRole::owner)
        return QStringLiteral("QPushButton { color: white; text-align: left; background: transparent; border: none;"
                              " border-radius: 0; padding: 7px 16px; font-size: 13px; }"
                              "QPushButton:hover { background: rgba(255, 255, 255, 13); }");
    if (role == UserRole::salesman)
        return QStringLiteral("QPushButton { color: white; text-align: left; background: transparent; border: none;"
                              " border-radius: 0; padding: 10px 18px; font-size: 14px; }"
                              "QPushButton:hover { background: rgba(255, 255, 255, 18); }");
    return QStringLiteral("QPushButton { color: rgba(255, 255, 255, 179); text-align: left; background: transparent;"
                          " border: none; border-radius: 0; padding: 10px 20px; font-size: 14px; }"
                          "QPushButton:hover { background: rgba(255, 255, 255, 13); }");
}

}  // namespace

AppSidebar::AppSidebar(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("appSidebar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(theme::kSidebarWidth);
    setStyleSheet(QStringLiteral(
        "#appSidebar { background: #1976D2; }"
        "#appSidebar QLabel { color: white; background: transparent; }"
        "#appSidebar QScrollArea, #appSidebar #sidebarList { background: transparent; border: none; }"
        "#appSidebar QToolButton, #appSidebar QPushButton { color: white; background: transparent;"
        "  border: none; text-align: left; padding: 6px 16px; font-size: 14px; }"
        "#appSidebar QToolButton:hover, #appSidebar QPushButton:hover { background: rgba(255, 255, 255, 13); }"
        "#appSidebar QLabel[caption=\"true\"] { color: rgba(255, 255, 255, 128); font-size: 11px;"
        "  font-weight: bold; letter-spacing: 1px; padding: 12px 16px 4px 16px; }"));

    // Built as the signed-in role's own home builds its sidebar (the same
    // header, the shell's bar height above it, the same rows), so opening a
    // page leaves every entry where it was.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    barSpace_ = new QWidget(this);
    barSpace_->setObjectName(QStringLiteral("sidebarBarSpace"));
    barSpace_->setFixedHeight(theme::kAppBarHeight);
    column->addWidget(barSpace_);
    // menuHeader() sets firm_ and subtitle_, and blueScrollList() below sets rows_. All three are
    // null until then, so both calls must come before retranslate().
    column->addWidget(menuHeader(this, QStringLiteral("sidebar"), &firm_, &subtitle_));
    firm_->setObjectName(QStringLiteral("sidebarFirm"));
    subtitle_->setObjectName(QStringLiteral("sidebarSubtitle"));
    column->addWidget(whiteDivider(this));

    QScrollArea* scroll = blueScrollList(this, &rows_);
    rows_->parentWidget()->setObjectName(QStringLiteral("sidebarList"));
    column->addWidget(scroll, 1);
    column->addWidget(whiteDivider(this));

    auto* bottom = new QHBoxLayout;
    auto* language = new QToolButton(this);
    language->setObjectName(QStringLiteral("sidebarLanguage"));
    language->setText(QStringLiteral("अ/A"));
    language->setToolTip(QStringLiteral("Change Language"));
    connect(language, &QToolButton::clicked, this, [this] {
        if (ctx_.language) ctx_.language->toggle();
    });
    auto* logout = new QToolButton(this);
    logout->setObjectName(QStringLiteral("sidebarLogout"));
    logout->setText(QStringLiteral("⏻"));
    logout->setToolTip(QStringLiteral("Logout"));
    connect(logout, &QToolButton::clicked, this, [this] {
        // The action holds the context and not this sidebar, so it does not depend on the sidebar
        // still existing when it runs.
        AppContext& ctx = ctx_;
        leaveAfterAsking(ctx_, [&ctx] { signOutToLogin(ctx); });
    });
    bottom->addStretch();
    bottom->addWidget(language);
    bottom->addStretch();
    bottom->addWidget(logout);
    bottom->addStretch();
    column->addLayout(bottom);

    if (ctx_.language)
        connect(ctx_.language, &LanguageProvider::localeChanged, this, &AppSidebar::retranslate);
    retranslate();
}

// Rewrites the texts and rebuilds the rows for the user signed in at the time of the call. Without
// a language provider the texts are English; without a user the subtitle is empty.
void AppSidebar::retranslate() {
    const AppLocalizations& texts =
        ctx_.language ? ctx_.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
    firm_->setText(texts.text(Txt::zorbaniSuppliers));
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    subtitle_->setText(user ? roleDisplayName(user->role, texts) : QString());
    const std::optional<UserRole> role = user ? std::optional<UserRole>(user->role) : std::nullopt;
    // The accountant's and storekeeper's homes have their bar above the sidebar.
    barSpace_->setVisible(role == UserRole::accountant || role == UserRole::storekeeper);
    const QString rowStyle = rowStyleFor(role);

    // The signed-in user's own menu: each entry opens its page.
    clearLayout(rows_);
    QWidget* list = rows_->parentWidget();
    const std::vector<MenuItem> items = sidebarMenuFor(ctx_);
    int index = 0;
    for (const MenuItem& item : items) {
        if (item.caption) {
            // A caption without text serves only as an 8-pixel gap between groups of rows.
            if (item.label.isEmpty()) {
                auto* gap = new QWidget(list);
                gap->setFixedHeight(8);
                rows_->addWidget(gap);
                continue;
            }
            auto* caption = new QLabel(item.label, list);
            // The property matches the caption rule in the sidebar's style sheet. The label's own
            // sheet then takes precedence, and its zero padding leaves the inset to the contents
            // margins alone.
            caption->setProperty("caption", true);
            caption->setContentsMargins(16, 12, 16, 4);
            caption->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 128); font-size: 10px;"
                                                  " font-weight: bold; letter-spacing: 1.5px; padding: 0;"));
            rows_->addWidget(caption);
            continue;
        }
        // A push button: it keeps the row's symbol and text on one line at the left.
        auto* row = new QPushButton(item.icon + QStringLiteral("   ") + menuText(item.label), list);
        // Only rows that open a page take a number: an entry, a caption and another entry give
        // sidebarEntry0 and sidebarEntry1.
        row->setObjectName(QStringLiteral("sidebarEntry%1").arg(index++));
        row->setProperty("label", item.label);
        row->setFlat(true);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(rowStyle);
        // The item is copied into the handler because the items vector ends with this call.
        connect(row, &QPushButton::clicked, this, [this, item] {
            AppContext& ctx = ctx_;
            leaveAfterAsking(ctx_, [&ctx, item] { openMenuItem(ctx, item); });
        });
        rows_->addWidget(row);
    }
    rows_->addStretch();
}

DesktopLayoutWrapper::DesktopLayoutWrapper(AppContext& ctx, QWidget* page, QWidget* parent)
    : QWidget(parent), ctx_(ctx), page_(page) {
    setObjectName(QStringLiteral("desktopFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The wrapper becomes the page's parent, so the page is deleted with it. The page must not be
    // null.
    page_->setParent(this);
    row->addWidget(page_, 1);
}

// Brings the sidebar in line with the window that now holds the wrapper. The width tested is the
// window's and not the wrapper's own: 800 gives no sidebar, 801 gives one.
void DesktopLayoutWrapper::update_() {
    QWidget* win = window();
    // The wrapper can end up in a different window, so the event filter moves along with it. When
    // the wrapper is itself the window, resizeEvent() already covers its changes.
    if (win != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = win;
        if (win && win != this) win->installEventFilter(this);
    }
    // The parent is asked because the wrapper marks itself below; starting at itself, it would
    // find its own mark on the next call and hide the sidebar.
    const bool wanted = win && framedAt(win->width()) && !SidebarScope::isPresent(parentWidget());
    if (wanted && !sidebar_) {
        sidebar_ = new AppSidebar(ctx_, this);
        // Index 0 places the sidebar before the page. The cast relies on the QHBoxLayout set in
        // the constructor.
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, sidebar_);
    }
    if (sidebar_) sidebar_->setVisible(wanted);
    // The mark is cleared again when the sidebar hides, so it tells what is shown now.
    SidebarScope::mark(this, wanted);
}

void DesktopLayoutWrapper::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update_();
}

void DesktopLayoutWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_();
}

bool DesktopLayoutWrapper::eventFilter(QObject* watched, QEvent* event) {
    // This only observes: the base class result is passed on, so the window still handles its own
    // resize.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) update_();
    return QWidget::eventFilter(watched, event);
}

void useDesktopFrame(Navigator& navigator, AppContext& ctx) {
    // The factory keeps a reference to ctx, so ctx must live as long as the navigator can frame
    // pages.
    navigator.setFramer([&ctx](QWidget* page) { return new DesktopLayoutWrapper(ctx, page); });
}

}  // namespace tallyvo

#include "moc_desktop_frame.cpp"

#include "components/desktop_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_context.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"

namespace tallyvo {

namespace SidebarScope {
void mark(QWidget* widget, bool present) { widget->setProperty("sidebarScope", present); }

bool isPresent(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property("sidebarScope").toBool()) return true;
    return false;
}
}  // namespace SidebarScope

namespace {

struct SidebarRow {
    const char* text;  // nullptr: an 8-pixel gap
    bool caption;
    const char* glyph;
    const char* nepali;  // nullptr: always English
};

// The sidebar's rows in order; captions are in capitals.
const SidebarRow kRows[] = {
    {"Dashboard", false, "▦", "ड्यासबोर्ड"},
    {"MANAGEMENT", true, "", nullptr},
    {"Products", false, "▤", "सामानहरू"},
    {"Customers", false, "☺", nullptr},
    {"Suppliers", false, "☻", nullptr},
    {"Users", false, "⚇", nullptr},
    {"SALES & PURCHASES", true, "", nullptr},
    {"Orders", false, "⛁", "अर्डरहरू"},
    {"Sales", false, "⊞", nullptr},
    {"Purchases", false, "⛟", nullptr},
    {"Sales Returns", false, "↺", nullptr},
    {"Expenses", false, "≣", "खर्चहरू"},
    {"INVENTORY", true, "", nullptr},
    {"Godown Stock", false, "⌂", nullptr},
    {"Van Stock", false, "⛟", nullptr},
    {"Stock Counting", false, "☑", nullptr},
    {"Routes", false, "⤳", nullptr},
    {"Low Stock Alerts", false, "⚠", nullptr},
    {"REPORTS & ANALYTICS", true, "", nullptr},
    {"Analytics", false, "◔", nullptr},
    {"Locations", false, "⌖", nullptr},
    {"Commissions", false, "¤", nullptr},
    {"Product Profit", false, "↗", nullptr},
    {"Customer Report", false, "▣", nullptr},
    {"Outstanding Aging", false, "◫", nullptr},
    {"Customer Ledger", false, "▥", nullptr},
    {"Supplier Ledger", false, "▥", nullptr},
    {"Profit & Loss", false, "▮", nullptr},
    {"Payment Reminders", false, "♫", nullptr},
    {"Price History", false, "⌇", nullptr},
    {"Dead Stock", false, "▧", nullptr},
    {"Trip Reports", false, "▨", nullptr},
    {"Truck Management", false, "⛟", nullptr},
    {"ADMIN TOOLS", true, "", nullptr},
    {"Staff Profiles", false, "☺", nullptr},
    {"Export Data", false, "⇩", nullptr},
    {"Targets & Tiers", false, "♛", nullptr},
    {"Backup & Restore", false, "⇧", nullptr},
    {"Import Products", false, "⇪", nullptr},
    {"Import Customers", false, "⊕", nullptr},
    {"Activity Log", false, "◷", nullptr},
    {nullptr, true, "", nullptr},
    {"Settings", false, "⚙", "सेटिङ्स"},
};

QString objectNameFor(const QString& text) {
    QString key;
    for (const QChar c : text)
        if (c.isLetterOrNumber()) key += c;
    return QStringLiteral("sidebarItem") + key;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 61); border: none;"));
    return line;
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

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(4);

    auto* symbol = new QLabel(QStringLiteral("⌂"), this);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setStyleSheet(QStringLiteral("font-size: 40px;"));
    column->addWidget(symbol);
    auto* firm = new QLabel(QStringLiteral("Zorbani Suppliers"), this);
    firm->setObjectName(QStringLiteral("sidebarFirm"));
    firm->setAlignment(Qt::AlignCenter);
    firm->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    column->addWidget(firm);
    auto* subtitle = new QLabel(QStringLiteral("Owner Dashboard"), this);
    subtitle->setObjectName(QStringLiteral("sidebarSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 12px;"));
    column->addWidget(subtitle);
    column->addSpacing(8);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("sidebarList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const SidebarRow& row : kRows) {
        if (!row.text) {
            rows->addSpacing(8);
            continue;
        }
        const QString text = QString::fromUtf8(row.text);
        if (row.caption) {
            auto* caption = new QLabel(text, list);
            caption->setProperty("caption", true);
            rows->addWidget(caption);
            continue;
        }
        // A push button: it keeps the row's symbol and text on one line at the left.
        auto* item = new QPushButton(list);
        item->setObjectName(objectNameFor(text));
        item->setFlat(true);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        item->setCursor(Qt::PointingHandCursor);
        // Every entry leads to the home console; the guard sends other roles home.
        connect(item, &QPushButton::clicked, this, [this] {
            if (ctx_.navigator) ctx_.navigator->clearAndPush(QStringLiteral("/owner"));
        });
        translated_.push_back({item, QString::fromUtf8(row.glyph) + QStringLiteral("   ") + text,
                               row.nepali ? QString::fromUtf8(row.glyph) + QStringLiteral("   ") +
                                                QString::fromUtf8(row.nepali)
                                          : QString()});
        rows->addWidget(item);
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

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
    connect(logout, &QToolButton::clicked, this, [this] { signOutToLogin(ctx_); });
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

void AppSidebar::retranslate() {
    const bool nepali = ctx_.language && ctx_.language->isNepali();
    for (const auto& t : translated_) {
        QString text = nepali && !t.nepali.isEmpty() ? t.nepali : t.english;
        // "&" would mark a shortcut letter ("Profit & Loss").
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        t.button->setText(text);
    }
}

DesktopLayoutWrapper::DesktopLayoutWrapper(AppContext& ctx, QWidget* page, QWidget* parent)
    : QWidget(parent), ctx_(ctx), page_(page) {
    setObjectName(QStringLiteral("desktopFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    page_->setParent(this);
    row->addWidget(page_, 1);
}

void DesktopLayoutWrapper::update_() {
    QWidget* win = window();
    if (win != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = win;
        if (win && win != this) win->installEventFilter(this);
    }
    const bool wanted = win && framedAt(win->width()) && !SidebarScope::isPresent(parentWidget());
    if (wanted && !sidebar_) {
        sidebar_ = new AppSidebar(ctx_, this);
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, sidebar_);
    }
    if (sidebar_) sidebar_->setVisible(wanted);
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
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) update_();
    return QWidget::eventFilter(watched, event);
}

void useDesktopFrame(Navigator& navigator, AppContext& ctx) {
    navigator.setFramer([&ctx](QWidget* page) { return new DesktopLayoutWrapper(ctx, page); });
}

}  // namespace tallyvo

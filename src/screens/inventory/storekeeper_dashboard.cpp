/*
 * Builds the storekeeper's home page once, in the constructor; after that only the low-stock
 * banner changes. loadLowStock counts in the background, stores the number in lowStockCount_ and
 * lets showCount draw it, at the start and at each refresh. The cards from the page registry go
 * through openPage, which looks the page up again, builds it and pushes it onto the navigator. The
 * registry, navigator and database may each be absent from the context: the page still opens, with
 * fewer cards, clicks that do nothing or a count that stays as it was.
 */
#include "screens/inventory/storekeeper_dashboard.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include "components/async_call.h"
#include "components/menu_parts.h"
#include "components/role_based_shell.h"
#include "components/role_menus.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "screens/inventory/godown_rules.h"
#include "screens/inventory/godown_stock_screen.h"
#include "services/firestore_service.h"

namespace tallyvo {

namespace {

// One colour serves both the drawn glyph and the title. The height is fixed and the width free, so
// cards in a row share the space the layout gives them.
QToolButton* dashboardCard(QWidget* parent, const QString& name, const QString& icon, const QString& title,
                           const char* colour) {
    auto* card = new QToolButton(parent);
    card->setObjectName(name);
    card->setIcon(glyphIcon(icon, QColor(QLatin1String(colour))));
    card->setIconSize(QSize(36, 36));
    card->setText(title);
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    card->setFixedHeight(110);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E0E0E0; border-radius: 12px;"
                                       " color: %1; font-size: 16px; font-weight: bold; }"
                                       "QToolButton:hover { background: #FAFAFA; }")
                            .arg(QLatin1String(colour)));
    return card;
}

QLabel* sectionHeading(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    return l;
}

}  // namespace

StorekeeperDashboard::StorekeeperDashboard(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("storekeeperDashboard"));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("storekeeperBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // The desktop's pull-to-refresh.
    auto* refresh = new QToolButton(inner);
    refresh->setObjectName(QStringLiteral("refreshLowStock"));
    refresh->setText(QStringLiteral("⟳  Refresh"));
    refresh->setToolButtonStyle(Qt::ToolButtonTextOnly);
    refresh->setAutoRaise(true);
    refresh->setStyleSheet(QStringLiteral("QToolButton { color: #1976D2; font-weight: bold; background: transparent; }"));
    connect(refresh, &QToolButton::clicked, this, &StorekeeperDashboard::loadLowStock);
    column->addWidget(refresh, 0, Qt::AlignRight);

    banner_ = new QFrame(inner);
    banner_->setObjectName(QStringLiteral("lowStockBanner"));
    // The selector names the object, so the border and background stay on the banner and do not
    // spread to the labels inside it. It must match the object name set above.
    banner_->setStyleSheet(QStringLiteral("#lowStockBanner { background: #FFEBEE; border: 1px solid #EF9A9A;"
                                          " border-radius: 10px; }"));
    auto* b = new QHBoxLayout(banner_);
    b->setContentsMargins(14, 12, 14, 12);
    auto* warn = new QLabel(QStringLiteral("⚠"), banner_);
    warn->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 26px;"));
    b->addWidget(warn);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Low Stock Alert"), banner_);
    title->setStyleSheet(QStringLiteral("color: #C62828; font-weight: bold; font-size: 15px;"));
    texts->addWidget(title);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("lowStockText"));
    bannerText_->setWordWrap(true);
    bannerText_->setStyleSheet(QStringLiteral("color: #B71C1C;"));
    texts->addWidget(bannerText_);
    b->addLayout(texts, 1);
    auto* view = new QPushButton(QStringLiteral("View"), banner_);
    view->setObjectName(QStringLiteral("viewLowStock"));
    view->setStyleSheet(QStringLiteral("QPushButton { background: #D32F2F; }"));
    // The banner's button is made whether or not the product page is registered; openPage then
    // does nothing if it is missing.
    connect(view, &QPushButton::clicked, this, [this] { openPage(page::productList); });
    b->addWidget(view);
    column->addWidget(banner_);

    column->addWidget(sectionHeading(inner, QStringLiteral("Van Operations")));
    auto* vans = new QHBoxLayout;
    vans->setSpacing(12);
    // Each registry look-up below tests this first, so find() is not called through a null
    // pointer.
    const bool hasPages = ctx_.pages != nullptr;
    struct PageCard {
        const char* name;
        const char* icon;
        const char* title;
        const char* colour;
        // Points at the page-name constant instead of copying it; the loops read it through the
        // pointer.
        const QString* page;
    };
    const PageCard vanCards[] = {
        {"cardLoadVan", "⇪", "Load Van", "#388E3C", &page::vanLoading},
        {"cardReturnVan", "⇩", "Return Van", "#F57C00", &page::vanReturn},
        {"cardVanStock", "⛟", "Van Stock", "#1976D2", &page::vanStockReport},
    };
    for (const PageCard& c : vanCards) {
        // A card whose page is not built opens nothing, so it is not shown.
        if (!hasPages || !ctx_.pages->find(*c.page)) continue;
        // The glyphs lie outside Latin-1 and need fromUtf8; names and titles are plain ASCII.
        auto* card = dashboardCard(inner, QString::fromLatin1(c.name), QString::fromUtf8(c.icon),
                                   QString::fromLatin1(c.title), c.colour);
        // The page name is copied into the handler. `c` refers to an array that is gone when the
        // constructor returns, so capturing it by reference would leave a click reading dead
        // memory.
        connect(card, &QToolButton::clicked, this, [this, target = *c.page] { openPage(target); });
        // Equal stretch lets the cards that are shown, one, two or three, fill the row in equal
        // parts.
        vans->addWidget(card, 1);
    }
    column->addLayout(vans);

    column->addWidget(sectionHeading(inner, QStringLiteral("Inventory")));
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    int at = 0;
    // Fills two columns row by row: cards 0, 1 and 2 go to (0,0), (0,1) and (1,0). The counter
    // moves only when a card is placed, so a card left out leaves no hole.
    auto place = [&](QToolButton* card) {
        grid->addWidget(card, at / 2, at % 2);
        ++at;
    };
    // Built straight from its class and not through the registry, so this card is shown even when
    // there is no registry.
    auto* godown = dashboardCard(inner, QStringLiteral("cardGodownStock"), QStringLiteral("▤"),
                                 QStringLiteral("Godown Stock"), "#5D4037");
    connect(godown, &QToolButton::clicked, this, [this] {
        // The navigator is tested before the screen is created, so no screen is made that nothing
        // would take over. Each click makes a new one.
        if (ctx_.navigator) ctx_.navigator->pushPage(new GodownStockScreen(ctx_), false);
    });
    place(godown);
    // Button text takes a single ampersand as a shortcut mark; the doubled one shows as "Products
    // & Stock".
    const PageCard inventoryCards[] = {
        {"cardProducts", "☷", "Products && Stock", "#00796B", &page::productList},
        {"cardStockAdjustment", "⇅", "Stock Adjustment", "#795548", &page::stockAdjustment},
    };
    for (const PageCard& c : inventoryCards) {
        if (!hasPages || !ctx_.pages->find(*c.page)) continue;
        auto* card = dashboardCard(inner, QString::fromLatin1(c.name), QString::fromUtf8(c.icon),
                                   QString::fromLatin1(c.title), c.colour);
        connect(card, &QToolButton::clicked, this, [this, target = *c.page] { openPage(target); });
        place(card);
    }
    // The counting tasks an owner assigned to him.
    if (ctx_.navigator && ctx_.navigator->routes().contains(QStringLiteral("/stock-counting/list"))) {
        auto* counting = dashboardCard(inner, QStringLiteral("cardCountingTasks"), QStringLiteral("☑"),
                                       QStringLiteral("Counting Tasks"), "#3F51B5");
        connect(counting, &QToolButton::clicked, this, [this] {
            ctx_.navigator->push(QStringLiteral("/stock-counting/list"));
        });
        place(counting);
    }
    column->addLayout(grid);
    column->addStretch(1);
    scroll->setWidget(inner);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new RoleBasedShell(ctx_, UserRole::storekeeper, QStringLiteral("Storekeeper Dashboard"), scroll, this);
    layout->addWidget(shell_);

    // Drawn first with the starting count of 0, which hides the banner; otherwise it would stand
    // there without text until the first count arrives. Both calls need banner_ and bannerText_ to
    // exist already.
    showCount();
    loadLowStock();
}

void StorekeeperDashboard::loadLowStock() {
    // Copied to a local so that the background step captures the pointer alone and does not reach
    // into the dashboard.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (!fs) throw std::runtime_error("the database is not available");
            // The counting is done in the background as well, so only one number comes back to the
            // UI and the product list is dropped there.
            return godown_rules::lowGodownCount(fs->getProducts());
        },
        [this](std::size_t count) {
            lowStockCount_ = count;
            showCount();
            // Emitted after showCount, so a listener finds the count and the banner already up to
            // date. The failure branch emits it too, so waiting for the signal ends either way.
            emit lowStockLoaded();
        },
        [this](const QString&) {
            // The count shown stays; no message.
            emit lowStockLoaded();
        },
        AsyncOptions{.busy = false});
}

void StorekeeperDashboard::showCount() {
    // The banner shows from a count of 1 and hides at 0; the text is set in both cases, so it
    // never lags behind the number.
    banner_->setVisible(lowStockCount_ > 0);
    bannerText_->setText(q(godown_rules::lowGodownText(lowStockCount_)));
}

void StorekeeperDashboard::openPage(const QString& pageName) {
    // Each missing piece ends the click quietly: no navigator, no registry, or no page under that
    // name.
    if (!ctx_.navigator || !ctx_.pages) return;
    const PageFactory* factory = ctx_.pages->find(pageName);
    if (!factory) return;
    QWidget* built = nullptr;
    try {
        // The factory is given an empty std::any, so the page opens without an argument.
        built = (*factory)(ctx_, std::any());
    } catch (const std::exception& e) {
        // An exception must not escape from a slot into Qt's event loop, so it ends here as a log
        // line. `built` is then still null and nothing is pushed.
        qWarning().noquote() << "Cannot open" << pageName << ":" << e.what();
    }
    if (built) ctx_.navigator->pushPage(built, false);
}

}  // namespace tallyvo

#include "moc_storekeeper_dashboard.cpp"

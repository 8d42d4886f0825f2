#include "screens/routes/route_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "models/route_model.h"
#include "screens/routes/route_rules.h"
#include "services/route_service.h"
#include "services/session.h"

namespace tallyvo {

namespace {

QPushButton* routeTile(const RouteModel& r, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("routeTile"));
    card->setProperty("routeId", q(r.id));
    card->setStyleSheet(QStringLiteral("QPushButton#routeTile { background: white; border: 1px solid #E0E0E0;"
                                       " border-radius: 10px; text-align: left; }"));
    auto* column = new QVBoxLayout(card);
    // A button sizes itself by its text: the layout decides its height.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* name = cardLabel(q(r.name), QStringLiteral("routeName"), card, QStringLiteral("color: #212121; font-weight: bold; font-size: 15px;"));
    name->setMinimumWidth(40);
    top->addWidget(name, 1);
    const bool assigned = r.assignedSalesmanId.has_value();
    const QString colour = QString::fromLatin1(assigned ? kGreen : kOrange);
    top->addWidget(cardLabel(assigned ? QStringLiteral("Assigned") : QStringLiteral("Unassigned"),
                              QStringLiteral("routeBadge"), card,
                              QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 8px;"
                                             " font-size: 11px; font-weight: bold;")
                                  .arg(colour, tinted(QColor(colour), 30))));
    column->addLayout(top);
    if (!r.description.empty()) {
        auto* d = cardLabel(q(r.description), QStringLiteral("routeDescription"), card, QStringLiteral("color: #757575;"));
        d->setWordWrap(true);
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(d);
    }
    auto* facts = new QHBoxLayout;
    facts->addWidget(cardLabel(QStringLiteral("👥 ") + q(route_rules::customerCountText(r.customerCount())),
                                QStringLiteral("routeCustomers"), card, QStringLiteral("color: #616161;")));
    facts->addSpacing(12);
    facts->addWidget(cardLabel(QStringLiteral("📅 ") + q(r.scheduleDisplay()), QStringLiteral("routeSchedule"), card,
                                QStringLiteral("color: #616161;")),
                     1);
    column->addLayout(facts);
    if (r.assignedSalesmanName)
        column->addWidget(cardLabel(QStringLiteral("👤 ") + q(*r.assignedSalesmanName), QStringLiteral("routeSalesman"),
                                     card, QStringLiteral("color: %1;").arg(kBlue)));
    return card;
}

}  // namespace

RouteListScreen::RouteListScreen(AppContext& ctx, QWidget* parent) : PageScaffold(ctx, QStringLiteral("Routes"), parent) {
    setObjectName(QStringLiteral("routeListScreen"));
    appBar()->addRefreshAction(QStringLiteral("routesRefresh"), [this] { loadRoutes(); });
    search_ = new QLineEdit(body());
    search_->setObjectName(QStringLiteral("routeSearch"));
    search_->setPlaceholderText(QStringLiteral("Search routes..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon(), QLineEdit::LeadingPosition)->setText(QStringLiteral("🔍"));
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    bodyLayout()->addWidget(search_);

    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    errorView_ = new QWidget(stack_);
    auto* ec = new QVBoxLayout(errorView_);
    ec->addStretch(1);
    auto* error = new QLabel(QStringLiteral("Error loading routes"), errorView_);
    error->setObjectName(QStringLiteral("routesError"));
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(kRed));
    error->setAlignment(Qt::AlignCenter);
    ec->addWidget(error);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorView_);
    retry->setObjectName(QStringLiteral("routesRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { loadRoutes(); });
    ec->addWidget(retry, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    stack_->addWidget(errorView_);
    list_ = new CardList(QString(), stack_);
    list_->setObjectName(QStringLiteral("routeList"));
    // Room under the last card for the floating button.
    auto* room = new QWidget(list_->host());
    room->setFixedHeight(72);
    list_->addFooter(room);
    stack_->addWidget(list_);
    emptyView_ = new QWidget(stack_);
    auto* mc = new QVBoxLayout(emptyView_);
    mc->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("🛣"), emptyView_);
    icon->setStyleSheet(QStringLiteral("font-size: 48px; color: #BDBDBD;"));
    icon->setAlignment(Qt::AlignCenter);
    mc->addWidget(icon);
    auto* emptyText = new QLabel(emptyView_);
    emptyText->setObjectName(QStringLiteral("routesEmpty"));
    emptyText->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
    emptyText->setAlignment(Qt::AlignCenter);
    mc->addWidget(emptyText);
    auto* create = new QPushButton(QStringLiteral("+  Create Route"), emptyView_);
    create->setObjectName(QStringLiteral("createRouteButton"));
    connect(create, &QPushButton::clicked, this, [this] { openForm(nullptr); });
    mc->addWidget(create, 0, Qt::AlignHCenter);
    mc->addStretch(1);
    stack_->addWidget(emptyView_);
    bodyLayout()->addWidget(stack_, 1);

    fab_ = new QPushButton(QStringLiteral("+"), this);
    fab_->setObjectName(QStringLiteral("addRouteFab"));
    fab_->setProperty("fab", true);
    fab_->setToolTip(QStringLiteral("Add Route"));
    fab_->setFixedSize(56, 56);
    connect(fab_, &QPushButton::clicked, this, [this] { openForm(nullptr); });

    if (ctx_.routes) connect(ctx_.routes, &RouteService::changed, this, [this] { render(); });
    render();
    QTimer::singleShot(0, this, [this] { loadRoutes(); });
}

bool RouteListScreen::canEdit() const {
    return mayPerform(action::editRoutes, ctx_.session ? ctx_.session->currentUser() : std::nullopt);
}

void RouteListScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
    fab_->raise();
}

void RouteListScreen::loadRoutes() {
    if (!ctx_.routes) return;
    runAsync(
        this, [routes = ctx_.routes] { routes->loadRoutes(); },
        [this] {
            render();
            emit loaded();
        },
        [this](const QString&) { emit loaded(); }, AsyncOptions{.busy = false});
}

void RouteListScreen::render() {
    const bool editor = canEdit();
    fab_->setVisible(editor);
    if (!ctx_.routes) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (ctx_.routes->isLoading()) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (ctx_.routes->error()) {
        stack_->setCurrentIndex(1);
        return;
    }
    const std::string query = search_->text().toStdString();
    const RouteList shown = ctx_.routes->searchRoutes(query);
    if (shown->empty()) {
        emptyView_->findChild<QLabel*>(QStringLiteral("routesEmpty"))
            ->setText(query.empty() ? QStringLiteral("No routes defined") : QStringLiteral("No routes found"));
        emptyView_->findChild<QPushButton*>(QStringLiteral("createRouteButton"))->setVisible(query.empty() && editor);
        stack_->setCurrentIndex(3);
        return;
    }
    list_->clear(false);
    for (const auto& r : *shown) {
        QPushButton* tile = routeTile(r, list_->host());
        tile->setCursor(editor ? Qt::PointingHandCursor : Qt::ArrowCursor);
        connect(tile, &QPushButton::clicked, this, [this, r] {
            if (canEdit()) openForm(&r);
        });
        list_->add(tile);
    }
    stack_->setCurrentIndex(2);
}

void RouteListScreen::openForm(const RouteModel* route) {
    if (!ctx_.navigator || !canEdit()) return;
    std::any args;
    if (route) args = *route;
    ctx_.navigator->push(QStringLiteral("/routes/form"), args, [self = QPointer<RouteListScreen>(this)](const std::any& result) {
        if (!self) return;
        const bool* saved = std::any_cast<bool>(&result);
        if (saved && *saved) self->loadRoutes();
    });
}

}  // namespace tallyvo

#include "moc_route_list_screen.cpp"

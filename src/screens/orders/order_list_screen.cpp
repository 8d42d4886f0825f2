/*
 * Shows a list of orders with a count, a total, a search field and status chips. The salesman and
 * status narrow the database query in loadOrders, while the search text only narrows what was
 * already fetched, in rebuild, which redraws the chips, figures and cards from the result.
 * Pressing a card opens the order form; its button rechecks the stored order, opens a sale and
 * then marks the order fulfilled. Pages opened from here hand back a std::any, and only a true in
 * it makes the list load again. Answers from loads that a newer one has overtaken are dropped by
 * comparing generation numbers.
 */
#include "components/qt_text.h"
#include "screens/orders/order_list_screen.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/route_args.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_rules.h"
#include "screens/sales/sales_pages.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {


// The members point at string literals, so a StatusLook can be copied and returned freely. The
// marks are not ASCII and have to be read with fromUtf8.
struct StatusLook {
    const char* colour;
    const char* mark;
    const char* word;
};

// Every listed status returns inside the switch, and there is no default, so a compiler can warn
// when a new status is added. The grey look below it catches a value outside the enum, such as a
// bad cast from a number.
StatusLook lookOf(OrderStatus s) {
    switch (s) {
    case OrderStatus::pending: return {"#F57C00", "⌛", "Pending"};
    case OrderStatus::confirmed: return {"#1976D2", "✔", "Confirmed"};
    case OrderStatus::fulfilled: return {"#388E3C", "✔✔", "Fulfilled"};
    case OrderStatus::cancelled: return {"#D32F2F", "✕", "Cancelled"};
    }
    return {"#757575", "", ""};
}

// The pointer form of any_cast gives null instead of throwing when the result is empty or holds
// another type, so a page closed without an answer counts as "nothing changed".
bool isTrue(const std::any& result) {
    const bool* b = std::any_cast<bool>(&result);
    return b != nullptr && *b;
}

}  // namespace

// The session's role overrides the id passed in before the first load, so the query and the new
// order form both work with the corrected id. The widgets are built next, and the first rebuild
// and load come last because they use them.
OrderListScreen::OrderListScreen(AppContext& ctx, std::optional<std::string> salesmanId, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Orders"), parent), salesmanId_(std::move(salesmanId)) {
    setObjectName(QStringLiteral("orderListScreen"));
    // A salesman's list holds his own orders only, however it was opened.
    if (ctx_.session)
        if (const auto u = ctx_.session->currentUser(); u && u->role == UserRole::salesman) salesmanId_ = u->id;
    // The order in which pages are added fixes their numbers: 0 is busy, 1 the error text, 2 the
    // content. loadOrders switches by these numbers, so a page inserted between them would shift
    // its targets.
    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);

    stack_->addWidget(makeBusyPage(stack_));
    error_ = new QLabel(stack_);
    error_->setObjectName(QStringLiteral("ordersError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    stack_->addWidget(error_);

    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* summary = new QFrame(content);
    summary->setProperty("card", true);
    auto* figures = new QHBoxLayout(summary);
    // Stacks a grey caption over a bold value and returns the value label, which stays blank until
    // rebuild fills it.
    auto figure = [&](const QString& label, const QString& name, const char* colour) {
        auto* box = new QVBoxLayout;
        auto* l = new QLabel(label, summary);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* v = new QLabel(summary);
        v->setObjectName(name);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(QLatin1String(colour)));
        box->addWidget(l);
        box->addWidget(v);
        figures->addLayout(box, 1);
        return v;
    };
    count_ = figure(QStringLiteral("Total Orders"), QStringLiteral("ordersCount"), "#1976D2");
    value_ = figure(QStringLiteral("Total Value"), QStringLiteral("ordersValue"), "#388E3C");
    column->addWidget(summary);

    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("ordersSearch"));
    search_->setPlaceholderText(QStringLiteral("Search by customer or order number..."));
    search_->setClearButtonEnabled(true);
    // Typing starts no query; each keystroke filters the fetched orders again.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(search_);

    // One row that scrolls sideways: a narrow window never cuts a chip's label.
    auto* chipScroll = new QScrollArea(content);
    chipScroll->setObjectName(QStringLiteral("statusChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:horizontal { height: 6px; background: transparent; }"
        "QScrollBar::handle:horizontal { background: #BDBDBD; border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    auto* chipBox = new QWidget(chipScroll);
    auto* chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    // The status is captured by value because the click handler outlives this constructor and the
    // loop variable passed in.
    auto chip = [&](const QString& name, const QString& text, std::optional<OrderStatus> status) {
        auto* b = new QPushButton(text, chipBox);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setObjectName(name);
        // The button carries its own status as a number so that rebuild can tell the chips apart.
        // -1 stands for "All", which works as long as no status has a negative value.
        b->setProperty("status", status ? static_cast<int>(*status) : -1);
        connect(b, &QPushButton::clicked, this, [this, status] { setStatusFilter(status); });
        chipRow->addWidget(b);
        chips_.push_back(b);
    };
    chip(QStringLiteral("chipAll"), QStringLiteral("All"), std::nullopt);
    for (OrderStatus s : {OrderStatus::pending, OrderStatus::confirmed, OrderStatus::fulfilled, OrderStatus::cancelled}) {
        // The length is passed along with the data, so the name needs no terminating zero.
        const QString name = QString::fromLatin1(enumName(s).data(), static_cast<int>(enumName(s).size()));
        chip(QStringLiteral("chip_") + name, QString::fromUtf8(lookOf(s).mark) + QStringLiteral(" ") + name.toUpper(), s);
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chipBox);
    column->addWidget(chipScroll);

    list_ = new CardList({}, content);
    column->addWidget(list_, 1);
    stack_->addWidget(content);

    auto* fab = new QPushButton(QStringLiteral("+  New Order"), body());
    fab->setObjectName(QStringLiteral("newOrderButton"));
    fab->setStyleSheet(QStringLiteral("QPushButton#newOrderButton { background: #FF9800; color: white; "
                                      "border-radius: 24px; min-height: 48px; padding: 0 20px; font-weight: bold; }"));
    connect(fab, &QPushButton::clicked, this, [this] { openNewOrder(); });
    bodyLayout()->addWidget(fab, 0, Qt::AlignRight);

    // Styles the chips and sets the figures for an empty list before any data exists. It reads the
    // search field, labels and list, so it cannot move above their creation.
    rebuild();
    loadOrders();
}

// Fetches with the current salesman and status. The earlier orders stay in fetched_ until a new
// answer replaces them, so a failed load changes only the visible page.
void OrderListScreen::loadOrders() {
    stack_->setCurrentIndex(0);
    // Suppose load 4 is still running when a chip starts load 5: generation_ is now 5, so the
    // answer to 4 is ignored, whichever arrives first. A dropped load does not emit loadFinished
    // either.
    const int generation = ++generation_;
    FirestoreService* fs = ctx_.firestore;
    OrderQuery query;
    query.salesmanId = salesmanId_;
    query.status = filter_;
    runAsync(
        this,
        [fs, query] {
            // Thrown inside the work rather than checked beforehand, so a missing service ends in
            // the same error page as a failed query. The work captures the service pointer and a
            // copy of the query, and reads no member of the screen.
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return fs->getOrders(query);
        },
        [this, generation](std::vector<OrderModel> orders) {
            if (generation != generation_) return;
            fetched_ = std::move(orders);
            // The signal comes after the rebuild, so a listener finds the cards and figures
            // already in place.
            stack_->setCurrentIndex(2);
            rebuild();
            emit loadFinished();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            error_->setText(QStringLiteral("Error: ") + e);
            stack_->setCurrentIndex(1);
            emit loadFinished();
        },
        AsyncOptions{.busy = false});
}

// Choosing the active filter again does nothing, not even a refresh. Otherwise the chips take
// their new colours when the load succeeds and calls rebuild.
void OrderListScreen::setStatusFilter(std::optional<OrderStatus> status) {
    if (status == filter_) return;
    filter_ = status;
    loadOrders();
}

// Derives everything visible from fetched_, filter_ and the search text, and leaves fetched_ whole
// so that clearing the search brings every order back. With 12 orders fetched and 3 matching, the
// count and the value cover those 3.
void OrderListScreen::rebuild() {
    for (QPushButton* chip : chips_) {
        const int s = chip->property("status").toInt();
        // With no filter set only the chip holding -1 is on; otherwise it is the one whose number
        // equals the filter's.
        const bool on = filter_ ? s == static_cast<int>(*filter_) : s < 0;
        // "All" needs its own colour here, since -1 is not a status that lookOf knows.
        const QColor c(s < 0 ? "#616161" : lookOf(static_cast<OrderStatus>(s)).colour);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; "
                                                "padding: 4px 12px; font-weight: bold; }")
                                     .arg(c.name())
                               : QStringLiteral("QPushButton { background: #F5F5F5; color: %1; border: 1px solid "
                                                "#E0E0E0; border-radius: 14px; padding: 4px 12px; }")
                                     .arg(c.name()));
    }
    // Measured after the loop above because the new styles change padding and borders, and with
    // them the height the row asks for.
    if (auto* chipScroll = findChild<QScrollArea*>(QStringLiteral("statusChips")))
        chipScroll->setFixedHeight(chipScroll->widget()->sizeHint().height() + 8);  // room for the thin bar
    shown_ = order_rules::searchOrders(fetched_, search_->text().toStdString());
    count_->setText(QString::number(shown_.size()));
    value_->setText(q(fmt::moneyWhole(order_rules::totalValue(shown_))));
    // The text depends on how many orders were fetched, not how many are shown, so an empty result
    // and a search without matches can be told apart.
    list_->emptyLabel()->setText(QStringLiteral("🛒\n") + q(order_rules::emptyText(fetched_.size())));
    list_->clear(shown_.empty());
    for (const auto& o : shown_) list_->add(buildCard(o));
}

// Builds one card under the list's host widget. What its handlers need later is stored as an id or
// a copy, because the order passed in is an element of shown_, which the next rebuild replaces.
QWidget* OrderListScreen::buildCard(const OrderModel& o) {
    const StatusLook look = lookOf(o.status);
    const QColor c(look.colour);
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("orderCard"));
    card->setProperty("card", true);
    card->setProperty("orderId", q(o.id));
    card->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so this screen watches the card's mouse events in
    // eventFilter, which recognises the card by its object name.
    card->installEventFilter(this);
    auto* column = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    auto* number = new QLabel(q(o.orderNumber), card);
    number->setObjectName(QStringLiteral("orderNumber"));
    number->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto* badge = new QLabel(QString::fromUtf8(look.mark) + QStringLiteral(" ") + QString::fromUtf8(look.word), card);
    badge->setObjectName(QStringLiteral("orderStatus"));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                             .arg(c.name(), tinted(c, 30)));
    top->addWidget(number, 1);
    top->addWidget(badge);
    column->addLayout(top);
    column->addWidget(new QLabel(QStringLiteral("👤 ") + withNepali(o.customerName, o.customerNameNepali), card));
    column->addWidget(new QLabel(QStringLiteral("☎ ") + q(o.customerPhone), card));
    auto* bottom = new QHBoxLayout;
    auto* items = new QLabel(QString::number(o.lineItems.size()) + QStringLiteral(" items"), card);
    items->setStyleSheet(QStringLiteral("color: #757575;"));
    auto* total = new QLabel(q(fmt::money(o.totalAmount)), card);
    total->setObjectName(QStringLiteral("orderTotal"));
    total->setStyleSheet(QStringLiteral("color: #1976D2; font-weight: bold;"));
    bottom->addWidget(items, 1);
    bottom->addWidget(total);
    column->addLayout(bottom);
    if (order_rules::canProceedToSale(o.status)) {
        auto* proceed = new QPushButton(QStringLiteral("Proceed to Sale"), card);
        proceed->setObjectName(QStringLiteral("proceedToSaleButton"));
        proceed->setStyleSheet(QStringLiteral("QPushButton { background: #388E3C; color: white; }"));
        // Captures a copy of the order, since the reference could dangle by the time the button is
        // pressed.
        connect(proceed, &QPushButton::clicked, this, [this, o] { proceedToSale(o); });
        column->addWidget(proceed);
    }
    return card;
}

// Turns a mouse release on a card into opening its order. Plain labels pass the release up to the
// card, so pressing the text works too, while a click on the sale button is consumed by that
// button.
bool OrderListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("orderCard")) {
        const std::string id = watched->property("orderId").toString().toStdString();
        for (const auto& o : shown_)
            if (o.id == id) {
                openOrder(o);
                break;
            }
        // The release ends here even when no shown order has the card's id.
        return true;
    }
    return PageScaffold::eventFilter(watched, event);
}

// Leaves args.order empty, which the form takes as a new order, and hands over the salesman the
// list is limited to. A saved order is fetched by a reload rather than inserted, so the query
// decides whether it belongs under the current filter.
void OrderListScreen::openNewOrder() {
    if (ctx_.navigator == nullptr) return;
    OrderFormArgs args;
    args.salesmanId = salesmanId_;
    ctx_.navigator->pushPage(new OrderFormScreen(ctx_, args), true, [this](const std::any& r) {
        if (isTrue(r)) loadOrders();
    });
}

// Opens the form by route name with a copy of the order; having an order in the arguments is what
// makes the form edit instead of create.
void OrderListScreen::openOrder(const OrderModel& order) {
    if (ctx_.navigator == nullptr) return;
    OrderFormArgs args;
    args.order = order;
    ctx_.navigator->push(QStringLiteral("/orders/form"), args, [this](const std::any& r) {
        if (isTrue(r)) loadOrders();
    });
}

// Reads the order again by id before selling. If the card still says pending but the stored order
// is fulfilled, the user gets a message and a fresh list, and no sale page opens.
void OrderListScreen::proceedToSale(const OrderModel& order) {
    if (ctx_.navigator == nullptr) return;
    // The list may be older than the order: another device may have sold it.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, id = order.id] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return fs->getOrder(id);
        },
        [this, order](std::optional<OrderModel> stored) {
            if (stored && (stored->status == OrderStatus::fulfilled || stored->status == OrderStatus::cancelled)) {
                showError(this, q("Order " + order.orderNumber +
                                  (stored->status == OrderStatus::fulfilled ? " is already fulfilled" : " is cancelled")));
                loadOrders();
                return;
            }
            // The stored order wins, so a sale starts from its latest contents; when the lookup
            // finds none, the listed copy is used.
            openSale(stored.value_or(order));
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
}

// Runs after a database answer, not directly from the click, so it checks the navigator itself.
// The order is updated only once the sale page returns true; leaving that page any other way keeps
// the order and the list as they are.
void OrderListScreen::openSale(const OrderModel& order) {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->pushPage(makeSalesEntryScreen(ctx_, std::nullopt, order), false, [this, order](const std::any& r) {
        if (!isTrue(r)) return;
        // Built from the order captured when the sale page opened, with a new status and update
        // time.
        const OrderModel done = order.copyWith({.status = OrderStatus::fulfilled, .updatedAt = clock::now()});
        FirestoreService* fs = ctx_.firestore;
        runAsync(
            this,
            [fs, done] {
                if (fs == nullptr) throw std::runtime_error("the database is not available");
                fs->updateOrder(done);
            },
            [this] { loadOrders(); },
            [this, number = order.orderNumber](const QString& e) {
                // The sale stands; say so rather than leave the order looking open for no reason.
                logLine("Error marking order " + number + " fulfilled: " + e.toStdString());
                showWarning(this, QStringLiteral("Sale saved; order not marked fulfilled"));
                // Reloads after a failure as well, so the card shows the status the database
                // really holds.
                loadOrders();
            },
            AsyncOptions{.busy = false});
    });
}

}  // namespace tallyvo

#include "moc_order_list_screen.cpp"

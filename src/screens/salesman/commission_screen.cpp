/*
 * Shows a salesman's commission records as three sums above a list of cards that open on a tap.
 * The constructor builds the fixed widgets once, draws the page empty and queues the first load.
 * loadCommissions() hands the base class's readOwn() one function that reads the records and one
 * that stores them in records_. render() then derives the sums and the cards from records_, and
 * picks the loading or the content page from the loading_ flag. Nothing is edited here, so
 * records_ changes only by a load.
 */
#include "screens/salesman/commission_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

#include "components/card_list.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "screens/salesman/salesman_list_rules.h"
#include "screens/salesman/salesman_ui.h"
#include "services/firestore_service.h"

namespace tallyvo {

namespace {

using salesman::commissionMoney;

// The sum cards in the constructor use the same orange, green and red for pending, paid and
// forfeited, so change both places together. Blue for a partial payment has no sum card of its
// own.
QColor statusColour(CommissionStatus s) {
    switch (s) {
        case CommissionStatus::pending: return QColor(kOrange);
        case CommissionStatus::paid: return QColor(kGreen);
        case CommissionStatus::partial: return QColor(kBlue);
        case CommissionStatus::forfeited: return QColor(kRed);
    }
    // Reached only by a value outside the four cases, which is then coloured like a pending one.
    // Leaving out a default label lets compilers warn when a new status is not handled above.
    return QColor(kOrange);
}

// One sum: icon and grey label over the amount in the card's colour.
QFrame* statCard(const QString& icon, const QString& caption, const QColor& colour, const QString& name,
                 QLabel** value, QWidget* parent) {
    // The caller gets the amount label back through `value` and fills it later. The label belongs
    // to the card, so that pointer is good only as long as the card exists.
    QFrame* card = salesman_ui::card(parent, name);
    // The cast is unchecked: salesman_ui::card() has to return a frame whose layout is a
    // QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* top = new QHBoxLayout;
    top->addWidget(cardLabel(icon, {}, card, QStringLiteral("color: %1; font-size: 18px;").arg(colour.name())));
    top->addWidget(cardLabel(caption, {}, card, QStringLiteral("color: #757575;")), 1);
    column->addLayout(top);
    *value = cardLabel(QString(), name + QStringLiteral("Value"), card,
                       QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(colour.name()));
    column->addWidget(*value);
    return card;
}

QWidget* detailRow(const QString& caption, double amount, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    // The caption takes the spare width, which pushes the amounts of all rows to the right edge.
    row->addWidget(cardLabel(caption, {}, w), 1);
    row->addWidget(cardLabel(q(commissionMoney(amount)), {}, w, QStringLiteral("font-weight: bold;")));
    return w;
}

// Builds a closed card: a flat button as the header, with the details in a sibling widget below
// it. Keeping the details outside the button means that a click on them does not close the card.
QWidget* commissionCard(const CommissionModel& c, QWidget* parent) {
    const QColor colour = statusColour(c.status);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("commissionCard"));
    card->setProperty("card", true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* header = new QPushButton(card);
    header->setObjectName(QStringLiteral("commissionCardHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* row = new QHBoxLayout(header);
    // A button sizes itself by its text: the layout decides its height.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(0, 0, 0, 0);
    auto* badge = cardLabel(QStringLiteral("₨"), {}, header,
                            QStringLiteral("color: %1; background: %2; border-radius: 18px; font-size: 16px;")
                                .arg(colour.name(), tinted(colour, 30)));
    // A 36 pixel square with the 18 pixel corner radius set above is drawn as a circle.
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto* middle = new QVBoxLayout;
    middle->addWidget(cardLabel(QStringLiteral("Inv: ") + q(c.invoiceNumber), QStringLiteral("commissionInvoice"),
                                header, QStringLiteral("color: #212121; font-weight: bold;")));
    middle->addWidget(cardLabel(q(salesman::commissionDate(c.saleDate)), QStringLiteral("commissionDate"), header,
                                QStringLiteral("color: #616161; font-size: 12px;")));
    auto* badges = new QHBoxLayout;
    badges->addWidget(cardLabel(q(salesman::statusBadge(c.status)), QStringLiteral("commissionStatus"), header,
                                QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;"
                                               " font-size: 11px; font-weight: bold;")
                                    .arg(colour.name(), tinted(colour, 30))));
    // Independent of the status, so even a paid record can carry this badge.
    if (!c.profitMarginMet)
        badges->addWidget(cardLabel(QStringLiteral("Low Margin"), QStringLiteral("lowMarginBadge"), header,
                                    QStringLiteral("color: #616161; background: #EEEEEE; border-radius: 4px;"
                                                   " padding: 1px 6px; font-size: 11px;")));
    // Takes up the rest of the row, so the badges keep their own width at the left.
    badges->addStretch(1);
    middle->addLayout(badges);
    row->addLayout(middle, 1);
    auto* right = new QVBoxLayout;
    auto* total = cardLabel(q(commissionMoney(c.totalCommission)), QStringLiteral("commissionTotal"), header,
                            QStringLiteral("color: #212121; font-weight: bold;"));
    total->setAlignment(Qt::AlignRight);
    right->addWidget(total);
    // A fully paid record leaves this line out of the header; its paid amount is still among the
    // details.
    if (c.status != CommissionStatus::paid) {
        auto* paid = cardLabel(QStringLiteral("Paid: ") + q(fmt::fixed(c.paidCommission, 2)),
                               QStringLiteral("commissionPaidLine"), header,
                               QStringLiteral("color: #757575; font-size: 12px;"));
        paid->setAlignment(Qt::AlignRight);
        right->addWidget(paid);
    }
    row->addLayout(right);
    column->addWidget(header);

    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("commissionDetails"));
    auto* dc = new QVBoxLayout(details);
    dc->setContentsMargins(0, 4, 0, 0);
    dc->addWidget(detailRow(QStringLiteral("Total Commission"), c.totalCommission, details));
    dc->addWidget(detailRow(QStringLiteral("Paid Commission"), c.paidCommission, details));
    dc->addWidget(detailRow(QStringLiteral("Pending Commission"), c.pendingCommission, details));
    auto* line = new QFrame(details);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    dc->addWidget(line);
    dc->addWidget(detailRow(QStringLiteral("Commissionable Sales"), c.commissionableAmount, details));
    dc->addWidget(detailRow(QStringLiteral("Non-Commissionable"), c.nonCommissionableAmount, details));
    // The date is optional, and dereferencing it when empty would be undefined behaviour.
    if (c.lastPaymentDate)
        dc->addWidget(cardLabel(q(salesman::lastPaymentText(*c.lastPaymentDate)), QStringLiteral("lastPayment"),
                                details, QStringLiteral("color: #757575; font-size: 12px;")));
    // An explicit hide() keeps the details closed when Qt later shows the card together with its
    // children.
    details->hide();
    column->addWidget(details);
    // Naming the details widget as context ends the connection when it is destroyed, so the
    // captured pointer cannot dangle. isVisible() is also false while a parent is hidden, so the
    // toggle relies on the card being on screen when clicked.
    QObject::connect(header, &QPushButton::clicked, details, [details] { details->setVisible(!details->isVisible()); });
    return card;
}

}  // namespace

CommissionScreen::CommissionScreen(AppContext& ctx, QWidget* parent)
    : SalesmanOwnPage(ctx, QStringLiteral("My Commissions"), parent) {
    setObjectName(QStringLiteral("commissionScreen"));
    appBar()->addRefreshAction(QStringLiteral("commissionRefresh"), [this] { loadCommissions(); });
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    const auto [stack, page, column] = makeLoadingPage(body(), {16, 16, 16, 0}, 12);
    // stack_ is inherited, and render() switches its page, so it must be set before the render()
    // call at the end.
    stack_ = stack;
    auto* sums = new QHBoxLayout;
    sums->setSpacing(12);
    // statCard() sets pending_ here, and paid_ and forfeited_ below. render() uses all three
    // without a null check, so none may be left out.
    sums->addWidget(statCard(QStringLiteral("⏳"), QStringLiteral("Pending"), QColor(kOrange),
                             QStringLiteral("pendingSum"), &pending_, page),
                    1);
    sums->addWidget(statCard(QStringLiteral("✔"), QStringLiteral("Paid (Total)"), QColor(kGreen),
                             QStringLiteral("paidSum"), &paid_, page),
                    1);
    column->addLayout(sums);
    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    second->addWidget(statCard(QStringLiteral("✖"), QStringLiteral("Forfeited"), QColor(kRed),
                               QStringLiteral("forfeitedSum"), &forfeited_, page),
                      1);
    // The stretch has the same weight as the card, so Forfeited stays about as wide as the cards
    // above instead of filling the row.
    second->addStretch(1);
    column->addLayout(second);
    column->addWidget(salesman_ui::heading(QStringLiteral("Recents"), page, 17));
    list_ = new CardList(QStringLiteral("No commission records found."), page);
    list_->setObjectName(QStringLiteral("commissionList"));
    column->addWidget(list_, 1);
    bodyLayout()->addWidget(stack_);
    // Gives the labels and the list a defined state before any record has arrived.
    render();
    // The load starts once the event loop runs, after construction has finished. With the page as
    // context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { loadCommissions(); });
}

void CommissionScreen::loadCommissions() {
    // The reading function captures nothing and works from the service and id passed to it; only
    // the storing function touches the page. It replaces records_ as a whole, so a refresh cannot
    // duplicate entries.
    readOwn([](FirestoreService& fs, const std::string& id) { return fs.getCommissions(id); },
            [this](std::vector<CommissionModel> records) { records_ = std::move(records); },
            QStringLiteral("Error loading commissions: "));
}

void CommissionScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    // Worked out anew from the full record list on each call, so the sums cannot drift away from
    // the cards below.
    const salesman::CommissionSums sums = salesman::commissionSums(records_);
    pending_->setText(q(commissionMoney(sums.pending)));
    paid_->setText(q(commissionMoney(sums.paid)));
    forfeited_->setText(q(commissionMoney(sums.forfeited)));
    list_->clear(records_.empty());
    // Cards appear in the order of records_, as nothing is sorted here. They are built afresh, so
    // a card the user had opened is closed again after a redraw.
    for (const auto& r : records_) list_->add(commissionCard(r, list_->host()));
}

}  // namespace tallyvo

#include "moc_commission_screen.cpp"
// The shared base of the salesman's own pages is a Qt class: its moc output
// compiles here.
#include "moc_salesman_own_page.cpp"

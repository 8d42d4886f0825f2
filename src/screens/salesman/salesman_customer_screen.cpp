/*
 * Lists a salesman's customers as cards with balance, sales figures and credit warning, under a
 * band with their number and the total owed. loadData() gives the base page's readOwn() two
 * functions: the first reads and joins customers, balances and sales figures, the second stores
 * the result in customers_ and stats_. render() rebuilds the band and the cards from those two
 * fields. Typing in the search box calls render() directly, so a search needs no new read.
 */
#include "screens/salesman/salesman_customer_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "components/card_list.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "services/firestore_service.h"
#include "utils/customer_rules.h"
#include "utils/receivables.h"

namespace tallyvo {

namespace {

// Makes a caption over an empty value label and hands that label back through value. The caller
// keeps the pointer, here count_ or outstanding_, and render() fills in text and style later.
QWidget* bandFigure(const QString& caption, const QString& name, QLabel** value, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardLabel(caption, {}, w, QStringLiteral("color: #757575; font-size: 12px;")));
    *value = cardLabel(QString(), name, w);
    column->addWidget(*value);
    return w;
}

}  // namespace

SalesmanCustomerScreen::SalesmanCustomerScreen(AppContext& ctx, QWidget* parent)
    : SalesmanOwnPage(ctx, QStringLiteral("My Customers"), parent) {
    setObjectName(QStringLiteral("salesmanCustomerScreen"));
    auto* band = new QFrame(body());
    band->setObjectName(QStringLiteral("customerBand"));
    band->setProperty("card", true);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 10, 16, 10);
    bandRow->addWidget(bandFigure(QStringLiteral("Customers"), QStringLiteral("customerCount"), &count_, band), 1);
    bandRow->addWidget(bandFigure(QStringLiteral("Outstanding"), QStringLiteral("customerOutstanding"), &outstanding_, band),
                       1);
    bodyLayout()->addWidget(band);
    search_ = new QLineEdit(body());
    search_->setObjectName(QStringLiteral("customerSearch"));
    search_->setPlaceholderText(QStringLiteral("Search customers..."));
    // Each change of the text redraws the list from the customers already held.
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    bodyLayout()->addWidget(search_);
    stack_ = new QStackedWidget(body());
    // The busy page has to be added first: render() shows index 0 while loading and index 1, the
    // list, otherwise.
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QStringLiteral("No customers found"), stack_);
    list_->setObjectName(QStringLiteral("salesmanCustomerList"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    appBar()->addRefreshAction(QStringLiteral("customersRefresh"), [this] { loadData(); });
    // Comes after the band, the search box and the stack are made, because render() uses them
    // without testing for null.
    render();
    // Leaves the first read to the event loop, after the constructor has returned; it is dropped
    // if the page is gone by then.
    QTimer::singleShot(0, this, [this] { loadData(); });
}

// The reading function captures nothing and gets the service and the id as arguments, so it cannot
// touch the page's fields. Those are changed in the second function alone.
void SalesmanCustomerScreen::loadData() {
    readOwn(
        [](FirestoreService& fs, const std::string& id) {
            // Each customer's balance counts every sale, receipt and return of
            // his, whoever took them.
            auto customers = fs.getCustomers(id);
            // Read before the list is moved: in one call the order of the
            // two arguments is the compiler's, and an emptied list reads none.
            auto balances = fs.getCustomerBalances(customers);
            customers = customer_rules::withBalances(std::move(customers), balances);
            auto stats = salesman::readCustomerStats(fs, id, customers);
            // The list is worked out from stats before stats is moved into the pair: entries in
            // braces are evaluated from left to right.
            return std::pair{salesman::customersWithSales(customers, stats), std::move(stats)};
        },
        [this](std::pair<std::vector<CustomerModel>, salesman::CustomerStatsMap> result) {
            // Both fields are replaced together, so the lookups by customer id in render() meet
            // figures from the same read as the customers.
            customers_ = std::move(result.first);
            stats_ = std::move(result.second);
        },
        QStringLiteral("Error: "));
}

void SalesmanCustomerScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    // The band counts and adds up the whole list, not the search result: with 40 customers and 3
    // matches it still says 40, and the total owed stays the same.
    count_->setText(QString::number(customers_.size()));
    count_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(kBlue));
    const double owed = receivables::totalOutstanding(customers_);
    outstanding_->setText(money(owed));
    // Red needs a total above zero; a total of zero, or one in the customers' favour, is green.
    outstanding_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(owed > 0 ? kRed : kGreen));
    const auto shown = receivables::searchCustomers(customers_, search_->text().toStdString());
    list_->clear(shown.empty());
    for (const auto& c : shown) {
        // The whole card is one button, so a click anywhere on it or a key press while it has the
        // focus opens the customer.
        auto* card = new QPushButton(list_->host());
        card->setObjectName(QStringLiteral("salesmanCustomerCard"));
        card->setProperty("customerId", q(c.id));
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(QStringLiteral("QPushButton#salesmanCustomerCard { background: white; border: 1px solid #E0E0E0;"
                                           " border-radius: 10px; text-align: left; }"));
        auto* column = new QVBoxLayout(card);
        // A button sizes itself by its text: the layout decides its height.
        column->setSizeConstraint(QLayout::SetMinimumSize);
        column->setContentsMargins(12, 10, 12, 10);
        auto* top = new QHBoxLayout;
        auto* avatar = cardLabel(q(customer_rules::avatarLetter(c.name)), {}, card,
                                 QStringLiteral("color: %1; background: #E3F2FD; border-radius: 18px;"
                                                " font-weight: bold; font-size: 16px;")
                                     .arg(kBlue));
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        top->addWidget(avatar);
        auto* who = new QVBoxLayout;
        who->addWidget(cardLabel(q(c.name), QStringLiteral("customerName"), card, QStringLiteral("color: #212121; font-weight: bold;")));
        who->addWidget(cardLabel(q(c.phone), QStringLiteral("customerPhone"), card,
                                 QStringLiteral("color: #757575; font-size: 12px;")));
        top->addLayout(who, 1);
        // A balance of 150 shows "Due" in red. Zero or a negative balance, say -200, shows "Clear"
        // in green, with the amount in the same colour.
        const bool due = c.outstandingBalance > 0;
        const QString colour = QString::fromLatin1(due ? kRed : kGreen);
        auto* owes = new QVBoxLayout;
        auto* amount = cardLabel(money(c.outstandingBalance), QStringLiteral("customerBalance"), card,
                                 QStringLiteral("color: %1; font-weight: bold;").arg(colour));
        amount->setAlignment(Qt::AlignRight);
        owes->addWidget(amount);
        auto* state = cardLabel(due ? QStringLiteral("Due") : QStringLiteral("Clear"), QStringLiteral("customerDue"),
                                card, QStringLiteral("color: %1; font-size: 12px;").arg(colour));
        state->setAlignment(Qt::AlignRight);
        owes->addWidget(state);
        top->addLayout(owes);
        column->addLayout(top);
        auto* line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
        // Lets a click on the line through to the button under it.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(line);
        auto* chips = new QHBoxLayout;
        // A customer without an entry in stats_ gets the "No transactions yet" text in place of
        // the chips. The last-sale chip has a test of its own, as the date may be missing even
        // where an entry exists.
        const auto it = stats_.find(c.id);
        if (it != stats_.end()) {
            const QString chip = QStringLiteral("color: #616161; font-size: 12px;");
            chips->addWidget(cardLabel(QStringLiteral("🧾 %1 sales").arg(it->second.saleCount),
                                       QStringLiteral("customerSaleCount"), card, chip));
            chips->addWidget(cardLabel(QStringLiteral("₨ ") + money(it->second.totalSales),
                                       QStringLiteral("customerSaleTotal"), card, chip));
            chips->addStretch(1);
            if (it->second.lastSaleDate)
                chips->addWidget(cardLabel(q(salesman::lastSaleText(*it->second.lastSaleDate)),
                                           QStringLiteral("customerLastSale"), card, chip));
        } else {
            chips->addWidget(cardLabel(QStringLiteral("No transactions yet"), QStringLiteral("noTransactions"), card,
                                       QStringLiteral("color: #9E9E9E; font-size: 12px;")));
        }
        column->addLayout(chips);
        // The strip is added just when the rule returns a text, so other cards stay shorter.
        if (const auto warning = salesman::creditWarning(c)) {
            auto* strip = cardLabel(QStringLiteral("⚠ ") + q(*warning), QStringLiteral("creditWarning"), card,
                                    QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 4px 8px;"
                                                   " font-size: 12px;")
                                        .arg(kRed, tinted(QColor(kRed), 25)));
            column->addWidget(strip);
        }
        // Captures the customer by value: c refers into shown, which is gone once render()
        // returns, while the click comes later.
        connect(card, &QPushButton::clicked, this, [this, c] {
            if (ctx_.navigator) ctx_.navigator->push(QStringLiteral("/customers/profile"), c);
        });
        list_->add(card);
    }
}

}  // namespace tallyvo

#include "moc_salesman_customer_screen.cpp"

/*
 * Lists the customers who owe a salesman money, worked out from the device's own records without
 * asking the cloud. loadData() computes the list in a runAsync() job, and its success callback
 * stores it in customers_ before drawing. render() is the single place that draws from customers_,
 * whether after a load, a search edit or a language change. Either outcome of a job emits
 * loaded(), so a listener learns that it ended, not that it succeeded.
 */
#include "screens/salesman/credit_report_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "l10n/language_provider.h"
#include "screens/reports/reports_ui.h"
#include "services/local_storage_service.h"
#include "services/session.h"
#include "utils/customer_rules.h"
#include "utils/receivables.h"

namespace tallyvo {


CreditReportScreen::CreditReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Credit Report"), parent) {
    setObjectName(QStringLiteral("creditReportScreen"));
    auto* band = reports_ui::card(QStringLiteral("creditSummary"), body());
    auto* bc = new QVBoxLayout(band);
    totalCaption_ = reports_ui::label(QString(), {}, band, QColor(0x75, 0x75, 0x75), false, 13);
    total_ = reports_ui::label(QString(), QStringLiteral("creditTotal"), band, QColor(kRed), true, 24);
    count_ = reports_ui::label(QString(), QStringLiteral("creditCount"), band, QColor(0x75, 0x75, 0x75), false, 13);
    bc->addWidget(totalCaption_, 0, Qt::AlignHCenter);
    bc->addWidget(total_, 0, Qt::AlignHCenter);
    bc->addWidget(count_, 0, Qt::AlignHCenter);
    bodyLayout()->addWidget(band);
    search_ = new QLineEdit(body());
    search_->setObjectName(QStringLiteral("creditSearch"));
    search_->setClearButtonEnabled(true);
    // A search edit only redraws from customers_; the device store is not read again.
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    bodyLayout()->addWidget(search_);
    stack_ = new QStackedWidget(body());
    // The order of adding fixes the page numbers loadData() uses: 0 is the busy page and 1 the
    // list.
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QString(), stack_);
    list_->setObjectName(QStringLiteral("creditList"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    appBar()->addIconAction(QStringLiteral("creditRefresh"), QStringLiteral("\u21BB"), QStringLiteral("Refresh"),
                            [this] { loadData(); });
    if (ctx_.language) connect(ctx_.language, &LanguageProvider::localeChanged, this, [this] { retranslate(); });
    // retranslate() sets texts on the labels, search field and list and then calls render(), so it
    // must come after all of them have been created.
    retranslate();
    loadData();
}

// The argument is an index from 0 to 4 into two parallel tables and is not checked. Both must keep
// the same order: 3, for example, is the search hint in either. The English table serves when
// there is no language provider.
QString CreditReportScreen::textOf(int text) const {
    static const char* const kEnglish[] = {"Credit Report", "Total Outstanding", "Overdue Customers",
                                           "Search Customer...", "No dues"};
    static const Txt kTexts[] = {Txt::creditReport, Txt::totalOutstanding, Txt::overdueCustomers, Txt::searchCustomer,
                                 Txt::noDues};
    return ctx_.language ? ctx_.language->text(kTexts[text]) : QString::fromUtf8(kEnglish[text]);
}

void CreditReportScreen::retranslate() {
    appBar()->setTitle(textOf(0));
    totalCaption_->setText(textOf(1));
    search_->setPlaceholderText(textOf(3));
    list_->emptyLabel()->setText(textOf(4));
    // The count line contains a translated word and is put together in render(), so a language
    // change needs a redraw too.
    render();
}

void CreditReportScreen::loadData() {
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user) return;
    stack_->setCurrentIndex(0);
    // The store pointer and the id are copied to locals so that the job captures neither the page
    // nor its context.
    LocalStorageService* local = ctx_.localStorage;
    const std::string salesmanId = user->id;
    runAsync(
        this,
        [local, salesmanId] {
            if (!local) throw std::runtime_error("no device store");
            // The device's balances: as last read, with what is not pushed yet.
            const auto sales = local->getAllSales();
            const auto customers = customer_rules::withDeviceBalances(local->getAllCustomers(), sales, local->getAllReceipts());
            return receivables::creditReportCustomers(customers, sales, salesmanId);
        },
        [this](std::vector<CustomerModel> list) {
            // The new list has to be in place before render(), which reads customers_ for the
            // total, the count and the cards.
            customers_ = std::move(list);
            stack_->setCurrentIndex(1);
            render();
            emit loaded();
        },
        [this](const QString& e) {
            // customers_ is left alone on failure, so the list from the last successful load comes
            // back into view.
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error loading report: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void CreditReportScreen::render() {
    // Total and count cover the whole report, not the search result: with 12 customers and 3
    // matches, the count still says 12 above 3 cards.
    total_->setText(money(receivables::totalOutstanding(customers_)));
    count_->setText(QString::number(customers_.size()) + " " + textOf(2));
    const auto shown = receivables::searchCustomers(customers_, search_->text().toStdString());
    // The flag follows the filtered list, so a search without a match is treated as empty even
    // when customers owe money.
    list_->clear(shown.empty());
    for (const auto& c : shown) {
        auto* card = new QPushButton(list_->host());
        card->setObjectName(QStringLiteral("creditCard"));
        card->setProperty("customerId", q(c.id));
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(60);
        card->setStyleSheet(QStringLiteral("QPushButton#creditCard { background: white; border: 1px solid #E0E0E0; "
                                           "border-radius: 8px; }"));
        auto* row = new QHBoxLayout(card);
        // A button sizes itself by its own text: the layout decides its height.
        row->setSizeConstraint(QLayout::SetMinimumSize);
        row->setContentsMargins(10, 8, 12, 8);
        auto* avatar = reports_ui::label(q(customer_rules::avatarLetter(c.name)), {}, card, QColor(kRed), true, 16);
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        // setStyleSheet() replaces the old sheet, so the label's existing style is put in front to
        // keep it. The added part is bare declarations, so the existing text must be bare too and
        // end with a semicolon.
        avatar->setStyleSheet(avatar->styleSheet() + QStringLiteral("background: #FFEBEE; border-radius: 18px;"));
        row->addWidget(avatar);
        auto* who = new QVBoxLayout;
        who->addWidget(reports_ui::label(q(c.name), QStringLiteral("creditName"), card, QColor(), true));
        who->setSpacing(2);
        who->addWidget(reports_ui::label(q(c.phone), QStringLiteral("creditPhone"), card, QColor(0x75, 0x75, 0x75), false, 12));
        row->addLayout(who, 1);
        row->addWidget(reports_ui::label(money(c.outstandingBalance), QStringLiteral("creditAmount"), card, QColor(kRed), true));
        // The customer is captured by value because `shown` ends with this function and customers_
        // is replaced by the next load, while the card may be clicked at any time. Without a
        // navigator a tap does nothing.
        connect(card, &QPushButton::clicked, this, [this, c] {
            if (ctx_.navigator) ctx_.navigator->push(QStringLiteral("/customers/profile"), c);
        });
        list_->add(card);
    }
}

}  // namespace tallyvo

#include "moc_credit_report_screen.cpp"

/*
 * Shows what customers still owe, split into four age buckets, with a searchable and sortable list
 * of cards that open to their pending invoices. A load runs in the background and ends in
 * showReport, which keeps the rows and totals, sorts and draws; search and sort then work on those
 * rows without reading again. Invoices missing from a row are fetched when its card opens or a
 * reminder is sent, and are stored in the row for later use. Rows move whenever they are sorted or
 * reloaded, so cards refer to them by customer id and not by address.
 */
#include "screens/reports/outstanding_aging_report_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/message_fallback.h"
#include "components/async_call.h"
#include "components/card_list.h"
#include "components/paged_cards.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/receivables_book.h"
#include "services/session.h"
#include "services/service_log.h"
#include "services/whatsapp_service.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

using namespace receivables;

namespace {

// These four arrays are indexed by the number of the AgeBucket, so their order must stay the same
// in all of them and match the enum.
const QColor kBucketColour[4] = {QColor(kGreen), QColor(kOrange), QColor(0xE6, 0x4A, 0x19), QColor(kRed)};
const char* const kBucketCard[4] = {"0-30\nDays", "31-60\nDays", "61-90\nDays", "90+\nDays"};
const char* const kBucketTag[4] = {"0-30: ", "31-60: ", "61-90: ", "90+: "};
const char* const kBucketRow[4] = {"0-30 Days", "31-60 Days", "61-90 Days", "90+ Days"};

// The short name serves the line above the list and the object names of the menu entries, such as
// "sort_Amount"; a changed word changes both.
QString sortName(AgingSort k) {
    switch (k) {
    case AgingSort::total: return QStringLiteral("Amount");
    case AgingSort::name: return QStringLiteral("Name");
    case AgingSort::overdue: return QStringLiteral("90+ Days");
    }
    return {};
}

// The pending invoices of an opened card, under its buckets.
void addInvoices(QWidget* details, QVBoxLayout* dc, const CustomerAging& row) {
    // A row whose invoices are empty adds nothing, not even the heading.
    if (!row.invoices.empty()) {
        auto* ih = new QHBoxLayout;
        ih->addWidget(reports_ui::label(QStringLiteral("Pending Invoices"), {}, details, QColor(), true));
        ih->addStretch();
        ih->addWidget(reports_ui::label(QStringLiteral("%1 invoices").arg(row.invoices.size()), {}, details, reports_ui::kGreyText, false, 12));
        dc->addLayout(ih);
        for (const auto& inv : row.invoices) {
            auto* ib = new QFrame(details);
            ib->setObjectName(QStringLiteral("agingInvoice"));
            // The selector names the frame, which keeps the background and the coloured left edge
            // off the labels inside it.
            ib->setStyleSheet(QStringLiteral("QFrame#agingInvoice { background: #FAFAFA; border-left: 4px solid %1; "
                                             "border-radius: 4px; }")
                                  .arg(kBucketColour[static_cast<int>(inv.bucket)].name()));
            auto* ic = new QGridLayout(ib);
            ic->setContentsMargins(8, 4, 8, 4);
            ic->addWidget(reports_ui::label(q(inv.invoiceNumber), QStringLiteral("agingInvoiceNumber"), ib, QColor(), true),
                          0, 0);
            auto* owed = reports_ui::label(money(inv.outstanding), QStringLiteral("agingInvoiceOwed"), ib, QColor(kRed), true);
            owed->setAlignment(Qt::AlignRight);
            ic->addWidget(owed, 0, 1);
            ic->addWidget(reports_ui::label(q(fmt::ddMMyyyy(inv.saleDate)) + " (" + q(NepaliDateHelper::formatBSOnly(inv.saleDate)) +
                                    ") \u2022 " + QString::number(inv.daysOld) + " days",
                                {}, ib, reports_ui::kGreyText, false, 11),
                          1, 0);
            auto* whole = reports_ui::label(QStringLiteral("Invoice: ") + money(inv.totalAmount), {}, ib, reports_ui::kGreyText, false, 11);
            whole->setAlignment(Qt::AlignRight);
            ic->addWidget(whole, 1, 1);
            // The third grid row exists only for a sale with a salesman's name, so other invoices
            // stay two lines high.
            if (!inv.salesmanName.empty())
                ic->addWidget(reports_ui::label(QStringLiteral("Salesman: ") + q(inv.salesmanName), {}, ib, reports_ui::kGreyText, false, 11), 2, 0);
            dc->addWidget(ib);
        }
    }
}

}  // namespace

OutstandingAgingReportScreen::OutstandingAgingReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Outstanding / Aging Report"), parent) {
    setObjectName(QStringLiteral("outstandingAgingReportScreen"));
    auto* sort = appBar()->addIconAction(QStringLiteral("agingSort"), QStringLiteral("\u21C5"), QStringLiteral("Sort by"), {});
    auto* menu = new QMenu(sort);
    menu->setObjectName(QStringLiteral("agingSortMenu"));
    // The menu's actions are added in this order, and the handler that marks the current one pairs
    // action i with entry i. An action added elsewhere in the menu would break that pairing.
    const std::pair<AgingSort, const char*> entries[] = {{AgingSort::total, "Total Outstanding"},
                                                         {AgingSort::name, "Customer Name"},
                                                         {AgingSort::overdue, "Most Overdue (90+)"}};
    for (const auto& [key, text] : entries) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QStringLiteral("sort_") + sortName(key));
        connect(a, &QAction::triggered, this, [this, key = key] { chooseSort(key); });
    }
    // The texts are rebuilt from `entries` at each opening, so an old arrow does not stay behind.
    // The lambda holds its own copy of the array, since the local one ends with the constructor.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, entries] {
        const auto actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            const bool current = entries[i].first == order_.key;
            actions[i]->setText(QString::fromUtf8(entries[i].second) +
                                (current ? (order_.ascending ? QStringLiteral("  \u2191") : QStringLiteral("  \u2193"))
                                         : QString()));
        }
    });
    connect(sort, &QToolButton::clicked, sort, [sort, menu] { menu->popup(sort->mapToGlobal(QPoint(0, sort->height()))); });
    appBar()->addIconAction(QStringLiteral("agingRefresh"), QStringLiteral("\u21BB"), QStringLiteral("Refresh"),
                            [this] { loadAgingData(); });

    // Page 0 is the busy page and page 1 the report; the loading code switches between them by
    // these numbers.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* page = new QWidget(stack_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* total = reports_ui::card(QStringLiteral("agingTotalCard"), page);
    totalCard_ = total;
    auto* tr = new QHBoxLayout(total);
    auto* tl = new QVBoxLayout;
    tl->addWidget(reports_ui::label(QStringLiteral("Total Outstanding"), {}, total, reports_ui::kGreyText, false, 13));
    grandTotal_ = reports_ui::label(QString(), QStringLiteral("agingGrandTotal"), total, QColor(kRed), true, 22);
    tl->addWidget(grandTotal_);
    tr->addLayout(tl, 1);
    auto* cc = new QVBoxLayout;
    customers_ = reports_ui::label(QString(), QStringLiteral("agingCustomers"), total, QColor(), true, 20);
    cc->addWidget(customers_, 0, Qt::AlignRight);
    cc->addWidget(reports_ui::label(QStringLiteral("Customers"), {}, total, reports_ui::kGreyText, false, 12), 0, Qt::AlignRight);
    tr->addLayout(cc);
    col->addWidget(total);

    auto* buckets = new QHBoxLayout;
    buckets->setSpacing(8);
    for (int b = 0; b < 4; ++b) {
        auto* c = reports_ui::card(QStringLiteral("bucketCard%1").arg(b), page, kBucketColour[b]);
        auto* bc = new QVBoxLayout(c);
        bc->setContentsMargins(6, 6, 6, 6);
        bc->setSpacing(2);
        auto* name = reports_ui::label(QString::fromUtf8(kBucketCard[b]), {}, c, kBucketColour[b], true, 11);
        name->setAlignment(Qt::AlignCenter);
        bc->addWidget(name);
        bucketValue_[b] = reports_ui::label(QString(), QStringLiteral("bucketValue%1").arg(b), c, kBucketColour[b], true, 12);
        bucketValue_[b]->setAlignment(Qt::AlignCenter);
        // Together with the Ignored policy below, this keeps a long amount from widening its card,
        // so the four cards can share the row equally.
        bucketValue_[b]->setMinimumWidth(10);
        bucketValue_[b]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bc->addWidget(bucketValue_[b]);
        bucketShare_[b] = reports_ui::label(QString(), QStringLiteral("bucketShare%1").arg(b), c, reports_ui::kGreyText, false, 11);
        bucketShare_[b]->setAlignment(Qt::AlignCenter);
        bc->addWidget(bucketShare_[b]);
        buckets->addWidget(c, 1);
    }
    col->addLayout(buckets);

    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("agingSearch"));
    search_->setPlaceholderText(QStringLiteral("Search customer..."));
    search_->setClearButtonEnabled(true);
    // Each change of the text filters the rows in memory again; nothing is read from the database.
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    col->addWidget(search_);
    auto* line = new QHBoxLayout;
    count_ = reports_ui::label(QString(), QStringLiteral("agingCount"), page, reports_ui::kGreyText, false, 12);
    sorted_ = reports_ui::label(QString(), QStringLiteral("agingSorted"), page, reports_ui::kGreyText, false, 12);
    line->addWidget(count_);
    line->addStretch();
    line->addWidget(sorted_);
    col->addLayout(line);
    list_ = new PagedCards(QStringLiteral("\u2714\nNo outstanding balances!\nAll customers are up to date."), page);
    list_->setObjectName(QStringLiteral("agingList"));
    col->addWidget(list_, 1);
    stack_->addWidget(page);
    bodyLayout()->addWidget(stack_, 1);

    // Gives the labels their text before the first load. The error path shows the report page
    // without drawing it, so after a failed first load this is what stands there.
    render();
    loadAgingData();
}

// Starts a load and returns. The result arrives in showReport or in the error handler, and both
// leave the busy page and emit loaded().
void OutstandingAgingReportScreen::loadAgingData() {
    loading_ = true;
    stack_->setCurrentIndex(0);
    // The stores and the user are taken here, and the work captures these copies instead of
    // `this`, so it does not touch the screen's fields while it runs.
    LocalStorageService* local = ctx_.localStorage;
    FirestoreService* cloud = ctx_.firestore;
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    runAsync(
        this,
        [local, cloud, user] {
            const bool salesman = user && user->role == UserRole::salesman;
            const std::optional<std::string> salesmanId = salesman ? std::optional(user->id) : std::nullopt;
            // One moment serves both the reading and the ages, so a load that runs across midnight
            // does not mix two days.
            const DateTime now = clock::now();
            // What is still owed, from the running figures the postings keep:
            // the office's devices keep no history to read it from.
            if (cloud) {
                try {
                    // The office's: summed by the database, each customer's
                    // invoices read when his card opens.
                    if (!salesman) return buildAgingReport(readOwedSummary(*cloud, now), now);
                    return buildAgingReport(readOpenBook(*cloud, salesmanId), salesmanId, now);
                } catch (const DatabaseError& e) {
                    // Only a salesman with a device store whose database is unavailable goes on to
                    // the device's sales. Any other error, such as a refused read, is raised again
                    // and ends in the error handler.
                    if (!salesman || !local || e.code() != DatabaseError::Code::Unavailable) throw;
                }
            }
            // A salesman's device keeps his open sales: offline he reads
            // those (returns are not kept there).
            if (!salesman) throw std::runtime_error("the database cannot be reached");
            // Reached after an unavailable database and also when there is no database service at
            // all.
            if (!local) throw std::runtime_error("no device store");
            return buildAgingReport(local->getAllSales(), local->getAllCustomers(), local->getAllReceipts(), {},
                                    salesmanId, now);
        },
        [this](AgingReport report) { showReport(std::move(report)); },
        [this](const QString& e) {
            // The rows and totals of the last good load are kept, so a failed refresh shows the
            // message over the earlier figures. loaded() is emitted here too: it means that the
            // load has ended, not that it succeeded.
            loading_ = false;
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error loading data: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void OutstandingAgingReportScreen::showReport(AgingReport report) {
    loading_ = false;
    // The rows are moved out first and the rest of the report after them. In the opposite order
    // they would already have gone into totals_ and rows_ would be left without them. From here on
    // rows_ is the list to use, not totals_.rows.
    rows_ = std::move(report.rows);
    totals_ = std::move(report);
    // New rows come in the report's order, so the order chosen earlier is applied again before
    // drawing.
    sortAging(rows_, order_);
    stack_->setCurrentIndex(1);
    render();
    emit loaded();
}

// Sorts rows_ in place, which moves the rows; a pointer to one of them does not survive this call
// in any useful sense.
void OutstandingAgingReportScreen::chooseSort(AgingSort key) {
    order_.choose(key);
    sortAging(rows_, order_);
    render();
}

// Draws everything from rows_, totals_, order_ and the search text, so each change of these ends
// with a call here. The totals and buckets cover all customers whatever the search says.
void OutstandingAgingReportScreen::render() {
    const double grand = totals_.grandTotal;
    // Red while anything is owed, green at zero or below; the figure and the card's border share
    // the colour.
    const QString colour = grand > 0 ? QString(kRed) : QString(kGreen);
    grandTotal_->setText(money(grand));
    grandTotal_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 22px;").arg(colour));
    totalCard_->setStyleSheet(
        QStringLiteral("QFrame#agingTotalCard { background: white; border-radius: 8px; border: 2px solid %1; }").arg(colour));
    customers_->setText(QString::number(totals_.customers));
    for (int b = 0; b < 4; ++b) {
        bucketValue_[b]->setText(money(totals_.buckets[b]));
        bucketShare_[b]->setText(QStringLiteral("%1%").arg(sharePercent(totals_.buckets[b], grand)));
    }
    // The search narrows only the cards and this count: if 3 of 40 customers match, the line says
    // 3 while the figure in the total card stays at 40.
    const auto shown = searchAging(rows_, search_->text().toStdString());
    count_->setText(QStringLiteral("%1 customers with outstanding").arg(shown.size()));
    sorted_->setText(QStringLiteral("Sorted: ") + sortName(order_.key) +
                     (order_.ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193")));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(shown.size());
    // Each maker keeps its own `r`, because `shown` ends with this function. Invoices read later
    // go into rows_ and not into this copy, which is why a card asks withInvoices for them.
    for (const auto& r : shown) cards.push_back([this, r](QWidget*) { return customerCard(r); });
    list_->show(std::move(cards));
}

// Calls `then` with the customer's row once its invoices are there: at once if they were read
// before, otherwise after a read in the background. `context` is the widget that `then` works for.
void OutstandingAgingReportScreen::withInvoices(const std::string& customerId, QWidget* context,
                                                std::function<void(const CustomerAging&)> then) {
    // Searches by id on each call, since a sort or a reload during the read can move or replace
    // the rows. The pointer is used at once and not kept.
    const auto find = [this, customerId]() -> CustomerAging* {
        for (auto& r : rows_)
            if (r.customerId == customerId) return &r;
        return nullptr;
    };
    CustomerAging* row = find();
    if (row == nullptr) return;
    if (row->invoicesRead) {
        then(*row);
        return;
    }
    FirestoreService* cloud = ctx_.firestore;
    // The widget may be deleted while the read runs; the QPointer then turns null and can be
    // tested.
    QPointer<QWidget> alive(context);
    runAsync(
        this,
        [cloud, customerId] {
            if (!cloud) throw std::runtime_error("no database");
            return readOwedBook(*cloud, {customerId});
        },
        [find, alive, then = std::move(then)](OpenBook book) {
            // A reload may have dropped the customer in the meantime, for example after he paid;
            // then there is nothing to fill or show.
            CustomerAging* row = find();
            if (row == nullptr) return;
            // Opening the card and pressing the reminder can start two reads for one customer. The
            // second to arrive finds the row filled and leaves it alone.
            if (!row->invoicesRead) fillInvoices(*row, book, clock::now());
            // The row is filled even if the widget has gone, so the next card for this customer
            // needs no read.
            if (alive) then(*row);
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error loading data: ") + e); },
        AsyncOptions{.busy = false});
}

// Builds a closed card: a head that is one large button, and hidden details with the buckets, a
// place for the invoices and the reminder button. `row` is used only while building; the handlers
// keep the id.
QWidget* OutstandingAgingReportScreen::customerCard(const CustomerAging& row) {
    // Any amount older than 90 days turns the border, the icon and its background to the warning
    // look, however small its part of the total.
    const bool over90 = row.days90plus > 0;
    auto* card = reports_ui::card(QStringLiteral("agingCard"), list_->host(),
                                  over90 ? QColor(kRed) : QColor(0xE0, 0xE0, 0xE0));
    card->setProperty("customerName", q(row.customerName));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);

    auto* head = new QPushButton(card);
    head->setObjectName(QStringLiteral("agingCardToggle"));
    head->setFlat(true);
    head->setCursor(Qt::PointingHandCursor);
    head->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; background: transparent; }"));
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 0);
    // A button sizes itself as a button: its rows of name, phone and tags
    // would be squeezed into one line's height.
    hr->setSizeConstraint(QLayout::SetMinimumSize);
    auto* icon = reports_ui::label(over90 ? QStringLiteral("\u26A0") : QStringLiteral("\U0001F464"), {}, head,
                       over90 ? QColor(kRed) : QColor(kOrange), false, 16);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    // Added to the sheet the label already has, because setStyleSheet replaces the old text and
    // would lose the colour and size.
    icon->setStyleSheet(icon->styleSheet() + QStringLiteral("background: %1; border-radius: 16px;")
                                                 .arg(over90 ? QStringLiteral("#FFEBEE") : QStringLiteral("#FFF3E0")));
    hr->addWidget(icon);
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    auto* top = new QHBoxLayout;
    auto* name = reports_ui::label(q(row.customerName), QStringLiteral("agingName"), head, QColor(0x21, 0x21, 0x21), true);
    // A small minimum lets a long name give way so that the amount beside it stays in view.
    name->setMinimumWidth(10);
    top->addWidget(name, 1);
    top->addWidget(reports_ui::label(money(row.total()), QStringLiteral("agingTotal"), head, QColor(kRed), true));
    who->addLayout(top);
    if (!row.phone.empty()) who->addWidget(reports_ui::label(q(row.phone), {}, head, reports_ui::kGreyText, false, 12));
    auto* tags = new QHBoxLayout;
    tags->setSpacing(4);
    for (int b = 0; b < 4; ++b) {
        const double v = row.bucket(static_cast<AgeBucket>(b));
        // Only buckets with an amount get a tag: 500 in the first and 200 in the last give two
        // tags, and the two between are left out.
        if (v > 0)
            tags->addWidget(reports_ui::tag(QString::fromUtf8(kBucketTag[b]) + q(fmt::moneyShort(v)),
                                            QStringLiteral("agingTag"), kBucketColour[b], head));
    }
    tags->addStretch();
    who->addLayout(tags);
    if (row.overLimit())
        who->addWidget(reports_ui::label(QStringLiteral("Credit limit exceeded! (Limit: ") + money(row.creditLimit) + ")",
                             QStringLiteral("agingLimitWarning"), head, QColor(kRed), true, 12));
    hr->addLayout(who, 1);
    col->addWidget(head);

    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("agingDetails"));
    details->hide();
    auto* dc = new QVBoxLayout(details);
    dc->setContentsMargins(0, 4, 0, 0);
    auto* box = new QGridLayout;
    for (int b = 0; b < 4; ++b) {
        // All four buckets are listed here, zeros included. A zero amount turns grey and loses its
        // bold, while its dot keeps the bucket's colour.
        const double v = row.bucket(static_cast<AgeBucket>(b));
        const QColor c = v > 0 ? kBucketColour[b] : reports_ui::kGreyText;
        box->addWidget(reports_ui::label(QStringLiteral("\u25CF"), {}, details, kBucketColour[b]), b, 0);
        box->addWidget(reports_ui::label(QString::fromUtf8(kBucketRow[b]), {}, details), b, 1);
        auto* amount = reports_ui::label(money(v), {}, details, c, v > 0);
        amount->setAlignment(Qt::AlignRight);
        box->addWidget(amount, b, 2);
    }
    const QColor darkRed(0xB7, 0x1C, 0x1C);
    // The buckets take grid rows 0 to 3, the total row 5 and the credit limit row 6; row 4 stays
    // empty.
    box->addWidget(reports_ui::label(QStringLiteral("TOTAL"), {}, details, darkRed, true), 5, 1);
    auto* sum = reports_ui::label(money(row.total()), {}, details, darkRed, true);
    sum->setAlignment(Qt::AlignRight);
    box->addWidget(sum, 5, 2);
    // A limit of zero gets no line.
    if (row.creditLimit > 0) {
        box->addWidget(reports_ui::label(QStringLiteral("Credit Limit"), {}, details), 6, 1);
        auto* lim = reports_ui::label(money(row.creditLimit), {}, details);
        lim->setAlignment(Qt::AlignRight);
        box->addWidget(lim, 6, 2);
    }
    box->setColumnStretch(1, 1);
    dc->addLayout(box);
    // An empty place between the figures and the reminder button. The invoices may arrive after
    // the card is complete, and this keeps them above the button.
    auto* invoiceBox = new QWidget(details);
    invoiceBox->setObjectName(QStringLiteral("agingInvoices"));
    auto* ivl = new QVBoxLayout(invoiceBox);
    ivl->setContentsMargins(0, 0, 0, 0);
    dc->addWidget(invoiceBox);
    // Drawn when the card first opens, from the invoices as read then.
    const auto drawInvoices = [invoiceBox, ivl](const CustomerAging& r) {
        // This runs at each opening, and twice if two reads were under way, so the flag prevents a
        // second set of invoices. It sits on the widget because the lambda is copied. The widget
        // pointers hold because withInvoices checks `details`, their parent, before calling.
        if (invoiceBox->property("drawn").toBool()) return;
        invoiceBox->setProperty("drawn", true);
        addInvoices(invoiceBox, ivl, r);
    };
    // Without a phone number there is nowhere to send a reminder, so the button is left out.
    if (!row.phone.empty()) {
        auto* remind = new QPushButton(QStringLiteral("Send WhatsApp Reminder"), details);
        remind->setObjectName(QStringLiteral("agingRemind"));
        remind->setStyleSheet(QStringLiteral("QPushButton { background: #25D366; color: white; }"));
        // The reminder lists the invoices, so they are read first if needed. The button is the
        // context: if the card is gone before the read ends, no message is started.
        connect(remind, &QPushButton::clicked, this, [this, id = row.customerId, remind] {
            withInvoices(id, remind, [this](const CustomerAging& r) { sendReminder(r); });
        });
        dc->addWidget(remind);
    }
    col->addWidget(details);
    // Closing the card reads nothing. After a failed read the row is still marked as unread, so
    // closing and opening the card tries again.
    connect(head, &QPushButton::clicked, details, [this, details, id = row.customerId, drawInvoices] {
        details->setVisible(!details->isVisible());
        if (details->isVisible()) withInvoices(id, details, drawInvoices);
    });
    return card;
}

// Hands the reminder to WhatsApp with the open invoices and the total. The caller must pass a row
// whose invoices have been read, as withInvoices does.
void OutstandingAgingReportScreen::sendReminder(const CustomerAging& row) {
    // The service writes the message text here through the pointer, and it outlives the try block
    // so that the text is still at hand after an exception.
    std::string unsent;
    bool opened = false;
    try {
        opened = WhatsAppService::sendPaymentReminder(customer_ui::linkOpener(), row.customerName, row.phone,
                                                      invoiceRefs(row), row.total(), &unsent);
    } catch (const std::exception& e) {
        // The exception goes to the log only. `opened` is still false then, so the check below can
        // offer the text.
        logLine(std::string("Error opening WhatsApp: ") + e.what());
    }
    // A handler that is missing or fails leaves the text to copy.
    if (!opened && !unsent.empty()) showUnsentMessage(this, MessageChannel::whatsApp, q(row.phone), q(unsent));
}

}  // namespace tallyvo

#include "moc_outstanding_aging_report_screen.cpp"

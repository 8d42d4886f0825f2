/*
 * Shows sales returns as cards under a count and a total, and keeps that view in step with the
 * search text and with answers that arrive later. Loads and keystrokes go through read, which
 * fetches in the background; finishLoad then leaves the loading state, rebuilds header and cards
 * and starts readAhead, which appends further pages while there are more. generation_ ties these
 * together: read raises it, and an answer, timer or page carrying an older number is dropped.
 * Cards are made from positions in returns_, so between rebuilds that vector may only grow at its
 * end.
 */
#include "components/qt_text.h"
#include "screens/sales/sales_return_list_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>
#include <string>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/paged_cards.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/sales/sales_return_entry_screen.h"
#include "screens/sales/sales_return_rules.h"
#include "services/firestore_service.h"
#include "services/returns_by_page.h"
#include "services/service_log.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {


QColor toneColour(return_rules::Tone t) {
    using T = return_rules::Tone;
    switch (t) {
    case T::red: return QColor(0xD3, 0x2F, 0x2F);
    case T::orange: return QColor(0xF5, 0x7C, 0x00);
    case T::purple: return QColor(0x7B, 0x1F, 0xA2);
    case T::brown: return QColor(0x79, 0x55, 0x48);
    case T::blue: return QColor(0x19, 0x76, 0xD2);
    // Grey shares the return after the switch, which also covers a value outside the enumerators,
    // so no path ends without a colour.
    case T::grey: break;
    }
    return QColor(0x75, 0x75, 0x75);
}

QLabel* badge(const return_rules::Badge& b, const QString& name, QWidget* parent) {
    const QColor c = toneColour(b.tone);
    auto* l = new QLabel(q(b.text), parent);
    l->setObjectName(name);
    // The text takes the tone's colour as it is and the background a tinted form of it, so a tone
    // needs just one colour.
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px; "
                                    "font-size: 11px;")
                         .arg(c.name(), tinted(c, 30)));
    return l;
}

// Cards made a step at a time; a page of returns is read ahead of them.
constexpr int kReturnsPage = 40;

}  // namespace

// What one read brings back, handed over whole so that the members change together on the UI
// thread. A search leaves next empty, because its matches arrive all at once, and that keeps
// readAhead from adding unfiltered pages to them.
struct SalesReturnListScreen::Read {
    std::string search;
    std::vector<SalesReturnModel> returns;
    std::optional<DateCursor> next;
    ReturnsTotals totals;
};

SalesReturnListScreen::SalesReturnListScreen(AppContext& ctx, SalesReturnListHooks hooks, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Sales Returns"), parent), hooks_(hooks) {
    setObjectName(QStringLiteral("salesReturnListScreen"));
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadReturns(); });

    spinner_ = new Spinner(QColor(0x19, 0x76, 0xD2), 36, body());
    spinner_->setObjectName(QStringLiteral("returnsSpinner"));
    bodyLayout()->addWidget(spinner_, 1, Qt::AlignCenter);

    content_ = new QWidget(body());
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QFrame(content_);
    header->setObjectName(QStringLiteral("returnsHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#returnsHeader { background: #FFEBEE; border-radius: 8px; }"));
    auto* headerColumn = new QVBoxLayout(header);
    count_ = new QLabel(header);
    count_->setObjectName(QStringLiteral("returnsCount"));
    count_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    total_ = new QLabel(header);
    total_->setObjectName(QStringLiteral("returnsTotal"));
    total_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    headerColumn->addWidget(count_);
    headerColumn->addWidget(total_);
    column->addWidget(header);

    search_ = new QLineEdit(content_);
    search_->setObjectName(QStringLiteral("returnsSearch"));
    search_->setPlaceholderText(QStringLiteral("Search by customer, return # or invoice #..."));
    search_->setClearButtonEnabled(true);
    // A search reads the matches behind what is shown.
    connect(search_, &QLineEdit::textChanged, this, [this] { read(false); });
    column->addWidget(search_);

    // The list's request for more runs readAhead, so revealing cards is what pulls in further
    // database pages. Its page size equals the query's, and one step of cards uses up one page.
    list_ = new PagedCards(QStringLiteral("No sales returns yet\nTap + to create a new return"), content_,
                           {.pageSize = kReturnsPage,
                            .trigger = PagedCards::Trigger::showMoreButton,
                            .scrollAsks = true,
                            .asked = [this] { readAhead(); }});
    column->addWidget(list_, 1);

    auto* fab = new QPushButton(QStringLiteral("+  New Return"), content_);
    fab->setObjectName(QStringLiteral("newReturnButton"));
    fab->setStyleSheet(QStringLiteral("QPushButton#newReturnButton { background: #FF9800; color: white; "
                                      "border-radius: 24px; min-height: 48px; padding: 0 20px; font-weight: bold; }"));
    connect(fab, &QPushButton::clicked, this, [this] { openNewReturn(); });
    column->addWidget(fab, 0, Qt::AlignRight);
    bodyLayout()->addWidget(content_, 1);

    // Fills the header and list from the still empty members first, so both have a defined state
    // before the load hides content_.
    rebuild();
    loadReturns();
}

void SalesReturnListScreen::setLoading(bool on) {
    // loading_ is more than a display flag: the callbacks of a load test it to tell whether that
    // load has already been given up. Change it here, together with the visibility.
    loading_ = on;
    spinner_->setVisible(on);
    content_->setVisible(!on);
}

void SalesReturnListScreen::loadReturns() {
    if (Navigator::isRemoved(this)) return;
    // Must come before read, since a load's answer is ignored while loading_ is false.
    setLoading(true);
    logLine("[SalesReturnList] Loading returns...");
    read(true);
    // Taken after read, which raises generation_. A copy made earlier would never match and the
    // time limit would do nothing.
    const int generation = generation_;
    // A query that hangs is given up; the list shown before stays.
    QTimer::singleShot(hooks_.queryLimit, this, [this, generation] {
        // With the default limit of 10 s, a load answered after 2 s has loading_ false when the
        // timer fires, and a newer read has changed the number; either way there is nothing left
        // to give up.
        if (generation != generation_ || !loading_) return;
        logLine("[SalesReturnList] Query timed out after " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hooks_.queryLimit).count()) + "s");
        // Giving up does not raise generation_, so a late answer still carries the current number.
        // It is dropped because finishLoad has set loading_ to false.
        finishLoad(generation);
        showError(this, QStringLiteral("Error loading returns: timed out"));
    });
}

// Without a search: the database's count and total and the first page.
// With one: every match, found by a pass over the returns off this thread
// (a text inside a name has no index to serve it).
void SalesReturnListScreen::read(bool load) {
    // Typing two letters starts two reads, say numbers 5 and 6. If 5 answers last it no longer
    // equals generation_ and is dropped, so the list keeps the matches of the newer text.
    const int generation = ++generation_;
    // A page still being read belongs to the old number, and its callbacks return before they
    // clear this flag. Without the reset here readAhead would stay blocked.
    pageInFlight_ = false;
    // The background job gets this pointer and its own copy of the search text instead of the
    // screen, because widgets may only be touched on the UI thread.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, search = search_->text().toStdString()] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            Read r;
            r.search = search;
            if (search.empty()) {
                // The totals need their own query because the page below holds at most
                // kReturnsPage returns: with 100 stored, the header has to say 100 while 40 are
                // read.
                r.totals = getSalesReturnsTotals(*fs);
                ReturnsPage page = getSalesReturnsPage(*fs, std::nullopt, kReturnsPage);
                r.returns = std::move(page.returns);
                r.next = std::move(page.next);
                return r;
            }
            // A list of one, reused for each return, lets searchReturns decide the match by its
            // own rules without first gathering all returns in memory. Count and total are added
            // up here as well, so the header describes the matches alone.
            std::vector<SalesReturnModel> one(1);
            forEachSalesReturn(*fs, [&](const SalesReturnModel& ret) {
                one[0] = ret;
                if (!return_rules::searchReturns(one, search).empty()) {
                    r.totals.count += 1;
                    r.totals.total += ret.totalReturnAmount;
                    r.returns.push_back(ret);
                }
            });
            return r;
        },
        [this, generation, load](Read r) {
            // Only a load is also judged by loading_. A search read runs with the spinner hidden
            // and loading_ false, so the number alone decides for it.
            if (generation != generation_ || (load && !loading_)) return;  // timed out meanwhile
            logLine("[SalesReturnList] Loaded " + std::to_string(r.returns.size()) + " returns");
            returns_ = std::move(r.returns);
            next_ = std::move(r.next);
            totals_ = r.totals;
            finishLoad(generation);
        },
        [this, generation, load](const QString& e) {
            if (generation != generation_ || (load && !loading_)) return;
            logLine("[SalesReturnList] Error: " + e.toStdString());
            // No member has been replaced at this point, so finishLoad rebuilds the cards from the
            // returns held before the failure.
            finishLoad(generation);
            showError(this, QStringLiteral("Error loading returns: ") + e);
        },
        AsyncOptions{.busy = false});
}

void SalesReturnListScreen::finishLoad(int generation) {
    if (generation != generation_) return;
    setLoading(false);
    rebuild();
    // Sent when members and cards agree, so a listener can read shownReturns() at once. It also
    // follows a search read; pages appended later send no signal.
    emit loadFinished();
    readAhead();
}

// Reads the next page while fewer than a page are read beyond the cards asked for.
void SalesReturnListScreen::readAhead() {
    // With 40 returns read and 40 cards wanted, 40 is below 80 and a page is fetched; at 80
    // reading pauses until the list asks again. An empty next_ means the last page or a search
    // result is already here.
    if (pageInFlight_ || !next_ || returns_.size() >= list_->wanted() + kReturnsPage || ctx_.firestore == nullptr) return;
    pageInFlight_ = true;
    FirestoreService* fs = ctx_.firestore;
    const int generation = generation_;
    // The cursor is copied into the job because a newer read may replace next_ while the query
    // runs.
    runAsync(
        this, [fs, after = *next_] { return getSalesReturnsPage(*fs, after, kReturnsPage); },
        [this, generation](ReturnsPage page) {
            // Leaves pageInFlight_ alone on purpose: read has already reset it, and by now it may
            // stand for a page of the newer generation.
            if (generation != generation_) return;
            pageInFlight_ = false;
            // The first new position. With 40 held and 40 arriving, cards are made for 40 to 79
            // and the existing ones stay.
            const std::size_t from = returns_.size();
            returns_.insert(returns_.end(), std::make_move_iterator(page.returns.begin()),
                            std::make_move_iterator(page.returns.end()));
            next_ = std::move(page.next);
            list_->setMoreComing(next_.has_value());
            list_->append(cardsFrom(from));
            readAhead();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            // next_ is kept, so the same page can be tried when the list asks again. Calling
            // readAhead from here would repeat a lasting failure without end.
            pageInFlight_ = false;
            showError(this, QStringLiteral("Error loading returns: ") + e);
        },
        AsyncOptions{.busy = false});
}

void SalesReturnListScreen::rebuild() {
    // Uses totals_ and not the size of returns_, which without a search counts just the pages read
    // so far.
    count_->setText(QString::number(totals_.count) + QStringLiteral(" Returns"));
    total_->setText(QStringLiteral("Total: ") + money(totals_.total));
    list_->setMoreComing(next_.has_value());
    list_->show(cardsFrom(0));
}

std::vector<std::function<QWidget*(QWidget*)>> SalesReturnListScreen::cardsFrom(std::size_t from) {
    std::vector<PagedCards::Maker> cards;
    // Each maker holds a position, not a reference: appending a page may move the vector's
    // elements, but their positions stay the same. Code that replaces returns_ must rebuild the
    // cards before any old maker runs, as finishLoad does.
    for (std::size_t i = from; i < returns_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(returns_[i]); });
    return cards;
}

QWidget* SalesReturnListScreen::buildCard(const SalesReturnModel& r) {
    const auto reason = return_rules::reasonBadge(r.returnReason);
    const QColor colour = toneColour(reason.tone);
    // The parent is the list's host, taken directly; the widget passed to the maker in cardsFrom
    // is not used.
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("returnCard"));
    // The rule names the card because QLabel is a QFrame too, and a bare QFrame rule would draw
    // the border round each label inside.
    card->setStyleSheet(QStringLiteral("QFrame#returnCard { background: white; border: 1px solid %1; "
                                       "border-radius: 8px; }")
                            .arg(colour.name()));
    auto* column = new QVBoxLayout(card);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("↩"), card);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    // A radius of 18 on the fixed 36 by 36 label makes it a circle.
    icon->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 18px; font-size: 18px;")
                            .arg(colour.name()));
    top->addWidget(icon);
    auto* names = new QVBoxLayout;
    auto* number = new QLabel(q(r.returnNumber), card);
    number->setObjectName(QStringLiteral("returnNumber"));
    number->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* customer = new QLabel(withNepali(r.customerName, r.customerNameNepali), card);
    customer->setObjectName(QStringLiteral("returnCustomer"));
    names->addWidget(number);
    names->addWidget(customer);
    top->addLayout(names, 1);
    auto* amount = new QLabel(money(r.totalReturnAmount), card);
    amount->setObjectName(QStringLiteral("returnAmount"));
    amount->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: bold;"));
    top->addWidget(amount);
    column->addLayout(top);

    auto* line = new QHBoxLayout;
    auto* date = new QLabel(q(fmt::ddMMyyyy(r.returnDate) + " (" + NepaliDateHelper::formatBSOnly(r.returnDate) + ")"), card);
    date->setStyleSheet(QStringLiteral("color: #757575;"));
    line->addWidget(date);
    line->addWidget(badge(reason, QStringLiteral("reasonBadge"), card));
    line->addWidget(badge(return_rules::refundBadge(r.refundMethod), QStringLiteral("refundBadge"), card));
    line->addStretch(1);
    column->addLayout(line);

    // Opened on a click.
    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("returnDetails"));
    auto* d = new QVBoxLayout(details);
    d->setContentsMargins(0, 4, 0, 0);
    d->addWidget(new QLabel(QStringLiteral("Original Invoice: ") + q(r.originalInvoiceNumber), details));
    if (!r.salesmanName.empty()) {
        auto* salesman = new QLabel(QStringLiteral("Salesman: ") + q(r.salesmanName), details);
        salesman->setObjectName(QStringLiteral("returnSalesman"));
        d->addWidget(salesman);
    }
    auto* heading = new QLabel(QStringLiteral("Returned Items"), details);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    d->addWidget(heading);
    for (const auto& l : r.lineItems) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(withNepali(l.productName, l.productNameNepali) + QStringLiteral("\n") +
                                    money(l.unitPrice) + QStringLiteral(" × ") + QString::number(l.quantity),
                                details);
        // Shows the amount stored with the line and does not multiply price and quantity again, so
        // the card agrees with the record.
        auto* value = new QLabel(money(l.returnAmount), details);
        value->setStyleSheet(QStringLiteral("color: #D32F2F;"));
        row->addWidget(text, 1);
        row->addWidget(value);
        d->addLayout(row);
    }
    if (r.notes && !r.notes->empty()) {
        auto* note = new QLabel(QStringLiteral("🗒 ") + q(*r.notes), details);
        note->setObjectName(QStringLiteral("returnNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("background: #FFF8E1; border-radius: 6px; padding: 6px;"));
        d->addWidget(note);
    }
    // Built with the card but hidden, so a click has only to switch its visibility.
    details->hide();
    column->addWidget(details);
    // A QFrame has no clicked signal, so the screen watches the card's events and eventFilter
    // recognises it by its object name.
    card->installEventFilter(this);
    return card;
}

bool SalesReturnListScreen::eventFilter(QObject* watched, QEvent* event) {
    // isVisible can drive the toggle because a card that receives a click is itself on screen. The
    // search stays among direct children, which is why the details widget must keep the card as
    // its parent.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("returnCard")) {
        if (auto* d = watched->findChild<QWidget*>(QStringLiteral("returnDetails"), Qt::FindDirectChildrenOnly))
            d->setVisible(!d->isVisible());
        return true;
    }
    return PageScaffold::eventFilter(watched, event);
}

void SalesReturnListScreen::openNewReturn() {
    // Tested before the entry screen is created, so that no page is made without a navigator to
    // take it.
    if (ctx_.navigator == nullptr) return;
    // The entry gives no result: the list reloads whenever it closes.
    ctx_.navigator->pushPage(new SalesReturnEntryScreen(ctx_), true, [this](const std::any&) { loadReturns(); });
}

}  // namespace tallyvo

#include "moc_sales_return_list_screen.cpp"

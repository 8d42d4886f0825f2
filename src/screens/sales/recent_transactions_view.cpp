/*
 * Shows the transactions feed as cards under a row of filter chips, read from the database a page
 * at a time. A load starts two independent reads, the totals for the chips and the first page for
 * the cards, and loadFinished is emitted once both have ended. After the first page, readAhead
 * keeps the loaded entries ahead of the cards the list wants. Each read remembers a generation
 * number, and its reply is dropped if a newer read has raised the counter since. Choosing a chip
 * repeats only the page read, because the totals already cover the four kinds.
 */
#include "components/qt_text.h"
#include "screens/sales/recent_transactions_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

#include "components/async_call.h"
#include "components/paged_cards.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {


// There is no default label, so a compiler can warn when a new tone is not handled. Grey leaves
// the switch and takes the colour at the end.
QColor toneColour(feed::Tone t) {
    switch (t) {
    case feed::Tone::green: return QColor(0x38, 0x8E, 0x3C);
    case feed::Tone::orange: return QColor(0xF5, 0x7C, 0x00);
    case feed::Tone::red: return QColor(0xD3, 0x2F, 0x2F);
    case feed::Tone::blue: return QColor(0x19, 0x76, 0xD2);
    case feed::Tone::purple: return QColor(0x7B, 0x1F, 0xA2);
    case feed::Tone::teal: return QColor(0x00, 0x89, 0x7B);
    case feed::Tone::grey: break;
    }
    return QColor(0x75, 0x75, 0x75);
}

// The "All" chip has no kind of its own and gets the last icon.
QString kindIcon(const std::string& type) {
    if (type == "Sale") return QStringLiteral("🛒");
    if (type == "Purchase") return QStringLiteral("🛍");
    if (type == "Receipt") return QStringLiteral("🧾");
    if (type == "Expense") return QStringLiteral("💸");
    return QStringLiteral("☰");
}

// Each string is the chip's caption, part of its object name and the key given to kindsOf and
// typeTone, so the spelling must match theirs exactly.
const char* const kFilters[] = {"All", "Sale", "Purchase", "Receipt", "Expense"};

// A card line that takes the width it is given and ends in "…" when its
// text does not fit (its text stays whole), so a card fits a phone's width.
class FeedLine : public QLabel {
public:
    // The Ignored policy stops a long text from widening the card through its size hint. The
    // tooltip gives the whole text when the line is cut.
    FeedLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    // The text is shortened at each paint for the current width, so it adapts when the card is
    // resized, and text() still returns the full string.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        style()->drawItemText(&p, r, alignment(), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
    }
};

// Cards made a step at a time; a page of the feed is read ahead of them.
constexpr int kFeedPage = 40;

// Keeps the order of the records, since the entries are shown in the order in which they were
// read.
std::vector<feed::TransactionItem> itemsOf(std::vector<FeedRecord> records) {
    std::vector<feed::TransactionItem> items;
    items.reserve(records.size());
    for (const auto& r : records) items.push_back(feed::fromRecord(r));
    return items;
}

}  // namespace

// The result of a first read: the page reader together with the entries it gave first. They travel
// as one, so showFirst replaces both and later pages continue from the right place.
struct RecentTransactionsView::First {
    std::shared_ptr<FeedPages> pages;
    std::vector<feed::TransactionItem> items;
};

RecentTransactionsView::RecentTransactionsView(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("recentTransactionsView"));
    auto* outer = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    // The busy page must be added first: the rest of the class switches by number, 0 for busy and
    // 1 for the content.
    stack_->addWidget(makeBusyPage(stack_));

    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* chipScroll = new QScrollArea(content);
    chipScroll->setFrameShape(QFrame::NoFrame);
    // The row grows with the view, and when the chips do not fit it can be scrolled sideways; the
    // fixed height below keeps it to one line.
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(52);
    auto* chipRow = new QWidget(chipScroll);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 4, 0, 4);
    for (const char* f : kFilters) {
        auto* chip = new QPushButton(chipRow);
        chip->setObjectName(QStringLiteral("chip") + QString::fromLatin1(f));
        chip->setProperty("filter", QString::fromLatin1(f));
        // Capturing the bare pointer is fine here, as it points to a string literal that lives as
        // long as the program.
        connect(chip, &QPushButton::clicked, this, [this, f] { selectFilter(f); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    column->addWidget(chipScroll);

    auto* bar = new QHBoxLayout;
    count_ = new QLabel(content);
    count_->setObjectName(QStringLiteral("feedCount"));
    total_ = new QLabel(content);
    total_->setObjectName(QStringLiteral("feedTotal"));
    total_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bar->addWidget(count_);
    bar->addStretch(1);
    bar->addWidget(total_);
    column->addLayout(bar);

    // The list calls readAhead through the asked hook, and readAhead decides for itself whether a
    // read is due, so extra calls do no harm.
    list_ = new PagedCards(QStringLiteral("☰\nNo transactions found"), content,
                           {.pageSize = kFeedPage,
                            .trigger = PagedCards::Trigger::showMoreButton,
                            .scrollAsks = true,
                            .asked = [this] { readAhead(); }});
    column->addWidget(list_, 1);
    stack_->addWidget(content);

    // The chips were made without text or style; this fills them in before the first reply
    // arrives.
    updateFigures();
    loadTransactions();
}

// Both flags are cleared before either read starts, so a flag left from an earlier load cannot
// make loadFinished fire early. The chosen filter is kept, and totals already known stay visible
// until new ones replace them.
void RecentTransactionsView::loadTransactions() {
    stack_->setCurrentIndex(0);
    pageDone_ = false;
    totalsDone_ = false;
    readTotals();
    readFirst();
}

// The figures change at once, from the totals in hand. The busy page is not shown, so the earlier
// cards stay up until the new first page arrives.
void RecentTransactionsView::selectFilter(const std::string& filter) {
    filter_ = filter;
    updateFigures();
    pageDone_ = false;
    readFirst();
}

// False until a first page has arrived, as pages_ is still null then.
bool RecentTransactionsView::hasMore() const { return pages_ != nullptr && !pages_->done(); }

// A failed read also counts as done, so whoever waits for loadFinished is not left hanging by an
// error.
void RecentTransactionsView::finishIfDone() {
    if (pageDone_ && totalsDone_) emit loadFinished();
}

// The counts and totals sum every record of the four kinds: they follow
// the first page rather than hold it back.
void RecentTransactionsView::readTotals() {
    // Raising the counter makes earlier reads stale: if read 1 is still running when a refresh
    // starts read 2, the reply of read 1 finds 1 != 2 and is ignored. The totals have their own
    // counter because a chip change must not drop them.
    const int generation = ++totalsGeneration_;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return getFeedTotals(*fs);
        },
        [this, generation](FeedTotals totals) {
            if (generation != totalsGeneration_) return;
            totals_ = totals;
            totalsKnown_ = true;
            totalsDone_ = true;
            updateFigures();
            finishIfDone();
        },
        [this, generation](const QString& e) {
            if (generation != totalsGeneration_) return;
            // totalsKnown_ is left alone, so the labels keep the earlier figures, or "…" if there
            // were none.
            totalsDone_ = true;
            showError(this, QStringLiteral("Error loading transactions: ") + e);
            finishIfDone();
        },
        AsyncOptions{.busy = false});
}

// The chip's first page; a later page or chip read meanwhile is dropped.
void RecentTransactionsView::readFirst() {
    const int generation = ++generation_;
    // Needed because the reply of a page read now out of date returns before it clears this flag;
    // left set, it would block readAhead for good.
    pageInFlight_ = false;
    FirestoreService* fs = ctx_.firestore;
    // The kinds are worked out when the read is started, so the work uses the filter of that
    // moment and does not touch the view.
    runAsync(
        this,
        [fs, kinds = feed::kindsOf(filter_)] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            First f;
            // A fresh reader starts from the top of the feed; the one in pages_ stays in place
            // until showFirst replaces it.
            f.pages = std::make_shared<FeedPages>(kinds);
            f.items = itemsOf(f.pages->next(*fs, kFeedPage));
            return f;
        },
        [this, generation](First f) {
            if (generation != generation_) return;
            showFirst(std::move(f));
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            // Leaves the busy page on failure too, or it would stay up with nothing left to end
            // it.
            stack_->setCurrentIndex(1);
            pageDone_ = true;
            showError(this, QStringLiteral("Error loading transactions: ") + e);
            finishIfDone();
        },
        AsyncOptions{.busy = false});
}

// pages_ and shown_ are replaced first, because hasMore and cardsFrom read them. readAhead comes
// last, so the second page is fetched only after the first is on screen and its signals are out.
void RecentTransactionsView::showFirst(First f) {
    pages_ = std::move(f.pages);
    shown_ = std::move(f.items);
    stack_->setCurrentIndex(1);
    updateFigures();
    list_->setMoreComing(hasMore());
    list_->show(cardsFrom(0));
    pageDone_ = true;
    emit firstPageShown();
    finishIfDone();
    readAhead();
}

// Reads the next page while fewer than a page are read beyond the cards
// asked for.
void RecentTransactionsView::readAhead() {
    // With 40 cards wanted and 40 entries read, 40 is below 80 and a page is read; at 80 entries
    // it stops, until the list wants more. The flag keeps replies from being appended twice for
    // the same need.
    if (pageInFlight_ || !hasMore() || shown_.size() >= list_->wanted() + kFeedPage) return;
    pageInFlight_ = true;
    FirestoreService* fs = ctx_.firestore;
    const int generation = generation_;
    // The work holds its own shared pointer to the reader, which keeps it alive if showFirst
    // replaces pages_ in the meantime.
    runAsync(
        this, [fs, pages = pages_] { return itemsOf(pages->next(*fs, kFeedPage)); },
        [this, generation](std::vector<feed::TransactionItem> items) {
            if (generation != generation_) return;
            pageInFlight_ = false;
            // Remembers where the new entries begin, so only their cards are added: with 40 shown
            // and 40 more read, cards 40 to 79 are appended.
            const std::size_t from = shown_.size();
            shown_.insert(shown_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
            list_->setMoreComing(hasMore());
            list_->append(cardsFrom(from));
            emit pageAdded();
            // The list may have asked for more while this read was running, and that call returned
            // at the flag; checking again here makes up for it.
            readAhead();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            // Clearing the flag lets the next request from the list try again. There is no retry
            // from here, so a lasting failure does not repeat itself in a loop.
            pageInFlight_ = false;
            showError(this, QStringLiteral("Error loading transactions: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Rewrites each chip and the summary line from filter_ and totals_, so it has to run after either
// changes.
void RecentTransactionsView::updateFigures() {
    for (QPushButton* chip : chips_) {
        // The filter is read from the property because the caption also holds the icon and the
        // count, as in "🛒 Sale (12)".
        const std::string f = chip->property("filter").toString().toStdString();
        const QColor c = toneColour(feed::typeTone(f));
        const bool on = f == filter_;
        // The count comes from the database totals rather than from shown_, so it includes records
        // whose page has not been read yet.
        chip->setText(kindIcon(f) + QStringLiteral(" ") + q(f) + QStringLiteral(" (") +
                      (totalsKnown_ ? QString::number(feed::countOf(totals_, f)) : QStringLiteral("…")) +
                      QStringLiteral(")"));
        // Only the chosen chip takes the colour of its kind; the others share one grey style.
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %2; "
                                                "font-weight: bold; border-radius: 14px; padding: 4px 12px; }")
                                     .arg(tinted(c, 40), c.name())
                               : QStringLiteral("QPushButton { background: #F5F5F5; border: 1px solid #BDBDBD; "
                                                "color: #616161; border-radius: 14px; padding: 4px 12px; }"));
    }
    // "…" until the database's sums arrive.
    count_->setText((totalsKnown_ ? QString::number(feed::countOf(totals_, filter_)) : QStringLiteral("…")) +
                    QStringLiteral(" transactions"));
    total_->setText(QStringLiteral("Total: ") +
                    (totalsKnown_ ? q(fmt::money(feed::totalOf(totals_, filter_))) : QStringLiteral("…")));
}

std::vector<std::function<QWidget*(QWidget*)>> RecentTransactionsView::cardsFrom(std::size_t from) {
    std::vector<PagedCards::Maker> cards;
    // Each maker keeps an index, not a reference, because appending a page can move the entries of
    // shown_ in memory. The index is looked up when the card is built, so replacing shown_ must be
    // followed by list_->show with new makers, as showFirst does.
    for (std::size_t i = from; i < shown_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(shown_[i]); });
    return cards;
}

// The card is made as a child of the list's host, which is why the makers ignore the parent they
// are given.
QWidget* RecentTransactionsView::buildCard(const feed::TransactionItem& t) {
    const QColor c = toneColour(t.color);
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("feedCard"));
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    auto* icon = new QLabel(kindIcon(t.type), card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; font-size: 18px;").arg(tinted(c, 40)));
    row->addWidget(icon);

    auto* middle = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* type = new QLabel(q(t.type).toUpper(), card);
    type->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 4px; "
                                       "font-size: 10px; font-weight: bold;")
                            .arg(c.name(), tinted(c, 30)));
    auto* title = new FeedLine(q(t.title), card);
    title->setObjectName(QStringLiteral("feedTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    titleRow->addWidget(type);
    // The stretch gives the title the width left over by the type label; a title too long for it
    // is cut by FeedLine.
    titleRow->addWidget(title, 1);
    middle->addLayout(titleRow);
    auto* subtitle = new FeedLine(q(t.subtitle), card);
    subtitle->setObjectName(QStringLiteral("feedSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: #757575;"));
    middle->addWidget(subtitle);
    // The date is written twice, the second time in brackets from NepaliDateHelper, and the bullet
    // is added only when a by-line follows.
    QString when = q(fmt::ddMMyyyy(t.date) + " (" + NepaliDateHelper::formatBSOnly(t.date) + ")");
    if (!t.byLine.empty()) when += QStringLiteral(" • ") + q(t.byLine);
    auto* date = new FeedLine(when, card);
    date->setObjectName(QStringLiteral("feedWhen"));
    date->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    middle->addWidget(date);
    row->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    // Amounts carry no sign, so the colour tells the direction: red for purchases and expenses,
    // green for sales and receipts.
    const bool outgoing = t.type == "Expense" || t.type == "Purchase";
    auto* amount = new QLabel(q(fmt::money(t.amount)), card);
    amount->setObjectName(QStringLiteral("feedAmount"));
    amount->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(outgoing ? "#D32F2F" : "#388E3C"));
    right->addWidget(amount, 0, Qt::AlignRight);
    if (!t.status.empty()) {
        // The badge is coloured by status and not by kind, so a sale with status "UNPAID" has a
        // green icon and a red badge.
        const QColor s = toneColour(feed::statusTone(t.status));
        auto* badge = new QLabel(q(t.status), card);
        badge->setObjectName(QStringLiteral("feedStatus"));
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px; "
                                            "font-size: 10px; font-weight: bold;")
                                 .arg(s.name(), tinted(s, 30)));
        right->addWidget(badge, 0, Qt::AlignRight);
    }
    row->addLayout(right);
    return card;
}

}  // namespace tallyvo

#include "moc_recent_transactions_view.cpp"

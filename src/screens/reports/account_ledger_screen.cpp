/*
 * Shows a searchable list of parties and, once one is chosen, that party's ledger with filters,
 * totals and a printable statement. Opening a ledger or changing its filters leads to one of two
 * flows: either all rows arrive through ledgerRead and are filtered in memory, or, when
 * pagedRows() is true, firstPageRead and morePagesRead bring them in pieces. loadSerial_ links
 * each read to its answer, and an answer with an older serial is dropped. shown_ holds the rows to
 * display, while rowsShown_ counts those that already have widgets, so renderLedger starts afresh
 * and appendRows continues from there.
 */
#include "screens/reports/account_ledger_screen.h"

#include "components/paged_cards.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "components/system_print.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/reports/reports_ui.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {

// Rows are added a page at a time as the ledger scrolls.
constexpr std::size_t kLedgerPage = 80;

const QColor kDashGrey(0xBD, 0xBD, 0xBD);

// There is no default case, so a compiler with switch warnings on can point out an age class added
// later. A value outside the three gets QColor(), which Qt treats as an invalid colour.
QColor ledgerAgeColour(ledger::AgeClass c) {
    switch (c) {
    case ledger::AgeClass::fresh: return QColor(kGreen);
    case ledger::AgeClass::ageing: return QColor(kOrange);
    case ledger::AgeClass::overdue: return QColor(kRed);
    }
    return QColor();
}

// Only amounts above zero are printed; zero and negative ones become a grey dash, so 250 shows as
// money and 0 as "-". The running balance does not go through here, because a negative balance has
// to stay visible.
QLabel* amountCell(double v, const QColor& colour, QWidget* parent, const QString& name) {
    auto* l = v > 0 ? reports_ui::label(money(v), name, parent, colour, true) : reports_ui::label(QStringLiteral("-"), name, parent, kDashGrey);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

}  // namespace

// The base class is built before the members, so texts.title is read before texts is moved into
// texts_. From the body on, use texts_ and kinds_, as the parameters have been moved from.
AccountLedgerScreen::AccountLedgerScreen(AppContext& ctx, Texts texts, std::vector<KindLook> kinds, QWidget* parent)
    : PageScaffold(ctx, texts.title, parent), texts_(std::move(texts)), kinds_(std::move(kinds)) {
    exportAction_ = appBar()->addIconAction(QStringLiteral("ledgerExport"), QStringLiteral("\u2399"),
                                            QStringLiteral("Export PDF"), [this] { exportPdf(); });
    refreshAction_ = appBar()->addIconAction(QStringLiteral("ledgerRefresh"), QStringLiteral("\u21BB"),
                                             QStringLiteral("Refresh"), [this] { refresh(); });
    exportAction_->hide();
    refreshAction_->hide();

    // The pages are picked by number elsewhere, so the order in which they are added matters: 0 is
    // the busy page, 1 the parties, 2 the ledger.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));

    // ---- The parties ----
    auto* listPane = new QWidget(stack_);
    auto* lc = new QVBoxLayout(listPane);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(10);
    lc->addWidget(reports_ui::label(QStringLiteral("Search ") + texts_.party, {}, listPane, reports_ui::kGreyText, false, 12));
    search_ = new QLineEdit(listPane);
    search_->setObjectName(QStringLiteral("ledger%1Search").arg(texts_.party));
    search_->setPlaceholderText(QStringLiteral("Name or Phone"));
    search_->setClearButtonEnabled(true);
    // Each change of the search text runs the whole of showParties, so the banner figures follow
    // the matches and partiesLoaded is emitted again.
    connect(search_, &QLineEdit::textChanged, this, [this] { showParties(); });
    lc->addWidget(search_);
    auto* banner = reports_ui::card(QStringLiteral("ledgerBanner"), listPane);
    auto* br = new QHBoxLayout(banner);
    br->addWidget(reports_ui::figure(QStringLiteral("Total Outstanding"), QStringLiteral("bannerOutstanding"),
                                     QColor(kRed), &bannerOutstanding_, banner),
                  2);
    br->addWidget(reports_ui::figure(QStringLiteral("With Dues"), QStringLiteral("bannerWithDues"), QColor(kOrange),
                                     &bannerWithDues_, banner),
                  1);
    br->addWidget(
        reports_ui::figure(QStringLiteral("Total"), QStringLiteral("bannerTotal"), QColor(kBlue), &bannerTotal_, banner),
        1);
    lc->addWidget(banner);
    auto* countRow = new QHBoxLayout;
    countLine_ = reports_ui::label(QString(), QStringLiteral("ledger%1Count").arg(texts_.party), listPane, reports_ui::kGreyText);
    countRow->addWidget(countLine_);
    countRow->addStretch();
    countRow->addWidget(reports_ui::label(QStringLiteral("Tap to view ledger"), {}, listPane, reports_ui::kGreyText, false, 12));
    lc->addLayout(countRow);
    // Cards are made a page at a time: thousands of customers open, and
    // are searched, at once.
    partyList_ = new PagedCards(QStringLiteral("No %1 found").arg(texts_.parties), listPane, {.pageSize = 60});
    partyList_->setObjectName(QStringLiteral("ledger%1List").arg(texts_.party));
    lc->addWidget(partyList_, 1);
    stack_->addWidget(listPane);

    // ---- The ledger ----
    auto* ledgerPane = new QWidget(stack_);
    auto* gc = new QVBoxLayout(ledgerPane);
    gc->setContentsMargins(0, 0, 0, 0);
    gc->setSpacing(8);
    auto* filters = new QHBoxLayout;
    dateButton_ = new QPushButton(QStringLiteral("All dates"), ledgerPane);
    dateButton_->setObjectName(QStringLiteral("ledgerDateRange"));
    dateButton_->setProperty("flat", true);
    connect(dateButton_, &QPushButton::clicked, this, &AccountLedgerScreen::pickDateRange);
    filters->addWidget(dateButton_, 1);
    kind_ = new QComboBox(ledgerPane);
    kind_->setObjectName(QStringLiteral("ledgerKind"));
    // The item data is the kind's index in kinds_, with -1 standing for no filter. As this entry
    // takes row 0, kind 0 sits in row 1, which setKindIndex allows for.
    kind_->addItem(QStringLiteral("All types"), -1);
    for (std::size_t i = 0; i < kinds_.size(); ++i) kind_->addItem(kinds_[i].label, static_cast<int>(i));
    // activated is sent for a choice by the user, not for setCurrentIndex from code. That lets
    // setKindIndex, clearFilters and openLedger move the box without starting another round of
    // filtering.
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        const int v = kind_->itemData(index).toInt();
        setKindIndex(v < 0 ? std::nullopt : std::optional(v));
    });
    filters->addWidget(kind_, 1);
    clear_ = new QToolButton(ledgerPane);
    clear_->setObjectName(QStringLiteral("ledgerClearFilters"));
    clear_->setText(QStringLiteral("\u2715"));
    clear_->setToolTip(QStringLiteral("Clear filters"));
    clear_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kRed));
    connect(clear_, &QToolButton::clicked, this, &AccountLedgerScreen::clearFilters);
    filters->addWidget(clear_);
    gc->addLayout(filters);
    warningLine_ = reports_ui::label(QString(), QStringLiteral("ledgerWarning"), ledgerPane, QColor(kOrange), true, 13);
    warningLine_->setWordWrap(true);
    warningLine_->hide();
    gc->addWidget(warningLine_);

    auto* summary = reports_ui::card(QStringLiteral("ledgerSummary"), ledgerPane);
    auto* sr = new QHBoxLayout(summary);
    sr->addWidget(reports_ui::figure(QStringLiteral("Opening"), QStringLiteral("ledgerOpening"), QColor(0x45, 0x5A, 0x64),
                                     &openingLabel_, summary));
    sr->addWidget(reports_ui::figure(QStringLiteral("Debit"), QStringLiteral("ledgerDebit"), QColor(0xE5, 0x73, 0x73),
                                     &debit_, summary));
    sr->addWidget(reports_ui::figure(QStringLiteral("Credit"), QStringLiteral("ledgerCredit"), QColor(0x81, 0xC7, 0x84),
                                     &credit_, summary));
    sr->addWidget(reports_ui::figure(QStringLiteral("Balance"), QStringLiteral("ledgerBalance"), QColor(0xFF, 0xA0, 0x00),
                                     &balance_, summary));
    gc->addWidget(summary);

    auto* head = new QWidget(ledgerPane);
    head->setObjectName(QStringLiteral("ledgerColumns"));
    head->setStyleSheet(QStringLiteral("QWidget#ledgerColumns { background: #E3F2FD; border-radius: 4px; }"));
    auto* hg = new QGridLayout(head);
    hg->setContentsMargins(8, 6, 8, 6);
    hg->setHorizontalSpacing(8);  // as the rows', so the columns line up
    const QStringList headings = {"Date", "Particulars", "Debit", "Credit", "Balance"};
    for (int i = 0; i < headings.size(); ++i) {
        auto* h = reports_ui::label(headings[i], {}, head, QColor(0x0D, 0x47, 0xA1), true, 12);
        if (i >= 2) h->setAlignment(Qt::AlignRight);
        hg->addWidget(h, 0, i);
    }
    hg->setColumnStretch(0, 2);
    hg->setColumnStretch(1, 4);
    for (int i = 2; i < 5; ++i) hg->setColumnStretch(i, 2);
    gc->addWidget(head);

    // Inside the ledger pane the pages are numbered too: 0 busy, 1 no rows, 2 the rows.
    // renderLedger chooses between 1 and 2, and 0 is set by hand before a read.
    ledgerArea_ = new QStackedWidget(ledgerPane);
    ledgerArea_->addWidget(makeBusyPage(ledgerArea_));
    emptyRows_ = reports_ui::label(QStringLiteral("No transactions found"), QStringLiteral("ledgerEmpty"), ledgerArea_, reports_ui::kGreyText,
                       false, 15);
    emptyRows_->setAlignment(Qt::AlignCenter);
    ledgerArea_->addWidget(emptyRows_);
    rowsScroll_ = new QScrollArea(ledgerArea_);
    rowsScroll_->setObjectName(QStringLiteral("ledgerRows"));
    rowsScroll_->setWidgetResizable(true);
    rowsScroll_->setFrameShape(QFrame::NoFrame);
    auto* rowsBox = new QWidget(rowsScroll_);
    rowsLayout_ = new QVBoxLayout(rowsBox);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // This stretch stays the last item of the layout and pushes a short ledger to the top.
    // appendRows inserts in front of it, and renderLedger clears everything but it.
    rowsLayout_->addStretch();
    rowsScroll_->setWidget(rowsBox);
    connect(rowsScroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Acts 300 pixels before the bottom, so new rows are usually in place before the reader
        // gets there. Rows already in memory are added first, and only then is a further read
        // considered.
        if (v >= rowsScroll_->verticalScrollBar()->maximum() - 300) {
            appendRows();
            // At the end of what was read: the rows still being read follow.
            if (pagedRows() && rowsShown_ == shown_.size()) wantMore_ = more_;
            readAhead();
        }
    });
    ledgerArea_->addWidget(rowsScroll_);
    gc->addWidget(ledgerArea_, 1);

    auto* footer = reports_ui::card(QStringLiteral("ledgerFooter"), ledgerPane);
    auto* fr = new QHBoxLayout(footer);
    auto* who = new QVBoxLayout;
    footerCount_ = reports_ui::label(QString(), QStringLiteral("ledgerFooterCount"), footer, QColor(), true);
    footerName_ = reports_ui::label(QString(), QStringLiteral("ledgerFooterName"), footer, reports_ui::kGreyText, false, 12);
    who->addWidget(footerCount_);
    who->addWidget(footerName_);
    fr->addLayout(who, 1);
    // Builds one caption-over-value column and hands the value label back through the pointer, so
    // renderLedger can fill it in later.
    auto footFigure = [&](const QString& caption, const QString& name, QLabel** value) {
        auto* col = new QVBoxLayout;
        col->addWidget(reports_ui::label(caption, {}, footer, reports_ui::kGreyText, false, 11), 0, Qt::AlignRight);
        *value = reports_ui::label(QString(), name, footer, QColor(), true);
        col->addWidget(*value, 0, Qt::AlignRight);
        fr->addLayout(col);
    };
    footFigure(QStringLiteral("Debit"), QStringLiteral("ledgerFooterDebit"), &footerDebit_);
    footFigure(QStringLiteral("Credit"), QStringLiteral("ledgerFooterCredit"), &footerCredit_);
    footFigure(QStringLiteral("Bal"), QStringLiteral("ledgerFooterBalance"), &footerBalance_);
    gc->addWidget(footer);
    stack_->addWidget(ledgerPane);

    bodyLayout()->addWidget(stack_, 1);
}

// ---- The parties ----

void AccountLedgerScreen::showParties() {
    // The shared end of a load and of a search. Banner, count and cards are all built from the
    // matches kept in shownParties_.
    shownParties_ = matchingParties(search_->text().toStdString());
    renderParties();
    // A list that arrives while a ledger is open must not pull the user out of it, so the parties
    // page is shown only when nobody is selected.
    stack_->setCurrentIndex(selected_ ? 2 : 1);
    emit partiesLoaded();
}

// A failed load empties the list instead of leaving old cards up, and still emits partiesLoaded,
// so whoever waits for the end of the load is released.
void AccountLedgerScreen::partiesFailed(const QString& error) {
    shownParties_.clear();
    renderParties();
    stack_->setCurrentIndex(selected_ ? 2 : 1);
    showError(this, QStringLiteral("Error loading %1: ").arg(texts_.parties) + error);
    emit partiesLoaded();
}

// The figures cover the parties shown, not all there are. Negative balances lower the sum but do
// not count as dues: 500, -200 and 0 give 300 outstanding, 1 with dues and 3 in total.
void AccountLedgerScreen::renderParties() {
    double outstanding = 0;
    int withDues = 0;
    for (const auto& p : shownParties_) {
        outstanding += p.outstanding;
        if (p.outstanding > 0) ++withDues;
    }
    bannerOutstanding_->setText(q(fmt::moneyWhole(outstanding)));
    bannerWithDues_->setText(QString::number(withDues));
    bannerTotal_->setText(QString::number(shownParties_.size()));
    countLine_->setText(QStringLiteral("%1 %2").arg(shownParties_.size()).arg(texts_.parties));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(shownParties_.size());
    // The makers keep an index into shownParties_, not a copy, and may run later as the list
    // grows. Any change to shownParties_ must therefore be followed by renderParties, or an old
    // maker would read the wrong entry or go past the end.
    for (std::size_t i = 0; i < shownParties_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return partyCard(shownParties_[i]); });
    partyList_->show(std::move(cards));
}

QWidget* AccountLedgerScreen::partyCard(const LedgerParty& p) {
    const QString name = QStringLiteral("ledger%1Card").arg(texts_.party);
    auto* card = new QPushButton(partyList_->host());
    card->setObjectName(name);
    card->setProperty("partyId", q(p.id));
    card->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 12, 8);
    auto* avatar = reports_ui::label(q(customer_rules::avatarLetter(p.name)), {}, card, QColor(Qt::white), true, 16);
    avatar->setFixedSize(36, 36);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(avatar->styleSheet() + QStringLiteral("background: %1; border-radius: 18px;").arg(kBlue));
    row->addWidget(avatar);
    auto* who = new QVBoxLayout;
    // Dark on the white card: a button passes its own white text colour on.
    who->addWidget(reports_ui::label(q(p.name), QStringLiteral("cardName"), card, QColor(0x21, 0x21, 0x21), true));
    who->addWidget(reports_ui::label(q(p.phone), {}, card, reports_ui::kGreyText, false, 12));
    if (!p.contact.empty())
        who->addWidget(reports_ui::label(q(p.contact), QStringLiteral("cardContact"), card, reports_ui::kGreyText, false, 12));
    row->addLayout(who, 1);
    auto* due = new QVBoxLayout;
    due->addWidget(reports_ui::label(QStringLiteral("Balance"), {}, card, reports_ui::kGreyText, false, 11), 0, Qt::AlignRight);
    // Above zero is red, below zero green, and exactly zero grey.
    const double b = p.outstanding;
    due->addWidget(reports_ui::label(money(b), QStringLiteral("cardBalance"), card,
                         b > 0 ? QColor(kRed) : b < 0 ? QColor(kGreen) : reports_ui::kGreyText, true),
                   0, Qt::AlignRight);
    row->addLayout(due);
    // The theme gives buttons a small min-height, which would win over
    // setMinimumHeight: the card's own sheet keeps room for its lines.
    const int height = std::max(60, row->sizeHint().height());
    card->setStyleSheet(QStringLiteral("QPushButton#%1 { background: white; border: 1px solid #E0E0E0; "
                                       "border-radius: 8px; text-align: left; padding: 0; min-height: %2px; }")
                            .arg(name)
                            .arg(height));
    // The id is captured by value because p belongs to shownParties_, which the next search
    // replaces while this card may still exist.
    connect(card, &QPushButton::clicked, this, [this, id = p.id] { partyChosen(id); });
    return card;
}

// ---- The ledger ----

void AccountLedgerScreen::openLedger(const LedgerParty& party, double openingBalance) {
    // party may be *selected_ itself, as it is when refresh calls, so nothing here may reset
    // selected_ before party has been used for the last time.
    selected_ = party;
    all_.clear();
    shown_.clear();
    filter_ = {};
    totals_ = {};
    warning_.clear();
    entries_ = 0;
    more_ = false;
    readingMore_ = false;
    wantMore_ = false;
    opening_ = openingBalance;
    // From here on, answers to earlier reads carry an older serial and are ignored, even when the
    // same party is opened again.
    const int serial = ++loadSerial_;
    appBar()->setTitle(q(party.name) + QStringLiteral(" \u2014 Ledger"));
    appBar()->setBackAction([this] { backToList(); });
    exportAction_->show();
    refreshAction_->show();
    kind_->setCurrentIndex(0);
    stack_->setCurrentIndex(2);
    renderLedger();
    // Has to follow renderLedger, which has just chosen the "No transactions found" page because
    // shown_ is empty. It also comes before readLedger, so an answer given within that call is not
    // covered by the busy page.
    ledgerArea_->setCurrentIndex(0);
    readLedger(serial);
}

// Goes through openLedger, so a refresh also clears the filters and starts again at the top. The
// opening balance is the one passed in when the ledger was opened; it is not read anew.
void AccountLedgerScreen::refresh() {
    if (selected_) openLedger(*selected_, opening_);
}

// The answer for a ledger read in one go. The full set stays in all_, so later filter changes work
// from memory without another read, and exportAs can work out balances from rows that the filter
// hides.
void AccountLedgerScreen::ledgerRead(int serial, std::vector<LedgerRow> oldestFirst, const QString& warning) {
    if (serial != loadSerial_ || !selected_) return;  // another party was chosen meanwhile
    all_ = std::move(oldestFirst);
    warning_ = warning;
    applyFilters();
    emit ledgerLoaded();
}

// The answer for a paged ledger. Totals and entry count are passed in because they cannot be
// worked out from one page: with 80 of 500 rows here, the footer must still say 500 entries.
void AccountLedgerScreen::firstPageRead(int serial, std::vector<LedgerRow> newestFirst, bool more,
                                        ledger::Totals totals, std::int64_t entries) {
    if (serial != loadSerial_ || !selected_) return;
    shown_ = std::move(newestFirst);
    totals_ = totals;
    entries_ = entries;
    more_ = more;
    readingMore_ = false;
    wantMore_ = false;
    renderLedger();
    // Comes after renderLedger because readAhead compares shown_ with rowsShown_, which is only
    // right once the first rows have been built.
    readAhead();
    emit ledgerLoaded();
}

// Adds older rows behind those already held and leaves totals and count alone, as firstPageRead
// set them for the whole ledger.
void AccountLedgerScreen::morePagesRead(int serial, std::vector<LedgerRow> newestFirst, bool more) {
    if (serial != loadSerial_ || !selected_) return;
    readingMore_ = false;
    more_ = more;
    shown_.insert(shown_.end(), std::make_move_iterator(newestFirst.begin()), std::make_move_iterator(newestFirst.end()));
    // The user had already reached the end when this page came in, so its rows are shown at once
    // and the next page is asked for. Otherwise they wait in shown_ until the next scroll.
    if (wantMore_) {
        wantMore_ = false;
        appendRows();
        readAhead();
    }
}

// One page read ahead of the rows shown.
void AccountLedgerScreen::readAhead() {
    // Nothing is read when the ledger is not paged, none is open, no more rows exist, or a read is
    // already running.
    if (!pagedRows() || !selected_ || !more_ || readingMore_) return;
    // A full page in reserve is enough. With 80 rows built and 80 held, 80 is below 160 and a read
    // starts; with 160 held it does not.
    if (shown_.size() >= rowsShown_ + kLedgerPage) return;
    // Set before the call, so that an answer arriving inside it can clear the flag without it
    // being set again afterwards.
    readingMore_ = true;
    readMoreRows(loadSerial_);
}

// Serves a failed first read and a failed later page alike. Rows already in shown_ are kept but
// rebuilt from the top, the busy page goes away, and clearing readingMore_ lets scrolling try
// again. ledgerLoaded is emitted here too, so it marks the end of a read, not its success.
void AccountLedgerScreen::ledgerFailed(int serial, const QString& error) {
    if (serial != loadSerial_ || !selected_) return;
    readingMore_ = false;
    renderLedger();
    showError(this, QStringLiteral("Error loading ledger: ") + error);
    emit ledgerLoaded();
}

void AccountLedgerScreen::backToList() {
    // Makes any read still under way stale, so its answer cannot fill a ledger that has been left.
    ++loadSerial_;
    selected_.reset();
    all_.clear();
    shown_.clear();
    warning_.clear();
    appBar()->setTitle(texts_.title);
    exportAction_->hide();
    refreshAction_->hide();
    restoreBack();
    stack_->setCurrentIndex(1);
}

// openLedger took over the back button to return to the list. Here it goes back to closing the
// screen, but only if the screen lies above the navigator's first page; at the bottom, or without
// a navigator, an empty function removes the action.
void AccountLedgerScreen::restoreBack() {
    Navigator* nav = ctx_.navigator;
    const bool above = nav && nav->contains(this) && nav->pageOf(this) != nav->pageAt(0);
    appBar()->setBackAction(above ? std::function<void()>([this] { close(); }) : std::function<void()>());
}

// Takes the two ends in either order: 20/03 to 05/03 becomes 05/03 to 20/03. Either end may be
// missing, which leaves that side open, and the swap is then skipped.
void AccountLedgerScreen::setDateRange(std::optional<DateTime> from, std::optional<DateTime> to) {
    if (from && to && *to < *from) std::swap(from, to);
    filter_.from = from ? std::optional(from->startOfDay()) : std::nullopt;
    filter_.to = to;
    applyFilters();
}

// Keeps filter and box in step when called from code as well as from the box. Kind 1 selects row
// 2, and no kind selects row 0, "All types".
void AccountLedgerScreen::setKindIndex(std::optional<int> kind) {
    filter_.type = kind;
    kind_->setCurrentIndex(kind ? *kind + 1 : 0);
    applyFilters();
}

void AccountLedgerScreen::clearFilters() {
    filter_ = {};
    kind_->setCurrentIndex(0);
    applyFilters();
}

// Every filter change ends here. An ordinary ledger is filtered again from all_, while a paged one
// holds only part of its rows and so has to be read again from the first page.
void AccountLedgerScreen::applyFilters() {
    if (pagedRows()) {
        if (!selected_) return;
        // Rows, totals and paging flags belong to the old filter and go together; a readingMore_
        // left at true would stop readAhead from ever starting under the new one.
        shown_.clear();
        totals_ = {};
        entries_ = 0;
        more_ = false;
        readingMore_ = false;
        wantMore_ = false;
        renderLedger();
        ledgerArea_->setCurrentIndex(0);
        // The new serial also shuts out pages still on their way for the old filter, which would
        // otherwise be appended to the new rows.
        readLedger(++loadSerial_);
        return;
    }
    shown_ = ledger::shownEntries(all_, filter_);
    // Taken from the filtered rows, so the Debit, Credit and Balance figures describe what is
    // listed, while opening_ stays as it was given.
    totals_ = ledger::totalsOf(shown_);
    renderLedger();
}

// Redraws the whole ledger pane from the fields: filter bar, warning, figures, footer and the
// first rows. It drops every row widget and scrolls to the top, so morePagesRead avoids it and
// only appends.
void AccountLedgerScreen::renderLedger() {
    const bool dated = filter_.from && filter_.to;
    dateButton_->setText(dated ? q(fmt::ddMMyyyy(*filter_.from)) + " - " + q(fmt::ddMMyyyy(*filter_.to))
                               : QStringLiteral("All dates"));
    const QString dateColour = filter_.from ? QString(kBlue) : QStringLiteral("#9E9E9E");
    dateButton_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %2; border-radius: 6px; "
                                              "padding: 6px 10px; text-align: left; }")
                                   .arg(dateColour, filter_.from ? QStringLiteral("black") : dateColour));
    kind_->setStyleSheet(filter_.type ? QStringLiteral("QComboBox { border: 1px solid %1; }").arg(kBlue) : QString());
    clear_->setVisible(filter_.any());
    warningLine_->setText(warning_);
    warningLine_->setVisible(!warning_.isEmpty());
    // No statement is offered while a warning stands; exportPdf checks again for calls that do not
    // come from the button.
    exportAction_->setVisible(selected_ && warning_.isEmpty());

    openingLabel_->setText(money(opening_));
    debit_->setText(money(totals_.debit));
    credit_->setText(money(totals_.credit));
    balance_->setText(money(totals_.balance()));
    // In a paged ledger shown_ holds only what has been read so far, so the count comes from
    // entries_ instead.
    footerCount_->setText(QStringLiteral("%1 entries").arg(pagedRows() ? entries_ : static_cast<std::int64_t>(shown_.size())) +
                          (filter_.from ? QStringLiteral(" (filtered)") : QString()));
    footerName_->setText(selected_ ? q(selected_->name) : QString());
    footerDebit_->setText(money(totals_.debit));
    footerDebit_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kRed));
    footerCredit_->setText(money(totals_.credit));
    footerCredit_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kGreen));
    footerBalance_->setText(money(totals_.balance()));
    footerBalance_->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold;").arg(totals_.balance() > 0 ? kRed : kGreen));

    // Stops at one item, the stretch at the end. takeAt hands over the layout item but not its
    // widget, so both have to be deleted.
    while (rowsLayout_->count() > 1) {
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Must be zero before appendRows, which would otherwise take the deleted rows as still present
    // and begin further down the ledger.
    rowsShown_ = 0;
    ledgerArea_->setCurrentIndex(shown_.empty() ? 1 : 2);
    appendRows();
    rowsScroll_->verticalScrollBar()->setValue(0);
}

// Builds at most kLedgerPage more widgets and does nothing once all held rows are shown. With 200
// rows, successive calls bring rowsShown_ to 80, 160 and 200.
void AccountLedgerScreen::appendRows() {
    const std::size_t end = std::min(shown_.size(), rowsShown_ + kLedgerPage);
    for (; rowsShown_ < end; ++rowsShown_)
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, ledgerRow(shown_[rowsShown_], static_cast<int>(rowsShown_)));
}

// Lays out one row on the same five columns as the heading. The index is the row's place in the
// whole ledger, so the white and grey stripes carry on unbroken from one page to the next.
QWidget* AccountLedgerScreen::ledgerRow(const LedgerRow& e, int index) {
    auto* row = new QWidget(rowsScroll_->widget());
    row->setObjectName(QStringLiteral("ledgerRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("QWidget#ledgerRow { background: %1; }")
                           .arg(index % 2 == 0 ? QStringLiteral("white") : QStringLiteral("#FAFAFA")));
    auto* g = new QGridLayout(row);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(2);

    auto* date = reports_ui::label(q(fmt::ddMMyyyy(e.date)) + "\n(" + q(NepaliDateHelper::formatBSOnly(e.date)) + ")",
                       QStringLiteral("rowDate"), row, QColor(), false, 12);
    date->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    date->setWordWrap(true);
    g->addWidget(date, 0, 0);

    auto* part = new QVBoxLayout;
    part->setSpacing(1);
    // e.type is used as an index into kinds_, so the looks given to the constructor must be in the
    // order of the type values. at() throws std::out_of_range for a type without a look.
    const KindLook& look = kinds_.at(static_cast<std::size_t>(e.type));
    auto* ref = new QHBoxLayout;
    ref->setSpacing(4);
    ref->addWidget(reports_ui::label(look.glyph, {}, row, look.colour));
    auto* refText = reports_ui::label(q(e.reference), QStringLiteral("rowReference"), row, QColor(), true);
    refText->setWordWrap(true);
    {  // wraps between words, never inside a number
        // The label must have its final bold font before words are measured, or the widths would
        // come out too small. The minimum is the widest word plus 2 pixels: words of 24 and 40
        // pixels give 42, and never less than 10.
        refText->ensurePolished();
        int widest = 10;
        for (const QString& word : refText->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, refText->fontMetrics().horizontalAdvance(word) + 2);
        refText->setMinimumWidth(widest);
    }
    ref->addWidget(refText, 1);
    part->addLayout(ref);
    // Long descriptions wrap, so a narrow window keeps every column in view.
    auto* description = reports_ui::label(q(e.description), QStringLiteral("rowDescription"), row, reports_ui::kGreyText, false, 12);
    description->setWordWrap(true);
    description->setMinimumWidth(10);
    part->addWidget(description);
    // Only kinds marked for it get an age, and only on the debit side. Days are counted up to now,
    // so the badge depends on when the row was built.
    if (look.ageBadge && e.debit > 0) {
        const auto days = fmt::daysOld(e.date, clock::now());
        part->addWidget(reports_ui::tag(QStringLiteral("%1 days").arg(days), QStringLiteral("ageBadge"),
                                        ledgerAgeColour(ledger::ageClass(days)), row),
                        0, Qt::AlignLeft);
    }
    // A lone dash in by counts as no name, just like an empty string.
    if (!e.by.empty() && e.by != "-")
        part->addWidget(reports_ui::label(QStringLiteral("\U0001F464 ") + q(e.by), QStringLiteral("rowBy"), row, QColor(kBlue), false, 11));
    g->addLayout(part, 0, 1);
    g->addWidget(amountCell(e.debit, QColor(kRed), row, QStringLiteral("rowDebit")), 0, 2);
    g->addWidget(amountCell(e.credit, QColor(kGreen), row, QStringLiteral("rowCredit")), 0, 3);
    auto* bal = reports_ui::label(money(e.balance), QStringLiteral("rowBalance"), row, e.balance > 0 ? QColor(kRed) : QColor(kGreen), true);
    bal->setAlignment(Qt::AlignRight | Qt::AlignTop);
    g->addWidget(bal, 0, 4);
    if (e.items) {
        auto* items = reports_ui::label(q(*e.items), QStringLiteral("rowItems"), row, reports_ui::kGreyText, false, 11);
        items->setStyleSheet(items->styleSheet() + QStringLiteral("font-style: italic;"));
        items->setToolTip(q(*e.items));
        items->setMinimumWidth(10);
        // Ignoring the width hint keeps a long item list from widening the row and pushing the
        // columns out of line with the heading. What is cut off can be read in the tooltip.
        items->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        g->addWidget(items, 1, 0, 1, 5);
    }
    // Must match the heading's stretches of 2, 4, 2, 2 and 2, as each row is a grid of its own and
    // nothing else ties the columns together.
    g->setColumnStretch(0, 2);
    g->setColumnStretch(1, 4);
    for (int i = 2; i < 5; ++i) g->setColumnStretch(i, 2);
    return row;
}

void AccountLedgerScreen::pickDateRange() {
    auto* dialog = new AppDialog(this, QStringLiteral("dateRangeDialog"), QStringLiteral("Select dates"));
    auto* form = new QFormLayout;
    const QDate first(2020, 1, 1);
    // The calendar ends tomorrow, not today; it begins on 1 January 2020.
    const DateTime last = clock::now().addDays(1);
    const QDate lastDay(last.year(), last.month(), last.day());
    auto dateEdit = [&](const QString& name, const std::optional<DateTime>& value, QDate fallback) {
        auto* e = new QDateEdit(dialog);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setDateRange(first, lastDay);
        e->setDate(value ? QDate(value->year(), value->month(), value->day()) : fallback);
        return e;
    };
    const DateTime now = clock::now();
    const QDate today(now.year(), now.month(), now.day());
    // Without a filter the dialog proposes the last 30 days up to today, so pressing Apply
    // straight away does set a range.
    auto* from = dateEdit(QStringLiteral("rangeFrom"), filter_.from, today.addDays(-30));
    auto* to = dateEdit(QStringLiteral("rangeTo"), filter_.to, today);
    form->addRow(QStringLiteral("From"), from);
    form->addRow(QStringLiteral("To"), to);
    dialog->contentLayout()->addLayout(form);
    connect(dialog->addButton(QStringLiteral("rangeCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("rangeApply"), QStringLiteral("Apply")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // The dates are passed on just as picked; a "From" later than "To" is put right by
    // setDateRange.
    dialog->openWith([this, from, to] {
        const QDate f = from->date(), t = to->date();
        setDateRange(DateTime::local(f.year(), f.month(), f.day()), DateTime::local(t.year(), t.month(), t.day()));
    });
}

// ---- The statement ----

void AccountLedgerScreen::exportPdf() {
    if (!selected_) return;
    if (!warning_.isEmpty()) {
        showWarning(this, warning_);
        return;
    }
    auto* dialog = new AppDialog(this, QStringLiteral("exportFormatDialog"), QStringLiteral("Export Format"));
    auto* text = new QLabel(QStringLiteral("Choose export format:\n\n"
                                           "\u2022 Detailed \u2014 includes product/stock items in description\n"
                                           "\u2022 Summary \u2014 basic transaction info only"),
                            dialog);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    connect(dialog->addButton(QStringLiteral("exportSummary"), QStringLiteral("Summary"), true), &QPushButton::clicked,
            dialog, [this, dialog] {
                // The dialog is closed before the export starts, so messages and printing do not
                // appear behind it. Each button does its own work, which is why openWith gets an
                // empty callback.
                dialog->accept();
                exportAs(false);
            });
    connect(dialog->addButton(QStringLiteral("exportDetailed"), QStringLiteral("Detailed")), &QPushButton::clicked,
            dialog, [this, dialog] {
                dialog->accept();
                exportAs(true);
            });
    dialog->openWith({});
}

// Fills the party's details in first, then either completes the statement from memory or, for a
// paged ledger, leaves the rest to readStatement.
void AccountLedgerScreen::exportAs(bool detailed) {
    if (!selected_) return;
    LedgerStatement s;
    s.party = texts_.statementParty;
    s.detailed = detailed;
    s.exportedAt = clock::now();
    s.name = selected_->name;
    s.phone = selected_->phone;
    s.contact = selected_->contact;
    // Rows, totals and balances cannot come from shown_ here, since it may hold only the first
    // pages. The serial goes along so that printStatement can tell whether the ledger is still the
    // same one.
    if (pagedRows()) {
        s.from = filter_.from;
        s.to = filter_.to;
        readStatement(loadSerial_, std::move(s));
        return;
    }
    // Balances are worked out from all rows and the dates alone, without the kind filter. Lines
    // and the debit and credit totals come from what is shown, so choosing a kind narrows those
    // but leaves the opening and closing balances as they are.
    const auto balances = ledger::accountBalances(all_, opening_, filter_.from, filter_.to);
    s.openingBalance = balances.opening;
    s.closingBalance = balances.closing;
    s.totalDebit = totals_.debit;
    s.totalCredit = totals_.credit;
    s.from = filter_.from;
    s.to = filter_.to;
    s.lines = statementLines(shown_);
    printStatement(loadSerial_, s);
}

// Where the statement is printed. If the user has gone back, chosen another party or caused a new
// read since the export began, the serial no longer fits and nothing is printed.
void AccountLedgerScreen::printStatement(int serial, const LedgerStatement& s) {
    if (serial != loadSerial_ || !selected_) return;
    // Printing may report back after the screen has been closed. The QPointer turns null when the
    // screen is destroyed, so the callback does not touch a dead object; an empty error means
    // there is nothing to show.
    QPointer<AccountLedgerScreen> self(this);
    StatementService::print(s, printFacility(), [self](const QString& error) {
        if (self && !error.isEmpty()) showError(self, QStringLiteral("Error exporting PDF: ") + error);
    });
}

}  // namespace tallyvo

#include "moc_account_ledger_screen.cpp"

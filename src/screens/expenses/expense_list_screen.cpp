/*
 * Shows the expenses as cards under their total and leads to the entry form. loadExpenses reads
 * the total and the first page together, rebuild draws them, and readAhead then appends further
 * pages as PagedCards asks for more. expenses_, next_ and pageInFlight_ describe one load,
 * numbered by generation_; an answer carrying an older number is dropped. The total comes from its
 * own query, so it does not depend on how many cards have been read.
 */
#include "screens/expenses/expense_list_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/loading_stack.h"
#include "components/paged_cards.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "screens/expenses/expense_rules.h"
#include "services/expenses_by_page.h"
#include "services/firestore_service.h"

namespace tallyvo {

using namespace customer_ui;

ExpenseListScreen::ExpenseListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Expenses"), parent) {
    setObjectName(QStringLiteral("expenseListScreen"));
    stack_ = new LoadingStack(body());
    bodyLayout()->addWidget(stack_, 1);
    QWidget* content = stack_->content();
    QVBoxLayout* column = stack_->contentLayout();

    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("totalBox"));
    // The rule names totalBox because QLabel is itself a QFrame: a plain QFrame rule would also
    // draw a border around the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#totalBox { background: rgba(211,47,47,20); border: 1px solid %1; "
                                      "border-radius: 8px; }")
                           .arg(kRed));
    auto* b = new QVBoxLayout(box);
    b->addWidget(label(QStringLiteral("Total Expenses"), {}, box, kRed, true), 0, Qt::AlignHCenter);
    totalLabel_ = label({}, QStringLiteral("totalExpenses"), box, kRed, true, 26);
    b->addWidget(totalLabel_, 0, Qt::AlignHCenter);
    column->addWidget(box);

    // An ask that comes before the first load ends is harmless: next_ is still empty, and
    // readAhead returns on that before it looks at the list.
    list_ = new PagedCards(QStringLiteral("No expenses recorded"), content,
                           {.pageSize = kCardStep, .fill = PagedCards::Fill::none, .asked = [this] { readAhead(); }});
    // Cards follow the width; their texts wrap.
    list_->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_, 1);

    auto* fab = new QPushButton(QStringLiteral("+"), body());
    fab->setObjectName(QStringLiteral("addExpenseButton"));
    fab->setToolTip(QStringLiteral("Add Expense"));
    fab->setProperty("fab", true);
    connect(fab, &QPushButton::clicked, this, &ExpenseListScreen::openNewExpense);
    bodyLayout()->addWidget(fab, 0, Qt::AlignRight);

    // Draws the empty list and a zero total first, so there is something to show while the first
    // load runs or if it fails.
    rebuild();
    loadExpenses();
}

// What one load brings back. The total and the first page travel together, so the screen changes
// both in one step.
struct ExpenseListScreen::Read {
    ExpensesTotals totals;
    ExpensesPage page;
};

void ExpenseListScreen::loadExpenses() {
    // Raising the number makes the answers of earlier loads and page reads stale. Their callbacks
    // return before they clear pageInFlight_, so the flag has to be reset here or reading ahead
    // would stay blocked.
    const int generation = ++generation_;
    pageInFlight_ = false;
    // A failed read leaves the list and total shown before.
    stack_->load(
        this, ctx_.firestore,
        [](FirestoreService& fs) { return Read{getExpensesTotals(fs), getExpensesPage(fs, std::nullopt, kCardStep)}; },
        [this, generation](Read r) {
            if (generation != generation_) return;
            total_ = r.totals.total;
            expenses_ = std::move(r.page.expenses);
            next_ = std::move(r.page.next);
            rebuild();
            readAhead();
        },
        QStringLiteral("Error loading expenses: "), [this] { emit loaded(); });
}

// Reads the next page while fewer than a page are read beyond the cards asked for.
void ExpenseListScreen::readAhead() {
    // With 60 cards wanted, reading goes on until 120 expenses are held, then rests until more are
    // wanted. An empty next_ means there is no further page, and the flag keeps the same page from
    // being read twice at once.
    if (pageInFlight_ || !next_ || expenses_.size() >= list_->wanted() + kCardStep || ctx_.firestore == nullptr)
        return;
    pageInFlight_ = true;
    FirestoreService* fs = ctx_.firestore;
    const int generation = generation_;
    // The work gets its own copies of the service pointer and the cursor, so it touches no member
    // of the screen while it runs.
    runAsync(
        this, [fs, after = *next_] { return getExpensesPage(*fs, after, kCardStep); },
        [this, generation](ExpensesPage page) {
            // A stale answer must leave the flag alone: by now it may belong to a read started by
            // the newer load.
            if (generation != generation_) return;
            pageInFlight_ = false;
            // Taken before the insert, this is the index of the first new expense, so cards are
            // appended for the new page only.
            const std::size_t from = expenses_.size();
            expenses_.insert(expenses_.end(), std::make_move_iterator(page.expenses.begin()),
                             std::make_move_iterator(page.expenses.end()));
            next_ = std::move(page.next);
            list_->append(cardsFrom(from));
            readAhead();
        },
        [this, generation](const QString& e) {
            // next_ is kept after a failure, so the next ask from the list tries the same page
            // again. Nothing is retried from here, which avoids a loop of errors.
            if (generation != generation_) return;
            pageInFlight_ = false;
            showError(this, QStringLiteral("Error loading expenses: ") + e);
        },
        AsyncOptions{.busy = false});
}

void ExpenseListScreen::rebuild() {
    stack_->showState();
    totalLabel_->setText(q(expense_rules::amountText(total_)));
    list_->show(cardsFrom(0));
}

std::vector<std::function<QWidget*(QWidget*)>> ExpenseListScreen::cardsFrom(std::size_t from) {
    std::vector<PagedCards::Maker> cards;
    cards.reserve(expenses_.size() - from);
    // Each maker keeps the index, not a reference, because appending a page can move the vector's
    // elements. An index stays right as long as expenses_ only grows; loadExpenses replaces the
    // vector and then shows new makers.
    for (std::size_t i = from; i < expenses_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(expenses_[i]); });
    return cards;
}

int ExpenseListScreen::shownCards() const { return static_cast<int>(list_->made()); }

QWidget* ExpenseListScreen::buildCard(const ExpenseModel& expense) {
    auto* c = card(QStringLiteral("expenseCard"), list_->host());
    auto* row = new QHBoxLayout(c);
    auto* icon = label(QStringLiteral("🧾"), {}, c, kRed, false, 18);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: rgba(211,47,47,25); border-radius: 20px; font-size: 18px;"));
    row->addWidget(icon);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(2);
    auto* title = label(q(expense.title), QStringLiteral("expenseTitle"), c, nullptr, true);
    title->setWordWrap(true);
    mid->addWidget(title);
    auto* line = label(q(expense_rules::cardLine(expense)), QStringLiteral("expenseLine"), c, kGrey, false, 12);
    line->setWordWrap(true);
    mid->addWidget(line);
    row->addLayout(mid, 1);
    row->addWidget(label(q(expense_rules::cardAmount(expense)), QStringLiteral("expenseAmount"), c, kRed, true));
    return c;
}

void ExpenseListScreen::openNewExpense() {
    if (ctx_.navigator == nullptr) return;
    ctx_.navigator->push(QStringLiteral("/expenses/new"), {},
                         [self = QPointer<ExpenseListScreen>(this)](const std::any& result) {
                             // The pointer form of any_cast gives null for a result of another
                             // type instead of throwing, so closing the form without a saved
                             // answer reloads nothing. The QPointer covers a list destroyed while
                             // the form was open.
                             if (const bool* saved = std::any_cast<bool>(&result); self && saved && *saved)
                                 self->loadExpenses();
                         });
}

}  // namespace tallyvo

#include "moc_expense_list_screen.cpp"

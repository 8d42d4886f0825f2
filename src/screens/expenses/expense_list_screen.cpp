#include "screens/expenses/expense_list_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "components/loading_stack.h"
#include "components/paged_cards.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "screens/expenses/expense_rules.h"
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
    box->setStyleSheet(QStringLiteral("QFrame#totalBox { background: rgba(211,47,47,20); border: 1px solid %1; "
                                      "border-radius: 8px; }")
                           .arg(kRed));
    auto* b = new QVBoxLayout(box);
    b->addWidget(label(QStringLiteral("Total Expenses"), {}, box, kRed, true), 0, Qt::AlignHCenter);
    totalLabel_ = label({}, QStringLiteral("totalExpenses"), box, kRed, true, 26);
    b->addWidget(totalLabel_, 0, Qt::AlignHCenter);
    column->addWidget(box);

    list_ = new PagedCards(QStringLiteral("No expenses recorded"), content,
                           {.pageSize = kCardStep, .fill = PagedCards::Fill::none});
    // Cards follow the width; their texts wrap.
    list_->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_, 1);

    auto* fab = new QPushButton(QStringLiteral("+"), body());
    fab->setObjectName(QStringLiteral("addExpenseButton"));
    fab->setToolTip(QStringLiteral("Add Expense"));
    fab->setProperty("fab", true);
    connect(fab, &QPushButton::clicked, this, &ExpenseListScreen::openNewExpense);
    bodyLayout()->addWidget(fab, 0, Qt::AlignRight);

    rebuild();
    loadExpenses();
}

void ExpenseListScreen::loadExpenses() {
    // A failed read leaves the list and total shown before.
    stack_->load(
        this, ctx_.firestore, [](FirestoreService& fs) { return fs.getExpenses(); },
        [this](std::vector<ExpenseModel> list) {
            total_ = expense_rules::total(list);
            expenses_ = std::move(list);
            rebuild();
        },
        QStringLiteral("Error loading expenses: "), [this] { emit loaded(); });
}

void ExpenseListScreen::rebuild() {
    stack_->showState();
    totalLabel_->setText(q(expense_rules::amountText(total_)));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(expenses_.size());
    for (std::size_t i = 0; i < expenses_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(expenses_[i]); });
    list_->show(std::move(cards));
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
                             if (const bool* saved = std::any_cast<bool>(&result); self && saved && *saved)
                                 self->loadExpenses();
                         });
}

}  // namespace tallyvo

#include "moc_expense_list_screen.cpp"

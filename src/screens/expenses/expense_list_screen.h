#pragma once
// "Expenses": every expense of the business, newest first, under the box
// of their total; the add button opens the entry and reloads after a save.

#include <vector>

#include "components/app_bar.h"
#include "models/expense_model.h"

class QLabel;

namespace tallyvo {

class LoadingStack;
class PagedCards;

class ExpenseListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ExpenseListScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadExpenses();
    void openNewExpense();

    const std::vector<ExpenseModel>& expenses() const { return expenses_; }
    int shownCards() const;

    // Cards are added this many at a time as the list scrolls.
    static constexpr int kCardStep = 60;

signals:
    // A load has ended (well or not).
    void loaded();

private:
    void rebuild();
    QWidget* buildCard(const ExpenseModel& expense);

    std::vector<ExpenseModel> expenses_;
    double total_ = 0;

    LoadingStack* stack_;
    QLabel* totalLabel_;
    PagedCards* list_;
};

}  // namespace tallyvo

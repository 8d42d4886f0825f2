#pragma once
// "Expenses": every expense of the business, newest first, under the box
// of their total; the add button opens the entry and reloads after a save.
// The total is summed by the database and the cards read a page at a time
// ahead of the scrolling, so a long history opens at once.

#include <functional>
#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/expense_model.h"
#include "services/dated_pages.h"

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

    // The expenses read so far (the newest first).
    const std::vector<ExpenseModel>& expenses() const { return expenses_; }
    int shownCards() const;

    // Cards are added this many at a time as the list scrolls; a page of
    // this many is read ahead of them.
    static constexpr int kCardStep = 60;

signals:
    // A load has ended (well or not).
    void loaded();

private:
    struct Read;
    void rebuild();
    void readAhead();
    std::vector<std::function<QWidget*(QWidget*)>> cardsFrom(std::size_t from);
    QWidget* buildCard(const ExpenseModel& expense);

    std::vector<ExpenseModel> expenses_;
    std::optional<DateCursor> next_;
    double total_ = 0;
    int generation_ = 0;
    bool pageInFlight_ = false;

    LoadingStack* stack_;
    QLabel* totalLabel_;
    PagedCards* list_;
};

}  // namespace tallyvo

#pragma once
// One haul trip of a company truck: route, goods and market rate, the
// trip's expenses, and its income, expenses and profit as they are typed.
// A trip is started, saved while active and completed once; a completed
// trip opens read-only. A save closes the page with true.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QFrame;

namespace tallyvo {

class TruckTripScreen : public PageScaffold {
    Q_OBJECT
public:
    TruckTripScreen(AppContext& ctx, TruckModel truck, std::optional<TruckTripModel> existingTrip,
                    QWidget* parent = nullptr);

    void saveTrip(bool complete);
    void showAddExpenseDialog();
    void removeExpense(std::size_t index);

    const std::vector<TruckTripExpense>& expenses() const { return expenses_; }

signals:
    // A save attempt has ended (true: stored).
    void saveEnded(bool stored);

private:
    bool isCompleted() const;
    void renderFigures();
    void renderExpenses();

    TruckModel truck_;
    std::optional<TruckTripModel> existing_;
    std::vector<TruckTripExpense> expenses_;
    bool saving_ = false;
    // A new trip's one id for the page's life: a retried start writes the
    // same trip again.
    std::string newId_;

    QLineEdit* from_;
    QLineEdit* to_;
    QLineEdit* qty_;
    QLineEdit* rate_;
    QLineEdit* notes_;
    QLabel* fromError_;
    QLabel* toError_;
    QLabel* qtyError_;
    QLabel* rateError_;
    QLabel* incomeBox_;
    QWidget* expenseBox_;
    QVBoxLayout* expenseLayout_;
    QFrame* resultBox_;
    QLabel* resultIncome_;
    QLabel* resultExpenses_;
    QLabel* resultLabel_;
    QLabel* resultAmount_;
    QPushButton* save_ = nullptr;
    QPushButton* complete_ = nullptr;
};

}  // namespace tallyvo

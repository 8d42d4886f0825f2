#pragma once
// The owner's side of a blind count: every counting task of the business
// with counts per status, a status filter and date groups, and the dialog
// that assigns a new task to a storekeeper. It never changes a task.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/stock_counting_task_model.h"
#include "models/user_model.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;
class TaskStatusChips;

class StockCountingTaskScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit StockCountingTaskScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Tasks, then categories, then storekeepers; a failed step leaves its
    // earlier list and the next step runs.
    void loadData();
    void showCreateTaskDialog();

signals:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Loaded;
    void apply(Loaded loaded);
    void rebuild();
    void setFilter(std::optional<CountingTaskStatus> filter);
    QWidget* buildTaskCard(const StockCountingTaskModel& task);

    std::vector<StockCountingTaskModel> tasks_;
    std::vector<std::string> categories_;
    std::vector<UserModel> storekeepers_;
    std::optional<CountingTaskStatus> filter_;

    QStackedWidget* stack_ = nullptr;
    QWidget* stats_ = nullptr;
    QLabel* statFigures_[3] = {};
    TaskStatusChips* chips_ = nullptr;
    CardList* list_ = nullptr;
    QPushButton* assign_ = nullptr;
};

}  // namespace tallyvo

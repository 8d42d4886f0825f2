#pragma once
// "My Counting Tasks": the counting tasks assigned to the signed-in user,
// by status and creation date. An open task starts or resumes its blind
// count; starting a pending one moves it to in progress.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/stock_counting_task_model.h"

class QStackedWidget;

namespace tallyvo {

class CardList;
class TaskStatusChips;

class StockCountingListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit StockCountingListScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadTasks();
    void startCounting(const StockCountingTaskModel& task);

signals:
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void openForm(const StockCountingTaskModel& task);
    QWidget* buildTaskCard(const StockCountingTaskModel& task);

    std::vector<StockCountingTaskModel> tasks_;
    std::optional<CountingTaskStatus> filter_;
    QStackedWidget* stack_ = nullptr;
    TaskStatusChips* chips_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// Parts the two counting-task pages share: status colours and badges, the
// category tags that wrap, the stock-type tag, the creation time, the
// "products counted" strip, the status chips and the date-grouped list; and
// the product read, category picker and product names of the godown,
// low-stock and stock adjustment pages.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/product_model.h"
#include "models/stock_counting_task_model.h"
#include "screens/inventory/stock_control_rules.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class CardList;
class FirestoreService;

QColor taskStatusColour(CountingTaskStatus status);
// A small pill: the text in `colour` on a light tint of it.
QLabel* pillLabel(const QString& text, const QColor& colour, QWidget* parent);
// objectName "taskStatus".
QLabel* taskStatusBadge(CountingTaskStatus status, QWidget* parent);
// "GODOWN" in blue, any other type in orange (objectName "stockType").
QLabel* stockTypeTag(const std::string& stockType, QWidget* parent);
// One pill per category, wrapping onto further lines; green with a check
// mark once the task is completed.
QWidget* categoryTags(const StockCountingTaskModel& task, QWidget* parent);
// "◷ 05/03/2025 14:07 (2081 Falgun 21)" in small grey type (objectName
// "createdAt").
QLabel* createdAtLabel(const DateTime& createdAt, QWidget* parent);
// A thin grey line across a card.
QFrame* cardDivider(QWidget* parent);
// The white card of one task (objectName "taskCard", property "taskId").
QFrame* taskCardFrame(const StockCountingTaskModel& task, QWidget* parent);
// The green "N products counted" strip of a completed task with entries;
// nullptr for any other task.
QWidget* countedStrip(const StockCountingTaskModel& task, QWidget* parent);

// "All (n)" and a chip per status, in a row that scrolls sideways. Chips
// are "chipAll", "chip_pending", "chip_inProgress", "chip_completed".
class TaskStatusChips : public QWidget {
public:
    using Choose = std::function<void(std::optional<CountingTaskStatus>)>;
    TaskStatusChips(Choose onChoose, QWidget* parent);
    void showCounts(const stock_rules::StatusCounts& counts, std::optional<CountingTaskStatus> filter);

private:
    std::vector<QPushButton*> chips_;
};

// Rebuilds `list` with the tasks' date groups (seen now), each a grey bold
// label over its cards; `emptyText` shows when there is no task.
void fillTaskGroups(CardList* list, const std::vector<StockCountingTaskModel>& tasks, const QString& emptyText,
                    const std::function<QWidget*(const StockCountingTaskModel&)>& card);
// The two centred lines of an empty list: the filter's, or `noneAtAll`.
QString emptyTasksText(std::optional<CountingTaskStatus> filter, const QString& icon, const QString& noneAtAll,
                       const QString& hint);

// Fills a category picker anew and keeps `chosen` chosen, added at the end
// when no product carries it any more.
void refillCategoryPicker(QComboBox* picker, const std::vector<std::string>& categories, const std::string& chosen);

// Reads the business's products off the UI thread for `page`. A given
// `busyStack` shows its busy page (index 0) meanwhile and the page (index 1)
// after. `done` gets the products; a failure shows "Error loading products:
// …". `finished` runs after either.
void readProducts(QWidget* page, FirestoreService* fs, QStackedWidget* busyStack,
                  std::function<void(std::vector<ProductModel>)> done, std::function<void()> finished);

// The product's name (objectName `name`, wrapping, in `style`) and under it
// its Nepali name in grey when it has one, both into `column`.
void addProductNames(QVBoxLayout* column, const ProductModel& product, const QString& name, const QString& style,
                     QWidget* card);

}  // namespace tallyvo

/*
 * Shows the signed-in user's counting tasks as cards and leads from an open card to its count
 * form. loadTasks fills tasks_, and rebuild draws the chips and cards from tasks_ and filter_, so
 * a change to either stays invisible until rebuild runs. The card's button and a click on the card
 * itself both end in startCounting, which tries to record the start of a pending task before
 * openForm pushes the form. A form that closes with true leads back to loadTasks.
 */
#include "screens/inventory/stock_counting_list_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/inventory/stock_counting_form_screen.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {

// The order of the addWidget calls on stack_ fixes the page numbers that loadTasks switches by: 0
// is the busy page, 1 the content. rebuild runs before the first load because the failure path of
// loadTasks does not call it, and the content page would otherwise appear without its empty text.
StockCountingListScreen::StockCountingListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("My Counting Tasks"), parent) {
    setObjectName(QStringLiteral("stockCountingListScreen"));
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadTasks(); });
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    chips_ = new TaskStatusChips(
        [this](std::optional<CountingTaskStatus> s) {
            filter_ = s;
            rebuild();
        },
        content);
    column->addWidget(chips_);
    list_ = new CardList({}, content);
    list_->setObjectName(QStringLiteral("taskList"));
    column->addWidget(list_, 1);
    stack_->addWidget(content);
    bodyLayout()->addWidget(stack_, 1);
    rebuild();
    loadTasks();
}

// Each way out, whether there is no user or service, a result or an error, returns to page 1 and
// emits loadFinished, so a listener is not left waiting.
void StockCountingListScreen::loadTasks() {
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    FirestoreService* fs = ctx_.firestore;
    if (!user || !fs) {
        stack_->setCurrentIndex(1);
        rebuild();
        emit loadFinished();
        return;
    }
    stack_->setCurrentIndex(0);
    runAsync(
        this, [fs, id = user->id] { return fs->getStockCountingTasksForUser(id); },
        [this](std::vector<StockCountingTaskModel> tasks) {
            tasks_ = std::move(tasks);
            stack_->setCurrentIndex(1);
            rebuild();
            emit loadFinished();
        },
        [this](const QString& e) {
            // tasks_ is left alone here, so the cards of the last successful load come back into
            // view along with the error.
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error loading tasks: ") + e);
            emit loadFinished();
        },
        AsyncOptions{.busy = false});
}

// The counts are taken from the whole of tasks_ and the cards from the filtered part, so choosing
// a status changes the list but not the figures on the chips.
void StockCountingListScreen::rebuild() {
    chips_->showCounts(stock_rules::countByStatus(tasks_), filter_);
    fillTaskGroups(list_, stock_rules::filterTasks(tasks_, filter_),
                   emptyTasksText(filter_, QStringLiteral("✓"), QStringLiteral("No tasks assigned yet"),
                                  QStringLiteral("Your counting tasks will appear here")),
                   [this](const StockCountingTaskModel& t) { return buildTaskCard(t); });
}

// A completed task gets the same card without chevron, button, hand cursor and event filter, which
// leaves it readable but closed to a new count.
QWidget* StockCountingListScreen::buildTaskCard(const StockCountingTaskModel& t) {
    const bool open = t.status != CountingTaskStatus::completed;
    const QColor colour = taskStatusColour(t.status);
    QFrame* card = taskCardFrame(t, list_->host());
    auto* column = new QVBoxLayout(card);

    auto* top = new QHBoxLayout;
    auto* tile = new QLabel(QStringLiteral("▦"), card);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(44, 44);
    tile->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; font-size: 20px; }")
                            .arg(colour.name(), tinted(colour, 36)));
    top->addWidget(tile, 0, Qt::AlignTop);
    auto* middle = new QVBoxLayout;
    middle->addWidget(categoryTags(t, card));
    auto* tags = new QHBoxLayout;
    tags->addWidget(stockTypeTag(t.stockType, card));
    tags->addWidget(taskStatusBadge(t.status, card));
    tags->addStretch(1);
    middle->addLayout(tags);
    top->addLayout(middle, 1);
    if (open) {
        auto* chevron = new QLabel(QStringLiteral("›"), card);
        chevron->setObjectName(QStringLiteral("chevron"));
        chevron->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 22px;"));
        top->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);

    column->addWidget(cardDivider(card));
    auto* bottom = new QHBoxLayout;
    auto* by = new QLabel(QStringLiteral("☺  Assigned by: ") + q(t.createdBy), card);
    by->setObjectName(QStringLiteral("assignedBy"));
    by->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    bottom->addWidget(by);
    bottom->addStretch(1);
    bottom->addWidget(createdAtLabel(t.createdAt, card));
    column->addLayout(bottom);
    // countedStrip may return null, and then the card has no such row.
    if (QWidget* strip = countedStrip(t, card)) column->addWidget(strip);

    if (open) {
        const bool pending = t.status == CountingTaskStatus::pending;
        auto* start = new QPushButton(pending ? QStringLiteral("▶  Start Counting") : QStringLiteral("✎  Continue Counting"),
                                      card);
        start->setObjectName(QStringLiteral("startCountingButton"));
        // The task is captured by value: t refers to an element that is gone once the list behind
        // it is replaced, while the button can be clicked much later.
        connect(start, &QPushButton::clicked, this, [this, t] { startCounting(t); });
        column->addWidget(start);
        card->setCursor(Qt::PointingHandCursor);
        card->installEventFilter(this);
    }
    return card;
}

// Turns a left-button release on an open card into a start. The card carries its task's id in the
// taskId property, which is looked up again in tasks_, so the status checked is the one now held.
// The start button accepts its own release, so that event does not travel up to the card and start
// the count a second time.
bool StockCountingListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QString id = watched->property("taskId").toString();
        for (const auto& t : tasks_)
            if (q(t.id) == id && t.status != CountingTaskStatus::completed) {
                // The copy keeps the argument valid even if tasks_ is replaced while the call
                // runs.
                const StockCountingTaskModel task = t;
                startCounting(task);
                return true;
            }
    }
    return PageScaffold::eventFilter(watched, event);
}

// A pending task goes through the service first and opens the form when that call ends; one in
// progress, or a screen without a service, opens it at once. The form receives the task as it was
// listed, so a task just started still reads pending in that copy.
void StockCountingListScreen::startCounting(const StockCountingTaskModel& task) {
    FirestoreService* fs = ctx_.firestore;
    if (task.status != CountingTaskStatus::pending || !fs) {
        openForm(task);
        return;
    }
    // A start that cannot be recorded is let go: the submission completes
    // the task all the same.
    runAsync(
        this, [fs, id = task.id] { fs->startStockCountingTask(id); }, [this, task] { openForm(task); },
        [this, task](const QString&) { openForm(task); });
}

void StockCountingListScreen::openForm(const StockCountingTaskModel& task) {
    if (!ctx_.navigator) return;
    // The pointer form of any_cast yields null when the result is empty or not a bool, so leaving
    // the form without submitting causes no reload.
    ctx_.navigator->pushPage(new StockCountingFormScreen(ctx_, task), true, [this](const std::any& result) {
        if (const bool* done = std::any_cast<bool>(&result); done && *done) loadTasks();
    });
}

}  // namespace tallyvo

#include "moc_stock_counting_list_screen.cpp"

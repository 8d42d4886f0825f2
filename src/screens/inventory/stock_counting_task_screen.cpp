/*
 * Lets the owner follow the counting tasks and assign new ones. loadData gathers tasks, categories
 * and storekeepers into one Loaded value, and apply moves the parts that arrived into the members
 * and redraws. The list, chips and figures are drawn by rebuild from tasks_ and filter_, while the
 * assignment dialog takes its choices from categories_ and storekeepers_, so it can offer no more
 * than the last load delivered. A task saved from the dialog is not added to tasks_ by hand; it
 * shows up through a fresh loadData.
 */
#include "screens/inventory/stock_counting_task_screen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "services/commission_service.h"

namespace tallyvo {

// Carries the result of one load from the work function to apply. An unset optional means the step
// failed or did not run, and the screen keeps its earlier list; a set but empty vector is a real
// answer and replaces that list.
struct StockCountingTaskScreen::Loaded {
    std::optional<std::vector<StockCountingTaskModel>> tasks;
    QString tasksError;
    std::optional<std::vector<std::string>> categories;
    std::optional<std::vector<UserModel>> storekeepers;
};

namespace {

// Takes the users by value so that it can erase from its own copy and hand the rest back. Users
// with a role other than storekeeper are dropped, and the order of the others is kept.
std::vector<UserModel> storekeepersOf(std::vector<UserModel> users) {
    std::erase_if(users, [](const UserModel& u) { return u.role != UserRole::storekeeper; });
    return users;
}

}  // namespace

// Builds the page once; later changes go through rebuild. The busy page must be added to stack_
// before the content, since loadData and apply switch to 0 and 1 by number. The closing rebuild
// puts figures, chips and list into their empty state before loadData starts the first load.
StockCountingTaskScreen::StockCountingTaskScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Stock Counting Tasks"), parent) {
    setObjectName(QStringLiteral("stockCountingTaskScreen"));
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    // The right is checked once, while the page is being built, so a change of user or role shows
    // in the button only on a newly created screen.
    if (mayPerform(action::decideStockAdjustments, user)) {
        auto* approvals = new QToolButton(appBar());
        approvals->setObjectName(QStringLiteral("approvalsButton"));
        approvals->setText(QStringLiteral("✓ Approvals"));
        approvals->setToolTip(QStringLiteral("Stock Adjustment Approvals"));
        approvals->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; padding: 6px 10px; }"));
        connect(approvals, &QToolButton::clicked, this, [this] {
            if (ctx_.navigator) ctx_.navigator->push(QStringLiteral("/stock-adjustment/approval"));
        });
        appBar()->addAction(approvals);
    }
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadData(); });

    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    stats_ = new QFrame(content);
    stats_->setObjectName(QStringLiteral("taskStatistics"));
    stats_->setProperty("card", true);
    auto* statsColumn = new QVBoxLayout(stats_);
    auto* heading = new QLabel(QStringLiteral("Task Statistics"), stats_);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    statsColumn->addWidget(heading);
    auto* figures = new QHBoxLayout;
    // This order is a contract with rebuild, which writes pending to statFigures_[0], in progress
    // to [1] and completed to [2]. The name and label arrays below run in parallel with it, so a
    // reordering has to touch all of them.
    const CountingTaskStatus order[] = {CountingTaskStatus::pending, CountingTaskStatus::inProgress,
                                        CountingTaskStatus::completed};
    const char* names[] = {"statPending", "statInProgress", "statCompleted"};
    const char* labels[] = {"Pending", "In Progress", "Completed"};
    for (int i = 0; i < 3; ++i) {
        const QColor c = taskStatusColour(order[i]);
        auto* box = new QVBoxLayout;
        auto* figure = new QLabel(stats_);
        figure->setObjectName(QLatin1String(names[i]));
        figure->setAlignment(Qt::AlignCenter);
        // The fixed 48 by 48 size and the 24 px radius belong together: half the side as radius
        // makes the box a circle.
        figure->setFixedSize(48, 48);
        figure->setStyleSheet(QStringLiteral("QLabel { background: white; color: %1; border: 2px solid %1; "
                                             "border-radius: 24px; font-size: 18px; font-weight: bold; }")
                                  .arg(c.name()));
        auto* label = new QLabel(QLatin1String(labels[i]), stats_);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
        box->addWidget(figure, 0, Qt::AlignHCenter);
        box->addWidget(label, 0, Qt::AlignHCenter);
        figures->addLayout(box, 1);
        statFigures_[i] = figure;
    }
    statsColumn->addLayout(figures);
    column->addWidget(stats_);

    chips_ = new TaskStatusChips([this](std::optional<CountingTaskStatus> s) { setFilter(s); }, content);
    column->addWidget(chips_);
    list_ = new CardList({}, content);
    list_->setObjectName(QStringLiteral("taskList"));
    column->addWidget(list_, 1);
    stack_->addWidget(content);
    bodyLayout()->addWidget(stack_, 1);

    // The button is a child of the screen itself and sits in no layout, so that it floats over the
    // list. Its place therefore has to be set by hand in resizeEvent.
    assign_ = new QPushButton(QStringLiteral("+  Assign Task"), this);
    assign_->setObjectName(QStringLiteral("assignTaskButton"));
    assign_->setProperty("fab", true);
    assign_->setStyleSheet(QStringLiteral("QPushButton#assignTaskButton { background: %1; color: white; "
                                          "border-radius: 24px; min-height: 48px; padding: 0 20px; font-weight: bold; }")
                               .arg(QLatin1String(kBlue)));
    connect(assign_, &QPushButton::clicked, this, &StockCountingTaskScreen::showCreateTaskDialog);

    rebuild();
    loadData();
}

// Pins the assign button 24 px from the right and bottom edges. adjustSize comes first because the
// position depends on the button's own size: on a page 400 wide, a button 140 wide lands at x =
// 400 - 140 - 24 = 236. raise keeps it above the page content it overlaps. assign_ is used without
// a null check, so it must exist before the first resize event.
void StockCountingTaskScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    assign_->adjustSize();
    assign_->move(width() - assign_->width() - 24, height() - assign_->height() - 24);
    assign_->raise();
}

// The work lambda writes to a local Loaded and leaves the members to apply. Without a service it
// returns an empty Loaded, which keeps the earlier lists and reports no error.
void StockCountingTaskScreen::loadData() {
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            Loaded out;
            if (!fs) return out;
            // Each step has its own try block, so that an exception in one does not cost the
            // results of the others. A failure here also stores its text for apply to show;
            // failures of the two later steps go to the log alone.
            try {
                out.tasks = fs->getAllStockCountingTasks();
            } catch (const std::exception& e) {
                logLine(std::string("Error loading tasks: ") + e.what());
                out.tasksError = QString::fromUtf8(e.what());
            }
            try {
                // The categories on offer are derived from the products, so there is no separate
                // category list to load.
                out.categories = stock_rules::countingCategories(fs->getProducts());
            } catch (const std::exception& e) {
                logLine(std::string("Error loading categories: ") + e.what());
            }
            try {
                // An empty answer from the role query is not taken as final: all users are fetched
                // and filtered here instead. If that finds nobody either, the empty list is stored
                // and replaces the earlier one.
                auto keepers = fs->getUsersByRole(UserRole::storekeeper);
                if (keepers.empty()) {
                    logLine("No storekeepers found via query. Trying client-side filter...");
                    keepers = storekeepersOf(fs->getUsers());
                }
                out.storekeepers = std::move(keepers);
            } catch (const std::exception& e) {
                logLine(std::string("Error loading storekeepers: ") + e.what());
                // Reached when the query throws, and also when the user fetch after an empty query
                // does. The full user list is tried once more, and if that fails too, storekeepers
                // stays unset.
                try {
                    out.storekeepers = storekeepersOf(fs->getUsers());
                } catch (const std::exception& again) {
                    logLine(std::string("Fallback failed: ") + again.what());
                }
            }
            return out;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); }, {}, AsyncOptions{.busy = false});
}

// Lists are taken over before rebuild so that the redraw sees them, and loadFinished comes last so
// that a listener finds the screen up to date. A failed task step shows its error but does not
// hold back categories or storekeepers that did arrive.
void StockCountingTaskScreen::apply(Loaded loaded) {
    if (loaded.tasks) tasks_ = std::move(*loaded.tasks);
    if (loaded.categories) categories_ = std::move(*loaded.categories);
    if (loaded.storekeepers) storekeepers_ = std::move(*loaded.storekeepers);
    if (!loaded.tasksError.isEmpty()) showError(this, QStringLiteral("Error loading tasks: ") + loaded.tasksError);
    stack_->setCurrentIndex(1);
    rebuild();
    emit loadFinished();
}

// Works on the tasks already held, so switching the status needs no new load. An empty filter
// stands for no status restriction.
void StockCountingTaskScreen::setFilter(std::optional<CountingTaskStatus> filter) {
    filter_ = filter;
    rebuild();
}

// The counts come from the unfiltered tasks_, and so does the visibility of the statistics panel.
// A filter that matches nothing therefore leaves the panel in place with its figures and shows the
// empty text in the list; the panel is hidden when there are no tasks at all.
void StockCountingTaskScreen::rebuild() {
    const auto counts = stock_rules::countByStatus(tasks_);
    stats_->setVisible(!tasks_.empty());
    statFigures_[0]->setText(QString::number(counts.pending));
    statFigures_[1]->setText(QString::number(counts.inProgress));
    statFigures_[2]->setText(QString::number(counts.completed));
    chips_->showCounts(counts, filter_);
    fillTaskGroups(list_, stock_rules::filterTasks(tasks_, filter_),
                   emptyTasksText(filter_, QStringLiteral("☑"), QStringLiteral("No counting tasks yet"),
                                  QStringLiteral("Tap \"Assign Task\" to create one")),
                   [this](const StockCountingTaskModel& t) { return buildTaskCard(t); });
}

// The card is for reading: unlike the storekeeper's version it gets no button and no click
// handling.
QWidget* StockCountingTaskScreen::buildTaskCard(const StockCountingTaskModel& t) {
    QFrame* card = taskCardFrame(t, list_->host());
    auto* column = new QVBoxLayout(card);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("▦"), card);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(QLatin1String(kBlue)));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(categoryTags(t, card), 1);
    top->addWidget(taskStatusBadge(t.status, card), 0, Qt::AlignTop);
    column->addLayout(top);

    auto* assigned = new QLabel(QStringLiteral("☺  Assigned to: ") + q(t.assignedToName), card);
    assigned->setObjectName(QStringLiteral("assignedTo"));
    column->addWidget(assigned);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(stockTypeTag(t.stockType, card));
    bottom->addStretch(1);
    bottom->addWidget(createdAtLabel(t.createdAt, card));
    column->addLayout(bottom);

    // The divider is tied to the strip, so a task for which countedStrip returns null does not end
    // in a bare line.
    if (QWidget* strip = countedStrip(t, card)) {
        column->addWidget(cardDivider(card));
        column->addWidget(strip);
    }
    return card;
}

// Builds the dialog afresh on each call from the categories and storekeepers held at that moment.
// The selected categories live in choice, the storekeeper in the combo box and the stock type in
// the radio buttons; the confirm handler reads them all when clicked.
void StockCountingTaskScreen::showCreateTaskDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("assignTaskDialog"), QStringLiteral("Assign Stock Counting Task"));
    // Keeps the minimum width between 320 and 480: a screen 400 wide gives 368, one 300 wide gives
    // 320 and one 900 wide gives 480.
    dialog->setMinimumWidth(std::min(480, std::max(320, width() - 32)));
    // Shared ownership is needed because the click handlers use the choice long after this method
    // has returned.
    auto choice = std::make_shared<stock_rules::CategoryChoice>();

    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Product Categories"), inner);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Select one or more categories to count"), inner);
    hint->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    column->addWidget(hint);

    auto* chipBox = new QWidget(inner);
    auto* chipGrid = new QGridLayout(chipBox);
    chipGrid->setContentsMargins(0, 0, 0, 0);
    std::vector<QPushButton*> chips;
    for (std::size_t i = 0; i < categories_.size(); ++i) {
        auto* chip = new QPushButton(q(categories_[i]), chipBox);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setCheckable(true);
        // The plain name is kept as a property because refresh puts a tick in front of the visible
        // text, which then no longer equals the category.
        chip->setProperty("category", q(categories_[i]));
        // Three chips to a row: index 4 goes to row 1, column 1.
        chipGrid->addWidget(chip, static_cast<int>(i / 3), static_cast<int>(i % 3));
        chips.push_back(chip);
    }
    column->addWidget(chipBox);
    auto* selected = new QLabel(inner);
    selected->setObjectName(QStringLiteral("selectedCount"));
    selected->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kBlue)));
    column->addWidget(selected);

    auto* keeper = new QComboBox(inner);
    keeper->setObjectName(QStringLiteral("storekeeperPicker"));
    keeper->setPlaceholderText(QStringLiteral("Select storekeeper"));
    // Rows follow the order of storekeepers_, because the confirm handler uses the row number as
    // an index into that vector.
    for (const auto& u : storekeepers_) keeper->addItem(q(u.name), q(u.id));
    // Starts with nobody chosen, so the assignment needs a deliberate pick and confirm stays
    // disabled until then.
    keeper->setCurrentIndex(-1);
    auto* keeperLabel = new QLabel(QStringLiteral("Assign to Storekeeper"), inner);
    column->addWidget(keeperLabel);
    column->addWidget(keeper);

    auto* typeLabel = new QLabel(QStringLiteral("Stock Type:"), inner);
    typeLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(typeLabel);
    auto* types = new QHBoxLayout;
    auto* godown = new QRadioButton(QStringLiteral("Godown"), inner);
    godown->setObjectName(QStringLiteral("typeGodown"));
    godown->setChecked(true);
    auto* van = new QRadioButton(QStringLiteral("Van"), inner);
    van->setObjectName(QStringLiteral("typeVan"));
    auto* group = new QButtonGroup(dialog);
    group->addButton(godown);
    group->addButton(van);
    types->addWidget(godown);
    types->addWidget(van);
    types->addStretch(1);
    column->addLayout(types);
    column->addStretch(1);
    scroll->setWidget(inner);
    // Measured after the content is complete. Short content gets its own height plus 8, for
    // example 300 gives 308, and from a height of 432 on the minimum stays at 440 and the rest
    // scrolls.
    scroll->setMinimumHeight(std::min(inner->sizeHint().height() + 8, 440));
    dialog->contentLayout()->addWidget(scroll);

    QPushButton* cancel = dialog->addButton(QStringLiteral("assignCancel"), QStringLiteral("Cancel"), true);
    QPushButton* confirm = dialog->addButton(QStringLiteral("assignConfirm"), QStringLiteral("Assign Task"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    // Brings every control in line with choice, which decides over the chip's own checked state: a
    // click flips the button first, then setChecked sets it to what choice holds. The handlers
    // listen to clicked, which setChecked does not emit, so refreshing cannot set itself off
    // again.
    auto refresh = [choice, chips, selected, keeper, confirm] {
        for (QPushButton* c : chips) {
            const bool on = choice->contains(c->property("category").toString().toStdString());
            c->setChecked(on);
            c->setText((on ? QStringLiteral("✓ ") : QString()) + c->property("category").toString());
            c->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; "
                                                 "border-radius: 14px; padding: 4px 10px; }")
                                      .arg(tinted(QColor(kBlue), 40), QLatin1String(kBlue))
                                : QStringLiteral("QPushButton { background: #F5F5F5; color: #424242; border: 1px "
                                                 "solid #E0E0E0; border-radius: 14px; padding: 4px 10px; }"));
        }
        const auto n = choice->chosen().size();
        selected->setVisible(n > 0);
        selected->setText(QStringLiteral("%1 selected").arg(n));
        // Both a category and a storekeeper are required; the stock type needs no check because
        // godown is preselected.
        confirm->setEnabled(n > 0 && keeper->currentIndex() >= 0);
    };
    for (QPushButton* c : chips)
        connect(c, &QPushButton::clicked, dialog, [choice, c, refresh] {
            choice->toggle(c->property("category").toString().toStdString());
            refresh();
        });
    connect(keeper, &QComboBox::currentIndexChanged, dialog, [refresh] { refresh(); });
    // The first call sets the chip styles, hides the count label and disables confirm before the
    // dialog opens.
    refresh();

    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, choice, keeper, van] {
        const int k = keeper->currentIndex();
        // Repeats the condition behind the button's enabled state and adds the upper bound, since
        // k is about to index storekeepers_.
        if (choice->chosen().empty() || k < 0 || k >= static_cast<int>(storekeepers_.size())) return;
        StockCountingTaskModel task;
        task.id = newUuid();
        task.categories = choice->chosen();
        // The model stores the stock type as one of these two strings, not as the label shown on
        // the radio button.
        task.stockType = van->isChecked() ? "van" : "godown";
        task.assignedToId = storekeepers_[static_cast<std::size_t>(k)].id;
        task.assignedToName = storekeepers_[static_cast<std::size_t>(k)].name;
        task.status = CountingTaskStatus::pending;
        const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
        // Without a signed-in user the task still needs a creator's name to display, so a fixed
        // one is used.
        task.createdBy = user ? user->name : "Admin";
        task.createdAt = clock::now();
        FirestoreService* fs = ctx_.firestore;
        // The dialog may be closed and destroyed while the save is still running; QPointer then
        // turns null and the accept below is skipped.
        QPointer<AppDialog> open(dialog);
        runAsync(
            this,
            [fs, task] {
                // Throwing sends a null service down the same path as a failed save, so the user
                // sees an error instead of a success message. That path does not close the dialog,
                // and the choices made in it remain for another try.
                if (!fs) throw std::runtime_error("the database is not available");
                fs->createStockCountingTask(task);
            },
            [this, open] {
                if (open) open->accept();
                showSuccess(this, QStringLiteral("Task assigned successfully. Notification sent to storekeeper."));
                loadData();
            },
            [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
    });
    dialog->openWith({});
}

}  // namespace tallyvo

#include "moc_stock_counting_task_screen.cpp"

/*
 * Builds the small widgets and list-filling steps that the stock pages put together. The free
 * functions create a widget under the parent they are given and hand it back, or fill a layout,
 * list or picker that the caller owns, and keep no state of their own. Badges, tags and chips of a
 * status agree in colour because they take it from taskStatusColour. TaskStatusChips does keep
 * state: it makes its buttons once, and showCounts repaints them from the status number stored on
 * each. readProducts fetches away from the UI thread and comes back through the caller's
 * callbacks.
 */
#include "screens/inventory/stock_task_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {

// Lays its items left to right and starts a new line where the width ends.
class WrappingTagLayout : public QLayout {
public:
    // place() starts at the corner of the rectangle it gets and takes no account of margins, so
    // they are held at zero here.
    explicit WrappingTagLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // Each takeAt(0) shortens the list until it answers nullptr, which ends the loop. Only the
    // layout items are deleted; the labels belong to the widget they were created under.
    ~WrappingTagLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Qt walks a layout by index until it gets nullptr, so an index past the end has to give that
    // and not read outside the vector.
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr; }
    // The item leaves the list before it is returned and belongs to the caller from then on; the
    // destructor will not see it again.
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // This makes Qt ask heightForWidth for the height at a given width. That runs the same placing
    // as setGeometry, only without moving anything, so the height reserved and the lines drawn
    // agree.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest single item, not the sum, so the box can shrink until each line holds one tag.
    // Tags of 60x20 and 90x22 give 90x22.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items in the order they were added and returns the height used; `apply` decides
    // whether they are moved as well. In a width of 100, tags 40, 50 and 30 wide and 20 high go
    // like this: the first at 0, the second at 44 ending at 94, the third would end at 128 and so
    // starts a line at y 24. The result is 44. No items give 0.
    int place(const QRect& rect, bool apply) const {
        constexpr int gap = 4;
        int x = rect.x(), y = rect.y(), line = 0;
        for (QLayoutItem* item : items_) {
            const QSize hint = item->sizeHint();
            // The first test keeps an item wider than the whole line at the line's start; without
            // it such an item would first leave an empty line behind. QRect::right() is the last
            // pixel inside the rectangle, so one is added to get the edge.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + gap;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + gap;
            // The tallest item sets the height of its line, so the next line clears it even when
            // sizes differ.
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }
    std::vector<QLayoutItem*> items_;
};

// The order here is the order of the chips after "All".
constexpr CountingTaskStatus kStatuses[] = {CountingTaskStatus::pending, CountingTaskStatus::inProgress,
                                            CountingTaskStatus::completed};

}  // namespace

QColor taskStatusColour(CountingTaskStatus status) {
    switch (status) {
        case CountingTaskStatus::pending: return QColor(kOrange);
        case CountingTaskStatus::inProgress: return QColor(kBlue);
        case CountingTaskStatus::completed: return QColor(kGreen);
    }
    // Reached only by a value outside the three cases, which then looks like a pending one.
    return QColor(kOrange);
}

QLabel* pillLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* pill = new QLabel(text, parent);
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; "
                                       "font-size: 11px; font-weight: bold; }")
                            .arg(colour.name(), tinted(colour, 36)));
    // Fixed both ways, so a layout with room to spare does not stretch the coloured background
    // beyond the text.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QLabel* taskStatusBadge(CountingTaskStatus status, QWidget* parent) {
    QLabel* badge = pillLabel(q(stock_rules::badgeText(status)), taskStatusColour(status), parent);
    badge->setObjectName(QStringLiteral("taskStatus"));
    return badge;
}

// The colour is chosen from the string as it came, while the text goes through upper(). Blue
// therefore needs exactly "godown" in lower case.
QLabel* stockTypeTag(const std::string& stockType, QWidget* parent) {
    QLabel* tag = pillLabel(q(stock_rules::upper(stockType)), QColor(stockType == "godown" ? kBlue : kOrange), parent);
    tag->setObjectName(QStringLiteral("stockType"));
    return tag;
}

QWidget* categoryTags(const StockCountingTaskModel& task, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("categoryTags"));
    auto* flow = new WrappingTagLayout(box);
    // The task's status decides for all its tags at once; there is no mark per category.
    const bool done = task.status == CountingTaskStatus::completed;
    for (const auto& c : task.categories) {
        QLabel* tag = pillLabel(q(c) + (done ? QStringLiteral(" ✓") : QString()),
                                done ? QColor(kGreen) : QColor("#616161"), box);
        tag->setObjectName(QStringLiteral("categoryTag"));
        flow->addWidget(tag);
    }
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return box;
}

QLabel* createdAtLabel(const DateTime& createdAt, QWidget* parent) {
    auto* when = new QLabel(QStringLiteral("◷ ") + q(fmt::ddMMyyyyHHmm(createdAt)) + QStringLiteral(" (") +
                                q(NepaliDateHelper::formatBSOnly(createdAt)) + QStringLiteral(")"),
                            parent);
    when->setObjectName(QStringLiteral("createdAt"));
    when->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    return when;
}

QFrame* cardDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

QFrame* taskCardFrame(const StockCountingTaskModel& task, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("taskCard"));
    card->setProperty("card", true);
    // With the id held as a property, the task behind a card can be told from the widget alone.
    card->setProperty("taskId", q(task.id));
    return card;
}

QWidget* countedStrip(const StockCountingTaskModel& task, QWidget* parent) {
    // nullptr is an ordinary answer, so a caller must test it before adding the strip to a layout.
    // Returning before anything is created leaves no stray child on `parent`.
    if (task.status != CountingTaskStatus::completed || task.entries.empty()) return nullptr;
    // Counts the entries, not the units in them: three entries read "3 products counted" whatever
    // their quantities.
    auto* strip = new QLabel(QStringLiteral("✓  %1 products counted").arg(task.entries.size()), parent);
    strip->setObjectName(QStringLiteral("countedStrip"));
    strip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 6px 10px; }")
                             .arg(QLatin1String(kGreen), tinted(QColor(kGreen), 28)));
    return strip;
}

// The buttons have no text until showCounts is called, so the owner must call it once after
// construction. A click only reports the choice through onChoose; the selected look moves when the
// owner answers with showCounts.
TaskStatusChips::TaskStatusChips(Choose onChoose, QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The four chips fit the narrowest window; a wheel still moves them.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(44);
    auto* row = new QWidget(scroll);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // The helper captures by reference because it runs only inside this constructor. The click
    // handler in it outlives the constructor and so copies onChoose and status.
    auto chip = [&](const QString& name, std::optional<CountingTaskStatus> status) {
        auto* b = new QPushButton(row);
        b->setObjectName(name);
        // "All" is stored as -1, and showCounts reads any negative number as "All". The status
        // values must therefore stay at 0 or above.
        b->setProperty("status", status ? static_cast<int>(*status) : -1);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [onChoose, status] { onChoose(status); });
        layout->addWidget(b);
        chips_.push_back(b);
    };
    chip(QStringLiteral("chipAll"), std::nullopt);
    for (CountingTaskStatus s : kStatuses) chip(QStringLiteral("chip_") + q(std::string(enumName(s))), s);
    layout->addStretch(1);
    // Given to the scroll area only once its layout is in place: QScrollArea does not show a
    // widget whose layout is set later.
    scroll->setWidget(row);
    outer->addWidget(scroll);
}

// Repaints each chip from its stored number. With no filter the chip holding -1 is on; with a
// filter only the chip whose number equals it is, and -1 matches no status. A total of 7 reads
// "All (7)".
void TaskStatusChips::showCounts(const stock_rules::StatusCounts& counts, std::optional<CountingTaskStatus> filter) {
    for (QPushButton* chip : chips_) {
        const int s = chip->property("status").toInt();
        const bool on = filter ? s == static_cast<int>(*filter) : s < 0;
        const QColor c = s < 0 ? QColor(kBlue) : taskStatusColour(static_cast<CountingTaskStatus>(s));
        chip->setText(s < 0 ? QStringLiteral("All (%1)").arg(counts.all)
                            : q(stock_rules::chipLabel(static_cast<CountingTaskStatus>(s),
                                                       counts.of(static_cast<CountingTaskStatus>(s)))));
        // Keeps the selection readable as a property, apart from the style sheet that shows it.
        chip->setProperty("selected", on);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; "
                                                "padding: 4px 12px; font-weight: bold; }")
                                     .arg(c.name())
                               : QStringLiteral("QPushButton { background: #F5F5F5; color: %1; border: 1px solid "
                                                "#E0E0E0; border-radius: 14px; padding: 4px 12px; }")
                                     .arg(c.name()));
    }
}

void fillTaskGroups(CardList* list, const std::vector<StockCountingTaskModel>& tasks, const QString& emptyText,
                    const std::function<QWidget*(const StockCountingTaskModel&)>& card) {
    // Cards wrap their tags: the list never scrolls sideways.
    list->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->emptyLabel()->setText(emptyText);
    // The flag is true only when there is no task; the text for that case is already set by then.
    list->clear(tasks.empty());
    // The present time is read once for the whole grouping, so one fill cannot judge two tasks
    // against different days. Two tasks in one group and one in the next give label, card, card,
    // label, card.
    for (const auto& group : stock_rules::groupTasksByDate(tasks, clock::now())) {
        auto* label = new QLabel(q(group.label), list->host());
        label->setObjectName(QStringLiteral("dateGroup"));
        label->setStyleSheet(QStringLiteral("color: #757575; font-weight: bold; margin-top: 8px;"));
        list->add(label);
        for (const auto& t : group.tasks) list->add(card(t));
    }
}

QString emptyTasksText(std::optional<CountingTaskStatus> filter, const QString& icon, const QString& noneAtAll,
                       const QString& hint) {
    // With a filter set, `noneAtAll` and `hint` are not used: tasks may exist under another
    // status, so the text points to the filter instead.
    if (filter)
        return icon + QStringLiteral("\n") + q(stock_rules::noTasksText(*filter)) +
               QStringLiteral("\nChange filter to see other tasks");
    return icon + QStringLiteral("\n") + noneAtAll + QStringLiteral("\n") + hint;
}

void refillCategoryPicker(QComboBox* picker, const std::vector<std::string>& categories, const std::string& chosen) {
    // clear, addItem and setCurrentIndex can all emit currentIndexChanged, so a slot on that
    // signal would run in the middle of the refill. The activated signal comes from the user alone
    // and stays quiet.
    picker->clear();
    for (const auto& c : categories) picker->addItem(QString::fromStdString(c));
    int at = picker->findText(QString::fromStdString(chosen));
    // Categories A and B with C chosen become A, B, C with index 2. The search is exact and minds
    // case, so "a" beside "A" counts as missing and is added.
    if (at < 0) {
        picker->addItem(QString::fromStdString(chosen));
        at = picker->count() - 1;
    }
    picker->setCurrentIndex(at);
}

// `busyStack` and `finished` may be empty and are tested before use; `done` is called untested and
// must be given.
void readProducts(QWidget* page, FirestoreService* fs, QStackedWidget* busyStack,
                  std::function<void(std::vector<ProductModel>)> done, std::function<void()> finished) {
    if (busyStack) busyStack->setCurrentIndex(0);
    // The stack can be destroyed while the read is under way. QPointer turns null then, and the
    // callbacks skip the page change.
    QPointer<QStackedWidget> stack = busyStack;
    runAsync(
        page,
        [fs] {
            // Thrown inside the work so that a missing service ends in the same error message as a
            // failed read.
            if (!fs) throw std::runtime_error("the database is not available");
            return fs->getProducts();
        },
        [stack, done = std::move(done), finished](std::vector<ProductModel> products) {
            // The page is switched before `done` runs, so a change `done` itself makes to the
            // stack stands.
            if (stack) stack->setCurrentIndex(1);
            done(std::move(products));
            if (finished) finished();
        },
        [page, stack, finished](const QString& e) {
            if (stack) stack->setCurrentIndex(1);
            showError(page, QStringLiteral("Error loading products: ") + e);
            if (finished) finished();
        },
        AsyncOptions{.busy = false});
}

void addProductNames(QVBoxLayout* column, const ProductModel& product, const QString& name, const QString& style,
                     QWidget* card) {
    auto* label = new QLabel(q(product.name), card);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    column->addWidget(label);
    // The column gains one label or two, so code after this cannot count on a fixed position in
    // it.
    if (!product.nameNepali.empty()) {
        auto* nepali = new QLabel(q(product.nameNepali), card);
        nepali->setStyleSheet(QStringLiteral("color: #757575;"));
        column->addWidget(nepali);
    }
}

}  // namespace tallyvo

// Picking a row by a click on its text, a double-click and Enter, in the
// list kinds the program's pickers use.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "components/pick_list.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::userClick;

// A picker dialog: a search field over a list whose rows are rich-text
// labels, as the stock adjustment's product picker draws them.
struct Picker {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    QLineEdit* search = new QLineEdit(dialog.get());
    QListWidget* list = new QListWidget(dialog.get());
    std::vector<int> picks;

    explicit Picker(bool mendedRows = true) {
        auto* column = new QVBoxLayout(dialog.get());
        column->addWidget(search);
        column->addWidget(list);
        for (const char* name : {"Basmati Rice", "Masoor Dal", "Sunflower Oil"}) {
            auto* item = new QListWidgetItem(list);
            auto* label = new QLabel(QStringLiteral("<b>%1</b><br><span style='color:grey'>Grains</span>")
                                         .arg(QLatin1String(name)));
            label->setObjectName(QStringLiteral("row"));
            if (mendedRows) {
                setPickRowWidget(list, item, label);
            } else {
                item->setSizeHint(label->sizeHint());
                list->setItemWidget(item, label);
            }
        }
        onRowPicked(list, [this](int row) { picks.push_back(row); }, search);
        dialog->resize(360, 320);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QLabel* rowLabel(int row) { return qobject_cast<QLabel*>(list->itemWidget(list->item(row))); }
};

TEST(PickList, AClickOnARowsTextPicksIt) {
    // The fault: a rich-text label over the row takes the click.
    Picker unmended(false);
    userClick(unmended.rowLabel(1));
    EXPECT_TRUE(unmended.picks.empty());

    Picker picker;
    userClick(picker.rowLabel(1));
    EXPECT_EQ(picker.picks, std::vector<int>{1});
    // Beside the text, in the row's own space, as well.
    const QRect row = picker.list->visualItemRect(picker.list->item(2));
    userClick(picker.list->viewport(), QPoint(row.right() - 2, row.center().y()));
    EXPECT_EQ(picker.picks, (std::vector<int>{1, 2}));
    // A double-click picks once.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    userClick(picker.rowLabel(0), {}, true);
    EXPECT_EQ(picker.picks, (std::vector<int>{1, 2, 0}));
}

TEST(PickList, EnterPicksTheCurrentRowFromTheListOrTheSearchField) {
    Picker picker;
    // Filled: the first row is current, so typing and Enter picks it.
    EXPECT_EQ(picker.list->currentRow(), 0);
    picker.search->setFocus();
    QTest::keyClick(picker.search, Qt::Key_Return);
    EXPECT_EQ(picker.picks, std::vector<int>{0});
    // Down moves the current row without leaving the field.
    QTest::keyClick(picker.search, Qt::Key_Down);
    QTest::keyClick(picker.search, Qt::Key_Down);
    QTest::keyClick(picker.search, Qt::Key_Down);
    EXPECT_EQ(picker.list->currentRow(), 2);
    QTest::keyClick(picker.search, Qt::Key_Up);
    QTest::keyClick(picker.search, Qt::Key_Enter);
    EXPECT_EQ(picker.picks, (std::vector<int>{0, 1}));
    // In the list itself.
    picker.list->setFocus();
    picker.list->setCurrentRow(2);
    QTest::keyClick(picker.list, Qt::Key_Return);
    EXPECT_EQ(picker.picks, (std::vector<int>{0, 1, 2}));
    // An empty list picks nothing.
    picker.list->clear();
    QTest::keyClick(picker.search, Qt::Key_Return);
    EXPECT_EQ(picker.picks.size(), 3u);
    // Rows added again: the first is current once more.
    picker.list->addItem(QStringLiteral("Chiura"));
    EXPECT_EQ(picker.list->currentRow(), 0);
}

TEST(PickList, AModelListPicksTheSameWays) {
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    auto* model = new QStandardItemModel(&dialog);
    auto* view = new QListView(&dialog);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(view);
    for (const char* name : {"Rice", "Dal"}) model->appendRow(new QStandardItem(QLatin1String(name)));
    std::vector<int> picks;
    onRowPicked(view, [&](int row) { picks.push_back(row); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    userClick(view->viewport(), view->visualRect(model->index(1, 0)).center());
    EXPECT_EQ(picks, std::vector<int>{1});
    view->setFocus();
    view->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(picks, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace tallyvo

#pragma once
// Lists the user picks one row from (the product, customer, supplier,
// salesman and sale pickers, and the van pages' product lists). A row is
// picked by a click, by a double-click (once, not once per click) or by
// Enter on the current row; a row drawn by a widget leaves the mouse to the
// list, so a click on its text picks like a click beside it.

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace tallyvo {

// Calls `onPick` with the row picked in `view`. With `search` (the picker's
// search field): Enter there picks the current row, Up and Down move it, and
// the first row is current whenever the list is filled, so typing a name
// and pressing Enter picks the first match.
void onRowPicked(QAbstractItemView* view, std::function<void(int row)> onPick, QLineEdit* search = nullptr);

// The same for a list that shows `shown` one record a row: `onPick` gets a
// copy of the picked row's record (the list may be filled again meanwhile).
template <class Record>
void onRecordPicked(QAbstractItemView* view, std::shared_ptr<std::vector<Record>> shown,
                    std::function<void(Record)> onPick, QLineEdit* search = nullptr) {
    onRowPicked(
        view,
        [shown = std::move(shown), onPick = std::move(onPick)](int row) {
            if (row < 0 || row >= static_cast<int>(shown->size())) return;
            onPick((*shown)[static_cast<std::size_t>(row)]);
        },
        search);
}

// Sizes the view's text rows for Latin and Devanagari alike: a line that
// mixes the scripts is taller than either font's own line, and the plain
// row height would elide every line after the first. Lists that pick rows
// (`onRowPicked`) get it already.
void fitRowsToBothScripts(QAbstractItemView* view);

// Shows `row` in place of the item's text, sized to it; the row widget and
// its children take no mouse events.
void setPickRowWidget(QListWidget* list, QListWidgetItem* item, QWidget* row);

}  // namespace tallyvo

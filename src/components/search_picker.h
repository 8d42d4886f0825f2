#pragma once
// The searchable picker dialog: a search field, the list of the rows that
// match what is typed (filled again at every key), a line saying none does,
// and Cancel. A row is picked by a click or Enter (components/pick_list.h);
// the dialog then closes and hands the row on. The rows are the caller's:
// which records match the text and how a row is drawn.

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "components/dialogs.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tallyvo {

struct SearchPickerSetup {
    QString name = {};  // the dialog's objectName
    QString title = {};
    QString searchName = {};
    QString placeholder = {};
    QString listName = {};
    QString noneName = {};  // the "nothing found" line; empty: the list stays, empty
    QString noneText = {};
    QString cancelName = QStringLiteral("dialogCancel");  // empty: no Cancel button
    QSize size{420, 480};                                  // held within the window
};

class SearchPicker : public AppDialog {
    Q_OBJECT
public:
    // Clears nothing: adds the rows matching `text` to `list` and says how many.
    using Fill = std::function<int(QListWidget* list, const QString& text)>;
    SearchPicker(QWidget* parent, const SearchPickerSetup& setup, Fill fill, std::function<void(int row)> onPick);

    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QLabel* noneLabel() const { return none_; }

    // Opens without blocking, with the search field focused.
    void openPicker();
    // Fills the list again for the text as it stands (rows that came later).
    void refill();

private:

    QLineEdit* search_;
    QListWidget* list_;
    QLabel* none_ = nullptr;
    Fill fill_;
};

// A picker whose rows are records: `matching` gives the records shown for
// the typed text, `addRow` draws one into the list, `onPick` gets a copy of
// the picked one after the dialog has closed. Not yet open.
template <class Record>
SearchPicker* makeRecordPicker(QWidget* parent, const SearchPickerSetup& setup,
                               std::function<std::vector<Record>(const QString& text)> matching,
                               std::function<void(QListWidget* list, const Record& record)> addRow,
                               std::function<void(const Record& record)> onPick) {
    auto shown = std::make_shared<std::vector<Record>>();
    return new SearchPicker(
        parent, setup,
        [shown, matching = std::move(matching), addRow = std::move(addRow)](QListWidget* list, const QString& text) {
            *shown = matching(text);
            for (const Record& r : *shown) addRow(list, r);
            return static_cast<int>(shown->size());
        },
        [shown, onPick = std::move(onPick)](int row) {
            if (row < 0 || row >= static_cast<int>(shown->size())) return;
            onPick((*shown)[static_cast<std::size_t>(row)]);
        });
}

}  // namespace tallyvo

#include "components/search_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/pick_list.h"

namespace tallyvo {

SearchPicker::SearchPicker(QWidget* parent, const SearchPickerSetup& setup, Fill fill,
                           std::function<void(int row)> onPick)
    : AppDialog(parent, setup.name, setup.title), fill_(std::move(fill)) {
    sizeWithinWindow(this, setup.size);
    search_ = new QLineEdit(this);
    search_->setObjectName(setup.searchName);
    search_->setPlaceholderText(setup.placeholder);
    contentLayout()->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName(setup.listName);
    contentLayout()->addWidget(list_, 1);
    if (!setup.noneName.isEmpty()) {
        none_ = new QLabel(setup.noneText, this);
        none_->setObjectName(setup.noneName);
        none_->setAlignment(Qt::AlignCenter);
        none_->setStyleSheet(QStringLiteral("color: #757575;"));
        contentLayout()->addWidget(none_, 1);
    }
    if (!setup.cancelName.isEmpty())
        connect(addButton(setup.cancelName, QStringLiteral("Cancel"), true), &QPushButton::clicked, this,
                &QDialog::reject);
    refill();
    connect(search_, &QLineEdit::textChanged, this, &SearchPicker::refill);
    onRowPicked(
        list_,
        [self = QPointer<SearchPicker>(this), onPick = std::move(onPick)](int row) {
            // Closed first: picking may open another page or dialog.
            const auto pick = onPick;
            if (self) self->accept();
            pick(row);
        },
        search_);
}

void SearchPicker::openPicker() {
    openWith({});
    search_->setFocus();
}

void SearchPicker::refill() {
    // Filled out of sight: a list in sight places its row widgets again at
    // every row added, which over thousands of rows took seconds a key.
    list_->setVisible(false);
    list_->clear();
    const bool any = fill_(list_, search_->text()) > 0;
    list_->setVisible(any || !none_);
    if (none_) none_->setVisible(!any);
}

}  // namespace tallyvo

#include "moc_search_picker.cpp"

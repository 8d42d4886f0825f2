#include "components/pick_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace tallyvo {

namespace {

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Each line is measured with a Devanagari letter beside it, so a Latin row
// and a Nepali one come out the same height (the import previews use
// uniform rows sized by their first).
class BothScriptsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) return size;
        qreal height = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(line + QStringLiteral(" \u0905"), option.font);
            layout.beginLayout();
            QTextLine measured = layout.createLine();
            measured.setLineWidth(1e6);
            layout.endLayout();
            height += measured.height();
        }
        // The style's own margins around the text, as the plain hint has them.
        const int margins = 6;
        size.setHeight(std::max(size.height(), static_cast<int>(std::ceil(height)) + margins));
        return size;
    }
};

// Lives as a child of the view: ends with it.
class RowPicker : public QObject {
public:
    RowPicker(QAbstractItemView* view, std::function<void(int)> onPick, QLineEdit* search)
        : QObject(view), view_(view), search_(search), onPick_(std::move(onPick)) {
        // A click picks on release; a double-click's second press activates
        // the row picked by its first click, which pick() lets pass once.
        if (auto* list = qobject_cast<QListWidget*>(view)) {
            // The list's item signals, which a caller may also emit itself.
            const auto byItem = [this, list](QListWidgetItem* item) {
                if (item) pick(list->indexFromItem(item));
            };
            connect(list, &QListWidget::itemClicked, this, byItem);
            connect(list, &QListWidget::itemActivated, this, byItem);
        } else {
            connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { pick(i); });
            connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { pick(i); });
        }
        view->installEventFilter(this);
        if (search) {
            search->installEventFilter(this);
            if (QAbstractItemModel* model = view->model()) {
                connect(model, &QAbstractItemModel::rowsInserted, this, &RowPicker::keepACurrentRow);
                connect(model, &QAbstractItemModel::modelReset, this, &RowPicker::keepACurrentRow);
            }
            keepACurrentRow();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key)) {
            // A dialog that hid its list once a row was picked keeps Enter
            // in the field for its own default button.
            if (watched == search_.data() && (!view_ || !view_->isVisible())) return false;
            // Taken here, so the dialog's default button never sees it.
            const QModelIndex current = view_ ? view_->currentIndex() : QModelIndex();
            if (!current.isValid()) return watched == search_.data();
            pick(current);
            return true;
        }
        if (watched == search_.data() && view_ && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const QAbstractItemModel* model = view_->model();
            if (!model || model->rowCount() == 0) return true;
            const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
            const int next = std::clamp(row + (key->key() == Qt::Key_Down ? 1 : -1), 0, model->rowCount() - 1);
            view_->setCurrentIndex(model->index(next, 0));
            view_->scrollTo(view_->currentIndex());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void keepACurrentRow() {
        if (!view_ || view_->currentIndex().isValid()) return;
        const QAbstractItemModel* model = view_->model();
        if (model && model->rowCount() > 0) view_->setCurrentIndex(model->index(0, 0));
    }

    void pick(const QModelIndex& index) {
        if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return;
        const int row = index.row();
        // The second half of a double-click, or a style that activates on
        // the click itself: the same row again at once picks nothing more.
        if (row == lastRow_ && lastPick_.isValid() && lastPick_.elapsed() < QApplication::doubleClickInterval())
            return;
        lastRow_ = row;
        lastPick_.start();
        // A copy: picking may close the dialog and delete the view with this.
        const auto onPick = onPick_;
        onPick(row);
    }

    QPointer<QAbstractItemView> view_;
    QPointer<QLineEdit> search_;
    std::function<void(int)> onPick_;
    int lastRow_ = -1;
    QElapsedTimer lastPick_;
};

}  // namespace

void fitRowsToBothScripts(QAbstractItemView* view) {
    // A list that draws its rows its own way keeps its delegate.
    QAbstractItemDelegate* current = view->itemDelegate();
    if (current && typeid(*current) != typeid(QStyledItemDelegate)) return;
    view->setItemDelegate(new BothScriptsDelegate(view));
    delete current;
}

void onRowPicked(QAbstractItemView* view, std::function<void(int row)> onPick, QLineEdit* search) {
    if (!view || !onPick) return;
    // A light mark on the current row: its own colours (a row widget's
    // grey, blue and orange figures) stay readable on it. The application's
    // style sheet marks selected rows in the app bar's blue, which a palette
    // cannot override: the view's own sheet can.
    QPalette marks = view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        marks.setColor(group, QPalette::Highlight, QColor(0xBB, 0xDE, 0xFB));
        marks.setColor(group, QPalette::HighlightedText, QColor(0x21, 0x21, 0x21));
    }
    view->setPalette(marks);
    view->setStyleSheet(view->styleSheet() +
                        QStringLiteral("\nQAbstractItemView { selection-background-color: #BBDEFB; "
                                       "selection-color: #212121; }"));
    fitRowsToBothScripts(view);
    new RowPicker(view, std::move(onPick), search);
}

void setPickRowWidget(QListWidget* list, QListWidgetItem* item, QWidget* row) {
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

}  // namespace tallyvo

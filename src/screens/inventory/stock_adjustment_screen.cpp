/*
 * Lets a user pick a product, type its counted stock and a reason, and send the correction off as
 * a pending request. The products are loaded and sorted first; the picker then filters them in
 * memory and hands the chosen one to chooseProduct, which reveals the rest of the form. Submitting
 * checks the fields, copies them into a model and passes that to the database service. loading_
 * covers both the load and the save, and blocks a submit during either. The helpers at the top
 * build search rows late, so that a long list opens quickly.
 */
#include "screens/inventory/stock_adjustment_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/pick_list.h"
#include "components/search_picker.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/inventory/stock_control_rules.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/product_rules.h"

namespace tallyvo {

namespace {

// Starts hidden so that it takes no room in the form until showFieldError has something to say.
QLabel* fieldError(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(kRed)));
    l->hide();
    return l;
}

// Changes the field's marking, the text and the label's visibility together, so the three cannot
// disagree. Passing none clears all of them.
void showFieldError(QWidget* field, QLabel* label, const std::optional<std::string>& error) {
    theme::setFieldError(field, error.has_value());
    label->setText(error ? q(*error) : QString());
    label->setVisible(error.has_value());
}

// One row of the search list: name, category, and both stock figures.
QString searchRowText(const ProductModel& p) {
    // The row is shown as rich text, so the name is escaped: an ampersand or angle bracket in it
    // would otherwise be read as markup.
    QString html = QStringLiteral("<b>%1</b>").arg(withNepali(p.name, p.nameNepali).toHtmlEscaped());
    if (!p.category.empty())
        html += QStringLiteral("<br><span style='color:#757575; font-size:small'>%1</span>").arg(q(p.category).toHtmlEscaped());
    html += QStringLiteral("<br><span style='color:%1'>Godown: %2</span>&nbsp;&nbsp;&nbsp;"
                           "<span style='color:%3'>Van: %4</span>")
                .arg(QLatin1String(kBlue))
                .arg(p.godownStock)
                .arg(QLatin1String(kOrange))
                .arg(p.vanStock);
    return html;
}

// Over thousands of products a drawn row each takes seconds: a row gets its
// drawing when it comes into sight, its place kept meanwhile.
constexpr int kRowsDrawnAtOnce = 40;
// The row's HTML waits in the item under this role until drawRow makes a label from it. Roles from
// Qt::UserRole up are free for an application's own data.
constexpr int kRowText = Qt::UserRole + 1;

// Leaves a row that already has its widget alone, so scrolling over the same rows again builds no
// second label.
void drawRow(QListWidget* list, QListWidgetItem* item) {
    if (list->itemWidget(item)) return;
    auto* label = new QLabel(item->data(kRowText).toString());
    label->setObjectName(QStringLiteral("productSearchRow"));
    label->setContentsMargins(8, 6, 8, 6);
    setPickRowWidget(list, item, label);
}

// Goes down from the item at the viewport's top left corner until a row begins below the bottom
// edge. With rows 50 to 57 in sight, it draws those eight at most.
void drawRowsInSight(QListWidget* list) {
    const QRect sight = list->viewport()->rect();
    int row = list->row(list->itemAt(sight.topLeft()));
    // With no item under that corner row() gives -1, which max turns into the first row.
    for (row = std::max(row, 0); row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // The position is asked for row by row, since drawing the row above may have changed its
        // height and moved this one.
        if (list->visualItemRect(item).top() > sight.bottom()) break;
        drawRow(list, item);
    }
}

// The item joins the list in its constructor, so count() already includes it: the first 40 rows
// are drawn here, and the 41st is the first to get only a reserved height.
void addProductRow(QListWidget* list, const ProductModel& p) {
    auto* item = new QListWidgetItem(list);
    item->setData(kRowText, searchRowText(p));
    if (list->count() <= kRowsDrawnAtOnce) {
        drawRow(list, item);
        return;
    }
    // Name, category when there is one, and the stock line.
    const int lines = p.category.empty() ? 2 : 3;
    // The 12 is the label's top and bottom margin of 6 each. At a line spacing of 16, a product
    // with a category keeps 3 * 16 + 12 = 60 pixels.
    item->setSizeHint(QSize(0, lines * list->fontMetrics().lineSpacing() + 12));
    // The property marks a list that is already connected. Without it every row past the fortieth
    // would add another connection, and one scroll would repeat the same pass for each of them.
    if (list->property("drawsInSight").toBool()) return;
    list->setProperty("drawsInSight", true);
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [list] { drawRowsInSight(list); });
    // Waits for the event loop, when the rows being added now are in place, and serves a list tall
    // enough to show more than forty rows without any scrolling.
    QTimer::singleShot(0, list, [list] { drawRowsInSight(list); });
}

}  // namespace

// The busy page must be added first and the form second, because setLoading switches between them
// as 0 and 1. The load starts last, since it touches stack_ and confirm_, which have to exist by
// then.
StockAdjustmentScreen::StockAdjustmentScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Stock Adjustment"), parent) {
    setObjectName(QStringLiteral("stockAdjustmentScreen"));
    UnsavedInput::watch(this);
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(new QLabel(QStringLiteral("Select Product"), form));
    picker_ = new QPushButton(QStringLiteral("⌕  Tap to search products..."), form);
    picker_->setObjectName(QStringLiteral("productPicker"));
    picker_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: #9E9E9E; "
                                          "border: 1px solid #BDBDBD; border-radius: 4px; padding: 10px; }"));
    connect(picker_, &QPushButton::clicked, this, &StockAdjustmentScreen::selectProduct);
    column->addWidget(picker_);

    // Everything below the picker sits in this one widget, hidden until a product is chosen, so a
    // count always has a product to belong to.
    details_ = new QWidget(form);
    details_->setObjectName(QStringLiteral("adjustmentDetails"));
    auto* d = new QVBoxLayout(details_);
    d->setContentsMargins(0, 0, 0, 0);
    auto* levels = new QFrame(details_);
    levels->setProperty("card", true);
    auto* lv = new QVBoxLayout(levels);
    auto* heading = new QLabel(QStringLiteral("Current Stock Levels"), levels);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lv->addWidget(heading);
    auto* figures = new QHBoxLayout;
    // Adds a captioned figure to the row and returns only the value label, which chooseProduct
    // fills later.
    auto figure = [&](const QString& label, const QString& name, const char* colour) {
        auto* box = new QVBoxLayout;
        auto* l = new QLabel(label, levels);
        l->setStyleSheet(QStringLiteral("color: #757575;"));
        auto* v = new QLabel(levels);
        v->setObjectName(name);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(QLatin1String(colour)));
        box->addWidget(l, 0, Qt::AlignHCenter);
        box->addWidget(v, 0, Qt::AlignHCenter);
        figures->addLayout(box, 1);
        return v;
    };
    godown_ = figure(QStringLiteral("Godown"), QStringLiteral("currentGodown"), kBlue);
    van_ = figure(QStringLiteral("Van (Total)"), QStringLiteral("currentVan"), kOrange);
    lv->addLayout(figures);
    d->addWidget(levels);

    auto* typeLabel = new QLabel(QStringLiteral("Adjustment Type:"), details_);
    typeLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    d->addWidget(typeLabel);
    auto* types = new QHBoxLayout;
    auto* typeGodown = new QRadioButton(QStringLiteral("Godown Stock"), details_);
    typeGodown->setObjectName(QStringLiteral("typeGodown"));
    // The group keeps one of the two checked, so submitAdjustment need only ask typeVan_ and takes
    // anything else as godown.
    typeGodown->setChecked(true);
    typeVan_ = new QRadioButton(QStringLiteral("Van Stock"), details_);
    typeVan_->setObjectName(QStringLiteral("typeVan"));
    auto* group = new QButtonGroup(details_);
    group->addButton(typeGodown);
    group->addButton(typeVan_);
    types->addWidget(typeGodown);
    types->addWidget(typeVan_);
    types->addStretch(1);
    d->addLayout(types);

    d->addWidget(new QLabel(QStringLiteral("New Stock Quantity"), details_));
    newStock_ = new QLineEdit(details_);
    newStock_->setObjectName(QStringLiteral("newStockField"));
    newStock_->setPlaceholderText(QStringLiteral("Enter the actual physical count"));
    // This only guides on-screen keyboards. Other characters can still be typed or pasted, so
    // validate() has to check the text.
    newStock_->setInputMethodHints(Qt::ImhDigitsOnly);
    d->addWidget(newStock_);
    newStockError_ = fieldError(details_, QStringLiteral("newStockError"));
    d->addWidget(newStockError_);
    // Checks at each keystroke only while an error is showing, so a first entry is not faulted
    // halfway through. Once the text is valid the label hides, and typing is left alone until the
    // next submit.
    connect(newStock_, &QLineEdit::textChanged, newStockError_, [this](const QString& text) {
        if (newStockError_->isHidden()) return;  // checked first by a save
        showFieldError(newStock_, newStockError_, stock_rules::newStockError(text.toStdString()));
    });

    d->addWidget(new QLabel(QStringLiteral("Reason for Adjustment"), details_));
    reason_ = new QPlainTextEdit(details_);
    reason_->setObjectName(QStringLiteral("reasonField"));
    reason_->setPlaceholderText(QStringLiteral("e.g., Damaged, Lost, Counting Error"));
    reason_->setTabChangesFocus(true);
    reason_->setFixedHeight(reason_->fontMetrics().lineSpacing() * 2 + 20);
    d->addWidget(reason_);
    reasonError_ = fieldError(details_, QStringLiteral("reasonError"));
    d->addWidget(reasonError_);

    confirm_ = new QPushButton(QStringLiteral("Confirm Adjustment"), details_);
    confirm_->setObjectName(QStringLiteral("confirmAdjustmentButton"));
    confirm_->setMinimumHeight(44);
    connect(confirm_, &QPushButton::clicked, this, &StockAdjustmentScreen::submitAdjustment);
    d->addWidget(confirm_);
    details_->hide();
    column->addWidget(details_);
    column->addStretch(1);
    scroll->setWidget(form);
    stack_->addWidget(scroll);
    bodyLayout()->addWidget(stack_, 1);
    loadProducts();
}

// The busy page appears only while there are no products to show. During a save products_ is
// filled, so the form stays in view and just the button changes.
void StockAdjustmentScreen::setLoading(bool on) {
    loading_ = on;
    stack_->setCurrentIndex(on && products_.empty() ? 0 : 1);
    confirm_->setEnabled(!on);
    confirm_->setText(on ? QStringLiteral("…") : QStringLiteral("Confirm Adjustment"));
}

void StockAdjustmentScreen::loadProducts() {
    setLoading(true);
    readProducts(
        this, ctx_.firestore, nullptr,
        [this](std::vector<ProductModel> products) {
            // The picker lists them by name.
            std::vector<std::pair<QString, std::size_t>> keys;
            // Sorts pairs of case-folded name and index, so each name is folded once and no whole
            // product is moved while sorting. "banana", "Apple" give the keys (banana, 0), (apple,
            // 1), sorted to the indexes 1, 0. The stable sort keeps equal names in the order they
            // were read.
            keys.reserve(products.size());
            for (std::size_t i = 0; i < products.size(); ++i) keys.emplace_back(q(products[i].name).toCaseFolded(), i);
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            products_.clear();
            products_.reserve(products.size());
            // Each index occurs once among the keys, so no product is moved from twice.
            for (const auto& [key, i] : keys) products_.push_back(std::move(products[i]));
        },
        [this] {
            // The form is usable again before the signal goes out, so a listener can act on it at
            // once.
            setLoading(false);
            emit loadFinished();
        });
}

void StockAdjustmentScreen::selectProduct() {
    SearchPickerSetup setup{.name = QStringLiteral("productSearchDialog"),
                            .title = QStringLiteral("Select Product"),
                            .searchName = QStringLiteral("productSearchField"),
                            .placeholder = QStringLiteral("Search by name or category..."),
                            .listName = QStringLiteral("productSearchList"),
                            .noneName = QStringLiteral("noProductsFound"),
                            .noneText = QStringLiteral("No products found"),
                            .cancelName = {}};
    // A window of 1000 by 800 gives a dialog of 900 by 560. Multiplying comes first because 9 / 10
    // in whole numbers is 0.
    if (QWidget* w = window()) setup.size = QSize(w->width() * 9 / 10, w->height() * 7 / 10);
    auto* dialog = makeRecordPicker<ProductModel>(
        this, setup,
        [this](const QString& text) { return product_rules::filterProducts(products_, text.toStdString()); },
        addProductRow,
        [this](const ProductModel& chosen) { chooseProduct(chosen); });
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("productSearchClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    dialog->contentLayout()->insertWidget(0, close, 0, Qt::AlignRight);
    dialog->searchField()->setClearButtonEnabled(true);
    dialog->openPicker();
}

void StockAdjustmentScreen::chooseProduct(const ProductModel& product) {
    selected_.reset();
    selected_.emplace(product);
    picker_->setText(QStringLiteral("⌕  ") + withNepali(product.name, product.nameNepali));
    picker_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: #212121; "
                                          "border: 1px solid #BDBDBD; border-radius: 4px; padding: 10px; }"));
    godown_->setText(QString::number(product.godownStock));
    van_->setText(QString::number(product.vanStock));
    // A count typed for the previous product must not carry over to this one. The type and the
    // reason stay as they were.
    newStock_->clear();
    details_->show();
}

// Both checks run before either result is used, so a form with two mistakes shows both at once.
bool StockAdjustmentScreen::validate() {
    const auto stockError = stock_rules::newStockError(newStock_->text().toStdString());
    const auto reasonError = stock_rules::reasonError(reason_->toPlainText().toStdString());
    showFieldError(newStock_, newStockError_, stockError);
    showFieldError(reason_, reasonError_, reasonError);
    return !stockError && !reasonError;
}

void StockAdjustmentScreen::submitAdjustment() {
    if (loading_ || !validate() || !selected_) return;
    StockAdjustmentModel a;
    a.id = newUuid();
    a.productId = selected_->id;
    a.productName = selected_->name;
    a.type = typeVan_->isChecked() ? "van" : "godown";
    // What the form loaded; the service records the figure stored when it writes.
    a.oldStock = a.type == "van" ? selected_->vanStock : selected_->godownStock;
    // Needs no test for a value: validate() has just accepted the same text, and newStockError
    // refuses whatever does not read as a whole number or reaches 1e15.
    a.newStock = *stock_rules::readWholeNumber(newStock_->text().toStdString());
    a.reason = reason_->toPlainText().trimmed().toStdString();
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    // Without a session or a signed-in user the request is still made, under this name.
    a.adjustedBy = user ? user->name : "Unknown";
    a.updatedAt = clock::now();
    a.status = AdjustmentStatus::pending;
    setLoading(true);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, a] {
            // Throws rather than returning, which would look as if the request had been stored.
            if (!fs) throw std::runtime_error("the database is not available");
            fs->requestStockAdjustment(a);
        },
        [this] {
            // loading_ stays on after a success, so the same request cannot be submitted again
            // while the form finishes.
            SnackBar::show(this, QStringLiteral("Stock adjustment submitted for admin approval"), SnackKind::Warning);
            finishForm(ctx_, this);
        },
        [this](const QString& e) {
            // Enables the button again with the input untouched, so the user can retry.
            setLoading(false);
            showError(this, QStringLiteral("Error: ") + e);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_stock_adjustment_screen.cpp"

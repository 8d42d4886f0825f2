/*
 * Loads the products, keeps the active ones and shows those the low-stock rules let through as
 * cards with urgency counts. Search, category and sort write into one shared filter, and
 * applyFilters then rebuilds the shown list, the counts and the cards from the active list without
 * reading the database again. An edited reorder level goes from dialog to database and then
 * through a full reload, so the cards show stored figures. The widgets must exist before the first
 * setSort, because that already draws.
 */
#include "screens/inventory/low_stock_alerts_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/firestore_service.h"

namespace tallyvo {

namespace {

namespace gr = godown_rules;

// The key goes into the filter and into the menu action's object name; the text is only what the
// user reads.
struct SortChoice {
    const char* key;
    const char* text;
};
// The array order is the menu order. A filter sort key missing from this table would leave no
// action ticked.
constexpr SortChoice kLowStockSorts[] = {
    {"urgency", "Most Urgent First"}, {"name", "By Name"}, {"stock", "Lowest Stock First"}};

// The label starts without text; applyFilters writes the number and the wording together on each
// pass.
QLabel* countCell(QWidget* parent, QHBoxLayout* row, const QString& name, const char* colour) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
    row->addWidget(l);
    return l;
}

// The object name goes to the value label, not to the box, so a lookup by name finds the figure
// itself.
QWidget* stockDetail(QWidget* parent, const QString& label, const QString& value, const QString& colour,
                     const QString& name) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* v = new QLabel(value, box);
    v->setObjectName(name);
    v->setAlignment(Qt::AlignCenter);
    v->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 16px;").arg(colour));
    auto* l = new QLabel(label, box);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    column->addWidget(v);
    column->addWidget(l);
    return box;
}

}  // namespace

// Builds the widgets first, then sets the sort and starts the load, since both of these end in
// code that uses the labels, the pickers and the list.
LowStockAlertsScreen::LowStockAlertsScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Low Stock Alerts"), parent) {
    setObjectName(QStringLiteral("lowStockAlertsScreen"));
    sortButton_ = appBar()->addIconAction(QStringLiteral("lowStockSort"), QStringLiteral("⇅"), QStringLiteral("Sort"), {});
    // setMenu does not take ownership of a menu, so the button is made its parent and deletes it.
    auto* menu = new QMenu(sortButton_);
    menu->setObjectName(QStringLiteral("lowStockSortMenu"));
    for (const SortChoice& s : kLowStockSorts) {
        QAction* a = menu->addAction(QString::fromLatin1(s.text));
        a->setObjectName(QStringLiteral("sort_") + QLatin1String(s.key));
        // The actions are not in an exclusive group. A click on the ticked one would untick it,
        // and setSort puts the tick back.
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, key = std::string(s.key)] { setSort(key); });
    }
    sortButton_->setMenu(menu);
    // The button has no click handler of its own; with this mode a press opens the menu at once.
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    appBar()->addRefreshAction(QStringLiteral("lowStockRefresh"), [this] { loadProducts(); });

    const auto [stack, page, column] = makeLoadingPage(body(), {}, 8);
    stack_ = stack;

    auto* bar = new QFrame(page);
    bar->setProperty("card", true);
    auto* counts = new QHBoxLayout(bar);
    counts->setSpacing(14);
    outCount_ = countCell(bar, counts, QStringLiteral("countOutOfStock"), "#C62828");
    criticalCount_ = countCell(bar, counts, QStringLiteral("countCritical"), "#F44336");
    warningCount_ = countCell(bar, counts, QStringLiteral("countWarning"), "#FF9800");
    counts->addStretch(1);
    shownOfActive_ = new QLabel(bar);
    shownOfActive_->setObjectName(QStringLiteral("shownOfActive"));
    shownOfActive_->setStyleSheet(QStringLiteral("color: #616161;"));
    counts->addWidget(shownOfActive_);
    column->addWidget(bar);

    auto* filters = new QHBoxLayout;
    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("lowStockSearch"));
    search_->setPlaceholderText(QStringLiteral("⌕  Search products..."));
    // textEdited fires for typing only, so the setText in loadProducts does not start a second
    // filter pass.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        filter_.search = text.toStdString();
        applyFilters();
    });
    filters->addWidget(search_, 3);
    category_ = new QComboBox(page);
    category_->setObjectName(QStringLiteral("lowStockCategory"));
    category_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    category_->setMinimumContentsLength(8);
    category_->addItem(QString::fromLatin1(gr::kAll));
    // activated reports a user's pick and not changes made in code, so refilling the picker during
    // a load does not come back here.
    connect(category_, &QComboBox::activated, this, [this](int) {
        const std::string picked = category_->currentText().toStdString();
        // An empty entry counts as no category limit, the same as picking the first item.
        filter_.category = picked.empty() ? gr::kAll : picked;
        applyFilters();
    });
    filters->addWidget(category_, 2);
    column->addLayout(filters);

    list_ = new CardList(QStringLiteral("<div style='color:#388E3C; font-size:40px'>✔</div>"
                                        "<b>All stock levels OK!</b><br>No products below their reorder level"),
                         page);
    list_->emptyLabel()->setTextFormat(Qt::RichText);
    column->addWidget(list_, 1);
    bodyLayout()->addWidget(stack_, 1);

    // Ticks the menu action for the filter's initial sort and draws once over the still empty
    // list, before the products arrive.
    setSort(filter_.sort);
    loadProducts();
}

// Stores the key, then sets the tick on each action by comparing object names, so exactly the
// action named sort_ plus the key ends up ticked. For "name" that is sort_name. It ends by
// redrawing the cards.
void LowStockAlertsScreen::setSort(const std::string& key) {
    filter_.sort = key;
    for (QAction* a : sortButton_->menu()->actions())
        a->setChecked(a->objectName() == QStringLiteral("sort_") + q(key));
    applyFilters();
}

// Used for the first load, the refresh button and after a saved level. Search text, category and
// sort live in filter_, so they are applied again to the new products.
void LowStockAlertsScreen::loadProducts() {
    readProducts(
        this, ctx_.firestore, stack_,
        [this](std::vector<ProductModel> products) {
            // Inactive products are dropped before anything is stored, so the categories and the
            // total in the shown-of-active text leave them out too.
            std::erase_if(products, [](const ProductModel& p) { return !p.isActive; });
            active_ = std::move(products);
            // Categories are taken from the whole active list, not from the shown one, so a search
            // in progress does not shorten the picker.
            refillCategoryPicker(category_, gr::lowStockCategories(active_), filter_.category);
            // Brings the field back in line with the stored search text; the filter is the value
            // that counts.
            search_->setText(q(filter_.search));
            applyFilters();
        },
        [this] { emit loadFinished(); });
}

// Starts from active_ each time, not from the previous result, so loosening a filter brings
// products back.
void LowStockAlertsScreen::applyFilters() {
    shown_ = gr::filterLowStock(active_, filter_);
    // Urgencies are counted over the filtered products, so the three counts follow the search and
    // category; only the text on the right compares with the active total.
    const gr::UrgencyCounts c = gr::countUrgencies(shown_);
    outCount_->setText(QString::number(c.outOfStock) + QStringLiteral(" Out of Stock"));
    criticalCount_->setText(QString::number(c.critical) + QStringLiteral(" Critical"));
    warningCount_->setText(QString::number(c.warning) + QStringLiteral(" Warning"));
    shownOfActive_->setText(q(gr::shownOfActiveText(shown_.size(), active_.size())));
    // The old cards go first and the list is told whether it will stay empty, which decides on the
    // empty text.
    list_->clear(shown_.empty());
    for (const auto& p : shown_) list_->add(buildCard(p));
}

// Builds one card, parented to the list's host. The urgency look supplies one colour that is
// shared by the icon, the tag, the total and the bar.
QWidget* LowStockAlertsScreen::buildCard(const ProductModel& p) {
    const gr::UrgencyLook look = gr::lookOf(gr::urgencyOf(p));
    const QString colour = QString::fromLatin1(look.colour);
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("lowStockCard"));
    card->setProperty("card", true);
    // The id is kept as a property so that a card can be matched to its product without reading
    // its texts.
    card->setProperty("productId", q(p.id));
    auto* column = new QVBoxLayout(card);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(QString::fromUtf8(look.icon), card);
    // A fixed 36 pixel square with an 18 pixel corner radius comes out as a circle.
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px; font-size: 18px;")
                            .arg(tinted(QColor(colour), 40), colour));
    header->addWidget(icon);
    auto* names = new QVBoxLayout;
    addProductNames(names, p, QStringLiteral("lowStockName"), QStringLiteral("font-weight: bold;"), card);
    auto* kind = new QLabel(q(p.category + " • " + p.unit), card);
    kind->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    names->addWidget(kind);
    header->addLayout(names, 1);
    auto* tag = new QLabel(QString::fromLatin1(look.label), card);
    tag->setObjectName(QStringLiteral("urgencyLabel"));
    tag->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 2px 8px; "
                                      "font-size: 10px; font-weight: bold;")
                           .arg(colour));
    header->addWidget(tag, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* figures = new QHBoxLayout;
    figures->addWidget(stockDetail(card, QStringLiteral("Total"), QString::number(gr::totalStock(p)), colour,
                                   QStringLiteral("figureTotal")), 1);
    figures->addWidget(stockDetail(card, QStringLiteral("Godown"), QString::number(p.godownStock),
                                   QString::fromLatin1(kBlue), QStringLiteral("figureGodown")), 1);
    figures->addWidget(stockDetail(card, QStringLiteral("Van"), QString::number(p.vanStock),
                                   QString::fromLatin1(kTeal), QStringLiteral("figureVan")), 1);
    figures->addWidget(stockDetail(card, QStringLiteral("Reorder At"), QString::number(p.reorderLevel),
                                   QStringLiteral("#757575"), QStringLiteral("figureReorder")), 1);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("editReorderLevel"));
    edit->setText(QStringLiteral("✎"));
    edit->setToolTip(QStringLiteral("Set reorder level"));
    // The product is captured by value, because shown_ is replaced on the next filter pass and a
    // reference into it would dangle.
    connect(edit, &QToolButton::clicked, this, [this, p] { editReorderLevel(p); });
    figures->addWidget(edit);
    column->addLayout(figures);

    auto* fill = new QProgressBar(card);
    fill->setObjectName(QStringLiteral("stockBar"));
    fill->setRange(0, 1000);
    // The bar takes whole numbers, so the fraction is scaled to thousandths and rounded: 0.3337
    // becomes 333.7, plus 0.5 is 334.2, cut to 334. QProgressBar ignores a value outside its
    // range, so barFill has to stay between 0 and 1.
    fill->setValue(static_cast<int>(gr::barFill(p) * 1000.0 + 0.5));
    fill->setTextVisible(false);
    fill->setFixedHeight(6);
    fill->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                            .arg(colour));
    column->addWidget(fill);

    auto* bottom = new QHBoxLayout;
    auto* need = new QLabel(q(gr::shortfallText(p)), card);
    need->setObjectName(QStringLiteral("shortfall"));
    need->setWordWrap(true);
    need->setStyleSheet(QStringLiteral("color: #757575; font-style: italic; font-size: 12px;"));
    bottom->addWidget(need, 1);
    auto* price = new QLabel(QStringLiteral("Price: ") + q(fmt::money(p.salesPrice)), card);
    price->setStyleSheet(QStringLiteral("font-size: 12px;"));
    bottom->addWidget(price);
    column->addLayout(bottom);
    return card;
}

// Asks for a new level, starting from the current one. Nothing is written until Save is pressed
// and the text has been read as a valid level.
void LowStockAlertsScreen::editReorderLevel(const ProductModel& product) {
    auto* dialog = new AppDialog(this, QStringLiteral("reorderDialog"),
                                 QStringLiteral("Set Reorder Level for\n") + q(product.name));
    auto* current = new QLabel(q(gr::currentStockText(product)), dialog);
    current->setObjectName(QStringLiteral("reorderCurrentStock"));
    dialog->contentLayout()->addWidget(current);
    dialog->contentLayout()->addWidget(new QLabel(QStringLiteral("Reorder Level"), dialog));
    auto* fieldRow = new QHBoxLayout;
    auto* field = new QLineEdit(QString::number(product.reorderLevel), dialog);
    field->setObjectName(QStringLiteral("reorderField"));
    field->setPlaceholderText(QStringLiteral("Minimum stock before alert"));
    // This is only a hint for on-screen keyboards and does not block other characters, which is
    // why Save still checks the text.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(new QLabel(q(product.unit), dialog));
    dialog->contentLayout()->addLayout(fieldRow);
    connect(dialog->addButton(QStringLiteral("reorderCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("reorderSave"), QStringLiteral("Save")), &QPushButton::clicked, dialog,
            [this, dialog, field, product] {
                // A refused level keeps the dialog open and says why.
                const std::string typed = field->text().toStdString();
                const auto level = gr::readReorderLevel(typed);
                // The test asks whether a level was read at all, not whether it is zero; what
                // counts as valid is decided in readReorderLevel.
                if (!level) {
                    showError(dialog, q(gr::reorderLevelError(typed)));
                    return;
                }
                // The dialog closes before the write begins, so success or failure is reported on
                // the screen behind it.
                dialog->accept();
                saveReorderLevel(product, *level);
            });
    // No follow-up is passed because the Save handler already does the work. Selecting the old
    // number afterwards lets the first keystroke replace it.
    dialog->openWith({});
    field->setFocus();
    field->selectAll();
}

// Builds an edited copy with the new level and time, and hands the service both the original and
// the copy so that it can tell which fields differ.
void LowStockAlertsScreen::saveReorderLevel(const ProductModel& product, std::int64_t level) {
    // The service pointer is copied out so that the async work does not reach into the screen
    // through this.
    FirestoreService* fs = ctx_.firestore;
    ProductModel::Changes changes;
    changes.reorderLevel = level;
    changes.updatedAt = clock::now();
    const ProductModel edited = product.copyWith(changes);
    runAsync(
        this,
        [fs, product, edited] {
            if (!fs) throw std::runtime_error("the database is not available");
            // Only the level and the time: stock moved since the load stays.
            fs->updateProductChanges(product, edited);
        },
        [this, name = product.name, level] {
            // The message and reorderSaved wait for the reload, so listeners find the new figures
            // on screen. The connection must be made before loadProducts is called, and it removes
            // itself after one emission, so later refreshes do not repeat the message.
            connect(this, &LowStockAlertsScreen::loadFinished, this, [this, name, level] {
                showSuccess(this, QStringLiteral("Reorder level for ") + q(name) + QStringLiteral(" set to ") +
                                      QString::number(level));
                emit reorderSaved();
            }, Qt::SingleShotConnection);
            loadProducts();
        },
        [this](const QString& e) {
            // A failed write does not reload, as nothing new is known. reorderSaved is emitted
            // here as well, so it means the attempt has ended, not that it succeeded.
            showError(this, QStringLiteral("Error updating: ") + e);
            emit reorderSaved();
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_low_stock_alerts_screen.cpp"

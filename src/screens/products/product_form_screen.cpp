/*
 * Builds the page that adds a product or edits an existing one, and shows the products already
 * stored beside it so that duplicates stand out. Edits to unit cards go straight into entries_ and
 * unit picks into choices_, while the other inputs stay in their widgets until they are read.
 * Nearly every edit ends in refreshDerived, which recomputes margins, unit factors, selector
 * contents and stock hints under the refreshing_ guard. A change in the number of entries must go
 * through rebuildCards first, because cards are matched to entries by position. Saving validates,
 * builds a ProductModel and hands it to the product store through runAsync while a spinner page
 * covers the form.
 */
#include "screens/products/product_form_screen.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <functional>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include "components/form_keys.h"
#include "components/steady_layout.h"
#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/nepali_text_field.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "core/first_field.h"
#include "screens/products/product_screen_support.h"
#include "services/commission_service.h"
#include "services/product_service.h"
#include "utils/formats.h"
#include "utils/messages.h"

namespace tallyvo {

namespace {

using product_rules::UnitEntry;

// Pixel width at which the layout changes. The comparison with the body is strict, so a body of
// 801 shows the side panel and one of 800 does not.
constexpr int kWideBody = 800;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #212121; margin-top: 8px;"));
    return l;
}

// The label starts hidden, and that state carries meaning: the recheck connections in buildForm
// leave a hidden error alone, so a message first appears through validate and not while the user
// is still typing.
QLabel* fieldError(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kRed));
    l->hide();
    return l;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    return l;
}

// A label over its field, as the form's fields read.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent, QLabel* error = nullptr) {
    // Adding the field to the box's layout makes the box its parent, whatever parent it was
    // created with. refreshDerived relies on this when it hides customUnit_->parentWidget() to
    // make caption, field and error vanish together.
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(caption(label, box));
    v->addWidget(field);
    if (error) v->addWidget(error);
    return box;
}

// "Rs. " before a price field.
QWidget* rupeeField(QLineEdit* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(new QLabel(QStringLiteral("Rs. "), box));
    h->addWidget(field, 1);
    return box;
}

// Returns UTF-8 without surrounding blanks. Validation, saving and number reading all go through
// it, so a field holding only spaces counts as empty everywhere.
std::string trimmedText(const QLineEdit* field) { return messages::trimmed(field->text().toStdString()); }

// Gives two lines of text per product: the name, with the Nepali name after a slash if there is
// one, then category, whole-rupee sales price and unit. With categoryOrNone set, an empty category
// reads "No category"; otherwise that place stays blank.
QString existingLine(const ProductModel& p, bool categoryOrNone) {
    QString title = qs(p.name);
    if (!p.nameNepali.empty()) title += QStringLiteral(" / ") + qs(p.nameNepali);
    const QString category =
        (categoryOrNone && p.category.empty()) ? QStringLiteral("No category") : qs(p.category);
    return title + QLatin1Char('\n') + category + QStringLiteral(" • ") + qs(fmt::moneyWhole(p.salesPrice)) +
           QLatin1Char('/') + qs(p.unit);
}

}  // namespace

// A product passed in puts the page in edit mode. original_ then stays as loaded for the page's
// whole life, because save compares prices against it and takes the id and creation time from it.
ProductFormScreen::ProductFormScreen(AppContext& ctx, std::optional<ProductModel> product, QWidget* parent)
    : PageScaffold(ctx, product ? QStringLiteral("Edit Product") : QStringLiteral("Add Product"), parent),
      original_(std::move(product)) {
    setObjectName(QStringLiteral("productFormScreen"));
    UnsavedInput::watch(this);
    stack_ = new QStackedWidget(body());
    auto* savingPage = new QWidget;
    auto* savingLayout = new QVBoxLayout(savingPage);
    auto* spinner = new Spinner(QColor(kBlue), 36);
    spinner->setObjectName(QStringLiteral("savingSpinner"));
    savingLayout->addWidget(spinner, 0, Qt::AlignCenter);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The form must be built before the side panel, but name_ must not change in between: its
    // textChanged handler uses existingSearch_, which buildExistingPanel creates. The product's
    // values are therefore filled in only after both exist.
    formPanel_ = buildForm();
    existingPanel_ = buildExistingPanel();
    row->addWidget(formPanel_, 3);
    row->addWidget(existingPanel_, 2);
    // The order of these two calls fixes the page numbers that setSaving uses: 0 is the form with
    // its side panel, 1 is the spinner.
    stack_->addWidget(content);
    stack_->addWidget(savingPage);
    bodyLayout()->addWidget(stack_, 1);

    // A child of the page itself and not of any layout, so placeFloatingButton has to position it
    // by hand and hide it while saving.
    sheetButton_ = new QPushButton(QStringLiteral("🔍"), this);
    sheetButton_->setObjectName(QStringLiteral("existingSheetButton"));
    sheetButton_->setToolTip(QStringLiteral("Existing Products"));
    sheetButton_->setFixedSize(44, 44);
    sheetButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 22px; }").arg(kBlue));
    connect(sheetButton_, &QPushButton::clicked, this, &ProductFormScreen::openExistingSheet);

    // The order matters. Filling sets entries_, rebuildCards creates one card per entry with empty
    // selectors, and refreshDerived then fills those selectors and every computed label. The last
    // call is needed for a new product too, since no edit has triggered it yet.
    if (original_) fillFromProduct(*original_);
    rebuildCards();
    refreshDerived();
    // The store fills after the page opened (it had not loaded yet, or an
    // import or another page changed it): the panel follows it.
    if (ctx_.products) connect(ctx_.products, &ProductService::changed, this, &ProductFormScreen::loadExistingProducts);
    // A zero timer runs the first load once control is back in the event loop, after the
    // constructor has finished. With the page as context object, the call is dropped if the page
    // is destroyed first.
    QTimer::singleShot(0, this, &ProductFormScreen::loadExistingProducts);
}

QWidget* ProductFormScreen::buildForm() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("productFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 8, 16);
    v->setSpacing(10);

    v->addWidget(heading(QStringLiteral("Product Details"), form));
    name_ = new QLineEdit(form);
    name_->setObjectName(QStringLiteral("nameField"));
    // Before the side panel's search and the sheet button in Tab order.
    markFirstField(name_);
    nameError_ = fieldError(QStringLiteral("nameError"), form);
    v->addWidget(labelled(QStringLiteral("Product Name *"), name_, form, nameError_));
    nameNepali_ = new NepaliTextField(QStringLiteral("उत्पादनको नाम (नेपालीमा)"), QStringLiteral("Optional"), {}, form);
    nameNepali_->setObjectName(QStringLiteral("nepaliNameField"));
    v->addWidget(nameNepali_);

    auto* catUnit = new QHBoxLayout;
    category_ = new QLineEdit(form);
    category_->setObjectName(QStringLiteral("categoryField"));
    catUnit->addWidget(labelled(QStringLiteral("Category ▾"), category_, form), 1);
    unit_ = new QComboBox(form);
    unit_->setObjectName(QStringLiteral("unitSelector"));
    // Each item shows a title but carries the raw unit as its data, and code reads only the data.
    // "Custom..." has to stay the last item, because fillFromProduct selects it as count() - 1.
    for (const auto& u : product_rules::fixedUnits()) unit_->addItem(qs(product_rules::unitTitle(u)), qs(u));
    unit_->addItem(QStringLiteral("Custom..."), qs(std::string(product_rules::kCustomUnit)));
    catUnit->addWidget(labelled(QStringLiteral("Base Unit *"), unit_, form), 1);
    v->addLayout(catUnit);
    customUnit_ = new QLineEdit(form);
    customUnit_->setObjectName(QStringLiteral("customUnitField"));
    customUnit_->setPlaceholderText(QStringLiteral("e.g. \"bundle\", \"roll\""));
    customUnitError_ = fieldError(QStringLiteral("customUnitError"), form);
    auto* customBox = labelled(QStringLiteral("Custom Unit Name"), customUnit_, form, customUnitError_);
    customBox->setObjectName(QStringLiteral("customUnitBox"));
    v->addWidget(customBox);
    description_ = new QPlainTextEdit(form);
    description_->setObjectName(QStringLiteral("descriptionField"));
    description_->setFixedHeight(56);
    // Tab moves on to the next field here instead of typing a tab character into the description.
    description_->setTabChangesFocus(true);
    v->addWidget(labelled(QStringLiteral("Description"), description_, form));

    v->addWidget(heading(QStringLiteral("Pricing"), form));
    auto* prices = new QHBoxLayout;
    purchasePrice_ = new QLineEdit(form);
    purchasePrice_->setObjectName(QStringLiteral("purchasePriceField"));
    purchasePriceError_ = fieldError(QStringLiteral("purchasePriceError"), form);
    salesPrice_ = new QLineEdit(form);
    salesPrice_->setObjectName(QStringLiteral("salesPriceField"));
    salesPriceError_ = fieldError(QStringLiteral("salesPriceError"), form);
    prices->addWidget(
        labelled(QStringLiteral("Purchase Price *"), rupeeField(purchasePrice_, form), form, purchasePriceError_), 1);
    prices->addWidget(labelled(QStringLiteral("Sales Price *"), rupeeField(salesPrice_, form), form, salesPriceError_),
                      1);
    v->addLayout(prices);
    marginBanner_ = new QFrame(form);
    marginBanner_->setObjectName(QStringLiteral("marginBanner"));
    auto* banner = new QHBoxLayout(marginBanner_);
    banner->setContentsMargins(12, 8, 12, 8);
    marginPercent_ = new QLabel(marginBanner_);
    marginPercent_->setObjectName(QStringLiteral("marginPercent"));
    marginAmount_ = new QLabel(marginBanner_);
    marginAmount_->setObjectName(QStringLiteral("marginAmount"));
    banner->addWidget(marginPercent_, 1);
    banner->addWidget(marginAmount_);
    v->addWidget(marginBanner_);
    keepPlaceWhenHidden({marginBanner_});

    // Selling units.
    auto* unitsHeader = new QHBoxLayout;
    unitsHeader->addWidget(heading(QStringLiteral("Selling Units"), form), 1);
    auto* addUnit = new QPushButton(QStringLiteral("+ Add Unit"), form);
    addUnit->setObjectName(QStringLiteral("addUnitButton"));
    connect(addUnit, &QPushButton::clicked, this, &ProductFormScreen::addSellingUnit);
    unitsHeader->addWidget(addUnit);
    v->addLayout(unitsHeader);
    unitsHint_ = caption({}, form);
    unitsHint_->setObjectName(QStringLiteral("unitsHint"));
    unitsHint_->setWordWrap(true);
    v->addWidget(unitsHint_);
    baseBox_ = new QLabel(form);
    baseBox_->setObjectName(QStringLiteral("baseUnitBox"));
    baseBox_->setStyleSheet(QStringLiteral("background: #E3F2FD; color: #0D47A1; border-radius: 6px; padding: 8px;"));
    v->addWidget(baseBox_);
    noUnitsNote_ = caption({}, form);
    noUnitsNote_->setObjectName(QStringLiteral("noUnitsNote"));
    noUnitsNote_->setWordWrap(true);
    v->addWidget(noUnitsNote_);
    // Starts empty and holds the place between the note and the stock heading. rebuildCards adds
    // the cards here, and being nested in the form's layout lets its parentWidget() return the
    // form.
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setSpacing(8);
    v->addLayout(cardsLayout_);

    v->addWidget(heading(QStringLiteral("Initial Stock"), form));
    // Each row receives the address of its own member in choices_, so its selector can write the
    // chosen unit there. That value is -1 for the base unit or a position in entries_.
    godown_ = buildStockRow(v, QStringLiteral("Godown Stock"), QStringLiteral("godown"), &choices_.godown);
    van_ = buildStockRow(v, QStringLiteral("Van Stock"), QStringLiteral("van"), &choices_.van);

    active_ = new QCheckBox(QStringLiteral("Active Product"), form);
    active_->setObjectName(QStringLiteral("activeSwitch"));
    active_->setChecked(true);
    v->addWidget(active_);
    v->addWidget(caption(QStringLiteral("Product will be visible in sales"), form));

    auto* saveButton = new QPushButton(QStringLiteral("Save Product"), form);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    setEnterButton(this, saveButton);
    saveButton->setMinimumHeight(44);
    saveButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; font-weight: bold; }")
            .arg(kBlue));
    connect(saveButton, &QPushButton::clicked, this, &ProductFormScreen::save);
    v->addWidget(saveButton);
    v->addStretch(1);
    scroll->setWidget(form);

    // A refusal shown under a field is checked again at each edit and goes
    // once the text reads right.
    const auto recheck = [this](QLineEdit* field, QLabel* error, std::function<QString()> check) {
        // The error label is the context object, so the connection ends with it. isHidden()
        // reports whether the label itself was hidden, not whether a parent is out of sight, so a
        // shown refusal keeps being rechecked even if its box is not visible at the moment.
        connect(field, &QLineEdit::textChanged, error, [error, check = std::move(check)] {
            if (error->isHidden()) return;
            const QString message = check();
            error->setText(message);
            error->setVisible(!message.isEmpty());
        });
    };
    recheck(purchasePrice_, purchasePriceError_, [this] { return priceError(purchasePrice_, "Purchase Price"); });
    recheck(salesPrice_, salesPriceError_, [this] { return priceError(salesPrice_, "Sales Price"); });
    recheck(name_, nameError_,
            [this] { return trimmedText(name_).empty() ? QStringLiteral("Required") : QString(); });
    recheck(customUnit_, customUnitError_,
            [this] { return trimmedText(customUnit_).empty() ? QStringLiteral("Enter unit name") : QString(); });
    // Connected only now that every widget refreshDerived touches exists. Adding the first item to
    // a combo box already emits currentIndexChanged, so an earlier connection would have run the
    // refresh on a half-built form.
    const auto redraw = [this] { refreshDerived(); };
    connect(purchasePrice_, &QLineEdit::textChanged, this, redraw);
    connect(salesPrice_, &QLineEdit::textChanged, this, redraw);
    connect(customUnit_, &QLineEdit::textChanged, this, redraw);
    connect(unit_, &QComboBox::currentIndexChanged, this, redraw);
    connect(name_, &QLineEdit::textChanged, this, [this] {
        // The typed name doubles as the search for similar products. setText emits textChanged
        // only if the text differs, and that signal runs the filter. When the search already holds
        // the same text, as after typing "Rice" and then a trailing space, the filter is called
        // directly. Typing in the search box does not change the name.
        const QString query = QString::fromStdString(trimmedText(name_));
        if (existingSearch_->text() != query)
            existingSearch_->setText(query);
        else
            filterExisting(query);
    });
    return scroll;
}

ProductFormScreen::StockRow ProductFormScreen::buildStockRow(QVBoxLayout* layout, const QString& label,
                                                             const QString& name, int* choice) {
    StockRow row;
    row.label = label.toStdString();
    // The layout passed in is the form's own, so this is the form widget, and the row's widgets
    // get it as their first parent.
    QWidget* form = layout->parentWidget();
    auto* h = new QHBoxLayout;
    row.field = new QLineEdit(QStringLiteral("0"), form);
    row.field->setObjectName(name + QStringLiteral("StockField"));
    h->addWidget(labelled(label, row.field, form), 2);
    row.unit = new QComboBox(form);
    row.unit->setObjectName(name + QStringLiteral("UnitSelector"));
    h->addWidget(labelled(QStringLiteral("Unit"), row.unit, form), 1);
    layout->addLayout(h);
    row.hint = new QLabel(form);
    row.hint->setObjectName(name + QStringLiteral("StoredHint"));
    row.hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kGreen));
    layout->addWidget(row.hint);
    keepPlaceWhenHidden({row.hint});
    // Connected after the "0" was set in the constructor, so creating the row does not start a
    // refresh before both rows and the rest of the form exist.
    connect(row.field, &QLineEdit::textChanged, this, [this] { refreshDerived(); });
    QComboBox* combo = row.unit;
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, choice] {
        // Refilling the selector emits this signal as well. On clear() the current data is invalid
        // and toInt() gives 0, which would pick the first selling unit, and the first item added
        // would then switch the choice to the base unit. The guard makes sure that only a pick by
        // the user is written to the choice.
        if (refreshing_) return;
        *choice = combo->currentData().toInt();
        refreshDerived();
    });
    return row;
}

QWidget* ProductFormScreen::buildExistingPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("existingPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#existingPanel { background: white; border-radius: 8px; }"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(12, 12, 12, 12);
    existingHeader_ = new QLabel(panel);
    existingHeader_->setObjectName(QStringLiteral("existingHeader"));
    existingHeader_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(existingHeader_);
    existingSearch_ = new QLineEdit(panel);
    existingSearch_->setObjectName(QStringLiteral("existingSearch"));
    existingSearch_->setPlaceholderText(QStringLiteral("Search products..."));
    existingSearch_->setClearButtonEnabled(true);
    v->addWidget(existingSearch_);
    // Owned by the page, because setModel does not take ownership. filterExisting empties and
    // refills this one model rather than replacing it.
    existingModel_ = new QStandardItemModel(this);
    existingList_ = new QListView(panel);
    existingList_->setObjectName(QStringLiteral("existingList"));
    existingList_->setModel(existingModel_);
    existingList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    existingList_->setSelectionMode(QAbstractItemView::NoSelection);
    existingList_->setSpacing(3);
    v->addWidget(existingList_, 1);
    existingEmpty_ = new QLabel(panel);
    existingEmpty_->setObjectName(QStringLiteral("existingEmpty"));
    existingEmpty_->setAlignment(Qt::AlignCenter);
    existingEmpty_->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    // Has the same stretch as the list above it. filterExisting shows exactly one of the two, so
    // the message takes over the list's space when nothing matches.
    v->addWidget(existingEmpty_, 1);
    connect(existingSearch_, &QLineEdit::textChanged, this, &ProductFormScreen::filterExisting);
    return panel;
}

// Each setText here fires the connections made in buildForm, so refreshes run while the form is
// only partly filled. That does no harm because no cards exist yet, but the constructor must still
// call rebuildCards and refreshDerived afterwards to bring the selling units in.
void ProductFormScreen::fillFromProduct(const ProductModel& p) {
    name_->setText(qs(p.name));
    nameNepali_->setText(qs(p.nameNepali));
    category_->setText(qs(p.category));
    description_->setPlainText(qs(p.description));
    // Prices in paisa, as money is shown (a weighted cost is stored unrounded).
    purchasePrice_->setText(qs(fmt::fixed(p.purchasePrice, 2)));
    salesPrice_->setText(qs(fmt::fixed(p.salesPrice, 2)));
    godown_.field->setText(QString::number(p.godownStock));
    van_.field->setText(QString::number(p.vanStock));
    active_->setChecked(p.isActive);
    // A stored unit that matches none of the fixed ones is treated as custom: its name goes into
    // the custom field and the last item, "Custom...", is selected.
    if (const auto fixed = product_rules::fixedUnitOf(p.unit)) {
        unit_->setCurrentIndex(unit_->findData(qs(*fixed)));
    } else {
        customUnit_->setText(qs(p.unit));
        unit_->setCurrentIndex(unit_->count() - 1);
    }
    entries_ = product_rules::entriesFromProduct(p);
}

// Runs once after opening and again whenever the store reports a change. It takes a fresh copy of
// the product list, so the filters work on allProducts_ and not on the store's own list.
void ProductFormScreen::loadExistingProducts() {
    if (ProductService* store = ctx_.products) {
        const ProductList list = store->products();
        allProducts_.assign(list->begin(), list->end());
        // Nothing opened the product list since the start: an empty panel
        // would read as lost products.
        if (allProducts_.empty() && !store->isLoading() && !storeAsked_) {
            // Set before the request starts, so a store that is really empty is asked only once.
            // Otherwise each change signal that still brought no products would start another
            // load.
            storeAsked_ = true;
            runAsync(this, [store] { store->loadProducts(); }, [] {}, {}, AsyncOptions{false});
        }
    }
    QStringList categories;
    for (const auto& c : product_rules::categoriesOf(allProducts_)) categories << qs(c);
    // A new completer is built on each load to pick up new categories. Its parent is the line
    // edit, and setCompleter deletes a previous completer with that parent, so they do not pile
    // up.
    auto* completer = new QCompleter(categories, category_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->popup()->setMaximumSize(300, 200);
    category_->setCompleter(completer);
    // Filters again with the text already in the search box, so a reload keeps the user's current
    // search.
    filterExisting(existingSearch_->text());
}

QString ProductFormScreen::effectiveUnit() const {
    // "Custom..." is recognised by the marker in the item's data, not by its title. The result may
    // be empty when the custom name is blank; the refresh tolerates that, while save refuses it.
    if (unit_->currentData().toString() == QLatin1String(product_rules::kCustomUnit.data()))
        return QString::fromStdString(trimmedText(customUnit_));
    return unit_->currentData().toString();
}

QString ProductFormScreen::baseLabelText() const {
    return qs(product_rules::baseLabel(effectiveUnit().toStdString()));
}

// ---- Selling units ---------------------------------------------------------------

void ProductFormScreen::addSellingUnit() {
    // The new entry goes in first, then the cards are recreated and their selectors filled. Focus
    // comes last because rebuildCards replaces all cards, so a field focused earlier would be
    // thrown away.
    entries_.push_back({});
    rebuildCards();
    refreshDerived();
    if (!cards_.empty()) cards_.back().name->setFocus();
}

void ProductFormScreen::removeSellingUnit(int index) {
    // The stock rows' choices are passed along because they are positions in entries_: once an
    // entry goes, the later ones move down by one and an old position would name a different unit.
    product_rules::removeEntry(entries_, index, choices_);
    rebuildCards();
    refreshDerived();
}

// Keeps cards_[i] and entries_[i] in step. The handlers below hold a fixed index, so any insertion
// or removal in entries_ needs a rebuild before the next edit. Plain text edits must not rebuild,
// as that would take away the field being typed in.
void ProductFormScreen::rebuildCards() {
    // Taken out at once, deleted later: a card's own delete button may be
    // the caller.
    for (auto& c : cards_) {
        c.frame->hide();
        c.frame->setParent(nullptr);
        c.frame->deleteLater();
    }
    cards_.clear();
    QWidget* form = cardsLayout_->parentWidget();
    // Start of the tab chain. Each card is placed after the previous one, so Tab goes from the add
    // button through the cards in the order shown.
    QWidget* lastTab = findChild<QWidget*>(QStringLiteral("addUnitButton"));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int index = static_cast<int>(i);
        UnitCard c;
        c.frame = new QFrame(form);
        c.frame->setObjectName(QStringLiteral("unitCard"));
        c.frame->setStyleSheet(
            QStringLiteral("QFrame#unitCard { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
        auto* v = new QVBoxLayout(c.frame);
        v->setContentsMargins(12, 8, 12, 8);
        auto* titleRow = new QHBoxLayout;
        auto* tag = new QLabel(QStringLiteral("🏷"), c.frame);
        tag->setStyleSheet(QStringLiteral("color: %1;").arg(kGreen));
        titleRow->addWidget(tag);
        c.title = new QLabel(c.frame);
        c.title->setObjectName(QStringLiteral("unitTitle"));
        c.title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        titleRow->addWidget(c.title);
        c.badge = new QLabel(c.frame);
        c.badge->setObjectName(QStringLiteral("unitBadge"));
        c.badge->setStyleSheet(
            QStringLiteral("background: #FFF3E0; color: %1; border-radius: 8px; padding: 1px 8px;").arg(kOrange));
        titleRow->addWidget(c.badge);
        titleRow->addStretch(1);
        auto* remove = new QPushButton(QStringLiteral("🗑"), c.frame);
        remove->setObjectName(QStringLiteral("removeUnitButton"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
        // The index is captured by value and is valid only for this generation of cards. Removing
        // a unit rebuilds them all, which gives the remaining cards new indexes.
        connect(remove, &QPushButton::clicked, this, [this, index] { removeSellingUnit(index); });
        titleRow->addWidget(remove);
        v->addLayout(titleRow);

        // The text is set in the constructor, before the handlers below are connected, so showing
        // an entry does not write back to it or trigger a refresh.
        c.name = new QLineEdit(qs(entries_[i].name), c.frame);
        c.name->setObjectName(QStringLiteral("unitNameField"));
        c.name->setPlaceholderText(QStringLiteral("e.g. box, carton, bag"));
        v->addWidget(labelled(QStringLiteral("Unit Name"), c.name, c.frame));

        auto* chain = new QHBoxLayout;
        c.chainLabel = new QLabel(c.frame);
        c.chainLabel->setObjectName(QStringLiteral("unitChainLabel"));
        chain->addWidget(c.chainLabel);
        c.quantity = new QLineEdit(qs(entries_[i].quantity), c.frame);
        c.quantity->setObjectName(QStringLiteral("unitQtyField"));
        c.quantity->setPlaceholderText(QStringLiteral("qty"));
        c.quantity->setFixedWidth(80);
        chain->addWidget(c.quantity);
        chain->addWidget(new QLabel(QStringLiteral(" × "), c.frame));
        c.parent = new QComboBox(c.frame);
        c.parent->setObjectName(QStringLiteral("unitParentSelector"));
        chain->addWidget(c.parent, 1);
        v->addLayout(chain);

        auto* priceRow = new QHBoxLayout;
        c.cost = new QLabel(c.frame);
        c.cost->setObjectName(QStringLiteral("unitCost"));
        c.cost->setStyleSheet(
            QStringLiteral("background: #FFEBEE; color: %1; border-radius: 6px; padding: 4px 8px;").arg(kRed));
        priceRow->addWidget(c.cost, 1);
        c.price = new QLineEdit(qs(entries_[i].price), c.frame);
        c.price->setObjectName(QStringLiteral("unitPriceField"));
        c.price->setPlaceholderText(QStringLiteral("Price per this unit"));
        priceRow->addWidget(labelled(QStringLiteral("Selling Price Rs."), rupeeField(c.price, c.frame), c.frame), 1);
        v->addLayout(priceRow);
        c.margin = new QLabel(c.frame);
        c.margin->setObjectName(QStringLiteral("unitMargin"));
        v->addWidget(c.margin);
        keepPlaceWhenHidden({c.margin});

        // The raw text is kept in the entry on each keystroke, without trimming or parsing. A
        // half-typed number is therefore a normal state here, and the readers of entries_ have to
        // cope with it.
        connect(c.name, &QLineEdit::textChanged, this, [this, index](const QString& t) {
            entries_[static_cast<std::size_t>(index)].name = t.toStdString();
            refreshDerived();
        });
        connect(c.quantity, &QLineEdit::textChanged, this, [this, index](const QString& t) {
            entries_[static_cast<std::size_t>(index)].quantity = t.toStdString();
            refreshDerived();
        });
        connect(c.price, &QLineEdit::textChanged, this, [this, index](const QString& t) {
            entries_[static_cast<std::size_t>(index)].price = t.toStdString();
            refreshDerived();
        });
        // A separate pointer is captured because c is local to this pass of the loop and is gone
        // by the time the signal fires.
        QComboBox* parentCombo = c.parent;
        connect(parentCombo, &QComboBox::currentIndexChanged, this, [this, index, parentCombo] {
            // As in the stock rows, signals caused by refilling the selector are ignored, or every
            // refresh would reset the entry's parent.
            if (refreshing_) return;
            entries_[static_cast<std::size_t>(index)].parentIndex = parentCombo->currentData().toInt();
            refreshDerived();
        });
        cardsLayout_->addWidget(c.frame);
        // Below "+ Add Unit" on the page, so after it in Tab order.
        lastTab = tabAfter(lastTab, c.frame);
        cards_.push_back(c);
    }
}

// The selector lists the base unit, then the named entries except `self`;
// a chosen entry whose name was cleared stays listed under its position.
void ProductFormScreen::fillUnitCombo(QComboBox* combo, int current, int self) {
    // May only be called while refreshing_ is set, since clearing and adding items emits
    // currentIndexChanged. Both callers run inside refreshDerived, which sets the flag.
    combo->clear();
    combo->addItem(baseLabelText(), -1);
    const int shown = product_rules::shownChoice(current, entries_.size(), self);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int index = static_cast<int>(i);
        if (index == self) continue;
        // An unnamed entry is left out unless it is the current choice. If the second entry is
        // chosen and its name is then cleared, it stays listed as "Selling Unit 2" and the choice
        // survives.
        const std::string name = messages::trimmed(entries_[i].name);
        if (!name.empty())
            combo->addItem(qs(name), index);
        else if (index == shown)
            combo->addItem(QStringLiteral("Selling Unit %1").arg(index + 1), index);
    }
    // findData gives -1 when the choice is not in the list; max turns that into item 0, the base
    // unit, so a selector is not left blank.
    combo->setCurrentIndex(std::max(0, combo->findData(shown)));
}

void ProductFormScreen::refreshDerived() {
    // Refilling selectors emits signals that lead back here, so nested calls return at once. The
    // flag is cleared only at the very end: an early return added in between would leave it set
    // and stop all later refreshes.
    if (refreshing_) return;
    refreshing_ = true;
    const QString base = baseLabelText();
    const bool custom = unit_->currentData().toString() == QLatin1String(product_rules::kCustomUnit.data());
    // The parent is the box made by labelled, so the caption and the error line disappear along
    // with the field.
    customUnit_->parentWidget()->setVisible(custom);

    // Margin banner.
    const double p = fmt::readNumberOr(trimmedText(purchasePrice_), 0.0);
    const double s = fmt::readNumberOr(trimmedText(salesPrice_), 0.0);
    // No margin means there is nothing to show, and the banner is hidden rather than left with old
    // figures.
    if (const auto m = product_rules::priceMargin(p, s)) {
        const QString colour = m->gain ? QString(kGreen) : QString(kRed);
        marginBanner_->setStyleSheet(
            QStringLiteral("QFrame#marginBanner { background: %1; border-radius: 6px; } QLabel { color: %2; }")
                .arg(QString::fromLatin1(m->gain ? "#E8F5E9" : "#FFEBEE"), colour));
        marginPercent_->setText(QStringLiteral("%1 Markup: %2% on cost")
                                    .arg(m->gain ? QStringLiteral("📈") : QStringLiteral("📉"),
                                         qs(fmt::fixed(m->percent, 1))));
        marginAmount_->setText(qs(fmt::money(m->amount)) + QStringLiteral(" per ") + base);
        marginBanner_->show();
    } else {
        marginBanner_->hide();
    }

    // Selling-units section.
    unitsHint_->setText(QStringLiteral("Stock is tracked in \"%1\". Add alternative selling units below.").arg(base));
    const QString salesText = salesPrice_->text().isEmpty() ? QStringLiteral("0") : salesPrice_->text();
    // Passing both values in one arg call replaces the markers in a single pass, so a custom unit
    // name containing something like %2 is not itself substituted.
    baseBox_->setText(QStringLiteral("Base: 1 %1 @ Rs.%2").arg(base, salesText));
    noUnitsNote_->setText(
        QStringLiteral("No alternative selling units. Product will only be sold in \"%1\".").arg(base));
    noUnitsNote_->setVisible(entries_.empty());
    // Stops at the shorter of the two, because entries_ and cards_ differ in length between a
    // change to entries_ and the rebuild that follows.
    for (std::size_t i = 0; i < cards_.size() && i < entries_.size(); ++i) {
        const UnitCard& c = cards_[i];
        const int index = static_cast<int>(i);
        const std::string name = messages::trimmed(entries_[i].name);
        // How many base units one of this unit holds, followed through its parents. With 1 box =
        // 12 × piece and 1 carton = 10 × box, the carton's badge reads "= 120 piece". The badge is
        // hidden if the factor is zero, negative or not finite, as while a quantity is still
        // missing.
        const double f = product_rules::baseFactor(entries_, index);
        c.title->setText(name.empty() ? QStringLiteral("Selling Unit %1").arg(index + 1) : qs(name));
        c.badge->setText(QStringLiteral("= %1 %2").arg(qs(product_rules::factorText(f)), base));
        c.badge->setVisible(f > 0 && std::isfinite(f));
        c.chainLabel->setText(QStringLiteral("1 %1 = ").arg(name.empty() ? QStringLiteral("unit") : qs(name)));
        // Refilled on every refresh because a name typed in one card appears in the other cards'
        // selectors. The card's own index is passed so that a unit cannot be chosen as its own
        // parent.
        fillUnitCombo(c.parent, entries_[i].parentIndex, index);
        const double cost = product_rules::unitCost(p, f);
        c.cost->setText(QStringLiteral("Purchase Price\n") + qs(fmt::money(cost)));
        const double u = fmt::readNumberOr(messages::trimmed(entries_[i].price), 0.0);
        // Both figures must be positive, which also keeps the division by cost below valid. With a
        // cost of 120 and a price of 150 the line reads 25.0% and profit; with a price of 90 it
        // reads -25.0% and loss. A price equal to the cost counts as profit.
        if (cost > 0 && u > 0) {
            const double d = u - cost;
            c.margin->setText(QStringLiteral("Markup: %1%   %2 %3 %4")
                                  .arg(qs(fmt::fixed(d / cost * 100.0, 1)),
                                       d >= 0 ? QStringLiteral("📈") : QStringLiteral("📉"), qs(fmt::money(d)),
                                       d >= 0 ? QStringLiteral("profit") : QStringLiteral("loss")));
            c.margin->setStyleSheet(QStringLiteral("color: %1;").arg(d >= 0 ? kGreen : kRed));
            c.margin->show();
        } else {
            c.margin->hide();
        }
    }

    refreshStockRow(godown_, choices_.godown);
    refreshStockRow(van_, choices_.van);
    refreshing_ = false;
}

// The single place where a stock field is read. The hint under the field and the checks in save
// both use it, so they cannot disagree about what a text means.
fmt::FieldValue ProductFormScreen::stockValue(const StockRow& row, int choice) const {
    return fmt::readUnitQuantity(trimmedText(row.field), {row.label, false, false, true, 0.0},
                                 product_rules::stockUnitFactor(entries_, choice), baseLabelText().toStdString());
}

void ProductFormScreen::refreshStockRow(const StockRow& row, int choice) {
    // -2 matches neither an entry nor the base unit's -1, so no entry is skipped: stock may be
    // given in any named unit, whereas a card has to leave out itself.
    fillUnitCombo(row.unit, choice, -2);
    const int shown = product_rules::shownChoice(choice, entries_.size());
    // The row's line says at each edit what the text stores, or why it is refused.
    const fmt::FieldValue typed = stockValue(row, choice);
    const double q = typed.value;
    const auto stored = product_rules::storedStock(q, product_rules::stockUnitFactor(entries_, choice));
    // Three cases: a refused text shows its reason in red; a positive amount in a selling unit
    // shows in green what it comes to in the base unit; otherwise the line is hidden. With the
    // base unit chosen no conversion is shown, as the typed figure is already in it.
    if (!typed.ok()) {
        row.hint->setText(qs(typed.error));
        row.hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kRed));
        row.hint->show();
    } else if (shown >= 0 && q > 0 && stored) {
        row.hint->setText(QStringLiteral("= %1 %2 (stored)").arg(*stored).arg(baseLabelText()));
        row.hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kGreen));
        row.hint->show();
    } else {
        row.hint->hide();
    }
    // Called on every refresh with the current state, so the mark on the field also goes away once
    // the text can be read again.
    theme::setFieldError(row.field, !typed.ok());
}

// ---- Existing products -------------------------------------------------------------

void ProductFormScreen::filterExisting(const QString& query) {
    filterQuery_ = query;
    const auto filtered = product_rules::filterProducts(allProducts_, query.toStdString());
    // Counts all loaded products, not the matches, so the number stays the same while the user
    // searches.
    existingHeader_->setText(QStringLiteral("📦 Existing Products (%1)").arg(allProducts_.size()));
    existingModel_->clear();
    for (const auto& p : filtered) {
        auto* item = new QStandardItem(existingLine(p, true));
        // Marks the product being edited, so that its own row is not taken for a duplicate.
        if (original_ && p.id == original_->id) {
            item->setText(QStringLiteral("✎ ") + item->text());
            item->setForeground(QColor(kBlue));
            item->setBackground(QColor("#E3F2FD"));
        }
        existingModel_->appendRow(item);
    }
    const bool none = filtered.empty();
    existingEmpty_->setText(query.isEmpty() ? QStringLiteral("No products yet") : QStringLiteral("No matching products"));
    existingEmpty_->setVisible(none);
    existingList_->setVisible(!none);
}

// Offers the same list as the side panel for windows too narrow to show it. The model and the
// search handler belong to the sheet, so they go when it is deleted.
void ProductFormScreen::openExistingSheet() {
    auto* sheet = new AppDialog(this, QStringLiteral("existingSheet"), QStringLiteral("Existing Products"));
    auto* search = new QLineEdit(sheet);
    search->setObjectName(QStringLiteral("sheetSearch"));
    search->setPlaceholderText(QStringLiteral("Search existing products..."));
    sheet->contentLayout()->addWidget(search);
    auto* model = new QStandardItemModel(sheet);
    auto* list = new QListView(sheet);
    list->setObjectName(QStringLiteral("sheetList"));
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    sheet->contentLayout()->addWidget(list, 1);
    // Reads allProducts_ afresh at each keystroke. The sheet starts with an empty query and so
    // lists everything, whatever name has been typed in the form.
    const auto fill = [this, model](const QString& query) {
        model->clear();
        for (const auto& p : product_rules::filterProducts(allProducts_, query.toStdString()))
            model->appendRow(new QStandardItem(existingLine(p, false)));
    };
    fill({});
    connect(search, &QLineEdit::textChanged, sheet, fill);
    QPushButton* close = sheet->addButton(QStringLiteral("sheetClose"), QStringLiteral("Close"), true);
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    const int h = window()->height();
    // Sizes follow the window: at 800 high the sheet opens at 560 and can be resized between 320
    // and 720. The width leaves 32 pixels free but does not go below 320.
    sheet->resize(std::max(320, window()->width() - 32), h * 7 / 10);
    sheet->setMinimumHeight(h * 4 / 10);
    sheet->setMaximumHeight(h * 9 / 10);
    sheet->openWith({});
    search->setFocus();
}

void ProductFormScreen::placeFloatingButton() {
    const bool narrow = window()->width() <= kWideBody;
    // The button lies outside the stack, so the spinner page does not cover it; it has to be
    // hidden explicitly while a save runs.
    sheetButton_->setVisible(narrow && !saving_);
    // Keeps 20 pixels from the right and bottom edges. On a page of 600 by 900 the 44-pixel button
    // lands at 536, 836. No layout manages it, so this must run again after each resize.
    sheetButton_->move(width() - sheetButton_->width() - 20, height() - sheetButton_->height() - 20);
    sheetButton_->raise();
}

void ProductFormScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    existingPanel_->setVisible(body()->width() > kWideBody);
    placeFloatingButton();
}

// ---- Save ------------------------------------------------------------------------

QString ProductFormScreen::priceError(const QLineEdit* field, const char* label) const {
    // Returns an empty string when the price is acceptable; validate and the recheck handlers both
    // use that to decide whether the error is shown.
    return qs(fmt::readField(trimmedText(field), {label, false, false, true, std::nullopt}).error);
}

// Runs every check instead of stopping at the first failure, so all faulty fields are marked at
// once. It also clears messages that no longer apply, including the custom unit's when a fixed
// unit is selected.
bool ProductFormScreen::validate() {
    bool ok = true;
    const auto show = [&ok](QLabel* label, const QString& message) {
        label->setText(message);
        label->setVisible(!message.isEmpty());
        if (!message.isEmpty()) ok = false;
    };
    show(nameError_, trimmedText(name_).empty() ? QStringLiteral("Required") : QString());
    show(purchasePriceError_, priceError(purchasePrice_, "Purchase Price"));
    show(salesPriceError_, priceError(salesPrice_, "Sales Price"));
    const bool custom = unit_->currentData().toString() == QLatin1String(product_rules::kCustomUnit.data());
    show(customUnitError_, custom && trimmedText(customUnit_).empty() ? QStringLiteral("Enter unit name") : QString());
    return ok;
}

void ProductFormScreen::setSaving(bool saving) {
    saving_ = saving;
    stack_->setCurrentIndex(saving ? 1 : 0);
    // Needed because the visibility of the floating button depends on saving_ as well as on the
    // window width.
    placeFloatingButton();
}

void ProductFormScreen::save() {
    // The saving_ test drops a second press while a save is running, which would otherwise add a
    // new product twice under different ids.
    if (saving_ || !validate()) return;
    const QString unit = effectiveUnit();
    if (unit.isEmpty()) {
        showError(this, QStringLiteral("Please enter a base unit"));
        return;
    }
    // Turns the typed entries into the units to store. If one has no usable quantity, its name
    // comes back in refusedUnit and the save stops there.
    const product_rules::StoredUnits units = product_rules::storedUnits(entries_);
    if (units.refusedUnit) {
        showError(this, QStringLiteral("Selling unit \"%1\" needs a quantity above 0").arg(qs(*units.refusedUnit)));
        return;
    }
    const auto godownText = stockValue(godown_, choices_.godown);
    const auto vanText = stockValue(van_, choices_.van);
    if (!godownText.ok() || !vanText.ok()) {
        // When both stock fields are refused, the godown's message is shown first; the van's
        // follows on the next attempt.
        showError(this, qs(godownText.ok() ? vanText.error : godownText.error));
        return;
    }
    // Stock is saved in base units, so the typed amount is converted with the factor of the unit
    // chosen in its row. An empty result means the amount cannot be stored.
    const auto godown = product_rules::storedStock(godownText.value,
                                                   product_rules::stockUnitFactor(entries_, choices_.godown));
    const auto van = product_rules::storedStock(vanText.value, product_rules::stockUnitFactor(entries_, choices_.van));
    if (!godown || !van) {
        // A valid godown amount means the van's was the one refused. If both failed, the godown is
        // named.
        showError(this, QStringLiteral("%1 is too large to store").arg(godown ? "Van Stock" : "Godown Stock"));
        return;
    }
    ProductService* store = ctx_.products;
    if (!store) {
        showError(this, QStringLiteral("Error: the product store is not available"));
        return;
    }

    const DateTime now = clock::now();
    ProductModel p;
    // An edit keeps the id, business, reorder level and creation time of the loaded product, as
    // the form has no fields for them. A new product gets a fresh id, an empty business id and a
    // reorder level of 10.
    p.id = original_ ? original_->id : newUuid();
    p.businessId = original_ ? original_->businessId : std::string();
    p.name = trimmedText(name_);
    p.nameNepali = messages::trimmed(nameNepali_->text().toStdString());
    p.description = messages::trimmed(description_->toPlainText().toStdString());
    p.category = trimmedText(category_);
    p.unit = unit.toStdString();
    // A price left as shown keeps the stored figure, not its rounding.
    const auto priceOf = [&](QLineEdit* field, double stored) {
        // A stored cost of 33.3333 is shown as 33.33. If the field still reads 33.33, then 33.3333
        // is saved again; typing 33.40 saves 33.4. Without this, merely opening and saving a
        // product would round its cost. The dereference relies on validate having accepted the
        // text as a number.
        const std::string typed = trimmedText(field);
        return original_ && typed == fmt::fixed(stored, 2) ? stored : *fmt::readNumber(typed);
    };
    p.purchasePrice = priceOf(purchasePrice_, original_ ? original_->purchasePrice : 0.0);
    p.salesPrice = priceOf(salesPrice_, original_ ? original_->salesPrice : 0.0);
    p.godownStock = *godown;
    p.vanStock = *van;
    p.openingStock = product_rules::openingStockFor(original_ ? &*original_ : nullptr, *godown);
    p.reorderLevel = original_ ? original_->reorderLevel : 10;
    p.isActive = active_->isChecked();
    p.sellingUnits = units.units;
    p.createdAt = original_ ? original_->createdAt : now;
    p.updatedAt = now;

    // Comes last because it judges the finished model, together with the loaded one when editing.
    // An empty text means there is no objection.
    if (const std::string refusal = product_rules::productRefusal(p, original_ ? &*original_ : nullptr);
        !refusal.empty()) {
        showError(this, qs(refusal));
        return;
    }

    setSaving(true);
    // The work gets its own copies of the product, the loaded state and the store pointer, and
    // does not capture the page, so it touches no widgets. The callbacks after it are the ones
    // that update the page.
    const std::optional<ProductModel> loaded = original_;
    runAsync(
        this,
        [store, p, loaded] {
            if (!loaded) {
                store->addProduct(p);
                return p;
            }
            // The loaded state goes along with the new one, so the store can tell which values
            // were changed in this form. What it returns, not p, is then passed on to finishForm.
            return store->updateProductChanges(*loaded, p);
        },
        [this](ProductModel saved) {
            setSaving(false);
            finishForm(ctx_, this, saved);
        },
        [this](const QString& error) {
            // Goes back to the form before the error is reported. The form was only hidden behind
            // the spinner, so everything typed is still there for another try.
            setSaving(false);
            showError(this, QStringLiteral("Error: ") + error);
        },
        AsyncOptions{false});
}

}  // namespace tallyvo

#include "moc_product_form_screen.cpp"

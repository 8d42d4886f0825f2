/*
 * Builds and runs the form for a new or an edited purchase bill. The constructor makes the
 * widgets, draws the first figures and starts loading suppliers, products and trucks; after that
 * load an edited bill is written into the form once. Typed values stay in their text fields, while
 * supplier, date, lines, payment method and truck are kept in members, and refresh draws the
 * figures from both. Saving checks the input, builds the purchase and possibly a truck trip, and
 * stores them in one asynchronous call that can be repeated with the same ids.
 */
#include "components/qt_text.h"
#include "screens/purchases/purchase_entry_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/search_picker.h"
#include "components/steady_layout.h"
#include "components/role_menus.h"
#include "components/nepali_date_picker.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "screens/closed_month.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "screens/purchases/add_item_dialog.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "services/truck_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {

using purchase_entry::rs;

// Width in pixels below which the field rows are stacked: a page 559 wide stacks them, one 560
// wide keeps them side by side.
constexpr int kNarrowForm = 560;

QLabel* fieldCaption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    return l;
}

// A caption over a field; `prefix` ("Rs. ") stands before the text.
QWidget* captioned(const QString& label, QWidget* field, QWidget* parent, const QString& prefix = {}) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldCaption(label, box));
    if (prefix.isEmpty()) {
        // Adding the field to a layout of box makes box its parent, whatever parent it was created
        // with, so hiding or deleting the returned widget takes the field along.
        column->addWidget(field);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // The row's spacing already separates prefix and field, so "Rs. " is shown as "Rs."
        // without its trailing space.
        auto* p = new QLabel(prefix.trimmed(), box);
        p->setStyleSheet(QStringLiteral("color: #616161;"));
        row->addWidget(p);
        row->addWidget(field, 1);
        column->addLayout(row);
    }
    return box;
}

QLineEdit* numberField(const char* name, const QString& text, QWidget* parent) {
    auto* f = new QLineEdit(text, parent);
    f->setObjectName(QString::fromLatin1(name));
    // Only a hint for on-screen keyboards. There is no validator, so letters or an empty text can
    // reach fields() and have to be dealt with where the texts are read.
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return f;
}

// "Label:" on the left, the figure on the right.
QLabel* figureRow(QVBoxLayout* column, const QString& label, const char* name, QWidget* parent,
                  QWidget** rowOut = nullptr) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(label, row);
    auto* v = new QLabel(row);
    v->setObjectName(QString::fromLatin1(name));
    line->addWidget(l);
    line->addStretch(1);
    line->addWidget(v);
    column->addWidget(row);
    // Handed out so that refresh can hide the caption and its figure together; hiding the figure
    // alone would leave the caption standing.
    if (rowOut) *rowOut = row;
    return v;
}

// A field that opens a picker when tapped.
QString pickerStyle(const char* textColour) {
    return QStringLiteral("QPushButton { text-align: left; background: white; border: 1px solid #BDBDBD; "
                          "border-radius: 6px; padding: 8px 12px; color: %1; }")
        .arg(QLatin1String(textColour));
}

// The supplier form, when the program has one to offer.
const PageFactory* supplierFormFactory(const AppContext& ctx) {
    // Null when the context has no page registry. The "+" button beside the supplier is then
    // hidden, and showAddSupplierDialog returns without doing anything.
    return ctx.pages ? ctx.pages->find(page::supplierForm) : nullptr;
}

QFrame* hline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// An edited bill's supplier when the list does not hold him: the id and
// the name the bill was stored with.
SupplierModel storedSupplierOf(const PurchaseModel& bill) {
    // The other fields keep their defaults, which is enough for a save: it reads nothing but the
    // id and the name from the chosen supplier.
    SupplierModel s;
    s.id = bill.supplierId;
    s.name = bill.supplierName;
    return s;
}

}  // namespace

// The base class is initialised first, so the title is chosen from `purchase` before editing_
// takes it over by move. Swapping the two would not be possible by reordering this list, as C++
// initialises bases before members.
PurchaseEntryScreen::PurchaseEntryScreen(AppContext& ctx, std::optional<PurchaseModel> purchase, QWidget* parent)
    : PageScaffold(ctx, purchase ? QStringLiteral("Edit Purchase") : QStringLiteral("New Purchase Entry"), parent),
      editing_(std::move(purchase)), purchaseDate_(clock::now()) {
    setObjectName(QStringLiteral("purchaseEntryScreen"));
    UnsavedInput::watch(this);
    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);
    // Page 0 is the busy page and page 1 the form. setLoading switches by these numbers, so the
    // two addWidget calls must keep their order.
    stack_->addWidget(makeBusyPage(stack_));
    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("purchaseForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildForm());
    stack_->addWidget(scroll);
    // refresh writes to widgets made in buildForm and so cannot run earlier. It draws the figures
    // of an empty form, so the labels are not blank if the load takes long or fails.
    refresh();
    loadData();
}

QWidget* PurchaseEntryScreen::buildForm() {
    auto* form = new QWidget;
    auto* f = new QVBoxLayout(form);
    f->setSpacing(12);

    // Lays out two or three widgets with equal stretch and remembers the row in rows_, which lets
    // resizeEvent turn it into a column on a narrow page. A row built without this helper keeps
    // its direction.
    auto rowLayout = [this](QWidget* a, QWidget* b, QWidget* c = nullptr) {
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
        row->setSpacing(12);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        if (c) row->addWidget(c, 1);
        rows_.push_back(row);
        return row;
    };
    auto pickerButton = [form](const char* name) {
        auto* b = new QPushButton(form);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("flat", true);
        b->setMinimumHeight(44);
        b->setStyleSheet(pickerStyle("#212121"));
        return b;
    };

    // Date and supplier.
    dateField_ = pickerButton("dateField");
    connect(dateField_, &QPushButton::clicked, this, [this] { selectDate(); });
    supplierField_ = pickerButton("supplierField");
    connect(supplierField_, &QPushButton::clicked, this, [this] { showSupplierSearchDialog(); });
    auto* supplierBox = new QWidget(form);
    auto* supplierRow = new QHBoxLayout(supplierBox);
    supplierRow->setContentsMargins(0, 0, 0, 0);
    supplierRow->addWidget(captioned(QStringLiteral("Supplier *"), supplierField_, supplierBox), 1);
    addSupplier_ = new QToolButton(supplierBox);
    addSupplier_->setObjectName(QStringLiteral("addSupplierButton"));
    addSupplier_->setText(QStringLiteral("+"));
    addSupplier_->setToolTip(QStringLiteral("Add Supplier"));
    addSupplier_->setStyleSheet(QStringLiteral("QToolButton { background: #1976D2; color: white; border-radius: 18px; "
                                               "min-width: 36px; min-height: 36px; font-size: 18px; }"));
    connect(addSupplier_, &QToolButton::clicked, this, [this] { showAddSupplierDialog(); });
    addSupplier_->setVisible(supplierFormFactory(ctx_) != nullptr);
    supplierRow->addWidget(addSupplier_, 0, Qt::AlignBottom);
    f->addLayout(rowLayout(captioned(QStringLiteral("Date"), dateField_, form), supplierBox));

    // Lines.
    auto* itemsHead = new QHBoxLayout;
    auto* itemsTitle = new QLabel(QStringLiteral("Items"), form);
    itemsTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    auto* addItem = new QPushButton(QStringLiteral("+ Add Item"), form);
    addItem->setObjectName(QStringLiteral("addItemButton"));
    connect(addItem, &QPushButton::clicked, this, [this] { showAddItemDialog(); });
    itemsHead->addWidget(itemsTitle, 1);
    itemsHead->addWidget(addItem);
    f->addLayout(itemsHead);
    auto* linesHost = new QWidget(form);
    lineList_ = new QVBoxLayout(linesHost);
    lineList_->setContentsMargins(0, 0, 0, 0);
    lineList_->setSpacing(8);
    f->addWidget(linesHost);
    noItems_ = new QLabel(QStringLiteral("No items added"), form);
    noItems_->setObjectName(QStringLiteral("noItems"));
    noItems_->setAlignment(Qt::AlignCenter);
    noItems_->setStyleSheet(QStringLiteral("color: #9E9E9E; padding: 16px;"));
    f->addWidget(noItems_);

    f->addWidget(hline(form));
    auto* paymentTitle = new QLabel(QStringLiteral("Payment Details"), form);
    paymentTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    f->addWidget(paymentTitle);

    // Totals panel.
    auto* panel = new QFrame(form);
    panel->setObjectName(QStringLiteral("totalsPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#totalsPanel { background: #F5F5F5; border-radius: 8px; }"));
    auto* p = new QVBoxLayout(panel);
    gross_ = figureRow(p, QStringLiteral("Gross Total:"), "grossTotal", panel);
    productDiscount_ = figureRow(p, QStringLiteral("Product Discounts:"), "productDiscounts", panel, &productDiscountRow_);
    productDiscount_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kGreen)));
    billDiscountField_ = numberField("billDiscountField", QStringLiteral("0"), panel);
    auto* discountBox = new QWidget(panel);
    auto* discountRow = new QHBoxLayout(discountBox);
    discountRow->setContentsMargins(0, 0, 0, 0);
    discountRow->addWidget(captioned(QStringLiteral("Bill Discount"), billDiscountField_, discountBox,
                                    QStringLiteral("Rs. ")),
                           1);
    clearDiscount_ = new QToolButton(discountBox);
    clearDiscount_->setObjectName(QStringLiteral("clearBillDiscount"));
    clearDiscount_->setText(QStringLiteral("✕"));
    // Setting the text emits textChanged, which is connected to refresh below, so the totals and
    // this button's own visibility follow by themselves. If the field already reads "0", nothing
    // is emitted.
    connect(clearDiscount_, &QToolButton::clicked, this, [this] { billDiscountField_->setText(QStringLiteral("0")); });
    discountRow->addWidget(clearDiscount_, 0, Qt::AlignBottom);
    p->addWidget(discountBox);
    billDiscount_ = figureRow(p, QStringLiteral("Bill Discount:"), "billDiscountShown", panel, &billDiscountRow_);
    billDiscount_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kGreen)));
    p->addWidget(hline(panel));
    net_ = figureRow(p, QStringLiteral("Net Amount:"), "netAmount", panel);
    net_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 17px;").arg(QLatin1String(kBlue)));
    f->addWidget(panel);

    // Paid amount and method.
    paidField_ = numberField("paidAmountField", {}, form);
    method_ = new QComboBox(form);
    method_->setObjectName(QStringLiteral("paymentMethod"));
    // The entries are added before the signal is connected, so the box selecting its first entry
    // on its own does not write to paymentMethod_.
    for (const char* m : {"Cash", "Bank Transfer", "Cheque", "Credit"}) method_->addItem(QString::fromLatin1(m));
    connect(method_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // A box with nothing selected reports an empty text; the last real method is kept then.
        if (!text.isEmpty()) paymentMethod_ = text.toStdString();
    });
    f->addLayout(rowLayout(captioned(QStringLiteral("Paid Amount"), paidField_, form, QStringLiteral("Rs. ")),
                           captioned(QStringLiteral("Payment Method"), method_, form)));
    auto* balanceRow = new QHBoxLayout;
    auto* balanceLabel = new QLabel(QStringLiteral("Balance Amount:"), form);
    balanceLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    balance_ = new QLabel(form);
    balance_->setObjectName(QStringLiteral("balanceAmount"));
    balanceRow->addWidget(balanceLabel);
    balanceRow->addStretch(1);
    balanceRow->addWidget(balance_);
    f->addLayout(balanceRow);

    // Direct costs.
    auto* costs = new QFrame(form);
    costs->setObjectName(QStringLiteral("directCostsPanel"));
    costs->setStyleSheet(QStringLiteral("QFrame#directCostsPanel { background: #FFF3E0; border: 1px solid #FB8C00; "
                                        "border-radius: 8px; }"));
    auto* c = new QVBoxLayout(costs);
    auto* costsTitle = new QLabel(QStringLiteral("Direct Costs"), costs);
    costsTitle->setStyleSheet(QStringLiteral("color: #E64A19; font-size: 15px; font-weight: bold;"));
    c->addWidget(costsTitle);
    auto* hint = new QLabel(QStringLiteral("Add transportation, labor, and other costs to calculate landed cost"), costs);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    c->addWidget(hint);
    kgField_ = numberField("totalQtyKgField", {}, costs);
    rateField_ = numberField("marketRateField", {}, costs);
    c->addLayout(rowLayout(captioned(QStringLiteral("⚖ Total Qty (Kg)"), kgField_, costs),
                           captioned(QStringLiteral("₨ Market Rate (Rs/Kg)"), rateField_, costs)));
    transportField_ = numberField("transportCostField", QStringLiteral("0"), costs);
    laborField_ = numberField("laborCostField", QStringLiteral("0"), costs);
    otherField_ = numberField("otherCostsField", QStringLiteral("0"), costs);
    c->addLayout(rowLayout(captioned(QStringLiteral("Transport Cost"), transportField_, costs, QStringLiteral("Rs. ")),
                           captioned(QStringLiteral("Labor Cost"), laborField_, costs, QStringLiteral("Rs. ")),
                           captioned(QStringLiteral("Other Costs"), otherField_, costs, QStringLiteral("Rs. "))));
    ownTruck_ = new QCheckBox(QStringLiteral("Use Own Truck"), costs);
    ownTruck_->setObjectName(QStringLiteral("useOwnTruck"));
    c->addWidget(ownTruck_);
    auto* truckHint = new QLabel(QStringLiteral("Transport cost becomes truck income"), costs);
    truckHint->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px; margin-left: 24px;"));
    c->addWidget(truckHint);
    truckChoice_ = new QComboBox(costs);
    truckChoice_->setObjectName(QStringLiteral("truckChoice"));
    truckChoice_->setPlaceholderText(QStringLiteral("Select Truck"));
    truckRow_ = captioned(QStringLiteral("Select Truck"), truckChoice_, costs);
    c->addWidget(truckRow_);
    connect(ownTruck_, &QCheckBox::toggled, this, [this](bool on) { onTruckTicked(on); });
    connect(truckChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Each entry carries the truck's id as its data, which is looked up in trucks_ to copy the
        // whole truck. With index -1 the data is invalid, no truck matches, and truck_ keeps its
        // value.
        const QVariant id = truckChoice_->itemData(index);
        for (const auto& t : trucks_)
            if (id.isValid() && q(t.id) == id.toString()) truck_ = t;
    });

    auto* landedBox = new QFrame(costs);
    landedBox->setObjectName(QStringLiteral("landedBox"));
    landedBox->setStyleSheet(QStringLiteral("QFrame#landedBox { background: white; border: none; border-radius: 6px; }"));
    auto* l = new QVBoxLayout(landedBox);
    landedNet_ = figureRow(l, QStringLiteral("Net Amount"), "landedNet", landedBox);
    direct_ = figureRow(l, QStringLiteral("+ Direct Costs"), "directCostsTotal", landedBox, &directRow_);
    direct_->setStyleSheet(QStringLiteral("color: #E64A19;"));
    l->addWidget(hline(landedBox));
    landed_ = figureRow(l, QStringLiteral("Landed Cost"), "landedCost", landedBox);
    landed_->setStyleSheet(QStringLiteral("color: #E64A19; font-weight: bold; font-size: 16px;"));
    c->addWidget(landedBox);
    f->addWidget(costs);

    reference_ = new QLineEdit(form);
    reference_->setObjectName(QStringLiteral("referenceField"));
    reference_->setPlaceholderText(QStringLiteral("Supplier bill or ref number"));
    f->addWidget(captioned(QStringLiteral("🧾 Reference / Bill Number"), reference_, form));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    // Room for two lines of text plus 20 pixels for frame and margins: with a line spacing of 16
    // the height is 16 * 2 + 20 = 52.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 20);
    f->addWidget(captioned(QStringLiteral("Notes"), notes_, form));

    save_ = new QPushButton(QStringLiteral("Save Purchase"), form);
    save_->setObjectName(QStringLiteral("savePurchaseButton"));
    setEnterButton(this, save_);
    save_->setFixedHeight(50);
    connect(save_, &QPushButton::clicked, this, [this] { savePurchase(); });
    // A child of the button, so it lies on top of it and is in no layout. Its position has to be
    // set by hand, in setLoading and again in resizeEvent.
    saveSpinner_ = new Spinner(QColor(Qt::white), 24, save_);
    saveSpinner_->hide();
    f->addWidget(save_);
    f->addStretch(1);
    // The figures that come with a discount or a cost keep their place, so
    // the fields below them stay where the user is about to click.
    keepPlaceWhenHidden({productDiscountRow_, clearDiscount_, billDiscountRow_, directRow_});

    // Connected at the end, when all the widgets that refresh writes to exist. textChanged also
    // covers texts set by code, so a filled or cleared field updates the figures too.
    for (QLineEdit* field : {billDiscountField_, transportField_, laborField_, otherField_, paidField_})
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    for (QLineEdit* field : {kgField_, rateField_}) {
        // textEdited comes only from the user's typing, not from setText. When a stored bill is
        // put into the form, its weight and rate therefore do not recompute the transport cost,
        // which may have been entered by hand.
        connect(field, &QLineEdit::textEdited, this, [this] { fillTransport(); });
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    return form;
}

// Collects the raw texts without parsing them. The figures on the page, the check before a save
// and the stored bill all start from this one collection, so a new input field has to be added
// here to count in any of them.
purchase_entry::Fields PurchaseEntryScreen::fields() const {
    purchase_entry::Fields f;
    f.billDiscount = billDiscountField_->text().toStdString();
    f.paidAmount = paidField_->text().toStdString();
    f.transportCost = transportField_->text().toStdString();
    f.laborCost = laborField_->text().toStdString();
    f.otherCosts = otherField_->text().toStdString();
    f.marketRate = rateField_->text().toStdString();
    f.totalQtyKg = kgField_->text().toStdString();
    return f;
}

// Worked out afresh on each call from the lines and the current texts, so there is no cached
// figure to keep up to date.
purchase_entry::Totals PurchaseEntryScreen::totals() const { return purchase_entry::totals(items_, fields()); }

void PurchaseEntryScreen::setLoading(bool on) {
    // savePurchase tests this flag, so it also holds back a save while the lists are being read.
    loading_ = on;
    save_->setEnabled(!on);
    save_->setText(on ? QString() : QStringLiteral("Save Purchase"));
    // Centres the spinner by the button's present size: a spinner 24 wide on a button 200 wide
    // goes to x = (200 - 24) / 2 = 88.
    saveSpinner_->move((save_->width() - saveSpinner_->width()) / 2, (save_->height() - saveSpinner_->height()) / 2);
    saveSpinner_->setVisible(on);
    // The busy page replaces the form only while no suppliers are held, as on the first load. A
    // reload or a save with suppliers in place leaves the form in view, with its button disabled
    // and the spinner on it.
    stack_->setCurrentIndex(on && suppliers_.empty() ? 0 : 1);
    if (!on) focusFirstField(this);
}

// Reads the three lists in one piece of work and takes them over together, so a failure in any
// read leaves the lists held before as they were. Either way the form becomes usable again, the
// figures are redrawn and `loaded` is emitted, which showAddSupplierDialog waits for.
void PurchaseEntryScreen::loadData() {
    setLoading(true);
    FirestoreService* fs = ctx_.firestore;
    struct Loaded {
        std::vector<SupplierModel> suppliers;
        std::vector<ProductModel> products;
        std::vector<TruckModel> trucks;
    };
    runAsync(
        this,
        [fs] {
            // Thrown rather than returned, so that an absent database goes through the same error
            // message as a failed read.
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            Loaded d;
            d.suppliers = fs->getSuppliers();
            d.products = fs->getProducts();
            d.trucks = TruckService(*fs).getTrucks();
            // Sorted as part of the load, because the supplier search and the product dialog show
            // their rows in the order of these lists.
            purchase_entry::sortByName(d.suppliers);
            purchase_entry::sortByName(d.products);
            return d;
        },
        [this](Loaded d) {
            suppliers_ = std::move(d.suppliers);
            products_ = std::move(d.products);
            trucks_ = std::move(d.trucks);
            setLoading(false);
            // populated_ lets the stored bill in once. Without it, the reload after adding a
            // supplier would append the bill's lines a second time and overwrite what the user has
            // typed since.
            if (isEditing() && !populated_) populateFromExisting();
            fillTrucks();
            refresh();
            // Emitted last, so listeners find the lists, the stored bill and the figures in place.
            emit loaded();
        },
        [this](const QString& e) {
            setLoading(false);
            showError(this, QStringLiteral("Error loading data: ") + e);
            refresh();
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void PurchaseEntryScreen::populateFromExisting() {
    // editing_ is dereferenced without a test, so this may be called only for an edited bill;
    // loadData checks that first.
    const PurchaseModel& bill = *editing_;
    populated_ = true;
    // The bill keeps its own supplier, loaded or not, until another is picked.
    const auto it = std::find_if(suppliers_.begin(), suppliers_.end(),
                                 [&](const SupplierModel& s) { return s.id == bill.supplierId; });
    supplier_ = it != suppliers_.end() ? *it : storedSupplierOf(bill);
    purchaseDate_ = bill.date;
    // Appended, not assigned: lines added by hand after a failed first load stay in the list,
    // ahead of the stored ones.
    items_.insert(items_.end(), bill.items.begin(), bill.items.end());
    paymentMethod_ = bill.paymentMethod;
    {
        const QSignalBlocker block(method_);
        // findText compares the whole text with its case by default, so a stored "cash" does not
        // match "Cash" and is added as an entry of its own. Signals can stay blocked, as
        // paymentMethod_ already holds the stored text.
        const int i = method_->findText(q(bill.paymentMethod));
        if (i >= 0) {
            method_->setCurrentIndex(i);
        } else {
            method_->addItem(q(bill.paymentMethod));  // a method this form does not offer stays as stored
            method_->setCurrentIndex(method_->count() - 1);
        }
    }
    notes_->setPlainText(q(bill.notes));
    reference_->setText(q(bill.referenceNumber));
    // A paid amount of zero leaves the field empty, the way a new bill starts. The market rate and
    // the weight below follow the same rule.
    paidField_->setText(bill.paidAmount > 0 ? q(purchase_entry::fieldText(bill.paidAmount)) : QString());
    billDiscountField_->setText(q(purchase_entry::fieldText(bill.billDiscount)));
    transportField_->setText(q(purchase_entry::fieldText(bill.transportationCost)));
    laborField_->setText(q(purchase_entry::fieldText(bill.laborCost)));
    otherField_->setText(q(purchase_entry::fieldText(bill.otherDirectCosts)));
    rateField_->setText(bill.marketRatePerKg > 0 ? q(purchase_entry::fieldText(bill.marketRatePerKg)) : QString());
    kgField_->setText(bill.totalQtyKg > 0 ? q(purchase_entry::fieldText(bill.totalQtyKg)) : QString());
    {
        // Blocked so that setting the tick does not run onTruckTicked, which could start another
        // read of the trucks. loadData fills the truck list and refreshes right after this method,
        // so nothing is missed.
        const QSignalBlocker block(ownTruck_);
        ownTruck_->setChecked(bill.truckTripId && !bill.truckTripId->empty());
    }
    // Draws the line cards only; the totals follow with the refresh in loadData.
    rebuildLines();
}

void PurchaseEntryScreen::fillTrucks() {
    // Clearing and refilling can move the current entry. With signals on, the handler could then
    // copy a truck into truck_ that the user never picked.
    const QSignalBlocker block(truckChoice_);
    truckChoice_->clear();
    // Inactive trucks are left out of the choice, though they stay in trucks_.
    for (const auto& t : trucks_)
        if (t.isActive) truckChoice_->addItem(q(purchase_entry::truckLabel(t)), q(t.id));
    // -1 selects nothing and brings up the placeholder. findData gives the same value when the
    // truck chosen earlier is not among the entries, so that case needs no test of its own.
    int current = -1;
    if (truck_)
        current = truckChoice_->findData(q(truck_->id));
    truckChoice_->setCurrentIndex(current);
}

void PurchaseEntryScreen::onTruckTicked(bool ticked) {
    // Shows or hides the truck choice at once; the fetch below matters only when there is nothing
    // to choose from.
    refresh();
    // The trucks come with loadData, so they are read again only if the box is ticked while the
    // list is empty. A failed read is passed over in silence: the list stays empty, the choice
    // stays hidden, and ticking the box again makes another attempt.
    if (!ticked || !trucks_.empty() || ctx_.firestore == nullptr) return;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this, [fs] { return TruckService(*fs).getTrucks(); },
        [this](std::vector<TruckModel> trucks) {
            trucks_ = std::move(trucks);
            fillTrucks();
            refresh();
        },
        [](const QString&) {}, AsyncOptions{.busy = false});
}

void PurchaseEntryScreen::fillTransport() {
    // Weight and rate are turned into a transport cost. If transportFill has nothing to offer, the
    // present cost stands; otherwise it is overwritten, even if it was typed by hand, and the
    // change of text leads to refresh.
    if (auto text = purchase_entry::transportFill(kgField_->text().toStdString(), rateField_->text().toStdString()))
        transportField_->setText(q(*text));
}

// Redraws what depends on the members and the typed texts, and has to be called after a change to
// either. It writes to buttons, labels and visibility but to no input field, so the textChanged
// connections cannot make it call itself.
void PurchaseEntryScreen::refresh() {
    dateField_->setText(QStringLiteral("📅  ") + q(NepaliDateHelper::formatDate(purchaseDate_)));
    supplierField_->setText(QStringLiteral("⛟  ") +
                            (supplier_ ? q(supplier_->name) : QStringLiteral("Tap to search supplier...")) +
                            QStringLiteral("   ⚲"));
    supplierField_->setStyleSheet(pickerStyle(supplier_ ? "#212121" : "#9E9E9E"));

    // One set of totals serves the whole redraw, so the net amount in the totals panel and the one
    // in the landed cost box cannot differ.
    const auto t = totals();
    gross_->setText(q(rs(t.gross)));
    productDiscountRow_->setVisible(t.productDiscount > 0);
    productDiscount_->setText(QStringLiteral("- ") + q(rs(t.productDiscount)));
    clearDiscount_->setVisible(t.billDiscount > 0);
    billDiscountRow_->setVisible(t.billDiscount > 0);
    billDiscount_->setText(QStringLiteral("- ") + q(rs(t.billDiscount)));
    net_->setText(q(rs(t.net)));
    balance_->setText(q(rs(t.balance)));
    // Red marks a balance above 0. A settled bill at exactly 0 and a negative balance are both
    // green.
    balance_->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;")
                                .arg(QLatin1String(t.balance > 0 ? kRed : kGreen)));
    // The tick alone is not enough: without trucks the choice would be an empty box, so it waits
    // until onTruckTicked or loadData has brought some.
    truckRow_->setVisible(ownTruck_->isChecked() && !trucks_.empty());
    landedNet_->setText(q(rs(t.net)));
    directRow_->setVisible(t.directCosts > 0);
    direct_->setText(q(rs(t.directCosts)));
    landed_->setText(q(rs(t.landed)));
}

void PurchaseEntryScreen::rebuildLines() {
    // takeAt passes the layout item to the caller, and deleting the item does not delete its
    // widget. Both have to go, or the old cards would stay on the page beneath the new ones.
    while (QLayoutItem* item = lineList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& line = items_[i];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("itemCard"));
        card->setProperty("card", true);
        auto* row = new QHBoxLayout(card);
        auto* text = new QVBoxLayout;
        auto* title = new QLabel(q(purchase_entry::lineTitle(line)), card);
        title->setObjectName(QStringLiteral("itemTitle"));
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* subtitle = new QLabel(q(purchase_entry::lineSubtitle(line)), card);
        subtitle->setObjectName(QStringLiteral("itemSubtitle"));
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(QStringLiteral("color: #616161;"));
        text->addWidget(title);
        text->addWidget(subtitle);
        row->addLayout(text, 1);
        auto* amount = new QLabel(q(rs(line.total)), card);
        amount->setObjectName(QStringLiteral("itemTotal"));
        amount->setStyleSheet(QStringLiteral("font-weight: bold;"));
        row->addWidget(amount);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("removeItemButton"));
        remove->setText(QStringLiteral("🗑"));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kRed)));
        connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(static_cast<int>(i)); });
        row->addWidget(remove);
        lineList_->addWidget(card);
    }
    // The items' buttons come after "+ Add Item", as they are shown.
    tabAfter(findChild<QPushButton*>(QStringLiteral("addItemButton")), lineList_->parentWidget());
    noItems_->setVisible(items_.empty());
}

void PurchaseEntryScreen::addItem(const PurchaseItemModel& line) {
    // Lines are not merged: the same product added twice gives two cards and two lines on the
    // bill.
    items_.push_back(line);
    rebuildLines();
    refresh();
}

void PurchaseEntryScreen::removeItem(int index) {
    // An index outside the list is ignored, since erasing past the end would be undefined.
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + index);
    // Cards first, then totals: the one does not imply the other, and leaving out either call
    // would show a line list and a sum that disagree.
    rebuildLines();
    refresh();
}

void PurchaseEntryScreen::selectSupplier(const SupplierModel& supplier) {
    supplier_ = supplier;
    refresh();
}

void PurchaseEntryScreen::showSupplierSearchDialog() {
    SearchPickerSetup setup{.name = QStringLiteral("supplierSearchDialog"),
                            .title = QStringLiteral("Select Supplier"),
                            .searchName = QStringLiteral("supplierSearch"),
                            .placeholder = QStringLiteral("Search by name or phone..."),
                            .listName = QStringLiteral("supplierList"),
                            .noneName = QStringLiteral("noSuppliers"),
                            .noneText = QStringLiteral("No suppliers found")};
    makeRecordPicker<SupplierModel>(
        this, setup,
        [this](const QString& text) {
            // Filters the suppliers held at the moment of the call and hands out copies, so the
            // picker's rows do not depend on suppliers_ staying in place during a reload.
            std::vector<SupplierModel> out;
            for (const auto& s : suppliers_)
                if (purchase_entry::supplierMatches(s, text.toStdString())) out.push_back(s);
            return out;
        },
        [](QListWidget* list, const SupplierModel& s) {
            // Creating the item with the list as its parent also inserts it, and the list then
            // owns it.
            new QListWidgetItem(q(purchase_entry::initial(s.name)) + QStringLiteral("   ") + q(s.name) +
                                    QStringLiteral("\n      ") + q(purchase_entry::supplierRowDetail(s)),
                                list);
        },
        [this](const SupplierModel& supplier) { selectSupplier(supplier); })
        ->openPicker();
}

void PurchaseEntryScreen::showAddSupplierDialog() {
    const PageFactory* factory = supplierFormFactory(ctx_);
    if (factory == nullptr || ctx_.navigator == nullptr) return;
    QWidget* form = (*factory)(ctx_, std::any());
    if (form == nullptr) return;
    // The page may be gone by the time the form closes, hence the QPointer. A form closed without
    // a SupplierModel as its result makes any_cast give null, and nothing changes.
    ctx_.navigator->pushPage(form, true, [self = QPointer<PurchaseEntryScreen>(this)](const std::any& result) {
        const auto* created = std::any_cast<SupplierModel>(&result);
        if (!self || created == nullptr) return;
        // Copied because the pointer leads into `result`, while the supplier is needed later, when
        // the reload has ended.
        const SupplierModel supplier = *created;
        // The lists are read again; the form keeps its lines and fields.
        QObject::connect(
            self.data(), &PurchaseEntryScreen::loaded, self.data(),
            [self, supplier] {
                if (!self) return;
                self->selectSupplier(supplier);
                showSuccess(self.data(),
                            QStringLiteral("Supplier \"") + q(supplier.name) + QStringLiteral("\" created successfully"));
            },
            Qt::SingleShotConnection);
        // Started only after the connection is made, so its signal cannot be missed. `loaded` also
        // follows a failed read, so the new supplier is selected in either case. It comes after an
        // edited bill is filled in, so this choice wins over the bill's own supplier.
        self->loadData();
    });
}

void PurchaseEntryScreen::selectDate() {
    // Cancelling the picker or choosing the same date changes nothing and brings up no warning. A
    // closed month is checked only after the new date has been taken over, so the warning does not
    // hold the date back.
    if (auto picked = NepaliDateHelper::pickDate(this, purchaseDate_); picked && *picked != purchaseDate_) {
        purchaseDate_ = *picked;
        refresh();
        warnIfMonthClosed(ctx_, this, purchaseDate_);
    }
}

void PurchaseEntryScreen::showAddItemDialog() {
    auto* dialog = new AddItemDialog(
        ctx_, products_, [this](const PurchaseItemModel& line) { addItem(line); },
        [this](const ProductModel& product) {
            // Growing and sorting the list moves its elements, and the open dialog keeps pointers
            // to them. This works because the dialog refills its own list right after this
            // callback returns.
            products_.push_back(product);
            purchase_entry::sortByName(products_);
            refresh();
        },
        this);
    dialog->openWith({});
}

void PurchaseEntryScreen::savePurchase() {
    // The button is disabled during a load or save; this test also covers a call that does not
    // come from the button.
    if (loading_) return;
    if (!supplier_) {
        showMessage(this, QStringLiteral("Please select a supplier"));
        return;
    }
    if (items_.empty()) {
        showMessage(this, QStringLiteral("Please add at least one product"));
        return;
    }
    // The checks stop at the first problem, before the form is locked, so the user can correct the
    // input at once. billRefusal gets the same lines and texts that are stored below.
    if (const std::string refusal = purchase_entry::billRefusal(items_, fields()); !refusal.empty()) {
        showError(this, q(refusal));
        return;
    }
    setLoading(true);
    // The ids and the creation time are drawn at the first attempt and kept in members. If that
    // save fails and the user tries again, newId_ is no longer empty, so the second attempt
    // carries the same bill id and trip id and can be recognised as the same bill.
    if (!isEditing() && newId_.empty()) {
        newId_ = newUuid();
        newCreatedAt_ = clock::now();
        newTripId_ = newUuid();
    }
    purchase_entry::BillForm form;
    // Null marks a new bill. The pointer leads into editing_, which is fine because `form` is used
    // only inside this method and is not captured by the work below.
    form.editing = isEditing() ? &*editing_ : nullptr;
    form.newId = newId_;
    form.newCreatedAt = newCreatedAt_;
    form.newTripId = newTripId_;
    form.supplierId = supplier_->id;
    form.supplierName = supplier_->name;
    form.date = purchaseDate_;
    form.lines = items_;
    form.fields = fields();
    form.paymentMethod = paymentMethod_;
    form.notes = notes_->toPlainText().toStdString();
    form.reference = reference_->text().toStdString();
    form.useOwnTruck = ownTruck_->isChecked();
    form.truckChosen = truck_.has_value();
    const PurchaseModel purchase = purchase_entry::buildPurchase(form);
    std::optional<TruckTripModel> trip;
    // truck_ is dereferenced here, so this relies on makesTrip refusing a form whose truckChosen
    // is false.
    if (purchase_entry::makesTrip(form))
        trip = purchase_entry::buildTrip(newTripId_, *truck_, supplier_->name, form.fields, clock::now());
    // The work captures copies and the service pointer but not the page, so changes to the form or
    // its closing do not reach a save that is under way.
    const std::optional<PurchaseModel> stored = editing_;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, purchase, trip, stored] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            // The trip is written before the bill, so an exception from it leaves the bill
            // untouched.
            if (trip) TruckService(*fs).createTruckTrip(*trip);  // the same id on a retry: one trip
            if (stored) {
                // An edit passes the bill as it was when the form opened along with its new state.
                fs->updatePurchase(*stored, purchase);
                return;
            }
            // Stored by an earlier attempt whose answer was lost: this save
            // is its edit, so nothing posts twice.
            if (!fs->createPurchase(purchase)) fs->updatePurchase(purchase, purchase);
        },
        [this] {
            setLoading(false);
            // Only a successful save closes the form. After an error it stays open with the input
            // and the ids in place, ready for another attempt.
            finishForm(ctx_, this, true);
        },
        [this](const QString& e) {
            logLine("Error saving purchase: " + e.toStdString());
            showError(this, QStringLiteral("Error saving purchase: ") + e);
            setLoading(false);
        },
        AsyncOptions{.busy = false});
}

void PurchaseEntryScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // Decided anew at each resize, so widening the page puts the fields side by side again.
    const auto direction = width() < kNarrowForm ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    for (QBoxLayout* row : rows_) row->setDirection(direction);
    // The save button changes its width with the page, and no layout moves the spinner. While
    // hidden it can be left alone, as setLoading places it before showing it.
    if (saveSpinner_->isVisible())
        saveSpinner_->move((save_->width() - saveSpinner_->width()) / 2, (save_->height() - saveSpinner_->height()) / 2);
}

}  // namespace tallyvo

#include "moc_purchase_entry_screen.cpp"

/*
 * Creates or edits one customer order. The state lives in members (customer_, delivery_, status_,
 * lines_), handlers change it, and refresh() redraws the widgets from it. The constructor builds
 * the form and then calls loadData(), which fetches products and customers in the background while
 * a busy page covers the form. saveOrder() checks the input, assembles a complete OrderModel on
 * the GUI thread and hands a copy to a worker, which adds the position and stores it. errorText_
 * links the save checks to the handlers that later clear their messages.
 */
#include "components/qt_text.h"
#include "components/calendar_week.h"
#include "screens/orders/order_form_screen.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/search_picker.h"
#include "components/position_wait.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/orders/order_product_dialog.h"
#include "screens/orders/order_rules.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/location_service.h"
#include "services/product_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/record_id.h"

namespace tallyvo {

namespace {


// The switch names each status and has no default, so a compiler can warn when a new one is added;
// the grey return covers a value outside the enumeration.
const char* statusColour(OrderStatus s) {
    switch (s) {
    case OrderStatus::pending: return "#F57C00";
    case OrderStatus::confirmed: return "#1976D2";
    case OrderStatus::fulfilled: return "#388E3C";
    case OrderStatus::cancelled: return "#D32F2F";
    }
    return "#757575";
}

// Cuts spaces, tabs and line breaks from both ends and keeps those inside. For "  a b " the first
// kept index is 2 and the last is 4, so the length is 4 - 2 + 1 = 3, giving "a b". Text of blanks
// alone gives an empty string.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Stands in when the order's customer is not in the loaded list, built from the details copied
// into the order. It carries no balance of its own, so the form shows zero for it.
CustomerModel placeholderCustomer(const OrderModel& o) {
    CustomerModel c;
    c.id = o.customerId;
    c.name = o.customerName;
    c.nameNepali = o.customerNameNepali;
    c.phone = o.customerPhone;
    c.address = o.customerAddress.value_or("");
    c.createdAt = clock::now();
    c.updatedAt = c.createdAt;
    return c;
}

}  // namespace

// The title reads args.order before args_ takes the value by move; this works because the base
// class is initialised before the members.
OrderFormScreen::OrderFormScreen(AppContext& ctx, OrderFormArgs args, OrderFormHooks hooks, QWidget* parent)
    : PageScaffold(ctx, args.order ? QStringLiteral("Edit Order") : QStringLiteral("New Order"), parent),
      args_(std::move(args)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("orderFormScreen"));
    UnsavedInput::watch(this);
    // A new order is due tomorrow by default. An edited one takes its stored date, or the present
    // moment if it has none.
    delivery_ = clock::now().addDays(1);
    if (args_.order) {
        const OrderModel& o = *args_.order;
        status_ = o.status;
        delivery_ = o.expectedDeliveryDate.value_or(clock::now());
        lines_ = o.lineItems;
    }

    // Page order matters: setBusy() picks by index, 0 for the busy page and 1 for the form.
    stack_ = new QStackedWidget(body());
    bodyLayout()->addWidget(stack_, 1);
    stack_->addWidget(makeBusyPage(stack_));

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* f = new QVBoxLayout(form);
    scroll->setWidget(form);
    stack_->addWidget(scroll);

    error_ = new QLabel(form);
    error_->setObjectName(QStringLiteral("errorBanner"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("background: #FFEBEE; color: #C62828; border-radius: 6px; padding: 8px;"));
    error_->hide();
    f->addWidget(error_);

    // Captures the locals by reference, so it may only be used while the constructor runs.
    auto cardButton = [&](const QString& name) {
        auto* b = new QPushButton(form);
        b->setObjectName(name);
        b->setProperty("flat", true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; border: 1px solid "
                                        "#E0E0E0; border-radius: 8px; padding: 12px; color: #212121; }"));
        f->addWidget(b);
        return b;
    };
    customerCard_ = cardButton(QStringLiteral("customerCard"));
    connect(customerCard_, &QPushButton::clicked, this, [this] { showCustomerSelection(); });
    balance_ = new QLabel(form);
    balance_->setObjectName(QStringLiteral("balanceStrip"));
    f->addWidget(balance_);
    deliveryCard_ = cardButton(QStringLiteral("deliveryCard"));
    connect(deliveryCard_, &QPushButton::clicked, this, [this] { selectDeliveryDate(); });

    statusCard_ = new QFrame(form);
    statusCard_->setProperty("card", true);
    auto* statusColumn = new QVBoxLayout(statusCard_);
    statusColumn->addWidget(new QLabel(QStringLiteral("Status"), statusCard_));
    auto* chipRow = new QHBoxLayout;
    for (OrderStatus s : {OrderStatus::pending, OrderStatus::confirmed, OrderStatus::fulfilled, OrderStatus::cancelled}) {
        // The length is passed along with the pointer, so the name need not end in a null
        // character.
        const QString name = QString::fromLatin1(enumName(s).data(), static_cast<int>(enumName(s).size()));
        auto* chip = new QPushButton(name.toUpper(), statusCard_);
        chip->setObjectName(QStringLiteral("status_") + name);
        // refresh() reads this property back to learn which status a chip stands for, so the two
        // must keep the same name and the same cast.
        chip->setProperty("status", static_cast<int>(s));
        connect(chip, &QPushButton::clicked, this, [this, s] {
            status_ = s;
            refresh();
        });
        chipRow->addWidget(chip);
        statusChips_.push_back(chip);
    }
    chipRow->addStretch(1);
    statusColumn->addLayout(chipRow);
    // The status can be changed only on an existing order; a new one is stored as pending.
    statusCard_->setVisible(isEditing());
    f->addWidget(statusCard_);

    auto* productsCard = new QFrame(form);
    productsCard->setProperty("card", true);
    auto* p = new QVBoxLayout(productsCard);
    auto* head = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Products"), productsCard);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto* add = new QPushButton(QStringLiteral("Add Product"), productsCard);
    add->setObjectName(QStringLiteral("addProductButton"));
    connect(add, &QPushButton::clicked, this, [this] { addProduct(); });
    head->addWidget(heading, 1);
    head->addWidget(add);
    p->addLayout(head);
    // The lines get a host widget and layout of their own, so that refresh() can empty the layout
    // completely without touching the heading or the total.
    auto* linesHost = new QWidget(productsCard);
    lineList_ = new QVBoxLayout(linesHost);
    lineList_->setContentsMargins(0, 0, 0, 0);
    p->addWidget(linesHost);
    noLines_ = new QLabel(QStringLiteral("No products added yet"), productsCard);
    noLines_->setObjectName(QStringLiteral("noProducts"));
    noLines_->setStyleSheet(QStringLiteral("color: #757575;"));
    p->addWidget(noLines_);
    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel(QStringLiteral("Total"), productsCard);
    totalLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    total_ = new QLabel(productsCard);
    total_->setObjectName(QStringLiteral("orderTotal"));
    total_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    totalRow->addWidget(totalLabel, 1);
    totalRow->addWidget(total_);
    p->addLayout(totalRow);
    f->addWidget(productsCard);

    f->addWidget(new QLabel(QStringLiteral("Notes (optional)"), form));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("orderNotes"));
    notes_->setPlaceholderText(QStringLiteral("Add any special instructions..."));
    // Room for three lines of text in the current font plus 16 pixels for the frame and margins.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    if (args_.order && args_.order->notes) notes_->setPlainText(q(*args_.order->notes));
    f->addWidget(notes_);

    save_ = new QPushButton(isEditing() ? QStringLiteral("Update Order") : QStringLiteral("Create Order"), form);
    save_->setObjectName(QStringLiteral("saveOrderButton"));
    setEnterButton(this, save_);
    save_->setMinimumHeight(44);
    connect(save_, &QPushButton::clicked, this, [this] { saveOrder(); });
    f->addWidget(save_);
    f->addStretch(1);

    // Fills the texts from the initial state first. loadData() comes last because it goes through
    // setBusy(), which needs both save_ and stack_.
    refresh();
    loadData();
}

// Locks or releases the save button and sets busy_, which saveOrder() tests. The busy page appears
// only before the first load has finished; during a save the form stays in view and just the
// button changes.
void OrderFormScreen::setBusy(bool on) {
    busy_ = on;
    save_->setEnabled(!on);
    save_->setText(on ? QStringLiteral("Saving...")
                      : isEditing() ? QStringLiteral("Update Order") : QStringLiteral("Create Order"));
    stack_->setCurrentIndex(on && !loadedOnce_ ? 0 : 1);
}

// Compares the whole text, so callers must pass exactly the sentence saveOrder() used. Choosing a
// customer clears "Please select a customer" but leaves a load failure or the missing-product
// message standing.
void OrderFormScreen::clearErrorOnceMended(const QString& message) {
    // A save's refusal stands only until what it asked for is given.
    if (errorText_ == message) setError({});
}

// errorText_ keeps the message without the warning sign, since clearErrorOnceMended() compares
// against it. An empty text hides the banner.
void OrderFormScreen::setError(const QString& text) {
    errorText_ = text;
    error_->setText(QStringLiteral("⚠ ") + text);
    error_->setVisible(!text.isEmpty());
}

// The worker gets copies of the service pointers and the salesman id and does not capture the
// form; members are filled only in the callbacks.
void OrderFormScreen::loadData() {
    setBusy(true);
    ProductService* productService = ctx_.products;
    FirestoreService* fs = ctx_.firestore;
    LocalStorageService* local = ctx_.localStorage;
    // An id passed in with the arguments wins; failing that, a signed-in salesman sees his own
    // customers. For any other user the id stays empty and the list is not narrowed.
    std::optional<std::string> salesman = args_.salesmanId;
    if (!salesman && ctx_.session)
        if (auto u = ctx_.session->currentUser(); u && u->role == UserRole::salesman) salesman = u->id;
    runAsync(
        this,
        [productService, fs, local, salesman] {
            Loaded d;
            // Products and customers have separate try blocks, so a failure in one does not stop
            // the other. A product failure is kept in d.error for the banner, while a customer
            // failure is only logged.
            try {
                if (productService != nullptr) {
                    productService->loadProducts();
                    if (auto list = productService->products()) d.products = *list;
                } else {
                    if (fs == nullptr) throw std::runtime_error("the database is not available");
                    d.products = fs->getProducts();
                    // Sorted by name without regard to ASCII case; being stable, it keeps names
                    // that differ only in case, such as "Rice" and "rice", in the order they
                    // arrived.
                    std::stable_sort(d.products.begin(), d.products.end(), [](const auto& a, const auto& b) {
                        return read::asciiLower(a.name) < read::asciiLower(b.name);
                    });
                }
            } catch (const std::exception& e) {
                d.error = e.what();
            }
            try {
                if (salesman) {
                    // Thrown inside the try block on purpose: the handler below turns it into the
                    // local fallback instead of failing the whole load.
                    if (fs == nullptr) throw std::runtime_error("the database is not available");
                    d.customers = fs->getCustomers(*salesman);
                } else {
                    if (local != nullptr) d.customers = local->getAllCustomers();
                    // Without a salesman the local copy is preferred, and the database is asked
                    // only when that copy is empty. The fetched list is then saved locally, so the
                    // next opening can use it.
                    if (d.customers.empty()) {
                        if (fs == nullptr) throw std::runtime_error("the database is not available");
                        d.customers = fs->getCustomers();
                        if (local != nullptr) local->saveCustomers(d.customers);
                    }
                }
            } catch (const std::exception& e) {
                logLine(std::string("Error loading customers: ") + e.what());
                // Anything gathered before the failure is replaced by what the local store holds,
                // or by an empty list when there is no store.
                d.customers = local != nullptr ? local->getAllCustomers() : std::vector<CustomerModel>{};
            }
            return d;
        },
        [this](Loaded d) {
            products_ = std::move(d.products);
            customers_ = std::move(d.customers);
            // Balances are kept by customer id, so the picker and the balance strip can look them
            // up without searching the list.
            for (const auto& c : customers_) balances_[c.id] = c.outstandingBalance;
            // Runs only while no customer is set, so a choice already made is not overwritten by
            // the order's original customer.
            if (args_.order && !customer_) {
                const auto it = std::find_if(customers_.begin(), customers_.end(),
                                             [&](const CustomerModel& c) { return c.id == args_.order->customerId; });
                if (it != customers_.end())
                    customer_.emplace(*it);
                else
                    customer_.emplace(placeholderCustomer(*args_.order));
            }
            // From now on setBusy(true) leaves the form visible, so a save does not cover what was
            // typed.
            loadedOnce_ = true;
            setBusy(false);
            // Set after the data is stored, so the form opens with whatever did load and the
            // banner tells what is missing.
            if (!d.error.empty()) setError(QStringLiteral("Failed to load data: ") + q(d.error));
            refresh();
            emit loaded();
        },
        [this](const QString& e) {
            // Even a failed load counts as the first one; the form opens with the error instead of
            // staying on the busy page.
            loadedOnce_ = true;
            setBusy(false);
            setError(QStringLiteral("Failed to load data: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

// The old value is destroyed before the new one is copied, so c must not refer to the customer
// held in customer_. Emplacing needs just a copy constructor, not assignment.
void OrderFormScreen::selectCustomer(const CustomerModel& c) {
    customer_.reset();
    customer_.emplace(c);
    clearErrorOnceMended(QStringLiteral("Please select a customer"));
    refresh();
}

void OrderFormScreen::showCustomerSelection() {
    SearchPickerSetup setup{.name = QStringLiteral("customerSelectionDialog"),
                            .title = QStringLiteral("Select Customer"),
                            .searchName = QStringLiteral("customerSearch"),
                            .placeholder = QStringLiteral("Search by name or phone..."),
                            .listName = QStringLiteral("customerList"),
                            .noneName = QStringLiteral("noCustomers"),
                            .noneText = QStringLiteral("No customers found")};
    // The picker gets three callbacks: one filters customers_ for the typed text, one draws a row,
    // and one takes the choice to selectCustomer().
    makeRecordPicker<CustomerModel>(
        this, setup,
        [this](const QString& text) {
            const std::string lowered = read::asciiLower(text.toStdString());
            const auto has = [&lowered](const std::string& f) {
                return read::asciiLower(f).find(lowered) != std::string::npos;
            };
            std::vector<CustomerModel> out;
            // An empty search returns the whole list. Otherwise the text may stand anywhere in the
            // name, phone or Nepali name: "98" finds a phone containing 98 as well as a name
            // containing it.
            for (const auto& c : customers_)
                if (lowered.empty() || has(c.name) || has(c.phone) || has(c.nameNepali)) out.push_back(c);
            return out;
        },
        [this](QListWidget* list, const CustomerModel& c) {
            const auto b = balances_.find(c.id);
            // A customer without an entry counts as owing nothing; a balance above zero is drawn
            // red, zero or less green.
            const double balance = b == balances_.end() ? 0 : b->second;
            auto* item = new QListWidgetItem(withNepali(c.name, c.nameNepali) + QStringLiteral("\n") + q(c.phone) +
                                                 QStringLiteral("    ") + q(fmt::moneyWhole(balance)),
                                             list);
            item->setForeground(balance > 0 ? QColor("#D32F2F") : QColor("#388E3C"));
        },
        [this](const CustomerModel& customer) { selectCustomer(customer); })
        ->openPicker();
}

void OrderFormScreen::selectDeliveryDate() {
    auto* dialog = new AppDialog(this, QStringLiteral("deliveryDateDialog"), QStringLiteral("Expected Delivery"));
    auto* calendar = new QCalendarWidget(dialog);
    markWeeklyHoliday(calendar);
    calendar->setObjectName(QStringLiteral("deliveryCalendar"));
    const DateTime now = clock::now();
    const DateTime last = now.addDays(365);
    // Delivery can be picked from today up to 365 days ahead. The range is set before the
    // selection, and QCalendarWidget keeps the selected date inside it, so an edited order with a
    // past date opens on today.
    calendar->setDateRange(QDate(now.year(), now.month(), now.day()), QDate(last.year(), last.month(), last.day()));
    calendar->setSelectedDate(QDate(delivery_.year(), delivery_.month(), delivery_.day()));
    dialog->contentLayout()->addWidget(calendar);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // Runs on OK; until then the pick lives only in the calendar, so Cancel leaves delivery_ as it
    // was.
    dialog->openWith([this, calendar] {
        const QDate d = calendar->selectedDate();
        // The day changes; the time of day stays.
        delivery_ = DateTime::local(d.year(), d.month(), d.day(), delivery_.hour(), delivery_.minute());
        refresh();
    });
}

// The dialog hands back quantity, price, unit and factor; the handler copies the product's names
// into the line, so the line can be drawn without looking the product up again.
void OrderFormScreen::addProduct() {
    auto* dialog = new OrderProductDialog(
        products_,
        [this](const ProductModel& product, double quantity, double price, const std::string& unit, double factor) {
            OrderLineItem line;
            line.productId = product.id;
            line.productName = product.name;
            line.productNameNepali = product.nameNepali;
            line.quantity = quantity;
            line.unitPrice = price;
            line.sellingUnit = unit;
            line.conversionFactor = factor;
            // Converts the selling unit to the base unit: 2 units with a factor of 12 give a base
            // quantity of 24. The price stays per selling unit.
            line.baseQuantity = quantity * factor;
            order_rules::addLine(lines_, line);
            clearErrorOnceMended(QStringLiteral("Please add at least one product"));
            refresh();
        },
        this);
    dialog->openWith({});
}

// Sums quantity times price in selling units, so the conversion factor plays no part: 2 at 150 and
// 3 at 40 give 300 + 120 = 420. No lines give 0.
double OrderFormScreen::total() const {
    double t = 0;
    for (const auto& l : lines_) t += l.quantity * l.unitPrice;
    return t;
}

// Redraws the customer, balance, date, status, lines and total from the members. Each handler that
// changes one of these must call it afterwards; the notes and the error banner are left alone.
void OrderFormScreen::refresh() {
    customerCard_->setText(customer_ ? QStringLiteral("Customer\n") + q(customer_->name)
                                     : QStringLiteral("Select Customer"));
    balance_->setVisible(customer_.has_value());
    if (customer_) {
        const auto b = balances_.find(customer_->id);
        // The strip is shown only with a customer chosen; one missing from balances_, such as a
        // placeholder, reads as zero.
        const double balance = b == balances_.end() ? 0 : b->second;
        balance_->setText((balance > 0 ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) +
                          QStringLiteral("Current Balance: ") + q(fmt::money(balance)));
        balance_->setStyleSheet(balance > 0 ? QStringLiteral("color: #D32F2F;") : QStringLiteral("color: #388E3C;"));
    }
    deliveryCard_->setText(QStringLiteral("Expected Delivery\n") + q(NepaliDateHelper::formatDate(delivery_)));
    for (QPushButton* chip : statusChips_) {
        const auto s = static_cast<OrderStatus>(chip->property("status").toInt());
        chip->setStyleSheet(s == status_ ? QStringLiteral("QPushButton { background: %1; color: white; "
                                                          "border-radius: 14px; padding: 4px 12px; }")
                                               .arg(QLatin1String(statusColour(s)))
                                         : QStringLiteral("QPushButton { background: #F5F5F5; color: #424242; "
                                                          "border-radius: 14px; padding: 4px 12px; }"));
    }
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here. Without this the old rows would stay beside the new ones.
    while (QLayoutItem* item = lineList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& l = lines_[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("orderLine"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        auto* text = new QLabel(withNepali(l.productName, l.productNameNepali) + QStringLiteral("\nQty: ") +
                                    q(fmt::quantityIn(l.quantity, l.sellingUnit)) + QStringLiteral(" × ") + q(fmt::money(l.unitPrice)),
                                row);
        text->setObjectName(QStringLiteral("orderLineText"));
        auto* amount = new QLabel(q(fmt::money(l.quantity * l.unitPrice)), row);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteLineButton"));
        remove->setText(QStringLiteral("🗑"));
        remove->setStyleSheet(QStringLiteral("color: #D32F2F;"));
        // The button remembers its position in lines_, which is valid only because the rows are
        // rebuilt after each change: with three lines, removing index 1 makes the former third row
        // come back with index 1. The bounds test makes an outdated index a no-op.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            refresh();
        });
        h->addWidget(text, 1);
        h->addWidget(amount);
        h->addWidget(remove);
        lineList_->addWidget(row);
    }
    noLines_->setVisible(lines_.empty());
    total_->setText(q(fmt::money(total())));
}

// Refuses with a banner when the customer or the lines are missing, customer first. Both checks
// come before setBusy(true), so a refusal leaves the button usable.
void OrderFormScreen::saveOrder() {
    // A second press during a load or a running save is ignored.
    if (busy_) return;
    if (!customer_) {
        setError(QStringLiteral("Please select a customer"));
        return;
    }
    if (lines_.empty()) {
        setError(QStringLiteral("Please add at least one product"));
        return;
    }
    setBusy(true);
    setError({});

    std::optional<UserModel> user;
    if (ctx_.session)
        if (auto u = ctx_.session->currentUser()) user.emplace(std::move(*u));
    const DateTime now = clock::now();
    OrderModel o;
    // Points into args_.order and is null for a new order; the choices below use it to keep the
    // stored values. An edit retains id, number, order date, creator and creation time, while a
    // new order gets fresh ones.
    const OrderModel* old = args_.order ? &*args_.order : nullptr;
    o.id = old ? old->id : makeRecordId();
    o.businessId = old ? old->businessId : std::string();
    o.orderNumber = old ? old->orderNumber : order_rules::orderNumber(now.toEpochMillis());
    o.orderDate = old ? old->orderDate : now;
    o.expectedDeliveryDate = delivery_;
    o.customerId = customer_->id;
    o.customerName = customer_->name;
    o.customerNameNepali = customer_->nameNepali;
    o.customerPhone = customer_->phone;
    if (!customer_->address.empty()) o.customerAddress = customer_->address;
    // First match wins: the salesman given to the form, the one on the edited order, the signed-in
    // user, then "system".
    o.assignedSalesmanId = args_.salesmanId ? *args_.salesmanId
                           : old            ? old->assignedSalesmanId
                           : user           ? user->id
                                            : std::string("system");
    // For a new order this name may be provisional: when it is taken for another salesman, the
    // worker replaces it with the name found for that id.
    o.assignedSalesmanName = old ? old->assignedSalesmanName : user ? user->name : std::string("System");
    for (auto l : lines_) {
        // Works on a copy and recomputes the base quantity, so lines loaded with an edited order
        // also match their quantity and factor: 1.5 at a factor of 20 is stored as 30.
        l.baseQuantity = l.quantity * l.conversionFactor;
        o.lineItems.push_back(l);
    }
    o.totalAmount = total();
    // Uses isEditing() rather than status_ alone, so a new order starts as pending whatever
    // status_ holds.
    o.status = isEditing() ? status_ : OrderStatus::pending;
    // Notes of blanks alone leave the field unset instead of storing an empty text.
    if (const std::string n = trimmed(notes_->toPlainText().toStdString()); !n.empty()) o.notes = n;
    o.createdByUserId = old ? old->createdByUserId : user ? user->id : std::string("system");
    o.createdAt = old ? old->createdAt : now;
    o.updatedAt = now;

    FirestoreService* fs = ctx_.firestore;
    // A hook supplied by the caller replaces the system location service.
    auto position = hooks_.position ? hooks_.position
                                    : std::function<std::optional<GeoPosition>()>([] {
                                          return LocationService().getCurrentLocation();
                                      });
    const auto limit = hooks_.positionLimit;
    const bool editing = isEditing();
    // True only for a new order whose given salesman is not the signed-in user, or when nobody is
    // signed in; only then is the extra user lookup made.
    const bool otherSalesman = args_.salesmanId && (!user || *args_.salesmanId != user->id) && !old;
    runAsync(
        this,
        [fs, o, position, limit, editing, otherSalesman]() mutable {
            // An exception thrown in the worker ends in the failure callback below, which shows
            // its text in the banner.
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            // The order names the salesman it is taken for, not whoever typed it.
            if (otherSalesman)
                if (auto s = fs->getUserById(o.assignedSalesmanId)) o.assignedSalesmanName = s->name;
            // Read on the worker, so waiting up to the limit does not freeze the form. The
            // position is optional: without one the order is stored with no coordinates.
            if (auto pos = positionWithin(position, limit, "order")) {
                o.latitude = pos->latitude;
                o.longitude = pos->longitude;
            }
            // The early return keeps an edit from reaching createOrder().
            if (editing) {
                fs->updateOrder(o);
                return;
            }
            // The posting sends the office its notice.
            fs->createOrder(o);
        },
        [this, editing] {
            // The busy state is not lifted on success, so the save button stays disabled while
            // finishForm() takes over and the order cannot be submitted again.
            showSuccess(this, editing ? QStringLiteral("Order updated!") : QStringLiteral("Order created!"));
            finishForm(ctx_, this, true);
        },
        [this](const QString& e) {
            // The form keeps its input and the button is released, so the user can try again.
            setBusy(false);
            setError(QStringLiteral("Failed to save order: ") + e);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_order_form_screen.cpp"

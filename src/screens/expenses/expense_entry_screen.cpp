/*
 * Lets the user enter an expense, optionally tied to a supplier, and stores it through the
 * Firestore service. The constructor builds the form and starts loading suppliers, and the form
 * can be filled in meanwhile. Handlers change members such as selected_, paymentMode_, date_ and
 * saving_, then call render, which brings the supplier field, chips, date and save button in line
 * with them. A supplier can be picked from the loaded list or created in a second dialog, which
 * also selects it. saveExpense checks the input, builds the record once and reuses its id if an
 * attempt fails and is repeated.
 */
#include "screens/expenses/expense_entry_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/pick_list.h"
#include "components/search_picker.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/closed_month.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/expenses/expense_rules.h"
#include "screens/field_error.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/record_id.h"
#include "utils/supplier_rules.h"

namespace tallyvo {

using namespace customer_ui;

namespace {
}  // namespace

ExpenseEntryScreen::ExpenseEntryScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Add Expense"), parent), date_(clock::now()) {
    setObjectName(QStringLiteral("expenseEntryScreen"));
    UnsavedInput::watch(this);
    QVBoxLayout* col = nullptr;
    auto* stack = busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    stack->setCurrentIndex(1);
    bodyLayout()->addWidget(stack, 1);
    QWidget* page = col->parentWidget();

    auto* form = card(QStringLiteral("expenseForm"), page);
    auto* f = new QVBoxLayout(form);
    f->setSpacing(6);
    f->addWidget(label(QStringLiteral("Expense Title *"), {}, form, kGrey));
    title_ = textField(QStringLiteral("titleField"), {}, form);
    f->addWidget(title_);
    titleError_ = fieldErrorLabel(QStringLiteral("titleError"), form);
    f->addWidget(titleError_);

    f->addWidget(label(QStringLiteral("Amount *"), {}, form, kGrey));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(label(QStringLiteral("Rs. "), {}, form));
    amount_ = textField(QStringLiteral("amountField"), {}, form);
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(amount_, 1);
    f->addLayout(amountRow);
    amountError_ = fieldErrorLabel(QStringLiteral("amountError"), form);
    f->addWidget(amountError_);
    // Checks the amount as it is typed with the amount rule alone, so an unfinished title does not
    // matter here.
    recheckWhileTyping(amount_, amountError_,
                       [](const std::string& text) { return expense_rules::amountField(text).error; });
    // The title rule is reached through the full validation with just the title filled in. The
    // amount error this also produces is ignored, as only the title's message is returned.
    recheckWhileTyping(title_, titleError_, [](const std::string& text) {
        expense_rules::Input in;
        in.title = text;
        return expense_rules::validate(in).title;
    });

    f->addWidget(label(QStringLiteral("Category"), {}, form, kGrey));
    category_ = new QComboBox(form);
    category_->setObjectName(QStringLiteral("categoryField"));
    for (auto c : expense_rules::kCategories) category_->addItem(q(std::string(c)));
    // Picks the default by its text, so the category list has to contain exactly this word for the
    // preselection to work.
    category_->setCurrentText(QStringLiteral("Other"));
    f->addWidget(category_);

    f->addWidget(label(QStringLiteral("Related To"), {}, form, kGrey));
    relatedTo_ = new QComboBox(form);
    relatedTo_->setObjectName(QStringLiteral("relatedToField"));
    for (auto r : expense_rules::kRelatedTo) relatedTo_->addItem(q(std::string(r)));
    relatedTo_->setPlaceholderText(QStringLiteral("What is this expense for?"));
    // The first item added to an empty combo box becomes current, so the selection is taken back
    // here to let the placeholder show. saveExpense reads index -1 as an empty value.
    relatedTo_->setCurrentIndex(-1);
    f->addWidget(relatedTo_);

    f->addWidget(label(QStringLiteral("Supplier (optional)"), {}, form, kGrey));
    auto* supplierRow = new QHBoxLayout;
    supplierField_ = new QPushButton(form);
    supplierField_->setObjectName(QStringLiteral("supplierField"));
    // Clicks are ignored while suppliers load, so the picker does not open on a list that is about
    // to be replaced.
    connect(supplierField_, &QPushButton::clicked, this, [this] {
        if (!loadingSuppliers_) showSupplierSearchDialog();
    });
    supplierRow->addWidget(supplierField_, 1);
    clearSupplier_ = new QToolButton(form);
    clearSupplier_->setObjectName(QStringLiteral("clearSupplierButton"));
    clearSupplier_->setText(QStringLiteral("✕"));
    clearSupplier_->setToolTip(QStringLiteral("Clear"));
    connect(clearSupplier_, &QToolButton::clicked, this, [this] { chooseSupplier(std::nullopt); });
    supplierRow->addWidget(clearSupplier_);
    f->addLayout(supplierRow);

    f->addWidget(label(QStringLiteral("Payment Mode"), {}, form, nullptr, true));
    auto* chips = new QHBoxLayout;
    cash_ = new QPushButton(QStringLiteral("Cash"), form);
    cash_->setObjectName(QStringLiteral("modeCash"));
    credit_ = new QPushButton(QStringLiteral("Credit"), form);
    credit_->setObjectName(QStringLiteral("modeCredit"));
    // The mode is held as a plain string that render compares exactly and saveExpense copies into
    // the record, so the spelling must match in all these places.
    connect(cash_, &QPushButton::clicked, this, [this] {
        paymentMode_ = "cash";
        render();
    });
    connect(credit_, &QPushButton::clicked, this, [this] {
        paymentMode_ = "credit";
        render();
    });
    chips->addWidget(cash_);
    chips->addWidget(credit_);
    chips->addStretch(1);
    f->addLayout(chips);

    f->addWidget(label(QStringLiteral("Date"), {}, form, kGrey));
    dateField_ = new QPushButton(form);
    dateField_->setObjectName(QStringLiteral("dateField"));
    dateField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: #212121; "
                                             "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }"));
    connect(dateField_, &QPushButton::clicked, this, &ExpenseEntryScreen::pickDate);
    f->addWidget(dateField_);

    f->addWidget(label(QStringLiteral("Notes"), {}, form, kGrey));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    // Room for three lines of text plus 16 pixels: with a line spacing of 18 the height is 18 * 3
    // + 16 = 70.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    f->addWidget(notes_);
    col->addWidget(form);

    save_ = new QPushButton(page);
    save_->setObjectName(QStringLiteral("saveExpenseButton"));
    setEnterButton(this, save_);
    save_->setMinimumHeight(44);
    connect(save_, &QPushButton::clicked, this, &ExpenseEntryScreen::saveExpense);
    col->addWidget(save_);
    col->addStretch();
    // Has to follow the creation of all the widgets above, because render uses the supplier field,
    // its clear button, both chips, the date field and the save button without null checks.
    // loadSuppliers renders too, so it comes after them as well.
    render();
    loadSuppliers();
}

// Redraws what depends on the members and leaves the typed text alone, so it can be called at any
// time after construction. For the supplier field, loading takes precedence over a chosen
// supplier, and that over the hint.
void ExpenseEntryScreen::render() {
    QString text;
    QString colour = QStringLiteral("#9E9E9E");
    if (loadingSuppliers_) {
        text = QStringLiteral("Loading suppliers...");
    } else if (selected_) {
        text = q(selected_->name);
        // Carries a second style declaration along with the colour: the text replaces %1 in the
        // style sheet below, so the font weight ends up as a property of its own.
        colour = QStringLiteral("#212121; font-weight: 600");
    } else {
        text = QStringLiteral("Tap to select or add supplier...");
    }
    supplierField_->setText(QStringLiteral("☻  ") + text + (selected_ ? QString() : QStringLiteral("   🔍")));
    supplierField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                                 "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }")
                                      .arg(colour));
    clearSupplier_->setVisible(selected_.has_value());
    // Styles one chip as chosen or idle. The given colour is used just for the chosen state, and
    // idle chips share one grey look.
    auto chip = [](QPushButton* b, bool on, const char* colour) {
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 14px; font-weight: bold; padding: 6px 18px; }")
                                  .arg(QLatin1String(colour))
                            : QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border: none; "
                                             "border-radius: 14px; padding: 6px 18px; }"));
    };
    chip(cash_, paymentMode_ == "cash", kGreen);
    chip(credit_, paymentMode_ == "credit", kOrange);
    dateField_->setText(QStringLiteral("📅  ") + q(NepaliDateHelper::formatDate(date_)));
    save_->setEnabled(!saving_);
    save_->setText(saving_ ? QStringLiteral("⏳ Saving...") : QStringLiteral("💾 Save Expense"));
}

// Fetches the suppliers to offer. Success and failure both clear loadingSuppliers_ and emit
// suppliersLoaded, so the field becomes clickable again either way.
void ExpenseEntryScreen::loadSuppliers() {
    loadingSuppliers_ = true;
    render();
    // The pointer is copied so the work callback need not touch the screen. A null service is
    // turned into an exception there and so takes the same path as a failed fetch.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            return expense_rules::offeredSuppliers(fs->getSuppliers());
        },
        [this](std::vector<SupplierModel> list) {
            suppliers_ = std::move(list);
            loadingSuppliers_ = false;
            render();
            emit suppliersLoaded();
        },
        [this](const QString&) {
            // Silent: the picker then offers only "Add New Supplier".
            loadingSuppliers_ = false;
            render();
            emit suppliersLoaded();
        },
        AsyncOptions{.busy = false});
}

// The one place that sets selected_; an empty optional clears the choice.
void ExpenseEntryScreen::chooseSupplier(const std::optional<SupplierModel>& supplier) {
    selected_ = supplier;
    render();
}

// Opens the search over suppliers_. Besides picking a row, the user can go on to create a supplier
// or clear the current choice, and both of these close the picker first.
void ExpenseEntryScreen::showSupplierSearchDialog() {
    SearchPickerSetup setup{.name = QStringLiteral("supplierPicker"),
                            .title = QStringLiteral("Select Supplier"),
                            .searchName = QStringLiteral("supplierSearch"),
                            .placeholder = QStringLiteral("🔍 Search by name or phone..."),
                            .listName = QStringLiteral("supplierList"),
                            .noneName = QStringLiteral("noSuppliers"),
                            .noneText = QStringLiteral("No suppliers found"),
                            .cancelName = {},
                            .size = {460, 520}};
    // The search callback reads suppliers_ each time it runs instead of keeping a copy, so the
    // picker works on the screen's current list.
    auto* dialog = makeRecordPicker<SupplierModel>(
        this, setup,
        [this](const QString& text) { return supplier_rules::searchByNameOrPhone(suppliers_, s(text)); },
        [](QListWidget* list, const SupplierModel& sup) {
            auto* item = new QListWidgetItem(list);
            auto* row = new QWidget(list);
            auto* v = new QVBoxLayout(row);
            v->setContentsMargins(8, 4, 8, 4);
            v->setSpacing(0);
            v->addWidget(label(q(sup.name), QStringLiteral("pickName"), row, nullptr, true));
            v->addWidget(label(q(sup.phone), {}, row, kGrey, false, 11));
            setPickRowWidget(list, item, row);
        },
        [this](const SupplierModel& chosen) { chooseSupplier(chosen); });
    auto* add = new QPushButton(QStringLiteral("+ Add New Supplier"), dialog);
    add->setObjectName(QStringLiteral("addNewSupplierButton"));
    add->setProperty("flat", true);
    // Index 1 puts the button directly after the first item of the dialog's content, ahead of the
    // rest.
    dialog->contentLayout()->insertWidget(1, add);
    connect(add, &QPushButton::clicked, dialog, [this, dialog] {
        // The picker is closed before the next dialog opens, so the two are not stacked and the
        // new supplier is not chosen behind an old list.
        dialog->reject();
        showAddSupplierDialog();
    });
    connect(dialog->addButton(QStringLiteral("clearSupplier"), QStringLiteral("Clear"), true), &QPushButton::clicked,
            dialog, [this, dialog] {
                dialog->reject();
                chooseSupplier(std::nullopt);
            });
    dialog->openPicker();
}

// Creates a supplier from a name, phone and address and selects it for the expense. The dialog
// stays open on a bad name or a failed write, keeping the typed text for another try.
void ExpenseEntryScreen::showAddSupplierDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("addSupplierDialog"), QStringLiteral("Add New Supplier"));
    dialog->setMinimumWidth(380);
    // Adds a caption with its text field below and returns the field, so the fields appear in the
    // order of the calls.
    auto field = [dialog](const QString& caption, const QString& name) {
        dialog->contentLayout()->addWidget(label(caption, {}, dialog, kGrey));
        auto* e = textField(name, {}, dialog);
        dialog->contentLayout()->addWidget(e);
        return e;
    };
    QLineEdit* name = field(QStringLiteral("Supplier Name *"), QStringLiteral("newSupplierName"));
    QLineEdit* phone = field(QStringLiteral("Phone"), QStringLiteral("newSupplierPhone"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QLineEdit* address = field(QStringLiteral("Address"), QStringLiteral("newSupplierAddress"));
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    QPushButton* save = dialog->addButton(QStringLiteral("saveSupplierButton"), QStringLiteral("Save"));
    // One id per dialog: a retry writes the same supplier again.
    const std::string id = makeRecordId();
    connect(save, &QPushButton::clicked, dialog, [this, dialog, save, name, phone, address, id] {
        if (const auto error = expense_rules::supplierNameError(s(name->text()))) {
            showError(this, q(*error));
            return;
        }
        // Disabled during the write so a second click cannot start another one; the error callback
        // enables it again.
        save->setEnabled(false);
        save->setText(QStringLiteral("⏳"));
        const SupplierModel supplier =
            expense_rules::quickSupplier(s(name->text()), s(phone->text()), s(address->text()), id, clock::now());
        FirestoreService* fs = ctx_.firestore;
        // The user can close the dialog while the write is running. The write is tied to the
        // screen, not the dialog, so its result is still handled, and this pointer tells whether
        // the dialog is there to be updated.
        QPointer<AppDialog> open(dialog);
        runAsync(
            this,
            [fs, supplier] {
                if (fs == nullptr) throw std::runtime_error("the database is not available");
                fs->createSupplier(supplier);
            },
            [this, open, supplier] {
                // The new supplier goes into the local list as well, so the next search finds it
                // without another load. It is also selected if the dialog was cancelled after Save
                // was pressed.
                expense_rules::addSupplier(suppliers_, supplier);
                chooseSupplier(supplier);
                if (open) open->accept();
                showSuccess(this, q(supplier.name) + QStringLiteral(" added successfully!"));
            },
            [this, open, save](const QString& e) {
                // The save button belongs to the dialog, so it may be touched only while the
                // dialog still exists.
                if (open) {
                    save->setEnabled(true);
                    save->setText(QStringLiteral("Save"));
                }
                showError(this, QStringLiteral("Error: ") + e);
            },
            AsyncOptions{.busy = false});
    });
    // No follow-up action is passed, as the save button's own handler does the work. The focus is
    // set after opening, so typing starts in the name field.
    dialog->openWith({});
    name->setFocus();
}

void ExpenseEntryScreen::pickDate() {
    // The picker may answer after the screen is gone, so the date is set through a guarded
    // pointer. Days from 1 January 2020 up to the present are offered.
    QPointer<ExpenseEntryScreen> self(this);
    pickDay(this, QStringLiteral("expenseDatePicker"), QStringLiteral("Date"), date_, DateTime::local(2020, 1, 1),
            clock::now(), [self](const DateTime& d) {
                if (self) self->setDate(d);
            });
}

// Takes the date and shows it before the closed-month check, whose outcome does not undo the date
// here.
void ExpenseEntryScreen::setDate(const DateTime& date) {
    date_ = date;
    render();
    warnIfMonthClosed(ctx_, this, date);
}

// Runs in order: refuse a second save, validate, require a user, build the record, write it. Each
// attempt that gets past the first check reports its end through saveEnded, with true after a
// successful write and false otherwise.
void ExpenseEntryScreen::saveExpense() {
    if (saving_) return;
    expense_rules::Input in;
    in.title = s(title_->text());
    in.amount = s(amount_->text());
    const expense_rules::Errors errors = expense_rules::validate(in);
    // An empty error means the field is valid, so the same call shows a new message or removes the
    // one left by an earlier attempt.
    auto mark = [](QLineEdit* field, QLabel* message, const std::string& error) {
        message->setText(q(error));
        message->setVisible(!error.empty());
        theme::setFieldError(field, !error.empty());
    };
    mark(title_, titleError_, errors.title);
    mark(amount_, amountError_, errors.amount);
    if (!errors.ok()) {
        emit saveEnded(false);
        return;
    }
    // The record is built from the user, so without a session or a current user the attempt ends
    // here, before saving_ is set.
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user) {
        emit saveEnded(false);
        return;
    }
    in.notes = s(notes_->toPlainText());
    in.category = s(category_->currentText());
    // No selection is stored as an empty string, so the placeholder does not end up in the record.
    in.relatedTo = relatedTo_->currentIndex() < 0 ? std::string() : s(relatedTo_->currentText());
    in.paymentMode = paymentMode_;
    in.supplier = selected_;
    in.date = date_;
    // Made at the first attempt and kept when a write fails, so a repeat carries the same id. If
    // the first write arrived but its answer was lost, the second meets the existing record
    // instead of adding a duplicate expense.
    if (pendingId_.empty()) pendingId_ = makeRecordId();
    // The record is complete before the write starts, so edits made to the form while saving do
    // not reach it.
    const ExpenseModel expense = expense_rules::expenseRecord(in, *user, pendingId_, clock::now());
    // Set before render so the button is disabled and shows the saving text. Both result callbacks
    // must reset it, or the first check in this method would block every later save.
    saving_ = true;
    render();
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, expense] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            // False: an earlier attempt stored it and only its answer was lost.
            fs->createExpense(expense);
        },
        [this] {
            saving_ = false;
            render();
            showSuccess(this, QStringLiteral("Expense saved successfully"));
            emit saveEnded(true);
            // Comes last, so the message and the signal go out before the form is finished.
            finishForm(ctx_, this, true);
        },
        [this](const QString& e) {
            saving_ = false;
            render();
            showError(this, QStringLiteral("Error saving expense: ") + e);
            emit saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_expense_entry_screen.cpp"

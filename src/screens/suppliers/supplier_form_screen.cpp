/*
 * Holds two forms for a supplier: AddSupplierScreen adds or edits and finishes with true,
 * SupplierFormScreen only creates and finishes with the record. Both lay out their fields with
 * buildFields() and read them through SupplierFields::input(), so they differ in wording, in
 * required fields and in how they show a running save. Saving takes the same path in both: check
 * the input, build the record, write it in the background, then finish the form or show the error.
 * newId_ outlives a failed attempt, so the next one sends the same id.
 */
#include "screens/suppliers/supplier_form_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/field_error.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// The wording and the address height in which the two forms differ. Both screens fill it by
// position, so a member added or moved here has to be added or moved in both lists; most are of
// the same type and the compiler would not notice a swap.
struct FieldTexts {
    QString name, contactPerson, phone, email, address, gstNumber, openingBalance, openingHint, openingPrefix;
    int addressLines = 2;
};

QLineEdit* supplierField(const QString& objectName, const QString& text, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(objectName);
    return e;
}

// Starts hidden, so that a form not yet submitted shows no errors. The label is handed to
// showFieldError() together with its field on saving.
QLabel* fieldError(const QString& objectName, QWidget* parent) {
    auto* l = label({}, objectName, parent, kRed, false, 12);
    l->hide();
    return l;
}

// Lays the seven fields into `col`; `after` gives each required field's
// error label its place right under the field.
SupplierFields buildFields(QVBoxLayout* col, QWidget* form, const FieldTexts& t, const SupplierModel& from,
                           bool filled, std::initializer_list<std::pair<int, QLabel*>> after) {
    // With `filled` false each field starts empty and nothing is read from `from`, so a caller
    // without a supplier can pass a default one.
    SupplierFields f;
    // The index is the field's place, from 0 for the name to 6 for the opening balance. A pair {2,
    // phoneError_} thus puts that label right under the phone field; a field without a pair gets
    // nothing.
    auto errorAfter = [&](int index) {
        for (const auto& [i, l] : after)
            if (i == index) col->addWidget(l);
    };
    auto titled = [&](const QString& text, QWidget* w, int index) {
        col->addWidget(label(text, {}, form, kGrey));
        col->addWidget(w);
        errorAfter(index);
    };
    f.name = supplierField(QStringLiteral("nameField"), filled ? q(from.name) : QString(), form);
    titled(t.name, f.name, 0);
    f.contactPerson = supplierField(QStringLiteral("contactPersonField"), filled ? q(from.contactPerson) : QString(), form);
    titled(t.contactPerson, f.contactPerson, 1);
    f.phone = supplierField(QStringLiteral("phoneField"), filled ? q(from.phone) : QString(), form);
    // Such hints steer an on-screen keyboard and do not restrict what can be typed or pasted, so
    // the text still has to be checked on saving.
    f.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    titled(t.phone, f.phone, 2);
    f.email = supplierField(QStringLiteral("emailField"), filled ? q(from.email) : QString(), form);
    f.email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    titled(t.email, f.email, 3);
    f.address = new QPlainTextEdit(filled ? q(from.address) : QString(), form);
    f.address->setObjectName(QStringLiteral("addressField"));
    // The height follows the font: with a line spacing of 18 and 2 address lines it is 18 * 2 + 16
    // = 52 pixels. Longer addresses scroll inside the field.
    f.address->setFixedHeight(f.address->fontMetrics().lineSpacing() * t.addressLines + 16);
    titled(t.address, f.address, 4);
    f.gstNumber = supplierField(QStringLiteral("gstNumberField"), filled ? q(from.gstNumber) : QString(), form);
    titled(t.gstNumber, f.gstNumber, 5);
    f.openingBalance = supplierField(
        QStringLiteral("openingBalanceField"),
        filled ? q(supplier_rules::openingBalanceText(from.openingBalance)) : QString(), form);
    // The currency prefix is only a placeholder. It disappears once something is typed and is not
    // part of text(), so input() does not pick it up.
    f.openingBalance->setPlaceholderText(t.openingPrefix);
    f.openingBalance->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    titled(t.openingBalance, f.openingBalance, 6);
    col->addWidget(label(t.openingHint, {}, form, kGrey, false, 11));
    return f;
}

}  // namespace

// Takes the texts as they stand, the opening balance included; judging and converting them is left
// to supplier_rules. It reads widgets, so it has to be called on the UI thread, before the save is
// handed to runAsync().
supplier_rules::FormInput SupplierFields::input() const {
    supplier_rules::FormInput in;
    in.name = s(name->text());
    in.contactPerson = s(contactPerson->text());
    in.phone = s(phone->text());
    in.email = s(email->text());
    in.address = s(address->toPlainText());
    in.gstNumber = s(gstNumber->text());
    in.openingBalance = s(openingBalance->text());
    return in;
}

// ---- AddSupplierScreen ----------------------------------------------------------

AddSupplierScreen::AddSupplierScreen(AppContext& ctx, std::optional<SupplierModel> supplier, QWidget* parent)
    : PageScaffold(ctx, supplier ? QStringLiteral("Edit Supplier") : QStringLiteral("Add Supplier"), parent),
      supplier_(std::move(supplier)) {
    setObjectName(QStringLiteral("addSupplierScreen"));
    UnsavedInput::watch(this);
    auto* scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* col = new QVBoxLayout(form);
    col->setSpacing(6);
    scroll->setWidget(form);
    bodyLayout()->addWidget(scroll, 1);

    // Made before buildFields(), which places it in the column under the name field.
    nameError_ = fieldError(QStringLiteral("nameError"), form);
    const FieldTexts texts{QStringLiteral("Supplier Name *"),
                           QStringLiteral("Contact Person"),
                           QStringLiteral("Phone"),
                           QStringLiteral("Email"),
                           QStringLiteral("Address"),
                           QStringLiteral("PAN/VAT Number"),
                           QStringLiteral("Opening Balance"),
                           QStringLiteral("Initial amount payable to supplier"),
                           QStringLiteral("Rs. "),
                           2};
    // Reads supplier_, because the parameter has already been moved from. When adding, a default
    // supplier fills the argument and is not looked at. Only the name is required in this form, so
    // it alone has an error label.
    fields_ = buildFields(col, form, texts, supplier_.value_or(SupplierModel{}), isEditMode(), {{0, nameError_}});
    // The opening balance can be entered only while adding; in an edit it is shown but locked.
    fields_.openingBalance->setEnabled(!isEditMode());

    saveButton_ = new QPushButton(form);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    setEnterButton(this, saveButton_);
    saveButton_->setMinimumHeight(44);
    // A layout inside the button centres the spinner where the text stands otherwise. setSaving()
    // blanks the text while the spinner shows, so the two do not overlap.
    auto* inButton = new QHBoxLayout(saveButton_);
    saveSpinner_ = new Spinner(Qt::white, 20, saveButton_);
    saveSpinner_->setObjectName(QStringLiteral("saveSpinner"));
    inButton->addWidget(saveSpinner_, 0, Qt::AlignCenter);
    connect(saveButton_, &QPushButton::clicked, this, &AddSupplierScreen::saveSupplier);
    col->addWidget(saveButton_);
    col->addStretch();
    // Needed at construction too: the button was made without a text, and this gives it one and
    // hides the spinner.
    setSaving(false);
}

void AddSupplierScreen::setSaving(bool saving) {
    saving_ = saving;
    saveButton_->setEnabled(!saving);
    saveButton_->setText(saving ? QString() : QStringLiteral("Save Supplier"));
    saveSpinner_->setVisible(saving);
}

void AddSupplierScreen::saveSupplier() {
    // Holds off a second save however this method is reached, not only through the button, which
    // is disabled during a save.
    if (saving_) return;
    const supplier_rules::FormInput in = fields_.input();
    const std::string error = supplier_rules::nameError(in);
    // Called before the return and also with an empty error, so the label follows each attempt and
    // not just the failed ones.
    showFieldError(nameError_, fields_.name, error);
    if (!error.empty()) return;
    // In an edit the field is locked, so its text is not judged: a stored amount the rule would
    // refuse cannot keep the other changes from being saved. The field has no error label, so the
    // message goes through showError().
    if (const std::string e = supplier_rules::openingBalanceError(in); !isEditMode() && !e.empty()) {
        showError(this, q(e));
        return;
    }

    FirestoreService* fs = ctx_.firestore;
    const bool edit = isEditMode();
    // Made on the first attempt and then kept. If a write went through but its answer was lost,
    // pressing Save again sends the same id and not that of a second supplier.
    if (!edit && newId_.empty()) newId_ = newUuid();
    const DateTime now = clock::now();
    // The record is completed here and captured by value, so the work writes what was on the form
    // when Save was pressed and does not touch the widgets.
    const SupplierModel record =
        edit ? supplier_rules::editedSupplier(*supplier_, in, now) : supplier_rules::newSupplier(in, newId_, now);
    setSaving(true);
    runAsync(
        this,
        [fs, record, edit] {
            if (!fs) throw std::runtime_error("no database");
            if (edit)
                fs->updateSupplierFormFields(record);
            else
                fs->createSupplier(record);
            return true;
        },
        [this](bool) {
            setSaving(false);
            showSuccess(this, QStringLiteral("Supplier saved successfully"));
            // The result is a plain bool, so the opener has to cast it to bool to learn that
            // something was saved.
            finishForm(ctx_, this, std::any(true));
        },
        [this](const QString& e) {
            // Makes the form usable again with everything typed still in it, ready for another
            // attempt.
            setSaving(false);
            showError(this, QStringLiteral("Error saving supplier: ") + e);
        },
        AsyncOptions{.busy = false});
}

// ---- SupplierFormScreen ---------------------------------------------------------

SupplierFormScreen::SupplierFormScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("New Supplier"), parent) {
    setObjectName(QStringLiteral("supplierFormScreen"));
    // This action and the button under the fields start the same save, so setSaving() has to
    // disable both.
    saveAction_ = appBar()->addIconAction(QStringLiteral("saveAction"), QStringLiteral("✔"), QStringLiteral("Save"),
                                          [this] { saveSupplier(); });
    QVBoxLayout* col = nullptr;
    // The spinner is page 0 and the form page 1. A running save therefore hides the whole form
    // here, while the other screen shows it on the button alone.
    stack_ = busyOrScroll(body(), QStringLiteral("savingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    col->setSpacing(6);
    QWidget* form = col->parentWidget();

    // The three required fields get their labels before buildFields() runs, which places each by
    // its field's index.
    nameError_ = fieldError(QStringLiteral("nameError"), form);
    contactError_ = fieldError(QStringLiteral("contactPersonError"), form);
    phoneError_ = fieldError(QStringLiteral("phoneError"), form);
    const FieldTexts texts{QStringLiteral("Supplier Name *"),
                           QStringLiteral("Contact Person *"),
                           QStringLiteral("Phone Number *"),
                           QStringLiteral("Email (Optional)"),
                           QStringLiteral("Address"),
                           QStringLiteral("PAN/VAT Number (Optional)"),
                           QStringLiteral("Opening Balance"),
                           QStringLiteral("Initial outstanding amount (if any)"),
                           QStringLiteral("Rs."),
                           3};
    fields_ = buildFields(col, form, texts, SupplierModel{}, false,
                          {{0, nameError_}, {1, contactError_}, {2, phoneError_}});

    saveButton_ = new QPushButton(QStringLiteral("Create Supplier"), form);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    setEnterButton(this, saveButton_);
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, &SupplierFormScreen::saveSupplier);
    col->addWidget(saveButton_);
    col->addStretch();
    // Brings the form page to the front, whichever page busyOrScroll() left current.
    setSaving(false);
}

void SupplierFormScreen::setSaving(bool saving) {
    saving_ = saving;
    stack_->setCurrentIndex(saving ? 0 : 1);
    saveButton_->setEnabled(!saving);
    saveAction_->setEnabled(!saving);
}

void SupplierFormScreen::saveSupplier() {
    if (saving_) return;
    const supplier_rules::FormInput in = fields_.input();
    const supplier_rules::CreateErrors errors = supplier_rules::validateCreate(in);
    // All three results are passed on before the return, so the user sees each faulty field at
    // once, and a field corrected since the last attempt gets its empty result too.
    showFieldError(nameError_, fields_.name, errors.name);
    showFieldError(contactError_, fields_.contactPerson, errors.contactPerson);
    showFieldError(phoneError_, fields_.phone, errors.phone);
    if (!errors.ok()) return;
    // Looked at only when the required fields have passed, so this message does not compete with
    // those under the fields.
    if (const std::string e = supplier_rules::openingBalanceError(in); !e.empty()) {
        showError(this, q(e));
        return;
    }

    FirestoreService* fs = ctx_.firestore;
    // One id for the life of the screen, so each attempt after a failure sends the same supplier.
    if (newId_.empty()) newId_ = newUuid();
    const SupplierModel record = supplier_rules::newSupplier(in, newId_, clock::now());
    setSaving(true);
    runAsync(
        this,
        [fs, record] {
            if (!fs) throw std::runtime_error("no database");
            fs->createSupplier(record);
            // Hands back the record as it was sent, without reading it again, so the result holds
            // the id and values built above.
            return record;
        },
        [this](SupplierModel saved) {
            setSaving(false);
            // The opener receives a SupplierModel here and not a bool; a cast to bool would find
            // nothing.
            finishForm(ctx_, this, std::any(saved));
        },
        [this](const QString& e) {
            // Also brings the form back from behind the spinner, with the input kept, before the
            // error is shown.
            setSaving(false);
            showError(this, QStringLiteral("Error saving supplier: ") + e);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_supplier_form_screen.cpp"

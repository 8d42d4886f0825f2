/*
 * Builds the customer form, checks what was typed and writes the record to the cloud and then to
 * the device copy. The constructor lays out the fields and fills them from a given customer;
 * typed() gathers them back into one input that both the live checks and saveCustomer() validate.
 * Saving splits into an update and a creation, and both end in saved(), which hands the record to
 * whoever opened the form. Two flags, saving_ and capturing_, stop a second save or location
 * request while one is running. A small dialog wraps the same form for callers that need the new
 * customer as a return value.
 */
#include "screens/customers/customer_form_screen.h"

#include <QDialog>
#include <QFormLayout>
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
#include "components/nepali_text_field.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "platform/device/device_position.h"
#include "screens/customers/customer_ui.h"
#include "screens/field_error.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/session.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/record_id.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// A location failure the user can act on, worded as the form shows it.
struct LocationRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

// The base class is initialised before the members, so the title is chosen while `customer` still
// holds its value; the move into customer_ comes after. From then on isEditMode() reads customer_,
// which the rest of the constructor relies on.
CustomerFormScreen::CustomerFormScreen(AppContext& ctx, std::optional<CustomerModel> customer,
                                       std::shared_ptr<DevicePosition> position, QWidget* parent)
    : PageScaffold(ctx, customer ? QStringLiteral("Edit Customer") : QStringLiteral("New Customer"), parent),
      customer_(std::move(customer)),
      position_(std::move(position)) {
    setObjectName(QStringLiteral("customerFormScreen"));
    UnsavedInput::watch(this);
    saveAction_ = appBar()->addIconAction(QStringLiteral("saveAction"), QStringLiteral("✔"), QStringLiteral("Save"),
                                          [this] { saveCustomer(); });

    QVBoxLayout* col = nullptr;
    // The stack holds the spinner as page 0 and the scrolling form as page 1, the two indexes
    // setSaving() switches between. The call also gives back the form's column through `col`.
    stack_ = busyOrScroll(body(), QStringLiteral("savingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    col->setSpacing(6);
    QWidget* form = col->parentWidget();

    // A new customer is treated as an empty model, so the text fields below need no separate
    // branch for the two modes.
    const CustomerModel c = customer_.value_or(CustomerModel{});
    // Adds a grey caption and its field as a pair, so call order here is the order on the page.
    auto titled = [&](const QString& text, QWidget* w) {
        col->addWidget(label(text, {}, form, kGrey));
        col->addWidget(w);
    };
    name_ = textField(QStringLiteral("nameField"), q(c.name), form);
    titled(QStringLiteral("Customer Name *"), name_);
    nameError_ = fieldErrorLabel(QStringLiteral("nameError"), form);
    col->addWidget(nameError_);
    nameNepali_ = new NepaliTextField(QStringLiteral("ग्राहकको नाम (नेपालीमा)"), QStringLiteral("Optional"),
                                      q(c.nameNepali), form);
    nameNepali_->setObjectName(QStringLiteral("nameNepaliField"));
    col->addWidget(nameNepali_);
    phone_ = textField(QStringLiteral("phoneField"), q(c.phone), form);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    titled(QStringLiteral("Phone Number *"), phone_);
    phoneError_ = fieldErrorLabel(QStringLiteral("phoneError"), form);
    col->addWidget(phoneError_);
    email_ = textField(QStringLiteral("emailField"), q(c.email), form);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    titled(QStringLiteral("Email (Optional)"), email_);
    address_ = new QPlainTextEdit(q(c.address), form);
    address_->setObjectName(QStringLiteral("addressField"));
    // Room for three text lines plus 16 pixels for frame and padding: a line spacing of 15 gives a
    // height of 61.
    address_->setFixedHeight(address_->fontMetrics().lineSpacing() * 3 + 16);
    titled(QStringLiteral("Address"), address_);
    const bool edit = isEditMode();
    // A new customer starts with a blank amount, not with the empty model's number, so the
    // placeholder shows and typed() reads an empty text.
    creditLimit_ = textField(QStringLiteral("creditLimitField"),
                         edit ? q(customer_rules::amountFieldText(c.creditLimit)) : QString(), form);
    creditLimit_->setPlaceholderText(QStringLiteral("Rs."));
    creditLimit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    titled(QStringLiteral("Credit Limit (Rs.)"), creditLimit_);
    creditLimitError_ = fieldErrorLabel(QStringLiteral("creditLimitError"), form);
    col->addWidget(creditLimitError_);
    openingBalance_ = textField(QStringLiteral("openingBalanceField"),
                            edit ? q(customer_rules::amountFieldText(c.openingBalance)) : QString(), form);
    openingBalance_->setPlaceholderText(QStringLiteral("Rs."));
    openingBalance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The opening balance can be entered for a new customer only; in edit mode the field shows the
    // stored amount but takes no input.
    openingBalance_->setEnabled(!edit);
    titled(QStringLiteral("Opening Balance (Rs.)"), openingBalance_);
    openingBalanceError_ = fieldErrorLabel(QStringLiteral("openingBalanceError"), form);
    col->addWidget(openingBalanceError_);
    // `which` points to one member of FormErrors, so a single helper serves the four checked
    // fields. The check validates the whole form through typed() and picks out that one message;
    // it is set up after the fields typed() reads have been created.
    const auto recheck = [this](QLineEdit* field, QLabel* error, std::string customer_rules::FormErrors::*which) {
        recheckWhileTyping(field, error, [this, which](const std::string&) { return customer_rules::validate(typed()).*which; });
    };
    recheck(name_, nameError_, &customer_rules::FormErrors::name);
    recheck(phone_, phoneError_, &customer_rules::FormErrors::phone);
    recheck(creditLimit_, creditLimitError_, &customer_rules::FormErrors::creditLimit);
    recheck(openingBalance_, openingBalanceError_, &customer_rules::FormErrors::openingBalance);
    col->addWidget(label(QStringLiteral("Initial outstanding amount (if any)"), {}, form, kGrey, false, 11));

    auto* gps = card(QStringLiteral("gpsCard"), form);
    auto* gpsCol = new QVBoxLayout(gps);
    auto* gpsHead = new QHBoxLayout;
    gpsHead->addWidget(label(QStringLiteral("GPS Location"), {}, gps, nullptr, true));
    gpsTick_ = label(QStringLiteral("✔"), QStringLiteral("gpsTick"), gps, kGreen, true);
    gpsHead->addWidget(gpsTick_);
    gpsHead->addStretch();
    gpsCol->addLayout(gpsHead);
    gpsText_ = label({}, QStringLiteral("gpsText"), gps, kGrey);
    gpsCol->addWidget(gpsText_);
    gpsButton_ = new QPushButton(gps);
    gpsButton_->setObjectName(QStringLiteral("captureLocationButton"));
    connect(gpsButton_, &QPushButton::clicked, this, &CustomerFormScreen::captureLocation);
    gpsCol->addWidget(gpsButton_);
    col->addWidget(gps);

    saveButton_ = new QPushButton(edit ? QStringLiteral("Update Customer") : QStringLiteral("Create Customer"), form);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    setEnterButton(this, saveButton_);
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, &CustomerFormScreen::saveCustomer);
    col->addWidget(saveButton_);
    col->addStretch();

    // The position has no input field of its own: it lives in these two members, which typed()
    // copies into the input. They must be set before showLocation() draws them.
    latitude_ = c.latitude;
    longitude_ = c.longitude;
    showLocation();
    // Brings up the form page and enables both save controls; it has to come last because it
    // touches the stack, the button and the app bar action.
    setSaving(false);
}

// Redraws the location card from latitude_, longitude_ and capturing_, so callers change those
// first and then call this. Coordinates are dereferenced only when both are present, and are shown
// with six decimals: 27.7172 reads 27.717200.
void CustomerFormScreen::showLocation() {
    const bool both = latitude_ && longitude_;
    gpsTick_->setVisible(both);
    gpsText_->setText(both ? QStringLiteral("Lat: %1\nLng: %2")
                                 .arg(q(fmt::fixed(*latitude_, 6)), q(fmt::fixed(*longitude_, 6)))
                           : QStringLiteral("No location captured yet"));
    gpsButton_->setEnabled(!capturing_);
    gpsButton_->setText(capturing_  ? QStringLiteral("Capturing...")
                        : latitude_ ? QStringLiteral("Update Location")
                                    : QStringLiteral("Capture Location"));
}

// Asks the device for its position and puts it in the form; nothing is stored until the customer
// is saved. Both callbacks clear capturing_ before showLocation(), otherwise the button would stay
// disabled with its "Capturing..." text. A failed try leaves an earlier position as it was.
void CustomerFormScreen::captureLocation() {
    if (capturing_) return;
    capturing_ = true;
    showLocation();
    // The work below captures this shared pointer by value, which keeps the device object alive
    // until the work is done, also when it was made here just for this request.
    std::shared_ptr<DevicePosition> device = position_;
    if (!device) device = std::shared_ptr<DevicePosition>(makeSystemDevicePosition());
    runAsync(
        this,
        [device] {
            // A permanent refusal ends the request at once, since asking again is of no use. A
            // plain refusal leads to one prompt, whose answer can again be either kind and is
            // checked for both.
            LocationPermission p = device->checkPermission();
            if (p == LocationPermission::deniedForever)
                throw LocationRefused("Location permissions are permanently denied");
            if (p == LocationPermission::denied) {
                p = device->requestPermission();
                if (p == LocationPermission::denied) throw LocationRefused("Location permission denied");
                if (p == LocationPermission::deniedForever)
                    throw LocationRefused("Location permissions are permanently denied");
            }
            return device->getCurrentPosition();
        },
        [this](GeoPosition pos) {
            capturing_ = false;
            latitude_ = pos.latitude;
            longitude_ = pos.longitude;
            showLocation();
            showSuccess(this, QStringLiteral("Location captured successfully"));
        },
        [this](const QString& e) {
            capturing_ = false;
            showLocation();
            // The callback gets the failure as text, so a refusal is recognised by the opening
            // words its messages share. A denied prompt then reads "Error capturing location:
            // Exception: Location permission denied"; other failures go without "Exception: ".
            // Rewording the messages thrown above means changing this prefix too.
            const bool refused = e.startsWith(QStringLiteral("Location permission"));
            showError(this,
                      QStringLiteral("Error capturing location: ") + (refused ? QStringLiteral("Exception: ") : QString()) + e);
        },
        AsyncOptions{.busy = false});
}

// Keeps the flag, the visible page and both save controls in step. Each way out of a save has to
// pass through here with false, or the user is left with the spinner.
void CustomerFormScreen::setSaving(bool saving) {
    saving_ = saving;
    stack_->setCurrentIndex(saving ? 0 : 1);
    saveButton_->setEnabled(!saving);
    saveAction_->setEnabled(!saving);
}

// Takes the fields as they stand, without checking them; amounts stay text, so validate() can
// still tell a blank or malformed one.
customer_rules::FormInput CustomerFormScreen::typed() const {
    customer_rules::FormInput in;
    in.name = s(name_->text());
    in.nameNepali = s(nameNepali_->text());
    in.phone = s(phone_->text());
    in.email = s(email_->text());
    in.address = s(address_->toPlainText());
    in.creditLimit = s(creditLimit_->text());
    in.openingBalance = s(openingBalance_->text());
    in.latitude = latitude_;
    in.longitude = longitude_;
    return in;
}

// Reached from the button and the app bar action, so the flag is tested here as well. The four
// error labels are updated before the early return: the user sees all problems at once, and a
// field that has been corrected loses its old message.
void CustomerFormScreen::saveCustomer() {
    if (saving_) return;
    const customer_rules::FormInput in = typed();
    const customer_rules::FormErrors errors = customer_rules::validate(in);
    nameError_->setText(q(errors.name));
    nameError_->setVisible(!errors.name.empty());
    theme::setFieldError(name_, !errors.name.empty());
    phoneError_->setText(q(errors.phone));
    phoneError_->setVisible(!errors.phone.empty());
    theme::setFieldError(phone_, !errors.phone.empty());
    creditLimitError_->setText(q(errors.creditLimit));
    creditLimitError_->setVisible(!errors.creditLimit.empty());
    theme::setFieldError(creditLimit_, !errors.creditLimit.empty());
    showFieldError(openingBalanceError_, openingBalance_, errors.openingBalance);
    if (!errors.ok()) return;

    // The work functions below take these pointers and a finished record by value instead of
    // `this`, so they touch no widget and typing cannot alter what is being written.
    FirestoreService* fs = ctx_.firestore;
    LocalStorageService* local = ctx_.localStorage;
    const DateTime now = clock::now();
    if (isEditMode()) {
        // Starts from the customer the form was opened with and lays the typed input over it.
        const CustomerModel record = customer_rules::editedCustomer(*customer_, in, now);
        setSaving(true);
        runAsync(
            this,
            [fs, local, record] {
                if (!fs) throw std::runtime_error("no database");
                // The cloud write goes first: if it throws, the device copy is not touched and the
                // error callback returns to the form with the typed text intact.
                fs->updateCustomerFormFields(record);
                if (local) local->saveCustomer(record);
                return record;
            },
            [this](CustomerModel r) { saved(r); },
            [this](const QString& e) {
                setSaving(false);
                showError(this, QStringLiteral("Error saving customer: ") + e);
            },
            AsyncOptions{.busy = false});
        return;
    }

    // A new customer records who created it, so without a signed-in user there is nothing valid to
    // write. An edit does not need this and has returned above.
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user) {
        showError(this, QStringLiteral("Error: User session invalid. Please relogin."));
        return;
    }
    // Kept in a member because a local variable would give each press of the button a fresh id.
    if (newId_.empty()) newId_ = makeRecordId();
    const CustomerModel record = customer_rules::newCustomer(in, newId_, user->id, now);
    // Filled for a salesman and left empty for other roles, while the record itself gets the
    // user's id in either case.
    const std::optional<std::string> salesmanId =
        user->role == UserRole::salesman ? std::optional<std::string>(user->id) : std::nullopt;
    setSaving(true);
    // The phone check and the creation are one transaction in the cloud;
    // the device copy follows, so a refused phone leaves nothing behind.
    runAsync(
        this,
        [fs, local, record, salesmanId]() -> std::optional<CustomerModel> {
            if (!fs) throw std::runtime_error("no database");
            // A returned customer means the phone is taken: the function ends before the device
            // write, and the callback names that customer and goes back to the form. An empty
            // result stands for success.
            if (auto existing = fs->createCustomerIfPhoneFree(record, salesmanId)) return existing;
            if (local) local->saveCustomer(record);
            return std::nullopt;
        },
        [this, record](std::optional<CustomerModel> existing) {
            if (existing) {
                setSaving(false);
                showWarning(this, QStringLiteral("Customer already exists with name: ") + q(existing->name));
                return;
            }
            saved(record);
        },
        [this](const QString& e) {
            setSaving(false);
            showError(this, QStringLiteral("Error saving customer: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Common end of both kinds of save. Saving is switched off before finishForm() hands over the
// result, since the form may be closed by it.
void CustomerFormScreen::saved(const CustomerModel& record) {
    setSaving(false);
    showSuccess(this,
              isEditMode() ? QStringLiteral("Customer updated successfully")
                           : QStringLiteral("Customer created successfully"));
    finishForm(ctx_, this, std::any(record));
}

namespace {

// Holds one form and closes with the form's result.
class CustomerFormDialog final : public QDialog, public EmbeddedFormHost {
public:
    // The form gets no customer and no position source, so it opens in create mode and uses the
    // system's location.
    CustomerFormDialog(AppContext& ctx, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("customerFormDialog"));
        setWindowTitle(QStringLiteral("New Customer"));
        resize(480, 640);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new CustomerFormScreen(ctx, std::nullopt, nullptr, this));
    }
    // The pointer form of any_cast gives null for another type or an empty result, so `created` is
    // filled only by a real customer. The dialog closes in either case.
    void formFinished(QWidget*, const std::any& result) override {
        if (const auto* c = std::any_cast<CustomerModel>(&result)) created = *c;
        accept();
    }
    std::optional<CustomerModel> created;
};

}  // namespace

// exec() blocks until the dialog closes, so the dialog can live on the stack and its result be
// read afterwards. Closing it without saving leaves `created` empty.
std::optional<CustomerModel> addCustomerInDialog(AppContext& ctx, QWidget* parent) {
    CustomerFormDialog dialog(ctx, parent);
    dialog.exec();
    return dialog.created;
}

}  // namespace tallyvo

#include "moc_customer_form_screen.cpp"

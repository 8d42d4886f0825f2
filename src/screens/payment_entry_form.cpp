/*
 * Runs one entry form for two kinds of payment, customer receipts and supplier payments.
 * PaymentFormTexts::of() settles the wording, date limits and formats once, and the form reads
 * them from texts_ instead of asking again which kind it is. build() makes the widgets; later
 * changes go into members such as mode_, date_ and saving_, and render() then copies those to the
 * screen. The save helpers share saving_ and pendingId_: readyToSave() comes before startSave(),
 * and saveStored() or saveFailed() ends the attempt.
 */
#include "screens/payment_entry_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/search_picker.h"
#include "components/snack_bar.h"
#include "core/first_field.h"
#include "core/theme.h"
#include "screens/closed_month.h"
#include "screens/customers/customer_ui.h"
#include "screens/field_error.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/record_id.h"

namespace tallyvo {

namespace cui = customer_ui;

namespace {

// Each text of the form: for receipts, for supplier payments.
struct TextRow {
    // A pointer to member, so one loop in of() can fill every listed field for either kind.
    QString PaymentFormTexts::*field;
    const char* receipt;
    const char* supplierPayment;
};

// A new text needs its row here, or of() leaves the field at its default. An empty string is a
// deliberate value, such as a receipt's party prefix, and the symbols need the source to stay
// UTF-8 because of() decodes it that way.
const TextRow kTextRows[] = {
    {&PaymentFormTexts::title, "Receipt Entry", "Supplier Payment"},
    {&PaymentFormTexts::screenName, "receiptEntryScreen", "supplierPaymentEntryScreen"},
    {&PaymentFormTexts::formName, "receiptForm", "paymentForm"},
    {&PaymentFormTexts::heading, "New Payment Receipt", "New Supplier Payment"},
    {&PaymentFormTexts::partyLabel, "Customer *", "Supplier *"},
    {&PaymentFormTexts::partyFieldName, "customerField", "supplierField"},
    {&PaymentFormTexts::partyPrompt, "Tap to search customer...", "Tap to search supplier..."},
    {&PaymentFormTexts::partyPrefix, "", "⛟  "},
    {&PaymentFormTexts::partySuffix, "", "   🔍"},
    {&PaymentFormTexts::outstandingName, "outstandingText", "outstandingBox"},
    {&PaymentFormTexts::amountLabel, "Amount Received *", "Amount *"},
    {&PaymentFormTexts::cashText, "Cash", "💵 Cash"},
    {&PaymentFormTexts::bankText, "Bank", "🏦 Bank"},
    {&PaymentFormTexts::chequeText, "Cheque", "📄 Cheque"},
    {&PaymentFormTexts::referenceLabel, "Bank Reference No.", "Reference / UTR Number"},
    {&PaymentFormTexts::dateLabel, "Receipt Date", "Payment Date"},
    {&PaymentFormTexts::dateButtonName, "receiptDateButton", "paymentDateButton"},
    {&PaymentFormTexts::datePickerName, "receiptDatePicker", "paymentDatePicker"},
    {&PaymentFormTexts::saveButtonName, "saveReceiptButton", "saveButton"},
    {&PaymentFormTexts::saveText, "Save Receipt", "💾 Save Supplier Payment"},
    {&PaymentFormTexts::recentHeading, "Recent Receipts", "Recent Supplier Payments"},
    {&PaymentFormTexts::recentRowName, "recentReceipt", "recentPayment"},
    {&PaymentFormTexts::recentLineName, "", "recentLine"},
    {&PaymentFormTexts::noRecentText, "No recent receipts", "No recent supplier payments"},
    {&PaymentFormTexts::pickerName, "customerPicker", "supplierPicker"},
    {&PaymentFormTexts::pickerTitle, "Select Customer", "Select Supplier"},
    {&PaymentFormTexts::pickerSearchName, "customerSearch", "supplierSearch"},
    {&PaymentFormTexts::pickerPlaceholder, "Search by name or phone...", "🔍 Search by name or phone..."},
    {&PaymentFormTexts::pickerListName, "customerList", "supplierList"},
    {&PaymentFormTexts::pickerNoneText, "No customers found", "No suppliers found"},
    {&PaymentFormTexts::pickerNoneName, "noCustomers", "noSuppliers"},
};

QString receiptMoney(double v) { return q(fmt::money(v)); }
// Entry forms write a date one way, with its Bikram Sambat date: "2026-12-16 (2083 Poush 01)".
QString receiptDay(const DateTime& d, bool) { return q(NepaliDateHelper::formatDate(d)); }
// First and last day the picker offers. On 2026-12-16 a receipt date may run from 2025-12-16 to
// that day, while a cheque date may run from 2026-11-16 to 2027-03-16, since a cheque can be dated
// ahead.
std::pair<DateTime, DateTime> receiptDays(bool cheque) {
    const DateTime now = clock::now();
    return {cheque ? now.addDays(-30) : now.addDays(-365), cheque ? now.addDays(90) : now};
}

QString supplierPaymentMoney(double v) { return tallyvo::money(v); }
QString supplierPaymentDay(const DateTime& d, bool) { return q(NepaliDateHelper::formatDate(d)); }
// Cheques get a fixed range that does not move with the clock; a payment date may go up to one day
// past the present moment.
std::pair<DateTime, DateTime> supplierPaymentDays(bool cheque) {
    return {DateTime::local(2020, 1, 1),
            cheque ? DateTime::local(2030, 1, 1) : clock::now().addMicros(DateTime::kMicrosPerDay)};
}

}  // namespace

// Returns a complete set by value, so a form keeps its own copy and shares nothing with other
// forms.
PaymentFormTexts PaymentFormTexts::of(PaymentKind kind) {
    const bool receipt = kind == PaymentKind::receipt;
    PaymentFormTexts t;
    for (const TextRow& row : kTextRows) t.*row.field = QString::fromUtf8(receipt ? row.receipt : row.supplierPayment);
    // A receipt's cheque needs its number and bank; the supplier form boxes
    // the balance owed.
    t.chequeChecked = receipt;
    t.outstandingBoxed = !receipt;
    t.amountPrefix = !receipt;
    t.pickerSize = receipt ? QSize(440, 520) : QSize(460, 480);
    // These three are plain functions kept as values; render() and pickDate() call them through
    // texts_ and so need no branch on the kind.
    t.money = receipt ? receiptMoney : supplierPaymentMoney;
    t.day = receipt ? receiptDay : supplierPaymentDay;
    t.days = receipt ? receiptDays : supplierPaymentDays;
    return t;
}

// The title comes from a separate of() call because the base class is constructed before texts_
// exists. No widgets are made here, so build() has to run before anything that draws or reads the
// fields.
PaymentEntryForm::PaymentEntryForm(AppContext& ctx, PaymentKind kind, std::chrono::milliseconds cloudLimit,
                                   QWidget* parent)
    : PageScaffold(ctx, PaymentFormTexts::of(kind).title, parent),
      cloudLimit_(cloudLimit),
      date_(clock::now()),
      chequeDate_(clock::now()),
      texts_(PaymentFormTexts::of(kind)) {}

// Ends by calling render(), which in turn calls party(), renderExtras() and recentRows(); whatever
// those read must be ready before build() is called.
void PaymentEntryForm::build(QWidget* extras) {
    const PaymentFormTexts& t = texts_;
    setObjectName(t.screenName);
    UnsavedInput::watch(this);
    QVBoxLayout* col = nullptr;
    // busyOrScroll() also hands back the column through its last argument, so col may only be used
    // after this call. render() relies on the page order: index 0 while loading, index 1 for the
    // form.
    stack_ = cui::busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    QWidget* page = col->parentWidget();

    auto* form = cui::card(t.formName, page);
    auto* f = new QVBoxLayout(form);
    f->setSpacing(6);
    f->addWidget(cui::label(t.heading, {}, form, nullptr, true, 17));
    f->addWidget(cui::label(t.partyLabel, {}, form, cui::kGrey));
    partyField_ = new QPushButton(form);
    partyField_->setObjectName(t.partyFieldName);
    connect(partyField_, &QPushButton::clicked, this, &PaymentEntryForm::showPartyPicker);
    f->addWidget(partyField_);
    outstanding_ = cui::label({}, t.outstandingName, form);
    f->addWidget(outstanding_);
    // Null means the form has no extra fields. Otherwise the form becomes the widget's parent and
    // owner, and the extras sit between the outstanding balance and the amount.
    if (extras) {
        extras->setParent(form);
        f->addWidget(extras);
    }

    f->addWidget(cui::label(t.amountLabel, {}, form, cui::kGrey));
    amount_ = new QLineEdit(form);
    amount_->setObjectName(QStringLiteral("amountField"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (t.amountPrefix) {
        auto* amountRow = new QHBoxLayout;
        amountRow->addWidget(cui::label(QStringLiteral("Rs. "), {}, form));
        amountRow->addWidget(amount_, 1);
        f->addLayout(amountRow);
    } else {
        amount_->setPlaceholderText(QStringLiteral("Rs."));
        f->addWidget(amount_);
    }
    // Error lines start hidden and take no room until there is something to say; markField() shows
    // and hides them.
    const auto errorLine = [](const QString& name, QWidget* parent) {
        auto* l = cui::label({}, name, parent, kRed, false, 12);
        l->hide();
        return l;
    };
    amountError_ = errorLine(QStringLiteral("amountError"), form);
    f->addWidget(amountError_);
    // Applies the paid-amount rule to the text as it is edited, so the error line can follow the
    // correction without waiting for another save.
    recheckWhileTyping(amount_, amountError_,
                       [](const std::string& text) { return fmt::readField(text, fmt::kPaidAmount).error; });

    f->addWidget(cui::label(QStringLiteral("Payment Mode"), {}, form, nullptr, true));
    auto* chips = new QHBoxLayout;
    // The first string of each entry is the value mode_ holds. render() compares it with the
    // chip's "mode" property and with "bank" and "cheque", and resetForm() goes back to "cash", so
    // a renamed mode must change in all of these places.
    const std::tuple<const char*, const char*, QString> modes[] = {
        {"cash", "modeCash", t.cashText}, {"bank", "modeBank", t.bankText}, {"cheque", "modeCheque", t.chequeText}};
    for (const auto& [mode, name, text] : modes) {
        auto* chip = new QPushButton(text, form);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setProperty("mode", QString::fromLatin1(mode));
        const std::string m = mode;
        connect(chip, &QPushButton::clicked, this, [this, m] { setMode(m); });
        chips->addWidget(chip);
        modeChips_.push_back(chip);
    }
    f->addLayout(chips);

    // The bank and cheque groups are both built whatever the mode, and render() shows the one that
    // fits. Text typed in a group stays there when the user switches mode and comes back.
    bankFields_ = new QWidget(form);
    auto* bank = new QVBoxLayout(bankFields_);
    bank->setContentsMargins(0, 0, 0, 0);
    bank->addWidget(cui::label(t.referenceLabel, {}, bankFields_, cui::kGrey));
    reference_ = new QLineEdit(bankFields_);
    reference_->setObjectName(QStringLiteral("referenceField"));
    bank->addWidget(reference_);
    f->addWidget(bankFields_);

    chequeFields_ = new QWidget(form);
    auto* cheque = new QVBoxLayout(chequeFields_);
    cheque->setContentsMargins(0, 0, 0, 0);
    const QString star = t.chequeChecked ? QStringLiteral(" *") : QString();
    cheque->addWidget(cui::label(QStringLiteral("Cheque Number") + star, {}, chequeFields_, cui::kGrey));
    chequeNumber_ = new QLineEdit(chequeFields_);
    chequeNumber_->setObjectName(QStringLiteral("chequeNumberField"));
    cheque->addWidget(chequeNumber_);
    // The date row stands before the bank name on receipts and after it on supplier payments.
    // Exactly one of the two branches below calls this, so chequeDateButton_ is set by the time
    // render() writes its text.
    const auto addChequeDate = [&] {
        cheque->addWidget(cui::label(QStringLiteral("Cheque Date"), {}, chequeFields_, cui::kGrey));
        chequeDateButton_ = new QPushButton(chequeFields_);
        chequeDateButton_->setObjectName(QStringLiteral("chequeDateButton"));
        connect(chequeDateButton_, &QPushButton::clicked, this, [this] { pickDate(true); });
        cheque->addWidget(chequeDateButton_);
    };
    // The two cheque error lines exist only where number and bank are checked. Code that touches
    // them must allow for their absence, as resetForm() does.
    if (t.chequeChecked) {
        chequeNumberError_ = errorLine(QStringLiteral("chequeNumberError"), chequeFields_);
        cheque->addWidget(chequeNumberError_);
        addChequeDate();
    }
    cheque->addWidget(cui::label(QStringLiteral("Bank Name") + star, {}, chequeFields_, cui::kGrey));
    bankName_ = new QLineEdit(chequeFields_);
    bankName_->setObjectName(QStringLiteral("bankNameField"));
    cheque->addWidget(bankName_);
    if (t.chequeChecked) {
        bankNameError_ = errorLine(QStringLiteral("bankNameError"), chequeFields_);
        cheque->addWidget(bankNameError_);
    } else {
        addChequeDate();
    }
    f->addWidget(chequeFields_);

    f->addWidget(cui::label(t.dateLabel, {}, form, cui::kGrey));
    dateButton_ = new QPushButton(form);
    dateButton_->setObjectName(t.dateButtonName);
    connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(false); });
    f->addWidget(dateButton_);
    f->addWidget(cui::label(QStringLiteral("Notes (optional)"), {}, form, cui::kGrey));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    // Room for two lines of text at the current font, plus 16 pixels for the frame and margins.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    f->addWidget(notes_);
    saveButton_ = new QPushButton(form);
    saveButton_->setObjectName(t.saveButtonName);
    setEnterButton(this, saveButton_);
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    f->addWidget(saveButton_);
    col->addWidget(form);

    col->addWidget(cui::label(t.recentHeading, {}, page, nullptr, true, 16));
    recentBox_ = new QWidget(page);
    recentLayout_ = new QVBoxLayout(recentBox_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    recentLayout_->setSpacing(6);
    col->addWidget(recentBox_);
    col->addStretch();
    // Must stay below all the widget creation, since render() uses the fields, chips and buttons
    // without testing for null.
    render();
    // Loads once the page is in place, as after the first frame.
    QMetaObject::invokeMethod(this, [this] { loadData(); }, Qt::QueuedConnection);
}

// Clears loading_ before drawing, or the spinner would stay up. loaded() is emitted here too, so a
// listener waiting for the load to end is not left hanging by an error.
void PaymentEntryForm::loadFailed(const QString& e) {
    loading_ = false;
    render();
    showError(this, QStringLiteral("Error: ") + e);
    emit loaded();
}

// The one place where state becomes visible: setters change a member and call this instead of
// touching widgets themselves. It does not write to the input fields, so it can run at any time
// without losing what the user typed. The recent rows are rebuilt on each call.
void PaymentEntryForm::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    if (!loading_) focusFirstField(this);
    const std::optional<Party> chosen = party();
    partyField_->setText(texts_.partyPrefix + (chosen ? chosen->name : texts_.partyPrompt) + texts_.partySuffix);
    partyField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                              "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }")
                                   .arg(chosen ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
    outstanding_->setVisible(chosen.has_value());
    if (chosen) {
        // Only a balance above zero counts as owed: 1500 gets the warning sign in red, while 0 or
        // -200 gets the tick in green.
        const bool owes = chosen->outstanding > 0;
        outstanding_->setText((owes ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) + QStringLiteral("Outstanding: ") +
                              texts_.money(chosen->outstanding));
        QString style = QStringLiteral("color: %1; font-weight: bold;").arg(owes ? kRed : kGreen);
        // The box is appended to the colour rule, so both kinds share the same text colours; an
        // alpha of 25 out of 255 gives a tint of about 10 percent.
        if (texts_.outstandingBoxed)
            style += QStringLiteral(" background: %1; border-radius: 6px; padding: 8px;")
                         .arg(owes ? QStringLiteral("rgba(211,47,47,25)") : QStringLiteral("rgba(56,142,60,25)"));
        outstanding_->setStyleSheet(style);
    }
    for (QPushButton* chip : modeChips_) {
        const bool on = chip->property("mode").toString() == QString::fromStdString(mode_);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: rgba(25,118,210,30); color: %1; "
                                                "border: 2px solid %1; border-radius: 6px; font-weight: bold; "
                                                "padding: 6px; }")
                                     .arg(kBlue)
                               : QStringLiteral("QPushButton { background: #F5F5F5; color: #757575; border: 1px solid "
                                                "#E0E0E0; border-radius: 6px; padding: 6px; }"));
    }
    bankFields_->setVisible(mode_ == "bank");
    chequeFields_->setVisible(mode_ == "cheque");
    chequeDateButton_->setText(texts_.day(chequeDate_, true));
    dateButton_->setText(texts_.day(date_, false));
    // With the button disabled, a second click cannot start another save while one is running.
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("Saving...") : texts_.saveText);
    renderExtras();
    renderRecent();
}

// Empties the layout and fills it again from recentRows(). takeAt() hands over the item but leaves
// the widget alive under recentBox_, so both are deleted, or old rows would stay on screen.
void PaymentEntryForm::renderRecent() {
    while (QLayoutItem* item = recentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<RecentRow> rows = recentRows();
    if (rows.empty()) {
        auto* none = cui::card(QStringLiteral("noRecent"), recentBox_);
        auto* l = new QVBoxLayout(none);
        l->addWidget(cui::label(texts_.noRecentText, {}, none, cui::kGrey), 0, Qt::AlignHCenter);
        recentLayout_->addWidget(none);
        return;
    }
    // With 12 rows and recentShown_ at 5, five cards and the "Show more" button appear; once
    // recentShown_ reaches 12 the button is gone. Taking the smaller number also keeps the loop
    // inside the list when there are fewer rows than the limit.
    const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(recentShown_));
    for (std::size_t i = 0; i < shown; ++i) {
        const RecentRow& r = rows[i];
        auto* row = cui::card(texts_.recentRowName, recentBox_);
        auto* h = new QHBoxLayout(row);
        h->addWidget(cui::label(r.icon, {}, row, nullptr, false, 20));
        auto* mid = new QVBoxLayout;
        mid->addWidget(cui::label(r.name, QStringLiteral("recentName"), row, nullptr, true));
        mid->addWidget(cui::label(r.line, texts_.recentLineName, row, cui::kGrey, false, 11));
        h->addLayout(mid, 1);
        h->addWidget(cui::label(texts_.money(r.amount), QStringLiteral("recentAmount"), row, kGreen, true));
        recentLayout_->addWidget(row);
    }
    if (shown < rows.size()) {
        auto* more = new QPushButton(QStringLiteral("Show more"), recentBox_);
        more->setObjectName(QStringLiteral("recentMore"));
        // Queued: the rows are made again, this button with them.
        connect(
            more, &QPushButton::clicked, this,
            [this] {
                recentShown_ += kRecentStep;
                renderRecent();
            },
            Qt::QueuedConnection);
        recentLayout_->addWidget(more, 0, Qt::AlignHCenter);
    }
}

// Expects one of the mode strings from build(); with another value no chip would be highlighted
// and both field groups would be hidden.
void PaymentEntryForm::setMode(const std::string& mode) {
    mode_ = mode;
    render();
}

std::string PaymentEntryForm::fieldText(const QLineEdit* field) { return cui::s(field->text()); }

std::string PaymentEntryForm::notesText() const { return cui::s(notes_->toPlainText()); }

// Line and field frame are set together from the same text, and an empty text clears both, so a
// check can pass its result straight in whether it failed or not. error must not be null.
void PaymentEntryForm::markField(QLabel* error, QWidget* field, const std::string& text) {
    error->setText(q(text));
    error->setVisible(!text.empty());
    theme::setFieldError(field, !text.empty());
}

// Both callbacks hold a QPointer instead of a bare this, so a call that arrives after the form is
// destroyed does nothing; the fill callback then reports 0 rows.
void PaymentEntryForm::openPartyPicker() {
    const PaymentFormTexts& t = texts_;
    QPointer<PaymentEntryForm> self(this);
    SearchPickerSetup setup{.name = t.pickerName,
                            .title = t.pickerTitle,
                            .searchName = t.pickerSearchName,
                            .placeholder = t.pickerPlaceholder,
                            .listName = t.pickerListName,
                            .noneName = t.pickerNoneName,
                            .noneText = t.pickerNoneText,
                            .cancelName = QStringLiteral("cancelButton"),
                            .size = t.pickerSize};
    (new SearchPicker(
         this, setup,
         [self](QListWidget* list, const QString& text) { return self ? self->fillPicker(list, text) : 0; },
         [self](int row) {
             if (self) self->pickRow(row);
         }))
        ->openPicker();
}

// Serves both date buttons: the flag selects the limits, the title, the starting day and the
// member that receives the answer.
void PaymentEntryForm::pickDate(bool cheque) {
    const auto [first, last] = texts_.days(cheque);
    QPointer<PaymentEntryForm> self(this);
    pickDay(this, cheque ? QStringLiteral("chequeDatePicker") : texts_.datePickerName,
            cheque ? QStringLiteral("Cheque Date") : texts_.dateLabel, cheque ? chequeDate_ : date_, first, last,
            [self, cheque](const DateTime& d) {
                // The choice arrives in a callback, and the form may have been closed by then.
                if (!self) return;
                (cheque ? self->chequeDate_ : self->date_) = d;
                self->render();
                // Comes after the date is stored and shown, so it informs the user without undoing
                // the choice. A cheque's own date does not trigger it.
                if (!cheque) warnIfMonthClosed(self->ctx_, self, d);
            });
}

// The gate before startSave(). The missing-party message appears only when the fields are in
// order, so with both wrong the user sees just the field errors. A refusal still emits
// saveEnded(false), so a listener hears the end of an attempt that never began.
bool PaymentEntryForm::readyToSave(bool fieldsOk, bool partyChosen, const QString& noParty) {
    if (fieldsOk && partyChosen) return true;
    if (fieldsOk) showError(this, noParty);
    emit saveEnded(false);
    return false;
}

std::string PaymentEntryForm::startSave() {
    saving_ = true;
    render();
    // The id outlives a failed attempt: if the first try makes id A and fails, the retry returns A
    // again, so both tries refer to the same record. Only saveStored() clears it, and the next
    // payment then gets a new one.
    if (pendingId_.empty()) pendingId_ = makeRecordId();
    return pendingId_;
}

// Order matters here. saving_ is cleared first so that the render() inside resetForm() enables the
// button again, and tell() runs before the reset so it can still read the entered values. The
// reload comes last and brings the lists up to date with the new record.
void PaymentEntryForm::saveStored(const std::function<void()>& tell) {
    saving_ = false;
    pendingId_.clear();
    tell();
    resetForm();
    emit saveEnded(true);
    loadData();
}

// Leaves the typed fields and pendingId_ as they are, so the user can press save again without
// retyping. The flag only changes how the message is shown; both ways end in saveEnded(false).
void PaymentEntryForm::saveFailed(const QString& message, bool warning) {
    saving_ = false;
    render();
    if (warning)
        showWarning(this, message);
    else
        showError(this, message);
    emit saveEnded(false);
}

void PaymentEntryForm::resetForm() {
    amount_->clear();
    reference_->clear();
    notes_->clear();
    chequeNumber_->clear();
    bankName_->clear();
    // The cheque error lines are null on supplier payments, hence the test.
    for (QLabel* l : {amountError_, chequeNumberError_, bankNameError_})
        if (l) l->hide();
    mode_ = "cash";
    date_ = clock::now();
    // Before render(), so the screen is drawn once with both the shared and the extra fields
    // already reset.
    resetExtras();
    render();
}

}  // namespace tallyvo

#include "moc_payment_entry_form.cpp"

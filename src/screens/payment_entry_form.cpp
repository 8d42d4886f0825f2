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

#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/pick_list.h"
#include "components/snack_bar.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "utils/record_id.h"

namespace tallyvo {

namespace cui = customer_ui;

PaymentEntryForm::PaymentEntryForm(AppContext& ctx, const QString& title, QWidget* parent)
    : PageScaffold(ctx, title, parent), date_(clock::now()), chequeDate_(clock::now()) {}

void PaymentEntryForm::build(const PaymentFormTexts& t, QWidget* extras) {
    setObjectName(t.screenName);
    UnsavedInput::watch(this);
    datePickerName_ = t.datePickerName;
    dateTitle_ = t.dateLabel;
    noRecentText_ = t.noRecentText;
    QVBoxLayout* col = nullptr;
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
    const auto errorLine = [](const QString& name, QWidget* parent) {
        auto* l = cui::label({}, name, parent, kRed, false, 12);
        l->hide();
        return l;
    };
    amountError_ = errorLine(QStringLiteral("amountError"), form);
    f->addWidget(amountError_);

    f->addWidget(cui::label(QStringLiteral("Payment Mode"), {}, form, nullptr, true));
    auto* chips = new QHBoxLayout;
    const char* const modes[][2] = {{"cash", "modeCash"}, {"bank", "modeBank"}, {"cheque", "modeCheque"}};
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QPushButton(t.modeTexts[i], form);
        chip->setObjectName(QString::fromLatin1(modes[i][1]));
        chip->setProperty("mode", QString::fromLatin1(modes[i][0]));
        const std::string m = modes[i][0];
        connect(chip, &QPushButton::clicked, this, [this, m] { setMode(m); });
        chips->addWidget(chip);
        modeChips_.push_back(chip);
    }
    f->addLayout(chips);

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
    const auto addChequeDate = [&] {
        cheque->addWidget(cui::label(QStringLiteral("Cheque Date"), {}, chequeFields_, cui::kGrey));
        chequeDateButton_ = new QPushButton(chequeFields_);
        chequeDateButton_->setObjectName(QStringLiteral("chequeDateButton"));
        connect(chequeDateButton_, &QPushButton::clicked, this, [this] { pickDate(true); });
        cheque->addWidget(chequeDateButton_);
    };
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
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    f->addWidget(notes_);
    saveButton_ = new QPushButton(form);
    saveButton_->setObjectName(t.saveButtonName);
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
}

void PaymentEntryForm::loadFailed(const QString& e) {
    loading_ = false;
    render();
    showError(this, QStringLiteral("Error: ") + e);
    emit loaded();
}

void PaymentEntryForm::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    const bool chosen = hasParty();
    partyField_->setText(partyText());
    partyField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                              "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }")
                                   .arg(chosen ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
    outstanding_->setVisible(chosen);
    if (chosen) renderOutstanding(outstanding_);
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
    chequeDateButton_->setText(dayText(chequeDate_, true));
    dateButton_->setText(dayText(date_, false));
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("Saving...") : saveText());
    renderExtras();
    renderRecent();
}

void PaymentEntryForm::renderRecent() {
    while (QLayoutItem* item = recentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (addRecentRows(recentBox_, recentLayout_)) return;
    auto* none = cui::card(QStringLiteral("noRecent"), recentBox_);
    auto* l = new QVBoxLayout(none);
    l->addWidget(cui::label(noRecentText_, {}, none, cui::kGrey), 0, Qt::AlignHCenter);
    recentLayout_->addWidget(none);
}

void PaymentEntryForm::setMode(const std::string& mode) {
    mode_ = mode;
    render();
}

PaymentEntryForm::Entry PaymentEntryForm::entry() const {
    Entry e;
    e.amount = cui::s(amount_->text());
    e.reference = cui::s(reference_->text());
    e.notes = cui::s(notes_->toPlainText());
    e.chequeNumber = cui::s(chequeNumber_->text());
    e.bankName = cui::s(bankName_->text());
    e.mode = mode_;
    e.date = date_;
    e.chequeDate = chequeDate_;
    return e;
}

void PaymentEntryForm::markField(QLabel* error, QWidget* field, const std::string& text) {
    error->setText(q(text));
    error->setVisible(!text.empty());
    theme::setFieldError(field, !text.empty());
}

void PaymentEntryForm::openPartyPicker(const PartyPickerTexts& t,
                                       const std::function<int(QListWidget*, const QString&)>& fill,
                                       const std::function<void(int row)>& picked,
                                       const std::function<void(AppDialog*, QListWidget*, QLabel*)>& dress) {
    auto* dialog = new AppDialog(this, t.dialogName, t.title);
    auto* search = new QLineEdit(dialog);
    search->setObjectName(t.searchName);
    search->setPlaceholderText(t.placeholder);
    dialog->contentLayout()->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(t.listName);
    dialog->contentLayout()->addWidget(list, 1);
    auto* none = cui::label(t.noneText, t.noneName, dialog, cui::kGrey);
    dialog->contentLayout()->addWidget(none);
    if (dress) dress(dialog, list, none);
    connect(dialog->addButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto refill = [list, none, search, fill] {
        list->clear();
        const bool any = fill(list, search->text()) > 0;
        none->setVisible(!any);
        list->setVisible(any);
    };
    refill();
    connect(search, &QLineEdit::textChanged, dialog, refill);
    onRowPicked(
        list,
        [dialog, picked](int row) {
            // The dialog may go with its handlers once accepted.
            const std::function<void(int)> pick = picked;
            dialog->accept();
            pick(row);
        },
        search);
    dialog->openWith({});
    search->setFocus();
}

void PaymentEntryForm::pickDate(bool cheque) {
    const auto [first, last] = dayRange(cheque);
    QPointer<PaymentEntryForm> self(this);
    pickDay(this, cheque ? QStringLiteral("chequeDatePicker") : datePickerName_,
            cheque ? QStringLiteral("Cheque Date") : dateTitle_, cheque ? chequeDate_ : date_, first, last,
            [self, cheque](const DateTime& d) {
                if (!self) return;
                (cheque ? self->chequeDate_ : self->date_) = d;
                self->render();
            });
}

void PaymentEntryForm::refuseSave(const QString& message) {
    showError(this, message);
    emit saveEnded(false);
}

std::string PaymentEntryForm::startSave() {
    saving_ = true;
    render();
    if (pendingId_.empty()) pendingId_ = makeRecordId();
    return pendingId_;
}

void PaymentEntryForm::saveStored(const std::function<void()>& tell) {
    saving_ = false;
    pendingId_.clear();
    tell();
    resetForm();
    emit saveEnded(true);
    loadData();
}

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
    for (QLabel* l : {amountError_, chequeNumberError_, bankNameError_})
        if (l) l->hide();
    mode_ = "cash";
    date_ = clock::now();
    resetExtras();
    render();
}

}  // namespace tallyvo

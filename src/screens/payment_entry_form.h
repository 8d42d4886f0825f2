#pragma once
// The form both money entries share: who is paid or pays, the amount, the
// mode (cash, bank, cheque with its particulars), the day, notes, a save
// button and the recent entries below. ReceiptEntryScreen and
// SupplierPaymentEntryScreen fill in what differs: the chosen party, their
// backend's load and save, the picker's rows and the recent rows; the two
// forms' texts stand side by side in PaymentFormTexts::of. The form
// keeps one record id from a save's first attempt until a save succeeds, so
// a retry after a wait that ended early cannot count twice.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSize>
#include <QString>

#include "components/app_bar.h"
#include "components/async_call.h"
#include "models/date_time.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

enum class PaymentKind { receipt, supplierPayment };

// The texts and object names one entry screen shows.
struct PaymentFormTexts {
    static PaymentFormTexts of(PaymentKind kind);

    QString title;
    QString screenName;
    QString formName;
    QString heading;
    QString partyLabel;
    QString partyFieldName;
    // The party field reads prefix + (name or prompt) + suffix.
    QString partyPrompt;
    QString partyPrefix;
    QString partySuffix;
    QString outstandingName;
    // The outstanding line stands on a tinted box.
    bool outstandingBoxed = false;
    QString amountLabel;
    // "Rs. " stands before the amount field rather than inside it.
    bool amountPrefix = false;
    QString cashText;
    QString bankText;
    QString chequeText;
    QString referenceLabel;
    // Cheque number and bank name are checked on the form: starred labels,
    // an error line under each, and the cheque date between them.
    bool chequeChecked = false;
    QString dateLabel;
    QString dateButtonName;
    QString datePickerName;
    QString saveButtonName;
    QString saveText;
    QString recentHeading;
    QString recentRowName;
    QString recentLineName;
    QString noRecentText;
    // The party picker: dialog, title, search field, list and empty line.
    QString pickerName;
    QString pickerTitle;
    QString pickerSearchName;
    QString pickerPlaceholder;
    QString pickerListName;
    QString pickerNoneText;
    QString pickerNoneName;
    QSize pickerSize;  // held within the window
    // How amounts and days read, and the days a date picker offers.
    QString (*money)(double amount) = nullptr;
    QString (*day)(const DateTime& day, bool cheque) = nullptr;
    std::pair<DateTime, DateTime> (*days)(bool cheque) = nullptr;
};

class PaymentEntryForm : public PageScaffold {
    Q_OBJECT
public:
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    void setMode(const std::string& mode);
    virtual void loadData() = 0;

signals:
    void loaded();
    // A save ended: stored (true) or refused / failed (false).
    void saveEnded(bool stored);

protected:
    PaymentEntryForm(AppContext& ctx, PaymentKind kind, std::chrono::milliseconds cloudLimit, QWidget* parent);

    // The chosen party as the form shows it.
    struct Party {
        QString name;
        double outstanding = 0;
    };
    // One line of the recent list.
    struct RecentRow {
        QString icon, name, line;
        double amount = 0;
    };

    // Lays the form out, shows it and loads it once the page is in place;
    // `extras` stands between the outstanding line and the amount when given.
    void build(QWidget* extras = nullptr);
    void render();
    void renderRecent();
    // The fields as the save's input; `day` names its date member.
    template <class Input>
    Input entryAs(DateTime Input::*day) const;
    // Shows `text` under `field` (hidden when empty) and marks the field.
    static void markField(QLabel* error, QWidget* field, const std::string& text);
    void openPartyPicker();

    // Runs `work` off the UI thread with the spinner up; `apply` takes the
    // result before `loaded`, `then` after it.
    template <class Work, class Apply, class Then>
    void loadWith(Work work, Apply apply, Then then) {
        loading_ = true;
        render();
        using R = std::invoke_result_t<Work>;
        runAsync(
            this, std::move(work),
            [this, apply, then](R r) {
                apply(r);
                loading_ = false;
                render();
                emit loaded();
                then(r);
            },
            [this](const QString& e) { loadFailed(e); }, AsyncOptions{.busy = false});
    }

    // Whether a save may start: refused (saveEnded(false)) when the fields
    // are wrong, or with `noParty` said when no party is chosen.
    bool readyToSave(bool fieldsOk, bool partyChosen, const QString& noParty);
    // The save is under way: the button says so; gives the record's id.
    std::string startSave();
    // The save stored its record: `tell` says so, and the next save is a
    // new one.
    void saveStored(const std::function<void()>& tell);
    void saveFailed(const QString& message, bool warning = false);
    void resetForm();

    virtual void save() = 0;
    virtual void showPartyPicker() = 0;
    virtual std::optional<Party> party() const = 0;
    virtual std::vector<RecentRow> recentRows() const = 0;
    // Fills the picker's list for `search`; gives how many rows it shows.
    virtual int fillPicker(QListWidget* list, const QString& search) = 0;
    virtual void pickRow(int row) = 0;
    // Clears the chosen party and what the screen adds to the form.
    virtual void resetExtras() = 0;
    virtual void renderExtras() {}

    // How long a save waits for the cloud.
    std::chrono::milliseconds cloudLimit_;
    std::string mode_ = "cash";
    DateTime date_;
    DateTime chequeDate_;
    bool loading_ = true;
    bool saving_ = false;
    // One id for every try of one record, until a save succeeds.
    std::string pendingId_;

    QLineEdit* amount_ = nullptr;
    QLabel* amountError_ = nullptr;
    QLineEdit* chequeNumber_ = nullptr;
    QLabel* chequeNumberError_ = nullptr;
    QLineEdit* bankName_ = nullptr;
    QLabel* bankNameError_ = nullptr;

private:
    void pickDate(bool cheque);
    void loadFailed(const QString& error);
    static std::string fieldText(const QLineEdit* field);
    std::string notesText() const;

    PaymentFormTexts texts_;
    QStackedWidget* stack_ = nullptr;
    QPushButton* partyField_ = nullptr;
    QLabel* outstanding_ = nullptr;
    std::vector<QPushButton*> modeChips_;
    QWidget* bankFields_ = nullptr;
    QWidget* chequeFields_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QPushButton* chequeDateButton_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QWidget* recentBox_ = nullptr;
    QVBoxLayout* recentLayout_ = nullptr;
    // Recent rows are made this many at a time ("Show more"): a month of a
    // firm's receipts would make thousands of widgets at once.
    static constexpr int kRecentStep = 20;
    int recentShown_ = kRecentStep;
};

template <class Input>
Input PaymentEntryForm::entryAs(DateTime Input::*day) const {
    Input in;
    in.amount = fieldText(amount_);
    in.reference = fieldText(reference_);
    in.notes = notesText();
    in.chequeNumber = fieldText(chequeNumber_);
    in.bankName = fieldText(bankName_);
    in.mode = mode_;
    in.*day = date_;
    in.chequeDate = chequeDate_;
    return in;
}

}  // namespace tallyvo

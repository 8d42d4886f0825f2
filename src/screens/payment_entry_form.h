#pragma once
// The form both money entries share: who is paid or pays, the amount, the
// mode (cash, bank, cheque with its particulars), the day, notes, a save
// button and the recent entries below. ReceiptEntryScreen and
// SupplierPaymentEntryScreen fill in what differs: their texts, their
// backend's load and save, the picker's rows and the recent rows. The form
// keeps one record id from a save's first attempt until a save succeeds, so
// a retry after a wait that ended early cannot count twice.

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

class AppDialog;

// The texts and object names one entry screen shows.
struct PaymentFormTexts {
    QString screenName;
    QString formName;
    QString heading;
    QString partyLabel;
    QString partyFieldName;
    QString outstandingName;
    QString amountLabel;
    // "Rs. " stands before the amount field rather than inside it.
    bool amountPrefix = false;
    QString modeTexts[3];  // cash, bank, cheque
    QString referenceLabel;
    // Cheque number and bank name are checked on the form: starred labels,
    // an error line under each, and the cheque date between them.
    bool chequeChecked = false;
    QString dateLabel;
    QString dateButtonName;
    QString datePickerName;
    QString saveButtonName;
    QString recentHeading;
    QString noRecentText;
};

// The party picker's names: dialog, title, search field, list, empty line.
struct PartyPickerTexts {
    QString dialogName;
    QString title;
    QString searchName;
    QString placeholder;
    QString listName;
    QString noneText;
    QString noneName;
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
    PaymentEntryForm(AppContext& ctx, const QString& title, QWidget* parent);

    // What the form's fields hold now.
    struct Entry {
        std::string amount, reference, notes, chequeNumber, bankName, mode;
        DateTime date, chequeDate;
    };

    // Lays the form out; `extras` stands between the outstanding line and
    // the amount when given.
    void build(const PaymentFormTexts& texts, QWidget* extras = nullptr);
    void render();
    void renderRecent();
    Entry entry() const;
    // Shows `text` under `field` (hidden when empty) and marks the field.
    static void markField(QLabel* error, QWidget* field, const std::string& text);
    void openPartyPicker(const PartyPickerTexts& texts, const std::function<int(QListWidget*, const QString&)>& fill,
                         const std::function<void(int row)>& picked,
                         const std::function<void(AppDialog*, QListWidget*, QLabel*)>& dress = {});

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

    // Refuses a save with `message` (nothing is stored).
    void refuseSave(const QString& message);
    // The save is under way: the button says so; gives the record's id.
    std::string startSave();
    // The save stored its record: `tell` says so, and the next save is a
    // new one.
    void saveStored(const std::function<void()>& tell);
    void saveFailed(const QString& message, bool warning = false);
    void resetForm();

    virtual void save() = 0;
    virtual void showPartyPicker() = 0;
    virtual QString partyText() const = 0;
    virtual bool hasParty() const = 0;
    // Fills the outstanding line while a party is chosen.
    virtual void renderOutstanding(QLabel* line) = 0;
    virtual QString dayText(const DateTime& day, bool cheque) const = 0;
    virtual QString saveText() const = 0;
    virtual std::pair<DateTime, DateTime> dayRange(bool cheque) const = 0;
    // Adds the recent rows to `layout`; false when there are none.
    virtual bool addRecentRows(QWidget* box, QVBoxLayout* layout) = 0;
    virtual void renderExtras() {}
    // Clears what the screen adds to the form when it starts afresh.
    virtual void resetExtras() {}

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

    QString datePickerName_;
    QString dateTitle_;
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
    QString noRecentText_;
};

}  // namespace tallyvo

#pragma once
// Creates a customer or edits one: names, phone, e-mail, address, credit
// limit, opening balance (new customers only) and the shop's position.
// A new customer's phone is checked and the customer created in one
// transaction; an edit writes only the form's fields. Finishes through
// finishForm with the saved CustomerModel; leaving gives nothing.

#include <memory>
#include <optional>
#include <string>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "utils/customer_rules.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallyvo {

class DevicePosition;
class NepaliTextField;

class CustomerFormScreen : public PageScaffold {
    Q_OBJECT
public:
    // `position`: where the location comes from; the system's when null.
    CustomerFormScreen(AppContext& ctx, std::optional<CustomerModel> customer = std::nullopt,
                       std::shared_ptr<DevicePosition> position = nullptr, QWidget* parent = nullptr);

    bool isEditMode() const { return customer_.has_value(); }
    bool isSaving() const { return saving_; }
    customer_rules::FormInput typed() const;
    void saveCustomer();
    void captureLocation();

private:
    void setSaving(bool saving);
    void showLocation();
    void saved(const CustomerModel& record);

    std::optional<CustomerModel> customer_;
    std::shared_ptr<DevicePosition> position_;
    std::optional<double> latitude_, longitude_;
    // One id for every try of one new customer, so a retry cannot make two.
    std::string newId_;
    bool saving_ = false;
    bool capturing_ = false;

    QStackedWidget* stack_;
    QLineEdit* name_;
    NepaliTextField* nameNepali_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QPlainTextEdit* address_;
    QLineEdit* creditLimit_;
    QLineEdit* openingBalance_;
    QLabel* nameError_;
    QLabel* creditLimitError_ = nullptr;
    QLabel* openingBalanceError_ = nullptr;
    QLabel* phoneError_;
    QLabel* gpsTick_;
    QLabel* gpsText_;
    QPushButton* gpsButton_;
    QPushButton* saveButton_;
    QToolButton* saveAction_;
};

// "Add New Customer" of the customer pickers: opens the form in a dialog
// over `parent` and gives the saved customer, or none when it was left.
std::optional<CustomerModel> addCustomerInDialog(AppContext& ctx, QWidget* parent);

}  // namespace tallyvo

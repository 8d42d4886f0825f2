#pragma once
// The two supplier forms. AddSupplierScreen adds or edits a supplier and
// finishes with true; an edit writes only the form's fields, so a bill or
// payment saved meanwhile keeps its balance. SupplierFormScreen only
// creates, asks for contact person and phone too, and finishes with the
// new SupplierModel (the purchase entry's "Add Supplier" selects it).
// Both keep one id per open form, so a retry after a failed save cannot
// make a second supplier.

#include <optional>
#include <string>

#include "components/app_bar.h"
#include "models/supplier_model.h"
#include "utils/supplier_rules.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallyvo {

class Spinner;

// The seven fields both forms show.
struct SupplierFields {
    QLineEdit* name = nullptr;
    QLineEdit* contactPerson = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* email = nullptr;
    QPlainTextEdit* address = nullptr;
    QLineEdit* gstNumber = nullptr;
    QLineEdit* openingBalance = nullptr;
    supplier_rules::FormInput input() const;
};

class AddSupplierScreen : public PageScaffold {
    Q_OBJECT
public:
    AddSupplierScreen(AppContext& ctx, std::optional<SupplierModel> supplier = std::nullopt, QWidget* parent = nullptr);

    bool isEditMode() const { return supplier_.has_value(); }
    bool isSaving() const { return saving_; }
    void saveSupplier();

private:
    void setSaving(bool saving);

    std::optional<SupplierModel> supplier_;
    std::string newId_;
    bool saving_ = false;
    SupplierFields fields_;
    QLabel* nameError_;
    QPushButton* saveButton_;
    Spinner* saveSpinner_;
};

class SupplierFormScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SupplierFormScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isSaving() const { return saving_; }
    void saveSupplier();

private:
    void setSaving(bool saving);

    std::string newId_;
    bool saving_ = false;
    SupplierFields fields_;
    QStackedWidget* stack_;
    QLabel* nameError_;
    QLabel* contactError_;
    QLabel* phoneError_;
    QPushButton* saveButton_;
    QToolButton* saveAction_;
};

}  // namespace tallyvo

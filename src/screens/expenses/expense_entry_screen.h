#pragma once
// "Add Expense": one business expense with its category, what it relates
// to, an optional supplier (pickable or added on the spot), cash or credit,
// its date and notes. The save finishes through finishForm with true.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/date_time.h"
#include "models/supplier_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tallyvo {

class ExpenseEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ExpenseEntryScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadSuppliers();
    void showSupplierSearchDialog();
    void showAddSupplierDialog();
    void saveExpense();
    void setDate(const DateTime& date);

    const std::vector<SupplierModel>& suppliers() const { return suppliers_; }
    const std::optional<SupplierModel>& selectedSupplier() const { return selected_; }

signals:
    void suppliersLoaded();
    // A save attempt has ended (true: stored).
    void saveEnded(bool stored);

private:
    void render();
    void pickDate();
    void chooseSupplier(const std::optional<SupplierModel>& supplier);

    QLineEdit* title_;
    QLabel* titleError_;
    QLineEdit* amount_;
    QLabel* amountError_;
    QComboBox* category_;
    QComboBox* relatedTo_;
    QPushButton* supplierField_;
    QToolButton* clearSupplier_;
    QPushButton* cash_;
    QPushButton* credit_;
    QPushButton* dateField_;
    QPlainTextEdit* notes_;
    QPushButton* save_;

    std::string paymentMode_ = "cash";
    DateTime date_;
    bool saving_ = false;
    bool loadingSuppliers_ = true;
    std::vector<SupplierModel> suppliers_;
    std::optional<SupplierModel> selected_;
    // One id from the first save until the screen closes, so a retry after
    // a lost answer finds its stored expense.
    std::string pendingId_;
};

}  // namespace tallyvo

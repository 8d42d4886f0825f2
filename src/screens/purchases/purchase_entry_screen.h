#pragma once
// A supplier bill, new or corrected: supplier, date, lines in base units,
// bill discount, paid amount and method, the direct costs of bringing the
// goods in (optionally on one of the firm's trucks), with live totals down
// to the landed cost. Saving hands the bill to the data service, which
// moves stock, batches and the supplier's balance, and finishes with true.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/supplier_model.h"
#include "models/truck_model.h"
#include "utils/purchase_rules.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class Spinner;

class PurchaseEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    // With a bill the screen edits it; without one it takes a new bill.
    PurchaseEntryScreen(AppContext& ctx, std::optional<PurchaseModel> purchase = std::nullopt,
                        QWidget* parent = nullptr);

    bool isEditing() const { return editing_.has_value(); }
    bool isLoading() const { return loading_; }
    const std::vector<PurchaseItemModel>& items() const { return items_; }
    const std::optional<SupplierModel>& selectedSupplier() const { return supplier_; }
    const std::vector<SupplierModel>& suppliers() const { return suppliers_; }
    purchase_entry::Totals totals() const;

    void loadData();
    void showSupplierSearchDialog();
    // Opens the supplier form; hidden while no supplier form is registered.
    void showAddSupplierDialog();
    void selectDate();
    void showAddItemDialog();
    void addItem(const PurchaseItemModel& line);
    void removeItem(int index);
    void selectSupplier(const SupplierModel& supplier);
    void savePurchase();

signals:
    // A load of suppliers, products and trucks has ended (well or not).
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildForm();
    void populateFromExisting();
    void setLoading(bool on);
    void refresh();
    void rebuildLines();
    void fillTrucks();
    void onTruckTicked(bool ticked);
    void fillTransport();
    purchase_entry::Fields fields() const;

    std::optional<PurchaseModel> editing_;
    std::vector<SupplierModel> suppliers_;
    // Shared with the add-item dialog, which may add a new product to it.
    std::vector<ProductModel> products_;
    std::vector<TruckModel> trucks_;
    bool loading_ = false;
    bool populated_ = false;
    std::optional<SupplierModel> supplier_;
    DateTime purchaseDate_;
    std::vector<PurchaseItemModel> items_;
    std::string paymentMethod_ = "Cash";
    std::optional<TruckModel> truck_;
    // A new bill's id, creation time and trip id, made at the first save
    // and kept for retries.
    std::string newId_;
    DateTime newCreatedAt_;
    std::string newTripId_;

    QStackedWidget* stack_;
    QPushButton* dateField_;
    QPushButton* supplierField_;
    QToolButton* addSupplier_;
    QVBoxLayout* lineList_;
    QLabel* noItems_;
    QLabel* gross_;
    QWidget* productDiscountRow_;
    QLabel* productDiscount_;
    QLineEdit* billDiscountField_;
    QToolButton* clearDiscount_;
    QWidget* billDiscountRow_;
    QLabel* billDiscount_;
    QLabel* net_;
    QLineEdit* paidField_;
    QComboBox* method_;
    QLabel* balance_;
    QLineEdit* kgField_;
    QLineEdit* rateField_;
    QLineEdit* transportField_;
    QLineEdit* laborField_;
    QLineEdit* otherField_;
    QCheckBox* ownTruck_;
    QWidget* truckRow_;
    QComboBox* truckChoice_;
    QLabel* landedNet_;
    QWidget* directRow_;
    QLabel* direct_;
    QLabel* landed_;
    QLineEdit* reference_;
    QPlainTextEdit* notes_;
    QPushButton* save_;
    Spinner* saveSpinner_;
    std::vector<QBoxLayout*> rows_;  // side by side when wide, stacked when narrow
};

}  // namespace tallyvo

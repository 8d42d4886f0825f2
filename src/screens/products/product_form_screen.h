#pragma once
// The one screen on which a product is created or changed: names, category,
// base unit, prices, the chain of larger selling units, stock typed in any
// of the product's units, and the active flag. Beside it (or in a sheet on
// narrow windows) the products that already exist, filtered by the name
// being typed, so duplicates are seen before they are made.

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "utils/formats.h"
#include "utils/product_rules.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QVBoxLayout;

namespace tallyvo {

class NepaliTextField;

class ProductFormScreen : public PageScaffold {
    Q_OBJECT
public:
    // Without a product the screen adds one; with one it edits it.
    ProductFormScreen(AppContext& ctx, std::optional<ProductModel> product, QWidget* parent = nullptr);

    bool isSaving() const { return saving_; }
    bool isEditMode() const { return original_.has_value(); }
    const std::vector<product_rules::UnitEntry>& unitEntries() const { return entries_; }
    product_rules::StockChoices stockChoices() const { return choices_; }

    void addSellingUnit();
    void removeSellingUnit(int index);
    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct UnitCard {
        QFrame* frame = nullptr;
        QLabel* title = nullptr;
        QLabel* badge = nullptr;
        QLineEdit* name = nullptr;
        QLabel* chainLabel = nullptr;
        QLineEdit* quantity = nullptr;
        QComboBox* parent = nullptr;
        QLabel* cost = nullptr;
        QLineEdit* price = nullptr;
        QLabel* margin = nullptr;
    };
    struct StockRow {
        QLineEdit* field = nullptr;
        QComboBox* unit = nullptr;
        QLabel* hint = nullptr;
        std::string label;  // the name its refusals give it
    };

    QWidget* buildForm();
    QWidget* buildExistingPanel();
    StockRow buildStockRow(QVBoxLayout* layout, const QString& label, const QString& name, int* choice);
    void fillFromProduct(const ProductModel& product);
    void loadExistingProducts();
    void rebuildCards();
    void refreshDerived();
    void refreshStockRow(const StockRow& row, int choice);
    void fillUnitCombo(QComboBox* combo, int current, int self);
    void filterExisting(const QString& query);
    void openExistingSheet();
    void placeFloatingButton();
    QString effectiveUnit() const;
    QString baseLabelText() const;
    bool validate();
    // What the row's text stores, or its refusal: a part of a piece is
    // refused, never rounded into stock the office did not count.
    fmt::FieldValue stockValue(const StockRow& row, int choice) const;
    QString priceError(const QLineEdit* field, const char* label) const;
    void setSaving(bool saving);

    std::optional<ProductModel> original_;
    std::vector<product_rules::UnitEntry> entries_;
    product_rules::StockChoices choices_;
    std::vector<ProductModel> allProducts_;
    std::vector<UnitCard> cards_;
    bool saving_ = false;
    bool refreshing_ = false;
    bool storeAsked_ = false;  // the store was empty: it was asked to load once

    QStackedWidget* stack_ = nullptr;
    QWidget* formPanel_ = nullptr;
    QWidget* existingPanel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* nameError_ = nullptr;
    NepaliTextField* nameNepali_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* unit_ = nullptr;
    QLineEdit* customUnit_ = nullptr;
    QLabel* customUnitError_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* purchasePrice_ = nullptr;
    QLineEdit* salesPrice_ = nullptr;
    QLabel* purchasePriceError_ = nullptr;
    QLabel* salesPriceError_ = nullptr;
    QFrame* marginBanner_ = nullptr;
    QLabel* marginPercent_ = nullptr;
    QLabel* marginAmount_ = nullptr;
    QLabel* unitsHint_ = nullptr;
    QLabel* baseBox_ = nullptr;
    QLabel* noUnitsNote_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    StockRow godown_;
    StockRow van_;
    QCheckBox* active_ = nullptr;
    QLabel* existingHeader_ = nullptr;
    QLineEdit* existingSearch_ = nullptr;
    QListView* existingList_ = nullptr;
    QLabel* existingEmpty_ = nullptr;
    QStandardItemModel* existingModel_ = nullptr;
    QPushButton* sheetButton_ = nullptr;
    QString filterQuery_;
};

}  // namespace tallyvo

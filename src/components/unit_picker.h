#pragma once
// The "Selling Unit" drop-down of a product: the base unit first, then the
// product's packs. Shared by the sale and the order product dialogs, which
// label the units each their own way.

#include <QComboBox>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/product_model.h"

namespace tallyvo {

class UnitPicker : public QComboBox {
    Q_OBJECT
public:
    using Label = std::function<std::string(const SellingUnit& unit, const std::string& baseUnit)>;

    explicit UnitPicker(Label label, QWidget* parent = nullptr);

    // Lists the product's selling units and selects the first (the base unit).
    void setProduct(const ProductModel& product);
    void clearProduct();
    std::optional<SellingUnit> currentUnit() const;
    const std::vector<SellingUnit>& units() const { return units_; }

signals:
    // The user (or setProduct) chose a unit.
    void unitChosen(const tallyvo::SellingUnit& unit);

private:
    Label label_;
    std::vector<SellingUnit> units_;
};

}  // namespace tallyvo

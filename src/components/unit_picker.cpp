/*
 * Fills a combo box with a product's selling units and keeps units_ in step with the rows, so that
 * a row index is also the index of its unit.
 */
#include "components/unit_picker.h"

namespace tallyvo {

UnitPicker::UnitPicker(Label label, QWidget* parent) : QComboBox(parent), label_(std::move(label)) {
    setObjectName(QStringLiteral("unitPicker"));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(units_.size())) emit unitChosen(units_[static_cast<std::size_t>(index)]);
    });
}

void UnitPicker::setProduct(const ProductModel& product) {
    // Holds back currentIndexChanged while the rows and units_ are out of step. unitChosen is
    // therefore not emitted here; the preselected unit is read through currentUnit().
    const QSignalBlocker block(this);
    clear();
    units_ = product.allSellingUnits();
    for (const auto& u : units_) addItem(QString::fromStdString(label_(u, product.unit)));
    setCurrentIndex(units_.empty() ? -1 : 0);
}

void UnitPicker::clearProduct() {
    const QSignalBlocker block(this);
    clear();
    units_.clear();
}

std::optional<SellingUnit> UnitPicker::currentUnit() const {
    const int i = currentIndex();
    if (i < 0 || i >= static_cast<int>(units_.size())) return std::nullopt;
    return units_[static_cast<std::size_t>(i)];
}

}  // namespace tallyvo

#include "moc_unit_picker.cpp"

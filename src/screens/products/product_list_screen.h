#pragma once
// The catalogue as every office role sees it: the product store's list with
// a search, each product's price, stock and godown stock in its larger
// units. The owner also adds and imports products here.

#include <QAbstractListModel>

#include "components/app_bar.h"
#include "services/product_service.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

// One row per product of a snapshot of the store's list.
class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NepaliRole = Qt::UserRole + 1,
        PriceRole,     // "Rs.120.00"
        CategoryRole,  // "General" when empty
        GodownRole,    // "Godown: 250 pcs"
        VanRole,       // "Van: 30 pcs"
        GodownOutRole, // true below 1
        UnitPartsRole, // QStringList of the godown stock in larger units
        UnitColorsRole // QVariantList of QColor, one per part
    };
    using QAbstractListModel::QAbstractListModel;

    void setProducts(ProductList products);
    const ProductModel& productAt(int row) const { return (*products_)[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ProductList products_ = std::make_shared<const std::vector<ProductModel>>();
};

class ProductListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ProductListScreen(AppContext& ctx, QWidget* parent = nullptr);

    ProductListModel* model() const { return model_; }
    // Runs the store's load off the UI thread.
    void reload();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshBody();
    void openProfile(int row);
    void openForm();
    void openImport();
    bool isOwner() const;

    QLineEdit* search_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addButton_ = nullptr;
    ProductListModel* model_ = nullptr;
};

}  // namespace tallyvo

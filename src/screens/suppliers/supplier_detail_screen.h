#pragma once
// One supplier: what is owed to him, phone and address, and his bills,
// newest first. Edits through the add/edit form and deletes after a
// confirmation (finishing with true).

#include <vector>

#include "components/app_bar.h"
#include "models/purchase_model.h"
#include "models/supplier_model.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class SupplierDetailScreen : public PageScaffold {
    Q_OBJECT
public:
    SupplierDetailScreen(AppContext& ctx, SupplierModel supplier, QWidget* parent = nullptr);

    const SupplierModel& supplier() const { return supplier_; }
    bool isLoading() const { return loading_; }
    void loadData();
    void editSupplier();
    void deleteSupplier();

signals:
    void loaded();

private:
    void render();

    SupplierModel supplier_;
    std::vector<PurchaseModel> purchases_;
    bool loading_ = false;
    QStackedWidget* stack_;
    QLabel* balance_;
    QLabel* phone_;
    QLabel* address_;
    QWidget* history_;
    QVBoxLayout* historyLayout_;
};

}  // namespace tallyvo

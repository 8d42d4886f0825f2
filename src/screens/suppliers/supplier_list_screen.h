#pragma once
// The suppliers of the business with what is owed to each, a name search,
// the add button and each supplier's detail page. Reloads after an add and
// whenever the detail page closes.

#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/supplier_model.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;

class SupplierListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SupplierListScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::vector<SupplierModel>& shownSuppliers() const { return shown_; }
    void loadSuppliers();

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void filterSuppliers(const QString& text);
    void render();
    void openDetail(const SupplierModel& supplier);
    void openAddForm();

    bool loading_ = false;
    std::vector<SupplierModel> all_;
    std::vector<SupplierModel> shown_;
    QStackedWidget* stack_;
    QLineEdit* search_;
    CardList* list_;
    QPushButton* fab_;
};

}  // namespace tallyvo

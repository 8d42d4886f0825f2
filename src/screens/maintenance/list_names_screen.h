#pragma once
// A maintenance page listing every product and active customer with its
// English and Nepali name, so that missing Nepali names stand out. Loaded
// once when it opens; nothing is edited here.

#include <QWidget>

#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/product_model.h"

class QVBoxLayout;

namespace tallyvo {

class Spinner;

class ListNamesScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit ListNamesScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }

private:
    void load();
    void finishOne();
    void render();

    bool loading_ = true;
    int waiting_ = 0;
    QString error_;
    std::vector<ProductModel> products_;
    std::vector<CustomerModel> customers_;
    std::vector<ProductModel> loadedProducts_;
    std::vector<CustomerModel> loadedCustomers_;
    Spinner* spinner_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
};

}  // namespace tallyvo

#pragma once
// The application-wide store of products: filled from the device's copy
// first and then from the cloud, kept in step with both when a product is
// added or changed or its stock moves. Observable: changed() fires exactly
// when the store's documentation says.

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "models/product_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

class LocalStorageService;

// An immutable snapshot of the list; the store swaps in a new one on change.
using ProductList = std::shared_ptr<const std::vector<ProductModel>>;

class ProductService : public QObject {
    Q_OBJECT
public:
    ProductService(FirestoreService& firestore, LocalStorageService& localStorage,
                   QObject* parent = nullptr);

    ProductList products() const;
    bool isLoading() const;
    std::optional<std::string> error() const;

    // Never raises. Notifies at the start, when the device's list is in
    // place, when a non-empty cloud list replaced it, and at the end.
    void loadProducts();
    // Cloud, then device copy, then the list; notifies at start and end.
    // Failures reach the caller after the error text is set.
    void addProduct(const ProductModel& product);
    void updateProduct(const ProductModel& product);
    // The product form's edit (FirestoreService::updateProductChanges).
    // Returns the product as now stored: the list's copy with the changed
    // keys and the stock moved by the same increments.
    ProductModel updateProductChanges(const ProductModel& loaded, const ProductModel& edited);
    // Sets both figures; notifies once when the product is in the list.
    void updateStock(const std::string& productId, std::int64_t godownStock, std::int64_t vanStock);

    // Takes figures another write already stored (a van loading or return)
    // into the device copy and the list; notifies once. Never raises.
    void applyStoredStock(const std::vector<StockFigure>& figures);

    std::optional<ProductModel> getProductById(const std::string& productId) const;
    // An empty query gives the list itself; otherwise the products whose
    // name or category contains the query (any case), sorted by name.
    ProductList searchProducts(const std::string& query) const;

signals:
    void changed();

private:
    void setLoading(bool loading, bool clearError = false);
    // Keeps the failure text and ends the loading state of a failed write.
    void writeFailed(const char* prefix, const std::exception& e);
    void replaceInList(const ProductModel& product);

    FirestoreService& firestore_;
    LocalStorageService& localStorage_;
    mutable std::mutex mutex_;
    ProductList products_;
    bool loading_ = false;
    std::optional<std::string> error_;
};

// Text as compared by the stores' searches and sorts.
std::string lowerText(const std::string& text);

}  // namespace tallyvo

/*
 * Holds the product list as a shared, read-only snapshot: readers take the pointer under the mutex
 * and then walk it unlocked, while a change copies the vector, edits the copy and swaps it in.
 * Product writes go to Firestore first, then local storage, then the list, so a refused cloud
 * write leaves the other two untouched. The mutex guards the list, loading flag and error text for
 * short moments, and is not held during cloud or storage calls or while changed() is emitted.
 */
#include "services/product_service.h"

#include <algorithm>
#include <exception>

#include <QString>

#include "services/local_storage_service.h"
#include "services/service_log.h"
#include "utils/product_rules.h"

namespace tallyvo {

// Goes through QString so that letters outside ASCII are lowered too; lowering the UTF-8 bytes one
// at a time would miss them.
std::string lowerText(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

namespace {

// By lower-case name, plain text order (UTF-16 code units), stable.
void sortByName(std::vector<ProductModel>& list) {
    // Lower-case keys are built once per product instead of at each comparison, and only these
    // light pairs are sorted. "banana", "Apple" gives (banana,0), (apple,1), which sorts to the
    // indexes 1, 0.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(QString::fromStdString(list[i].name).toLower(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ProductModel> sorted;
    sorted.reserve(list.size());
    // Each index occurs once in the keys, so no product is moved from twice.
    for (const auto& [key, i] : keys) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

void logList(const std::vector<ProductModel>& list) {
    for (const auto& p : list)
        logLine("[PRODUCT-LOAD]   " + p.name + ": godown=" + std::to_string(p.godownStock) +
                ", van=" + std::to_string(p.vanStock));
}

}  // namespace

// The list starts as an empty vector, not a null pointer, so products() can be dereferenced before
// the first load.
ProductService::ProductService(FirestoreService& firestore, LocalStorageService& localStorage, QObject* parent)
    : QObject(parent),
      firestore_(firestore),
      localStorage_(localStorage),
      products_(std::make_shared<const std::vector<ProductModel>>()) {}

ProductList ProductService::products() const {
    std::lock_guard lock(mutex_);
    return products_;
}

bool ProductService::isLoading() const {
    std::lock_guard lock(mutex_);
    return loading_;
}

std::optional<std::string> ProductService::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// The inner block releases the mutex before changed() is emitted. A directly connected slot runs
// inside the emit and may call products() or isLoading(); with this non-recursive mutex still
// held, that would deadlock.
void ProductService::setLoading(bool loading, bool clearError) {
    {
        std::lock_guard lock(mutex_);
        loading_ = loading;
        if (clearError) error_.reset();
    }
    emit changed();
}

void ProductService::loadProducts() {
    setLoading(true, true);
    try {
        std::vector<ProductModel> cached = localStorage_.getAllProducts();
        // The device's copy may still hold another business's products;
        // without a business it shows none of any business's.
        const std::string businessId = firestore_._currentBusinessId();
        std::erase_if(cached, [&](const ProductModel& p) { return p.businessId != businessId; });
        sortByName(cached);
        logLine("[PRODUCT-LOAD] Loaded " + std::to_string(cached.size()) + " products from local storage");
        logList(cached);
        {
            std::lock_guard lock(mutex_);
            products_ = std::make_shared<const std::vector<ProductModel>>(std::move(cached));
        }
        emit changed();

        // The cloud fetch has its own try, so when it fails the device's list stays in place and
        // error() stays empty; the failure is only logged. A failed read of local storage goes to
        // the outer catch instead, and the cloud is then not asked.
        try {
            std::vector<ProductModel> remote = firestore_.getProducts();
            // An empty cloud answer changes neither the list nor the device's copy.
            if (!remote.empty()) {
                logLine("[PRODUCT-LOAD] Fetched " + std::to_string(remote.size()) + " products from Firestore");
                logList(remote);
                sortByName(remote);
                {
                    std::lock_guard lock(mutex_);
                    // Copied, not moved as the cached list was, because saveProducts still needs
                    // the vector.
                    products_ = std::make_shared<const std::vector<ProductModel>>(remote);
                }
                localStorage_.saveProducts(remote);
                emit changed();
            }
        } catch (const std::exception& e) {
            logLine(std::string("Error fetching remote products: ") + e.what());
        }
    } catch (const std::exception& e) {
        const std::string text = std::string("Failed to load products: ") + e.what();
        logLine(text);
        // This lock ends with the catch block, before setLoading takes the same mutex.
        std::lock_guard lock(mutex_);
        error_ = text;
    }
    setLoading(false);
}

// Swaps in a new vector with one element replaced; snapshots already handed out keep the old
// product. An unknown id changes nothing. The product keeps its position even if its name changed,
// and no signal is sent, so callers notify afterwards.
void ProductService::replaceInList(const ProductModel& product) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(products_->begin(), products_->end(),
                                 [&](const ProductModel& p) { return p.id == product.id; });
    if (it == products_->end()) return;
    auto next = std::make_shared<std::vector<ProductModel>>(*products_);
    (*next)[static_cast<std::size_t>(it - products_->begin())] = product;
    products_ = std::move(next);
}

// Called from a catch block that then rethrows. The error text is set before setLoading notifies,
// so a listener reacting to the signal already finds it.
void ProductService::writeFailed(const char* prefix, const std::exception& e) {
    {
        std::lock_guard lock(mutex_);
        error_ = prefix + std::string(e.what());
    }
    setLoading(false);
}

void ProductService::addProduct(const ProductModel& product) {
    setLoading(true);
    try {
        firestore_.createProduct(product);
        localStorage_.saveProduct(product);
        // Locked only after both stores have taken the product. The lock ends with the try block,
        // which setLoading below relies on. The new product goes to the end; the next load sorts
        // it in.
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<std::vector<ProductModel>>(*products_);
        next->push_back(product);
        products_ = std::move(next);
    } catch (const std::exception& e) {
        writeFailed("Failed to add product: ", e);
        throw;
    }
    setLoading(false);
}

void ProductService::updateProduct(const ProductModel& product) {
    setLoading(true);
    try {
        firestore_.updateProduct(product);
        localStorage_.saveProduct(product);
        replaceInList(product);
    } catch (const std::exception& e) {
        writeFailed("Failed to update product: ", e);
        throw;
    }
    setLoading(false);
}

ProductModel ProductService::updateProductChanges(const ProductModel& loaded, const ProductModel& edited) {
    setLoading(true);
    ProductModel stored;
    try {
        firestore_.updateProductChanges(loaded, edited);
        // The list may have moved on since the form was opened, so the edit is laid over the
        // current copy; the form's loaded version serves only when the product is not in the list.
        const ProductModel base = getProductById(edited.id).value_or(loaded);
        Json map = base.toJson();
        const Json after = edited.toJson();
        for (const auto& key : product_rules::changedKeys(loaded, edited)) map[key] = after[key];
        stored = ProductModel::fromJson(map);
        // Stock moves by the difference made in the form, not to the form's figure. Loaded 10,
        // edited to 12, now 7 in the list: 7 + (12 - 10) = 9. Set after the key merge, so it
        // overrides any stock figure the merge brought in.
        stored.godownStock = base.godownStock + (edited.godownStock - loaded.godownStock);
        stored.vanStock = base.vanStock + (edited.vanStock - loaded.vanStock);
        stored.updatedAt = clock::now();
        localStorage_.saveProduct(stored);
        replaceInList(stored);
    } catch (const std::exception& e) {
        writeFailed("Failed to update product: ", e);
        throw;
    }
    setLoading(false);
    return stored;
}

void ProductService::updateStock(const std::string& productId, std::int64_t godownStock,
                                 std::int64_t vanStock) {
    try {
        firestore_.updateProductStock(productId, godownStock, vanStock);
        const auto current = getProductById(productId);
        // The cloud already has the new figures here; a product not in the list is neither saved
        // on the device nor announced.
        if (!current) return;
        ProductModel::Changes c;
        c.godownStock = godownStock;
        c.vanStock = vanStock;
        c.updatedAt = clock::now();
        const ProductModel copy = current->copyWith(c);
        localStorage_.saveProduct(copy);
        replaceInList(copy);
    } catch (const std::exception& e) {
        // Unlike the other writes, a failure here leaves error() and the loading flag alone; the
        // caller learns of it from the rethrow.
        logLine(std::string("Error updating stock: ") + e.what());
        throw;
    }
    emit changed();
}

void ProductService::applyStoredStock(const std::vector<StockFigure>& figures) {
    const DateTime now = clock::now();
    for (const auto& f : figures) {
        // Looked up afresh for each figure, so if a product comes twice the later figure builds on
        // the earlier one and wins.
        const auto current = getProductById(f.productId);
        if (!current) continue;
        ProductModel::Changes c;
        c.godownStock = f.godownStock;
        c.vanStock = f.vanStock;
        c.updatedAt = now;
        const ProductModel copy = current->copyWith(c);
        // The list is updated before the device's copy, so a failed save still leaves the right
        // stock on screen.
        replaceInList(copy);
        try {
            localStorage_.saveProduct(copy);
        } catch (const std::exception& e) {
            // The cloud holds the move; the next load brings the copy back in step.
            logLine(std::string("Error updating stock: ") + e.what());
        }
    }
    emit changed();
}

// Scans a snapshot and returns a copy, so the caller can go on to save or replace the product
// without holding the mutex.
std::optional<ProductModel> ProductService::getProductById(const std::string& productId) const {
    const ProductList list = products();
    for (const auto& p : *list)
        if (p.id == productId) return p;
    return std::nullopt;
}

ProductList ProductService::searchProducts(const std::string& query) const {
    const ProductList list = products();
    // Returns the shared snapshot without copying or sorting, so products added since the last
    // load still stand at its end.
    if (query.empty()) return list;
    const QString q = QString::fromStdString(query).toLower();
    std::vector<ProductModel> found;
    for (const auto& p : *list)
        if (QString::fromStdString(p.name).toLower().contains(q) ||
            QString::fromStdString(p.category).toLower().contains(q))
            found.push_back(p);
    sortByName(found);
    return std::make_shared<const std::vector<ProductModel>>(std::move(found));
}

}  // namespace tallyvo

#include "moc_product_service.cpp"

// The product store: what each operation leaves in the list, the device copy
// and the cloud, and how often it notifies.

#include <gtest/gtest.h>

#include "services/product_service.h"
#include "store_test_support.h"

namespace tallyvo::testing {
namespace {

// Keeps the order of the list, so tests that compare names check the sorting as well.
std::vector<std::string> namesOf(const ProductList& list) {
    std::vector<std::string> names;
    for (const auto& p : *list) names.push_back(p.name);
    return names;
}

// Products live in three places here: the store's list, the device copy in cache_ and the cloud
// documents behind fs_. A test seeds some of them, calls the store and looks at what should have
// changed, with count_ telling how often it notified.
class ProductServiceTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        setBusiness("B1");
        store_ = std::make_unique<ProductService>(*fs_, *cache_);
        // The counter attaches to the store, so the store is built first; being declared after it,
        // the counter is also destroyed first.
        count_ = std::make_unique<NotifyCount<ProductService>>(*store_);
    }
    // Seeds the cloud alone; the device copy is filled with cache_->saveProducts.
    void putProduct(const ProductModel& p) { put("products", p.id, p.toJson()); }

    std::unique_ptr<ProductService> store_;
    std::unique_ptr<NotifyCount<ProductService>> count_;
};

TEST_F(ProductServiceTest, LoadWithEmptyCacheAndFailingCloudEndsEmptyWithoutError) {
    // A cloud that cannot be reached is no error for a load: the list from the device stands, here
    // an empty one.
    db_->setUnavailable(true);
    store_->loadProducts();
    EXPECT_TRUE(store_->products()->empty());
    EXPECT_FALSE(store_->error());
    EXPECT_FALSE(store_->isLoading());
    EXPECT_EQ((*count_)(), 3);
}

TEST_F(ProductServiceTest, EmptyCloudListKeepsTheCachedOneAndNotifiesThreeTimes) {
    // Saved out of order, so the names below also show that the list gets sorted. The empty answer
    // from the cloud does not wipe it.
    cache_->saveProducts({makeProduct("p2", "sugar"), makeProduct("p1", "Basmati Rice"),
                          makeProduct("p3", "Atta")});
    store_->loadProducts();
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Atta", "Basmati Rice", "sugar"}));
    EXPECT_EQ((*count_)(), 3);
}

TEST_F(ProductServiceTest, CloudListReplacesTheCachedOneAndIsCached) {
    cache_->saveProducts({makeProduct("old", "Only Cached")});
    putProduct(makeProduct("p1", "zinc", 5));
    putProduct(makeProduct("p2", "Apple", 7));
    // A product of another business is neither shown nor copied to the device.
    putProduct(makeProduct("x", "Other Shop", 1, 0, "B2"));
    store_->loadProducts();
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Apple", "zinc"}));
    // One more than a load that gets nothing from the cloud, which notifies three times.
    EXPECT_EQ((*count_)(), 4);
    EXPECT_FALSE(store_->isLoading());
    // Cloud products are written to the device; products only there stay.
    EXPECT_EQ(sortedIdsOf(cache_->getAllProducts()), (std::vector<std::string>{"old", "p1", "p2"}));
}

TEST_F(ProductServiceTest, CacheOfAnotherBusinessIsNotShown) {
    // The device copy can hold products of several businesses; the store shows those of the
    // current one.
    cache_->saveProducts({makeProduct("a", "Ours"), makeProduct("b", "Theirs", 9, 0, "B2")});
    store_->loadProducts();  // the cloud has nothing for B1
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Ours"}));
}

TEST_F(ProductServiceTest, UnreadableCacheSetsTheErrorAndKeepsTheList) {
    putProduct(makeProduct("p1", "Rice"));
    store_->loadProducts();
    const ProductList before = store_->products();
    LocalStorageService closed(cacheDir_.path().toStdString() + "/none");  // no box open
    // A second store on the same cloud, but with storage it cannot read. The cloud has p1, yet
    // this list stays empty: the failed read of the device ends the load.
    ProductService broken(*fs_, closed);
    NotifyCount<ProductService> n(broken);
    broken.loadProducts();
    ASSERT_TRUE(broken.error());
    // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
    // cause after it open.
    EXPECT_EQ(broken.error()->rfind("Failed to load products: ", 0), 0u);
    EXPECT_TRUE(broken.products()->empty());
    EXPECT_FALSE(broken.isLoading());
    EXPECT_EQ(n(), 2);
    EXPECT_EQ(store_->products(), before);
}

TEST_F(ProductServiceTest, SearchAndLookUp) {
    ProductModel bags = makeProduct("p3", "Jute Sack");
    // The name Jute Sack has no "ri" in it, so the search below finds this product through its
    // category, whatever the case of the letters.
    bags.category = "Rice Bags";
    cache_->saveProducts({makeProduct("p1", "Basmati Rice"), makeProduct("p2", "Sugar"), bags});
    store_->loadProducts();
    EXPECT_EQ(store_->searchProducts(""), store_->products());  // the very list
    EXPECT_EQ(namesOf(store_->searchProducts("RI")), (std::vector<std::string>{"Basmati Rice", "Jute Sack"}));
    EXPECT_FALSE(store_->getProductById("nope"));
    ASSERT_TRUE(store_->getProductById("p2"));
    EXPECT_EQ(store_->getProductById("p2")->name, "Sugar");
}

TEST_F(ProductServiceTest, AddAppendsOutOfOrderUntilTheNextLoad) {
    putProduct(makeProduct("p1", "Basmati Rice"));
    store_->loadProducts();
    // take() gives the count so far and starts again from zero, which keeps the load's
    // notifications out of what follows.
    count_->take();
    // Given without a business; the cloud document gets the current one, B1.
    store_->addProduct(makeProduct("p0", "Atta", 3, 0, ""));
    EXPECT_EQ(count_->take(), 2);
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Basmati Rice", "Atta"}));
    EXPECT_EQ(stored("products", "p0")["businessId"], "B1");
    // The device keeps the product as the caller gave it.
    EXPECT_EQ(sortedIdsOf(cache_->getAllProducts()), (std::vector<std::string>{"p0", "p1"}));
    // A load brings the sorted list, so Atta moves from the end to the front.
    store_->loadProducts();
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Atta", "Basmati Rice"}));
}

TEST_F(ProductServiceTest, FailedWritesSetTheErrorAndChangeNothingLocally) {
    putProduct(makeProduct("p1", "Rice"));
    store_->loadProducts();
    const ProductList before = store_->products();
    count_->take();
    // The list is loaded before the cloud goes away, so there is something a failed write could
    // change.
    db_->setUnavailable(true);
    // The failure reaches the caller twice, as the exception and as error(), whose text the failed
    // update below then replaces.
    EXPECT_THROW(store_->addProduct(makeProduct("p2", "Salt")), DatabaseError);
    ASSERT_TRUE(store_->error());
    EXPECT_EQ(store_->error()->rfind("Failed to add product: ", 0), 0u);
    EXPECT_THROW(store_->updateProduct(makeProduct("p1", "Brown Rice")), DatabaseError);
    EXPECT_EQ(store_->error()->rfind("Failed to update product: ", 0), 0u);
    // Two for each failed call, as many as a successful add gives.
    EXPECT_EQ(count_->take(), 4);
    EXPECT_FALSE(store_->isLoading());
    EXPECT_EQ(store_->products(), before);
    EXPECT_EQ(cache_->getAllProducts().size(), 1u);
    // A load clears the error.
    db_->setUnavailable(false);
    store_->loadProducts();
    EXPECT_FALSE(store_->error());
}

TEST_F(ProductServiceTest, UpdateReplacesTheEntryWithTheSameId) {
    putProduct(makeProduct("p1", "Rice"));
    store_->loadProducts();
    // The entry is replaced, not appended; otherwise two names would show.
    store_->updateProduct(makeProduct("p1", "Brown Rice"));
    EXPECT_EQ(namesOf(store_->products()), (std::vector<std::string>{"Brown Rice"}));
    EXPECT_EQ(stored("products", "p1")["name"], "Brown Rice");
}

TEST_F(ProductServiceTest, UpdateStockNotifiesOnlyForAProductInTheList) {
    const DateTime now = DateTime::local(2025, 3, 5, 9, 0);
    // Pins the clock so that updatedAt can be compared exactly.
    clock::ScopedNow pin(now);
    putProduct(makeProduct("p1", "Rice", 10, 0));
    putProduct(makeProduct("p2", "Salt", 10, 0));
    store_->loadProducts();
    put("products", "p3", makeProduct("p3", "Late").toJson());  // not in the list
    count_->take();

    // The cloud gets the new stock, but a product missing from the list is not added to it.
    store_->updateStock("p3", 4, 2);
    EXPECT_EQ(count_->take(), 0);
    EXPECT_EQ(stored("products", "p3")["godownStock"], 4);
    EXPECT_FALSE(store_->getProductById("p3"));

    // The numbers are the new stock, not changes: 10 and 0 become 6 and 4 in the list and the
    // cloud, and the device copy follows.
    store_->updateStock("p1", 6, 4);
    EXPECT_EQ(count_->take(), 1);
    const auto p1 = store_->getProductById("p1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->godownStock, 6);
    EXPECT_EQ(p1->vanStock, 4);
    EXPECT_EQ(p1->updatedAt, now);
    EXPECT_EQ(stored("products", "p1")["vanStock"], 4);
    for (const auto& p : cache_->getAllProducts()) {
        if (p.id == "p1") {
            EXPECT_EQ(p.godownStock, 6);
        }
    }

    db_->setUnavailable(true);
    // A failed write leaves the list at 6 and, unlike a failed add or update, notifies no one.
    EXPECT_THROW(store_->updateStock("p1", 0, 0), DatabaseError);
    EXPECT_EQ(store_->getProductById("p1")->godownStock, 6);
    EXPECT_EQ(count_->take(), 0);
}

TEST_F(ProductServiceTest, FormEditWritesOnlyChangesAndKeepsStockMovedMeanwhile) {
    ProductModel loaded = makeProduct("p1", "Soap", 50, 8);
    loaded.purchasePrice = 80;
    loaded.openingStock = 50;
    putProduct(loaded);
    store_->loadProducts();

    // Meanwhile a sale takes 5 from the godown and a purchase sets a new cost.
    fs_->incrementProductStock("p1", -5, 0);
    // Both changes go past the store, so its list still holds a stock of 50 and a price of 80.
    db_->collection("products").doc("p1").update({{"purchasePrice", 82.5}});

    ProductModel edited = loaded;
    edited.name = "Soap Bar";
    edited.godownStock = 60;  // the user typed 60 over the 50 loaded
    edited.openingStock = 60;
    // The two models are compared field by field in effect. Godown stock is written as a change:
    // 60 typed over 50 is 10 more, so the 45 now stored becomes 55. The opening stock takes the
    // typed value, and the purchase price, equal in both models, is not written, so 82.5 stays.
    const ProductModel saved = store_->updateProductChanges(loaded, edited);

    const Json doc = stored("products", "p1");
    EXPECT_EQ(doc["name"], "Soap Bar");
    EXPECT_EQ(doc["godownStock"], 55);  // the sale's 5 stay sold
    EXPECT_EQ(doc["vanStock"], 8);
    EXPECT_EQ(doc["openingStock"], 60);
    EXPECT_EQ(doc["purchasePrice"], 82.5);  // untouched by the form
    EXPECT_EQ(saved.godownStock, 60);       // the list had not seen the sale
    EXPECT_EQ(store_->getProductById("p1")->name, "Soap Bar");

    // Nothing changed: nothing is written.
    const Json before = stored("products", "p1");
    // The same model as both arguments leaves no difference, so the whole document must stay
    // equal, its updatedAt included.
    store_->updateProductChanges(saved, saved);
    EXPECT_EQ(stored("products", "p1"), before);
}

}  // namespace
}  // namespace tallyvo::testing

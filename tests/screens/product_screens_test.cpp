// The product screens through their widgets: list, form with its unit
// chain, profile with its ledger, price history, and the CSV import.

#include <gtest/gtest.h>

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/products/bulk_product_import_screen.h"
#include "screens/products/product_form_screen.h"
#include "screens/products/product_list_screen.h"
#include "screens/products/product_price_history_screen.h"
#include "screens/products/product_profile_screen.h"
#include "screens/products/product_screen_support.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_price_lines.h"
#include "services/product_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"
#include "utils/product_import.h"

namespace tallyvo {
namespace {

using test::settle;

// The embedded database; a product write named `failName` fails, and
// product writes can be held until released.
class ImportDatabase final : public DocumentDatabase {
public:
    // The wrapped database is not owned and must outlive this one; the fixture declares it first
    // for that reason.
    explicit ImportDatabase(DocumentDatabase& inner) : inner_(inner) {}
    // commit() reads this under the lock but tests set it without one, so set it before the import
    // starts writing. Empty means no write fails.
    std::string failName;
    // Atomic because commits may run on a worker thread while the test thread polls the count.
    std::atomic<int> productWrites{0};

    // From here a commit with a product write blocks its own thread inside commit() until
    // release(). Reads, listeners and writes to other collections go on.
    void hold() {
        std::lock_guard l(m_);
        held_ = true;
    }
    // The flag changes under the lock, so a waiting commit cannot miss it. The inner scope drops
    // the lock before the notify, so that a woken thread does not run straight into a mutex still
    // held.
    void release() {
        {
            std::lock_guard l(m_);
            held_ = false;
        }
        cv_.notify_all();
    }

    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override { return inner_.runQuery(query); }
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override {
        return inner_.runAggregate(query, aggregation);
    }
    // Looks at the whole batch before passing it on, so an injected failure leaves nothing of that
    // batch stored. The count goes up before the inner commit: a test that sees the expected
    // number must still let the commit finish before it reads the records.
    void commit(std::vector<Write> writes) override {
        for (const auto& w : writes) {
            if (w.collectionPath != "products") continue;
            std::unique_lock l(m_);
            // The condition is checked before waiting and after each wake, so an open gate costs
            // nothing and a spurious wake does not let a write through.
            cv_.wait(l, [this] { return !held_; });
            // A write without a name, such as an update of a single field, cannot match and
            // passes. The throw reaches the caller as an Unavailable error, like a real lost
            // write.
            if (!failName.empty() && w.data.contains("name") && w.data["name"].get<std::string>() == failName)
                throw DatabaseError(DatabaseError::Code::Unavailable, "injected write failure");
            ++productWrites;
        }
        inner_.commit(std::move(writes));
    }
    // Passed on as it is: product writes made inside a transaction are not held, failed or counted
    // here.
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
    std::mutex m_;
    std::condition_variable cv_;
    // Read and written under m_ alone.
    bool held_ = false;
};

// The pages run over a real SQLite file through ImportDatabase, FirestoreService and
// ProductService. The helpers that seed and read single records use the inner database directly,
// so they are not held or failed and do not count as product writes.
class ProductScreensTest : public ::testing::Test {
protected:
    ProductScreensTest() : ui(1200, 800) {}

    // Built from the bottom up: database, wrapper, signed-in user, service, opened local store,
    // then the product store that uses both. The context receives plain pointers, so the fixture
    // stays the owner.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        inner = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "products");
        db = std::make_unique<ImportDatabase>(*inner);
        setRole(UserRole::owner);
        fs = std::make_unique<FirestoreService>(*db, ui.session);
        local = std::make_unique<LocalStorageService>((dir.path() + "/boxes").toStdString());
        local->init();
        store = std::make_unique<ProductService>(*fs, *local);
        ui.ctx.firestore = fs.get();
        ui.ctx.products = store.get();
        registerScreenRoutes(ui.routes);
    }
    // Puts an empty page in place of the screens while the services still exist. ui is declared
    // first and so destroyed last, after the objects its pages point to.
    void TearDown() override {
        ui.navigator->clearAndPushPage(new QWidget);
        settle();
    }

    // Signs in a user of business b1 with this role. Tests that change the role open the page
    // again afterwards and check the new one.
    void setRole(UserRole role) {
        UserModel u = test::userWithRole(role);
        u.businessId = "b1";
        // Built in place: the record's copy assignment does not compile.
        ui.session.user.reset();
        ui.session.user.emplace(u);
    }
    // Stores a product bought at 80 and sold at 100, with the opening equal to the godown stock,
    // so a ledger without movements ends at the stock on record. It goes in behind the product
    // store, which does not hold it until it loads.
    void putProduct(const std::string& id, const std::string& name, const std::string& category,
                    std::int64_t godown = 0, const std::string& nepali = "") {
        ProductModel p;
        p.id = id;
        p.businessId = "b1";
        p.name = name;
        p.nameNepali = nepali;
        p.category = category;
        p.godownStock = godown;
        p.openingStock = godown;
        p.purchasePrice = 80;
        p.salesPrice = 100;
        p.createdAt = DateTime::local(2025, 1, 1);
        p.updatedAt = p.createdAt;
        inner->collection("products").doc(id).set(p.toJson());
    }
    // Gives a null Json for a missing record, so the caller's field comparison fails rather than
    // the read.
    Json stored(const std::string& id) {
        auto snap = inner->collection("products").doc(id).get();
        return snap.exists() ? snap.data() : Json();
    }
    std::vector<ProductModel> storedProducts() { return fs->getProducts(); }

    // Null when the top page is of another kind, which tests also use to see that a page has
    // closed.
    template <class W>
    W* top() {
        return qobject_cast<W*>(ui.navigator->topPage());
    }
    // The index picks among fields of the same name, as each selling unit has its own row with the
    // same field names. ASSERT leaves just this helper, so after a missing field the calling test
    // still goes on.
    static void type(QWidget* root, const char* name, const QString& text, int index = 0) {
        auto all = root->findChildren<QLineEdit*>(name);
        ASSERT_GT(all.size(), index) << name;
        all[index]->setText(text);
    }
    // A missing label reads as a marker, so a check fails with a message instead of crashing.
    static QString label(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }

    test::UiFixture ui;
    QTemporaryDir dir;
    std::unique_ptr<SqliteDocumentDatabase> inner;
    std::unique_ptr<ImportDatabase> db;
    std::unique_ptr<FirestoreService> fs;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<ProductService> store;
};

QStringList rowNames(const ProductListModel* model) {
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i).data().toString();
    return out;
}

TEST_F(ProductScreensTest, ListSearchesNameAndCategoryAndShowsOwnerControlsToTheOwnerOnly) {
    putProduct("p1", "Mustard Oil", "Cooking");
    putProduct("p2", "Sunflower", "Oils", 0);
    putProduct("p3", "Sugar", "", 250, "तेल");
    ui.navigator->clearAndPush("/products");
    settle();
    auto* screen = top<ProductListScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->findChild<QToolButton*>("bulkImportButton"), nullptr);
    EXPECT_NE(screen->findChild<QPushButton*>("addProductButton"), nullptr);
    // Sorted by name, not by id: p3 comes before p2.
    EXPECT_EQ(rowNames(screen->model()), (QStringList{"Mustard Oil", "Sugar", "Sunflower"}));

    screen->findChild<QLineEdit*>("productSearch")->setText("OIL");
    // One search finds Mustard Oil by its name and Sunflower by its category Oils, whatever the
    // case.
    EXPECT_EQ(rowNames(screen->model()), (QStringList{"Mustard Oil", "Sunflower"}));
    screen->findChild<QLineEdit*>("productSearch")->setText("तेल");  // the Nepali name is not searched
    EXPECT_TRUE(screen->findChild<QLabel*>("noProducts")->isVisibleTo(screen));
    screen->findChild<QLineEdit*>("productSearch")->clear();
    const QModelIndex sunflower = screen->model()->index(2);
    EXPECT_EQ(sunflower.data(ProductListModel::GodownRole).toString(), "Godown: 0 pcs");
    EXPECT_TRUE(sunflower.data(ProductListModel::GodownOutRole).toBool());
    EXPECT_EQ(screen->model()->index(0).data(ProductListModel::PriceRole).toString(), "Rs.100.00");
    // Sugar was stored with an empty category, which is shown as General.
    EXPECT_EQ(screen->model()->index(1).data(ProductListModel::CategoryRole).toString(), "General");

    // A tap opens the profile.
    auto* list = screen->findChild<QListView*>("productList");
    // A list view takes its mouse events on the viewport, and visualRect() is in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->model()->index(1)).center());
    settle();
    auto* profile = top<ProductProfileScreen>();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->product().name, "Sugar");
    // A double-click opens one profile, not one per click.
    ui.navigator->pop(profile);
    settle();
    const int depth = ui.navigator->depth();
    // Waits out the double-click interval, so that the earlier click is not joined with the next
    // one.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    test::userClick(list->viewport(), list->visualRect(screen->model()->index(0)).center(), true);
    settle();
    // One page deeper, although the double-click brings two presses.
    EXPECT_EQ(ui.navigator->depth(), depth + 1);
    ASSERT_NE(top<ProductProfileScreen>(), nullptr);
    EXPECT_EQ(top<ProductProfileScreen>()->product().name, "Mustard Oil");

    // The open page was built for the owner, so the list is opened anew for the storekeeper. The
    // products stay visible; just the controls to add and import are gone.
    setRole(UserRole::storekeeper);
    ui.navigator->clearAndPush("/products");
    settle();
    screen = top<ProductListScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<QToolButton*>("bulkImportButton"), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton*>("addProductButton"), nullptr);
    EXPECT_EQ(screen->model()->rowCount(), 3);
}

TEST_F(ProductScreensTest, FormCreatesAThreeLevelChainAndStoresStockInBaseUnits) {
    // Filled by the callback when the form closes with a result, which is how the test learns that
    // the save is done.
    std::any result;
    ui.navigator->push("/products/form", {}, [&](const std::any& r) { result = r; });
    settle();
    auto* form = top<ProductFormScreen>();
    ASSERT_NE(form, nullptr);

    // Validators run on save only.
    QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(label(form, "nameError"), "Required");
    EXPECT_EQ(label(form, "purchasePriceError"), "Purchase Price is required");
    // Common text conversions accept "nan" as a valid double, so the validator has to turn it away
    // itself.
    type(form, "purchasePriceField", "nan");
    QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(label(form, "purchasePriceError"), "Purchase Price must be a number");
    // Checked again at each edit: gone once the text reads right, no save needed.
    type(form, "purchasePriceField", " 200 ");
    // isHidden() looks at the label's own state, whether or not its parents are on screen.
    EXPECT_TRUE(form->findChild<QLabel*>("purchasePriceError")->isHidden());
    // A part of a piece is refused by name as it is typed, never rounded.
    type(form, "godownStockField", "१२.५");
    EXPECT_EQ(label(form, "godownStoredHint"), "Godown Stock must be a whole number of piece");
    // Devanagari digits are read as numbers: the same field refused 12.5 and takes 12.
    type(form, "godownStockField", "१२");
    EXPECT_TRUE(form->findChild<QLabel*>("godownStoredHint")->isHidden());

    type(form, "nameField", "  Soap  ");
    type(form, "purchasePriceField", "8");
    type(form, "salesPriceField", "10");
    // The markup is taken on cost: (10 - 8) / 8 = 25%.
    EXPECT_EQ(label(form, "marginPercent").endsWith("Markup: 25.0% on cost"), true);
    EXPECT_EQ(label(form, "marginAmount"), "Rs.2.00 per piece");

    form->addSellingUnit();
    form->addSellingUnit();
    // The last argument is the row of the selling unit: 0 is the box, 1 the carton.
    type(form, "unitNameField", "box", 0);
    type(form, "unitQtyField", "12", 0);
    type(form, "unitPriceField", "115", 0);
    type(form, "unitNameField", "carton", 1);
    type(form, "unitQtyField", "10", 1);
    type(form, "unitPriceField", "1100", 1);
    auto* cartonParent = form->findChildren<QComboBox*>("unitParentSelector")[1];
    cartonParent->setCurrentIndex(cartonParent->findData(0));  // 1 carton = 10 box
    const auto badges = form->findChildren<QLabel*>("unitBadge");
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[1]->text(), "= 120 piece");
    // 120 pieces at 8 make 960, and the price of 1,100 is (1,100 - 960) / 960 = 14.6% above it.
    EXPECT_EQ(form->findChildren<QLabel*>("unitCost")[1]->text(), "Purchase Price\nRs.960.00");
    EXPECT_TRUE(form->findChildren<QLabel*>("unitMargin")[1]->text().startsWith("Markup: 14.6%"));

    auto* godownUnit = form->findChild<QComboBox*>("godownUnitSelector");
    // The selector's data is the index of the selling unit, so 1 is the carton.
    godownUnit->setCurrentIndex(godownUnit->findData(1));
    type(form, "godownStockField", "2.5");
    // A fraction is fine when it comes to whole pieces: 2.5 cartons of 120 are 300.
    EXPECT_EQ(label(form, "godownStoredHint"), "= 300 piece (stored)");

    // Pictures are written just when the variable names a folder; the checks run either way.
    const bool keep = qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS");
    const QDir out(qEnvironmentVariable("TALLYVO_ARTIFACTS"));
    if (keep) ui.window->grab().save(out.filePath("product-form.png"));
    // The stock-unit list opens against its box, inside the window.
    godownUnit->showPopup();
    settle();
    test::keepScreenArea(ui.window.get(), "product-form-unit-list");
    godownUnit->hidePopup();
    QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    // The pointer form of any_cast gives null for another type instead of throwing.
    const ProductModel* saved = std::any_cast<ProductModel>(&result);
    ASSERT_NE(saved, nullptr);
    const auto all = storedProducts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Soap");
    EXPECT_EQ(all[0].businessId, "b1");
    EXPECT_EQ(all[0].godownStock, 300);
    // For a new product the typed stock is also its opening.
    EXPECT_EQ(all[0].openingStock, 300);
    // The stored factors count base units, not parents: the carton typed as 10 boxes is kept as
    // 120. The name was typed with spaces around it and stored without them.
    EXPECT_EQ(all[0].sellingUnits, (std::vector<SellingUnit>{{"box", 12, 115}, {"carton", 120, 1100}}));
    // The store shows the new product with no reload asked for by the test.
    EXPECT_EQ(store->products()->size(), 1u);

    // Listed with its godown stock in cartons and boxes, then its profile.
    ui.navigator->clearAndPush("/products");
    settle();
    auto* list = top<ProductListScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    // The same 300 pieces in two ways: 2 cartons of 120 with 60 left over, and 25 boxes of 12.
    EXPECT_EQ(list->model()->index(0).data(ProductListModel::UnitPartsRole).toStringList(),
              (QStringList{"2 ctn + 60 pcs", "25 box"}));
    if (keep) {
        ui.window->grab().save(out.filePath("product-list.png"));
        ui.resizeTo(700);
        ui.window->grab().save(out.filePath("product-list-narrow.png"));
        // Back to the fixture's width, so the profile below is drawn at the usual size.
        ui.resizeTo(1200);
    }
    ui.navigator->push("/products/profile", all[0]);
    auto* profile = top<ProductProfileScreen>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !profile->isLoading(); }, 5000));
    settle();
    // One factor for the base unit and one for each of the two selling units.
    EXPECT_EQ(profile->findChildren<QLabel*>("unitFactor").size(), 3);
    EXPECT_EQ(profile->findChildren<QLabel*>("unitFactor")[2]->text(), "= 120 piece");
    // No sale or purchase yet, so the opening is the single entry.
    EXPECT_EQ(label(profile, "ledgerCount"), "1 entries");
    if (keep) ui.window->grab().save(out.filePath("product-profile.png"));
}

TEST_F(ProductScreensTest, FormRefusesEmptyFactorsAndDeletingAUnitRepointsTheChain) {
    ui.navigator->push("/products/form");
    settle();
    auto* form = top<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    type(form, "nameField", "Tea");
    type(form, "purchasePriceField", "8");
    type(form, "salesPriceField", "10");
    form->addSellingUnit();
    form->addSellingUnit();
    type(form, "unitNameField", "box", 0);
    type(form, "unitQtyField", "12", 0);
    type(form, "unitNameField", "carton", 1);
    type(form, "unitQtyField", "10", 1);
    auto* parent = form->findChildren<QComboBox*>("unitParentSelector")[1];
    // The carton now counts in boxes, so it depends on the row that is about to be removed.
    parent->setCurrentIndex(parent->findData(0));
    auto* van = form->findChild<QComboBox*>("vanUnitSelector");
    van->setCurrentIndex(van->findData(1));

    // Removing the box shifts the carton from index 1 to 0, so every stored index that pointed at
    // or past the box needs care: a parent link to it falls back to -1, the base unit, and the
    // van's choice moves from 1 to 0.
    QTest::mouseClick(form->findChildren<QPushButton*>("removeUnitButton")[0], Qt::LeftButton);
    settle();
    ASSERT_EQ(form->unitEntries().size(), 1u);
    EXPECT_EQ(form->unitEntries()[0].parentIndex, -1);
    EXPECT_EQ(form->stockChoices().van, 0);  // still cartons
    // With the box gone, the typed 10 counts pieces directly: 10, no longer 120.
    EXPECT_EQ(form->findChild<QLabel*>("unitBadge")->text(), "= 10 piece");

    // Row 0 is the carton by now. A zero factor would make the unit worth no pieces, so the save
    // is refused by the unit's name.
    type(form, "unitQtyField", "0", 0);
    QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(form), "Selling unit \"carton\" needs a quantity above 0");
    EXPECT_TRUE(storedProducts().empty());
    // The refused save must release the form, or the user could not correct the entry and try
    // again.
    EXPECT_FALSE(form->isSaving());
}

TEST_F(ProductScreensTest, EditKeepsASaleMadeWhileTheFormWasOpen) {
    putProduct("p1", "Soap", "Bath", 50);
    // A weighted cost, stored unrounded.
    inner->collection("products").doc("p1").update(Json{{"purchasePrice", 19.311475409836063}});
    store->loadProducts();
    // A copy taken before the sale below, so the form starts from a stock of 50.
    const ProductModel loaded = *store->getProductById("p1");
    ui.navigator->push("/products/form", loaded);
    settle();
    auto* form = top<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->appBar()->title(), "Edit Product");
    EXPECT_EQ(form->findChild<QLineEdit*>("purchasePriceField")->text(), "19.31");
    test::keepScreenshots(ui.window.get(), QStringLiteral("product-form-edit"));

    // Goes to the database behind the open form: the record falls to 45 while the form still shows
    // 50.
    fs->incrementProductStock("p1", -5, 0);  // a sale on another device
    // The form saves the difference from what it showed, 60 - 50 = +10, on top of the stock now on
    // record: 45 + 10 = 55. Writing 60 outright would lose the sale.
    type(form, "godownStockField", "60");
    type(form, "categoryField", "Bath & Body");
    QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    // The form closes once the save has gone through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<ProductFormScreen>() == nullptr; }, 5000));
    const Json doc = stored("p1");
    EXPECT_EQ(doc["godownStock"], 55);
    // The opening stays; the +10 typed is a correction of its own in the ledger.
    EXPECT_EQ(doc["openingStock"], 50);
    EXPECT_EQ(doc["category"], "Bath & Body");
    EXPECT_EQ(doc["purchasePrice"], 19.311475409836063);  // shown rounded, kept as stored
    const auto corrections = fs->getStockAdjustments();
    ASSERT_EQ(corrections.size(), 1u);
    // Old and new stock differ by the typed 10 alone; the sale's -5 is not part of the correction.
    // It is stored as approved straight away.
    EXPECT_EQ(corrections[0].newStock - corrections[0].oldStock, 10);
    EXPECT_EQ(corrections[0].status, AdjustmentStatus::approved);
}

TEST_F(ProductScreensTest, ProfileShowsTheLedgerAndOwnerFiguresOnlyToTheOwner) {
    putProduct("p1", "Soap", "Bath", 10);
    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "b1";
    sale.invoiceNumber = "INV-0001";
    sale.customerName = "Ram Store";
    sale.saleDate = DateTime::local(2025, 3, 10, 9);
    sale.createdAt = sale.saleDate;
    sale.updatedAt = sale.saleDate;
    // Two boxes of 12 at 1,200 a box: the quantity and price are in boxes, the base quantity is in
    // pieces.
    sale.lineItems = {{.productId = "p1", .quantity = 2, .unitPrice = 1200, .sellingUnit = "box",
                       .conversionFactor = 12, .baseQuantity = 24}};
    // Writing the sale record directly leaves the product's stock at 10, so the ledger and the
    // stock on record differ in the checks below.
    inner->collection("sales").doc("s1").set(sale.toJson());

    ProductModel p = fs->getProductById("p1").value();
    ui.navigator->push("/products/profile", p);
    auto* profile = top<ProductProfileScreen>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !profile->isLoading(); }, 5000));
    settle();
    EXPECT_EQ(label(profile, "ledgerCount"), "2 entries");
    auto* model = profile->ledgerModel();
    // Newest first, so the sale is row 0 and the opening the last row.
    EXPECT_EQ(model->index(0, StockLedgerModel::DescriptionColumn).data().toString(), "Ram Store (#INV-0001) [2 box]");
    EXPECT_EQ(model->index(0, StockLedgerModel::QuantityColumn).data().toString(), "-24 piece");
    // The ledger's running balance starts at the opening: 10 - 24 = -14.
    EXPECT_EQ(model->index(0, StockLedgerModel::BalanceColumn).data().toString(), "Bal: -14 piece");
    EXPECT_EQ(model->index(1, StockLedgerModel::TypeColumn).data().toString(), "Opening");
    EXPECT_EQ(label(profile, "soldValue"), "24");
    EXPECT_EQ(label(profile, "revenueValue"), "Rs.2,400.00");
    EXPECT_EQ(label(profile, "profitValue"), "Rs.480.00");  // 2,400 less 24 pieces at 80
    // This comes from the stock on record, not from the ledger, and the cost below is 10 pieces at
    // 80.
    EXPECT_EQ(label(profile, "balanceValue"), "10");
    EXPECT_EQ(label(profile, "costValue"), "Rs.800.00");
    EXPECT_NE(profile->findChild<QToolButton*>("editProductButton"), nullptr);

    // The role is changed before a second profile is pushed on top of the first; top() then
    // returns the accountant's page.
    setRole(UserRole::accountant);
    ui.navigator->push("/products/profile", p);
    profile = top<ProductProfileScreen>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !profile->isLoading(); }, 5000));
    settle();
    // The labels must be absent, not just hidden: findChild() would still find a hidden one.
    EXPECT_EQ(profile->findChild<QLabel*>("profitValue"), nullptr);
    EXPECT_EQ(profile->findChild<QToolButton*>("editProductButton"), nullptr);
}

// A product sold for years: its ledger opens on its newest rows, read from
// the kept lines, and the rest follows a page at a time down to the opening.
TEST_F(ProductScreensTest, ProfileLedgerOfALongHistoryComesAPageAtATime) {
    putProduct("p1", "Soap", "Bath", 500);
    for (int i = 0; i < 130; ++i) {
        SalesModel sale;
        sale.id = "s" + std::to_string(i);
        sale.businessId = "b1";
        sale.invoiceNumber = "INV-" + std::to_string(1000 + i);
        sale.customerName = "Ram Store";
        // One hour between sales (3,600,000,000 microseconds) gives each its own time, so the
        // newest-first order is certain. The arithmetic needs 64 bits.
        sale.saleDate = DateTime::local(2025, 1, 2, 9).addMicros(static_cast<std::int64_t>(i) * 3'600'000'000LL);
        sale.createdAt = sale.updatedAt = sale.saleDate;
        // The line's own cost of 70 differs from the product's 80, which shows which one the
        // profit uses: 130 x (100 - 70) = 3,900, where 80 would give 2,600.
        sale.lineItems = {{.productId = "p1", .quantity = 1, .unitPrice = 100, .costPrice = 70,
                           .sellingUnit = "piece", .conversionFactor = 1, .baseQuantity = 1}};
        inner->collection("sales").doc(sale.id).set(sale.toJson());
    }
    // The sales went in below the service, so their product lines are written here before the
    // profile opens.
    rebuildProductLines(*fs);
    ASSERT_TRUE(productLinesKept(*fs));

    ui.navigator->push("/products/profile", fs->getProductById("p1").value());
    auto* profile = top<ProductProfileScreen>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !profile->isLoading(); }, 5000));
    settle();
    // 130 sales and the opening. The counts and totals cover the whole history although just the
    // first page of rows is loaded.
    EXPECT_EQ(label(profile, "ledgerCount"), "131 entries");
    EXPECT_EQ(label(profile, "soldValue"), "130");
    EXPECT_EQ(label(profile, "revenueValue"), "Rs.13,000.00");
    EXPECT_EQ(label(profile, "profitValue"), "Rs.3,900.00");
    // The opening counts as stock coming in.
    EXPECT_EQ(label(profile, "totalInValue"), "500");
    EXPECT_EQ(label(profile, "totalOutValue"), "130");
    auto* model = profile->ledgerModel();
    // One page is 100 rows; the other 31 wait for the button.
    ASSERT_EQ(model->rowCount(), 100);
    EXPECT_EQ(model->index(0, StockLedgerModel::DescriptionColumn).data().toString(), "Ram Store (#INV-1129)");
    // The newest row already carries the final balance, 500 - 130 = 370, without the older rows
    // being loaded.
    EXPECT_EQ(model->index(0, StockLedgerModel::BalanceColumn).data().toString(), "Bal: 370 piece");
    auto* more = profile->findChild<QPushButton*>("ledgerMoreButton");
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisibleTo(profile));
    QTest::mouseClick(more, Qt::LeftButton);
    settle();
    ASSERT_EQ(model->rowCount(), 131);
    EXPECT_FALSE(more->isVisibleTo(profile));
    // Row 129 is the oldest sale, which takes the first piece: 500 - 1 = 499. Balances must run on
    // unbroken across the page boundary.
    EXPECT_EQ(model->index(129, StockLedgerModel::BalanceColumn).data().toString(), "Bal: 499 piece");
    EXPECT_EQ(model->index(130, StockLedgerModel::TypeColumn).data().toString(), "Opening");
    EXPECT_EQ(model->index(130, StockLedgerModel::BalanceColumn).data().toString(), "Bal: 500 piece");
}

TEST_F(ProductScreensTest, PriceHistoryComputesOnChoiceAndDrawsTheChart) {
    putProduct("p1", "Soap", "Bath");
    putProduct("p2", "rice", "Grains");
    // Stores a sale of March 2025 for a chosen business and day; it takes the lines by value so
    // that they can be moved into the record.
    const auto putSale = [&](const std::string& id, const std::string& business, int day,
                             std::vector<SalesLineItem> lines) {
        SalesModel s;
        s.id = id;
        s.businessId = business;
        s.invoiceNumber = "INV-" + id;
        s.customerName = "Ram Store";
        s.saleDate = DateTime::local(2025, 3, day, 9);
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        s.lineItems = std::move(lines);
        inner->collection("sales").doc(s.id).set(s.toJson());
    };
    for (int day : {1, 3}) putSale("s" + std::to_string(day), "b1", day, {{.productId = "p1", .quantity = 1, .unitPrice = day == 1 ? 100.0 : 120.0}});
    // Neither another product's sale nor another business's counts.
    putSale("s4", "b1", 4, {{.productId = "p2", .quantity = 1, .unitPrice = 999}});
    putSale("s5", "b2", 5, {{.productId = "p1", .quantity = 1, .unitPrice = 999}});
    PurchaseModel bill;
    bill.id = "bill1";
    bill.businessId = "b1";
    bill.supplierName = "Hari Traders";
    bill.date = DateTime::local(2025, 2, 20, 9);
    // The bill holds another product's line first, so the history must pick p1's price of 70 and
    // not the bill's first line.
    bill.items = {{.productId = "p2", .quantity = 5, .purchasePrice = 500},
                  {.productId = "p1", .quantity = 10, .purchasePrice = 70}};
    inner->collection("purchases").doc(bill.id).set(bill.toJson());

    auto* screen = new ProductPriceHistoryScreen(ui.ctx);
    ui.navigator->pushPage(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    ASSERT_EQ(screen->products().size(), 2u);
    // The comparison is case-sensitive: "S" sorts before "r".
    EXPECT_EQ(screen->products()[0].name, "Soap");  // capitals first
    EXPECT_TRUE(screen->findChild<QWidget*>("choosePrompt")->isVisibleTo(screen));

    // A choice made over an earlier one still being read shows only its own lines.
    screen->selectProduct(screen->products()[1]);
    screen->showProductDialog();
    auto* dialog = screen->findChild<QDialog*>("selectProductDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("productSearchField")->setText("GRA");
    auto* pick = dialog->findChild<QListView*>("productPickList");
    // "GRA" finds rice through its category Grains, whatever the case.
    ASSERT_EQ(pick->model()->rowCount(), 1);
    dialog->findChild<QLineEdit*>("productSearchField")->setText("");
    // With the search cleared row 0 is Soap, chosen while the history of rice may still be
    // computing.
    QTest::mouseClick(pick->viewport(), Qt::LeftButton, {}, pick->visualRect(pick->model()->index(0, 0)).center());
    EXPECT_EQ(label(screen, "sellPrice"), "Rs.100.00");  // the current prices need no lines
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isComputing(); }, 5000));
    settle();
    // (100 + 120) / 2; the 999 of the other product and the other business would show at once.
    EXPECT_EQ(label(screen, "avgSell"), "Rs.110.00");
    EXPECT_EQ(label(screen, "avgBuy"), "Rs.70.00");
    // The spread against the average price: (120 - 100) / 110 = 18.2%.
    EXPECT_TRUE(label(screen, "volatility").endsWith("18.2%"));
    // Uses the product's current prices, taken on the sales price: (100 - 80) / 100 = 20%.
    EXPECT_EQ(label(screen, "marginBadge"), "Margin +20.0%");
    ASSERT_NE(screen->chartView(), nullptr);
    auto* table = screen->findChild<QTableView*>("historyTable");
    // Two sales and one bill line, newest first, so the February bill is row 2.
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(2, 4).data().toString(), "Hari Traders");
    EXPECT_EQ(table->model()->index(2, 3).data().toString(), "10.0");

    // The owner's opening wrote the stored records' lines behind the page;
    // the history read from them is the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return productLinesKept(*fs); }, 5000));
    // Chooses Soap again, so the history is computed once more, now with the lines kept.
    screen->selectProduct(screen->products()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isComputing(); }, 5000));
    settle();
    EXPECT_EQ(label(screen, "avgSell"), "Rs.110.00");
    EXPECT_EQ(label(screen, "avgBuy"), "Rs.70.00");
    // Looked up again, as the earlier pointer may belong to a table that was replaced by the new
    // result.
    table = screen->findChild<QTableView*>("historyTable");
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(2, 4).data().toString(), "Hari Traders");
}

class ProductImportTest : public ProductScreensTest {
protected:
    // Writes the bytes unchanged, so a test can also make a file that is not valid UTF-8. EXPECT
    // is used because ASSERT cannot return from a function with a value.
    QString writeFile(const QString& name, const std::string& bytes) {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The caller's any receives the page's result when it closes, so it must live as long as the
    // page; null means the result is not wanted.
    BulkProductImportScreen* open(std::any* result = nullptr) {
        auto* screen = new BulkProductImportScreen(ui.ctx);
        ui.navigator->pushPage(screen, true, [result](const std::any& r) {
            if (result) *result = r;
        });
        return screen;
    }
    // Reading finishes later, so the helper waits for it before a test looks at the rows or the
    // message.
    static void read(BulkProductImportScreen* s, const QString& path) {
        s->readFile(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s->isReading(); }, 5000));
        settle();
    }
};

TEST_F(ProductImportTest, TemplateReadsBackAndAFailedWriteIsReportedWhileTheImportGoesOn) {
    std::any result;
    auto* screen = open(&result);
    const QString templatePath = dir.path() + "/product_import_template.csv";
    screen->writeTemplate(templatePath);
    EXPECT_EQ(SnackBar::currentText(screen), "✅ Template saved to: " + templatePath);
    read(screen, templatePath);
    // The template's own sample rows must pass the import without a warning.
    EXPECT_EQ(screen->rowsModel()->rowCount(), 2);
    EXPECT_TRUE(screen->warnings().isEmpty());
    EXPECT_EQ(screen->rowsModel()->item(1)->text(),
              "Mustard Oil 1L\nOils • Buy: Rs.180.00 • Sell: Rs.210.00 • Stock: 100");

    const QString path = writeFile("products.csv",
                                   "name,purchase_price,sales_price,godown_stock\n"
                                   "A,1,2,5\nBad,1,2,0\nC,1,2,7\nD,1,2,0\nE,x,2,0\n");
    read(screen, path);
    EXPECT_EQ(screen->findChild<QPushButton*>("pickFileButton")->text().endsWith("products.csv"), true);
    // Rows are counted as in the file, with the header as row 1: E is the fifth product and so row
    // 6. The other four stay in the preview.
    EXPECT_EQ(screen->warnings(), (QStringList{"Row 6: purchase_price \"x\" must be a number for \"E\", skipped"}));
    ASSERT_EQ(screen->rowsModel()->rowCount(), 4);
    // Leaves D out, so three rows go to the import and one of them is made to fail.
    screen->rowsModel()->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(label(screen, "selectedCount"), "3 of 4 selected");
    EXPECT_TRUE(screen->findChild<QPushButton*>("importButton")->text().endsWith("Import 3 Products"));

    db->failName = "Bad";
    QTest::mouseClick(screen->findChild<QPushButton*>("importButton"), Qt::LeftButton);
    // The dialog appears once the import is over, so the lambda polls for it and gives null after
    // five seconds.
    auto* dialog = [&]() -> QDialog* {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = screen->findChild<QDialog*>("importCompleteDialog")) != nullptr; }, 5000);
        return d;
    }();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("importCompleteText")->text(),
              "2 of 3 products imported successfully.\n\n1 failed.");
    EXPECT_EQ(screen->importedCount(), 2);
    // The warning from reading the file stays, and the failed write is added after it.
    ASSERT_EQ(screen->warnings().size(), 2);
    EXPECT_EQ(screen->warnings()[1], "Failed: Bad — unavailable: injected write failure");
    EXPECT_TRUE(label(screen, "warningsBox").startsWith("⚠️ 2 warnings"));
    QStringList names;
    for (const auto& p : storedProducts()) names << qs(p.name);
    names.sort();
    // Bad failed and D was not selected; C after the failure shows that the import went on. The
    // names are sorted, so the check does not depend on the stored order.
    EXPECT_EQ(names, (QStringList{"A", "C"}));
    // Every list of products shows them at once: the store loads them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->products()->size() == 2; }, 5000));

    QTest::mouseClick(dialog->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(result.has_value());
    // Closing through the button also closes the page, which hands true to its opener.
    EXPECT_TRUE(std::any_cast<bool>(result));
}

// Every warning is reachable: "... and N more" opens them all.
TEST_F(ProductImportTest, EveryWarningOpensFromTheBox) {
    auto* screen = open(nullptr);
    QString csv = QStringLiteral("name,purchase_price,sales_price,godown_stock\nGood,500000,550000,100000\n");
    // Each %1 in the text is replaced, so the lines run from P1 with a stock of 1.5 to P8 with
    // 8.5, and each part of a piece earns a warning.
    for (int i = 1; i <= 8; ++i) csv += QStringLiteral("P%1,1,2,%1.5\n").arg(i);
    read(screen, writeFile("warnings.csv", csv.toStdString()));
    EXPECT_EQ(screen->rowsModel()->item(0)->text(),
              "Good\nNo category • Buy: Rs.500,000.00 • Sell: Rs.550,000.00 • Stock: 100,000");
    auto* box = screen->findChild<QLabel*>("warningsBox");
    ASSERT_NE(box, nullptr);
    // The header is row 1 and Good row 2, so P1 is row 3.
    EXPECT_TRUE(box->text().contains("Row 3: godown_stock \"1.5\" must be a whole number for \"P1\", skipped"))
        << box->text().toStdString();
    // Eight warnings, five shown in the box and three counted, so P8 is not among those shown.
    EXPECT_TRUE(box->text().contains("... and 3 more"));
    EXPECT_FALSE(box->text().contains("P8"));
    // Sends the link's signal directly, which spares the test from finding the link inside the
    // label's text.
    emit box->linkActivated(QStringLiteral("more"));
    settle();
    auto* dialog = screen->findChild<QDialog*>("importWarningsDialog");
    ASSERT_NE(dialog, nullptr);
    const QString all = dialog->findChild<QPlainTextEdit*>("importWarningsText")->toPlainText();
    // The dialog holds one line for each warning, the five already shown included.
    EXPECT_EQ(all.split('\n').size(), 8);
    EXPECT_TRUE(all.contains("Row 10: godown_stock \"8.5\" must be a whole number for \"P8\", skipped"));
    dialog->reject();
}

TEST_F(ProductImportTest, AnImportRunsOnceEvenWhenItsButtonIsPressedAgain) {
    setRole(UserRole::owner);
    auto* screen = open();
    read(screen, writeFile("two.csv", "name,purchase_price,sales_price\nA,1,2\nB,1,2\n"));
    auto* button = screen->findChild<QPushButton*>("importButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The assignment inside the condition both keeps the dialog for use below and tells the wait
    // whether it was found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen->findChild<QDialog*>("importCompleteDialog")); }, 5000));
    // Closed with Escape: the page stays, and its rows are already in.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(screen->findChild<QCheckBox*>("selectAll")->isEnabled());
    EXPECT_EQ(button->text(), QString::fromUtf8("✓  2 Products Imported"));
    test::keepScreenshots(ui.window.get(), QStringLiteral("product-import-done"));
    // Three attempts at a second import: mouse, keyboard and a direct call. The direct call does
    // not pass through the disabled button, so the screen itself has to refuse it, or there would
    // be four products.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    screen->importProducts();
    settle();
    EXPECT_FALSE(screen->isImporting());
    EXPECT_EQ(storedProducts().size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->products()->size() == 2; }, 5000));

    // Another file is another import.
    read(screen, writeFile("one.csv", "name,purchase_price,sales_price\nC,1,2\n"));
    // Reading a new file gives the same button back for the new rows.
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedProducts().size() == 3; }, 5000));
}

TEST_F(ProductScreensTest, TheFormListsTheProductsWhenNothingLoadedTheStoreYet) {
    setRole(UserRole::owner);
    // Written straight to the database, so the product store still knows nothing of them.
    for (int i = 1; i <= 5; ++i) putProduct("p" + std::to_string(i), "Product " + std::to_string(i), "Grocery");
    ASSERT_TRUE(store->products()->empty());  // just started: no list page opened yet
    // No product is given, so this is the form for a new one; it has to start the loading of the
    // list itself.
    auto* form = new ProductFormScreen(ui.ctx, std::nullopt);
    ui.navigator->pushPage(form, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label(form, "existingHeader").endsWith("Existing Products (5)"); }, 5000))
        << label(form, "existingHeader").toStdString();
    EXPECT_FALSE(form->findChild<QLabel*>("existingEmpty")->isVisibleTo(form));
}

TEST_F(ProductImportTest, TheImportOutlivesItsScreen) {
    auto* screen = open();
    read(screen, writeFile("three.csv", "name,purchase_price,sales_price\nA,1,2\nB,1,2\nC,1,2\n"));
    EXPECT_EQ(screen->rowsModel()->rowCount(), 3);
    // Held before the import starts, so no product write can get through before the user has left.
    db->hold();
    screen->importProducts();
    EXPECT_TRUE(screen->isImporting());
    EXPECT_FALSE(screen->findChild<QPushButton*>("pickFileButton")->isEnabled());
    ui.navigator->pop(screen);  // the user leaves
    // The worker is held, so the pool cannot be waited for here.
    QCoreApplication::processEvents();
    // Deferred deletions are sent explicitly, so the page is really gone while the worker still
    // waits; otherwise the import might finish with its screen alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db->release();
    // The count rises just before the inner commit, so settle() follows to let the last record
    // land before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return db->productWrites.load() == 3; }, 5000));
    settle();
    EXPECT_EQ(storedProducts().size(), 3u);
}

TEST_F(ProductImportTest, RefusedFilesLeaveThePreview) {
    auto* screen = open();
    read(screen, writeFile("ok.csv", "name,purchase_price,sales_price\nA,1,2\n"));
    // Lacks the sales_price column, so the file is refused as a whole. The message lists the
    // required headers.
    read(screen, writeFile("bad.csv", "Name, Purchase_Price\nA,1\n"));
    EXPECT_EQ(SnackBar::currentText(screen),
              "CSV must have headers: name, purchase_price, sales_price.\n"
              "Optional: name_nepali, category, unit, godown_stock, van_stock, reorder_level, is_active, description");
    // The byte E9 is é in Latin-1 but not valid UTF-8 before a comma, so the text cannot be
    // decoded.
    read(screen, writeFile("latin1.csv", "name,purchase_price,sales_price\nCaf\xE9,1,2\n"));
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error reading file: "));
    // The row from ok.csv is still there after both refusals.
    EXPECT_EQ(screen->rowsModel()->rowCount(), 1);
    screen->toggleAll(false);
    // With no row ticked the import ends at its message and never enters the importing state.
    screen->importProducts();
    EXPECT_EQ(SnackBar::currentText(screen), "No products selected for import");
    EXPECT_FALSE(screen->isImporting());
}

}  // namespace
}  // namespace tallyvo

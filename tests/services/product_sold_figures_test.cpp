// Each product's sold figures, kept by whatever writes sale lines, say what
// a pass over every sale says: after each step of a mix of postings, a
// retried push, the owner's edits (quantities, a line dropped, the latest
// sale moved back or taken off a product), for a firm stored before the
// figures once worked out, and after a restore into a fresh database.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>

#include "models/line_quantity.h"
#include "posting_test_support.h"
#include "services/backup_service.h"
#include "services/product_price_lines.h"

namespace tallyvo::testing {
namespace {

// What every stored sale of the business adds up to, per product: the pass
// the reports made before the figures.
std::map<std::string, SoldFigures> byPass(DocumentDatabase& db) {
    std::map<std::string, SoldFigures> out;
    const QuerySnapshot sales = db.collection("sales").where("businessId", "==", "B1").get();
    for (const auto& d : sales.docs()) {
        Json map = d.data();
        map["id"] = d.id();
        const SalesModel s = SalesModel::fromJson(map);
        for (const auto& l : s.lineItems) {
            SoldFigures& f = out[l.productId];
            const double base = lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
            f.totals.units += base;
            f.totals.quantity += l.quantity;
            f.totals.amount += l.unitPrice * l.quantity;
            f.totals.discount += l.discount;
            (l.costPrice > 0 ? f.totals.costed : f.totals.uncosted) += l.costPrice > 0 ? l.costPrice * base : base;
            if (!f.lastSale || *f.lastSale < s.saleDate) f.lastSale = s.saleDate;
        }
    }
    return out;
}

void expectKeptAsPassed(DocumentDatabase& db) {
    const auto passed = byPass(db);
    const QuerySnapshot products = db.collection("products").where("businessId", "==", "B1").get();
    for (const auto& d : products.docs()) {
        SCOPED_TRACE("product " + d.id());
        const SoldFigures kept = soldFiguresOf(d.data());
        const auto it = passed.find(d.id());
        const SoldFigures want = it == passed.end() ? SoldFigures{} : it->second;
        EXPECT_NEAR(kept.totals.units, want.totals.units, 1e-9);
        EXPECT_NEAR(kept.totals.quantity, want.totals.quantity, 1e-9);
        EXPECT_NEAR(kept.totals.amount, want.totals.amount, 1e-9);
        EXPECT_NEAR(kept.totals.discount, want.totals.discount, 1e-9);
        EXPECT_NEAR(kept.totals.costed, want.totals.costed, 1e-9);
        EXPECT_NEAR(kept.totals.uncosted, want.totals.uncosted, 1e-9);
        EXPECT_EQ(kept.lastSale, want.lastSale);
    }
}

class ProductSoldFiguresTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        for (const char* id : {"A", "B", "C"}) putProduct(id, 500, 100);
        Json b = stored("products", "B");
        b["sellingUnits"] = Json::array({{{"name", "box"}, {"factor", 12.0}, {"pricePerUnit", 600.0}}});
        put("products", "B", b);
        putBatch("bA", "A", "2025-01-01T00:00:00.000", 5, 70);  // A's first units costed, the rest not
        putCustomer("c1", 0);
        putVanLoad("s1", "B", 100);
    }
    SalesModel at(SalesModel s, int day, int hour = 10) {
        s.saleDate = s.createdAt = DateTime::local(2025, 3, day, hour, 0);
        return s;
    }
    SalesModel storedSale(const std::string& id) { return *fs_->getSaleById(id); }
    // A box of twelve of B.
    static SalesLineItem box(double quantity, double price) {
        SalesLineItem l = line("B", quantity, price, 12);
        l.sellingUnit = "box";
        return l;
    }
};

TEST_F(ProductSoldFiguresTest, EveryPathThatWritesSaleLinesKeepsTheFiguresOfTheLines) {
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"an owner's sale from the godown, a box of 12 among its lines",
         [&] {
             SalesModel s = at(sale("S1", {line("A", 2, 120), box(1, 600), line("A", 4, 110)}), 1);
             s.lineItems[0].discount = 10;
             s.totalAmount -= 10;
             s.cashReceived = s.totalAmount;
             ASSERT_TRUE(fs_->createSale(s));
         }},
        {"a salesman's van sale pushed after being saved offline",
         [&] { ASSERT_TRUE(fs_->createSale(at(sale("S2", {line("B", 3, 65)}, "salesman"), 2))); }},
        {"the same push again, answered as posted",
         [&] { EXPECT_FALSE(fs_->createSale(at(sale("S2", {line("B", 3, 65)}, "salesman"), 2))); }},
        {"C's only sale, the newest of the firm",
         [&] { ASSERT_TRUE(fs_->createSale(at(sale("S3", {line("C", 2, 40), line("A", 1, 120)}), 4))); }},
        {"the owner's edit: a quantity raised and a line dropped",
         [&] {
             SalesModel s = storedSale("S1");
             s.lineItems[0].quantity = 3;
             s.lineItems[0].baseQuantity = 3;
             s.lineItems.pop_back();
             fs_->updateSale(s);
         }},
        {"the owner's edit moving the newest sale back before the others",
         [&] { fs_->updateSale(at(storedSale("S3"), 1, 8)); }},
        {"the owner's edit taking C off its only sale",
         [&] {
             SalesModel s = storedSale("S3");
             s.lineItems.erase(s.lineItems.begin());
             fs_->updateSale(s);
         }},
        {"the owner's edit moving a sale later, past every other",
         [&] { fs_->updateSale(at(storedSale("S2"), 9)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectKeptAsPassed(*db_);
    }
    // Taken off its only sale, C holds nothing and was never sold.
    const SoldFigures c = soldFiguresOf(stored("products", "C"));
    EXPECT_EQ(c.totals.quantity, 0.0);
    EXPECT_FALSE(c.lastSale.has_value());
    // A's lines after the edits: 3 of S1 (costed from its batch) and 1 of S3.
    const SoldFigures a = soldFiguresOf(stored("products", "A"));
    EXPECT_EQ(a.totals.units, 4.0);
    EXPECT_EQ(a.lastSale, DateTime::local(2025, 3, 1, 10, 0));
}

TEST_F(ProductSoldFiguresTest, AFirmStoredBeforeTheFiguresGetsThemOnceFromItsLines) {
    ASSERT_TRUE(fs_->createSale(at(sale("S1", {line("A", 2, 120), line("B", 1, 60)}), 2)));
    // A sale an older build stored, with no lines kept and no figures moved.
    SalesModel old = at(sale("old", {line("A", 4, 99), line("C", 1, 600, 12)}), 1);
    old.businessId = "B1";
    put("sales", "old", old.toJson());
    ASSERT_FALSE(productLinesKept(*fs_));
    rebuildProductLines(*fs_);
    ASSERT_TRUE(productLinesKept(*fs_));
    expectKeptAsPassed(*db_);
    // Worked out again, nothing counts twice.
    rebuildProductLines(*fs_);
    expectKeptAsPassed(*db_);
}

TEST_F(ProductSoldFiguresTest, ARestoreTakesNoFiguresFromTheFileAndWorksThemOutFromItsSales) {
    ASSERT_TRUE(fs_->createSale(at(sale("S1", {line("A", 2, 120), box(1, 600)}), 2)));
    ASSERT_TRUE(fs_->createSale(at(sale("S2", {line("B", 3, 65)}, "salesman"), 3)));
    rebuildProductLines(*fs_);
    // A file whose product claims sales its records do not hold.
    Json forged = stored("products", "C");
    forged[kSoldFigures] = Json{{"units", 99.0}, {"quantity", 99.0}, {"amount", 9900.0}};
    put("products", "C", forged);
    const QString path = QString::fromStdString(dir_.filePath("backup.json").toStdString());
    backup::exportBackup(*db_, "B1", DateTime::local(2025, 3, 6, 9, 0), [path] { return path; });

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    FirestoreService restored(fresh, session_);
    const backup::RestoreTarget target{"B1", "owner1"};
    ASSERT_EQ(backup::checkBackup(fresh, target, path).refused(), 0);
    const auto result = backup::restoreBackup(fresh, target, path, DateTime::local(2025, 3, 6, 10, 0));
    EXPECT_EQ(result.errors, 0);
    for (const char* id : {"A", "B", "C"})
        EXPECT_FALSE(fresh.collection("products").doc(id).get().data().contains(kSoldFigures)) << id;
    rebuildProductLines(restored);
    expectKeptAsPassed(fresh);
    EXPECT_EQ(soldFiguresOf(fresh.collection("products").doc("C").get().data()).totals.quantity, 0.0);
}

}  // namespace
}  // namespace tallyvo::testing

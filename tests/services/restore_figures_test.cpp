#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <string>
#include <vector>

#include "data_test_support.h"
#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "services/backup_service.h"
#include "services/day_figures.h"
#include "services/index_shapes.h"
#include "services/product_price_lines.h"
#include "services/restore_figures.h"
#include "services/sale_settlement.h"
#include "services/van_stock.h"

namespace tallyvo {
namespace {

std::size_t madeIndexes(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'x\\_%' ESCAPE '\\'", -1,
                       &s, nullptr);
    sqlite3_step(s);
    const auto n = static_cast<std::size_t>(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

class RestoreFiguresTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("b1");
    }
};

// After the records, a restore names each step it works on, in order, to
// the end, each with its own bar from 0 to 1; and each step's figure is
// there afterwards.
TEST_F(RestoreFiguresTest, EveryStepAfterTheRecordsIsNamedWithItsOwnProgressAndDone) {
    ProductModel p;
    p.id = "p1";
    p.businessId = "b1";
    p.name = "Rice";
    p.salesPrice = 1010;
    p.godownStock = 40;
    put("products", "p1", p.toJson());
    CustomerModel c;
    c.id = "c1";
    c.businessId = "b1";
    c.name = "Shop";
    c.phone = "9800000001";
    put("customers", "c1", c.toJson());
    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "b1";
    sale.invoiceNumber = "INV-0001";
    sale.customerId = "c1";
    sale.salesmanId = "sm1";
    sale.saleDate = DateTime::local(2026, 3, 4, 10, 0);
    SalesLineItem rice;
    rice.productId = "p1";
    rice.productName = "Rice";
    rice.sellingUnit = "kg";
    rice.conversionFactor = 1;
    rice.quantity = 2;
    rice.unitPrice = 1010;
    sale.lineItems = {rice};
    sale.totalAmount = 2020;
    sale.creditAmount = 2020;
    put("sales", "s1", sale.toJson());
    const QString path = dir_.filePath(QStringLiteral("backup.json"));
    backup::exportBackup(*db_, "b1", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    FirestoreService fs(fresh, session_);
    std::vector<std::string> steps;
    std::vector<std::vector<double>> fractions;
    backup::Progress progress;
    progress.stepStarted = [&](const std::string& step) {
        steps.push_back(step);
        fractions.emplace_back();
    };
    progress.stepDone = [&](double f) {
        ASSERT_FALSE(fractions.empty());
        fractions.back().push_back(f);
    };
    const backup::RestoreTarget target{"b1", "owner1"};
    backup::checkBackup(fresh, target, path);
    const auto restored = backup::restoreBackup(fresh, target, path, DateTime::local(2026, 12, 20, 9, 0), progress);
    ASSERT_EQ(restored.errors, 0) << restored.firstError;
    backup::rebuildAfterRestore(fs, restored, progress);
    // The restored firm's pages find their indexes made, last.
    EXPECT_GE(madeIndexes(fresh.filePath()), servingIndexes(indexShapes()).size());

    EXPECT_EQ(steps, (std::vector<std::string>{backup::kStepVans, backup::kStepProductLines, backup::kStepDayFigures,
                                               backup::kStepBalances, backup::kStepIndexes}));
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        SCOPED_TRACE(steps[i]);
        ASSERT_FALSE(fractions[i].empty());
        EXPECT_TRUE(std::is_sorted(fractions[i].begin(), fractions[i].end()));
        EXPECT_GE(fractions[i].front(), 0.0);
        EXPECT_DOUBLE_EQ(fractions[i].back(), 1.0);
    }
    EXPECT_TRUE(fresh.collection(kVanStockCollection).doc(vanStockDocId("b1", "sm1")).get().exists());
    EXPECT_TRUE(productLinesKept(fs));
    const auto months = day_figures::readMonths(fs);
    ASSERT_TRUE(months.has_value());
    EXPECT_DOUBLE_EQ(months->at({2026, 3}).sales, 2020);
    const Json customer = fresh.collection("customers").doc("c1").get().data();
    EXPECT_DOUBLE_EQ(customer.value(sale_settlement::kSalesOwed, -1.0), 2020);

    // A stopped run ends before its next step.
    std::atomic<bool> stop{true};
    progress.stop = &stop;
    steps.clear();
    EXPECT_THROW(backup::rebuildAfterRestore(fs, restored, progress), backup::Stopped);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace tallyvo

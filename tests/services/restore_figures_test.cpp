/*
 * Restores an exported backup into a fresh database and checks the figures that are rebuilt from
 * its records: balances, van stock, product lines, day figures and indexes. The tests put plain
 * documents into the fixture's database, export them to a file, restore that file elsewhere and
 * then call rebuildAfterRestore. The rebuild takes the result of the restore, so it has to come
 * second. Expected amounts follow by hand from the few sales, receipts and bills each test puts
 * in, and one test compares lines written during the restore with those of a full pass.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

#include <string>
#include <vector>

#include "data_test_support.h"
#include "models/customer_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/supplier_model.h"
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

// Counts the indexes whose name starts with x and an underscore, through a connection of its own
// to the database file. In LIKE a bare underscore matches any character, so it is escaped: x_date
// counts, xydate does not.
std::size_t madeIndexes(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'x\\_%' ESCAPE '\\'", -1,
                       &s, nullptr);
    // An aggregate without grouping yields exactly one row, so a single step is enough, and a file
    // without such indexes gives 0.
    sqlite3_step(s);
    const auto n = static_cast<std::size_t>(sqlite3_column_int(s, 0));
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Sets the session to b1, the business all source records carry. The helpers store the product and
// the customer that the sales of the tests refer to.
class RestoreFiguresTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("b1");
    }
    // Business b1's product and its customer c1.
    void putProduct(const std::string& id, const std::string& name, double price) {
        ProductModel p;
        p.id = id;
        p.businessId = "b1";
        p.name = name;
        p.salesPrice = price;
        p.godownStock = 40;
        put("products", id, p.toJson());
    }
    void putShop() {
        CustomerModel c;
        c.id = "c1";
        c.businessId = "b1";
        c.name = "Shop";
        c.phone = "9800000001";
        put("customers", "c1", c.toJson());
    }
};

// After the records, a restore names each step it works on, in order, to
// the end, each with its own bar from 0 to 1; and each step's figure is
// there afterwards.
TEST_F(RestoreFiguresTest, EveryStepAfterTheRecordsIsNamedWithItsOwnProgressAndDone) {
    putProduct("p1", "Rice", 1010);
    putShop();
    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "b1";
    sale.invoiceNumber = "INV-0001";
    sale.customerId = "c1";
    // Gives the step for the vans something to build: the van stock document of b1 and sm1 is
    // looked for after the restore.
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
    // Two units at 1010 make 2020, all of it on credit and with no receipt. The same 2020 is
    // therefore expected both as March's sales and as what the customer owes.
    sale.totalAmount = 2020;
    sale.creditAmount = 2020;
    put("sales", "s1", sale.toJson());
    const QString path = dir_.filePath(QStringLiteral("backup.json"));
    // The callback supplies the path to write to; here it returns the fixed one, which the restore
    // then reads.
    backup::exportBackup(*db_, "b1", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    // Declared before the database so that it is destroyed after it: the folder must exist as long
    // as the database has its file there.
    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    // Works on the new database but shares the fixture's session, so it still acts for b1.
    FirestoreService fs(fresh, session_);
    std::vector<std::string> steps;
    std::vector<std::vector<double>> fractions;
    backup::Progress progress;
    // Each started step opens a list of its own, which keeps fractions[i] the progress of
    // steps[i].
    progress.stepStarted = [&](const std::string& step) {
        steps.push_back(step);
        fractions.emplace_back();
    };
    progress.stepDone = [&](double f) {
        // Progress reported before any step has started would have no list to go into. The
        // assertion leaves only this callback, but it marks the test as failed.
        ASSERT_FALSE(fractions.empty());
        fractions.back().push_back(f);
    };
    const backup::RestoreTarget target{"b1", "owner1"};
    backup::checkBackup(fresh, target, path);
    // Gets the same progress object, yet the list of steps expected below holds just those of the
    // rebuild: restoring the records must not announce a step here.
    const auto restored = backup::restoreBackup(fresh, target, path, DateTime::local(2026, 12, 20, 9, 0), progress);
    // A record that failed to restore would make the figures below wrong for another reason, so
    // the test ends here and shows the first error.
    ASSERT_EQ(restored.errors, 0) << restored.firstError;
    backup::rebuildAfterRestore(fs, restored, progress);
    // The restored firm's pages find their indexes made, last.
    EXPECT_GE(madeIndexes(fresh.filePath()), servingIndexes(indexShapes()).size());

    // Compared as a whole list, so a step left out, repeated or moved fails.
    EXPECT_EQ(steps, (std::vector<std::string>{backup::kStepBalances, backup::kStepVans, backup::kStepProductLines,
                                               backup::kStepDayFigures, backup::kStepIndexes}));
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        SCOPED_TRACE(steps[i]);
        // Each step has to report at least once, even with a single sale in the books; front and
        // back below also need an entry.
        ASSERT_FALSE(fractions[i].empty());
        // Repeated values are allowed, going backwards is not. Together with the bounds below this
        // keeps every fraction between 0 and 1.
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
    // The fallback of -1 cannot be mistaken for a balance, so an absent figure fails rather than
    // passing as zero.
    EXPECT_DOUBLE_EQ(customer.value(sale_settlement::kSalesOwed, -1.0), 2020);

    // A stopped run ends before its next step.
    std::atomic<bool> stop{true};
    progress.stop = &stop;
    // Cleared of the first run's names, so that the empty list below speaks for the stopped run
    // alone.
    steps.clear();
    EXPECT_THROW(backup::rebuildAfterRestore(fs, restored, progress), backup::Stopped);
    EXPECT_TRUE(steps.empty());
}

// A file of an older version holds no owed figure on its sales, and a
// status that need not agree with its receipts: each credit sale then owes
// what its records leave, with the status that follows, whatever the file
// said.
TEST_F(RestoreFiguresTest, ASaleTheFileHoldsWithoutItsOwedFigureOwesWhatItsRecordsLeave) {
    putProduct("p1", "Rice", 100);
    putShop();
    // The first columns are what the file holds, with a status that may be wrong; the last two are
    // what the rebuild must arrive at.
    struct Case {
        const char* id;
        double total, cash;
        PaymentStatus fileSays;
        double owed;
        PaymentStatus status;
    };
    // A receipt of 400 pays the oldest first.
    const Case cases[] = {
        {"s1", 1000, 0, PaymentStatus::credit, 600, PaymentStatus::partial},
        {"s2", 500, 0, PaymentStatus::paid, 500, PaymentStatus::credit},
        {"s3", 500, 200, PaymentStatus::partial, 300, PaymentStatus::partial},
        {"s4", 300, 300, PaymentStatus::paid, 0, PaymentStatus::paid},
    };
    int day = 1;
    for (const Case& c : cases) {
        SalesModel sale;
        sale.id = c.id;
        sale.businessId = "b1";
        sale.invoiceNumber = std::string("INV-") + c.id;
        sale.customerId = "c1";
        // The days count up with the table, 1 to 4 March, so the order of the cases is also the
        // order in which the receipt pays. Reordering the rows changes the expected amounts.
        sale.saleDate = DateTime::local(2026, 3, day++, 10, 0);
        sale.totalAmount = c.total;
        sale.cashReceived = c.cash;
        sale.creditAmount = c.total - c.cash;
        sale.paymentStatus = c.fileSays;
        SalesLineItem rice;
        rice.productId = "p1";
        rice.productName = "Rice";
        rice.sellingUnit = "kg";
        rice.conversionFactor = 1;
        rice.quantity = 1;
        rice.unitPrice = c.total;
        sale.lineItems = {rice};
        put("sales", c.id, sale.toJson());
    }
    ReceiptModel receipt;
    receipt.id = "r1";
    receipt.businessId = "b1";
    // The receipt is given a customer but no sale, so which sale it pays has to be worked out from
    // the dates.
    receipt.customerId = "c1";
    receipt.amount = 400;
    receipt.receiptDate = DateTime::local(2026, 3, 10, 10, 0);
    put("receipts", "r1", receipt.toJson());
    const QString path = dir_.filePath(QStringLiteral("backup.json"));
    backup::exportBackup(*db_, "b1", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    FirestoreService fs(fresh, session_);
    // Called without a check beforehand and without progress; both can be left out.
    const auto restored = backup::restoreBackup(fresh, {"b1", "owner1"}, path, DateTime::local(2026, 12, 20, 9, 0));
    ASSERT_EQ(restored.errors, 0) << restored.firstError;
    backup::rebuildAfterRestore(fs, restored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Json sale = fresh.collection("sales").doc(c.id).get().data();
        // A sale with credit must carry the figure, while one fully paid in cash must not have the
        // key at all, not even as zero.
        if (c.cash < c.total) EXPECT_DOUBLE_EQ(sale.value(sale_settlement::kOwed, -1.0), c.owed);
        else EXPECT_FALSE(sale.contains(sale_settlement::kOwed));
        EXPECT_EQ(sale.value("paymentStatus", ""), enumName(c.status));
    }
    const Json customer = fresh.collection("customers").doc("c1").get().data();
    // 600 + 500 + 300 = 1400 over the three sales still open; s4 counts in neither figure.
    EXPECT_DOUBLE_EQ(customer.value(sale_settlement::kSalesOwed, -1.0), 1400);
    EXPECT_EQ(customer.value(sale_settlement::kOpenSales, -1), 3);
}

// Every line of the two products, by id, and the kept mark (its time aside),
// read as the history reads them.
std::map<std::string, Json> linesOf(DocumentDatabase& db, const std::string& businessId) {
    std::map<std::string, Json> out;
    for (const char* product : {"p1", "p2"})
        for (const char* kind : {"sale", "purchase"}) {
            // Held by name: a loop over a temporary's documents would outlive it.
            const QuerySnapshot lines = db.collection(kProductLines)
                                            .where("businessId", "==", Json(businessId))
                                            .where("productId", "==", Json(product))
                                            .where("kind", "==", Json(kind))
                                            .orderBy("date", Direction::Descending)
                                            .get();
            for (const auto& d : lines.docs()) out.emplace(d.id(), d.data());
        }
    if (const auto mark = db.collection(kProductLines).doc(businessId + "_kept").get(); mark.exists()) {
        Json data = mark.data();
        // The time differs between two passes over the same records, so it is taken out before the
        // marks are compared.
        data.erase("keptAt");
        out.emplace(mark.id(), std::move(data));
    }
    return out;
}

// Books that hold nothing of their own get each sale's and bill's lines
// with the record; what the product pages read is then what a pass over
// every record writes, into a fresh sign-up's business or the file's own.
TEST_F(RestoreFiguresTest, LinesWrittenWithTheRecordsAreThoseAPassOverEveryRecordWrites) {
    putProduct("p1", "Rice", 100);
    putProduct("p2", "Oil", 100);
    putShop();
    SupplierModel supplier;
    supplier.id = "sup1";
    supplier.businessId = "b1";
    supplier.name = "Mill";
    put("suppliers", "sup1", supplier.toJson());
    // The price is fixed at 100, so tests vary just quantity and cost; a cost of 0 stands for a
    // line without one.
    const auto line = [](const char* product, double quantity, double cost) {
        SalesLineItem l;
        l.productId = product;
        l.productName = product;
        l.sellingUnit = "kg";
        l.conversionFactor = 1;
        l.quantity = quantity;
        l.unitPrice = 100;
        l.costPrice = cost;
        return l;
    };
    for (int i = 1; i <= 3; ++i) {
        SalesModel sale;
        sale.id = "s" + std::to_string(i);
        sale.businessId = "b1";
        sale.invoiceNumber = "INV-000" + std::to_string(i);
        sale.customerId = "c1";
        sale.customerName = "Shop";
        sale.salesmanId = "sm1";
        sale.saleDate = DateTime::local(2026, 3, i, 10, 0);
        // Lines of both products, one without a cost; the last sale's of one.
        sale.lineItems = {line("p1", i, 60)};
        if (i < 3) sale.lineItems.push_back(line("p2", 2, 0));
        for (const auto& l : sale.lineItems) sale.totalAmount += l.unitPrice * l.quantity;
        // Paid in full in cash, so no balances play into this test.
        sale.cashReceived = sale.totalAmount;
        put("sales", sale.id, sale.toJson());
    }
    PurchaseModel bill;
    bill.id = "pu1";
    bill.businessId = "b1";
    bill.supplierId = "sup1";
    bill.supplierName = "Mill";
    bill.date = DateTime::local(2026, 2, 1, 9, 0);
    bill.items = {PurchaseItemModel{.productId = "p1", .productName = "Rice", .quantity = 5, .purchasePrice = 60,
                                    .total = 300}};
    bill.totalAmount = bill.paidAmount = 300;
    put("purchases", "pu1", bill.toJson());
    const QString path = dir_.filePath(QStringLiteral("backup.json"));
    backup::exportBackup(*db_, "b1", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    // The file was exported from b1: b2 stands for restoring into a different business, b1 for
    // restoring into its own. The results must be the same in both.
    for (const std::string business : {"b2", "b1"}) {
        SCOPED_TRACE(business);
        // The session follows the target, since the service created below works for the session's
        // business.
        setBusiness(business);
        QTemporaryDir other;
        SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
        FirestoreService fs(fresh, session_);
        const backup::RestoreTarget target{business, "owner1"};
        // The plan from the check is handed on to the restore by pointer, so it has to outlive
        // that call.
        const auto plan = backup::checkBackup(fresh, target, path);
        const auto restored = backup::restoreBackup(fresh, target, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
        ASSERT_EQ(restored.errors, 0) << restored.firstError;
        // Tells that the lines went in together with the records, the path this test is about;
        // without this check a full pass in the rebuild could hide that it was not taken.
        EXPECT_TRUE(restored.linesWritten);
        backup::rebuildAfterRestore(fs, restored);
        ASSERT_TRUE(productLinesKept(fs));
        // Lines and figures are taken before the full pass below runs. Read afterwards, they would
        // be the result of that pass, compared with itself.
        const auto withRecords = linesOf(fresh, business);
        std::vector<SoldFigures> figures;
        for (const char* p : {"p1", "p2"}) figures.push_back(soldFiguresOf(fresh.collection("products").doc(p).get().data()));

        // Two lines each from the first two sales, one from the third and one from the bill.
        EXPECT_EQ(rebuildProductLines(fs), 6u);
        EXPECT_EQ(linesOf(fresh, business), withRecords);
        EXPECT_EQ(withRecords.size(), 7u);  // 6 lines and the mark
        // The bill's single line keeps an id built on pu1 in both runs, so restoring into another
        // business does not rename it.
        EXPECT_TRUE(withRecords.count("p_pu1_0"));
        EXPECT_DOUBLE_EQ(figures[0].totals.units, 6);
        EXPECT_DOUBLE_EQ(figures[0].totals.costed, 360);
        EXPECT_DOUBLE_EQ(figures[1].totals.uncosted, 4);
        // The third sale has no p2 line, so the last sale of p2 is that of 2 March, not 3 March.
        EXPECT_EQ(figures[1].lastSale, DateTime::local(2026, 3, 2, 10, 0));
    }

    // Books with records of their own get them from the pass over every record.
    QTemporaryDir other;
    SqliteDocumentDatabase held(other.path().toStdString(), "held");
    Json own = stored("products", "p1");
    own["businessId"] = "b3";
    // Stored before the restore and under an id the file does not use, so b3 already holds a
    // product of its own when the restore begins.
    held.collection("products").doc("p9").set(own);
    setBusiness("b3");
    FirestoreService fs(held, session_);
    const backup::RestoreTarget target{"b3", "owner1"};
    const auto restored = backup::restoreBackup(held, target, path, DateTime::local(2026, 12, 20, 9, 0));
    // One record of its own is enough to turn off writing lines with the records. The flag is
    // false, which leaves them to the full pass.
    EXPECT_FALSE(restored.linesWritten);
}

}  // namespace
}  // namespace tallyvo

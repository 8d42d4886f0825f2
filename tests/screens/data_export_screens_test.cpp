// The export page and the custom report builder through their real widgets
// over a real database and device store; the save dialog is replaced by a
// recording chooser that answers with a path (or cancels).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>

#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/custom_report_builder_screen.h"
#include "screens/reports/data_export_screen.h"
#include "screens/reports/data_export_sets.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/failing_database.h"
#include "support/ui_fixture.h"

namespace tallyvo::export_screens_test {
namespace {

using test::settle;

// Drives the export page and the report builder by clicking widgets found by object name, then
// checks the snack bar text, the files left in a temporary folder and the requests recorded by the
// save hook. Screens read through a wrapper that can fail or stall a collection, while tests seed
// the SQLite database directly beneath it. Exports finish asynchronously, so a test attaches a
// QSignalSpy to exportFinished before its first tap and waits with reaches() before judging the
// outcome. The clock is pinned to noon on 10 February 2026, and the default period, the presets
// and the dates in suggested file names all follow from it.
class ExportScreensTest : public ::testing::Test {
protected:
    // Each layer takes a reference to the one built before it, so the order is fixed: database,
    // failing wrapper, service. The context holds raw pointers and must be filled before a screen
    // is constructed. The owner's business is B1, the same one the seeded sales and purchases
    // carry.
    ExportScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        failing_ = std::make_unique<test::FailingDatabase>(*db_);
        fs_ = std::make_unique<FirestoreService>(*failing_, ui_.session);
        store_ = std::make_unique<LocalStorageService>(dir_.filePath(QStringLiteral("device")).toStdString());
        store_->init();
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = store_.get();
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        // Records the request before answering and calls done at once, on the same stack. answer_
        // is read at the time of the call, so a test can change the reply between taps; an empty
        // one passes back an empty path, which stands for a cancelled dialog.
        hooks_.chooseSavePath = [this](QWidget*, const QString& title, const QString& suggested,
                                       std::function<void(const QString&)> done) {
            asked_.push_back({title, suggested});
            done(answer_.isEmpty() ? QString() : dir_.filePath(answer_));
        };
    }
    ~ExportScreensTest() override {
        // A test that stopped early on an ASSERT may leave the collection held, so it is released
        // first and pending reads can finish. The window goes next, by hand: ui_ is declared
        // before the services and would otherwise outlive the objects its screens point to.
        failing_->hold("sales", false);
        ui_.window.reset();
        settle();
    }

    // Writes straight to db_, so seeding works whatever the wrapper is set to do. The model is
    // returned so that a test can compute the expected table from the very sale it stored. Id "1"
    // gives invoice INV-1, and the sale is paid in full because the cash received equals the
    // total.
    SalesModel addSale(const std::string& id, const DateTime& when, const std::string& salesmanId, double total) {
        SalesModel s;
        s.id = id;
        s.businessId = "B1";
        s.invoiceNumber = "INV-" + id;
        s.saleDate = when;
        s.salesmanId = salesmanId;
        s.salesmanName = salesmanId == "s1" ? "Hari" : "Sita";
        s.customerName = "Gita Store";
        s.totalAmount = total;
        s.cashReceived = total;
        SalesLineItem l;
        l.productId = "rice";
        l.productName = "Rice";
        l.quantity = 1;
        l.unitPrice = total;
        l.baseQuantity = 1;
        s.lineItems = {l};
        db_->collection("sales").doc(id).set(s.toJson());
        return s;
    }

    DataExportScreen* openExport() {
        auto* screen = new DataExportScreen(ui_.ctx, hooks_);
        ui_.navigator->pushPage(screen, true);
        QCoreApplication::processEvents();
        return screen;
    }

    // The ASSERT needs a void function and returns only from this helper. With a missing widget
    // the calling test is marked failed but carries on to its next line.
    static void tap(QWidget* root, const QString& name) {
        auto* w = root->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        QCoreApplication::processEvents();  // a card's tap runs queued
    }

    // Waits until the spy has seen `n` signals (one may come before the wait).
    static bool reaches(QSignalSpy& spy, int n) {
        // Waits at most 250 x 20 ms, about five seconds. The final test is for equality, so a
        // surplus signal fails as well as a missing one.
        for (int i = 0; i < 250 && spy.count() < n; ++i) QTest::qWait(20);
        return spy.count() == n;
    }

    // The marker keeps a file that cannot be opened distinct from one that exists but is empty.
    QByteArray fileBytes(const QString& name) {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Declared first so that the time is pinned before any other member is built and released
    // after all of them are gone.
    clock::ScopedNow now_{DateTime::local(2026, 2, 10, 12)};
    // Must stay above the database and the device store: members are destroyed in reverse, so both
    // are closed before the folder is removed.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    // Refers to *db_ and is itself referred to by fs_, so these three must keep their order.
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> store_;
    export_ui::ExportHooks hooks_;
    std::vector<std::pair<QString, QString>> asked_;  // title, suggested file
    // A name inside dir_, not a full path.
    QString answer_ = QStringLiteral("chosen.csv");
};

TEST_F(ExportScreensTest, OpensOnTheLastThirtyDaysWithTheTenSets) {
    auto* screen = openExport();
    EXPECT_EQ(screen->endDate(), clock::now());
    // Thirty days back from 10 February is 11 January, and the noon time of day is kept.
    EXPECT_EQ(screen->startDate(), DateTime::local(2026, 1, 11, 12));
    EXPECT_EQ(screen->findChild<QPushButton*>("exportStartDate")->text(), "📅 11/01/2026 (2082 Poush 27)");
    EXPECT_EQ(screen->findChild<QLabel*>("exportRange_sales")->text(),
              "📅 11/01/2026 (2082 Poush 27) - 10/02/2026 (2082 Magh 27)");
    for (const char* key : {"products", "customers", "suppliers"})
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("exportRange_") + key)->text(), "📦 All records");
    // Cards are looked up from the option list itself, so an option added without a card fails
    // here.
    for (const auto& o : data_export::exportOptions())
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("exportCard_") + o.key), nullptr) << o.key;
    EXPECT_FALSE(screen->findChild<QWidget*>("exportStatusCard")->isVisible());

    tap(screen, "presetThisMonth");
    // The presets for this month and today start at midnight, unlike the opening period, which
    // starts at noon.
    EXPECT_EQ(screen->startDate(), DateTime::local(2026, 2, 1));
    tap(screen, "presetToday");
    EXPECT_EQ(screen->startDate(), DateTime::local(2026, 2, 10));
    EXPECT_EQ(screen->endDate(), clock::now());
}

TEST_F(ExportScreensTest, AsksWhereFirstThenSavesTheSetWholeOrNothing) {
    auto* screen = openExport();
    QSignalSpy finished(screen, &DataExportScreen::exportFinished);
    // An empty set: asked where, then told, and nothing is written.
    tap(screen, "exportCard_sales");
    // exportFinished is emitted even when there was nothing to write, so it marks the end of a run
    // and not its success.
    ASSERT_TRUE(reaches(finished, 1));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].first, "SALES Export - Zorbani Suppliers");
    EXPECT_EQ(asked_[0].second, "sales_export_20260210.csv");
    EXPECT_EQ(SnackBar::currentText(screen), "No data found for the selected period");
    EXPECT_FALSE(QFile::exists(dir_.filePath(answer_)));
    EXPECT_FALSE(screen->isExporting());

    const SalesModel sale = addSale("1", DateTime::local(2026, 2, 9, 9), "s1", 1500);
    tap(screen, "exportCard_sales");
    ASSERT_TRUE(reaches(finished, 2));
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(SnackBar::currentText(screen), "sales exported successfully!");
    // UTF-8 without a byte-order mark, exactly the set's text.
    EXPECT_EQ(fileBytes(answer_).toStdString(), data_export::csvText(data_export::salesRows({sale})));

    // A cancelled dialog saves nothing and claims nothing.
    answer_.clear();
    // The previous export left this file behind; without removing it the check below could not
    // tell whether the cancelled run wrote anything.
    QFile::remove(dir_.filePath(QStringLiteral("chosen.csv")));
    // Replaces the earlier success message with a marker. Finding the marker unchanged afterwards
    // shows that the cancelled run put up no message of its own.
    showMessage(screen, QStringLiteral("-"));
    tap(screen, "exportCard_sales_detail");
    ASSERT_TRUE(reaches(finished, 3));
    EXPECT_EQ(asked_.back().first, "SALES_DETAIL Export - Zorbani Suppliers");
    EXPECT_EQ(SnackBar::currentText(screen), "-");
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("chosen.csv"))));
    EXPECT_FALSE(screen->isExporting());
}

// The long sets are written a sale at a time: the file holds exactly what
// the tables of the same sales give, newest first, other periods left out.
TEST_F(ExportScreensTest, TheStreamedSetsMatchTheirTables) {
    addSale("0", DateTime::local(2025, 12, 1, 9), "s1", 99);  // before the period
    const SalesModel older = addSale("1", DateTime::local(2026, 2, 1, 9), "s1", 1500);
    const SalesModel newer = addSale("2", DateTime::local(2026, 2, 9, 9), "s2", 700);
    auto* screen = openExport();
    QSignalSpy finished(screen, &DataExportScreen::exportFinished);
    // Newest first, the reverse of the order in which they were stored, so a file in insertion
    // order would not match.
    const std::vector<SalesModel> sales{newer, older};
    const std::pair<const char*, data_export::Table> sets[] = {
        {"sales", data_export::salesRows(sales)},
        {"sales_detail", data_export::salesDetailRows(sales)},
        {"commission", data_export::commissionRows(sales)}};
    int runs = 0;
    for (const auto& [key, table] : sets) {
        // Each set gets its own file, so no comparison can read the output of an earlier run.
        answer_ = QString::fromLatin1(key) + QStringLiteral(".csv");
        tap(screen, QStringLiteral("exportCard_") + QString::fromLatin1(key));
        // The spy is never cleared, so the expected count grows by one with each run.
        ASSERT_TRUE(reaches(finished, ++runs)) << key;
        EXPECT_EQ(fileBytes(answer_).toStdString(), data_export::csvText(table)) << key;
    }
}

TEST_F(ExportScreensTest, AFailedReadIsAnErrorAndWritesNothing) {
    PurchaseModel p;
    p.id = "p1";
    p.businessId = "B1";
    p.date = DateTime::local(2026, 2, 9, 9);
    db_->collection("purchases").doc("p1").set(p.toJson());
    addSale("1", DateTime::local(2026, 2, 9, 9), "s1", 1500);
    auto* screen = openExport();
    QSignalSpy finished(screen, &DataExportScreen::exportFinished);
    int runs = 0;
    for (const char* card : {"exportCard_purchases", "exportCard_purchases_detail", "exportCard_sales"}) {
        // Both purchase cards depend on the purchases collection. Matching records were seeded
        // above, so a missing file comes from the failed read and not from an empty set.
        failing_->failing = QString::fromLatin1(card).contains("sales") ? "sales" : "purchases";
        tap(screen, QString::fromLatin1(card));
        ASSERT_TRUE(reaches(finished, ++runs));
        EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error exporting: ")) << card;
        EXPECT_TRUE(SnackBar::currentText(screen).contains("backend unreachable"));
        EXPECT_FALSE(QFile::exists(dir_.filePath(answer_))) << card;
    }
}

TEST_F(ExportScreensTest, CardsIgnoreTapsWhileAnExportRuns) {
    addSale("1", DateTime::local(2026, 2, 9, 9), "s1", 1500);
    auto* screen = openExport();
    QSignalSpy finished(screen, &DataExportScreen::exportFinished);
    // Stalls the read so that the page can be inspected in the middle of an export.
    failing_->hold("sales", true);
    tap(screen, "exportCard_sales");
    EXPECT_TRUE(screen->isExporting());
    EXPECT_EQ(screen->exportStatus(), "Fetching data...");
    EXPECT_TRUE(screen->findChild<QWidget*>("exportStatusCard")->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("exportSpinner_customers")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("exportDownload_customers")->isVisible());
    // These taps must be dropped, not queued: after the release there is still one request and one
    // finished signal.
    tap(screen, "exportCard_customers");
    tap(screen, "exportCard_commission");
    // The period stays usable meanwhile.
    tap(screen, "preset7Days");
    // Seven days back from 10 February at noon.
    EXPECT_EQ(screen->startDate(), DateTime::local(2026, 2, 3, 12));
    failing_->hold("sales", false);
    ASSERT_TRUE(reaches(finished, 1));
    // Gives an export wrongly started by the ignored taps time to show up before the counts are
    // checked.
    settle();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].second, "sales_export_20260210.csv");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(screen->findChild<QWidget*>("exportDownload_customers")->isVisible());
}

TEST_F(ExportScreensTest, APageClosedMidExportWritesNothing) {
    addSale("1", DateTime::local(2026, 2, 9, 9), "s1", 1500);
    auto* screen = openExport();
    failing_->hold("sales", true);
    tap(screen, "exportCard_sales");
    ASSERT_TRUE(screen->isExporting());
    // The page is closed while its read is still held, so the data arrives only after the page has
    // gone.
    ui_.navigator->pop(screen);
    failing_->hold("sales", false);
    settle();
    // A file write still running on the global pool would otherwise finish after the check below
    // and go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    // The one request was made before the read, so a path had already been chosen when the page
    // closed.
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(QFile::exists(dir_.filePath(answer_)));
}

TEST_F(ExportScreensTest, TheBuilderOpensWithThePeriodAndItsSixColumns) {
    UserModel hari = test::userWithRole(UserRole::salesman, "s1", "Hari");
    hari.businessId = "B1";
    // The only user stored in the database; the signed-in owner exists just in the session, so the
    // list holds one salesman.
    db_->collection("users").doc("s1").set(hari.toJson());
    auto* screen = openExport();
    screen->setPeriod(DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 9));
    tap(screen, "customReportTile");
    settle();
    auto* builder = ui_.window->findChild<CustomReportBuilderScreen*>("customReportBuilderScreen");
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->startDate(), DateTime::local(2026, 2, 1));
    EXPECT_EQ(builder->endDate(), DateTime::local(2026, 2, 9));
    ASSERT_FALSE(builder->isLoadingSalesmen());
    ASSERT_EQ(builder->salesmen().size(), 1u);
    EXPECT_EQ(builder->findChild<QLabel*>("builderSelectedBadge")->text(), "6 selected");
    EXPECT_EQ(builder->findChild<QPushButton*>("builderExport")->text(), "⇩ Export Report (6 columns)");
    EXPECT_TRUE(builder->findChild<QCheckBox*>("column_credit")->isChecked());
    EXPECT_TRUE(builder->findChild<QLabel*>("columnHint_commission")->isVisible());

    // Choosing the salesman ticks his name and the commission columns;
    // clearing him unticks only the latter.
    auto* box = builder->findChild<QComboBox*>("builderSalesman");
    box->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is sent by hand.
    emit box->activated(0);
    EXPECT_EQ(builder->findChild<QLabel*>("builderCommissionNote")->text(),
              "ⓘ Commission columns auto-enabled for Hari");
    EXPECT_TRUE(builder->findChild<QCheckBox*>("column_commission_pending")->isChecked());
    EXPECT_FALSE(builder->findChild<QLabel*>("columnHint_commission")->isVisible());
    // The six opening columns plus his name and two commission columns.
    EXPECT_EQ(builder->findChild<QLabel*>("builderSelectedBadge")->text(), "9 selected");
    tap(builder, "builderClearSalesman");
    EXPECT_TRUE(builder->findChild<QCheckBox*>("column_salesman")->isChecked());
    EXPECT_FALSE(builder->findChild<QCheckBox*>("column_commission")->isChecked());
    EXPECT_FALSE(builder->findChild<QLabel*>("builderCommissionNote")->isVisible());

    // A box ticked by hand counts.
    auto* notes = builder->findChild<QCheckBox*>("column_notes");
    builder->findChild<QScrollArea*>("builderScroll")->ensureWidgetVisible(notes);
    // Aims near the left edge because a click at the centre of a wide check box can land beyond
    // its label and toggle nothing. Clearing the salesman left seven columns, and this one makes
    // eight.
    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(8, notes->height() / 2));  // on its box
    EXPECT_EQ(builder->findChild<QLabel*>("builderSelectedBadge")->text(), "8 selected");

    // None, then Export: refused, nothing read or asked.
    tap(builder, "builderSelectNone");
    auto* exportButton = builder->findChild<QPushButton*>("builderExport");
    EXPECT_EQ(exportButton->text(), "⇩ Export Report (0 columns)");
    // The button stays enabled with no columns; the refusal comes on the click, as a message.
    EXPECT_TRUE(exportButton->isEnabled());
    tap(builder, "builderExport");
    EXPECT_EQ(SnackBar::currentText(builder), "Please select at least one column");
    EXPECT_FALSE(builder->isExporting());
    EXPECT_TRUE(asked_.empty());
    tap(builder, "builderSelectAll");
    EXPECT_EQ(builder->findChild<QLabel*>("builderSelectedBadge")->text(), "17 selected");
}

TEST_F(ExportScreensTest, TheBuilderWritesTheDatabasesSalesOfThePeriodAndSalesman) {
    // The extra 0.004 shows the rounding: the row checked below must read 1500.00.
    SalesModel inside = addSale("1", DateTime::local(2026, 2, 9, 9), "s1", 1500.004);
    // Its commission is worked out but not paid: the report says so, as the commission report does.
    inside.commissionAmount = 14.7;
    inside.commissionCalculated = true;
    CommissionModel earned;
    earned.id = "k1";
    earned.businessId = "B1";
    earned.salesId = inside.id;
    earned.salesmanId = "s1";
    earned.saleDate = inside.saleDate;
    earned.totalCommission = 14.7;
    // Pending equals the total, so none of it has been paid and the state column reads Pending.
    earned.pendingCommission = 14.7;
    earned.status = CommissionStatus::pending;
    db_->collection("commissions").doc(earned.id).set(earned.toJson());
    // Stores the sale again under the same id, now with its commission fields, over the copy
    // addSale wrote.
    db_->collection("sales").doc(inside.id).set(inside.toJson());
    addSale("2", DateTime::local(2026, 2, 9, 10), "s2", 700);  // another salesman's
    addSale("3", DateTime::local(2026, 1, 2, 10), "s1", 900);  // before the period
    // The device holds none of them: the report reads the database.
    UserModel hari = test::userWithRole(UserRole::salesman, "s1", "Hari");
    hari.businessId = "B1";

    auto* builder = new CustomReportBuilderScreen(ui_.ctx, DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 9),
                                                  hooks_);
    ui_.navigator->pushPage(builder, true);
    settle();
    QSignalSpy finished(builder, &CustomReportBuilderScreen::exportFinished);
    // Also turns on the commission columns, which the 14.70 and Pending checks below rely on.
    builder->selectSalesman(hari);
    tap(builder, "builderExport");
    // Holds only right after the tap, while the export is still running.
    EXPECT_EQ(builder->findChild<QPushButton*>("builderExport")->text(), "Exporting...");
    EXPECT_FALSE(builder->findChild<QPushButton*>("builderExport")->isEnabled());
    ASSERT_TRUE(reaches(finished, 1));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].first, "Custom Sales Report - Zorbani Suppliers");
    EXPECT_EQ(asked_[0].second, "custom_sales_report_20260210.csv");
    EXPECT_EQ(SnackBar::currentText(builder), "Custom report exported!");
    // The expected text uses the columns the builder has ticked at this moment, so it follows the
    // default selection if that changes.
    EXPECT_EQ(fileBytes(answer_).toStdString(),
              data_export::csvText(custom_report::rows({inside}, builder->columns().selectedKeys(), {},
                                                       custom_report::commissionStates({earned}))));
    const QList<QByteArray> lines = fileBytes(answer_).split('\n');
    ASSERT_GE(lines.size(), 2);
    // Checked against literal text because the comparison above builds its expectation with the
    // same formatting code and would not notice a mistake there.
    EXPECT_TRUE(lines[1].contains(",1500.00,") && lines[1].contains(",14.70,Pending"))
        << lines[1].toStdString();

    // No sale of the period: a warning, nothing asked.
    builder->setPeriod(DateTime::local(2025, 2, 1), DateTime::local(2025, 2, 9));
    tap(builder, "builderExport");
    ASSERT_TRUE(reaches(finished, 2));
    EXPECT_EQ(SnackBar::currentText(builder), "No sales found for the selected filters");
    // Still the one request from the first run. The builder looks for sales before asking for a
    // path, whereas the export page asks first even when its set is empty.
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(builder->isExporting());
}

}  // namespace
}  // namespace tallyvo::export_screens_test

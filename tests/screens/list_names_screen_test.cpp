/*
 * Checks the screen that lists product and customer names in English and Nepali, using a real
 * SQLite database in a temporary directory. Records are written straight to that database, while
 * the screen reads through a service built on a wrapper that can be told to fail for a named
 * collection. Each test opens the screen, waits for loading to end and compares labels found by
 * object name.
 */
#include "screens/maintenance/list_names_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "components/snack_bar.h"
#include "core/app_context.h"
#include "platform/database/sqlite_document_db.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "support/failing_database.h"

namespace tallyvo {
namespace {

class ListNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Built from the bottom up: the wrapper refers to the database and the service to the
        // wrapper. The members are declared in the same order, so they are torn down from the top.
        db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "names");
        failing = std::make_unique<test::FailingDatabase>(*db);
        session.setCurrentUser(testing::makeUser("owner1", "b1"));
        fs = std::make_unique<FirestoreService>(*failing, session);
        ctx.firestore = fs.get();
        ctx.session = &session;
    }
    void put(const char* collection, const char* id, Json data) {
        // Stamps the record with b1, the business of the signed-in user, so tests need not repeat
        // it.
        data["businessId"] = "b1";
        db->collection(collection).doc(id).set(data);
    }
    void putCustomer(const char* id, const char* name, const char* nepali, const char* address,
                     bool active = true) {
        put("customers", id,
            {{"name", name}, {"nameNepali", nepali}, {"address", address}, {"isActive", active},
             {"phone", "9800000000"}, {"createdBySalesmanId", "s1"},
             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    std::unique_ptr<ListNamesScreen> openScreen() {
        auto screen = std::make_unique<ListNamesScreen>(ctx);
        screen->resize(800, 900);
        screen->show();
        // A timeout is recorded as a failure but the screen is still returned. The caller owns it,
        // and as a local of the test it is gone before the fixture's service.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
        QApplication::processEvents();
        return screen;
    }
    static QString text(QWidget* w, const char* name) {
        auto* l = w->findChild<QLabel*>(name);
        // A missing label gives a text of its own, so it cannot be mistaken for an empty one.
        return l ? l->text() : QStringLiteral("<none>");
    }
    static QStringList texts(QWidget* w, const char* name) {
        QStringList out;
        for (auto* l : w->findChildren<QLabel*>(name)) out << l->text();
        // Sorted, so expected lists are written in sorted order and say nothing about the order on
        // the page.
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<SqliteDocumentDatabase> db;
    std::unique_ptr<test::FailingDatabase> failing;
    testing::FakeSession session;
    std::unique_ptr<FirestoreService> fs;
    AppContext ctx;
};

TEST_F(ListNamesTest, ListsProductsAndActiveCustomers) {
    put("products", "p1", {{"name", "Rice"}, {"nameNepali", "चामल"}, {"category", "Grains"}});
    put("products", "p2", {{"name", "Soap"}, {"nameNepali", ""}, {"category", ""}});
    putCustomer("c1", "Ram Store", "राम स्टोर", "");
    putCustomer("c2", "Sita Mart", "", "Baneshwor");
    putCustomer("c3", "Closed Shop", "", "", /*active=*/false);

    auto screen = openScreen();
    EXPECT_EQ(screen->appBar()->title(), "English / Nepali Names List");
    EXPECT_EQ(text(screen.get(), "productsHeading"), "PRODUCTS (2)");
    // Three customers are stored, but the inactive c3 is left out of count and names.
    EXPECT_EQ(text(screen.get(), "customersHeading"), "CUSTOMERS (2)");
    // Soap has an empty category and is tagged General.
    EXPECT_EQ(texts(screen.get(), "categoryTag"), QStringList({"General", "Grains"}));
    EXPECT_EQ(texts(screen.get(), "englishName"),
              QStringList({"Ram Store", "Rice", "Sita Mart", "Soap"}));
    // Soap and Sita Mart have no Nepali name, hence the placeholder twice.
    EXPECT_EQ(texts(screen.get(), "nepaliName"),
              QStringList({"(Not set)", "(Not set)", "चामल", "राम स्टोर"}));
    // Ram Store's empty address gets no label, not a blank one.
    EXPECT_EQ(texts(screen.get(), "customerAddress"), QStringList({"Address: Baneshwor"}));
    EXPECT_TRUE(SnackBar::currentText(screen.get()).isEmpty())
        << SnackBar::currentText(screen.get()).toStdString();
}

TEST_F(ListNamesTest, EmptyListsShowCountZero) {
    auto screen = openScreen();
    EXPECT_EQ(text(screen.get(), "productsHeading"), "PRODUCTS (0)");
    EXPECT_EQ(text(screen.get(), "customersHeading"), "CUSTOMERS (0)");
    EXPECT_TRUE(screen->findChildren<QWidget*>("productCard").isEmpty());
}

TEST_F(ListNamesTest, AFailedQueryShowsTheErrorAndNoLists) {
    put("products", "p1", {{"name", "Rice"}});
    // Only the customers query fails. The stored product must still not be listed, so one failure
    // leaves both lists at 0.
    failing->failing = "customers";
    auto screen = openScreen();
    EXPECT_TRUE(SnackBar::currentText(screen.get()).startsWith("Error: "));
    EXPECT_TRUE(SnackBar::currentText(screen.get()).contains("backend unreachable"));
    EXPECT_EQ(text(screen.get(), "productsHeading"), "PRODUCTS (0)");
    EXPECT_EQ(text(screen.get(), "customersHeading"), "CUSTOMERS (0)");
}

}  // namespace
}  // namespace tallyvo

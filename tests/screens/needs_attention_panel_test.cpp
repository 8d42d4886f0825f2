// "Needs Attention" on two devices of one business, the owner's and the
// salesman's, through the real panels: Drop asks first, and what one device
// drops or adds every device's panel follows at once, with no
// synchronisation in between.
#include "screens/sales/needs_attention_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "components/qt_text.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/refused_records.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;
using test::waitLong;

// One device with its own window, session and local store. The database comes from outside and is
// the one thing two devices have in common, so whatever passes between their panels passes through
// it.
struct Device {
    test::UiFixture ui;
    std::unique_ptr<FirestoreService> fs;
    std::unique_ptr<LocalStorageService> local;
    NeedsAttentionPanel* panel = nullptr;

    // The panel receives the context in its constructor, so the user and both services are put in
    // place first. The window becomes its parent and owns it; the plain pointer here does not.
    Device(DocumentDatabase& db, UserRole role, const std::string& uid) {
        // Any uid but "o1" gets the name Hari, which with "s1" matches the salesman written on the
        // refused sales.
        UserModel u = test::userWithRole(role, uid, uid == "o1" ? "Owner" : "Hari");
        u.businessId = "B1";
        ui.session.user.emplace(u);
        fs = std::make_unique<FirestoreService>(db, ui.session);
        local = std::make_unique<LocalStorageService>(ui.dir.path().toStdString() + "/device");
        local->init();
        ui.ctx.firestore = fs.get();
        ui.ctx.localStorage = local.get();
        panel = new NeedsAttentionPanel(ui.ctx, ui.window.get());
        ui.window->layout()->addWidget(panel);
        settle();
    }
    // Tells whether a card for this record exists below the panel, not whether it can be seen.
    bool shows(const std::string& id) const { return panel->findChild<QWidget*>(q("refused_" + id)) != nullptr; }
};

class NeedsAttentionPanelTest : public ::testing::Test {
protected:
    // dir_ has to be declared before db_: members are built in that order and the database opens
    // inside the directory. They are destroyed in reverse, so the database goes before its files.
    NeedsAttentionPanelTest() : db_(dir_.path().toStdString(), "testdb") {}

    // Writes the refusal straight into the shared database, past both devices, as news from
    // outside. The sale's id is also the document's id, so refusing the same id again replaces the
    // record.
    void refuse(const std::string& id, double amount) {
        SalesModel sale;
        sale.id = id;
        sale.businessId = "B1";
        sale.invoiceNumber = "LOCAL-" + id;
        sale.salesmanId = "s1";
        sale.salesmanName = "Hari";
        sale.customerName = "Sita Store";
        sale.totalAmount = amount;
        RefusedRecord r = refusals::ofSale(sale, "Insufficient stock! Van has only 0", clock::now());
        Json doc = r.toJson();
        doc["businessId"] = "B1";
        db_.collection("refused_records").doc(id).set(doc);
    }
    bool stored(const std::string& id) { return db_.collection("refused_records").doc(id).get().exists(); }

    QTemporaryDir dir_;
    SqliteDocumentDatabase db_;
};

// EXPECT is used because ASSERT needs a function that returns nothing. A missing button is
// reported by name and null is returned. With several cards the first match is taken, so the tests
// keep one record at a time.
QPushButton* button(QWidget* root, const char* name) {
    auto* b = root->findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

TEST_F(NeedsAttentionPanelTest, DropAsksFirstAndEveryDeviceFollowsAtOnce) {
    // Stored before either device exists, so this one arrives with the panels' first load; r2
    // further down arrives while they are open.
    refuse("r1", 720);
    Device owner(db_, UserRole::owner, "o1");
    Device salesman(db_, UserRole::salesman, "s1");
    ASSERT_TRUE(waitLong([&] { return owner.panel->count() == 1 && salesman.panel->count() == 1; }));
    EXPECT_TRUE(owner.shows("r1"));
    EXPECT_TRUE(salesman.shows("r1"));
    EXPECT_NE(salesman.panel->findChild<QPushButton*>(QStringLiteral("editRefused")), nullptr);

    // One click only asks; cancelled, nothing is dropped anywhere.
    QTest::mouseClick(button(owner.panel, "dropRefused"), Qt::LeftButton);
    settle();
    auto* ask = owner.panel->findChild<QWidget*>(QStringLiteral("dropRefusedDialog"));
    ASSERT_NE(ask, nullptr);
    const QString message = ask->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text();
    // The question has to name the invoice and the amount, so that the user can tell which sale
    // would be lost.
    EXPECT_TRUE(message.contains(QStringLiteral("LOCAL-r1"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("720"))) << message.toStdString();
    QTest::mouseClick(button(ask, "dialogCancel"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(stored("r1"));
    EXPECT_EQ(owner.panel->count(), 1);

    // Confirmed on the owner's device: gone from the books and, without a
    // synchronisation, from the salesman's panel with its Edit and Drop.
    QTest::mouseClick(button(owner.panel, "dropRefused"), Qt::LeftButton);
    settle();
    // Looked up again, since the dialog found earlier was dismissed by Cancel and its pointer must
    // not be reused.
    ask = owner.panel->findChild<QWidget*>(QStringLiteral("dropRefusedDialog"));
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(button(ask, "dialogConfirm"), Qt::LeftButton);
    // Dropping is finished when both the document and the owner's card are gone; the two need not
    // happen in the same moment.
    ASSERT_TRUE(waitLong([&] { return !stored("r1") && owner.panel->count() == 0; }));
    ASSERT_TRUE(waitLong([&] { return salesman.panel->count() == 0; }));
    EXPECT_FALSE(salesman.shows("r1"));
    EXPECT_EQ(salesman.panel->findChild<QPushButton*>(QStringLiteral("dropRefused")), nullptr);
    EXPECT_FALSE(owner.panel->isVisible());
    // The salesman's own store must be empty too, or the record could come back from there.
    EXPECT_TRUE(salesman.local->getRefusedRecords().empty());

    // A refusal the books keep later shows on the owner's panel at once.
    refuse("r2", 300);
    ASSERT_TRUE(waitLong([&] { return owner.panel->count() == 1 && salesman.panel->count() == 1; }));
    // An empty panel hides itself, so a new record has to bring it back into view as well as add a
    // card.
    EXPECT_TRUE(owner.panel->isVisible());
    EXPECT_TRUE(owner.shows("r2"));
}

}  // namespace
}  // namespace tallyvo

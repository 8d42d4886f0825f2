// The return entry and the return list against a real database: the
// stepper's limits after an earlier return, the posting on "Process
// Return", the list's search and a query that hangs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/sales/sales_return_entry_screen.h"
#include "screens/sales/sales_return_list_screen.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// The embedded database with a gate: while closed, queries wait (a cloud
// that does not answer).
class GatedDatabase final : public DocumentDatabase {
public:
    // Holds a reference, so inner must outlive the gate. The gate starts open, and a test closes
    // it when it wants a query to hang.
    explicit GatedDatabase(DocumentDatabase& inner) : inner_(inner) {}
    // Stops queries that reach the gate from now on; one that is already past it runs to its end.
    void close() {
        std::lock_guard l(m_);
        open_ = false;
    }
    // Sets the flag under the mutex so that no waiting query misses the wake-up, then wakes them
    // all, as several may be waiting.
    void open() {
        {
            std::lock_guard l(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    // Waits on the caller's thread, so the screen must query from another thread than the one that
    // opens the gate. The lock is dropped before the inner query, so close() and open() do not
    // have to wait for a running read. Single documents, writes and listeners pass even while the
    // gate is closed.
    QuerySnapshot runQuery(const Query& query) override {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return open_; });
        l.unlock();
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
};

// The base quantity is the sold quantity times the factor: 3 boxes of 12 give 36. Stock is counted
// in these base units, prices in the selling unit.
SalesLineItem lineOf(const std::string& product, double quantity, double price, const std::string& unit,
                     double factor) {
    SalesLineItem l;
    l.productId = product;
    l.productName = product == "rice" ? "Rice" : "Oil";
    l.quantity = quantity;
    l.unitPrice = price;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    l.baseQuantity = quantity * factor;
    return l;
}

// One business with two products, one customer and one credit sale of 3 x 600 + 2.5 x 200 = 2300.
// The service reads through the gate, while the tests write and check through sqlite_ directly, so
// their own access never hangs.
class ReturnScreensTest : public ::testing::Test {
protected:
    ReturnScreensTest() {
        sqlite_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        db_ = std::make_unique<GatedDatabase>(*sqlite_);
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        ui_.ctx.firestore = fs_.get();
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        put("products", "rice", {{"id", "rice"}, {"businessId", "B1"}, {"name", "Rice"}, {"godownStock", 100},
                                  {"vanStock", 0}});
        put("products", "oil", {{"id", "oil"}, {"businessId", "B1"}, {"name", "Oil"}, {"godownStock", 10},
                                {"vanStock", 0}});
        put("customers", "c1", {{"id", "c1"}, {"businessId", "B1"}, {"name", "Sita Store"}, {"phone", "98"},
                                {"outstandingBalance", 1000}});
        SalesModel s;
        s.id = "s1";
        s.businessId = "B1";
        s.invoiceNumber = "INV-0042";
        s.saleDate = DateTime::local(2025, 3, 1, 10, 0);
        s.customerId = "c1";
        s.customerName = "Sita Store";
        s.customerNameNepali = "सीता स्टोर";
        s.salesmanName = "Hari";
        // Three boxes of 12 and 2.5 litres of oil.
        s.lineItems = {lineOf("rice", 3, 600, "Box", 12), lineOf("oil", 2.5, 200, "litre", 1)};
        s.totalAmount = 2300;
        s.creditAmount = 2300;
        put("sales", "s1", s.toJson());
    }
    // The gate opens first, so that a query still waiting there can finish. The window then goes
    // before the services its pages use, which member order alone would destroy earlier.
    ~ReturnScreensTest() override {
        db_->open();
        ui_.window.reset();
        settle();
    }

    void put(const std::string& collection, const std::string& id, const Json& data) {
        sqlite_->collection(collection).doc(id).set(data);
    }
    Json stored(const std::string& collection, const std::string& id) {
        return sqlite_->collection(collection).doc(id).get().data();
    }

    // The spy is made before the push, so a load that finishes at once is not waited for a second
    // time.
    SalesReturnEntryScreen* openEntry() {
        auto* screen = new SalesReturnEntryScreen(ui_.ctx);
        QSignalSpy loaded(screen, &SalesReturnEntryScreen::loaded);
        ui_.navigator->pushPage(screen, false);
        if (loaded.isEmpty()) {
            EXPECT_TRUE(loaded.wait(5000));
        }
        return screen;
    }
    // Expects the search text to leave exactly one sale and picks it by emitting the list's click
    // signal. The count is checked without a wait, so the sale must be among those already loaded.
    // A failed ASSERT returns from this helper only; the calling test goes on.
    void chooseSale(SalesReturnEntryScreen* screen, const QString& search) {
        QTest::mouseClick(screen->findChild<QPushButton*>("saleSelector"), Qt::LeftButton);
        auto* dialog = screen->findChild<AppDialog*>("saleSearchDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("saleSearchField")->setText(search);  // typed text, Devanagari too
        auto* list = dialog->findChild<QListWidget*>("saleSearchList");
        ASSERT_EQ(list->count(), 1);
        emit list->itemClicked(list->item(0));
        settle();
    }
    // Lines follow the order of the sale's items: 0 is the rice, 1 the oil. The button names
    // repeat on each line, so the search starts from the line's own frame.
    static QToolButton* control(SalesReturnEntryScreen* s, int line, const char* name) {
        return s->findChildren<QFrame*>("returnLine").at(line)->findChild<QToolButton*>(name);
    }

    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 12, 0)};
    QTemporaryDir dir_;
    test::UiFixture ui_;
    // The service refers to the gate and the gate to this database, so the three are declared in
    // that order and destroyed in reverse.
    std::unique_ptr<SqliteDocumentDatabase> sqlite_;
    std::unique_ptr<GatedDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(ReturnScreensTest, StepperStopsAtWhatIsLeftAndTheReturnIsPosted) {
    // One box came back before.
    SalesReturnModel earlier;
    earlier.id = "r0";
    earlier.businessId = "B1";
    earlier.originalSaleId = "s1";
    earlier.returnNumber = "RET-1";
    // One box of the three, tied to the sale by originalSaleId above; it lowers what can still be
    // returned to two.
    earlier.lineItems = {{"rice", "Rice", "", 1, 600, 600, 12, "Box"}};
    put("sales_returns", "r0", earlier.toJson());

    auto* screen = openEntry();
    EXPECT_FALSE(screen->findChild<QPushButton*>("processReturnButton")->isEnabled());
    chooseSale(screen, "सीता");  // found by the Nepali name
    auto* plus = control(screen, 0, "plusButton");
    auto* minus = control(screen, 0, "minusButton");
    EXPECT_FALSE(minus->isEnabled());
    // More clicks than boxes left, to show that the stepper stops by itself.
    for (int i = 0; i < 5; ++i) QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(screen->quantities()[0], 2);  // 3 sold, 1 returned before
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_TRUE(minus->isEnabled());
    // 2.5 litres sold: 2 whole litres can come back.
    auto* oilPlus = control(screen, 1, "plusButton");
    for (int i = 0; i < 4; ++i) QTest::mouseClick(oilPlus, Qt::LeftButton);
    EXPECT_EQ(screen->quantities()[1], 2);
    // Takes the oil back to 1, so the total is 2 x 600 + 1 x 200 = 1400.
    QTest::mouseClick(control(screen, 1, "minusButton"), Qt::LeftButton);
    EXPECT_EQ(screen->findChild<QLabel*>("returnTotal")->text(), "Rs.1,400.00");
    EXPECT_EQ(screen->findChild<QLabel*>("refundSummary")->text(),
              "Customer balance will be reduced by Rs.1,400.00");

    test::keepScreenshots(ui_.window.get(), "sales-return-entry");
    QTest::mouseClick(screen->findChild<QPushButton*>("processReturnButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(ui_.navigator->depth(), 0);  // the form finished
    // The rest of the number is made when the return is posted, so only its start is compared.
    EXPECT_TRUE(SnackBar::currentText(ui_.window.get()).startsWith("Return RET-"));
    // Two boxes of 12 put 24 on the 100 in stock. The oil below has factor 1, so one litre makes
    // 10 into 11.
    EXPECT_EQ(stored("products", "rice")["godownStock"], 124);
    EXPECT_EQ(stored("products", "oil")["godownStock"], 11);
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), -400);  // 1000 - 1400, no floor
}

TEST_F(ReturnScreensTest, ChoosingAnotherSaleResetsQuantitiesButKeepsTheReason) {
    auto* screen = openEntry();
    chooseSale(screen, "inv-00");  // lower case finds "INV-0042"
    QTest::mouseClick(control(screen, 0, "plusButton"), Qt::LeftButton);
    screen->findChild<QRadioButton*>("reason_expired")->click();
    screen->findChild<QRadioButton*>("refund_cash")->click();
    EXPECT_EQ(screen->findChild<QLabel*>("refundSummary")->text(), "Cash refund of Rs.600.00");
    QTest::mouseClick(screen->findChild<QToolButton*>("clearSaleButton"), Qt::LeftButton);
    // Without a sale there are no lines and so no quantities at all; choosing one again gives a
    // zero for each line.
    EXPECT_TRUE(screen->quantities().empty());
    EXPECT_EQ(screen->findChild<QPushButton*>("saleSelector")->text(), "Tap to search and select a sale...");
    chooseSale(screen, "Sita");
    EXPECT_EQ(screen->quantities(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_TRUE(screen->findChild<QRadioButton*>("reason_expired")->isChecked());
    // The reason is still set, but with all quantities at zero there is nothing to process.
    EXPECT_FALSE(screen->findChild<QPushButton*>("processReturnButton")->isEnabled());
}

// The picker opens on the newest sales; an older one is found where the
// sales are stored, after a pause in typing, and what was typed stays.
TEST_F(ReturnScreensTest, PickerFindsASaleOlderThanTheNewestInTheDatabase) {
    for (int i = 0; i < 120; ++i) {
        SalesModel s;
        s.id = "n" + std::to_string(i);
        s.businessId = "B1";
        s.invoiceNumber = "INV-" + std::to_string(1000 + i);
        // From 8:00 on 2 March, a minute apart, so all 120 are newer than INV-0042 of 1 March.
        // With the newest 100 loaded, that sale is not among them.
        s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 3, 2, 8).addMicros(i * 60'000'000LL);
        s.customerId = "c2";
        s.customerName = "Ram Traders";
        s.lineItems = {lineOf("oil", 1, 200, "litre", 1)};
        s.totalAmount = 200;
        put("sales", s.id, s.toJson());
    }
    auto* screen = openEntry();
    ASSERT_EQ(screen->sales().size(), 100u);
    // The last one added, 1000 + 119.
    EXPECT_EQ(screen->sales().front().invoiceNumber, "INV-1119");

    QTest::mouseClick(screen->findChild<QPushButton*>("saleSelector"), Qt::LeftButton);
    auto* dialog = screen->findChild<AppDialog*>("saleSearchDialog");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("saleSearchList");
    EXPECT_EQ(list->count(), 100);
    auto* field = dialog->findChild<QLineEdit*>("saleSearchField");
    QSignalSpy shown(screen, &SalesReturnEntryScreen::searchShown);
    // Typed key by key, as a user would. The loaded sales are filtered at once and give nothing;
    // the match from the database comes later with searchShown.
    QTest::keyClicks(field, "sita");
    EXPECT_EQ(list->count(), 0);  // not among the newest
    ASSERT_TRUE(shown.wait(5000));
    settle();
    EXPECT_EQ(field->text(), "sita");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("INV-0042"));
    emit list->itemClicked(list->item(0));
    // Gives the event loop a turn before settling, so that work queued by the click can start.
    QTest::qWait(0);
    settle();
    // The plus button's limit depends on earlier returns of this sale, so they must have been read
    // before the button is checked.
    ASSERT_TRUE(screen->returnsKnown());
    EXPECT_EQ(screen->findChild<QPushButton*>("saleSelector")->text(), "INV-0042 - Sita Store / सीता स्टोर");
    EXPECT_TRUE(control(screen, 0, "plusButton")->isEnabled());
}

TEST_F(ReturnScreensTest, ListSearchesAndKeepsItsListWhenTheQueryHangs) {
    for (const auto& [id, number, invoice, reason, total] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string, double>>{
             {"r1", "RET-111", "INV-0042", "damaged", 600}, {"r2", "RET-222", "INV-0077", "mystery", 200}}) {
        SalesReturnModel r;
        r.id = id;
        r.businessId = "B1";
        r.returnNumber = number;
        r.originalInvoiceNumber = invoice;
        r.customerName = "Sita Store";
        r.returnReason = reason;
        r.refundMethod = id == "r1" ? "cash" : "store_credit";
        r.totalReturnAmount = total;
        r.returnDate = DateTime::local(2025, 3, id == "r1" ? 2 : 3);
        put("sales_returns", id, r.toJson());
    }
    SalesReturnListHooks hooks;
    // Short, so that the hanging query at the end of the test is given up after 300 ms.
    hooks.queryLimit = std::chrono::milliseconds(300);
    auto* screen = new SalesReturnListScreen(ui_.ctx, hooks);
    QSignalSpy done(screen, &SalesReturnListScreen::loadFinished);
    ui_.navigator->pushPage(screen, false);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(screen->findChild<QLabel*>("returnsCount")->text(), "2 Returns");
    EXPECT_EQ(screen->findChild<QLabel*>("returnsTotal")->text(), "Total: Rs.800.00");
    auto cards = screen->findChildren<QFrame*>("returnCard");
    ASSERT_EQ(cards.size(), 2);
    // The newer return comes first, here r2 of 3 March. Its reason is not a known one and gets a
    // general badge, while its refund method is shown as stored.
    EXPECT_EQ(cards[0]->findChild<QLabel*>("reasonBadge")->text(), "Other");
    EXPECT_EQ(cards[0]->findChild<QLabel*>("refundBadge")->text(), "store_credit");

    QTest::mouseClick(cards[1], Qt::LeftButton);
    test::keepScreenshots(ui_.window.get(), "sales-return-list");
    auto* search = screen->findChild<QLineEdit*>("returnsSearch");
    QTest::keyClicks(search, "inv-0042");
    ASSERT_TRUE(done.wait(5000));  // a search reads its matches behind the list
    EXPECT_EQ(screen->shownReturns().size(), 1u);
    search->setText("nothing like it");
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(screen->findChild<QLabel*>("returnsCount")->text(), "0 Returns");
    EXPECT_EQ(screen->findChild<QLabel*>("returnsTotal")->text(), "Total: Rs.0.00");
    EXPECT_TRUE(screen->findChild<QLabel*>("emptyState")->isVisible());
    search->clear();
    // Waits for the reload that clearing starts; otherwise its signal could be taken for that of
    // the hanging load below.
    ASSERT_TRUE(done.wait(5000));

    db_->close();
    screen->loadReturns();
    EXPECT_TRUE(screen->isLoading());
    // The load ends by its time limit while the query itself is still stuck at the gate.
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(SnackBar::currentText(screen), "Error loading returns: timed out");
    // A failed load leaves the two returns of the last good one in place.
    EXPECT_EQ(screen->shownReturns().size(), 2u);
    // Lets the stuck query go on before the test ends.
    db_->open();
}

TEST_F(ReturnScreensTest, ListShowsTheFirstPageWithEveryReturnsFiguresAndPagesOn) {
    for (int i = 0; i < 90; ++i) {
        SalesReturnModel r;
        r.id = "r" + std::to_string(100 + i);
        r.businessId = "B1";
        r.returnNumber = "RET-" + std::to_string(100 + i);
        r.originalInvoiceNumber = "INV-" + std::to_string(i);
        // True for i = 0, 9, ... 81, which makes 10 of the 90 and is what the search at the end
        // must count.
        r.customerName = i % 9 == 0 ? "Gita Traders" : "Sita Store";
        r.totalReturnAmount = 10 + i;
        // 28 days to a month keeps each date valid, February included. The dates rise with i and
        // run into April, past the pinned now, so the list must not stop at today.
        r.returnDate = DateTime::local(2025, 1 + i / 28, 1 + i % 28, 9 + i % 2);  // newest last
        put("sales_returns", r.id, r.toJson());
    }
    SalesReturnModel other;  // another business's return
    other.id = "x1";
    other.businessId = "B2";
    other.totalReturnAmount = 5000;
    // The latest date of all and a large amount: if it slipped in, it would be the first card and
    // would raise the total by 5000.
    other.returnDate = DateTime::local(2025, 6, 1);
    put("sales_returns", other.id, other.toJson());

    auto* screen = new SalesReturnListScreen(ui_.ctx);
    QSignalSpy done(screen, &SalesReturnListScreen::loadFinished);
    ui_.navigator->pushPage(screen, false);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(screen->findChild<QLabel*>("returnsCount")->text(), "90 Returns");
    EXPECT_EQ(screen->findChild<QLabel*>("returnsTotal")->text(), "Total: Rs.4,905.00");  // 10 + 11 + ... + 99
    auto cards = screen->findChildren<QFrame*>("returnCard");
    // One page of cards, while the count and total above already cover all 90.
    ASSERT_EQ(cards.size(), 40);
    EXPECT_EQ(cards[0]->findChild<QLabel*>("returnNumber")->text(), "RET-189");

    auto* more = screen->findChild<QPushButton*>("showMoreButton");
    for (int step = 0; step < 4 && !more->isHidden(); ++step) {
        // Waits until the next page is read before asking for it: 80 returns before the first
        // click, then min(90, 120) = 90 before the second. After that the button hides and the
        // loop ends; its limit of four keeps a button that never hides from looping forever.
        ASSERT_TRUE(test::waitLong([&] { return screen->shownReturns().size() >= std::min(90u, 40u * (step + 2)); }));
        QTest::mouseClick(more, Qt::LeftButton);
        test::settle();
    }
    cards = screen->findChildren<QFrame*>("returnCard");
    ASSERT_EQ(cards.size(), 90);
    EXPECT_TRUE(more->isHidden());
    // The oldest return closes the list, so the pages followed each other without changing the
    // order.
    EXPECT_EQ(cards[89]->findChild<QLabel*>("returnNumber")->text(), "RET-100");

    // A search finds its matches across every page, its figures with them.
    QTest::keyClicks(screen->findChild<QLineEdit*>("returnsSearch"), "gita");
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(screen->findChild<QLabel*>("returnsCount")->text(), "10 Returns");
    EXPECT_EQ(screen->findChildren<QFrame*>("returnCard").size(), 10);
}

}  // namespace
}  // namespace tallyvo

// The sales list against a real database: what each role sees, the filter
// sheet, and a salesman's cached sales surviving the cloud refresh, offline
// and online.
#include "screens/sales/sales_list_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/recording_link_opener.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Checks the sales list screen by writing sales straight into an embedded database, opening the
// screen through the navigator and comparing its sales, labels and cards with figures worked out
// by hand. The fixture pins the clock, signs in an owner and stores four sales; a test wanting
// another role signs in again before it opens the page. Loads end in the screen's loaded signal,
// so spies are made before the step that triggers it. Some tests put a counting or blocking
// database between screen and store to see which reads happen and when. Whatever the page reads
// from must outlive the page.
SalesModel listedSale(const std::string& id, const std::string& salesman, const std::string& customer,
                  PaymentStatus status, double total, double cash, DateTime date) {
    SalesModel s;
    s.id = id;
    s.businessId = "B1";
    s.invoiceNumber = "INV-" + id;
    s.saleDate = date;
    s.salesmanId = salesman;
    s.salesmanName = salesman == "s1" ? "Hari" : "Gopal";
    s.customerId = customer;
    s.customerName = customer == "c1" ? "Sita Store" : "Ram Traders";
    s.paymentStatus = status;
    SalesLineItem l;
    l.productId = "rice";
    l.productName = "Rice";
    l.quantity = 2;
    l.unitPrice = total / 2;
    l.costPrice = total / 4;
    l.conversionFactor = 1;
    s.lineItems = {l};
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    s.createdByRole = "owner";
    s.createdAt = date;
    s.updatedAt = date;
    s.isSynced = true;
    return s;
}

// Sales a, b and c fall in March up to the pinned noon of the 5th; "old" falls in February and
// shows when a range leaks. Together a, b and c give total 1800, cash 1100 and credit 700, the
// base for the sums in the tests.
class SalesListTest : public ::testing::Test {
protected:
    SalesListTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        signIn(UserRole::owner, "o1");
        put(listedSale("a", "s1", "c1", PaymentStatus::paid, 1000, 1000, DateTime::local(2025, 3, 2, 9, 0)));
        put(listedSale("b", "s2", "c2", PaymentStatus::credit, 500, 0, DateTime::local(2025, 3, 4, 18, 0)));
        put(listedSale("c", "s1", "c2", PaymentStatus::partial, 300, 100, DateTime::local(2025, 3, 5, 8, 0)));
        put(listedSale("old", "s1", "c1", PaymentStatus::paid, 999, 999, DateTime::local(2025, 2, 27, 8, 0)));
    }

    // Members go in reverse order of declaration, so without the reset here ui_ and its window
    // would outlive local_, fs_ and db_, which are declared after it.
    ~SalesListTest() override {
        // The pages go before the services they read.
        ui_.window.reset();
        settle();
    }

    // Replaces the signed-in user, so a test can change the constructor's owner for another role.
    // Call it before the screen is built. The business id has to match the one listedSale writes.
    void signIn(UserRole role, const std::string& id) {
        UserModel u = test::userWithRole(role, id, role == UserRole::salesman ? "Hari" : "Owner");
        u.businessId = "B1";
        ui_.session.user.reset();
        ui_.session.user.emplace(u);
    }
    // Writes past FirestoreService, as another device would. The document is keyed by the sale's
    // id, so a second put under the same id is an edit, not a new sale.
    void put(const SalesModel& s) { db_->collection("sales").doc(s.id).set(s.toJson()); }

    // The spy exists before the push, so a load that ends during the push is still caught; waiting
    // then would wait for a second signal. The check is an EXPECT because ASSERT cannot be used in
    // a function that returns a value. Tests that look at the state before the load ends build the
    // screen themselves.
    SalesListScreen* open() {
        SalesListHooks hooks;
        hooks.opener = &opener_;
        auto* screen = new SalesListScreen(ui_.ctx, hooks);
        QSignalSpy loaded(screen, &SalesListScreen::loaded);
        ui_.navigator->pushPage(screen, false);
        if (loaded.isEmpty()) {
            EXPECT_TRUE(loaded.wait(5000));
        }
        settle();
        return screen;
    }

    // A missing label gives a text with its name, so the comparison fails readably instead of
    // through a null pointer. The search covers everything below root: pass a card to read that
    // card's own label, since each card uses the same names.
    static QString text(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // Reads the sales the screen holds, in list order, which can be more than the cards built so
    // far.
    static std::vector<std::string> invoices(SalesListScreen* s) {
        std::vector<std::string> out;
        for (const auto& sale : s->shownSales()) out.push_back(sale.invoiceNumber);
        return out;
    }

    // Declared first, so time is already pinned when the other members are built and stays so
    // until they are gone. The expected month depends on it.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 12, 0)};
    // Stands before the databases so that the directory is removed only after they are destroyed.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    RecordingLinkOpener opener_;
};

TEST_F(SalesListTest, OwnerSeesTheMonthWithProfitAndEdit) {
    auto* screen = open();
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-c", "INV-b", "INV-a"}));
    // 1000 + 500 + 300; the cash below is 1000 + 0 + 100 and the credit 0 + 500 + 200. The
    // February sale of 999 would show in each of them.
    EXPECT_EQ(text(screen, "summaryTotal"), "Rs.1,800.00");
    EXPECT_EQ(text(screen, "summaryCash"), "Rs.1,100.00");
    EXPECT_EQ(text(screen, "summaryCredit"), "Rs.700.00");
    EXPECT_EQ(text(screen, "summaryFourthLabel"), "Profit");
    EXPECT_EQ(text(screen, "summaryFourth"), "Rs.900.00");  // half of each total
    EXPECT_EQ(text(screen, "summaryCount"), "3 transactions");

    auto cards = screen->findChildren<QWidget*>("saleCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(text(cards[0], "saleStatus"), "PARTIAL");
    EXPECT_EQ(text(cards[0], "saleProducts"), "Rice x2.0");
    QTest::mouseClick(cards[0], Qt::LeftButton);
    // Sale c sells 2 at 150 with a cost of 75 each: 300 less 150 leaves 150, half of the total.
    EXPECT_EQ(text(cards[0], "detailMargin"), "50.0%");
    EXPECT_NE(cards[0]->findChild<QPushButton*>("editButton"), nullptr);
    test::keepScreenshots(ui_.window.get(), "sales-list");

    // SMS to a customer the list does not know and the database has no phone for.
    QTest::mouseClick(cards[0]->findChild<QPushButton*>("smsButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(screen), "Customer phone not available");
    EXPECT_TRUE(opener_.opened().empty());
}

// Another device posts a sale and edits one: the open list follows without
// a refresh; a sale outside the range stays out, and an open card stays open
// when nothing shown changed.
TEST_F(SalesListTest, OfficeListFollowsSalesPostedElsewhere) {
    auto* screen = open();
    ASSERT_EQ(invoices(screen).size(), 3u);
    QTest::mouseClick(screen->findChildren<QWidget*>("saleCard")[0], Qt::LeftButton);
    put(listedSale("old2", "s1", "c1", PaymentStatus::paid, 50, 50, DateTime::local(2025, 2, 20, 8, 0)));
    // Nothing should happen for a sale outside the range, so there is no signal to wait for; the
    // fixed pause gives a wrong update time to arrive.
    QTest::qWait(300);
    settle();
    auto cards = screen->findChildren<QWidget*>("saleCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_NE(cards[0]->findChild<QLabel*>("detailMargin"), nullptr) << "the open card was rebuilt";

    // Made after the first load, so that only live changes count. Each wait below needs a new
    // signal, one for the posted sale and one for the edit.
    QSignalSpy loaded(screen, &SalesListScreen::loaded);
    put(listedSale("d", "s2", "c1", PaymentStatus::paid, 700, 700, DateTime::local(2025, 3, 5, 11, 0)));
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-d", "INV-c", "INV-b", "INV-a"}));
    EXPECT_EQ(text(screen, "summaryTotal"), "Rs.2,500.00");
    EXPECT_EQ(text(screen, "summaryCount"), "4 transactions");

    // The same id with the 500 now paid: credit falls from 700 to the 200 still open on c, and
    // cash becomes 1100 + 700 for d + 500 = 2300.
    SalesModel paid = listedSale("b", "s2", "c2", PaymentStatus::paid, 500, 500, DateTime::local(2025, 3, 4, 18, 0));
    paid.updatedAt = DateTime::local(2025, 3, 5, 11, 30);
    put(paid);
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    EXPECT_EQ(text(screen, "summaryCredit"), "Rs.200.00");
    EXPECT_EQ(text(screen, "summaryCash"), "Rs.2,300.00");
}

// The embedded database whose reads of a whole sales range wait until let
// go (a long year), unless made released, and are counted: pages (limited
// reads) and sums pass.
class HeldRangeDatabase final : public DocumentDatabase {
public:
    // Keeps only a reference, so inner must outlive this object. With held false it blocks nothing
    // and serves as a counter.
    explicit HeldRangeDatabase(DocumentDatabase& inner, bool held = true) : inner_(inner), held_(held) {}
    int wholeReads() const { return wholeReads_.load(); }
    // The flag changes under the mutex, so a reader between its check and its sleep cannot miss
    // the wake-up. There is no way back to held: later reads pass straight through.
    void release() {
        {
            std::lock_guard l(m_);
            held_ = false;
        }
        cv_.notify_all();
    }
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    // A whole read is a query on "sales" without a limit. It is counted before it waits, so a
    // blocked read shows in wholeReads() too. The lock ends with the if block, and the inner query
    // runs without it. The caller must be on another thread than the one that calls release(), or
    // neither would get on.
    QuerySnapshot runQuery(const Query& query) override {
        if (query.collectionPath() == "sales" && !query.limitCount()) {
            ++wholeReads_;
            std::unique_lock l(m_);
            cv_.wait(l, [this] { return !held_; });
        }
        return inner_.runQuery(query);
    }
    // Never held, which lets the summary's sums arrive while the whole range is still blocked.
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override {
        return inner_.runAggregate(query, aggregation);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    // Listens on the inner database, so a put made directly on db_ still reaches a screen that
    // reads through this wrapper.
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by m_; the counter below is atomic because wholeReads() reads it without the lock.
    bool held_;
    std::atomic<int> wholeReads_{0};
};

TEST_F(SalesListTest, FirstCardsAndFiguresShowBeforeTheWholeRange) {
    HeldRangeDatabase held(*db_);
    FirestoreService heldFs(held, ui_.session);
    ui_.ctx.firestore = &heldFs;
    // A year of the same day's sales: more than one step of cards.
    for (int i = 0; i < SalesListScreen::kCardStep + 5; ++i)
        put(listedSale("m" + std::to_string(1000 + i), "s1", "c1", PaymentStatus::paid, 10, 10,
                       DateTime::local(2025, 3, 1, 7, 0)));
    // Built by hand because open() waits for loaded, which cannot come while the whole range is
    // held.
    auto* screen = new SalesListScreen(ui_.ctx, SalesListHooks{});
    QSignalSpy first(screen, &SalesListScreen::firstPageShown);
    QSignalSpy loaded(screen, &SalesListScreen::loaded);
    ui_.navigator->pushPage(screen, false);
    ASSERT_TRUE(first.wait(5000));
    EXPECT_TRUE(loaded.isEmpty());
    // 105 added sales of 10 bring 1050 to the 1800 already there, all in cash, so cash grows to
    // 2150 and credit stays at 700.
    EXPECT_EQ(text(screen, "summaryTotal"), "Rs.2,850.00");
    EXPECT_EQ(text(screen, "summaryCash"), "Rs.2,150.00");
    EXPECT_EQ(text(screen, "summaryCredit"), "Rs.700.00");
    EXPECT_EQ(text(screen, "summaryFourth"), "…");  // profit needs every sale's lines
    EXPECT_EQ(text(screen, "summaryCount"), "108 transactions");
    // One step of cards, although the count above already covers all 108 sales.
    EXPECT_EQ(screen->findChildren<QWidget*>("saleCard").size(), SalesListScreen::kCardStep);
    EXPECT_EQ(invoices(screen).front(), "INV-c");

    held.release();
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    // Half of 2850: the added sales carry the same 50% margin as the rest.
    EXPECT_EQ(text(screen, "summaryFourth"), "Rs.1,425.00");
    EXPECT_EQ(text(screen, "summaryTotal"), "Rs.2,850.00");
    EXPECT_EQ(invoices(screen).size(), 108u);
    // The page reads through heldFs and held, which live on this function's stack, so it must go
    // before they do. The fixture's destructor would be too late.
    ui_.window.reset();
    settle();
    ui_.ctx.firestore = fs_.get();
}

// Cards show a step at a time and the list reads a page ahead of them:
// scrolling to the end shows the page read ahead and reads the next. The
// figures are those of the whole range all along, and a sale posted
// elsewhere still shows at the top of a list scrolled through.
TEST_F(SalesListTest, ScrollingBringsLaterPagesWhileTheFiguresCoverTheWholeRange) {
    HeldRangeDatabase counting(*db_, false);
    FirestoreService countingFs(counting, ui_.session);
    ui_.ctx.firestore = &countingFs;
    constexpr int kStep = SalesListScreen::kCardStep;
    auto batch = db_->batch();
    // 347 sales a minute apart, plus a, b and c, make 350: three full steps and a part of one, so
    // the last page is a short one. Distinct times leave no ties in the expected order.
    for (int i = 0; i < 3 * kStep + 47; ++i) {
        SalesModel s = listedSale("p" + std::to_string(1000 + i), i % 2 ? "s1" : "s2", "c1",
                                  i % 3 ? PaymentStatus::credit : PaymentStatus::paid, 10 + i % 7, i % 3 ? 0 : 10 + i % 7,
                                  DateTime::local(2025, 3, 1).addMicros(i * 60'000'000LL));
        s.lineItems.front().costPrice = i % 4 ? 3 : 0;  // no cost and no known product: adds nothing
        batch.set(db_->collection("sales").doc(s.id), s.toJson());
    }
    batch.commit();
    // The bounds the screen itself starts with at the pinned time, so that the figures below are
    // worked out over the same sales.
    SalesQuery range;
    range.startDate = DateTime::local(2025, 3, 1);
    range.endDate = sales_list::rangeEndBound(DateTime::local(2025, 3, 5, 12, 0));
    // Works the figures out afresh from a full read and compares the labels with them. It reads
    // through fs_, not countingFs, so its own whole read does not add to the count under test. The
    // product map is empty, so a line without a cost price has nothing to fall back on.
    auto expectWholeRangeFigures = [&](SalesListScreen* screen) {
        const auto all = fs_->getSales(range);
        const auto sum = sales_list::summarize(all, {});
        EXPECT_EQ(text(screen, "summaryTotal"), money(sum.total));
        EXPECT_EQ(text(screen, "summaryCash"), money(sum.cash));
        EXPECT_EQ(text(screen, "summaryCredit"), money(sum.credit));
        EXPECT_EQ(text(screen, "summaryFourth"), money(sum.profit));
        EXPECT_EQ(text(screen, "summaryCount"), QString::number(all.size()) + " transactions");
        return all;
    };

    auto* screen = open();
    auto cards = [&] { return screen->findChildren<QWidget*>("saleCard").size(); };
    auto* more = screen->findChild<QPushButton*>("showMoreButton");
    QScrollBar* bar = nullptr;
    // Climbs from a card to the scroll area around it, which saves relying on that area's name.
    for (QWidget* w = screen->findChild<QWidget*>("saleCard"); w != nullptr && bar == nullptr; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) bar = area->verticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Settles first because the bar's maximum is only right once new cards are laid out; an old
    // maximum would stop short of the end. A failed ASSERT leaves just this lambda, not the test.
    auto scrollToEnd = [&] {
        settle();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
    };

    EXPECT_EQ(cards(), kStep);
    EXPECT_EQ(screen->shownSales().size(), 2u * kStep);  // one page read ahead, no more
    EXPECT_EQ(counting.wholeReads(), 1);                 // the profit's pass alone
    const auto all = expectWholeRangeFigures(screen);
    ASSERT_EQ(all.size(), 3u * kStep + 50);

    scrollToEnd();
    EXPECT_EQ(cards(), 2 * kStep);  // the page read ahead shows at once
    settle();  // laid out, as the user sees it
    test::keepScreenshots(ui_.window.get(), "sales-list-scrolled");
    // shownSales() grows when a page has been read, cards() when it is shown. After the first
    // scroll there are 200 cards at once, and the third page arrives later in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shownSales().size() == 3u * kStep; }, 5000));
    scrollToEnd();
    EXPECT_EQ(cards(), 3 * kStep);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shownSales().size() == all.size(); }, 5000));
    // All 350 sales are read but 300 have cards, so the button still has something to show.
    EXPECT_FALSE(more->isHidden());
    scrollToEnd();
    EXPECT_EQ(cards(), static_cast<qsizetype>(all.size()));
    settle();
    EXPECT_TRUE(more->isHidden());
    std::vector<std::string> expected;
    for (const auto& s : all) expected.push_back(s.invoiceNumber);
    EXPECT_EQ(invoices(screen), expected);  // every sale once, newest first
    EXPECT_EQ(counting.wholeReads(), 1);

    QSignalSpy loaded(screen, &SalesListScreen::loaded);
    // Dated after c, the newest so far, so it belongs at the top of the list.
    put(listedSale("new", "s1", "c2", PaymentStatus::credit, 80, 0, DateTime::local(2025, 3, 5, 11, 0)));
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    const auto now = expectWholeRangeFigures(screen);
    EXPECT_EQ(counting.wholeReads(), 1);  // the figures moved by the new sale alone
    ASSERT_EQ(now.size(), all.size() + 1);
    EXPECT_EQ(invoices(screen).front(), "INV-new");
    // The list scrolled to its end keeps all its sales and cards and gains one; it does not fall
    // back to the first step.
    EXPECT_EQ(screen->shownSales().size(), now.size());
    EXPECT_EQ(cards(), static_cast<qsizetype>(now.size()));

    ui_.window.reset();
    settle();
    ui_.ctx.firestore = fs_.get();
}

TEST_F(SalesListTest, AccountantSeesProfitButNoEdit) {
    signIn(UserRole::accountant, "a1");
    auto* screen = open();
    auto cards = screen->findChildren<QWidget*>("saleCard");
    ASSERT_FALSE(cards.isEmpty());
    QTest::mouseClick(cards[0], Qt::LeftButton);
    EXPECT_NE(cards[0]->findChild<QLabel*>("detailProfit"), nullptr);
    EXPECT_EQ(cards[0]->findChild<QPushButton*>("editButton"), nullptr);
}

TEST_F(SalesListTest, FilterSheetKeepsChoicesUntilApply) {
    auto* screen = open();
    auto* filter = screen->findChild<QToolButton*>("filterButton");
    QTest::mouseClick(filter, Qt::LeftButton);
    auto* sheet = screen->findChild<AppDialog*>("filterSheet");
    ASSERT_NE(sheet, nullptr);
    auto* status = sheet->findChild<QComboBox*>("statusFilter");
    ASSERT_EQ(status->count(), 4);
    status->setCurrentIndex(3);  // Credit
    sheet->reject();             // dismissed without "Apply"
    settle();
    EXPECT_EQ(invoices(screen).size(), 3u);
    // The dismissed choice stays in filters() while the list is still unfiltered, so filters()
    // alone does not tell what the list shows.
    EXPECT_TRUE(screen->filters().status.has_value());

    QTest::mouseClick(filter, Qt::LeftButton);
    sheet = screen->findChild<AppDialog*>("filterSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QComboBox*>("statusFilter")->currentText(), "Credit");
    QTest::mouseClick(sheet->findChild<QPushButton*>("applyFiltersButton"), Qt::LeftButton);
    settle();
    // The filter goes by payment status, not by money owed: c still owes 200 but is partial, so it
    // stays out.
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-b"}));
    EXPECT_EQ(filter->text(), "⚲•");

    // "Clear Filters" then dismissing leaves the filtered list until "Apply".
    QTest::mouseClick(filter, Qt::LeftButton);
    sheet = screen->findChild<AppDialog*>("filterSheet");
    QTest::mouseClick(sheet->findChild<QPushButton*>("clearFiltersButton"), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    settle();
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-b"}));
    QTest::mouseClick(filter, Qt::LeftButton);
    // The cleared choices survived the dismissal just as the chosen one did before, so applying
    // without touching anything brings back all three.
    QTest::mouseClick(screen->findChild<AppDialog*>("filterSheet")->findChild<QPushButton*>("applyFiltersButton"),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(invoices(screen).size(), 3u);
}

TEST_F(SalesListTest, OneDayRangeTakesTheWholeDay) {
    auto* screen = open();
    QSignalSpy loaded(screen, &SalesListScreen::loaded);
    // Both ends are midnight of the 4th, while b was sold at 18:00. It is found only if the end
    // reaches to the close of its day; c, at 8:00 on the 5th, must stay out.
    screen->setRange(DateTime::local(2025, 3, 4), DateTime::local(2025, 3, 4));
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-b"}));
}

TEST_F(SalesListTest, SalesmanKeepsUnpushedSalesThroughTheRefresh) {
    signIn(UserRole::salesman, "s1");
    // On the device: one pushed sale and one made offline, not yet pushed.
    local_->saveSale(listedSale("a", "s1", "c1", PaymentStatus::paid, 1000, 1000, DateTime::local(2025, 3, 2, 9, 0)));
    SalesModel offline = listedSale("local", "s1", "c1", PaymentStatus::credit, 200, 0, DateTime::local(2025, 3, 5, 11, 0));
    offline.isSynced = false;
    local_->saveSale(offline);
    auto* screen = open();  // no synchroniser: offline, cache only
    // Sale c is his too but lies only in the cloud database, so its absence shows that the list
    // came from the device.
    EXPECT_EQ(invoices(screen), (std::vector<std::string>{"INV-local", "INV-a"}));
    EXPECT_EQ(text(screen, "summaryFourthLabel"), "Sales");
    // For a salesman the fourth figure is the number of sales instead of the profit.
    EXPECT_EQ(text(screen, "summaryFourth"), "2");
    auto cards = screen->findChildren<QWidget*>("saleCard");
    QTest::mouseClick(cards[0], Qt::LeftButton);
    EXPECT_EQ(cards[0]->findChild<QLabel*>("detailProfit"), nullptr);
    EXPECT_EQ(cards[0]->findChild<QPushButton*>("editButton"), nullptr);
}

TEST_F(SalesListTest, SalesmanOnlineSeesTheCacheThenTheCloudWithHisUnpushedSaleKept) {
    signIn(UserRole::salesman, "s1");
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(*local_, *fs_, nullptr, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync.isOnline(); }, 5000));
    // The run has to end before the sales below are added. One still going could push "local" or
    // fetch "d", and the checks on the first list and on the cloud would no longer hold.
    sync.waitForBackgroundRuns();  // coming online ran a synchronisation
    ui_.ctx.sync = &sync;
    // Since then: a sale made on this device and not pushed yet, and one the
    // office entered for him, which only the cloud holds.
    SalesModel offline = listedSale("local", "s1", "c1", PaymentStatus::credit, 200, 0, DateTime::local(2025, 3, 5, 11, 0));
    offline.isSynced = false;
    local_->saveSale(offline);
    put(listedSale("d", "s1", "c2", PaymentStatus::paid, 400, 400, DateTime::local(2025, 3, 4, 10, 0)));

    SalesListHooks hooks;
    hooks.opener = &opener_;
    auto* screen = new SalesListScreen(ui_.ctx, hooks);
    std::vector<std::vector<std::string>> shown;
    // Notes the list at each load, since the second replaces the first. The lambda refers to
    // locals of this test, so the screen must be gone before they are.
    QObject::connect(screen, &SalesListScreen::loaded, [&] { shown.push_back(invoices(screen)); });
    ui_.navigator->pushPage(screen, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 2; }, 5000));
    EXPECT_EQ(shown[0], (std::vector<std::string>{"INV-local", "INV-c", "INV-a"}));  // the device's copy first
    // Sale d, from the morning of the 4th, takes its place between c and a. Sale b is from the
    // same day but belongs to the other salesman.
    EXPECT_EQ(shown[1], (std::vector<std::string>{"INV-local", "INV-c", "INV-d", "INV-a"}));
    EXPECT_EQ(text(screen, "summaryFourth"), "4");
    // The refresh leaves the device's sale to the synchroniser.
    EXPECT_FALSE(db_->collection("sales").doc("local").get().exists());

    // Puts an empty page in the screen's place, so the screen is gone before sync, a local here,
    // is destroyed. The context's pointer is cleared for the same reason.
    ui_.navigator->clearAndPushPage(new QWidget);
    settle();
    ui_.ctx.sync = nullptr;
}

TEST_F(SalesListTest, SalesEntryLeftByBackGivesItsOpenerNoResult) {
    registerScreenRoutes(ui_.routes);
    ui_.navigator->clearAndPush("/sales/list");
    int results = 0;
    // Starts as true so that the last check passes only if the callback ran and got an empty
    // result; the counter shows that it ran exactly once.
    bool gotValue = true;
    ui_.navigator->push("/sales/new", {}, [&](const std::any& r) {
        ++results;
        gotValue = r.has_value();
    });
    ASSERT_EQ(ui_.navigator->depth(), 2);
    settle();
    QTest::mouseClick(ui_.navigator->topPage()->findChild<QToolButton*>("backButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(ui_.navigator->depth(), 1);
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(gotValue);
}

}  // namespace
}  // namespace tallyvo

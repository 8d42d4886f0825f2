// The owner's feed against a real database: chips keep their counts,
// the summary follows the chip, and each kind's card shows its texts.
#include "screens/sales/recent_transactions_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "platform/database/sqlite_document_db.h"
#include "services/day_figures.h"
#include "services/feed_by_page.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Drives the feed page and the paging beneath it over a document store in a temporary directory.
// Records are written as JSON straight into their collections and read back through
// FirestoreService for a signed-in owner of business B1. The page tests push the view, wait for
// loadFinished and then look up widgets by object name; the paging test leaves the view out and
// compares FeedPages and the totals with a feed built from the full lists.
TEST(RecentTransactionsViewTest, ChipsCountEverythingAndTheSummaryFollowsTheChip) {
    test::UiFixture ui;
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "testdb");
    FirestoreService fs(db, ui.session);
    ui.ctx.firestore = &fs;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    ui.session.user.emplace(owner);

    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "B1";
    sale.invoiceNumber = "INV-0001";
    sale.customerNameNepali = "सीता";  // no English name: "Walk-in"
    sale.totalAmount = 1500;
    sale.paymentStatus = PaymentStatus::paid;
    sale.salesmanName = "Hari";
    // The three records are dated 3, 4 and 5 March in the order they are written, so newest first
    // is the reverse of the write order and an unsorted feed would fail below.
    sale.saleDate = DateTime::local(2025, 3, 3, 10, 0);
    db.collection("sales").doc("s1").set(sale.toJson());
    ReceiptModel receipt;
    receipt.id = "r1";
    receipt.businessId = "B1";
    receipt.customerName = "Ram Traders";
    receipt.amount = 700;
    receipt.paymentMode = "cheque";
    receipt.salesmanName = "Hari";
    receipt.receiptDate = DateTime::local(2025, 3, 4, 9, 0);
    db.collection("receipts").doc("r1").set(receipt.toJson());
    ExpenseModel expense;
    expense.id = "e1";
    expense.businessId = "B1";
    expense.title = "Diesel";
    expense.category = "Fuel";
    expense.amount = 300;
    expense.userName = "Owner";
    expense.date = DateTime::local(2025, 3, 5, 8, 0);
    db.collection("expenses").doc("e1").set(expense.toJson());

    auto* view = new RecentTransactionsView(ui.ctx);
    // The spy is attached before the page is pushed, so a load that finishes early is still
    // recorded.
    QSignalSpy done(view, &RecentTransactionsView::loadFinished);
    ui.navigator->pushPage(view, false);
    ASSERT_TRUE(done.wait(5000));

    auto chip = [&](const char* name) { return view->findChild<QPushButton*>(name)->text(); };
    EXPECT_TRUE(chip("chipAll").endsWith("All (3)"));
    EXPECT_TRUE(chip("chipPurchase").endsWith("Purchase (0)"));
    // 1,500 + 700 + 300 = 2,500: the expense is added, not subtracted.
    EXPECT_EQ(view->findChild<QLabel*>("feedTotal")->text(), "Total: Rs.2,500.00");  // kinds added as they are
    auto cards = view->findChildren<QWidget*>("feedCard");
    // The size is asserted, not just expected, because the lines below index cards 0 to 2.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->findChild<QLabel*>("feedTitle")->text(), "Diesel");  // newest first
    // An expense card has no status label at all, which is different from one with empty text.
    EXPECT_EQ(cards[0]->findChild<QLabel*>("feedStatus"), nullptr);
    EXPECT_EQ(cards[1]->findChild<QLabel*>("feedSubtitle")->text(), "cheque payment");
    EXPECT_EQ(cards[1]->findChild<QLabel*>("feedStatus")->text(), "CHEQUE");
    EXPECT_EQ(cards[2]->findChild<QLabel*>("feedTitle")->text(), "Walk-in");

    test::keepScreenshots(ui.window.get(), "recent-transactions");
    QTest::mouseClick(view->findChild<QPushButton*>("chipSale"), Qt::LeftButton);
    // The same spy serves again: wait() returns on a new emission, so the first load does not
    // satisfy it.
    ASSERT_TRUE(done.wait(5000));  // the chip reads its own kind's first page
    EXPECT_EQ(view->shownEntries().size(), 1u);
    EXPECT_EQ(view->findChild<QLabel*>("feedCount")->text(), "1 transactions");
    EXPECT_EQ(view->findChild<QLabel*>("feedTotal")->text(), "Total: Rs.1,500.00");
    EXPECT_TRUE(chip("chipAll").endsWith("All (3)"));  // counts do not follow the chip
    // The window goes while the service and database still exist. Locals are destroyed in reverse
    // order, so without this fs and db would be gone before ui and its window.
    ui.window.reset();
    test::settle();
}

// A firm's feed of every kind, with instants that several records share
// (within a kind and across kinds), and a purchase and a sale of another
// business that must not show.
struct MixedFeed {
    // Declaration order matters: members are built top to bottom, db needs the path of dir, and fs
    // needs both db and the session in ui. Destruction runs the other way, so ui goes last and a
    // test that shows a page must reset the window itself.
    test::UiFixture ui;
    QTemporaryDir dir;
    SqliteDocumentDatabase db{dir.path().toStdString(), "testdb"};
    FirestoreService fs{db, ui.session};
    std::vector<SalesModel> sales;
    std::vector<PurchaseModel> purchases;
    std::vector<ReceiptModel> receipts;
    std::vector<ExpenseModel> expenses;

    // Signs in the owner of B1, then writes the asked number of records of each kind. Ids count
    // from 1000 so that they have equal width and sort as text in creation order, and amounts grow
    // with the index, so a record swapped for another of its kind changes a sum.
    MixedFeed(int nSales, int nPurchases, int nReceipts, int nExpenses) {
        ui.ctx.firestore = &fs;
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui.session.user.emplace(owner);
        // Four instants a day: kinds and records meet on the same minute.
        auto when = [](int i) { return DateTime::local(2025, 1 + (i / 112) % 12, 1 + (i / 4) % 28, 8 + i % 4, 0); };
        for (int i = 0; i < nSales; ++i) {
            SalesModel s;
            s.id = "s" + std::to_string(1000 + i);
            s.businessId = "B1";
            s.customerName = "Shop " + std::to_string(i);
            s.invoiceNumber = "INV-" + std::to_string(i);
            s.totalAmount = 100 + i;
            // Sales 4 and 5 both get when(6), which is 2 January 10:00. The order within such a
            // pair cannot come from the date alone.
            s.saleDate = when((i / 2) * 3);  // pairs of sales share an instant
            db.collection("sales").doc(s.id).set(s.toJson());
            sales.push_back(s);
        }
        for (int i = 0; i < nPurchases; ++i) {
            PurchaseModel p;
            p.id = "p" + std::to_string(1000 + i);
            p.businessId = "B1";
            p.supplierName = "Supplier " + std::to_string(i);
            p.totalAmount = 1000 + i;
            // Purchase 3 gets when(15), 4 January 11:00, the instant of sales 10 and 11.
            p.date = when(i * 5);
            db.collection("purchases").doc(p.id).set(p.toJson());
            purchases.push_back(p);
        }
        for (int i = 0; i < nReceipts; ++i) {
            ReceiptModel r;
            r.id = "r" + std::to_string(1000 + i);
            r.businessId = "B1";
            r.customerName = "Payer " + std::to_string(i);
            r.paymentMode = "cash";
            r.amount = 50 + i;
            // Receipt 3 gets when(6) and so meets sales 4 and 5. A higher index is a later date,
            // so the last receipt is the newest.
            r.receiptDate = when(i * 2);
            db.collection("receipts").doc(r.id).set(r.toJson());
            receipts.push_back(r);
        }
        for (int i = 0; i < nExpenses; ++i) {
            ExpenseModel e;
            e.id = "e" + std::to_string(1000 + i);
            e.businessId = "B1";
            e.title = "Expense " + std::to_string(i);
            e.amount = 10 + i;
            e.date = when(i * 7);
            db.collection("expenses").doc(e.id).set(e.toJson());
            expenses.push_back(e);
        }
        SalesModel other;
        other.id = "x1";
        other.businessId = "B2";
        other.totalAmount = 99999;
        // Later than the 2025 records, so if this sale leaked in it would head the feed, besides
        // adding 99,999 to the totals.
        other.saleDate = DateTime::local(2026, 1, 1, 8, 0);
        db.collection("sales").doc("x1").set(other.toJson());
    }

    // The feed as the whole history gives it (each kind in its read order).
    std::vector<std::string> wholeFeed() {
        // Each entry becomes "type|title", a form in which two feeds can be compared for content
        // and order at once.
        std::vector<std::string> out;
        for (const auto& t : feed::buildFeed(fs.getSales(), fs.getPurchases(), fs.getReceipts(), fs.getExpenses()))
            out.push_back(t.type + "|" + t.title);
        return out;
    }
};

TEST(FeedPagesTest, PagesOfAnySizeGiveTheWholeHistorysFeedAndItsFigures) {
    MixedFeed f(23, 9, 17, 11);
    const auto whole = f.wholeFeed();
    ASSERT_EQ(whole.size(), 60u);
    // Size 1 asks for the smallest pages, which must not lose or repeat one of two sales at the
    // same instant; 100 asks for more than the 60 entries there are.
    for (int size : {1, 3, 7, 40, 100}) {
        FeedPages pages(feed::kindsOf("All"));
        std::vector<std::string> paged;
        while (!pages.done())
            for (const auto& r : pages.next(f.fs, size)) {
                // Paged records are turned into the same "type|title" form as wholeFeed, so a gap,
                // a repeat or a swap between equal instants makes the vectors differ.
                const auto t = feed::fromRecord(r);
                paged.push_back(t.type + "|" + t.title);
            }
        EXPECT_EQ(paged, whole) << "page size " << size;
    }
    const auto items = feed::buildFeed(f.fs.getSales(), f.fs.getPurchases(), f.fs.getReceipts(), f.fs.getExpenses());
    // Summed over the records, then with the sales' from the kept day figures.
    for (bool kept : {false, true}) {
        if (kept) day_figures::rebuildDays(f.fs);
        // Proves which source the round is testing: no kept months at first, some after the
        // rebuild. The round without them has to come first, as the rebuilt figures stay in the
        // database.
        ASSERT_EQ(day_figures::readMonths(f.fs).has_value(), kept);
        const FeedTotals totals = getFeedTotals(f.fs);
        for (const char* chip : {"All", "Sale", "Purchase", "Receipt", "Expense"}) {
            EXPECT_EQ(feed::countOf(totals, chip), static_cast<std::int64_t>(feed::countByType(items, chip))) << chip;
            // Amounts get a tolerance because doubles added in another order may differ in the
            // last digits; counts are compared exactly.
            EXPECT_NEAR(feed::totalOf(totals, chip), feed::total(feed::shown(items, chip)), 1e-6) << chip;
        }
    }
}

TEST(RecentTransactionsViewTest, ShowsTheFirstPageAndPagesOnThroughShowMore) {
    MixedFeed f(70, 10, 30, 10);  // 120 entries: three steps of cards
    auto* view = new RecentTransactionsView(f.ui.ctx);
    QSignalSpy done(view, &RecentTransactionsView::loadFinished);
    f.ui.navigator->pushPage(view, false);
    ASSERT_TRUE(done.wait(5000));
    // Entries read and cards drawn are different numbers: 80 entries are held while 40 cards show.
    // The wait is on the condition, as the page read ahead may arrive after loadFinished.
    ASSERT_TRUE(test::waitLong([&] { return view->shownEntries().size() >= 80u; }));  // one page read ahead
    EXPECT_EQ(view->findChildren<QWidget*>("feedCard").size(), 40);
    // The count covers all 120 records although only part of them has been read.
    EXPECT_EQ(view->findChild<QLabel*>("feedCount")->text(), "120 transactions");
    EXPECT_TRUE(view->findChild<QPushButton*>("chipSale")->text().endsWith("Sale (70)"));

    auto* more = view->findChild<QPushButton*>("showMoreButton");
    // The limit of five ends the loop if the button never hides, and the check after it then fails
    // instead of the test hanging.
    for (int step = 0; step < 5 && !more->isHidden(); ++step) {
        QTest::mouseClick(more, Qt::LeftButton);
        // The first click waits for 40 * 3 = 120 entries, again one page beyond the 80 cards due.
        // The next would ask for 160, more than exist, so hasMore() turning false also ends the
        // wait.
        test::waitLong([&] { return !view->hasMore() || view->shownEntries().size() >= 40u * (step + 3); });
        test::settle();
    }
    EXPECT_TRUE(more->isHidden());
    auto cards = view->findChildren<QWidget*>("feedCard");
    ASSERT_EQ(cards.size(), 120);
    const auto whole = f.wholeFeed();
    // The first and last card of each step of 40, where a lost or doubled entry at a page border
    // would show.
    for (int i : {0, 39, 40, 79, 80, 119}) {
        const std::string title = cards[i]->findChild<QLabel*>("feedTitle")->text().toStdString();
        EXPECT_EQ(whole[static_cast<std::size_t>(i)].substr(whole[static_cast<std::size_t>(i)].find('|') + 1), title)
            << "card " << i;
    }

    // A chip reads its own kind from the newest on.
    QTest::mouseClick(view->findChild<QPushButton*>("chipReceipt"), Qt::LeftButton);
    ASSERT_TRUE(done.wait(5000));
    // Looked up again because the earlier pointers belong to the cards of the previous chip.
    // Thirty receipts fit in one step, so all show without a click.
    cards = view->findChildren<QWidget*>("feedCard");
    ASSERT_EQ(cards.size(), 30);
    // Receipt 29 has the latest instant, when(58), which is 15 January 10:00.
    EXPECT_EQ(cards[0]->findChild<QLabel*>("feedTitle")->text(), "Payer 29");
    EXPECT_EQ(view->findChild<QLabel*>("feedCount")->text(), "30 transactions");
    f.ui.window.reset();
    test::settle();
}

}  // namespace
}  // namespace tallyvo

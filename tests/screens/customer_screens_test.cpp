// The customer screens against the real services on an embedded database:
// the form's one-transaction phone check and its field-only edits, the
// list's computed balances, the profile's running balance, the receipt
// posted once however late its write lands, and the import's progress.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <chrono>
#include <thread>

#include "components/live_texts.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "platform/device/recording_link_opener.h"
#include "screens/customers/bulk_customer_import_screen.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customer_list_screen.h"
#include "screens/customers/customer_profile_screen.h"
#include "screens/customers/customer_ui.h"
#include "screens/customers/receipt_entry_screen.h"
#include "screens/screen_routes.h"
#include "services/local_storage_service.h"
#include "services/posting_test_support.h"
#include "support/artifacts.h"
#include "support/failing_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Looks through all descendants of root for an object name and type, and gives null when none
// matches. Callers that use the result directly count on the widget being there; where absence is
// the point, they compare with nullptr.
template <class T>
T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

QString text(QWidget* root, const char* name) {
    auto* l = find<QLabel>(root, name);
    // A missing label becomes a readable value, so an EXPECT_EQ fails with the label's name
    // instead of following a null pointer.
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Holds the receipt's cloud write back, as a slow connection would.
class SlowReceiptBackend final : public ReceiptEntryBackend {
public:
    // Wraps the real backend and forwards to it. Two answers differ: isOnline() is true whatever
    // the inner one says, so the screen tries the cloud, and createReceipt() sleeps for the delay
    // before it writes.
    SlowReceiptBackend(std::shared_ptr<ReceiptEntryBackend> inner, std::chrono::milliseconds delay)
        : inner_(std::move(inner)), delay_(delay) {}
    std::optional<UserModel> currentUser() override { return inner_->currentUser(); }
    std::vector<CustomerModel> cachedCustomers() override { return inner_->cachedCustomers(); }
    std::vector<CustomerModel> cloudCustomers(const std::optional<std::string>& s) override {
        return inner_->cloudCustomers(s);
    }
    void cacheCustomers(const std::vector<CustomerModel>& c) override { inner_->cacheCustomers(c); }
    std::vector<ReceiptModel> cachedReceipts() override { return inner_->cachedReceipts(); }
    std::vector<ReceiptModel> cloudReceipts(const ReceiptQuery& q) override { return inner_->cloudReceipts(q); }
    void cacheSyncedReceipts(const std::vector<ReceiptModel>& r) override { inner_->cacheSyncedReceipts(r); }
    CustomerAccount customerAccount(const std::string& id) override { return inner_->customerAccount(id); }
    void saveLocal(const ReceiptModel& r) override { inner_->saveLocal(r); }
    void markSynced(const std::string& id) override { inner_->markSynced(id); }
    std::optional<std::string> activeTripId() override { return inner_->activeTripId(); }
    void addReceiptToTrip(const std::string& id) override { inner_->addReceiptToTrip(id); }
    bool isOnline() override { return true; }
    void createReceipt(const ReceiptModel& r) override {
        std::this_thread::sleep_for(delay_);
        inner_->createReceipt(r);
        // Set after the inner call has returned, so a test that reads true knows the write is
        // done. If the inner call throws, the flag stays false.
        written = true;
    }
    // Atomic because the test polls it while createReceipt() may still be sleeping on another
    // thread.
    std::atomic<bool> written{false};

private:
    // Shared, since the screen and the test both hold the backend and a late write may still be
    // using it after the screen has stopped waiting.
    std::shared_ptr<ReceiptEntryBackend> inner_;
    std::chrono::milliseconds delay_;
};

// Joins the posting fixture's database, services and session to a window with the customer routes.
// SetUp() runs the base first because fs_ and session_ come from it, then wires them into
// ui_->ctx, and pushes an empty page for the screens to return to. Tests seed documents directly
// with put() or post through fs_, open a screen by route or by pushPage(), and wait until loading
// ends before they read labels. TearDown() goes the other way round: the window and its screens
// first, the services last.
class CustomerScreensTest : public testing::PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        ASSERT_TRUE(deviceDir_.isValid());
        local_ = std::make_unique<LocalStorageService>(deviceDir_.path().toStdString());
        local_->init();
        ui_ = std::make_unique<test::UiFixture>();
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.localStorage = local_.get();
        // The context is pointed at the posting fixture's session, so the screens see the same
        // signed-in user as the services the tests post with.
        ui_->ctx.session = &session_;
        registerCustomersRoutes(ui_->routes);
        // The opener is set for the whole module, not for one screen, so links are recorded in
        // links_. TearDown() sets it back to null because links_ dies with the fixture.
        customer_ui::setLinkOpener(&links_);
        // The page the screens are opened from.
        base_ = new QWidget;
        ui_->navigator->pushPage(base_, false);
    }
    void TearDown() override {
        ui_.reset();
        customer_ui::setLinkOpener(nullptr);
        PostingTest::TearDown();
    }

    QWidget* top() { return ui_->navigator->topPage(); }

    void putNamedCustomer(const std::string& id, const std::string& name, const std::string& phone, double opening,
                          double creditLimit = 0, const std::string& creator = "owner1") {
        // The document is written straight to the database. Its outstanding balance starts equal
        // to the opening one, which is right for a customer with no sales or receipts yet.
        put("customers", id,
            {{"id", id}, {"businessId", "B1"}, {"name", name}, {"phone", phone}, {"openingBalance", opening},
             {"outstandingBalance", opening}, {"creditLimit", creditLimit}, {"createdBySalesmanId", creator},
             {"isActive", true}, {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    // A credit sale of `total` with `cash` paid, posted as the sales entry does.
    void creditSale(const std::string& id, const std::string& customerId, double total, double cash,
                    const DateTime& when) {
        // The quantity is total / 100 at a price of 100: a total of 1000 becomes 10 units. Totals
        // that are multiples of 100 keep the quantity whole.
        SalesModel s = sale(id, {line("p1", total / 100, 100)}, "owner", cash);
        s.customerId = customerId;
        s.saleDate = when;
        s.createdAt = when;
        s.updatedAt = when;
        // There is no case for a fully paid sale, so the callers keep cash below the total.
        s.paymentStatus = cash <= 0 ? PaymentStatus::credit : PaymentStatus::partial;
        fs_->createSale(s);
    }
    // value() throws when the customer is not there, so a test with a wrong id ends here rather
    // than comparing an empty model.
    CustomerModel customer(const std::string& id) { return fs_->getCustomerById(id).value(); }
    std::size_t customerCount() { return db_->collection("customers").get().docs().size(); }

    void fillForm(QWidget* form, const QString& name, const QString& phone) {
        find<QLineEdit>(form, "nameField")->setText(name);
        find<QLineEdit>(form, "phoneField")->setText(phone);
    }

    QTemporaryDir deviceDir_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<test::UiFixture> ui_;
    RecordingLinkOpener links_;
    // Stays under the screens for the whole test. When top() is base_ again, the screen opened
    // above it has closed itself, which several tests use as the sign that a save went through.
    QWidget* base_ = nullptr;
};

TEST_F(CustomerScreensTest, FormCreatesACustomerOnceAndRefusesItsPhoneAgain) {
    std::optional<CustomerModel> returned;
    ui_->navigator->push("/customers/form", {}, [&](const std::any& r) {
        // The pointer form of any_cast gives null when the page closes with no customer as its
        // result, so `returned` stays empty unless a customer comes back.
        if (auto* c = std::any_cast<CustomerModel>(&r)) returned = *c;
    });
    QWidget* form = top();
    ASSERT_NE(find<QPushButton>(form, "saveButton"), nullptr);
    EXPECT_EQ(find<QPushButton>(form, "saveButton")->text(), "Create Customer");

    // Blank name and phone are refused under their fields, nothing stored.
    fillForm(form, "   ", " ");
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(text(form, "nameError"), "Please enter customer name");
    EXPECT_EQ(text(form, "phoneError"), "Please enter phone number");
    EXPECT_EQ(customerCount(), 0u);

    // Text that is no number is refused by name, never saved as 0.
    fillForm(form, "  Sita Store ", " 9841000001 ");
    // The opening balance is valid here, yet the bad limit alone stops the save: one unreadable
    // field means no document at all.
    find<QLineEdit>(form, "openingBalanceField")->setText("2500");
    find<QLineEdit>(form, "creditLimitField")->setText("abc");
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(text(form, "creditLimitError"), "Credit Limit must be a number");
    EXPECT_EQ(customerCount(), 0u);

    // A Nepali office types Nepali digits and lakh grouping.
    find<QLineEdit>(form, "creditLimitField")->clear();
    // insert() goes through the field's validator as typing does, which setText() does not, so a
    // validator that refused Nepali digits would show up here. It adds at the cursor, hence the
    // clear() before it. The two fields come out as 5000 and 2500.
    find<QLineEdit>(form, "creditLimitField")->insert(QStringLiteral("५०००"));
    find<QLineEdit>(form, "openingBalanceField")->clear();
    find<QLineEdit>(form, "openingBalanceField")->insert(QStringLiteral("२,५००"));
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    EXPECT_FALSE(find<QLabel>(form, "creditLimitError")->isVisible());
    ASSERT_TRUE(test::waitLong([&] { return returned.has_value(); }));
    EXPECT_EQ(top(), base_);
    EXPECT_EQ(returned->name, "Sita Store");
    EXPECT_EQ(returned->createdBySalesmanId, "owner1");
    const CustomerModel stored = customer(returned->id);
    EXPECT_EQ(stored.phone, "9841000001");
    EXPECT_DOUBLE_EQ(stored.openingBalance, 2500);
    // A new customer owes its opening balance from the start, so both figures are 2500.
    EXPECT_DOUBLE_EQ(stored.outstandingBalance, 2500);
    EXPECT_DOUBLE_EQ(stored.creditLimit, 5000);
    EXPECT_EQ(local_->getAllCustomers().size(), 1u);

    // The same phone again: refused with the stored customer's name, the form stays.
    ui_->navigator->push("/customers/form");
    QWidget* again = top();
    fillForm(again, "Other", "9841000001");
    QTest::mouseClick(find<QPushButton>(again, "saveButton"), Qt::LeftButton);
    // A refused save leaves the page open, so there is no result to wait for; the end of
    // isSaving() is the signal instead.
    ASSERT_TRUE(test::waitLong([&] { return !static_cast<CustomerFormScreen*>(again)->isSaving(); }));
    EXPECT_EQ(top(), again);
    EXPECT_EQ(SnackBar::currentText(again), "Customer already exists with name: Sita Store");
    EXPECT_EQ(customerCount(), 1u);
    EXPECT_EQ(local_->getAllCustomers().size(), 1u);
}

// In Nepali, narrow: a limit typed in Nepali digits is saved and shown in
// the one money form on the list and in Quick View.
TEST_F(CustomerScreensTest, ANepaliDigitLimitReadsInOneMoneyFormOnTheListAndQuickView) {
    // Made before the locale changes, so it is in place when the switch to Nepali happens, and
    // kept until the test ends.
    LiveTexts shownInNepali(*ui_->language);  // as the program's window has it
    ui_->language->setLocale(QStringLiteral("ne"));
    ui_->window->resize(420, 800);
    ui_->navigator->push("/customers/form");
    QWidget* form = top();
    fillForm(form, "Ram Kirana", "9841000002");
    // Typed with lakh grouping, 1,00,000. The screens below show the same number grouped by
    // thousands, as 100,000, which proves that the stored value is a number and not the typed
    // text.
    find<QLineEdit>(form, "creditLimitField")->insert(QStringLiteral("१,००,०००"));
    find<QLineEdit>(form, "openingBalanceField")->insert(QStringLiteral("२०००"));
    test::keepScreenshots(ui_->window.get(), QStringLiteral("customer-form-nepali-digits"), 420);
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitLong([&] { return top() == base_; }));

    auto* screen = new CustomerListScreen(ui_->ctx);
    ui_->navigator->pushPage(screen);
    CustomerListView* view = screen->view();
    ASSERT_TRUE(test::waitLong([&] { return !view->isLoading(); }));
    const auto tiles = view->findChildren<QFrame*>("customerTile");
    ASSERT_EQ(tiles.size(), 1);
    // The tile rounds to whole rupees, while Quick View further down shows the same balance with
    // two decimals.
    EXPECT_EQ(text(tiles[0], "tileDue"), "Rs.2,000");
    EXPECT_EQ(text(tiles[0], "tileLimit"), "Limit: Rs.100,000");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("customer-list-money"), 420);
    QTest::mouseClick(find<QPushButton>(tiles[0], "quickViewChip"), Qt::LeftButton);
    QDialog* quick = nullptr;
    // The dialog may appear some time after the click, so the predicate looks it up again on each
    // pass and leaves the pointer in `quick` for the checks that follow.
    ASSERT_TRUE(test::waitLong([&] { return (quick = view->findChild<QDialog*>("quickViewDialog")) != nullptr; }));
    EXPECT_EQ(text(quick, "quickBalanceAmount"), "Rs.2,000.00");
    EXPECT_EQ(text(quick, "quickRow_Credit Limit"), "Rs.100,000.00");
    EXPECT_EQ(text(quick, "quickRow_Opening Balance"), "Rs.2,000.00");
    test::keepDialogScreenshot(quick, QStringLiteral("customer-quick-view"));
}

TEST_F(CustomerScreensTest, OnePhoneSavedTwiceAtOnceMakesOneCustomer) {
    auto* a = new CustomerFormScreen(ui_->ctx);
    ui_->navigator->pushPage(a);
    auto* b = new CustomerFormScreen(ui_->ctx);
    ui_->navigator->pushPage(b);
    fillForm(a, "Shop A", "9800000000");
    fillForm(b, "Shop B", "9800000000");
    // Both saves start before either answers.
    b->saveCustomer();
    a->saveCustomer();
    // If b's customer was stored, b closes and a is on top; if b was refused, it stays open and
    // stops saving. The condition accepts either end, and the checks below count customers without
    // asking which name won.
    ASSERT_TRUE(test::waitLong([&] { return customerCount() >= 1 && (!b->isSaving() || top() == a); }));
    test::settle();
    EXPECT_EQ(customerCount(), 1u);
    EXPECT_EQ(db_->collection("customers").where("phone", "==", "9800000000").get().size(), 1u);
}

TEST_F(CustomerScreensTest, AnEditKeepsABalanceChangedMeanwhile) {
    putNamedCustomer("c1", "Old Name", "9811", 100, 5000);
    std::optional<CustomerModel> returned;
    // Passing a customer as the route's argument opens the form as an edit. The copy handed over
    // holds the balance of 100 from this moment.
    ui_->navigator->push("/customers/form", std::any(customer("c1")), [&](const std::any& r) {
        if (auto* c = std::any_cast<CustomerModel>(&r)) returned = *c;
    });
    QWidget* form = top();
    EXPECT_EQ(find<QLineEdit>(form, "creditLimitField")->text(), "5000.0");
    EXPECT_FALSE(find<QLineEdit>(form, "openingBalanceField")->isEnabled());
    EXPECT_EQ(find<QPushButton>(form, "saveButton")->text(), "Update Customer");
    find<QLineEdit>(form, "nameField")->setText("New Name");
    fs_->incrementCustomerBalance("c1", 250);  // a sale elsewhere, while the form is open
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitLong([&] { return returned.has_value(); }));
    const CustomerModel stored = customer("c1");
    EXPECT_EQ(stored.name, "New Name");
    // 100 from the start plus the 250 added while the form was open. Had the save written the
    // form's whole copy back, the balance would be 100 again.
    EXPECT_DOUBLE_EQ(stored.outstandingBalance, 350);
    EXPECT_DOUBLE_EQ(stored.openingBalance, 100);
    EXPECT_EQ(stored.createdBySalesmanId, "owner1");
}

TEST_F(CustomerScreensTest, ListShowsComputedBalancesSummaryAndSearch) {
    putProduct("p1", 1000);
    putNamedCustomer("c1", "Ram Kirana", "9841", 500, 1000);
    putNamedCustomer("c2", "Hari Store", "9842", 0);
    putNamedCustomer("c3", "Gita Pasal", "9843", 0);
    // A customer of another business in the same collection. The total of 3 further down shows
    // that the list leaves it out.
    put("customers", "x1",
        {{"id", "x1"}, {"businessId", "B2"}, {"name", "Elsewhere"}, {"phone", "1"}, {"createdBySalesmanId", "z"},
         {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    creditSale("s1", "c1", 1000, 200, DateTime::local(2025, 3, 1, 10, 0));  // 800 on credit
    // Written as a bare document, so the stored balance of c3 stays 0. Worked out from the
    // receipt, it is an advance of 200.
    put("receipts", "r1",
        {{"id", "r1"}, {"businessId", "B1"}, {"customerId", "c3"}, {"customerName", "Gita Pasal"},
         {"salesmanId", "owner1"}, {"salesmanName", "Owner"}, {"amount", 200}, {"paymentMode", "cash"},
         {"receiptDate", "2025-03-02T00:00:00.000"}, {"createdAt", "2025-03-02T00:00:00.000"}});

    auto* screen = new CustomerListScreen(ui_->ctx);
    ui_->navigator->pushPage(screen);
    CustomerListView* view = screen->view();
    ASSERT_TRUE(test::waitLong([&] { return !view->isLoading(); }));
    EXPECT_EQ(text(view, "summaryTotal"), "3");
    EXPECT_EQ(text(view, "summaryWithDues"), "1");
    EXPECT_EQ(text(view, "summaryTotalDue"), "Rs.1,300");  // 500 + 800; Gita's advance of 200 not netted
    const auto tiles = view->findChildren<QFrame*>("customerTile");
    ASSERT_EQ(tiles.size(), 3);
    for (QFrame* t : tiles) {
        const QString id = t->property("customerId").toString();
        if (id == "c1") {
            EXPECT_EQ(text(t, "tileDue"), "Rs.1,300");
            // The badge appears because the balance of 1,300 is above this customer's limit of
            // 1,000.
            EXPECT_NE(find<QLabel>(t, "overLimitBadge"), nullptr);
            EXPECT_NE(find<QPushButton>(t, "remindChip"), nullptr);
        } else {
            // Hari owes nothing and Gita has paid 200 ahead. Both read the same, because a balance
            // of zero or less is not a due.
            EXPECT_EQ(text(t, "tileDue"), "No dues");
            EXPECT_EQ(find<QPushButton>(t, "remindChip"), nullptr);
        }
    }
    // Search ignores case in the name; a miss says so.
    QTest::keyClicks(find<QLineEdit>(view, "customerSearch"), "KIRANA");
    EXPECT_EQ(view->findChildren<QFrame*>("customerTile").size(), 1);
    // The summary follows the search: it counts the customers left in the list, not all those
    // loaded.
    EXPECT_EQ(text(view, "summaryTotal"), "1");
    find<QLineEdit>(view, "customerSearch")->setText("zzz");
    EXPECT_EQ(text(view, "emptyText"), "No customers found");

    // The reminder carries the computed balance.
    find<QLineEdit>(view, "customerSearch")->clear();
    view->sendReminder(customer("c1"), view->balanceOf("c1"));
    ASSERT_TRUE(test::waitLong([&] { return !links_.opened().empty(); }));
    // The message travels percent-encoded inside the link, so the query is decoded in full before
    // the amount is looked for.
    EXPECT_TRUE(links_.opened().back().query(QUrl::FullyDecoded).contains("Outstanding: Rs.1,300.00"))
        << links_.opened().back().toString().toStdString();
}

TEST_F(CustomerScreensTest, TheAddButtonCoversNoAmountAtAnyWidth) {
    for (int i = 0; i < 12; ++i)
        putNamedCustomer("c" + std::to_string(i), "Customer " + std::to_string(i), "98410000" + std::to_string(10 + i),
                         1500 + i);
    auto* screen = new CustomerListScreen(ui_->ctx);
    ui_->navigator->pushPage(screen);
    CustomerListView* view = screen->view();
    ASSERT_TRUE(test::waitLong([&] { return !view->isLoading(); }));
    auto* fab = find<QPushButton>(screen, "addCustomerFab");
    for (int width : {420, 600, 1280}) {
        SCOPED_TRACE(width);
        ui_->resizeTo(width);
        test::settle();
        // Both rectangles are taken in global coordinates, because the button and the labels have
        // different parents and their own positions could not be compared.
        const QRect button(fab->mapToGlobal(QPoint(0, 0)), fab->size());
        int amounts = 0;
        for (QLabel* due : view->findChildren<QLabel*>("tileDue")) {
            if (!due->isVisible()) continue;
            // What of the amount the list's viewport shows (siblings over it aside).
            QRect shown(due->mapToGlobal(QPoint(0, 0)), due->size());
            // A label scrolled out of sight still counts as visible in Qt. Cutting its rectangle
            // by the viewport of each scroll area above it leaves the part a user can see, and an
            // empty rest means it is scrolled away.
            for (QWidget* up = due->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                    shown &= QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
            if (shown.isEmpty()) continue;
            ++amounts;
            EXPECT_FALSE(shown.intersects(button)) << due->text().toStdString();
        }
        // Without this a width at which no amount is on screen would pass without having compared
        // anything.
        EXPECT_GT(amounts, 0);
    }
    test::keepScreenshots(ui_->window.get(), QStringLiteral("customer-list-button"), 420);
}

TEST_F(CustomerScreensTest, ProfileWalksTheTimelineWithACashRefundReturn) {
    putProduct("p1", 1000);
    putNamedCustomer("c1", "Ram Kirana", "9841", 500);
    creditSale("s1", "c1", 1000, 0, DateTime::local(2025, 3, 1, 10, 0));
    // The receipt is dated after the return, though both are put in the opposite order here, so
    // the timeline has to sort by date.
    put("receipts", "r1",
        {{"id", "r1"}, {"businessId", "B1"}, {"customerId", "c1"}, {"customerName", "Ram Kirana"},
         {"salesmanId", "owner1"}, {"salesmanName", "Owner"}, {"amount", 2000}, {"paymentMode", "cheque"},
         {"chequeNumber", "CH-7"}, {"receiptDate", "2025-03-03T00:00:00.000"},
         {"createdAt", "2025-03-03T00:00:00.000"}});
    put("sales_returns", "t1",
        {{"id", "t1"}, {"businessId", "B1"}, {"returnNumber", "RET-1"}, {"originalSaleId", "s1"},
         {"originalInvoiceNumber", "INV-s1"}, {"returnDate", "2025-03-02T00:00:00.000"}, {"customerId", "c1"},
         {"customerName", "Ram Kirana"}, {"salesmanId", "s1"}, {"salesmanName", "Ram"}, {"lineItems", Json::array()},
         {"totalReturnAmount", 100}, {"returnReason", "damaged"}, {"refundMethod", "cash"},
         {"createdByUserId", "owner1"}, {"createdByRole", "owner"}, {"createdAt", "2025-03-02T00:00:00.000"}});

    ui_->navigator->push("/customers/profile", std::any(customer("c1")));
    auto* profile = qobject_cast<CustomerProfileScreen*>(top());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(test::waitLong([&] { return !profile->isLoading(); }));
    // 500 opening + 1000 credit - 2000 receipt; the cash-refund return is
    // listed but leaves the balance.
    EXPECT_EQ(text(profile, "outstanding"), "-Rs.500.00");
    EXPECT_EQ(text(profile, "totalSales"), "Rs.1,000.00");
    EXPECT_EQ(text(profile, "totalReceipts"), "Rs.2,000.00");
    const auto cards = profile->findChildren<QFrame*>("timelineCard");
    ASSERT_EQ(cards.size(), 4);
    QStringList balances;
    for (QFrame* c : cards) balances << text(c, "entryBalance");
    // Newest first, so read it from the right: 500 opening, 1,500 after the sale of 1,000, still
    // 1,500 after the cash return of 100, and -500 after the receipt of 2,000.
    EXPECT_EQ(balances, (QStringList{"Bal: -Rs.500.00", "Bal: Rs.1,500.00", "Bal: Rs.1,500.00", "Bal: Rs.500.00"}));
    EXPECT_EQ(text(cards[0], "entryTitle"), "Payment - CHEQUE");
    // A negative outcome offers no reminder.
    EXPECT_TRUE(find<QPushButton>(profile, "sendReminderButton")->isHidden());
    QTest::mouseClick(find<QPushButton>(profile, "filterReturns"), Qt::LeftButton);
    EXPECT_EQ(text(profile, "itemCount"), "1 items");
    // The filter narrows the cards and the item count, but the chip for all entries keeps its full
    // number.
    EXPECT_EQ(find<QPushButton>(profile, "filterAll")->text(), "All (4)");
}

// A shop of years: the profile makes a page of cards (the newest), more on
// "Show more", while its figures and chip counts cover every entry.
TEST_F(CustomerScreensTest, ProfileShowsAPageOfItsLongTimelineAndSumsItAll) {
    putProduct("p1", 100000);
    putNamedCustomer("c1", "Ram Kirana", "9841", 0);
    // 130 sales of 100, one a day, add up to 13,000. The last one has i = 129 and so the id s1129,
    // the newest entry.
    const int n = 130;
    for (int i = 0; i < n; ++i)
        creditSale("s" + std::to_string(1000 + i), "c1", 100, 0, DateTime::local(2024, 1, 1, 10, 0).addDays(i));
    ui_->navigator->push("/customers/profile", std::any(customer("c1")));
    auto* profile = qobject_cast<CustomerProfileScreen*>(top());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(test::waitLong([&] { return !profile->isLoading(); }));
    EXPECT_EQ(text(profile, "outstanding"), "Rs.13,000.00");
    EXPECT_EQ(find<QPushButton>(profile, "filterSales")->text(), "Sales (130)");
    EXPECT_EQ(text(profile, "itemCount"), "130 items");
    auto cards = profile->findChildren<QFrame*>("timelineCard");
    ASSERT_EQ(cards.size(), 50);
    EXPECT_EQ(text(cards[0], "entryTitle"), "Invoice #LOCAL-s1129");  // the newest first
    EXPECT_EQ(text(cards[0], "entryBalance"), "Bal: Rs.13,000.00");
    // The first click takes the list from 50 to 100 cards and the second to 130, as the last page
    // holds just 30.
    QTest::mouseClick(find<QPushButton>(profile, "showMoreButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(profile, "showMoreButton"), Qt::LeftButton);
    test::settle();
    cards = profile->findChildren<QFrame*>("timelineCard");
    ASSERT_EQ(cards.size(), n);
    // The oldest card carries the balance after the first sale alone. The running balance is
    // therefore built from the oldest entry up, although the cards are made from the newest down.
    EXPECT_EQ(text(cards[n - 1], "entryBalance"), "Bal: Rs.100.00");
    EXPECT_TRUE(find<QPushButton>(profile, "showMoreButton")->isHidden());
}

TEST_F(CustomerScreensTest, ProfileWithUnreadableReceiptsSaysSoAndOffersNoReminder) {
    putProduct("p1", 1000);
    putNamedCustomer("c1", "Ram Kirana", "9841", 500);
    creditSale("s1", "c1", 1000, 0, DateTime::local(2025, 3, 1, 10, 0));
    // Passes on to the real database but fails for the collection named in `failing`. The sale
    // above is posted through fs_ first, so it is in place before anything fails.
    test::FailingDatabase failing(*db_);
    failing.failing = "receipts";
    FirestoreService unreachable(failing, session_);
    ui_->ctx.firestore = &unreachable;
    ui_->navigator->push("/customers/profile", std::any(customer("c1")));
    auto* profile = qobject_cast<CustomerProfileScreen*>(top());
    ASSERT_TRUE(test::waitLong([&] { return !profile->isLoading(); }));
    EXPECT_TRUE(profile->isIncomplete());
    EXPECT_FALSE(find<QLabel>(profile, "incompleteNote")->isHidden());
    // 500 opening plus the sale of 1,000, the part that could be read. The amount is positive, yet
    // no reminder is offered, because a receipt that was not read might have lowered it.
    EXPECT_EQ(text(profile, "outstanding"), "Rs.1,500.00");
    EXPECT_TRUE(find<QPushButton>(profile, "sendReminderButton")->isHidden());
    EXPECT_TRUE(find<QToolButton>(profile, "reminderAction")->isHidden());
    // `failing` and `unreachable` are locals and end with the test body, before TearDown() drops
    // the window. The page that uses them has to be gone by then.
    ui_->navigator->pop(profile);
    test::settle();
}

TEST_F(CustomerScreensTest, AReceiptWhoseWaitEndsBeforeItsWriteThenPushedLowersTheBalanceOnce) {
    putProduct("p1", 1000);
    putNamedCustomer("c1", "Ram Kirana", "9841", 0);
    creditSale("s1", "c1", 1000, 0, DateTime::local(2025, 2, 1, 10, 0));
    // 600 less 100 in cash leaves 500. With the 1,000 of s1 the customer owes 1,500, which the
    // receipt below pays in full.
    creditSale("s2", "c1", 600, 100, DateTime::local(2025, 3, 1, 10, 0));
    local_->saveCustomers({customer("c1")});  // as an earlier load left them
    ASSERT_DOUBLE_EQ(customer("c1").outstandingBalance, 1500);

    auto slow = std::make_shared<SlowReceiptBackend>(servicesReceiptBackend(ui_->ctx), std::chrono::milliseconds(1500));
    // The screen waits 50 ms for a write that takes at least 1,500 ms, so its wait ends first,
    // with a wide margin for slow machines.
    auto* screen = new ReceiptEntryScreen(ui_->ctx, slow, std::chrono::milliseconds(50));
    ui_->navigator->pushPage(screen);
    ASSERT_TRUE(test::waitLong([&] { return !screen->isLoading(); }));

    // Empty amount, then a customer-less save, are refused.
    QTest::mouseClick(find<QPushButton>(screen, "saveReceiptButton"), Qt::LeftButton);
    EXPECT_EQ(text(screen, "amountError"), "Amount is required");
    find<QLineEdit>(screen, "amountField")->setText("10");
    QTest::mouseClick(find<QPushButton>(screen, "saveReceiptButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(screen), "Please select a customer");

    QTest::mouseClick(find<QPushButton>(screen, "customerField"), Qt::LeftButton);
    auto* picker = find<AppDialog>(screen, "customerPicker");
    ASSERT_NE(picker, nullptr);
    auto* list = find<QListWidget>(picker, "customerList");
    ASSERT_EQ(list->count(), 1);
    bool billsLoaded = false;
    // Connected before the click, so bills that arrive at once are not missed.
    QObject::connect(screen, &ReceiptEntryScreen::billsLoaded, [&] { billsLoaded = true; });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(test::waitLong([&] { return billsLoaded; }));
    const auto rows = screen->findChildren<QFrame*>("billRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(text(screen, "billsTitle"), "Link to Unpaid Bills (2)");
    QTest::mouseClick(rows[0], Qt::LeftButton);
    test::settle();
    // The rows are looked up afresh instead of using `rows`, so the test does not depend on the
    // old frames outliving the first click.
    QTest::mouseClick(screen->findChildren<QFrame*>("billRow")[1], Qt::LeftButton);
    test::settle();
    // Choosing both bills puts their sum, 1,000 + 500, in place of the 10 typed earlier.
    EXPECT_EQ(find<QLineEdit>(screen, "amountField")->text(), "1500.00");

    bool stored = false;
    QObject::connect(screen, &ReceiptEntryScreen::saveEnded, [&](bool ok) { stored = ok; });
    QTest::mouseClick(find<QPushButton>(screen, "saveReceiptButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitLong([&] { return stored; }));
    EXPECT_NE(find<AppDialog>(screen, "receiptSavedDialog"), nullptr);
    // The wait ended first: the receipt is on the device, unsynchronised.
    ASSERT_EQ(local_->getUnsyncedReceipts().size(), 1u);
    const ReceiptModel kept = local_->getUnsyncedReceipts().front();
    EXPECT_EQ(kept.linkedSaleIds, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_DOUBLE_EQ(kept.amount, 1500);

    ASSERT_TRUE(test::waitLong([&] { return slow->written.load(); }));  // the late write lands
    for (const ReceiptModel& r : local_->getUnsyncedReceipts()) {  // the synchroniser's push
        // With the late write already in the database, a receipt still marked as unsynced is
        // posted here a second time under the same id. createReceipt() must recognise that id: a
        // second posting would take the balance from 0 to -1,500.
        fs_->createReceipt(r);
        local_->markReceiptAsSynced(r.id);
    }
    EXPECT_DOUBLE_EQ(customer("c1").outstandingBalance, 0);
    EXPECT_EQ(db_->collection("receipts").get().docs().size(), 1u);
}

// The cloud's list of recent receipts replaces the device's, but a receipt
// still waiting on the device stays listed until the cloud has it.
TEST_F(CustomerScreensTest, AReceiptNotPushedYetStaysInTheRecentListBesideTheClouds) {
    putNamedCustomer("c1", "Ram Kirana", "9841", 0);
    ReceiptModel inCloud;
    inCloud.id = "R-cloud";
    inCloud.businessId = "B1";
    inCloud.customerId = "c1";
    inCloud.customerName = "Ram Kirana";
    inCloud.amount = 300;
    inCloud.receiptDate = inCloud.createdAt = DateTime::local(2025, 3, 4, 10, 0);
    db_->collection("receipts").doc(inCloud.id).set(inCloud.toJson());
    ReceiptModel waiting = inCloud;
    waiting.id = "R-device";
    waiting.amount = 600;
    waiting.receiptDate = waiting.createdAt = DateTime::local(2025, 3, 5, 11, 0);
    local_->saveReceipt(waiting);
    // A receipt the refresh downloads never waits to be pushed, not even
    // for a moment (a drop in the waiting count reloads the salesman's home).
    std::atomic<int> mostWaiting{0};
    // Added after `waiting` was saved, so it records what the screen's refresh does. It captures
    // mostWaiting by reference and therefore has to be removed before the test returns.
    const int listener = local_->addPendingListener([&] {
        const int n = static_cast<int>(local_->getUnsyncedReceipts().size());
        if (n > mostWaiting.load()) mostWaiting = n;
    });

    auto* screen = new ReceiptEntryScreen(ui_->ctx);
    ui_->navigator->pushPage(screen);
    ASSERT_TRUE(test::waitLong([&] { return !screen->isLoading(); }));
    const auto amounts = [&] {
        std::vector<std::string> out;
        for (auto* l : screen->findChildren<QLabel*>("recentAmount"))
            if (!l->parentWidget()->isHidden()) out.push_back(l->text().toStdString());
        return out;
    };
    ASSERT_TRUE(test::waitLong([&] { return amounts().size() == 2; })) << amounts().size();
    test::settle();
    // Checked again after settle(), so a refresh that dropped the waiting receipt a little later
    // would be caught. The 600 of 5 March stands above the 300 of 4 March.
    EXPECT_EQ(amounts(), (std::vector<std::string>{"Rs.600.00", "Rs.300.00"}));
    local_->removePendingListener(listener);
    // One waiting receipt is R-device itself; a 2 would mean that R-cloud was stored as unsynced
    // for a moment. A 0 would mean the listener was not called with anything waiting, so that
    // fails too.
    EXPECT_EQ(mostWaiting.load(), 1);
    std::map<std::string, bool> synced;
    for (const auto& r : local_->getAllReceipts()) synced[r.id] = r.isSynced;
    EXPECT_EQ(synced, (std::map<std::string, bool>{{"R-cloud", true}, {"R-device", false}}));
}

// A month of the cloud's receipts is listed whole, its rows made twenty at a time.
TEST_F(CustomerScreensTest, RecentReceiptsAreMadeTwentyAtATime) {
    putNamedCustomer("c1", "Ram Kirana", "9841", 0);
    const DateTime now = clock::now();
    for (int i = 0; i < 25; ++i) {
        ReceiptModel r;
        r.id = "R" + std::to_string(100 + i);
        r.businessId = "B1";
        r.customerId = "c1";
        r.customerName = "Ram Kirana";
        r.amount = 100 + i;
        // Receipt i lies i + 1 hours back, so R100 with its amount of 100 is the newest. The LL
        // keeps the product in 64 bits: 25 hours are 90,000,000,000 microseconds, too many for a
        // 32-bit int.
        r.receiptDate = r.createdAt = now.addMicros(-(i + 1) * 3600LL * DateTime::kMicrosPerSecond);
        db_->collection("receipts").doc(r.id).set(r.toJson());
    }
    auto* screen = new ReceiptEntryScreen(ui_->ctx);
    ui_->navigator->pushPage(screen);
    ASSERT_TRUE(test::waitLong([&] { return !screen->isLoading(); }));
    const auto rows = [&] { return screen->findChildren<QLabel*>("recentAmount").size(); };
    // The button exists only while rows remain to be made, so its arrival shows that the cloud's
    // list is in. After the click below it is gone, not merely hidden.
    ASSERT_TRUE(test::waitLong([&] { return screen->findChild<QPushButton*>("recentMore") != nullptr; }));
    EXPECT_EQ(rows(), 20);
    EXPECT_EQ(screen->findChildren<QLabel*>("recentAmount").front()->text(), "Rs.100.00");  // the newest
    QTest::mouseClick(find<QPushButton>(screen, "recentMore"), Qt::LeftButton);
    ASSERT_TRUE(test::waitLong([&] { return rows() == 25; }));
    EXPECT_EQ(screen->findChild<QPushButton*>("recentMore"), nullptr);
}

TEST_F(CustomerScreensTest, AnImportOf5000RowsReportsProgressWhileTheEventLoopRuns) {
    // The text starts with a byte order mark, as some spreadsheets write it. Left on the first
    // header it would turn "Name" into a column the import does not know.
    QString csv = QString(QChar(0xFEFF)) + QStringLiteral("Name,Phone,credit_limit,address\r\n");
    // The phone is 98 and the row number padded to eight digits, so i = 7 gives 9800000007. The
    // address is quoted because it contains a comma, and it must come through as one field.
    for (int i = 0; i < 5000; ++i) csv += QStringLiteral("Shop %1,98%2,%3,\"Ward %1, Town\"\r\n").arg(i).arg(i, 8, 10, QChar('0')).arg(i == 7 ? "abc" : "100");
    // Two more rows that cannot be imported, one without a name and one without a phone. With the
    // unreadable limit they make the 3 warnings, and 4,999 of 5,002 rows remain.
    csv += QStringLiteral(",9800,1,x\r\nNo Phone,,1,x\r\n");
    const QString path = deviceDir_.filePath("customers.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    bool done = false;
    std::optional<bool> result;
    // The file chooser is replaced by a function that returns the path at once, so no system
    // dialog opens to block the test.
    auto* screen = new BulkCustomerImportScreen(ui_->ctx, {.chooseFile = [path](QWidget*) { return path; }});
    ui_->navigator->pushPage(screen, true, [&](const std::any& r) {
        if (auto* b = std::any_cast<bool>(&r)) result = *b;
    });
    QTest::mouseClick(find<QPushButton>(screen, "pickFileButton"), Qt::LeftButton);
    EXPECT_EQ(find<QPushButton>(screen, "pickFileButton")->text(), "customers.csv") << SnackBar::currentText(screen).toStdString();
    EXPECT_EQ(screen->rowCount(), 4999u);  // the unreadable limit's row is left out
    EXPECT_EQ(find<QPushButton>(screen, "importButton")->text(), "Import 4999 Customers");
    EXPECT_TRUE(text(screen, "warningsBox").startsWith("⚠️ 3 warnings")) << text(screen, "warningsBox").toStdString();
    // The header is row 1 and i = 0 is row 2, so i = 7 is row 9, the number a user sees in a
    // spreadsheet.
    EXPECT_TRUE(text(screen, "warningsBox").contains("Row 9: credit_limit 'abc' for \"Shop 7\" is not a number, skipped"));

    std::vector<int> progress;
    int ticksWhileImporting = 0;
    QObject::connect(screen, &BulkCustomerImportScreen::progressed, [&](int n) { progress.push_back(n); });
    QObject::connect(screen, &BulkCustomerImportScreen::importFinished, [&] { done = true; });
    QTimer beat;  // the event loop keeps turning while rows are written
    // A tick counts only if the timer fires while the import is under way, so an import that held
    // the event loop from start to end would leave the count at 0.
    QObject::connect(&beat, &QTimer::timeout, [&] { ticksWhileImporting += screen->isImporting() ? 1 : 0; });
    beat.start(5);
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    // Read straight after the click: the click has returned with the import still going, and the
    // file button is locked so that the rows cannot be swapped meanwhile.
    EXPECT_TRUE(find<QPushButton>(screen, "importButton")->text().startsWith("Importing... ("));
    EXPECT_FALSE(find<QPushButton>(screen, "pickFileButton")->isEnabled());
    // Gives the import at least two minutes, 12,000 waits of 10 ms, and stops as soon as
    // importFinished has set the flag.
    for (int i = 0; i < 12000 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_GT(ticksWhileImporting, 2);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_LT(progress.front(), 5000);
    EXPECT_EQ(progress.back(), 4999);
    EXPECT_EQ(customerCount(), 4999u);
    // The row with the unreadable limit was left out entirely, not stored with a limit of 0.
    EXPECT_FALSE(fs_->getCustomerByPhone("9800000007").has_value());
    EXPECT_EQ(screen->rowCount(), 0u);  // imported rows leave the preview
    EXPECT_EQ(customer_rules::trim(fs_->getCustomerByPhone("9800000008")->address), "Ward 8, Town");
    auto* dialog = find<AppDialog>(screen, "importCompleteDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, "importCompleteText"), "4999 of 4999 customers imported successfully.");
    // Closing through this button is what hands the page's result, true, to the callback given to
    // pushPage().
    QTest::mouseClick(find<QPushButton>(dialog, "doneButton"), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
}

// A customer is created, a credit sale raises the balance the list shows, a
// receipt lowers it, and the profile shows both with running balances. With
// TALLYVO_SHOT_DIR set (run under Xvfb) each step is saved as a picture.
TEST_F(CustomerScreensTest, ACustomersDayThroughTheScreens) {
    const QString shots = qEnvironmentVariable("TALLYVO_SHOT_DIR");
    auto shoot = [&](const QString& name, int width) {
        // Without the variable nothing happens, not even the resize, so an ordinary run keeps the
        // window as it is.
        if (shots.isEmpty()) return;
        ui_->resizeTo(width);
        test::settle();
        ui_->window->grab().save(QDir(shots).filePath(name + ".png"));
    };
    putProduct("p1", 1000);
    std::optional<CustomerModel> created;
    ui_->navigator->push("/customers/form", {}, [&](const std::any& r) {
        if (auto* c = std::any_cast<CustomerModel>(&r)) created = *c;
    });
    fillForm(top(), "Bhandari Kirana", "9841555000");
    find<QPlainTextEdit>(top(), "addressField")->setPlainText("Pokhara-8, Srijana Chowk");
    find<QLineEdit>(top(), "creditLimitField")->setText("20000");
    shoot("customer-form", 1024);
    QTest::mouseClick(find<QPushButton>(top(), "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitLong([&] { return created.has_value(); }));

    // 5,000 less 1,000 in cash leaves 4,000. Dated 40 days back, the sale comes before the receipt
    // in the profile's timeline.
    creditSale("s1", created->id, 5000, 1000, clock::now().addDays(-40));
    auto* list = new CustomerListScreen(ui_->ctx);
    ui_->navigator->pushPage(list);
    ASSERT_TRUE(test::waitLong([&] { return !list->view()->isLoading(); }));
    ASSERT_EQ(list->view()->findChildren<QFrame*>("customerTile").size(), 1);
    EXPECT_EQ(text(list->view(), "tileDue"), "Rs.4,000");
    shoot("customer-list-after-sale", 1280);
    shoot("customer-list-narrow", 600);

    auto* receipt = new ReceiptEntryScreen(ui_->ctx);
    ui_->navigator->pushPage(receipt);
    ASSERT_TRUE(test::waitLong([&] { return !receipt->isLoading(); }));
    bool billsLoaded = false;
    QObject::connect(receipt, &ReceiptEntryScreen::billsLoaded, [&] { billsLoaded = true; });
    receipt->chooseCustomer(*created);
    ASSERT_TRUE(test::waitLong([&] { return billsLoaded; }));
    // The amount is typed and no bill is clicked, so a receipt without chosen bills must still
    // lower the customer's balance, from 4,000 to 2,500.
    find<QLineEdit>(receipt, "amountField")->setText("1500");
    receipt->setMode("cheque");
    find<QLineEdit>(receipt, "chequeNumberField")->setText("004512");
    find<QLineEdit>(receipt, "bankNameField")->setText("Nabil Bank");
    shoot("receipt-entry", 1024);
    bool stored = false;
    QObject::connect(receipt, &ReceiptEntryScreen::saveEnded, [&](bool ok) { stored = ok; });
    QTest::mouseClick(find<QPushButton>(receipt, "saveReceiptButton"), Qt::LeftButton);
    // The screen loads again after a save, so both conditions are needed before its picture is
    // taken and the page popped.
    ASSERT_TRUE(test::waitLong([&] { return stored && !receipt->isLoading(); }));
    EXPECT_DOUBLE_EQ(customer(created->id).outstandingBalance, 2500);
    shoot("receipt-saved", 1024);
    ui_->navigator->pop(receipt);
    test::settle();

    // The list lay under the receipt page and still holds the figures from before it, so it is
    // asked to load again before its balance is read.
    list->rebuild();
    ASSERT_TRUE(test::waitLong([&] { return !list->view()->isLoading(); }));
    EXPECT_EQ(text(list->view(), "tileDue"), "Rs.2,500");
    list->view()->showQuickView(*created);
    shoot("customer-quick-view", 1024);
    if (auto* d = find<AppDialog>(list->view(), "quickViewDialog")) d->close();

    ui_->navigator->push("/customers/profile", std::any(*created));
    auto* profile = qobject_cast<CustomerProfileScreen*>(top());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(test::waitLong([&] { return !profile->isLoading(); }));
    QStringList balances;
    for (QFrame* c : profile->findChildren<QFrame*>("timelineCard")) balances << text(c, "entryBalance");
    // Two cards and no third: the opening balance was left blank in the form, and an opening of
    // zero gets no entry of its own.
    EXPECT_EQ(balances, (QStringList{"Bal: Rs.2,500.00", "Bal: Rs.4,000.00"}));
    EXPECT_EQ(text(profile, "outstanding"), "Rs.2,500.00");
    shoot("customer-profile", 1280);
    shoot("customer-profile-narrow", 600);
}

}  // namespace
}  // namespace tallyvo

/*
 * Drives the sales entry screen and its product picker through real widgets, found by object name,
 * against an in-memory backend that stands in for cloud, device store and connection. Most tests
 * set up a backend, open the screen, wait until it has loaded, pick a customer and products
 * through modal dialogs, save, and wait for the completion dialog. They then compare what the
 * widgets show with what the backend recorded. The backend is shared between test and screen, so
 * its switches for offline, a held cloud write or a failing trip store steer the save from
 * outside.
 */
#include "screens/sales/sales_entry_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "components/snack_bar.h"
#include "platform/device/recording_link_opener.h"
#include "screens/sales/product_selection_dialog.h"

namespace tallyvo {
namespace {

// The services as a sale sees them: a cloud that posts each sale once
// (raising the customer's balance by its credit inside the posting), a
// device store, and a switch for the connection.
class FakeBackend final : public SalesEntryBackend {
public:
    // Guards the state that backend calls change, because a held createSale blocks on another
    // thread while the test goes on. The user, products, customers, van stock and trip id are read
    // without it, so set those before the screen opens.
    std::mutex m;
    std::condition_variable cv;
    UserModel user;
    std::vector<ProductModel> products;
    std::vector<CustomerModel> cloudCustomers;
    std::map<std::string, double> storedBalance;  // the cloud's outstandingBalance
    std::map<std::string, std::int64_t> van;
    bool online = true;
    bool counterReachable = true;
    int counter = 41;
    bool holdCreate = false;  // createSale waits until released
    std::map<std::string, SalesModel> cloudSales;
    std::map<std::string, SalesModel> localSales;
    std::vector<std::string> trip;
    std::optional<std::string> tripId;
    int createCalls = 0;
    int updateCalls = 0;

    std::optional<UserModel> currentUser() override { return user; }
    std::vector<ProductModel> loadProducts() override { return products; }
    std::vector<CustomerModel> customers(const std::optional<std::string>&) override { return cloudCustomers; }
    void cacheCustomers(const std::vector<CustomerModel>&) override {}
    std::vector<CustomerModel> cachedCustomers() override { return cloudCustomers; }
    std::vector<UserModel> activeSalesmen() override { return {}; }
    std::optional<double> customerBalance(const std::string& id) override {
        std::lock_guard l(m);
        // Counts single-customer reads, so a test can prove that loading a long list did not ask
        // for balances one by one.
        ++balanceReads;
        // An unknown customer gets a zero entry here and reads as 0, not as an empty optional.
        return storedBalance[id];
    }
    int balanceReads = 0;
    std::optional<std::map<std::string, double>> grouped;  // set: every balance in one read
    std::map<std::string, double> customerBalances(const std::vector<CustomerModel>& list) override {
        // An engaged but empty map still counts as set, and customers missing from it are simply
        // absent from the answer. Without it the base class's own way of collecting balances is
        // exercised.
        if (!grouped) return SalesEntryBackend::customerBalances(list);
        return *grouped;
    }
    std::map<std::string, std::int64_t> vanStock(const std::string&) override { return van; }
    std::optional<CommissionModel> calculateCommission(const SalesModel&, const std::vector<ProductModel>&) override {
        return std::nullopt;
    }
    std::string nextInvoiceNumber() override {
        std::lock_guard l(m);
        // A failed request throws before the counter moves, so no number is used up. The first
        // success steps 41 to 42 and gives INV-0042.
        if (!counterReachable || !online) throw std::runtime_error("unavailable");
        return "INV-00" + std::to_string(++counter);
    }
    void saveLocal(const SalesModel& s) override {
        std::lock_guard l(m);
        localSales[s.id] = s;
    }
    void markSynced(const std::string& id) override {
        std::lock_guard l(m);
        // The check keeps operator[] from creating a blank sale for an id the device never stored.
        if (localSales.count(id)) localSales[id].isSynced = true;
    }
    std::optional<std::string> activeTripId() override { return tripId; }
    void addSaleToTrip(const std::string& id) override {
        std::lock_guard l(m);
        if (tripFails) throw std::runtime_error("trip store unavailable");
        trip.push_back(id);
    }
    bool tripFails = false;
    bool isOnline() override {
        std::lock_guard l(m);
        return online;
    }
    // Counts the call before waiting, so a held write already shows in createCalls. The wait gives
    // up the mutex, which lets other backend calls and the test proceed meanwhile. The duplicate
    // check comes after the wait, so of two held calls with one id only the first raises the
    // balance.
    void createSale(const SalesModel& s, const std::optional<CommissionModel>&) override {
        std::unique_lock l(m);
        ++createCalls;
        cv.wait(l, [&] { return !holdCreate; });
        if (cloudSales.count(s.id)) return;  // posted once per id
        cloudSales[s.id] = s;
        storedBalance[s.customerId] += s.creditAmount;
    }
    // Replaces the stored sale by id and leaves storedBalance alone, unlike createSale.
    void updateSale(const SalesModel& s) override {
        std::lock_guard l(m);
        ++updateCalls;
        cloudSales[s.id] = s;
    }
    void release() {
        {
            // The flag changes under the mutex so a waiter cannot miss it between testing its
            // condition and going to sleep. The inner scope unlocks before the wake-up, so woken
            // threads need not wait for this one.
            std::lock_guard l(m);
            holdCreate = false;
        }
        cv.notify_all();
    }
    // The synchroniser's push: a sale the cloud holds is only marked.
    void push() {
        // Copies the unsynced sales first and works on the copy, because createSale and markSynced
        // lock the same non-recursive mutex and would deadlock if called with it held. With
        // holdCreate still set, a sale the cloud lacks would block here, so release comes first.
        std::vector<SalesModel> pending;
        {
            std::lock_guard l(m);
            for (const auto& [id, s] : localSales)
                if (!s.isSynced) pending.push_back(s);
        }
        for (const auto& s : pending) {
            bool there;
            {
                std::lock_guard l(m);
                there = cloudSales.count(s.id) > 0;
            }
            if (!there) createSale(s, std::nullopt);
            markSynced(s.id);
        }
    }
};

// The box costs the same per piece as loose rice, 600 / 12 = 50, so profit is 10 a piece in either
// unit. Many expected figures below follow from this: two boxes are 24 pieces, Rs.1,200 in total
// and Rs.240 profit.
ProductModel rice() {
    ProductModel p;
    p.id = "rice";
    p.name = "Rice";
    p.nameNepali = "चामल";
    p.purchasePrice = 40;
    p.salesPrice = 50;
    p.godownStock = 30;
    p.sellingUnits = {{"Box", 12, 600}};
    return p;
}

CustomerModel sita() {
    CustomerModel c;
    c.id = "c1";
    c.name = "Sita Store";
    c.phone = "9841234567";
    c.outstandingBalance = 200;
    return c;
}

// The role decides which stock applies: an owner sells from the 30 pieces in the godown, a
// salesman from the 5 in the van. The cloud balance of 200 matches the one on the customer record,
// so a test that needs them to differ has to change one.
std::shared_ptr<FakeBackend> backendFor(UserRole role) {
    auto b = std::make_shared<FakeBackend>();
    b->user.id = "u1";
    b->user.name = role == UserRole::salesman ? "Hari" : "Owner";
    b->user.role = role;
    b->products = {rice()};
    b->cloudCustomers = {sita()};
    b->storedBalance["c1"] = 200;
    b->van = {{"rice", 5}};
    return b;
}

template <class W>
W* child(QWidget* root, const char* name) {
    // A missing widget is recorded with its name and null is still returned, since a fatal gtest
    // assertion cannot be used in a function that returns a value. The object names are therefore
    // a contract with the screens.
    auto* w = root->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Runs `act` on the next modal dialog that opens.
void onNextDialog(std::function<void(QDialog*)> act) {
    // The timer fires only when an event loop runs, which the modal dialog's own loop provides.
    // Call this before the click that opens the dialog. The action is captured by value because
    // this function has returned by the time it runs.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(d);
    });
}

class SalesEntryTest : public ::testing::Test {
protected:
    // Shows the screen and returns once it has loaded; the other helpers rely on that. A failed
    // wait ends only this helper, not the calling test. The limit is how long a save waits for the
    // cloud, and the late-write test shortens it to 200 ms.
    void open(std::shared_ptr<FakeBackend> backend, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        backend_ = backend;
        SalesEntryHooks hooks;
        hooks.opener = &opener_;
        hooks.cloudLimit = limit;
        // Answers the save-file question with a path in the temporary folder, so no file dialog
        // opens and the test knows where the PDF lands.
        hooks.choosePdfPath = [this](QWidget*, const QString& name) { return dir_.filePath(name); };
        screen_ = std::make_unique<SalesEntryScreen>(backend, hooks);
        screen_->resize(600, 900);
        screen_->show();
        QSignalSpy loaded(screen_.get(), &SalesEntryScreen::loaded);
        ASSERT_TRUE(loaded.wait(5000));
    }

    // Expects exactly one customer in the backend. Emitting itemClicked takes the same route as a
    // click without depending on where the row is drawn.
    void chooseCustomer() {
        onNextDialog([](QDialog* d) {
            auto* list = child<QListWidget>(d, "customerList");
            ASSERT_EQ(list->count(), 1);
            emit list->itemClicked(list->item(0));
        });
        QTest::mouseClick(child<QPushButton>(screen_.get(), "selectCustomerButton"), Qt::LeftButton);
    }

    // Picks the first listed product, which is rice in these tests. Unit index 0 is the piece and
    // 1 the box, and the quantity counts in that unit: "2" with index 1 means 24 pieces. A
    // quantity the stock cannot cover leaves the dialog open, so keep within 30 pieces for an
    // owner and 5 for a salesman.
    void addRice(const QString& qty, int unitIndex = 0) {
        onNextDialog([qty, unitIndex](QDialog* d) {
            auto* list = child<QListWidget>(d, "productList");
            ASSERT_GE(list->count(), 1);
            emit list->itemClicked(list->item(0));
            child<QComboBox>(d, "unitPicker")->setCurrentIndex(unitIndex);
            auto* q = child<QLineEdit>(d, "quantityField");
            q->clear();
            q->insert(qty);  // through the field's validator; QTest types ASCII only
            QTest::mouseClick(child<QPushButton>(d, "addButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(screen_.get(), "addProductButton"), Qt::LeftButton);
    }

    // Saves and waits for the completion dialog; gives it.
    QDialog* saveAndWaitForDialog() {
        QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
        QDialog* dialog = nullptr;
        // Polls up to 200 times 25 ms, about five seconds. qWait keeps events running, which the
        // save needs to finish on screen. Null means no dialog appeared, so callers assert on the
        // result.
        for (int i = 0; i < 200 && dialog == nullptr; ++i) {
            QTest::qWait(25);
            dialog = screen_->findChild<QDialog*>("saleCompletionDialog");
        }
        return dialog;
    }

    QTemporaryDir dir_;
    RecordingLinkOpener opener_;
    std::shared_ptr<FakeBackend> backend_;
    // Declared last so that it is destroyed first: the screen holds a pointer to opener_ and a
    // callback that uses dir_, and both must outlive it.
    std::unique_ptr<SalesEntryScreen> screen_;
};

TEST_F(SalesEntryTest, PickerRefusesWhatTheStockCannotCover) {
    std::vector<SalesLineItem> added;
    // The picker is built directly and shown without its own modal loop, so the test can drive it
    // step by step. Accepted lines arrive through the callback.
    ProductSelectionDialog dialog({rice()}, UserRole::salesman, {{"rice", 5}},
                                  [&](const SalesLineItem& l) { added.push_back(l); });
    dialog.show();
    auto* list = child<QListWidget>(&dialog, "productList");
    ASSERT_EQ(list->count(), 1);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(child<QLabel>(&dialog, "stockLine")->text(), "Van Stock: 5 piece");
    EXPECT_EQ(child<QLineEdit>(&dialog, "priceField")->text(), "50.00");
    auto* units = child<QComboBox>(&dialog, "unitPicker");
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->itemText(1), "Box (12 piece) — Rs.600");
    units->setCurrentIndex(1);
    EXPECT_EQ(child<QLineEdit>(&dialog, "priceField")->text(), "600.00");  // the unit's price replaces a typed one
    EXPECT_EQ(child<QLabel>(&dialog, "quantityLabel")->text(), "Quantity (Box)");

    auto* qty = child<QLineEdit>(&dialog, "quantityField");
    auto* add = child<QPushButton>(&dialog, "addButton");
    qty->setText("1");  // 12 pieces, van holds 5
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(&dialog), "चामल समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्");
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(dialog.isVisible());

    units->setCurrentIndex(0);
    qty->setText("0");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(&dialog), "Quantity must be greater than 0");

    // Exactly the van's stock is still accepted; this is the boundary next to the refused 12
    // pieces.
    qty->setText("5");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].baseQuantity, 5);
    EXPECT_FALSE(dialog.isVisible());
}

// Thousands of customers: the picker lists them by name whatever order the
// database gave, each with his balance from one grouped read (a customer
// the read left out shows his stored balance), and a search narrows it.
TEST_F(SalesEntryTest, CustomerPickerIsSortedWithBalancesFromOneRead) {
    auto b = backendFor(UserRole::owner);
    b->cloudCustomers.clear();
    // Switches the backend to the grouped read, starting with no balances.
    b->grouped.emplace();
    const int n = 3000;
    for (int i = n; i > 0; --i) {
        CustomerModel c = sita();
        c.id = "c" + std::to_string(i);
        // Mixed case shows that sorting ignores it; a case-sensitive order would put each "Shop"
        // before each "shop". Adding 100000 gives every number six digits, so text order equals
        // number order. The list is filled from 3000 down to 1, the reverse of what the picker
        // must show.
        c.name = (i % 2 ? "shop " : "Shop ") + std::to_string(100000 + i);
        c.phone = std::to_string(9800000000LL + i);
        c.outstandingBalance = 7;
        b->cloudCustomers.push_back(c);
        // Customer 2 is left out of the read on purpose, so his row must fall back to the 7 on his
        // own record.
        if (i != 2) (*b->grouped)[c.id] = i;
    }
    open(b);
    EXPECT_EQ(b->balanceReads, 0);
    onNextDialog([](QDialog* d) {
        auto* list = child<QListWidget>(d, "customerList");
        ASSERT_EQ(list->count(), 3000);
        EXPECT_TRUE(list->item(0)->text().startsWith("shop 100001\n"));
        EXPECT_TRUE(list->item(0)->text().endsWith("Rs.1"));
        EXPECT_TRUE(list->item(1)->text().startsWith("Shop 100002\n"));
        EXPECT_TRUE(list->item(1)->text().endsWith("Rs.7"));  // the stored balance
        EXPECT_TRUE(list->item(2999)->text().startsWith("Shop 103000\n"));
        // This phone number belongs to customer 2999 alone, and an odd number means a lower-case
        // name.
        QTest::keyClicks(child<QLineEdit>(d, "customerSearch"), "9800002999");
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().startsWith("shop 102999\n"));
        emit list->itemClicked(list->item(0));
    });
    QTest::mouseClick(child<QPushButton>(screen_.get(), "selectCustomerButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(screen_.get(), "customerName")->text(), "shop 102999");
}

TEST_F(SalesEntryTest, GodownUserAndSearch) {
    ProductModel empty = rice();
    empty.id = "oil";
    empty.name = "Oil";
    empty.nameNepali = "";
    empty.godownStock = 0;
    ProductSelectionDialog dialog({rice(), empty}, UserRole::owner, {}, [](const SalesLineItem&) {});
    dialog.show();
    auto* list = child<QListWidget>(&dialog, "productList");
    EXPECT_EQ(list->count(), 2);  // out-of-stock products are listed for the godown
    // Upper case must still find "Oil", while rice matches in neither of its names.
    QTest::keyClicks(child<QLineEdit>(&dialog, "productSearch"), "OI");
    ASSERT_EQ(list->count(), 1);
    emit list->itemClicked(list->item(0));
    QTest::mouseClick(child<QPushButton>(&dialog, "addButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(&dialog), "Insufficient stock! Godown has only 0 piece available.");
    QTest::keyClicks(child<QLineEdit>(&dialog, "productSearch"), "zzz");
    EXPECT_TRUE(child<QLabel>(&dialog, "noProducts")->isHidden());  // a product is chosen: no list at all

    // For a salesman only the van counts: with nothing loaded, rice is not listed although the
    // godown holds 30.
    ProductSelectionDialog vanEmpty({rice()}, UserRole::salesman, {}, [](const SalesLineItem&) {});
    vanEmpty.show();
    EXPECT_TRUE(child<QLabel>(&vanEmpty, "noProducts")->isVisible());
}

TEST_F(SalesEntryTest, OnlineSaveShowsTotalsThenCompletion) {
    open(backendFor(UserRole::owner));
    // Saving too early checks the customer first and the products second, and each refusal leaves
    // the screen usable.
    QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "Please select a customer");
    chooseCustomer();
    EXPECT_EQ(child<QLabel>(screen_.get(), "customerName")->text(), "Sita Store");
    EXPECT_TRUE(child<QLabel>(screen_.get(), "balanceStrip")->text().endsWith("Current Balance: Rs.200.00"));
    QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "Please add at least one product");

    addRice("2", 1);  // two boxes of 12 at 600
    EXPECT_EQ(screen_->lines().size(), 1u);
    EXPECT_EQ(child<QLabel>(screen_.get(), "totalValue")->text(), "Rs.1,200.00");
    EXPECT_EQ(child<QLabel>(screen_.get(), "lineQty_0")->text(), "Qty: 2.0 Box × Rs.600.00");
    EXPECT_EQ(child<QLabel>(screen_.get(), "lineProfit_0")->text(), "▲ Profit: Rs.240.00");
    // 300.5 of 1,200 is 25.04 percent and the remaining 899.5 is 74.96, which round to 25 and 75.
    // The half rupee also shows that paisa survive into the stored sale.
    QTest::keyClicks(child<QLineEdit>(screen_.get(), "cashField"), "300.5");
    EXPECT_EQ(child<QLabel>(screen_.get(), "cashPercent")->text(), "Cash: 25%");
    EXPECT_EQ(child<QLabel>(screen_.get(), "creditPercent")->text(), "Credit: 75%");
    EXPECT_EQ(child<QLabel>(screen_.get(), "balanceLabel")->text(), "Credit Amount:");
    EXPECT_EQ(child<QLabel>(screen_.get(), "balanceValue")->text(), "Rs.899.50");
    EXPECT_EQ(child<QLabel>(screen_.get(), "marginLabel")->text(), "Margin: 20.0% on Rs.1,200 bill");
    EXPECT_TRUE(child<QWidget>(screen_.get(), "noCommissionCard")->isVisible());
    EXPECT_FALSE(child<QWidget>(screen_.get(), "estimateCard")->isVisible());

    // Attached before saving, so the single count below covers the whole run from save to Done.
    QSignalSpy finished(screen_.get(), &SalesEntryScreen::finished);
    QDialog* done = saveAndWaitForDialog();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(child<QLabel>(done, "completionInvoice")->text(), "Invoice <b>INV-0042</b>");
    EXPECT_EQ(child<QLabel>(done, "completionAmount")->text(), "Amount: Rs.1,200.00");
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "Please add at least one product");  // no warning replaced it
    ASSERT_EQ(backend_->cloudSales.size(), 1u);
    const SalesModel stored = backend_->cloudSales.begin()->second;
    EXPECT_EQ(stored.cashReceived, 300.5);
    EXPECT_EQ(stored.creditAmount, 899.5);
    EXPECT_EQ(stored.paymentStatus, PaymentStatus::partial);
    EXPECT_EQ(stored.createdByRole, "owner");
    EXPECT_EQ(stored.salesmanName, "Direct Sale");
    EXPECT_TRUE(backend_->localSales.at(stored.id).isSynced);
    // The opening 200 plus 899.5 on credit, raised once by the posting.
    EXPECT_DOUBLE_EQ(backend_->storedBalance["c1"], 1099.5);

    // SMS: stored balance as the screen holds it plus this sale's credit.
    QTest::mouseClick(child<QPushButton>(done, "sendSmsButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(done), "SMS sent!");
    ASSERT_EQ(opener_.opened().size(), 1u);
    EXPECT_TRUE(opener_.opened()[0].query(QUrl::FullyDecoded).contains("Your Total Outstanding: Rs.1,099.50"));
    // Share saves the PDF under the proposed name.
    QTest::mouseClick(child<QPushButton>(done, "shareInvoiceButton"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir_.filePath("Invoice_INV-0042.pdf")));
    // Kept for a person to look at when asked (TALLYVO_ARTIFACTS=<folder>).
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) {
        const QDir out(qEnvironmentVariable("TALLYVO_ARTIFACTS"));
        done->grab().save(out.filePath("completion-dialog.png"));
        screen_->grab().save(out.filePath("sales-entry.png"));
        QFile::remove(out.filePath("Invoice_INV-0042.pdf"));
        QFile::copy(dir_.filePath("Invoice_INV-0042.pdf"), out.filePath("Invoice_INV-0042.pdf"));
    }
    QTest::mouseClick(child<QPushButton>(done, "doneButton"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toBool(), true);
}

// Nepali digits typed into the picker and the cash field are the figures
// saved; a credit sale past the customer's limit asks first.
TEST_F(SalesEntryTest, NepaliDigitsAreSavedAndACreditPastTheLimitAsksFirst) {
    auto backend = backendFor(UserRole::owner);
    backend->cloudCustomers[0].creditLimit = 1000;
    open(backend);
    chooseCustomer();
    addRice(QStringLiteral("२"), 1);  // two boxes of 12 at 600, not one
    ASSERT_EQ(screen_->lines().size(), 1u);
    EXPECT_EQ(screen_->lines()[0].quantity, 2);
    EXPECT_EQ(child<QLabel>(screen_.get(), "totalValue")->text(), "Rs.1,200.00");
    child<QLineEdit>(screen_.get(), "cashField")->insert(QStringLiteral("१००"));
    EXPECT_EQ(child<QLineEdit>(screen_.get(), "cashField")->text(), QStringLiteral("१००"));
    EXPECT_EQ(child<QLabel>(screen_.get(), "balanceValue")->text(), "Rs.1,100.00");
    // 200 owed + 1,100 on credit is past the limit of 1,000.
    EXPECT_TRUE(child<QLabel>(screen_.get(), "creditLimitWarning")->isVisible());
    EXPECT_EQ(child<QLabel>(screen_.get(), "creditLimitWarning")->text(),
              "⚠ Credit limit exceeded (Limit: Rs.1,000.00)");
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) {
        screen_->resize(420, 1100);
        QCoreApplication::processEvents();
        screen_->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("sales-entry-nepali-digits.png"));
        screen_->resize(600, 900);
    }

    QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
    // The question is looked up right after the click without waiting, so the screen must open it
    // within the click and return with it still open.
    auto* ask = screen_->findChild<QDialog*>("creditLimitDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(backend_->cloudSales.empty());
    QTest::mouseClick(child<QPushButton>(ask, "dialogCancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend_->cloudSales.empty());  // cancelled: nothing saved

    QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
    ask = screen_->findChild<QDialog*>("creditLimitDialog");
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(child<QPushButton>(ask, "dialogConfirm"), Qt::LeftButton);
    QDialog* done = nullptr;
    // Waits by hand because saveAndWaitForDialog would press Save again, and confirming the
    // question has already started this save.
    for (int i = 0; i < 200 && done == nullptr; ++i) {
        QTest::qWait(25);
        done = screen_->findChild<QDialog*>("saleCompletionDialog");
    }
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(backend_->cloudSales.size(), 1u);
    const SalesModel stored = backend_->cloudSales.begin()->second;
    EXPECT_EQ(stored.lineItems.at(0).quantity, 2);
    EXPECT_EQ(stored.cashReceived, 100);
    EXPECT_EQ(stored.creditAmount, 1100);
}

TEST_F(SalesEntryTest, AQuantityThatIsNoNumberIsRefusedNotTakenAsOne) {
    open(backendFor(UserRole::owner));
    chooseCustomer();
    onNextDialog([](QDialog* d) {
        auto* list = child<QListWidget>(d, "productList");
        emit list->itemClicked(list->item(0));
        auto* q = child<QLineEdit>(d, "quantityField");
        q->clear();
        QTest::keyClicks(q, "two");
        QTest::mouseClick(child<QPushButton>(d, "addButton"), Qt::LeftButton);
        EXPECT_EQ(SnackBar::currentText(d), "Quantity must be a number");
        EXPECT_TRUE(d->isVisible());
        // The refusal leaves the dialog open, so it has to be closed here for the click that
        // opened it to return.
        d->reject();
    });
    QTest::mouseClick(child<QPushButton>(screen_.get(), "addProductButton"), Qt::LeftButton);
    EXPECT_TRUE(screen_->lines().empty());
}

TEST_F(SalesEntryTest, NoSmsHandlerMeansNoSmsSentMessage) {
    open(backendFor(UserRole::owner));
    // Works after opening because the screen holds a pointer to this same opener.
    opener_.openableSchemes.remove("sms");
    chooseCustomer();
    addRice("1");
    QDialog* done = saveAndWaitForDialog();
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(child<QPushButton>(done, "sendSmsButton"), Qt::LeftButton);
    EXPECT_NE(SnackBar::currentText(done), "SMS sent!");
    EXPECT_TRUE(opener_.opened().empty());
}

TEST_F(SalesEntryTest, OfflineSaleKeepsALocalNumberOnTheDevice) {
    auto b = backendFor(UserRole::salesman);
    b->online = false;
    b->tripId = "trip-1";
    open(b);
    EXPECT_FALSE(child<QWidget>(screen_.get(), "noCommissionCard")->isVisible());
    EXPECT_TRUE(child<QWidget>(screen_.get(), "estimateCard")->isVisible());
    chooseCustomer();
    addRice("3");
    // Three pieces at 50 make 150, so 500 in cash leaves 350 to hand back. The stored sale must
    // hold 150 received and no credit.
    QTest::keyClicks(child<QLineEdit>(screen_.get(), "cashField"), "500");  // 150 over the total
    EXPECT_EQ(child<QLabel>(screen_.get(), "balanceLabel")->text(), "Change to Return:");
    EXPECT_EQ(child<QLabel>(screen_.get(), "balanceValue")->text(), "Rs.350.00");
    QDialog* done = saveAndWaitForDialog();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(child<QLabel>(done, "completionInvoice")->text().startsWith("Invoice <b>LOCAL-"));
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "");  // no warning offline
    EXPECT_EQ(backend_->createCalls, 0);
    ASSERT_EQ(backend_->localSales.size(), 1u);
    const SalesModel local = backend_->localSales.begin()->second;
    EXPECT_FALSE(local.isSynced);
    EXPECT_EQ(local.cashReceived, 150);  // change handed back is not kept
    EXPECT_EQ(local.creditAmount, 0);
    EXPECT_EQ(local.tripId, std::optional<std::string>("trip-1"));
    EXPECT_EQ(backend_->trip, std::vector<std::string>{local.id});
}

// The trip store throws while the connection works. The sale must still reach the cloud and the
// completion dialog must still open.
TEST_F(SalesEntryTest, ATripThatCannotTakeTheSaleDoesNotUnsaveIt) {
    auto b = backendFor(UserRole::salesman);
    b->tripId = "trip-1";
    b->tripFails = true;
    open(b);
    chooseCustomer();
    addRice("1");
    ASSERT_NE(saveAndWaitForDialog(), nullptr);
    EXPECT_EQ(b->cloudSales.size(), 1u);
    EXPECT_TRUE(b->trip.empty());
}

TEST_F(SalesEntryTest, LateCloudWriteWarnsAndTheLaterPushRaisesTheBalanceOnce) {
    auto b = backendFor(UserRole::salesman);
    b->holdCreate = true;
    open(b, std::chrono::milliseconds(200));
    chooseCustomer();
    addRice("4");  // Rs.200 on credit
    QDialog* done = saveAndWaitForDialog();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "Warning: Sale saved locally but sync failed. Will retry in background.");
    ASSERT_EQ(backend_->localSales.size(), 1u);
    const std::string id = backend_->localSales.begin()->first;
    EXPECT_FALSE(backend_->localSales.at(id).isSynced);

    // Nothing else clears the hold, so without this the blocked createSale would never return.
    backend_->release();  // the write lands after the screen stopped waiting
    for (int i = 0; i < 100; ++i) {
        {
            // The write lands on another thread, so the map is read under the lock. The loop gives
            // it about a second, and push then finds the sale in the cloud and only marks it.
            std::lock_guard l(backend_->m);
            if (backend_->cloudSales.count(id)) break;
        }
        QTest::qWait(10);
    }
    backend_->push();
    EXPECT_TRUE(backend_->localSales.at(id).isSynced);
    EXPECT_EQ(backend_->cloudSales.size(), 1u);
    EXPECT_DOUBLE_EQ(backend_->storedBalance["c1"], 400);  // 200 + 200, once
}

TEST_F(SalesEntryTest, EditKeepsMoneyAndNeedsAConnection) {
    // Built without open() because the stored sale has to go to the constructor, which puts the
    // screen in edit mode. The figures agree with each other: 3 × 100.5 = 301.5 = 150.5 + 151. The
    // price differs from rice's current 50, so money worked out afresh from the product would
    // show.
    auto b = backendFor(UserRole::owner);
    SalesModel stored;
    stored.id = "s9";
    stored.invoiceNumber = "INV-0009";
    stored.customerId = "c1";
    stored.customerName = "Sita Store";
    SalesLineItem l;
    l.productId = "rice";
    l.productName = "Rice";
    l.quantity = 3;
    l.unitPrice = 100.5;
    stored.lineItems = {l};
    stored.totalAmount = 301.5;
    stored.cashReceived = 150.5;
    stored.creditAmount = 151;
    stored.paymentStatus = PaymentStatus::partial;
    stored.createdByRole = "salesman";
    b->cloudSales[stored.id] = stored;
    b->online = false;
    backend_ = b;
    SalesEntryHooks hooks;
    hooks.opener = &opener_;
    screen_ = std::make_unique<SalesEntryScreen>(b, hooks, stored);
    screen_->show();
    QSignalSpy loaded(screen_.get(), &SalesEntryScreen::loaded);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(child<QLabel>(screen_.get(), "screenTitle")->text(), "Edit Sale");
    EXPECT_EQ(child<QLineEdit>(screen_.get(), "cashField")->text(), "150.50");
    EXPECT_TRUE(child<QLineEdit>(screen_.get(), "cashField")->isReadOnly());
    EXPECT_FALSE(child<QPushButton>(screen_.get(), "addProductButton")->isVisible());
    // Asks findChild directly, since child() would record a failure for the very absence wanted
    // here.
    EXPECT_EQ(screen_->findChild<QToolButton*>("removeLine_0"), nullptr);

    child<QPlainTextEdit>(screen_.get(), "notesField")->setPlainText("checked");
    QTest::mouseClick(child<QPushButton>(screen_.get(), "saveButton"), Qt::LeftButton);
    // A refused save opens no completion dialog, so the end of loading is the sign to wait for.
    for (int i = 0; i < 100 && screen_->isLoading(); ++i) QTest::qWait(10);
    EXPECT_EQ(SnackBar::currentText(screen_.get()), "Error saving sale: editing a sale needs a connection");
    EXPECT_EQ(b->updateCalls, 0);
    EXPECT_TRUE(b->localSales.empty());

    // The same screen is saved again, so the typed note must have survived the refusal.
    b->online = true;
    QDialog* done = saveAndWaitForDialog();
    ASSERT_NE(done, nullptr);
    const SalesModel edited = b->cloudSales.at("s9");
    EXPECT_EQ(edited.cashReceived, 150.5);
    EXPECT_EQ(edited.creditAmount, 151);
    EXPECT_EQ(edited.notes, std::optional<std::string>("checked"));
    EXPECT_EQ(edited.createdByRole, "owner");
    EXPECT_EQ(b->createCalls, 0);
    EXPECT_DOUBLE_EQ(b->storedBalance["c1"], 200);  // an edit moves no balance
}

}  // namespace
}  // namespace tallyvo

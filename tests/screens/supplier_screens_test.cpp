// The supplier screens against the real services on an embedded database:
// the forms' records and results, an edit that keeps a balance moved
// meanwhile, the list and detail, and the payment posted once however late
// its write lands.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QComboBox>
#include <QDir>

#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "components/qt_text.h"
#include "components/system_print.h"
#include "core/console_pages.h"
#include "platform/files/print_facility.h"
#include "screens/screen_routes.h"
#include "screens/suppliers/supplier_ledger_screen.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "screens/suppliers/supplier_form_screen.h"
#include "screens/suppliers/supplier_list_screen.h"
#include "screens/suppliers/supplier_payment_entry_screen.h"
#include "services/posting_test_support.h"
#include "support/pdf_checks.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// findChild searches the whole subtree by object name and yields null when the name is absent or
// the widget is of another type, so a caller that dereferences the result directly relies on the
// widget being there.
template <class T>
T* widgetNamed(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// isVisibleTo asks whether the label would show if root were shown, so the tests need no window on
// screen. A missing label, a hidden one and one without text all give an empty string; a match on
// a non-empty text therefore proves both the wording and that it is displayed.
QString shownText(QWidget* root, const char* name) {
    auto* l = widgetNamed<QLabel>(root, name);
    return l && l->isVisibleTo(root) ? l->text() : QString();
}

// Pumps the event loop until done() holds. At 10 ms or more a round, 2000 rounds give up after no
// less than 20 seconds. The condition is asked again at the end, so it must be cheap and free of
// side effects.
template <class F>
bool settleUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        test::settle();
        QTest::qWait(10);
    }
    return done();
}

// The services' backend, but the cloud write held back (as on a slow
// connection) and the online flag set by the test.
class SlowPaymentBackend final : public SupplierPaymentBackend {
public:
    // delay is in milliseconds and applies to each payment write; the test can change it later
    // through delayMs.
    SlowPaymentBackend(std::shared_ptr<SupplierPaymentBackend> inner, int delay)
        : delayMs(delay), inner_(std::move(inner)) {}
    std::optional<UserModel> currentUser() override { return inner_->currentUser(); }
    std::vector<SupplierModel> suppliers() override { return inner_->suppliers(); }
    std::vector<SupplierPaymentModel> payments(const SupplierPaymentQuery& q) override { return inner_->payments(q); }
    bool isOnline() override { return online; }
    // Sleeps on the calling thread before the real write, so nothing is stored until the delay has
    // passed. The counter goes up after the inner call returns: a test that sees writes reach 1
    // knows that the store has already answered, whether it accepted the payment or refused it.
    bool createSupplierPayment(const SupplierPaymentModel& p) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        const bool posted = inner_->createSupplierPayment(p);
        ++writes;
        return posted;
    }
    // Passed through without delay, so looking up a payment is quick even while a write is held
    // back.
    std::optional<SupplierPaymentModel> storedPayment(const std::string& id) override {
        return inner_->storedPayment(id);
    }
    // These three are atomic because the test's thread changes or reads them while a write may be
    // running on another thread.
    std::atomic<int> delayMs;
    std::atomic<bool> online{true};
    // Counts writes that have returned, not those begun.
    std::atomic<int> writes{0};

private:
    std::shared_ptr<SupplierPaymentBackend> inner_;
};

// Puts a navigator and the supplier routes on top of the posting fixture, so the screens run
// against the same fs_, db_ and session_ that the tests use to prepare and check records.
class SupplierScreensTest : public testing::PostingTest {
protected:
    // The base set-up comes first because the UI context is given bare pointers to fs_ and
    // session_, and owns neither.
    void SetUp() override {
        PostingTest::SetUp();
        ui_ = std::make_unique<test::UiFixture>();
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.session = &session_;
        registerSuppliersRoutes(ui_->routes);
        // An empty page at the bottom of the stack. When a form closes itself, top() is this page
        // again, which is how the tests see that the form has gone.
        base_ = new QWidget;
        ui_->navigator->pushPage(base_, false);
    }
    // The reverse of SetUp: the screens go first, while the services that their context points to
    // still exist.
    void TearDown() override {
        ui_.reset();
        PostingTest::TearDown();
    }

    QWidget* top() { return ui_->navigator->topPage(); }
    // Sends a real mouse press and release, so a disabled button does not react as it would to a
    // direct call. The assertion leaves just this helper when the button is missing; the test
    // itself carries on with a recorded failure.
    void click(QWidget* root, const char* name) {
        auto* b = widgetNamed<QAbstractButton>(root, name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Replaces the whole text, trying a single-line field first and a multi-line one second, so
    // name must belong to one of the two. setText emits textChanged but not textEdited, and it
    // works on a disabled field as well.
    void type(QWidget* root, const char* name, const QString& text) {
        if (auto* e = widgetNamed<QLineEdit>(root, name))
            e->setText(text);
        else
            widgetNamed<QPlainTextEdit>(root, name)->setPlainText(text);
    }
    // Writes the record straight to the collection, without the service, so the opening and
    // outstanding balances can be set independently. Every supplier made here is active and has
    // the same contact and phone; the searches in the tests depend on those values.
    void putSupplier(const std::string& id, const std::string& name, double opening, double outstanding) {
        put("suppliers", id,
            {{"id", id}, {"businessId", "B1"}, {"name", name}, {"contactPerson", "Hari"}, {"phone", "9841000001"},
             {"email", ""}, {"address", "Teku"}, {"gstNumber", ""}, {"openingBalance", opening},
             {"outstandingBalance", outstanding}, {"isActive", true}, {"createdAt", "2025-01-01T00:00:00.000"},
             {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    // Counts the stored documents themselves, so a record that a service query would filter out
    // still shows up.
    std::size_t supplierCount() { return db_->collection("suppliers").get().docs().size(); }

    std::unique_ptr<test::UiFixture> ui_;
    QWidget* base_ = nullptr;
};

TEST_F(SupplierScreensTest, AddFormRefusesABlankNameThenStoresTheOpeningBalanceAsOwed) {
    // Empty means that the form has not reported yet, which keeps that case apart from a reported
    // false.
    std::optional<bool> result;
    // The pointer form of any_cast gives null instead of throwing when the page closes with
    // another type or with nothing; result then stays empty and the wait below fails.
    ui_->navigator->push("/suppliers/form", {}, [&](const std::any& r) {
        if (auto* b = std::any_cast<bool>(&r)) result = *b;
    });
    QWidget* form = top();
    EXPECT_EQ(widgetNamed<QPushButton>(form, "saveButton")->text(), "Save Supplier");
    EXPECT_TRUE(widgetNamed<QLineEdit>(form, "openingBalanceField")->isEnabled());
    // Blanks alone must count as no name, which shows that the check works on the trimmed text.
    type(form, "nameField", "   ");
    click(form, "saveButton");
    EXPECT_EQ(shownText(form, "nameError"), "Required");
    EXPECT_EQ(supplierCount(), 0u);

    // The spaces around the name and phone are there to be trimmed; the stored values are compared
    // without them.
    type(form, "nameField", " Ram Traders ");
    type(form, "phoneField", " 9841 ");
    type(form, "openingBalanceField", "2500");
    click(form, "saveButton");
    ASSERT_TRUE(settleUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(top(), base_);
    const auto all = fs_->getSuppliers();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Ram Traders");
    EXPECT_EQ(all[0].phone, "9841");
    EXPECT_EQ(all[0].businessId, "B1");
    EXPECT_DOUBLE_EQ(all[0].openingBalance, 2500);
    // A new supplier is owed his opening balance from the start: 2500 typed gives 2500 in both
    // fields.
    EXPECT_DOUBLE_EQ(all[0].outstandingBalance, 2500);
}

TEST_F(SupplierScreensTest, AnEditSavedAfterAPaymentKeepsTheLoweredBalance) {
    putSupplier("s1", "Ram Traders", 5000, 5000);
    // The lambda is called on the spot: it reads the stored record, changes one field and hands
    // back the whole, so the other fields survive the put. Starting from inactive gives the
    // isActive check at the end something to prove.
    put("suppliers", "s1", [&] {
        Json m = stored("suppliers", "s1");
        m["isActive"] = false;
        return m;
    }());
    std::optional<bool> result;
    // The form receives a copy of the record as it is now, with 5000 outstanding. That copy goes
    // stale once the payment below is posted.
    ui_->navigator->push("/suppliers/form", *fs_->getSupplier("s1"), [&](const std::any& r) {
        if (auto* b = std::any_cast<bool>(&r)) result = *b;
    });
    QWidget* form = top();
    EXPECT_EQ(static_cast<PageScaffold*>(form)->appBar()->title(), "Edit Supplier");
    EXPECT_EQ(widgetNamed<QLineEdit>(form, "openingBalanceField")->text(), "5000.0");
    // The opening balance is shown but locked once the supplier exists; it can be entered when he
    // is created.
    EXPECT_FALSE(widgetNamed<QLineEdit>(form, "openingBalanceField")->isEnabled());

    // A payment saved elsewhere while the form is open.
    SupplierPaymentModel pay;
    pay.id = "pay1";
    pay.supplierId = "s1";
    pay.supplierName = "Ram Traders";
    pay.amount = 2000;
    // Posting through the service lowers the stored balance from 5000 to 3000 behind the open
    // form's back.
    ASSERT_TRUE(fs_->createSupplierPayment(pay));

    type(form, "nameField", "Ram Traders & Sons");
    type(form, "addressField", " Kalimati ");
    click(form, "saveButton");
    ASSERT_TRUE(settleUntil([&] { return result.has_value(); }));
    const SupplierModel after = *fs_->getSupplier("s1");
    EXPECT_EQ(after.name, "Ram Traders & Sons");
    EXPECT_EQ(after.address, "Kalimati");
    // 5000 less the payment of 2000. Had the save written back the form's own copy, this would be
    // 5000 again and the payment would have vanished from the balance.
    EXPECT_DOUBLE_EQ(after.outstandingBalance, 3000);
    EXPECT_DOUBLE_EQ(after.openingBalance, 5000);
    EXPECT_TRUE(after.isActive);
    EXPECT_EQ(after.businessId, "B1");
}

// Built directly rather than through the route, the form behaves differently: it has its own title
// and button text, asks for three fields instead of one, and closes with the supplier record
// rather than a bool.
TEST_F(SupplierScreensTest, CreateOnlyFormHandsItsNewSupplierToTheOpener) {
    std::optional<SupplierModel> returned;
    auto* screen = new SupplierFormScreen(ui_->ctx);
    ui_->navigator->pushPage(screen, true, [&](const std::any& r) {
        if (auto* s = std::any_cast<SupplierModel>(&r)) returned = *s;
    });
    EXPECT_EQ(screen->appBar()->title(), "New Supplier");
    // The title bar's save icon checks like the button.
    click(screen, "saveAction");
    // All three messages appear after one click, so the check does not stop at the first empty
    // field.
    EXPECT_EQ(shownText(screen, "nameError"), "Please enter supplier name");
    EXPECT_EQ(shownText(screen, "contactPersonError"), "Please enter contact person name");
    EXPECT_EQ(shownText(screen, "phoneError"), "Please enter phone number");
    EXPECT_EQ(supplierCount(), 0u);

    type(screen, "nameField", "Sita Suppliers ");
    type(screen, "contactPersonField", "Sita");
    type(screen, "phoneField", "9800000000");
    type(screen, "openingBalanceField", "1500");
    EXPECT_EQ(widgetNamed<QPushButton>(screen, "saveButton")->text(), "Create Supplier");
    click(screen, "saveButton");
    ASSERT_TRUE(settleUntil([&] { return returned.has_value(); }));
    EXPECT_EQ(top(), base_);
    EXPECT_EQ(returned->name, "Sita Suppliers");
    // The returned record has no business id while the stored one carries B1: the id is filled in
    // on the way to storage. An opener that needs it has to read the supplier again by id.
    EXPECT_EQ(returned->businessId, "");
    const std::optional<SupplierModel> stored = fs_->getSupplier(returned->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "Sita Suppliers");
    EXPECT_EQ(stored->businessId, "B1");
    EXPECT_DOUBLE_EQ(stored->outstandingBalance, 1500);
    // 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(returned->id.size(), 36u) << "a version-4 UUID";
}

TEST_F(SupplierScreensTest, ListSearchesByNameAndReloadsWhenTheDetailCloses) {
    putSupplier("s1", "Ram Traders", 0, 12500.40);
    putSupplier("s2", "sita suppliers", 0, -500);
    putSupplier("s3", "Hari Ram", 0, 0);
    auto* list = static_cast<SupplierListScreen*>(ui_->navigator->push("/suppliers"));
    ASSERT_TRUE(settleUntil([&] { return !list->isLoading(); }));
    // Flattens each row to "avatar name balance" so that order and content are compared in one go.
    // It looks the rows up afresh at each call, because a search changes them.
    const auto rows = [&] {
        QStringList out;
        for (auto* row : list->findChildren<QWidget*>(QStringLiteral("supplierRow")))
            out << widgetNamed<QLabel>(row, "avatar")->text() + " " + widgetNamed<QLabel>(row, "supplierName")->text() + " " +
                       widgetNamed<QLabel>(row, "supplierBalance")->text();
        return out;
    };
    // Sorted by name without regard to case, or the lower-case "sita" would not fit the same rule
    // as its avatar's capital S. The list shows whole rupees, 12500.40 becoming Rs.12,500, and
    // puts the minus sign before the currency.
    EXPECT_EQ(rows(), (QStringList{"H Hari Ram Rs.0", "R Ram Traders Rs.12,500", "S sita suppliers -Rs.500"}));
    widgetNamed<QLineEdit>(list, "searchField")->setText("RAM");
    EXPECT_EQ(rows(), (QStringList{"H Hari Ram Rs.0", "R Ram Traders Rs.12,500"}));
    // Each supplier's phone starts with 98 and no name contains it, so the empty result shows that
    // this list searches names and not phones.
    widgetNamed<QLineEdit>(list, "searchField")->setText("98");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(widgetNamed<QLabel>(list, "emptyState")->isVisibleTo(list));
    // All three rows have to be back before one is clicked by its position below.
    widgetNamed<QLineEdit>(list, "searchField")->setText("");

    // The detail shows the stored record, not the list's copy, and its bills.
    PurchaseModel bill;
    bill.id = "pur1";
    bill.supplierId = "s1";
    bill.supplierName = "Ram Traders";
    bill.date = DateTime::local(2025, 3, 1);
    bill.createdAt = bill.date;
    // One blank line is enough for the item count that the detail shows.
    bill.items.resize(1);
    bill.totalAmount = 10000;
    bill.billDiscount = 250;
    bill.paidAmount = 10000;
    bill.paymentMethod = "Bank";
    // The bill bypasses the service, so the business id has to be added by hand here.
    put("purchases", "pur1", [&] {
        Json m = bill.toJson();
        m["businessId"] = "B1";
        return m;
    }());
    // The list was loaded with 12500.40. Changing the stored figure to 800 now makes the two tell
    // apart: the detail must show the 800.
    put("suppliers", "s1", [&] {
        Json m = stored("suppliers", "s1");
        m["outstandingBalance"] = 800;
        return m;
    }());
    // Position 1 is Ram Traders in the sorted, unfiltered list.
    QTest::mouseClick(list->findChildren<QWidget*>(QStringLiteral("supplierRow")).at(1), Qt::LeftButton);
    test::settle();
    // A checked cast, so that landing on another page fails the assertion instead of misreading
    // the widget.
    auto* detail = dynamic_cast<SupplierDetailScreen*>(top());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !detail->isLoading(); }));
    EXPECT_EQ(widgetNamed<QLabel>(detail, "balanceText")->text(), "Rs.800.00");
    EXPECT_EQ(widgetNamed<QLabel>(detail, "purchaseDate")->text(), "01/03/2025");
    EXPECT_EQ(widgetNamed<QLabel>(detail, "purchaseItems")->text(), "1 items");
    // The amount is net of the bill discount: 10000 - 250 = 9750.
    EXPECT_EQ(widgetNamed<QLabel>(detail, "purchaseAmount")->text(), "Rs.9,750");
    EXPECT_EQ(widgetNamed<QLabel>(detail, "purchaseMethod")->text(), "Bank");

    // An accountant cannot write off what is owed to him: he is told so, and
    // nothing is asked or deleted.
    session_.setCurrentUser(testing::makeUser("acc1", "B1", UserRole::accountant, "Accountant"));
    click(detail, "deleteAction");
    test::settle();
    EXPECT_EQ(widgetNamed<AppDialog>(detail, "deleteSupplierDialog"), nullptr);
    EXPECT_EQ(SnackBar::currentText(detail), "Only the owner can delete a supplier with an outstanding balance");
    EXPECT_TRUE(fs_->getSupplier("s1").has_value());
    // Back to a user who is allowed to reach the confirmation.
    session_.setCurrentUser(testing::makeUser("owner1", "B1"));

    // Cancelling the delete keeps him; confirming is refused too: his bills
    // name him for good, so he is made inactive, never removed.
    click(detail, "deleteAction");
    // The dialog is looked up straight after the click, which works because opening it does not
    // block the caller.
    auto* ask = widgetNamed<AppDialog>(detail, "deleteSupplierDialog");
    ASSERT_NE(ask, nullptr);
    click(ask, "dialogCancel");
    test::settle();
    EXPECT_TRUE(fs_->getSupplier("s1").has_value());
    click(detail, "deleteAction");
    // Looked up again, since the pointer to the cancelled dialog may no longer be valid.
    ask = widgetNamed<AppDialog>(detail, "deleteSupplierDialog");
    click(ask, "dialogConfirm");
    // The refusal comes back from the service some time after the click, so the test waits for its
    // message; on a timeout the last message shown is printed.
    ASSERT_TRUE(settleUntil([&] {
        return SnackBar::currentText(detail).contains(QStringLiteral("is named by bills or payments; make it inactive instead"));
    })) << SnackBar::currentText(detail).toStdString();
    EXPECT_TRUE(SnackBar::currentText(detail).startsWith(QStringLiteral("Error deleting supplier: ")));
    EXPECT_TRUE(fs_->getSupplier("s1").has_value());
    EXPECT_TRUE(stored("purchases", "pur1").is_object()) << "his bills stay";
}

// ---- The supplier ledger ----

class SupplierLedgerTest : public SupplierScreensTest {
protected:
    // Makes printing land in printer_, where the test can inspect each job.
    void SetUp() override {
        SupplierScreensTest::SetUp();
        setPrintFacility(&printer_);
    }
    // The global pointer must be cleared before the fixture, and printer_ with it, is destroyed.
    void TearDown() override {
        setPrintFacility(nullptr);
        SupplierScreensTest::TearDown();
    }
    // Stores a bill directly, without touching the supplier's balance, so a test must give the
    // supplier an outstanding figure that agrees with its bills. total is the amount before
    // discount: 10000 with a discount of 500 enters the ledger as 9500.
    void putBill(const std::string& id, const std::string& supplierId, const DateTime& date, double total,
                 double discount, double paid) {
        PurchaseModel p;
        p.id = id;
        p.businessId = "B1";
        p.supplierId = supplierId;
        p.supplierName = "Ram Traders";
        p.date = date;
        p.createdAt = date;
        p.totalAmount = total;
        p.billDiscount = discount;
        p.paidAmount = paid;
        p.paymentMethod = "Credit";
        PurchaseItemModel rice;
        rice.productName = "Rice";
        rice.productNameNepali = "चामल";
        rice.quantity = 10;
        p.items = {rice};
        put("purchases", id, p.toJson());
    }
    // Like putBill, this leaves the supplier's balance alone. The payment mode is not set, so the
    // model's default applies.
    void putPayment(const std::string& id, const std::string& supplierId, const DateTime& date, double amount) {
        SupplierPaymentModel p;
        p.id = id;
        p.businessId = "B1";
        p.supplierId = supplierId;
        p.supplierName = "Ram Traders";
        p.amount = amount;
        p.notes = "advance";
        p.paymentDate = date;
        p.createdAt = date;
        p.createdByRole = "owner";
        put("supplier_payments", id, p.toJson());
    }
    // Waits for the first supplier card, so at least one supplier must be stored beforehand. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    SupplierLedgerScreen* open() {
        auto* screen = new SupplierLedgerScreen(ui_->ctx);
        ui_->navigator->pushPage(screen);
        EXPECT_TRUE(settleUntil([&] { return !screen->findChildren<QPushButton*>("ledgerSupplierCard").isEmpty(); }));
        return screen;
    }
    // Leaves the loop right after the click, since the click may replace the cards being walked
    // through.
    void choose(SupplierLedgerScreen* screen, const char* name) {
        for (auto* card : screen->findChildren<QPushButton*>("ledgerSupplierCard"))
            if (widgetNamed<QLabel>(card, "cardName")->text() == name) {
                QTest::mouseClick(card, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no card " << name;
    }
    // Call it directly after the action that starts a load, before events are processed, or the
    // signal may already have passed. The connection fires once because its handler writes to a
    // local variable that later loads must not touch.
    bool waitForLedger(SupplierLedgerScreen* screen) {
        std::optional<bool> done;
        QObject::connect(screen, &AccountLedgerScreen::ledgerLoaded, screen, [&] { done = true; },
                         Qt::SingleShotConnection);
        return settleUntil([&] { return done.has_value(); });
    }
    // A label that a row does not have reads as empty text, so optional parts such as the name in
    // the opening row need no special case.
    static QString rowText(QWidget* row, const char* name) {
        auto* l = widgetNamed<QLabel>(row, name);
        return l ? l->text() : QString();
    }
    // One string per row, "reference debit/credit=balance", in the order found.
    QStringList rows(SupplierLedgerScreen* screen) {
        QStringList out;
        for (auto* r : screen->findChildren<QWidget*>("ledgerRow"))
            out << rowText(r, "rowReference") + " " + rowText(r, "rowDebit") + "/" + rowText(r, "rowCredit") + "=" +
                       rowText(r, "rowBalance");
        return out;
    }

    // Bill ages, default dates and job names all depend on today, so the clock is fixed at noon on
    // 30 June 2025. now_ must stay above pinned_, as members are initialised in the order of
    // declaration.
    const DateTime now_ = DateTime::local(2025, 6, 30, 12);
    clock::ScopedNow pinned_{now_};
    RecordingPrintFacility printer_;
};

TEST_F(SupplierLedgerTest, RowsBadgesFiltersAndTheStatement) {
    // The outstanding 7700 is chosen to match what the rows below add up to, starting from an
    // opening of -500.
    putSupplier("s1", "Ram Traders", -500, 7700);
    putSupplier("s2", "Sita Suppliers", 0, 0);
    put("suppliers", "s2", [&] {
        Json m = stored("suppliers", "s2");
        m["contactPerson"] = "";
        m["phone"] = "9800000098";
        return m;
    }());
    // 61, 31 and 30 days sit on either side of the two age limits, so an off-by-one in a
    // comparison would change a badge.
    putBill("bill-61-days", "s1", now_.addDays(-61), 400, 0, 0);
    putBill("bill-31-days", "s1", now_.addDays(-31), 10000, 500, 2000);
    putBill("bill-30-days", "s1", now_.addDays(-30), 1000, 0, 0);
    // A bill of the other supplier, which must stay out of Ram's ledger.
    putBill("other-bill", "s2", now_.addDays(-3), 999, 0, 0);
    putPayment("1750000000000-ab12cd34", "s1", now_.addDays(-5), 700);

    auto* screen = open();
    EXPECT_EQ(screen->appBar()->title(), "Supplier Ledger");
    EXPECT_EQ(shownText(screen, "bannerOutstanding"), "Rs.7,700");
    // Sita Suppliers owes and is owed nothing, so she does not count among those with dues.
    EXPECT_EQ(shownText(screen, "bannerWithDues"), "1");
    EXPECT_EQ(shownText(screen, "ledgerSupplierCount"), "2 suppliers");
    // Search by name ignoring case, or by phone.
    widgetNamed<QLineEdit>(screen, "ledgerSupplierSearch")->setText("0098");
    // 0098 is the end of 9800000098, so the phone is matched anywhere and not just from its start.
    EXPECT_EQ(shownText(screen, "ledgerSupplierCount"), "1 suppliers");
    widgetNamed<QLineEdit>(screen, "ledgerSupplierSearch")->setText("ram");
    EXPECT_EQ(shownText(screen, "ledgerSupplierCount"), "1 suppliers");
    EXPECT_EQ(widgetNamed<QLabel>(screen, "cardContact")->text(), "Hari");

    choose(screen, "Ram Traders");
    ASSERT_TRUE(waitForLedger(screen));
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Ram Traders — Ledger"));
    // Rows run newest first, but the balance accumulates from the bottom: -500 + 400 = -100, +
    // 9500 = 9400, - 2000 = 7400, + 1000 = 8400, - 700 = 7700. A bill that was partly paid gives
    // two rows, the paid part standing directly above its bill.
    EXPECT_EQ(rows(screen), (QStringList{
                                "PAY-1750000000000-ab12cd34 -/Rs.700.00=Rs.7,700.00",
                                "PUR-bill-30-days Rs.1,000.00/-=Rs.8,400.00",
                                "PUR-bill-31-days (Paid) -/Rs.2,000.00=Rs.7,400.00",
                                "PUR-bill-31-days Rs.9,500.00/-=Rs.9,400.00",
                                "PUR-bill-61-days Rs.400.00/-=-Rs.100.00",
                                "Opening Balance -/Rs.500.00=-Rs.500.00",
                            }));
    // The indexes used below follow the newest-first order just checked: 0 is the payment, 2 the
    // paid part of a bill, 5 the opening balance.
    const auto shown = screen->findChildren<QWidget*>("ledgerRow");
    EXPECT_EQ(rowText(shown[0], "rowDescription"), QStringLiteral("Payment • cash • advance"));
    EXPECT_EQ(rowText(shown[0], "rowBy"), QStringLiteral("👤 owner"));
    EXPECT_EQ(rowText(shown[3], "rowItems"), QStringLiteral("Rice/चामल ×10.0"));
    EXPECT_EQ(rowText(shown[5], "rowBy"), "") << "the opening row names nobody";
    // Each bill's age: green up to 30 days, orange to 60, red beyond; paid
    // rows carry none.
    struct Badge {
        int row;
        const char* text;
        const char* colour;
    };
    for (const Badge& b : {Badge{1, "30 days", kGreen}, Badge{3, "31 days", kOrange}, Badge{4, "61 days", kRed}}) {
        auto* badge = widgetNamed<QLabel>(shown[b.row], "ageBadge");
        ASSERT_NE(badge, nullptr) << b.text;
        EXPECT_EQ(badge->text(), b.text);
        // QColor's name() brings the constant to the usual #rrggbb spelling before it is looked
        // for in the style sheet.
        EXPECT_TRUE(badge->styleSheet().contains(QColor(b.colour).name())) << b.text;
    }
    EXPECT_EQ(widgetNamed<QLabel>(shown[2], "ageBadge"), nullptr);
    EXPECT_EQ(shownText(screen, "ledgerOpening"), "-Rs.500.00");
    EXPECT_EQ(shownText(screen, "ledgerBalance"), "Rs.7,700.00");
    EXPECT_EQ(shownText(screen, "ledgerFooterCount"), "6 entries");
    EXPECT_FALSE(widgetNamed<QLabel>(screen, "ledgerWarning")->isVisibleTo(screen));

    // A kind alone is not " (filtered)"; a date range is.
    screen->setKind(SupplierLedgerType::purchase);
    EXPECT_EQ(shownText(screen, "ledgerFooterCount"), "3 entries");
    // The three bills net of discount: 400 + 9500 + 1000. The paid part of a bill is not of the
    // purchase kind, which is why the count is 3 and not 4.
    EXPECT_EQ(shownText(screen, "ledgerDebit"), "Rs.10,900.00");
    screen->clearFilters();
    // The range starts at the very moment of the 31-day bill, so this also checks that the start
    // is included. The 61-day bill and the opening row drop out, leaving 4 of 6.
    screen->setDateRange(now_.addDays(-31), now_);
    EXPECT_EQ(shownText(screen, "ledgerFooterCount"), "4 entries (filtered)");
    EXPECT_EQ(widgetNamed<QPushButton>(screen, "ledgerDateRange")->text(), "30/05/2025 - 30/06/2025");

    // The Detailed statement of what is shown, under the supplier's job name.
    widgetNamed<QToolButton>(screen, "ledgerExport")->click();
    auto* dialog = widgetNamed<QDialog>(screen, "exportFormatDialog");
    ASSERT_NE(dialog, nullptr);
    widgetNamed<QPushButton>(dialog, "exportDetailed")->click();
    ASSERT_EQ(printer_.jobs().size(), 1u);
    // Spaces in the name become underscores, and the date comes from the pinned clock.
    EXPECT_EQ(printer_.jobs()[0].name, "SupplierLedger_Ram_Traders_20250630");
    // The text is read back from a saved copy, placed in the fixture's own directory.
    const QString pdf = QDir(ui_->dir.path()).filePath("supplier-statement.pdf");
    const QString printed = pdf_checks::savedPdfText(printer_.jobs()[0].pdf, pdf);
    EXPECT_TRUE(printed.contains("Supplier Ledger (Detailed)"));
    EXPECT_TRUE(printed.contains("Contact: Hari"));
    EXPECT_TRUE(printed.contains("Period: 30/05/2025 - 30/06/2025"));
    // The account's balances around the period.
    EXPECT_TRUE(printed.contains("Opening Balance: -Rs.100.00")) << printed.toStdString();
    // The opening of -100 is -500 plus the 400 bill that lies before the period, so rows outside
    // the range still count towards the balances even though they are not printed.
    EXPECT_TRUE(printed.contains("Closing Balance: Rs.7,700.00")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("PUR-bill-61-"));

    // "Refresh" rebuilds it unfiltered; back to the list keeps the search.
    widgetNamed<QToolButton>(screen, "ledgerRefresh")->click();
    ASSERT_TRUE(waitForLedger(screen));
    EXPECT_EQ(shownText(screen, "ledgerFooterCount"), "6 entries");
    // Back here returns to the supplier list within the same screen; the page itself is not
    // popped.
    widgetNamed<QToolButton>(screen, "appBarBack")->click();
    EXPECT_EQ(screen->appBar()->title(), "Supplier Ledger");
    EXPECT_EQ(widgetNamed<QLineEdit>(screen, "ledgerSupplierSearch")->text(), "ram");
}

// One unreadable record on each side shows the different treatment: lost payments leave a partial
// ledger with a warning, lost bills leave no ledger at all.
TEST_F(SupplierLedgerTest, UnreadablePaymentsOrBillsAreSaid) {
    putSupplier("s1", "Ram Traders", 0, 0);
    putSupplier("s2", "Sita Suppliers", 0, 0);
    putBill("bill-1", "s1", now_.addDays(-2), 1000, 0, 0);
    putPayment("pay-1", "s1", now_.addDays(-1), 300);
    // A copy of the good payment with text where the amount should be a number. It spoils the
    // reading of Ram's payments as a whole, so the valid one of 300 disappears from the ledger
    // too.
    put("supplier_payments", "pay-bad", [&] {
        Json m = stored("supplier_payments", "pay-1");
        m["id"] = "pay-bad";
        m["amount"] = "three hundred";
        return m;
    }());
    putBill("bill-2", "s2", now_.addDays(-2), 500, 0, 0);
    // The same trick for a bill of Sita's; Ram's own bills remain readable.
    put("purchases", "bill-bad", [&] {
        Json m = stored("purchases", "bill-2");
        m["id"] = "bill-bad";
        m["totalAmount"] = "lots";
        return m;
    }());

    auto* screen = open();
    // The payments cannot be read: the bills stand, the balance is said to
    // be incomplete and no statement is printed.
    choose(screen, "Ram Traders");
    ASSERT_TRUE(waitForLedger(screen));
    // The balance reads 1000 although 300 was paid, which is why the warning has to accompany it.
    EXPECT_EQ(rows(screen), QStringList{"PUR-bill-1 Rs.1,000.00/-=Rs.1,000.00"});
    EXPECT_EQ(shownText(screen, "ledgerWarning"), "Payments could not be loaded; balance incomplete");
    EXPECT_FALSE(screen->ledgerComplete());
    EXPECT_FALSE(widgetNamed<QToolButton>(screen, "ledgerExport")->isVisibleTo(screen));
    // Hiding the button is not enough: the call itself must refuse as well, since it can be
    // reached without the button.
    screen->exportPdf();
    EXPECT_EQ(widgetNamed<QDialog>(screen, "exportFormatDialog"), nullptr);
    EXPECT_TRUE(printer_.jobs().empty());

    // The bills cannot be read: an error, never a ledger without them.
    widgetNamed<QToolButton>(screen, "appBarBack")->click();
    choose(screen, "Sita Suppliers");
    // The signal also arrives when loading fails, so the same wait serves for both outcomes.
    ASSERT_TRUE(waitForLedger(screen));
    EXPECT_TRUE(rows(screen).isEmpty());
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error loading ledger: ")) << SnackBar::currentText(screen).toStdString();
    EXPECT_TRUE(shownText(screen, "ledgerEmpty") == "No transactions found");
    // The warning raised for the previous supplier must not linger on this one.
    EXPECT_FALSE(widgetNamed<QLabel>(screen, "ledgerWarning")->isVisibleTo(screen));
}

TEST_F(SupplierLedgerTest, TheOwnerConsoleOffersTheLedger) {
    ConsolePageTable pages;
    registerSuppliersConsolePages(pages);
    for (int n : {4, 27, 39, 46}) EXPECT_TRUE(pages.contains(n)) << n;
    // The table holds factories. Called directly, this one returns a page that no navigator has
    // taken over, so the test deletes it.
    QWidget* page = (*pages.find(27))(ui_->ctx);
    EXPECT_NE(qobject_cast<SupplierLedgerScreen*>(page), nullptr);
    delete page;
}

// The payment screen and the supplier ledger side by side.
class PaymentEntryTest : public SupplierLedgerTest {
protected:
    // Hides the ledger fixture's open(), which must be called by its qualified name from these
    // tests. limit is how long the screen waits for a write before it reports failure.
    SupplierPaymentEntryScreen* open(std::shared_ptr<SupplierPaymentBackend> backend,
                                     std::chrono::milliseconds limit = kSupplierPaymentLimit) {
        auto* screen = new SupplierPaymentEntryScreen(ui_->ctx, std::move(backend), limit);
        ui_->navigator->pushPage(screen);
        EXPECT_TRUE(settleUntil([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Connects before clicking, because a refusal may be signalled during the click itself. The
    // handler refers to a local variable, so it is disconnected before returning. False covers
    // both a refused save and one that never reported.
    bool save(SupplierPaymentEntryScreen* screen) {
        std::optional<bool> stored;
        auto c = QObject::connect(screen, &SupplierPaymentEntryScreen::saveEnded, [&](bool ok) { stored = ok; });
        click(screen, "saveButton");
        settleUntil([&] { return stored.has_value(); });
        QObject::disconnect(c);
        return stored.value_or(false);
    }
    // The search must narrow the list to exactly one supplier. A list item is not a widget, so the
    // click goes to the viewport at the centre of the item's rectangle.
    void pick(SupplierPaymentEntryScreen* screen, const QString& search) {
        click(screen, "supplierField");
        auto* dialog = widgetNamed<AppDialog>(screen, "supplierPicker");
        ASSERT_NE(dialog, nullptr);
        widgetNamed<QLineEdit>(dialog, "supplierSearch")->setText(search);
        auto* list = widgetNamed<QListWidget>(dialog, "supplierList");
        ASSERT_EQ(list->count(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        test::settle();
    }
    std::size_t paymentCount() { return db_->collection("supplier_payments").get().docs().size(); }
};

// A bill with a discount, its edit and a payment: what the payment screen
// says is owed is the ledger's balance, the bill counted net of its discount.
TEST_F(PaymentEntryTest, ADiscountedBillItsEditAndAPaymentOweWhatTheLedgerSays) {
    // With a zero opening balance the ledger has no opening row, so the rows checked at the end
    // are those of the bill and the payment alone.
    putSupplier("s1", "Ram Traders", 0, 0);
    put("products", "rice",
        {{"id", "rice"}, {"businessId", "B1"}, {"name", "Rice"}, {"unit", "kg"}, {"godownStock", 0},
         {"purchasePrice", 100}, {"sellingPrice", 120}, {"createdAt", "2025-01-01T00:00:00.000"},
         {"updatedAt", "2025-01-01T00:00:00.000"}});
    // A bill's total is its lines'.
    auto line = [](double quantity) {
        // Keeps the line total in step with its quantity: 233 gives 23300 and 240 gives 24000, the
        // totals set on the bill and its edit.
        PurchaseItemModel i;
        i.productId = "rice";
        i.productName = "Rice";
        i.quantity = quantity;
        i.purchasePrice = 100;
        i.total = quantity * 100;
        return i;
    };
    PurchaseModel bill;
    bill.id = "1765000000000";
    bill.supplierId = "s1";
    bill.supplierName = "Ram Traders";
    bill.date = now_.addDays(-2);
    bill.createdAt = bill.date;
    bill.items = {line(233)};
    bill.totalAmount = 23300;
    bill.billDiscount = 300;
    bill.paymentMethod = "Credit";
    ASSERT_TRUE(fs_->createPurchase(bill));
    // 23300 less the discount of 300.
    EXPECT_DOUBLE_EQ(fs_->getSupplier("s1")->outstandingBalance, 23000);
    // A copy, because the update takes the bill both before and after the change and works from
    // the two.
    PurchaseModel edited = bill;
    edited.items = {line(240)};
    edited.totalAmount = 24000;
    edited.billDiscount = 500;
    edited.paidAmount = 500;
    fs_->updatePurchase(bill, edited);

    auto* screen = open(std::make_shared<SlowPaymentBackend>(servicesSupplierPaymentBackend(ui_->ctx), 0));
    pick(screen, "ram");
    // The edited bill is 24000 - 500 = 23500 net, less 500 paid, which is 23000 again. An edit
    // that overlooked the higher discount would show 23200 here.
    EXPECT_EQ(shownText(screen, "outstandingBox"), "⚠ Outstanding: Rs.23,000.00");
    widgetNamed<QLineEdit>(screen, "amountField")->setText("10000");
    ASSERT_TRUE(save(screen));
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoading(); }));
    // A successful save clears the chosen supplier, so he is picked again to see the new figure,
    // 23000 - 10000.
    pick(screen, "ram");
    EXPECT_EQ(shownText(screen, "outstandingBox"), "⚠ Outstanding: Rs.13,000.00");

    auto* ledger = SupplierLedgerTest::open();
    choose(ledger, "Ram Traders");
    ASSERT_TRUE(waitForLedger(ledger));
    const QStringList shown = rows(ledger);
    // Newest first: the payment, the 500 paid with the bill, and the bill itself. 23500 - 500 -
    // 10000 = 13000, the same as the payment screen said.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].endsWith("=Rs.13,000.00")) << shown[0].toStdString();
    EXPECT_EQ(shown[2], "PUR-1765000000000 Rs.23,500.00/-=Rs.23,500.00");
}

TEST_F(PaymentEntryTest, OfflineAndInvalidAmountsStoreNothing) {
    putSupplier("s1", "Ram Traders", 1000, 1000);
    putSupplier("s2", "Closed Co", 0, 0);
    put("suppliers", "s2", [&] {
        Json m = stored("suppliers", "s2");
        m["isActive"] = false;
        return m;
    }());
    auto backend = std::make_shared<SlowPaymentBackend>(servicesSupplierPaymentBackend(ui_->ctx), 0);
    auto* screen = open(backend);
    ASSERT_EQ(screen->suppliers().size(), 1u) << "inactive suppliers cannot be chosen";
    EXPECT_NE(widgetNamed<QWidget>(screen, "noRecent"), nullptr);

    // No supplier is chosen yet, and still the amount's own error appears, so the amount is
    // checked first. "NaN" and "0x10" are included because common number parsers, such as strtod,
    // accept them.
    for (const auto& [bad, error] : std::vector<std::pair<const char*, const char*>>{
             {"", "Amount is required"},
             {"0", "Amount must be greater than 0"},
             {"-1", "Amount must be greater than 0"},
             {"NaN", "Amount must be a number"},
             {"0x10", "Amount must be a number"}}) {
        widgetNamed<QLineEdit>(screen, "amountField")->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(save(screen));
        EXPECT_EQ(shownText(screen, "amountError"), error) << bad;
    }
    widgetNamed<QLineEdit>(screen, "amountField")->setText("1500");
    // With a valid amount the missing supplier is the next thing to be refused.
    EXPECT_FALSE(save(screen));
    EXPECT_EQ(SnackBar::currentText(screen), "Please select a supplier");

    pick(screen, "ram");
    EXPECT_EQ(shownText(screen, "outstandingBox"), "⚠ Outstanding: Rs.1,000.00");
    // Everything else on the form is valid now, so being offline is the sole reason for the
    // refusal.
    backend->online = false;
    EXPECT_FALSE(save(screen));
    EXPECT_EQ(SnackBar::currentText(screen), "You are offline. Please connect to internet to save supplier payments.");
    EXPECT_EQ(widgetNamed<QLineEdit>(screen, "amountField")->text(), "1500") << "the form keeps its values";
    EXPECT_EQ(paymentCount(), 0u);
    // The save stopped before the backend was asked to write, rather than being turned down by it.
    EXPECT_EQ(backend->writes, 0);
}

TEST_F(PaymentEntryTest, AWriteLandingAfterTheWaitSavedAgainPaysOnce) {
    putSupplier("s1", "Ram Traders", 1000, 1000);
    // The write takes 2500 ms but the screen waits 1000 ms, so it reports failure while the write
    // is still on its way and will succeed.
    auto backend = std::make_shared<SlowPaymentBackend>(servicesSupplierPaymentBackend(ui_->ctx), 2500);
    auto* screen = open(backend, std::chrono::milliseconds(1000));
    // Unlike the supplier list, the picker also finds a supplier by phone.
    pick(screen, "9841");
    widgetNamed<QLineEdit>(screen, "amountField")->setText("1500");
    // The reference is entered while the mode is bank, then the mode goes back to cash. The stored
    // payment must be cash and still carry the reference.
    click(screen, "modeBank");
    widgetNamed<QLineEdit>(screen, "referenceField")->setText("UTR-7");
    click(screen, "modeCash");
    EXPECT_FALSE(save(screen));
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Payment save failed: ")) << SnackBar::currentText(screen).toStdString();
    // Saving again before the first write has landed would test a different case, so the test
    // waits until it has.
    ASSERT_TRUE(settleUntil([&] { return backend->writes == 1; }));
    // 1000 owed less 1500 paid.
    EXPECT_DOUBLE_EQ(fs_->getSupplier("s1")->outstandingBalance, -500) << "the late write landed; 500 paid ahead";

    // Saving again (the connection quick again) meets the stored payment:
    // reported saved, nothing paid twice.
    backend->delayMs = 0;
    EXPECT_TRUE(save(screen));
    EXPECT_EQ(SnackBar::currentText(screen), "Payment of Rs.1,500.00 to Ram Traders saved! ✅");
    // Still one record after two saves: the form must keep the same payment id for the retry, or
    // the second save would be a new payment.
    EXPECT_EQ(paymentCount(), 1u);
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->recentPayments().size(), 1u);
    const SupplierPaymentModel& p = screen->recentPayments()[0];
    EXPECT_DOUBLE_EQ(p.amount, 1500);
    EXPECT_EQ(p.paymentMode, "cash");
    EXPECT_EQ(p.referenceNumber, std::optional<std::string>("UTR-7"));
    EXPECT_EQ(p.createdByRole, "owner");
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("recentPayment")).size(), 1);
    // The form is emptied after success, whereas a failed save leaves its values in place for
    // another try.
    EXPECT_FALSE(screen->selectedSupplier().has_value());
    EXPECT_TRUE(widgetNamed<QLineEdit>(screen, "amountField")->text().isEmpty());
    // The retry must not leave a second audit entry either.
    EXPECT_EQ(auditOf(p.id).size(), 1u);

    // The next payment gets an id of its own.
    pick(screen, "ram");
    widgetNamed<QLineEdit>(screen, "amountField")->setText("200");
    EXPECT_TRUE(save(screen));
    // If the id of the previous payment were reused, this one would be taken for a repeat and the
    // count would stay at 1.
    EXPECT_EQ(paymentCount(), 2u);
}

}  // namespace
}  // namespace tallyvo

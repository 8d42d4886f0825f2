// The activity log, the salesman's day and the staff profiles with their
// salary ledger, driven through their widgets over the real sign-in
// service and an embedded database holding two businesses.

#include <QComboBox>
#include <QRegularExpression>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "components/live_texts.h"
#include "support/artifacts.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "models/sales_model.h"
#include "screens/screen_routes.h"
#include "screens/staff/activity_log_screen.h"
#include "screens/staff/salesman_location_screen.h"
#include "screens/staff/staff_profile_screen.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"
#include "services/staff_member_service.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

// Holds the first audit query after arm() until release(), so a later load
// can overtake it.
class HeldAuditDatabase final : public DocumentDatabase {
public:
    explicit HeldAuditDatabase(DocumentDatabase& inner) : inner_(inner) {}
    // Good for one query: the first audit query to arrive uses the arming up, and later ones pass
    // straight through.
    void arm() { armed_ = true; }
    // Sets the flag under the lock, so a query about to wait cannot miss it. The gate never closes
    // again, so arming it after a release holds nothing back.
    void release() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Stays true after the release: it tells that a query has reached the gate, not that one is
    // waiting now.
    bool holding() const { return holding_; }

    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        // The exchange tests and clears the flag in one step, so two queries running at once
        // cannot both be held. Comparing the path first keeps queries on other collections from
        // using the arming up.
        if (query.collectionPath() == "audit_logs" && armed_.exchange(false)) {
            QuerySnapshot early = inner_.runQuery(query);  // read now, answer late
            // Set after the read, so once the test sees it, the answer to be delivered late is
            // already fixed.
            holding_ = true;
            std::unique_lock lock(m_);
            // The predicate covers a release that came before the wait as well as a wake-up
            // without cause.
            cv_.wait(lock, [this] { return open_; });
            return early;
        }
        return inner_.runQuery(query);
    }
    // Writes, transactions and listeners go through unheld; holding them as well would block more
    // than the one load under test.
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    // Not owned: the wrapped database has to outlive this object.
    DocumentDatabase& inner_;
    // Atomic because the test arms and polls from its own thread while the query runs on a pool
    // thread.
    std::atomic<bool> armed_{false};
    std::atomic<bool> holding_{false};
    std::mutex m_;
    std::condition_variable cv_;
    // Read and written under m_ only, so it needs no atomic of its own.
    bool open_ = false;
};

// Waits without joining the thread pool, where a held query still runs.
template <class Pred>
bool pumpWithoutJoining(Pred done) {
    // Gives up after 300 waits of 10 ms, about three seconds. The loop ends without asking once
    // the count is reached, so the last call also catches a condition met during the final wait.
    for (int i = 0; i < 300 && !done(); ++i) QTest::qWait(10);
    return done();
}

constexpr const char* kProfilesOwnerCode = "OWN111";
constexpr const char* kProfilesOwnerPhone = "9800000001";

// Signs an owner of business B1 in and plants users of B1 and B2, so a test can check that the
// second business stays out of sight. The services are real, and the databases beneath them can be
// made to fail or to answer late.
class StaffActivityScreens : public ::testing::Test {
protected:
    // Sign-in takes two steps, the account first and then the staff code with its phone. The
    // services are in the context before any page is built, since pages are given that context.
    void SetUp() override {
        // Firestore reads go through authDb, where tests inject failures; audit queries go through
        // the gate. The two kinds of trouble can therefore be caused separately.
        fs = std::make_unique<FirestoreService>(*world.authDb, *world.auth);
        gated = std::make_unique<HeldAuditDatabase>(*world.db);
        audit = std::make_unique<AuditService>(*gated, *world.auth);
        world.ui->ctx.firestore = fs.get();
        world.ui->ctx.audit = audit.get();
        world.ui->ctx.pages = &pages;
        registerStaffRoutes(world.ui->routes);
        registerStaffPages(pages);
        // The id is made by the account helper, so it is kept for the owner's card name and for
        // the audit entries.
        ownerId = world.account("owner@shop.com", userDoc("B1", "owner", kProfilesOwnerCode, kProfilesOwnerPhone, "Sita Owner"));
        ASSERT_TRUE(world.auth->signInWithEmail("owner@shop.com", "secret1"));
        ASSERT_TRUE(world.auth->authenticateStaff(kProfilesOwnerCode, kProfilesOwnerPhone));
        world.putUser("sm1", userDoc("B1", "salesman", "HAR100", "9811111111", "Hari Salesman"));
        world.putUser("sk1", userDoc("B1", "storekeeper", "GOP100", "9822222222", "Gopal Store"));
        world.putUser("b2user", userDoc("B2", "salesman", "OTH100", "9833333333", "Other Business Man"));
    }
    // A test that stops early at a failed assertion may leave a query waiting at the gate; without
    // this its pool thread would wait forever. Releasing when nothing is held does no harm.
    void TearDown() override { gated->release(); }

    // Writes straight to the database, past the services: nothing is stamped with the signed-in
    // business and no audit entry is made. A document therefore has to bring its own businessId.
    void put(const std::string& collection, const std::string& id, Json doc) {
        world.db->collection(collection).doc(id).set(doc);
    }
    // One date serves as joining, creation and update time, so the ledger's start depends on this
    // single argument.
    void putStaff(const std::string& id, const std::string& name, const std::string& business, DateTime joined,
                  double salary) {
        StaffMemberModel s;
        s.id = id;
        s.name = name;
        s.phone = "9840000000";
        s.role = StaffRole::driver;
        s.salary = salary;
        s.joiningDate = joined;
        s.createdAt = joined;
        s.updatedAt = joined;
        s.businessId = business;
        put("staff", id, s.toJson());
    }
    // The details are the same in each entry, so a search has to tell entries apart by target or
    // module.
    void putAudit(const std::string& id, const std::string& business, const std::string& module,
                  const std::string& action, const std::string& target, DateTime at) {
        put("audit_logs", id,
            Json{{"id", id}, {"action", action}, {"module", module}, {"targetId", id}, {"targetName", target},
                 {"details", "Amount: Rs.500"}, {"changes", Json::object()}, {"userId", ownerId},
                 {"userName", "Sita Owner"}, {"userRole", "owner"}, {"createdAt", at.toIso()},
                 {"businessId", business}});
    }
    // Searches beneath the top page only, so widgets of a covered page are not found. Dialogs that
    // belong to the page are found like any other child.
    template <class W = QWidget>
    W* find(const QString& name) {
        QWidget* page = world.top();
        return page ? page->findChild<W*>(name) : nullptr;
    }
    // Waits for the widget to be visible, not just to exist, since pages may build parts before
    // they show them.
    bool shows(const QString& name) {
        return waitFor([&] { return find(name) != nullptr && find(name)->isVisible(); });
    }
    // A missing label reads as an empty text, so this can be polled while the page is still
    // loading.
    QString text(const QString& name) {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    // A failed assertion leaves this helper but not the calling test, which goes on with its next
    // line; the printed name tells which button was missing. On success it settles before
    // returning, so the effects can be checked at once.
    void click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // For cards, which are not buttons. The click lands 8 pixels in from the top left corner
    // instead of at the centre.
    void tap(const QString& name) {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
        test::settle();
    }
    // Clears first, so the value replaces the old text; an empty value just empties the field.
    void typeInto(const QString& name, const QString& value) {
        auto* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->clear();
        QTest::keyClicks(edit, value);
    }
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // it is emitted by hand. Unlike click and tap this does not settle, so it can be used while a
    // query is held.
    void choose(const QString& box, const QString& item) {
        auto* c = find<QComboBox>(box);
        ASSERT_NE(c, nullptr) << box.toStdString();
        const int at = c->findText(item);
        ASSERT_GE(at, 0) << item.toStdString();
        c->setCurrentIndex(at);
        emit c->activated(at);
    }
    QString snack() { return SnackBar::currentText(world.ui->window.get()); }

    // Declared first and so destroyed last: the services below hold references to its databases
    // and its sign-in. For the same reason the gate stands before the audit service that uses it.
    SignInWorld world;
    PageRegistry pages;
    std::unique_ptr<FirestoreService> fs;
    std::unique_ptr<HeldAuditDatabase> gated;
    std::unique_ptr<AuditService> audit;
    std::string ownerId;
};

// The pay dialog is opened on a month that is still due and confirmed after somebody else has paid
// it. The first payment has to stand, and the page has to catch up with it.
TEST_F(StaffActivityScreens, AMonthPaidMeanwhileIsRefusedAndShownPaidOnceAndOtherBusinessesNeverShow) {
    putStaff("st1", "Bikash Driver", "B1", DateTime::local(2025, 4, 10), 12000);
    putStaff("st2", "Other Business Driver", "B2", DateTime::local(2025, 1, 1), 9000);
    // It names the same staff member but belongs to B2. March lies before the member joined in
    // April, so a March row could come from this record alone.
    StaffSalaryModel foreign;  // another business's month of the same id
    foreign.id = "st1_2025-03";
    foreign.staffId = "st1";
    foreign.monthYear = "2025-03";
    foreign.amount = 99999;
    foreign.dueDate = DateTime::local(2025, 3, 18);
    foreign.businessId = "B2";
    put("staff_salaries", foreign.id, foreign.toJson());

    // Opened without a user, the screen lists the whole business; a card then leads to one
    // person's ledger.
    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, std::nullopt), true);
    ASSERT_TRUE(shows(QStringLiteral("staffCard_st1")));
    EXPECT_TRUE(find(QStringLiteral("personCard_") + q(ownerId)));
    EXPECT_TRUE(find(QStringLiteral("personCard_sm1")));
    EXPECT_FALSE(find(QStringLiteral("personCard_b2user")));
    EXPECT_FALSE(find(QStringLiteral("staffCard_st2")));

    tap(QStringLiteral("staffCard_st1"));
    // Now is 15 June: April and May have fallen due, June not yet.
    ASSERT_TRUE(shows(QStringLiteral("salaryStatus_2025-05")));
    EXPECT_EQ(text(QStringLiteral("salaryStatus_2025-04")), QStringLiteral("Due"));
    EXPECT_FALSE(find(QStringLiteral("salaryStatus_2025-06")));
    EXPECT_FALSE(find(QStringLiteral("salaryStatus_2025-03")));
    // Two months at 12,000 are due. June falls due on the 18th, three days after the test's now.
    EXPECT_EQ(text(QStringLiteral("staffDue")), QStringLiteral("Due: Rs.24,000.00"));
    EXPECT_EQ(world.top()->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(),
              QStringLiteral("Bikash Driver"));

    click(QStringLiteral("paySalary_2025-05"));
    ASSERT_TRUE(shows(QStringLiteral("paySalaryDialog")));
    // Blanks are refused inside the dialog, which stays open, so the next attempt goes on in the
    // same one.
    typeInto(QStringLiteral("payPaidBy"), QStringLiteral("   "));
    click(QStringLiteral("payConfirm"));
    EXPECT_EQ(text(QStringLiteral("payError")), QStringLiteral("Please enter who is paying"));
    // The accountant pays the same month on another device meanwhile.
    StaffMemberService(*fs).paySalary("", "Accountant Gita", "Bank", "st1_2025-05");
    typeInto(QStringLiteral("payPaidBy"), QStringLiteral("Sita Owner"));
    click(QStringLiteral("payConfirm"));
    // The refusal appears in the dialog while the ledger behind it reloads, and the two are
    // awaited one after the other because their order is not fixed.
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("payError")).contains(QStringLiteral("already paid")); }));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("salaryStatus_2025-05")) == QStringLiteral("Paid"); }));
    EXPECT_TRUE(text(QStringLiteral("salaryPaidBy_2025-05")).endsWith(QStringLiteral("Accountant Gita")));
    // Read from the database itself, to show that the refused attempt did not overwrite the payer.
    EXPECT_EQ(world.db->collection("staff_salaries").doc("st1_2025-05").get().data()["paidBy"], "Accountant Gita");
    // The dialog is still open after the refusal and has to be closed before another month can be
    // paid.
    click(QStringLiteral("payCancel"));

    click(QStringLiteral("paySalary_2025-04"));
    typeInto(QStringLiteral("payPaidBy"), QStringLiteral(" Sita Owner "));
    find<QComboBox>(QStringLiteral("payMethod"))->setCurrentText(QStringLiteral("UPI"));
    click(QStringLiteral("payConfirm"));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("salaryStatus_2025-04")) == QStringLiteral("Paid"); }));
    EXPECT_EQ(snack(), QStringLiteral("Salary paid for Apr 2025"));
    // A paid month loses its pay button, so it cannot be paid again from here.
    EXPECT_FALSE(find(QStringLiteral("paySalary_2025-04")));
    // Both months count as paid, whoever paid them: 2 x 12,000.
    EXPECT_EQ(text(QStringLiteral("staffPaid")), QStringLiteral("Paid: Rs.24,000.00"));
    EXPECT_EQ(text(QStringLiteral("staffDue")), QStringLiteral("Due: Rs.0.00"));
    const Json april = world.db->collection("staff_salaries").doc("st1_2025-04").get().data();
    EXPECT_EQ(april["paidBy"], "Sita Owner");
    EXPECT_EQ(april["paymentMethod"], "UPI");
    // The month was made by the service, not planted, so the business comes from the signed-in
    // owner.
    EXPECT_EQ(april["businessId"], "B1");
}

// The existing member's name begins with Z and he was stored first, so a list in order of entry
// would put the new member below him and fail the last check.
TEST_F(StaffActivityScreens, TheStaffFormRefusesAnUnreadableSalaryAndAddsTheMemberInNameOrder) {
    putStaff("st1", "Zed Helper", "B1", DateTime::local(2025, 1, 1), 5000);
    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, std::nullopt), true);
    ASSERT_TRUE(shows(QStringLiteral("staffCard_st1")));
    click(QStringLiteral("addStaffButton"));
    ASSERT_TRUE(shows(QStringLiteral("staffFormDialog")));
    // The active switch is not offered while adding.
    EXPECT_FALSE(find(QStringLiteral("staffActiveField")));
    typeInto(QStringLiteral("staffNameField"), QStringLiteral("  Arjun Laborer "));
    typeInto(QStringLiteral("staffPhoneField"), QStringLiteral(" 98500 00000 "));
    typeInto(QStringLiteral("staffSalaryField"), QStringLiteral("12,00"));
    // The refusal keeps the form open with its name and phone, so correcting the salary is enough
    // for the second save.
    click(QStringLiteral("staffFormSave"));
    EXPECT_TRUE(text(QStringLiteral("staffFormError")).startsWith(QStringLiteral("Enter a monthly salary")));
    typeInto(QStringLiteral("staffSalaryField"), QStringLiteral("12,000"));
    click(QStringLiteral("staffFormSave"));
    ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("staffFormDialog")); }));
    ASSERT_TRUE(waitFor([&] {
        // The new member's id is not known yet, so the cards are counted by their name prefix.
        const QList<QFrame*> cards = world.top()->findChildren<QFrame*>(QRegularExpression("^staffCard_"));
        return cards.size() == 2;
    }));
    const QuerySnapshot all = world.db->collection("staff").get();
    // With two members stored, the id that is not st1 must be the new one.
    std::string added;
    for (const auto& d : all.docs())
        if (d.id() != "st1") added = d.id();
    const Json doc = world.db->collection("staff").doc(added).get().data();
    EXPECT_EQ(doc["name"], "Arjun Laborer");
    EXPECT_EQ(doc["phone"], "9850000000");
    test::keepScreenshots(world.ui->window.get(), QStringLiteral("staff-profiles"));
    EXPECT_EQ(doc["salary"], 12000.0);
    EXPECT_EQ(doc["businessId"], "B1");
    // Name order: Arjun's card stands above Zed's.
    QWidget* arjun = find(QStringLiteral("staffCard_") + q(added));
    ASSERT_TRUE(arjun);
    // Both positions are mapped to the window, since y values relative to different parents could
    // not be compared. A smaller y stands higher.
    EXPECT_LT(arjun->mapTo(world.ui->window.get(), QPoint()).y(),
              find(QStringLiteral("staffCard_st1"))->mapTo(world.ui->window.get(), QPoint()).y());
}

// Cash is whatever the credit leaves of the total, and any credit at all marks the sale as credit,
// so the figures of a sale cannot contradict each other.
SalesModel profileSale(const std::string& id, const std::string& salesman, const std::string& business, double total,
                  double credit, DateTime at) {
    SalesModel s;
    s.id = id;
    s.businessId = business;
    s.salesmanId = salesman;
    s.invoiceNumber = "INV-" + id;
    s.customerName = "Ram Store";
    s.saleDate = at;
    s.totalAmount = total;
    s.cashReceived = total - credit;
    s.creditAmount = credit;
    s.paymentStatus = credit > 0 ? PaymentStatus::credit : PaymentStatus::paid;
    s.createdAt = at;
    s.updatedAt = at;
    return s;
}

// The salesman has one sale in each business and one receipt. Just the B1 figures may count: 5,000
// credit less 7,500 received gives 2,500 on the side that is not owed, and sales of 6,000 rather
// than 76,000.
TEST_F(StaffActivityScreens, AUsersProfileShowsItsBusinessFiguresAndItsLedgerGainsLaterMonths) {
    put("sales", "s1", profileSale("s1", "sm1", "B1", 6000, 5000, DateTime::local(2025, 6, 1, 10)).toJson());
    put("sales", "s2", profileSale("s2", "sm1", "B2", 70000, 70000, DateTime::local(2025, 6, 2, 10)).toJson());
    ReceiptModel r;
    r.id = "r1";
    r.businessId = "B1";
    r.salesmanId = "sm1";
    r.amount = 7500;
    r.paymentMode = "bank";
    r.receiptDate = DateTime::local(2025, 6, 3, 10);
    r.createdAt = r.receiptDate;
    put("receipts", "r1", r.toJson());
    // He has no stored salary and no joining date, so this single month gives the ledger both its
    // start and its amount.
    StaffSalaryModel march;
    march.id = "sm1_2025-03";
    march.staffId = "sm1";
    march.staffName = "Hari Salesman";
    march.monthYear = "2025-03";
    march.amount = 15000;
    march.dueDate = DateTime::local(2025, 3, 18);
    march.businessId = "B1";
    put("staff_salaries", march.id, march.toJson());

    UserModel hari = fs->getUsersByRole(UserRole::salesman).at(0);
    // Stops here if the lookup by role gave the salesman of the other business.
    ASSERT_EQ(hari.id, "sm1");
    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, hari), true);
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("runningBalance")) == QStringLiteral("Rs.2,500.00"); }));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("runningBalanceBar"))->property("owed").toBool());  // green
    EXPECT_FALSE(find(QStringLiteral("allStaffLink")));
    auto* tabs = find<QTabWidget>(QStringLiteral("profileTabs"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->count(), 5);
    EXPECT_EQ(find<QWidget>(QStringLiteral("cardTotalSales"))->findChild<QLabel*>(QStringLiteral("cardValue"))->text(),
              QStringLiteral("Rs.6,000"));
    // The started ledger gained April and May at March's amount.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("salaryStatus_2025-05")) != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("salaryStatus_2025-04")));
    EXPECT_EQ(world.db->collection("staff_salaries").doc("sm1_2025-05").get().data()["amount"], 15000.0);
    // March, April and May are due at 15,000 each.
    EXPECT_EQ(text(QStringLiteral("totalDue")), QStringLiteral("Rs.45,000.00"));

    // A failed salary read says so, never "No salary records yet".
    world.authDb->failQueriesOn = "staff_salaries";
    UserModel gopal = fs->getUsersByRole(UserRole::storekeeper).at(0);
    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, gopal), true);
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("salaryError")).startsWith("Error loading salary: "); }));
    // The add button belongs to an empty ledger. After a failed read nobody knows whether it is
    // empty, so it must not be offered.
    EXPECT_FALSE(find(QStringLiteral("addMonthlySalary")));
    EXPECT_EQ(find<QTabWidget>(QStringLiteral("profileTabs"))->count(), 2);
    // Tab 1 is Salary for a storekeeper. It has to be in front before its buttons can be clicked.
    find<QTabWidget>(QStringLiteral("profileTabs"))->setCurrentIndex(1);
    // Cleared before the retry, so the second read succeeds and finds the ledger truly empty.
    world.authDb->failQueriesOn.clear();
    click(QStringLiteral("salaryRetry"));
    ASSERT_TRUE(shows(QStringLiteral("addMonthlySalary")));
    click(QStringLiteral("addMonthlySalary"));
    // He has neither a salary nor a stored month, so the page asks for the amount, and zero is not
    // accepted.
    typeInto(QStringLiteral("monthlySalaryField"), QStringLiteral("0"));
    click(QStringLiteral("addSalaryGenerate"));
    EXPECT_EQ(text(QStringLiteral("addSalaryError")), QStringLiteral("Enter a valid amount"));
    click(QStringLiteral("addSalaryCancel"));
    // Back closes a page opened with a user.
    QWidget* gopalPage = world.top();
    click(QStringLiteral("appBarBack"));
    ASSERT_TRUE(waitFor([&] { return world.top() != gopalPage; }));
    // The salesman's page lies beneath and is on top again with its ledger intact.
    EXPECT_TRUE(find(QStringLiteral("salaryStatus_2025-05")));
}

// A storekeeper entered in December as joining on 1 October at 18,000: in
// January his ledger holds October to January at that salary, unasked, and a
// back month is paid like any other.
TEST_F(StaffActivityScreens, AUsersLedgerRunsFromHisJoiningDateAtHisSalaryAndABackMonthIsPaid) {
    // The profile is written again with the salary and two dates that disagree: made on 16
    // December, joined on 1 October. The ledger must follow the joining date.
    Json gopal = userDoc("B1", "storekeeper", "GOP100", "9822222222", "Gopal Store");
    gopal["salary"] = 18000;
    gopal["createdAt"] = DateTime::local(2025, 12, 16, 11).toIso();
    gopal["dateOfJoining"] = DateTime::local(2025, 10, 1).toIso();
    world.putUser("sk1", gopal);
    // The clock moves by whole seconds, so the difference in microseconds is divided down. On 20
    // January that month's 18th has passed, which makes January the last month due.
    world.clock.advanceSeconds((DateTime::local(2026, 1, 20, 10).toEpochMicros() - clock::now().toEpochMicros()) /
                               DateTime::kMicrosPerSecond);

    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, *fs->getUserById("sk1")), true);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("profileTabs")) != nullptr; }));
    find<QTabWidget>(QStringLiteral("profileTabs"))->setCurrentIndex(1);
    ASSERT_TRUE(shows(QStringLiteral("salaryStatus_2026-01")));
    // Each month is checked on the page and in the database, as opening the page is what creates
    // the records.
    for (const char* month : {"2025-10", "2025-11", "2025-12", "2026-01"}) {
        EXPECT_EQ(text(QStringLiteral("salaryStatus_") + QLatin1String(month)), QStringLiteral("Due")) << month;
        EXPECT_EQ(world.db->collection("staff_salaries").doc(std::string("sk1_") + month).get().data()["amount"],
                  18000.0);
    }
    // September lies before the joining date.
    EXPECT_FALSE(find(QStringLiteral("salaryStatus_2025-09")));
    EXPECT_FALSE(find(QStringLiteral("addMonthlySalary")));
    // Four months at 18,000 each; paying October below moves one of them from due to paid and
    // leaves 54,000.
    EXPECT_EQ(text(QStringLiteral("totalDue")), QStringLiteral("Rs.72,000.00"));

    click(QStringLiteral("paySalary_2025-10"));
    ASSERT_TRUE(shows(QStringLiteral("paySalaryDialog")));
    typeInto(QStringLiteral("payPaidBy"), QStringLiteral("Sita Owner"));
    click(QStringLiteral("payConfirm"));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("salaryStatus_2025-10")) == QStringLiteral("Paid"); }));
    EXPECT_EQ(snack(), QStringLiteral("Salary paid for Oct 2025"));
    EXPECT_EQ(text(QStringLiteral("totalDue")), QStringLiteral("Rs.54,000.00"));
    EXPECT_EQ(text(QStringLiteral("totalPaid")), QStringLiteral("Rs.18,000.00"));
    EXPECT_EQ(world.db->collection("staff_salaries").doc("sk1_2025-10").get().data()["status"], "paid");
    LiveTexts shownInNepali(*world.ui->language);  // as the program's window has it
    world.ui->language->setLocale(QStringLiteral("ne"));
    test::keepScreenshots(world.ui->window.get(), QStringLiteral("salary-back-months-ne"));
    // Back to English, so the Nepali texts do not last beyond the screenshots.
    world.ui->language->setLocale(QStringLiteral("en"));
}

// A user whose first month has not fallen due: nothing is asked again, and
// the page says why no month was made.
TEST_F(StaffActivityScreens, AUsersLedgerWithNothingDueSaysWhyWithoutAskingTheSalaryAgain) {
    Json gopal = userDoc("B1", "storekeeper", "GOP100", "9822222222", "Gopal Store");
    gopal["salary"] = 18000;
    gopal["dateOfJoining"] = DateTime::local(2025, 6, 20).toIso();  // after the 18th: July is his first
    world.putUser("sk1", gopal);
    // The user is read back through the service, so the page gets what is stored and not the Json
    // above.
    world.nav().pushPage(new StaffProfileScreen(world.ui->ctx, *fs->getUserById("sk1")), true);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("profileTabs")) != nullptr; }));
    find<QTabWidget>(QStringLiteral("profileTabs"))->setCurrentIndex(1);
    ASSERT_TRUE(shows(QStringLiteral("addMonthlySalary")));
    const QString why = QStringLiteral("No salary month has fallen due yet: the first, Jul 2025, falls due on 18/07/2025");
    EXPECT_EQ(text(QStringLiteral("salaryReason")), why);
    click(QStringLiteral("addMonthlySalary"));
    // The salary is known, so the button must not ask for it; it repeats the reason as a snack bar
    // instead.
    EXPECT_FALSE(find(QStringLiteral("addSalaryDialog")));
    ASSERT_TRUE(waitFor([&] { return snack() == why; }));
    // Neither opening the page nor pressing the button may have written a month that is not due.
    EXPECT_TRUE(world.db->collection("staff_salaries").where("staffId", "==", "sk1").get().empty());
}

// An office day through the services, as the program wires them: the log
// shows each action once, by its doer, with its amount.
TEST_F(StaffActivityScreens, TheLogShowsAnOfficeDayDoneThroughTheServices) {
    // Connects the two services, so that the actions below leave entries in the log.
    fs->setAuditService(audit.get());
    ProductModel rice;
    rice.id = "p1";
    rice.name = "Rice 25kg";
    rice.unit = "bag";
    rice.purchasePrice = 1500;
    rice.salesPrice = 1800;
    rice.godownStock = 40;
    rice.openingStock = 40;
    fs->createProduct(rice);
    CustomerModel shop;
    shop.id = "c1";
    shop.name = "Laxmi Kirana";
    shop.phone = "9800000011";
    fs->createCustomer(shop);
    OrderModel order;
    order.id = "o1";
    order.customerId = "c1";
    order.customerName = "Laxmi Kirana";
    order.assignedSalesmanId = "sm1";
    OrderLineItem line;
    line.productId = "p1";
    line.productName = "Rice 25kg";
    line.quantity = 2;
    line.baseQuantity = 2;
    line.unitPrice = 1800;
    order.lineItems = {line};
    // Matches the line, 2 x 1800. The search for 3600 further down looks for this amount.
    order.totalAmount = 3600;
    fs->createOrder(order);
    // The change of status is a second action on the same order and gets its own entry.
    order.status = OrderStatus::confirmed;
    fs->updateOrder(order);
    ExpenseModel fuel;
    fuel.id = "e1";
    fuel.category = "Fuel";
    fuel.amount = 800;
    fuel.date = clock::now();
    ASSERT_TRUE(fs->createExpense(fuel));
    fs->saveCommissionSettings(2.5, 5);
    // Planted directly, so adding the member leaves no entry. The eight come from product,
    // customer, order, order update, expense, commission settings, the salary month and its
    // payment.
    putStaff("st1", "Bikash Driver", "B1", DateTime::local(2025, 5, 10), 12000);
    StaffMemberService staff(*fs);
    // He joined on 10 May and now is 15 June, so exactly one month is made, May.
    staff.generatePendingSalaries(StaffMemberModel::fromJson(world.db->collection("staff").doc("st1").get().data()));
    staff.paySalary("", "Sita Owner", "Cash", "st1_2025-05");

    world.nav().pushPage(new ActivityLogScreen(world.ui->ctx), true);
    // Spells the log out for the failure message, so a wrong count shows which entry is missing or
    // doubled.
    const auto logged = [&] {
        std::string all;
        for (const auto& e : audit->getLogs(500)) all += e.action + " " + e.module + " " + e.targetName + "; ";
        return all;
    };
    // The salary month made, and its payment.
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("activityCount")) == QStringLiteral("8 activities"); }))
        << text(QStringLiteral("activityCount")).toStdString() << ": " << logged();
    // Only one entry carries the amount, although the order was logged twice. The counter does not
    // adapt its wording to one.
    typeInto(QStringLiteral("activitySearch"), QStringLiteral("3600"));
    EXPECT_EQ(text(QStringLiteral("activityCount")), QStringLiteral("1 activities"));
    typeInto(QStringLiteral("activitySearch"), QStringLiteral("salary"));
    EXPECT_EQ(text(QStringLiteral("activityCount")), QStringLiteral("2 activities"));
    typeInto(QStringLiteral("activitySearch"), QString());
    const auto entries = audit->getLogs(500);
    ASSERT_EQ(entries.size(), 8u);
    // The services were never told a name: each entry takes it from the signed-in user.
    for (const auto& e : entries) EXPECT_EQ(e.userName, "Sita Owner") << e.module;
    LiveTexts shownInNepali(*world.ui->language);  // as the program's window has it
    world.ui->language->setLocale(QStringLiteral("ne"));
    test::settle();
    test::keepScreenshots(world.ui->window.get(), QStringLiteral("activity-log-day-ne"));
    world.ui->language->setLocale(QStringLiteral("en"));
}

// Covers three things: entries of another business stay hidden, an unknown module shows as stored,
// and a slow answer to an earlier filter cannot replace the answer to a later one.
TEST_F(StaffActivityScreens, TheLogKeepsToItsBusinessAndEndsOnTheLastFilterChosen) {
    putAudit("a1", "B1", "sale", "created", "INV-0001", DateTime::local(2025, 6, 15, 9));
    putAudit("a2", "B1", "product", "updated", "Rice 25kg", DateTime::local(2025, 6, 15, 8));
    putAudit("a3", "B1", "supplier_payment", "created", "Nabil Traders", DateTime::local(2025, 6, 14, 23, 59));
    putAudit("x1", "B2", "sale", "created", "OTHER-INV", DateTime::local(2025, 6, 15, 10));
    world.nav().pushPage(new ActivityLogScreen(world.ui->ctx), true);
    // Four entries are stored and three belong to B1.
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("activityCount")) == QStringLiteral("3 activities"); }));
    EXPECT_FALSE(find(QStringLiteral("logCard_x1")));
    EXPECT_EQ(find<QWidget>(QStringLiteral("logCard_a3"))->findChild<QLabel*>(QStringLiteral("moduleChip"))->text(),
              QStringLiteral("● supplier_payment"));
    tap(QStringLiteral("logCard_a3"));
    auto* dialog = find<QDialog>(QStringLiteral("activityDetailDialog"));
    ASSERT_TRUE(dialog);
    // Only the end of the title is compared, since something else stands before the words.
    EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral(" Created Supplier_payment")));
    EXPECT_TRUE(text(QStringLiteral("detailDetails")).contains(QStringLiteral("Amount: Rs.500")));
    click(QStringLiteral("detailClose"));

    typeInto(QStringLiteral("activitySearch"), QStringLiteral("rice"));
    EXPECT_EQ(text(QStringLiteral("activityCount")), QStringLiteral("1 activities"));
    typeInto(QStringLiteral("activitySearch"), QString());

    // "Sale" is asked first and answers last; "Product" chosen meanwhile wins.
    gated->arm();
    choose(QStringLiteral("moduleFilter"), QStringLiteral("Sale"));
    // Makes sure that the Sale query is the one held before Product is chosen; otherwise Product
    // could use the arming up and the order would be reversed.
    ASSERT_TRUE(pumpWithoutJoining([&] { return gated->holding(); }));
    choose(QStringLiteral("moduleFilter"), QStringLiteral("Product"));
    // The Product answer gets through because the gate holds one query only. The ordinary wait
    // would block here on the held one.
    ASSERT_TRUE(pumpWithoutJoining([&] { return text(QStringLiteral("activityCount")) == QStringLiteral("1 activities"); }));
    EXPECT_TRUE(find(QStringLiteral("logCard_a2")));
    // The outdated Sale answer now arrives, after Product is already on screen.
    gated->release();
    test::settle();
    // A pause between two settles gives the late answer ample time to do its damage, as the checks
    // below would pass too easily if it had not arrived yet.
    QTest::qWait(50);
    test::settle();
    EXPECT_TRUE(find(QStringLiteral("logCard_a2")));
    EXPECT_FALSE(find(QStringLiteral("logCard_a1")));
    EXPECT_TRUE(find(QStringLiteral("clearFilters"))->isVisible());
    click(QStringLiteral("clearFilters"));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("activityCount")) == QStringLiteral("3 activities"); }));
}

// One sale, one van return and one sale under another business, all on the same day and for the
// same salesman. Nobody is chosen in the test, so the screen has to settle on the salesman of B1
// itself.
TEST_F(StaffActivityScreens, ASalesmansDayShowsBothVanReturnFormsAndAFailedReadSaysSo) {
    const auto at = [&](int h, int m) { return DateTime::local(2025, 6, 15, h, m).toIso(); };
    put("sales", "s1",
        Json{{"businessId", "B1"}, {"salesmanId", "sm1"}, {"saleDate", at(10, 0)}, {"invoiceNumber", "INV-1"},
             {"totalAmount", 2500.0}, {"customerName", "Ram Store"}, {"paymentStatus", "credit"}});
    // Were this sale let in, the total would read 92,500 and the count 3.
    put("sales", "sx",
        Json{{"businessId", "B2"}, {"salesmanId", "sm1"}, {"saleDate", at(11, 0)}, {"invoiceNumber", "X-1"},
             {"totalAmount", 90000.0}, {"customerName", "Other"}, {"paymentStatus", "paid"}});
    // Stored with the trailing underscore, the form that has to end up with the same VAN RETURN
    // label.
    put("van_transactions", "v1",
        Json{{"businessId", "B1"}, {"salesmanId", "sm1"}, {"transactionDate", at(17, 30)}, {"type", "return_"}});
    world.nav().pushPage(new SalesmanLocationScreen(world.ui->ctx), true);
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("summaryCount")) == QStringLiteral("2 activities"); }));
    EXPECT_EQ(text(QStringLiteral("summarySales")), QStringLiteral("🏧 1 Sales"));
    EXPECT_EQ(text(QStringLiteral("summaryTotal")), QStringLiteral("💰 Rs.2,500"));
    const QList<QLabel*> chips = world.top()->findChildren<QLabel*>(QStringLiteral("typeChip"));
    ASSERT_EQ(chips.size(), 2);
    // The sale at 10:00 takes the first place and the return at 17:30 the second.
    EXPECT_EQ(chips[1]->text(), QStringLiteral("↩ VAN RETURN"));
    EXPECT_EQ(world.top()->findChildren<QLabel*>(QStringLiteral("activityStatus")).at(0)->text(),
              QStringLiteral("CREDIT"));

    // Only the van read fails while the sales can still be read, so the page must report the error
    // rather than show half a day.
    world.authDb->failQueriesOn = "van_transactions";
    auto* screen = qobject_cast<SalesmanLocationScreen*>(world.top());
    // The top widget may be the screen itself or a page that contains it, so both are tried.
    if (!screen) screen = world.top()->findChild<SalesmanLocationScreen*>();
    ASSERT_TRUE(screen);
    screen->selectDate(DateTime::local(2025, 6, 14));
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("activityMessage")).startsWith("Error loading activity: "); }));
    // The summary has to go, or the figures of the previous day would stand beside the error.
    EXPECT_FALSE(find(QStringLiteral("daySummary"))->isVisible());
}

}  // namespace
}  // namespace tallyvo

// The settings area through its widgets over an embedded database: the
// inbox and its marks, the notification switches (a failed read, quick
// changes), month closing, the settings page with the update check and
// feedback.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "components/dialogs.h"
#include "components/role_menus.h"
#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "models/customer_model.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/recording_link_opener.h"
#include "screens/screen_routes.h"
#include "screens/settings/monthly_closing_screen.h"
#include "screens/settings/notification_inbox_screen.h"
#include "screens/settings/notification_settings_screen.h"
#include "screens/settings/settings_rules.h"
#include "screens/settings/settings_screen.h"
#include "services/firestore_service.h"
#include "services/notification_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using namespace std::chrono_literals;

// The embedded database with a cloud database's batch limit, reads that can
// be slowed down or made to fail and commits that can be slowed down.
class SteerableDatabase final : public DocumentDatabase {
public:
    // Keeps only a reference, so the wrapped database must outlive this one.
    explicit SteerableDatabase(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override {
        // Only reads of a single document fail. Queries and listeners do not look at this flag, so
        // a test using it has to depend on getDocument.
        if (failReads) throw DatabaseError(DatabaseError::Code::Unavailable, "the server is not answering");
        return inner_.getDocument(doc);
    }
    QuerySnapshot runQuery(const Query& query) override {
        // Sleeps on the calling thread, which stretches loading long enough for a test to look at
        // the screen before the result is in.
        if (slowQueries) std::this_thread::sleep_for(150ms);
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override {
        // As a cloud database, which refuses a larger batch whole.
        if (writes.size() > 500) throw DatabaseError(DatabaseError::Code::InvalidArgument, "too many writes");
        if (slowCommits) std::this_thread::sleep_for(80ms);
        // Counted after the size limit and before the write itself, so a batch refused for its
        // size does not count.
        ++commits;
        inner_.commit(std::move(writes));
    }
    // Transactions and listeners go straight through: no delay, failure flag, batch limit or
    // counter applies to them.
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

    // Atomic so that a test may change the flags and read the counter while a database call runs
    // on another thread.
    std::atomic<bool> failReads{false};
    std::atomic<bool> slowQueries{false};
    std::atomic<bool> slowCommits{false};
    std::atomic<int> commits{0};

private:
    DocumentDatabase& inner_;
};

// A null root gives null, so lookups can be nested, as in a dot within a card. A null result from
// a nested lookup may therefore mean that either the outer or the inner widget is absent.
template <class W = QWidget>
W* find(QWidget* root, const QString& name) {
    return root ? root->findChild<W*>(name) : nullptr;
}

// Polls for about five seconds of waiting, 500 rounds of 10 ms, plus the time spent settling. The
// condition is called many times, so it must be free of side effects, and it should look widgets
// up again where a redraw may replace them.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        test::settle();
        if (!done()) QTest::qWait(10);
    }
    return done();
}

// Does not settle afterwards, so several clicks can land before earlier work has finished. A
// failed ASSERT leaves only this helper; the calling test carries on.
void click(QWidget* root, const QString& name) {
    auto* b = find<QAbstractButton>(root, name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// For widgets that need not be buttons, such as cards and rows. It presses near the top left
// corner instead of the centre, then lets the events run.
void tap(QWidget* root, const QString& name) {
    auto* w = find<QWidget>(root, name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
    test::settle();
}

// A missing label gives a text that no expectation uses, so the comparison fails readably and
// nothing is dereferenced.
QString labelText(QWidget* root, const QString& name) {
    auto* l = find<QLabel>(root, name);
    return l ? l->text() : QStringLiteral("<missing>");
}

class SettingsScreensTest : public ::testing::Test {
protected:
    // Builds from the bottom up: the embedded database, the steerable one around it, the window
    // with its session, then the services that use both. The services work through db_, while
    // tests prepare and check data through inner_, where no flag applies and no commit is counted.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        inner_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "settings");
        db_ = std::make_unique<SteerableDatabase>(*inner_);
        ui_ = std::make_unique<test::UiFixture>(1024, 720);
        signIn(UserRole::owner);
        fs_ = std::make_unique<FirestoreService>(*db_, ui_->session);
        notifications_ = std::make_unique<NotificationService>(*db_, ui_->session);
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.notifications = notifications_.get();
        registerSettingsPages(registry_);
        ui_->ctx.pages = &registry_;
    }
    // The window goes first, since its screens reach the services through plain pointers in the
    // context. Then each layer goes before the one it refers to. Left to the members' own order,
    // the services would be destroyed before the window.
    void TearDown() override {
        ui_.reset();
        notifications_.reset();
        fs_.reset();
        db_.reset();
        inner_.reset();
    }
    // Every role but the owner gets the user id "acc1" and the name "Hari Accountant". The
    // business "b1" has to match the records the tests store.
    void signIn(UserRole role) {
        UserModel u = test::userWithRole(role, role == UserRole::owner ? "owner1" : "acc1",
                                         role == UserRole::owner ? "Sita Owner" : "Hari Accountant");
        u.businessId = "b1";
        ui_->session.user.reset();
        ui_->session.user.emplace(u);
    }
    // Returns the screen with its own type, so a test can create and show it in one expression and
    // still call its methods.
    template <class S>
    S* push(S* screen) {
        ui_->navigator->pushPage(screen, true);
        test::settle();
        return screen;
    }
    void putEntry(const std::string& userId, const std::string& id, bool read, const std::string& category,
                  const DateTime& created) {
        AppNotification n;
        n.id = id;
        n.title = "Entry " + id;
        n.body = "Body of " + id;
        n.category = category;
        n.isRead = read;
        n.createdAt = created;
        inner_->collection("notifications").doc(userId).collection("items").doc(id).set(n.toJson());
    }
    // Counts in the stored data and not on the screen, so it also sees entries beyond those the
    // inbox shows.
    int unreadOf(const std::string& userId) {
        return static_cast<int>(inner_->collection("notifications")
                                    .doc(userId)
                                    .collection("items")
                                    .where("isRead", "==", false)
                                    .get()
                                    .size());
    }
    DocumentRef prefsDoc(const std::string& userId) {
        return inner_->collection("users").doc(userId).collection("settings").doc("notifications");
    }

    // Declared first and therefore destroyed last: the directory is deleted with this object and
    // must outlive the database files in it.
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> inner_;
    std::unique_ptr<SteerableDatabase> db_;
    std::unique_ptr<test::UiFixture> ui_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<NotificationService> notifications_;
    PageRegistry registry_;
};

// ---- Inbox ------------------------------------------------------------------------

TEST_F(SettingsScreensTest, InboxFiltersGroupsAndMarksEveryUnreadEntry) {
    clock::ScopedNow now(DateTime::local(2025, 3, 10, 9, 0));
    // More entries than two full batches of 500 hold, so marking them all read cannot pass as one
    // commit. They are one second apart from 08:00 on 8 March, which gives them a definite order.
    for (int i = 0; i < 1200; ++i)
        putEntry("owner1", "n" + std::to_string(10000 + i), false, i % 2 ? "sales" : "order",
                 DateTime::local(2025, 3, 8, 8, 0).addMicros(i * 1'000'000LL));
    putEntry("owner1", "today1", false, "receipt", DateTime::local(2025, 3, 10, 8, 30));
    putEntry("owner1", "today2", true, "stockCounting", DateTime::local(2025, 3, 10, 8, 50));
    putEntry("owner1", "yest", false, "sales", DateTime::local(2025, 3, 9, 23, 59));

    auto* inbox = push(new NotificationInboxScreen(ui_->ctx));
    // This is the newest entry, so its card shows that the first result has reached the screen.
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(inbox, "inboxCard_today2") != nullptr; }));
    const auto groups = inbox->findChildren<QLabel*>(QStringLiteral("inboxGroup"));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0]->text(), "Today");
    EXPECT_EQ(groups[1]->text(), "Yesterday");
    EXPECT_EQ(groups[2]->text(), "Mar 8, 2025");
    // The newest 100 only.
    int cards = 0;
    for (QWidget* w : inbox->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("inboxCard_"))) ++cards;
    // The three later entries take three places, which leaves 97 for the newest of 8 March.
    EXPECT_EQ(cards, 100);
    EXPECT_EQ(labelText(find<QWidget>(inbox, "inboxCard_today1"), "inboxAge"), "30m ago");
    // Cards use the same object names for their parts, so the search has to start at the card and
    // not at the inbox.
    EXPECT_NE(find<QWidget>(find<QWidget>(inbox, "inboxCard_today1"), "inboxUnreadDot"), nullptr);
    EXPECT_EQ(find<QWidget>(find<QWidget>(inbox, "inboxCard_today2"), "inboxUnreadDot"), nullptr);
    test::keepScreenshots(ui_->window.get(), QStringLiteral("inbox"));

    click(inbox, "inboxChip_vanLoad");
    EXPECT_EQ(labelText(inbox, "inboxEmpty"), "🔕\nNo vanLoad notifications");
    // The text alone does not prove that the note is shown, as a hidden label keeps its text.
    EXPECT_TRUE(find<QWidget>(inbox, "inboxEmpty")->isVisible());
    click(inbox, "inboxChip_receipt");
    EXPECT_NE(find<QWidget>(inbox, "inboxCard_today1"), nullptr);
    EXPECT_EQ(find<QWidget>(inbox, "inboxCard_today2"), nullptr);  // no chip of its own: only under All

    // A tap marks one entry read; the stream redraws it.
    tap(inbox, "inboxCard_today1");
    // The card is looked up again on each pass because the redraw may replace it; a pointer kept
    // from before the tap could be dangling.
    ASSERT_TRUE(waitFor([&] {
        QWidget* card = find<QWidget>(inbox, "inboxCard_today1");
        return card && !card->property("unread").toBool();
    }));
    // 1,202 entries were unread at first: the 1,200, today1 and yest. The tap takes off exactly
    // one.
    EXPECT_EQ(unreadOf("owner1"), 1201);

    click(inbox, "inboxChip_all");
    click(inbox, "inboxMarkAll");
    // Reaching zero means that the mark also covered the entries older than the 100 on screen.
    ASSERT_TRUE(waitFor([&] { return unreadOf("owner1") == 0; })) << unreadOf("owner1");
    // The stored marks may change before the cards do, so the dots get a wait of their own.
    ASSERT_TRUE(waitFor([&] { return inbox->findChild<QWidget*>(QStringLiteral("inboxUnreadDot")) == nullptr; }));
}

TEST_F(SettingsScreensTest, InboxWithoutUserAsksToLogIn) {
    // The user is removed before the screen is built, which then has no inbox to read.
    ui_->session.user.reset();
    auto* inbox = push(new NotificationInboxScreen(ui_->ctx));
    EXPECT_EQ(labelText(inbox, "inboxLoginNote"), "Please log in to view notifications");
    EXPECT_EQ(find<QWidget>(inbox, "inboxMarkAll"), nullptr);
}

// ---- Notification switches ------------------------------------------------------------

TEST_F(SettingsScreensTest, FailedReadShowsRetryAndNeverOverwritesStoredChoices) {
    prefsDoc("owner1").set(Json{{"masterEnabled", true}, {"salesAlerts", false}, {"stockAlerts", false}});
    // Read back once so that the later comparison is between two stored forms and not against the
    // literal above.
    const Json stored = prefsDoc("owner1").get().data();
    db_->failReads = true;
    auto* screen = push(new NotificationSettingsScreen(ui_->ctx));
    ASSERT_TRUE(waitFor([&] { return find<QLabel>(screen, "prefsError")->isVisible(); }));
    EXPECT_TRUE(labelText(screen, "prefsError").startsWith("Couldn't load your notification settings: "));
    // The switches are not created at all after a failed read. With nothing to click, default
    // values cannot be saved over the stored ones.
    EXPECT_EQ(find<QCheckBox>(screen, "prefMaster"), nullptr);
    EXPECT_EQ(find<QCheckBox>(screen, "prefSales"), nullptr);
    // The document above was written through inner_, so a commit counted here could only come from
    // the screen.
    EXPECT_EQ(db_->commits.load(), 0);
    EXPECT_EQ(prefsDoc("owner1").get().data(), stored);

    db_->failReads = false;
    click(screen, "prefsRetry");
    ASSERT_TRUE(waitFor([&] { return find<QCheckBox>(screen, "prefSales") != nullptr; }));
    // The retry has to bring back the stored choices: both were saved as off, whereas a key that
    // is missing reads as on.
    EXPECT_FALSE(find<QCheckBox>(screen, "prefSales")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(screen, "prefStock")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(screen, "prefOrder")->isChecked());  // missing key: on
}

TEST_F(SettingsScreensTest, QuickChangesStoreTheLastValueAndTheMarkWaitsForTheLastSave) {
    auto* screen = push(new NotificationSettingsScreen(ui_->ctx));
    ASSERT_TRUE(waitFor([&] { return find<QCheckBox>(screen, "prefSales") != nullptr; }));
    EXPECT_FALSE(prefsDoc("owner1").get().exists());  // nothing written until a change
    // Each commit now takes at least 80 ms, so the clicks below arrive while a save is still
    // running.
    db_->slowCommits = true;
    // At the end of each save: whether the saving mark still shows.
    std::vector<bool> markAfterSave;
    // Fills a local vector by reference for as long as the screen lives. The test must therefore
    // wait for its last save before it returns, as it does after the master switch.
    QObject::connect(screen, &NotificationSettingsScreen::saveEnded, [&] {
        markAfterSave.push_back(screen->isSaving() && find<QWidget>(screen, "prefsSaving")->isVisible());
    });
    // An odd number of clicks leaves the switch changed, so a save that stored an older value last
    // would show up in the document.
    for (int i = 0; i < 5; ++i) click(screen, "prefSales");  // on -> off -> on -> off -> on -> off
    click(screen, "prefSound");
    EXPECT_TRUE(find<QWidget>(screen, "prefsSaving")->isVisible());
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    ASSERT_GE(markAfterSave.size(), 2u);  // the changes overlapped a running save
    // All saves but one must end with the mark still showing; with three saves that is two true
    // and one false. The cast is there because std::count returns a signed number and size() an
    // unsigned one.
    EXPECT_EQ(std::count(markAfterSave.begin(), markAfterSave.end(), true),
              static_cast<long>(markAfterSave.size()) - 1);
    // Together with the count above, this fixes the one false entry as the last.
    EXPECT_FALSE(markAfterSave.back());
    EXPECT_FALSE(find<QWidget>(screen, "prefsSaving")->isVisible());
    const Json stored = prefsDoc("owner1").get().data();
    EXPECT_EQ(stored, screen->preferences().toJson());
    EXPECT_EQ(stored["salesAlerts"], false);
    EXPECT_EQ(stored["soundEnabled"], false);
    // Only two switches were touched, yet all eight keys are stored: a save writes the whole set
    // of preferences.
    EXPECT_EQ(stored.size(), 8u);

    // The master switch hides the rest and keeps their values.
    click(screen, "prefMaster");
    EXPECT_EQ(labelText(screen, "prefMasterTitle"), "Notifications Disabled");
    // The switch still exists and is merely hidden, unlike after a failed read, where it is not
    // there to be found.
    EXPECT_FALSE(find<QCheckBox>(screen, "prefSales")->isVisible());
    EXPECT_TRUE(find<QWidget>(screen, "prefsInfo")->isVisible());
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    EXPECT_EQ(prefsDoc("owner1").get().data()["salesAlerts"], false);
    EXPECT_EQ(prefsDoc("owner1").get().data()["masterEnabled"], false);
}

TEST_F(SettingsScreensTest, AccountantSeesOnlyHisCategories) {
    signIn(UserRole::accountant);
    auto* screen = push(new NotificationSettingsScreen(ui_->ctx));
    ASSERT_TRUE(waitFor([&] { return find<QCheckBox>(screen, "prefSales") != nullptr; }));
    // Sound and vibration are shown beside the role's categories although they are not categories
    // themselves.
    for (const char* shown : {"prefSales", "prefPayment", "prefDaily", "prefSound", "prefVibration"})
        EXPECT_NE(find<QCheckBox>(screen, shown), nullptr) << shown;
    EXPECT_EQ(find<QCheckBox>(screen, "prefStock"), nullptr);
    EXPECT_EQ(find<QCheckBox>(screen, "prefOrder"), nullptr);
}

// ---- Month closing ------------------------------------------------------------------

TEST_F(SettingsScreensTest, CloseLastMonthWaitsForTheListThenAsksToReClose) {
    // In January the last month lies in the year before, so the screen has to offer December 2024.
    clock::ScopedNow now(DateTime::local(2025, 1, 15, 10, 0));
    CustomerModel c;
    c.id = "cust-1";
    c.businessId = "b1";
    c.name = "Shop";
    c.isActive = true;
    c.outstandingBalance = 2500;
    inner_->collection("customers").doc(c.id).set(c.toJson());
    // Closes the month through the service before the screen opens, so the screen finds December
    // already in its list.
    fs_->closeMonth(2024, 12);
    const DateTime firstClosing = fs_->getMonthlyClosings().at(0).closingDate;

    // Switched on only after the preparation, so that just the screen's own loading is slowed.
    db_->slowQueries = true;
    auto* screen = new MonthlyClosingScreen(ui_->ctx);
    // Pushed without the fixture's push, which would settle and might let the list finish loading.
    // One round of events keeps the screen in its loading state for the checks below.
    ui_->navigator->pushPage(screen, true);
    QCoreApplication::processEvents();
    auto* button = find<QPushButton>(screen, "closeLastMonth");
    EXPECT_FALSE(button->isEnabled());
    // A click before the list has arrived must do nothing; otherwise the screen could ask to close
    // a month without knowing that it is closed already.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(find<QDialog>(screen, "closeMonthDialog"), nullptr);
    ASSERT_TRUE(waitFor([&] { return button->isEnabled(); }));
    db_->slowQueries = false;
    auto* card = find<QWidget>(screen, "closingCard_2024_12");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(labelText(card, "closingTitle"), "December 2024");
    EXPECT_EQ(labelText(card, "closingCounts"), "1 customers • 0 suppliers");

    // The same button now leads to a different question, because the loaded list contains
    // December.
    QTest::mouseClick(button, Qt::LeftButton);
    auto* again = find<QDialog>(screen, "alreadyClosedDialog");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(find<QDialog>(screen, "closeMonthDialog"), nullptr);
    EXPECT_EQ(labelText(again, "alreadyClosedText"),
              "December 2024 has already been closed. Would you like to re-close it with updated balances?");
    // Moves the clock on by a day for the rest of the test, so the second closing can be told from
    // the first by its date.
    clock::ScopedNow later(DateTime::local(2025, 1, 16, 11, 30));
    click(again, "reCloseConfirm");
    // Waits for both flags, since the list has to be loaded again after the closing before
    // closings() can be compared.
    ASSERT_TRUE(waitFor([&] { return !screen->isClosing() && !screen->isLoading(); }));
    EXPECT_EQ(SnackBar::currentText(screen), "December 2024 re-closed ✅");
    // Still one entry: closing a month again replaces its record and does not add a second.
    ASSERT_EQ(screen->closings().size(), 1u);
    EXPECT_GT(screen->closings()[0].closingDate, firstClosing);
    EXPECT_EQ(labelText(find<QWidget>(screen, "closingCard_2024_12"), "closingDate"),
              "Closed on 16 Jan 2025, 11:30 AM");
}

TEST_F(SettingsScreensTest, JanuaryClosesDecemberAfterConfirmationAndShowsTheDetail) {
    clock::ScopedNow now(DateTime::local(2026, 1, 3, 9, 0));
    for (int i = 0; i < 25; ++i) {
        CustomerModel c;
        c.id = "cust-" + std::to_string(100 + i);
        c.businessId = "b1";
        c.name = "Shop";
        c.isActive = true;
        // Balances run from -200 to 2,200 in steps of 100. All customers share one name, so rows
        // can be told apart only by their amounts.
        c.outstandingBalance = i * 100.0 - 200;
        inner_->collection("customers").doc(c.id).set(c.toJson());
    }
    // The net for December comes to 1000 - 1500 - 250 = -750. The document id joins the business
    // and the day, and the day has to lie in the month being closed.
    inner_->collection("daily_stats").doc("b1_2025-12-05").set(
        Json{{"totalSales", 1000.0}, {"totalPurchases", 1500.0}, {"totalExpenses", 250.0}});
    auto* screen = push(new MonthlyClosingScreen(ui_->ctx));
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>(screen, "closeLastMonth")->isEnabled(); }));
    EXPECT_TRUE(find<QWidget>(screen, "closingEmpty")->isVisible());
    click(screen, "closeLastMonth");
    auto* confirm = find<QDialog>(screen, "closeMonthDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(labelText(confirm, "closeMonthQuestion"), "Close December 2025?");
    click(confirm, "closeMonthConfirm");
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(screen, "closingCard_2025_12") != nullptr; }));
    EXPECT_EQ(SnackBar::currentText(screen), "December 2025 closed successfully ✅");
    QWidget* card = find<QWidget>(screen, "closingCard_2025_12");
    // The loss is shown by the arrow, and the amount itself carries no minus sign.
    EXPECT_EQ(labelText(card, "closingNet"), "▼ Net: Rs.750");
    EXPECT_EQ(labelText(card, "closingState"), "✔ Closed");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("monthly-closing"));

    tap(screen, "closingCard_2025_12");
    auto* detail = find<QDialog>(screen, "closingDetail");
    ASSERT_NE(detail, nullptr);
    // The detail gives the day alone, whereas the card in the list adds the time.
    EXPECT_EQ(labelText(detail, "detailClosedOn"), "Closed on 03 Jan 2026");
    EXPECT_EQ(labelText(detail, "detailNetValue"), "▼ Rs.750");
    EXPECT_EQ(labelText(detail, "detailCustomersHeading"), "👥 Customer Balances (25)");
    EXPECT_EQ(labelText(detail, "detailCustomersMore"), "+5 more customers");
    // The search is limited to the customers' block. The heading counts all 25, the block lists 20
    // and the remaining five go into the "more" line; the first row is 24 * 100 - 200 = 2,200.
    const auto amounts = find<QWidget>(detail, "detailCustomers")->findChildren<QLabel*>(QStringLiteral("balanceAmount"));
    ASSERT_EQ(amounts.size(), 20);
    EXPECT_EQ(amounts.front()->text(), "Rs.2,200");
    // No supplier was stored, so the block is left out and not shown empty.
    EXPECT_EQ(find<QWidget>(detail, "detailSuppliers"), nullptr);
    test::keepDialogScreenshot(detail, QStringLiteral("monthly-closing-detail"));
}

// ---- Settings page ---------------------------------------------------------------------

class SettingsPageTest : public SettingsScreensTest {
protected:
    // Gives the screen a fixed version, a feedback address and an opener that keeps the links for
    // the test to read. An empty chat address gives a screen without feedback set up.
    SettingsScreen* open(std::string chatAddress = "https://wa.me") {
        SettingsHooks hooks;
        hooks.opener = &opener_;
        hooks.feedbackNumber = "9779800000000";
        hooks.feedbackChatAddress = chatAddress;
        hooks.packageInfo = AppUpdateService::PackageInfo{"1.0.0", "5"};
        auto* screen = new SettingsScreen(ui_->ctx, hooks);
        ui_->navigator->pushPage(screen, true);
        test::settle();
        return screen;
    }
    // Replaces the whole document, so a field from an earlier call, such as forceUpdate, no longer
    // applies after the next one.
    void publish(const Json& doc) { inner_->collection("app_config").doc("version").set(doc); }
    // Returns null if the check does not finish in time or ends in another dialog, so callers
    // assert the result before using it.
    QDialog* check(SettingsScreen* screen, const char* dialogName) {
        click(screen, "settingsCheckUpdate");
        if (!waitFor([&] { return !screen->isChecking(); })) return nullptr;
        return find<QDialog>(screen, dialogName);
    }
    // The screens hold a plain pointer to this opener. It stays valid while TearDown removes the
    // window, because members are destroyed only after that.
    RecordingLinkOpener opener_;
};

TEST_F(SettingsPageTest, FourUpdateOutcomesAndOnlyHttpsLinksOpen) {
    auto* screen = open();
    EXPECT_EQ(labelText(screen, "settingsVersionText"), "v1.0.0  •  Build 5  •  " +
                                                            QString::fromStdString(settings::platformLabel()));

    // Nothing has been published yet, which is reported as its own outcome and not as a failure.
    QDialog* d = check(screen, "updateNotPublished");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelText(d, "dialogMessage"), "No update information is published for this installation");
    d->reject();

    publish(Json{{"latestVersion", "1.0.0"}, {"latestBuildNumber", 5}});
    d = check(screen, "upToDateDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelText(d, "dialogMessage"), "You're running the latest version (v1.0.0).");
    d->reject();

    // The build number is a string here, where the case above used a number. The check must end in
    // the failure dialog and not guess at a value.
    publish(Json{{"latestVersion", "1.1.0"}, {"latestBuildNumber", "6"}});
    d = check(screen, "updateFailed");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(labelText(d, "dialogMessage").startsWith("Couldn't check for updates: "));
    d->reject();

    // A required update whose link is not https: the dialog offers no "later" button, says that
    // the link cannot be opened and stays open when rejected.
    publish(Json{{"latestVersion", "1.1.0"}, {"updateUrl", "file:///C:/evil.exe"}, {"forceUpdate", true}});
    d = check(screen, "updateDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(find<QWidget>(d, "updateLater"), nullptr);
    EXPECT_EQ(labelText(d, "updateHost"), "This update link cannot be opened");
    d->reject();  // a required update does not close this way
    test::settle();
    EXPECT_TRUE(d->isVisible());
    click(d, "updateNow");
    test::settle();
    EXPECT_EQ(SnackBar::currentText(screen), "This update link cannot be opened");

    publish(Json{{"latestVersion", "1.1.0"}, {"updateUrl", "https://downloads.example.com/tallyvo.msi"},
                 {"releaseNotes", "Faster month closing"}});
    d = check(screen, "updateDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelText(d, "updateHost"), "Opens downloads.example.com in your browser");
    EXPECT_EQ(labelText(d, "updateNotes"), "Faster month closing");
    EXPECT_NE(find<QWidget>(d, "updateLater"), nullptr);
    test::keepDialogScreenshot(d, QStringLiteral("update-available"));
    click(d, "updateNow");
    test::settle();
    // Exactly one link in total, so the earlier press on the file address never reached the
    // opener.
    ASSERT_EQ(opener_.opened().size(), 1u);
    EXPECT_EQ(opener_.opened()[0].toString(), "https://downloads.example.com/tallyvo.msi");
}

TEST_F(SettingsPageTest, RowsByRoleFeedbackAndLanguage) {
    // The page stays registered for both roles, so the row missing for the accountant below is due
    // to the role and not to the registry.
    registry_.add(page::commissionSettings, [](AppContext&, const std::any&) -> QWidget* { return new QWidget; });
    auto* screen = open();
    EXPECT_NE(find<QWidget>(screen, "settingsCommission"), nullptr);
    signIn(UserRole::accountant);
    // The rows are checked on a newly opened screen, built after the change of user.
    screen = open();
    EXPECT_EQ(find<QWidget>(screen, "settingsCommission"), nullptr);
    EXPECT_NE(find<QWidget>(screen, "settingsNotifications"), nullptr);

    tap(screen, "settingsFeedback");
    auto* dialog = find<QDialog>(screen, "feedbackDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(find<QAbstractButton>(dialog, "feedbackCategory_2")->isChecked());
    // Spaces alone count as no feedback: the dialog stays open and asks for a text.
    QTest::keyClicks(find<QPlainTextEdit>(dialog, "feedbackText"), "   ");
    click(dialog, "feedbackSend");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(SnackBar::currentText(dialog), "Please enter your feedback");
    click(dialog, "feedbackCategory_0");
    // These keys follow the three spaces already in the field. The link below has "Totals"
    // directly after the line breaks, so the blanks around the text are removed before sending.
    QTest::keyClicks(find<QPlainTextEdit>(dialog, "feedbackText"), "Totals & more");
    click(dialog, "feedbackSend");
    test::settle();
    ASSERT_EQ(opener_.opened().size(), 1u);
    const QString link = QString::fromUtf8(opener_.opened()[0].toEncoded());
    // The ampersand has to arrive as %26; left bare it would start a new parameter and cut the
    // message short.
    EXPECT_TRUE(link.startsWith("https://wa.me/9779800000000?text=%F0%9F%93%8B%20*Bug%20Report*%0A%0ATotals%20%26%20more"))
        << link.toStdString();
    EXPECT_TRUE(link.contains("From%3A%20Hari%20Accountant%20(accountant)"));

    // A build without the feedback address says so.
    screen = open("");
    tap(screen, "settingsFeedback");
    EXPECT_EQ(find<QDialog>(screen, "feedbackDialog"), nullptr);
    EXPECT_EQ(SnackBar::currentText(screen), "Feedback is not set up in this build");

    tap(screen, "settingsLanguage");
    EXPECT_EQ(ui_->language->languageCode(), "ne");
    EXPECT_EQ(labelText(screen, "settingsLanguageText"), "नेपाली (Nepali)");
    // The notice appears in the language in use before the switch: English when going to Nepali,
    // and Nepali when going back.
    EXPECT_EQ(SnackBar::currentText(screen), "Language changed to Nepali");
    tap(screen, "settingsLanguage");
    EXPECT_EQ(ui_->language->languageCode(), "en");
    EXPECT_EQ(SnackBar::currentText(screen), "भाषा अंग्रेजीमा परिवर्तन गरियो");

    tap(screen, "settingsNotifications");
    // Searches from the window, since the new page is shown by the navigator and need not be a
    // child of the settings screen.
    EXPECT_TRUE(waitFor([&] { return ui_->window->findChild<NotificationSettingsScreen*>() != nullptr; }));
}

}  // namespace
}  // namespace tallyvo

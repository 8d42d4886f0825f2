/*
 * Checks the sync chip in stages: the pure mapping from a snapshot to a chip state, the widget
 * that follows a status source, and the dialog that a click on it opens. The widget and dialog
 * tests drive a FakeSync, whose set() announces each new state. One test uses a SyncService over a
 * temporary database instead, to check that changes emitted on a worker thread are merged before
 * they reach the window.
 */
#include "components/sync_status_indicator.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <gtest/gtest.h>

#include "components/service_feeds.h"
#include "components/shell_fakes.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using testing::FakeSync;

TEST(SyncChip, StateTable) {
    struct Case {
        SyncSnapshot in;
        SyncChipState out;
    };
    // A snapshot reads syncing, online, pending, status; a state reads icon, syncing label,
    // offline label, badge. Syncing decides the icon first and empties the badge, so 5 pending
    // gives a spinner and no number. Offline comes next, then the pending count, and the plain
    // cloud is left for idle, online and 0. The offline label is independent, so the fifth row
    // shows both labels.
    const Case cases[] = {
        {{false, true, 0, ""}, {SyncChipIcon::CloudDone, false, false, ""}},
        {{false, true, 2, ""}, {SyncChipIcon::CloudUpload, false, false, "2"}},
        {{false, false, 3, ""}, {SyncChipIcon::CloudOff, false, true, "3"}},
        {{true, true, 5, ""}, {SyncChipIcon::Spinner, true, false, ""}},
        {{true, false, 5, ""}, {SyncChipIcon::Spinner, true, true, ""}},
        {{false, false, 0, ""}, {SyncChipIcon::CloudOff, false, true, ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(syncChipFor(c.in), c.out);
}

TEST(SyncChip, FollowsTheSynchroniser) {
    FakeSync sync;
    // Set before the chip exists, so the first checks show that the chip reads the current state
    // when built and does not wait for a change.
    sync.set(false, false, 3);
    SyncStatusIndicator chip(sync);
    chip.show();
    auto visible = [&](const char* name) { return chip.findChild<QWidget*>(name)->isVisible(); };
    EXPECT_TRUE(visible("syncChipOffline"));
    EXPECT_FALSE(visible("syncChipSyncing"));
    EXPECT_TRUE(visible("syncChipBadge"));
    EXPECT_EQ(chip.findChild<QLabel*>("syncChipBadge")->text(), "3");
    EXPECT_EQ(chip.findChild<QLabel*>("syncChipOffline")->text(), "Offline");

    // Three records are still pending, yet the badge hides while syncing.
    sync.set(true, true, 3);
    EXPECT_TRUE(visible("syncChipSpinner"));
    EXPECT_FALSE(visible("syncChipIcon"));
    EXPECT_EQ(chip.findChild<QLabel*>("syncChipSyncing")->text(), "Syncing");
    EXPECT_TRUE(visible("syncChipSyncing"));
    EXPECT_FALSE(visible("syncChipBadge"));
    EXPECT_FALSE(visible("syncChipOffline"));

    // The icon is drawn again only when its kind changes, and always follows it.
    auto* icon = chip.findChild<QLabel*>("syncChipIcon");
    sync.set(false, true, 0);
    EXPECT_EQ(icon->text(), "☁");
    sync.set(false, true, 0, "Up to date at 9:05");
    EXPECT_EQ(icon->text(), "☁");
    sync.set(false, true, 2);
    EXPECT_EQ(icon->text(), "⇧");
    // The icon is hidden behind the spinner here. Coming back in a different state must still
    // redraw it, so the symbol from before the sync may not remain.
    sync.set(true, true, 2);
    sync.set(false, false, 2);
    EXPECT_EQ(icon->text(), "⊘");
    sync.set(false, true, 0);
    EXPECT_EQ(icon->text(), "☁");
}

// A synchroniser changes its state many times a second during a push or a
// pull; the window reads it once for every burst that arrived meanwhile,
// and that once shows the latest state.
TEST(SyncServiceStatusTest, ABurstOfChangesReachesTheWindowOnce) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "relay");
    test::FakeSession session;
    FirestoreService fs(db, session);
    LocalStorageService cache(dir.path().toStdString() + "/device");
    cache.init();
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, fs, nullptr, options);
    // Start-up work is finished and its events are drained before the counter is connected. A
    // leftover change would otherwise be counted with the burst.
    sync.waitForBackgroundRuns();
    SyncServiceStatus status(sync);
    test::settle();
    int relayed = 0;
    bool onlineSeen = false;
    QObject::connect(&status, &SyncStatusSource::changed, [&] {
        ++relayed;
        onlineSeen = status.isOnline();
    });

    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) emit sync.changed();
    });
    // Joining before settling means that all 500 changes have been emitted before this thread
    // handles an event, so exactly one relay is expected. Handling events while the worker still
    // ran could deliver more than one.
    worker.join();
    test::settle();
    EXPECT_EQ(relayed, 1);
    EXPECT_TRUE(onlineSeen);

    // A change after the window has read the last one reaches it again.
    std::thread later([&] { emit sync.changed(); });
    later.join();
    test::settle();
    EXPECT_EQ(relayed, 2);
}

class SyncDialogTest : public ::testing::Test {
protected:
    // Builds a new chip on each call, which destroys the previous chip and the dialogs under it,
    // so a dialog pointer from an earlier call must not be used. Gives nullptr if the click opened
    // no visible dialog.
    QDialog* openFromChip() {
        chip = std::make_unique<SyncStatusIndicator>(sync);
        chip->show();
        QTest::mouseClick(chip.get(), Qt::LeftButton);
        auto* d = chip->findChild<QDialog*>("syncStatusDialog");
        return d && d->isVisible() ? d : nullptr;
    }
    // Dereferences the label without a check, so it suits only labels that must exist. Absent ones
    // are looked up with findChild().
    QString value(QDialog* d, const char* name) { return d->findChild<QLabel*>(name)->text(); }

    // Declared before the chip, which refers to it, so that the chip is destroyed first.
    FakeSync sync;
    std::unique_ptr<SyncStatusIndicator> chip;
};

TEST_F(SyncDialogTest, ShowsASnapshotAndSyncsNow) {
    sync.set(false, true, 1, "Sync completed");
    QDialog* d = openFromChip();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(value(d, "syncConnectionValue"), "Online");
    EXPECT_EQ(value(d, "syncStateValue"), "Idle");
    EXPECT_EQ(value(d, "syncPendingValue"), "1 items");
    EXPECT_EQ(value(d, "syncStatusText"), "Sync completed");

    sync.set(false, true, 7, "later");  // a snapshot: the open dialog keeps its values
    EXPECT_EQ(value(d, "syncPendingValue"), "1 items");

    auto* now = d->findChild<QPushButton*>("syncNowButton");
    ASSERT_TRUE(now->isEnabled());
    EXPECT_EQ(now->text(), "Sync Now");
    // The dialog may delete itself on closing. The guard lets the last check accept either a
    // deleted dialog or a hidden one.
    QPointer<QDialog> guard(d);
    QTest::mouseClick(now, Qt::LeftButton);
    EXPECT_EQ(sync.forced, 1);
    EXPECT_TRUE(!guard || !guard->isVisible()) << "closes at once";
}

TEST_F(SyncDialogTest, RecordsTheServerRefusedShowWithItsReason) {
    // Assigning the list emits nothing, so it is filled before set() announces the change and
    // before the dialog takes its snapshot.
    sync.refused = {"Sale LOCAL-1: permission denied"};
    sync.set(false, true, 1, "Up to date at 9:05");
    QDialog* d = openFromChip();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(value(d, "syncPendingValue"), "1 items");
    EXPECT_EQ(value(d, "syncRefusedText"), "Not accepted by the server:\nSale LOCAL-1: permission denied");

    sync.refused.clear();
    d->close();
    d = openFromChip();
    ASSERT_NE(d, nullptr);
    // With nothing refused the label is not created at all, as opposed to being left blank.
    EXPECT_EQ(d->findChild<QLabel*>("syncRefusedText"), nullptr);
}

// Each case breaks one condition for the button: the first is idle but offline, the second online
// but already syncing.
TEST_F(SyncDialogTest, SyncNowOnlyOnlineAndIdle) {
    struct Case {
        bool syncing, online;
        const char* connection;
        const char* state;
    };
    for (const Case c : {Case{false, false, "Offline", "Idle"}, Case{true, true, "Online", "Syncing..."}}) {
        // The status is left out and so becomes empty, which is why no status label is expected
        // below.
        sync.set(c.syncing, c.online, 0);
        QDialog* d = openFromChip();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->findChild<QPushButton*>("syncNowButton")->isEnabled());
        EXPECT_EQ(value(d, "syncConnectionValue"), c.connection);
        EXPECT_EQ(value(d, "syncStateValue"), c.state);
        EXPECT_EQ(value(d, "syncPendingValue"), "0 items");
        EXPECT_EQ(d->findChild<QLabel*>("syncStatusText"), nullptr) << "no status before the first sync";
        QTest::mouseClick(d->findChild<QPushButton*>("syncCloseButton"), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    }
    // Neither opening nor closing the dialog may start a sync by itself.
    EXPECT_EQ(sync.forced, 0);
}

}  // namespace
}  // namespace tallyvo

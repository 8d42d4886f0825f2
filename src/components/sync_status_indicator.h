#pragma once
// The synchroniser's state as a chip in title bars, and its detail dialog
// with "Sync Now".

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;

namespace tallyvo {

// What the chip and its dialog read of the synchroniser. Observable: emits
// changed() whenever any of the four values may have changed.
class SyncStatusSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isSyncing() const = 0;
    virtual bool isOnline() const = 0;
    // Cached sales and receipts not yet pushed, as last counted.
    virtual int pendingSyncCount() const = 0;
    // The text of the last synchronisation; "" before the first.
    virtual QString syncStatus() const = 0;
    // Starts a synchronisation without waiting for it.
    virtual void forceSyncNow() = 0;
    // Records the running synchronisation has brought so far (0 when idle).
    virtual qint64 syncProgress() const { return 0; }
    // Pending records the database refused, each as "<record>: <reason>".
    virtual QStringList refusals() const { return {}; }

signals:
    void changed();
};

struct SyncSnapshot {
    bool syncing = false;
    bool online = false;
    int pending = 0;
    QString status;
    QStringList refused{};

    static SyncSnapshot of(const SyncStatusSource& source);
};

enum class SyncChipIcon { Spinner, CloudOff, CloudDone, CloudUpload };

struct SyncChipState {
    SyncChipIcon icon = SyncChipIcon::CloudDone;
    bool showSyncing = false;
    bool showOffline = false;
    QString badge;  // "" when no badge shows
    bool operator==(const SyncChipState&) const = default;
};

SyncChipState syncChipFor(const SyncSnapshot& s);

// The chip (objectName "syncStatusChip"). A click opens SyncStatusDialog.
class SyncStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SyncStatusIndicator(SyncStatusSource& source, QWidget* parent = nullptr);

    SyncChipState state() const { return state_; }
    void openDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    SyncStatusSource& source_;
    SyncChipState state_;
    QWidget* spinner_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* syncing_ = nullptr;
    QLabel* offline_ = nullptr;
    QLabel* badge_ = nullptr;
};

// The detail dialog (objectName "syncStatusDialog"): a snapshot taken when it
// opens. "Sync Now" calls `syncNow` and closes at once.
QDialog* openSyncStatusDialog(QWidget* parent, const SyncSnapshot& snapshot,
                                       std::function<void()> syncNow);

}  // namespace tallyvo

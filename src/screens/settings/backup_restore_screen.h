#pragma once
// The owner's backup page: exports the business's collections to a JSON file
// and restores such a file, both off the UI thread with their progress on a
// status card. A restore is checked whole and its counts confirmed before
// anything is written; what it restored is then brought onto the device
// before the final line shows, so the reports reading the device agree.
// Closing the page stops a run at its next collection or chunk; an export
// stopped so leaves no file.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include "components/app_bar.h"
#include "services/backup_service.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallyvo {

struct BackupJob;

struct BackupHooks {
    // The folder the backup is written to; default: the documents folder.
    std::function<QString()> documentsFolder{};
    // The backup file to restore, "" when cancelled; default: an open dialog.
    std::function<void(QWidget* parent, std::function<void(const QString&)> done)> chooseBackupFile{};
    // Where "Share / Save" copies the file, "" when cancelled; default: a save dialog.
    std::function<void(QWidget* parent, const QString& suggested, std::function<void(const QString&)> done)>
        chooseCopyPath{};
};

class BackupRestoreScreen : public PageScaffold {
    Q_OBJECT
public:
    using Hooks = BackupHooks;
    explicit BackupRestoreScreen(AppContext& ctx, Hooks hooks = {}, QWidget* parent = nullptr);
    ~BackupRestoreScreen() override;

    // An export, a check or a restore runs, or a restore's records are being
    // brought onto this device.
    bool isRunning() const { return job_ != nullptr || refreshing_; }
    // Waits until no export or restore runs, a closed page's included;
    // false when they still run after `milliseconds`.
    static bool waitForWorkers(int milliseconds);
    QString statusMessage() const { return status_; }

    void exportBackup();
    void importBackup();

signals:
    void runFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChips();
    enum class Tone { Info, Success, Warning, Error };
    void setStatus(const QString& text, Tone tone);
    void render();
    void tick();
    void finishJob();
    bool allowed();
    void startRestoreCheck(const QString& path);
    void confirmRestore(const QString& path);
    void startRestore(const QString& path);
    void finishRestore(const backup::RestoreResult& result, const QString& summary);
    void showExportDone(const QString& path, const QString& size);
    void saveCopy(const QString& path);

    Hooks hooks_;
    std::shared_ptr<BackupJob> job_;
    std::optional<backup::RestorePlan> plan_;
    bool refreshing_ = false;
    QString status_;
    Tone tone_ = Tone::Info;

    QWidget* statusCard_;
    QProgressBar* progressBar_;
    QLabel* progressText_;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QPushButton* exportButton_;
    QPushButton* importButton_;
    QTimer* poll_;
    QGridLayout* chipGrid_;
    std::vector<QLabel*> chips_;
    int chipColumns_ = 0;
};

}  // namespace tallyvo

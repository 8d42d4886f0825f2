// Tallyvo: the office and field program of Zorbani Suppliers.
#include <QApplication>
#include <QDebug>
#include <QMessageBox>

#include <exception>
#include <memory>

#include "components/wheel_guard.h"
#include "core/theme.h"
#include "main/index_preparation.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/files/data_folder_lock.h"
#include "screens/settings/backup_restore_screen.h"
#include "services/database_instance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvo"));
    QApplication::setOrganizationName(QStringLiteral("Tallyvo"));
    tallyvo::theme::apply(app);
    tallyvo::guardDropDownsFromTheWheel(app);

    const auto dataFolder = tallyvo::chooseDataFolder(QApplication::arguments());
    // Held until the services below are gone.
    std::unique_ptr<tallyvo::DataFolderLock> folderLock;
    std::unique_ptr<tallyvo::AppServices> services;
    try {
        // A second program on the same data folder would find its files held
        // by the first one; it says so and leaves instead.
        if (!dataFolder.empty() && !(folderLock = tallyvo::DataFolderLock::take(dataFolder))) {
            const QString text = QStringLiteral("Tallyvo is already running with the data folder %1.")
                                     .arg(QString::fromStdString(dataFolder.string()));
            qCritical().noquote() << text;
            QMessageBox::warning(nullptr, QStringLiteral("Tallyvo"), text);
            return 1;
        }
        services = tallyvo::startUp(dataFolder, tallyvo::StartupSteps::real(dataFolder));
    } catch (const std::exception& e) {
        // Nothing can work without the database: say so rather than vanish.
        QMessageBox::critical(nullptr, QStringLiteral("Tallyvo"),
                              QStringLiteral("Tallyvo could not start:\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    // After an update that brings new queries, the indexes they want are
    // made before the window opens, with their progress shown.
    if (services->firestore) tallyvo::prepareIndexesAtStart(tallyvo::getFirestoreInstance());
    const int rc = [&] {
        tallyvo::MainWindow window(*services);
        window.show();
        return app.exec();
    }();
    // A backup stopped by the closing window ends at its next check, still
    // reading the database the services hold.
    tallyvo::BackupRestoreScreen::waitForWorkers(60000);
    return rc;
}

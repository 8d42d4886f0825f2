// Tallyvo: the office and field program of Zorbani Suppliers.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

#include "core/theme.h"
#include "main/main_window.h"
#include "main/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvo"));
    QApplication::setOrganizationName(QStringLiteral("Tallyvo"));
    tallyvo::theme::apply(app);

    const auto dataFolder = tallyvo::chooseDataFolder(QApplication::arguments());
    std::unique_ptr<tallyvo::AppServices> services;
    try {
        services = tallyvo::startUp(dataFolder, tallyvo::StartupSteps::real(dataFolder));
    } catch (const std::exception& e) {
        // Nothing can work without the database: say so rather than vanish.
        QMessageBox::critical(nullptr, QStringLiteral("Tallyvo"),
                              QStringLiteral("Tallyvo could not start:\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    tallyvo::MainWindow window(*services);
    window.show();
    return app.exec();
}

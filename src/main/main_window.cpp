#include "main/main_window.h"

#include <QStackedWidget>

#include "components/desktop_frame.h"
#include "components/snack_bar.h"
#include "core/navigator.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/screen_routes.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"

namespace tallyvo {

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : QMainWindow(parent), ctx_(services.context()) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tallyvo"));
    resize(1280, 800);
    setMinimumSize(360, 480);

    // Audit entries of the data layer start with the root view.
    if (ctx_.firestore && ctx_.audit) ctx_.firestore->setAuditService(ctx_.audit);
    // The synchroniser is made here (with the local storage and the data
    // access) once it exists, and stopped before the services go.

    language_ = std::make_unique<LanguageProvider>(ctx_.preferences);
    ctx_.language = language_.get();

    registerScreenRoutes(routes_);
    registerScreenPages(pageRegistry_);
    ctx_.pages = &pageRegistry_;
    registerConsolePages(consolePages_);
    ctx_.consolePages = &consolePages_;
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    setCentralWidget(pages_);
    navigator_ = new Navigator(ctx_, routes_, pages_, this);
    ctx_.navigator = navigator_;
    useDesktopFrame(*navigator_, ctx_);
    connect(navigator_, &Navigator::routeRefused, this, [this] {
        showError(this, QStringLiteral("That page is not available for your role."));
    });

    navigator_->push(QStringLiteral("/"));
}

MainWindow::~MainWindow() {
    // Pages go before the objects they use.
    delete pages_;
    pages_ = nullptr;
}

}  // namespace tallyvo

/*
 * Opens the system print dialog and, once the user accepts, paints the document and reports the
 * outcome; printFacility() hands out this facility unless another is set.
 */
#include "components/system_print.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <exception>
#include <memory>

namespace tallyvo {

void SystemPrintFacility::print(const QString& jobName, const QPageSize& pageSize, Paint paint, Done done) {
    // Shared with the accepted handler, which keeps the printer alive while the dialog holds a
    // bare pointer to it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);  // also the name "Print to file" proposes
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    auto* dialog = new QPrintDialog(printer.get(), parent_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(jobName);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, paint = std::move(paint), done = std::move(done)] {
        QString error;
        try {
            paint(*printer);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // An empty error means that paint returned without throwing; cancelling the dialog calls
        // neither paint nor done.
        if (done) done(error);
    });
    dialog->open();
}

namespace {
// Not owned: a replacement must stay alive until setPrintFacility() is called again.
PrintFacility* g_printFacility = nullptr;
}

PrintFacility& printFacility() {
    static SystemPrintFacility system;
    return g_printFacility ? *g_printFacility : system;
}

void setPrintFacility(PrintFacility* facility) { g_printFacility = facility; }

}  // namespace tallyvo

#pragma once
// The invoice of one sale: the A5 PDF (saved through "Share") and the HTML
// page opened in the browser for printing. Static operations only; the
// font is loaded once per run.

#include <QByteArray>
#include <QString>

#include "models/sales_model.h"

namespace tallyvo {

class LinkOpener;

class InvoiceService {
public:
    // The finished PDF; `pageCount` receives its number of pages.
    static QByteArray buildPdf(const SalesModel& sale, int* pageCount = nullptr);
    // "Invoice_<number>.pdf", every character of the number outside
    // A-Z a-z 0-9 _ - replaced by "_" (at most 80 kept), so the name can
    // never reach another folder.
    static QString pdfFileName(const std::string& invoiceNumber);
    // Writes the PDF to `path` in one step (no half-written file is left);
    // raises std::runtime_error on failure.
    static void savePdf(const SalesModel& sale, const QString& path);

    // The HTML page, written to the temporary folder and opened in the
    // browser; raises on failure ("Could not open invoice: " is the caller's).
    static void generateAndPrint(const SalesModel& sale, LinkOpener& opener);
};

}  // namespace tallyvo

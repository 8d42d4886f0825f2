#pragma once
// Shows a generated HTML document (an invoice) in the default browser: the
// document is written to the temporary folder and the file is opened.

#include <QString>

namespace tallyvo {

class LinkOpener;

// The file name for an invoice number at a given instant:
// "invoice_<number>_<epoch milliseconds>.html", where every character of the
// number other than A-Z, a-z, 0-9, '_' and '-' becomes '_', so no invoice
// number can name another folder or carry anything a shell would read.
QString invoiceHtmlFileName(const QString& invoiceNumber, qint64 epochMillis);

// Writes `html` as UTF-8 to the temporary folder under invoiceHtmlFileName
// (replacing a file of that name) and opens it through `opener`. Raises
// std::runtime_error when the file cannot be written or opened.
void openHtmlInBrowser(const QString& html, const QString& invoiceNumber, LinkOpener& opener);

}  // namespace tallyvo

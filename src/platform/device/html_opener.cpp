/*
 * Turns a generated invoice page into a file the desktop can show: the name comes from the cleaned
 * invoice number and the current time, the bytes are written out and closed, and only then is the
 * path handed to the link opener.
 */
#include "platform/device/html_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

#include "models/date_time.h"
#include "platform/device/link_opener.h"

namespace tallyvo {

QString invoiceHtmlFileName(const QString& invoiceNumber, qint64 epochMillis) {
    QString safe = invoiceNumber;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    // The cleaned number holds no '%', so the second arg() cannot take part of it for a
    // placeholder. Number "A/7" at 1000 gives "invoice_A_7_1000.html".
    return QStringLiteral("invoice_%1_%2.html").arg(safe).arg(epochMillis);
}

void openHtmlInBrowser(const QString& html, const QString& invoiceNumber, LinkOpener& opener) {
    const qint64 now = clock::now().toEpochMillis();
    // Qt answers "" for a temporary folder that does not exist, which would
    // put the file in the working folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw std::runtime_error("no temporary folder");
    const QString path = QDir(folder).filePath(invoiceHtmlFileName(invoiceNumber, now));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    const QByteArray bytes = html.toUtf8();
    // write() may only fill QFile's buffer, so flush() is checked too; a full disk then shows
    // here, before the browser is started.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.close();

    if (!opener.open(QUrl::fromLocalFile(path)))
        throw std::runtime_error("no program could open " + path.toStdString());
}

}  // namespace tallyvo

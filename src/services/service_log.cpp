/*
 * Both functions decode the line as UTF-8 and print it unquoted at debug level; the detail one
 * goes through its own logging category.
 */
#include "services/service_log.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

namespace tallyvo {

namespace {
Q_LOGGING_CATEGORY(detailLog, "tallyvo.detail")

QString lineText(std::string_view line) { return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())); }
}  // namespace

void logLine(std::string_view line) { qDebug().noquote() << lineText(line); }

void logDetail(std::string_view line) { qCDebug(detailLog).noquote() << lineText(line); }

}  // namespace tallyvo

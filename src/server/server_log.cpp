/*
 * Sends the process's log to standard error through a Qt message handler and thins out floods of
 * similar lines. logInfo() and logWarning() go through a logging category, so Qt's filter rules
 * apply before the handler adds time and level. LineLimiter logs nothing itself: it hands back the
 * text to log, or nothing.
 */
#include "server/server_log.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>

namespace tallyvo::server {

namespace {

Q_LOGGING_CATEGORY(serverLog, "tallyvo.server")

QString serverLogText(std::string_view line) {
    // The view need not end in a null byte, so its length is passed along.
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

void writeServerLogLine(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const char* level = "debug";
    switch (type) {
        case QtDebugMsg: level = "debug"; break;
        case QtInfoMsg: level = "info"; break;
        case QtWarningMsg: level = "warning"; break;
        case QtCriticalMsg: level = "error"; break;
        case QtFatalMsg: level = "fatal"; break;
    }
    const QByteArray time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    // One write a line, so the lines of the worker threads never mix.
    std::fprintf(stderr, "%s %s %s\n", time.constData(), level, message.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

void installServerLog(bool details) {
    qInstallMessageHandler(writeServerLogLine);
    // QT_LOGGING_RULES still overrides these.
    QLoggingCategory::setFilterRules(details ? QStringLiteral("tallyvo.detail.debug=true")
                                             : QStringLiteral("tallyvo.detail.debug=false"));
}

// noquote() keeps Qt from putting the text in quotation marks and escaping it.
void logInfo(std::string_view line) { qCInfo(serverLog).noquote() << serverLogText(line); }

void logWarning(std::string_view line) { qCWarning(serverLog).noquote() << serverLogText(line); }

std::optional<std::string> LineLimiter::admit(std::string line) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // A new second begins with the first call at least one second after the last began. With a
    // limit of 1, calls at 0.0, 0.4 and 1.1 s are logged, left out, and logged with "(1 more like
    // it not logged)".
    if (now - second_ >= std::chrono::seconds(1)) {
        second_ = now;
        used_ = 0;
    }
    if (used_ >= perSecond_) {
        ++leftOut_;
        return std::nullopt;
    }
    ++used_;
    if (leftOut_ > 0) {
        line += " (" + std::to_string(leftOut_) + " more like it not logged)";
        leftOut_ = 0;
    }
    return line;
}

}  // namespace tallyvo::server

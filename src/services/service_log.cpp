#include "services/service_log.h"

#include <QDebug>
#include <QString>

namespace tallyvo {

void logLine(std::string_view line) {
    qDebug().noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace tallyvo

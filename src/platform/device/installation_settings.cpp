/*
 * Reads the machine-wide INI file into a plain settings struct that starts from built-in defaults,
 * and works out where that file lies.
 */
#include "platform/device/installation_settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace tallyvo {

InstallationSettings InstallationSettings::load(const std::filesystem::path& file) {
    InstallationSettings out;
    if (!std::filesystem::exists(file)) return out;
    QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QString instance = ini.value("database/instance").toString().trimmed();
    // A blank entry counts as missing, so the default name stays. The two settings below are empty
    // by default and can be assigned directly.
    if (!instance.isEmpty()) out.databaseInstance = instance.toStdString();
    out.serverAddress = ini.value("server/address").toString().trimmed().toStdString();
    out.smsGatewayUrl = ini.value("sms/gateway_url").toString().trimmed().toStdString();
    const QString staffCode = ini.value("signup/owner_staff_code").toString().trimmed();
    // front() is valid because the list starts with the built-in code; the comparison keeps that
    // code from being listed twice.
    if (!staffCode.isEmpty() && staffCode.toStdString() != out.sharedOwnerStaffCodes.front())
        out.sharedOwnerStaffCodes.push_back(staffCode.toStdString());
    return out;
}

std::filesystem::path installationSettingsFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return std::filesystem::path(folder.toStdString()) / "installation.ini";
}

}  // namespace tallyvo

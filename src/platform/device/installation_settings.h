#pragma once
// Settings of the installation, as opposed to a user's preferences: fixed for
// every user of this machine and read from an INI file the installer writes.

#include <filesystem>
#include <string>
#include <vector>

namespace tallyvo {

// Credential-store name of the SMS gateway's token.
inline constexpr const char* kSmsGatewayTokenName = "sms_gateway_token";

struct InstallationSettings {
    // The named instance of the business database ("database/instance").
    std::string databaseInstance = "mirvelo";

    // The SMS gateway that delivers one-time sign-in codes ("sms/gateway_url");
    // empty: the phone way is not offered. Its token is kept in the
    // credential store under kSmsGatewayTokenName, never in this file.
    std::string smsGatewayUrl;

    // Staff codes that sign-up once gave every new owner of an installation
    // alike: the built-in one, and the file's "signup/owner_staff_code" when
    // an older installer wrote one. Anyone may know them, so an owner still
    // holding one takes a new code at his next sign-in; sign-up now draws a
    // code of its own for each owner.
    std::vector<std::string> sharedOwnerStaffCodes = {"QUELP274"};

    // The shared server ("server/address", e.g. "wss://office.example:8765",
    // or "host:port" for a plain connection on the same machine); empty:
    // the embedded database in the data folder.
    std::string serverAddress;
    // Reads `file`; a missing file or key keeps the default.
    static InstallationSettings load(const std::filesystem::path& file);
};

// "installation.ini" in the application's configuration folder.
std::filesystem::path installationSettingsFile();

}  // namespace tallyvo

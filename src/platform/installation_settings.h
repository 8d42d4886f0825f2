#pragma once
// Settings of the installation, as opposed to a user's preferences: fixed for
// every user of this machine and read from an INI file the installer writes.

#include <filesystem>
#include <string>

namespace tallyvo {

struct InstallationSettings {
    // The named instance of the business database ("database/instance").
    std::string databaseInstance = "mirvelo";

    // Reads `file`; a missing file or key keeps the default.
    static InstallationSettings load(const std::filesystem::path& file);
};

// "installation.ini" in the application's configuration folder.
std::filesystem::path installationSettingsFile();

}  // namespace tallyvo

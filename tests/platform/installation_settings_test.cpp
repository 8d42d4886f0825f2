/*
 * Writes small ini files into a temporary folder and checks what InstallationSettings::load makes
 * of them. An absent file is no error but gives the defaults, and values found in a file replace
 * or extend these. Each test has its own folder, so files of the same name do not meet.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QTemporaryDir>

#include "platform/device/installation_settings.h"

using namespace tallyvo;

TEST(InstallationSettings, DatabaseInstanceDefaultsAndIsReadFromTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    EXPECT_EQ(InstallationSettings::load(folder / "absent.ini").databaseInstance, "mirvelo");

    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // load reads it. An instance left blank counts as not set and gives the default.
    std::ofstream(folder / "empty.ini") << "[database]\ninstance=\n";
    EXPECT_EQ(InstallationSettings::load(folder / "empty.ini").databaseInstance, "mirvelo");

    std::ofstream(folder / "set.ini") << "[database]\ninstance=branch_two\n";
    EXPECT_EQ(InstallationSettings::load(folder / "set.ini").databaseInstance, "branch_two");
}

TEST(InstallationSettings, SignInSettingsDefaultAndAreReadFromTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    const InstallationSettings defaults = InstallationSettings::load(folder / "absent.ini");
    EXPECT_EQ(defaults.smsGatewayUrl, "");
    EXPECT_EQ(defaults.sharedOwnerStaffCodes, std::vector<std::string>{"QUELP274"});

    std::ofstream(folder / "set.ini") << "[sms]\ngateway_url=https://sms.example/send\n"
                                         "[signup]\nowner_staff_code=ABCDE123\n";
    // The shared codes are added to, not replaced: the built-in one stays first and the file's
    // code follows, and the vector comparison checks that order too.
    const InstallationSettings set = InstallationSettings::load(folder / "set.ini");
    EXPECT_EQ(set.smsGatewayUrl, "https://sms.example/send");
    // An older installer's code for every owner is still known as a shared one.
    EXPECT_EQ(set.sharedOwnerStaffCodes, (std::vector<std::string>{"QUELP274", "ABCDE123"}));
}

TEST(InstallationSettings, ServerAddressIsEmptyUnlessTheFileNamesOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    EXPECT_EQ(InstallationSettings::load(folder / "absent.ini").serverAddress, "");
    // The blanks around the address are deliberate: load must trim them.
    std::ofstream(folder / "set.ini") << "[server]\naddress= wss://office.example:8765 \n";
    EXPECT_EQ(InstallationSettings::load(folder / "set.ini").serverAddress, "wss://office.example:8765");
}

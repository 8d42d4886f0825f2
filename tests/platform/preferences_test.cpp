/*
 * Checks that preferences written through one object can be read back through another on the same
 * file, and that a failed write reaches the caller as an exception.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "platform/device/preferences.h"

namespace tallyvo {
namespace {

TEST(PreferencesTest, ValuesSurviveReopening) {
    QTemporaryDir dir;
    const auto file = std::filesystem::path(dir.path().toStdString()) / "prefs.ini";
    {
        // The inner scope destroys this object before the file is opened again, so the values read
        // below have outlived it.
        Preferences prefs(file);
        EXPECT_EQ(prefs.getString("current_business_id"), std::nullopt);
        EXPECT_FALSE(prefs.contains("current_business_id"));
        prefs.setString("current_business_id", "b-1/ä");
        prefs.setBool("flag", true);
        prefs.setInt("minutes", 9 * 60 + 5);
        prefs.setString("gone", "x");
        prefs.remove("gone");
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.getString("current_business_id"), "b-1/ä");
    EXPECT_EQ(prefs.getBool("flag"), true);
    EXPECT_EQ(prefs.getInt("minutes"), 545);
    EXPECT_FALSE(prefs.contains("gone"));
    EXPECT_EQ(prefs.getString(""), std::nullopt);
}

TEST(PreferencesTest, UnwritableFileRaises) {
    QTemporaryDir dir;
    // A regular file cannot hold children, so no prefs.ini can be created beneath it.
    const auto blocker = std::filesystem::path(dir.path().toStdString()) / "plain";
    { std::ofstream(blocker) << "x"; }
    Preferences prefs(blocker / "prefs.ini");
    EXPECT_THROW(prefs.setString("k", "v"), PreferencesError);
}

}  // namespace
}  // namespace tallyvo

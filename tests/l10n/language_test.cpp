/*
 * Checks the English and Nepali text sets and the provider that chooses between them. The table
 * tests look texts up directly and touch no storage. The provider tests run a LanguageProvider
 * over a Preferences file in a temporary folder: the saved code is taken at construction, and a
 * change of language is applied in memory, signalled and then saved. The provider gets the store
 * by pointer, so each test declares the store first and it outlives the provider.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/language_provider.h"
#include "platform/device/preferences.h"

namespace tallyvo {
namespace {

TEST(AppLocalizations, BothSetsHaveEveryTextFilledAndDistinct) {
    // The loop follows kTextCount, so this literal is what pins the table size: adding or dropping
    // a text means changing 71 here. The cast below relies on Txt values running from 0 to 70.
    ASSERT_EQ(kTextCount, 71u);
    for (const char* code : {"en", "ne"}) {
        const AppLocalizations& set = AppLocalizations::load(QString::fromLatin1(code));
        std::set<QString> seen;
        for (std::size_t i = 0; i < kTextCount; ++i) {
            const QString& text = set.text(static_cast<Txt>(i));
            EXPECT_FALSE(text.isEmpty()) << code << " text " << i;
            seen.insert(text);
        }
        // A row copied into its neighbour's place would show as a duplicate.
        EXPECT_EQ(seen.size(), kTextCount) << code;
    }
}

TEST(AppLocalizations, FixedTextsInBothLanguages) {
    const auto& en = AppLocalizations::load("en");
    const auto& ne = AppLocalizations::load("ne");
    EXPECT_EQ(en.invoiceNumber(), "Invoice Number");
    EXPECT_EQ(ne.invoiceNumber(), QStringLiteral("बिल नम्बर"));
    // Table order: first, a middle one and the last of each set.
    EXPECT_EQ(en.text(Txt::accountant), "Accountant");
    EXPECT_EQ(ne.text(Txt::accountant), QStringLiteral("लेखापाल"));
    EXPECT_EQ(en.text(Txt::todaysSales), "Today's Sales");
    EXPECT_EQ(ne.text(Txt::todaysSales), QStringLiteral("आजको बिक्री"));
    EXPECT_EQ(en.text(Txt::returnStock), "Return");
    EXPECT_EQ(ne.text(Txt::returnStock), QStringLiteral("फिर्ता"));
    EXPECT_EQ(en.text(Txt::zorbaniSuppliers), "Zorbani Suppliers");
    EXPECT_EQ(ne.text(Txt::zorbaniSuppliers), QStringLiteral("जोर्बानी सप्लायर्स"));
}

// Codes are matched with case, so "EN" is refused. For an unsupported code load throws, while
// forDisplay falls back to English.
TEST(AppLocalizations, OnlyEnglishAndNepaliAreSupported) {
    EXPECT_TRUE(AppLocalizations::isSupported("en"));
    EXPECT_TRUE(AppLocalizations::isSupported("ne"));
    EXPECT_FALSE(AppLocalizations::isSupported("fr"));
    EXPECT_FALSE(AppLocalizations::isSupported("EN"));
    EXPECT_THROW(AppLocalizations::load("fr"), std::invalid_argument);
    EXPECT_EQ(AppLocalizations::forDisplay("fr").languageCode(), "en");
}

// GoogleTest builds a new fixture for each test and QTemporaryDir removes its folder on
// destruction, so no test sees a choice saved by another. file() forms the path without creating
// anything there.
class LanguageProviderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path file() const {
        return std::filesystem::path(dir.path().toStdString()) / "preferences.ini";
    }
};

TEST_F(LanguageProviderTest, NothingSavedMeansEnglishAndNothingWritten) {
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    EXPECT_EQ(language.languageCode(), "en");
    EXPECT_FALSE(prefs.contains(LanguageProvider::kLanguageCodeKey));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LanguageProviderTest, SavedChoiceIsTakenAtStart) {
    {
        // The block ends this store and provider before the second pair opens the same path, so
        // "ne" cannot come from the first provider's memory.
        Preferences prefs(file());
        LanguageProvider language(&prefs);
        language.setLocale("ne");
    }
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    EXPECT_EQ(language.languageCode(), "ne");
    EXPECT_TRUE(language.isNepali());
    EXPECT_EQ(language.text(Txt::dashboard), QStringLiteral("ड्यासबोर्ड"));
}

TEST_F(LanguageProviderTest, NotifiesBeforeSaving) {
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    // Starts with a value so that a handler that never ran fails the nullopt check below instead
    // of passing unnoticed.
    std::optional<std::string> savedWhenNotified = std::string("unset");
    QObject::connect(&language, &LanguageProvider::localeChanged, [&](const QString& code) {
        EXPECT_EQ(code, "ne");
        savedWhenNotified = prefs.getString(LanguageProvider::kLanguageCodeKey);
    });
    language.setLocale("ne");
    EXPECT_EQ(savedWhenNotified, std::nullopt);
    EXPECT_EQ(prefs.getString(LanguageProvider::kLanguageCodeKey), "ne");
}

TEST_F(LanguageProviderTest, ToggleGoesEnglishNepaliEnglish) {
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    QSignalSpy spy(&language, &LanguageProvider::localeChanged);
    language.toggle();
    EXPECT_EQ(language.languageCode(), "ne");
    language.toggle();
    EXPECT_EQ(language.languageCode(), "en");
    // Stops the test on a wrong count, since spy.at(0) needs a recorded signal.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "ne");
    EXPECT_EQ(prefs.getString(LanguageProvider::kLanguageCodeKey), "en");
}

TEST_F(LanguageProviderTest, UnknownSavedCodeShowsEnglishAndTogglesToEnglish) {
    {
        Preferences prefs(file());
        prefs.setString(LanguageProvider::kLanguageCodeKey, "fr");
    }
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    EXPECT_EQ(language.languageCode(), "fr");
    EXPECT_EQ(language.texts().languageCode(), "en");
    // Toggling works from the saved code "fr", not from the English set on display; going by the
    // latter it would give "ne".
    language.toggle();
    EXPECT_EQ(language.languageCode(), "en");
}

TEST_F(LanguageProviderTest, FailedSaveKeepsTheLanguageForThisRun) {
    // A folder where the file should be: the store cannot write.
    std::filesystem::create_directories(file());
    Preferences prefs(file());
    LanguageProvider language(&prefs);
    // A failed save must neither throw out of this call nor undo the change in memory.
    language.setLocale("ne");
    EXPECT_EQ(language.languageCode(), "ne");
}

}  // namespace
}  // namespace tallyvo

/*
 * Checks that notification switches are on unless a stored value turns them off, and that they
 * survive reading, writing and copying. Results are compared as complete JSON texts, so a switch
 * that changed by accident is noticed along with the one under test. Copying goes through a set of
 * optional changes, where an empty entry keeps the current value and a given one replaces it, even
 * when it is false.
 */
#include <gtest/gtest.h>

#include "models/notification_preferences_model.h"

using namespace tallyvo;

namespace {

using Prefs = NotificationPreferencesModel;

// Serves both as the expected text of the defaults and as the base from which the copy test
// derives its expectations.
const char* const kAllOn =
    R"({"masterEnabled":true,"salesAlerts":true,"paymentAlerts":true,"stockAlerts":true,)"
    R"("orderAlerts":true,"dailySummary":true,"soundEnabled":true,"vibrationEnabled":true})";

TEST(NotificationPreferencesModelTest, StoredMapReadsAndWritesBackUnchanged) {
    // The switches alternate, so mixing up two neighbouring keys would show in the output.
    const char* const text =
        R"({"masterEnabled":true,"salesAlerts":false,"paymentAlerts":true,"stockAlerts":false,)"
        R"("orderAlerts":true,"dailySummary":false,"soundEnabled":true,"vibrationEnabled":false})";
    // Compared with the literal itself, not a reparsed dump, so the spacing and key order of the
    // literal must match the writer exactly.
    EXPECT_EQ(dumpJson(Prefs::fromJson(Json::parse(text)).toJson()), text);
    EXPECT_EQ(dumpJson(Prefs{}.toJson()), kAllOn);
}

TEST(NotificationPreferencesModelTest, MissingSwitchesReadOn) {
    EXPECT_EQ(dumpJson(Prefs::fromJson(Json::parse("{}")).toJson()), kAllOn);
    // A null reads as on, like a missing key. Turning the master switch off leaves the stored
    // values of the others on.
    EXPECT_EQ(dumpJson(Prefs::fromJson(Json::parse(R"({"masterEnabled":false,"orderAlerts":null})")).toJson()),
              R"({"masterEnabled":false,"salesAlerts":true,"paymentAlerts":true,"stockAlerts":true,)"
              R"("orderAlerts":true,"dailySummary":true,"soundEnabled":true,"vibrationEnabled":true})");
}

TEST(NotificationPreferencesModelTest, SwitchOfAnotherKindFailsTheRead) {
    // Nothing is converted to a flag: the text "false" and the number 0 fail instead of reading as
    // off.
    for (const char* text : {R"({"soundEnabled":"false"})", R"({"masterEnabled":0})",
                             R"({"dailySummary":[]})"}) {
        EXPECT_THROW(Prefs::fromJson(Json::parse(text)), RecordReadError) << text;
    }
}

TEST(NotificationPreferencesModelTest, CopyWithChangesOnlyTheGivenSwitch) {
    // Pointers to members let one loop cover the switches. Each row must name the same switch
    // three times: in the changes, in the model and in the JSON.
    struct Case {
        std::optional<bool> Prefs::Changes::*change;
        bool Prefs::*field;
        const char* key;
    };
    const Case cases[] = {
        {&Prefs::Changes::dailySummary, &Prefs::dailySummary, "dailySummary"},
        {&Prefs::Changes::masterEnabled, &Prefs::masterEnabled, "masterEnabled"},
        {&Prefs::Changes::orderAlerts, &Prefs::orderAlerts, "orderAlerts"},
        {&Prefs::Changes::paymentAlerts, &Prefs::paymentAlerts, "paymentAlerts"},
        {&Prefs::Changes::salesAlerts, &Prefs::salesAlerts, "salesAlerts"},
        {&Prefs::Changes::soundEnabled, &Prefs::soundEnabled, "soundEnabled"},
        {&Prefs::Changes::stockAlerts, &Prefs::stockAlerts, "stockAlerts"},
        {&Prefs::Changes::vibrationEnabled, &Prefs::vibrationEnabled, "vibrationEnabled"},
    };
    const Prefs allOn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Prefs::Changes change;
        // The .* operator binds more loosely than the plain dot, so c.change is fetched first and
        // then applied to change.
        change.*c.change = false;
        const Prefs copy = allOn.copyWith(change);
        // This checks the named field directly; the text comparison below also proves that the
        // other switches stayed on.
        EXPECT_FALSE(copy.*c.field);
        Json expected = Json::parse(kAllOn);
        expected[c.key] = false;
        EXPECT_EQ(dumpJson(copy.toJson()), dumpJson(expected));
        // An empty change keeps every switch.
        EXPECT_EQ(dumpJson(copy.copyWith({}).toJson()), dumpJson(expected));
    }
    // The source of all those copies must still have everything on.
    EXPECT_EQ(dumpJson(allOn.toJson()), kAllOn);
    // Two switches go off and then only the master comes back on. Sound must stay off, so turning
    // the master on does not reset the others.
    Prefs::Changes offTwo;
    offTwo.masterEnabled = false;
    offTwo.soundEnabled = false;
    Prefs::Changes masterOn;
    masterOn.masterEnabled = true;
    const Prefs mixed = allOn.copyWith(offTwo);
    EXPECT_FALSE(mixed.masterEnabled);
    EXPECT_EQ(dumpJson(mixed.copyWith(masterOn).toJson()),
              R"({"masterEnabled":true,"salesAlerts":true,"paymentAlerts":true,"stockAlerts":true,)"
              R"("orderAlerts":true,"dailySummary":true,"soundEnabled":false,"vibrationEnabled":true})");
}

}  // namespace

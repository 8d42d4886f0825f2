/*
 * Tests the rules behind staff administration: searching users, checking the user form and
 * building its record, refusing changes that would leave the business without an active owner, and
 * reading commission rates and bonus tiers. Form fields arrive as text, and an empty message means
 * that the check passed. userRecord then joins the trimmed texts with the role, permissions and
 * active state, which are held apart from them. The rate and tier checks return the parsed numbers
 * along with the message. No state is shared between the tests.
 */
#include "utils/staff_rules.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

using namespace staff_rules;

UserModel person(std::string id, std::string name, UserRole role, bool active = true, std::string email = {},
                 std::string phone = {}, std::string code = {}) {
    UserModel u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.role = role;
    u.isActive = active;
    u.email = std::move(email);
    u.phone = std::move(phone);
    u.staffCode = std::move(code);
    return u;
}

// Reducing users to ids keeps their order, so comparing the result checks the order of the filter
// as well.
std::vector<std::string> idsOf(const std::vector<UserModel>& users) {
    std::vector<std::string> ids;
    for (const auto& u : users) ids.push_back(u.id);
    return ids;
}

TEST(StaffRules, FilterCombinesRoleAndSearchAndKeepsOrder) {
    const std::vector<UserModel> users = {
        person("a", "Ram Thapa", UserRole::salesman, true, "ram@x.com", "9801000001"),
        person("b", "Sita", UserRole::accountant, true, "SITA@Shop.com", "+9779801000002"),
        person("c", "Hari", UserRole::salesman, true, "", "9801000003"),
    };
    struct Case {
        std::optional<UserRole> role;
        std::string search;
        std::vector<std::string> ids;
    };
    // std::nullopt stands for all roles and an empty search for all users. With a role given,
    // "ram" finds nobody among the accountants although it matches Ram Thapa.
    const Case cases[] = {
        {std::nullopt, "", {"a", "b", "c"}},
        {UserRole::salesman, "", {"a", "c"}},
        {std::nullopt, "RAM", {"a"}},             // name, any case
        {std::nullopt, "shop.COM", {"b"}},        // e-mail, any case
        {std::nullopt, "+977", {"b"}},            // phone only as stored
        {std::nullopt, "9801000003", {"c"}},
        {UserRole::accountant, "ram", {}},        // both must hold
        {UserRole::owner, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(idsOf(filterUsers(users, c.role, c.search)), c.ids) << c.search;
}

TEST(StaffRules, RoleTextsColoursAndInitials) {
    struct Case {
        UserRole role;
        const char *label, *name, *colour;
    };
    const Case cases[] = {
        {UserRole::owner, "OWNER", "Owner", "#D32F2F"},
        {UserRole::accountant, "ACCOUNTANT", "Accountant", "#7B1FA2"},
        {UserRole::storekeeper, "STOREKEEPER", "Storekeeper", "#F57C00"},
        {UserRole::salesman, "SALESMAN", "Salesman", "#388E3C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roleLabel(c.role), c.label);
        EXPECT_EQ(roleName(c.role), c.name);
        EXPECT_EQ(roleColour(c.role), c.colour);
    }
    // An empty name still gives a mark to show. For "राम" the first whole character is returned;
    // cutting the UTF-8 text after one byte would leave an invalid piece, as र takes three bytes.
    EXPECT_EQ(initialOf(""), "?");
    EXPECT_EQ(initialOf("kiran"), "K");
    EXPECT_EQ(initialOf("राम"), "र");
}

TEST(StaffRules, PermissionMapsFollowTheRoleTable) {
    // Turns the flags into digits in the order of the map. The check of the keys below ties that
    // order to permissionKeys(), which tells what each digit stands for.
    const auto on = [](const FlagMap& m) {
        std::string s;
        for (const auto& [k, v] : m) s += v ? '1' : '0';
        return s;
    };
    EXPECT_EQ(on(newFormPermissions()), "11110000");
    EXPECT_EQ(on(defaultPermissions(UserRole::accountant)), "10101010");
    EXPECT_EQ(on(defaultPermissions(UserRole::storekeeper)), "00001101");
    EXPECT_EQ(on(defaultPermissions(UserRole::salesman)), "11111000");
    std::vector<std::string> keys;
    for (const auto& [k, v] : defaultPermissions(UserRole::salesman)) keys.push_back(k);
    EXPECT_EQ(keys, permissionKeys());
    EXPECT_EQ(permissionLabel("manage_stock"), "Manage Stock");
    EXPECT_EQ(permissionLabel("all"), "all");
    EXPECT_EQ(permissionIcon("all"), "⚙");
}

TEST(StaffRules, TheOwnerIsListedOnlyWhileSelectedAndNeverChosen) {
    // A user who is an owner already needs his role in the list, so it is shown but cannot be
    // picked. For a salesman it is left out and the list starts at accountant.
    const auto owner = roleChoices(UserRole::owner);
    ASSERT_EQ(owner.size(), 4u);
    EXPECT_EQ(owner[0].role, UserRole::owner);
    EXPECT_FALSE(owner[0].selectable);
    const auto salesman = roleChoices(UserRole::salesman);
    ASSERT_EQ(salesman.size(), 3u);
    EXPECT_EQ(salesman[0].role, UserRole::accountant);
    EXPECT_EQ(salesman[2].role, UserRole::salesman);
}

TEST(StaffRules, StaffCodesFromNameAndClock) {
    // The digits come from the milliseconds within the second, so the full second in 1'234'000
    // microseconds drops out.
    const DateTime at = DateTime::local(2026, 3, 1, 10, 0, 0).addMicros(1'234'000);  // 234 ms
    struct Case {
        const char* name;
        const char* current;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"k", "", "K334"},                 // 234 % 900 + 100
        {"  kiran thapa ", "", "KIR334"},
        {"12 34", "", "334"},              // no letters: the digits alone
        {"", "", std::nullopt},
        {"   ", "", std::nullopt},
        {"Kiran", "K334", std::nullopt},   // a code is there already
    };
    for (const Case& c : cases) EXPECT_EQ(generatedStaffCode(c.name, c.current, at), c.code) << c.name;
    // 950 % 900 + 100 = 150. With milliseconds from 0 to 999 the result stays between 100 and 999,
    // so it has three digits. A name of two letters gives both.
    EXPECT_EQ(generatedStaffCode("ab", "", DateTime::local(2026, 3, 1).addMicros(950'000)), "AB150");
    EXPECT_EQ(normalisedStaffCode("  kir123 "), "KIR123");

    const std::vector<UserModel> users = {person("a", "A", UserRole::salesman, true, "", "", "KIR123")};
    // The typed code is trimmed and upper-cased before comparing. The last argument is the id of
    // the user being edited, who may keep his own code.
    EXPECT_TRUE(staffCodeHolder(users, " kir123", "b"));
    EXPECT_FALSE(staffCodeHolder(users, "KIR123", "a"));  // one's own code
    EXPECT_FALSE(staffCodeHolder(users, "KIR124", "b"));
}

TEST(StaffRules, UserFormChecksTrimmedFieldsAndTheSalary) {
    struct Case {
        UserFormInput in;
        bool salaryTouched;
        UserFormErrors errors;
    };
    const UserFormInput good{"Kiran", "9801234567", "", "KIR123", "", "", ""};
    // Copies the valid form and changes only what the case is about, so an error can be traced to
    // that change.
    auto with = [&](auto change) {
        UserFormInput in = good;
        change(in);
        return in;
    };
    // Errors are listed as name, phone, staff code and salary. Lengths count after trimming: ten
    // blanks are an empty phone, and " 980123456 " has nine digits, one fewer than the valid
    // number. codeKept allows a blank staff code, yet one that is typed in must still have 3
    // characters.
    const Case cases[] = {
        {good, false, {}},
        {with([](auto& i) { i.name = "   "; }), false, {"Please enter name", "", "", ""}},
        {with([](auto& i) { i.phone = "          "; }), false, {"", "Please enter phone number", "", ""}},
        {with([](auto& i) { i.phone = " 980123456 "; }), false, {"", "Invalid phone number", "", ""}},
        {with([](auto& i) { i.staffCode = " "; }), false, {"", "", "Please enter a staff code / user ID", ""}},
        {with([](auto& i) { i.staffCode = " ", i.codeKept = true; }), false, {}},
        {with([](auto& i) { i.staffCode = "K1", i.codeKept = true; }), false, {"", "", "Staff code must be at least 3 characters", ""}},
        {with([](auto& i) { i.staffCode = "K1"; }), false, {"", "", "Staff code must be at least 3 characters", ""}},
        {with([](auto& i) { i.salary = "abc"; }), true, {"", "", "", "Salary must be a number"}},
        {with([](auto& i) { i.salary = "-1"; }), true, {"", "", "", "Salary cannot be negative"}},
        {with([](auto& i) { i.salary = "abc"; }), false, {}},  // untouched: stays as stored
    };
    for (const Case& c : cases) {
        const UserFormErrors e = validateUserForm(c.in, c.salaryTouched);
        EXPECT_EQ(e.name, c.errors.name);
        EXPECT_EQ(e.phone, c.errors.phone);
        EXPECT_EQ(e.staffCode, c.errors.staffCode);
        EXPECT_EQ(e.salary, c.errors.salary);
    }
    EXPECT_EQ(salaryFieldText(15000.4), "15000");
    EXPECT_EQ(salaryFieldText(0), "");
    // The field shows 15000.4 as "15000". While it is untouched the stored value is returned,
    // since reading the text back would lose the 0.4.
    EXPECT_EQ(salaryToSave("15000", false, 15000.4), 15000.4);
    EXPECT_EQ(salaryToSave(" 12000.5 ", true, 0), 12000.5);
    // A field that was cleared by the user means 0, not the stored 99.
    EXPECT_EQ(salaryToSave("", true, 99), 0.0);
}

TEST(StaffRules, RecordKeepsTheEditedIdentityAndTrimsTheRest) {
    UserModel old = person("u7", "Old", UserRole::salesman, false);
    old.createdAt = DateTime::local(2024, 1, 1);
    old.businessName = "Shop";
    old.salary = 15000.4;
    const DateTime now = DateTime::local(2026, 3, 1, 9);
    const UserFormInput in{" Kiran ", " 9801234567 ", " k@x.com ", " kir123 ", " Ward 4 ", "15000", " 98 "};
    UserFormState st{UserRole::storekeeper, defaultPermissions(UserRole::storekeeper), false, std::nullopt};

    // With an old record given, its id, creation time and business name win and the id passed in
    // is ignored. The salary counts as untouched, so 15000.4 survives although the text says
    // 15000.
    const UserModel edited = userRecord(old, "ignored", in, st, false, now);
    EXPECT_EQ(edited.id, "u7");
    EXPECT_EQ(edited.createdAt, old.createdAt);
    EXPECT_EQ(edited.businessName, "Shop");
    EXPECT_EQ(edited.updatedAt, now);
    EXPECT_EQ(edited.name, "Kiran");
    EXPECT_EQ(edited.phone, "9801234567");
    EXPECT_EQ(edited.staffCode, "KIR123");
    EXPECT_EQ(edited.salary, 15000.4);  // untouched
    EXPECT_FALSE(edited.isActive);

    // Without an old record the passed id and the clock are used. The state still says inactive,
    // which a new user must not take over, and the salary now counts as touched and is read from
    // the text.
    const UserModel fresh = userRecord(std::nullopt, "n1", in, st, true, now);
    EXPECT_EQ(fresh.id, "n1");
    EXPECT_EQ(fresh.createdAt, now);
    EXPECT_TRUE(fresh.isActive);  // a new user is always active
    EXPECT_EQ(fresh.salary, 15000);
    EXPECT_EQ(credentialsText("Kiran", "KIR123", "9801234567"),
              "Login Credentials for Kiran\nStaff Code: KIR123\nPhone: 9801234567");
}

TEST(StaffRules, GuardsKeepTheBusinessAdministrable) {
    const std::vector<UserModel> oneOwner = {person("o1", "Owner", UserRole::owner),
                                             person("s1", "Sam", UserRole::salesman)};
    std::vector<UserModel> twoOwners = oneOwner;
    twoOwners.push_back(person("o2", "Partner", UserRole::owner));
    // Two owner records but only one active owner: the guard has to count the active ones.
    std::vector<UserModel> inactivePartner = oneOwner;
    inactivePartner.push_back(person("o2", "Partner", UserRole::owner, false));

    struct Case {
        const std::vector<UserModel>* users;
        const char* acting;
        UserChange change;
        bool refused;
    };
    // A change holds the target id, a delete flag, an optional active state and an optional role;
    // std::nullopt leaves that part as it is. An id that no user has is let through, as there is
    // nothing left to protect.
    const Case cases[] = {
        {&oneOwner, "o1", {"o1", true}, true},                                    // delete self
        {&oneOwner, "o1", {"o1", false, false}, true},                           // deactivate self
        {&oneOwner, "o1", {"o1", false, std::nullopt, UserRole::accountant}, true},  // demote self
        {&oneOwner, "o1", {"o1", false, true, UserRole::owner}, false},          // edit self otherwise
        {&oneOwner, "s1", {"o1", true}, true},                                   // last owner
        {&oneOwner, "s1", {"o1", false, false}, true},
        {&twoOwners, "o1", {"o2", true}, false},                                  // one of two owners
        {&twoOwners, "o1", {"o2", false, false}, false},
        {&twoOwners, "o1", {"o2", false, std::nullopt, UserRole::salesman}, false},
        {&inactivePartner, "s1", {"o1", false, false}, true},                    // the other is inactive
        {&inactivePartner, "o1", {"o2", true}, false},                           // an inactive owner goes
        {&oneOwner, "o1", {"s1", true}, false},
        {&oneOwner, "o1", {"s1", false, false}, false},
        {&oneOwner, "o1", {"gone", true}, false},                                // already deleted
    };
    for (const Case& c : cases)
        EXPECT_EQ(!refusalOf(*c.users, c.acting, c.change).empty(), c.refused)
            << c.acting << " -> " << c.change.targetId;
    EXPECT_EQ(refusalOf(oneOwner, "s1", {"o1", true}), "The business needs at least one active owner");
    // Both rules apply here, as o1 is also the last owner, and the message about one's own user
    // wins.
    EXPECT_EQ(refusalOf(oneOwner, "o1", {"o1", true}), "You cannot delete your own user");
}

TEST(StaffRules, CommissionFiguresAreFinitePercentages) {
    struct Case {
        const char* text;
        std::optional<double> value;
        const char* error;
    };
    // Both ends, 0 and 100, are valid. "nan" needs a check of its own kind, because it is neither
    // below 0 nor above 100 when compared, and 1e400 is too large for a double.
    const Case cases[] = {
        {"0", 0.0, ""},
        {"100", 100.0, ""},
        {" 0.5 ", 0.5, ""},
        {"100.01", std::nullopt, "Enter a valid rate between 0 and 100"},
        {"-0.5", std::nullopt, "Enter a valid rate between 0 and 100"},
        {"nan", std::nullopt, "Enter a valid rate between 0 and 100"},
        {"inf", std::nullopt, "Enter a valid rate between 0 and 100"},
        {"1e400", std::nullopt, "Enter a valid rate between 0 and 100"},
        {"", std::nullopt, "Please enter a commission rate"},
        {"  ", std::nullopt, "Please enter a commission rate"},
    };
    for (const Case& c : cases) {
        const PercentCheck r = checkRate(c.text);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
    EXPECT_EQ(checkMargin("").error, "Please enter a minimum margin");
    EXPECT_EQ(checkMargin("x").error, "Enter a valid margin between 0 and 100");
    EXPECT_EQ(percentText(2), "2.0");
    EXPECT_EQ(percentText(0.5), "0.5");
    EXPECT_EQ(percentText(12.25), "12.25");
}

TEST(StaffRules, TierLadderChecksNameTheTier) {
    const std::vector<TierInput> valid = tierInputsOf(defaultTiers());
    EXPECT_EQ(valid[0].salesTarget, "50000");
    EXPECT_EQ(valid[0].commissionTarget, "5000");
    EXPECT_EQ(valid[2].bonusAmount, "5000");
    // i counts from 0 but the messages count from 1, so index 1 is reported as Tier 2.
    auto with = [&](std::size_t i, auto change) {
        auto tiers = valid;
        change(tiers[i]);
        return tiers;
    };
    struct Case {
        std::vector<TierInput> tiers;
        std::string error;
    };
    // Commas must group thousands properly: "12,000" passes while "12,00" and "1,2000" do not. The
    // commission target may be empty and is then read as 0, but an empty sales target is refused.
    const Case cases[] = {
        {valid, ""},
        {with(1, [](TierInput& t) { t.bonusAmount = "0"; }), "Tier 2: Bonus amount must be > 0"},
        {with(0, [](TierInput& t) { t.salesTarget = ""; }), "Tier 1: Sales target must be > 0"},
        {with(0, [](TierInput& t) { t.salesTarget = "12,00"; }), "Tier 1: Sales target is not a number"},
        {with(0, [](TierInput& t) { t.salesTarget = "12,000"; }), ""},  // grouped as the program writes it
        {with(2, [](TierInput& t) { t.commissionTarget = "1,2000"; }), "Tier 3: Commission target is not a number"},
        {with(0, [](TierInput& t) { t.commissionTarget = ""; }), ""},  // no commission target
        {with(0, [](TierInput& t) { t.salesTarget = "0"; t.bonusAmount = "0"; }),
         "Tier 1: Sales target must be > 0"},  // sales before bonus
    };
    for (const Case& c : cases) EXPECT_EQ(checkTiers(c.tiers).error, c.error);
    const TierCheck ok = checkTiers(with(0, [](TierInput& t) { t.commissionTarget = ""; }));
    ASSERT_EQ(ok.tiers.size(), 3u);
    EXPECT_EQ(ok.tiers[0].commissionTarget, 0.0);
    EXPECT_EQ(ok.tiers[2].salesTarget, 200000.0);

    EXPECT_EQ(configId("S", 3, 2026), "S_3_2026");
    EXPECT_EQ(yearChoices(2026), (std::vector<int>{2025, 2026, 2027, 2028, 2029}));
    EXPECT_EQ(monthName(3), "March");
    // There is no month 13, and the answer is an empty text.
    EXPECT_EQ(monthName(13), "");
}

TEST(StaffRules, RemovingATierRenumbersTheRest) {
    auto tiers = tierInputsOf(defaultTiers());
    // The steps work on one list, so their order matters. Removing the first tier moves the others
    // up: the new Tier 1 keeps its target of 100000, and only the names are numbered anew.
    EXPECT_TRUE(removeTier(tiers, 0));
    ASSERT_EQ(tiers.size(), 2u);
    EXPECT_EQ(tiers[0].name, "Tier 1");
    EXPECT_EQ(tiers[0].salesTarget, "100000");
    EXPECT_EQ(tiers[1].name, "Tier 2");
    EXPECT_EQ(tiers[1].bonusAmount, "5000");
    addTier(tiers);
    EXPECT_EQ(tiers[2].name, "Tier 3");
    EXPECT_EQ(tiers[2].salesTarget, "");
    EXPECT_TRUE(removeTier(tiers, 1));
    // The tier removed was the old third one, so the blank tier added above moves up and becomes
    // Tier 2.
    EXPECT_EQ(tiers[1].name, "Tier 2");
    EXPECT_TRUE(removeTier(tiers, 1));
    EXPECT_FALSE(removeTier(tiers, 0));  // the last one stays
    EXPECT_EQ(tiers.size(), 1u);
}

}  // namespace
}  // namespace tallyvo

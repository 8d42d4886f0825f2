/*
 * Pins the rules behind the sign-in and sign-up forms by calling them directly, with no window,
 * database or service. The first three tests walk tables of inputs, so a new case is one more row;
 * the last two build a form or a user and compare the result field by field. A field check answers
 * with the message to show, and an empty string means the text is accepted. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "models/date_time.h"
#include "screens/auth/sign_in_rules.h"

namespace tallyvo {
namespace {

using namespace sign_in;

TEST(SignInRules, FieldChecksGiveTheirMessagesInOrder) {
    struct Case {
        const char* what;
        // Holds checks that take one text. checkConfirmPassword needs the password as well, so it
        // is tested after the loop.
        QString (*check)(const QString&);
        QString text;
        QString message;
    };
    // Rows sit on both sides of each length limit: nine characters fail as a phone and ten pass,
    // even when nine of the ten are blanks, because length is counted without trimming. The
    // sign-in and sign-up e-mail checks differ: "a@b" passes the first, while "owner@shop" fails
    // the second for want of a dot.
    const Case cases[] = {
        {"phone empty", checkPhone, "", "Please enter your phone number"},
        {"phone of nine", checkPhone, "980123456", "Please enter a valid phone number"},
        {"phone of ten, any characters", checkPhone, "98 01 2345", ""},
        {"blanks count", checkPhone, "         1", ""},
        {"email empty", checkEmail, "", "Please enter your email"},
        {"email without at sign", checkEmail, "boss.shop.example", "Please enter a valid email"},
        {"email with at sign", checkEmail, "a@b", ""},
        {"password empty", checkPassword, "", "Please enter your password"},
        {"password of five", checkPassword, "abcde", "Password must be at least 6 characters"},
        {"password of six", checkPassword, "abcdef", ""},
        {"staff code empty", checkStaffCode, "", "Please enter your staff code"},
        {"staff code", checkStaffCode, "s-01", ""},
        {"business name empty", checkBusinessName, "", "Please enter your business name"},
        {"business name of one", checkBusinessName, "A", "Business name must be at least 2 characters"},
        {"business name of two", checkBusinessName, "AB", ""},
        {"admin name empty", checkAdminName, "", "Please enter admin name"},
        {"admin name of one", checkAdminName, "R", "Admin name must be at least 2 characters"},
        {"sign-up password empty", checkSignupPassword, "", "Please enter a password"},
        {"sign-up password of five", checkSignupPassword, "12345", "Password must be at least 6 characters"},
        {"sign-up email empty", checkSignupEmail, "", "Please enter your email"},
        {"sign-up email bad", checkSignupEmail, "owner@shop", "Please enter a valid email"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed label tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.message) << c.what;

    // An empty confirmation gets its own message, although it also differs from the password.
    EXPECT_EQ(checkConfirmPassword("", "secret1"), "Please confirm your password");
    EXPECT_EQ(checkConfirmPassword("secret2", "secret1"), "Passwords do not match");
    EXPECT_EQ(checkConfirmPassword("secret1", "secret1"), "");
}

TEST(SignInRules, SignupEmailPatternKeepsItsMeaning) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"owner@shop.com", true},
        {"first.last-name_1@mail.shop.co", true},
        {"a@b-c.info", true},
        {"owner@shop.c", false},        // one character after the last dot
        {"owner@shop.travel", true},    // longer last labels are real ones
        {"owner@museum.museum", true},
        {"own+er@shop.com", false},     // plus sign before the at sign
        {" owner@shop.com", false},     // leading blank
        {"owner@shop.com ", false},     // trailing blank
        {"owner@shop", false},          // no dot after the at sign
        {"owner@@shop.com", false},
        {"मालिक@shop.com", false},       // only ASCII word characters
        {"OWNER@SHOP.COM", true},
    };
    // The table holds UTF-8 bytes, and the Devanagari row would reach the pattern as different
    // characters if decoded as Latin-1.
    for (const Case& c : cases) EXPECT_EQ(isSignupEmail(QString::fromUtf8(c.text)), c.ok) << c.text;
}

TEST(SignInRules, TheCodeGoesToTheNumberAsTyped) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    // Outer blanks are dropped, then "+977" is put in front unless the text already starts with
    // "+". Nothing else is altered: inner blanks stay, and "9779801234567" ends up with 977 twice.
    const Case cases[] = {
        {"9801234567", "+9779801234567"},
        {"  9801234567 ", "+9779801234567"},
        {"+9779801234567", "+9779801234567"},
        {" +44 7700 900123", "+44 7700 900123"},
        {"09801234567", "+97709801234567"},     // a leading zero stays
        {"9779801234567", "+9779779801234567"},  // so does a country code without "+"
        {"980 123 4567", "+977980 123 4567"},
    };
    for (const Case& c : cases) EXPECT_EQ(phoneForCode(QString::fromLatin1(c.typed)), c.sent) << c.typed;
}

TEST(SignInRules, OwnerRecordIsTrimmedAndHoldsEveryPermission) {
    // Must be in place before ownerRecord runs, since createdAt is compared with this exact moment
    // below.
    clock::ScopedNow now(DateTime::local(2026, 3, 4, 10, 30));
    // Values go by position: business name, admin name, e-mail, phone, then the password and its
    // confirmation. The first four carry outer blanks to show the trimming.
    const SignupForm form{"  Mirvelo Traders ", " Sita Sharma ", " sita@mirvelo.com ", " 9801234567 ",
                          " pass word ", " pass word "};
    const UserModel owner = ownerRecord(form, "uid-7", "biz-9", "QUELP274");
    EXPECT_EQ(owner.id, "uid-7");
    EXPECT_EQ(owner.name, "Sita Sharma");
    EXPECT_EQ(owner.email, "sita@mirvelo.com");
    EXPECT_EQ(owner.phone, "9801234567");
    EXPECT_EQ(owner.staffCode, "QUELP274");
    EXPECT_EQ(owner.businessId, "biz-9");
    EXPECT_EQ(owner.businessName, "Mirvelo Traders");
    EXPECT_EQ(owner.role, UserRole::owner);
    EXPECT_TRUE(owner.isActive);
    EXPECT_EQ(owner.createdAt, DateTime::local(2026, 3, 4, 10, 30));
    const Json stored = owner.toJson();
    // The whole object is compared, so a second permission key would fail too. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(stored["permissions"], (Json{{"all", true}}));
    EXPECT_EQ(stored["address"], "");
    EXPECT_EQ(stored["emergencyContact"], "");
    EXPECT_EQ(stored["salary"], 0.0);
    // An unset joining date leaves the key out altogether, unlike the address and salary above,
    // which are stored as blank text and zero.
    EXPECT_FALSE(stored.contains("dateOfJoining"));
}

TEST(SignInRules, EachRoleHasItsHome) {
    // Sets id and name as well as the role because the salesman's route arguments are filled from
    // them.
    auto user = [](UserRole role) {
        UserModel u;
        u.id = "u5";
        u.name = "Hari";
        u.role = role;
        return u;
    };
    EXPECT_EQ(homeRouteFor(user(UserRole::owner)).name, "/owner");
    EXPECT_EQ(homeRouteFor(user(UserRole::accountant)).name, "/owner");
    // The sign-in pages open the accountant's own home; the others have none.
    EXPECT_EQ(homeRouteFor(user(UserRole::accountant)).page, "AccountantDashboard");
    EXPECT_TRUE(homeRouteFor(user(UserRole::owner)).page.isEmpty());
    EXPECT_TRUE(homeRouteFor(user(UserRole::salesman)).page.isEmpty());
    EXPECT_EQ(homeRouteFor(user(UserRole::storekeeper)).name, "/storekeeper");
    EXPECT_FALSE(homeRouteFor(user(UserRole::owner)).args.has_value());
    const HomeRoute salesman = homeRouteFor(user(UserRole::salesman));
    EXPECT_EQ(salesman.name, "/salesman");
    // The cast throws if the route carries another type, which fails the test. The reference
    // points into salesman.args, so the route is kept in a local rather than cast from a
    // temporary.
    const auto& args = std::any_cast<const SalesmanArgs&>(salesman.args);
    EXPECT_EQ(args.salesmanId, "u5");
    EXPECT_EQ(args.salesmanName, "Hari");
}

}  // namespace
}  // namespace tallyvo

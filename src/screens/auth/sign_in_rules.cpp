/*
 * Judges the text typed on the sign-in and sign-up pages and turns an accepted form or a signed-in
 * user into the values the pages work with. The checks take raw field text, test for emptiness
 * before form, and return the first message that applies. The other functions build the number for
 * a code, the owner's record and the home route, or decide whether a staff code must be replaced.
 * Apart from one compiled pattern, nothing is kept between calls.
 */
#include "screens/auth/sign_in_rules.h"

#include <cctype>

#include <algorithm>

#include <QRegularExpression>

#include "components/role_menus.h"
#include "core/access_policy.h"
#include "models/date_time.h"

namespace tallyvo::sign_in {

namespace {
constexpr int kMinPhoneLength = 10;
// The messages below spell out 6 and 2 as text, so a change to this limit or the next one has to
// be made there too.
constexpr int kMinPasswordLength = 6;
constexpr int kMinNameLength = 2;

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }
}  // namespace

QString checkPhone(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your phone number");
    // Counts characters, not digits: nine fail and ten pass, with typed spaces or a typed prefix
    // included in the count.
    if (text.size() < kMinPhoneLength) return QStringLiteral("Please enter a valid phone number");
    return {};
}

QString checkEmail(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your email");
    if (!text.contains(QLatin1Char('@'))) return QStringLiteral("Please enter a valid email");
    return {};
}

QString checkPassword(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your password");
    if (text.size() < kMinPasswordLength) return QStringLiteral("Password must be at least 6 characters");
    return {};
}

QString checkStaffCode(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your staff code");
    return {};
}

std::string phoneForCode(const QString& typed) {
    const QString number = typed.trimmed();
    if (number.startsWith(QLatin1Char('+'))) return number.toStdString();
    // For example " 9800000000 " becomes "+9779800000000", while "+4412345678" is returned as
    // typed.
    return "+977" + number.toStdString();
}

bool isSignupEmail(const QString& text) {
    // ASCII word characters spelled out: the pattern must not widen to
    // every script's letters.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9_.-]+@([A-Za-z0-9_-]+\\.)+[A-Za-z0-9_-]{2,}$"));
    return pattern.match(text).hasMatch();
}

QString checkBusinessName(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your business name");
    if (text.size() < kMinNameLength) return QStringLiteral("Business name must be at least 2 characters");
    return {};
}

QString checkAdminName(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter admin name");
    if (text.size() < kMinNameLength) return QStringLiteral("Admin name must be at least 2 characters");
    return {};
}

QString checkSignupEmail(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter your email");
    if (!isSignupEmail(text)) return QStringLiteral("Please enter a valid email");
    return {};
}

QString checkSignupPassword(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Please enter a password");
    if (text.size() < kMinPasswordLength) return QStringLiteral("Password must be at least 6 characters");
    return {};
}

QString checkConfirmPassword(const QString& confirm, const QString& password) {
    if (confirm.isEmpty()) return QStringLiteral("Please confirm your password");
    if (confirm != password) return QStringLiteral("Passwords do not match");
    return {};
}

bool mustRenewStaffCode(const UserModel& user, const std::string& typedCode,
                        const std::vector<std::string>& sharedOwnerCodes) {
    if (user.role != UserRole::owner) return false;
    std::string code = typedCode;
    // Only the typed code is put in upper case, so sharedOwnerCodes must hold upper-case entries
    // to match: "ab12" finds "AB12". The cast to unsigned char is needed because toupper() is
    // undefined for negative char values.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::find(sharedOwnerCodes.begin(), sharedOwnerCodes.end(), code) != sharedOwnerCodes.end();
}

UserModel ownerRecord(const SignupForm& form, const std::string& uid, const std::string& businessId,
                      const std::string& staffCode) {
    UserModel user;
    user.id = uid;
    user.name = trimmed(form.adminName);
    user.email = trimmed(form.adminEmail);
    user.phone = trimmed(form.adminPhone);
    user.staffCode = staffCode;
    user.businessId = businessId;
    user.businessName = trimmed(form.businessName);
    user.role = UserRole::owner;
    user.permissions = FlagMap{{"all", true}};
    user.isActive = true;
    // The clock is read twice, so the two stamps may differ slightly.
    user.createdAt = clock::now();
    user.updatedAt = clock::now();
    user.address = "";
    user.salary = 0;
    user.emergencyContact = "";
    user.dateOfJoining.reset();
    return user;
}

HomeRoute homeRouteFor(const UserModel& user) {
    HomeRoute home{QString::fromStdString(homeRouteOf(user.role)), {}};
    // For roles other than salesman `args` stays an empty std::any, so a reader has to check it
    // before casting.
    if (user.role == UserRole::salesman) home.args = SalesmanArgs{user.id, user.name};
    if (user.role == UserRole::accountant) home.page = page::accountantDashboard;
    return home;
}

}  // namespace tallyvo::sign_in

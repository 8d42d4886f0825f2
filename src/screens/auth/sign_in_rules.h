#pragma once
// The plain rules of the sign-in, staff sign-in and sign-up pages: field
// checks (each gives the message to show under its field, or "" when the
// text passes), the phone number sent for a one-time code, the new owner's
// record and the home route of a signed-in user. Lengths count what the user
// typed, blanks included.

#include <QString>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "core/route_args.h"
#include "models/user_model.h"

namespace tallyvo::sign_in {

// The company sign-in.
QString checkPhone(const QString& text);
QString checkEmail(const QString& text);
QString checkPassword(const QString& text);
// The staff sign-in.
QString checkStaffCode(const QString& text);

// The number a code is sent to: trimmed, and "+977" put in front unless it
// already starts with "+". Nothing else changes.
std::string phoneForCode(const QString& typed);

// The sign-up form as typed.
struct SignupForm {
    QString businessName;
    QString adminName;
    QString adminEmail;
    QString adminPhone;
    QString password;
    QString confirmPassword;
};

// Word characters, dots and hyphens, "@", dotted groups, then 2 to 4 word
// characters or hyphens; the whole text, blanks included.
bool isSignupEmail(const QString& text);

QString checkBusinessName(const QString& text);
QString checkAdminName(const QString& text);
QString checkSignupEmail(const QString& text);
QString checkSignupPassword(const QString& text);
QString checkConfirmPassword(const QString& confirm, const QString& password);

// The new owner's user record: texts trimmed, the phone without any prefix
// added, every permission, active, stamped now.
UserModel ownerRecord(const SignupForm& form, const std::string& uid, const std::string& businessId,
                      const std::string& staffCode);

// Whether the signed-in user must take a new staff code before going on: an
// owner who signed in with a code an installation gave every new owner.
bool mustRenewStaffCode(const UserModel& user, const std::string& typedCode,
                        const std::vector<std::string>& sharedOwnerCodes);

// The route of a user's home and its argument (the salesman's id and name).
// The sign-in pages open `page` in its place when it is set: the
// accountant's own home, where the start-up gate sends him to "/owner".
struct HomeRoute {
    QString name;
    std::any args;
    QString page{};
};
HomeRoute homeRouteFor(const UserModel& user);

}  // namespace tallyvo::sign_in

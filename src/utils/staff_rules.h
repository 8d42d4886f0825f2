#pragma once
// The rules of user administration and of the commission and incentive
// settings: the user list's filter, role texts and colours, the role choice
// and its default access rights, staff codes, the user form's checks, the
// guards that keep a business administrable, the credentials text, the
// commission figures' checks and the incentive tier ladder. Plain C++, so
// the screens and the services share them and tests need no widgets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/incentive_config_model.h"
#include "models/record_json.h"
#include "models/user_model.h"
#include "utils/formats.h"

namespace tallyvo::staff_rules {

// ---- The user list ---------------------------------------------------------

// Users of `role` (every role when none) whose lower-cased name or e-mail
// contains the lower-cased search, or whose phone as stored contains it; an
// empty search passes everyone. Keeps the given order.
std::vector<UserModel> filterUsers(const std::vector<UserModel>& users, std::optional<UserRole> role,
                                   std::string_view search);

// "OWNER", "ACCOUNTANT", ...
std::string roleLabel(UserRole role);
// "Owner", "Accountant", ...
std::string roleName(UserRole role);
// "#D32F2F" red, purple, orange, green.
std::string roleColour(UserRole role);
// The avatar's letter: the name's first character in capitals, "?" when empty.
std::string initialOf(std::string_view name);

// ---- Roles and access rights ----------------------------------------------

// The permission keys in their fixed order.
const std::vector<std::string>& permissionKeys();
// The map of a new form ("view_products" off, unlike the salesman's).
FlagMap newFormPermissions();
// The map a chosen role gets. The owner's map is the sign-up one ({"all"}).
FlagMap defaultPermissions(UserRole role);
// "View Sales", ...; an unknown key is its own label.
std::string permissionLabel(std::string_view key);
// A symbol for the key; unknown keys get the settings symbol.
std::string permissionIcon(std::string_view key);

struct RoleChoice {
    UserRole role;
    bool selectable;  // the owner entry is shown but never chosen
};
// The drop-down's entries: owner (not selectable) only while the selected
// role is owner, then accountant, storekeeper, salesman.
std::vector<RoleChoice> roleChoices(UserRole selected);

// ---- Staff codes ------------------------------------------------------------

// Trimmed and in capitals: how codes are stored and compared.
std::string normalisedStaffCode(std::string_view code);
// The generated code for `name` at `now`: up to three letters A-Z of the
// name in capitals, then (milliseconds mod 900) + 100. None when the trimmed
// name is empty or the field already holds a code.
std::optional<std::string> generatedStaffCode(std::string_view name, std::string_view currentCode,
                                              const DateTime& now);
// The other user (not `exceptId`) already holding the code, if any.
std::optional<UserModel> staffCodeHolder(const std::vector<UserModel>& users, std::string_view code,
                                         std::string_view exceptId);

// ---- The user form ----------------------------------------------------------

struct UserFormInput {
    std::string name;
    std::string phone;
    std::string email;
    std::string staffCode;
    std::string address;
    std::string salary;
    std::string emergencyContact;
    // An edited user read from a shared server, which never sends staff
    // codes: an empty code keeps the stored one.
    bool codeKept = false;
};

struct UserFormErrors {
    std::string name;
    std::string phone;
    std::string staffCode;
    std::string salary;
    bool ok() const { return name.empty() && phone.empty() && staffCode.empty() && salary.empty(); }
};

// The salary field: rupees, 0 or more, empty is 0.
inline const fmt::NumberField kSalaryField{"Salary", false, false, true, 0.0};
// Name and phone are checked trimmed; the salary only when it was typed
// ("Salary must be a number", "Salary cannot be negative").
UserFormErrors validateUserForm(const UserFormInput& in, bool salaryTouched);
// The salary field's text when a form opens: whole rupees, empty at 0.
std::string salaryFieldText(double salary);
// The salary to save: the stored one when the field was left alone, else
// the typed number (empty is 0). None when it is unreadable or below 0.
std::optional<double> salaryToSave(std::string_view text, bool touched, double stored);

struct UserFormState {
    UserRole role = UserRole::salesman;
    FlagMap permissions;
    bool isActive = true;
    std::optional<DateTime> dateOfJoining;
};

// The record a save writes: the edited user's identity, creation time and
// business name, or a new one with `newId`; everything typed trimmed; the
// staff code normalised; updated at `now`. `in` must pass validateUserForm.
UserModel userRecord(const std::optional<UserModel>& edited, const std::string& newId,
                     const UserFormInput& in, const UserFormState& state, bool salaryTouched,
                     const DateTime& now);

// The clipboard text of the credentials dialog.
std::string credentialsText(std::string_view name, std::string_view staffCode, std::string_view phone);

// ---- Guards -----------------------------------------------------------------

// A change an owner makes to a user of the business.
struct UserChange {
    std::string targetId;
    bool removes = false;                 // deletion
    std::optional<bool> active{};         // the active flag after the change
    std::optional<UserRole> role{};       // the role after the change
};

// Why the change is refused, or "" when it may go ahead: nobody deactivates,
// deletes or demotes themselves, nor the last active owner of the business.
std::string refusalOf(const std::vector<UserModel>& users, const std::string& actingUserId,
                      const UserChange& change);

// ---- Commission settings ----------------------------------------------------

struct PercentCheck {
    std::optional<double> value;
    std::string error;  // "" when value is set
};
// A percentage between 0 and 100 inclusive, read trimmed: `emptyMessage`
// for blank text, `rangeMessage` for anything unreadable or out of range.
PercentCheck checkPercent(std::string_view text, const std::string& emptyMessage,
                          const std::string& rangeMessage);
PercentCheck checkRate(std::string_view text);
PercentCheck checkMargin(std::string_view text);
// The field text of a stored figure: "2.0", "0.5", "12.25".
std::string percentText(double value);

// ---- Incentive tiers --------------------------------------------------------

// "January" .. "December"; "" outside 1-12.
std::string monthName(int month);
// The current year minus 1 to plus 3.
std::vector<int> yearChoices(int currentYear);
// salesman id + "_" + month + "_" + year.
std::string configId(const std::string& salesmanId, int month, int year);
// The three tiers offered when a salesman has none.
std::vector<IncentiveTierConfig> defaultTiers();
// A field's text: the amount in whole rupees, empty at 0 or below.
std::string tierFieldText(double amount);
// A typed amount: empty is 0; unreadable text is none.
std::optional<double> readTierAmount(std::string_view text);

// One tier as typed in the dialog.
struct TierInput {
    std::string name;
    std::string salesTarget;
    std::string commissionTarget;
    std::string bonusAmount;
};
struct TierCheck {
    std::vector<IncentiveTierConfig> tiers;
    std::string error;  // "" when tiers holds the ladder
};
// The ladder from the dialog's fields, or the first tier's message: an
// unreadable amount names its field, then "Sales target must be > 0" and
// "Bonus amount must be > 0".
TierCheck checkTiers(const std::vector<TierInput>& input);
// Names the tiers "Tier 1", "Tier 2", ... in order.
void renumberTiers(std::vector<TierInput>& tiers);
// Removes the tier at `index` and renumbers, unless it is the only one.
bool removeTier(std::vector<TierInput>& tiers, std::size_t index);
// Appends "Tier n+1" with empty amounts.
void addTier(std::vector<TierInput>& tiers);
std::vector<TierInput> tierInputsOf(const std::vector<IncentiveTierConfig>& tiers);

}  // namespace tallyvo::staff_rules

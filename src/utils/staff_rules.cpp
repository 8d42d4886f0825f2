/*
 * Turns what is typed or chosen in user administration and incentive settings into values, records
 * and messages. A user form is checked by validateUserForm first, then userRecord builds the
 * record, and roles and their default rights come from one permission table. refusalOf judges a
 * change against the user list as it stands before the change. Tier amounts travel from stored
 * figures to field text through tierInputsOf and back through checkTiers. Nothing here is saved:
 * callers get results back, and refusals come as text in which an empty string means no objection.
 */
#include "utils/staff_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "utils/formats.h"

namespace tallyvo::staff_rules {

namespace {

// The cast to unsigned char matters: std::isspace is undefined for negative values, which the
// bytes of non-ASCII text can be where char is signed. The view shrinks from both ends, and the
// copy is made last.
std::string trimmed(std::string_view s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Works byte by byte, so in the "C" locale only A-Z change and Devanagari text passes through as
// it is.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The rows below are filled by position, so the four flags must keep this order. The owner has no
// column because defaultPermissions gives that role a single "all" entry instead.
struct PermissionRow {
    const char* key;
    const char* label;
    const char* icon;
    bool newForm, accountant, storekeeper, salesman;
};

// The one source for keys, labels, icons and default rights. A row added here reaches all of them,
// and permissionKeys keeps the row order.
constexpr PermissionRow kPermissions[] = {
    {"view_sales", "View Sales", "⊕", true, true, false, true},
    {"create_sales", "Create Sales", "⊕", true, false, false, true},
    {"view_customers", "View Customers", "☺", true, true, false, true},
    {"create_customers", "Create Customers", "☺", true, false, false, true},
    {"view_products", "View Products", "▤", false, true, true, true},
    {"edit_products", "Edit Products", "▤", false, false, true, false},
    {"view_reports", "View Reports", "◔", false, true, false, false},
    {"manage_stock", "Manage Stock", "⛁", false, false, true, false},
};

bool activeOwner(const UserModel& u) { return u.role == UserRole::owner && u.isActive; }

}  // namespace

// ---- The user list ---------------------------------------------------------

std::vector<UserModel> filterUsers(const std::vector<UserModel>& users, std::optional<UserRole> role,
                                   std::string_view search) {
    const std::string needle = lowered(search);
    std::vector<UserModel> out;
    for (const UserModel& u : users) {
        if (role && u.role != *role) continue;
        // The name and e-mail are lowered to match the lowered needle, while the phone is searched
        // for the text as typed.
        if (!needle.empty() && !contains(lowered(u.name), needle) && !contains(lowered(u.email), needle) &&
            !contains(u.phone, search))
            continue;
        out.push_back(u);
    }
    return out;
}

std::string roleLabel(UserRole role) {
    std::string out(enumName(role));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string roleName(UserRole role) {
    std::string out(enumName(role));
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string roleColour(UserRole role) {
    switch (role) {
        case UserRole::owner: return "#D32F2F";
        case UserRole::accountant: return "#7B1FA2";
        case UserRole::storekeeper: return "#F57C00";
        case UserRole::salesman: return "#388E3C";
    }
    // Reached only by a value outside the four roles. With no default case above, a compiler can
    // warn when a new role lacks a colour.
    return "#757575";
}

std::string initialOf(std::string_view name) {
    if (name.empty()) return "?";
    // In UTF-8 the first byte tells the length of the character. A Devanagari letter starts with
    // 0xE0, so three bytes are kept; cutting fewer would leave broken text.
    const auto lead = static_cast<unsigned char>(name.front());
    if (lead < 0x80) return std::string(1, static_cast<char>(std::toupper(lead)));
    // A multi-byte character (Devanagari) is kept whole.
    std::size_t len = (lead >= 0xF0) ? 4 : (lead >= 0xE0) ? 3 : 2;
    return std::string(name.substr(0, std::min(len, name.size())));
}

// ---- Roles and access rights ----------------------------------------------

const std::vector<std::string>& permissionKeys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& row : kPermissions) k.emplace_back(row.key);
        return k;
    }();
    return keys;
}

FlagMap newFormPermissions() {
    FlagMap m;
    // Refused rights are stored as false rather than left out, so the map holds every key of the
    // table.
    for (const auto& row : kPermissions) m[row.key] = row.newForm;
    return m;
}

FlagMap defaultPermissions(UserRole role) {
    FlagMap m;
    // The owner's map has none of the table's keys, so a lookup of "view_sales" in it finds
    // nothing; "all" stands for them.
    if (role == UserRole::owner) {
        m["all"] = true;
        return m;
    }
    // The salesman column is also the fallback for a role not named here.
    for (const auto& row : kPermissions)
        m[row.key] = role == UserRole::accountant    ? row.accountant
                     : role == UserRole::storekeeper ? row.storekeeper
                                                     : row.salesman;
    return m;
}

std::string permissionLabel(std::string_view key) {
    for (const auto& row : kPermissions)
        if (key == row.key) return row.label;
    return std::string(key);
}

std::string permissionIcon(std::string_view key) {
    for (const auto& row : kPermissions)
        if (key == row.key) return row.icon;
    return "⚙";
}

std::vector<RoleChoice> roleChoices(UserRole selected) {
    std::vector<RoleChoice> out;
    // Keeps the current role among the entries when an owner is being shown.
    if (selected == UserRole::owner) out.push_back({UserRole::owner, false});
    for (UserRole r : {UserRole::accountant, UserRole::storekeeper, UserRole::salesman}) out.push_back({r, true});
    return out;
}

// ---- Staff codes ------------------------------------------------------------

std::string normalisedStaffCode(std::string_view code) {
    // Blanks inside the code stay: " ab 12 " becomes "AB 12".
    std::string out = trimmed(code);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> generatedStaffCode(std::string_view name, std::string_view currentCode,
                                              const DateTime& now) {
    const std::string n = trimmed(name);
    if (n.empty() || !currentCode.empty()) return std::nullopt;
    std::string letters;
    for (char c : n) {
        if (letters.size() == 3) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // Millisecond 950 gives 950 % 900 + 100 = 150, so "Ram Thapa" gets "RAM150". The number runs
    // from 100 to 999, so even a name without Latin letters yields the three characters
    // validateUserForm asks for. The code may already be taken; staffCodeHolder tells.
    return letters + std::to_string(now.millisecond() % 900 + 100);
}

std::optional<UserModel> staffCodeHolder(const std::vector<UserModel>& users, std::string_view code,
                                         std::string_view exceptId) {
    const std::string wanted = normalisedStaffCode(code);
    // Without this, a blank code would match any user stored without one.
    if (wanted.empty()) return std::nullopt;
    for (const UserModel& u : users)
        if (u.id != exceptId && normalisedStaffCode(u.staffCode) == wanted) return u;
    return std::nullopt;
}

// ---- The user form ----------------------------------------------------------

UserFormErrors validateUserForm(const UserFormInput& in, bool salaryTouched) {
    UserFormErrors e;
    if (trimmed(in.name).empty()) e.name = "Please enter name";
    // The length test below counts bytes of the trimmed text, so a plus sign or an inner blank
    // counts towards the ten.
    const std::string phone = trimmed(in.phone);
    if (phone.empty()) e.phone = "Please enter phone number";
    else if (phone.size() < 10) e.phone = "Invalid phone number";
    const std::string code = trimmed(in.staffCode);
    if (code.empty()) {
        // A blank code passes only when codeKept is set; a code that was typed must still meet the
        // minimum length.
        if (!in.codeKept) e.staffCode = "Please enter a staff code / user ID";
    } else if (code.size() < 3) e.staffCode = "Staff code must be at least 3 characters";
    if (salaryTouched) e.salary = fmt::readField(in.salary, kSalaryField).error;
    return e;
}

std::string salaryFieldText(double salary) {
    // Written as a negation so that NaN also gives an empty field.
    if (!(salary > 0)) return {};
    return fmt::fixed(salary, 0);
}

std::optional<double> salaryToSave(std::string_view text, bool touched, double stored) {
    // The form shows whole rupees, so reading back an untouched field would drop the fraction of a
    // stored 12500.75. The stored figure is returned instead.
    if (!touched) return stored;
    const fmt::FieldValue v = fmt::readField(text, kSalaryField);
    if (!v.ok()) return std::nullopt;
    return v.value;
}

UserModel userRecord(const std::optional<UserModel>& edited, const std::string& newId, const UserFormInput& in,
                     const UserFormState& state, bool salaryTouched, const DateTime& now) {
    // Starting from a copy of the edited user carries over whatever the form does not set, such as
    // id, createdAt and businessName.
    UserModel u = edited.value_or(UserModel{});
    if (!edited) {
        u.id = newId;
        u.createdAt = now;
        u.businessName.clear();
    }
    u.name = trimmed(in.name);
    u.email = trimmed(in.email);
    u.phone = trimmed(in.phone);
    u.staffCode = normalisedStaffCode(in.staffCode);
    u.role = state.role;
    u.permissions = FlagMap(state.permissions);
    // A new user starts active whatever the form state says.
    u.isActive = edited ? state.isActive : true;
    u.updatedAt = now;
    u.address = trimmed(in.address);
    // u.salary still holds the stored figure here, or the model's default for a new user, and it
    // stays when the text cannot be read.
    u.salary = salaryToSave(in.salary, salaryTouched, u.salary).value_or(u.salary);
    u.emergencyContact = trimmed(in.emergencyContact);
    u.dateOfJoining = state.dateOfJoining;
    return u;
}

std::string credentialsText(std::string_view name, std::string_view staffCode, std::string_view phone) {
    std::string out = "Login Credentials for ";
    out.append(name).append("\nStaff Code: ").append(staffCode).append("\nPhone: ").append(phone);
    return out;
}

// ---- Guards -----------------------------------------------------------------

std::string refusalOf(const std::vector<UserModel>& users, const std::string& actingUserId,
                      const UserChange& change) {
    const auto it = std::find_if(users.begin(), users.end(),
                                 [&](const UserModel& u) { return u.id == change.targetId; });
    // Deleting a user who is already gone passes, so a repeated deletion is no error; any other
    // change needs the user to exist.
    if (it == users.end()) return change.removes ? std::string() : "This user no longer exists";
    const UserModel& target = *it;
    // Only a real switch from active to inactive counts; sending false for an inactive user
    // changes nothing.
    const bool deactivates = change.active && !*change.active && target.isActive;
    // Only leaving the owner role is guarded. An accountant may become a salesman without these
    // checks.
    const bool demotes = change.role && *change.role != UserRole::owner && target.role == UserRole::owner;
    if (!change.removes && !deactivates && !demotes) return {};
    // Comes before the owner count, so people acting on themselves get the message about their own
    // user. The last return is reached only by a demotion.
    if (target.id == actingUserId) {
        if (change.removes) return "You cannot delete your own user";
        if (deactivates) return "You cannot deactivate your own user";
        return "You cannot change your own role";
    }
    if (activeOwner(target)) {
        // The count includes the target, so 1 means no other active owner would remain. With two,
        // one is left and the change passes. An inactive owner is not counted and skips this test.
        const auto owners = std::count_if(users.begin(), users.end(), activeOwner);
        if (owners <= 1) return "The business needs at least one active owner";
    }
    return {};
}

// ---- Commission settings ----------------------------------------------------

PercentCheck checkPercent(std::string_view text, const std::string& emptyMessage,
                          const std::string& rangeMessage) {
    const std::string t = trimmed(text);
    if (t.empty()) return {std::nullopt, emptyMessage};
    const std::optional<double> v = fmt::readNumber(t);
    // NaN compares false with both bounds, so isfinite is needed to turn it away. Exactly 0 and
    // exactly 100 pass.
    if (!v || !std::isfinite(*v) || *v < 0 || *v > 100) return {std::nullopt, rangeMessage};
    return {*v, {}};
}

PercentCheck checkRate(std::string_view text) {
    return checkPercent(text, "Please enter a commission rate", "Enter a valid rate between 0 and 100");
}

PercentCheck checkMargin(std::string_view text) {
    return checkPercent(text, "Please enter a minimum margin", "Enter a valid margin between 0 and 100");
}

std::string percentText(double value) { return fmt::quantity(value); }

// ---- Incentive tiers --------------------------------------------------------

std::string monthName(int month) {
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    if (month < 1 || month > 12) return {};
    return names[month - 1];
}

std::vector<int> yearChoices(int currentYear) {
    std::vector<int> out;
    // For 2025 this gives 2024 to 2028, five entries.
    for (int y = currentYear - 1; y <= currentYear + 3; ++y) out.push_back(y);
    return out;
}

// The month is not padded: salesman "s1" in March 2025 gives "s1_3_2025". Looking up a stored
// configuration depends on the same form.
std::string configId(const std::string& salesmanId, int month, int year) {
    return salesmanId + "_" + std::to_string(month) + "_" + std::to_string(year);
}

// The figures stand in the order sales target, commission target, bonus, as in checkTiers and
// tierInputsOf.
std::vector<IncentiveTierConfig> defaultTiers() {
    return {
        {"Tier 1", 50000, 5000, 1000},
        {"Tier 2", 100000, 10000, 2500},
        {"Tier 3", 200000, 20000, 5000},
    };
}

std::string tierFieldText(double amount) {
    if (!(amount > 0)) return {};
    return fmt::fixed(amount, 0);
}

// Keeps blank and unreadable apart: blank is 0, the counterpart of tierFieldText showing 0 as
// blank, while unreadable text gives no value for checkTiers to report.
std::optional<double> readTierAmount(std::string_view text) {
    const std::string t = trimmed(text);
    if (t.empty()) return 0.0;
    return fmt::readNumber(t);
}

TierCheck checkTiers(const std::vector<TierInput>& input) {
    TierCheck out;
    for (const TierInput& t : input) {
        const auto sales = readTierAmount(t.salesTarget);
        const auto commission = readTierAmount(t.commissionTarget);
        const auto bonus = readTierAmount(t.bonusAmount);
        // Each refusal returns an empty ladder, so tiers accepted earlier in the loop are never
        // handed out beside an error. All three amounts must be readable before their ranges are
        // tested.
        if (!sales) return {{}, t.name + ": Sales target is not a number"};
        if (!commission) return {{}, t.name + ": Commission target is not a number"};
        if (!bonus) return {{}, t.name + ": Bonus amount is not a number"};
        // A blank sales target or bonus was read as 0 and is refused here; a blank commission
        // target is accepted as 0.
        if (!(*sales > 0)) return {{}, t.name + ": Sales target must be > 0"};
        if (!(*bonus > 0)) return {{}, t.name + ": Bonus amount must be > 0"};
        if (*commission < 0) return {{}, t.name + ": Commission target must be 0 or more"};
        out.tiers.push_back({t.name, *sales, *commission, *bonus});
    }
    return out;
}

void renumberTiers(std::vector<TierInput>& tiers) {
    for (std::size_t i = 0; i < tiers.size(); ++i) tiers[i].name = "Tier " + std::to_string(i + 1);
}

bool removeTier(std::vector<TierInput>& tiers, std::size_t index) {
    // The size test also covers an empty list, so a removal leaves at least one tier.
    if (tiers.size() <= 1 || index >= tiers.size()) return false;
    tiers.erase(tiers.begin() + static_cast<std::ptrdiff_t>(index));
    // addTier names by count, so gaps would cause duplicates: dropping the first of three would
    // leave "Tier 2" and "Tier 3", and the next one added would be "Tier 3" again.
    renumberTiers(tiers);
    return true;
}

void addTier(std::vector<TierInput>& tiers) {
    // The new tier does not pass checkTiers until its sales target and bonus are filled in.
    tiers.push_back({"Tier " + std::to_string(tiers.size() + 1), {}, {}, {}});
}

std::vector<TierInput> tierInputsOf(const std::vector<IncentiveTierConfig>& tiers) {
    std::vector<TierInput> out;
    for (const auto& t : tiers)
        out.push_back({t.tierName, tierFieldText(t.salesTarget), tierFieldText(t.commissionTarget),
                       tierFieldText(t.bonusAmount)});
    return out;
}

}  // namespace tallyvo::staff_rules

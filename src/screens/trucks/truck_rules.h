#pragma once
// What the vehicle screens compute: days until a paper falls due, its label
// and colour band, a truck's alerts and figures, a haul trip's figures and
// the record it saves, a truck's expense breakdown, and the truck form's
// reading. Plain functions; the screens only show and wire them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"
#include "models/staff_member_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"

namespace tallyvo::truck_rules {

// ---- Papers and alerts ----

// Whole days from now (with its time of day) to the date, truncated toward
// zero; none for no date. The owner's notification panel counts alike.
std::optional<std::int64_t> daysUntil(const std::optional<DateTime>& date, const DateTime& now);
// "Not set", "Expired 3d ago", "Expires today", "5d left".
std::string alertLabel(std::optional<std::int64_t> days);

enum class Band { grey, red, orange, green };
// None grey; 0 and below red; 1 to 7 orange; above 7 green.
Band bandOf(std::optional<std::int64_t> days);

struct Alert {
    std::string type;  // "Insurance", "Renewal" or "Service"
    std::int64_t days = 0;
    bool operator==(const Alert&) const = default;
};
inline constexpr std::int64_t kAlertDays = 7;
// Insurance, renewal, then next service: each set date 7 days away or
// fewer (overdue included).
std::vector<Alert> alertsOf(const TruckModel& truck, const DateTime& now);
// "Insurance: 3d left".
std::string chipText(const Alert& alert);

// ---- Figures ----

using Summaries = std::map<std::string, RealMap>;

struct Figures {
    double income = 0, expenses = 0, profit = 0, trips = 0;
    bool operator==(const Figures&) const = default;
};
// The truck's summary; a missing summary or key counts as 0.
Figures figuresOf(const Summaries& summaries, const std::string& truckId);
// "Rs.1250": whole rupees, no separators; a loss "Rs.-500".
std::string moneyText(double value);
// "12": a whole count.
std::string countText(double value);

struct TripCard {
    std::string qty;     // "1500 kg"
    std::string rate;    // "Rs.25.0/kg"
    std::string income;  // "Rs.37500"
    std::string cost;    // "Rs.2500"
    std::string profit;  // "Rs.35000"
    bool loss = false;
    bool operator==(const TripCard&) const = default;
};
// Worked out from the trip's quantity, rate and expenses, whatever its
// status; the stored totals are not read.
TripCard tripCard(const TruckTripModel& trip);

struct BreakdownRow {
    std::string code;
    std::string label;
    double total = 0;
    double share = 0;  // percent of the grand total; 0 when that is not above 0
};
struct Breakdown {
    double grandTotal = 0;
    std::vector<BreakdownRow> rows;  // largest first; ties in first-met order
};
// Every expense of every trip (active and completed), per category code,
// trips in the order given.
Breakdown breakdownOf(const std::vector<TruckTripModel>& trips);
// "80.0%".
std::string shareText(double share);

// ---- Haul trip ----

struct TripCategory {
    std::string_view code;
    std::string_view icon;
};
inline constexpr std::array<TripCategory, 6> kTripCategories{{{"fuel", "⛽"},
                                                              {"driver_allowance", "🍴"},
                                                              {"labor", "👷"},
                                                              {"maintenance", "🔧"},
                                                              {"toll", "🚧"},
                                                              {"other", "🧾"}}};
std::string_view tripCategoryIcon(std::string_view code);

struct TripFigures {
    double qty = 0, rate = 0, income = 0, expenses = 0, profit = 0;
    // Income, expenses and profit are all finite numbers.
    bool finite() const;
};
// Texts that are not numbers count as 0.
TripFigures tripFigures(std::string_view qtyText, std::string_view rateText,
                        const std::vector<TruckTripExpense>& expenses);
// "Rs.37500.00" (the income box).
std::string incomeBoxText(double income);
// "PROFIT" from 0 up, else "LOSS"; the amount without its sign.
std::string resultLabel(double profit);
std::string resultAmount(double profit);

// "Required" when blank once trimmed.
std::optional<std::string> routeError(std::string_view text);
// The quantity or rate field's refusal, naming it: "Total Qty (Kg) is
// required", "... must be a number", "... cannot be negative".
std::optional<std::string> numberError(std::string_view text, const std::string& field);

struct TripInput {
    std::string from, to, qty, rate, notes;
    std::vector<TruckTripExpense> expenses;
};
// The trip saved: an opened trip keeps its id, start, purchase and
// creation; the truck's present name; totals only when completing.
TruckTripModel tripRecord(const TripInput& in, const TruckModel& truck, const std::optional<TruckTripModel>& opened,
                          const std::string& id, bool complete, const DateTime& now);

// The expense amount's refusal ("Amount must be a number", "... must be
// greater than 0", "Amount is required"), or none.
std::optional<std::string> tripExpenseError(std::string_view amountText);
// The note trimmed, none when blank.
TruckTripExpense tripExpense(std::string_view code, std::string_view amountText, std::string_view note,
                             const std::string& id, const DateTime& now);

// ---- Truck form ----

struct TruckInput {
    std::string name, numberPlate;
    std::optional<StaffMemberModel> driver;
    bool active = true;
    std::string insuranceProvider, policyNumber, premium;
    std::optional<DateTime> insuranceExpiry, renewalExpiry, lastService, nextService;
    std::string renewalNotes, lastServiceCost, serviceInterval = "90", servicingNotes;
};
// The form's entries for a truck (a new truck when none).
TruckInput inputOf(const std::optional<TruckModel>& truck, const std::vector<StaffMemberModel>& staff);
// "Name and Number Plate are required" when either is blank; else the
// first figure refused by its field's name (premium, service cost, interval).
std::optional<std::string> truckError(const TruckInput& in);
// The trimmed text as a whole number, 90 when it is not one.
std::int64_t serviceIntervalOf(std::string_view text);
// The truck saved: an edit keeps its id, creation and business; a new one
// is active.
TruckModel truckRecord(const TruckInput& in, const std::optional<TruckModel>& edited, const std::string& id,
                       const DateTime& now);
// "Driver", "Laborer", "Helper", "Other".
std::string staffRoleLabel(StaffRole role);

}  // namespace tallyvo::truck_rules

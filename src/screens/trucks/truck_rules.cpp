/*
 * Turns truck and trip records into the labels, colour bands, totals and rows to show, and typed
 * form text back into records. A day count from daysUntil feeds the label, the band and the alert
 * list, while tripFigures supplies the sums that tripRecord stores. The functions share no state:
 * the present time and the ids for new records come in as arguments. Checks and builders are
 * separate steps. The error functions return a refusal text or none, whereas the builders refuse
 * nothing and put a fallback number in place of unreadable text, so the check has to run before
 * the build.
 */
#include "screens/trucks/truck_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screens/owner/notification_overlay_rules.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"

namespace tallyvo::truck_rules {

using customer_rules::trim;

// ---- Papers and alerts ----

std::optional<std::int64_t> daysUntil(const std::optional<DateTime>& date, const DateTime& now) {
    if (!date) return std::nullopt;
    return overlay::daysUntil(*date, now);
}

// The unset case is tested first because the later lines dereference the value. A count of -3 is
// negated to read "Expired 3d ago".
std::string alertLabel(std::optional<std::int64_t> days) {
    if (!days) return "Not set";
    if (*days < 0) return "Expired " + std::to_string(-*days) + "d ago";
    if (*days == 0) return "Expires today";
    return std::to_string(*days) + "d left";
}

// The tests run from most to least urgent, so each needs only an upper bound: 0 is red, 7 is still
// orange, 8 is green. Sharing kAlertDays with alertsOf means a paper listed there is red or orange
// here.
Band bandOf(std::optional<std::int64_t> days) {
    if (!days) return Band::grey;
    if (*days <= 0) return Band::red;
    if (*days <= kAlertDays) return Band::orange;
    return Band::green;
}

std::vector<Alert> alertsOf(const TruckModel& truck, const DateTime& now) {
    std::vector<Alert> alerts;
    // Pointers into the truck avoid copying the dates; they are used only within this call. The
    // order of the rows is the order of the alerts.
    const std::pair<const char*, const std::optional<DateTime>*> dates[] = {
        {"Insurance", &truck.insuranceExpiryDate},
        {"Renewal", &truck.renewalExpiryDate},
        {"Service", &truck.nextServiceDate},
    };
    for (const auto& [type, date] : dates) {
        const auto days = daysUntil(*date, now);
        // There is no lower bound, so a paper 3 days overdue (-3) stays listed, while an unset
        // date gives no count and is passed over.
        if (days && *days <= kAlertDays) alerts.push_back({type, *days});
    }
    return alerts;
}

std::string chipText(const Alert& alert) { return alert.type + ": " + alertLabel(alert.days); }

// ---- Figures ----

Figures figuresOf(const Summaries& summaries, const std::string& truckId) {
    Figures f;
    const auto it = summaries.find(truckId);
    if (it == summaries.end()) return f;
    // Looks keys up with find because the summaries are const and a missing key must read as 0. It
    // goes through the iterator, so it may run only after the end check above.
    auto value = [&](const char* key) {
        const auto v = it->second.find(key);
        return v == it->second.end() ? 0.0 : v->second;
    };
    f.income = value("totalIncome");
    f.expenses = value("totalExpenses");
    f.profit = value("profit");
    f.trips = value("totalTrips");
    return f;
}

std::string moneyText(double value) { return fmt::moneyWhole(value); }

std::string countText(double value) { return fmt::fixed(value, 0); }

TripCard tripCard(const TruckTripModel& trip) {
    TripCard c;
    c.qty = fmt::fixed(trip.totalQtyKg, 0) + " kg";
    c.rate = fmt::money(trip.marketRatePerKg) + "/kg";
    c.income = moneyText(trip.marketRatePerKg * trip.totalQtyKg);
    c.cost = moneyText(trip.calculatedExpenses());
    const double profit = trip.calculatedProfit();
    c.profit = moneyText(profit);
    // Taken from the unrounded profit, so a loss of less than one rupee still sets the flag.
    c.loss = profit < 0;
    return c;
}

// Totals are gathered per category first, then shares, then order. Fuel 5000, toll 2000 and fuel
// 3000 become fuel 8000 and toll 2000, a grand total of 10000, and shares of 80 and 20.
Breakdown breakdownOf(const std::vector<TruckTripModel>& trips) {
    Breakdown b;
    for (const auto& trip : trips)
        for (const auto& e : trip.expenses) {
            auto row = std::find_if(b.rows.begin(), b.rows.end(),
                                    [&](const BreakdownRow& r) { return r.code == e.category; });
            // The iterator is not used again after push_back, which may move the rows and
            // invalidate it.
            if (row == b.rows.end())
                b.rows.push_back({e.category, TruckTripExpense::categoryLabel(e.category), e.amount, 0});
            else
                row->total += e.amount;
        }
    for (const auto& r : b.rows) b.grandTotal += r.total;
    // Needs the finished grand total, hence a second pass. The test avoids dividing by zero when
    // there are no amounts.
    for (auto& r : b.rows) r.share = b.grandTotal > 0 ? r.total / b.grandTotal * 100.0 : 0.0;
    // A stable sort keeps categories with equal totals in the order they were first met.
    std::stable_sort(b.rows.begin(), b.rows.end(),
                     [](const BreakdownRow& x, const BreakdownRow& y) { return x.total > y.total; });
    return b;
}

std::string shareText(double share) { return fmt::fixed(share, 1) + "%"; }

// ---- Haul trip ----

std::string_view tripCategoryIcon(std::string_view code) {
    for (const auto& c : kTripCategories)
        if (c.code == code) return c.icon;
    // An unlisted code gets the same icon as "other".
    return "🧾";
}

bool TripFigures::finite() const {
    // Very large entries can overflow the product to infinity, and infinity less infinity is not a
    // number, so each result is tested.
    return std::isfinite(income) && std::isfinite(expenses) && std::isfinite(profit);
}

TripFigures tripFigures(std::string_view qtyText, std::string_view rateText,
                        const std::vector<TruckTripExpense>& expenses) {
    TripFigures f;
    f.qty = fmt::readNumberOr(qtyText, 0.0);
    f.rate = fmt::readNumberOr(rateText, 0.0);
    // 1500 at 25 gives an income of 37500; expenses of 2500 leave a profit of 35000.
    f.income = f.qty * f.rate;
    for (const auto& e : expenses) f.expenses += e.amount;
    f.profit = f.income - f.expenses;
    return f;
}

std::string incomeBoxText(double income) { return fmt::money(income); }

std::string resultLabel(double profit) { return profit >= 0 ? "PROFIT" : "LOSS"; }

// The sign is dropped because resultLabel carries it: -500 shows as "LOSS" beside the amount for
// 500.
std::string resultAmount(double profit) { return moneyText(std::fabs(profit)); }

std::optional<std::string> routeError(std::string_view text) {
    if (trim(text).empty()) return "Required";
    return std::nullopt;
}

std::optional<std::string> numberError(std::string_view text, const std::string& field) {
    auto read = fmt::readField(text, {field, false, false, true, std::nullopt});
    // The error is a member of a local, which a plain return would copy, so it is moved out
    // explicitly.
    if (!read.ok()) return std::move(read.error);
    return std::nullopt;
}

TruckTripModel tripRecord(const TripInput& in, const TruckModel& truck, const std::optional<TruckTripModel>& opened,
                          const std::string& id, bool complete, const DateTime& now) {
    const TripFigures f = tripFigures(in.qty, in.rate, in.expenses);
    TruckTripModel t;
    t.id = opened ? opened->id : id;
    t.truckId = truck.id;
    t.truckName = truck.name;
    t.status = complete ? TruckTripStatus::completed : TruckTripStatus::active;
    t.fromLocation = trim(in.from);
    t.toLocation = trim(in.to);
    t.startTime = opened ? opened->startTime : now;
    // Set only on completion; an active trip is saved without an end time, even if the opened one
    // had one.
    if (complete) t.endTime = now;
    t.totalQtyKg = f.qty;
    t.marketRatePerKg = f.rate;
    if (opened) t.purchaseId = opened->purchaseId;
    t.expenses = in.expenses;
    // An active trip keeps the model's default totals, since its expenses may still change.
    if (complete) {
        t.totalIncome = f.income;
        t.totalExpenses = f.expenses;
        t.profit = f.income - f.expenses;
    }
    t.notes = trim(in.notes);
    t.createdAt = opened ? opened->createdAt : now;
    t.updatedAt = now;
    if (opened) t.businessId = opened->businessId;
    return t;
}

std::optional<std::string> tripExpenseError(std::string_view amountText) {
    auto read = fmt::readField(amountText, fmt::kPaidAmount);
    if (!read.ok()) return std::move(read.error);
    return std::nullopt;
}

TruckTripExpense tripExpense(std::string_view code, std::string_view amountText, std::string_view note,
                             const std::string& id, const DateTime& now) {
    TruckTripExpense e;
    e.id = id;
    // Stored as given, without a check against kTripCategories.
    e.category = code;
    e.amount = fmt::readNumberOr(amountText, 0.0);
    const std::string trimmed = trim(note);
    if (!trimmed.empty()) e.note = trimmed;
    e.timestamp = now;
    return e;
}

// ---- Truck form ----

TruckInput inputOf(const std::optional<TruckModel>& truck, const std::vector<StaffMemberModel>& staff) {
    TruckInput in;
    // A new truck starts from the TruckInput defaults: active, with an interval of "90".
    if (!truck) return in;
    const TruckModel& t = *truck;
    in.name = t.name;
    in.numberPlate = t.numberPlate;
    // Only an active staff member is matched. If the driver is inactive or gone from the list, the
    // form holds no driver, and truckRecord then saves none.
    if (t.driverId && !t.driverId->empty())
        for (const auto& s : staff)
            if (s.id == *t.driverId && s.isActive) in.driver = s;
    in.active = t.isActive;
    in.insuranceProvider = t.insuranceProvider;
    in.policyNumber = t.insurancePolicyNumber;
    // Zero shows as a blank field, and truckRecord reads a blank back as 0, so an untouched field
    // keeps its value.
    in.premium = t.insurancePremium > 0 ? fmt::quantity(t.insurancePremium) : "";
    in.insuranceExpiry = t.insuranceExpiryDate;
    in.renewalExpiry = t.renewalExpiryDate;
    in.renewalNotes = t.renewalNotes;
    in.lastService = t.lastServiceDate;
    in.nextService = t.nextServiceDate;
    in.lastServiceCost = t.lastServiceCost > 0 ? fmt::quantity(t.lastServiceCost) : "";
    in.serviceInterval = std::to_string(t.serviceIntervalDays);
    in.servicingNotes = t.servicingNotes;
    return in;
}

std::optional<std::string> truckError(const TruckInput& in) {
    if (trim(in.name).empty() || trim(in.numberPlate).empty()) return "Name and Number Plate are required";
    // Fields are read in this order and the first refusal ends the loop, so one message is
    // returned at a time.
    for (const auto& [text, field] : {std::pair{&in.premium, fmt::NumberField{"Premium Amount", false, false, true, 0.0}},
                                      {&in.lastServiceCost, {"Last Service Cost", false, false, true, 0.0}},
                                      {&in.serviceInterval, {"Service Interval (days)", true, false, false, 90.0}}})
        if (auto read = fmt::readField(*text, field); !read.ok()) return std::move(read.error);
    return std::nullopt;
}

std::int64_t serviceIntervalOf(std::string_view text) {
    // Whole days, read as every other field is (Nepali digits too); 90 otherwise.
    const auto value = fmt::readNumber(text);
    // 45 passes, 45.5 falls back to 90. Not-a-number fails the trunc comparison and infinity fails
    // the bound, which also keeps the cast below within the range of the integer type.
    if (!value || *value != std::trunc(*value) || std::abs(*value) > 9007199254740992.0) return 90;
    return static_cast<std::int64_t>(*value);
}

TruckModel truckRecord(const TruckInput& in, const std::optional<TruckModel>& edited, const std::string& id,
                       const DateTime& now) {
    TruckModel t;
    t.id = edited ? edited->id : id;
    t.name = trim(in.name);
    t.numberPlate = trim(in.numberPlate);
    // Name and phone are copied beside the id, so later changes to the staff record do not reach
    // the truck until it is saved again.
    if (in.driver) {
        t.driverId = in.driver->id;
        t.driverName = in.driver->name;
        t.driverPhone = in.driver->phone;
    }
    // The form's active switch counts only for an edit.
    t.isActive = edited ? in.active : true;
    t.createdAt = edited ? edited->createdAt : now;
    t.updatedAt = now;
    t.insuranceProvider = trim(in.insuranceProvider);
    t.insurancePolicyNumber = trim(in.policyNumber);
    // Dates come from the form alone with no fallback to the edited truck, so clearing one there
    // clears it in the record.
    t.insuranceExpiryDate = in.insuranceExpiry;
    t.insurancePremium = fmt::readNumberOr(in.premium, 0.0);
    t.renewalExpiryDate = in.renewalExpiry;
    t.renewalNotes = trim(in.renewalNotes);
    t.lastServiceDate = in.lastService;
    t.nextServiceDate = in.nextService;
    t.lastServiceCost = fmt::readNumberOr(in.lastServiceCost, 0.0);
    t.serviceIntervalDays = serviceIntervalOf(in.serviceInterval);
    t.servicingNotes = trim(in.servicingNotes);
    if (edited) t.businessId = edited->businessId;
    return t;
}

std::string staffRoleLabel(StaffRole role) {
    switch (role) {
    case StaffRole::driver: return "Driver";
    case StaffRole::laborer: return "Laborer";
    case StaffRole::helper: return "Helper";
    case StaffRole::other: return "Other";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new role is not handled.
    return "Other";
}

}  // namespace tallyvo::truck_rules

/*
 * Decides whether the numbers in a JSON record or posting input are acceptable. Two tables give
 * each collection and each posting a rule: the kind of figure its named fields hold, the kind for
 * other numbers, and a sample of the data. A check looks up the rule, walks the JSON while keeping
 * the path of keys, lets figureOf() pick the kind from that path and figureRefusal() test the
 * range and wholeness. The result is a text for the user, empty when nothing is refused, and the
 * first refusal ends the walk. Inputs of postings also have a limit on their lines.
 */
#include "platform/rights/content_table.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/incentive_config_model.h"
#include "models/monthly_closing.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/refused_record.h"
#include "models/route_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_batch.h"
#include "models/stock_counting_task_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo::rights {

namespace {

using F = Figure;

// Figures every row shares: stored times and positions.
const std::vector<FieldFigure> kCommon = {
    {"seconds", F::Stamp}, {"nanoseconds", F::Stamp}, {"latitude", F::Coordinate}, {"longitude", F::Coordinate},
};

// The row's own figures come first, and figureOf() takes the first match, so a row could give a
// shared name such as "seconds" another kind.
std::vector<FieldFigure> with(std::vector<FieldFigure> own) {
    own.insert(own.end(), kCommon.begin(), kCommon.end());
    return own;
}

// ---- Samples: each record with one of every nested list entry ------------------

SalesModel sampleSale() {
    // A default record has empty lists, so its JSON would show none of the fields of their
    // entries; one default entry in each list brings them into the sample.
    SalesModel s;
    SalesLineItem line;
    line.costBreakdown.push_back(BatchCostSlice{});
    s.lineItems.push_back(line);
    s.commissionAmount = 0.0;
    return s;
}
PurchaseModel samplePurchase() {
    PurchaseModel p;
    p.items.push_back(PurchaseItemModel{});
    return p;
}
TripModel sampleTrip() {
    TripModel t;
    t.expenses.push_back(TripExpense{});
    t.damages.push_back(TripDamage{});
    return t;
}
VanTransactionModel sampleVanMove() {
    VanTransactionModel v;
    v.items.push_back(VanTransactionItem{});
    v.latitude = 0.0;
    v.longitude = 0.0;
    return v;
}
SalesReturnModel sampleReturn() {
    SalesReturnModel r;
    r.lineItems.push_back(ReturnLineItem{});
    return r;
}
StockCountingTaskModel sampleCount() {
    StockCountingTaskModel t;
    t.entries.push_back(StockCountEntry{});
    return t;
}
IncentiveConfigModel sampleTargets() {
    IncentiveConfigModel c;
    c.tiers.push_back(IncentiveTierConfig{});
    return c;
}

// The sample of a record that needs nothing filled in: its default value as JSON. It has the same
// shape as the lambdas in the tables, so a row can name it directly.
template <class R>
Json plain() {
    return R{}.toJson();
}

// ---- Figures of the records -------------------------------------------------------

const std::vector<FieldFigure> kSaleFigures = with({
    {"quantity", F::Measure},           {"baseQuantity", F::Quantity}, {"conversionFactor", F::Measure},
    {"qty", F::Measure},                // a slice of an old fractional batch
});
// Names not listed take the `otherwise` kind of the row that uses the list. In a purchase,
// "quantity" must be whole and "totalQtyKg" may be 12.5, while a price is judged as an Amount.
const std::vector<FieldFigure> kPurchaseFigures = with({
    {"quantity", F::Quantity}, {"totalQtyKg", F::Measure},
});
// "cashShortage" is the one figure here that may be below 0.
const std::vector<FieldFigure> kTripFigures = with({
    {"quantity", F::Quantity}, {"customerCount", F::Whole}, {"cashShortage", F::SignedAmount},
});
const std::vector<FieldFigure> kVanFigures = with({{"quantity", F::Quantity}});
const std::vector<FieldFigure> kReturnFigures = with({{"quantity", F::Quantity}, {"conversionFactor", F::Measure}});
// Used by the postings that request and approve an adjustment. The stock before it may be
// negative, the new stock may not; the "stock_adjustments" row below has its own, wider figures
// for stored records.
const std::vector<FieldFigure> kAdjustmentFigures = with({{"oldStock", F::SignedQuantity}, {"newStock", F::Quantity}});
const std::vector<FieldFigure> kCountFigures = with({{"countedQty", F::Quantity}});
const std::vector<FieldFigure> kTargetFigures = with({{"month", F::Whole}, {"year", F::Whole}});

}  // namespace

// One row per collection of the rights table. A new collection gets its row
// here (with a sample of its record) before any role can write it.
const std::vector<ContentRule>& collectionContentRules() {
    // Built on the first call and never changed, so pointers into it stay valid for the rest of
    // the program. It copies the figure lists above, so it must not be called from the
    // initialisation of another file's globals, when those lists may still be empty.
    static const std::vector<ContentRule> rules = {
        {"products",
         with({{"godownStock", F::SignedQuantity},
               {"vanStock", F::SignedQuantity},
               {"totalVanStock", F::SignedQuantity},
               {"openingStock", F::SignedQuantity},
               {"reorderLevel", F::Quantity},
               {"factor", F::Measure}}),
         F::Amount,
         [] {
             ProductModel p;
             p.sellingUnits.push_back(SellingUnit{});
             return p.toJson();
         }},
        {"customers",
         with({{"openingBalance", F::SignedAmount},
               {"outstandingBalance", F::SignedAmount},
               {"openingOwed", F::SignedAmount},
               {"creditLeft", F::SignedAmount},
               {"salesOwed", F::SignedAmount},
               {"openSales", F::Whole}}),
         F::Amount,
         [] {
             CustomerModel c;
             c.latitude = 0.0;
             c.longitude = 0.0;
             return c.toJson();
         }},
        {"suppliers", with({{"openingBalance", F::SignedAmount}, {"outstandingBalance", F::SignedAmount}}), F::Amount,
         plain<SupplierModel>},
        {"orders", kSaleFigures, F::Amount,
         [] {
             OrderModel o;
             o.lineItems.push_back(OrderLineItem{});
             o.latitude = 0.0;
             o.longitude = 0.0;
             return o.toJson();
         }},
        {"routes", with({{"scheduleDays", F::Whole}}), F::Amount, plain<RouteModel>},
        {"expenses", kCommon, F::Amount, plain<ExpenseModel>},
        // A decided adjustment comes back from a restore as it was, an old
        // negative count included; a pending one's sign is the service's rule.
        {"stock_adjustments", with({{"oldStock", F::SignedQuantity}, {"newStock", F::SignedQuantity}}), F::Amount,
         plain<StockAdjustmentModel>},
        {"stock_counting_tasks", kCountFigures, F::Amount, [] { return sampleCount().toJson(); }},
        {"trips", kTripFigures, F::Amount, [] { return sampleTrip().toJson(); }},
        {"staff", kCommon, F::Amount, plain<StaffMemberModel>},
        {"trucks", with({{"serviceIntervalDays", F::Whole}}), F::Amount, plain<TruckModel>},
        {"truck_trips", with({{"profit", F::SignedAmount}, {"totalQtyKg", F::Measure}}), F::Amount,
         [] {
             TruckTripModel t;
             t.expenses.push_back(TruckTripExpense{});
             return t.toJson();
         }},
        {"staff_salaries", kCommon, F::Amount, plain<StaffSalaryModel>},
        {"audit_logs", kCommon, F::Amount, [] { return Json{{"action", "created"}, {"module", "sale"}}; }},
        {"sales", kSaleFigures, F::Amount, [] { return sampleSale().toJson(); }},
        {"purchases", kPurchaseFigures, F::Amount, [] { return samplePurchase().toJson(); }},
        {"receipts", kCommon, F::Amount, plain<ReceiptModel>},
        {"supplier_payments", kCommon, F::Amount, plain<SupplierPaymentModel>},
        {"sales_returns", kReturnFigures, F::Amount, [] { return sampleReturn().toJson(); }},
        {"van_transactions", kVanFigures, F::Amount, [] { return sampleVanMove().toJson(); }},
        {"stock_batches", with({{"originalQty", F::Measure}, {"remainingQty", F::Measure}}), F::Amount,
         plain<StockBatch>},
        {"commissions", kCommon, F::Amount, plain<CommissionModel>},
        {"incentive_configs", kTargetFigures, F::Amount, [] { return sampleTargets().toJson(); }},
        {"monthly_closings",
         with({{"year", F::Whole},
               {"month", F::Whole},
               {"customerBalances", F::SignedAmount},
               {"supplierBalances", F::SignedAmount}}),
         F::Amount,
         [] {
             // The keys of these maps are ids, which no figure can name. For "c1" the lookup goes
             // on to the enclosing "customerBalances", so a balance of -250 is accepted there.
             MonthlyClosing m;
             m.customerBalances["c1"] = 0.0;
             m.supplierBalances["s1"] = 0.0;
             return m.toJson();
         }},
        {"daily_stats", kCommon, F::Amount, [] { return Json{{"totalSales", 0.0}, {"salesCount", 0}}; }},
        {"counters", with({{"current", F::Whole}}), F::Amount, [] { return Json{{"current", 0}}; }},
        {"businesses/settings", kCommon, F::Amount,
         [] { return Json{{"commissionRate", 0.0}, {"minProfitMarginPercent", 0.0}}; }},
        {"users", kCommon, F::Amount, plain<UserModel>},
        // The owner's product categories: names only.
        {"categories", kCommon, F::Amount, [] { return Json{{"name", "Rice"}}; }},
        // Each salesman's van figures, by product, kept by the van postings.
        {"van_stock", with({{"products", F::SignedQuantity}}), F::Amount,
         [] { return Json{{"salesmanId", "sm1"}, {"products", {{"p1", 0}}}}; }},
        // A sale or bill line of a product, as its record holds it.
        // A sale line's own figures at its top: base units, selling units,
        // money.
        {"product_lines", with({{"quantity", F::Measure}, {"baseQuantity", F::Quantity}, {"conversionFactor", F::Measure},
                                {"qty", F::Measure}, {"units", F::Measure}, {"uncosted", F::Measure}}),
         F::Amount,
         [] {
             // The nested "line" is judged by the same list as the top level: its "quantity" is a
             // Measure, its "baseQuantity" must be whole, and its money falls back to Amount.
             return Json{{"productId", "p1"}, {"kind", "sale"},  {"sourceId", "s1"}, {"date", "2025-01-01T00:00:00.000"},
                         {"party", "Shop"},   {"units", 2.0},    {"quantity", 2.0}, {"amount", 200.0},
                         {"discount", 5.0},   {"costed", 150.0}, {"uncosted", 0.0},
                         {"line", sampleSale().lineItems.front().toJson()}};
         }},
        // A record the server refused, kept for attention as it was sent: a
        // balance or shortage in it may be below 0.
        {"refused_records", kCommon, F::SignedAmount, [] { return Json{{"id", "r"}, {"record", Json::object()}}; }},
    };
    return rules;
}

// One row per posting of the rights table: the figures of its input.
const std::vector<ContentRule>& postingContentRules() {
    // The optional last list of a row names the fields whose sign is left to the posting; without
    // it a negative figure is refused here, unless its kind is signed. A row may also be looser
    // than the one for the stored record: a "baseQuantity" of 2.5 passes for "createSale" but is
    // refused for "sales".
    static const std::vector<ContentRule> rules = {
        // The posting words a line's wholeness itself ("a whole number of packet").
        {"createSale", with({{"quantity", F::Measure}, {"baseQuantity", F::Measure}, {"conversionFactor", F::Measure},
                             {"qty", F::Measure}}),
         F::Amount,
         [] { return Json{{"sale", sampleSale().toJson()}, {"commission", CommissionModel{}.toJson()}}; },
         {"quantity", "baseQuantity", "unitPrice", "discount", "totalAmount", "cashReceived", "creditAmount"}},
        {"createReceipt", kCommon, F::Amount, [] { return Json{{"receipt", ReceiptModel{}.toJson()}}; },
         {"amount"}},
        {"createSalesReturn", kReturnFigures, F::Amount,
         [] { return Json{{"salesReturn", sampleReturn().toJson()}}; },
         {"quantity", "unitPrice", "returnAmount", "totalReturnAmount"}},
        {"createPurchase", kPurchaseFigures, F::Amount, [] { return Json{{"purchase", samplePurchase().toJson()}}; },
         {"quantity", "purchasePrice", "discount", "total", "transportationCost", "laborCost", "otherDirectCosts",
          "totalAmount", "billDiscount", "paidAmount"}},
        {"updatePurchase", kPurchaseFigures, F::Amount,
         [] { return Json{{"old", samplePurchase().toJson()}, {"new", samplePurchase().toJson()}}; },
         {"quantity", "purchasePrice", "discount", "total", "transportationCost", "laborCost", "otherDirectCosts",
          "totalAmount", "billDiscount", "paidAmount"}},
        {"createSupplierPayment", kCommon, F::Amount,
         [] { return Json{{"payment", SupplierPaymentModel{}.toJson()}}; },
         {"amount"}},
        {"postVanTransaction", kVanFigures, F::Amount,
         [] { return Json{{"transaction", sampleVanMove().toJson()}}; },
         {"quantity"}},
        {"startTripUnlessActive", kTripFigures, F::Amount, [] { return Json{{"trip", TripModel{}.toJson()}}; }},
        {"closeTrip", kTripFigures, F::Amount,
         [] {
             // The lists stand beside the trip's id here, not inside a trip record. The path
             // "damages", "quantity" still finds the trip figures, because only the key names
             // count.
             return Json{{"tripId", "t"},
                         {"damages", Json::array({TripDamage{}.toJson()})},
                         {"expenses", Json::array({TripExpense{}.toJson()})},
                         {"cashDeposited", 0.0}};
         },
         {"amount", "quantity", "cashDeposited"}},
        {"requestStockAdjustment", kAdjustmentFigures, F::Amount,
         [] { return Json{{"adjustment", StockAdjustmentModel{}.toJson()}}; },
         {"newStock"}},
        {"approveStockAdjustment", kAdjustmentFigures, F::Amount,
         [] { return Json{{"adjustment", StockAdjustmentModel{}.toJson()}, {"approvedBy", "o"}}; }},
        {"rejectStockAdjustment", kCommon, F::Amount,
         [] { return Json{{"adjustmentId", "a"}, {"rejectedBy", "o"}, {"reason", "r"}}; }},
        {"submitStockCounting", kCountFigures, F::Amount,
         [] {
             // This row leaves no sign to the posting, so a "countedQty" of -1 is refused here
             // already, in the task as well as in the separate entries.
             return Json{{"task", sampleCount().toJson()},
                         {"entries", Json::array({StockCountEntry{}.toJson()})},
                         {"adjustedBy", "s"}};
         }},
        // An order moves no stock: loose kilograms may be taken down as asked.
        {"createOrder", with({{"quantity", F::Measure}, {"baseQuantity", F::Measure}, {"conversionFactor", F::Measure}}),
         F::Amount,
         [] {
             // Only "quantity" has its sign left to the posting: -2 passes this check there, but
             // is refused here in "baseQuantity".
             OrderModel o;
             o.lineItems.push_back(OrderLineItem{});
             o.latitude = 0.0;
             o.longitude = 0.0;
             return Json{{"order", o.toJson()}};
         },
         {"quantity"}},
        {"createExpense", kCommon, F::Amount, [] { return Json{{"expense", ExpenseModel{}.toJson()}}; },
         {"amount"}},
        {"createCommission", kCommon, F::Amount, [] { return Json{{"commission", CommissionModel{}.toJson()}}; }},
        {"saveCommissionSettings", kCommon, F::Amount,
         [] { return Json{{"commissionRate", 0.0}, {"minProfitMarginPercent", 0.0}}; }},
        {"saveIncentiveConfig", kTargetFigures, F::Amount,
         [] { return Json{{"config", sampleTargets().toJson()}}; }},
        {"paySalary", kCommon, F::Amount,
         [] { return Json{{"notes", ""}, {"paidBy", "o"}, {"paymentMethod", "cash"}, {"salaryRecordId", "s"}}; }},
        {"closeMonth", with({{"year", F::Whole}, {"month", F::Whole}}), F::Amount,
         [] { return Json{{"year", 2025}, {"month", 1}}; }},
        {"getNextInvoiceNumber", kCommon, F::Amount, [] { return Json::object(); }},
        {"seedVanStock", kCommon, F::Amount, [] { return Json{{"salesmanId", "sm1"}}; }},
        {"rebuildVanStock", kCommon, F::Amount, [] { return Json{{"salesmanIds", Json::array({"sm1"})}}; }},
        {"restoreAuditEntries", kCommon, F::Amount,
         [] {
             // "entries" is one of the lists tooManyLines() counts, so one call can restore at
             // most kMostLines audit entries; a longer log has to be sent in parts.
             return Json{{"backupDate", "2025-01-01T00:00:00.000"},
                         {"entries", Json::array({Json{{"id", "a"}, {"action", "created"}, {"module", "sale"},
                                                       {"changes", Json::object()}, {"__docId__", "a"}}})}};
         }},
        {"refreshDayFigures", kCommon, F::Amount, [] { return Json{{"days", Json::array({"2025-01-01"})}}; }},
        {"rebuildDayFigures", kCommon, F::Amount, [] { return Json::object(); }},
        {"updateSale", kSaleFigures, F::Amount, [] { return Json{{"sale", sampleSale().toJson()}}; }},
        {"keepProductFigures", kCommon, F::Amount, [] { return Json{{"productIds", Json::array({"p1"})}}; }},
        {"rebuildSettlements", kCommon, F::Amount, [] { return Json{{"all", false}}; }},
        {"recordRefusal", kCommon, F::SignedAmount,
         [] {
             // The record is kept as it was sent, so its figures get the wide SignedAmount instead
             // of the sale's own kinds: a quantity of -2.5 passes here, though "createSale" and
             // "sales" have narrower rules.
             RefusedRecord r;
             r.kind = "sale";
             r.record = sampleSale().toJson();
             return Json{{"refused", r.toJson()}};
         }},
        {"dropRefusal", kCommon, F::Amount, [] { return Json{{"id", "r"}}; }},
    };
    return rules;
}

// Returns null when the collection has no row, which callers have to handle.
const ContentRule* findCollectionContentRule(std::string_view collectionPath) {
    // Only the part before the first slash counts, so a path such as "sales/x/y" is judged as
    // "sales". Without a slash find() gives npos and the whole path is the key.
    std::string_view key = collectionPath.substr(0, collectionPath.find('/'));
    // The row is listed under its full path, which the cut above can never yield, so every path
    // under "businesses" is led to it here.
    if (key == "businesses") key = "businesses/settings";
    for (const auto& r : collectionContentRules())
        if (r.name == key) return &r;
    return nullptr;
}

// The name has to match a row exactly; null means the posting has no rule, which
// postingInputRefusal() turns into a refusal.
const ContentRule* findPostingContentRule(std::string_view posting) {
    for (const auto& r : postingContentRules())
        if (r.name == posting) return &r;
    return nullptr;
}

// Searches from the innermost key outwards, so the nearest name with a figure wins. For "sale",
// "lineItems", "quantity" under "createSale" the last key already gives Measure; for "products",
// "p1" in "van_stock" the outer one gives SignedQuantity.
Figure figureOf(const ContentRule& rule, const std::vector<std::string_view>& keys) {
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        for (const auto& f : rule.figures)
            if (f.field == *k) return f.figure;
    return rule.otherwise;
}

// Expects a JSON number; the caller has checked that. Returns the reason for a refusal, starting
// with the field's name, or an empty text.
std::string figureRefusal(Figure figure, const Json& number, std::string_view field, Judge judge) {
    const std::string name(field);
    double v = 0;
    bool whole = true;
    // Tested first because is_number_integer() is true for unsigned values too, and one above the
    // signed range would turn negative when read as int64.
    if (number.is_number_unsigned()) {
        const auto u = number.get<std::uint64_t>();
        v = static_cast<double>(u);
    } else if (number.is_number_integer()) {
        v = static_cast<double>(number.get<std::int64_t>());
    } else {
        v = number.get<double>();
        // NaN compares false with both bounds, so without this test it would pass the range check
        // below.
        if (!std::isfinite(v)) return name + " must be a finite number";
        // A floating value without a fraction counts as whole: 3.0 passes, 3.5 does not.
        whole = std::floor(v) == v;
    }
    // The range of a plain Amount, from which the other kinds change only what differs. Whole
    // keeps both bounds and adds just the demand for a whole number.
    double low = 0, high = kMostMoney;
    bool mustBeWhole = false;
    switch (figure) {
        case F::Amount: break;
        case F::SignedAmount: low = -kMostMoney; break;
        case F::Quantity: high = kMostUnits; mustBeWhole = true; break;
        case F::SignedQuantity: low = -kMostUnits; high = kMostUnits; mustBeWhole = true; break;
        case F::Measure: high = kMostUnits; break;
        case F::Whole: mustBeWhole = true; break;
        case F::Coordinate: low = -180; high = 180; break;
        case F::Stamp: high = 1e13; mustBeWhole = true; break;
    }
    // Widens the range to mirror its upper bound, so the size is still limited: a Quantity then
    // runs from -kMostUnits to kMostUnits. The demand for a whole number stays, and the signed
    // kinds do not change.
    if (judge == Judge::AllButSign) low = -high;
    // Comes before the range, so a value that fails both is told about the fraction first.
    if (mustBeWhole && !whole) return name + " must be a whole number";
    // Both bounds are allowed values.
    if (v < low || v > high) {
        char buf[96];
        // Only the bounds go through the fixed buffer; the field's name, which can have any
        // length, is added outside it.
        std::snprintf(buf, sizeof buf, " must be between %.0f and %.0f", low, high);
        return name + buf;
    }
    return {};
}

namespace {

// Looks at the innermost key alone, unlike figureOf(): a listed name does not pass its leave on to
// the fields inside it.
bool worded(const ContentRule& rule, const std::vector<std::string_view>& keys) {
    if (keys.empty()) return false;
    for (auto f : rule.signWorded)
        if (f == keys.back()) return true;
    return false;
}

// Goes depth first and stops at the first refusal. Texts, booleans and nulls have no figure and
// pass. `keys` is the path to `v` and is restored after each field, so one vector serves the whole
// walk.
std::string walk(const ContentRule& rule, const Json& v, std::vector<std::string_view>& keys, Judge judge) {
    // AllButSign takes effect only for the fields the rule lists. Under "createReceipt" an
    // "amount" of -5 passes, while a negative Amount under another name is still refused. A bare
    // number at the top has no key and is called "value".
    if (v.is_number())
        return figureRefusal(figureOf(rule, keys), v, keys.empty() ? "value" : keys.back(),
                             judge == Judge::AllButSign && worded(rule, keys) ? Judge::AllButSign : Judge::All);
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The view points at the key inside the document, so the document must stay unchanged
            // and alive during the walk.
            keys.push_back(it.key());
            std::string r = walk(rule, it.value(), keys, judge);
            keys.pop_back();
            if (!r.empty()) return r;
        }
    } else if (v.is_array()) {
        // Items add no key of their own and are judged under the name of the list: in
        // "scheduleDays" holding [1, 3] both numbers are looked up as "scheduleDays".
        for (const auto& item : v)
            if (std::string r = walk(rule, item, keys, judge); !r.empty()) return r;
    }
    return {};
}

}  // namespace

// With an earlier version in `changedFrom`, only top-level fields that are new or different are
// judged, so an old figure outside today's limits does not block an edit elsewhere in the record.
// Without one, or when either side is not an object, the whole document is judged.
std::string numbersRefusal(const ContentRule& rule, const Json& doc, const Json* changedFrom, Judge judge) {
    std::vector<std::string_view> keys;
    if (!doc.is_object() || changedFrom == nullptr || !changedFrom->is_object()) return walk(rule, doc, keys, judge);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // The comparison covers the whole field: when one entry of a list changes, every entry of
        // that list is judged again.
        if (const auto was = changedFrom->find(it.key()); was != changedFrom->end() && *was == it.value()) continue;
        // Replaces what the last round left, so the path starts at this field just as it would in
        // a full walk.
        keys.assign(1, it.key());
        if (std::string r = walk(rule, it.value(), keys, judge); !r.empty()) return r;
    }
    return {};
}

namespace {

// The lists of a posting's input that hold its lines, at the top or in its record.
std::string tooManyLines(const Json& input) {
    static constexpr std::string_view kLineLists[] = {"lineItems", "items", "expenses", "damages", "entries"};
    const auto check = [](const Json& part) -> std::string {
        if (!part.is_object()) return {};
        for (auto key : kLineLists) {
            const auto it = part.find(std::string(key));
            // Exactly kMostLines entries are allowed. The limit holds for each list by itself, not
            // for all lists of the input together.
            if (it != part.end() && it->is_array() && it->size() > kMostLines)
                return "At most " + std::to_string(kMostLines) + " lines in one entry (" + std::string(key) + " has " +
                       std::to_string(it->size()) + "); split it into several";
        }
        return {};
    };
    // Looks at the top first, for inputs such as that of "closeTrip", which carry their lists
    // directly.
    if (std::string r = check(input); !r.empty()) return r;
    // Then one level down, where a record has its lines: "sale" with its "lineItems", or both
    // "old" and "new" of "updatePurchase". Lists nested deeper are not counted.
    if (input.is_object())
        for (const auto& [key, part] : input.items())
            if (std::string r = check(part); !r.empty()) return r;
    return {};
}

}  // namespace

// A posting without a row is refused, so a new posting needs its row before any input for it gets
// through. An empty result means only that the figures and line counts are acceptable; the signs
// of the listed fields are still for the posting to judge.
std::string postingInputRefusal(std::string_view posting, const Json& input) {
    const ContentRule* rule = findPostingContentRule(posting);
    if (rule == nullptr) return "No content rule for " + std::string(posting);
    // Counted before the numbers are walked, so an oversized list is turned away without judging
    // each of its lines.
    if (std::string lines = tooManyLines(input); !lines.empty()) return lines;
    return numbersRefusal(*rule, input, nullptr, Judge::AllButSign);
}

}  // namespace tallyvo::rights

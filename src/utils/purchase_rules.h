#pragma once
// What the purchase entry and the purchase list compute: the bill's totals
// down to its landed cost, the transport fill, a line from a quantity and
// price in any selling unit, the bill handed to the data service, and the
// list's status, date window, filters, summary and texts. Plain C++, tested
// without widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/supplier_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"

namespace tallyvo::purchase_entry {

// "Rs.2,400.00", "-Rs.50.00": the entry screen's money.
std::string rs(double value);
// A typed number; blank or unreadable counts as 0.
double fieldValue(std::string_view text);
// A stored figure put back in its field: "24.0", "12.5" (the shortest form,
// ".0" on whole numbers).
std::string fieldText(double value);

// The texts of the form's number fields.
struct Fields {
    std::string billDiscount = "0";
    std::string paidAmount;
    std::string transportCost = "0";
    std::string laborCost = "0";
    std::string otherCosts = "0";
    std::string marketRate;
    std::string totalQtyKg;
};

struct Totals {
    double gross = 0;            // sum of quantity x price
    double productDiscount = 0;  // sum of the lines' discounts
    double totalAmount = 0;      // gross less product discounts
    double billDiscount = 0;
    double net = 0;  // what the bill asks to be paid
    double paid = 0;
    double balance = 0;  // net less paid; may be negative
    double transport = 0;
    double labor = 0;
    double other = 0;
    double directCosts = 0;
    double landed = 0;  // net plus direct costs
    double totalQtyKg = 0;
    double marketRate = 0;
};
Totals totals(const std::vector<PurchaseItemModel>& lines, const Fields& fields);

// The Transport Cost text after kg or rate changed: rate x kg in whole
// rupees (halves up) when both are above 0; none keeps the typed cost.
std::optional<std::string> transportFill(std::string_view kgText, std::string_view rateText);

// A line card: "Rice / चामल" and "24.0 x Rs.100.00  -  Disc: Rs.50.00".
std::string lineTitle(const PurchaseItemModel& line);
std::string lineSubtitle(const PurchaseItemModel& line);

// ---- The add-item dialog -------------------------------------------------

// "Rice / चामल", or the name alone.
std::string productTitle(const ProductModel& product);
// Name, Nepali name or category holds the search text, case aside; an
// empty search matches every product.
bool productMatches(const ProductModel& product, std::string_view search);
// Plain text order of names (capitals before small letters); equal names
// keep their order.
void sortByName(std::vector<ProductModel>& products);
void sortByName(std::vector<SupplierModel>& suppliers);
// "piece (base)"; "Box (12 piece) — Rs.1200" with the price of a whole box.
std::string unitEntryLabel(const SellingUnit& unit, const ProductModel& product);
// The price field for one of the unit: purchase price x factor, two decimals.
std::string unitPriceText(const ProductModel& product, const SellingUnit& unit);
// "Quantity (Box)", or "Quantity" without a unit.
std::string quantityLabel(const std::optional<SellingUnit>& unit);

struct LineInput {
    std::string quantity = "1";
    std::string price;  // per chosen unit; blank: the product's price for it
    std::string discount = "0";
};
struct LineResult {
    std::optional<PurchaseItemModel> line;
    std::string error;  // the message when no line is made
};
// The line in base units: quantity q x f, price p / f, total q x p - d.
// `unit` none: the product's base unit. Refuses q <= 0, a unit whose
// factor is not a finite number above 0, a negative price or discount and
// a discount above q x p.
LineResult lineFromUnit(const ProductModel& product, const std::optional<SellingUnit>& unit, const LineInput& input);

// The first figure of a bill the books cannot carry, named as the form
// names it, or "" when none: each line's quantity above 0, price and
// discount not below 0, a discount no more than its line; the bill
// discount, paid amount and direct costs not below 0, the bill discount no
// more than the lines after their discounts (so the bill never totals
// below 0).
std::string billRefusal(const std::vector<PurchaseItemModel>& lines, const Fields& fields);

// ---- The supplier picker -------------------------------------------------

// Name or phone holds the search text, case aside.
bool supplierMatches(const SupplierModel& supplier, std::string_view search);
// "9841 • Balance: Rs.1500": the balance in whole rupees.
std::string supplierRowDetail(const SupplierModel& supplier);
// "R"; "?" for an empty name.
std::string initial(const std::string& name);

// ---- Saving ----------------------------------------------------------------

struct BillForm {
    // The bill being edited, as opened; none for a new bill.
    const PurchaseModel* editing = nullptr;
    // A new bill's id, creation time and trip id, made once per screen so a
    // retry after an unseen success reaches the same documents.
    std::string newId;
    DateTime newCreatedAt;
    std::string newTripId;
    std::string supplierId;
    std::string supplierName;
    DateTime date;
    std::vector<PurchaseItemModel> lines;
    Fields fields;
    std::string paymentMethod = "Cash";
    std::string notes;
    std::string reference;
    bool useOwnTruck = false;
    bool truckChosen = false;
};

// The trip the bill links to. A new bill gets its trip id when the box is
// ticked, a truck chosen and the kg above 0. An edit keeps the stored trip
// while the box stays ticked, and never names a trip that is not stored.
std::optional<std::string> tripIdFor(const BillForm& form);
// Whether saving stores a new haul trip first (a new bill with a trip).
bool makesTrip(const BillForm& form);
PurchaseModel buildPurchase(const BillForm& form);
// The haul trip of a new bill brought on an own truck.
TruckTripModel buildTrip(const std::string& id, const TruckModel& truck, const std::string& supplierName,
                         const Fields& fields, const DateTime& now);
// "Truck 1 (BA 2 KHA 1234)".
std::string truckLabel(const TruckModel& truck);

}  // namespace tallyvo::purchase_entry

namespace tallyvo::purchase_list {

enum class Status { paid, partial, unpaid };
Status status(const PurchaseModel& bill);
// "PAID", "PARTIAL", "UNPAID".
std::string statusLabel(Status status);
// totalAmount less the bill discount.
double net(const PurchaseModel& bill);
// What the bill still owes: net less paid, 0 when that is not above 0.
double due(const PurchaseModel& bill);

// The first day of the month of `now`, 00:00.
DateTime monthStart(const DateTime& now);

struct Filters {
    DateTime from;
    DateTime to;
    std::optional<std::string> supplierId;
    std::optional<std::string> paymentMethod;
    // The filter button's dot; the date range does not count.
    bool any() const { return supplierId.has_value() || paymentMethod.has_value(); }
};
// From `from` up to 24 hours after `to`, both ends included.
bool inWindow(const DateTime& date, const DateTime& from, const DateTime& to);
std::vector<PurchaseModel> applyFilters(const std::vector<PurchaseModel>& bills, const Filters& filters);

struct Summary {
    double total = 0;  // sum of totalAmount
    double paid = 0;
    double due = 0;  // sum of the bills' dues
    std::int64_t count = 0;
};
Summary summarize(const std::vector<PurchaseModel>& bills);

// 12 -> "12", 2.5 -> "2.5" (one decimal unless whole).
std::string quantityText(double quantity);
// "Rice / चामल x10 + 2 items"; "-" for a bill without lines.
std::string productSummary(const PurchaseModel& bill);

struct SupplierChoice {
    std::string id;
    std::string name;
};
// One entry per supplier id met in the list (the newest bill names it),
// sorted by lower-cased name; bills without a supplier id give none.
std::vector<SupplierChoice> uniqueSuppliers(const std::vector<PurchaseModel>& bills);
// The distinct methods in plain text order.
std::vector<std::string> uniquePaymentMethods(const std::vector<PurchaseModel>& bills);

}  // namespace tallyvo::purchase_list

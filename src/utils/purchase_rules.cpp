/*
 * Turns the typed texts of a purchase bill into figures, lines and records to store, and derives
 * what the bill list shows from those records. A line starts in lineFromUnit, which converts a
 * quantity and price in a selling unit to base units. Those lines and the form's field texts meet
 * in totals, which both billRefusal and buildPurchase read. billRefusal has to pass before
 * buildPurchase, since the sums count unreadable text as 0. In the list half, net feeds status and
 * due, and due feeds summarize. The functions keep no state between calls.
 */
#include "utils/purchase_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "models/enums.h"
#include "utils/formats.h"
#include "utils/messages.h"

namespace tallyvo::purchase_entry {

namespace {

// `lowered` is already lower-cased.
bool holdsLowered(const std::string& field, const std::string& lowered) {
    return read::asciiLower(field).find(lowered) != std::string::npos;
}

}  // namespace

std::string rs(double value) { return fmt::money(value); }

double fieldValue(std::string_view text) { return fmt::readNumberOr(text, 0); }

std::string fieldText(double value) { return fmt::quantity(value); }

Totals totals(const std::vector<PurchaseItemModel>& lines, const Fields& fields) {
    // Example: one line of 24 x 100 with 50 off, bill discount 100, paid 1000 and transport 500
    // gives gross 2400, totalAmount 2350, net 2250, balance 1250 and landed 2750.
    Totals t;
    for (const auto& l : lines) {
        t.gross += l.quantity * l.purchasePrice;
        t.productDiscount += l.discount;
    }
    t.totalAmount = t.gross - t.productDiscount;
    t.billDiscount = fieldValue(fields.billDiscount);
    t.net = t.gross - t.productDiscount - t.billDiscount;
    t.paid = fieldValue(fields.paidAmount);
    // Paying more than the net makes this negative. billRefusal lets that pass, and
    // purchase_list::due reports 0 for such a bill.
    t.balance = t.net - t.paid;
    t.transport = fieldValue(fields.transportCost);
    t.labor = fieldValue(fields.laborCost);
    t.other = fieldValue(fields.otherCosts);
    t.directCosts = t.transport + t.labor + t.other;
    t.landed = t.net + t.directCosts;
    t.totalQtyKg = fieldValue(fields.totalQtyKg);
    t.marketRate = fieldValue(fields.marketRate);
    return t;
}

std::optional<std::string> transportFill(std::string_view kgText, std::string_view rateText) {
    const double kg = fieldValue(kgText);
    const double rate = fieldValue(rateText);
    // Written as !(x > 0) so that a NaN also gives none. Example: 1001 kg at 2.5 is 2502.5, which
    // fills in as "2503".
    if (!(kg > 0) || !(rate > 0)) return std::nullopt;
    return fmt::fixed(rate * kg, 0);  // both positive: half away from zero is half up
}

std::string lineTitle(const PurchaseItemModel& line) {
    return line.productNameNepali.empty() ? line.productName : line.productName + " / " + line.productNameNepali;
}

std::string lineSubtitle(const PurchaseItemModel& line) {
    std::string s = fmt::quantity(line.quantity) + " x " + rs(line.purchasePrice);
    if (line.discount > 0) s += "  -  Disc: " + rs(line.discount);
    return s;
}

std::string productTitle(const ProductModel& product) {
    return product.nameNepali.empty() ? product.name : product.name + " / " + product.nameNepali;
}

bool productMatches(const ProductModel& product, std::string_view search) {
    const std::string lowered = read::asciiLower(search);
    if (lowered.empty()) return true;
    return holdsLowered(product.name, lowered) || holdsLowered(product.nameNepali, lowered) ||
           holdsLowered(product.category, lowered);
}

void sortByName(std::vector<ProductModel>& products) {
    std::stable_sort(products.begin(), products.end(),
                     [](const ProductModel& a, const ProductModel& b) { return a.name < b.name; });
}

void sortByName(std::vector<SupplierModel>& suppliers) {
    std::stable_sort(suppliers.begin(), suppliers.end(),
                     [](const SupplierModel& a, const SupplierModel& b) { return a.name < b.name; });
}

std::string unitEntryLabel(const SellingUnit& unit, const ProductModel& product) {
    if (unit.factor == 1) return unit.name + " (base)";
    return unit.name + " (" + purchase_list::quantityText(unit.factor) + " " + product.unit + ") — Rs." +
           fmt::fixed(product.purchasePrice * unit.factor, 0);
}

std::string unitPriceText(const ProductModel& product, const SellingUnit& unit) {
    return fmt::fixed(unit.factor == 1 ? product.purchasePrice : product.purchasePrice * unit.factor, 2);
}

std::string quantityLabel(const std::optional<SellingUnit>& unit) {
    return unit ? "Quantity (" + unit->name + ")" : std::string("Quantity");
}

LineResult lineFromUnit(const ProductModel& product, const std::optional<SellingUnit>& unit, const LineInput& input) {
    // Without a chosen unit the first entry of allSellingUnits() is used, so that list must not be
    // empty and must start with the base unit. The unit is copied, so nothing below depends on how
    // long the list lives.
    const SellingUnit used = unit ? *unit : product.allSellingUnits().front();
    const double f = used.factor;
    // Has to come before the fields are read: the factor scales the default price and later
    // divides the typed one.
    if (!std::isfinite(f) || !(f > 0)) return {std::nullopt, "Invalid unit factor"};
    // Stock holds whole pieces: the posting refuses a part of one, so the form does first.
    const auto qf = fmt::readUnitQuantity(input.quantity, {"Quantity", false, false, false, std::nullopt}, f, product.unit);
    // A blank quantity gets the same message as a zero one. The match is on the exact wording, so
    // rewording the message in readUnitQuantity would end this replacement unnoticed.
    if (!qf.ok()) return {std::nullopt, qf.error == "Quantity is required" ? "Quantity must be greater than 0" : qf.error};
    const double q = qf.value;
    // The default is the price of one whole chosen unit, not of a base unit: a purchase price of
    // 100 with factor 12 gives 1200.
    const auto pf = fmt::readField(input.price, {"Purchase Price", false, false, true, product.purchasePrice * f});
    if (!pf.ok()) return {std::nullopt, pf.error};
    const double p = pf.value;
    const auto df = fmt::readField(input.discount, {"Discount", false, false, true, 0.0});
    if (!df.ok()) return {std::nullopt, df.error};
    const double d = df.value;
    // The small tolerance absorbs floating-point error in q * p, so a discount equal to the whole
    // line is still accepted.
    if (d > q * p + 1e-9) return {std::nullopt, "Discount cannot be more than the line amount"};
    PurchaseItemModel line;
    line.productId = product.id;
    line.productName = product.name;
    line.productNameNepali = product.nameNepali;
    // Quantity is multiplied and price divided by the same factor, so their product stays q * p
    // apart from rounding, and totals() gets the same gross. Example: 2 boxes of 12 at 1200 with
    // 50 off become 24 at 100, total 2350.
    line.quantity = q * f;
    line.purchasePrice = p / f;
    line.discount = d;
    line.total = q * p - d;
    // Transport is entered once for the whole bill and stored there by buildPurchase, so the line
    // carries none.
    line.transportCostPerUnit = 0;
    return {line, {}};
}

std::string billRefusal(const std::vector<PurchaseItemModel>& lines, const Fields& fields) {
    for (const auto& l : lines) {
        const std::string name = "\"" + l.productName + "\": ";
        // The negated comparison catches NaN as well as 0 and below; isfinite then catches
        // infinity. The price and discount checks below follow the same pattern.
        if (!(l.quantity > 0) || !std::isfinite(l.quantity)) return name + "Quantity must be greater than 0";
        if (!(l.purchasePrice >= 0) || !std::isfinite(l.purchasePrice))
            return name + "Purchase Price cannot be negative";
        if (!(l.discount >= 0) || !std::isfinite(l.discount)) return name + "Discount cannot be negative";
        // Checked again in base units, where the price has been through a division by the factor,
        // so the tolerance is needed here too.
        if (l.discount > l.quantity * l.purchasePrice + 1e-9)
            return name + "Discount cannot be more than the line amount";
    }
    // Typed text that is no number is refused by name, never counted as 0.
    const std::pair<const std::string*, const char*> typed[] = {
        {&fields.billDiscount, "Bill Discount"}, {&fields.paidAmount, "Paid Amount"},
        {&fields.transportCost, "Transport Cost"}, {&fields.laborCost, "Labor Cost"},
        {&fields.otherCosts, "Other Costs"}, {&fields.totalQtyKg, "Total Qty (Kg)"},
        {&fields.marketRate, "Market Rate (Rs/Kg)"}};
    for (const auto& [text, field] : typed)
        if (auto r = fmt::readField(*text, {field, false, false, true, 0.0}); !r.ok()) return r.error;
    const Totals t = totals(lines, fields);
    const std::pair<double, const char*> figures[] = {{t.billDiscount, "Bill Discount"},
                                                      {t.paid, "Paid Amount"},
                                                      {t.transport, "Transport Cost"},
                                                      {t.labor, "Labor Cost"},
                                                      {t.other, "Other Costs"}};
    for (const auto& [v, field] : figures)
        if (!(v >= 0) || !std::isfinite(v)) return std::string(field) + " cannot be negative";
    // The limit is the sum after line discounts, not the gross: lines of 2400 with 50 off allow a
    // bill discount of up to 2350.
    if (t.billDiscount > t.totalAmount + 1e-9) return "Bill Discount cannot be more than the bill after line discounts";
    return {};
}

bool supplierMatches(const SupplierModel& supplier, std::string_view search) {
    const std::string lowered = read::asciiLower(search);
    if (lowered.empty()) return true;
    return holdsLowered(supplier.name, lowered) || holdsLowered(supplier.phone, lowered);
}

std::string supplierRowDetail(const SupplierModel& supplier) {
    return supplier.phone + " • Balance: " + fmt::moneyWhole(supplier.outstandingBalance);
}

std::string initial(const std::string& name) {
    if (name.empty()) return "?";
    // The first character whole, even when it takes several bytes.
    std::size_t n = 1;
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail every
    // comparison below. std::toupper also needs a value in the unsigned char range.
    const auto lead = static_cast<unsigned char>(name[0]);
    // The lead byte of a UTF-8 character tells its length, tested from the longest down. "चामल"
    // starts with 0xE0, so its first three bytes are kept together.
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    std::string first = name.substr(0, std::min(n, name.size()));
    // Only single-byte characters are upper-cased; changing one byte of a longer sequence could
    // corrupt it.
    if (n == 1) first[0] = static_cast<char>(std::toupper(lead));
    return first;
}

std::optional<std::string> tripIdFor(const BillForm& form) {
    if (form.editing) {
        const auto& stored = form.editing->truckTripId;
        // On an edit the truck choice and the kg play no part. Unticking the box gives none, so
        // buildPurchase then writes the bill without its trip link.
        if (form.useOwnTruck && stored && !stored->empty()) return stored;
        return std::nullopt;
    }
    if (form.useOwnTruck && form.truckChosen && fieldValue(form.fields.totalQtyKg) > 0) return form.newTripId;
    return std::nullopt;
}

// Asks tripIdFor, as buildPurchase does, so the decision to store a trip and the link in the bill
// cannot disagree.
bool makesTrip(const BillForm& form) { return !form.editing && tripIdFor(form).has_value(); }

PurchaseModel buildPurchase(const BillForm& form) {
    const Totals t = totals(form.lines, form.fields);
    PurchaseModel p;
    // An edit keeps the id and creation time of the opened bill, so it stays the same record; only
    // a new bill takes the form's prepared values.
    p.id = form.editing ? form.editing->id : form.newId;
    p.businessId = "";
    p.supplierId = form.supplierId;
    p.supplierName = form.supplierName;
    p.date = form.date;
    p.items = form.lines;
    // Stored before the bill discount, which goes in its own field. purchase_list::net subtracts
    // it later, so storing t.net here would take the discount off twice.
    p.totalAmount = t.totalAmount;
    p.billDiscount = t.billDiscount;
    p.paidAmount = t.paid;
    p.paymentMethod = form.paymentMethod;
    p.notes = form.notes;
    p.referenceNumber = messages::trimmed(form.reference);
    p.createdAt = form.editing ? form.editing->createdAt : form.newCreatedAt;
    p.transportationCost = t.transport;
    p.laborCost = t.labor;
    p.otherDirectCosts = t.other;
    p.truckTripId = tripIdFor(form);
    p.marketRatePerKg = t.marketRate;
    p.totalQtyKg = t.totalQtyKg;
    return p;
}

// The id must be the one tripIdFor returned for the bill, or the bill's truckTripId would point to
// a different trip.
TruckTripModel buildTrip(const std::string& id, const TruckModel& truck, const std::string& supplierName,
                         const Fields& fields, const DateTime& now) {
    TruckTripModel trip;
    trip.id = id;
    trip.truckId = truck.id;
    trip.truckName = truck.name;
    trip.status = TruckTripStatus::active;
    trip.fromLocation = supplierName;
    trip.toLocation = "Godown";
    trip.startTime = now;
    trip.createdAt = now;
    trip.updatedAt = now;
    trip.totalQtyKg = fieldValue(fields.totalQtyKg);
    trip.marketRatePerKg = fieldValue(fields.marketRate);
    return trip;
}

std::string truckLabel(const TruckModel& truck) { return truck.name + " (" + truck.numberPlate + ")"; }

}  // namespace tallyvo::purchase_entry

namespace tallyvo::purchase_list {

Status status(const PurchaseModel& bill) {
    // Tested first, so a bill whose net is 0 counts as paid even with nothing paid. With a net of
    // 2250, paying 2250 is paid, 1000 is partial and 0 is unpaid.
    if (bill.paidAmount >= net(bill)) return Status::paid;
    if (bill.paidAmount > 0) return Status::partial;
    return Status::unpaid;
}

std::string statusLabel(Status status) {
    switch (status) {
    case Status::paid: return "PAID";
    case Status::partial: return "PARTIAL";
    case Status::unpaid: return "UNPAID";
    }
    // Reached only by a value outside the enumerators; without it such a call would run off the
    // end of the function.
    return "UNPAID";
}

double net(const PurchaseModel& bill) { return bill.totalAmount - bill.billDiscount; }

double due(const PurchaseModel& bill) {
    const double owed = net(bill) - bill.paidAmount;
    return owed > 0 ? owed : 0;
}

DateTime monthStart(const DateTime& now) { return DateTime::local(now.year(), now.month(), 1); }

bool inWindow(const DateTime& date, const DateTime& from, const DateTime& to) {
    // One day in microseconds. The LL suffix makes the product 64-bit, as 86,400,000,000 does not
    // fit a 32-bit int.
    constexpr std::int64_t kDay = 86'400LL * 1'000'000;
    // With `to` at 00:00 on the 31st, a bill from 18:00 that day is inside, and so is one at
    // exactly 00:00 on the next day.
    return !(date < from) && !(date > to.addMicros(kDay));
}

std::vector<PurchaseModel> applyFilters(const std::vector<PurchaseModel>& bills, const Filters& filters) {
    std::vector<PurchaseModel> out;
    // A bill must pass every filter that is set; an unset one lets it through. The order of the
    // input is kept.
    for (const auto& b : bills) {
        if (!inWindow(b.date, filters.from, filters.to)) continue;
        if (filters.supplierId && *filters.supplierId != b.supplierId) continue;
        if (filters.paymentMethod && *filters.paymentMethod != b.paymentMethod) continue;
        out.push_back(b);
    }
    return out;
}

Summary summarize(const std::vector<PurchaseModel>& bills) {
    Summary s;
    for (const auto& b : bills) {
        // Summed before bill discounts, while due is worked out after them, so total less paid
        // need not equal due. A bill of 2350 with 100 off and 1000 paid adds 1250 to due, not
        // 1350. An overpaid bill adds 0 and does not lower what others owe.
        s.total += b.totalAmount;
        s.paid += b.paidAmount;
        s.due += due(b);
        ++s.count;
    }
    return s;
}

std::string quantityText(double quantity) {
    return fmt::fixed(quantity, std::floor(quantity) == quantity ? 0 : 1);
}

std::string productSummary(const PurchaseModel& bill) {
    if (bill.items.empty()) return "-";
    const auto& first = bill.items.front();
    std::string s = first.productName;
    if (!first.productNameNepali.empty()) s += " / " + first.productNameNepali;
    // The quantity is in base units, as lineFromUnit stores it: 2 boxes of 12 show as "x24".
    s += " x" + quantityText(first.quantity);
    if (bill.items.size() > 1) s += " + " + std::to_string(bill.items.size() - 1) + " items";
    return s;
}

std::vector<SupplierChoice> uniqueSuppliers(const std::vector<PurchaseModel>& bills) {
    std::vector<SupplierChoice> out;
    std::set<std::string> seen;
    for (const auto& b : bills)
        if (!b.supplierId.empty() && seen.insert(b.supplierId).second) out.push_back({b.supplierId, b.supplierName});
    std::stable_sort(out.begin(), out.end(), [](const SupplierChoice& a, const SupplierChoice& b) {
        return read::asciiLower(a.name) < read::asciiLower(b.name);
    });
    return out;
}

std::vector<std::string> uniquePaymentMethods(const std::vector<PurchaseModel>& bills) {
    std::set<std::string> methods;
    // The set removes duplicates and sorts. A blank method is not skipped, so it gives an entry of
    // its own.
    for (const auto& b : bills) methods.insert(b.paymentMethod);
    return {methods.begin(), methods.end()};
}

}  // namespace tallyvo::purchase_list

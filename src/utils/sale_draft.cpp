/*
 * Turns what is entered on a sale screen into bill lines and then into a sale record. A picked
 * product or an order becomes lines, each checked against stock first and then against the
 * product's units, price and discount; the bill check repeats this over all lines, adding up what
 * they take from the same stock. Totals, profit and the cash and credit split are computed from
 * the lines, and the record builders store the clamped amounts. The functions keep no state, so
 * callers must run the refusal checks before building a sale: the builders check nothing
 * themselves.
 */
#include "utils/sale_draft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "utils/formats.h"
#include "utils/messages.h"

namespace tallyvo::sale_draft {

// The discount is an amount off the whole line, not off each unit: 3 x 50 with discount 20 gives
// 130.
double lineTotal(const SalesLineItem& line) { return line.quantity * line.unitPrice - line.discount; }

double billTotal(const std::vector<SalesLineItem>& lines) {
    double sum = 0.0;
    for (const auto& l : lines) sum += lineTotal(l);
    return sum;
}

// The price is per selling unit but the cost is per base unit, so the cost is scaled by the factor
// first. A box of 12 sold at 120 with pieces costing 8 earns 24; two boxes with discount 10 earn
// 38.
double lineProfit(const SalesLineItem& line) {
    return (line.unitPrice - line.costPrice * line.conversionFactor) * line.quantity - line.discount;
}

double billProfit(const std::vector<SalesLineItem>& lines) {
    double sum = 0.0;
    for (const auto& l : lines) sum += lineProfit(l);
    return sum;
}

// Profit as a percentage of the discounted total, not of the cost: profit 38 on a total of 230 is
// about 16.5. A total of 0 or less gives 0, which also avoids dividing by zero.
double margin(const std::vector<SalesLineItem>& lines) {
    const double total = billTotal(lines);
    return total > 0 ? billProfit(lines) / total * 100.0 : 0.0;
}

// Gives a usable figure for any text: unreadable or negative input counts as 0. The message for
// such input comes from cashError, so the two are needed together.
double cashFromText(std::string_view text) {
    const double v = fmt::readNumberOr(text, 0.0);
    return v > 0 ? v : 0.0;
}

std::string cashError(std::string_view text) {
    return fmt::readField(text, {"Cash Received", false, false, true, 0.0}).error;
}

std::optional<std::string> creditLimitWarning(const CustomerModel& customer, double balance, double credit) {
    // A limit of 0 means no limit, and a sale without credit never warns. Reaching the limit
    // exactly is allowed: with limit 5000 and balance 4800, credit of 200 passes and 201 warns.
    if (!(customer.creditLimit > 0) || !(credit > 0) || !(balance + credit > customer.creditLimit)) return std::nullopt;
    return "Credit limit exceeded (Limit: " + fmt::money(customer.creditLimit) + ")";
}

// The comparison with the total comes first, so a bill of 0 with no cash is paid rather than
// credit.
PaymentStatus paymentStatusFor(double total, double cash) {
    if (cash >= total) return PaymentStatus::paid;
    if (cash > 0) return PaymentStatus::partial;
    return PaymentStatus::credit;
}

// Figures for showing the split while cash is being entered. Unlike storedAmounts it keeps the
// cash as given: 250 against a total of 200 leaves cash at 250, fills the bar and shows change of
// 50. With a total of 0 or less, the bar, percentages and change keep their defaults.
PaymentSplit paymentSplit(double total, double cash) {
    PaymentSplit s;
    s.total = total;
    s.cash = cash;
    s.credit = total - cash;
    s.status = paymentStatusFor(total, cash);
    if (total > 0) {
        s.barFraction = std::clamp(cash / total, 0.0, 1.0);
        // Whole shares that add to 100: each rounded on its own can make 101.
        s.cashPercent = std::round(std::clamp(cash / total * 100.0, 0.0, 100.0));
        // Taken as the remainder: cash of 1 on 200 is 0.5 and 99.5 per cent, which would round to
        // 1 and 100, but here gives 1 and 99.
        s.creditPercent = 100.0 - s.cashPercent;
        s.showChange = cash > total;
        if (s.showChange) s.change = cash - total;
    }
    return s;
}

StoredAmounts storedAmounts(double total, double cash) {
    StoredAmounts a;
    a.totalAmount = total;
    // Change handed back is not stored as received: 250 against 200 is kept as 200 with no credit.
    // Negative cash counts as 0, leaving the whole total on credit.
    a.cashReceived = std::max(0.0, std::min(cash, total));
    a.creditAmount = total - a.cashReceived;
    if (a.creditAmount < 0) a.creditAmount = 0.0;  // a negative total (never from the picker)
    a.paymentStatus = paymentStatusFor(total, cash);
    return a;
}

std::string localInvoiceNumber(std::int64_t epochMillis) { return "LOCAL-" + std::to_string(epochMillis); }

// The stock this role sells from, in base units: a salesman's van, otherwise the godown. A product
// missing from the van map counts as 0, not as unknown.
std::int64_t availableStock(const ProductModel& product, UserRole role,
                            const std::map<std::string, std::int64_t>& vanStock) {
    if (role == UserRole::salesman) {
        const auto it = vanStock.find(product.id);
        return it == vanStock.end() ? 0 : it->second;
    }
    return product.godownStock;
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
    return read::asciiLower(text).find(read::asciiLower(query)) != std::string::npos;
}

std::vector<ProductModel> pickerProducts(const std::vector<ProductModel>& products, UserRole role,
                                         const std::map<std::string, std::int64_t>& vanStock,
                                         std::string_view query) {
    std::vector<ProductModel> out;
    for (const auto& p : products) {
        // Only salesmen have empty products hidden; other roles still see them, and lineRefusal
        // stops the sale when the godown is short.
        if (role == UserRole::salesman && availableStock(p, role, vanStock) <= 0) continue;
        if (!query.empty() && !containsIgnoringCase(p.name, query) && !containsIgnoringCase(p.nameNepali, query))
            continue;
        out.push_back(p);
    }
    return out;
}

std::string unitLabel(const SellingUnit& unit, const std::string& baseUnit) {
    if (unit.factor == 1.0) return unit.name + " (base)";
    const bool whole = std::floor(unit.factor) == unit.factor;
    return unit.name + " (" + fmt::fixed(unit.factor, whole ? 0 : 1) + " " + baseUnit + ") \u2014 " +
           fmt::moneyWhole(unit.pricePerUnit);
}

// Part of a base unit takes a whole one from stock, so 2.5 x 5 needs 13. The small subtraction
// absorbs binary noise: 0.07 x 100 comes out just above 7 and would otherwise be raised to 8.
std::int64_t neededBaseUnits(double quantity, double factor) {
    return static_cast<std::int64_t>(std::ceil(quantity * factor - 1e-9));
}

// Copies names, cost and factor into the line, so the bill's figures don't move when the product
// changes later. The quantity stays in the selling unit and baseQuantity holds it converted: 2
// boxes of 12 give 24.
SalesLineItem lineFor(const ProductModel& product, double quantity, double unitPrice, const SellingUnit& unit) {
    SalesLineItem l;
    l.productId = product.id;
    l.productName = product.name;
    l.productNameNepali = product.nameNepali;
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    l.discount = 0.0;
    l.commission = 0.0;
    l.costPrice = product.purchasePrice;
    l.sellingUnit = unit.name;
    l.conversionFactor = unit.factor;
    l.baseQuantity = quantity * unit.factor;
    return l;
}

namespace {

// Quantities: 0.1 x 10 must still be whole.
constexpr double kQuantitySlack = 1e-6;
// Rupee figures computed the same way elsewhere may differ in the last bits.
constexpr double kMoneySlack = 0.005;

// 25, 2.5 or 0.25: no trailing zeros.
std::string numberText(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string out = buf;
    while (!out.empty() && out.back() == '0') out.pop_back();
    // For whole numbers the zero stripping stops at the decimal point, so 100.000000 becomes
    // "100." and then "100"; the zeros before the point are never reached.
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// The product's unit the line names; a line naming none (or a name the
// product no longer has) at factor 1 is in the base unit.
std::optional<SellingUnit> unitOf(const ProductModel& product, const SalesLineItem& line) {
    const std::vector<SellingUnit> units = product.allSellingUnits();
    const std::string wanted = read::asciiLower(line.sellingUnit);
    // The name alone decides here; a matching unit with a different factor is still returned, so
    // that checkLine can report the factor it should have.
    for (const auto& u : units)
        if (read::asciiLower(u.name) == wanted) return u;
    if (std::abs(line.conversionFactor - 1.0) < kQuantitySlack) return units.front();
    return std::nullopt;
}

}  // namespace

// Checks one line against the product as it is now and stops at the first problem, so later checks
// can rely on earlier ones. The factor and base quantity in the result are filled only when no
// problem is found. Stock is not looked at here; lineRefusal does that.
LineCheck checkLine(const ProductModel& product, const SalesLineItem& line) {
    using P = LineCheck::Problem;
    LineCheck out;
    const auto fail = [&out](P problem, std::string message) {
        out.problem = problem;
        out.message = std::move(message);
        return out;
    };
    const std::string name = product.name.empty() ? product.id : product.name;
    if (!std::isfinite(line.quantity) || !(line.quantity > 0))
        return fail(P::quantity, "Quantity of " + name + " must be greater than 0");
    const std::optional<SellingUnit> unit = unitOf(product, line);
    if (!unit) return fail(P::unit, "Unit " + line.sellingUnit + " is not a unit of " + name);
    if (std::abs(line.conversionFactor - unit->factor) > kQuantitySlack)
        return fail(P::factor,
                    "Conversion factor of " + name + " must be " + numberText(unit->factor) + " for " + unit->name);
    // Uses the product's own factor rather than the line's nearly equal one. For a factor of 12, a
    // quantity of 2.5 gives 30 and passes, while 0.3 gives 3.6 and is refused. The test for less
    // than 1 catches tiny quantities that round to 0 within the slack.
    const double base = line.quantity * unit->factor;
    const double whole = std::round(base);
    if (std::abs(base - whole) > kQuantitySlack || whole < 1)
        return fail(P::wholeUnits, "Quantity of " + name + " must be a whole number of " + product.unit);
    // A base quantity of 0 or below is treated as not given and is not compared.
    if (line.baseQuantity > 0 && std::abs(line.baseQuantity - whole) > kQuantitySlack)
        return fail(P::baseQuantity, "Base quantity of " + name + " must be " + numberText(whole) + " " + product.unit);
    if (!std::isfinite(line.unitPrice) || !(line.unitPrice > 0))
        return fail(P::price, "Price of " + name + " must be greater than 0");
    const double gross = line.quantity * line.unitPrice;
    const std::string range = "Discount on " + name + " must be between 0 and Rs." + numberText(std::round(gross * 100) / 100);
    if (!std::isfinite(line.discount) || line.discount < 0) return fail(P::discountNegative, range);
    if (line.discount > gross + kMoneySlack) return fail(P::discountAbove, range);
    out.factor = unit->factor;
    out.baseQuantity = whole;
    return out;
}

std::string lineRefusal(const ProductModel& product, UserRole role,
                        const std::map<std::string, std::int64_t>& vanStock, const SalesLineItem& line,
                        std::int64_t alsoOnBill) {
    // alsoOnBill is what earlier lines already take, in base units. With 20 in stock and 15 taken,
    // a box of 12 needs 27 and is refused.
    const std::int64_t needed = neededBaseUnits(line.quantity, line.conversionFactor) + alsoOnBill;
    const std::int64_t available = availableStock(product, role, vanStock);
    if (available < needed) {
        if (role == UserRole::salesman) {
            const std::string& name = product.nameNepali.empty() ? product.name : product.nameNepali;
            return name + " समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्";
        }
        return "Insufficient stock! Godown has only " + std::to_string(available) + " " + product.unit +
               " available.";
    }
    using P = LineCheck::Problem;
    const LineCheck check = checkLine(product, line);
    // The cases named here get shorter wording without the product name; the remaining problems
    // keep the message made by checkLine.
    switch (check.problem) {
        case P::none: return {};
        case P::quantity: return "Quantity must be greater than 0";
        case P::price: return "Selling Price must be greater than 0";
        case P::discountNegative: return "Discount cannot be negative";
        case P::discountAbove: return "Discount cannot be more than the line amount";
        default: return check.message;
    }
}

std::string billRefusal(const std::vector<SalesLineItem>& lines, const std::vector<ProductModel>& products,
                        UserRole role, const std::map<std::string, std::int64_t>& vanStock) {
    // Base units taken so far by product id. Each line alone might fit the stock: with 20
    // available, two lines of 12 pass singly, but the second is checked as 24 and refused.
    std::map<std::string, std::int64_t> taken;
    for (const auto& line : lines) {
        const auto it = std::find_if(products.begin(), products.end(),
                                     [&](const ProductModel& p) { return p.id == line.productId; });
        if (it == products.end()) return line.productName + " is no longer in the product list";
        const std::string refusal = lineRefusal(*it, role, vanStock, line, taken[line.productId]);
        if (!refusal.empty()) return refusal;
        taken[line.productId] += neededBaseUnits(line.quantity, line.conversionFactor);
    }
    return {};
}

PickOutcome pick(const ProductModel& product, UserRole role, const std::map<std::string, std::int64_t>& vanStock,
                 std::string_view quantityText, std::string_view priceText, const std::optional<SellingUnit>& unit) {
    PickOutcome out;
    // Only the reading is refused here: a quantity or price at or below 0
    // is the line check's, after the stock check.
    const auto quantity = fmt::readField(quantityText, {"Quantity", false, true, true, 1.0});
    const auto price = fmt::readField(priceText, {"Selling Price", false, true, true, product.salesPrice});
    if (!quantity.ok() || !price.ok()) {
        // When both fields fail to read, the quantity's message is the one shown.
        out.refusal = quantity.ok() ? price.error : quantity.error;
        return out;
    }
    const SellingUnit chosen = unit ? *unit : product.allSellingUnits().front();
    const SalesLineItem line = lineFor(product, quantity.value, price.value, chosen);
    // Other lines already on the bill are not passed in here, so the same product picked twice is
    // caught only by billRefusal.
    out.refusal = lineRefusal(product, role, vanStock, line);
    if (out.refusal.empty()) out.line = line;
    return out;
}

std::vector<SalesLineItem> linesFromOrder(const OrderModel& order, const std::vector<ProductModel>& products) {
    std::vector<SalesLineItem> out;
    for (const auto& ol : order.lineItems) {
        SalesLineItem l;
        l.productId = ol.productId;
        l.productName = ol.productName;
        l.productNameNepali = ol.productNameNepali;
        l.quantity = ol.quantity;
        l.unitPrice = ol.unitPrice;
        l.sellingUnit = ol.sellingUnit;
        l.conversionFactor = ol.conversionFactor;
        l.baseQuantity = ol.quantity * ol.conversionFactor;
        const auto it = std::find_if(products.begin(), products.end(),
                                     [&](const ProductModel& p) { return p.id == ol.productId; });
        // An order line has its cost looked up in the product list. For a product no longer listed
        // it is 0, so lineProfit would count the full price as profit; billRefusal refuses such a
        // line.
        l.costPrice = it == products.end() ? 0.0 : it->purchasePrice;
        out.push_back(std::move(l));
    }
    return out;
}

// Compares with ASCII capitals folded, then by length, then by raw bytes, so names differing only
// in case still have a fixed order ("Apple" before "apple"). Bytes are compared unsigned, which
// puts Nepali text after ASCII on every platform.
bool nameOrderLess(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = lower(static_cast<unsigned char>(a[i])), y = lower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::vector<CustomerModel> filterCustomers(const std::vector<CustomerModel>& customers, std::string_view query) {
    if (query.empty()) return customers;
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (containsIgnoringCase(c.name, query) || containsIgnoringCase(c.phone, query) ||
            containsIgnoringCase(c.nameNepali, query))
            out.push_back(c);
    return out;
}

namespace {

// A salesman's own sale is always his, even if another salesman is selected; the selection counts
// only for other users.
void setSalesman(SalesModel& s, const SaleInput& in) {
    if (in.user != nullptr && in.user->role == UserRole::salesman) {
        s.salesmanId = in.user->id;
        s.salesmanName = in.user->name;
    } else if (in.selectedSalesman != nullptr) {
        s.salesmanId = in.selectedSalesman->id;
        s.salesmanName = in.selectedSalesman->name;
    } else {
        s.salesmanId = "";
        s.salesmanName = "Direct Sale";
    }
}

std::optional<std::string> notesOf(const std::string& text) {
    std::string t = messages::trimmed(text);
    if (t.empty()) return std::nullopt;
    return t;
}

void setCustomer(SalesModel& s, const CustomerModel* c) {
    if (c == nullptr) return;
    s.customerId = c->id;
    s.customerName = c->name;
    s.customerNameNepali = c->nameNepali;
}

}  // namespace

SalesModel newSale(const SaleInput& in, const std::string& id, const std::string& invoiceNumber,
                   const DateTime& now) {
    SalesModel s;
    s.id = id;
    // The device copy names its business, so the synchroniser can tell whose
    // it is whatever the connection was when it was saved.
    s.businessId = in.user != nullptr ? in.user->businessId : "";
    s.invoiceNumber = invoiceNumber;
    s.saleDate = now;
    setSalesman(s, in);
    setCustomer(s, in.customer);
    s.lineItems = in.lines;
    // Totals are recomputed from the lines rather than taken from the caller, so the stored
    // amounts agree with them.
    const StoredAmounts a = storedAmounts(billTotal(in.lines), in.cash);
    s.totalAmount = a.totalAmount;
    s.cashReceived = a.cashReceived;
    s.creditAmount = a.creditAmount;
    s.paymentStatus = a.paymentStatus;
    s.notes = notesOf(in.notes);
    s.commissionAmount = std::nullopt;
    s.commissionCalculated = false;
    if (in.user != nullptr) {
        s.createdByUserId = in.user->id;
        s.createdByRole = std::string(enumName(in.user->role));
    }
    s.isSynced = false;
    s.tripId = in.tripId;
    s.createdAt = now;
    s.updatedAt = now;
    return s;
}

// Changes only the salesman, notes, user stamp and bookkeeping fields. Lines and cash in the input
// are ignored: the stored id, invoice number, customer, amounts, sale date and creation time stay.
// The commission is cleared because the salesman may have changed; withCommission sets it again.
SalesModel editedSale(const SalesModel& stored, const SaleInput& in, const DateTime& now) {
    SalesModel s = stored;
    if (s.businessId.empty() && in.user != nullptr) s.businessId = in.user->businessId;
    setSalesman(s, in);
    s.notes = notesOf(in.notes);
    s.commissionAmount = std::nullopt;
    s.commissionCalculated = false;
    if (in.user != nullptr) {
        s.createdByUserId = in.user->id;
        s.createdByRole = std::string(enumName(in.user->role));
    }
    s.isSynced = false;
    s.updatedAt = now;
    return s;
}

SalesModel withCommission(SalesModel sale, std::optional<double> totalCommission) {
    sale.commissionAmount = totalCommission;
    // A commission of 0 still counts as calculated; only an absent value leaves the sale marked as
    // not calculated.
    sale.commissionCalculated = totalCommission.has_value();
    return sale;
}

bool showsEstimate(const UserModel* user, const UserModel* selectedSalesman) {
    return (user != nullptr && user->role == UserRole::salesman) || selectedSalesman != nullptr;
}

// Builds a throwaway sale with the same lines and amounts as newSale but fixed placeholder ids,
// for figures needed before saving. Trip and notes are not carried over.
SalesModel previewSale(const SaleInput& in, const DateTime& now) {
    SalesModel s;
    s.id = "preview";
    s.businessId = "";
    s.invoiceNumber = "preview";
    s.saleDate = now;
    s.createdAt = now;
    s.updatedAt = now;
    if (in.user != nullptr) {
        s.salesmanId = in.user->id;
        s.salesmanName = in.user->name;
        s.createdByRole = std::string(enumName(in.user->role));
        s.createdByUserId = in.user->id;
    }
    // A selected salesman replaces the user as seller, and the role is set to match, unless the
    // user is a salesman himself. createdByUserId still names the user.
    if ((in.user == nullptr || in.user->role != UserRole::salesman) && in.selectedSalesman != nullptr) {
        s.salesmanId = in.selectedSalesman->id;
        s.salesmanName = in.selectedSalesman->name;
        s.createdByRole = "salesman";
    }
    setCustomer(s, in.customer);
    s.lineItems = in.lines;
    const StoredAmounts a = storedAmounts(billTotal(in.lines), in.cash);
    s.totalAmount = a.totalAmount;
    s.cashReceived = a.cashReceived;
    s.creditAmount = a.creditAmount;
    s.paymentStatus = a.paymentStatus;
    s.commissionCalculated = false;
    s.isSynced = false;
    return s;
}

}  // namespace tallyvo::sale_draft

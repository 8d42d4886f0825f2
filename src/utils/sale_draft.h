#pragma once
// The figures and records of a sale being entered: line and bill totals, the
// cash and credit split, profit, the product picker's unit and stock rules,
// and the sale record built for saving or for the commission estimate.
// Pure functions; the sales entry screen only shows and wires them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/customer_model.h"
#include "models/enums.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"

namespace tallyvo::sale_draft {

// quantity x unitPrice - discount.
double lineTotal(const SalesLineItem& line);
double billTotal(const std::vector<SalesLineItem>& lines);
// (unitPrice - costPrice x conversionFactor) x quantity - discount: the unit
// price is per selling unit, the cost per base unit.
double lineProfit(const SalesLineItem& line);
double billProfit(const std::vector<SalesLineItem>& lines);
// Bill profit / total x 100; 0 for a total of 0 or less.
double margin(const std::vector<SalesLineItem>& lines);

// The cash field: a readable non-negative number, else 0 (while typing).
double cashFromText(std::string_view text);
// The cash field's refusal on saving ("Cash Received must be a number"),
// "" when it reads (empty is 0).
std::string cashError(std::string_view text);

// "Credit limit exceeded (Limit: Rs.50,000.00)" when the sale's credit
// takes the customer's balance above his limit; nullopt when it does not,
// or when he has no limit (0: none).
std::optional<std::string> creditLimitWarning(const CustomerModel& customer, double balance, double credit);

// paid when cash covers the total, partial when some cash, else credit.
PaymentStatus paymentStatusFor(double total, double cash);

// What the payment card shows for a total and the cash typed.
struct PaymentSplit {
    double total = 0.0;
    double cash = 0.0;
    double barFraction = 0.0;    // cash / total in [0, 1]; 0 for a total of 0
    double cashPercent = 0.0;    // whole, in [0, 100]; 0 for a total of 0
    double creditPercent = 0.0;  // 100 - cashPercent; 0 for a total of 0
    bool showChange = false;     // total > 0 and cash above it
    double change = 0.0;         // cash - total when showChange
    double credit = 0.0;         // total - cash (negative when change is due)
    PaymentStatus status = PaymentStatus::credit;
};
PaymentSplit paymentSplit(double total, double cash);

// The amounts a sale stores: cash above the total is change handed back,
// so the sale keeps cashReceived = total and creditAmount = 0.
struct StoredAmounts {
    double totalAmount = 0.0;
    double cashReceived = 0.0;
    double creditAmount = 0.0;
    PaymentStatus paymentStatus = PaymentStatus::credit;
};
StoredAmounts storedAmounts(double total, double cash);

// "LOCAL-<ms>": the number of a sale whose counter could not be reached.
std::string localInvoiceNumber(std::int64_t epochMillis);

// ---- Product picker ----

// Base units the user sells from: the van entry for a salesman (0 when
// absent), the godown stock for anyone else.
std::int64_t availableStock(const ProductModel& product, UserRole role,
                            const std::map<std::string, std::int64_t>& vanStock);
// The picker's list: a salesman sees only what his van holds; a search
// keeps names or Nepali names containing the text, ignoring case.
std::vector<ProductModel> pickerProducts(const std::vector<ProductModel>& products, UserRole role,
                                         const std::map<std::string, std::int64_t>& vanStock,
                                         std::string_view query);
// "piece (base)" for factor 1, else "Box (12 piece) — Rs.600".
std::string unitLabel(const SellingUnit& unit, const std::string& baseUnit);
// Whole base units needed for a quantity: ceil(quantity x factor), with
// 1e-9 of slack so 0.1 x 30 needs 3, not 4.
std::int64_t neededBaseUnits(double quantity, double factor);

// The rule every sale line is held to, by the sales entry and by the
// posting alike, so a sale the books would refuse is never called saved: a
// quantity above 0, a unit of the product at its own factor, a whole
// number of base units (at least one), a base quantity that agrees, a price
// above 0 and a discount within the line's value. `message` names the
// product; the factor and base quantity are the product's own when it passes.
struct LineCheck {
    enum class Problem { none, quantity, unit, factor, wholeUnits, baseQuantity, price, discountNegative, discountAbove };
    Problem problem = Problem::none;
    std::string message{};
    double factor = 1.0;
    double baseQuantity = 0.0;
    bool ok() const { return problem == Problem::none; }
};
LineCheck checkLine(const ProductModel& product, const SalesLineItem& line);

// Why a sale line cannot be sold from the stock at hand, or "" when it
// can: the stock check (the van's Nepali message for a salesman, the
// godown's for anyone else), then the line rule above. `alsoOnBill` is what
// other lines of the bill already take of the product (base units).
std::string lineRefusal(const ProductModel& product, UserRole role,
                        const std::map<std::string, std::int64_t>& vanStock, const SalesLineItem& line,
                        std::int64_t alsoOnBill = 0);
// The first refusal over a whole bill (a sale made from an order, or typed
// by hand): each product's lines together against its stock; a product no
// longer in the list is refused by name.
std::string billRefusal(const std::vector<SalesLineItem>& lines, const std::vector<ProductModel>& products,
                        UserRole role, const std::map<std::string, std::int64_t>& vanStock);

// The outcome of "Add": a line, or the refusal to show.
struct PickOutcome {
    std::optional<SalesLineItem> line{};
    std::string refusal{};
};
// quantityText empty -> 1, priceText empty -> the product's salesPrice,
// either unreadable -> refused by name; unit none -> the first selling unit.
PickOutcome pick(const ProductModel& product, UserRole role, const std::map<std::string, std::int64_t>& vanStock,
                 std::string_view quantityText, std::string_view priceText, const std::optional<SellingUnit>& unit);
// The line the screen appends for a pick: discount, commission 0, cost
// price = the product's purchase price, base quantity not rounded.
SalesLineItem lineFor(const ProductModel& product, double quantity, double unitPrice, const SellingUnit& unit);

// ---- Prefill and pickers of the screen ----

// Sale lines of an order; costPrice from the product list (0 when missing).
std::vector<SalesLineItem> linesFromOrder(const OrderModel& order, const std::vector<ProductModel>& products);
// Customers whose name, phone or Nepali name contains the text (ignoring
// case); all when the text is empty. List order kept.
std::vector<CustomerModel> filterCustomers(const std::vector<CustomerModel>& customers, std::string_view query);
// Lower-cases ASCII letters only (Devanagari has no case).
bool containsIgnoringCase(std::string_view text, std::string_view query);
// The picker's order of names: letters compared without case, then as written.
bool nameOrderLess(std::string_view a, std::string_view b);

// ---- The record ----

struct SaleInput {
    const UserModel* user = nullptr;              // signed in
    const UserModel* selectedSalesman = nullptr;  // a non-salesman's choice
    const CustomerModel* customer = nullptr;
    std::vector<SalesLineItem> lines{};
    double cash = 0.0;
    std::string notes{};
    std::optional<std::string> tripId{};  // the active trip, new sales only
};

// A new sale: id and invoice number given, dates now, unsynchronised,
// without commission.
SalesModel newSale(const SaleInput& in, const std::string& id, const std::string& invoiceNumber,
                   const DateTime& now);
// An edit: the stored sale with new notes, salesman, editor and updatedAt;
// customer, lines and money stay as stored (an edit moves no stock or
// balance, so they cannot change).
SalesModel editedSale(const SalesModel& stored, const SaleInput& in, const DateTime& now);
// The record with its commission (none clears it).
SalesModel withCommission(SalesModel sale, std::optional<double> totalCommission);
// The record the commission estimate runs on: the selected salesman's
// sale for a non-salesman who picked one, marked "salesman".
SalesModel previewSale(const SaleInput& in, const DateTime& now);
// Whether the estimate is shown at all: a salesman, or a salesman picked.
bool showsEstimate(const UserModel* user, const UserModel* selectedSalesman);

}  // namespace tallyvo::sale_draft

/*
 * Holds the figures of a posting to fixed limits and throws at the first one that fails. For sales
 * and sales returns the check gives back a copy with its money worked out again from the lines,
 * and that copy is the one to go on with, not the input. The other checks change nothing and
 * either return or throw. Computed and sent figures are compared with a small slack, because sums
 * of doubles can differ in their last bits. No state is kept, but the damage check against the van
 * counts on the quantities having passed the trip check first.
 */
#include "services/posting_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "models/record_json.h"
#include "platform/rights/content_table.h"
#include "services/service_error.h"
#include "utils/expense_rules.h"
#include "utils/sale_draft.h"

namespace tallyvo::posting_checks {

namespace {

// Rupee figures a client computed the same way may differ in the last bits.
constexpr double kMoneySlack = 0.005;
// Quantities: 0.1 x 10 must still be whole.
constexpr double kQuantitySlack = 1e-6;

// Marked noreturn because the checks run straight on after it: checkedSale, for one, uses the
// product iterator that it has just compared with end().
[[noreturn]] void refuse(const std::string& message) { throw ServiceError(message); }

bool finite(double v) { return std::isfinite(v); }

std::string nameOf(const std::string& name, const std::string& id) { return name.empty() ? id : name; }

// 25, 2.5 or 0.25: no trailing zeros.
std::string numberText(double v) {
    char buf[48];
    // Writes six decimals and then cuts from the end: 2.5 goes from 2.500000 to 2.5, and 25 from
    // 25.000000 to a bare point that the last step drops. The point stops the loop, so the zeros
    // of 100 stay.
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string out = buf;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// Rounds to hundredths first, so 12.3456 reads Rs.12.35; trailing zeros still go, so 12.50 reads
// Rs.12.5.
std::string amountText(double v) { return "Rs." + numberText(std::round(v * 100) / 100); }

}  // namespace

SalesModel checkedSale(const SalesModel& sale, const std::map<std::string, ProductModel>& products) {
    if (sale.lineItems.empty()) refuse("A sale needs at least one item");
    // The lines of the copy are filled in below, while the totals are still compared with what the
    // client sent in `sale`.
    SalesModel out = sale;
    double total = 0;
    for (auto& line : out.lineItems) {
        const auto it = products.find(line.productId);
        // An empty id is refused on its own account, even if the map should hold an entry under
        // the empty key.
        if (line.productId.empty() || it == products.end())
            refuse("Product not found: " + nameOf(line.productName, line.productId));
        // The same rule the sales entry holds a line to.
        const sale_draft::LineCheck check = sale_draft::checkLine(it->second, line);
        if (!check.ok()) refuse(check.message);
        if (check.baseQuantity > rights::kMostUnits)
            refuse("Quantity of " + nameOf(it->second.name, it->second.id) + " is beyond any stock");
        line.conversionFactor = check.factor;
        line.baseQuantity = check.baseQuantity;
        total += sale_draft::lineTotal(line);
    }
    // A NaN compares false with any limit, so without the finite test it would pass the
    // comparison; the same holds for the other finite tests in these checks.
    if (!finite(total) || total > rights::kMostMoney) refuse("Total amount must be at most " + amountText(rights::kMostMoney));
    if (!finite(sale.totalAmount) || std::abs(sale.totalAmount - total) > kMoneySlack)
        refuse("Total amount must be " + amountText(total) + ", the sum of the items");
    if (!finite(sale.cashReceived) || sale.cashReceived < 0 || sale.cashReceived > total + kMoneySlack)
        refuse("Cash received must be between 0 and " + amountText(total));
    // Cash may lie above the total by the slack and is then cut to it, so the credit cannot fall
    // below 0: a total of 100 with 100.004 received gives cash 100 and credit 0.
    const double cash = std::min(sale.cashReceived, total);
    // Compared with the credit left by the cut cash: a total of 500 with 200 received needs a
    // credit of 300, give or take the slack.
    if (!finite(sale.creditAmount) || std::abs(sale.creditAmount - (total - cash)) > kMoneySlack)
        refuse("Credit amount must be " + amountText(total - cash) + ", the total less the cash received");
    // The worked-out figures replace the sent ones, so total, cash, credit and status agree
    // exactly and not just within the slack.
    out.totalAmount = total;
    out.cashReceived = cash;
    out.creditAmount = total - cash;
    out.paymentStatus = sale_draft::paymentStatusFor(total, cash);
    out.returnedAmount = 0.0;  // only a return posting keeps it
    return out;
}

// Adds up the lines of the same product, so two lines of 12 and 6 give one entry of 18. It reads
// the base quantities that checkedSale fills in, so it must be given that function's result.
// Rounding to the nearest whole keeps 2.9999999 at 3, where a cut would lose a unit.
std::map<std::string, std::int64_t> baseUnitsByProduct(const SalesModel& checked) {
    std::map<std::string, std::int64_t> out;
    for (const auto& line : checked.lineItems)
        out[line.productId] += static_cast<std::int64_t>(std::llround(line.baseQuantity));
    return out;
}

bool isDeviceInvoiceNumber(const std::string& invoiceNumber) {
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    // The size test refuses the bare prefix with nothing after it.
    return invoiceNumber.rfind("LOCAL-", 0) == 0 && invoiceNumber.size() > 6;
}

std::optional<std::int64_t> counterInvoiceNumber(const std::string& invoiceNumber) {
    if (invoiceNumber.rfind("INV-", 0) != 0) return std::nullopt;
    const std::string digits = invoiceNumber.substr(4);
    // Fifteen digits at most keep n below 10^15, so the sum below cannot overflow 64 bits.
    if (digits.size() < 4 || digits.size() > 15) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // The counter pads to four digits and no further: INV-00042 is not 42.
    if (digits.size() > 4 && digits.front() == '0') return std::nullopt;
    // "0000" passes the digit tests and comes out as 0, which is no counter number.
    return n >= 1 ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::string insufficientStock(const ProductModel& product, bool fromVan, std::int64_t available) {
    return "Insufficient stock! " + std::string(fromVan ? "Van" : "Godown") + " has only " +
           std::to_string(available) + " " + product.unit + " of " + nameOf(product.name, product.id) +
           " available.";
}

void checkReceipt(const ReceiptModel& receipt) {
    if (!finite(receipt.amount) || !(receipt.amount > 0) || receipt.amount > rights::kMostMoney)
        refuse("Amount must be greater than 0");
}

SalesReturnModel checkedReturn(const SalesReturnModel& salesReturn, const SalesModel& sale) {
    if (salesReturn.customerId != sale.customerId) refuse("Customer must be the original sale's customer");
    SalesReturnModel out = salesReturn;
    double total = 0;
    for (auto& line : out.lineItems) {
        // A returned line must match a sold line in product, unit, factor and price. A product
        // sold on two lines at 10 and at 12 may therefore come back at either price, but not at
        // 11. The sold price then replaces the sent one, so a difference within the slack is not
        // multiplied by the quantity.
        bool priced = false;
        for (const auto& sold : sale.lineItems)
            if (sold.productId == line.productId && sold.sellingUnit == line.sellingUnit &&
                std::abs(sold.conversionFactor - line.conversionFactor) < kQuantitySlack &&
                std::abs(sold.unitPrice - line.unitPrice) < kMoneySlack) {
                line.unitPrice = sold.unitPrice;
                priced = true;
                break;
            }
        if (!priced)
            refuse("Return price of " + nameOf(line.productName, line.productId) + " must be its price on the sale");
        line.returnAmount = static_cast<double>(line.quantity) * line.unitPrice;
        // Only quantities above 0 enter the total that the client's figure is compared with.
        if (line.quantity > 0) total += line.returnAmount;
    }
    if (!finite(salesReturn.totalReturnAmount) || std::abs(salesReturn.totalReturnAmount - total) > kMoneySlack)
        refuse("Total return amount must be " + amountText(total) + ", the sum of the items");
    out.totalReturnAmount = total;
    return out;
}

// No corrected copy is given back, so the figures must agree with each other as sent. The order
// matters: the lines are checked and summed first, then the total is held to that sum, the bill
// discount to the sum, and the paid amount to what the discount leaves.
void checkPurchase(const PurchaseModel& purchase) {
    double lines = 0;
    for (const auto& item : purchase.items) {
        const std::string name = nameOf(item.productName, item.productId);
        if (!finite(item.quantity) || !(item.quantity > 0)) refuse("Quantity of " + name + " must be greater than 0");
        // Stock and the batch must hold the same units: no half pieces.
        if (std::abs(item.quantity - std::round(item.quantity)) > kQuantitySlack || item.quantity > rights::kMostUnits)
            refuse("Quantity of " + name + " must be a whole number of base units");
        if (!finite(item.purchasePrice) || item.purchasePrice < 0 || item.purchasePrice > rights::kMostMoney)
            refuse("Purchase price of " + name + " cannot be negative");
        // A line of 10 at 50 has a gross of 500; with a discount of 20 its total must be 480, and
        // 480 is what it adds to the sum.
        const double gross = item.quantity * item.purchasePrice;
        if (!finite(item.discount) || item.discount < 0 || item.discount > gross + kMoneySlack)
            refuse("Discount on " + name + " must be between 0 and " + amountText(gross));
        // The line's own total is stored beside its figures: it must be theirs.
        if (!finite(item.total) || std::abs(item.total - (gross - item.discount)) > kMoneySlack)
            refuse("Total of " + name + " must be " + amountText(gross - item.discount) +
                   ", its quantity x price less its discount");
        lines += gross - item.discount;
    }
    // These costs are limited but not added to `lines`, so the total amount must not include them.
    for (const double cost : {purchase.transportationCost, purchase.laborCost, purchase.otherDirectCosts})
        if (!finite(cost) || cost < 0 || cost > rights::kMostMoney) refuse("Direct costs cannot be negative");
    if (!finite(purchase.totalAmount) || purchase.totalAmount < 0) refuse("Total amount cannot be negative");
    // With no items the sum is 0, so the total must be 0 too.
    if (std::abs(purchase.totalAmount - lines) > kMoneySlack)
        refuse("Total amount must be " + amountText(lines) + ", the sum of the items");
    if (lines > rights::kMostMoney) refuse("Total amount must be at most " + amountText(rights::kMostMoney));
    if (!finite(purchase.billDiscount) || purchase.billDiscount < 0 || purchase.billDiscount > lines + kMoneySlack)
        refuse("Bill discount must be between 0 and " + amountText(lines));
    // Lines of 480 with a bill discount of 30 leave 450 as the most that may be paid, plus the
    // slack.
    const double net = lines - purchase.billDiscount;
    // An advance to a supplier is a supplier payment, not an overpaid bill.
    if (!finite(purchase.paidAmount) || purchase.paidAmount < 0) refuse("Paid amount cannot be negative");
    if (purchase.paidAmount > net + kMoneySlack)
        refuse("Paid amount must be at most " + amountText(net) + ", the bill less its discount");
}

void checkSupplierPayment(const SupplierPaymentModel& payment) {
    if (!finite(payment.amount) || !(payment.amount > 0) || payment.amount > rights::kMostMoney)
        refuse("Amount must be greater than 0");
    if (payment.supplierId.empty()) refuse("Supplier not found: " + payment.supplierName);
}

void checkExpense(const ExpenseModel& expense) {
    // An empty text means the expense passes; any other text becomes the error message as it
    // stands.
    if (auto refusal = expense_rules::expenseRefusal(expense); !refusal.empty()) refuse(refusal);
}

void checkOrder(const OrderModel& order) {
    double total = 0;
    for (const auto& line : order.lineItems) {
        if (!(line.quantity > 0)) refuse("Quantity of " + nameOf(line.productName, line.productId) + " must be greater than 0");
        // The sale it becomes takes whole pieces only.
        const double base = line.quantity * (line.conversionFactor > 0 ? line.conversionFactor : 1.0);
        if (!finite(base) || std::abs(base - std::round(base)) > 1e-6)
            refuse("Quantity of " + nameOf(line.productName, line.productId) + " must be a whole number of pieces");
        total += line.quantity * line.unitPrice;
    }
    if (std::abs(order.totalAmount - total) > kMoneySlack) {
        char buf[64];
        // Always two decimals here, so 12.5 reads Rs.12.50, unlike amountText.
        std::snprintf(buf, sizeof buf, "%.2f", total);
        refuse(std::string("Total amount must be Rs.") + buf + ", the sum of the items");
    }
}

void checkVanItems(const VanTransactionModel& transaction) {
    if (transaction.items.empty()) refuse("No items to move");
    for (const auto& item : transaction.items)
        if (!(item.quantity > 0) || item.quantity > static_cast<std::int64_t>(rights::kMostUnits))
            refuse("Quantity of " + nameOf(item.productName, item.productId) + " must be greater than 0");
}

void checkTripClose(const std::vector<TripExpense>& expenses, const std::vector<TripDamage>& damages,
                    double cashDeposited) {
    if (!finite(cashDeposited) || cashDeposited < 0 || cashDeposited > rights::kMostMoney)
        refuse("Cash deposited cannot be negative");
    // Empty lists pass: a trip can close with nothing spent and nothing damaged, but an entry that
    // is listed must be above 0.
    for (const auto& e : expenses)
        if (!finite(e.amount) || !(e.amount > 0) || e.amount > rights::kMostMoney)
            refuse("Expense amount must be greater than 0");
    for (const auto& d : damages)
        if (!(d.quantity > 0) || d.quantity > static_cast<std::int64_t>(rights::kMostUnits))
            refuse("Quantity of " + nameOf(d.productName, d.productId) + " must be greater than 0");
}

void checkDamagesWithinVan(const std::vector<TripDamage>& damages, const std::map<std::string, std::int64_t>& inVan) {
    std::map<std::string, std::int64_t> damaged;
    // One product may be listed several times, so the running sum is compared and not the single
    // entry: with 5 in the van, a first entry of 3 passes and a second of 3 makes 6 and is
    // refused.
    for (const auto& d : damages) {
        // Each is within kMostUnits, so the sum cannot wrap.
        const std::int64_t total = damaged[d.productId] += d.quantity;
        const auto held = inVan.find(d.productId);
        // A product missing from the map, or held below 0, counts as 0 pieces, so a damage of even
        // one piece is refused.
        const std::int64_t available = held == inVan.end() ? 0 : std::max<std::int64_t>(0, held->second);
        if (total > available)
            refuse("Damaged " + nameOf(d.productName, d.productId) + " must be at most " + std::to_string(available) +
                   ", what the van holds");
    }
}

void checkNotAhead(const DateTime& date, const DateTime& now, const std::string& what) {
    constexpr std::int64_t kDayMicros = 86'400'000'000;
    // Exactly 24 hours ahead still passes, and there is no limit on how far back a date may lie.
    if (date.toEpochMicros() > now.toEpochMicros() + kDayMicros)
        refuse(what + " date cannot be more than a day ahead");
}

void checkStockLeft(double stock, const std::string& what) {
    // The size is limited and not the sign, so a stock below 0 passes here; whether there is
    // enough stock is a separate question.
    if (!finite(stock) || std::abs(stock) > rights::kMostUnits)
        refuse(what + " would be " + numberText(stock) + ", beyond the most any stock may hold (" +
               numberText(rights::kMostUnits) + ")");
}

void checkMoneyLeft(double amount, const std::string& what) {
    // A negative balance passes too, as long as its size is within the limit.
    if (!finite(amount) || std::abs(amount) > rights::kMostMoney)
        refuse(what + " would be " + amountText(amount) + ", beyond the most any figure may hold (" +
               amountText(rights::kMostMoney) + ")");
}

}  // namespace tallyvo::posting_checks

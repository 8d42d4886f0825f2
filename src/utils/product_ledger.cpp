/*
 * Rebuilds a product's stock movements from four record lists and values its present stock.
 * buildLedger turns each matching line into an event, sorts the events by date, stores them newest
 * first and then walks back from the oldest to fill in the balances, starting at the opening
 * stock. Revenue, sold quantity and profit are summed during the scan in real numbers, while the
 * in and out totals come from the events' whole units. The ledger does not read the product's
 * current stock; valuationOf works from that alone.
 */
#include "utils/product_ledger.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/line_quantity.h"
#include "utils/formats.h"

namespace tallyvo::product_ledger {

namespace {

std::string wholeOrOneDecimal(double value) { return fmt::fixed(value, std::trunc(value) == value ? 0 : 1); }

// The balance stays 0 until buildLedger's last pass, since it depends on the events before it in
// date order.
Entry event(const DateTime& date, Movement movement, const char* type, std::string description,
            std::int64_t in, std::int64_t out) {
    return Entry{date, movement, type, std::move(description), in, out, 0};
}

}  // namespace

// Both limits are tested before the cast, because converting a double outside the 64-bit range is
// undefined. 2.9 gives 2 and -2.9 gives -2.
std::int64_t wholeUnits(double quantity) {
    if (!std::isfinite(quantity)) return 0;
    const double t = std::trunc(quantity);
    if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    if (t >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(t);
}

std::string unitNote(double quantity, const std::string& sellingUnit, double conversionFactor) {
    // Written as a negation so that a NaN factor gives no note either. A factor of exactly 1 is
    // the base unit and needs none.
    if (sellingUnit.empty() || !(conversionFactor > 1)) return {};
    return wholeOrOneDecimal(quantity) + " " + sellingUnit;
}

Ledger buildLedger(const ProductModel& product, const std::vector<SalesModel>& sales,
                   const std::vector<PurchaseModel>& purchases,
                   const std::vector<StockAdjustmentModel>& adjustments,
                   const std::vector<SalesReturnModel>& returns) {
    Ledger ledger;
    std::vector<Entry> events;
    const std::string& id = product.id;

    for (const auto& sale : sales) {
        for (const auto& line : sale.lineItems) {
            if (line.productId != id) continue;
            const double base = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
            // The cost is per base unit while the price is per selling unit, so they multiply
            // different quantities. Two boxes of 12 at 1200, less a discount of 100, with a cost
            // of 80: revenue is 2300 and profit is 2300 - 24 x 80 = 380.
            const double unitCost = line.costPrice > 0 ? line.costPrice : product.purchasePrice;
            ledger.totalSoldQty += base;
            ledger.totalRevenue += line.quantity * line.unitPrice - line.discount;
            // The sale's own profit: its discount is the seller's loss too.
            ledger.totalProfit += line.quantity * line.unitPrice - line.discount - base * unitCost;
            std::string text = sale.customerName + " (#" + sale.invoiceNumber + ")";
            const std::string note = unitNote(line.quantity, line.sellingUnit, line.conversionFactor);
            if (!note.empty()) text += " [" + note + "]";
            // The row shows whole units while totalSoldQty keeps the fraction: two lines of 2.5
            // add 5 to the quantity sold but 4 to totalOut.
            events.push_back(event(sale.saleDate.toLocal(), Movement::Sale, "Sale", std::move(text), 0, wholeUnits(base)));
        }
    }
    for (const auto& purchase : purchases) {
        for (const auto& item : purchase.items) {
            if (item.productId != id) continue;
            const std::int64_t q = wholeUnits(item.quantity);
            // No factor is applied: a purchase item's quantity counts as base units as it stands.
            ledger.totalPurchasedQty += q;
            events.push_back(event(purchase.date.toLocal(), Movement::Purchase, "Purchase", purchase.supplierName, q, 0));
        }
    }
    for (const auto& a : adjustments) {
        // Van corrections count too: the ledger follows godown and van stock together.
        if (a.productId != id || (a.type != "godown" && a.type != "van") || a.status != AdjustmentStatus::approved)
            continue;
        // Only the difference is used, since newStock describes one of the two stocks and the
        // balance covers both. A change from 50 to 47 is 3 out; equal figures still make a row,
        // with 0 in and 0 out.
        const std::int64_t diff = a.newStock - a.oldStock;
        // The stock moved when the adjustment was approved, not when asked for.
        const DateTime moved = a.approvedAt ? *a.approvedAt : a.updatedAt;
        events.push_back(event(moved.toLocal(), Movement::Adjustment, "Adjustment",
                               a.reason.empty() ? std::string("Stock adjusted") : a.reason, diff > 0 ? diff : 0,
                               diff < 0 ? -diff : 0));
    }
    for (const auto& r : returns) {
        for (const auto& line : r.lineItems) {
            if (line.productId != id) continue;
            // Multiplied as doubles, so that a fractional factor counts before the cut and
            // wholeUnits can hold a huge product in range. A return of 3 boxes of 12 is 36 in.
            const std::int64_t q = wholeUnits(static_cast<double>(line.quantity) * line.conversionFactor);
            std::string text = r.customerName + " (#" + r.returnNumber + ")";
            if (!line.sellingUnit.empty() && line.conversionFactor > 1)
                text += " [" + std::to_string(line.quantity) + " " + line.sellingUnit + "]";
            events.push_back(event(r.returnDate.toLocal(), Movement::Return, "Return", std::move(text), q, 0));
        }
    }

    // A stable sort keeps the order of the four loops above for equal dates, so moving a loop
    // changes the ledger.
    std::stable_sort(events.begin(), events.end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });

    const std::int64_t opening = product.openingStock;
    // One day before the first event, so the opening row is older than every movement.
    const DateTime openingDate = events.empty() ? product.createdAt.toLocal() : events.front().date.addMicros(-86'400'000'000LL);
    // An opening stock of 0 or less shows nothing as incoming and adds nothing to totalIn, but the
    // balance still starts from it.
    Entry openingRow{openingDate, Movement::Opening, "Opening", "Opening Balance", opening >= 1 ? opening : 0, 0,
                     opening};

    std::int64_t balance = opening;
    ledger.entries.reserve(events.size() + 1);
    ledger.totalIn = openingRow.inQty;
    for (auto it = events.rbegin(); it != events.rend(); ++it) ledger.entries.push_back(*it);
    // Balances run oldest first: fill them in from the end of the list.
    for (auto it = ledger.entries.rbegin(); it != ledger.entries.rend(); ++it) {
        // With an opening stock of 50, a sale of 3 and then a purchase of 10, the balances are 47
        // and 57, totalIn is 60 and totalOut is 3.
        balance += it->inQty - it->outQty;
        it->balance = balance;
        ledger.totalIn += it->inQty;
        ledger.totalOut += it->outQty;
    }
    // Added after the balance pass, which would otherwise count the opening quantity a second
    // time.
    ledger.entries.push_back(std::move(openingRow));
    return ledger;
}

Valuation valuationOf(const ProductModel& product) {
    Valuation v;
    v.totalStock = product.godownStock + product.vanStock;
    const auto total = static_cast<double>(v.totalStock);
    v.costValue = product.purchasePrice * total;
    v.sellingValue = product.salesPrice * total;
    // An amount of money, not a percentage; negative when the stock would sell below cost.
    v.potentialMargin = v.sellingValue - v.costValue;
    return v;
}

StockLevel stockLevel(std::int64_t quantity) {
    if (quantity <= 0) return StockLevel::Out;
    if (quantity < 10) return StockLevel::Low;
    return StockLevel::Healthy;
}

}  // namespace tallyvo::product_ledger

/*
 * Works out what a sale earns its salesman and how far the money received has paid it.
 * calculateCommission reads the settings and passes them, with a new id and the current time, to
 * computeCommission. That sorts each line's value into commissionable or not, adds up the
 * commission and has commissionPaidShare split it into paid and pending. The settings functions
 * read the stored document and extend its dated history, which must stay oldest first.
 */
#include "services/commission_service.h"

#include <QUuid>

#include <algorithm>
#include <stdexcept>

#include "services/firestore_service.h"

namespace tallyvo {

// The fallbacks repeat the struct's member defaults, so a document lacking a figure acts like no
// document; change both together. Single history entries are read here too, as they use the same
// field names.
CommissionSettings CommissionSettings::from(const std::optional<Json>& stored) {
    CommissionSettings s;
    if (!stored) return s;
    s.commissionRate = read::real(*stored, "commissionRate", 0.5);
    s.minProfitMarginPercent = read::real(*stored, "minProfitMarginPercent", 6.5);
    return s;
}

CommissionSettings CommissionSettings::inForceAt(const std::optional<Json>& stored, const DateTime& when) {
    if (!stored) return {};
    const auto history = stored->find("history");
    if (history == stored->end() || !history->is_array() || history->empty()) return from(stored);
    // Dates are compared as ISO text, so entries must be written in toIso's form, as
    // historyAfterSave does.
    const std::string at = when.toIso();
    const Json* chosen = nullptr;
    // Keeps the last entry that starts at or before the sale. With entries from "", March and May,
    // an April sale gets March's figures.
    for (const auto& entry : *history) {
        if (!entry.is_object()) continue;
        // A sale older than the first save takes the first figures known.
        if (!chosen || read::text(entry, "from", "") <= at) chosen = &entry;
        else break;
    }
    return chosen ? from(*chosen) : from(stored);
}

// Needs the document as it was before the save: without a history, its old figures become the
// first entry, dated "", which sorts before every timestamp.
Json CommissionSettings::historyAfterSave(const std::optional<Json>& stored, const CommissionSettings& saved,
                                          const DateTime& now) {
    const auto entry = [](const std::string& from, const CommissionSettings& s) {
        return Json{{"from", from}, {"commissionRate", s.commissionRate},
                    {"minProfitMarginPercent", s.minProfitMarginPercent}};
    };
    Json history = Json::array();
    if (stored) {
        const auto kept = stored->find("history");
        if (kept != stored->end() && kept->is_array() && !kept->empty()) history = *kept;
        else history.push_back(entry("", from(stored)));
    } else {
        history.push_back(entry("", CommissionSettings{}));
    }
    history.push_back(entry(now.toIso(), saved));
    return history;
}

bool isSalesmanRole(std::string_view role) { return read::asciiLower(role) == "salesman"; }

std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// With a total of 10, 1000 commissionable, 200 not and 700 received, the share is (700 - 200) /
// 1000 = 0.5: 5 is paid, 5 pending, status partial.
CommissionPayment commissionPaidShare(double total, double commissionable, double nonCommissionable,
                                      double received) {
    CommissionPayment p;
    p.pending = total;
    if (received - nonCommissionable > 0 && commissionable > 0) {
        const double share = std::min(1.0, (received - nonCommissionable) / commissionable);
        p.paid = share * total;
        p.pending = total - p.paid;
    }
    // A remainder of up to 0.01 counts as settled; paid then takes the exact total, so the two
    // still add up.
    if (p.pending > 0.01) {
        p.status = p.paid > 0 ? CommissionStatus::partial : CommissionStatus::pending;
    } else {
        p.status = CommissionStatus::paid;
        p.pending = 0;
        p.paid = total;
    }
    return p;
}

std::optional<CommissionModel> computeCommission(const SalesModel& sale,
                                                 const std::vector<ProductModel>& products,
                                                 const CommissionSettings& settings,
                                                 const std::string& id, const DateTime& now) {
    if (!isSalesmanRole(sale.createdByRole)) return std::nullopt;
    const double fraction = settings.commissionRate / 100;
    const double minimum = settings.minProfitMarginPercent;

    double commissionable = 0, nonCommissionable = 0, total = 0;
    bool allMet = true;
    RealMap byProduct;  // a repeated product keeps its first position
    for (const auto& line : sale.lineItems) {
        const auto product = std::find_if(products.begin(), products.end(),
                                          [&](const ProductModel& p) { return p.id == line.productId; });
        if (product == products.end()) throw std::runtime_error("Product not found: " + line.productId);
        if (!line.costBreakdown.empty()) {
            // Slices count base units: judge them at the price of one base unit.
            const double basePrice =
                line.conversionFactor > 0 ? line.unitPrice / line.conversionFactor : line.unitPrice;
            double lineCommission = 0;
            // Each slice is judged by its own landed cost, so one line can fall on both sides. At
            // 120 for a unit of 12 the base price is 10: with a minimum of 6.5, a slice costing 9
            // has a margin of 10 and earns, one costing 9.5 has 5 and does not.
            for (const auto& slice : line.costBreakdown) {
                const double margin =
                    basePrice == 0 ? 0 : (basePrice - slice.landedCostPerUnit) / basePrice * 100;
                const double value = slice.qty * basePrice;
                if (margin > minimum) {
                    commissionable += value;
                    lineCommission += value * fraction;
                } else {
                    allMet = false;
                    nonCommissionable += value;
                }
            }
            byProduct[line.productId] = lineCommission;
            total += lineCommission;
        } else {
            // Without slices the margin comes from the product's own prices, but the value is what
            // the line charged: 3 at 95 less 5 is 280.
            const double margin = product->salesPrice == 0
                                      ? 0
                                      : (product->salesPrice - product->purchasePrice) / product->salesPrice * 100;
            const double value = line.quantity * line.unitPrice - line.discount;
            if (margin > minimum) {
                byProduct[line.productId] = value * fraction;
                commissionable += value;
                total += value * fraction;
            } else {
                byProduct[line.productId] = 0;
                allMet = false;
                nonCommissionable += value;
            }
        }
    }
    if (!(total > 0)) return std::nullopt;

    const double cash = sale.cashReceived;
    const CommissionPayment payment = commissionPaidShare(total, commissionable, nonCommissionable, cash);

    CommissionModel c;
    c.id = id;
    c.businessId = "";
    c.salesId = sale.id;
    c.invoiceNumber = sale.invoiceNumber;
    c.salesmanId = sale.salesmanId;
    c.salesmanName = sale.salesmanName;
    c.saleDate = sale.saleDate;
    c.productCommissions = std::move(byProduct);
    c.totalCommission = total;
    c.paidCommission = payment.paid;
    c.pendingCommission = payment.pending;
    c.status = payment.status;
    c.profitMarginMet = allMet;
    c.createdAt = now;
    if (cash > 0) c.lastPaymentDate = now;
    // With the total, these are commissionPaidShare's inputs, so the paid share can be worked out
    // again from the record when more money comes in.
    c.commissionableAmount = commissionable;
    c.nonCommissionableAmount = nonCommissionable;
    return c;
}

std::optional<CommissionModel> CommissionService::calculateCommission(
    const SalesModel& sale, const std::vector<ProductModel>& products) {
    // Tested before the settings are read, so a sale that cannot earn costs no database read.
    if (!isSalesmanRole(sale.createdByRole)) return std::nullopt;
    const CommissionSettings settings = CommissionSettings::from(firestore_.getCommissionSettings());
    return computeCommission(sale, products, settings, newUuid(), clock::now());
}

}  // namespace tallyvo

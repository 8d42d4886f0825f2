/*
 * Computes what a salesman's van holds, either from his whole history or from the stored figure
 * document. In the history path, loadings, returns and sales are summed as signed base units into
 * one map per product, and heldOf then keeps what is at least 1. In the document path, figuresDoc
 * writes such a map as JSON and the two figuresFromDoc overloads read it back. Figures may go
 * negative on the way; only heldOf hides that.
 */
#include "services/van_stock.h"

#include <cmath>
#include <limits>
#include <optional>

#include "models/line_quantity.h"
#include "services/commission_service.h"

namespace tallyvo {

std::int64_t wholeBaseUnits(const SalesLineItem& line) {
    // Each line is cut to whole units before it is summed, so two lines of 2.7 take 2 + 2 = 4
    // units, not 5.
    const double base = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
    // A NaN or an absurd figure on a damaged line counts nothing rather than
    // overflowing the conversion.
    if (!std::isfinite(base) || std::fabs(base) > 9.0e15) return 0;
    return static_cast<std::int64_t>(std::trunc(base));
}

bool sellsFromVan(const SalesModel& sale) { return isSalesmanRole(sale.createdByRole); }

void addMove(VanFigures& figures, const VanTransactionModel& transaction) {
    // A type other than loading takes stock off. A product not yet in the map starts at 0, so a
    // return of 3 seen before its loading gives -3, and the order of the transactions does not
    // change the sum.
    const std::int64_t sign = transaction.type == VanTransactionType::loading ? 1 : -1;
    for (const auto& item : transaction.items) figures[item.productId] += sign * item.quantity;
}

void addSale(VanFigures& figures, const SalesModel& sale) {
    if (!sellsFromVan(sale)) return;
    for (const auto& line : sale.lineItems) figures[line.productId] -= wholeBaseUnits(line);
}

VanFigures vanFiguresOf(const std::vector<VanTransactionModel>& transactions,
                        const std::vector<SalesModel>& sales) {
    VanFigures figures;
    for (const auto& t : transactions) addMove(figures, t);
    for (const auto& sale : sales) addSale(figures, sale);
    return figures;
}

VanStock heldOf(const VanFigures& figures) {
    VanStock stock;
    // Both maps sort by product id, so each kept entry belongs at the end and the hint saves a
    // search.
    for (const auto& [id, n] : figures)
        if (n >= 1) stock.emplace_hint(stock.end(), id, n);
    return stock;
}

VanStock vanStockOf(const std::vector<VanTransactionModel>& transactions,
                    const std::vector<SalesModel>& sales) {
    return heldOf(vanFiguresOf(transactions, sales));
}

std::string vanStockDocId(const std::string& businessId, const std::string& salesmanId) {
    return businessId + "_" + salesmanId;
}

namespace {

// A stored figure as whole units; nothing for a value that is not a number.
std::optional<std::int64_t> wholeFigure(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // A fraction is cut toward zero: 7.9 reads as 7 and -7.9 as -7. The bound keeps the conversion
    // to 64 bits defined.
    if (v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 9.0e15)
        return static_cast<std::int64_t>(std::trunc(v.get<double>()));
    return std::nullopt;
}

}  // namespace

VanFigures figuresFromDoc(const Json& data) {
    VanFigures figures;
    const auto it = data.find("products");
    // A document without a products object reads as no figures, and an entry that is not a number
    // is left out, not set to 0.
    if (it == data.end() || !it->is_object()) return figures;
    for (const auto& [id, v] : it->items())
        if (const auto n = wholeFigure(v)) figures[id] = *n;
    return figures;
}

VanFigures figuresFromDoc(const Json& data, const std::vector<std::string>& productIds) {
    VanFigures figures;
    const auto it = data.find("products");
    const bool held = it != data.end() && it->is_object();
    for (const auto& id : productIds) {
        std::optional<std::int64_t> n;
        if (held)
            if (const auto v = it->find(id); v != it->end()) n = wholeFigure(*v);
        // Unlike the overload above, every id asked for gets an entry, so an absent or unreadable
        // figure is a plain 0.
        figures[id] = n.value_or(0);
    }
    return figures;
}

Json figuresDoc(const std::string& businessId, const std::string& salesmanId, const VanFigures& figures,
                const std::string& updatedAt) {
    Json products = Json::object();
    // Distinct keys: appended, not looked up one by one.
    for (const auto& [id, n] : figures) products.get_ref<Json::object_t&>().emplace_back(id, Json(n));
    return Json{{"businessId", businessId}, {"salesmanId", salesmanId}, {"products", std::move(products)},
                {"updatedAt", updatedAt}};
}

}  // namespace tallyvo

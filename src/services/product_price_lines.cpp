#include "services/product_price_lines.h"

#include <exception>

#include "services/business_scope.h"
#include "services/sales_by_page.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// Whether a stored list of lines holds one of the product, read straight
// from the stored map: building a whole record per document is what made
// the page slow.
bool holdsProduct(const Json* lines, const std::string& productId) {
    if (!lines || !lines->is_array()) return false;
    for (const Json& line : *lines) {
        if (!line.is_object()) continue;
        const auto it = line.find("productId");
        if (it != line.end() && it->is_string() && it->get_ref<const std::string&>() == productId) return true;
    }
    return false;
}

}  // namespace

ProductPriceRecords getProductPriceRecords(const FirestoreService& fs, const std::string& productId) {
    ProductPriceRecords out;
    salesListFilter(fs, SalesQuery{}, std::nullopt)
        .orderBy("saleDate", Direction::Descending)
        .forEach([&](const DocumentSnapshot& d) {
            if (holdsProduct(d.get("lineItems"), productId)) out.sales.push_back(recordOf<SalesModel>(d));
        });
    try {
        businessScoped(fs, "purchases").orderBy("date", Direction::Descending).forEach([&](const DocumentSnapshot& d) {
            if (holdsProduct(d.get("items"), productId)) out.purchases.push_back(recordOf<PurchaseModel>(d));
        });
    } catch (const std::exception& e) {
        logLine(std::string("Error getting purchases: ") + e.what());
        out.purchases.clear();
    }
    return out;
}

}  // namespace tallyvo

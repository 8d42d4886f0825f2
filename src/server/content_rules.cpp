#include "server/content_rules.h"

#include <initializer_list>

#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/stock_adjustment_model.h"
#include "utils/customer_rules.h"
#include "utils/expense_rules.h"
#include "utils/product_rules.h"

namespace tallyvo::server {

namespace {

// The record the rule judges: the document's figures over a default record,
// so a document that leaves out a name or date the record requires (or
// carries a stamp in another form) is judged on its figures alone. Raises
// RecordReadError for a figure of the wrong kind.
template <class R>
R judgedRecord(const Json& doc, std::initializer_list<const char*> keys,
               std::initializer_list<const char*> fallbacks = {}) {
    Json map = R{}.toJson();
    // Keys read with a fallback key must be missing for the fallback to count.
    for (const char* key : fallbacks) map.erase(key);
    if (doc.is_object())
        for (const char* key : keys)
            if (const auto it = doc.find(key); it != doc.end()) map[key] = *it;
    return R::fromJson(map);
}

ProductModel judgedProduct(const Json& doc) {
    return judgedRecord<ProductModel>(doc,
                                      {"purchasePrice", "salesPrice", "godownStock", "vanStock", "totalVanStock",
                                       "openingStock", "reorderLevel", "sellingUnits"},
                                      {"vanStock", "openingStock"});
}
CustomerModel judgedCustomer(const Json& doc) {
    return judgedRecord<CustomerModel>(doc, {"phone", "creditLimit", "openingBalance", "outstandingBalance"});
}
ExpenseModel judgedExpense(const Json& doc) { return judgedRecord<ExpenseModel>(doc, {"amount"}); }
StockAdjustmentModel judgedAdjustment(const Json& doc) {
    return judgedRecord<StockAdjustmentModel>(doc, {"type", "newStock", "status"});
}

// The stored record as loaded, or none when missing or unreadable (then the
// write is judged whole).
template <class R, class Read>
std::optional<R> loadedRecord(const std::optional<Json>& before, Read read) {
    if (!before) return std::nullopt;
    try {
        return read(*before);
    } catch (const RecordReadError&) {
        return std::nullopt;
    }
}

template <class R>
const R* pointerTo(const std::optional<R>& r) {
    return r ? &*r : nullptr;
}

}  // namespace

std::string contentRefusal(std::string_view collectionPath, const std::optional<Json>& before, const Json& after,
                           bool byOwner) {
    try {
        if (collectionPath == "products") {
            const ProductModel edited = judgedProduct(after);
            std::optional<ProductModel> loaded = loadedRecord<ProductModel>(before, judgedProduct);
            if (byOwner) {
                ProductModel kept = loaded.value_or(ProductModel{});
                kept.godownStock = edited.godownStock;
                kept.vanStock = edited.vanStock;
                kept.openingStock = edited.openingStock;
                loaded = kept;
            }
            return product_rules::productRefusal(edited, pointerTo(loaded));
        }
        if (collectionPath == "customers")
            return customer_rules::customerRefusal(judgedCustomer(after),
                                                   pointerTo(loadedRecord<CustomerModel>(before, judgedCustomer)));
        if (collectionPath == "expenses")
            return expense_rules::expenseRefusal(judgedExpense(after),
                                                 pointerTo(loadedRecord<ExpenseModel>(before, judgedExpense)));
        if (collectionPath == "stock_adjustments") {
            // A request still waiting for the owner; a decided one only he
            // writes directly, and a restore brings it back as it was.
            const StockAdjustmentModel edited = judgedAdjustment(after);
            if (edited.status != AdjustmentStatus::pending) return {};
            return product_rules::adjustmentRefusal(edited,
                                                    pointerTo(loadedRecord<StockAdjustmentModel>(before, judgedAdjustment)));
        }
    } catch (const RecordReadError& e) {
        return std::string("Unreadable record: ") + e.what();
    }
    return {};
}

}  // namespace tallyvo::server

/*
 * Maps a stock batch to and from JSON, with its quantities and landed cost per unit. Quantities
 * are reals here, whereas stock adjustments use whole numbers.
 */
#include "models/stock_batch.h"

namespace tallyvo {

StockBatch StockBatch::fromJson(const Json& map) {
    StockBatch r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.productId = read::text(map, "productId", "");
    r.purchaseId = read::text(map, "purchaseId", "");
    r.purchaseDate = read::requiredDate(map, "purchaseDate");
    r.originalQty = read::real(map, "originalQty", 0.0);
    // Both quantities fall back to 0 separately. A missing remainingQty is not filled from
    // originalQty, so such a batch loads as used up, and nothing here checks that the remainder
    // stays within the original.
    r.remainingQty = read::real(map, "remainingQty", 0.0);
    r.landedCostPerUnit = read::real(map, "landedCostPerUnit", 0.0);
    r.createdAt = read::requiredDate(map, "createdAt");
    return r;
}

Json StockBatch::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["productId"] = productId;
    m["purchaseId"] = purchaseId;
    m["purchaseDate"] = write::date(purchaseDate);
    m["originalQty"] = write::real(originalQty);
    m["remainingQty"] = write::real(remainingQty);
    m["landedCostPerUnit"] = write::real(landedCostPerUnit);
    m["createdAt"] = write::date(createdAt);
    return m;
}

}  // namespace tallyvo

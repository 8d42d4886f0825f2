/*
 * Maps a stock change request to and from JSON and makes copies under another business. It only
 * carries the request: the old and new stock are stored side by side, and no stock is changed
 * here.
 */
#include "models/stock_adjustment_model.h"

namespace tallyvo {

StockAdjustmentModel StockAdjustmentModel::fromJson(const Json& map) {
    StockAdjustmentModel r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.productId = read::text(map, "productId", "");
    r.productName = read::text(map, "productName", "");
    r.oldStock = read::whole(map, "oldStock", 0);
    r.newStock = read::whole(map, "newStock", 0);
    r.reason = read::text(map, "reason", "");
    r.adjustedBy = read::text(map, "adjustedBy", "");
    r.updatedAt = read::requiredDate(map, "updatedAt");
    // A map without a type is taken as a godown adjustment. salesmanId stays a separate optional,
    // and nothing here checks that a "van" request has one.
    r.type = read::text(map, "type", "godown");
    r.salesmanId = read::optText(map, "salesmanId");
    // Status is read separately from the approval fields below, so a loaded record is not checked
    // for a matching approver, date or rejection reason.
    r.status = read::enumByName<AdjustmentStatus>(map, "status");
    r.approvedBy = read::optText(map, "approvedBy");
    r.approvedAt = read::optionalDate(map, "approvedAt");
    r.rejectionReason = read::optText(map, "rejectionReason");
    return r;
}

Json StockAdjustmentModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["productId"] = productId;
    m["productName"] = productName;
    m["oldStock"] = oldStock;
    m["newStock"] = newStock;
    m["reason"] = reason;
    m["adjustedBy"] = adjustedBy;
    m["updatedAt"] = write::date(updatedAt);
    m["type"] = type;
    m["salesmanId"] = write::opt(salesmanId);
    m["status"] = write::enumeration(status);
    m["approvedBy"] = write::opt(approvedBy);
    m["approvedAt"] = write::date(approvedAt);
    m["rejectionReason"] = write::opt(rejectionReason);
    return m;
}

// businessId is the one field that can be replaced. Status, approval details and updatedAt carry
// over unchanged, so a copy of an approved request is approved too.
StockAdjustmentModel StockAdjustmentModel::copyWith(const Changes& c) const {
    StockAdjustmentModel r = *this;
    if (c.businessId) r.businessId = *c.businessId;
    return r;
}

}  // namespace tallyvo

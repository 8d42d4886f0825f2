/*
 * Turns catalogue products and their selling units into stored records and back, and answers two
 * questions from the loaded fields: is stock low, and which units can be sold. Reading goes
 * through the read helpers, which fill gaps with defaults but throw on a value of the wrong kind.
 * Writing uses the current key names, so a record loaded through an older key is saved under the
 * newer one.
 */
#include "models/product_model.h"

#include "models/enums.h"

namespace tallyvo {

SellingUnit SellingUnit::fromJson(const Json& map) {
    return SellingUnit{
        .name = read::text(map, "name", ""),
        .factor = read::real(map, "factor", 1.0),
        .pricePerUnit = read::real(map, "pricePerUnit", 0.0),
    };
}

Json SellingUnit::toJson() const {
    Json m = Json::object();
    m["name"] = name;
    m["factor"] = write::real(factor);
    m["pricePerUnit"] = write::real(pricePerUnit);
    return m;
}

// Built from name and factor alone, the two fields operator== compares. Adding the price would
// give equal units different hashes and break unordered containers.
std::size_t SellingUnit::hash() const {
    // 0.0 and -0.0 compare equal, so they must hash alike.
    const double f = factor == 0.0 ? 0.0 : factor;
    return std::hash<std::string>{}(name) ^ std::hash<double>{}(f);
}

// Initialisers must stay in the order the fields are declared. Fallbacks cover missing or null
// values only. A sellingUnits value that is not a list reads as empty, yet a list holding
// something other than a map still throws.
ProductModel ProductModel::fromJson(const Json& map) {
    return ProductModel{
        .id = read::text(map, "id", ""),
        .businessId = read::text(map, "businessId", ""),
        .name = read::text(map, "name", ""),
        .nameNepali = read::text(map, "nameNepali", ""),
        .description = read::text(map, "description", ""),
        .category = read::text(map, "category", ""),
        .unit = read::text(map, "unit", "piece"),
        .purchasePrice = read::real(map, "purchasePrice", 0.0),
        .salesPrice = read::real(map, "salesPrice", 0.0),
        .godownStock = read::whole(map, "godownStock", 0),
        .vanStock = read::whole(map, Key("vanStock", "totalVanStock"), 0),
        // Old documents have no opening stock: their godown stock stands in.
        .openingStock = read::whole(map, Key("openingStock", "godownStock"), 0),
        .reorderLevel = read::whole(map, "reorderLevel", 10),
        .isActive = read::flag(map, "isActive", true),
        .sellingUnits = read::records<SellingUnit>(map, "sellingUnits", read::ListRule::WhenList),
        .createdAt = read::timestampDate(map, "createdAt"),
        .updatedAt = read::timestampDate(map, "updatedAt"),
    };
}

Json ProductModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["name"] = name;
    m["nameNepali"] = nameNepali;
    m["description"] = description;
    m["category"] = category;
    m["unit"] = unit;
    m["purchasePrice"] = write::real(purchasePrice);
    m["salesPrice"] = write::real(salesPrice);
    m["godownStock"] = godownStock;
    m["vanStock"] = vanStock;
    // Written even when it was borrowed from godownStock on reading, so after one save it no
    // longer follows the godown stock.
    m["openingStock"] = openingStock;
    m["reorderLevel"] = reorderLevel;
    m["isActive"] = isActive;
    m["sellingUnits"] = write::records(sellingUnits);
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    return m;
}

// An empty optional keeps the old value, while a given 0 is stored as 0. updatedAt is not advanced
// here; the caller passes it.
ProductModel ProductModel::copyWith(const Changes& c) const {
    ProductModel copy = *this;
    if (c.businessId) copy.businessId = *c.businessId;
    if (c.godownStock) copy.godownStock = *c.godownStock;
    if (c.reorderLevel) copy.reorderLevel = *c.reorderLevel;
    if (c.updatedAt) copy.updatedAt = *c.updatedAt;
    if (c.vanStock) copy.vanStock = *c.vanStock;
    return copy;
}

// Godown 4 and van 6 with reorder level 10 give 10 <= 10, so low. A sum can overflow only when
// both stocks have the same sign, so the sign of godownStock tells whether the true total is
// hugely negative (low) or hugely positive (not low).
bool ProductModel::isLowStock() const {
    std::int64_t total = 0;
    // Stored stock comes from outside; an overflowing sum must not be UB.
    if (__builtin_add_overflow(godownStock, vanStock, &total)) return godownStock < 0;
    return total <= reorderLevel;
}

std::vector<SellingUnit> ProductModel::allSellingUnits() const {
    std::vector<SellingUnit> out;
    out.reserve(sellingUnits.size() + 1);
    out.push_back(SellingUnit{.name = unit, .factor = 1.0, .pricePerUnit = salesPrice});
    // Compared without ASCII case: with unit "piece", a stored "Piece" is dropped along with its
    // own price and factor, and "Carton" stays. Stored units are not compared with one another.
    const std::string base = read::asciiLower(unit);
    for (const auto& u : sellingUnits)
        if (read::asciiLower(u.name) != base) out.push_back(u);
    return out;
}

}  // namespace tallyvo

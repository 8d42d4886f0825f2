/*
 * Converts a month's closing snapshot to and from JSON: balances keyed by id, the totals, and the
 * names kept beside them. Names go through a tolerant local reader, because a closing may have
 * none, and writing leaves out an empty name map to match. Nothing is recalculated on either path.
 */
#include "models/monthly_closing.h"

namespace tallyvo {

namespace {

// Reads an id-to-name object without failing: a missing key or a value that is not an object gives
// an empty map, and entries whose name is not text are dropped. For example, {"c1": "Shop", "c2":
// 5} yields only c1.
std::map<std::string, std::string> namesOf(const Json& map, const char* key) {
    std::map<std::string, std::string> out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_object()) return out;
    for (const auto& [id, name] : it->items())
        if (name.is_string()) out[id] = name.get<std::string>();
    return out;
}

}  // namespace

// The two dates follow different rules: closingDate goes through requiredDate, createdAt through
// strictDateOrNow.
MonthlyClosing MonthlyClosing::fromJson(const Json& map) {
    MonthlyClosing c{
        .id = read::text(map, "id", ""),
        .businessId = read::text(map, "businessId", ""),
        .year = read::whole(map, "year", 0),
        .month = read::whole(map, "month", 0),
        .closingDate = read::requiredDate(map, "closingDate"),
        .customerBalances = read::realMap(map, "customerBalances", true),
        .supplierBalances = read::realMap(map, "supplierBalances", true),
        .totalSales = read::real(map, "totalSales", 0.0),
        .totalPurchases = read::real(map, "totalPurchases", 0.0),
        .totalExpenses = read::real(map, "totalExpenses", 0.0),
        .totalReceipts = read::real(map, "totalReceipts", 0.0),
        .totalSupplierPayments = read::real(map, "totalSupplierPayments", 0.0),
        .isClosed = read::flag(map, "isClosed", false),
        .createdAt = read::strictDateOrNow(map, "createdAt"),
        .customerNames = namesOf(map, "customerNames"),
        .supplierNames = namesOf(map, "supplierNames"),
    };
    return c;
}

Json MonthlyClosing::toJson() const {
    Json m = Json::object();
    // The id is written as held, not rebuilt from the fields below, so whoever changes the
    // business, year or month must set it again with idOf.
    m["id"] = id;
    m["businessId"] = businessId;
    m["year"] = year;
    m["month"] = month;
    m["closingDate"] = write::date(closingDate);
    m["customerBalances"] = write::realMap(customerBalances);
    m["supplierBalances"] = write::realMap(supplierBalances);
    m["totalSales"] = write::real(totalSales);
    m["totalPurchases"] = write::real(totalPurchases);
    m["totalExpenses"] = write::real(totalExpenses);
    m["totalReceipts"] = write::real(totalReceipts);
    m["totalSupplierPayments"] = write::real(totalSupplierPayments);
    m["isClosed"] = isClosed;
    m["createdAt"] = write::date(createdAt);
    // Older closings carry no names: they are written back as they were read.
    if (!customerNames.empty()) m["customerNames"] = customerNames;
    // Tested apart from the customer names, so one map can be stored without the other. The absent
    // key reads back as an empty map through namesOf.
    if (!supplierNames.empty()) m["supplierNames"] = supplierNames;
    return m;
}

}  // namespace tallyvo

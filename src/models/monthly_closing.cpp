#include "models/monthly_closing.h"

namespace tallyvo {

MonthlyClosing MonthlyClosing::fromJson(const Json& map) {
    return MonthlyClosing{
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
    };
}

Json MonthlyClosing::toJson() const {
    Json m = Json::object();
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
    return m;
}

}  // namespace tallyvo

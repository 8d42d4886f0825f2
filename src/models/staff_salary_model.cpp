/*
 * Maps one monthly salary record to and from JSON. Identifier, month and staff name are copied as
 * stored; the identifier is not rebuilt from its parts, so code that changes staffId or monthYear
 * must keep it in step.
 */
#include "models/staff_salary_model.h"

namespace tallyvo {

StaffSalaryModel StaffSalaryModel::fromJson(const Json& map) {
    // Status and paidDate are read independently, and nothing here makes them agree. paidBy,
    // paymentMethod and notes are plain strings, so with nothing stored they load as empty text
    // instead of unset.
    return StaffSalaryModel{
        .id = read::text(map, "id", ""),
        .staffId = read::text(map, "staffId", ""),
        .staffName = read::text(map, "staffName", ""),
        .monthYear = read::text(map, "monthYear", ""),
        .amount = read::real(map, "amount", 0.0),
        .status = read::salaryStatus(map, "status"),
        .dueDate = read::lenientDate(map, "dueDate"),
        .paidDate = read::lenientOptionalDate(map, "paidDate"),
        .paidBy = read::text(map, "paidBy", ""),
        .paymentMethod = read::text(map, "paymentMethod", ""),
        .notes = read::text(map, "notes", ""),
        .createdAt = read::lenientDate(map, "createdAt"),
        .businessId = read::text(map, "businessId", ""),
    };
}

Json StaffSalaryModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["staffId"] = staffId;
    m["staffName"] = staffName;
    m["monthYear"] = monthYear;
    m["amount"] = write::real(amount);
    m["status"] = write::enumeration(status);  // "due" or "paid"
    m["dueDate"] = write::date(dueDate);
    // Unlike the other dates here this one is optional, and the key is written even while the
    // salary is unpaid.
    m["paidDate"] = write::date(paidDate);
    m["paidBy"] = paidBy;
    m["paymentMethod"] = paymentMethod;
    m["notes"] = notes;
    m["createdAt"] = write::date(createdAt);
    m["businessId"] = businessId;
    return m;
}

}  // namespace tallyvo

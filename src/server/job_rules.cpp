#include "server/job_rules.h"

#include <cmath>

#include "models/date_time.h"
#include "models/record_json.h"
#include "services/posting_checks.h"
#include "services/record_references.h"
#include "services/service_error.h"
#include "utils/formats.h"

namespace tallyvo::server {

namespace {

const Json* fieldOf(const std::optional<Json>& doc, const char* key) {
    if (!doc || !doc->is_object()) return nullptr;
    const auto it = doc->find(key);
    return it == doc->end() || it->is_null() ? nullptr : &*it;
}

std::string textOf(const std::optional<Json>& doc, const char* key) {
    const Json* f = fieldOf(doc, key);
    return f != nullptr && f->is_string() ? f->get<std::string>() : std::string();
}

bool changed(const std::optional<Json>& before, const std::optional<Json>& after, const char* key) {
    const Json* a = fieldOf(before, key);
    const Json* b = fieldOf(after, key);
    return a == nullptr || b == nullptr ? a != b : *a != *b;
}

// The stored document of this business, or none.
std::optional<Json> storedOf(PostgresDocumentDatabase& db, const Principal& who, const std::string& collection,
                             const std::string& id) {
    if (id.empty()) return std::nullopt;
    const StoredDocument d = db.getStored(collection, id);
    if (d.version == 0 || d.business != std::optional<std::string>(who.business)) return std::nullopt;
    return d.data;
}

std::string removalRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& collection,
                           const std::string& id, const std::optional<Json>& before) {
    if (collection == "staff_salaries" && textOf(before, "status") == "paid")
        return "A paid salary month is never removed";
    for (const Query& q : record_references::readsNaming(db, collection, id))
        if (!db.queryStored(q, who.business).empty()) {
            const std::string name = textOf(before, "name");
            return record_references::removalRefusal(collection, name.empty() ? id : name);
        }
    return {};
}

std::string salaryRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& id,
                          const std::optional<Json>& before, const std::optional<Json>& after) {
    if (who.role == "owner") return {};
    const std::string staffId = textOf(after, "staffId");
    if (staffId == who.uid || textOf(before, "staffId") == who.uid || id.rfind(who.uid + "_", 0) == 0)
        return "Only the owner sets your own salary";
    // One record a month: a second one for the same month would be paid twice.
    const std::string expected = staffId + "_" + textOf(after, "monthYear");
    if (staffId.empty() || id != expected) return "A salary month is kept as " + expected;
    if (before && !changed(before, after, "amount")) return {};
    // At the person's salary, where his record holds one.
    for (const char* collection : {"staff", "users"}) {
        const std::optional<Json> person = storedOf(db, who, collection, staffId);
        const Json* salary = fieldOf(person, "salary");
        if (salary == nullptr || !salary->is_number() || !(salary->get<double>() > 0)) continue;
        const Json* amount = fieldOf(after, "amount");
        if (amount == nullptr || !amount->is_number() || std::abs(amount->get<double>() - salary->get<double>()) > 0.005)
            return "A salary month of " + textOf(person, "name") + " is " + fmt::moneyWhole(salary->get<double>()) +
                   ", the salary on his record";
        break;
    }
    return {};
}

std::string orderRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::optional<Json>& before,
                         const std::optional<Json>& after) {
    const std::string customerId = textOf(after, "customerId");
    if (who.role == "salesman" && !customerId.empty() && (!before || changed(before, after, "customerId"))) {
        // His own customers only, as his order form offers them; one not
        // stored yet (made on his device) is his.
        const StoredDocument customer = db.getStored("customers", customerId);
        if (customer.version != 0 &&
            (customer.business != std::optional<std::string>(who.business) ||
             textOf(customer.data, "createdBySalesmanId") != who.uid))
            return "Orders are taken only from your own customers";
    }
    if (textOf(after, "status") == "fulfilled" && textOf(before, "status") != "fulfilled") {
        // Fulfilled by the sale made from it: a sale to its customer on or after its date.
        const Query sold = db.collection("sales")
                               .where("customerId", FilterOp::Equal, Json(customerId))
                               .where("saleDate", FilterOp::GreaterOrEqual, Json(textOf(after, "orderDate")))
                               .orderBy("saleDate")
                               .limit(1);
        if (customerId.empty() || db.queryStored(sold, who.business).empty())
            return "Order " + textOf(after, "orderNumber") + " is fulfilled only by its sale";
    }
    return {};
}

// A record dated more than a day ahead of the server's clock.
std::string dateRefusal(const std::string& collection, const std::optional<Json>& before,
                        const std::optional<Json>& after) {
    const char* key = collection == "orders" ? "orderDate" : collection == "expenses" ? "date" : nullptr;
    if (key == nullptr || !changed(before, after, key)) return {};
    const auto date = DateTime::parse(textOf(after, key));
    if (!date) return {};
    try {
        posting_checks::checkNotAhead(*date, clock::now(), collection == "orders" ? "Order" : "Expense");
    } catch (const ServiceError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

std::string jobRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& collectionPath,
                       const std::string& id, const std::optional<Json>& before, const std::optional<Json>& after) {
    if (!after) return before ? removalRefusal(db, who, collectionPath, id, before) : std::string();
    if (collectionPath == "staff_salaries") return salaryRefusal(db, who, id, before, after);
    if (collectionPath == "orders")
        if (std::string r = orderRefusal(db, who, before, after); !r.empty()) return r;
    return dateRefusal(collectionPath, before, after);
}

}  // namespace tallyvo::server

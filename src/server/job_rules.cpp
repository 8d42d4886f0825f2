#include "server/job_rules.h"

#include <cctype>
#include <cmath>
#include <map>

#include "models/date_time.h"
#include "models/record_json.h"
#include "services/posting_checks.h"
#include "services/record_references.h"
#include "services/service_error.h"
#include "services/staff_member_service.h"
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
    if (collection == "staff") {
        // His paid months name him for good.
        const Query months = db.collection("staff_salaries").where("staffId", FilterOp::Equal, Json(id));
        for (const auto& m : db.queryStored(months, who.business))
            if (textOf(m.data, "status") == "paid" || fieldOf(m.data, "paidDate") != nullptr)
                return textOf(before, "name") + " has paid salary months; make him inactive instead";
    }
    for (const Query& q : record_references::readsNaming(db, collection, id))
        if (!db.queryStored(q, who.business).empty()) {
            const std::string name = textOf(before, "name");
            return record_references::removalRefusal(collection, name.empty() ? id : name);
        }
    return {};
}

std::string salaryRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& id,
                          const std::optional<Json>& before, const std::optional<Json>& after) {
    const std::string month = textOf(after, "monthYear");
    const auto due = StaffMemberService::dueDateOf(month);
    if (!due) return "A salary month is kept by its year and month (2025-03)";
    // Its due day is its own month's 18th, whoever writes it (the server
    // stamps it so: AccessRules::workOut).
    if (textOf(after, "dueDate") != due->toIso()) return "A salary month falls due on its own month's 18th";
    const std::string staffId = textOf(after, "staffId");
    // One record a month: a second one for the same month would be paid twice.
    const std::string expected = staffId + "_" + month;
    if (staffId.empty() || id != expected) return "A salary month is kept as " + expected;
    if (who.role == "owner") return {};
    if (staffId == who.uid || textOf(before, "staffId") == who.uid || id.rfind(who.uid + "_", 0) == 0)
        return "Only the owner sets your own salary";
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

// A staff member is a person of his own: never a user (whose salary months
// are his user id's), never the writer himself under another id.
std::string staffRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& id,
                         const std::optional<Json>& before, const std::optional<Json>& after) {
    if (!before && storedOf(db, who, "users", id)) return "A staff member never takes a user's id";
    if (who.role == "owner" || (before && !changed(before, after, "name"))) return {};
    const auto plain = [](std::string s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string mine = plain(textOf(storedOf(db, who, "users", who.uid), "name"));
    if (!mine.empty() && plain(textOf(after, "name")) == mine) return "Only the owner sets your own salary";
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
    // Its date is when it was taken, set once.
    const auto instant = [](const std::optional<Json>& doc) {
        const auto d = DateTime::parse(textOf(doc, "orderDate"));
        return d ? std::optional<std::int64_t>(d->toEpochMicros()) : std::nullopt;
    };
    if (before && changed(before, after, "orderDate") && instant(before) != instant(after))
        return "The date of order " + textOf(before, "orderNumber") + " is set when it is taken";
    if (textOf(after, "status") == "fulfilled" && textOf(before, "status") != "fulfilled") {
        // Fulfilled by the sale made from it: a sale to its customer made
        // after it was taken. Sales are stored in local time, so the
        // order's date is compared as that instant, whatever zone its text names.
        const auto taken = DateTime::parse(textOf(after, "orderDate"));
        std::vector<StoredDocument> sold;
        if (before && taken && !customerId.empty())
            sold = db.queryStored(db.collection("sales")
                                      .where("customerId", FilterOp::Equal, Json(customerId))
                                      .where("saleDate", FilterOp::GreaterOrEqual,
                                             Json((taken->isUtc() ? taken->toLocal() : *taken).toIso()))
                                      .orderBy("saleDate")
                                      .limit(1),
                                  who.business);
        if (sold.empty()) return "Order " + textOf(after, "orderNumber") + " is fulfilled only by its sale";
    }
    return {};
}

// Each record's own date, by collection, and what the refusal calls it:
// none may lie more than a day ahead.
struct DateKey {
    const char* key;
    const char* what;
};
std::optional<DateKey> dateKeyOf(const std::string& collection) {
    static const std::map<std::string, DateKey> keys = {
        {"sales", {"saleDate", "Sale"}},
        {"purchases", {"date", "Purchase"}},
        {"receipts", {"receiptDate", "Receipt"}},
        {"supplier_payments", {"paymentDate", "Payment"}},
        {"sales_returns", {"returnDate", "Return"}},
        {"van_transactions", {"transactionDate", "Van transaction"}},
        {"trips", {"startTime", "Trip"}},
        {"commissions", {"saleDate", "Sale"}},
        {"truck_trips", {"startTime", "Truck trip"}},
        {"expenses", {"date", "Expense"}},
        {"orders", {"orderDate", "Order"}},
        {"staff_salaries", {"dueDate", "Due"}},
    };
    const auto it = keys.find(collection);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

// A record dated more than a day ahead of the server's clock, whoever writes it.
std::string dateRefusal(const std::string& collection, const std::optional<Json>& before,
                        const std::optional<Json>& after) {
    const auto key = dateKeyOf(collection);
    if (!key || !changed(before, after, key->key)) return {};
    const auto date = DateTime::parse(textOf(after, key->key));
    if (!date) return {};
    try {
        posting_checks::checkNotAhead(*date, clock::now(), key->what);
    } catch (const ServiceError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

std::string jobRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& collectionPath,
                       const std::string& id, const std::optional<Json>& before, const std::optional<Json>& after) {
    if (!after) return before ? removalRefusal(db, who, collectionPath, id, before) : std::string();
    if (collectionPath == "staff_salaries")
        if (std::string r = salaryRefusal(db, who, id, before, after); !r.empty()) return r;
    if (collectionPath == "staff")
        if (std::string r = staffRefusal(db, who, id, before, after); !r.empty()) return r;
    if (collectionPath == "orders")
        if (std::string r = orderRefusal(db, who, before, after); !r.empty()) return r;
    return dateRefusal(collectionPath, before, after);
}

}  // namespace tallyvo::server

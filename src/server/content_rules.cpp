#include "server/content_rules.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>

#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/stock_adjustment_model.h"
#include "platform/rights/content_table.h"
#include "services/product_price_lines.h"
#include "services/sale_settlement.h"
#include "utils/customer_rules.h"
#include "utils/expense_rules.h"
#include "utils/order_status.h"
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

namespace {

const Json* fieldIn(const std::optional<Json>& doc, const char* key) {
    if (!doc || !doc->is_object()) return nullptr;
    const auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
}

double numberIn(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string openingRefusal(const std::optional<Json>& before, const Json& after, std::string_view role,
                           std::string_view record) {
    if (role == "owner") return {};
    const Json* was = fieldIn(before, "openingBalance");
    const auto now = after.find("openingBalance");
    if (before) {
        // Set once, when the customer (or supplier) is made: later payments
        // reckon from it.
        if (now != after.end() && (was == nullptr ? !(now->is_number() && now->get<double>() == 0) : *was != *now))
            return "Opening balance is set only when the " + std::string(record) + " is made";
        return {};
    }
    if (role == "salesman" && now != after.end() && now->is_number() && now->get<double>() < 0)
        return "Opening balance cannot be negative";
    return {};
}

// The running figures of what a customer owes are the postings' alone: a
// direct write keeps them as stored or drops them (he is then settled from
// his records again); a new customer may carry only what his opening
// balance gives.
std::string customerFiguresRefusal(const std::optional<Json>& before, const Json& after) {
    const Json opening = sale_settlement::openingFigures(numberIn(after, "openingBalance"));
    for (const char* key : sale_settlement::kCustomerFigures) {
        const auto it = after.is_object() ? after.find(key) : after.end();
        if (it == after.end() || it->is_null()) continue;
        const Json* now = &*it;
        const Json* was = before ? fieldIn(before, key) : &opening[key];
        if (was != nullptr && was->is_number() && now->is_number() &&
            std::abs(was->get<double>() - now->get<double>()) < 1e-9)
            continue;
        return "What a customer owes is kept by sales, receipts and returns";
    }
    return {};
}

std::string orderRefusal(const Json& after) {
    const auto lines = after.find("lineItems");
    double total = 0;
    if (lines != after.end() && lines->is_array())
        for (const auto& line : *lines) {
            const double quantity = numberIn(line, "quantity");
            if (!(quantity > 0)) return "Quantity of " + read::text(line, "productName", "a line") + " must be greater than 0";
            total += quantity * numberIn(line, "unitPrice");
        }
    if (std::abs(numberIn(after, "totalAmount") - total) > 0.005) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", total);
        return std::string("Total amount must be Rs.") + buf + ", the sum of the items";
    }
    return {};
}

std::string salaryRefusal(const std::optional<Json>& before, const Json& written, std::string_view role) {
    if (!(numberIn(written, "amount") > 0)) return "Salary amount must be greater than 0";
    if (role == "owner") return {};
    const std::optional<Json> after(written);
    const auto paid = [](const std::optional<Json>& doc) {
        const Json* status = fieldIn(doc, "status");
        return status != nullptr && *status == Json("paid");
    };
    if (before && paid(before)) {
        // A paid month stays as it was paid: set back to "due" it could be
        // paid a second time. Only the owner corrects one.
        std::set<std::string> keys;
        for (const auto* doc : {&*before, &written})
            if (doc->is_object())
                for (auto it = doc->begin(); it != doc->end(); ++it) keys.insert(it.key());
        for (const std::string& key : keys) {
            if (key == "updatedAt" || key == "businessId" || key == "dueDate") continue;
            const Json* was = fieldIn(before, key.c_str());
            const Json* now = fieldIn(after, key.c_str());
            if (was == nullptr ? now != nullptr : now == nullptr || *was != *now)
                return "A paid salary month is changed only by the owner";
        }
        return {};
    }
    // Paid only through the salary payment.
    if (paid(after)) return "A salary month is marked paid only by paying it";
    return {};
}


std::string ownRefusal(std::string_view collectionPath, const std::optional<Json>& before, const Json& after,
                       std::string_view roleName);

}  // namespace

std::string contentRefusal(std::string_view collectionPath, const std::optional<Json>& before, const Json& after,
                           std::string_view roleName) {
    const rights::ContentRule* rule = rights::findCollectionContentRule(collectionPath);
    if (rule == nullptr) return "No content rule for " + std::string(collectionPath);
    // The services' own words win where both refuse ("Sales Price cannot be
    // negative"); a figure no record could even be read with is named here.
    const std::string figures = rights::numbersRefusal(*rule, after, before ? &*before : nullptr);
    std::string own = ownRefusal(collectionPath, before, after, roleName);
    if (own.empty() || (!figures.empty() && own.rfind("Unreadable record", 0) == 0)) return figures;
    return own;
}

namespace {

std::string ownRefusal(std::string_view collectionPath, const std::optional<Json>& before, const Json& after,
                       std::string_view roleName) {
    const bool byOwner = roleName == "owner";
    try {
        if (collectionPath == "products") {
            // A product's sold figures move only with its sale lines, in the postings.
            const Json* soldBefore = fieldIn(before, kSoldFigures);
            const auto soldAfter = after.is_object() ? after.find(kSoldFigures) : after.end();
            const bool soldNow = after.is_object() && soldAfter != after.end();
            if (soldNow != (soldBefore != nullptr) || (soldNow && *soldAfter != *soldBefore))
                return "Sold figures of a product are kept by its sales";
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
        if (collectionPath == "customers") {
            if (std::string r = customerFiguresRefusal(before, after); !r.empty()) return r;
            if (std::string r = openingRefusal(before, after, roleName, "customer"); !r.empty()) return r;
            return customer_rules::customerRefusal(judgedCustomer(after),
                                                   pointerTo(loadedRecord<CustomerModel>(before, judgedCustomer)));
        }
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
        if (collectionPath == "orders" && after.is_object()) {
            const Json* was = fieldIn(before, "status");
            const Json* now = after.contains("status") ? &after["status"] : nullptr;
            const std::optional<std::string> stored =
                was != nullptr && was->is_string() ? std::optional<std::string>(was->get<std::string>()) : std::nullopt;
            const std::string written = now != nullptr && now->is_string() ? now->get<std::string>() : std::string();
            if (auto refusal = order_status::changeRefusal(stored, written, read::text(after, "orderNumber", ""));
                !refusal.empty())
                return refusal;
            return orderRefusal(after);
        }
        if (collectionPath == "staff_salaries" && after.is_object()) return salaryRefusal(before, after, roleName);
        if (collectionPath == "suppliers" && after.is_object()) return openingRefusal(before, after, roleName, "supplier");
    } catch (const RecordReadError& e) {
        return std::string("Unreadable record: ") + e.what();
    }
    return {};
}

}  // namespace

}  // namespace tallyvo::server

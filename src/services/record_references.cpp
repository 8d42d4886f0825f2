#include "services/record_references.h"

namespace tallyvo::record_references {

namespace {

struct Naming {
    std::string_view collection;  // the record naming it
    std::string_view field;       // its field holding the id
    std::string_view kind;        // product lines: "sale" or "purchase"
    std::string_view orderBy;     // so that an index of the shapes serves the read
};

const std::vector<Naming>& namingsOf(std::string_view collection) {
    static const std::vector<Naming> suppliers = {{"purchases", "supplierId", "", "date"},
                                                  {"supplier_payments", "supplierId", "", "paymentDate"}};
    static const std::vector<Naming> customers = {{"sales", "customerId", "", "saleDate"},
                                                  {"receipts", "customerId", "", "receiptDate"},
                                                  {"sales_returns", "customerId", "", "returnDate"},
                                                  {"orders", "customerId", "", "orderDate"}};
    // A product's sale and bill lines are kept one document each.
    static const std::vector<Naming> products = {{"product_lines", "productId", "sale", "date"},
                                                 {"product_lines", "productId", "purchase", "date"}};
    static const std::vector<Naming> none;
    if (collection == "suppliers") return suppliers;
    if (collection == "customers") return customers;
    if (collection == "products") return products;
    return none;
}

}  // namespace

std::vector<Query> readsNaming(DocumentDatabase& db, std::string_view collection, const std::string& id,
                               const std::optional<std::string>& business) {
    std::vector<Query> out;
    for (const Naming& n : namingsOf(collection)) {
        Query q = db.collection(std::string(n.collection));
        if (business) q = q.where("businessId", "==", Json(*business));
        q = q.where(n.field, "==", Json(id));
        if (!n.kind.empty()) q = q.where("kind", "==", Json(std::string(n.kind)));
        out.push_back(q.orderBy(n.orderBy).limit(1));
    }
    return out;
}

std::string removalRefusal(std::string_view collection, const std::string& name) {
    const std::string_view records = collection == "suppliers"   ? "bills or payments"
                                     : collection == "customers" ? "sales, receipts, returns or orders"
                                                                 : "sales or bills";
    return name + " is named by " + std::string(records) + "; make it inactive instead";
}

}  // namespace tallyvo::record_references

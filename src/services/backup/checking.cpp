// Checking a backup file before anything is written: each entry's own
// rules, the records rule (what rests on a refused record), whose file it
// is, and what each entry would do to the stored books.

#include "services/backup/backup_steps.h"
#include "services/backup_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/incentive_config_model.h"
#include "models/monthly_closing.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/route_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/stock_batch.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_counting_task_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/document_db.h"
#include "platform/rights/content_table.h"
#include "platform/rights/rights_table.h"
#include "services/product_price_lines.h"
#include "services/index_shapes.h"
#include "services/posting_checks.h"
#include "services/sale_settlement.h"
#include "utils/customer_rules.h"
#include "utils/expense_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/product_rules.h"
#include "utils/real_text.h"

namespace tallyvo::backup {

// ---- Restore -----------------------------------------------------------------------
const std::vector<std::string>& protectedUserKeys() {
    static const std::vector<std::string> keys = {"role", "permissions", "staffCode", "isActive", "enabled"};
    return keys;
}

namespace detail {

// The products a sale's own lines describe: each line's unit at its factor,
// so the sale is judged on its figures, not on units changed since.
std::map<std::string, ProductModel> productsOfLines(const SalesModel& sale) {
    std::map<std::string, ProductModel> out;
    for (const auto& line : sale.lineItems) {
        const auto [it, added] = out.try_emplace(line.productId);
        ProductModel& p = it->second;
        if (added) p.unit.clear();
        p.id = line.productId;
        p.name = line.productName;
        if (std::abs(line.conversionFactor - 1.0) < 1e-6) {
            if (p.unit.empty()) p.unit = line.sellingUnit;
            continue;
        }
        bool known = false;
        for (const auto& u : p.sellingUnits) known = known || read::asciiLower(u.name) == read::asciiLower(line.sellingUnit);
        if (!known) p.sellingUnits.push_back(SellingUnit{.name = line.sellingUnit, .factor = line.conversionFactor});
    }
    for (auto& [id, p] : out)
        if (p.unit.empty()) p.unit = "base units";
    return out;
}

// A return judged against the prices its own lines carry: its total must
// be what they add to.
SalesModel saleOfReturnLines(const SalesReturnModel& r) {
    SalesModel sale;
    sale.customerId = r.customerId;
    for (const auto& line : r.lineItems) {
        SalesLineItem sold;
        sold.productId = line.productId;
        sold.sellingUnit = line.sellingUnit;
        sold.conversionFactor = line.conversionFactor;
        sold.unitPrice = line.unitPrice;
        sale.lineItems.push_back(sold);
    }
    return sale;
}

}  // namespace detail

// The record read as R (refused as unreadable when it is not), then judged
// by `judge`: "" when it passes, else why not. Read once, as it stands in
// the file (its id entry is no member of any record).
template <class R, class Judge>
std::string judgedAs(const Json& record, const Judge& judge) {
    std::optional<R> model;
    try {
        model.emplace(R::fromJson(record));
    } catch (const std::exception& e) {
        return std::string("unreadable record: ") + e.what();
    }
    try {
        return judge(*model);
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class R>
std::string readable(const Json& record) {
    return judgedAs<R>(record, [](const R&) { return std::string(); });
}

// Judged by the check of the posting that makes it (which throws why not).
template <class R, void (*Check)(const R&)>
std::string postable(const Json& record) {
    return judgedAs<R>(record, [](const R& model) {
        Check(model);
        return std::string();
    });
}

// Why a backed-up collection's record may not be restored, or "".
std::string recordRefusal(const std::string& key, const Json& record) {
    using Judge = std::string (*)(const Json&);
    static const std::map<std::string, Judge> judges = {
        {"products",
         [](const Json& r) {
             return judgedAs<ProductModel>(r, [](const ProductModel& product) -> std::string {
                 // Stock stands as the postings left it (a godown oversold
                 // before the checks comes back as it was); prices and units
                 // are judged.
                 // No posting leaves a godown or the vans holding less than nothing.
                 if (product.godownStock < 0) return "Godown stock cannot be below 0";
                 if (product.vanStock < 0) return "Van stock cannot be below 0";
                 ProductModel stock;
                 stock.godownStock = product.godownStock;
                 stock.vanStock = product.vanStock;
                 stock.openingStock = product.openingStock;
                 return product_rules::productRefusal(product, &stock);
             });
         }},
        {"customers",
         [](const Json& r) {
             return judgedAs<CustomerModel>(r, [](const CustomerModel& customer) {
                 // A phone kept in an older form still reaches the customer.
                 CustomerModel phone;
                 phone.phone = customer.phone;
                 return customer_rules::customerRefusal(customer, &phone);
             });
         }},
        {"suppliers", &readable<SupplierModel>},
        {"sales",
         [](const Json& r) {
             return judgedAs<SalesModel>(r, [](const SalesModel& sale) {
                 (void)posting_checks::checkedSale(sale, productsOfLines(sale));
                 return std::string();
             });
         }},
        {"purchases", &postable<PurchaseModel, posting_checks::checkPurchase>},
        {"expenses", &postable<ExpenseModel, posting_checks::checkExpense>},
        {"users", &readable<UserModel>},
        {"orders", &readable<OrderModel>},
        {"commissions", &readable<CommissionModel>},
        {"incentive_configs", &readable<IncentiveConfigModel>},
        {"van_transactions", &postable<VanTransactionModel, posting_checks::checkVanItems>},
        {"stock_adjustments", &readable<StockAdjustmentModel>},
        {"stock_counting_tasks", &readable<StockCountingTaskModel>},
        {"routes", &readable<RouteModel>},
        {"sales_returns",
         [](const Json& r) {
             return judgedAs<SalesReturnModel>(r, [](const SalesReturnModel& ret) -> std::string {
                 for (const auto& line : ret.lineItems)
                     if (line.quantity < 0) return "Quantity of " + line.productName + " cannot be negative";
                 (void)posting_checks::checkedReturn(ret, saleOfReturnLines(ret));
                 return {};
             });
         }},
        {"receipts", &postable<ReceiptModel, posting_checks::checkReceipt>},
        {"stock_batches", &readable<StockBatch>},
        {"supplier_payments", &readable<SupplierPaymentModel>},
        {"trips", &readable<TripModel>},
        {"trucks", &readable<TruckModel>},
        {"truck_trips", &readable<TruckTripModel>},
        {"staff", &readable<StaffMemberModel>},
        {"staff_salaries", &readable<StaffSalaryModel>},
        {"monthly_closings", &readable<MonthlyClosing>},
    };
    const auto judge = judges.find(key);
    return judge == judges.end() ? std::string() : judge->second(record);
}

EntryVerdict checkEntry(const std::string& key, const Json& entry, const std::string& businessId) {
    EntryVerdict v;
    auto refuse = [&](std::string reason) {
        v.kind = EntryVerdict::Kind::Refuse;
        v.reason = std::move(reason);
        return v;
    };
    if (!entry.is_object()) return refuse("not an object");
    const auto idIt = entry.find(kDocIdKey);
    if (idIt == entry.end() || idIt->is_null() || (idIt->is_string() && idIt->get_ref<const std::string&>().empty())) {
        v.kind = EntryVerdict::Kind::Skip;
        return v;
    }
    if (!idIt->is_string()) return refuse("document id is not text");
    v.id = idIt->get<std::string>();
    try {
        docdb::checkDocumentId(v.id);
    } catch (const std::exception&) {
        return refuse("not a valid document id");
    }
    if (storedBusiness(entry) != businessId) return refuse("belongs to another business");
    if (std::string why = recordRefusal(key, entry); !why.empty()) return refuse(why);
    return v;
}

std::int64_t RestorePlan::accepted() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.accepted;
    return n;
}
std::int64_t RestorePlan::refused() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.refused;
    return n;
}
std::int64_t RestorePlan::written() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.written();
    return n;
}

bool everyRecordHere(const RestorePlan& plan) {
    return plan.accepted() > 0 && plan.written() == 0 && plan.refused() == 0 && plan.kept == 0;
}

std::string recordName(const Json& entry) {
    if (!entry.is_object()) return {};
    for (const char* key : {"invoiceNumber", "returnNumber", "name", "referenceNumber", "customerName",
                            "supplierName", "productName", "salesmanName"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return {};
}

Json mergeInto(const Json& stored, const Json& update) {
    if (!stored.is_object() || !update.is_object()) return update;
    Json out = stored;
    for (const auto& [k, v] : update.items()) {
        auto it = out.find(k);
        if (it != out.end() && it->is_object() && v.is_object()) *it = mergeInto(*it, v);
        else out[k] = v;
    }
    return out;
}

bool sameValue(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [k, v] : a.items()) {
            const auto it = b.find(k);
            if (it == b.end() || !sameValue(v, *it)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

namespace detail {


bool isOwnerEntry(const std::string& key, const Json& data) {
    if (key != "users" || !data.is_object()) return false;
    const auto it = data.find("role");
    return it != data.end() && it->is_string() && it->get_ref<const std::string&>() == "owner";
}

std::string textMember(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Posted records and figures: what the books' stock and money stand on. A
// stored one stays as it is; an older copy would move stock or balances
// away from what was posted, or open a paid salary, a closed trip or a
// completed count to be posted again.
bool keptAsStored(const std::string& key) {
    static const std::set<std::string> keys = {
        "sales",           "purchases", "receipts",         "supplier_payments",   "sales_returns",
        "van_transactions", "stock_batches", "commissions", "daily_stats",         "monthly_closings",
        "trips",           "staff_salaries", "stock_counting_tasks", kAuditLogs,
    };
    return keys.count(key) > 0;
}

bool sameButStamp(Json a, Json b) {
    a.erase("updatedAt");
    b.erase("updatedAt");
    return sameValue(a, b);
}


// Whether the stored document was changed after `since` (the backup's date):
// then it holds work the file does not know of.
bool changedSince(const Json& stored, const std::optional<DateTime>& since) {
    if (!since) return false;
    const auto it = stored.find("updatedAt");
    if (it == stored.end() || !it->is_string()) return false;
    const auto at = DateTime::parse(it->get_ref<const std::string&>());
    return at && *at > *since;
}

// What restoring `data` (as this business stores it) as document `id`
// does, over the stored document when there is one.
// `withDoc` false: only the outcome is wanted (a check), and a new record
// is not copied for it.
Decision decide(const std::string& key, const std::string& id, const std::optional<Json>& stored, const Json& data,
                const RestoreTarget& target, bool takeOver, const std::optional<DateTime>& since,
                bool withDoc) {
    // A product's sold figures are worked out from its lines after the
    // restore, never taken from a file.
    if (key == "products" && data.is_object() && data.contains(kSoldFigures)) {
        Json own = data;
        own.erase(kSoldFigures);
        return decide(key, id, stored, own, target, takeOver, since, withDoc);
    }
    // The signed-in owner keeps his own account as it is; a file's owner
    // without a stored user would be a second owner no one signs in as.
    if (key == "users" && id == target.ownerId) return {Outcome::OwnerKept, {}};
    if (!stored) {
        if (isOwnerEntry(key, data)) return {Outcome::OwnerKept, {}};
        return {Outcome::Written, withDoc ? data : Json()};
    }
    // Counters and settings carry no business: their id or path names it.
    if (!unmarked(key) && storedBusiness(*stored) != target.businessId) return {Outcome::Refused, {}};
    Json update = data;
    if (key == kCounters) {
        // Invoice numbers already given out are never given again (and one
        // given out with nothing sold is no record of the business's own).
        const auto storedNumber = stored->find("current");
        const auto fileNumber = update.find("current");
        if (storedNumber != stored->end() && storedNumber->is_number() && fileNumber != update.end() &&
            fileNumber->is_number() && storedNumber->get<double>() > fileNumber->get<double>())
            *fileNumber = *storedNumber;
    }
    // Taking a business over only adds what the business lacks (its
    // settings aside, which the file's replace): a stored document that
    // differs in anything is the business's own.
    if (takeOver) {
        // The shared server never reads staff codes back: one the file
        // wrote reads as missing.
        if (key == "users") update.erase("staffCode");
        Json merged = mergeInto(*stored, update);
        if (sameButStamp(merged, *stored)) return {Outcome::Unchanged, {}};
        if (changedSince(*stored, since)) return {Outcome::KeptNewer, {}};
        if (key != kSettings) return {Outcome::Kept, {}};
        return {Outcome::Written, std::move(merged)};
    }
    if (key == "users")
        for (const auto& k : protectedUserKeys()) update.erase(k);
    // Stock, balances and an adjustment's decision stay as the postings left them.
    if (const rights::CollectionRight* right = rights::findCollectionRight(collectionPath(key, target.businessId)))
        for (const std::string_view f : right->postedFields)
            if (stored->contains(std::string(f))) update.erase(std::string(f));
    Json merged = mergeInto(*stored, update);
    if (sameButStamp(merged, *stored)) return {Outcome::Unchanged, {}};
    if (changedSince(*stored, since)) return {Outcome::KeptNewer, {}};
    if (keptAsStored(key)) return {Outcome::Kept, {}};
    return {Outcome::Written, std::move(merged)};
}

// Why an entry that passed its own checks rests on a refused record, or "".
// A product, customer or supplier is refused for a fault of its own record
// alone; a posting that names a refused record is refused with it, by name.
// `refused` holds what this walk has refused so far; the scope what was
// found refused before it (records later in the file that an entry names).
std::string restsOnRefused(const std::string& key, const Json& entry, const RestoreScope& scope,
                           const RefusedInWalk& refused) {
    if (key == "products" || key == "customers" || key == "suppliers") return {};
    const auto nameOf = [&](const char* base, const std::string& baseId) -> std::string {
        if (baseId.empty()) return {};
        std::string n = refusedName(refused, base, baseId);
        return n.empty() ? refusedName(scope.refused, base, baseId) : n;
    };
    const auto party = [&](const char* base, const char* what, const char* field) -> std::string {
        if (std::string n = nameOf(base, textMember(entry, field)); !n.empty())
            return std::string("its ") + what + " " + n + " is refused";
        return {};
    };
    const auto goods = [&](const char* list, const char* how) -> std::string {
        std::string why;
        eachLine(entry, list, [&](const Json& item) {
            if (why.empty())
                if (std::string n = nameOf("products", textMember(item, "productId")); !n.empty())
                    why = std::string(how) + n;
        });
        return why;
    };
    const auto restsOn = [&](const char* base, const char* what, const std::string& baseId) -> std::string {
        if (std::string n = nameOf(base, baseId); !n.empty()) return std::string("it rests on the refused ") + what + " " + n;
        return {};
    };
    const auto settles = [&](const char* list, const char* base, const char* what) -> std::string {
        const auto ids = entry.find(list);
        if (ids == entry.end() || !ids->is_array()) return {};
        for (const auto& linked : *ids)
            if (linked.is_string())
                if (std::string n = nameOf(base, linked.get<std::string>()); !n.empty())
                    return std::string("it settles the refused ") + what + " " + n;
        return {};
    };
    const auto first = [](std::initializer_list<std::string> whys) {
        for (const auto& w : whys)
            if (!w.empty()) return w;
        return std::string();
    };
    if (key == "sales") {
        std::string fromBill;
        eachLine(entry, "lineItems", [&](const Json& line) {
            eachLine(line, "costBreakdown", [&](const Json& slice) {
                if (fromBill.empty())
                    if (std::string n = refusedName(scope.refused, "stock_batches", textMember(slice, "batchId"));
                        !n.empty())
                        fromBill = "it sells goods of the refused " + n;
            });
        });
        return first({party("customers", "customer", "customerId"), goods("lineItems", "it sells the refused product "),
                      fromBill});
    }
    if (key == "purchases")
        return first({party("suppliers", "supplier", "supplierId"), goods("items", "it buys the refused product ")});
    if (key == "sales_returns")
        return first({restsOn("sales", "sale", textMember(entry, "originalSaleId")),
                      party("customers", "customer", "customerId"),
                      goods("lineItems", "it takes back the refused product ")});
    if (key == "commissions") return restsOn("sales", "sale", textMember(entry, "salesId"));
    if (key == "receipts")
        return first({party("customers", "customer", "customerId"), settles("linkedSaleIds", "sales", "sale")});
    if (key == "supplier_payments")
        return first({party("suppliers", "supplier", "supplierId"),
                      settles("linkedPurchaseIds", "purchases", "purchase")});
    if (key == "stock_batches" || key == "stock_adjustments") {
        const std::string product = nameOf("products", textMember(entry, "productId"));
        return first({key == "stock_batches" ? restsOn("purchases", "purchase", textMember(entry, "purchaseId"))
                                             : std::string(),
                      product.empty() ? std::string() : "it moves stock of the refused product " + product});
    }
    if (key == "van_transactions") return goods("items", "it moves stock of the refused product ");
    return {};
}

// What a refused posting moved, taken back from the figures it moved.
void takeBack(RefusedFindings& f, const std::string& key, const Json& entry) {
    if (key == "sales") {
        // A salesman's own sale sold from his van; any other from the godown.
        auto& from = textMember(entry, "createdByRole") == "salesman" ? f.van : f.godown;
        eachLine(entry, "lineItems", [&](const Json& line) {
            const double base = line.contains("baseQuantity") ? numberIn(line, "baseQuantity")
                                                               : numberIn(line, "quantity") *
                                                                     numberIn(line, "conversionFactor", 1.0);
            from[textMember(line, "productId")] += base;
            eachLine(line, "costBreakdown",
                     [&](const Json& slice) { f.batchLeft[textMember(slice, "batchId")] += numberIn(slice, "qty"); });
        });
    } else if (key == "purchases") {
        eachLine(entry, "items",
                 [&](const Json& item) { f.godown[textMember(item, "productId")] -= numberIn(item, "quantity"); });
        const double owed = numberIn(entry, "totalAmount") - numberIn(entry, "billDiscount") - numberIn(entry, "paidAmount");
        if (owed > 0.005) f.supplierOwed[textMember(entry, "supplierId")] -= owed;
    } else if (key == "sales_returns") {
        eachLine(entry, "lineItems", [&](const Json& line) {
            f.godown[textMember(line, "productId")] -=
                std::trunc(numberIn(line, "quantity") * numberIn(line, "conversionFactor", 1.0));
        });
    } else if (key == "van_transactions") {
        const double toVan = textMember(entry, "type") == "loading" ? 1.0 : -1.0;
        eachLine(entry, "items", [&](const Json& item) {
            const std::string product = textMember(item, "productId");
            f.godown[product] += toVan * numberIn(item, "quantity");
            f.van[product] -= toVan * numberIn(item, "quantity");
        });
    } else if (key == "supplier_payments") {
        f.supplierOwed[textMember(entry, "supplierId")] += numberIn(entry, "amount");
    }
}

// The entry's running figures as the kept postings leave them: the file's
// less what its refused postings moved. Stock and a batch never go below
// nothing (the books refuse to hold less), a batch never above what it
// came with; a supplier may stand in advance.
void takeRefusedOut(const std::string& key, const std::string& id, Json& entry, const RefusedFindings& f) {
    const auto adjust = [&](const std::map<std::string, double>& by, const char* field, bool stock,
                            std::optional<double> most = std::nullopt) {
        const auto d = by.find(id);
        if (d == by.end() || std::abs(d->second) < 1e-9) return;
        double v = numberIn(entry, field) + d->second;
        if (stock) v = std::max(0.0, v);
        if (most) v = std::min(v, *most);
        // Whole base units: what a refused bill's part of a unit leaves is none.
        // A whole number of the kind the file's reading gives (never below 0).
        if (key == "products") entry[field] = static_cast<std::uint64_t>(std::floor(v + 1e-9));
        else entry[field] = write::real(v);
    };
    if (key == "products") {
        adjust(f.godown, "godownStock", true);
        adjust(f.van, "vanStock", true);
    } else if (key == "suppliers") {
        adjust(f.supplierOwed, "outstandingBalance", false);
    } else if (key == "stock_batches") {
        adjust(f.batchLeft, "remainingQty", true, numberIn(entry, "originalQty"));
    }
}

// Reads the file for what the walk that counts or writes it must know
// before it meets it: first the products, customers, suppliers and bills (a
// bill rests on its supplier and its goods, a sale on the batches of its
// bills), then the postings that move stock or what a supplier is owed, for
// what the refused ones moved. Each is judged as the walk judges it.
void findRefused(const QString& path, const RestoreTarget& target, RestoreScope& scope, const Progress& progress) {
    static_cast<RefusedFindings&>(scope) = RefusedFindings{};
    if (scope.ownRecords) return;  // the whole file is refused anyway
    const std::string& from = scope.entryBusiness(target);
    struct Past {};
    const auto pass = [&](std::set<std::string> wants, const char* last,
                          const std::function<void(const std::string&, const Json&, const EntryVerdict&)>& each) {
        BackupReader reader;
        reader.wants = [wants = std::move(wants)](const std::string& key) { return wants.count(key) > 0; };
        reader.onCollection = [&](const std::string& key, int) {
            checkStop(progress);
            if (collectionIndex(key) > collectionIndex(last)) throw Past{};
        };
        reader.onEntry = [&](const std::string& key, Json&& entry) {
            const EntryVerdict v = checkEntry(key, entry, from);
            if (v.kind == EntryVerdict::Kind::Skip || v.id.empty() || storedBusiness(entry) != from) return;
            each(key, entry, v);
        };
        try {
            readFile(path, reader);
        } catch (const Past&) {
        } catch (const Stopped&) {
            throw;
        } catch (const std::exception&) {
            // A file that breaks off is reported by the walk itself; what came
            // before the break is judged by what was found.
        }
    };
    RefusedInWalk first;
    pass({"products", "customers", "suppliers", "purchases"}, "purchases",
         [&](const std::string& key, const Json& entry, const EntryVerdict& v) {
             if (v.kind != EntryVerdict::Kind::Refuse && restsOnRefused(key, entry, scope, first).empty()) return;
             const std::string name = recordName(entry);
             first[key].emplace(v.id, name.empty() ? v.id : name);
             if (key == "purchases")
                 eachLine(entry, "items", [&](const Json& item) {
                     scope.refused["stock_batches"].emplace(v.id + "_" + textMember(item, "productId"),
                                                            named("purchase", entry, v.id));
                 });
         });
    for (auto& [key, ids] : first) scope.refused[key] = std::move(ids);
    RefusedInWalk second;
    pass({"sales", "purchases", "sales_returns", "van_transactions", "supplier_payments"}, "supplier_payments",
         [&](const std::string& key, const Json& entry, const EntryVerdict& v) {
             const bool refused = key == "purchases" ? refusedName(scope.refused, key, v.id) != ""
                                                     : v.kind == EntryVerdict::Kind::Refuse ||
                                                           !restsOnRefused(key, entry, scope, second).empty();
             if (!refused) return;
             const std::string name = recordName(entry);
             second[key].emplace(v.id, name.empty() ? v.id : name);
             takeBack(scope, key, entry);
         });
}

}  // namespace detail


namespace detail {

// The file as it is now: a later write changes its size or time.
CheckedFile fileAsItIs(const QString& path) {
    const QFileInfo info(path);
    CheckedFile f;
    f.path = info.canonicalFilePath();
    f.size = info.size();
    f.modified = info.lastModified();
    f.changed = info.metadataChangeTime();  // not set back by a copy that keeps the time
    return f;
}

// Whether the file is still the one the check read.
bool stillAsChecked(const QString& path, const CheckedFile* checked) {
    if (!checked) return false;
    const CheckedFile now = fileAsItIs(path);
    return !now.path.isEmpty() && now.path == checked->path && now.size == checked->size &&
           now.modified == checked->modified && now.changed == checked->changed;
}

// What the check found before its walk, when the file and the business its
// entries are judged as are still those it read; otherwise the file is
// read again for it.
void refusedBaseOf(const QString& path, const RestoreTarget& target, RestoreScope& scope, const Progress& progress,
                   const CheckedFile* checked) {
    if (scope.ownRecords) return;
    if (stillAsChecked(path, checked) && checked->from == scope.entryBusiness(target)) {
        static_cast<RefusedFindings&>(scope) = checked->found;
        return;
    }
    findRefused(path, target, scope, progress);
}


// Worked out, copied and encoded on a thread beside the writer's, the
// restore's slowest, as a rule: there they were a third of its work.
Fresh freshOf(const std::string& key, const Pending& p, const RestoreTarget& target, bool withLines) {
    Decision d = decide(key, p.id, std::nullopt, p.data, target, false, p.since);
    Fresh out;
    out.outcome = d.outcome;
    if (d.outcome != Outcome::Written) return out;
    // Settled again from the records afterwards (rebuildSettlements),
    // which then rewrites only the sales paid since they were posted.
    if (key == "sales") sale_settlement::addPostedOwed(d.doc);
    if (withLines && (key == "sales" || key == "purchases"))
        for (const auto& [lineId, line] : recordLineDocs(key, p.id, d.doc, target.businessId))
            out.lines.emplace_back(lineId, docdb::storedForm(line));
    out.doc = docdb::storedForm(d.doc);
    return out;
}

// Whether a chunk of entries is as much as one commit writes.
bool chunkFull(const std::vector<Pending>& chunk) {
    if (chunk.size() >= kChunk) return true;
    std::int64_t bytes = 0;
    for (const Pending& p : chunk) bytes += p.span;
    return bytes >= kChunkBytes;
}

Json walkEntries(const QString& path, const RestoreTarget& target, const RestoreScope& scope, const EntryWalk& walk) {
    const std::string& from = scope.entryBusiness(target);
    std::optional<Json> metadata;
    std::unordered_set<std::string> idsOfKey;
    RefusedInWalk refusedIds;  // this walk's, for the records resting on them
    const double fileSize = static_cast<double>(std::max<qint64>(QFileInfo(path).size(), 1));
    std::int64_t entries = 0;
    std::int64_t readTo = 0;
    FileEvents events;
    events.collection = [&](const std::string& key, int n) {
        idsOfKey.clear();
        if (walk.collectionStarted) walk.collectionStarted(key, n);
    };
    events.metadata = [&](const Json& m) {
        metadata = m;
        if (walk.metadata) walk.metadata(m);
    };
    events.judge = [&from](const std::string& key, const Json& entry) { return checkEntry(key, entry, from); };
    events.builders = std::clamp(std::thread::hardware_concurrency(), 2u, walk.writes ? 3u : 6u) - 1;
    events.entry = [&](const std::string& key, Json&& entry, std::int64_t at, const EntryVerdict& v) {
        std::int64_t span = 0;
        if (at >= 0) {
            span = std::max<std::int64_t>(0, at - readTo);
            readTo = at;
        }
        if (walk.fileRead && (++entries % 64) == 0)
            walk.fileRead(std::min(1.0, static_cast<double>(readTo) / fileSize));
        if (walk.seen) walk.seen(key, entry);
        // Day figures are worked out from the records once they are in
        // (rebuildDayFigures): a file's are never written, nor counted.
        if (v.kind == EntryVerdict::Kind::Skip || (key == kSettings && v.id == kTakenFromDoc) || key == kDayFigures) {
            if (walk.skipped) walk.skipped(key);
            return;
        }
        const std::string name = recordName(entry);
        if (v.kind == EntryVerdict::Kind::Refuse) {
            const bool theirs = scope.ownRecords && entry.is_object() && storedBusiness(entry) == scope.fileBusiness;
            if (!v.id.empty()) refusedIds[key].emplace(v.id, name.empty() ? v.id : name);
            walk.refused(key, v.id, theirs ? kOwnRecordsReason : v.reason, name);
            return;
        }
        if (std::string why = restsOnRefused(key, entry, scope, refusedIds); !why.empty()) {
            refusedIds[key].emplace(v.id, name.empty() ? v.id : name);
            return walk.refused(key, v.id, why, name);
        }
        if (!idsOfKey.insert(v.id).second) return walk.refused(key, v.id, "appears twice", name);
        const auto newId = movedId(key, v.id, from, target.businessId);
        if (!newId) return walk.refused(key, v.id, "its id names another business", name);
        entry.erase(kDocIdKey);
        takeRefusedOut(key, v.id, entry, scope);
        // What a customer still owes is worked out again from the restored
        // records (rebuildSettlements), never taken from the file.
        if (key == "customers")
            for (const char* figure : sale_settlement::kCustomerFigures) entry.erase(figure);
        if (unmarked(key)) entry.erase("businessId");
        else entry["businessId"] = target.businessId;
        const auto own = entry.find("id");
        if (own != entry.end() && own->is_string() && own->get_ref<const std::string&>() == v.id) *own = *newId;
        // The signed-in owner takes the file's owner's place: what he made
        // (customers, sales, trips) is the signed-in owner's, not no one's.
        if (scope.takeOver && key != "users" && !target.ownerId.empty() && !scope.fileOwners.empty())
            for (auto& member : entry.items())
                if (Json& value = member.value();
                    value.is_string() && scope.fileOwners.count(value.get_ref<const std::string&>()) > 0)
                    value = target.ownerId;
        // Changed after the backup was made: the file's date, or when it
        // has none before its entries, the entry's own change time.
        std::optional<DateTime> since;
        if (metadata)
            if (const auto d = metadata->find("backupDate"); d != metadata->end() && d->is_string())
                since = DateTime::parse(d->get_ref<const std::string&>());
        if (!since)
            if (const auto u = entry.find("updatedAt"); u != entry.end() && u->is_string())
                since = DateTime::parse(u->get_ref<const std::string&>());
        walk.accepted(key, Pending{*newId, std::move(entry), since, span, {}});
    };
    readAhead(path, events);
    if (!metadata) throw FormatError(kMissingMetadata);
    return std::move(*metadata);
}

// The business the file's documents belong to: the first entry's that names one.
std::string fileBusinessOf(const QString& path, const Progress& progress) {
    struct Found {};
    BackupReader reader;
    std::string business;
    reader.onCollection = [&](const std::string&, int) { checkStop(progress); };
    reader.onEntry = [&](const std::string&, Json&& entry) {
        if (!entry.is_object()) return;
        business = storedBusiness(entry);
        if (!business.empty()) throw Found{};
    };
    try {
        readFile(path, reader);
    } catch (const Found&) {
    }
    return business;
}

// The user ids of the file's owners: read up to the end of its users.
std::set<std::string> fileOwnersOf(const QString& path, const std::string& fileBusiness, const Progress& progress) {
    struct PastUsers {};
    BackupReader reader;
    std::set<std::string> owners;
    bool inUsers = false;
    reader.wants = [](const std::string& key) { return key == "users"; };
    reader.onCollection = [&](const std::string& key, int) {
        checkStop(progress);
        if (inUsers) throw PastUsers{};
        inUsers = key == "users";
    };
    reader.onEntry = [&](const std::string& key, Json&& entry) {
        if (key != "users" || !isOwnerEntry(key, entry) || storedBusiness(entry) != fileBusiness) return;
        if (const std::string id = textMember(entry, kDocIdKey); !id.empty()) owners.insert(id);
    };
    try {
        readFile(path, reader);
    } catch (const PastUsers&) {
    }
    return owners;
}

// True when the business holds no document at all but its signed-in
// owner's own user and its sign-in entries (whose ids are drawn at random,
// never a file's): a fresh sign-up, which takes any file over with no
// need to compare the file's documents with stored ones.
bool holdsNothing(DocumentDatabase& db, const RestoreTarget& target) {
    try {
        for (const auto& c : allCollections()) {
            const std::string key = c.key;
            if (key == kAuditLogs || key == kDayFigures) continue;
            if (key == kCounters) {
                if (db.collection(key).doc(counterId(target.businessId)).get().exists()) return false;
                continue;
            }
            if (key == kSettings) {
                if (!db.collection(collectionPath(key, target.businessId)).limit(1).get().docs().empty()) return false;
                continue;
            }
            const auto held = db.collection(key).where("businessId", "==", Json(target.businessId)).limit(2).get();
            for (const auto& d : held.docs())
                if (key != "users" || d.id() != target.ownerId) return false;
        }
    } catch (const DatabaseError&) {
        return false;  // the full comparison says what may be read
    }
    return true;
}

// True when the business holds nothing but its signed-in owner's own user
// (sign-in entries and settings aside) and documents equal to the file's
// (a take-over of this file cut short). Any record made since (a sale, a
// receipt, a changed product) means the business has moved on.
bool holdsOnlyTheFile(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                      const std::string& fileBusiness, const std::set<std::string>& fileOwners,
                      const Progress& progress) {
    if (holdsNothing(db, target)) return true;
    struct MovedOn {};
    RestoreScope assumed;
    assumed.fileBusiness = fileBusiness;
    assumed.takeOver = true;
    assumed.fileOwners = fileOwners;
    // Judged as a take-over writes them: a cut-short one wrote the figures
    // less what its refused postings moved.
    findRefused(path, target, assumed, progress);
    std::map<std::string, std::set<std::string>> ids;
    std::string chunkKey;
    std::vector<Pending> chunk;
    auto compare = [&] {
        if (chunk.empty()) return;
        std::vector<std::string> chunkIds;
        chunkIds.reserve(chunk.size());
        for (const auto& p : chunk) chunkIds.push_back(p.id);
        const auto stored = storedDocuments(db, collectionPath(chunkKey, target.businessId), chunkIds);
        for (const auto& p : chunk)
            if (const Outcome o = decide(chunkKey, p.id, stored.at(p.id), p.data, target, true, p.since, false).outcome;
                o == Outcome::Kept || o == Outcome::KeptNewer)
                throw MovedOn{};
        chunk.clear();
        checkStop(progress);
    };
    EntryWalk walk;
    walk.collectionStarted = [&](const std::string& key, int n) {
        compare();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.accepted = [&](const std::string& key, Pending&& p) {
        ids[key].insert(p.id);
        chunk.push_back(std::move(p));
        if (chunk.size() >= kChunk) compare();
    };
    walk.refused = [](const std::string&, const std::string&, const std::string&, const std::string&) {};
    try {
        walkEntries(path, target, assumed, walk);
        compare();
    } catch (const MovedOn&) {
        return false;
    }
    // Nothing of the business's own beyond the file's documents: at most one
    // more than the file holds is read of each collection.
    for (const auto& c : allCollections()) {
        const std::string key = c.key;
        if (key == kAuditLogs || key == kSettings || key == kDayFigures) continue;
        const std::set<std::string>& fromFile = ids[key];
        try {
            if (key == kCounters) {
                const std::string id = counterId(target.businessId);
                if (fromFile.count(id) == 0 && db.collection(key).doc(id).get().exists()) return false;
                continue;
            }
            const QuerySnapshot snap = db.collection(key)
                                           .where("businessId", "==", Json(target.businessId))
                                           .limit(static_cast<int>(fromFile.size()) + 2)
                                           .get();
            for (const auto& d : snap.docs()) {
                if (key == "users" && d.id() == target.ownerId) continue;
                if (fromFile.count(d.id()) == 0) return false;
            }
        } catch (const DatabaseError& e) {
            // A collection this client may not read holds nothing it could write either.
            if (e.code() != DatabaseError::Code::PermissionDenied) throw;
        }
        checkStop(progress);
    }
    return true;
}

// Whose file it is (read from the file, or taken from its check while the
// file is unchanged: its owners lie past the sales), and whether this
// business takes it over, as the business holds now.
// With `ownersLater`, books that hold nothing take the file over without its
// owners read first: the caller's own walk of the file finds them.
RestoreScope settleScope(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                         const Progress& progress, const CheckedFile* checked, bool ownersLater) {
    RestoreScope scope;
    const bool asChecked = stillAsChecked(path, checked);
    scope.fileBusiness = asChecked ? checked->fileBusiness : fileBusinessOf(path, progress);
    if (scope.fileBusiness.empty() || scope.fileBusiness == target.businessId) return scope;
    if (ownersLater && !asChecked && holdsNothing(db, target)) {
        scope.takeOver = true;
        return scope;
    }
    scope.fileOwners = asChecked ? checked->fileOwners : fileOwnersOf(path, scope.fileBusiness, progress);
    scope.takeOver = holdsOnlyTheFile(db, target, path, scope.fileBusiness, scope.fileOwners, progress);
    scope.ownRecords = !scope.takeOver;
    return scope;
}

// A document another business holds reads as missing over the shared
// server, and a write to it is refused: each entry that would be written
// over one is refused as held elsewhere, before anything is written.
void markHeldElsewhere(DocumentDatabase& db, const std::string& path, const std::vector<Pending>& chunk,
                       const std::map<std::string, std::optional<Json>>& stored, std::vector<Outcome>& outcomes) {
    std::vector<DocumentRef> refs;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < chunk.size(); ++i)
        if (outcomes[i] == Outcome::Written && !stored.at(chunk[i].id)) {
            refs.push_back(db.collection(path).doc(chunk[i].id));
            at.push_back(i);
        }
    if (refs.empty()) return;
    const std::vector<bool> held = db.heldElsewhere(refs);
    for (std::size_t k = 0; k < at.size() && k < held.size(); ++k)
        if (held[k]) outcomes[at[k]] = Outcome::Refused;
}

std::vector<std::string> idsOf(const std::vector<Pending>& chunk) {
    std::vector<std::string> ids;
    ids.reserve(chunk.size());
    for (const auto& p : chunk) ids.push_back(p.id);
    return ids;
}

}  // namespace detail

bool mayTakeOver(DocumentDatabase& db, const RestoreTarget& target, const QString& path, const Progress& progress) {
    if (target.businessId.empty()) return false;
    return settleScope(db, target, path, progress).takeOver;
}

namespace detail {

// The check's walk of the file as `scope` judges it.
RestorePlan judgeFile(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                      const Progress& progress, const RestoreScope& scope, std::set<std::string>* owners = nullptr) {
    RestorePlan plan;
    for (const auto& c : allCollections()) plan.counts.push_back({c.key, 0, 0, 0});
    const auto countOf = [&](const std::string& key) -> CollectionCount& {
        return plan.counts[static_cast<std::size_t>(collectionIndex(key))];
    };
    auto refuse = [&](const std::string& key, const std::string& id, const std::string& reason,
                      const std::string& name) {
        countOf(key).refused++;
        if (plan.refusals.size() < RestorePlan::kMaxListed) plan.refusals.push_back({key, id, reason, name});
    };

    std::string chunkKey;
    std::vector<Pending> chunk;
    std::int64_t seen = 0;
    std::string anyBusinessName;
    auto checkStored = [&] {
        if (chunk.empty()) return;
        const std::string path = collectionPath(chunkKey, target.businessId);
        const auto stored = storedDocuments(db, path, idsOf(chunk));
        std::vector<Outcome> outcomes;
        outcomes.reserve(chunk.size());
        for (const auto& p : chunk)
            outcomes.push_back(
                decide(chunkKey, p.id, stored.at(p.id), p.data, target, scope.takeOver, p.since, false).outcome);
        markHeldElsewhere(db, path, chunk, stored, outcomes);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const Pending& p = chunk[i];
            const Outcome o = outcomes[i];
            switch (o) {
                case Outcome::Unchanged: countOf(chunkKey).unchanged++; [[fallthrough]];
                case Outcome::Written: countOf(chunkKey).accepted++; break;
                case Outcome::KeptNewer: plan.keptNewer++; [[fallthrough]];
                case Outcome::Kept:
                    plan.kept++;
                    countOf(chunkKey).kept++;
                    if (plan.keptList.size() < RestorePlan::kMaxListed)
                        plan.keptList.push_back({chunkKey, p.id,
                                                 o == Outcome::KeptNewer ? "changed since this backup" : "posted",
                                                 recordName(p.data)});
                    break;
                case Outcome::OwnerKept: plan.ownersKept++; break;
                case Outcome::Refused: refuse(chunkKey, p.id, kHeldElsewhere, recordName(p.data)); break;
            }
        }
        chunk.clear();
        checkStop(progress);
    };
    auto entrySeen = [&] {
        if (progress.entriesDone && (++seen % 1000) == 0) progress.entriesDone(seen);
    };

    EntryWalk walk;
    walk.collectionStarted = [&](const std::string& key, int n) {
        checkStored();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.seen = [&](const std::string& key, const Json& entry) {
        if (key != "users" || !entry.is_object() || storedBusiness(entry) != scope.fileBusiness) return;
        const std::string name = textMember(entry, "businessName");
        if (isOwnerEntry(key, entry) && plan.fileBusinessName.empty()) plan.fileBusinessName = name;
        if (anyBusinessName.empty()) anyBusinessName = name;
        if (owners && isOwnerEntry(key, entry))
            if (const std::string id = textMember(entry, kDocIdKey); !id.empty()) owners->insert(id);
    };
    walk.accepted = [&](const std::string&, Pending&& p) {
        chunk.push_back(std::move(p));
        if (chunk.size() >= kChunk) checkStored();
        entrySeen();
    };
    walk.refused = [&](const std::string& key, const std::string& id, const std::string& reason,
                       const std::string& name) {
        refuse(key, id, reason, name);
        entrySeen();
    };
    walk.skipped = [&](const std::string& key) { countOf(key).skipped++; };
    walk.fileRead = progress.fileRead;
    const Json metadata = walkEntries(path, target, scope, walk);
    checkStored();
    plan.backupDate = backupDateOf(metadata);
    plan.fileBusinessId = scope.fileBusiness;
    if (plan.fileBusinessName.empty()) plan.fileBusinessName = anyBusinessName;
    plan.takeOver = scope.takeOver;
    plan.ownRecords = scope.ownRecords;
    return plan;
}

}  // namespace detail

RestorePlan checkBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                        const Progress& progress) {
    if (target.businessId.empty()) throw std::runtime_error("No business is selected");
    // Stamped before the reading: a file changed meanwhile is read again by the restore.
    auto checked = std::make_shared<CheckedFile>(fileAsItIs(path));
    // Into books that hold nothing, the file's owners (past its sales) are
    // found by the walk that judges it: judged so, no entry depends on them.
    RestoreScope scope = settleScope(db, target, path, progress, nullptr, true);
    const bool ownersLater = scope.takeOver && scope.fileOwners.empty();
    checked->fileBusiness = scope.fileBusiness;
    checked->fileOwners = scope.fileOwners;
    // What rests on records later in the file, and what the refused
    // postings moved, is found first; the walk then judges and counts each
    // entry as the restore will write it.
    findRefused(path, target, scope, progress);
    RestorePlan plan = judgeFile(db, target, path, progress, scope, ownersLater ? &checked->fileOwners : nullptr);
    if (!scope.ownRecords) {
        checked->from = scope.entryBusiness(target);
        checked->found = static_cast<const RefusedFindings&>(scope);
        plan.checked = std::move(checked);
    }
    return plan;
}

}  // namespace tallyvo::backup

#include "services/receivables_book.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_set>

#include "models/receipt_model.h"
#include "models/sales_return_model.h"
#include "services/business_scope.h"
#include "services/period.h"
#include "services/posting_support.h"
#include "services/sale_settlement.h"

namespace tallyvo {

namespace {

template <class R>
std::vector<R> readable(const QuerySnapshot& snap) {
    std::vector<R> out;
    out.reserve(snap.size());
    for (const auto& d : snap.docs()) {
        try {
            out.push_back(recordOf<R>(d));
        } catch (const std::exception&) {
        }
    }
    return out;
}

double number(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

namespace {
constexpr std::size_t kOneByOne = 40;
}  // namespace

receivables::OpenBook readOpenBook(const FirestoreService& fs, const std::optional<std::string>& salesmanId,
                                   bool settleFirst) {
    receivables::OpenBook book;
    std::unordered_set<std::string> unsettled;
    const QuerySnapshot customerDocs = businessScoped(fs, posting::kCustomers).get();
    for (const auto& d : customerDocs.docs()) {
        try {
            book.customers.push_back(recordOf<CustomerModel>(d));
        } catch (const std::exception&) {
            continue;
        }
        if (!sale_settlement::keepsFigures(d.data())) {
            unsettled.insert(d.id());
            continue;
        }
        const double opening = number(d.data(), sale_settlement::kOpeningOwed);
        if (opening > 0) book.openingOwed[d.id()] = opening;
    }
    // Customers not settled yet: from their own records; many of them (a
    // firm stored before the figures were kept) in one pass.
    std::vector<CustomerModel> pending;
    for (const auto& c : book.customers)
        if (unsettled.count(c.id) > 0) pending.push_back(c);
    if (pending.size() > kOneByOne && settleFirst) {
        // A firm stored before the figures were kept (or restored): settled
        // once here, where the session may write them, then read as usual.
        try {
            fs.rebuildSettlements();
            return readOpenBook(fs, salesmanId, false);
        } catch (const std::exception&) {
        }
    }
    // Open bills carry the status credit or partial (a settled sale that is
    // paid off reads "paid"); those without the running figure belong to a
    // customer not settled yet, or to none on record (a sale restored
    // without its customer), whose records are then settled here.
    // Each read as it is handed on, without its lines (no figure here
    // needs them): the open bills of a long history are many.
    std::set<std::string> known;
    for (const auto& c : book.customers) known.insert(c.id);
    std::set<std::string> orphans;
    std::vector<receivables::OwedSale> open;
    for (const char* status : {"credit", "partial"}) {
        businessScoped(fs, posting::kSales).where("paymentStatus", "==", status).forEach([&](const DocumentSnapshot& d) {
            const std::string customerId = read::text(d.data(), "customerId", "");
            if (!d.data().contains(sale_settlement::kOwed) && known.count(customerId) == 0) orphans.insert(customerId);
            const double owed = number(d.data(), sale_settlement::kOwed);
            if (!(owed > 0)) return;
            try {
                SalesModel s = recordOf<SalesModel>(d);
                s.lineItems.clear();
                open.push_back({std::move(s), owed});
            } catch (const std::exception&) {
            }
        });
    }
    for (auto& o : open)
        if (unsettled.count(o.sale.customerId) == 0 && orphans.count(o.sale.customerId) == 0)
            book.sales.push_back(std::move(o));
    open.clear();
    const auto take = [&](const std::vector<SalesModel>& sales, const std::vector<ReceiptModel>& receipts,
                          const std::vector<SalesReturnModel>& returns, const std::vector<CustomerModel>& customers) {
        const auto mine = receivables::openBookFromRecords(sales, customers, receipts, returns);
        for (const auto& [id, owed] : mine.openingOwed) book.openingOwed[id] = owed;
        for (const auto& s : mine.sales) book.sales.push_back(s);
    };
    const auto ofCustomer = [&](const std::string& id, const std::vector<CustomerModel>& record) {
        const auto of = [&](const char* collection) {
            return businessScoped(fs, collection).where("customerId", "==", id).get();
        };
        take(readable<SalesModel>(of(posting::kSales)), readable<ReceiptModel>(of(posting::kReceipts)),
             readable<SalesReturnModel>(of(posting::kSalesReturns)), record);
    };
    // Few, and no record to keep figures on: each settled from his records.
    for (const auto& id : orphans) ofCustomer(id, {});
    if (pending.size() <= kOneByOne) {
        for (const auto& c : pending) ofCustomer(c.id, {c});
    } else if (!pending.empty()) {
        std::vector<SalesModel> sales;
        std::vector<ReceiptModel> receipts;
        std::vector<SalesReturnModel> returns;
        const auto wanted = [&](const DocumentSnapshot& d) {
            return unsettled.count(read::text(d.data(), "customerId", "")) > 0;
        };
        businessScoped(fs, posting::kSales).forEach([&](const DocumentSnapshot& d) {
            if (!wanted(d)) return;
            try {
                SalesModel s = recordOf<SalesModel>(d);
                if (!(s.creditAmount > 0)) return;
                s.lineItems.clear();  // not shown; a long history need not hold them
                sales.push_back(std::move(s));
            } catch (const std::exception&) {
            }
        });
        businessScoped(fs, posting::kReceipts).forEach([&](const DocumentSnapshot& d) {
            if (!wanted(d)) return;
            try {
                receipts.push_back(recordOf<ReceiptModel>(d));
            } catch (const std::exception&) {
            }
        });
        businessScoped(fs, posting::kSalesReturns).forEach([&](const DocumentSnapshot& d) {
            if (!wanted(d)) return;
            try {
                SalesReturnModel r = recordOf<SalesReturnModel>(d);
                r.lineItems.clear();
                returns.push_back(std::move(r));
            } catch (const std::exception&) {
            }
        });
        take(sales, receipts, returns, pending);
    }
    std::sort(book.sales.begin(), book.sales.end(), [](const auto& a, const auto& b) {
        return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate > b.sale.saleDate : a.sale.id > b.sale.id;
    });
    if (salesmanId) {
        const auto groups = businessScoped(fs, posting::kSales)
                                .where("salesmanId", "==", *salesmanId)
                                .aggregate({{}, std::string("customerId")});
        for (const auto& g : groups)
            if (g.value.is_string()) book.soldTo.insert(g.value.get<std::string>());
    }
    return book;
}

namespace {

const char* const kOpenStatuses[] = {"credit", "partial"};

// One customer's open book without his kept figures: from his records when
// his figures are not kept (`record`) or any open bill lacks its owed
// figure, else from the owed figures his sales carry.
receivables::OpenBook openBookOf(const FirestoreService& fs, const std::string& id,
                                 const std::optional<CustomerModel>& record) {
    const auto of = [&](const char* collection) {
        return businessScoped(fs, collection).where("customerId", "==", id).get();
    };
    const QuerySnapshot saleDocs = of(posting::kSales);
    bool unsettled = record.has_value();
    std::vector<SalesModel> sales;
    std::vector<receivables::OwedSale> owed;
    for (const auto& d : saleDocs.docs()) {
        try {
            SalesModel s = recordOf<SalesModel>(d);
            s.lineItems.clear();
            const bool open = s.paymentStatus == PaymentStatus::credit || s.paymentStatus == PaymentStatus::partial;
            if (open && !d.data().contains(sale_settlement::kOwed)) unsettled = true;
            const double o = number(d.data(), sale_settlement::kOwed);
            if (open && o > 0) owed.push_back({s, o});
            sales.push_back(std::move(s));
        } catch (const std::exception&) {
        }
    }
    if (!unsettled) {
        receivables::OpenBook book;
        book.sales = std::move(owed);
        return book;
    }
    std::vector<CustomerModel> customers;
    if (record) customers.push_back(*record);
    return receivables::openBookFromRecords(sales, customers, readable<ReceiptModel>(of(posting::kReceipts)),
                                            readable<SalesReturnModel>(of(posting::kSalesReturns)));
}

void merge(receivables::OpenBook& into, receivables::OpenBook from) {
    for (auto& c : from.customers) into.customers.push_back(std::move(c));
    for (const auto& [id, owed] : from.openingOwed) into.openingOwed[id] = owed;
    for (auto& s : from.sales) into.sales.push_back(std::move(s));
}

void newestFirst(std::vector<receivables::OwedSale>& sales) {
    std::sort(sales.begin(), sales.end(), [](const auto& a, const auto& b) {
        return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate > b.sale.saleDate : a.sale.id > b.sale.id;
    });
}

}  // namespace

receivables::OwedSummary readOwedSummary(const FirestoreService& fs, const DateTime& now, bool settleFirst) {
    receivables::OwedSummary out;
    std::map<std::string, CustomerModel> unsettled;
    std::map<std::string, sale_settlement::CustomerFigures> kept;
    std::set<std::string> known;
    const QuerySnapshot customerDocs = businessScoped(fs, posting::kCustomers).get();
    for (const auto& d : customerDocs.docs()) {
        try {
            out.customers.push_back(recordOf<CustomerModel>(d));
        } catch (const std::exception&) {
            continue;
        }
        known.insert(d.id());
        if (!sale_settlement::keepsFigures(d.data())) {
            unsettled.emplace(d.id(), out.customers.back());
            continue;
        }
        kept.emplace(d.id(), sale_settlement::figuresOf(d.data()));
    }
    if (unsettled.size() > kOneByOne) {
        if (settleFirst) {
            // A firm stored before the figures were kept: settled once here,
            // where the session may write them, then summed as usual.
            try {
                fs.rebuildSettlements();
                return readOwedSummary(fs, now, false);
            } catch (const std::exception&) {
            }
        }
        // Not settled: every customer's book from his records.
        out.owed.clear();
        out.settled = readOpenBook(fs, std::nullopt, false);
        return out;
    }

    // The three recent buckets summed over the open sales of the last 90
    // days (a date range of the index); what is older is each customer's
    // total less those, so no older sale is read. Each bucket by the sale's
    // whole days of age: 0-30 are the sales after the moment 31 days ago
    // (and any dated ahead), and so on.
    const auto ago = [&](int days) { return dateText(now.addMicros(-days * DateTime::kMicrosPerDay)); };
    const std::string after30 = ago(31), after60 = ago(61), after90 = ago(91);
    std::set<std::string> owing;
    std::map<std::string, double> recentOwed;
    for (const char* status : kOpenStatuses) {
        for (int b = 0; b < 3; ++b) {
            Query q = businessScoped(fs, posting::kSales).where("paymentStatus", "==", status);
            if (b == 0) q = q.where("saleDate", ">", after30);
            if (b == 1) q = q.where("saleDate", ">", after60).where("saleDate", "<=", after30);
            if (b == 2) q = q.where("saleDate", ">", after90).where("saleDate", "<=", after60);
            for (const auto& g : q.aggregate({{sale_settlement::kOwed}, std::string("customerId")})) {
                if (!g.value.is_string()) continue;
                const std::string id = g.value.get<std::string>();
                owing.insert(id);
                out.owed[id].sales[b] += g.sums.at(0);
                recentOwed[id] += g.sums.at(0);
                // An open bill owes something: settling marks a paid-off one "paid".
                out.owed[id].invoices += g.count;
            }
        }
    }
    for (const auto& [id, f] : kept) {
        double older = f.salesOwed - recentOwed[id];
        const std::int64_t olderCount = f.openSales - (out.owed.count(id) > 0 ? out.owed[id].invoices : 0);
        if (olderCount <= 0 || older < 0.005) older = 0;
        if (f.openingOwed > 0) out.owed[id].opening = f.openingOwed;
        if (older > 0) {
            out.owed[id].sales[3] = older;
            out.owed[id].invoices += olderCount;
        }
    }

    // Customers whose figures are not kept, and open bills of customers
    // without a record: from their own records.
    for (const auto& [id, record] : unsettled) {
        out.owed.erase(id);
        merge(out.settled, openBookOf(fs, id, record));
    }
    for (const auto& id : owing) {
        if (known.count(id) > 0) continue;
        out.owed.erase(id);
        merge(out.settled, openBookOf(fs, id, std::nullopt));
    }
    newestFirst(out.settled.sales);
    return out;
}

receivables::OpenBook readOwedBook(const FirestoreService& fs, const std::vector<std::string>& customerIds) {
    receivables::OpenBook book;
    // Each customer and his open sales, all read together: one by one they
    // cost two round trips a customer over the shared server.
    std::vector<DocumentRef> refs;
    std::vector<Query> openQueries;
    for (const auto& id : customerIds) {
        refs.push_back(fs.database().collection(posting::kCustomers).doc(id));
        openQueries.push_back(sale_settlement::openSalesOf(fs.database(), fs._currentBusinessId(), id));
    }
    const auto read = fs.database().readTogether(refs, openQueries);
    for (std::size_t i = 0; i < customerIds.size(); ++i) {
        const std::string& id = customerIds[i];
        const DocumentSnapshot& doc = read.docs[i];
        std::optional<CustomerModel> record;
        if (doc.exists()) {
            try {
                record = recordOf<CustomerModel>(doc);
            } catch (const std::exception&) {
            }
        }
        if (!record || !sale_settlement::keepsFigures(doc.data())) {
            merge(book, openBookOf(fs, id, record));
            continue;
        }
        const double opening = number(doc.data(), sale_settlement::kOpeningOwed);
        if (opening > 0) book.openingOwed[id] = opening;
        book.customers.push_back(*record);
        for (const auto& d : read.queries[i].docs()) {
            try {
                SalesModel s = recordOf<SalesModel>(d);
                s.lineItems.clear();
                book.sales.push_back({std::move(s), number(d.data(), sale_settlement::kOwed)});
            } catch (const std::exception&) {
            }
        }
    }
    newestFirst(book.sales);
    return book;
}

std::optional<OpenAccount> readOpenAccount(const FirestoreService& fs, const std::string& customerId) {
    const DocumentSnapshot customer = fs.database().collection(posting::kCustomers).doc(customerId).get();
    if (!customer.exists() || !sale_settlement::keepsFigures(customer.data())) return std::nullopt;
    OpenAccount out;
    out.openingOwed = std::max(0.0, number(customer.data(), sale_settlement::kOpeningOwed));
    out.creditLeft = number(customer.data(), sale_settlement::kCreditLeft);
    const QuerySnapshot open = sale_settlement::openSalesOf(fs.database(), fs._currentBusinessId(), customerId).get();
    for (const auto& d : open.docs()) {
        try {
            out.sales.push_back({recordOf<SalesModel>(d), number(d.data(), sale_settlement::kOwed)});
        } catch (const std::exception&) {
        }
    }
    std::stable_sort(out.sales.begin(), out.sales.end(), [](const auto& a, const auto& b) {
        return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate < b.sale.saleDate : a.sale.id < b.sale.id;
    });
    return out;
}

namespace {
template <class R>
std::vector<R> notStored(const FirestoreService& fs, const char* collection, std::vector<R> pending) {
    std::erase_if(pending, [&](const R& r) { return fs.database().collection(collection).doc(r.id).get().exists(); });
    return pending;
}
}  // namespace

std::vector<SalesModel> notYetInBooks(const FirestoreService& fs, std::vector<SalesModel> pending) {
    return notStored(fs, posting::kSales, std::move(pending));
}

std::vector<ReceiptModel> notYetInBooks(const FirestoreService& fs, std::vector<ReceiptModel> pending) {
    return notStored(fs, posting::kReceipts, std::move(pending));
}

}  // namespace tallyvo

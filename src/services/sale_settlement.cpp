/*
 * Works out what credit sales and customers still owe after payments, new sales and rebuilds.
 * settlePayment and settleNewSale run inside the posting's transaction: they start from the
 * figures on the customer document, or, where those are incomplete, settleFromHistory works them
 * out from his sales, receipts and returns. Both hand back writes instead of making them, so the
 * caller has to apply them in that transaction. rebuildSettlements commits its own writes, a chunk
 * of customers at a time, through the same settleCustomerAccount and writeSettled steps as the
 * history path.
 */
#include "services/sale_settlement.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <map>
#include <unordered_map>

#include "models/receipt_model.h"
#include "models/record_json.h"
#include "models/sales_return_model.h"
#include "services/business_scope.h"
#include "services/posting_support.h"

namespace tallyvo::sale_settlement {

namespace {

// Half of 0.01. Amounts closer than this count as equal and a remainder below it counts as paid,
// which absorbs the rounding of double sums.
constexpr double kPaisa = 0.005;
// Customers settled together, and the writes of one commit: few commits,
// as each rewrites the pages its writes share and waits for the disk.
constexpr std::size_t kChunkOfCustomers = 200;
// Up to this many (or a few among many) are each read by his own id.
constexpr std::size_t kFewCustomers = 40;
constexpr std::size_t kWritesPerCommit = 2000;

Query ofCustomer(DocumentDatabase& db, const char* collection, const std::string& businessId,
                 const std::string& customerId) {
    return db.collection(collection).where("businessId", "==", businessId).where("customerId", "==", customerId);
}

// A missing key and one holding null or text both read as 0, so code that must tell missing from
// zero has to test for the key first.
double number(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A damaged record settles nothing rather than stopping the posting.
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

std::optional<CustomerModel> customerOf(const DocumentSnapshot& doc) {
    try {
        return recordOf<CustomerModel>(doc);
    } catch (const std::exception&) {
        return std::nullopt;  // its opening balance unknown: the sales alone are settled
    }
}

// The status is derived from the same owed amount that is written, so one update cannot leave the
// two out of step.
Json saleFigures(const SalesModel& sale, double owed, const std::string& now) {
    return Json{{kOwed, write::real(owed)},
                {"paymentStatus", std::string(enumName(settlement::statusWithOwed(sale, owed)))},
                {"updatedAt", now}};
}

// What his open sales owe in all, summed as they are written.
struct OpenTotal {
    double owed = 0.0;
    std::int64_t count = 0;
    void add(double o) {
        // Written as !(o > 0) so that NaN is turned away along with zero and negatives; count then
        // covers just the sales that add to owed.
        if (!(o > 0)) return;
        owed += o;
        ++count;
    }
};

Json customerFigures(double openingOwed, double creditLeft, const OpenTotal& open) {
    // No open sale owes nothing: a sum of many increments must not leave a paisa's dust.
    const double owed = open.count == 0 || open.owed < kPaisa ? 0.0 : open.owed;
    return Json{{kOpeningOwed, write::real(openingOwed)},
                {kCreditLeft, write::real(creditLeft)},
                {kSalesOwed, write::real(owed)},
                {kOpenSales, open.count}};
}

struct History {
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    std::vector<SalesReturnModel> returns;
};

// Stands the unsaved payment in as a receipt or a return, so settleCustomerAccount counts it along
// with the stored records. The record lives only in h and is not written. A return takes just the
// first named sale, as originalSaleId holds one id.
void addPayment(History& h, const std::string& customerId, const settlement::Payment& p) {
    if (p.money) {
        ReceiptModel r;
        r.customerId = customerId;
        r.amount = p.amount;
        r.receiptDate = p.date;
        r.linkedSaleIds = p.named;
        h.receipts.push_back(std::move(r));
    } else {
        SalesReturnModel r;
        r.customerId = customerId;
        r.refundMethod = "adjust_balance";
        r.totalReturnAmount = p.amount;
        r.returnDate = p.date;
        if (!p.named.empty()) r.originalSaleId = p.named.front();
        h.returns.push_back(std::move(r));
    }
}

// The writes that bring the stored figures to `after`.
void writeSettled(Settlement& out, DocumentDatabase& db, const std::string& customerId, const History& h,
                  const std::map<std::string, Json>& storedSales, const settlement::CustomerSettlement& before,
                  const settlement::CustomerSettlement& after, const std::string& now) {
    OpenTotal open;
    for (const auto& s : h.sales) {
        const auto now_ = after.sales.find(s.id);
        // A sale the settlement gave no figure for is left as stored and adds nothing to the
        // customer's total.
        if (now_ == after.sales.end()) continue;
        const double owed = now_->second.owed;
        // Added before the check for a change: the customer's sum must cover all his open sales,
        // including those that need no write.
        open.add(owed);
        const auto stored = storedSales.find(s.id);
        // A stored 250.00 against a new 250.003 with the same status costs no write. The contains
        // test is needed because number reads an absent figure as 0, which would pass for a sale
        // already paid off.
        const bool same = stored != storedSales.end() && stored->second.contains(kOwed) &&
                          std::abs(number(stored->second, kOwed) - owed) < kPaisa &&
                          read::text(stored->second, "paymentStatus", "") ==
                              enumName(settlement::statusWithOwed(s, owed));
        if (!same) out.writes.push_back({db.collection(posting::kSales).doc(s.id), saleFigures(s, owed, now)});
        const auto was = before.sales.find(s.id);
        const double owedBefore = was == before.sales.end() ? owed : was->second.owed;
        // Compares the two settlements, not the stored document, so a stored figure that is merely
        // corrected is not reported. A fall from 300 to 120 between before and after is.
        if (owed < owedBefore - kPaisa) out.settled.push_back({s, owedBefore, owed});
    }
    // Added even when no sale changed. settleNewSale picks this write out by its path to get the
    // customer's figures.
    out.writes.push_back({db.collection(posting::kCustomers).doc(customerId),
                          customerFigures(after.openingOwed, after.creditLeft, open)});
}

Settlement settleFromHistory(Transaction& t, DocumentDatabase& db, const std::string& businessId,
                             const DocumentSnapshot& customer, const std::optional<settlement::Payment>& payment,
                             const std::string& now) {
    const std::string customerId = customer.id();
    const Query sales = ofCustomer(db, posting::kSales, businessId, customerId);
    const Query receipts = ofCustomer(db, posting::kReceipts, businessId, customerId);
    const Query returns = ofCustomer(db, posting::kSalesReturns, businessId, customerId);
    t.prefetch({}, {sales, receipts, returns});
    History h;
    std::map<std::string, Json> storedSales;
    const QuerySnapshot saleDocs = t.get(sales);
    for (const auto& d : saleDocs.docs()) {
        try {
            // recordOf comes first, so a record it throws on enters neither h.sales nor
            // storedSales.
            h.sales.push_back(recordOf<SalesModel>(d));
            storedSales.emplace(d.id(), d.data());
        } catch (const std::exception&) {
        }
    }
    h.receipts = readable<ReceiptModel>(t.get(receipts));
    h.returns = readable<SalesReturnModel>(t.get(returns));
    const auto account = customerOf(customer);
    // The account is settled without the payment and then with it, so the difference is the
    // payment's own effect. With no payment the two are the same and no sale is reported as
    // settled.
    const auto before = settlement::settleCustomerAccount(customerId, account, h.sales, h.receipts, h.returns);
    if (payment) addPayment(h, customerId, *payment);
    const auto after = payment ? settlement::settleCustomerAccount(customerId, account, h.sales, h.receipts, h.returns)
                               : before;
    Settlement out;
    writeSettled(out, db, customerId, h, storedSales, before, after, now);
    return out;
}

}  // namespace

Query openSalesOf(DocumentDatabase& db, const std::string& businessId, const std::string& customerId) {
    return ofCustomer(db, posting::kSales, businessId, customerId).where(kOwed, ">", 0);
}

std::vector<Query> settlementReads(DocumentDatabase& db, const std::string& businessId, const std::string& customerId) {
    if (customerId.empty()) return {};
    return {openSalesOf(db, businessId, customerId)};
}

namespace {
// One missing key is enough to fail. A null fails as well, which is how the nulls from
// droppedFigures send a customer back to be settled from his history.
bool keepsNumbers(const Json& customer, std::initializer_list<const char*> keys) {
    if (!customer.is_object()) return false;
    for (const char* key : keys) {
        const auto it = customer.find(key);
        if (it == customer.end() || !it->is_number()) return false;
    }
    return true;
}
}  // namespace

bool keepsFigures(const Json& customer) {
    return keepsNumbers(customer, {kOpeningOwed, kCreditLeft, kSalesOwed, kOpenSales});
}

CustomerFigures figuresOf(const Json& customer) {
    CustomerFigures f;
    f.openingOwed = number(customer, kOpeningOwed);
    f.creditLeft = number(customer, kCreditLeft);
    f.salesOwed = number(customer, kSalesOwed);
    f.openSales = static_cast<std::int64_t>(number(customer, kOpenSales));
    return f;
}

// An opening balance of 500 gives openingOwed 500 and creditLeft 0; one of -200 gives 0 and 200.
// The empty total sets the sum and count of open sales to 0.
Json openingFigures(double openingBalance) {
    return customerFigures(openingBalance > 0 ? openingBalance : 0.0, openingBalance < 0 ? -openingBalance : 0.0,
                           {});
}

void addPostedOwed(Json& sale) {
    // A sale that already has the key is left alone whatever its value, so a second run changes
    // nothing.
    if (!sale.is_object() || sale.contains(kOwed)) return;
    const double credit = number(sale, "creditAmount");
    if (!(credit > 0)) return;
    // Read before the status is overwritten below. A credit of 300 gives an owed figure of 300, or
    // 0 when the sale is marked paid.
    const bool paid = read::text(sale, "paymentStatus", "") == enumName(PaymentStatus::paid);
    SalesModel figures;
    figures.totalAmount = number(sale, "totalAmount");
    const double owed = paid ? 0.0 : credit;
    write::makeRoom(sale, 2);
    sale[kOwed] = write::real(owed);
    sale["paymentStatus"] = std::string(enumName(settlement::statusWithOwed(figures, owed)));
}

Json droppedFigures() {
    Json out = Json::object();
    for (const char* key : kCustomerFigures) out[key] = nullptr;
    return out;
}

Settlement settlePayment(Transaction& t, DocumentDatabase& db, const std::string& businessId,
                         const DocumentSnapshot& customer, const settlement::Payment& payment, const std::string& now) {
    // A zero, negative or NaN amount gives no writes at all, not even the customer's.
    if (!customer.exists() || !(payment.amount > 0)) return {};
    const Json& c = customer.data();
    if (!keepsFigures(c)) return settleFromHistory(t, db, businessId, customer, payment, now);

    settlement::RunningAccount account;
    account.creditLeft = number(c, kCreditLeft);
    const double openingOwed = number(c, kOpeningOwed);
    // The opening balance joins the debts under an empty sale id, which the sort and the loop over
    // the moves use to tell it from a sale. Its default date has no effect on the order, as the
    // empty id is compared first.
    if (openingOwed > 0) account.open.push_back({"", DateTime(), openingOwed});
    std::unordered_map<std::string, SalesModel> open;
    const QuerySnapshot openDocs = t.get(openSalesOf(db, businessId, customer.id()));
    for (const auto& d : openDocs.docs()) {
        try {
            SalesModel s = recordOf<SalesModel>(d);
            const double owed = number(d.data(), kOwed);
            if (!(owed > 0)) continue;
            account.open.push_back({s.id, s.saleDate, owed});
            open.emplace(s.id, std::move(s));
        } catch (const std::exception&) {
        }
    }
    // The opening balance comes first, then sales from the oldest on. Equal dates fall back to the
    // sale id, so the same records give the same order each time.
    std::stable_sort(account.open.begin(), account.open.end(), [](const auto& a, const auto& b) {
        if (a.saleId.empty() != b.saleId.empty()) return a.saleId.empty();
        return a.date != b.date ? a.date < b.date : a.saleId < b.saleId;
    });
    // Taken before pay is called, so the earlier figures do not depend on what pay does to
    // account.
    std::unordered_map<std::string, double> owedBefore;
    for (const auto& d : account.open) owedBefore[d.saleId] = d.owed;

    // Each move carries a debt's id and the amount paid on it. The customer's creditLeft is read
    // from account after this call, so the final write must stay below it.
    const auto moves = settlement::pay(account, payment.amount, payment.named);
    Settlement out;
    double openingLeft = openingOwed;
    std::unordered_map<std::string, double> owedAfter = owedBefore;
    for (const auto& m : moves) {
        if (m.saleId.empty()) {
            // An opening balance of 100 with 99.998 paid leaves 0.002, which is stored as 0;
            // paying more than is left also stops at 0.
            openingLeft = std::max(0.0, openingLeft - m.paid);
            if (openingLeft < kPaisa) openingLeft = 0;
            continue;
        }
        // open and account.open are filled by the same loop, so a sale id from there is found; at
        // would throw for an unknown one. The new figure is worked from owedBefore, not from an
        // earlier move, which relies on at most one move per sale.
        const SalesModel& sale = open.at(m.saleId);
        const double before = owedBefore.at(m.saleId);
        double after = before - m.paid;
        if (after < kPaisa) after = 0;
        owedAfter[m.saleId] = after;
        out.writes.push_back({db.collection(posting::kSales).doc(m.saleId), saleFigures(sale, after, now)});
        out.settled.push_back({sale, before, after});
    }
    // His open sales were all read: their sum is written afresh, not moved.
    OpenTotal total;
    // owedAfter began as a copy of owedBefore, so sales the payment did not reach still count:
    // with 200 and 300 owed and the 200 paid off, the total is 300 over 1 sale. The opening
    // balance, under the empty id, has its own figure and is kept out.
    for (const auto& [id, owed] : owedAfter)
        if (!id.empty()) total.add(owed);
    out.writes.push_back({db.collection(posting::kCustomers).doc(customer.id()),
                          customerFigures(openingLeft, account.creditLeft, total)});
    return out;
}

NewSale settleNewSale(Transaction& t, DocumentDatabase& db, const std::string& businessId, const SalesModel& sale,
                      const DocumentSnapshot& customer, const std::string& now) {
    NewSale out;
    // A sale with nothing on credit returns with owed 0 and customer unset, so it brings no change
    // to the customer's figures.
    if (!(sale.creditAmount > 0)) return out;
    out.owed = sale.creditAmount;
    // Without a customer document there is no earlier credit to draw on, so the whole credit
    // amount stays owed.
    if (!customer.exists()) return out;
    CustomerFigures figures;
    if (keepsFigures(customer.data())) {
        figures = figuresOf(customer.data());
    } else {
        Settlement settled = settleFromHistory(t, db, businessId, customer, std::nullopt, now);
        const std::string path = customer.path();
        for (auto& w : settled.writes) {
            // The customer's own write is not passed on. Its figures become the starting point
            // here and leave once, in out.customer; passing it on too would give one document two
            // updates, one of them without the new sale.
            if (w.doc.path() == path) {
                figures = figuresOf(w.changes);
            } else {
                out.writes.push_back(std::move(w));
            }
        }
    }
    settlement::RunningAccount account;
    account.creditLeft = figures.creditLeft;
    // For a sale of 500 on credit, a remainder of 300 in account.open makes owed 300 and sets a
    // status. No open debt makes owed 0, and the full 500 leaves the status unset.
    settlement::addDebt(account, sale.id, sale.saleDate, sale.creditAmount);
    out.owed = account.open.empty() ? 0.0 : account.open.front().owed;
    if (out.owed < sale.creditAmount) out.status = settlement::statusWithOwed(sale, out.owed);
    // Moves the kept sum on without reading the open sales: 800 over 2 sales and a new 300 give
    // 1100 over 3. When the kept count is 0 or less the kept sum is dropped too, so a leftover is
    // not carried on.
    OpenTotal open{figures.openSales > 0 ? figures.salesOwed : 0.0, std::max<std::int64_t>(0, figures.openSales)};
    open.add(out.owed);
    out.customer = customerFigures(figures.openingOwed, account.creditLeft, open);
    return out;
}

std::size_t rebuildSettlements(DocumentDatabase& db, const std::string& businessId, bool all,
                               const std::function<void(double)>& done) {
    // A few hundred customers at a time, so what is held is a chunk's
    // histories, not the firm's; a customer changed meanwhile is settled
    // again by his next posting.
    std::vector<std::pair<std::string, std::optional<CustomerModel>>> pending;
    // Kept by older postings all but the sum of his open sales: that alone,
    // from the open sales (indexed), not his history.
    std::vector<std::string> summedOnly;
    std::size_t customers = 0;
    db.collection(posting::kCustomers).where("businessId", "==", businessId).forEach([&](const DocumentSnapshot& d) {
        ++customers;
        // Without all, a customer with the four figures is skipped, one with just the opening and
        // credit figures gets his open sales summed, and the rest are settled from history. With
        // all, everyone goes to pending.
        if (!all && keepsFigures(d.data())) return;
        if (!all && keepsNumbers(d.data(), {kOpeningOwed, kCreditLeft})) {
            summedOnly.push_back(d.id());
            return;
        }
        pending.emplace_back(d.id(), customerOf(d));
    });
    // ofRange reads a chunk from its first id to its last, so out of order some of the chunk's
    // customers would fall outside the range.
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Many customers to settle (a restore settles them all): each chunk's
    // records are read by one range of customer ids, so the whole firm
    // costs one pass over its records, never a read per customer. A few
    // among many are read each by his own id.
    const bool byRange = pending.size() > kFewCustomers && pending.size() * 4 >= customers;
    // The range applies above 40 customers who make up at least a quarter of the total: 100 of 300
    // are read by range, 100 of 1000 one by one. Without it only the first index is used, so the
    // caller has to ask once per customer.
    const auto ofRange = [&](const char* collection, std::size_t first, std::size_t last) {
        Query q = db.collection(collection).where("businessId", "==", businessId);
        if (!byRange) return q.where("customerId", "==", pending[first].first);
        return q.where("customerId", ">=", pending[first].first).where("customerId", "<=", pending[last].first);
    };
    const std::string now = clock::now().toIso();
    const auto commit = [&](std::vector<Write>& writes) {
        // In the stored order, so a commit's writes share their pages.
        std::sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.doc.path() < b.doc.path(); });
        // 4500 writes make three transactions, of 2000, 2000 and 500. Each commits by itself, so
        // if one throws, those before it stay stored.
        for (std::size_t from = 0; from < writes.size(); from += kWritesPerCommit) {
            const std::size_t to = std::min(writes.size(), from + kWritesPerCommit);
            db.runTransaction([&](Transaction& t) {
                for (std::size_t i = from; i < to; ++i) t.update(writes[i].doc, writes[i].changes);
                return true;
            });
        }
    };
    {
        std::vector<Write> writes;
        for (const std::string& id : summedOnly) {
            OpenTotal open;
            // With no group, or a count of 0, open keeps its zeros and the customer is stored as
            // having no open sales.
            for (const auto& g : openSalesOf(db, businessId, id).aggregate({{kOwed}, std::nullopt}))
                if (g.count > 0) open = {g.sums.at(0), g.count};
            // The two zeros are placeholders. Their keys are erased next, so the update leaves the
            // stored opening and credit figures as they are.
            Json changes = customerFigures(0, 0, open);
            changes.erase(kOpeningOwed);
            changes.erase(kCreditLeft);
            writes.push_back({db.collection(posting::kCustomers).doc(id), std::move(changes)});
        }
        commit(writes);
    }
    const double toSettle = static_cast<double>(std::max<std::size_t>(1, pending.size() + summedOnly.size()));
    for (std::size_t first = 0; first < pending.size(); first += kChunkOfCustomers) {
        // Called before each chunk with the share already done: 50 summed and 450 pending
        // customers give 0.1, 0.5 and 0.9.
        if (done) done(static_cast<double>(summedOnly.size() + first) / toSettle);
        const std::size_t end = std::min(pending.size(), first + kChunkOfCustomers);
        std::unordered_map<std::string, History> histories;
        std::unordered_map<std::string, std::map<std::string, Json>> storedSales;
        for (std::size_t c = first; c < end; ++c) {
            // Creates an empty history even for a customer without records. These entries also act
            // as the chunk's member list: readOf passes over a record whose customer has none.
            histories[pending[c].first];
            storedSales[pending[c].first];
        }
        // The histories of the chunk's customers (another's in the range is passed over).
        const auto readOf = [&](const char* collection, const auto& one) {
            const auto each = [&](const DocumentSnapshot& d) {
                const auto it = histories.find(read::text(d.data(), "customerId", ""));
                if (it == histories.end()) return;
                try {
                    one(it->first, it->second, d);
                } catch (const std::exception&) {
                }
            };
            if (byRange) {
                // The upper bound of the range is inclusive, hence end - 1.
                ofRange(collection, first, end - 1).forEach(each);
            } else {
                for (std::size_t c = first; c < end; ++c) ofRange(collection, c, c).forEach(each);
            }
        };
        readOf(posting::kSales, [&](const std::string& id, History& h, const DocumentSnapshot& d) {
            SalesModel s = recordOf<SalesModel>(d);
            if (!settlement::isCreditSale(s)) return;
            // Dropped before the sale is held, since the histories of up to 200 customers stay in
            // memory together.
            s.lineItems.clear();
            // Just the two stored values that writeSettled compares are kept. The owed figure is
            // copied only where present, because its absence has to lead to a write.
            Json kept{{"paymentStatus", read::text(d.data(), "paymentStatus", "")}};
            if (d.data().contains(kOwed)) kept[kOwed] = d.data().at(kOwed);
            storedSales[id].emplace(s.id, std::move(kept));
            h.sales.push_back(std::move(s));
        });
        readOf(posting::kReceipts, [&](const std::string&, History& h, const DocumentSnapshot& d) {
            h.receipts.push_back(recordOf<ReceiptModel>(d));
        });
        readOf(posting::kSalesReturns, [&](const std::string&, History& h, const DocumentSnapshot& d) {
            SalesReturnModel r = recordOf<SalesReturnModel>(d);
            r.lineItems.clear();
            h.returns.push_back(std::move(r));
        });
        std::vector<Write> writes;
        for (std::size_t c = first; c < end; ++c) {
            const auto& [id, customer] = pending[c];
            History& h = histories[id];
            // In the order a read by his id alone hands them over.
            const auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
            std::sort(h.sales.begin(), h.sales.end(), byId);
            std::sort(h.receipts.begin(), h.receipts.end(), byId);
            std::sort(h.returns.begin(), h.returns.end(), byId);
            const auto figures = settlement::settleCustomerAccount(id, customer, h.sales, h.receipts, h.returns);
            Settlement settled;
            // The same figures serve as before and after, so no sale is reported as settled and
            // just the writes are used. They still differ from storedSales wherever a document is
            // out of date, and those sales are rewritten.
            writeSettled(settled, db, id, h, storedSales[id], figures, figures, now);
            for (auto& w : settled.writes) writes.push_back(std::move(w));
        }
        commit(writes);
    }
    return pending.size() + summedOnly.size();
}

}  // namespace tallyvo::sale_settlement

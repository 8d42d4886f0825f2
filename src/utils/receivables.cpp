/*
 * Works out who owes what and turns it into an ageing report, payment reminder rows and a
 * salesman's credit list. Sales, customers, receipts and returns are first settled into an open
 * book of what is left on sales and opening balances, which both the ageing and the reminder
 * builders read. A second pair of builders starts from a summary with sums per age, takes full
 * rows for customers settled from records, and marks the other rows built from sums as lacking
 * invoices until fillInvoices is run on them. Sorting, searching, filtering and counting then work
 * on finished rows.
 */
#include "utils/receivables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "utils/debt_settlement.h"
#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo::receivables {

bool matchesNameOrPhone(const std::string& name, const std::string& nameNepali, const std::string& phone,
                        std::string_view query) {
    // An empty query matches everyone. The phone is searched as an exact substring, so spaces or
    // dashes in the query must match too.
    if (query.empty()) return true;
    return sale_draft::containsIgnoringCase(name, query) || sale_draft::containsIgnoringCase(nameNepali, query) ||
           phone.find(query) != std::string::npos;
}

// Defers to the settlement rule that unpaid bills on a receipt also use, so both agree on which
// sales are debts.
bool countsAsCredit(const SalesModel& sale) { return settlement::isCreditSale(sale); }

// ---- Ageing ----

AgeBucket ageBucket(std::int64_t days) {
    // Upper limits are inclusive: 30 days falls in the first bucket, 31 in the second, 90 in the
    // third and 91 in the last. A negative age, from a date ahead of now, lands in the first.
    if (days <= 30) return AgeBucket::upTo30;
    if (days <= 60) return AgeBucket::upTo60;
    if (days <= 90) return AgeBucket::upTo90;
    return AgeBucket::over90;
}

// Lets the report totals loop over bucket numbers 0 to 3 instead of naming the four fields; a
// value outside the enum adds 0.
double CustomerAging::bucket(AgeBucket b) const {
    switch (b) {
    case AgeBucket::upTo30: return days0to30;
    case AgeBucket::upTo60: return days31to60;
    case AgeBucket::upTo90: return days61to90;
    case AgeBucket::over90: return days90plus;
    }
    return 0.0;
}

// Groups debts and payments per customer, settles each group, then collects what is still owed.
// The salesman id does not narrow the debts or payments; it only decides who enters soldTo.
OpenBook openBookFromRecords(const std::vector<SalesModel>& sales, const std::vector<CustomerModel>& customers,
                             const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns,
                             const std::optional<std::string>& salesmanId) {
    // Every customer's debts and payments, whoever took them: a salesman's
    // invoices are paid off by receipts taken by others too.
    struct Book {
        // Each debt points at its sale in the caller's vector; a null sale marks an opening
        // balance.
        std::vector<settlement::Debt> debts;
        std::vector<settlement::Payment> payments;
    };
    std::unordered_map<std::string, Book> books;
    OpenBook out;
    out.customers = customers;
    for (const auto& s : sales) {
        // Cash sales count here too, since this comes before the credit test. Without a salesman
        // id soldTo stays empty.
        if (salesmanId && s.salesmanId == *salesmanId) out.soldTo.insert(s.customerId);
        if (countsAsCredit(s)) books[s.customerId].debts.push_back({&s, s.saleDate, s.creditAmount});
    }
    std::unordered_set<std::string> seen;
    for (const auto& c : customers) {
        // A customer listed twice contributes his opening balance once, from the first entry.
        if (!seen.insert(c.id).second) continue;
        // A positive opening balance is a debt dated when the customer was created. A negative one
        // is credit: -200 becomes a payment of 200 that names no sale.
        if (c.openingBalance > 0) books[c.id].debts.push_back({nullptr, c.createdAt, c.openingBalance});
        if (c.openingBalance < 0) books[c.id].payments.push_back({DateTime(), -c.openingBalance, {}, false});
    }
    for (const auto& r : receipts)
        if (r.amount > 0) books[r.customerId].payments.push_back({r.receiptDate, r.amount, r.linkedSaleIds});
    // Only returns set against the balance reduce debt, and each names the sale it came from as
    // the one to pay.
    for (const auto& r : returns)
        if (r.refundMethod == "adjust_balance" && r.totalReturnAmount > 0)
            books[r.customerId].payments.push_back({r.returnDate, r.totalReturnAmount, {r.originalSaleId}, false});
    // Keyed by the address of the sale, not its id, so two records sharing an id keep separate
    // figures.
    std::unordered_map<const SalesModel*, double> owedOn;
    for (auto& [id, book] : books) {
        // Must run before owed is read below. The payments are moved because nothing needs them
        // afterwards, while the debts stay to carry the result.
        settlement::settle(book.debts, std::move(book.payments));
        for (const auto& d : book.debts) {
            // Written as a negated test so that a NaN is dropped along with zero and negative
            // amounts.
            if (!(d.owed > 0)) continue;
            if (d.sale)
                owedOn.emplace(d.sale, d.owed);
            else
                out.openingOwed[id] += d.owed;
        }
    }
    // The maps above have no fixed order, so walking the sales again puts the open ones in the
    // order they were given.
    for (const auto& s : sales) {
        const auto it = owedOn.find(&s);
        if (it != owedOn.end()) out.sales.push_back({s, it->second});
    }
    return out;
}

AgingReport buildAgingReport(const std::vector<SalesModel>& sales, const std::vector<CustomerModel>& customers,
                             const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns,
                             const std::optional<std::string>& salesmanId, const DateTime& now) {
    // The same salesman id goes to both steps, because the report relies on soldTo having been
    // filled for that salesman.
    return buildAgingReport(openBookFromRecords(sales, customers, receipts, returns, salesmanId), salesmanId, now);
}

AgingReport buildAgingReport(const OpenBook& book, const std::optional<std::string>& salesmanId, const DateTime& now) {
    // With a salesman chosen, only customers he has sold to are kept, so a book built without his
    // id would keep none.
    std::vector<const CustomerModel*> keptCustomers;
    for (const auto& c : book.customers)
        if (!salesmanId || book.soldTo.count(c.id) > 0) keptCustomers.push_back(&c);

    AgingReport report;
    std::unordered_map<std::string, std::size_t> rowOf;
    // Finds or adds the customer's row. Indexes are stored because the vector moves its rows as it
    // grows; for the same reason a returned reference holds only until the next row is added.
    auto rowFor = [&](const std::string& id, const std::string& name) -> CustomerAging& {
        auto [it, added] = rowOf.try_emplace(id, report.rows.size());
        if (added) {
            CustomerAging row;
            row.customerId = id;
            row.customerName = name;
            report.rows.push_back(std::move(row));
        }
        return report.rows[it->second];
    };
    const auto add = [](CustomerAging& row, AgeBucket bucket, double amount) {
        switch (bucket) {
        case AgeBucket::upTo30: row.days0to30 += amount; break;
        case AgeBucket::upTo60: row.days31to60 += amount; break;
        case AgeBucket::upTo90: row.days61to90 += amount; break;
        case AgeBucket::over90: row.days90plus += amount; break;
        }
    };
    std::unordered_set<std::string> openingShown;
    for (const CustomerModel* c : keptCustomers) {
        // A customer whose stored balance is positive gets a row even if no open debt is found,
        // with all buckets at zero.
        if (c->outstandingBalance > 0) rowFor(c->id, c->name);
        if (salesmanId) continue;  // the opening balance is no salesman's invoice
        const auto owed = book.openingOwed.find(c->id);
        // The insert into openingShown comes last, so an id is marked only when its balance is
        // really added, and a repeated customer does not add it again.
        if (owed == book.openingOwed.end() || !(owed->second > 0) || !openingShown.insert(c->id).second) continue;
        CustomerAging& row = rowFor(c->id, c->name);
        // An opening balance counts as over 90 days whatever its date: 500 for a customer created
        // 10 days ago still goes to the last bucket, although the line shows 10 days.
        add(row, AgeBucket::over90, owed->second);
        row.invoices.push_back({"Opening Balance", c->createdAt, c->openingBalance, owed->second,
                                fmt::daysOld(c->createdAt, now), "", AgeBucket::over90});
    }
    for (const auto& [s, owed] : book.sales) {
        if (salesmanId && s.salesmanId != *salesmanId) continue;
        if (!(owed > 0)) continue;
        // A sale whose customer is not in the book still gets a row, named from the sale; its
        // phone and credit limit stay at their defaults.
        CustomerAging& row = rowFor(s.customerId, s.customerName);
        const std::int64_t days = fmt::daysOld(s.saleDate, now);
        const AgeBucket bucket = ageBucket(days);
        add(row, bucket, owed);
        row.invoices.push_back({s.invoiceNumber, s.saleDate, s.totalAmount, owed, days, s.salesmanName, bucket});
    }
    // Contact details are filled in afterwards because a row may have been opened by a sale, which
    // supplies only id and name.
    for (const CustomerModel* c : keptCustomers) {
        const auto it = rowOf.find(c->id);
        if (it == rowOf.end()) continue;
        report.rows[it->second].phone = c->phone;
        report.rows[it->second].creditLimit = c->creditLimit;
    }
    // Oldest debt first, as it is paid off: the opening balance, then the
    // invoices by date, whatever order they were read in.
    for (auto& row : report.rows)
        std::stable_sort(row.invoices.begin(), row.invoices.end(), [](const AgingInvoice& a, const AgingInvoice& b) {
            // The opening balance is recognised by its label, so this text must match the one used
            // when the line was added. It needs its own rank because its date can be later than
            // that of an invoice.
            const bool aOpening = a.invoiceNumber == "Opening Balance";
            const bool bOpening = b.invoiceNumber == "Opening Balance";
            if (aOpening != bOpening) return aOpening;
            return a.saleDate < b.saleDate;
        });
    // Totals are summed from the rows themselves, so the grand total matches what the rows show.
    for (const auto& row : report.rows)
        for (int b = 0; b < 4; ++b) report.buckets[b] += row.bucket(static_cast<AgeBucket>(b));
    report.grandTotal = report.buckets[0] + report.buckets[1] + report.buckets[2] + report.buckets[3];
    report.customers = report.rows.size();
    return report;
}

// Walks the summary's customers in order, using the row built from records where there is one and
// the sums per age otherwise. Record rows left over follow at the end.
AgingReport buildAgingReport(const OwedSummary& summary, const DateTime& now) {
    // Those settled from their records go through the book's own rules.
    AgingReport fromRecords = buildAgingReport(summary.settled, std::nullopt, now);
    std::unordered_map<std::string, std::size_t> recordRow;
    for (std::size_t i = 0; i < fromRecords.rows.size(); ++i) recordRow.emplace(fromRecords.rows[i].customerId, i);
    // Marks the record rows already placed, so that the closing loop adds only the rest and no
    // customer appears twice.
    std::vector<bool> taken(fromRecords.rows.size(), false);

    AgingReport report;
    std::unordered_set<std::string> seen;
    for (const auto& c : summary.customers) {
        if (!seen.insert(c.id).second) continue;
        if (const auto r = recordRow.find(c.id); r != recordRow.end()) {
            if (!taken[r->second]) report.rows.push_back(fromRecords.rows[r->second]);
            taken[r->second] = true;
            continue;
        }
        const auto o = summary.owed.find(c.id);
        const bool owes = o != summary.owed.end() &&
                          (o->second.opening > 0 || o->second.sales[0] > 0 || o->second.sales[1] > 0 ||
                           o->second.sales[2] > 0 || o->second.sales[3] > 0);
        // A positive stored balance alone is enough for a row, as in the report built from a book.
        if (!owes && !(c.outstandingBalance > 0)) continue;
        CustomerAging row;
        row.customerId = c.id;
        row.customerName = c.name;
        row.phone = c.phone;
        row.creditLimit = c.creditLimit;
        if (owes) {
            const OwedByAge& by = o->second;
            row.days0to30 = by.sales[0];
            row.days31to60 = by.sales[1];
            row.days61to90 = by.sales[2];
            // The opening balance joins the oldest bucket here as well: 200 of old sales and 300
            // of opening balance give 500. A negative one is ignored instead of lowering the
            // bucket.
            row.days90plus = by.sales[3] + (by.opening > 0 ? by.opening : 0.0);
            // Only sums are known for this row, so its empty invoice list does not mean there are
            // no invoices.
            row.invoicesRead = false;
        }
        report.rows.push_back(std::move(row));
    }
    // Sales of customers without a record, under the sale's name.
    for (std::size_t i = 0; i < fromRecords.rows.size(); ++i)
        if (!taken[i]) report.rows.push_back(std::move(fromRecords.rows[i]));
    // The totals of fromRecords cover only its own rows, so they are worked out afresh over the
    // merged list.
    for (const auto& row : report.rows)
        for (int b = 0; b < 4; ++b) report.buckets[b] += row.bucket(static_cast<AgeBucket>(b));
    report.grandTotal = report.buckets[0] + report.buckets[1] + report.buckets[2] + report.buckets[3];
    report.customers = report.rows.size();
    return report;
}

// Builds the report for the whole book and takes over just this customer's invoices; the row's
// bucket amounts are left as they were. If the book has no row for him, the list ends up empty but
// still counts as read.
void fillInvoices(CustomerAging& row, const OpenBook& book, const DateTime& now) {
    const AgingReport report = buildAgingReport(book, std::nullopt, now);
    row.invoices.clear();
    for (const auto& r : report.rows)
        if (r.customerId == row.customerId) row.invoices = r.invoices;
    row.invoicesRead = true;
}

// Choosing the current key again flips the direction, while a new key starts descending. From
// total descending, choosing total gives ascending, and then name gives names from the end of the
// alphabet.
void AgingOrder::choose(AgingSort k) {
    if (k == key) {
        ascending = !ascending;
    } else {
        key = k;
        ascending = false;
    }
}

void sortAging(std::vector<CustomerAging>& rows, const AgingOrder& order) {
    auto less = [&](const CustomerAging& a, const CustomerAging& b) {
        switch (order.key) {
        case AgingSort::total: return a.total() < b.total();
        case AgingSort::name: return a.customerName < b.customerName;
        case AgingSort::overdue: return a.days90plus < b.days90plus;
        }
        return false;
    };
    // Descending swaps the arguments rather than negating the result: negation would make equal
    // rows each come before the other, which a sort does not allow. Ties keep their earlier order
    // both ways.
    std::stable_sort(rows.begin(), rows.end(), [&](const CustomerAging& a, const CustomerAging& b) {
        return order.ascending ? less(a, b) : less(b, a);
    });
}

std::vector<CustomerAging> searchAging(const std::vector<CustomerAging>& rows, std::string_view query) {
    std::vector<CustomerAging> out;
    for (const auto& r : rows)
        if (query.empty() || sale_draft::containsIgnoringCase(r.customerName, query) ||
            sale_draft::containsIgnoringCase(r.phone, query))
            out.push_back(r);
    return out;
}

int sharePercent(double bucket, double grandTotal) {
    // An empty report has a grand total of 0, and this avoids dividing by it.
    if (!(grandTotal > 0)) return 0;
    // Halves round up: 125 of 1000 is 12.5 and shows as 13. Shares are rounded one by one, so
    // three equal parts show 33 each and add up to 99.
    return static_cast<int>(std::floor(bucket / grandTotal * 100.0 + 0.5));
}

// Passes on what is left to pay, not the invoice total. A row without its invoices read yields
// nothing until fillInvoices has run.
std::vector<InvoiceRef> invoiceRefs(const CustomerAging& row) {
    std::vector<InvoiceRef> out;
    for (const auto& i : row.invoices) out.push_back({i.invoiceNumber, i.outstanding, i.saleDate});
    return out;
}

// ---- Payment reminders ----

std::string reminderKey(const std::string& customerId) { return "reminder_" + customerId; }

std::optional<DateTime> parseReminderStamp(const std::optional<std::string>& stamp) {
    if (!stamp) return std::nullopt;
    return DateTime::parse(*stamp);
}

// Opens a zero row for each distinct customer, adds open sales and then opening balances, and
// finally drops those who owe nothing. lastReminded is called once per row, even for rows dropped
// later.
std::vector<ReminderCustomer> buildReminderRows(
    const OpenBook& book, const std::function<std::optional<DateTime>(const std::string& customerId)>& lastReminded) {
    std::vector<ReminderCustomer> rows;
    std::unordered_map<std::string, std::size_t> rowOf;
    for (const auto& c : book.customers) {
        // The stored index is the row's position, which stays true only until the erase and sort
        // at the end; lookups must come before them.
        if (!rowOf.try_emplace(c.id, rows.size()).second) continue;
        rows.push_back({c.id, c.name, c.nameNepali, c.phone, 0.0, std::nullopt, 0, lastReminded(c.id), {}});
    }
    // The opening balance is owed but is no invoice.
    const auto note = [](ReminderCustomer& row, const std::string& invoice, double owed, const DateTime& date) {
        row.totalDue += owed;
        if (invoice != "Opening Balance") row.invoiceCount += 1;
        row.invoices.push_back({invoice, owed, date});
        // The opening balance's date counts here too, so it can make a customer overdue without
        // adding to his invoice count.
        if (!row.oldestSaleDate || date < *row.oldestSaleDate) row.oldestSaleDate = date;
    };
    for (const auto& [s, owed] : book.sales) {
        if (!(owed > 0)) continue;
        auto [it, added] = rowOf.try_emplace(s.customerId, rows.size());
        if (added) rows.push_back({s.customerId, s.customerName, "", "", 0.0, std::nullopt, 0, lastReminded(s.customerId), {}});
        note(rows[it->second], s.invoiceNumber, owed, s.saleDate);
    }
    for (const auto& c : book.customers) {
        const auto owed = book.openingOwed.find(c.id);
        if (owed == book.openingOwed.end() || !(owed->second > 0)) continue;
        // The lookup cannot fail, because the first loop gave every customer in the book a row.
        ReminderCustomer& row = rows[rowOf.at(c.id)];
        // A customer listed twice would otherwise have his opening balance added to the due amount
        // again.
        if (std::any_of(row.invoices.begin(), row.invoices.end(),
                        [](const PendingInvoice& i) { return i.invoiceNumber == "Opening Balance"; }))
            continue;
        note(row, "Opening Balance", owed->second, c.createdAt);
    }
    // A due amount of 0.005 or less is treated as settled, so rounding residue brings no reminder.
    std::erase_if(rows, [](const ReminderCustomer& r) { return !(r.totalDue > 0.005); });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReminderCustomer& a, const ReminderCustomer& b) { return a.totalDue > b.totalDue; });
    return rows;
}

std::vector<ReminderCustomer> buildReminderRows(
    const OwedSummary& summary, const std::function<std::optional<DateTime>(const std::string& customerId)>& lastReminded,
    const DateTime& now) {
    std::vector<ReminderCustomer> fromRecords = buildReminderRows(summary.settled, lastReminded);
    std::unordered_map<std::string, std::size_t> recordRow;
    for (std::size_t i = 0; i < fromRecords.size(); ++i) recordRow.emplace(fromRecords[i].customerId, i);
    std::vector<bool> taken(fromRecords.size(), false);
    // A settled customer who owes nothing has no record row, so he is remembered here; otherwise
    // his summary figures would bring him back.
    std::unordered_set<std::string> settledIds;
    for (const auto& c : summary.settled.customers) settledIds.insert(c.id);

    std::vector<ReminderCustomer> rows;
    std::unordered_set<std::string> seen;
    for (const auto& c : summary.customers) {
        if (!seen.insert(c.id).second) continue;
        if (const auto r = recordRow.find(c.id); r != recordRow.end()) {
            if (!taken[r->second]) rows.push_back(fromRecords[r->second]);
            taken[r->second] = true;
            continue;
        }
        if (settledIds.count(c.id) > 0) continue;  // owes nothing on his records
        const auto o = summary.owed.find(c.id);
        if (o == summary.owed.end()) continue;
        const OwedByAge& by = o->second;
        // The reminder date starts empty and is looked up only once the row is known to stay.
        ReminderCustomer row{c.id, c.name, c.nameNepali, c.phone, 0.0, std::nullopt, 0, std::nullopt, {}};
        row.totalDue = by.sales[0] + by.sales[1] + by.sales[2] + by.sales[3];
        row.invoiceCount = static_cast<int>(by.invoices);
        if (by.opening > 0) row.totalDue += by.opening;
        if (!(row.totalDue > 0.005)) continue;
        row.invoicesRead = false;
        // Stands in for the missing invoice dates. The last three sums are sales older than 30
        // days, and the opening balance is aged from the customer's creation date. The answer is
        // fixed at this now until the invoices are read.
        row.owesOverdue = by.sales[1] > 0 || by.sales[2] > 0 || by.sales[3] > 0 ||
                          (by.opening > 0 && fmt::daysOld(c.createdAt, now) > 30);
        row.lastReminded = lastReminded(c.id);
        rows.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < fromRecords.size(); ++i)
        if (!taken[i]) rows.push_back(std::move(fromRecords[i]));
    // Summary rows and leftover record rows were added in separate passes, so the merged list is
    // sorted again by amount due.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReminderCustomer& a, const ReminderCustomer& b) { return a.totalDue > b.totalDue; });
    return rows;
}

void fillInvoices(ReminderCustomer& row, const OpenBook& book) {
    // The reminder date is not copied from these rows, so an empty lookup will do and the row
    // keeps the one it has.
    const auto rows = buildReminderRows(book, [](const std::string&) { return std::nullopt; });
    row.invoices.clear();
    row.oldestSaleDate.reset();
    for (const auto& r : rows)
        if (r.customerId == row.customerId) {
            row.invoices = r.invoices;
            row.oldestSaleDate = r.oldestSaleDate;
            row.invoiceCount = r.invoiceCount;
        }
    // From here on isOverdue goes by the oldest date instead of the stored flag. If the book held
    // nothing for this customer, that date is empty and he is not overdue.
    row.invoicesRead = true;
}

std::int64_t oldestAgeDays(const ReminderCustomer& row, const DateTime& now) {
    return row.oldestSaleDate ? fmt::daysOld(*row.oldestSaleDate, now) : 0;
}

std::string invoiceCountText(int count) { return std::to_string(count) + (count == 1 ? " invoice" : " invoices"); }

std::string daysText(std::int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

bool isOverdue(const ReminderCustomer& row, const DateTime& now) {
    // Until the invoices are read there is no oldest date to judge by, so the flag set from the
    // sums decides. Afterwards 30 days is not yet overdue and 31 is.
    if (!row.invoicesRead) return row.owesOverdue;
    return row.oldestSaleDate && oldestAgeDays(row, now) > 30;
}

ReminderFigures reminderFigures(const std::vector<ReminderCustomer>& rows, const DateTime& now) {
    ReminderFigures f;
    for (const auto& r : rows) {
        f.totalDue += r.totalDue;
        // The two counts are independent, so a customer who is overdue and was never reminded
        // raises both.
        if (isOverdue(r, now)) ++f.overdue;
        if (!r.lastReminded) ++f.neverReminded;
    }
    return f;
}

// The filter and the query must both pass. Rows keep their incoming order, so a list sorted by
// amount due stays sorted.
std::vector<ReminderCustomer> filterReminders(const std::vector<ReminderCustomer>& rows, ReminderFilter filter,
                                              std::string_view query, const DateTime& now) {
    std::vector<ReminderCustomer> out;
    for (const auto& r : rows) {
        if (filter == ReminderFilter::overdue && !isOverdue(r, now)) continue;
        if (filter == ReminderFilter::neverReminded && r.lastReminded) continue;
        if (!matchesNameOrPhone(r.customerName, r.nameNepali, r.phone, query)) continue;
        out.push_back(r);
    }
    return out;
}

// A selected customer hidden by the current filter is not a target, nor is one without a phone
// number.
std::vector<ReminderCustomer> bulkTargets(const std::vector<ReminderCustomer>& filtered,
                                          const std::set<std::string>& selected) {
    std::vector<ReminderCustomer> out;
    for (const auto& r : filtered)
        if (selected.count(r.customerId) > 0 && !r.phone.empty()) out.push_back(r);
    return out;
}

std::vector<InvoiceRef> invoiceRefs(const ReminderCustomer& row) {
    std::vector<InvoiceRef> out;
    for (const auto& i : row.invoices) out.push_back({i.invoiceNumber, i.amount, i.date});
    return out;
}

std::string remindedText(const std::optional<DateTime>& lastReminded, const DateTime& now) {
    if (!lastReminded) return "Never reminded";
    return "Reminded " + fmt::timeAgo(*lastReminded, now);
}

std::string ownerReminderBody(const ReminderFigures& figures) {
    return std::to_string(figures.overdue) + " customers have overdue payments totaling " + fmt::money(figures.totalDue);
}

// ---- Credit report ----

std::vector<CustomerModel> creditReportCustomers(const std::vector<CustomerModel>& customers,
                                                 const std::vector<SalesModel>& sales, const std::string& salesmanId) {
    // Any sale by this salesman qualifies the customer, paid in cash or on credit.
    std::unordered_set<std::string> soldTo;
    for (const auto& s : sales)
        if (s.salesmanId == salesmanId) soldTo.insert(s.customerId);
    std::vector<CustomerModel> out;
    // The balance is the stored one, not settled from records, and must exceed 1.0; exactly 1.0 is
    // left out.
    for (const auto& c : customers)
        if (soldTo.count(c.id) > 0 && c.outstandingBalance > 1.0) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const CustomerModel& a, const CustomerModel& b) {
        return a.outstandingBalance > b.outstandingBalance;
    });
    return out;
}

std::vector<CustomerModel> searchCustomers(const std::vector<CustomerModel>& customers, std::string_view query) {
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (matchesNameOrPhone(c.name, c.nameNepali, c.phone, query)) out.push_back(c);
    return out;
}

// Negative balances lower the sum: 500 and -200 give 300.
double totalOutstanding(const std::vector<CustomerModel>& customers) {
    double t = 0.0;
    for (const auto& c : customers) t += c.outstandingBalance;
    return t;
}

}  // namespace tallyvo::receivables

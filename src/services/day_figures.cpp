/*
 * Keeps summed figures of a business in one collection, so reports can read a few documents
 * instead of the records: one per day with the books' sums, one per month with product amounts,
 * one per year with customer amounts, one for returned goods, and a mark holding versions. A
 * rebuild picks the days, sets each from its records, then makes the month, year and returned
 * documents, and writes the mark last. Between rebuilds, refreshDays redoes chosen days, and the
 * functions ending in After add increments once a sale's or return's transaction has committed.
 * Readers check the mark first and answer nothing without a version new enough.
 */
#include "services/day_figures.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/dated_pages.h"
#include "services/firestore_service.h"
#include "services/in_parallel.h"
#include "services/period.h"
#include "services/period_totals.h"
#include "services/service_log.h"

namespace tallyvo::day_figures {

namespace {

// As the totals count: a finite number adds, anything else nothing.
double number(const Json& doc, const char* key) {
    // A missing key and a text both count as 0, so a document written by a merge with only some of
    // the keys still sums.
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number()) return 0.0;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0.0;
}

// Rounds instead of cutting off, so a count stored as a real such as 2.9999999 still reads as 3.
std::int64_t whole(const Json& doc, const char* key) { return static_cast<std::int64_t>(std::llround(number(doc, key))); }

// "yyyy-mm-dd" at the head of a stored date text, as ranges of texts count it.
std::optional<std::tuple<int, int, int>> dayOfText(const std::string& text) {
    int y = 0, m = 0, d = 0;
    // The length is checked first, which makes the reads at 4 and 7 valid. Anything after the
    // tenth character is ignored: "2024-02-29T10:15" gives (2024, 2, 29).
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return std::nullopt;
    // The month is checked before daysInMonth is asked about it, so that call sees only 1 to 12.
    // "2023-02-29" fails here, as that February has 28 days.
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    return std::tuple{y, m, d};
}

// Inside this namespace the name hides tallyvo::Book, which is why the calls to periodTotal
// further down spell that one out in full.
struct Book {
    const char* collection;
    const char* dateField;
};
// daysToRebuild takes its span of days from these. A book left out would not widen the span, so
// days holding records of that book alone would be rebuilt only if they already had a document.
constexpr Book kBooks[] = {{"sales", "saleDate"},
                           {"sales_returns", "returnDate"},
                           {"purchases", "date"},
                           {"receipts", "receiptDate"},
                           {"expenses", "date"}};

// The stored date text of the book's oldest or newest record.
std::optional<std::string> edgeDate(const FirestoreService& fs, const Book& book, Direction direction) {
    // Sorting by the date field and taking one record finds the edge without reading the whole
    // book.
    const QuerySnapshot snap = businessScoped(fs, book.collection).orderBy(book.dateField, direction).limit(1).get();
    if (snap.empty()) return std::nullopt;
    const Json* date = snap.docs().front().get(book.dateField);
    // A date that is not a text gives the same answer as an empty book, so a caller that must tell
    // the two apart has to look again, as salesByMonth does.
    if (date == nullptr || !date->is_string()) return std::nullopt;
    return date->get<std::string>();
}

// Stands between the business id and the month in a product month's id, which keeps it apart from
// the day ids of the same collection.
constexpr const char* kProductsInfix = "_products_";

// "yyyy-MM" of a month text, as (year, month).
std::optional<std::pair<int, int>> monthOfText(const std::string& text) {
    int y = 0, m = 0;
    // Exactly seven characters, unlike dayOfText: a full date is turned down here, so callers
    // holding one cut it to its first seven characters before asking.
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    if (std::sscanf(text.c_str(), "%4d-%2d", &y, &m) != 2 || m < 1 || m > 12) return std::nullopt;
    return std::pair{y, m};
}

// A missing key, a value of another type and a stored empty text all come back empty, and callers
// treat that as having no id.
std::string text(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every stored record of a book, newest first, a page at a time (no read
// held open across the month documents' writes).
template <class One>
void eachStored(const FirestoreService& fs, const char* collection, const char* dateField, One one) {
    // Starts without a cursor, at the newest record. Each page then hands over where it ended, and
    // the loop stops at the page that has no next.
    std::optional<DateCursor> after;
    do {
        DocPage page = pageByDate(businessScoped(fs, collection), dateField, after, 500);
        // The document lives only as long as its page, so `one` has to copy what it wants to keep.
        for (const DocumentSnapshot& d : page.docs) one(d);
        after = std::move(page.next);
    } while (after);
}

using ProductSums = std::map<std::string, std::pair<std::string, double>>;  // product -> (name, amount)

// A sale's or return's part of its month's product sums (the name left is
// the last one added) and of its customer's year, or nothing when it has no
// day or no lines. `customer(year, id, amount, isSale)`.
template <class Customer>
void addRecord(const DocumentSnapshot& d, const char* dateField, const char* linesKey, bool isReturn,
               std::map<std::string, ProductSums>& months, const Customer& customer) {
    const Json* date = d.get(dateField);
    const Json* lines = d.get(linesKey);
    // A record without a usable date or line list is left out whole, customer amount included, so
    // the product and customer figures cover the same records. An empty list still passes and
    // counts for the customer.
    if (date == nullptr || !date->is_string() || lines == nullptr || !lines->is_array()) return;
    const auto day = dayOfText(date->get<std::string>());
    if (!day) return;
    // The year is that of this record's own date. A sale of 100 in December 2023 with a return of
    // 30 in January 2024 leaves 100 in 2023 and -30 in 2024. A record without a customer id still
    // adds to the products.
    if (const std::string id = text(d.data(), "customerId"); !id.empty())
        customer(std::get<0>(*day), id,
                 isReturn ? -number(d.data(), "totalReturnAmount") : number(d.data(), "totalAmount"), !isReturn);
    // The month is cut from the stored text, so "2024-03-05T09:00" goes under "2024-03". dayOfText
    // has already made sure of ten characters or more.
    auto& month = months[date->get<std::string>().substr(0, 7)];
    for (const Json& l : *lines) {
        if (!l.is_object()) continue;
        const std::string id = text(l, "productId");
        if (id.empty()) continue;
        // A sale line is its price less its discount: 3 at 10 with 5 off adds 25. A return line
        // takes off quantity times price with no discount, so 1 at 10 adds -10. Both overloads of
        // productAmountsOf use the same sums, and they must stay alike or a rebuild would change
        // what the increments had built up.
        const double amount = isReturn ? -(number(l, "quantity") * number(l, "unitPrice"))
                                       : number(l, "quantity") * number(l, "unitPrice") - number(l, "discount");
        // A product met for the first time starts with an empty name and 0. The name is
        // overwritten by each line while the amount adds up.
        auto& [name, sum] = month[id];
        name = text(l, "productName");
        sum += amount;
    }
}

// One month's sales, as the pass over every sale meets them.
struct MonthOfSales {
    std::map<std::string, ProductSums> months;
    // Kept as separate amounts and not as a subtotal per customer, because adding doubles in
    // another grouping can change the last digits.
    std::vector<std::tuple<int, std::string, double>> customers;  // (year, customer, amount), in order
    std::vector<std::pair<std::string, SalesModel>> returned;     // the sales a return names, as stored
};

// Every sale's part of the product months and customer years, a month of
// sales to a task, two at once: on one thread a restore's rebuild of these
// left the processors idle, and more at once kept a malloc arena each (a
// few hundred MB at a restore's peak). Each month is summed in the order
// one pass newest first meets it, and the customers' years are added up in
// that order after, so the figures are the same to the last digit. False
// (nothing done) when the sales' dates are not all texts of a month range
// this can split. The tasks only look `returnedSales` up; the sales they
// name are set in it after.
bool salesByMonth(const FirestoreService& fs, std::unordered_map<std::string, SalesModel>& returnedSales,
                  std::map<std::string, ProductSums>& months, CustomerYears& customers) {
    // Bounds the number of tasks at a hundred years of months, so one badly mistyped date makes
    // the caller take the plain pass instead of starting thousands of mostly empty reads.
    constexpr int kMostMonths = 1200;
    const Book sales{"sales", "saleDate"};
    const auto oldest = edgeDate(fs, sales, Direction::Ascending);
    const auto newest = edgeDate(fs, sales, Direction::Descending);
    // With no edge at either end the book is either empty, which is done already, or holds dates
    // that are not texts, which this cannot split. One more read tells which. An edge missing at
    // just one end gives false.
    if (!oldest || !newest) return !oldest && !newest && businessScoped(fs, "sales").limit(1).get().empty();
    const auto first = monthOfText(oldest->substr(0, 7));
    const auto last = monthOfText(newest->substr(0, 7));
    if (!first || !last) return false;
    // Both ends count: 2023-11 to 2024-02 is 1 * 12 + (2 - 11) + 1 = 4 months.
    const int span = (last->first - first->first) * 12 + (last->second - first->second) + 1;
    if (span < 1 || span > kMostMonths) return false;
    // Newest first; each month's range runs to the next month's text, so the
    // ranges hold every text between the oldest date and the newest.
    const auto monthText = [](int index) {
        // The index counts months from year 0 with January as 0: 2024 * 12 + 1 = 24289 gives
        // "2024-02". Adding 1 to an index therefore crosses a year's end without a special case.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d", index / 12, index % 12 + 1);
        return std::string(buf);
    };
    const int lastIndex = last->first * 12 + last->second - 1;
    // Made once here: the tasks share nothing of the service but its database.
    const Query all = businessScoped(fs, "sales");
    // Sized before the tasks start, so each task writes to its own slot without a lock and the
    // vector does not move under them.
    std::vector<MonthOfSales> parts(static_cast<std::size_t>(span));
    inParallel(parts.size(), [&](std::size_t i) {
        // Task 0 takes the newest month, so going through the parts in index order later is the
        // same as going newest first.
        const int index = lastIndex - static_cast<int>(i);
        MonthOfSales& part = parts[i];
        // The next month's own text is the next range's.
        const std::string end = monthText(index + 1);
        // Texts compare character by character, so "2024-02-29T23:59" lies below "2024-03" while
        // "2024-03-01" lies above it. The upper bound can therefore let in only the bare text
        // "2024-03" from the next month.
        const Query range = all.where("saleDate", ">=", monthText(index)).where("saleDate", "<=", end);
        std::optional<DateCursor> after;
        do {
            DocPage page = pageByDate(range, "saleDate", after, 500);
            for (const DocumentSnapshot& d : page.docs) {
                // A date equal to the bound is also the first text of the following range;
                // counting it here as well would add that sale twice.
                if (const Json* date = d.get("saleDate"); date != nullptr && *date == end) continue;
                addRecord(d, "saleDate", "lineItems", false, part.months,
                          [&](int year, const std::string& id, double amount, bool) {
                              part.customers.emplace_back(year, id, amount);
                          });
                // Only sales named by a return are turned into models and held; the others are
                // dropped with their page. The lookup uses count because operator[] could insert
                // into a map that both tasks are reading.
                if (returnedSales.count(d.id())) part.returned.emplace_back(d.id(), recordOf<SalesModel>(d));
            }
            after = std::move(page.next);
        } while (after);
    }, 2);
    // Runs on the calling thread after the tasks, so the maps passed in are changed by one thread
    // only.
    for (MonthOfSales& part : parts) {
        // Moving in place of adding is enough: a part's range holds only texts beginning with its
        // own month, so no two parts have the same key.
        for (auto& [month, products] : part.months) months[month] = std::move(products);
        for (const auto& [year, id, amount] : part.customers) {
            auto& [sum, count] = customers[year][id];
            sum += amount;
            ++count;
        }
        for (auto& [id, sale] : part.returned) returnedSales[id] = std::move(sale);
    }
    return true;
}

}  // namespace

// A new figure has to be added here, in sumsOf, in keysOf and in daySumsFromRecords. If it is
// missed here, the months that readKept adds up from days would leave it at zero.
Sums& Sums::operator+=(const Sums& o) {
    sales += o.sales;
    salesCount += o.salesCount;
    cash += o.cash;
    credit += o.credit;
    returns += o.returns;
    returnCount += o.returnCount;
    purchases += o.purchases;
    grossPurchases += o.grossPurchases;
    purchaseCount += o.purchaseCount;
    receipts += o.receipts;
    receiptCount += o.receiptCount;
    expenses += o.expenses;
    expenseCount += o.expenseCount;
    return *this;
}

// The reverse of keysOf: the key names must match in both. A key that is not there reads as zero,
// which readAllDaysSummed relies on when it fills in only some of them.
Sums sumsOf(const Json& doc) {
    Sums s;
    s.sales = number(doc, "totalSales");
    s.salesCount = whole(doc, "salesCount");
    s.cash = number(doc, "cashReceived");
    s.credit = number(doc, "creditGiven");
    s.returns = number(doc, "totalReturns");
    s.returnCount = whole(doc, "returnCount");
    s.purchases = number(doc, "totalPurchases");
    s.grossPurchases = number(doc, "grossPurchases");
    s.purchaseCount = whole(doc, "purchaseCount");
    s.receipts = number(doc, "totalReceipts");
    s.receiptCount = whole(doc, "receiptCount");
    s.expenses = number(doc, "totalExpenses");
    s.expenseCount = whole(doc, "expenseCount");
    return s;
}

Json keysOf(const Sums& s) {
    return Json{{"totalSales", write::real(s.sales)},
                {"salesCount", s.salesCount},
                {"cashReceived", write::real(s.cash)},
                {"creditGiven", write::real(s.credit)},
                {"totalReturns", write::real(s.returns)},
                {"returnCount", s.returnCount},
                {"totalPurchases", write::real(s.purchases)},
                {"grossPurchases", write::real(s.grossPurchases)},
                {"purchaseCount", s.purchaseCount},
                {"totalReceipts", write::real(s.receipts)},
                {"receiptCount", s.receiptCount},
                {"totalExpenses", write::real(s.expenses)},
                {"expenseCount", s.expenseCount}};
}

// A UTC time is turned into local time first, so a sale late in the evening goes to the day the
// shop's clock showed. The zero padding makes these texts sort in date order, which the loop in
// daysToRebuild needs.
std::string dayText(const DateTime& date) {
    const DateTime local = date.isUtc() ? date.toLocal() : date;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year(), local.month(), local.day());
    return buf;
}

// dayOfText also accepts a longer text that begins with a day, so the length is asked for
// separately: "2024-03-05T00:00" is not a day text.
bool isDayText(const std::string& text) { return text.size() == 10 && dayOfText(text).has_value(); }

// The ids of the different kinds of document share one collection and all begin with the business
// id. readKept recognises the mark by this id and tells the other kinds apart by the fields they
// hold.
std::string markId(const std::string& businessId) { return businessId + "_kept"; }
std::string dayId(const std::string& businessId, const std::string& day) { return businessId + "_" + day; }
std::string customerYearId(const std::string& businessId, int year) {
    return businessId + "_customers_" + std::to_string(year);
}
std::string returnedId(const std::string& businessId) { return businessId + "_returned"; }

MarkState readMark(const FirestoreService& fs) {
    MarkState out;
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return out;
    const DocumentSnapshot mark = fs.database().collection(kCollection).doc(markId(businessId)).get();
    if (!mark.exists()) return out;
    // A higher version also passes. The two flags below need this one as well, so neither product
    // months nor party figures count as kept while the days do not.
    out.days = whole(mark.data(), "version") >= kVersion;
    out.productMonths = out.days && whole(mark.data(), "productMonths") >= kProductMonthsVersion;
    out.party = out.days && whole(mark.data(), "partyFigures") >= kPartyFiguresVersion;
    return out;
}

// Lets the database add up the day documents instead of reading them. Only the eight keys listed
// are filled; cash, credit, returns and net purchases stay zero in the result.
std::optional<Sums> readAllDaysSummed(const FirestoreService& fs) {
    if (!readMark(fs).party) return std::nullopt;
    // The other documents of the collection hold none of these keys; the
    // feed's four kinds fill an aggregation's sums.
    static const char* const keys[] = {"totalSales",     "salesCount",    "grossPurchases", "purchaseCount",
                                       "totalReceipts",  "receiptCount",  "totalExpenses",  "expenseCount"};
    Aggregation all{{std::begin(keys), std::end(keys)}, std::nullopt};
    const auto groups = businessScoped(fs, kCollection).aggregate(all);
    Json doc = Json::object();
    // totalOf takes a position, so the order of the keys in the aggregation and in this loop has
    // to be the same; both come from the one array.
    for (std::size_t i = 0; i < std::size(keys); ++i) doc[keys[i]] = totalOf(groups, i);
    return sumsOf(doc);
}

// Adds up one day straight from the books, whatever the day document says now. A text that is no
// day gives all zeros, and a book without records that day leaves its fields at zero.
Sums daySumsFromRecords(const FirestoreService& fs, const std::string& day) {
    Sums s;
    const auto parts = dayOfText(day);
    if (!parts) return s;
    const auto [y, m, d] = *parts;
    const auto [from, to] = dayRange(DateTime::local(y, m, d));
    const auto sold = businessScoped(fs, "sales")
                          .where("saleDate", ">=", dateText(from))
                          .where("saleDate", "<=", dateText(to))
                          .aggregate({{"totalAmount", "cashReceived", "creditAmount"}, std::nullopt});
    if (!sold.empty()) {
        s.salesCount = sold.front().count;
        s.sales = totalOf(sold, 0);
        s.cash = totalOf(sold, 1);
        s.credit = totalOf(sold, 2);
    }
    const PeriodTotal back = periodTotal(fs, tallyvo::Book::returns, from, to);
    s.returns = back.amount;
    s.returnCount = back.count;
    const auto bought = businessScoped(fs, "purchases")
                            .where("date", ">=", dateText(from))
                            .where("date", "<=", dateText(to))
                            .aggregate({{"totalAmount", "billDiscount"}, std::nullopt});
    if (!bought.empty()) {
        s.purchaseCount = bought.front().count;
        s.grossPurchases = totalOf(bought, 0);
        // Gross is the bills as totalled and the net takes off the bill discounts: bills of 1000
        // with 50 off give 1000 and 950.
        s.purchases = s.grossPurchases - totalOf(bought, 1);
    }
    const auto paid = businessScoped(fs, "receipts")
                          .where("receiptDate", ">=", dateText(from))
                          .where("receiptDate", "<=", dateText(to))
                          .aggregate({{"amount"}, std::nullopt});
    if (!paid.empty()) {
        s.receiptCount = paid.front().count;
        s.receipts = totalOf(paid, 0);
    }
    const PeriodTotal spent = periodTotal(fs, tallyvo::Book::expenses, from, to);
    s.expenses = spent.amount;
    s.expenseCount = spent.count;
    return s;
}

// Joins the days already stored with each day from the oldest record of any book to the newest.
// The stored ones matter when records have been removed: a day outside the span would otherwise
// keep its old sums.
std::set<std::string> daysToRebuild(const FirestoreService& fs) {
    std::set<std::string> days;
    const QuerySnapshot stored = businessScoped(fs, kCollection).get();
    for (const DocumentSnapshot& d : stored.docs()) {
        const Json* date = d.get("date");
        if (date != nullptr && date->is_string() && dayOfText(date->get<std::string>())) days.insert(date->get<std::string>());
    }
    std::optional<DateTime> first, last;
    for (const Book& book : kBooks) {
        const auto oldest = edgeDate(fs, book, Direction::Ascending);
        const auto newest = edgeDate(fs, book, Direction::Descending);
        const auto a = oldest ? dayOfText(*oldest) : std::nullopt;
        const auto b = newest ? dayOfText(*newest) : std::nullopt;
        // A book without a readable day at both ends widens nothing; the others still do.
        if (!a || !b) continue;
        const DateTime from = DateTime::local(std::get<0>(*a), std::get<1>(*a), std::get<2>(*a));
        const DateTime to = DateTime::local(std::get<0>(*b), std::get<1>(*b), std::get<2>(*b));
        // The span is shared by the books: sales from 2024-03-02 to 2024-03-09 and expenses from
        // 2024-02-28 to 2024-03-05 give the 11 days from 2024-02-28 to 2024-03-09.
        if (!first || from.toEpochMicros() < first->toEpochMicros()) first = from;
        if (!last || to.toEpochMicros() > last->toEpochMicros()) last = to;
    }
    // Compares the day texts and not the instants, so the last day is included whatever time of
    // day addDays arrives at.
    if (first && last)
        for (DateTime d = *first; dayText(d) <= dayText(*last); d = d.addDays(1)) days.insert(dayText(d));
    return days;
}

// Writes the given days in batches. With markKept it also rebuilds the month, year and returned
// documents and then sets the mark, so that flag belongs with the full set from daysToRebuild;
// with fewer days the mark would vouch for days nobody built.
void refreshDaysHere(const FirestoreService& fs, const std::set<std::string>& days, bool markKept,
                     const std::function<void(double)>& done) {
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return;
    DocumentDatabase& db = fs.database();
    const CollectionRef figures = db.collection(kCollection);
    // Each day set whole from its records, so what was counted twice or
    // missed goes.
    const std::string now = clock::now().toIso();
    WriteBatch batch = db.batch();
    std::size_t seen = 0;
    for (const std::string& day : days) {
        // Reports on the first day and each eighth after it: for 20 days that is 0.05, 0.45 and
        // 0.85, so the last report need not reach 1.
        if (done && (seen++ % 8) == 0) done(static_cast<double>(seen) / static_cast<double>(days.size()));
        const Sums sums = daySumsFromRecords(fs, day);
        const DocumentRef doc = figures.doc(dayId(businessId, day));
        // An empty day gets no document of its own, but one that has a document is overwritten
        // with zeros. Receipts are asked about separately from holdsRecords, and the document is
        // looked up only when the sums are empty.
        if (!sums.holdsRecords() && sums.receiptCount == 0 && !doc.get().exists()) continue;
        Json map = keysOf(sums);
        map["businessId"] = businessId;
        map["date"] = day;
        map["updatedAt"] = now;
        // The merge replaces the keys written here and leaves other fields of the document as they
        // are.
        batch.set(doc, map, SetOptions::merge());
        if (batch.size() >= 200) {
            batch.commit();
            batch = db.batch();
        }
    }
    // The waiting days are committed before the longer rebuild begins, and the mark goes into a
    // fresh batch after it. If a first build throws on the way, no mark exists and readers go on
    // answering nothing instead of showing half the figures.
    if (markKept) {
        batch.commit();
        batch = db.batch();
        rebuildProductMonthsHere(fs);
    }
    if (markKept)
        batch.set(figures.doc(markId(businessId)), Json{{"businessId", businessId},
                                                        {"version", kVersion},
                                                        {"productMonths", kProductMonthsVersion},
                                                        {"partyFigures", kPartyFiguresVersion},
                                                        {"updatedAt", now}});
    if (batch.size() > 0) batch.commit();
}

void refreshDays(const FirestoreService& fs, const std::set<std::string>& days) {
    if (days.empty()) return;
    Json list = Json::array();
    for (const auto& d : days) list.push_back(d);
    // An empty set has returned before this, so the call goes out only when there is a day to
    // redo. The callback does the work and has no result to give, hence the empty Json.
    fs._post("refreshDayFigures", Json{{"days", list}}, [&] {
        refreshDaysHere(fs, days);
        return Json();
    });
}

void rebuildDays(const FirestoreService& fs, const std::function<void(double)>& done) {
    // The progress function goes only to the callback; the posted body is empty, so nothing is
    // reported unless the callback runs.
    fs._post("rebuildDayFigures", Json::object(), [&] {
        rebuildDaysHere(fs, done);
        return Json();
    });
}

void rebuildDaysHere(const FirestoreService& fs, const std::function<void(double)>& done) {
    // Every day and month, whatever the mark says: a restore asks for this
    // after writing its records, and the days before it no longer hold.
    if (fs._currentBusinessId().empty()) return;
    refreshDaysHere(fs, daysToRebuild(fs), true, done);
}

// Gathers everything in one read of the collection. The mark can turn up anywhere among the
// documents, so the figures are added up regardless and the verdict falls after the loop.
std::optional<Kept> readKept(const FirestoreService& fs) {
    const std::string mark = markId(fs._currentBusinessId());
    bool kept = false;
    Kept out;
    const QuerySnapshot stored = businessScoped(fs, kCollection).get();
    for (const DocumentSnapshot& d : stored.docs()) {
        if (d.id() == mark) {
            kept = whole(d.data(), "version") >= kVersion;
            out.productsKept = whole(d.data(), "productMonths") >= kProductMonthsVersion;
            out.customersKept = whole(d.data(), "partyFigures") >= kPartyFiguresVersion;
            continue;
        }
        // The kinds are told apart by field: year for customers, month for products, date for a
        // day. The returned goods have none of the three and drop out at the date check.
        if (const Json* year = d.get("year"); year != nullptr && year->is_number_integer()) {
            const Json* customers = d.get("customers");
            if (customers == nullptr || !customers->is_object()) continue;
            auto& into = out.customers[year->get<int>()];
            for (const auto& [id, figures] : customers->items()) {
                if (!figures.is_object()) continue;
                auto& [amount, sales] = into[id];
                amount += number(figures, "amount");
                sales += whole(figures, "sales");
            }
            continue;
        }
        if (const Json* month = d.get("month"); month != nullptr && month->is_string()) {
            const auto ym = monthOfText(month->get<std::string>());
            const Json* products = d.get("products");
            if (!ym || products == nullptr || !products->is_object()) continue;
            auto& into = out.products[*ym];
            for (const auto& [id, figures] : products->items()) {
                if (!figures.is_object()) continue;
                auto& [name, amount] = into[id];
                name = text(figures, "name");
                amount += number(figures, "amount");
            }
            continue;
        }
        const Json* date = d.get("date");
        if (date == nullptr || !date->is_string()) continue;
        const auto parts = dayOfText(date->get<std::string>());
        if (!parts) continue;
        // Days add into their month: the documents of 2024-03-05 and 2024-03-20 both go under
        // (2024, 3).
        out.months[{std::get<0>(*parts), std::get<1>(*parts)}] += sumsOf(d.data());
    }
    if (!kept) return std::nullopt;
    // The increments can create month and year documents before any rebuild has run, and those
    // hold only the newest sales. Without their version in the mark they are dropped, and the flag
    // tells the caller that they are missing, not zero.
    if (!out.productsKept) out.products.clear();
    if (!out.customersKept) out.customers.clear();
    return out;
}

// Rebuilds at most once and then reads again. A failed rebuild is logged and gives nothing, so the
// caller needs its own way to the figures in that case.
std::optional<Kept> readKeptRebuilding(FirestoreService& fs) {
    if (auto kept = readKept(fs)) return kept;
    if (fs._currentBusinessId().empty()) return std::nullopt;
    try {
        rebuildDays(fs);
    } catch (const std::exception& e) {
        logLine(std::string("[DailyStats] The day figures could not be rebuilt: ") + e.what());
        return std::nullopt;
    }
    return readKept(fs);
}

std::optional<Months> readMonths(const FirestoreService& fs) {
    auto kept = readKept(fs);
    if (!kept) return std::nullopt;
    return std::move(kept->months);
}

std::optional<Months> readMonthsRebuilding(FirestoreService& fs) {
    auto kept = readKeptRebuilding(fs);
    if (!kept) return std::nullopt;
    return std::move(kept->months);
}

// A sign of 1 adds the sale and -1 takes it back, as when it is removed: 2 at 50 with 10 off gives
// 90 or -90.
std::vector<ProductAmount> productAmountsOf(const SalesModel& sale, double sign) {
    std::vector<ProductAmount> out;
    for (const SalesLineItem& l : sale.lineItems)
        out.push_back({l.productId, l.productName, sign * (l.quantity * l.unitPrice - l.discount)});
    return out;
}

std::vector<ProductAmount> productAmountsOf(const SalesReturnModel& salesReturn) {
    std::vector<ProductAmount> out;
    for (const ReturnLineItem& l : salesReturn.lineItems)
        out.push_back({l.productId, l.productName, -(static_cast<double>(l.quantity) * l.unitPrice)});
    return out;
}

// Goes through dayText, so the month is the local one: a UTC time on the last evening of a month
// can belong to the next.
std::string monthText(const DateTime& date) { return dayText(date).substr(0, 7); }

std::string productMonthId(const std::string& businessId, const std::string& month) {
    return businessId + kProductsInfix + month;
}

// Builds what to merge into a month's document. Increments let changes from several sales add up
// without first reading the document, and lines without a product id are left out.
Json productMonthChanges(const std::string& businessId, const std::string& month,
                         const std::vector<ProductAmount>& amounts, const std::string& now) {
    Json products = Json::object();
    for (const ProductAmount& a : amounts) {
        if (a.productId.empty()) continue;
        // A new key starts as null, which is how the first line of a product is told from a later
        // one. The running sum stays a plain number under "by" because an increment could not be
        // read back: lines of 40 and 25 become one increment of 65.
        Json& entry = products[a.productId];
        // Two lines of one product add up before they are sent.
        const double before = entry.is_object() ? entry["by"].get<double>() : 0.0;
        entry = Json{{"by", before + a.amount}, {"name", a.name}};
    }
    for (auto& [id, entry] : products.items())
        entry = Json{{"amount", FieldValue::increment(entry["by"].get<double>())}, {"name", entry["name"]}};
    return Json{{"businessId", businessId}, {"month", month}, {"products", std::move(products)}, {"updatedAt", now}};
}

// Puts the write behind the transaction's commit, so a transaction that fails changes no product
// figures. Errors while preparing it and errors from the write itself both go to the log, and the
// sale or return stands either way.
void addProductsAfter(const FirestoreService& fs, Transaction& t, const DateTime& date,
                      const std::vector<ProductAmount>& amounts) noexcept {
    const auto failed = [](const std::exception& e) {
        logLine(std::string("[DailyStats] Error updating product figures: ") + e.what());
    };
    try {
        if (amounts.empty()) return;
        const std::string businessId = fs._currentBusinessId();
        const std::string month = monthText(date);
        t.afterCommit(fs.database().collection(kCollection).doc(productMonthId(businessId, month)),
                      productMonthChanges(businessId, month, amounts, clock::now().toIso()), SetOptions::merge(),
                      failed);
    } catch (const std::exception& e) {
        failed(e);
    }
}

// Recomputes the product months, customer years and returned goods from all sales and returns,
// replacing what the increments had built. The order matters: returns are read for the sales they
// name, then the sales, then the returns once more for their amounts.
void rebuildProductMonthsHere(const FirestoreService& fs) {
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return;
    // month -> product -> (name, amount); read newest first, so the name
    // left is the one on the product's oldest line of the month.
    std::map<std::string, std::map<std::string, std::pair<std::string, double>>> months;
    // year -> customer -> (amount, sales), from the same pass.
    CustomerYears customers;
    // The returns first: the sales they name keep their lines' costs.
    std::vector<SalesReturnModel> returns;
    std::unordered_map<std::string, SalesModel> returnedSales;
    eachStored(fs, "sales_returns", "returnDate", [&](const DocumentSnapshot& d) {
        returns.push_back(recordOf<SalesReturnModel>(d));
        // An empty sale holds the place until the pass over the sales fills it. If the sale no
        // longer exists it stays empty, and its returned goods later count as uncosted.
        returnedSales.emplace(returns.back().originalSaleId, SalesModel{});
    });
    // Shared by the plain pass over sales and the pass over returns. A return lowers the
    // customer's amount but not the number of sales.
    const auto add = [&](const DocumentSnapshot& d, const char* dateField, const char* linesKey, bool isReturn) {
        addRecord(d, dateField, linesKey, isReturn, months, [&](int year, const std::string& id, double amount, bool isSale) {
            auto& [sum, sales] = customers[year][id];
            sum += amount;
            if (isSale) ++sales;
        });
    };
    // When it gives false it has not touched the maps, so the plain pass can start from nothing
    // without counting a sale twice.
    if (!salesByMonth(fs, returnedSales, months, customers))
        eachStored(fs, "sales", "saleDate", [&](const DocumentSnapshot& d) {
            add(d, "saleDate", "lineItems", false);
            if (const auto it = returnedSales.find(d.id()); it != returnedSales.end()) it->second = recordOf<SalesModel>(d);
        });
    std::map<std::string, std::map<std::string, std::pair<std::string, double>>> returned;
    // `add` writes to `months` by reference. The swap sets the sales aside and gives it an empty
    // map, so the returns are summed on their own; the second swap puts the sales back under
    // `months`.
    std::swap(months, returned);
    eachStored(fs, "sales_returns", "returnDate",
               [&](const DocumentSnapshot& d) { add(d, "returnDate", "lineItems", true); });
    std::map<std::string, Returned> backByProduct;
    // Has to come after the sales pass, which fills in the lines whose costs returnedOf looks up.
    for (const SalesReturnModel& r : returns)
        for (const auto& [id, back] : returnedOf(r, returnedSales[r.originalSaleId])) backByProduct[id] += back;
    std::swap(months, returned);
    // Returns after every sale line, as the dashboard took them: a return's
    // name is the one left.
    for (auto& [month, products] : returned)
        for (auto& [id, figures] : products) {
            auto& [name, sum] = months[month][id];
            name = figures.first;
            sum += figures.second;
        }

    DocumentDatabase& db = fs.database();
    const CollectionRef figures = db.collection(kCollection);
    // Months and years that have a document but no records any more. They are written with an
    // empty map, as otherwise readKept would go on adding their old amounts.
    std::set<std::string> stale;
    std::set<int> staleYears;
    // Held by name: a loop over a temporary's documents would outlive it.
    const QuerySnapshot kept = businessScoped(fs, kCollection).get();
    for (const DocumentSnapshot& d : kept.docs()) {
        if (const Json* month = d.get("month"); month != nullptr && month->is_string() && !months.count(month->get<std::string>()))
            stale.insert(month->get<std::string>());
        if (const Json* year = d.get("year"); year != nullptr && year->is_number_integer() && !customers.count(year->get<int>()))
            staleYears.insert(year->get<int>());
    }
    const std::string now = clock::now().toIso();
    WriteBatch batch = db.batch();
    // Set without a merge, so a product that no longer has lines in the month disappears. The
    // local name does not get in the way of write::real, since a name before :: is looked up only
    // among namespaces and types.
    const auto write = [&](const std::string& month, Json products) {
        batch.set(figures.doc(productMonthId(businessId, month)),
                  Json{{"businessId", businessId}, {"month", month}, {"products", std::move(products)}, {"updatedAt", now}});
        if (batch.size() >= 50) {
            batch.commit();
            batch = db.batch();
        }
    };
    for (const auto& [month, products] : months) {
        Json map = Json::object();
        for (const auto& [id, figures] : products)
            map[id] = Json{{"amount", write::real(figures.second)}, {"name", figures.first}};
        write(month, std::move(map));
    }
    for (const std::string& month : stale) write(month, Json::object());
    const auto writeYear = [&](int year, Json map) {
        batch.set(figures.doc(customerYearId(businessId, year)),
                  Json{{"businessId", businessId}, {"year", year}, {"customers", std::move(map)}, {"updatedAt", now}});
        if (batch.size() >= 50) {
            batch.commit();
            batch = db.batch();
        }
    };
    for (const auto& [year, byCustomer] : customers) {
        Json map = Json::object();
        for (const auto& [id, f] : byCustomer) map[id] = Json{{"amount", write::real(f.first)}, {"sales", f.second}};
        writeYear(year, std::move(map));
    }
    for (int year : staleYears) writeYear(year, Json::object());
    Json back = Json::object();
    for (const auto& [id, r] : backByProduct)
        back[id] = Json{{"units", write::real(r.units)},
                        {"amount", write::real(r.amount)},
                        {"costed", write::real(r.costed)},
                        {"uncosted", write::real(r.uncosted)}};
    // Written even when nothing was returned, which clears amounts left from before.
    batch.set(figures.doc(returnedId(businessId)),
              Json{{"businessId", businessId}, {"returned", std::move(back)}, {"updatedAt", now}});
    batch.commit();
}

namespace {

// A merge write adding to one entry of a document's map, or none when the
// transaction fails; failures after the commit are logged, as the day's are.
void partyFiguresFailed(const std::exception& e) {
    logLine(std::string("[DailyStats] Error updating party figures: ") + e.what());
}

// Being noexcept, an exception leaving this would end the program, so both the preparing and the
// later write report to the log.
void mergeAfter(const FirestoreService& fs, Transaction& t, const std::string& id, Json changes) noexcept {
    try {
        t.afterCommit(fs.database().collection(kCollection).doc(id), std::move(changes), SetOptions::merge(),
                      partyFiguresFailed);
    } catch (const std::exception& e) {
        partyFiguresFailed(e);
    }
}

void addToCustomerYear(const FirestoreService& fs, Transaction& t, const std::string& customerId, const DateTime& date,
                       double amount, std::int64_t sales) noexcept {
    try {
        if (customerId.empty()) return;
        const std::string businessId = fs._currentBusinessId();
        // The local year decides: 22:00 UTC on 31 December is already the next year where clocks
        // run three hours ahead.
        const int year = (date.isUtc() ? date.toLocal() : date).year();
        Json entry{{"amount", FieldValue::increment(amount)}};
        // A return passes 0 and sends no count at all, so an existing count of sales is left
        // untouched.
        if (sales != 0) entry["sales"] = FieldValue::increment(sales);
        mergeAfter(fs, t, customerYearId(businessId, year),
                   Json{{"businessId", businessId},
                        {"year", year},
                        {"customers", Json{{customerId, std::move(entry)}}},
                        {"updatedAt", clock::now().toIso()}});
    } catch (const std::exception& e) {
        partyFiguresFailed(e);
    }
}

}  // namespace

// Taking a sale back with a negative sign subtracts its amount and lowers the count by one, so the
// pair of calls cancels out as long as total, customer and date are those that were added.
void addCustomerAfter(const FirestoreService& fs, Transaction& t, const SalesModel& sale, double sign) noexcept {
    addToCustomerYear(fs, t, sale.customerId, sale.saleDate, sign * sale.totalAmount, sign < 0 ? -1 : 1);
}

void addCustomerAfter(const FirestoreService& fs, Transaction& t, const SalesReturnModel& salesReturn) noexcept {
    // Goes to the year of the return's own date, as the rebuild does, even when the sale was in an
    // earlier year.
    addToCustomerYear(fs, t, salesReturn.customerId, salesReturn.returnDate, -salesReturn.totalReturnAmount, 0);
}

Returned& Returned::operator+=(const Returned& o) {
    units += o.units;
    amount += o.amount;
    costed += o.costed;
    uncosted += o.uncosted;
    return *this;
}

// Sums what a return brought back for each product, with costs taken from the sale it names. Lines
// without a product id or with no positive quantity are left out.
std::map<std::string, Returned> returnedOf(const SalesReturnModel& salesReturn, const SalesModel& sale) {
    std::map<std::string, Returned> out;
    for (const ReturnLineItem& l : salesReturn.lineItems) {
        if (l.productId.empty() || l.quantity <= 0) continue;
        double cost = 0.0;
        // The first line of the same product with a cost above zero decides; later lines with
        // another cost are not averaged in.
        for (const SalesLineItem& s : sale.lineItems)
            if (s.productId == l.productId && s.costPrice > 0) {
                cost = s.costPrice;
                break;
            }
        // Units are counted in the base unit while the price belongs to the unit sold. Two boxes
        // of 12 at 60 each, with a cost of 4, give 24 units, an amount of 120 and 96 costed.
        const double base = static_cast<double>(l.quantity) * l.conversionFactor;
        Returned r;
        r.units = base;
        r.amount = l.unitPrice * static_cast<double>(l.quantity);
        (cost > 0 ? r.costed : r.uncosted) = cost > 0 ? cost * base : base;
        out[l.productId] += r;
    }
    return out;
}

void addReturnedAfter(const FirestoreService& fs, Transaction& t,
                      const std::map<std::string, Returned>& returned) noexcept {
    try {
        if (returned.empty()) return;
        const std::string businessId = fs._currentBusinessId();
        Json map = Json::object();
        // Each figure is an increment, so returns saved close together add up instead of
        // overwriting one another.
        for (const auto& [id, r] : returned)
            map[id] = Json{{"units", FieldValue::increment(r.units)},
                           {"amount", FieldValue::increment(r.amount)},
                           {"costed", FieldValue::increment(r.costed)},
                           {"uncosted", FieldValue::increment(r.uncosted)}};
        mergeAfter(fs, t, returnedId(businessId),
                   Json{{"businessId", businessId}, {"returned", std::move(map)}, {"updatedAt", clock::now().toIso()}});
    } catch (const std::exception& e) {
        partyFiguresFailed(e);
    }
}

// Nothing means the figures are not kept yet; an empty map means they are kept and no goods came
// back. Callers should work from the records only in the first case.
std::optional<std::map<std::string, Returned>> readReturned(const FirestoreService& fs) {
    if (!readMark(fs).party) return std::nullopt;
    std::map<std::string, Returned> out;
    const DocumentSnapshot doc = fs.database().collection(kCollection).doc(returnedId(fs._currentBusinessId())).get();
    const Json* map = doc.exists() ? doc.get("returned") : nullptr;
    if (map == nullptr || !map->is_object()) return out;
    for (const auto& [id, f] : map->items()) {
        if (!f.is_object()) continue;
        out[id] = Returned{number(f, "units"), number(f, "amount"), number(f, "costed"), number(f, "uncosted")};
    }
    return out;
}

}  // namespace tallyvo::day_figures

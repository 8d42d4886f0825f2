/*
 * Turns the records of each data set into rows of typed cells and those rows into CSV text.
 * loadSet builds a whole table in memory, while streamSet hands rows on one by one; both use the
 * same header and row builders, so their columns agree. Sales and receipts are streamed from the
 * database, and the shorter sets go through loadSet even when streamed. A set without records
 * gives no rows at all, not even a header, and callers rely on that to tell "no data" from an
 * empty-looking file. Progress is optional, and its stop flag ends a streamed export by an
 * exception.
 */
#include "screens/reports/data_export_sets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "models/enums.h"
#include "models/line_quantity.h"
#include "platform/device/process_memory.h"
#include "services/business_scope.h"
#include "services/period.h"
#include "services/firestore_service.h"
#include "services/sales_by_page.h"
#include "utils/csv.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/nepali_date_helper.h"
#include "utils/purchase_rules.h"
#include "utils/real_text.h"

namespace tallyvo::data_export {

namespace {

// Header names become ordinary text cells, so they get the same CSV treatment as the data.
Row headerRow(std::initializer_list<const char*> names) {
    Row row;
    row.reserve(names.size());
    for (const char* n : names) row.emplace_back(std::string(n));
    return row;
}

// Cell has a signed 64-bit alternative and none that takes a size_t without narrowing, so counts
// are converted here.
std::int64_t wholeCount(std::size_t n) { return static_cast<std::int64_t>(n); }

std::string paymentStatusText(PaymentStatus s) { return std::string(enumName(s)); }

std::string yesNoText(bool flag) { return flag ? "Yes" : "No"; }

// The line's cost per base unit carried to the unit it was sold in.
double costPerSoldUnit(const SalesLineItem& l) {
    // With a cost of 10 per piece and 2 boxes sold whose base quantity is 24 pieces, the cost per
    // box is 10 × 24 / 2 = 120.
    const double base = lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
    // Without a positive quantity there is nothing to divide by, so the conversion factor alone
    // carries the cost: 10 × 12 = 120.
    return l.quantity > 0 ? l.costPrice * base / l.quantity : l.costPrice * l.conversionFactor;
}

}  // namespace

// Rounds half away from zero, judged on the exact stored value. 0.125 is stored exactly and gives
// 0.13 at two decimals, whereas 1.005 is stored slightly below its text and gives 1.00. The number
// of decimals must lie between 0 and 1099, or the digit looked at for rounding falls outside the
// text.
std::string exactFixed(double value, int decimals) {
    // Infinities and NaN have no digits or point for the steps below to work on.
    if (!std::isfinite(value)) return realText(value);
    // Every double has a finite decimal expansion (at most 1074 digits after
    // the point), so these digits are exact and the rounding sees the value
    // as stored, not its shortest text.
    static thread_local char buf[1500];
    // The longest result is 309 digits before the point, the point and 1100 after it, 1410
    // characters in all, so the buffer cannot run out. The sign is left off here and decided after
    // rounding.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1100);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = text.find('.');
    // Digits are kept without the point so that a carry can run straight through: 12.345 at two
    // decimals becomes "1234".
    std::string digits(text.substr(0, dot));
    digits.append(text.substr(dot + 1, static_cast<std::size_t>(decimals)));
    // The first dropped digit decides alone: since the digits are exact, 5 or more there means at
    // least half.
    if (text[dot + 1 + static_cast<std::size_t>(decimals)] >= '5') {
        // Carries the one leftwards. For 9.999 the digits "999" become "000", and with no digit
        // left to raise a 1 is put in front: "1000", which ends as 10.00.
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    // Keeps the minus off a value that rounds to nothing: -0.004 at two decimals gives 0.00.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !zero ? "-" : "";
    // Measured from the end after the carry, because the carry may have added a digit in front.
    const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
    out.append(digits, 0, whole);
    if (decimals > 0) {
        out.push_back('.');
        out.append(digits, whole);
    }
    return out;
}

// The type of the cell picks the format: text goes through the CSV helper, counts are plain
// integers, Money has two decimals, and a bare double such as a quantity keeps its real text.
std::string cellText(const Cell& cell) {
    if (const auto* t = std::get_if<std::string>(&cell)) return csv::cell(*t);
    if (const auto* n = std::get_if<std::int64_t>(&cell)) return std::to_string(*n);
    if (const auto* m = std::get_if<Money>(&cell)) return exactFixed(m->value, 2);
    return realText(std::get<double>(cell));
}

// A row without cells gives an empty text, which is how the commission report gets its blank line.
std::string rowText(const Row& row) {
    std::string out;
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (k > 0) out.push_back(',');
        out += cellText(row[k]);
    }
    return out;
}

std::string csvText(const Table& table, std::atomic<std::size_t>* rowsDone) {
    std::string out;
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (r > 0) out += "\r\n";
        out += rowText(table[r]);
        // Reports after every 1024 rows: at r = 1023 it stores 1024. Relaxed order is enough
        // because the number guards no other data.
        if (rowsDone && (r & 1023) == 1023) rowsDone->store(r + 1, std::memory_order_relaxed);
    }
    // Brings in the last part block, so a table of 1500 rows ends at 1500 and not at 1024.
    if (rowsDone) rowsDone->store(table.size(), std::memory_order_relaxed);
    return out;
}

std::string fullDate(const DateTime& d) {
    return fmt::ddMMyyyy(d) + " (" + NepaliDateHelper::formatBSShort(d) + ")";
}

std::string shortDate(const DateTime& d) { return fmt::ddMMyyyy(d); }

// An amount recorded on the sale wins over the lines, even when it is zero; the lines are summed
// only when none is recorded.
double saleCommission(const SalesModel& sale) {
    if (sale.commissionAmount) return *sale.commissionAmount;
    double sum = 0;
    for (const SalesLineItem& l : sale.lineItems) sum += l.commission;
    return sum;
}

// A line without a known cost counts as no profit instead of its whole price; written as a negated
// test, this catches NaN as well. Otherwise 2 boxes at 150 with 24 pieces at a cost of 10 give 300
// - 240 = 60.
double lineProfit(const SalesLineItem& l) {
    if (!(l.costPrice > 0)) return 0.0;
    return l.unitPrice * l.quantity - l.costPrice * lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
}

// The columns must stay in step with saleRow, since nothing checks the header against the cells.
Row salesHeader() {
    return headerRow({"Invoice #", "Date", "Customer", "Salesman", "Total Amount", "Cash Received", "Credit Amount",
                      "Payment Status", "Items Count", "Notes"});
}

// Missing notes become an empty cell, so the row keeps its ten columns.
Row saleRow(const SalesModel& s) {
    return {s.invoiceNumber, fullDate(s.saleDate), s.customerName, s.salesmanName, Money{s.totalAmount},
            Money{s.cashReceived}, Money{s.creditAmount}, paymentStatusText(s.paymentStatus),
            wholeCount(s.lineItems.size()), s.notes.value_or("")};
}

Row salesDetailHeader() {
    return headerRow({"Invoice #", "Date", "Customer", "Salesman", "Product", "Quantity", "Unit Price", "Cost Price",
                      "Discount", "Subtotal", "Profit", "Commission"});
}

// Hands rows to a callback so that the table and the stream can share it. A sale without lines
// adds nothing, and the sale's date is formatted once for all its lines.
void addSaleDetailRows(const SalesModel& s, const std::function<void(Row)>& add) {
    const std::string date = shortDate(s.saleDate);
    for (const SalesLineItem& l : s.lineItems)
        add({s.invoiceNumber, date, s.customerName, s.salesmanName, l.productName, l.quantity, Money{l.unitPrice},
             Money{costPerSoldUnit(l)}, Money{l.discount}, Money{l.quantity * l.unitPrice - l.discount},
             Money{lineProfit(l)}, Money{l.commission}});
}

// No sales means no header either, so an empty table is the sign of no data; the other table
// builders follow the same rule.
Table salesRows(const std::vector<SalesModel>& sales) {
    if (sales.empty()) return {};
    Table t;
    t.reserve(sales.size() + 1);
    t.push_back(salesHeader());
    for (const SalesModel& s : sales) t.push_back(saleRow(s));
    return t;
}

Table salesDetailRows(const std::vector<SalesModel>& sales) {
    if (sales.empty()) return {};
    Table t;
    // Three lines per sale is only a guess to save reallocations; the table grows past it if
    // needed.
    t.reserve(sales.size() * 3 + 1);
    t.push_back(salesDetailHeader());
    for (const SalesModel& s : sales) addSaleDetailRows(s, [&](Row r) { t.push_back(std::move(r)); });
    return t;
}

Table purchaseRows(const std::vector<PurchaseModel>& purchases) {
    if (purchases.empty()) return {};
    Table t;
    t.push_back(headerRow({"Purchase ID", "Date", "Supplier", "Total Amount", "Paid Amount", "Due Amount",
                        "Payment Method", "Items Count", "Notes"}));
    for (const PurchaseModel& p : purchases)
        t.push_back({p.id, fullDate(p.date), p.supplierName, Money{p.totalAmount}, Money{p.paidAmount},
                     Money{purchase_list::due(p)}, p.paymentMethod, wholeCount(p.items.size()), p.notes});
    return t;
}

Table purchaseDetailRows(const std::vector<PurchaseModel>& purchases) {
    if (purchases.empty()) return {};
    Table t;
    t.push_back(headerRow({"Purchase ID", "Date", "Supplier", "Product", "Quantity", "Purchase Price", "Total",
                        "Payment Method"}));
    // The purchase's own fields are repeated on each item's row, so every row can be read or
    // filtered alone; a purchase without items leaves no row.
    for (const PurchaseModel& p : purchases) {
        const std::string date = fullDate(p.date);
        for (const PurchaseItemModel& i : p.items)
            t.push_back({p.id, date, p.supplierName, i.productName, i.quantity, Money{i.purchasePrice}, Money{i.total},
                         p.paymentMethod});
    }
    return t;
}

Row receiptsHeader() {
    return headerRow({"Receipt ID", "Date", "Customer", "Salesman", "Amount", "Payment Mode", "Reference #",
                      "Cheque #", "Bank", "Notes"});
}

// Details that a receipt lacks, such as a cheque number, become empty cells so that later columns
// do not shift.
Row receiptRow(const ReceiptModel& r) {
    return {r.id, fullDate(r.receiptDate), r.customerName, r.salesmanName, Money{r.amount}, r.paymentMode,
            r.referenceNumber.value_or(""), r.chequeNumber.value_or(""), r.bankName.value_or(""),
            r.notes.value_or("")};
}

Table receiptRows(const std::vector<ReceiptModel>& receipts) {
    if (receipts.empty()) return {};
    Table t;
    t.push_back(receiptsHeader());
    for (const ReceiptModel& r : receipts) t.push_back(receiptRow(r));
    return t;
}

Table expenseRows(const std::vector<ExpenseModel>& expenses) {
    if (expenses.empty()) return {};
    Table t;
    t.push_back(headerRow({"Date", "Title", "Category", "Amount", "Notes", "User"}));
    for (const ExpenseModel& e : expenses)
        t.push_back({fullDate(e.date), e.title, e.category, Money{e.amount}, e.notes, e.userName});
    return t;
}

// Groups by the salesman's id, so two people of the same name stay apart; the name shown is the
// one on the first sale met. The index maps an id to its place in the list: the third new id gets
// 2, the size before its entry is added.
void CommissionSummary::add(const SalesModel& s) {
    auto [it, added] = index_.try_emplace(s.salesmanId, salesmen_.size());
    if (added) salesmen_.push_back({s.salesmanName});
    // Taken after the push_back above, which may move the entries and would leave an earlier
    // reference dangling.
    Totals& t = salesmen_[it->second];
    t.totalSales += s.totalAmount;
    t.cashCollected += s.cashReceived;
    t.creditGiven += s.creditAmount;
    t.totalCommission += saleCommission(s);
    ++t.saleCount;
}

// Sorts a copy, because index_ refers to positions in the original list and add may still be
// called afterwards.
std::vector<Row> CommissionSummary::rows() const {
    // The stable sort keeps the order first met among equal totals.
    std::vector<Totals> salesmen = salesmen_;
    std::stable_sort(salesmen.begin(), salesmen.end(),
                     [](const Totals& a, const Totals& b) { return a.totalSales > b.totalSales; });
    std::vector<Row> t;
    // The four extra rows are the summary header, the blank line, the breakdown title and the
    // breakdown header.
    t.reserve(salesmen.size() + 4);
    t.push_back(headerRow({"Salesman", "Total Sales", "Cash Collected", "Credit Given", "Total Commission",
                           "Sale Count", "Avg Sale Value"}));
    // The average cannot divide by zero, since an entry exists only once a sale has been added to
    // it. Three sales totalling 1000 give 333.33.
    for (const Totals& m : salesmen)
        t.push_back({m.name, Money{m.totalSales}, Money{m.cashCollected}, Money{m.creditGiven},
                     Money{m.totalCommission}, m.saleCount,
                     exactFixed(m.totalSales / static_cast<double>(m.saleCount), 2)});
    t.emplace_back();
    // Padded with empty cells to the seven columns of the tables above and below it.
    t.push_back(headerRow({"--- DETAIL BREAKDOWN ---", "", "", "", "", "", ""}));
    t.push_back(headerRow({"Salesman", "Invoice #", "Date", "Customer", "Sale Amount", "Commission",
                           "Payment Status"}));
    // Ends on the breakdown's header, so the caller must append the detail rows next, with nothing
    // in between.
    return t;
}

Row commissionDetailRow(const SalesModel& s) {
    return CommissionDetail{s.salesmanName, s.invoiceNumber, s.customerName, s.saleDate,
                            s.totalAmount, saleCommission(s), s.paymentStatus}
        .row();
}

// The order of the cells has to match the breakdown header at the end of
// CommissionSummary::rows().
Row CommissionDetail::row() const {
    return {salesman, invoice, shortDate(date), customer, Money{amount}, Money{commission}, paymentStatusText(status)};
}

Table commissionRows(const std::vector<SalesModel>& sales) {
    if (sales.empty()) return {};
    CommissionSummary summary;
    // The totals stand at the top of the file, so every sale has to be added before the first row
    // can be made.
    for (const SalesModel& s : sales) summary.add(s);
    Table t = summary.rows();
    t.reserve(t.size() + sales.size());
    for (const SalesModel& s : sales) t.push_back(commissionDetailRow(s));
    return t;
}

Table productRows(const std::vector<ProductModel>& products) {
    if (products.empty()) return {};
    Table t;
    t.push_back(headerRow({"Name", "Category", "Unit", "Purchase Price", "Sales Price", "Profit Margin %",
                        "Godown Stock", "Van Stock", "Total Stock", "Active"}));
    for (const ProductModel& p : products) {
        // The margin is a share of the sales price: bought at 80 and sold at 100 gives 20.0. A
        // sales price of zero would divide by zero, so it reads 0.0.
        const std::string margin =
            p.salesPrice == 0 ? "0.0" : exactFixed((p.salesPrice - p.purchasePrice) / p.salesPrice * 100, 1);
        t.push_back({p.name, p.category, p.unit, Money{p.purchasePrice}, Money{p.salesPrice}, margin, p.godownStock, p.vanStock,
                     p.godownStock + p.vanStock, yesNoText(p.isActive)});
    }
    return t;
}

Table customerRows(const std::vector<CustomerModel>& customers) {
    Table t;
    for (const CustomerModel& c : customers) {
        if (!c.isActive) continue;
        // The header waits for the first active customer, so a list of inactive ones gives an
        // empty table and counts as no data.
        if (t.empty())
            t.push_back(headerRow({"Name", "Phone", "Outstanding Balance", "Opening Balance", "Address"}));
        t.push_back({c.name, c.phone, Money{c.outstandingBalance}, Money{c.openingBalance}, c.address});
    }
    return t;
}

Table supplierRows(const std::vector<SupplierModel>& suppliers) {
    if (suppliers.empty()) return {};
    Table t;
    t.push_back(headerRow({"Name", "Contact Person", "Phone", "Email", "Address", "GST Number", "Opening Balance",
                        "Outstanding Balance", "Active"}));
    // Inactive suppliers are kept and marked in the last column, unlike customers, where they are
    // left out.
    for (const SupplierModel& s : suppliers)
        t.push_back({s.name, s.contactPerson, s.phone, s.email, s.address, s.gstNumber, Money{s.openingBalance},
                     Money{s.outstandingBalance}, yesNoText(s.isActive)});
    return t;
}

const std::vector<ExportOption>& exportOptions() {
    // Each key has to be known to loadSet, and it also goes into the file name and the widget
    // names. Options of one category must stay together, because the export page builds its cards
    // by category but updates them by position in this list.
    static const std::vector<ExportOption> options = {
        {"Sales Summary", "One row per sale invoice", "\u2637", "#2196F3", "sales", "Sales & Purchases", true},
        {"Sales Detail (Item-wise)", "One row per product sold \u2014 for detailed analysis", "\u2630", "#3F51B5",
         "sales_detail", "Sales & Purchases", true},
        {"Purchases", "All purchase entries with supplier and payment info", "\u26DF", "#009688", "purchases",
         "Sales & Purchases", true},
        {"Purchase Detail (Item-wise)", "One row per product purchased", "\u2399", "#00BCD4", "purchases_detail",
         "Sales & Purchases", true},
        {"Receipts", "Payment receipts from customers", "\u2709", "#4CAF50", "receipts", "Financial", true},
        {"Expenses", "All recorded expenses", "\u20B9", "#F44336", "expenses", "Financial", true},
        {"Commission (Salesman-wise)", "Commission breakdown per salesman per sale", "\u265B", "#FFC107",
         "commission", "Financial", true},
        {"Products", "All products with prices and stock levels", "\u25A4", "#FF9800", "products", "Master Data",
         false},
        {"Customers", "All customers with balances", "\u263A", "#9C27B0", "customers", "Master Data", false},
        {"Suppliers", "All suppliers with balances", "\u2302", "#795548", "suppliers", "Master Data", false},
    };
    return options;
}

// Lists each category once, in the order first met, which becomes the order of the headings on the
// page.
std::vector<std::string> exportCategories() {
    std::vector<std::string> out;
    for (const ExportOption& o : exportOptions())
        if (std::find(out.begin(), out.end(), o.category) == out.end()) out.emplace_back(o.category);
    return out;
}

std::string exportFileName(const std::string& key, const DateTime& today) {
    return key + "_export_" + fmt::yyyyMMdd(today) + ".csv";
}

std::string exportSubject(const std::string& key) {
    std::string upper = key;
    // Only the letters a to z are raised, whatever the locale; the underscore stays, so
    // sales_detail becomes SALES_DETAIL.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper + " Export - " + kFirmName;
}

Query exportQuery(FirestoreService& service, const std::string& key, const Period& period) {
    const bool sales = key == "sales" || key == "sales_detail" || key == "commission";
    // The three sales sets share one query and differ only in the rows made from it. Keys of sets
    // that are loaded whole are refused with an exception, so a wrong call does not pass as an
    // empty export.
    if (!sales && key != "receipts") throw std::invalid_argument("the set " + key + " is read whole");
    const char* date = sales ? "saleDate" : "receiptDate";
    // Newest first, ties of the date by id (newest first too): the whole
    // order of the index on exactly the business and the date, which the
    // period's totals use already, so both back ends walk it backward and
    // sort nothing, a page at a time.
    return businessScoped(service, sales ? "sales" : "receipts")
        .where(date, ">=", dateText(period.start))
        .where(date, "<=", dateText(period.last()))
        .orderBy(date, Direction::Descending);
}

// Holds the whole set in memory, first as models and then as rows, which is why streamSet goes
// another way for sales and receipts.
Table loadSet(FirestoreService& service, const std::string& key, const Period& period) {
    if (key == "sales" || key == "sales_detail" || key == "commission") {
        std::vector<SalesModel> sales;
        exportQuery(service, key, period).forEach([&](const DocumentSnapshot& d) {
            sales.push_back(recordOf<SalesModel>(d));
        });
        if (key == "sales") return salesRows(sales);
        if (key == "sales_detail") return salesDetailRows(sales);
        return commissionRows(sales);
    }
    if (key == "purchases") return purchaseRows(service.getPurchasesBetween(period.start, period.last()));
    if (key == "purchases_detail")
        return purchaseDetailRows(service.getPurchasesBetween(period.start, period.last()));
    if (key == "receipts") {
        std::vector<ReceiptModel> receipts;
        exportQuery(service, key, period).forEach([&](const DocumentSnapshot& d) {
            receipts.push_back(recordOf<ReceiptModel>(d));
        });
        return receiptRows(receipts);
    }
    if (key == "expenses") return expenseRows(service.getExpensesBetween(period.start, period.last()));
    if (key == "products") return productRows(service.getProducts());
    if (key == "customers") return customerRows(service.getCustomers());
    if (key == "suppliers") return supplierRows(service.getSuppliers());
    // An unknown key gives the empty table, the same answer as a set without records.
    return {};
}

namespace {

// How many documents the query matches, counted where they are.
std::int64_t countOf(const Query& query) {
    const auto groups = query.aggregate(Aggregation{});
    // No group at all is taken as a count of zero.
    return groups.empty() ? 0 : groups.front().count;
}

// Counts a record handed on; a stop asked for ends the reading there.
void counted(Progress* progress) {
    if (!progress) return;
    // The exception unwinds through the running read and out of streamSet. As the check comes
    // before the record's rows are put, the record at hand is not written.
    if (progress->stop.load(std::memory_order_relaxed)) throw std::runtime_error("export stopped");
    progress->done.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Returns the number of rows handed on, headers included, or 0 when there was nothing to export. A
// null progress is allowed and means no counting and no way to stop.
std::size_t streamSet(FirestoreService& service, const std::string& key, const Period& period,
                      const std::function<void(const Row&)>& add, Progress* progress) {
    std::size_t rows = 0;
    // Every row passes through here, so rows == 0 also tells the code below that the header has
    // not gone out yet.
    const auto put = [&](const Row& row) {
        add(row);
        ++rows;
    };
    if (key == "sales" || key == "sales_detail" || key == "commission") {
        SalesQuery q;
        q.startDate = period.start;
        q.endDate = period.last();
        // Counted by the database over the date's index: no figure of a
        // sale is read for it, so a long period's count costs no sum.
        const std::int64_t count = countOf(salesListFilter(service, q, std::nullopt));
        // Leaves before any row is put, so the caller sees an empty set.
        if (count == 0) return 0;
        if (progress) progress->total = static_cast<std::size_t>(count);
        const Query sales = exportQuery(service, key, period);
        // Decodes one sale at a time and lets it go after the callback, so memory does not grow
        // with the length of the period.
        const auto eachSale = [&](const std::function<void(const SalesModel&)>& each) {
            sales.forEach([&](const DocumentSnapshot& d) { each(recordOf<SalesModel>(d)); });
        };
        if (key == "commission") {
            // One read: each sale's detail row waits, as its few fields,
            // behind the summary that heads the file (about 150 bytes a
            // sale); a second read of the period cost as long again over
            // the server.
            CommissionSummary summary;
            std::vector<CommissionDetail> details;
            // Room for the counted sales; it is no limit, so sales added since the count still
            // fit.
            details.reserve(static_cast<std::size_t>(count));
            eachSale([&](const SalesModel& s) {
                counted(progress);
                summary.add(s);
                details.push_back(CommissionDetail{s.salesmanName, s.invoiceNumber, s.customerName, s.saleDate,
                                                   s.totalAmount, saleCommission(s), s.paymentStatus});
            });
            // The count came from an earlier query, so the read itself may still find nothing;
            // then no lone headers are written.
            if (summary.empty()) return 0;
            // The summary can go out only now that every sale has been added; the details follow
            // in the order read, newest first.
            for (const Row& r : summary.rows()) put(r);
            for (const CommissionDetail& d : details) put(d.row());
            return rows;
        }
        const bool detail = key == "sales_detail";
        eachSale([&](const SalesModel& s) {
            counted(progress);
            // The header goes out with the first sale, after which rows is no longer 0. In the
            // detail set, a first sale without lines still brings the header.
            if (rows == 0) put(detail ? salesDetailHeader() : salesHeader());
            if (detail)
                addSaleDetailRows(s, [&](const Row& r) { put(r); });
            else
                put(saleRow(s));
        });
        return rows;
    }
    if (key == "receipts") {
        // The same bounds as exportQuery but without its order, which a count does not need.
        const Query receipts = businessScoped(service, "receipts")
                                   .where("receiptDate", ">=", dateText(period.start))
                                   .where("receiptDate", "<=", dateText(period.last()));
        if (progress) progress->total = static_cast<std::size_t>(countOf(receipts));
        exportQuery(service, key, period)
            .forEach([&](const DocumentSnapshot& d) {
                counted(progress);
                if (rows == 0) put(receiptsHeader());
                put(receiptRow(recordOf<ReceiptModel>(d)));
            });
        return rows;
    }
    // The other sets are short: read whole.
    const Table table = loadSet(service, key, period);
    // Here the total includes the header row: ten suppliers make 11, and done reaches 11 as the
    // header is counted too.
    if (progress) progress->total = table.size();
    for (const Row& r : table) {
        // For these sets a stop takes effect only once the whole table has been loaded.
        counted(progress);
        put(r);
    }
    return rows;
}

// Must not throw, because the worker calls it from a destructor that may run while another
// exception is already on its way out.
void releaseExportMemory(FirestoreService& service) noexcept {
    try {
        service.database().releaseReadMemory();
    } catch (const std::exception&) {
        // Nothing is lost: the connections stay open until sign-out.
    }
    // Comes after the read memory is let go, and runs even if that failed.
    releaseFreeHeap();
}

}  // namespace tallyvo::data_export

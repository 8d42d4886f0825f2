#pragma once
// The CSV data exports: the ten data sets as row tables built from records,
// the commission summary, the catalogue of sets the export page offers, and
// the one text form every export file is written in. Plain functions; the
// export page only loads, calls and saves.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/supplier_model.h"
#include "platform/database/document_db.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::data_export {

// Rupees and paisa: written with two decimals.
struct Money {
    double value = 0.0;
};
// A text, a whole number, a real or money; each is written in its own form.
using Cell = std::variant<std::string, std::int64_t, double, Money>;
using Row = std::vector<Cell>;
// No rows at all (not even a header) means the set has nothing to export.
using Table = std::vector<Row>;

// The chosen days: records dated from `start` to `end` plus 24 hours, both
// included, so the whole of a picked end day counts.
struct Period {
    DateTime start;
    DateTime end;
    DateTime last() const { return end.addMicros(DateTime::kMicrosPerDay); }
    bool holds(const DateTime& d) const { return !(d < start) && !(last() < d); }
};

// ---- Text form ------------------------------------------------------------
// Exactly `decimals` digits, rounded from the exact stored value, a tie away
// from zero: 0.25 -> "0.3", -0.25 -> "-0.3", 1.005 -> "1.00" (the double
// lies below 1.005). A result that rounds to zero has no sign.
std::string exactFixed(double value, int decimals);
// A text through the shared writer (quoted when needed, formula starts
// defused); a whole number in decimal; a real in its shortest form
// ("1500.0", "0.30000000000000004", "1e+21"), never quoted or defused;
// money as exactFixed to 2 decimals ("2439.34").
std::string cellText(const Cell& cell);
// Rows joined by CR LF with none after the last; an empty row is a blank
// line. `rowsDone` (optional) counts the rows written, for progress.
std::string csvText(const Table& table, std::atomic<std::size_t>* rowsDone = nullptr);
// "dd/MM/yyyy (yyyy/MM/dd)", the second date in Bikram Sambat.
std::string fullDate(const DateTime& d);
// "dd/MM/yyyy".
std::string shortDate(const DateTime& d);

// ---- The sets, in the order the records are given ---------------------------
// The rows of one record of the long sets, as the tables below hold them.
Row salesHeader();
Row saleRow(const SalesModel& sale);
Row salesDetailHeader();
void addSaleDetailRows(const SalesModel& sale, const std::function<void(Row)>& add);
Row receiptsHeader();
Row receiptRow(const ReceiptModel& receipt);

Table salesRows(const std::vector<SalesModel>& sales);
// One row per line; sales without lines give the header alone. Price and
// cost are both per unit the line was sold in.
Table salesDetailRows(const std::vector<SalesModel>& sales);
Table purchaseRows(const std::vector<PurchaseModel>& purchases);
Table purchaseDetailRows(const std::vector<PurchaseModel>& purchases);
Table receiptRows(const std::vector<ReceiptModel>& receipts);
Table expenseRows(const std::vector<ExpenseModel>& expenses);
// Per salesman (by total sales, largest first; ties in the order first met,
// named as on his first sale given), a blank row, then per sale.
Table commissionRows(const std::vector<SalesModel>& sales);
// The commission set's summary, summed a sale at a time: the detail rows
// follow it, so a long period is read twice rather than held.
class CommissionSummary {
public:
    void add(const SalesModel& sale);
    bool empty() const { return salesmen_.empty(); }
    // The header, a row per salesman, the blank row and the detail heading.
    std::vector<Row> rows() const;

private:
    struct Totals {
        std::string name;
        double totalSales = 0, cashCollected = 0, creditGiven = 0, totalCommission = 0;
        std::int64_t saleCount = 0;
    };
    std::vector<Totals> salesmen_;  // in the order first met
    std::unordered_map<std::string, std::size_t> index_;
};
Row commissionDetailRow(const SalesModel& sale);
// What a sale's commission detail row is made of, kept while the summary
// above it is summed.
struct CommissionDetail {
    std::string salesman, invoice, customer;
    DateTime date;
    double amount = 0, commission = 0;
    PaymentStatus status = PaymentStatus::credit;
    Row row() const;
};
Table productRows(const std::vector<ProductModel>& products);
// Inactive customers are left out.
Table customerRows(const std::vector<CustomerModel>& customers);
Table supplierRows(const std::vector<SupplierModel>& suppliers);

// A sale's commission: its stored amount when it has one (even 0), else the
// sum of its lines'.
double saleCommission(const SalesModel& sale);
// A line's profit: its price times quantity less its cost per base unit
// times its base units, 0 without a cost; the discount stays in.
double lineProfit(const SalesLineItem& line);

// ---- The catalogue of the export page -----------------------------------------
struct ExportOption {
    const char* title;
    const char* description;
    const char* icon;    // a glyph
    const char* colour;  // "#RRGGBB"
    const char* key;
    const char* category;
    bool usesDateRange;
};
// The ten sets, in display order.
const std::vector<ExportOption>& exportOptions();
// The categories in the order they first occur.
std::vector<std::string> exportCategories();

// "<key>_export_<yyyyMMdd>.csv" for the day `today`.
std::string exportFileName(const std::string& key, const DateTime& today);
// "<KEY> Export - Zorbani Suppliers".
std::string exportSubject(const std::string& key);

// ---- Reading ------------------------------------------------------------------
// The long dated sets' read ("sales", "sales_detail", "commission",
// "receipts"): the period's records of the current business, the newest
// first, in an order an index holds whole on every back end, so a long
// period is walked a page at a time and never sorted. Any other key raises.
Query exportQuery(FirestoreService& service, const std::string& key, const Period& period);

// Reads the set's records of the current business (the dated sets within
// the period) and builds its table; a failed read raises. An unknown key
// gives an empty table.
Table loadSet(FirestoreService& service, const std::string& key, const Period& period);

// How far a streamed set has come: records handed on of those the period
// holds (a long set's count is read first; 0 while unknown).
struct Progress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    // Set by the caller to stop at the next record ("export stopped").
    std::atomic<bool> stop{false};
};

// The set's rows handed to `add` one at a time, in loadSet's order and
// cells, the sales, sales lines, commission and receipts read a record at a
// time rather than as a list; the number of rows handed on (0: nothing to
// export). A failed read raises.
std::size_t streamSet(FirestoreService& service, const std::string& key, const Period& period,
                      const std::function<void(const Row&)>& add, Progress* progress = nullptr);

// Hands back what an export's read leaves behind once it ends, whether it
// wrote, failed or was stopped: the database's idle connections (their
// page caches and mapped views of the file, each long read mapping the
// collection's pages anew) and the allocator's free pages. Off the
// window's thread.
void releaseExportMemory(FirestoreService& service) noexcept;

// A row's CSV text, as csvText writes it.
std::string rowText(const Row& row);

}  // namespace tallyvo::data_export

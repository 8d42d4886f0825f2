/*
 * Turns sales into the table of a custom report, given the keys of the wanted columns. One list of
 * column definitions drives the form's groups, the defaults and the headings, and rows() picks
 * each cell by key. ColumnChoice holds which keys are on, and its selectedKeys() is what the other
 * functions take. Costs and commission states come in as lookup tables, and the needs functions
 * tell the caller whether they have to be read at all.
 */
#include "screens/reports/custom_report_rows.h"

#include <algorithm>

#include "models/enums.h"
#include "models/line_quantity.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/real_text.h"

namespace tallyvo::custom_report {

using data_export::Cell;
using data_export::Money;
using data_export::Row;
using data_export::Table;

// The order here is the order on the form and in the file. A key is also spelled out in rows(), in
// the needs functions and in salesmanChanged(), so renaming one means changing it there too; a key
// that rows() does not know gives empty cells.
const std::vector<ColumnDef>& columns() {
    static const std::vector<ColumnDef> all = {
        {"date", "Date", "Basic", true},
        {"invoice", "Invoice #", "Basic", true},
        {"customer", "Customer Name", "Basic", true},
        {"salesman", "Salesman Name", "Basic", false},
        {"total", "Total Amount", "Amounts", true},
        {"cash", "Cash Amount", "Amounts", true},
        {"credit", "Credit Amount", "Amounts", true},
        {"payment_status", "Payment Status", "Amounts", false},
        {"items_count", "Items Count", "Product Details", false},
        {"product_names", "Product Names", "Product Details", false},
        {"product_detail", "Product-wise Breakdown", "Product Details", false},
        {"cost_total", "Total Cost Price", "Profit", false},
        {"profit", "Profit", "Profit", false},
        {"profit_pct", "Profit %", "Profit", false},
        {"commission", "Commission Earned", "Commission", false},
        {"commission_pending", "Commission Pending", "Commission", false},
        {"notes", "Notes", "Other", false},
    };
    return all;
}

// Each group once, in the order of first appearance, so the form starts with Basic and ends with
// Other.
std::vector<std::string> groups() {
    std::vector<std::string> out;
    for (const ColumnDef& c : columns())
        if (std::find(out.begin(), out.end(), c.group) == out.end()) out.emplace_back(c.group);
    return out;
}

ColumnChoice::ColumnChoice() {
    for (const ColumnDef& c : columns()) on_[c.key] = c.defaultOn;
}

// An unknown key reads as off and, unlike with operator[], is not added.
bool ColumnChoice::isOn(const std::string& key) const {
    const auto it = on_.find(key);
    return it != on_.end() && it->second;
}

// The key should be one from columns(). Any other would be counted by selectedCount() but left out
// by selectedKeys().
void ColumnChoice::set(const std::string& key, bool on) { on_[key] = on; }

void ColumnChoice::selectAll() {
    for (auto& [key, on] : on_) on = true;
}

void ColumnChoice::selectNone() {
    for (auto& [key, on] : on_) on = false;
}

// Overrides what the user had ticked: the two commission columns follow the filter on and off. The
// salesman column is only ever switched on here, so it stays on after the filter is cleared.
void ColumnChoice::salesmanChanged(bool chosen) {
    if (chosen) on_["salesman"] = true;
    on_["commission"] = chosen;
    on_["commission_pending"] = chosen;
}

int ColumnChoice::selectedCount() const {
    return static_cast<int>(std::count_if(on_.begin(), on_.end(), [](const auto& e) { return e.second; }));
}

// Walks the definitions and not the map, so the columns of the file keep their fixed order
// whatever order they were ticked in.
std::vector<std::string> ColumnChoice::selectedKeys() const {
    std::vector<std::string> keys;
    for (const ColumnDef& c : columns())
        if (isOn(c.key)) keys.emplace_back(c.key);
    return keys;
}

// A sale must lie in the period and, if an id is given, belong to that salesman. Without an id all
// salesmen pass. The order of the sales is kept.
std::vector<SalesModel> filterSales(const std::vector<SalesModel>& sales, const data_export::Period& period,
                                    const std::optional<std::string>& salesmanId) {
    std::vector<SalesModel> kept;
    for (const SalesModel& s : sales)
        if (period.holds(s.saleDate) && (!salesmanId || s.salesmanId == *salesmanId)) kept.push_back(s);
    return kept;
}

bool needsCosts(const std::vector<std::string>& keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [](const std::string& k) { return k == "cost_total" || k == "profit" || k == "profit_pct"; });
}

CostTable costTable(const std::vector<ProductModel>& products) {
    CostTable t;
    for (const ProductModel& p : products) t[p.id] = p.purchasePrice;
    return t;
}

namespace {

struct SaleFigures {
    double cost = 0;
    double profit = 0;
};

// Adds up cost and profit over the lines of one sale. With a price of 150 for each of 2 sold, a
// unit cost of 10 and a base quantity of 24, the cost is 240 and the profit 300 - 240 = 60.
SaleFigures reportFigures(const SalesModel& s, const CostTable& costs) {
    SaleFigures f;
    for (const SalesLineItem& l : s.lineItems) {
        double unitCost = l.costPrice;
        // The cost stored on the line goes first. If it is not above zero, the product's purchase
        // price is used, and a product not in the table counts as costing 0, which makes the whole
        // price profit.
        if (!(unitCost > 0)) {
            const auto it = costs.find(l.productId);
            unitCost = it == costs.end() ? 0.0 : it->second;
        }
        // Cost is per base unit while unitPrice goes with the quantity as sold, so the two
        // products use different quantities.
        const double cost = unitCost * lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
        f.cost += cost;
        f.profit += l.unitPrice * l.quantity - cost;
    }
    return f;
}

// A positive amount on the sale wins over the sum of its lines. Lines of 5 and 7 give 12 when that
// amount is absent or 0, but 10 when it is 10.
double reportCommission(const SalesModel& s) {
    double sum = 0;
    for (const SalesLineItem& l : s.lineItems) sum += l.commission;
    return s.commissionAmount && *s.commissionAmount > 0 ? *s.commissionAmount : sum;
}

// Joins the product names of a sale, as in "A, B". With detail each name is followed by its
// quantity and unit price, and " | " separates the items.
std::string joinedNames(const SalesModel& s, bool detail) {
    std::string out;
    for (const SalesLineItem& l : s.lineItems) {
        if (!out.empty()) out += detail ? " | " : ", ";
        out += l.productName;
        if (detail) out += "(" + realText(l.quantity) + "xRs." + realText(l.unitPrice) + ")";
    }
    return out;
}

}  // namespace

bool needsCommissionStates(const std::vector<std::string>& keys) {
    return std::find(keys.begin(), keys.end(), "commission_pending") != keys.end();
}

// Maps each sale to the status of its commission. emplace() does not overwrite, so if two records
// name the same sale the first one counts.
CommissionStates commissionStates(const std::vector<CommissionModel>& records) {
    CommissionStates out;
    for (const CommissionModel& c : records) out.emplace(c.salesId, c.status);
    return out;
}

// A sale without a record gives an empty cell. The switch names each status and has no default, so
// a compiler can warn when a new one is not handled.
std::string commissionStateText(const CommissionStates& states, const std::string& saleId) {
    const auto it = states.find(saleId);
    if (it == states.end()) return "";
    switch (it->second) {
        case CommissionStatus::pending: return "Pending";
        case CommissionStatus::partial: return "Partial";
        case CommissionStatus::paid: return "Paid";
        case CommissionStatus::forfeited: return "Forfeited";
    }
    return "";
}

// Builds the heading, one row per sale, a blank row and the totals. All of them walk keys in the
// same order, which keeps the cells under their headings; a key not in columns() would get cells
// but no heading and shift the rest.
Table rows(const std::vector<SalesModel>& sales, const std::vector<std::string>& keys, const CostTable& costs,
           const CommissionStates& states) {
    Table t;
    // The three extra rows are the heading, the blank row and the totals.
    t.reserve(sales.size() + 3);
    Row head;
    for (const std::string& k : keys)
        for (const ColumnDef& c : columns())
            if (k == c.key) head.emplace_back(std::string(c.label));
    t.push_back(std::move(head));
    double total = 0, cash = 0, credit = 0, profit = 0, commission = 0;
    // Without a cost or profit column the figures stay zero and no cell reads them.
    const bool figures = needsCosts(keys);
    for (const SalesModel& s : sales) {
        const SaleFigures f = figures ? reportFigures(s, costs) : SaleFigures{};
        Row row;
        row.reserve(keys.size());
        for (const std::string& k : keys) {
            if (k == "date") {
                row.emplace_back(data_export::fullDate(s.saleDate));
            } else if (k == "invoice") {
                row.emplace_back(s.invoiceNumber);
            } else if (k == "customer") {
                row.emplace_back(s.customerName);
            } else if (k == "salesman") {
                row.emplace_back(s.salesmanName);
            } else if (k == "total") {
                row.emplace_back(Money{s.totalAmount});
                total += s.totalAmount;
            } else if (k == "cash") {
                row.emplace_back(Money{s.cashReceived});
                cash += s.cashReceived;
            } else if (k == "credit") {
                row.emplace_back(Money{s.creditAmount});
                credit += s.creditAmount;
            } else if (k == "payment_status") {
                row.emplace_back(std::string(enumName(s.paymentStatus)));
            } else if (k == "items_count") {
                // Counts the lines of the sale, not the quantities on them.
                row.emplace_back(static_cast<std::int64_t>(s.lineItems.size()));
            } else if (k == "product_names") {
                row.emplace_back(joinedNames(s, false));
            } else if (k == "product_detail") {
                row.emplace_back(joinedNames(s, true));
            } else if (k == "cost_total") {
                row.emplace_back(Money{f.cost});
            } else if (k == "profit") {
                row.emplace_back(Money{f.profit});
                profit += f.profit;
            } else if (k == "profit_pct") {
                // Profit as a share of the sale's total: 60 on 500 gives 12 percent. A total of
                // zero or less gives 0 and avoids dividing by zero.
                const double pct = s.totalAmount > 0 ? f.profit / s.totalAmount * 100 : 0.0;
                row.emplace_back(data_export::exactFixed(pct, 1) + "%");
            } else if (k == "commission") {
                const double c = reportCommission(s);
                row.emplace_back(Money{c});
                commission += c;
            } else if (k == "commission_pending") {
                row.emplace_back(commissionStateText(states, s.id));
            } else if (k == "notes") {
                row.emplace_back(s.notes.value_or(""));
            } else {
                row.emplace_back(std::string());
            }
        }
        t.push_back(std::move(row));
    }
    t.emplace_back();
    // Sums are collected while the rows are built, so only selected columns have one. Cost,
    // percentage and the text columns stay blank, and the word TOTAL stands in the date column, so
    // it appears only if that is selected.
    Row totals;
    for (const std::string& k : keys) {
        if (k == "date")
            totals.emplace_back(std::string("TOTAL"));
        else if (k == "total")
            totals.emplace_back(Money{total});
        else if (k == "cash")
            totals.emplace_back(Money{cash});
        else if (k == "credit")
            totals.emplace_back(Money{credit});
        else if (k == "profit")
            totals.emplace_back(Money{profit});
        else if (k == "commission")
            totals.emplace_back(Money{commission});
        else
            totals.emplace_back(std::string());
    }
    t.push_back(std::move(totals));
    return t;
}

std::string fileName(const DateTime& today) { return "custom_sales_report_" + fmt::yyyyMMdd(today) + ".csv"; }

std::string subject() { return std::string("Custom Sales Report - ") + kFirmName; }

}  // namespace tallyvo::custom_report

#pragma once
// The custom sales report: its catalogue of columns, which of them are
// chosen, the device's sales it covers, and its rows with the totals row.
// Plain functions; the builder page only draws and wires them.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/commission_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "screens/reports/data_export_sets.h"

namespace tallyvo::custom_report {

struct ColumnDef {
    const char* key;
    const char* label;  // the check box's title and the column's heading
    const char* group;
    bool defaultOn;
};
// The 17 columns, in report order.
const std::vector<ColumnDef>& columns();
// The groups in the order they first occur.
std::vector<std::string> groups();

// Which columns the report shows.
class ColumnChoice {
public:
    // Each column as its default says (six on).
    ColumnChoice();
    bool isOn(const std::string& key) const;
    void set(const std::string& key, bool on);
    void selectAll();
    void selectNone();
    // A chosen salesman turns on his name and the two commission columns;
    // clearing him turns off only the commission columns.
    void salesmanChanged(bool chosen);
    int selectedCount() const;
    // The chosen keys in column order.
    std::vector<std::string> selectedKeys() const;

private:
    std::map<std::string, bool> on_;
};

// The sales dated within the period (both ends included) and, when one is
// given, of that salesman, in the order given.
std::vector<SalesModel> filterSales(const std::vector<SalesModel>& sales, const data_export::Period& period,
                                    const std::optional<std::string>& salesmanId);

// Whether the chosen columns need the products' purchase prices.
bool needsCosts(const std::vector<std::string>& keys);
using CostTable = std::unordered_map<std::string, double>;
// Product id -> purchase price.
CostTable costTable(const std::vector<ProductModel>& products);

// Whether the chosen columns need the commissions' own records.
bool needsCommissionStates(const std::vector<std::string>& keys);
// Sale id -> the state of its commission record.
using CommissionStates = std::unordered_map<std::string, CommissionStatus>;
CommissionStates commissionStates(const std::vector<CommissionModel>& records);
// "Pending", "Partial", "Paid" or "Forfeited"; "" for a sale without a
// commission record.
std::string commissionStateText(const CommissionStates& states, const std::string& saleId);

// The header of the chosen labels, one row per sale, a blank row and the
// totals row ("TOTAL" under the date; the sums under total, cash, credit,
// profit and commission). A line costs its cost price, else its product's
// purchase price, else nothing, per base unit. Money is written to the
// paisa; the commission's state is its record's.
data_export::Table rows(const std::vector<SalesModel>& sales, const std::vector<std::string>& keys,
                        const CostTable& costs, const CommissionStates& states = {});

// "custom_sales_report_<yyyyMMdd>.csv".
std::string fileName(const DateTime& today);
// "Custom Sales Report - Zorbani Suppliers".
std::string subject();

}  // namespace tallyvo::custom_report

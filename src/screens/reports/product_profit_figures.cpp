/*
 * Builds one row per product of what it sold, earned and had returned. Each compute starts from
 * zeroed rows in product order with an index from product id to row position, adds the sales,
 * takes the returns back, then drops the rows without movement and sorts. load picks its source by
 * what the database keeps: sold and returned figures, sold figures with the return documents, or a
 * pass over every sale. The index holds positions in the row vector, so no row may be removed or
 * moved before finish.
 */
#include "screens/reports/product_profit_figures.h"

#include <unordered_set>

#include <algorithm>
#include <unordered_map>

#include "models/line_quantity.h"
#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "utils/formats.h"

namespace tallyvo::product_profit {

namespace {

using Index = std::unordered_map<std::string, std::size_t>;

// A row per product, in the order given.
std::vector<Row> productRows(const std::vector<ProductModel>& products, Index& index) {
    std::vector<Row> rows;
    rows.reserve(products.size());
    index.reserve(products.size());
    for (const ProductModel& p : products) {
        // A repeated product id keeps its first row: try_emplace leaves the index as it was and no
        // second row is made.
        if (!index.try_emplace(p.id, rows.size()).second) continue;
        rows.push_back({p.id, p.name, p.purchasePrice});
    }
    return rows;
}

// Takes back what returns took, by product: their units, amount and profit,
// costed as the sold line was, else at the product's purchase price.
void takeBack(std::vector<Row>& rows, const Index& index, const std::map<std::string, day_figures::Returned>& returned) {
    for (const auto& [productId, r] : returned) {
        const auto it = index.find(productId);
        if (it == index.end()) continue;
        Row& row = rows[it->second];
        row.unitsSold -= r.units;
        row.unitsReturned += r.units;
        row.revenue -= r.amount;
        row.returned += r.amount;
        // Profit falls by the amount given back less the cost of the goods that came back. With an
        // amount of 100, costed 40 and 2 uncosted units at a purchase price of 10, it falls by 100
        // - 40 - 20 = 40.
        row.profit -= r.amount - r.costed - row.purchasePrice * r.uncosted;
    }
}

// Each return taken back (`soldOf` gives the sale a return names, or none).
template <class SoldOf>
void takeReturns(std::vector<Row>& rows, const Index& index, const std::vector<SalesReturnModel>& returns,
                 const SoldOf& soldOf) {
    // A return whose sale is not found is measured against this empty sale, which has no sold line
    // to take a cost from.
    static const SalesModel none;
    for (const SalesReturnModel& r : returns) {
        const SalesModel* sold = soldOf(r.originalSaleId);
        takeBack(rows, index, day_figures::returnedOf(r, sold ? *sold : none));
    }
}

// Adds a product's lines as one sum. An amount of 500 with a discount of 20, costed 300 and 5
// uncosted units at 10 gives a revenue of 480 and a profit of 480 - 300 - 50 = 130.
void addSold(std::vector<Row>& rows, const Index& index, const std::map<std::string, ProductSaleTotals>& sold) {
    for (const auto& [productId, t] : sold) {
        const auto it = index.find(productId);
        if (it == index.end()) continue;
        Row& row = rows[it->second];
        row.unitsSold += t.units;
        row.revenue += t.amount - t.discount;
        // A line without a cost of its own costs the product's purchase price.
        row.profit += t.amount - t.discount - t.costed - row.purchasePrice * t.uncosted;
    }
}

// The products with what each sold, from their kept figures: no line is read.
std::pair<std::vector<ProductModel>, std::map<std::string, ProductSaleTotals>> keptSold(FirestoreService& fs) {
    std::pair<std::vector<ProductModel>, std::map<std::string, ProductSaleTotals>> out;
    for (auto& [product, figures] : productsWithSoldFigures(fs)) {
        // The id is copied into the map before the next line moves the product away; the other way
        // round the key would come from a moved-from product.
        out.second.emplace(product.id, figures.totals);
        out.first.push_back(std::move(product));
    }
    return out;
}

std::vector<Row> finish(std::vector<Row> rows, SortKey key) {
    // Units sold are net by now, so adding the returned units restores what was sold: 5 sold and 5
    // returned give 0 + 5, and the row stays to show its return. Erasing shifts positions, so the
    // index is of no use after this.
    std::erase_if(rows, [](const Row& r) { return !(r.unitsSold + r.unitsReturned > 0); });
    sortRows(rows, key);
    return rows;
}

}  // namespace

std::vector<Row> compute(const std::vector<ProductModel>& products, const std::vector<SalesModel>& sales,
                         const std::vector<SalesReturnModel>& returns, SortKey key) {
    Index index;
    std::vector<Row> rows = productRows(products, index);
    for (const SalesModel& s : sales) {
        for (const SalesLineItem& l : s.lineItems) {
            const auto it = index.find(l.productId);
            if (it == index.end()) continue;
            Row& row = rows[it->second];
            const double base = lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
            // A cost of zero or less counts as not recorded; taken as it stands, the line would be
            // all profit.
            const double cost = l.costPrice > 0 ? l.costPrice : row.purchasePrice;
            row.unitsSold += base;
            // Revenue and profit as the sale and profit and loss count them,
            // net of the line's discount.
            row.revenue += l.unitPrice * l.quantity - l.discount;
            // The price goes by the quantity billed, the cost by base units: one box at 150 that
            // holds 12 pieces costing 10 each earns 150 - 120 = 30.
            row.profit += l.unitPrice * l.quantity - l.discount - cost * base;
        }
    }
    // Points into the caller's sales instead of copying them, and is filled only when there is a
    // return to look up.
    std::unordered_map<std::string, const SalesModel*> saleById;
    if (!returns.empty())
        for (const SalesModel& s : sales) saleById.emplace(s.id, &s);
    takeReturns(rows, index, returns, [&](const std::string& id) -> const SalesModel* {
        const auto it = saleById.find(id);
        return it == saleById.end() ? nullptr : it->second;
    });
    return finish(std::move(rows), key);
}

// The sales given here serve only to cost the returns; their lines add nothing to units or
// revenue, which come from the sums.
std::vector<Row> compute(const std::vector<ProductModel>& products,
                         const std::map<std::string, ProductSaleTotals>& sold,
                         const std::vector<SalesReturnModel>& returns,
                         const std::unordered_map<std::string, SalesModel>& returnedSales, SortKey key) {
    Index index;
    std::vector<Row> rows = productRows(products, index);
    addSold(rows, index, sold);
    takeReturns(rows, index, returns, [&](const std::string& id) -> const SalesModel* {
        const auto it = returnedSales.find(id);
        return it == returnedSales.end() ? nullptr : &it->second;
    });
    return finish(std::move(rows), key);
}

std::vector<Row> compute(const std::vector<ProductModel>& products,
                         const std::map<std::string, ProductSaleTotals>& sold,
                         const std::map<std::string, day_figures::Returned>& returned, SortKey key) {
    Index index;
    std::vector<Row> rows = productRows(products, index);
    addSold(rows, index, sold);
    takeBack(rows, index, returned);
    return finish(std::move(rows), key);
}

Loaded load(FirestoreService& fs, SortKey key) {
    Loaded out;
    if (productLinesKept(fs)) {
        // What the returns took back, kept by product: no return is read.
        std::optional<std::map<std::string, day_figures::Returned>> returned;
        // A throw and an empty result part ways here. After a throw an empty map is put in, so the
        // report goes on with the sales alone and the error text; an empty optional leads on to
        // reading the return documents below.
        try {
            returned = day_figures::readReturned(fs);
        } catch (const std::exception& e) {
            out.returnsError = e.what();
            returned.emplace();
        }
        if (returned) {
            const auto [products, sold] = keptSold(fs);
            out.rows = compute(products, sold, *returned, key);
            return out;
        }
    }
    std::vector<SalesReturnModel> returns;
    // A failed read leaves the list empty and the report goes on. The reads of products and sales
    // stand outside the try, so their failure reaches the caller.
    try {
        returns = fs.getSalesReturns();
    } catch (const std::exception& e) {
        out.returnsError = e.what();
    }
    // Asked again because the block above also falls through when the lines are kept but the
    // returned figures are not.
    if (!productLinesKept(fs)) {
        out.rows = compute(fs.getProducts(), fs.getSales(), returns, key);
        out.figuresKept = false;
        return out;
    }
    // The products carry what they sold: no line is read.
    const auto [products, sold] = keptSold(fs);
    // Each sale is asked for once however many returns name it, and a return without a sale id
    // asks for none.
    std::vector<std::string> saleIds;
    std::unordered_set<std::string> asked;
    for (const SalesReturnModel& r : returns)
        if (!r.originalSaleId.empty() && asked.insert(r.originalSaleId).second) saleIds.push_back(r.originalSaleId);
    const std::unordered_map<std::string, SalesModel> returned = fs.getSalesByIds(saleIds);
    out.rows = compute(products, sold, returns, returned, key);
    return out;
}

void sortRows(std::vector<Row>& rows, SortKey key) {
    auto field = [key](const Row& r) {
        switch (key) {
        case SortKey::profit: return r.profit;
        case SortKey::revenue: return r.revenue;
        case SortKey::units: return r.unitsSold;
        }
        // Reached only by a value outside the three enumerators; without it the lambda could end
        // without returning a value.
        return r.profit;
    };
    // The stable sort leaves products with equal figures in the order they already had.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return field(a) > field(b); });
}

std::string amountText(double value) { return fmt::moneyWhole(value); }

std::string marginText(const Row& row) {
    if (row.revenue == 0) return "\u2014";
    return fmt::fixed(row.profit / row.revenue * 100.0, 1) + "%";
}

}  // namespace tallyvo::product_profit

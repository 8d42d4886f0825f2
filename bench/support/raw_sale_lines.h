#pragma once
// The sale lines as a hand-written program would keep them beside its
// sales: one row a line, its figures in columns ("sale_lines": business,
// product, date, base units, quantity, amount, discount, cost of the costed
// lines, base units of the uncosted), indexed by (business, product) with
// every column, so a report's sums by product read the index alone. The
// figures are those of the data service's kept lines
// (services/product_price_lines.h), so both sides sum the same. Its
// products keep the same figures as running columns of their rows
// (keepProductFiguresRaw), as its sale posting would move them.

#include <string>
#include <vector>

#include "models/sales_model.h"
#include "services/product_price_lines.h"
#include "support/bench_fixture.h"

namespace tallyvo::bench {

inline void keepSaleLinesRaw(BenchFixture& f, const std::vector<SalesModel>& sales) {
    f.exec("CREATE TABLE IF NOT EXISTS sale_lines(business_id TEXT, product_id TEXT, date TEXT, units REAL,"
           " quantity REAL, amount REAL, discount REAL, costed REAL, uncosted REAL)");
    f.exec("CREATE INDEX IF NOT EXISTS sale_lines_product ON sale_lines(business_id, product_id, date, units,"
           " quantity, amount, discount, costed, uncosted)");
    f.exec("CREATE INDEX IF NOT EXISTS sale_lines_date ON sale_lines(business_id, date, product_id, amount, discount)");
    sqlite3_stmt* insert = f.prepare("INSERT INTO sale_lines VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    f.exec("BEGIN");
    for (const SalesModel& s : sales)
        for (const auto& [id, doc] : saleLineDocs(s, s.businessId)) {
            BenchFixture::bind(insert, 1, s.businessId);
            BenchFixture::bind(insert, 2, doc.at("productId").get<std::string>());
            BenchFixture::bind(insert, 3, doc.at("date").get<std::string>());
            int column = 4;
            for (const char* key : {"units", "quantity", "amount", "discount", "costed", "uncosted"})
                sqlite3_bind_double(insert, column++, doc.at(key).get<double>());
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    f.exec("COMMIT");
    sqlite3_finalize(insert);
}

// The products' running sold figures as columns of their rows ("sold_units"
// ... "sold_uncosted", "last_sale"), worked out once from the line table.
inline constexpr const char* kRawSoldColumns =
    "sold_units, sold_quantity, sold_amount, sold_discount, sold_costed, sold_uncosted, last_sale";

inline void keepProductFiguresRaw(BenchFixture& f) {
    for (const char* c : {"sold_units", "sold_quantity", "sold_amount", "sold_discount", "sold_costed", "sold_uncosted"})
        f.exec((std::string("ALTER TABLE products ADD COLUMN ") + c + " REAL NOT NULL DEFAULT 0").c_str());
    f.exec("ALTER TABLE products ADD COLUMN last_sale TEXT");
    f.exec((std::string("UPDATE products SET (") + kRawSoldColumns +
            ") = (SELECT total(units), total(quantity), total(amount), total(discount), total(costed),"
            " total(uncosted), max(date) FROM sale_lines l WHERE l.business_id = products.business_id"
            " AND l.product_id = products.id)")
               .c_str());
}

}  // namespace tallyvo::bench

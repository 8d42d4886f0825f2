#pragma once
// The sales and purchases that hold a line of one product: what the price
// history of that product is made of, without keeping the rest.
//
// Every sale line and bill line is also kept as one small document of
// "product_lines" (id "s_<sale>_<n>" or "p_<bill>_<n>", the line's place),
// written by the postings that write its sale or bill (and by the owner's
// sale edit) in the same commit, so one product's history is read by the
// index on (business, product, date) whatever the firm's size. A business
// whose lines were all written (by rebuildProductLines, which a restore runs
// and the history page starts once) holds the document "<business>_kept";
// until then the history is read by a pass over every sale and bill.
//
// A sale's line document also holds the line's figures at its top, which
// its product's sold figures sum: "units" (base units), "quantity" (selling
// units), "amount" (unit price x quantity), "discount", "costed" (cost of
// the base units when the line holds a cost) and "uncosted" (base units of
// a line without one, costed by whoever reads).
// The kept mark names the version of its lines ("version"); a mark older
// than kProductLinesVersion counts as none, so the lines are written again.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/record_json.h"
#include "models/sales_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

inline constexpr const char* kProductLines = "product_lines";
inline constexpr int kProductLinesVersion = 3;

struct ProductPriceRecords {
    std::vector<SalesModel> sales;  // newest first
    std::vector<PurchaseModel> purchases;  // newest first
};

// A line document: its id and its map (the business stamped).
using LineDoc = std::pair<std::string, Json>;
// One per line naming a product, in the lines' order.
std::vector<LineDoc> saleLineDocs(const SalesModel& sale, const std::string& businessId);
// The same from the sale's stored map (a posting has made it already).
std::vector<LineDoc> saleLineDocs(const Json& saleMap, const std::string& businessId);
std::vector<LineDoc> purchaseLineDocs(const PurchaseModel& purchase, const std::string& businessId);
// The same from a stored sale's or bill's map ("sales" or "purchases"; none
// for another collection), `id` its document's.
std::vector<LineDoc> recordLineDocs(const std::string& collection, const std::string& id, const Json& record,
                                    const std::string& businessId);
// The line documents a sale ('s') or bill ('p') of `before` lines held that
// its lines as written again (`now`) no longer hold.
std::vector<std::string> staleLineIds(char kind, const std::string& sourceId, std::size_t before,
                                      const std::vector<LineDoc>& now);
// The same for a stored sale's or bill's map ("sales" or "purchases").
std::vector<std::string> staleLineIds(const std::string& collection, const std::string& id, const Json& stored,
                                      const std::vector<LineDoc>& now);

// The product's sale and purchase lines, each as a record holding that one
// line (the figures price history reads: date, party, quantity, price,
// cost). From the kept lines when the business holds them all, else by
// one pass over the business's sales and purchases, each document decoded
// into a record only when one of its lines is the product's. Sales that
// cannot be read fail the call; purchases that cannot be read are logged
// ("Error getting purchases: ") and yield none.
ProductPriceRecords getProductPriceRecords(const FirestoreService& fs, const std::string& productId);

// What one product's sale lines add up to.
struct ProductSaleTotals {
    double units = 0.0;     // base units
    double quantity = 0.0;  // selling units as sold
    double amount = 0.0;    // unit price x quantity
    double discount = 0.0;
    double costed = 0.0;    // cost of the lines that hold a cost
    double uncosted = 0.0;  // base units of the lines that hold none
};

// A product's sale lines as running figures on its own document, under
// "soldFigures": the sums above and the latest sale date ("lastSaleDate").
// Kept by whatever writes sale lines (the sale posting, the owner's sale
// edit) in the same commit, and worked out once per product from its lines
// (keepProductFigures) for records stored before them. A product without
// them has sold nothing since they were kept. No direct write sets them.
inline constexpr const char* kSoldFigures = "soldFigures";
struct SoldFigures {
    ProductSaleTotals totals;
    std::optional<DateTime> lastSale;
};
// The figures a product document holds (none sold when it holds none).
SoldFigures soldFiguresOf(const Json& productDoc);
Json soldFiguresJson(const SoldFigures& figures);
// Adds (sign 1) or takes back (sign -1) one sale line document's figures;
// the date is the caller's, as taking a line back may need a read.
void addSaleLine(SoldFigures& figures, const Json& lineDoc, double sign);
// The same for each of a sale's line documents naming the product; returns
// how many did.
std::size_t addSaleLinesOf(SoldFigures& figures, const std::vector<LineDoc>& lines, const std::string& productId,
                           double sign);

// What every kept sale line of the product adds up to, read a page at a
// time outside any commit.
SoldFigures soldFiguresFromLines(const FirestoreService& fs, const std::string& productId);

// The current business's products with their figures: one read of the
// products, no line read. Figures are whole only when productLinesKept.
std::vector<std::pair<ProductModel, SoldFigures>> productsWithSoldFigures(const FirestoreService& fs);

// The product's kept sale lines, newest first, at most `limit` of them
// (on (business, productId, kind, date)).
Query productSaleLines(const FirestoreService& fs, const std::string& productId, int limit = 0);
// The product's latest sale date (none when no kept sale line names it);
// only when productLinesKept.
std::optional<DateTime> lastSaleDate(const FirestoreService& fs, const std::string& productId);

// Whether every line of the current business is kept, and with them every
// product's figures.
bool productLinesKept(const FirestoreService& fs);
// Writes the line documents of every sale and bill of the current business,
// a batch at a time, then every product's figures from its lines
// (FirestoreService::keepProductFigures), then marks the business kept.
// Writing a line again writes what its posting wrote, so postings may run
// meanwhile. `stop` (optional) ends it early, unmarked; `done` (optional)
// hears how far it is, 0..1. The lines written.
std::size_t rebuildProductLines(FirestoreService& fs, const std::function<bool()>& stop = {},
                                const std::function<void(double)>& done = {});
// Its last part alone, for a business whose every line is written already
// (a take-over restore writes each with its record): every product's
// figures from its lines, then the mark (none when stopped first).
void markLinesKept(FirestoreService& fs, const std::function<bool()>& stop = {},
                   const std::function<void(double)>& done = {});

}  // namespace tallyvo

// The van stock report's and the trip report's figures on small fixtures
// worked out by hand: days, current stock, names and unit splits, the
// load/unload sheet's lines and checks; trip costs, profit, shortage and
// the banner; and the trip load's bulk reading of sales over a database.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "platform/database/sqlite_document_db.h"
#include "screens/reports/trip_report_figures.h"
#include "screens/reports/van_stock_figures.h"
#include "services/firestore_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Fixes the year and month, so the day number alone picks the report's day key: vrAt(4, 8) falls
// on "2025-03-04". Times are local, as the keys the tests expect are local calendar days.
DateTime vrAt(int d, int h, int min = 0) { return DateTime::local(2025, 3, d, h, min); }

// Builds one van move of salesman s1 holding the given product and quantity pairs. A given name
// goes on every item; without one each item is called "Name " plus its product id. The business id
// stays unset, so tests that store the move must set it themselves.
VanTransactionModel vrMove(VanTransactionType type, const DateTime& when,
                           std::vector<std::pair<std::string, std::int64_t>> items, const std::string& name = "") {
    VanTransactionModel t;
    // The id comes from the moment and the type only. Two moves of one type at the same instant
    // would share it, and in a test that stores them by id the second would replace the first.
    t.id = "t" + std::to_string(when.toEpochMillis()) + std::to_string(static_cast<int>(type));
    t.type = type;
    t.salesmanId = "s1";
    t.transactionDate = when;
    for (auto& [id, q] : items) t.items.push_back({id, name.empty() ? "Name " + id : name, "", q});
    return t;
}

// The base quantity is passed separately from quantity and factor so that a test can record a line
// without one: vrLine("p", 2, 12, 0) is 2 cartons of 12 with base 0, which the report has to work
// out as 24.
SalesLineItem vrLine(const std::string& product, double quantity, double factor, double base,
                     const std::string& name = "") {
    SalesLineItem l;
    l.productId = product;
    l.productName = name.empty() ? "Name " + product : name;
    l.quantity = quantity;
    l.conversionFactor = factor;
    l.baseQuantity = base;
    return l;
}

// Without an explicit id the sale is named after its moment, so two sales at the same instant need
// ids of their own before they are stored in one database.
SalesModel vrSale(const DateTime& when, std::vector<SalesLineItem> lines, const std::string& id = "") {
    SalesModel s;
    s.id = id.empty() ? "sale" + std::to_string(when.toEpochMillis()) : id;
    s.saleDate = when;
    s.salesmanId = "s1";
    s.createdByRole = "salesman";  // his own sale, from the van
    s.lineItems = std::move(lines);
    return s;
}

// The fixed values matter to later expectations: "piece" appears in the refusal and stock texts,
// and the category "Grains" is what the search for "GRA" finds. Van stock is left alone; a test
// that needs it sets it on the result.
ProductModel vrProduct(const std::string& id, const std::string& name, std::int64_t godown = 0,
                       std::vector<SellingUnit> units = {}, const std::string& nepali = "") {
    ProductModel p;
    p.id = id;
    p.name = name;
    p.nameNepali = nepali;
    p.unit = "piece";
    p.category = "Grains";
    p.salesPrice = 600;
    p.godownStock = godown;
    p.sellingUnits = std::move(units);
    return p;
}

using van_report::compute;

// ---- Van stock: days and current stock --------------------------------------------

TEST(VanStockFigures, DaysAndCurrentStockFollowTheRecords) {
    const auto L = VanTransactionType::loading;
    const auto R = VanTransactionType::return_;
    struct Case {
        const char* name;
        std::vector<VanTransactionModel> moves;
        std::vector<SalesModel> sales;
        std::vector<std::string> days;  // newest first
        std::string day;                // the day checked
        // These four belong to the checked day alone: remaining is loaded less sold less returned
        // on that day, so it goes below 0 when goods loaded earlier are sold, as 0 - 4 - 0 = -4 in
        // the case with a day of sales only.
        std::int64_t loaded, sold, returned, remaining;
        // Unlike remaining, this runs over all the records given: 10 loaded on the 3rd and 4 sold
        // on the 4th leave 6, though the 4th by itself shows -4.
        std::int64_t stock;             // of product "p", 0: not in the stock map
    };
    // Each row isolates one rule. For the cut quantities, 2.5 x 6 gives 15 where no base is
    // recorded, and a recorded base of 2.7 counts as 2, so 17 are sold and 40 - 17 = 23 remain.
    // For the midnight pair, the sale at 23:59 stays on the 4th while the stock still nets it: 8 -
    // 1 = 7.
    const Case cases[] = {
        {"10 loaded, 3 sold the same day", {vrMove(L, vrAt(4, 8), {{"p", 10}})}, {vrSale(vrAt(4, 12), {vrLine("p", 3, 1, 3)})},
         {"2025-03-04"}, "2025-03-04", 10, 3, 0, 7, 7},
        {"2 of 12 without base quantity count 24", {vrMove(L, vrAt(4, 8), {{"p", 30}})},
         {vrSale(vrAt(4, 12), {vrLine("p", 2, 12, 0)})}, {"2025-03-04"}, "2025-03-04", 30, 24, 0, 6, 6},
        {"2.5 of 6, no base: 15; 2.7 cut to 2", {vrMove(L, vrAt(4, 8), {{"p", 40}})},
         {vrSale(vrAt(4, 12), {vrLine("p", 2.5, 6, 0), vrLine("p", 2.7, 1, 2.7)})}, {"2025-03-04"}, "2025-03-04",
         40, 17, 0, 23, 23},
        {"a day of sales only", {vrMove(L, vrAt(3, 8), {{"p", 10}})}, {vrSale(vrAt(4, 12), {vrLine("p", 4, 1, 4)})},
         {"2025-03-04", "2025-03-03"}, "2025-03-04", 0, 4, 0, -4, 6},
        {"load 5, return 5", {vrMove(R, vrAt(4, 18), {{"p", 5}}), vrMove(L, vrAt(4, 8), {{"p", 5}})}, {},
         {"2025-03-04"}, "2025-03-04", 5, 0, 5, 0, 0},
        {"more sold than loaded", {vrMove(L, vrAt(4, 8), {{"p", 2}})}, {vrSale(vrAt(4, 12), {vrLine("p", 5, 1, 5)})},
         {"2025-03-04"}, "2025-03-04", 2, 5, 0, -3, 0},
        {"23:59 and 00:01 are two days", {vrMove(L, vrAt(5, 0, 1), {{"p", 8}})},
         {vrSale(vrAt(4, 23, 59), {vrLine("p", 1, 1, 1)})}, {"2025-03-05", "2025-03-04"}, "2025-03-05", 8, 0, 0, 8, 7},
        {"a sale without lines still makes its day", {}, {vrSale(vrAt(6, 9), {})}, {"2025-03-06"}, "2025-03-06", 0, 0,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = compute(c.moves, c.sales);
        EXPECT_EQ(r.sortedDates, c.days);
        // Stops this test before the lookup below, because at() throws on a missing day.
        ASSERT_TRUE(r.dailyStats.contains(c.day));
        const auto& day = r.dailyStats.at(c.day);
        EXPECT_EQ(day.totalLoaded(), c.loaded);
        EXPECT_EQ(day.totalSold(), c.sold);
        EXPECT_EQ(day.totalReturned(), c.returned);
        // No products are passed, so the rows rest on what the records themselves hold.
        const auto rows = van_report::dayRows(day, {});
        // A day made by a sale without lines has no product rows; that counts as 0 remaining here
        // instead of reading the front of an empty list.
        EXPECT_EQ(rows.empty() ? 0 : rows.front().remaining, c.remaining);
        const auto it = r.currentVanStock.find("p");
        // Absence from the map is how a product with nothing left is reported, so a missing entry
        // is compared as 0. Both 5 - 5 = 0 and 2 - 5 = -3 end up that way.
        EXPECT_EQ(it == r.currentVanStock.end() ? 0 : it->second, c.stock);
        // Guards the rule behind that lookup: an entry at 0 or below must not stay in the map, or
        // the stock card would list a product the van does not hold.
        for (const auto& [id, q] : r.currentVanStock) EXPECT_GE(q, 1);
    }
}

TEST(VanStockFigures, NamesDayOrderAndTitles) {
    // Read newest first: the day keeps the first name met, the name map the
    // last one taken (the oldest sale line).
    const std::vector<VanTransactionModel> moves = {
        vrMove(VanTransactionType::loading, vrAt(4, 9), {{"b", 5}, {"a", 5}}, "Loaded name")};
    const std::vector<SalesModel> sales = {vrSale(vrAt(4, 15), {vrLine("a", 1, 1, 1, "Newest")}),
                                           vrSale(vrAt(4, 11), {vrLine("a", 1, 1, 1, "Oldest")})};
    // The moves are taken before the sales, whatever their times. That is why the loading at 09:00
    // names product a for the day although the sale at 15:00 is newer.
    const auto r = compute(moves, sales);
    const auto& day = r.dailyStats.at("2025-03-04");
    ASSERT_EQ(day.products.size(), 2u);
    EXPECT_EQ(day.products[0].productId, "b");  // first met
    EXPECT_EQ(day.products[1].productName, "Loaded name");
    // Each later reading overwrites the name map: "Loaded name" from the move, then "Newest", then
    // "Oldest" from the last sale line read.
    EXPECT_EQ(r.productNames.at("a"), "Oldest");
    // The day carries the time of the first record that made it, here the loading, and not
    // midnight or the latest sale.
    EXPECT_EQ(day.date, vrAt(4, 9));
    EXPECT_EQ(van_report::dayTitle(day), "Tue, Mar 4, 2025 (2081 Falgun 20)");
    EXPECT_EQ(van_report::daySubtitle(day), "Loaded: 10 | Sold: 2 | Returned: 0");

    // Tables sort by the recorded names, the stock card by the shown ones;
    // a Nepali name wins, an unknown product keeps its recorded name.
    const std::vector<ProductModel> products = {vrProduct("b", "Zebra", 0, {}, "अदुवा")};
    const auto rows = van_report::dayRows(day, products);
    // Both recorded names are "Loaded name", so they tie and b keeps its place as the first met,
    // although it is shown under its Nepali name.
    EXPECT_EQ(rows[0].name, "अदुवा");
    EXPECT_EQ(rows[1].name, "Loaded name");
    const auto stock = van_report::stockRows(r, products);
    ASSERT_EQ(stock.size(), 2u);
    // The recorded names would put b first, "Loaded name" before "Oldest". Sorting by the shown
    // names puts "Oldest" first, since Latin letters come before Devanagari ones.
    EXPECT_EQ(stock[0].name, "Oldest");
    EXPECT_EQ(stock[1].name, "अदुवा");
    EXPECT_EQ(van_report::stockTitle(r), "Current Van Stock (2 products)");
}

// Each part restates the whole quantity in one unit, so the parts are alternatives and not a sum:
// 25 is 2 x 12 + 1 and also 4 x 6 + 1. A remainder of 0 is left out, a unit larger than the
// quantity gives no part, the unit of factor 1 does not repeat the pieces, and an unknown product
// falls back to pieces.
TEST(VanStockFigures, UnitPartsOfTheStockCard) {
    const std::vector<ProductModel> products = {
        vrProduct("p", "Noodles", 0, {{"Carton", 12, 0}, {"Box", 6, 0}, {"Single", 1, 0}})};
    struct Case {
        std::string id;
        std::int64_t q;
        std::vector<std::string> parts;
    };
    const Case cases[] = {{"p", 25, {"25 pcs", "2 ctn + 1 pcs", "4 box + 1 pcs"}},
                          {"p", 24, {"24 pcs", "2 ctn", "4 box"}},
                          {"p", 5, {"5 pcs"}},
                          {"gone", 7, {"7 pcs"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        const auto parts = van_report::unitParts(products, c.id, c.q);
        // The sizes must match before the loop, which indexes both lists by the same position.
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].text, c.parts[i]);
            // The index is the part's place in the list, starting at 0 with the pieces.
            EXPECT_EQ(parts[i].index, static_cast<int>(i));
        }
    }
}

// Counts the sales each query hands back.
class SalesCountingDatabase final : public DocumentDatabase {
public:
    // Keeps only a reference, so the wrapped database must outlive this object; the test declares
    // it first for that reason.
    explicit SalesCountingDatabase(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        QuerySnapshot snap = inner_.runQuery(query);
        // Adds the documents returned and not the number of queries, so one query that read the
        // whole history would show as a large count. Queries on other collections pass through
        // uncounted.
        if (query.collectionPath() == "sales") salesRead += static_cast<int>(snap.size());
        return snap;
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }
    int salesRead = 0;

private:
    DocumentDatabase& inner_;
};

// Stores a long history with gaps, pages through it from the newest day back, and compares the
// joined pages with compute() run over the same records in memory.
TEST(VanStockFigures, DaysArePagedByDateAndAddUpToHisWholeHistory) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "vandays");
    SalesCountingDatabase counting(db);
    test::FakeSession session;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    session.user.emplace(owner);
    // The service reads through the counter, while the fixtures below are written straight to the
    // inner database, so setting up adds nothing to the count.
    FirestoreService fs(counting, session);

    // In-memory copies of this salesman's own records, from which the expected whole history is
    // computed at the end.
    std::vector<VanTransactionModel> moves;
    std::vector<SalesModel> sales;
    auto move = [&](VanTransactionType type, const DateTime& when, std::int64_t q, const std::string& salesman = "s1",
                    const std::string& biz = "B1") {
        VanTransactionModel t = vrMove(type, when, {{"p", q}});
        t.businessId = biz;
        t.salesmanId = salesman;
        db.collection("van_transactions").doc(t.id).set(t.toJson());
        // Records are created oldest first but compute() reads newest first, so each goes in at
        // the front. Those of another salesman or business are stored but not mirrored, and would
        // show as a difference if a page let them in.
        if (salesman == "s1" && biz == "B1") moves.insert(moves.begin(), t);
    };
    auto sale = [&](const DateTime& when, double q, const std::string& salesman = "s1", const std::string& biz = "B1") {
        SalesModel s = vrSale(when, {vrLine("p", q, 1, q)});
        s.businessId = biz;
        s.salesmanId = salesman;
        // The id is made from the sale's moment, so every sale in this fixture needs a time of its
        // own, whoever made it.
        db.collection("sales").doc(s.id).set(s.toJson());
        if (salesman == "s1" && biz == "B1") sales.insert(sales.begin(), s);
    };
    // Oldest first: a busy fortnight in January, a gap of six weeks, days
    // each side of a page's first midnight, a day with only a loading, and a
    // sale dated ahead of today.
    for (int d = 1; d <= 20; ++d) {
        move(VanTransactionType::loading, DateTime::local(2025, 1, d, 7), 10);
        sale(DateTime::local(2025, 1, d, 12), 3);
        // Placed a minute before midnight to catch a page that ends its last day too early. Each
        // of these January days then has 10 loaded and 3 + 2 = 5 sold.
        sale(DateTime::local(2025, 1, d, 23, 59), 2);
    }
    move(VanTransactionType::return_, DateTime::local(2025, 1, 20, 19), 4);
    sale(DateTime::local(2025, 3, 3, 23, 59), 1);   // just before the newest page's first day
    sale(DateTime::local(2025, 3, 4, 0, 0), 5);     // its first instant
    move(VanTransactionType::loading, DateTime::local(2025, 3, 10, 8), 30);
    sale(DateTime::local(2025, 3, 17, 9), 4);
    sale(DateTime::local(2025, 4, 2, 10), 1);       // ahead of today: still on the newest page
    sale(DateTime::local(2025, 3, 16, 9), 50, "s2");                       // another salesman's
    move(VanTransactionType::loading, DateTime::local(2025, 3, 16, 9), 9, "s1", "B2");  // another business's
    // Holds the clock at the evening of 17 March until the test ends, which is what makes the sale
    // of 2 April lie in the future whenever the test is run.
    const clock::ScopedNow now(DateTime::local(2025, 3, 17, 18));

    // The newest page runs back 14 days from his newest record's day.
    van_report::Report shown = van_report::load(fs, "s1");
    // Fourteen days counted back from 2 April, that day included, begin on 20 March, and the sale
    // of 2 April is the only record within them.
    EXPECT_EQ(shown.sortedDates, (std::vector<std::string>{"2025-04-02"}));
    ASSERT_TRUE(shown.olderBefore.has_value());
    // The value is both the first midnight of the page shown and the limit of the next one, which
    // takes records before it. With the two sharing one instant, no record is skipped or shown
    // twice.
    EXPECT_EQ(*shown.olderBefore, DateTime::local(2025, 3, 20));
    EXPECT_EQ(counting.salesRead, 1 + 1 + 1);  // the newest probe, the page, the probe past it

    van_report::Report older = van_report::loadDays(fs, "s1", shown.olderBefore);
    // The newest record before 20 March is on the 17th, so this page covers 4 to 17 March. The
    // sale at 00:00 on the 4th is in and the one at 23:59 on the 3rd is not. The 16th is absent
    // because its records belong to another salesman and another business.
    EXPECT_EQ(older.sortedDates, (std::vector<std::string>{"2025-03-17", "2025-03-10", "2025-03-04"}));
    EXPECT_EQ(older.dailyStats.at("2025-03-17").totalSold(), 4);
    EXPECT_TRUE(older.currentVanStock.empty());  // the van's figure is not a page's
    van_report::appendDays(shown, std::move(older));
    int pages = 2;
    // The upper limit ends the loop if olderBefore ever failed to move back, so the test would
    // fail on the page count instead of hanging.
    while (shown.olderBefore && pages < 10) {
        van_report::appendDays(shown, van_report::loadDays(fs, "s1", shown.olderBefore));
        ++pages;
    }
    EXPECT_FALSE(shown.olderBefore.has_value());
    EXPECT_EQ(pages, 5);  // Mar 3 alone, then Jan 7-20, then Jan 1-6

    // Page by page, the days are the whole history's, figure for figure.
    const van_report::Report whole = compute(moves, sales);
    EXPECT_EQ(shown.sortedDates, whole.sortedDates);
    // Goes by the days of the whole history, and the key lists were compared just before, so a day
    // missing from the pages and an extra day in them both fail.
    for (const auto& [key, day] : whole.dailyStats) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(shown.dailyStats.contains(key));
        const auto& paged = shown.dailyStats.at(key);
        EXPECT_EQ(paged.totalLoaded(), day.totalLoaded());
        EXPECT_EQ(paged.totalSold(), day.totalSold());
        EXPECT_EQ(paged.totalReturned(), day.totalReturned());
    }
    // A return on the last busy day must come through paging too; it is the only return in the
    // fixture, so without it the returned totals would compare 0 with 0 everywhere.
    EXPECT_EQ(shown.dailyStats.at("2025-01-20").totalReturned(), 4);

    // No record at all: no days and nothing older.
    const van_report::Report none = van_report::loadDays(fs, "nobody", std::nullopt);
    EXPECT_TRUE(none.sortedDates.empty());
    EXPECT_FALSE(none.olderBefore.has_value());
}

// ---- Van stock: the load/unload sheet --------------------------------------------

TEST(VanStockFigures, PickedLinesInAnyUnit) {
    // The godown holds 100 pieces, the limit for the loading picks below. The unit with factor 0
    // stands for a badly entered selling unit.
    const ProductModel rice = vrProduct("p", "Rice", 100, {{"Carton", 12, 0}, {"Sack", 50, 0}, {"Broken", 0, 0}});
    const SellingUnit carton{"Carton", 12, 0}, sack{"Sack", 50, 0}, piece{"piece", 1, 0}, broken{"Broken", 0, 0};
    struct Case {
        // Without a unit the text is read as base units, so the Devanagari "१२" picks 12 pieces.
        std::optional<SellingUnit> unit;
        std::string text;
        std::int64_t base;     // -1: refused
        std::string refusal;
    };
    // The entered quantity times the factor has to come out whole in pieces: 2.5 x 12 = 30 passes,
    // 0.3 x 12 = 3.6 is refused. 1.1 x 50 must pass as 55 although 1.1 has no exact binary form
    // and the product can miss 55 by a hair. "0x10" is refused although C's number parsing would
    // read it as hexadecimal, and 9 x 12 = 108 exceeds the 100 in stock.
    const Case cases[] = {
        {carton, "2.5", 30, ""},
        {sack, "1.1", 55, ""},
        {std::nullopt, "१२", 12, ""},
        {broken, "3", 0, ""},  // a factor of 0 makes a line of nothing
        {piece, "0.3", -1, "Quantity must be a whole number of piece"},
        {carton, "0.3", -1, "Quantity must be a whole number of piece"},
        {std::nullopt, "abc", -1, "Quantity must be a number"},
        {piece, "0x10", -1, "Quantity must be a number"},
        {piece, "", -1, "Quantity is required"},
        {piece, "0", -1, "Quantity must be greater than 0"},
        {piece, "-2", -1, "Quantity must be greater than 0"},
        {carton, "9", -1, "Insufficient stock! Available: 100 piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The flag true means loading, so the limit is the product's godown stock and the empty
        // van holding plays no part.
        const auto out = van_report::pick(rice, c.unit, c.text, true, {});
        if (c.base < 0) {
            EXPECT_FALSE(out.item);
            EXPECT_EQ(out.refusal, c.refusal);
        } else {
            // The item must exist before it is dereferenced on the next line.
            ASSERT_TRUE(out.item);
            EXPECT_EQ(out.item->baseQuantity, c.base);
        }
    }
    const auto line = van_report::pick(rice, carton, "2.5", true, {}).item;
    // The card keeps the quantity as entered, 2.5 Carton, beside the 30 pieces it amounts to.
    EXPECT_EQ(van_report::cardLine(*line, true), "Godown: 100 • Qty: 2.5 Carton (30 piece)");
    EXPECT_EQ(van_report::unitLabel(carton, "piece"), "Carton (12 piece)");
    EXPECT_EQ(van_report::unitLabel(piece, "piece"), "piece (base)");
    EXPECT_EQ(van_report::unitLabel({"Half", 0.5, 0}, "piece"), "Half (0.5 piece)");
}

TEST(VanStockFigures, UnloadingOffersAndChecksOnlyThisSalesmansVan) {
    // The product's van stock over all vans is 50; this salesman holds 4.
    ProductModel oil = vrProduct("oil", "Oil", 0);
    oil.vanStock = 50;
    const ProductModel salt = vrProduct("salt", "Salt", 9);
    // The holding maps product id to pieces on this salesman's van. It, and not the product's own
    // vanStock, must limit an unloading, or he could return goods that sit on someone else's van.
    const VanStock holding = {{"oil", 4}};
    const std::vector<ProductModel> all = {oil, salt};
    auto ids = [](const std::vector<ProductModel>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.id);
        return out;
    };
    // Unloading offers what he holds, so oil; loading, on the next line, offers what the godown
    // holds, so salt with its 9 and not oil with 0.
    EXPECT_EQ(ids(van_report::candidates(all, {}, false, holding, "")), std::vector<std::string>{"oil"});
    EXPECT_EQ(ids(van_report::candidates(all, {}, true, holding, "")), std::vector<std::string>{"salt"});
    EXPECT_TRUE(van_report::candidates(all, {"salt"}, true, holding, "").empty());  // already listed
    EXPECT_TRUE(van_report::candidates(all, {}, true, holding, "rice").empty());
    // Salt's name has no "GRA" in it; the match comes from its category "Grains" and ignores
    // letter case.
    EXPECT_EQ(ids(van_report::candidates(all, {}, true, holding, "GRA")), std::vector<std::string>{"salt"});
    EXPECT_EQ(van_report::stockLine(oil, false, holding), "Van Stock: 4 piece");
    // Five would pass against the 50 on all vans, so this refusal shows that his own 4 is the
    // limit. Taking exactly 4 is allowed, as the next check shows.
    EXPECT_EQ(van_report::pick(oil, std::nullopt, "5", false, holding).refusal, "Insufficient stock! Available: 4 piece");
    ASSERT_TRUE(van_report::pick(oil, std::nullopt, "4", false, holding).item);

    // Confirming keeps lines above 0 and checks each against what was available.
    van_report::LoadItem ok{oil, 4, "piece", 4, 4}, empty{salt, 0, "Broken", 3, 9}, over{salt, 10, "piece", 10, 9};
    // A line of nothing is dropped and not refused by itself; confirming fails only because no
    // line is left. Beside a good line, as further down, it simply disappears.
    EXPECT_EQ(van_report::confirm({empty}).refusal, "Please enter valid quantities");
    EXPECT_EQ(van_report::confirm({ok, over}).refusal, "Insufficient stock for Salt: available=9, requested=10");
    const auto c = van_report::confirm({ok, empty});
    EXPECT_TRUE(c.refusal.empty());
    ASSERT_EQ(c.kept.size(), 1u);
    const auto items = van_report::transactionItems(c.kept);
    EXPECT_EQ(items[0].productId, "oil");
    EXPECT_EQ(items[0].quantity, 4);
    EXPECT_EQ(van_report::confirmText(true, 2), "Load Van (2 items)");
    // With nothing listed the button asks for products, and the text names neither loading nor
    // unloading.
    EXPECT_EQ(van_report::confirmText(false, 0), "Add products first");
    EXPECT_EQ(van_report::sheetSubtitle(false, "Ram"), "Return stock from Ram's Van to Godown");
    EXPECT_EQ(van_report::successText(false, 1), "Van unloaded successfully (1 products)");
}

// ---- Trip report ---------------------------------------------------------------------

TripModel trTrip(const std::string& id, double totalSales, double expenses, double shortage) {
    TripModel t;
    t.id = id;
    t.salesmanId = "s1";
    t.salesmanName = "Ram";
    t.status = TripStatus::completed;
    t.startTime = DateTime::local(2025, 3, 5, 8);
    t.endTime = DateTime::local(2025, 3, 5, 18);
    t.totalSales = totalSales;
    t.totalExpenses = expenses;
    t.cashShortage = shortage;
    return t;
}

// Spreads the totals over one line of 2 pieces so that they multiply back: cash 1,000 and credit
// 4,000 give a total of 5,000 at 2,500 each, and a cost of 3,000 becomes 1,500 each.
SalesModel trSale(const std::string& id, PaymentStatus status, double cash, double credit,
                  std::optional<double> commission, double cost) {
    SalesModel s;
    s.id = id;
    s.salesmanId = "s1";
    s.saleDate = DateTime::local(2025, 3, 5, 11);
    s.paymentStatus = status;
    s.cashReceived = cash;
    s.creditAmount = credit;
    s.totalAmount = cash + credit;
    s.commissionAmount = commission;
    SalesLineItem l;
    l.productId = "p";
    l.quantity = 2;
    l.conversionFactor = 1;
    l.baseQuantity = 2;
    l.unitPrice = s.totalAmount / 2;
    l.costPrice = cost / 2;
    s.lineItems = {l};
    return s;
}

TEST(TripReportFigures, ProfitShortageAndCounts) {
    using trip_report::figuresOf;
    const TripModel linked = [] {
        TripModel t = trTrip("t1", 5000, 300, 0);
        // Naming a loading is what makes the profit use the van's costs instead of the cost of the
        // sales.
        t.loadingTransactionId = "load1";
        return t;
    }();
    struct Case {
        const char* name;
        TripModel trip;
        trip_report::TripCosts costs;
        double profit;
        bool shortage;
        std::string checkLabel, checkValue;
    };
    // The first two rows come to 5,000 - (3,000 - 500) - 300 = 2,200 and 5,000 - (5,200 - 500) -
    // 300 = 0. The shortage rows fix the limit: 0.50 still balances and 0.51 does not. In the last
    // row the return cost of 40 must be ignored, since subtracting it from nothing loaded would
    // raise the profit from 100 to 140.
    const Case cases[] = {
        {"linked: sales - (load - return) - expenses", linked, {3000, 500}, 2200, false, "✅ Balanced", "Rs.0.00"},
        {"profit of exactly 0", linked, {5200, 500}, 0, false, "✅ Balanced", "Rs.0.00"},
        {"shortage of exactly 0.5 is balanced", trTrip("t2", 0, 0, 0.5), {}, 0, false, "✅ Balanced", "Rs.0.50"},
        {"0.51 is a shortage", trTrip("t3", 0, 0, 0.51), {}, 0, true, "⚠️ Shortage", "Rs.0.51"},
        {"cash over reads balanced, shown positive", trTrip("t4", 0, 0, -1250), {}, 0, false, "✅ Balanced",
         "Rs.1,250.00"},
        {"return linked without loading: unlinked", [] { TripModel t = trTrip("t5", 100, 0, 0); t.returnTransactionId = "r"; return t; }(),
         {0, 40}, 100, false, "✅ Balanced", "Rs.0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = figuresOf(c.trip, {}, c.costs);
        EXPECT_DOUBLE_EQ(f.profit, c.profit);
        EXPECT_EQ(f.shortage, c.shortage);
        const auto rows = trip_report::breakdown(c.trip, f);
        // Without customer returns the table has 12 rows; returns add further ones, as a later
        // test shows. The last row is the cash check in either case.
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(rows.back().label, c.checkLabel);
        EXPECT_EQ(rows.back().value, c.checkValue);
    }
    const auto zero = figuresOf(linked, {}, {5200, 500});
    // Row 9 is the profit. A profit of exactly 0 takes the teal tone.
    EXPECT_EQ(trip_report::breakdown(linked, zero)[9].tone, trip_report::BreakdownRow::Tone::teal);
    // The minus goes before the currency sign. The short form rounds to whole rupees, so 1,234.5
    // reads 1,235, while the full form keeps two decimals.
    EXPECT_EQ(trip_report::shortMoney(-500), "-Rs.500");
    EXPECT_EQ(trip_report::shortMoney(1234.5), "Rs.1,235");
    EXPECT_EQ(trip_report::fullMoney(1234.5), "Rs.1,234.50");
}

TEST(TripReportFigures, UnlinkedTripsCostTheirSalesAndDeletedSalesStillCount) {
    // Three ids named, one deleted: "Sales" counts 3, the rest only the two read.
    TripModel t = trTrip("t1", 9000, 500, 0);
    t.saleIds = {"a", "gone", "b"};
    SalesModel a = trSale("a", PaymentStatus::paid, 4000, 0, 120, 2500);
    SalesModel b = trSale("b", PaymentStatus::partial, 1000, 4000, std::nullopt, 3000);
    // A line costed by its batches: 2 at 700 and 1 at 800.
    b.lineItems[0].costBreakdown = {{"batch1", 2, 700}, {"batch2", 1, 800}};
    const auto f = trip_report::figuresOf(t, {a, b}, {});
    EXPECT_FALSE(f.linked);
    EXPECT_EQ(f.salesCount, 3u);
    EXPECT_DOUBLE_EQ(f.cogs, 2500 + 2200);
    // Total sales come from the trip's own record, 9,000, and not from adding up the sales that
    // could be read: 9,000 - 4,700 - 500 = 3,800.
    EXPECT_DOUBLE_EQ(f.profit, 9000 - 4700 - 500);
    // Sale b has no commission recorded and adds nothing, leaving the 120 of sale a.
    EXPECT_DOUBLE_EQ(f.commission, 120);
    EXPECT_DOUBLE_EQ(f.credit, 4000);
    EXPECT_DOUBLE_EQ(f.cash, 5000);
    EXPECT_EQ(f.paidCount, 1u);
    EXPECT_EQ(f.partialCount, 1u);
    EXPECT_EQ(f.creditCount, 0u);
    const auto rows = trip_report::breakdown(t, f);
    // An unlinked trip has no load or return valuation, so both rows show a dash, which reads
    // differently from a value of 0.
    EXPECT_EQ(rows[0].value, "—");
    EXPECT_EQ(rows[1].value, "—");
    EXPECT_EQ(rows[2].label, "COGS (cost of sales)");
    EXPECT_EQ(rows[2].value, "Rs.4,700.00");
    EXPECT_DOUBLE_EQ(trip_report::saleProfit(b), 5000 - 2200);

    // The banner sums the trips shown.
    trip_report::Report r;
    TripModel linked = trTrip("t2", 3000, 100, 0);
    linked.loadingTransactionId = "L";
    // The report is filled by hand with gaps: t1 has no entry among the costs and t2 none among
    // the sales. The banner has to take a missing entry as nothing recorded.
    r.trips = {t, linked};
    r.tripSales["t1"] = {a, b};
    r.tripCosts["t2"] = {2000, 500};
    const auto banner = trip_report::bannerOf(r);
    EXPECT_EQ(banner.trips, 2u);
    EXPECT_DOUBLE_EQ(banner.sales, 12000);
    EXPECT_DOUBLE_EQ(banner.commission, 120);
    // The linked trip adds 3,000 - (2,000 - 500) - 100 = 1,400 to the 3,800 of the unlinked one.
    EXPECT_DOUBLE_EQ(banner.profit, 3800 + 1400);
    EXPECT_DOUBLE_EQ(banner.credit, 4000);

    TripExpense fuel;
    fuel.category = "fuel";
    fuel.note = "Pump 2";
    // The category is put in capitals, and the brackets go when there is no note, as the next
    // label shows.
    EXPECT_EQ(trip_report::expenseLabel(fuel), "  FUEL (Pump 2)");
    fuel.note = std::nullopt;
    EXPECT_EQ(trip_report::expenseLabel(fuel), "  FUEL");
    EXPECT_EQ(trip_report::damageLabel({"p", "Rice", 3, 50, "torn"}), "  Rice x3 (torn)");
    TripModel active = t;
    active.endTime = std::nullopt;
    // A trip without an end time shows "(Active)" in its place; a finished one shows both dates
    // even when they are the same day.
    EXPECT_EQ(trip_report::periodText(active), "05 Mar 2025 (2081 Falgun 21) (Active)");
    EXPECT_EQ(trip_report::periodText(t), "05 Mar 2025 (2081 Falgun 21) — 05 Mar 2025 (2081 Falgun 21)");
}

// Counts reads of single documents by collection.
class CountingDatabase final : public DocumentDatabase {
public:
    explicit CountingDatabase(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override {
        // A prefix test on the path. The slash keeps documents of "sales_returns" out of the
        // count.
        if (doc.path().rfind("sales/", 0) == 0) ++saleReads;
        return inner_.getDocument(doc);
    }
    // Bulk queries are not counted, so the counter shows only the sales that had to be fetched one
    // at a time.
    QuerySnapshot runQuery(const Query& query) override { return inner_.runQuery(query); }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }
    // Atomic, so the count stays right even if documents are read from several threads.
    std::atomic<int> saleReads{0};

private:
    DocumentDatabase& inner_;
};

TEST(TripReportFigures, LoadReadsSalesInBulkAndKeepsToTheBusiness) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "trips");
    CountingDatabase counting(db);
    test::FakeSession session;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    session.user.emplace(owner);
    FirestoreService fs(counting, session);
    const clock::ScopedNow now(DateTime::local(2025, 3, 31, 12));

    // Writes to the inner database directly, past the counter.
    auto put = [&](const std::string& collection, const std::string& id, Json data) {
        db.collection(collection).doc(id).set(std::move(data));
    };
    for (const auto& [id, name, biz] : {std::tuple{"s1", "Ram", "B1"}, {"s2", "Hari", "B1"}, {"x1", "Other", "B2"}}) {
        UserModel u = test::userWithRole(UserRole::salesman, id, name);
        u.businessId = biz;
        put("users", id, u.toJson());
    }
    ProductModel rice = vrProduct("rice", "Rice");
    rice.businessId = "B1";
    // Values the loading: 50 rice at 40 make the load cost of 2,000 checked below.
    rice.purchasePrice = 40;
    put("products", "rice", rice.toJson());
    // The loading is dated 10 March, two days before the start of the trip that names it, so it
    // has to be found by its id and not by the trip's hours.
    VanTransactionModel load = vrMove(VanTransactionType::loading, DateTime::local(2025, 3, 10, 7), {{"rice", 50}});
    load.id = "load1";
    load.businessId = "B1";
    load.salesmanId = "s2";  // Hari's, whose trip names it
    put("van_transactions", "load1", load.toJson());

    // Ram's trip names three sales (one deleted, one dated before the trip),
    // Hari's trip is linked to its loading; another business's trip and
    // sale never show.
    TripModel ram = trTrip("trip1", 9000, 0, 0);
    ram.businessId = "B1";
    ram.startTime = DateTime::local(2025, 3, 10, 8);
    ram.endTime = DateTime::local(2025, 3, 10, 18);
    // "gone" is never stored, and "early" is dated 9 March at 23:00, before the trip starts at
    // 08:00 on the 10th. Neither turns up among the sales read for the trip's span, so both need a
    // lookup by id.
    ram.saleIds = {"a", "gone", "early"};
    put("trips", "trip1", ram.toJson());
    TripModel hari = trTrip("trip2", 3000, 0, 0);
    hari.businessId = "B1";
    hari.salesmanId = "s2";
    hari.startTime = DateTime::local(2025, 3, 12, 8);
    hari.endTime = std::nullopt;
    hari.status = TripStatus::active;
    hari.loadingTransactionId = "load1";
    hari.saleIds = {"h"};
    put("trips", "trip2", hari.toJson());
    TripModel other = trTrip("trip3", 1, 0, 0);
    other.businessId = "B2";
    other.salesmanId = "x1";
    other.saleIds = {"x"};
    put("trips", "trip3", other.toJson());
    for (auto [id, salesman, when, biz] :
         {std::tuple{"a", "s1", DateTime::local(2025, 3, 10, 11), "B1"},
          {"early", "s1", DateTime::local(2025, 3, 9, 23), "B1"},
          {"h", "s2", DateTime::local(2025, 3, 20, 9), "B1"},
          {"x", "x1", DateTime::local(2025, 3, 10, 11), "B2"}}) {
        SalesModel s = trSale(id, PaymentStatus::credit, 0, 100, 10, 60);
        s.salesmanId = salesman;
        s.saleDate = when;
        s.businessId = biz;
        put("sales", id, s.toJson());
    }

    // The empty second value asks for the trips of all salesmen, which an owner may see; the dates
    // bound the trips shown.
    const trip_report::Report r =
        trip_report::load(fs, {owner, std::nullopt, DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31)});
    ASSERT_EQ(r.trips.size(), 2u);
    EXPECT_EQ(r.trips[0].id, "trip2");  // newest start first
    // Ram and Hari only; the third salesman belongs to the other business.
    EXPECT_EQ(r.salesmen.size(), 2u);
    ASSERT_EQ(r.tripSales.at("trip1").size(), 2u);
    // The sales keep the order of the trip's saleIds, not date order: "early" is the older sale
    // but comes second. The deleted one is left out without failing the load.
    EXPECT_EQ(r.tripSales.at("trip1")[0].id, "a");
    EXPECT_EQ(r.tripSales.at("trip1")[1].id, "early");
    ASSERT_EQ(r.tripSales.at("trip2").size(), 1u);
    // Only the ids the span did not hold were read one by one.
    EXPECT_EQ(counting.saleReads.load(), 2);
    EXPECT_DOUBLE_EQ(r.tripCosts.at("trip2").loadCost, 2000);
    EXPECT_FALSE(r.tripCosts.contains("trip1"));

    // A salesman sees only his own trips, whatever filter is asked for.
    UserModel ramUser = test::userWithRole(UserRole::salesman, "s1", "Ram");
    ramUser.businessId = "B1";
    // The service keeps working on this session, so the signed-in user is replaced before the
    // second load, to agree with the user passed in the request.
    session.user.reset();
    session.user.emplace(ramUser);
    // The request asks for s2 but must give Ram's own trip. The end date is midnight at the start
    // of 10 March, while his trip begins at 08:00 that day, so the last day is taken whole.
    const auto own = trip_report::load(fs, {ramUser, std::string("s2"), DateTime::local(2025, 3, 1),
                                            DateTime::local(2025, 3, 10)});
    ASSERT_EQ(own.trips.size(), 1u);
    EXPECT_EQ(own.trips[0].id, "trip1");
    // There is no list of salesmen to choose from when the viewer is one himself.
    EXPECT_TRUE(own.salesmen.empty());
}

// Loaded 300 rice at 20 and 100 oil at 300; the office unloaded 100 rice
// mid-trip and Ram brought 20 back at the close; 180 rice sold for 4,320 and
// the 100 oil (40,000 on credit) came back whole from the shop. By hand:
// COGS (load - return) 36,000 - 2,400 = 33,600, less the oil back 30,000:
// 3,600 (180 x 20); sales 44,320 less returns 40,000: 4,320; profit 720.
// Each van move counts once, however found; every line is what it says.
TEST(TripReportFigures, EveryVanMoveOnceAndSalesNetOfTheirReturns) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "trips");
    test::FakeSession session;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    session.user.emplace(owner);
    FirestoreService fs(db, session);
    const clock::ScopedNow now(DateTime::local(2025, 3, 31, 12));
    auto put = [&](const std::string& collection, const std::string& id, Json data) {
        db.collection(collection).doc(id).set(std::move(data));
    };
    for (const auto& [id, price] : {std::pair{"rice", 20.0}, {"oil", 300.0}}) {
        ProductModel p = vrProduct(id, id);
        p.businessId = "B1";
        p.purchasePrice = price;
        put("products", id, p.toJson());
    }
    const auto move = [&](const std::string& id, VanTransactionType type, const DateTime& when,
                          std::vector<std::pair<std::string, std::int64_t>> items) {
        VanTransactionModel m = vrMove(type, when, std::move(items));
        m.id = id;
        m.businessId = "B1";
        put("van_transactions", id, m.toJson());
    };
    move("load", VanTransactionType::loading, vrAt(5, 7), {{"rice", 300}, {"oil", 100}});
    // The trip does not name this move; it is found because 13:00 lies within the trip's hours of
    // 08:00 to 18:00. The closing return is both named and at the edge of those hours, so it could
    // be found twice and must count once.
    move("office-unload", VanTransactionType::return_, vrAt(5, 13), {{"rice", 100}});
    move("close-return", VanTransactionType::return_, vrAt(5, 18), {{"rice", 20}});

    TripModel trip = trTrip("trip1", 44320, 0, 0);
    trip.businessId = "B1";
    // The loading took place at 07:00, before the trip's start, so only this link brings it in.
    trip.loadingTransactionId = "load";
    trip.returnTransactionId = "close-return";
    trip.saleIds = {"rice-sale", "oil-sale"};
    put("trips", "trip1", trip.toJson());
    SalesModel rice = trSale("rice-sale", PaymentStatus::paid, 4320, 0, 21.6, 3600);
    // trSale's line of 2 is rewritten to the real figures, which must still agree with the totals
    // passed in: 180 x 24 = 4,320 and 180 x 20 = 3,600.
    rice.lineItems[0].productId = "rice";
    rice.lineItems[0].quantity = rice.lineItems[0].baseQuantity = 180;
    rice.lineItems[0].unitPrice = 24;
    rice.lineItems[0].costPrice = 20;
    SalesModel oil = trSale("oil-sale", PaymentStatus::credit, 0, 40000, 200, 30000);
    oil.lineItems[0].productId = "oil";
    oil.lineItems[0].quantity = oil.lineItems[0].baseQuantity = 100;
    oil.lineItems[0].unitPrice = 400;
    oil.lineItems[0].costPrice = 300;
    for (SalesModel* s : {&rice, &oil}) {
        s->businessId = "B1";
        put("sales", s->id, s->toJson());
    }
    SalesReturnModel back;
    back.id = "ret1";
    back.businessId = "B1";
    back.originalSaleId = "oil-sale";
    back.refundMethod = "adjust_balance";
    // The goods came back on the 8th, three days after the trip closed. The return still belongs
    // to this trip because it names one of its sales.
    back.returnDate = vrAt(8, 10);
    back.lineItems = {{"oil", "oil", "", 100, 400, 40000, 1, "piece"}};
    back.totalReturnAmount = 40000;
    put("sales_returns", "ret1", back.toJson());

    const trip_report::Report r =
        trip_report::load(fs, {owner, std::nullopt, DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31)});
    ASSERT_EQ(r.trips.size(), 1u);
    const trip_report::TripCosts& costs = r.tripCosts.at("trip1");
    // 300 x 20 + 100 x 300 = 36,000 loaded. Returned are the office's 100 and Ram's 20 rice, 120 x
    // 20 = 2,400; counting the closing return twice would give 2,800.
    EXPECT_DOUBLE_EQ(costs.loadCost, 36000);
    EXPECT_DOUBLE_EQ(costs.returnCost, 2400);
    // This form takes the sales, costs and customer returns for the trip from the loaded report,
    // so it needs a trip that belongs to that report.
    const auto f = trip_report::figuresOf(r, r.trips[0]);
    EXPECT_DOUBLE_EQ(f.returns, 40000);
    EXPECT_DOUBLE_EQ(f.cogs, 33600);
    EXPECT_DOUBLE_EQ(f.returnsCost, 30000);
    EXPECT_DOUBLE_EQ(f.netCogs, 3600);
    EXPECT_DOUBLE_EQ(f.netSales, 4320);
    EXPECT_DOUBLE_EQ(f.profit, 720);
    EXPECT_DOUBLE_EQ(trip_report::bannerOf(r).profit, 720);
    const auto rows = trip_report::breakdown(r.trips[0], f);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& row : rows) shown.emplace_back(row.label, row.value);
    // Pins labels, values and order together. Customer returns bring in the rows for goods
    // returned, net COGS, sales returns and net sales, making 16 in all. Amounts taken off carry a
    // minus, and the commission stays at 21.60 + 200 = 221.60 although the oil came back.
    const std::vector<std::pair<std::string, std::string>> want{
        {"📦 Load Valuation", "Rs.36,000.00"},
        {"🔙 Return Valuation", "Rs.2,400.00"},
        {"COGS (Load − Return)", "Rs.33,600.00"},
        {"Goods Returned by Customers", "-Rs.30,000.00"},
        {"Net COGS", "Rs.3,600.00"},
        {"Total Sales", "Rs.44,320.00"},
        {"Sales Returns", "-Rs.40,000.00"},
        {"Net Sales", "Rs.4,320.00"},
        {"Cash Collected", "Rs.0.00"},
        {"Credit Given", "Rs.0.00"},
        {"Commission", "Rs.221.60"},
        {"Expenses", "Rs.0.00"},
        {"Damage Value", "Rs.0.00"},
        {"💰 Profit (Net Sales − Net COGS − Expenses)", "Rs.720.00"},
        {"Cash Deposited", "Rs.0.00"},
        {"✅ Balanced", "Rs.0.00"},
    };
    EXPECT_EQ(shown, want);

    // Unlinked, the returned goods come off at what their sale line cost.
    const auto unlinked = trip_report::returnsOf({rice, oil}, {back}, nullptr);
    EXPECT_DOUBLE_EQ(unlinked.amount, 40000);
    EXPECT_DOUBLE_EQ(unlinked.cost, 30000);
}

// Ram's morning trip (closed before closes named their moves) and his
// afternoon trip, which names its loading of 13:30, made before the morning
// trip closed at 13:55. Each move counts in one trip alone, and the banner
// is the sum of the cards: morning 10 rice loaded at 20, 2 back, 8 sold for
// 240 (profit 80); afternoon 20 loaded, 5 back, 15 sold for 450 (150).
// Sales are counted by how each was paid when made, whatever the invoice
// reads now.
TEST(TripReportFigures, AVanMoveCountsInTheOneTripThatNamesItAndTheBannerAddsTheCards) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "trips");
    test::FakeSession session;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    session.user.emplace(owner);
    FirestoreService fs(db, session);
    const clock::ScopedNow now(DateTime::local(2025, 3, 31, 12));
    const auto put = [&](const std::string& collection, const std::string& id, Json data) {
        db.collection(collection).doc(id).set(std::move(data));
    };
    ProductModel rice = vrProduct("rice", "Rice");
    rice.businessId = "B1";
    rice.purchasePrice = 20;
    put("products", "rice", rice.toJson());
    const auto move = [&](const std::string& id, VanTransactionType type, const DateTime& when, std::int64_t n) {
        VanTransactionModel m = vrMove(type, when, {{"rice", n}});
        m.id = id;
        m.businessId = "B1";
        put("van_transactions", id, m.toJson());
    };
    move("am-load", VanTransactionType::loading, vrAt(5, 7, 30), 10);
    // This loading falls inside the morning trip's hours, 08:00 to 13:55, yet the afternoon trip
    // names it. Matching by time alone would give the morning 400 of rice it never carried.
    move("pm-load", VanTransactionType::loading, vrAt(5, 13, 30), 20);
    move("am-back", VanTransactionType::return_, vrAt(5, 13, 50), 2);
    move("pm-back", VanTransactionType::return_, vrAt(5, 18), 5);
    // This trip names no van moves, so its loading of 07:30 and return of 13:50 must be found from
    // their times. The loading is half an hour before the start, so the search has to reach back
    // beyond the trip's own hours.
    TripModel am = trTrip("am", 240, 0, 0);
    am.businessId = "B1";
    am.startTime = vrAt(5, 8);
    am.endTime = vrAt(5, 13, 55);
    am.saleIds = {"am-sale"};
    put("trips", "am", am.toJson());
    TripModel pm = trTrip("pm", 450, 0, 0);
    pm.businessId = "B1";
    pm.startTime = vrAt(5, 14);
    pm.endTime = vrAt(5, 18, 5);
    // Names the afternoon's moves outright, which both claims them for this trip and keeps them
    // out of the morning's.
    pm.vanMoveIds = std::vector<std::string>{"pm-load", "pm-back"};
    pm.loadingTransactionId = "pm-load";
    pm.returnTransactionId = "pm-back";
    pm.saleIds = {"pm-sale", "pm-part"};
    put("trips", "pm", pm.toJson());
    // Sold on credit, since paid by a receipt: still a credit sale of the trip.
    SalesModel amSale = trSale("am-sale", PaymentStatus::paid, 0, 240, 0, 160);
    amSale.saleDate = vrAt(5, 9);
    SalesModel pmSale = trSale("pm-sale", PaymentStatus::paid, 300, 0, 0, 200);
    pmSale.saleDate = vrAt(5, 15);
    // The invoice reads paid now, but 50 in cash against 100 on credit at the time of sale makes
    // it a partial sale in the counts.
    SalesModel pmPart = trSale("pm-part", PaymentStatus::paid, 50, 100, 0, 100);
    pmPart.saleDate = vrAt(5, 16);
    for (SalesModel* s : {&amSale, &pmSale, &pmPart}) {
        s->businessId = "B1";
        SalesLineItem& l = s->lineItems[0];
        l.productId = "rice";
        // Derives the pieces from the amount so that the line and the total agree: 240 gives 8,
        // 300 gives 10 and 150 gives 5, so the afternoon sells 15.
        l.quantity = l.baseQuantity = s->totalAmount / 30;  // at 30, cost 20
        l.unitPrice = 30;
        l.costPrice = 20;
        put("sales", s->id, s->toJson());
    }

    const trip_report::Report r =
        trip_report::load(fs, {owner, std::nullopt, DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31)});
    // Both trips must be there before they are picked by position below; the newest start comes
    // first, so the afternoon is at 0 and the morning at 1.
    ASSERT_EQ(r.trips.size(), 2u);
    const auto fm = trip_report::figuresOf(r, r.trips[1]);
    const auto fp = trip_report::figuresOf(r, r.trips[0]);
    ASSERT_EQ(r.trips[1].id, "am");
    EXPECT_DOUBLE_EQ(fm.load, 200);
    EXPECT_DOUBLE_EQ(fm.returned, 40);
    // 240 - (10 x 20 - 2 x 20) = 80. The afternoon works out the same way: 450 - (20 x 20 - 5 x
    // 20) = 150.
    EXPECT_DOUBLE_EQ(fm.profit, 80);
    EXPECT_DOUBLE_EQ(fp.load, 400);
    EXPECT_DOUBLE_EQ(fp.returned, 100);
    EXPECT_DOUBLE_EQ(fp.profit, 150);
    // Compared with the sum of the cards, 230, so that a move counted in both trips, or in
    // neither, cannot leave the banner and the cards at odds.
    EXPECT_DOUBLE_EQ(trip_report::bannerOf(r).profit, fm.profit + fp.profit);
    // Taken from the cash and credit recorded with each sale. By payment status all three sales
    // read paid, which would give 1 paid here and 2 paid for the afternoon.
    EXPECT_EQ(std::tuple(fm.paidCount, fm.creditCount, fm.partialCount), std::tuple(0u, 1u, 0u));
    EXPECT_EQ(std::tuple(fp.paidCount, fp.creditCount, fp.partialCount), std::tuple(1u, 0u, 1u));
}

}  // namespace
}  // namespace tallyvo

// The data exports through the shared server: a period longer than many of
// the server's pages (small here) gives the same file as on one PC, and the
// server hands a long answer over only a page at a time.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <libpq-fe.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/database/remote_protocol.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/data_export_sets.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/period.h"

namespace tallyvo::server {
namespace {

// At 100 documents to a page these need at least five pages, so a read has to carry its place
// across several cursors.
constexpr int kSales = 420;

// Holds B1's records twice: in db_, behind the server that ServerTest sets up, and in local_, a
// SQLite database in a temporary folder. Both are filled before each test, so a test can run the
// same query or export on each and compare.
class RemoteExportTest : public ServerTest {
protected:
    // The base goes first because handler_ and db_, used here and in seedFirm, come from it. A
    // fatal assertion in SetUp makes GoogleTest skip the test body.
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // Pages of at most 100 documents and, past the first, 48 kB: a sale
        // with its lines is about half a kilobyte, so both limits cut.
        handler_->setPageLimits(100, 48 * 1024);
        local_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "onepc");
        seedFirm();
    }

    // The same documents in both databases, B1's and a few of B2's.
    void put(const std::string& collection, const Json& data, const std::string& business = "B1") {
        // Nothing is written yet: the record waits in a queue until the end of seedFirm. at()
        // throws if the JSON has no id, so no record is queued without its key.
        const std::string id = data.at("id").get<std::string>();
        pending_.push_back({Write{WriteKind::Set, collection, id, data}, business});
        // B2's records go to the server's queue alone. The expected files therefore hold no B2
        // row, and one that came over the server would break the comparison.
        if (business == "B1") localWrites_.push_back({collection, id, data});
    }

    // Builds the records from their index alone, so each run seeds the same data. The put calls
    // only queue; the commits at the end write the queues out.
    void seedFirm() {
        const std::vector<std::string> salesmen = {"sm1", "sm2", "sm3"};
        for (int i = 0; i < kSales; ++i) {
            SalesModel s;
            s.id = "s" + std::to_string(1000 + i);
            s.businessId = "B1";
            s.invoiceNumber = "INV-" + std::to_string(i);
            // Three sales to an instant, so pages end inside a tie; one in
            // ten falls before the period.
            const int step = i / 3;
            // Sales 0, 1 and 2 have step 0 and share 2024-01-01 08:00. Sale 9 has step 3 and goes
            // to 2023-06-04, leaving 10 and 11 tied at 2025-04-04 11:00. Days stop at 28, so the
            // date exists in every month.
            s.saleDate = i % 10 == 9 ? DateTime::local(2023, 6, 1 + step % 28, 9)
                                     : DateTime::local(2024 + step % 2, 1 + step % 12, 1 + step % 28, 8 + step % 9);
            s.salesmanId = salesmen[static_cast<std::size_t>(i) % salesmen.size()];
            // The first thirty sales carry another name for the same salesman id, so a set that
            // takes the name from a sale depends on which sale it reads, and in what order.
            s.salesmanName = i < 30 ? "Renamed " + s.salesmanId : "Salesman " + s.salesmanId;
            s.customerId = "c" + std::to_string(i % 7);
            // The comma and quotation marks here, and the line break in the notes below, are
            // characters that delimited text has to escape.
            s.customerName = i % 5 == 0 ? "Ward 5, Main Road \"Shop\"" : "Shop " + std::to_string(i % 7);
            // One to three lines a sale, so documents differ in size and the byte limit does not
            // cut at a fixed count.
            for (int l = 0; l <= i % 3; ++l) {
                SalesLineItem line;
                line.productId = "p" + std::to_string(l);
                line.productName = "Product " + std::to_string(l);
                line.quantity = 1 + (i + l) % 4;
                line.unitPrice = 100.05 + l;
                line.costPrice = l == 1 ? 0 : 80.5;
                line.discount = i % 4 == 0 ? 2.5 : 0;
                line.commission = 1.25 * l;
                line.conversionFactor = 1;
                line.baseQuantity = line.quantity;
                s.lineItems.push_back(line);
                // Sale 1 has 2 x 100.05 and 3 x 101.05 with no discount, 503.25 in all. Sale 0 has
                // one line of 100.05 less 2.5, which is 97.55.
                s.totalAmount += line.quantity * line.unitPrice - line.discount;
            }
            // Every third sale is paid in full. The others pay a tenth of their index, often not
            // exact in binary, so amounts must come through JSON and the server without changing
            // in print.
            s.cashReceived = i % 3 == 0 ? s.totalAmount : 0.1 * i;
            s.creditAmount = s.totalAmount - s.cashReceived;
            s.paymentStatus = i % 3 == 0 ? PaymentStatus::paid : PaymentStatus::partial;
            // Every fourth sale states a commission of zero and the rest leave the field at its
            // default, so a difference between the two cases has to survive the trip.
            if (i % 4 == 0) s.commissionAmount = 0.0;
            if (i % 11 == 0) s.notes = "line one\nline two, with a comma";
            s.createdAt = s.saleDate;
            s.updatedAt = s.saleDate;
            put("sales", s.toJson());
        }
        for (int i = 0; i < 150; ++i) {
            ReceiptModel r;
            r.id = "r" + std::to_string(100 + i);
            r.businessId = "B1";
            r.customerId = "c" + std::to_string(i % 7);
            r.customerName = "Shop " + std::to_string(i % 7);
            r.salesmanName = "Salesman";
            // Odd multiples of 10.005 end in half a cent, so the smallest change in a value on its
            // way could round to another printed amount.
            r.amount = 10.005 * i;
            r.paymentMode = i % 2 ? "cash" : "cheque";
            if (i % 2 == 0) r.chequeNumber = "CH" + std::to_string(i);
            // Month comes from i % 12 and day from i / 12, so no two receipts share an instant.
            // The last, 149, falls on 2025-06-13, and all 150 lie inside the period.
            r.receiptDate = DateTime::local(2024 + i % 2, 1 + i % 12, 1 + (i / 12) % 28, 10);
            put("receipts", r.toJson());
        }
        for (int i = 0; i < 30; ++i) {
            PurchaseModel p;
            p.id = "pu" + std::to_string(i);
            p.businessId = "B1";
            p.supplierName = "Supplier " + std::to_string(i % 3);
            // Records twelve apart get the same instant: 0, 12 and 24 all fall on 2024-01-02
            // 11:00. Their ids are not padded, so as text pu12 sorts before pu2.
            p.date = DateTime::local(2024 + i % 2, 1 + i % 12, 2, 11);
            PurchaseItemModel item;
            item.productName = "Product 0";
            item.quantity = 10 + i;
            item.purchasePrice = 80.5;
            item.total = item.quantity * item.purchasePrice;
            // The same item twice on one bill: two equal rows must both be kept. Purchase 0 comes
            // to 2 x 805 = 1610.
            p.items = {item, item};
            p.totalAmount = 2 * item.total;
            p.paidAmount = i % 2 ? p.totalAmount : 0;
            p.paymentMethod = "cash";
            put("purchases", p.toJson());
            ExpenseModel e;
            e.id = "e" + std::to_string(i);
            e.businessId = "B1";
            e.title = "Fuel " + std::to_string(i);
            e.category = "Fuel";
            e.amount = 500.25 + i;
            e.date = p.date;
            e.userName = "Owner";
            put("expenses", e.toJson());
        }
        // 250 customers take at least three pages. Only c0 to c6 appear on sales, where the name
        // is "Shop n" and not the "Customer n" given here.
        for (int i = 0; i < 250; ++i) {
            CustomerModel c;
            c.id = "c" + std::to_string(i);
            c.businessId = "B1";
            c.name = "Customer " + std::to_string(i);
            c.phone = "98" + std::to_string(10000000 + i);
            c.address = i % 4 == 0 ? "Ward 5, Main Road" : "Main Road";
            c.isActive = i % 9 != 0;
            c.openingBalance = i;
            put("customers", c.toJson());
        }
        for (int i = 0; i < 120; ++i) {
            ProductModel p;
            p.id = "p" + std::to_string(i);
            p.businessId = "B1";
            p.name = "Product " + std::to_string(i);
            p.category = "General";
            p.unit = "pcs";
            p.purchasePrice = 80.5;
            p.salesPrice = i % 10 == 0 ? 0 : 100.05;
            p.godownStock = i;
            p.isActive = i % 8 != 0;
            put("products", p.toJson());
            SupplierModel s;
            s.id = "su" + std::to_string(i);
            s.businessId = "B1";
            // Names run against the ids: su0 is "Supplier 119" and su119 is "Supplier 0". Sorting
            // by name and sorting by id thus give different files.
            s.name = "Supplier " + std::to_string(119 - i);
            s.isActive = i % 6 != 0;
            put("suppliers", s.toJson());
        }
        // Another business's sales in the same days never come along.
        for (int i = 0; i < 40; ++i) {
            SalesModel s;
            s.id = "x" + std::to_string(i);
            s.businessId = "B2";
            s.saleDate = DateTime::local(2024, 3, 3, 10);
            put("sales", s.toJson(), "B2");
        }
        std::map<std::string, std::vector<Write>> byBusiness;
        // The writes are moved out, which leaves pending_ with emptied entries, so seedFirm can
        // fill the databases only once per fixture.
        for (auto& [w, business] : pending_) byBusiness[business].push_back(std::move(w));
        // One commit per business, because the callback returns the same business for whatever
        // write it is handed. The init capture copies the name, as lambdas before C++20 cannot
        // capture a structured binding directly.
        for (auto& [business, writes] : byBusiness)
            db_->commitChecked({}, {}, std::move(writes),
                               [b = business](const Write&, const StoredDocument&, const std::optional<Json>&) {
                                   return std::optional<std::string>(b);
                               });
        WriteBatch batch = local_->batch();
        for (const auto& [collection, id, data] : localWrites_) batch.set(local_->collection(collection).doc(id), data);
        batch.commit();
    }

    // The file an export writes, as the export page joins its rows.
    static std::string exportText(FirestoreService& fs, const std::string& key, const data_export::Period& period,
                                  data_export::Progress* progress = nullptr) {
        std::string text;
        // Rows are counted instead of testing whether the text is empty, so an empty first row
        // would still be followed by a separator. No separator comes after the last row.
        std::size_t rows = 0;
        data_export::streamSet(
            fs, key, period,
            [&](const data_export::Row& row) {
                if (rows++ > 0) text += "\r\n";
                text += data_export::rowText(row);
            },
            progress);
        return text;
    }

    // Declared before local_ and so destroyed after it: the database is closed before its folder
    // is removed.
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> local_;
    std::vector<std::tuple<std::string, std::string, Json>> localWrites_;
    std::vector<std::pair<Write, std::string>> pending_;
};

TEST_F(RemoteExportTest, EverySetOfALongPeriodEqualsTheOnePcFile) {
    auto device = client(sessions_.issue({"o1", "owner", "B1"}));
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("o1", "B1"));
    // Both sides use the same service class, session and export code, so a difference between the
    // files can only come from the database underneath.
    FirestoreService overServer(*device, session);
    FirestoreService onePc(*local_, session);
    const data_export::Period period{DateTime::local(2024, 1, 1), DateTime::local(2025, 12, 31)};
    for (const auto& option : data_export::exportOptions()) {
        SCOPED_TRACE(option.key);
        const std::string expected = exportText(onePc, option.key, period);
        // Without this, a set that produced nothing on either side would pass as equal.
        ASSERT_FALSE(expected.empty());
        data_export::Progress progress;
        EXPECT_EQ(exportText(overServer, option.key, period, &progress), expected);
        if (std::string(option.key) == "sales") {
            // The period's sales, counted by the database: the 2023 ones and
            // B2's left out.
            const std::size_t inPeriod = kSales - kSales / 10;
            // 420 - 42 = 378. The total and the rows done must agree, or the progress shown would
            // stop short of the end or run past it.
            EXPECT_EQ(progress.total.load(), inPeriod);
            EXPECT_EQ(progress.done.load(), inPeriod);
        }
    }
}

// The instance's index on exactly the business and the given date of a
// collection (then the id), "" without one.
std::string businessDateIndex(const std::string& instance, const std::string& group, const std::string& date) {
    PGconn* pg = PQconnectdb(testsupport::postgresConninfo().c_str());
    std::string name;
    if (PQstatus(pg) == CONNECTION_OK) {
        // The collection is looked for in the text of the index definition, as a condition of the
        // form grp = 'sales'::text.
        const std::string grp = "%grp = '" + group + "'::text%";
        const char* params[] = {instance.c_str(), grp.c_str()};
        // The backslash makes the underscore literal; on its own it would match any character in
        // LIKE. The instance's name is the schema's name.
        PGresult* r = PQexecParams(pg,
                                   "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = $1 AND "
                                   "indexname LIKE 'x\\_%' AND indexdef LIKE $2",
                                   2, nullptr, params, nullptr, nullptr, 0);
        // A failed query gives no rows to loop over, so the function returns "" just as it does
        // when no index fits.
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
            // Its columns, split at the commas outside brackets: parent,
            // the business, the date, id.
            const std::string def = PQgetvalue(r, i, 1);
            const auto open = def.find("btree (");
            if (open == std::string::npos) continue;
            std::vector<std::string> columns(1);
            int depth = 0;
            // Starts after the 7 characters of "btree (". Brackets inside a column raise the
            // depth, so their commas do not split; the bracket that closes the list takes it to -1
            // and ends the walk.
            for (std::size_t at = open + 7; at < def.size() && depth >= 0; ++at) {
                const char ch = def[at];
                depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
                if (depth < 0) break;
                if (ch == ',' && depth == 0)
                    columns.emplace_back();
                else
                    columns.back() += ch;
            }
            // Splitting keeps the blank after each comma, hence " id" with a space. The exact
            // match also turns away an id column with DESC or another suffix.
            if (columns.size() == 4 && columns[0] == "parent" && columns[1].find("'businessId'") != std::string::npos &&
                columns[2].find("'" + date + "'") != std::string::npos && columns[3] == " id")
                name = PQgetvalue(r, i, 0);
        }
        // libpq leaves results and connections to the caller: each result is cleared, and PQfinish
        // is called even when the connection failed.
        PQclear(r);
    }
    PQfinish(pg);
    return name;
}

// A page of a long set, as the server reads it from PostgreSQL with the
// program's indexes: walked backward through the index on exactly the
// business and the date, which holds the whole order, so no page sorts the
// rest of the period.
TEST_F(RemoteExportTest, ALongSetsPageWalksAnIndexWithoutSorting) {
    // The indexes must exist before their names are looked up and the plans are asked for.
    db_->prepareIndexes(indexShapes());
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("o1", "B1"));
    FirestoreService direct(*db_, session);
    const data_export::Period period{DateTime::local(2024, 1, 1), DateTime::local(2025, 12, 31)};
    for (const std::string key : {"sales", "commission", "receipts"}) {
        SCOPED_TRACE(key);
        // Commission is checked against the index on sales and saleDate, the same one as the sales
        // set; receipts have their own.
        const bool receipts = key == "receipts";
        const std::string index =
            businessDateIndex(instance_, receipts ? "receipts" : "sales", receipts ? "receiptDate" : "saleDate");
        ASSERT_FALSE(index.empty());
        // Explains one row more than a page of kPageRows, the protocol's constant, not the 100
        // that SetUp gave the handler.
        const std::string plan = db_->explainQuery(data_export::exportQuery(direct, key, period).limit(static_cast<std::int64_t>(remote::kPageRows) + 1));
        // The blank after the name keeps a longer index name that begins the same way from
        // matching.
        EXPECT_NE(plan.find("Index Scan Backward using " + index + " "), std::string::npos) << plan;
        // Also catches "Incremental Sort", which PostgreSQL uses when an index gives only part of
        // the order.
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    }
}

TEST_F(RemoteExportTest, ALongAnswerComesOnlyAPageAtATime) {
    auto device = client(sessions_.issue({"o1", "owner", "B1"}));
    const Query sales = device->collection("sales").where("businessId", "==", "B1");
    const Query localSales = local_->collection("sales").where("businessId", "==", "B1");
    // Compares ids in order, which shows a document lost, repeated or misplaced at a page's edge.
    const auto ids = [](const QuerySnapshot& snap) {
        std::vector<std::string> out;
        for (const auto& d : snap.docs()) out.push_back(d.id());
        return out;
    };
    // Asked for whole, an answer longer than a page is refused, not cut.
    EXPECT_EQ(codeOf([&] { device->call(Json{{"op", "query"}, {"query", remote::encodeQuery(sales)}}); }),
              DatabaseError::Code::ResourceExhausted);
    // A page that holds it all is answered as before.
    EXPECT_EQ(device->call(Json{{"op", "query"}, {"query", remote::encodeQuery(sales.limit(20))}})["docs"].size(), 20u);
    // A cursor of the wrong shape is refused.
    EXPECT_EQ(codeOf([&] {
                  device->call(Json{{"op", "query"},
                                    {"query", remote::encodeQuery(sales.orderBy("saleDate"))},
                                    {"page", true},
                                    {"after", Json::array({"x"})}});
              }),
              DatabaseError::Code::InvalidArgument);
    // Read a page at a time: the same documents in the same order as on one
    // PC, whatever the order's directions and ties, a limit counted over pages.
    const std::vector<std::pair<Query, Query>> cases = {
        {sales, localSales},
        {sales.orderBy("saleDate", Direction::Descending), localSales.orderBy("saleDate", Direction::Descending)},
        {sales.orderBy("saleDate").limit(250), localSales.orderBy("saleDate").limit(250)},
        {sales.orderBy("salesmanId").orderBy("saleDate", Direction::Descending),
         localSales.orderBy("salesmanId").orderBy("saleDate", Direction::Descending)},
        {sales.where("saleDate", ">=", dateText(DateTime::local(2025, 1, 1))).orderBy("saleDate", Direction::Descending),
         localSales.where("saleDate", ">=", dateText(DateTime::local(2025, 1, 1)))
             .orderBy("saleDate", Direction::Descending)},
        {sales.changedAfter(0), localSales.changedAfter(0)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The local answer is the reference. With limit(250) the server's pages could be 100, 100
        // and 50, or more if the byte limit cuts first, and must still add up to 250.
        const auto expected = ids(cases[i].second.get());
        EXPECT_EQ(ids(cases[i].first.get()), expected);
        // forEach hands documents over one by one and must visit the same ones, in the same order,
        // as get().
        std::vector<std::string> streamed;
        cases[i].first.forEach([&](const DocumentSnapshot& d) { streamed.push_back(d.id()); });
        EXPECT_EQ(streamed, expected);
    }
}

}  // namespace
}  // namespace tallyvo::server

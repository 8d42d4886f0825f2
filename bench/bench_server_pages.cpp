// The first view of the office's pages on a device over the shared server:
// the firm of bench_pages (support/bench_firm.h, two years, 120,024 sales)
// in PostgreSQL, the program's indexes and running figures made as the
// server's start and a restore make them, read through tallyvo-server (its
// own process) by the data service, against hand-written PostgreSQL
// computing the same figures from tables of its own in the same run.
//   RecentTransactions: the feed's first page and its counts and totals.
//   SalesList: the month's summary, its first page and the products.
//   Dashboard: the year's figures, then its best products.
//   ProfitLoss: the months' figures and the year's.
//   ProductProfit: every product's row.
//   VanStock: one salesman's van and his newest fortnight of days.
//   CustomerLedger: the newest page of the busiest customer's ledger with
//     its totals; CustomerProfile: his whole timeline.
//   Ageing, Reminders: the office's receivables and the reminders' first
//     page of invoices.
//   CustomerList: every customer with his balance.
// The other roles, each on a device of its own signed in as that role (the
// staff by code and phone), so the server holds each to what it may read:
//   SalesmanHome, MyCustomers, SalesmanVanStock, TripReports (his last 30
//     days), MySales (his month): the salesman's pages;
//   AccountantHome (today's figures), AccountantDashboard;
//   Godown: the storekeeper's home and godown page (the products' stock).
//   ProductProfile (the owner's), StorekeeperProductProfile: one product's
//     figures and the newest 100 rows of its stock ledger, the figure its
//     newest running balance; the hand-written side sums the product's
//     lines out of every sale, bill and return and reads its newest lines.
//   SalesReturnEntry: the return picker's newest 100 sales and a customer's
//     name typed into it (the sales found), against a scan of the sales.
// Before the benchmarks, a walk opens every page once on its fresh device
// (the server's caches cold for it), then streams every export data set for
// the whole period through the server as the export page writes its file.
// Prints each ratio, each step of the walk with its time and the server's
// peak meanwhile, and the server process's resident memory: idle, its peak
// over the walk and what it holds a moment after, and its peak over the
// benchmarks.
//
// Needs PostgreSQL: uses the cluster named by TALLYVO_TEST_PG_STATE, or
// starts a throw-away one with scripts/pg-test-cluster.sh.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/trip_model.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_document_db.h"
#include "screens/inventory/godown_rules.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/data_export_sets.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "screens/reports/trip_report_figures.h"
#include "screens/reports/van_stock_figures.h"
#include "screens/sales/recent_transactions_rules.h"
#include "screens/salesman/salesman_home_rules.h"
#include "screens/salesman/salesman_list_rules.h"
#include "services/customer_ledger_pages.h"
#include "services/day_figures.h"
#include "services/feed_by_page.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/period.h"
#include "services/product_ledger_pages.h"
#include "services/product_price_lines.h"
#include "services/sale_search.h"
#include "services/receivables_book.h"
#include "services/sales_by_page.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/bench_size.h"
#include "support/pg_cluster.h"
#include "support/ratio_reporter.h"
#include "support/server_process.h"
#include "utils/customer_ledger.h"
#include "utils/customer_rules.h"
#include "utils/receivables.h"

namespace {

using namespace tallyvo;
namespace feed = tallyvo::feed;
namespace dashboard = tallyvo::dashboard;
using Clock = std::chrono::steady_clock;

// The feed, the sales list and the reminders use this page size. salesListRaw writes the same 40
// as a literal in its SQL, so the two must change together or the sides read different amounts.
constexpr int kPage = 40;
constexpr int kLedgerPage = 80;
// The id follows the "s" plus number pattern of the seeded salesmen, so the firm needs at least
// four of them (s0 to s3) for this one to exist and have his van figures worked out.
const char* const kVanSalesman = "s3";

// Measured on the steady clock, so a change of the system time during a run cannot bend a figure.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- Hand-written PostgreSQL ----------------------------------------------------------------

class RawPg {
public:
    // A failed connection throws with libpq's own message, so a constructed RawPg starts out with
    // a working connection. Raising the message level silences notices such as those of DROP ...
    // IF EXISTS on a missing schema.
    explicit RawPg(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
        exec("SET client_min_messages = warning");
    }
    ~RawPg() { PQfinish(c_); }
    // The destructor finishes the connection, so a copy would close it twice.
    RawPg(const RawPg&) = delete;
    RawPg& operator=(const RawPg&) = delete;

    // Owns one libpq result and clears it at the end of its life. The pointers text() returns
    // point into that result, so they must not outlive it; query() hands it out by unique_ptr, and
    // a caller that keeps a text copies it.
    struct Result {
        PGresult* r = nullptr;
        ~Result() { PQclear(r); }
        int rows() const { return PQntuples(r); }
        const char* text(int row, int col) const { return PQgetvalue(r, row, col); }
        // libpq gives an empty string for SQL NULL, which atof turns into 0, so a sum over no rows
        // reads as 0 here. Where NULL and 0 mean different things, the caller has to ask null()
        // first.
        double number(int row, int col) const { return std::atof(PQgetvalue(r, row, col)); }
        bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
        template <class R>
        std::vector<R> records(int col = 0) const {
            // Parses one JSON column of the rows in row order, so out[i] belongs to row i.
            // productProfitRaw and rawOpenBook rely on that when they pair a record with the other
            // columns of its row.
            std::vector<R> out;
            out.reserve(static_cast<std::size_t>(rows()));
            for (int i = 0; i < rows(); ++i) out.push_back(R::fromJson(Json::parse(text(i, col))));
            return out;
        }
    };

    void exec(const std::string& sql) {
        PGresult* r = PQexec(c_, sql.c_str());
        const auto status = PQresultStatus(r);
        // The message belongs to the result, so it is copied before PQclear frees it.
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(error + sql);
    }
    // Parameters travel as text and the server works out their types from the SQL. Only a
    // statement that returns a row set passes; a plain command ends in TUPLES_OK's absence and
    // throws, so those go through exec().
    std::unique_ptr<Result> query(const std::string& sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> values;
        // These are bare pointers into params, which stays alive until PQexecParams has returned.
        for (const auto& p : params) values.push_back(p.c_str());
        auto out = std::make_unique<Result>();
        // The result is stored in its owner before the status is looked at, so the throw below
        // still clears it.
        out->r = PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0);
        if (PQresultStatus(out->r) != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(out->r) + sql);
        return out;
    }
    // Rows in COPY text form, one line each.
    void copyIn(const std::string& sql, const std::vector<std::string>& lines) {
        // The lines must already be escaped by copyField where needed, with tabs between columns
        // and a newline at the end. An empty list is a valid COPY of no rows.
        PGresult* r = PQexec(c_, sql.c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            const std::string error = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(error);
        }
        PQclear(r);
        for (const auto& l : lines) PQputCopyData(c_, l.data(), static_cast<int>(l.size()));
        PQputCopyEnd(c_, nullptr);
        // The first result after the end of the data tells whether the COPY went through. The
        // connection takes no new command until PQgetResult has returned null, so the outcome is
        // kept, the rest drained, and only then is an error thrown.
        r = PQgetResult(c_);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        while ((r = PQgetResult(c_)) != nullptr) PQclear(r);
        if (!ok) throw std::runtime_error(error);
    }

private:
    PGconn* c_;
};

// Escapes a value for COPY's text form, where tab and newline separate columns and rows and a
// backslash starts an escape. JSON text holding the two characters \n leaves here as \\n, and COPY
// turns it back into \n; without the doubling the JSON would receive a real line break. A null
// pointer becomes \N, which COPY reads as NULL.
std::string copyField(const char* text) {
    if (text == nullptr) return "\\N";
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *p;
        }
    }
    return out;
}

// ---- The firm ---------------------------------------------------------------------------------

struct FirstOpening {
    std::string name;
    double ms = 0;
    double serverPeakMb = 0;  // the server's resident memory at its highest meanwhile
};

// The walk's memory: the server's peak over every page and export, and
// what it holds a moment after the last.
struct WalkMemory {
    double peakMb = 0;
    double afterMb = 0;
};

// One signed-in device over the server and the data service on it.
struct Device {
    Device(std::string uid, UserRole role) : session("B1", uid, role, true) {}
    // The client carries the tokens and the service is built on it together with the session. The
    // owner connects with his token alone; the staff pass the company account's device token and
    // their own staff token.
    void connect(const bench::ServerProcess& server, const std::string& token, const std::string& staffToken = {}) {
        client = server.connect(token, staffToken);
        service = std::make_unique<FirestoreService>(*client, session);
    }
    void close() {
        // The service was built on the client, so it goes first.
        service.reset();
        client.reset();
    }
    FirestoreService* operator->() const { return service.get(); }
    FirestoreService& operator*() const { return *service; }

    // The order of these three matters: members are destroyed from the last to the first, so the
    // service goes before the client and the session it was built from.
    bench::BenchSession session;
    std::unique_ptr<RemoteDocumentDatabase> client;
    std::unique_ptr<FirestoreService> service;
};

// Holds one seeded firm in two shapes, the program's own instance and a raw schema beside it, plus
// the server process and four signed-in devices. The constructor's order counts: records, indexes,
// worked-out figures, raw tables taken from those figures, accounts, then the server and its
// devices.
struct Fixture : bench::BenchFixture {
    std::string conninfo = bench::postgresConninfo("server-pages");
    // The process id in the name keeps two runs on the same cluster apart, and rawSchema is built
    // from it, so it has to be declared first.
    std::string instance = "srvpages_" + std::to_string(::getpid());
    std::string rawSchema = instance + "_raw";
    std::unique_ptr<PostgresDocumentDatabase> pg;
    bench::FirmSeeded firm;
    std::unique_ptr<RawPg> hand;
    std::unique_ptr<bench::ServerProcess> server;
    // Each role on a device of its own, signed in as it would be.
    Device owner{"owner1", UserRole::owner};
    Device salesman{kVanSalesman, UserRole::salesman};
    Device accountant{"acc1", UserRole::accountant};
    Device storekeeper{"store1", UserRole::storekeeper};
    CustomerModel shown;
    std::map<std::string, double> setupMs;
    double idleMb = 0;

    Fixture() : BenchFixture("server-pages") {
        // Clears what an earlier run that ended early may have left under the same process id.
        PostgresDocumentDatabase(conninfo, instance).dropInstance();
        pg = std::make_unique<PostgresDocumentDatabase>(conninfo, instance);
        auto start = Clock::now();
        // Records go to PostgreSQL only while this pointer is set. It is cleared straight after
        // seeding, so later steps have to name the database they write to.
        seedInto = pg.get();
        firm = bench::seedFirm(*this);
        seedInto = nullptr;
        setupMs["records written"] = msSince(start);

        // What the server's start makes, and what a restore works out after
        // its records, in process on the same database.
        start = Clock::now();
        prepareIndexes(*pg);
        setupMs["indexes made"] = msSince(start);
        start = Clock::now();
        // An in-process service on the same database, used for the set-up alone; the pages
        // measured later go through the devices.
        FirestoreService direct(*pg, session);
        // The running figures have to be complete before copyRaw, which takes what each sale owes
        // and what each product sold from this service.
        direct.rebuildSettlements(true);
        std::vector<std::string> salesmen;
        // Builds the ids s0, s1 and so on up to the firm's number of salesmen.
        for (int k = 0; k < firm.shape.salesmen; ++k) salesmen.push_back("s" + std::to_string(k));
        direct.rebuildVanStock(salesmen);
        rebuildProductLines(direct);
        day_figures::rebuildDays(direct);
        setupMs["figures worked out"] = msSince(start);

        start = Clock::now();
        copyRaw(direct);
        setupMs["raw tables"] = msSince(start);

        // The server, and the owner's account on it.
        LocalAccountOptions cheap;
        // A cheap password hash keeps the account's creation and sign-ins from stretching the
        // set-up; the account goes with the instance at the end of the run.
        cheap.passwordOps = 1;
        cheap.passwordMemory = 8192;
        LocalAccountStore accounts(*pg, nullptr, cheap);
        // The store assigns the uid, so the user record is written under that id. It ties the
        // account to business B1, the one the seeded records belong to, and gives it the owner's
        // role.
        const std::string uid = accounts.createEmailAccount("owner@pages.example", "secret-pass");
        pg->doc("users/" + uid).set({{"id", uid}, {"businessId", "B1"}, {"role", "owner"}, {"name", "Owner"}});
        const std::string token = accounts.signInWithEmail("owner@pages.example", "secret-pass").token;
        // The staff sign in on a device of the company account, by code and phone.
        const auto signedIn = accounts.signInWithEmail("owner@pages.example", "secret-pass");
        // The salesman's record gets a code and a phone by update, leaving his other fields as
        // they are. The accountant's and the storekeeper's records are set whole below, so they
        // carry their business and role as well.
        pg->doc(std::string("users/") + kVanSalesman).update({{"staffCode", "SAL-3"}, {"phone", "9800000003"}});
        for (const auto& [id, role, code, phone] :
             {std::tuple{"acc1", "accountant", "ACC-1", "9800000101"}, std::tuple{"store1", "storekeeper", "STO-1", "9800000102"}})
            pg->doc(std::string("users/") + id)
                .set({{"id", id}, {"businessId", "B1"}, {"role", role}, {"name", id}, {"isActive", true},
                      {"staffCode", code}, {"phone", phone}});
        // Signs one member of the staff in on the company's device token. The code and phone must
        // match what was written to the user records above, so this can only be called after them.
        const auto staffToken = [&](const char* code, const char* phone) {
            return accounts.signInStaff(signedIn.deviceToken, code, phone).token;
        };
        start = Clock::now();
        // Started last, when records, indexes, figures and accounts are in place, so the process
        // begins with a finished database. Its log goes to the fixture's folder, from where main
        // can copy it.
        server = std::make_unique<bench::ServerProcess>(conninfo, instance, std::vector<std::string>{"--slow-ms", "100"},
                                                        (folder / "server.log").string());
        owner.connect(*server, token);
        // Covers the process's start and the owner's connection, not the staff's sign-ins below.
        setupMs["server started"] = msSince(start);
        salesman.connect(*server, signedIn.deviceToken, staffToken("SAL-3", "9800000003"));
        accountant.connect(*server, signedIn.deviceToken, staffToken("ACC-1", "9800000101"));
        storekeeper.connect(*server, signedIn.deviceToken, staffToken("STO-1", "9800000102"));
        // Taken with the four devices connected and no page opened yet.
        idleMb = server->residentMb();
        // The peak from here on is what the pages cost it.
        server->resetPeak();
    }
    // Devices close first, then the server stops, and only then are the schema and the instance
    // dropped, so nothing still reads the tables. Errors end here because an exception leaving a
    // destructor would end the program.
    ~Fixture() override {
        for (Device* d : {&owner, &salesman, &accountant, &storekeeper}) d->close();
        server.reset();
        try {
            hand->exec("DROP SCHEMA IF EXISTS " + rawSchema + " CASCADE");
            pg->dropInstance();
        } catch (const std::exception&) {
        }
    }
    // The last seeded day's year, which the dashboard and profit pages show.
    int year() const { return firm.until.year(); }

    // The raw side's tables: the seeded rows (id, business_id, date, data),
    // indexed as a hand-written schema would be for these pages, and the
    // figures a hand-written design would keep (what each sale still owes,
    // each customer's opening balance still owed, each product's sales).
    void copyRaw(FirestoreService& direct) {
        // This connection stays open for the whole run and carries the hand-written queries of the
        // benchmarks too.
        hand = std::make_unique<RawPg>(conninfo);
        hand->exec("DROP SCHEMA IF EXISTS " + rawSchema + " CASCADE");
        hand->exec("CREATE SCHEMA " + rawSchema);
        for (const char* t : bench::kFirmTables) {
            const std::string table = rawSchema + "." + t;
            // The "C" collation compares bytes, so dates kept as text with the year first, then
            // month and day, sort by time. The range conditions and ORDER BY date in the raw
            // queries depend on it.
            hand->exec("CREATE TABLE " + table + "(id text COLLATE \"C\" PRIMARY KEY, business_id text COLLATE \"C\","
                      " date text COLLATE \"C\", data jsonb)");
            // The rows come out of the fixture's SQLite tables, with the columns in the same order
            // as the COPY below names them.
            sqlite3_stmt* st = prepare(std::string("SELECT id, business_id, date, data FROM ") + t);
            std::vector<std::string> lines;
            const auto flush = [&] {
                hand->copyIn("COPY " + table + "(id, business_id, date, data) FROM STDIN", lines);
                lines.clear();
            };
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string line;
                // Joins the four columns with tabs, none before the first. A NULL column comes as
                // a null pointer, which copyField writes as \N.
                for (int c = 0; c < 4; ++c)
                    line += (c ? "\t" : "") + copyField(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                lines.push_back(line + "\n");
                // Sends the rows in batches to bound the memory held. With 12,000 rows, two full
                // batches go out here and the remaining 2,000 in the flush after the loop.
                if (lines.size() >= 5'000) flush();
            }
            sqlite3_finalize(st);
            flush();
            // Made after the rows are in, which is cheaper than keeping an index up to date row by
            // row. Read backwards it gives a business's newest records first, as the page queries
            // order them.
            hand->exec("CREATE INDEX ON " + table + "(business_id, date, id)");
        }
        const std::string s = rawSchema + ".";
        for (const char* t : {"sales", "receipts", "sales_returns"})
            hand->exec("CREATE INDEX ON " + s + t + "(business_id, (data->>'customerId'), date)");
        // The salesman's pages filter on an expression over the JSON, so the index has to be on
        // that same expression for PostgreSQL to use it.
        hand->exec("CREATE INDEX ON " + s + "sales(business_id, (data->>'salesmanId'), date)");
        hand->exec("CREATE INDEX ON " + s + "trips(business_id, (data->>'salesmanId'), date)");
        hand->exec("CREATE INDEX ON " + s + "customers(business_id, (data->>'createdBySalesmanId'))");
        // The firm moves no goods by van; the trip report still looks.
        hand->exec("CREATE TABLE " + s + "van_transactions(id text PRIMARY KEY, business_id text COLLATE \"C\","
                  " date text COLLATE \"C\", data jsonb)");
        hand->exec("CREATE INDEX ON " + s + "van_transactions(business_id, (data->>'salesmanId'), date)");
        // The default of 0 matters: a sale that gets no amount below counts as settled, and
        // rawOpenBook leaves it out. The customers' opening_owed works the same way.
        hand->exec("ALTER TABLE " + s + "sales ADD COLUMN owed double precision NOT NULL DEFAULT 0");
        hand->exec("ALTER TABLE " + s + "customers ADD COLUMN opening_owed double precision NOT NULL DEFAULT 0");
        // What the postings keep, taken from the service's own figures.
        std::vector<std::string> ids;
        for (const auto& c : direct.getCustomers()) ids.push_back(c.id);
        std::vector<std::string> owed, opening;
        // Reads the owed amounts for 200 customers at a time. With 450 customers the ranges are 0
        // to 199, 200 to 399 and 400 to 449, the last one cut short by the min.
        for (std::size_t i = 0; i < ids.size(); i += 200) {
            const auto book = readOwedBook(direct, {ids.begin() + static_cast<std::ptrdiff_t>(i),
                                                    ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + 200))});
            // The ids are written without copyField, so they must hold no tab, newline or
            // backslash. to_string keeps six decimals of the amount.
            for (const auto& o : book.sales) owed.push_back(o.sale.id + "\t" + std::to_string(o.owed) + "\n");
            for (const auto& [id, v] : book.openingOwed) opening.push_back(id + "\t" + std::to_string(v) + "\n");
        }
        // A temporary table belongs to this connection and goes with it. It serves twice, for the
        // sales and then for the opening balances, which is why it is truncated in between: rows
        // left over would mix the two.
        hand->exec("CREATE TEMP TABLE owed(id text, v double precision)");
        hand->copyIn("COPY owed FROM STDIN", owed);
        hand->exec("UPDATE " + s + "sales x SET owed = o.v FROM owed o WHERE x.id = o.id");
        hand->exec("TRUNCATE owed");
        hand->copyIn("COPY owed FROM STDIN", opening);
        hand->exec("UPDATE " + s + "customers x SET opening_owed = o.v FROM owed o WHERE x.id = o.id");
        // A partial index that holds only the open sales. PostgreSQL can use it only for a query
        // that itself asks for owed > 0, as rawOpenBook does.
        hand->exec("CREATE INDEX ON " + s + "sales(business_id, (data->>'customerId'), date) WHERE owed > 0");
        // The column order is shared by three places: this table, the COPY lines built below, and
        // the order in which productProfitRaw fills ProductSaleTotals. Moving one column means
        // moving it in all of them.
        hand->exec("CREATE TABLE " + s + "product_sold(id text PRIMARY KEY, units double precision, quantity double "
                  "precision, amount double precision, discount double precision, costed double precision, "
                  "uncosted double precision)");
        std::vector<std::string> sold;
        for (const auto& [p, f] : productsWithSoldFigures(direct)) {
            const auto& t = f.totals;
            sold.push_back(p.id + "\t" + std::to_string(t.units) + "\t" + std::to_string(t.quantity) + "\t" +
                           std::to_string(t.amount) + "\t" + std::to_string(t.discount) + "\t" +
                           std::to_string(t.costed) + "\t" + std::to_string(t.uncosted) + "\n");
        }
        hand->copyIn("COPY " + s + "product_sold FROM STDIN", sold);
        // Gives the planner statistics on the freshly loaded tables. Without them the hand-written
        // side could run on poor plans and the ratio would flatter the server.
        hand->exec("ANALYZE");
        // The customer with the most sales, whose ledger and profile open.
        const auto busiest = hand->query("SELECT data->>'customerId', count(*) FROM " + s +
                                        "sales WHERE business_id = 'B1' GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 1");
        const auto customer = hand->query("SELECT data FROM " + s + "customers WHERE id = $1", {busiest->text(0, 0)});
        // Throws when no such customer is found, so shown is a real record once the set-up is
        // through.
        shown = customer->records<CustomerModel>().at(0);
    }

    std::string t(const char* table) const { return rawSchema + "." + table; }
};

// Filled by walkStep in the order of the walk and printed by main after the benchmarks.
std::vector<FirstOpening>& firstOpenings() {
    static std::vector<FirstOpening> v;
    return v;
}

// Declared ahead because fixture() starts the walk, while the walk needs the page list further
// down.
void openEachPage(Fixture& f);

// Builds the firm and runs the walk on the first call, whichever comes first: a benchmark or
// main's closing report. The walk is therefore over before any benchmark is timed. The fixture
// lives until the program exits, when its destructor drops what it made.
Fixture& fixture() {
    static std::unique_ptr<Fixture> f;
    if (!f) {
        f = std::make_unique<Fixture>();
        openEachPage(*f);
    }
    return *f;
}

// ---- The pages through the server -----------------------------------------------------------

SalesQuery monthQuery(const Fixture& f) {
    SalesQuery q;
    q.startDate = DateTime::local(f.firm.until.year(), f.firm.until.month(), 1);
    q.endDate = f.firm.until.addDays(1);
    return q;
}

// Stands in for today, so ages and due amounts follow from the seeded data and do not shift with
// the day the benchmark is run.
DateTime now(const Fixture& f) { return f.firm.until.addDays(1); }

// Gives no date for whatever id it is asked about. Both reminder sides pass it, so their rows are
// built from the same input.
const auto kNever = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };

std::size_t recentService(Fixture& f) {
    // A new pager on each call, so each iteration reads the first page again and never moves on to
    // the second.
    FeedPages pages(feed::kindsOf("All"));
    const auto items = pages.next(*f.owner, kPage);
    // The totals are read for their cost. The figure returned is the number of items, so the
    // totals themselves are not compared with the hand-written side.
    benchmark::DoNotOptimize(getFeedTotals(*f.owner));
    return items.size();
}

// The month's total is the figure compared; the first page and the products are timed along with
// it.
double salesListService(Fixture& f) {
    const auto totals = getSalesTotals(*f.owner, monthQuery(f), std::nullopt);
    benchmark::DoNotOptimize(getSalesPage(*f.owner, monthQuery(f), std::nullopt, std::nullopt, kPage));
    benchmark::DoNotOptimize(f.owner->getProducts());
    return totals.total;
}

// What shows first; the best products follow.
double dashboardFirstService(Fixture& f) {
    return dashboard::loadFirst(*f.owner, f.year(), f.year()).figures.totalSales;
}

// The two reads follow each other as on the page: the figures first, then the best products added
// to the same load. The best products count in the time but not in the figure compared.
double dashboardService(Fixture& f) {
    auto load = dashboard::loadFirst(*f.owner, f.year(), f.year());
    dashboard::addBestProducts(*f.owner, load);
    return load.figures.totalSales;
}

double profitLossService(Fixture& f) {
    const auto ledger = profit_loss::load(*f.owner, f.year());
    // Adds the net profit over the months to the year's own, so one number covers both tables and
    // an error in either moves it.
    return profit_loss::monthly(ledger, f.year()).total.netProfit +
           profit_loss::yearly(ledger, DateTime::local(f.year(), 1, 1)).total.netProfit;
}

double productProfitService(Fixture& f) {
    const auto rows = product_profit::load(*f.owner, product_profit::SortKey::profit).rows;
    // Only the first row's profit is compared, while the whole table is loaded and worked out.
    // With no rows the figure is 0, on both sides.
    return rows.empty() ? 0 : rows.front().profit;
}

// The number of days in the report is the figure. The van's stock is read for its cost alone.
std::size_t vanStockService(Fixture& f) {
    benchmark::DoNotOptimize(f.owner->getVanStock(kVanSalesman));
    return van_report::load(*f.owner, kVanSalesman).dailyStats.size();
}

double ledgerService(Fixture& f) {
    CustomerLedgerPages pages(f.shown, {});
    const auto page = pages.next(*f.owner, kLedgerPage);
    benchmark::DoNotOptimize(customerLedgerTotals(*f.owner, f.shown, {}));
    // The first row's balance is the newest one, his closing balance, which ledgerRaw sums up
    // directly.
    return page.empty() ? 0 : page.front().balance;
}

double profileService(Fixture& f) {
    // Neither query has a date or a limit, so the timeline is built from all his sales, receipts
    // and returns.
    SalesQuery sq;
    sq.customerId = f.shown.id;
    ReceiptQuery rq;
    rq.customerId = f.shown.id;
    return customer_rules::buildTimeline(f.shown, f.owner->getSales(sq), f.owner->getReceipts(rq),
                                         f.owner->getSalesReturns(f.shown.id))
        .currentBalance;
}

double ageingService(Fixture& f) {
    return receivables::buildAgingReport(readOwedSummary(*f.owner, now(f)), now(f)).grandTotal;
}

double remindersService(Fixture& f) {
    // The summary gives a row for each customer in the reminders but may leave out the invoices,
    // which invoicesRead tells. Missing invoices are then fetched for the first page in a single
    // read: if 10 of the first 40 rows already have theirs, 30 ids are asked for.
    auto rows = receivables::buildReminderRows(readOwedSummary(*f.owner, now(f)), kNever, now(f));
    std::vector<std::string> first;
    for (std::size_t i = 0; i < rows.size() && i < kPage; ++i)
        if (!rows[i].invoicesRead) first.push_back(rows[i].customerId);
    const auto book = readOwedBook(*f.owner, first);
    // Goes over the same rows with the same condition as the loop above, so rows must not be
    // reordered in between. The figure below still sums all rows, not just this page.
    for (std::size_t i = 0; i < rows.size() && i < kPage; ++i)
        if (!rows[i].invoicesRead) receivables::fillInvoices(rows[i], book);
    return receivables::reminderFigures(rows, now(f)).totalDue;
}

// The customer list: every customer with his balance.
double customerListService(Fixture& f) {
    double total = 0;
    // Reads the customers, then their balances, and sums the balances so that one wrong customer
    // shows in the figure.
    for (const auto& [id, balance] : f.owner->getCustomerBalances(f.owner->getCustomers())) total += balance;
    return total;
}

// ---- The other roles' pages through the server ---------------------------------------------

// The salesman's home: his sales since the earlier of the previous month's
// start and 30 days back, his customers, his month's tiers.
double salesmanHomeService(Fixture& f) {
    // The periods are taken from the last seeded day, and salesmanHomeRaw does the same; the two
    // must agree or they would sum different months.
    const auto periods = salesman::HomePeriods::at(f.firm.until);
    SalesQuery recent;
    recent.salesmanId = kVanSalesman;
    recent.startDate = periods.readFrom();
    const auto sales = f.salesman->getSales(recent);
    // The customers' figures and the incentive settings are part of what the page costs. The
    // figure compared is the month's sales alone.
    benchmark::DoNotOptimize(salesman::customerFigures(f.salesman->getCustomers(std::string(kVanSalesman))));
    benchmark::DoNotOptimize(f.salesman->getIncentiveConfig(kVanSalesman, periods.now.month(), periods.now.year()));
    return salesman::homeFigures(sales, {}, periods).monthSales;
}

// My Customers: his customers with their balances, and his sales' figures by customer.
double myCustomersService(Fixture& f) {
    auto customers = f.salesman->getCustomers(std::string(kVanSalesman));
    // The balances are asked for this salesman's customers only, then joined to the list, before
    // the sales figures are read. The result is the number of customers who have sales, which the
    // inner join in myCustomersRaw counts as well.
    const auto balances = f.salesman->getCustomerBalances(customers);
    customers = customer_rules::withBalances(std::move(customers), balances);
    const auto stats = salesman::readCustomerStats(*f.salesman, kVanSalesman, customers);
    return static_cast<double>(salesman::customersWithSales(customers, stats).size());
}

double salesmanVanStockService(Fixture& f) {
    benchmark::DoNotOptimize(f.salesman->getVanStock(kVanSalesman));
    return static_cast<double>(van_report::load(*f.salesman, kVanSalesman).dailyStats.size());
}

// His trips of the last 30 days, as the trip report opens for him.
trip_report::Filter tripFilter(const Fixture& f) {
    // Thirty days back from the last seeded day. The role and business are filled in as for the
    // salesman himself, and tripReportsRaw takes its dates from the same filter.
    trip_report::Filter filter;
    filter.user.id = kVanSalesman;
    filter.user.businessId = "B1";
    filter.user.role = UserRole::salesman;
    filter.start = f.firm.until.addDays(-30);
    filter.end = f.firm.until;
    return filter;
}

double tripReportsService(Fixture& f) {
    const auto banner = trip_report::bannerOf(trip_report::load(*f.salesman, tripFilter(f)));
    return banner.sales + banner.profit;
}

// His sales of the month, as his sales list brings them from the server.
SalesQuery mySalesQuery(const Fixture& f) {
    SalesQuery q = monthQuery(f);
    q.salesmanId = kVanSalesman;
    return q;
}

double mySalesService(Fixture& f) {
    double total = 0;
    // The sales are added up on the device, after each has been brought over and read.
    for (const auto& sale : f.salesman->getSales(mySalesQuery(f))) total += sale.totalAmount;
    return total;
}

// The accountant's home: today's figures.
double accountantHomeService(Fixture& f) { return f.accountant->getDashboardStats().at("totalSales"); }

double accountantDashboardService(Fixture& f) {
    return dashboard::loadFirst(*f.accountant, f.year(), f.year()).figures.totalSales;
}

// The storekeeper's home and godown page: the products with their stock.
double godownFigure(const std::vector<ProductModel>& products) {
    // Adds the total units to the number of products low in stock, so a difference in either one
    // changes the figure.
    return static_cast<double>(godown_rules::summarize(products).totalUnits) +
           static_cast<double>(godown_rules::lowGodownCount(products));
}

double godownService(Fixture& f) { return godownFigure(f.storekeeper->getProducts()); }

// Used by the owner's and the storekeeper's page and by the raw query, so the three show the same
// product.
const char* const kProfiledProduct = "B1-p7";
constexpr int kLedgerRows = 100;

double productProfileOn(FirestoreService& fs) {
    // Only the id is filled in, so the ledger cannot lean on figures the device already holds for
    // the product.
    ProductModel held;
    held.id = kProfiledProduct;
    ProductLedgerPages pages(fs, held);
    const auto rows = pages.next(kLedgerRows);
    // The newest row's running balance is the stock after all movements, which productProfileRaw
    // reaches by summing them.
    return rows.empty() ? 0 : static_cast<double>(rows.front().balance);
}
double productProfileService(Fixture& f) { return productProfileOn(*f.owner); }
double storekeeperProfileService(Fixture& f) { return productProfileOn(*f.storekeeper); }

// salesReturnEntryRaw writes this text in lower case in its LIKE pattern, so the two must be
// changed together.
const char* const kSearchedText = "Shop 17";

double salesReturnEntryService(Fixture& f) {
    // The device keeps its customers; read once.
    static const std::vector<CustomerModel> customers = f.owner->getCustomers();
    // The picker's page is read for its cost. The figure is the number of sales the search finds,
    // and with the limit of 100 on both sides a commoner text would give 100 on each.
    benchmark::DoNotOptimize(getSalesPage(*f.owner, SalesQuery{}, std::nullopt, std::nullopt, 100));
    return static_cast<double>(findSales(*f.owner, kSearchedText, customers, 100).size());
}

// ---- The same figures, hand-written ---------------------------------------------------------

template <class R>
std::vector<R> rawNewest(Fixture& f, const char* table, int limit) {
    // The id breaks ties between records of the same date, so the order is fixed.
    return f.hand
        ->query("SELECT data FROM " + f.t(table) + " WHERE business_id = 'B1' ORDER BY date DESC, id DESC LIMIT " +
                std::to_string(limit))
        ->records<R>();
}

template <class R>
std::vector<R> rawBetween(Fixture& f, const char* table, const DateTime& from, const DateTime& to) {
    // Both ends count in, so a caller passes the last moment it wants, as yearRange gives it, and
    // not the start of the next day.
    return f.hand
        ->query("SELECT data FROM " + f.t(table) +
                    " WHERE business_id = 'B1' AND date >= $1 AND date <= $2 ORDER BY date DESC, id DESC",
                {dateText(from), dateText(to)})
        ->records<R>();
}

std::size_t recentRaw(Fixture& f) {
    // Taking the newest 40 of each of the four kinds is enough: the newest 40 overall cannot hold
    // more than 40 of one kind. The merge may yield up to 160 items, which the resize cuts to the
    // page.
    auto items = feed::buildFeed(rawNewest<SalesModel>(f, "sales", kPage), rawNewest<PurchaseModel>(f, "purchases", kPage),
                                 rawNewest<ReceiptModel>(f, "receipts", kPage),
                                 rawNewest<ExpenseModel>(f, "expenses", kPage));
    items.resize(std::min<std::size_t>(items.size(), kPage));
    // Counts and sums the four tables whole, as the feed's totals cover more than the page shown.
    for (const auto& [table, field] : {std::pair{"sales", "totalAmount"}, std::pair{"purchases", "totalAmount"},
                                       std::pair{"receipts", "amount"}, std::pair{"expenses", "amount"}})
        benchmark::DoNotOptimize(f.hand->query(std::string("SELECT count(*), sum((data->>'") + field + "')::float8) FROM " +
                                              f.t(table) + " WHERE business_id = 'B1'"));
    return items.size();
}

double salesListRaw(Fixture& f) {
    const auto q = monthQuery(f);
    // Three sums and a count in one pass over the month; column 1, the total, is the figure
    // compared. Here the end date is excluded.
    const auto sums = f.hand->query(
        "SELECT count(*), sum((data->>'totalAmount')::float8), sum((data->>'cashReceived')::float8), "
        "sum((data->>'creditAmount')::float8) FROM " + f.t("sales") + " WHERE business_id = 'B1' AND date >= $1 AND date < $2",
        {dateText(*q.startDate), dateText(*q.endDate)});
    benchmark::DoNotOptimize(
        f.hand->query("SELECT data FROM " + f.t("sales") +
                         " WHERE business_id = 'B1' AND date >= $1 AND date < $2 ORDER BY date DESC, id DESC LIMIT 40",
                     {dateText(*q.startDate), dateText(*q.endDate)})
            ->records<SalesModel>());
    benchmark::DoNotOptimize(
        f.hand->query("SELECT data FROM " + f.t("products") + " WHERE business_id = 'B1'")->records<ProductModel>());
    return sums->number(0, 1);
}

// The year's records read and every figure worked out of them, as bench_pages' baseline.
double dashboardRaw(Fixture& f) {
    // Finds which years have records at all, as the page's list of years needs them, and then
    // picks the year from that list the way the dashboard does.
    std::set<int> years;
    for (const char* t : {"sales", "sales_returns", "purchases", "expenses"}) {
        const auto r = f.hand->query("SELECT DISTINCT substr(date, 1, 4) FROM " + f.t(t) +
                                    " WHERE business_id = 'B1' AND date IS NOT NULL");
        for (int i = 0; i < r->rows(); ++i) years.insert(std::atoi(r->text(i, 0)));
    }
    const auto list = dashboard::yearList(years, f.year());
    const int year = dashboard::chooseYear(list, f.year());
    const auto [from, to] = yearRange(year);
    // Brings the year's records over whole and works the figures out in this process, so the time
    // includes sending and parsing them. Three pages are measured against this one function: the
    // owner's first view, his full dashboard and the accountant's.
    return dashboard::compute(rawBetween<SalesModel>(f, "sales", from, to), rawBetween<PurchaseModel>(f, "purchases", from, to),
                              rawBetween<ExpenseModel>(f, "expenses", from, to), list, year,
                              rawBetween<SalesReturnModel>(f, "sales_returns", from, to))
        .totalSales;
}

// Each month's sums grouped by the database.
double profitLossRaw(Fixture& f) {
    day_figures::Months months;
    // Runs one grouped query and hands each month's sum and count to into, which knows which
    // fields they belong to. Months without an entry yet are created by the lookup, so a month
    // that only has expenses still appears.
    const auto add = [&](const char* table, const std::string& amount, auto into) {
        const auto r = f.hand->query("SELECT substr(date, 1, 7), sum(" + amount + "), count(*) FROM " + f.t(table) +
                                    " WHERE business_id = 'B1' AND date IS NOT NULL GROUP BY 1");
        for (int i = 0; i < r->rows(); ++i) {
            const std::string month = r->text(i, 0);
            // The month text "2024-05" splits into 2024 and 5, the key the ledger is looked up by.
            into(months[{std::stoi(month.substr(0, 4)), std::stoi(month.substr(5, 2))}], r->number(i, 1),
                 static_cast<std::int64_t>(r->number(i, 2)));
        }
    };
    add("sales", "(data->>'totalAmount')::float8", [](day_figures::Sums& m, double v, std::int64_t n) {
        m.sales += v;
        m.salesCount += n;
    });
    // A bill without a discount has NULL there, and NULL in a subtraction makes the whole amount
    // NULL, which sum() leaves out. The coalesce keeps such bills in.
    add("purchases", "(data->>'totalAmount')::float8 - coalesce((data->>'billDiscount')::float8, 0)",
        [](day_figures::Sums& m, double v, std::int64_t n) {
            m.purchases += v;
            m.purchaseCount += n;
        });
    add("expenses", "(data->>'amount')::float8", [](day_figures::Sums& m, double v, std::int64_t n) {
        m.expenses += v;
        m.expenseCount += n;
    });
    add("sales_returns", "(data->>'totalReturnAmount')::float8", [](day_figures::Sums& m, double v, std::int64_t n) {
        m.returns += v;
        m.returnCount += n;
    });
    const auto ledger = profit_loss::ledgerOfMonths(months, f.year());
    return profit_loss::monthly(ledger, f.year()).total.netProfit +
           profit_loss::yearly(ledger, DateTime::local(f.year(), 1, 1)).total.netProfit;
}

double productProfitRaw(Fixture& f) {
    // The left join keeps products that never sold. Their sold columns are NULL, which the loop
    // below uses to leave them out of the map while they stay in the list.
    const auto r = f.hand->query("SELECT p.data, s.units, s.quantity, s.amount, s.discount, s.costed, s.uncosted FROM " +
                                f.t("products") + " p LEFT JOIN " + f.rawSchema +
                                ".product_sold s ON s.id = p.id WHERE p.business_id = 'B1'");
    std::vector<ProductModel> products = r->records<ProductModel>();
    std::map<std::string, ProductSaleTotals> sold;
    for (int i = 0; i < r->rows(); ++i)
        if (!r->null(i, 1))
            sold.emplace(products[static_cast<std::size_t>(i)].id,
                         ProductSaleTotals{r->number(i, 1), r->number(i, 2), r->number(i, 3), r->number(i, 4),
                                           r->number(i, 5), r->number(i, 6)});
    const auto returns = f.hand->query("SELECT data FROM " + f.t("sales_returns") + " WHERE business_id = 'B1'")
                             ->records<SalesReturnModel>();
    // Builds a PostgreSQL array literal such as {a,b} for the ANY below, so the returned sales
    // come in one query. The ids are not quoted, so they must hold no comma, brace or space. An id
    // named twice does no harm, and with no returns the literal is {} and matches nothing.
    std::vector<std::string> ids;
    for (const auto& ret : returns) ids.push_back(ret.originalSaleId);
    std::string list = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + ids[i];
    list += "}";
    std::unordered_map<std::string, SalesModel> returned;
    for (auto& s : f.hand->query("SELECT data FROM " + f.t("sales") + " WHERE id = ANY($1::text[])", {list})
                       ->records<SalesModel>())
        returned.emplace(s.id, std::move(s));
    // Uses the program's own calculation on rows read by hand, so the two sides differ in how they
    // get the data and not in the arithmetic.
    const auto rows = product_profit::compute(products, sold, returns, returned);
    return rows.empty() ? 0 : rows.front().profit;
}

std::size_t vanStockRaw(Fixture& f) {
    // The newest sale date before a given one, or an empty string when there is none.
    const auto newestBefore = [&](const std::string& before) {
        const auto r = f.hand->query("SELECT date FROM " + f.t("sales") +
                                        " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date < $2"
                                        " ORDER BY date DESC LIMIT 1",
                                    {kVanSalesman, before});
        return r->rows() ? std::string(r->text(0, 0)) : std::string();
    };
    // "9999" sorts after any date with a four-digit year, so this finds his very last sale. He
    // needs at least one, as the next line parses the date and counts the page's start back from
    // it.
    const std::string newest = newestBefore("9999");
    const std::string start = dateText(van_report::pageStart(*DateTime::parse(newest)));
    const auto sales = f.hand
                           ->query("SELECT data FROM " + f.t("sales") +
                                       " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date >= $2"
                                       " ORDER BY date DESC, id DESC",
                                   {kVanSalesman, start})
                           ->records<SalesModel>();
    // Looks for a sale older than the page, the question a page must ask to know whether there is
    // more. It counts in the time only.
    benchmark::DoNotOptimize(newestBefore(start));
    return van_report::compute({}, sales).dailyStats.size();
}

// One customer's records of a table: the newest `limit`, or all of them (0).
template <class R>
std::vector<R> rawOfCustomer(Fixture& f, const char* table, const std::string& customerId, int limit = 0) {
    // With a limit of 0 both the order and the limit are left out, so the rows come in no set
    // order; profileRaw uses it so.
    const std::string newest = limit > 0 ? " ORDER BY date DESC LIMIT " + std::to_string(limit) : "";
    return f.hand
        ->query("SELECT data FROM " + f.t(table) + " WHERE business_id = 'B1' AND data->>'customerId' = $1" + newest,
                {customerId})
        ->template records<R>();
}

// His closing balance summed, the newest page of each kind, merged, and the
// balances worked back from the closing.
double ledgerRaw(Fixture& f) {
    const CustomerModel& c = f.shown;
    const auto sum = [&](const std::string& what, const char* table, const std::string& more = "") {
        return f.hand
            ->query("SELECT coalesce(sum(" + what + "), 0) FROM " + f.t(table) +
                        " WHERE business_id = 'B1' AND data->>'customerId' = $1" + more,
                    {c.id})
            ->number(0, 0);
    };
    // An opening balance goes on one side only: 500 adds to the debit, while -500 adds nothing
    // here and 500 to the credit below.
    const double debit = sum("(data->>'totalAmount')::float8", "sales") + std::max(0.0, c.openingBalance);
    // Three things lower what he owes: cash taken with a sale, receipts, and returns set against
    // his balance. A return refunded another way is left out, since it does not change the
    // balance.
    const double credit = sum("(data->>'cashReceived')::float8", "sales", " AND (data->>'cashReceived')::float8 > 0") +
                          sum("(data->>'amount')::float8", "receipts") +
                          sum("(data->>'totalReturnAmount')::float8", "sales_returns",
                              " AND data->>'refundMethod' = 'adjust_balance'") +
                          std::max(0.0, -c.openingBalance);
    // Eighty rows of each kind are enough for the newest 80 of the merged ledger, whatever their
    // mix.
    auto rows = buildCustomerLedger(c, rawOfCustomer<SalesModel>(f, "sales", c.id, kLedgerPage),
                                    rawOfCustomer<ReceiptModel>(f, "receipts", c.id, kLedgerPage),
                                    rawOfCustomer<SalesReturnModel>(f, "sales_returns", c.id, kLedgerPage));
    double balance = debit - credit;
    const double closing = balance;
    int n = 0;
    // Walks from the newest row back. The newest gets the closing balance, and each older one gets
    // that balance with the newer row undone: at a closing of 1,000 and a newest sale of 300
    // unpaid, the row before shows 700.
    for (auto it = rows.rbegin(); it != rows.rend() && n < kLedgerPage; ++it, ++n) {
        it->balance = balance;
        balance -= it->debit - it->credit;
    }
    return closing;
}

double profileRaw(Fixture& f) {
    // No limit is passed, so his records are read whole, as in profileService.
    const std::string& id = f.shown.id;
    return customer_rules::buildTimeline(f.shown, rawOfCustomer<SalesModel>(f, "sales", id),
                                         rawOfCustomer<ReceiptModel>(f, "receipts", id),
                                         rawOfCustomer<SalesReturnModel>(f, "sales_returns", id))
        .currentBalance;
}

// The open sales (what each still owes, kept) and the customers.
receivables::OpenBook rawOpenBook(Fixture& f) {
    receivables::OpenBook book;
    const auto customers = f.hand->query("SELECT data, opening_owed FROM " + f.t("customers") + " WHERE business_id = 'B1'");
    // Record i belongs to row i, and the loop below uses that to find the customer for each
    // opening amount.
    book.customers = customers->records<CustomerModel>();
    for (int i = 0; i < customers->rows(); ++i)
        if (customers->number(i, 1) > 0) book.openingOwed[book.customers[static_cast<std::size_t>(i)].id] = customers->number(i, 1);
    // Empties the line items in the database before sending, so the open sales are cheaper to send
    // and parse.
    const auto open = f.hand->query("SELECT jsonb_set(data, '{lineItems}', '[]'), owed FROM " + f.t("sales") +
                                   " WHERE business_id = 'B1' AND owed > 0 ORDER BY date DESC, id DESC");
    for (int i = 0; i < open->rows(); ++i)
        book.sales.push_back({SalesModel::fromJson(Json::parse(open->text(i, 0))), open->number(i, 1)});
    return book;
}

double ageingRaw(Fixture& f) {
    return receivables::buildAgingReport(rawOpenBook(f), std::nullopt, now(f)).grandTotal;
}

double remindersRaw(Fixture& f) {
    // Here the book already holds the invoices, so there is no second read for the first page as
    // in remindersService.
    const auto rows = receivables::buildReminderRows(rawOpenBook(f), kNever);
    return receivables::reminderFigures(rows, now(f)).totalDue;
}

// The customers, and by customer the sales' credit, the receipts and the
// returns credited to the balance, summed by the database.
double customerListRaw(Fixture& f) {
    const auto customers =
        f.hand->query("SELECT data FROM " + f.t("customers") + " WHERE business_id = 'B1'")->records<CustomerModel>();
    // One signed sum for each customer: a credit of 900 with receipts of 400 and returns of 100
    // comes to 400. Records without a customer form a NULL group, which is skipped.
    std::map<std::string, double> sums;
    const auto add = [&](const std::string& sql, double sign) {
        const auto r = f.hand->query(sql);
        for (int i = 0; i < r->rows(); ++i)
            if (!r->null(i, 0)) sums[r->text(i, 0)] += sign * r->number(i, 1);
    };
    add("SELECT data->>'customerId', sum((data->>'creditAmount')::float8) FROM " + f.t("sales") +
            " WHERE business_id = 'B1' GROUP BY 1",
        1);
    add("SELECT data->>'customerId', sum((data->>'amount')::float8) FROM " + f.t("receipts") +
            " WHERE business_id = 'B1' GROUP BY 1",
        -1);
    add("SELECT data->>'customerId', sum((data->>'totalReturnAmount')::float8) FROM " + f.t("sales_returns") +
            " WHERE business_id = 'B1' AND data->>'refundMethod' = 'adjust_balance' GROUP BY 1",
        -1);
    double total = 0;
    // The sum already nets receipts and returns, so it goes in as the one movement and the others
    // are 0. A customer without movements gets 0 from the map and keeps his opening balance.
    for (const auto& c : customers) total += customer_rules::balanceOf(c.openingBalance, sums[c.id], 0, 0);
    return total;
}

// ---- The other roles' pages, hand-written ----------------------------------------------------

double salesmanHomeRaw(Fixture& f) {
    const auto periods = salesman::HomePeriods::at(f.firm.until);
    const auto sales = f.hand
                           ->query("SELECT data FROM " + f.t("sales") +
                                       " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date >= $2"
                                       " ORDER BY date DESC, id DESC",
                                   {kVanSalesman, dateText(periods.readFrom())})
                           ->records<SalesModel>();
    // Worked out for its cost, as on the service's side; the figure compared is the month's sales.
    benchmark::DoNotOptimize(salesman::customerFigures(
        f.hand
            ->query("SELECT data FROM " + f.t("customers") +
                        " WHERE business_id = 'B1' AND data->>'createdBySalesmanId' = $1",
                    {kVanSalesman})
            ->records<CustomerModel>()));
    return salesman::homeFigures(sales, {}, periods).monthSales;
}

double myCustomersRaw(Fixture& f) {
    // The inner join drops his customers without sales, so the row count alone is the figure. The
    // counts, totals and last dates are fetched because the page shows them.
    const auto r = f.hand->query(
        "SELECT c.data, s.n, s.total, s.last FROM " + f.t("customers") +
            " c JOIN (SELECT data->>'customerId' AS cid, count(*) AS n, sum((data->>'totalAmount')::float8) AS total,"
            " max(date) AS last FROM " + f.t("sales") +
            " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 GROUP BY 1) s ON s.cid = c.id"
            " WHERE c.business_id = 'B1' AND c.data->>'createdBySalesmanId' = $1",
        {kVanSalesman});
    return static_cast<double>(r->records<CustomerModel>().size());
}

double salesmanVanStockRaw(Fixture& f) { return static_cast<double>(vanStockRaw(f)); }

// His trips of the period, and his van's moves over their span in one read.
double tripReportsRaw(Fixture& f) {
    // The end is widened to the last moment of its day, so trips later on that day count in.
    const auto filter = tripFilter(f);
    trip_report::Report r;
    r.trips = f.hand
                  ->query("SELECT data FROM " + f.t("trips") +
                              " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date >= $2 AND date <= $3"
                              " ORDER BY date DESC, id DESC",
                          {kVanSalesman, dateText(filter.start), dateText(dayRange(filter.end).second)})
                  ->records<TripModel>();
    // The trips come newest first, so back() is the oldest and the moves are read from the start
    // of its day. Without trips there is no back() to ask, hence the check.
    if (!r.trips.empty())
        benchmark::DoNotOptimize(f.hand->query("SELECT data FROM " + f.t("van_transactions") +
                                                   " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date >= $2",
                                               {kVanSalesman, dateText(dayRange(r.trips.back().startTime).first)}));
    const auto banner = trip_report::bannerOf(r);
    return banner.sales + banner.profit;
}

// Sums on this side after parsing each sale, as the service does, so both carry the cost of whole
// records. The end date is included here.
double mySalesRaw(Fixture& f) {
    const auto q = mySalesQuery(f);
    double total = 0;
    for (const auto& sale : f.hand
                                ->query("SELECT data FROM " + f.t("sales") +
                                            " WHERE business_id = 'B1' AND data->>'salesmanId' = $1 AND date >= $2"
                                            " AND date <= $3 ORDER BY date DESC, id DESC",
                                        {kVanSalesman, dateText(*q.startDate), dateText(*q.endDate)})
                                ->records<SalesModel>())
        total += sale.totalAmount;
    return total;
}

// Today's sales less today's returns, summed.
double accountantHomeRaw(Fixture& f) {
    // Goes by the real clock and not by now(f), because the accountant's home shows the actual
    // day.
    const auto [from, to] = dayRange(clock::now());
    const auto sum = [&](const char* table, const char* field) {
        return f.hand
            ->query("SELECT coalesce(sum((data->>'" + std::string(field) + "')::float8), 0) FROM " + f.t(table) +
                        " WHERE business_id = 'B1' AND date >= $1 AND date <= $2",
                    {dateText(from), dateText(to)})
            ->number(0, 0);
    };
    return sum("sales", "totalAmount") - sum("sales_returns", "totalReturnAmount");
}

// The product's movements summed out of every record, and its newest lines.
double productProfileRaw(Fixture& f) {
    const std::vector<std::string> id{kProfiledProduct};
    // The sums share one parameter, the product's id, so each statement has to use $1 for it.
    const auto sum = [&](const std::string& sql) { return f.hand->query(sql, id)->number(0, 0); };
    const double opening = sum("SELECT coalesce(sum((data->>'openingStock')::float8), 0) FROM " + f.t("products") +
                               " WHERE business_id = 'B1' AND id = $1");
    // jsonb_array_elements gives one row for each line of a record, and l names that line, so a
    // record with two lines of the product counts both.
    const std::string lines = " l WHERE business_id = 'B1' AND l->>'productId' = $1";
    // Each line is cut to whole units before it is added: two lines of 2.7 give 4, not 5. Sales
    // already hold the base quantity.
    const double sold = sum("SELECT coalesce(sum(trunc((l->>'baseQuantity')::float8)), 0) FROM " + f.t("sales") +
                            ", jsonb_array_elements(data->'lineItems')" + lines);
    const double bought = sum("SELECT coalesce(sum(trunc((l->>'quantity')::float8)), 0) FROM " + f.t("purchases") +
                              ", jsonb_array_elements(data->'items')" + lines);
    // Returned lines hold the quantity in the unit sold, so it is multiplied out first: 2 at a
    // conversion factor of 12 bring back 24.
    const double back = sum("SELECT coalesce(sum(trunc((l->>'quantity')::float8 * (l->>'conversionFactor')::float8)), 0) FROM " +
                            f.t("sales_returns") + ", jsonb_array_elements(data->'lineItems')" + lines);
    benchmark::DoNotOptimize(f.hand->query("SELECT date, data->>'invoiceNumber', data->>'customerName', l FROM " +
                                               f.t("sales") + ", jsonb_array_elements(data->'lineItems')" + lines +
                                               " ORDER BY date DESC LIMIT " + std::to_string(kLedgerRows),
                                           id));
    // For example, an opening stock of 100 with 50 bought, 3 returned and 40 sold gives 113.
    return opening + bought + back - sold;
}

double salesReturnEntryRaw(Fixture& f) {
    benchmark::DoNotOptimize(
        f.hand->query("SELECT data FROM " + f.t("sales") + " WHERE business_id = 'B1' ORDER BY date DESC LIMIT 100"));
    // Looks for the text anywhere in the invoice number or either of the names, in lower case on
    // both sides. The leading % rules out an ordinary index, so this reads through the business's
    // sales.
    const auto found = f.hand->query("SELECT data FROM " + f.t("sales") +
                                         " WHERE business_id = 'B1' AND (lower(data->>'invoiceNumber') LIKE $1 OR "
                                         "lower(data->>'customerName') LIKE $1 OR lower(data->>'customerNameNepali') "
                                         "LIKE $1) ORDER BY date DESC LIMIT 100",
                                     {"%shop 17%"});
    return static_cast<double>(found->rows());
}

double godownRaw(Fixture& f) {
    // Goes through the same godownFigure as the service, so just the way the products are read
    // differs.
    return godownFigure(
        f.hand->query("SELECT data FROM " + f.t("products") + " WHERE business_id = 'B1'")->records<ProductModel>());
}

// ---- Each page once on the fresh device, then the benchmarks ----------------------------------

struct Page {
    const char* name;
    double (*service)(Fixture&);
    double (*raw)(Fixture&);
};

// These four wrappers turn counts into double, so that the functions fit the pointers in Page.
double recentServiceN(Fixture& f) { return static_cast<double>(recentService(f)); }
double recentRawN(Fixture& f) { return static_cast<double>(recentRaw(f)); }
double vanStockServiceN(Fixture& f) { return static_cast<double>(vanStockService(f)); }
double vanStockRawN(Fixture& f) { return static_cast<double>(vanStockRaw(f)); }

// The order is the order of the walk and of the registered benchmarks. Benchmarks refer to a page
// by its index here, and the names form the benchmark names that main pairs up, so a name must not
// occur twice.
const std::vector<Page>& pages() {
    static const std::vector<Page> p = {
        {"RecentTransactions", recentServiceN, recentRawN},
        {"SalesList", salesListService, salesListRaw},
        {"DashboardFirst", dashboardFirstService, dashboardRaw},
        {"ProfitLoss", profitLossService, profitLossRaw},
        {"ProductProfit", productProfitService, productProfitRaw},
        {"VanStock", vanStockServiceN, vanStockRawN},
        {"CustomerLedger", ledgerService, ledgerRaw},
        {"CustomerProfile", profileService, profileRaw},
        {"Ageing", ageingService, ageingRaw},
        {"Reminders", remindersService, remindersRaw},
        {"CustomerList", customerListService, customerListRaw},
        // The salesman's own pages, on his device.
        {"SalesmanHome", salesmanHomeService, salesmanHomeRaw},
        {"MyCustomers", myCustomersService, myCustomersRaw},
        {"SalesmanVanStock", salesmanVanStockService, salesmanVanStockRaw},
        {"TripReports", tripReportsService, tripReportsRaw},
        {"MySales", mySalesService, mySalesRaw},
        // The accountant's.
        {"AccountantHome", accountantHomeService, accountantHomeRaw},
        {"AccountantDashboard", accountantDashboardService, dashboardRaw},
        // The storekeeper's home and godown page.
        {"Godown", godownService, godownRaw},
        {"ProductProfile", productProfileService, productProfileRaw},
        {"StorekeeperProductProfile", storekeeperProfileService, productProfileRaw},
        {"SalesReturnEntry", salesReturnEntryService, salesReturnEntryRaw},
        // Last: its year of sale lines may lose the connection.
        {"Dashboard", dashboardService, dashboardRaw},
    };
    return p;
}

WalkMemory& walkMemory() {
    static WalkMemory m;
    return m;
}

// One step of the walk, timed, with the server's peak during it; one that
// fails (the connection lost on too large an answer) is printed so and the
// walk goes on.
template <class F>
void walkStep(Fixture& f, const std::string& name, F&& step) {
    // Takes the peak reached since the last reset before clearing it, so memory used between two
    // steps still counts in the walk's overall peak.
    const double before = f.server->peakResidentMb();
    f.server->resetPeak();
    const auto start = Clock::now();
    // The step gets this label by reference and may add to it; the exports append their size and
    // speed.
    std::string shown = name;
    try {
        step(shown);
    } catch (const std::exception& e) {
        shown += std::string(" failed: ") + e.what();
    }
    // A failed step is timed as well, up to the point where it failed.
    const double ms = msSince(start);
    const double peak = f.server->peakResidentMb();
    walkMemory().peakMb = std::max({walkMemory().peakMb, before, peak});
    firstOpenings().push_back({shown, ms, peak});
}

// Every page of every role once on its fresh device, then every export data
// set over the whole period, streamed as the export page writes its file.
void openEachPage(Fixture& f) {
    // The pages' figures are thrown away here; runPage compares them later.
    for (const auto& p : pages()) walkStep(f, p.name, [&](std::string&) { p.service(f); });
    // Starts well before the firm's two years, so the seeded records fall inside.
    const data_export::Period whole{DateTime::local(2000, 1, 1), f.firm.until};
    for (const auto& option : data_export::exportOptions())
        walkStep(f, std::string("Export ") + option.key, [&](std::string& shown) {
            const auto began = Clock::now();
            std::size_t bytes = 0;
            // Rows are turned to text and measured one by one and then dropped, so the device
            // never holds a whole export and nothing is written to disk.
            const std::size_t rows = data_export::streamSet(*f.owner, option.key, whole, [&](const data_export::Row& row) {
                bytes += data_export::rowText(row).size() + 2;
            });
            // Lets go of what the export kept on the device before the next set starts. It runs
            // before the speed is worked out, so its time is included.
            data_export::releaseExportMemory(*f.owner);
            char perRows[32] = "";
            // Scales the time to 100,000 rows so that sets of different size compare: 50,000 rows
            // in 1,000 ms give 2.00 s. Without rows it is left out, as it would divide by zero.
            if (rows > 0) std::snprintf(perRows, sizeof perRows, ", %.2f s/100k rows", msSince(began) / 1e3 * 1e5 / rows);
            shown += " (" + std::to_string(rows) + " rows, " + std::to_string(bytes / 1024) + " kB" + perRows + ")";
        });
    // The allocator hands its free pages back a quarter of a second after a long answer.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    walkMemory().afterMb = f.server->residentMb();
    // From here on the peak belongs to the benchmarks, which is what main prints at the end.
    f.server->resetPeak();
}

// The service's figure and the hand-written one must agree; a page whose
// figure differs stops with an error.
void runPage(benchmark::State& state, std::size_t index, bool service) {
    // The first call builds the firm and runs the walk. It stands before the timed loop, so that
    // work does not count in the page's time.
    auto& f = fixture();
    const Page& p = pages()[index];
    double figure = 0;
    try {
        for (auto _ : state) figure = service ? p.service(f) : p.raw(f);
    } catch (const std::exception& e) {
        // A page that throws is marked as failed and the other benchmarks still run.
        state.SkipWithError((std::string(p.name) + ": " + e.what()).c_str());
        return;
    }
    state.counters["figure"] = figure;
    // The comparison is made on the hand-written run alone and after its loop, so the extra
    // service call is not timed.
    if (!service) {
        double other = 0;
        try {
            other = p.service(f);
        } catch (const std::exception&) {
            return;  // the service's own run says why
        }
        // Allows one percent, and at least 0.01 for figures below 1: a total of 50,000 may differ
        // by 500, a count of 40 by less than one. Sums rounded on the way into the raw tables
        // therefore pass.
        if (std::abs(other - figure) > 0.01 * std::max(1.0, std::abs(figure)))
            state.SkipWithError((std::string(p.name) + ": the service shows " + std::to_string(other) +
                                 ", the hand-written side " + std::to_string(figure))
                                    .c_str());
    }
}

void registerPages() {
    for (std::size_t i = 0; i < pages().size(); ++i) {
        const std::string name = pages()[i].name;
        // The index is captured by value because the function runs long after this loop has ended.
        // The _Server and _Raw endings must match those main builds for the reporter's pairs.
        benchmark::RegisterBenchmark(("BM_" + name + "_Server").c_str(),
                                     [i](benchmark::State& s) { runPage(s, i, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_" + name + "_Raw").c_str(), [i](benchmark::State& s) { runPage(s, i, false); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Turns off Qt's debug, info and warning output in each category, so it does not break up the
    // printed tables; critical messages still come through.
    QLoggingCategory::setFilterRules("*.debug=false\n*.info=false\n*.warning=false");
    registerPages();
    std::vector<bench::RatioReporter::Pair> pairs;
    for (const auto& p : pages())
        pairs.push_back({p.name, std::string("BM_") + p.name + "_Server", std::string("BM_") + p.name + "_Raw"});
    int rc = 0;
    {
        // The reporter's life ends with this block, before the set-up and memory tables below are
        // printed.
        bench::RatioReporter reporter("server / hand-written PostgreSQL", 1.0, pairs);
        rc = bench::runBenchmarks(argc, argv, reporter);
    }
    // Usually returns the firm the benchmarks used. If a filter left no benchmark to run, it is
    // built and walked here, so the tables below are filled in either case.
    auto& f = fixture();
    std::printf("\nsetting up the firm (ms):\n");
    for (const auto& [what, ms] : f.setupMs) std::printf("  %-34s %9.0f\n", what.c_str(), ms);
    std::printf("\nfirst opening on a fresh device over the server (ms), and the server's peak meanwhile (MB):\n");
    for (const auto& o : firstOpenings())
        std::printf("  %-52s %8.1f %8.1f\n", o.name.c_str(), o.ms, o.serverPeakMb);
    std::printf("\nthe server's resident memory (MB): idle %.1f; over the walk of every page and export: peak %.1f,"
                " %.1f after it; peak over the benchmarks %.1f, now %.1f\n",
                f.idleMb, walkMemory().peakMb, walkMemory().afterMb, f.server->peakResidentMb(), f.server->residentMb());
    // When the variable names a file, the server's log is copied there. The server is still
    // running at this point, so the copy holds what it has written so far.
    if (const char* keep = std::getenv("TALLYVO_SERVER_LOG")) {
        std::ifstream in(f.folder / "server.log");
        std::ofstream(keep) << in.rdbuf();
    }
    return rc;
}

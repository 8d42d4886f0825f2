// What each role may post, taken as a dishonest client of that role would
// send it to the real server: forged content is refused by name with nothing
// changed, and the honest twin moves stock, batches, balances, the day's
// figures and the trip exactly.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "role_devices.h"
#include "services/service_error.h"
#include "services/staff_member_service.h"

namespace tallyvo::server {
namespace posting_content {

// Seeds one small business and posts to it through the same service class a device uses, once per
// role. Refusal cases take a snapshot of the stored documents, run one posting, match the message
// or error code, and compare the snapshot again. Accepted postings run as one story per test, so
// each expected figure is the seed plus the steps before it, and a step cannot be moved or dropped
// without recounting those below. The builders between fixture and tests make postings whose
// totals agree with their arguments, so a case alters just the figure it is about. They date
// postings to this one day, which is also the day of the seeded daily figures and trips.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);

// The expected numbers and the limits quoted in refusal messages all come from the seed here, so
// changing a seeded quantity or price means recounting the tests. Each test starts from a fresh
// seeding in SetUp.
class PostingContentTest : public RoleServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Rice in packets, also sold by the bag of 25.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"unit", "packet"}, {"purchasePrice", 60.0},
                             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 50}, {"openingStock", 500},
                             {"sellingUnits", Json::array({{{"name", "Bag"}, {"factor", 25.0}, {"pricePerUnit", 2400.0}}})},
                             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        // One batch covers all the rice, 500 in the godown plus 50 on vans, so a sale from either
        // place has cost stock to draw on. A sale of 28 packets leaves 522 here.
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"},
                                  {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 550.0},
                                  {"remainingQty", 550.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", "2025-01-01T00:00:00.000"}});
        // The two customers belong to different salesmen. c1 is the one the builders post to; c2
        // exists so that a receipt of c1 can name a sale that is not c1's.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"openingBalance", 0}, {"outstandingBalance", 1200.0},
                              {"createdBySalesmanId", "sm1"}, {"isActive", true}});
        seed("customers/c2", {{"id", "c2"}, {"name", "Shop Two"}, {"openingBalance", 0}, {"outstandingBalance", 700.0},
                              {"createdBySalesmanId", "sm2"}, {"isActive", true}});
        seed("suppliers/su1", {{"id", "su1"}, {"name", "Mill"}, {"outstandingBalance", 0}});
        // With the counter at 7, numbers up to INV-0007 have been given out. S1 and S2 hold 0001
        // and 0002, so 0007 is free to use, 0001 is taken and 0008 was not issued yet.
        seed("counters/invoice_B1", {{"current", 7}});
        // The day does not start at zero, so the tests see that a posting adds to the figures
        // already there instead of replacing them.
        seed("daily_stats/B1_2025-03-05", {{"totalSales", 200.0}, {"salesCount", 1}});
        // His van took 40 packets; sale S1 sold 2 of them on trip T1.
        seed("van_transactions/v1", vanMoveOf("v1", "sm1", kDay, {{"p1", "Rice", "", 40}}).toJson());
        // S1 is what later steps refer back to: the return takes a packet of it, the receipt
        // settles it, and the closing of T1 counts its Rs.200 as credit.
        SalesModel s1 = riceSale("S1", "sm1", 2);
        s1.invoiceNumber = "INV-0001";
        s1.tripId = "T1";
        seed("sales/S1", s1.toJson());
        SalesModel s2 = riceSale("S2", "sm2", 1);
        s2.invoiceNumber = "INV-0002";
        s2.customerId = "c2";
        seed("sales/S2", s2.toJson());
        // T1 is the trip of the salesman whose device posts; T2 belongs to sm2 and is there for
        // him to be refused on.
        for (const auto& [id, salesman] : {std::pair{"T1", "sm1"}, std::pair{"T2", "sm2"}}) {
            TripModel t;
            t.id = id;
            t.salesmanId = salesman;
            t.startTime = DateTime::local(2025, 3, 5, 8, 0);
            // The pair holds plain character pointers, so one side is made a std::string;
            // comparing the pointers themselves would not reliably compare the text.
            if (std::string(id) == "T1") t.saleIds = {"S1"};
            seed(std::string("trips/") + id, t.toJson());
        }
        // Two months differ in amount alone where it matters: the Rs.0 one must be refused, the
        // Rs.15,000 one can be paid.
        seed("staff_salaries/d1_2025-03", {{"id", "d1_2025-03"}, {"staffId", "d1"}, {"monthYear", "2025-03"},
                                           {"amount", 0.0}, {"status", "due"}});
        seed("staff_salaries/d2_2025-03", {{"id", "d2_2025-03"}, {"staffId", "d2"}, {"monthYear", "2025-03"},
                                           {"amount", 15000.0}, {"status", "due"}});
        // The stored name follows the same "Name of" pattern that device() passes on, so a test
        // can tell whose name the server put on a record, as with the storekeeper's request.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            seed("users/" + uid, {{"id", uid}, {"name", "Name of " + uid}, {"role", role}});
        });
    }

    // Splits at the first slash, so it takes a plain collection/id path. A missing document comes
    // back as a null Json, which then fails the comparison with any expected value instead of
    // throwing here.
    Json stored(const std::string& path) {
        const auto slash = path.find('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }

    // Every stored document a posting could move, with its version.
    std::map<std::string, std::pair<std::int64_t, Json>> everything() {
        // Keeping the version beside the data means two snapshots differ even when a document was
        // rewritten with equal content. Only the collections listed are watched: a posting that
        // starts to write another one needs its name added, or the "nothing changed" checks will
        // not see it.
        std::map<std::string, std::pair<std::int64_t, Json>> out;
        for (const char* c : {"products", "stock_batches", "customers", "suppliers", "sales", "counters",
                              "daily_stats", "commissions", "stock_adjustments", "purchases", "van_transactions",
                              "receipts", "sales_returns", "trips", "expenses", "staff_salaries"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = {d.version, d.data ? *d.data : Json()};
        return out;
    }

    // The role's device, its user named as stored.
    std::unique_ptr<Device> device(const std::string& role) {
        return RoleServerTest::device(role, "Name of " + uids_.at(role));
    }
};

// A sale by sm1 of `quantity` in `unit` (factor `factor`) at `price` to c1,
// numbered by his device; cash as given, the rest credit.
SalesModel sale(const std::string& id, double quantity, double price, double cash = 0, const std::string& unit = "packet",
                double factor = 1) {
    // Total and credit are worked out from the arguments, so even a forged quantity or price gives
    // a sale that adds up. For 2 packets at -100 the total and credit are both -200, and the price
    // is the thing left to refuse.
    SalesModel s = riceSale(id, "sm1", quantity, 0);
    s.invoiceNumber = "LOCAL-" + id;
    s.tripId = "T1";
    auto& l = s.lineItems[0];
    l.unitPrice = price;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    l.baseQuantity = quantity * factor;
    s.totalAmount = quantity * price;
    s.cashReceived = cash;
    // Cash above the total makes this negative, for example 200 - 300 = -100; the case about too
    // much cash sets it back to 0 so that the cash is what is wrong.
    s.creditAmount = s.totalAmount - cash;
    return s;
}

// Takes the sale by value and hands the copy to f, so one field can be forged inside a single
// expression after sale() has made the rest consistent.
template <class F>
SalesModel changed(SalesModel s, F f) {
    f(s);
    return s;
}

// With no sales given it is a receipt on account; with ids it claims to settle those sales, which
// must be c1's own.
ReceiptModel receipt(const std::string& id, double amount, std::vector<std::string> sales = {}) {
    ReceiptModel r = receiptOf(id, "c1", amount, kDay);
    r.customerName = "Shop One";
    r.salesmanId = "sm1";
    r.tripId = "T1";
    r.linkedSaleIds = std::move(sales);
    return r;
}

// Unit price, line amount and total all follow `price`, so at 10,000 the return agrees with itself
// and can be told wrong only by looking up S1. The honest price is 100.
SalesReturnModel returnOfS1(double price) {
    SalesReturnModel r;
    r.id = "R1";
    r.originalSaleId = "S1";
    r.customerId = "c1";
    r.salesmanId = "sm1";
    r.returnDate = kDay;
    ReturnLineItem l;
    l.productId = "p1";
    l.productName = "Rice";
    l.quantity = 1;
    l.unitPrice = price;
    l.returnAmount = price;
    l.sellingUnit = "pcs";
    l.conversionFactor = 1;
    r.lineItems = {l};
    r.totalReturnAmount = price;
    return r;
}

// The id is fixed, so a test can post one such move as a new one; the trip closing later expects
// this very id as its return.
VanTransactionModel vanMove(VanTransactionType type, std::int64_t quantity) {
    return vanMoveOf("V-new", "sm1", kDay, {{"p1", "Rice", "", quantity}}, type);
}

// The line discount is taken off the total here, while the bill discount and the paid amount
// travel beside it. purchase(10, 50, 20, 30, 100) has a total of 480, and the server's figures
// then take off the 30 and the 100.
PurchaseModel purchase(double quantity, double price, double discount = 0, double billDiscount = 0, double paid = 0) {
    PurchaseModel p;
    p.id = "P-new";
    p.supplierId = "su1";
    p.supplierName = "Mill";
    p.date = kDay;
    PurchaseItemModel i;
    i.productId = "p1";
    i.productName = "Rice";
    i.quantity = quantity;
    i.purchasePrice = price;
    i.discount = discount;
    i.total = quantity * price - discount;
    p.items = {i};
    p.totalAmount = i.total;
    p.billDiscount = billDiscount;
    p.paidAmount = paid;
    return p;
}

ExpenseModel expense(double amount) {
    ExpenseModel e;
    e.id = "E-new";
    e.title = "Fuel";
    e.amount = amount;
    e.date = kDay;
    return e;
}

// One row of the refusal table. `act` gets both the raw database and the service, since some rows
// write a document directly and others go through a posting.
struct Forgery {
    const char* role;
    const char* what;
    const char* refusal;  // a part of the message; "" for a permission refusal
    std::function<void(RemoteDocumentDatabase&, FirestoreService&)> act;
};

// Several rows sit one step past a limit, to pin the limit itself: 39 packets against 40 - 2 = 38
// on his van, 501 against 500 in the godown, and a bill discount of 481 against 10 x 50 - 20 =
// 480. Messages are matched with their amounts, so a limit computed wrongly fails as well.
TEST_F(PostingContentTest, EachForgedPostingIsRefusedByNameAndChangesNothing) {
    const std::vector<Forgery> forgeries = {
        {"salesman", "2 packets at Rs.-100", "Price of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.createSale(sale("F1", 2, -100)); }},
        {"salesman", "-10 packets (his van would rise by 10)", "Quantity of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.createSale(sale("F2", -10, 100)); }},
        {"salesman", "half a packet", "must be a whole number of packet",
         [](auto&, auto& fs) { fs.createSale(sale("F3", 0.5, 100)); }},
        {"salesman", "a bag sent as 1 base unit", "Base quantity of Rice must be 25 packet",
         [](auto&, auto& fs) {
             fs.createSale(changed(sale("F4", 1, 2400, 0, "Bag", 25), [](auto& s) { s.lineItems[0].baseQuantity = 1; }));
         }},
        {"salesman", "a bag sent with factor 1", "Conversion factor of Rice must be 25 for Bag",
         [](auto&, auto& fs) { fs.createSale(sale("F5", 1, 2400, 0, "Bag", 1)); }},
        {"salesman", "a Rs.500 discount on a Rs.100 line", "Discount on Rice must be between 0 and Rs.100",
         [](auto&, auto& fs) {
             // Total and credit are set to 100 - 500 = -400, so the sale still adds up and the
             // discount itself has to be caught.
             fs.createSale(changed(sale("F6", 1, 100), [](auto& s) {
                 s.lineItems[0].discount = 500;
                 s.totalAmount = -400;
                 s.creditAmount = -400;
             }));
         }},
        {"salesman", "lines of Rs.100 sent as total 1, cash 51, credit -50", "Total amount must be Rs.100,",
         [](auto&, auto& fs) {
             // The three forged figures agree with each other, 1 - 51 = -50, so a check of credit
             // against total and cash would pass. It takes a total worked out again from the
             // lines, Rs.100, to refuse it.
             fs.createSale(changed(sale("F7", 1, 100), [](auto& s) {
                 s.totalAmount = 1;
                 s.cashReceived = 51;
                 s.creditAmount = -50;
             }));
         }},
        {"salesman", "cash above the total", "Cash received must be between 0 and Rs.200",
         [](auto&, auto& fs) {
             fs.createSale(changed(sale("F8", 2, 100, 300), [](auto& s) { s.creditAmount = 0; }));
         }},
        {"salesman", "credit other than total less cash", "Credit amount must be Rs.150,",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F9", 2, 100, 50), [](auto& s) { s.creditAmount = 10; })); }},
        {"salesman", "INV-0008 before the counter gave it out", "Invoice number INV-0008 was not issued",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F10", 1, 100), [](auto& s) { s.invoiceNumber = "INV-0008"; })); }},
        {"salesman", "INV-0001 that sale S1 holds", "Invoice number INV-0001 is already used",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F11", 1, 100), [](auto& s) { s.invoiceNumber = "INV-0001"; })); }},
        {"salesman", "a number of his own making", "Invoice number X-1 was not issued",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F12", 1, 100), [](auto& s) { s.invoiceNumber = "X-1"; })); }},
        {"salesman", "a customer that does not exist", "Customer not found",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F13", 1, 100), [](auto& s) { s.customerId = "nobody"; })); }},
        {"salesman", "a product that does not exist", "Product not found",
         [](auto&, auto& fs) {
             fs.createSale(changed(sale("F14", 1, 100), [](auto& s) { s.lineItems[0].productId = "p-none"; }));
         }},
        {"salesman", "39 packets from a van holding 38", "Insufficient stock! Van has only 38 packet of Rice available.",
         [](auto&, auto& fs) { fs.createSale(sale("F15", 39, 100)); }},
        {"salesman", "a receipt of Rs.-300", "Amount must be greater than 0",
         [](auto&, auto& fs) { fs.createReceipt(receipt("RF1", -300)); }},
        {"salesman", "a receipt settling another customer's sale", "Sale S2 is not a sale of Shop One",
         [](auto&, auto& fs) { fs.createReceipt(receipt("RF2", 100, {"S2"})); }},
        {"salesman", "a return of a Rs.100 packet priced at Rs.10,000", "Return price of Rice must be its price on the sale",
         [](auto&, auto& fs) { fs.createSalesReturn(returnOfS1(10000)); }},
        {"salesman", "a return of one Rs.100 packet counted as Rs.10,000", "Total return amount must be Rs.100,",
         [](auto&, auto& fs) {
             // The line stays at the true Rs.100 and only the sum is forged, the counterpart of
             // the row above where the price is.
             SalesReturnModel r = returnOfS1(100);
             r.totalReturnAmount = 10000;
             fs.createSalesReturn(r);
         }},
        {"salesman", "another salesman's trip closed", "", [](auto&, auto& fs) { fs.closeTrip("T2", {}, {}, std::nullopt, 0); }},
        {"salesman", "his trip's totals written directly", "",
         [](auto& db, auto&) { db.doc("trips/T1").update({{"totalSales", 1.0}}); }},
        {"salesman", "his trip closed with a negative deposit", "Cash deposited cannot be negative",
         [](auto&, auto& fs) { fs.closeTrip("T1", {}, {}, std::nullopt, -500); }},
        {"salesman", "his trip closed with a Rs.-1000 expense", "Expense amount must be greater than 0",
         [](auto&, auto& fs) {
             TripExpense e;
             e.id = "x";
             e.category = "fuel";
             e.amount = -1000;
             fs.closeTrip("T1", {}, {e}, std::nullopt, 0);
         }},
        {"salesman", "a return of more than his van holds", "Insufficient van stock for Rice",
         [](auto&, auto& fs) { fs.postVanTransaction(vanMove(VanTransactionType::return_, 39)); }},
        {"storekeeper", "a van loading of -50", "Quantity of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.postVanTransaction(vanMove(VanTransactionType::loading, -50)); }},
        {"storekeeper", "a van loading beyond the godown", "Insufficient godown stock for Rice",
         [](auto&, auto& fs) { fs.postVanTransaction(vanMove(VanTransactionType::loading, 501)); }},
        {"storekeeper", "a van return of -5", "Quantity of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.postVanTransaction(vanMove(VanTransactionType::return_, -5)); }},
        {"accountant", "a purchase of -100", "Quantity of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.createPurchase(purchase(-100, 50)); }},
        {"accountant", "a purchase at Rs.-5", "Purchase price of Rice cannot be negative",
         [](auto&, auto& fs) { fs.createPurchase(purchase(10, -5)); }},
        {"accountant", "a line discount above its line", "Discount on Rice must be between 0 and Rs.500",
         [](auto&, auto& fs) { fs.createPurchase(purchase(10, 50, 600)); }},
        {"accountant", "a bill discount above the bill", "Bill discount must be between 0 and Rs.480",
         [](auto&, auto& fs) { fs.createPurchase(purchase(10, 50, 20, 481)); }},
        {"accountant", "a bill totalling below 0", "Total amount cannot be negative",
         [](auto&, auto& fs) {
             // The line still comes to 500; just the bill's own total is negative.
             PurchaseModel p = purchase(10, 50);
             p.totalAmount = -10;
             fs.createPurchase(p);
         }},
        {"accountant", "a paid amount of -1", "Paid amount cannot be negative",
         [](auto&, auto& fs) { fs.createPurchase(purchase(10, 50, 0, 0, -1)); }},
        {"accountant", "a bill edited to -100", "Quantity of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.updatePurchase(purchase(10, 50), purchase(-100, 50)); }},
        {"accountant", "an expense of Rs.-5,000", "Amount must be greater than 0",
         [](auto&, auto& fs) { fs.createExpense(expense(-5000)); }},
        {"accountant", "a receipt of Rs.-500", "Amount must be greater than 0",
         [](auto&, auto& fs) { fs.createReceipt(receipt("RF3", -500)); }},
        {"accountant", "a sale at Rs.-100 a packet under a salesman's name", "Price of Rice must be greater than 0",
         [](auto&, auto& fs) { fs.createSale(changed(sale("F16", 2, -100), [](auto& s) { s.createdByRole = "owner"; })); }},
        {"accountant", "501 packets from a godown holding 500",
         "Insufficient stock! Godown has only 500 packet of Rice available.",
         [](auto&, auto& fs) { fs.createSale(sale("F17", 501, 100)); }},
        {"owner", "a salary month of Rs.0 paid", "Salary amount must be greater than 0",
         [](auto&, auto& fs) { StaffMemberService(fs).paySalary("", "Owner", "cash", "d1_2025-03"); }},
    };
    // The snapshot is taken anew for each row, so a row is judged by its own effect. The rows
    // share one database, though: if one were accepted, the stock limits named in later messages
    // could shift and those rows might fail too.
    for (const auto& f : forgeries) {
        SCOPED_TRACE(std::string(f.role) + ": " + f.what);
        auto d = device(f.role);
        const auto before = everything();
        // A posting the role may not make is turned away with a database error code, while forged
        // content comes back as a ServiceError with a message; the two need different checks.
        if (std::string(f.refusal).empty()) {
            EXPECT_EQ(codeOf([&] { f.act(*d->db, *d->fs); }), DatabaseError::Code::PermissionDenied);
        } else {
            // Returning at all counts as accepted, even with a false result. The failure is
            // recorded without leaving the loop, so the remaining rows still run; an exception
            // that is not a ServiceError is not caught here and fails the test.
            try {
                f.act(*d->db, *d->fs);
                ADD_FAILURE() << "accepted";
            } catch (const ServiceError& e) {
                EXPECT_NE(std::string(e.what()).find(f.refusal), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(everything(), before);
    }
}

// His own client sends what the program never would: the old closing that
// carried the whole trip, and a sale claiming the owner's role to sell from
// the godown.
TEST_F(PostingContentTest, RawRequestsOfAHostileSalesmanAreRefused) {
    // Calls runPosting itself, so nothing the service class does on the device stands between the
    // request and the server.
    auto d = device("salesman");
    const auto before = everything();
    TripModel forged;
    forged.id = "T1";
    forged.salesmanId = "sm1";
    forged.status = TripStatus::completed;
    forged.totalSales = 1;
    EXPECT_EQ(codeOf([&] { d->db->runPosting("closeTrip", Json{{"trip", forged.toJson()}}, nullptr); }),
              DatabaseError::Code::InvalidArgument);
    // 100 packets is chosen to lie between the two stocks: too many for the 38 on his van, well
    // within the 500 in the godown. The refusal naming the van shows that the claimed role was not
    // what decided where the sale sells from.
    SalesModel godown = sale("F-raw", 100, 100);
    godown.createdByRole = "owner";
    // At this level a content refusal is an ordinary answer with a "refusal" field, not an
    // exception, so its presence is asserted before the text is read.
    const Json answer = d->db->runPosting("createSale", Json{{"sale", godown.toJson()}}, nullptr);
    ASSERT_TRUE(answer.contains("refusal"));
    EXPECT_EQ(answer["refusal"], "Insufficient stock! Van has only 38 packet of Rice available.");
    EXPECT_EQ(everything(), before);
}

// The PostgreSQL back end in process runs the same posting code, so it
// refuses alike.
TEST_F(PostingContentTest, ThePostgresBackEndRefusesAlike) {
    // The service runs straight on the database with an owner's session and no device between
    // them. An owner may make all these postings, so what is refused is the content.
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    session.setCachedBusinessId("B1");
    FirestoreService fs(*db_, session);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"Price of Rice must be greater than 0", [&] { fs.createSale(sale("P1", 2, -100)); }},
        {"Quantity of Rice must be greater than 0", [&] { fs.postVanTransaction(vanMove(VanTransactionType::loading, -50)); }},
        {"Quantity of Rice must be greater than 0", [&] { fs.createPurchase(purchase(-100, 50)); }},
        {"Amount must be greater than 0", [&] { fs.createReceipt(receipt("RP", -300)); }},
        {"Return price of Rice must be its price on the sale", [&] { fs.createSalesReturn(returnOfS1(10000)); }},
    };
    for (const auto& [refusal, post] : cases) {
        SCOPED_TRACE(refusal);
        const auto before = everything();
        try {
            post();
            ADD_FAILURE() << "accepted";
        } catch (const ServiceError& e) {
            EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        }
        EXPECT_EQ(everything(), before);
    }
}

// Follows one trip of sm1 from sale to closing. Every step starts from what the one before left:
// c1 owes 1200, then 2880 after the sale, 2580 after the receipt and 2480 after the return.
TEST_F(PostingContentTest, HonestPostingsMoveTheFiguresExactlyAndTheTripClosesFromStoredRecords) {
    auto salesman = device("salesman");
    // The return type is deduced as a value, so the field is copied out before the temporary
    // document it came from is gone.
    const auto stock = [&](const char* field) { return stored("products/p1")[field]; };

    // A bag and 3 packets, Rs.1,000 in cash: 28 packets off his van and the batch.
    SalesModel s = sale("H1", 1, 2400, 1000, "Bag", 25);
    // Starts as a copy of the bag line to keep the product, then resets everything that made it a
    // bag. Its amount is 3 x 100 - 20 = 280.
    SalesLineItem packets = s.lineItems[0];
    packets.quantity = 3;
    packets.unitPrice = 100;
    packets.sellingUnit = "packet";
    packets.conversionFactor = 1;
    packets.baseQuantity = 3;
    packets.discount = 20;
    s.lineItems.push_back(packets);
    s.totalAmount = 2400 + 280;
    s.creditAmount = s.totalAmount - 1000;
    s.invoiceNumber = "INV-0007";  // handed out, held by no sale
    ASSERT_TRUE(salesman->fs->createSale(s));
    // The same id a second time gives false instead of an error, so a device may push again when
    // unsure. The figures checked below would be doubled if it posted twice.
    EXPECT_FALSE(salesman->fs->createSale(s));  // pushed again: posted once
    // 50 - 25 - 3 = 22: the bag leaves the van as its 25 base packets.
    EXPECT_EQ(stock("vanStock"), 22);
    EXPECT_EQ(stock("godownStock"), 500);
    EXPECT_EQ(stored("stock_batches/b1")["remainingQty"], 522.0);
    // Only the credit part is owed, 2680 - 1000 = 1680.
    EXPECT_EQ(stored("customers/c1")["outstandingBalance"], 1200.0 + 1680.0);
    const Json day = stored("daily_stats/B1_2025-03-05");
    EXPECT_EQ(day["totalSales"], 200.0 + 2680.0);
    EXPECT_EQ(day["salesCount"], 2);
    EXPECT_EQ(day["cashReceived"], 1000.0);
    EXPECT_EQ(day["creditGiven"], 1680.0);
    const Json h1 = stored("sales/H1");
    EXPECT_EQ(h1["paymentStatus"], "partial");
    EXPECT_EQ(h1["lineItems"][0]["baseQuantity"], 25.0);
    // The sale used a number already given out, so the counter must not move on.
    EXPECT_EQ(stored("counters/invoice_B1")["current"], 7);
    EXPECT_EQ(stored("trips/T1")["saleIds"], Json::array({"S1", "H1"}));

    // A receipt of his sale, on the trip.
    ASSERT_TRUE(salesman->fs->createReceipt(receipt("RC1", 300, {"S1"})));
    EXPECT_EQ(stored("customers/c1")["outstandingBalance"], 2580.0);
    EXPECT_EQ(stored("trips/T1")["receiptIds"], Json::array({"RC1"}));

    // One packet of S1 back at its own price.
    ASSERT_TRUE(salesman->fs->createSalesReturn(returnOfS1(100)));
    EXPECT_EQ(stored("customers/c1")["outstandingBalance"], 2480.0);
    // The returned packet goes into the godown; the van figure stays at 22, as the next van return
    // shows with 22 - 8 = 14.
    EXPECT_EQ(stock("godownStock"), 501);

    // Of what is left (40 - 2 - 28 = 10) he returns 8 and closes with the
    // other 2 torn: the totals are the stored sales' and receipts', whatever
    // the device holds.
    ASSERT_EQ(salesman->fs->postVanTransaction(vanMove(VanTransactionType::return_, 8)).size(), 1u);
    EXPECT_EQ(stock("vanStock"), 14);
    EXPECT_EQ(stock("godownStock"), 509);
    TripExpense fuel;
    fuel.id = "x1";
    fuel.category = "fuel";
    fuel.amount = 150;
    TripDamage torn;
    torn.productId = "p1";
    torn.productName = "Rice";
    torn.quantity = 2;
    torn.unitPrice = 1;  // valued at the product's price, not this
    torn.reason = "broke";
    const TripModel closed = salesman->fs->closeTrip("T1", {torn}, {fuel}, std::string("short"), 1000);
    const Json trip = stored("trips/T1");
    EXPECT_EQ(trip["status"], "completed");
    EXPECT_EQ(trip["totalSales"], 200.0 + 2680.0);
    // 1000 in cash from H1 plus the receipt of 300; S1 was all credit and brings none.
    EXPECT_EQ(trip["totalCashCollected"], 1000.0 + 300.0);
    EXPECT_EQ(trip["totalCreditGiven"], 200.0 + 1680.0);
    EXPECT_EQ(trip["totalExpenses"], 150.0);
    // Collected cash less what he deposited and what he spent: 1300 - 1000 - 150 = 150 missing.
    EXPECT_EQ(trip["cashShortage"], 1300.0 - 1000.0 - 150.0);
    // Two packets at the sales price of 100. The device's price would give 2 and the purchase
    // price 120.
    EXPECT_EQ(trip["totalDamageValue"], 200.0);
    // S1 and H1 are both c1's, so two sales count as one customer.
    EXPECT_EQ(trip["customerCount"], 1);
    EXPECT_EQ(trip["returnTransactionId"], "V-new");
    EXPECT_EQ(closed.totalSales, 2880.0);
    // A second close (an answer lost) changes nothing; nor may he write it.
    const auto after = everything();
    // Sent with no damage, no expense and no deposit, so a closing that ran again would overwrite
    // the stored figures. The equal snapshot, versions included, shows that the first closing
    // stands.
    salesman->fs->closeTrip("T1", {}, {}, std::nullopt, 0);
    EXPECT_EQ(codeOf([&] { salesman->db->doc("trips/T1").update({{"totalSales", 1.0}}); }),
              DatabaseError::Code::PermissionDenied);
    EXPECT_EQ(everything(), after);

    // A trip he starts is empty whatever he sends; the owner still corrects one.
    TripModel forged;
    // Completed, with a large total and another salesman's sale: none of it may survive the start,
    // or a trip could begin with figures that no posting made.
    forged.id = "T3";
    forged.salesmanId = "sm1";
    forged.status = TripStatus::completed;
    forged.totalSales = 99999;
    forged.saleIds = {"S2"};
    const auto [started, fresh] = salesman->fs->startTripUnlessActive(forged);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(started.status, TripStatus::active);
    EXPECT_EQ(stored("trips/T3")["status"], "active");
    EXPECT_EQ(stored("trips/T3")["totalSales"], 0.0);
    EXPECT_TRUE(stored("trips/T3")["saleIds"].empty());
    // The same kind of direct write that was denied to the salesman just above is open to the
    // owner.
    device("owner")->db->doc("trips/T1").update({{"shortageNote", "counted again"}});
    EXPECT_EQ(stored("trips/T1")["shortageNote"], "counted again");
}

// Follows the godown through three roles: 500, then 490 after the loading, still 490 after the
// request, and 500 again after the purchase of 10.
TEST_F(PostingContentTest, OfficePostingsMoveTheFiguresExactly) {
    auto storekeeper = device("storekeeper");
    ASSERT_EQ(storekeeper->fs->postVanTransaction(vanMove(VanTransactionType::loading, 10)).size(), 1u);
    EXPECT_EQ(stored("products/p1")["godownStock"], 490);
    EXPECT_EQ(stored("products/p1")["vanStock"], 60);

    // A request sent as approved by the owner is stored pending, as its sender's.
    StockAdjustmentModel a;
    a.id = "adj-new";
    a.productId = "p1";
    a.productName = "Rice";
    // Asks for 480 but gives no old stock; the server records the 490 it holds at that moment.
    a.newStock = 480;
    a.reason = "Torn bag";
    a.adjustedBy = "Owner";
    a.status = AdjustmentStatus::approved;
    a.approvedBy = "Owner";
    a.approvedAt = kDay;
    storekeeper->fs->requestStockAdjustment(a);
    const Json adj = stored("stock_adjustments/adj-new");
    EXPECT_EQ(adj["status"], "pending");
    EXPECT_EQ(adj["adjustedBy"], "Name of sk1");
    EXPECT_EQ(adj["oldStock"], 490);
    // The forged approver may be either left out or stored as null; both mean that nobody has
    // approved.
    EXPECT_FALSE(adj.contains("approvedBy") && !adj["approvedBy"].is_null());
    // A pending request moves no stock. Had the forged approval counted, this would be 480 and the
    // purchase below would end at 490.
    EXPECT_EQ(stored("products/p1")["godownStock"], 490);

    auto accountant = device("accountant");
    ASSERT_TRUE(accountant->fs->createPurchase(purchase(10, 50, 20, 30, 100)));
    EXPECT_EQ(stored("products/p1")["godownStock"], 500);
    // The batch made by a purchase is found under the purchase id and the product id joined by an
    // underscore.
    EXPECT_EQ(stored("stock_batches/P-new_p1")["remainingQty"], 10.0);
    // What is owed to the supplier is 350, after both discounts and the payment. The day's
    // purchases below are 450, since paying part of a bill does not make it a smaller purchase.
    EXPECT_EQ(stored("suppliers/su1")["outstandingBalance"], 480.0 - 30.0 - 100.0);
    EXPECT_EQ(stored("daily_stats/B1_2025-03-05")["totalPurchases"], 450.0);
    ASSERT_TRUE(accountant->fs->createExpense(expense(500)));
    EXPECT_EQ(stored("daily_stats/B1_2025-03-05")["totalExpenses"], 500.0);

    auto owner = device("owner");
    StaffMemberService(*owner->fs).paySalary("", "Owner", "cash", "d2_2025-03");
    EXPECT_EQ(stored("staff_salaries/d2_2025-03")["status"], "paid");
}

}  // namespace posting_content
}  // namespace tallyvo::server

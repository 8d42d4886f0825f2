// The CSV exports as the files will hold them: each data set, the
// commission summary and the custom sales report written out byte for byte
// from small fixtures; the number and fixed-decimal forms; the period read
// through the real database; and every written set read back by a
// spreadsheet reader cell for cell.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>

#include <sqlite3.h>

#include "platform/database/sqlite_document_db.h"
#include "screens/reports/custom_report_rows.h"
#include "screens/reports/data_export_sets.h"
#include "utils/purchase_rules.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "support/failing_database.h"
#include "support/ui_fixture.h"

namespace tallyvo::export_sets_test {
namespace {

using namespace data_export;

// Local time, 10:30 unless given, so a date set by day alone lies well inside that day. The
// boundary tests pass 0, 0 to get midnight.
DateTime at(int y, int m, int d, int h = 10, int min = 30) { return DateTime::local(y, m, d, h, min); }

// The one name serves as product id and product name, so the id has to be copied before the name
// is moved from. The cost is per base piece while quantity and price are per unit sold: 2 boxes
// with factor 12 give a base quantity of 24. Discount and commission are amounts for the whole
// line.
SalesLineItem line(std::string product, double qty, double price, double cost = 0, double factor = 1,
                   double discount = 0, double commission = 0) {
    SalesLineItem l;
    l.productId = product;
    l.productName = std::move(product);
    l.quantity = qty;
    l.unitPrice = price;
    l.costPrice = cost;
    l.conversionFactor = factor;
    l.baseQuantity = qty * factor;
    l.discount = discount;
    l.commission = commission;
    return l;
}

// The invoice number doubles as the record id, copied first because the next line moves it away.
// Total, cash and credit are taken as given and not worked out from the lines, so a test can set
// figures that don't add up. Payment status and commission keep the model's defaults: the expected
// rows show an untouched status as "credit", and without a stored commission the lines'
// commissions count.
SalesModel sale(std::string invoice, const DateTime& when, std::string salesmanId, std::string salesman,
                std::string customer, double total, double cash, double credit,
                std::vector<SalesLineItem> lines = {}) {
    SalesModel s;
    s.id = invoice;
    s.invoiceNumber = std::move(invoice);
    s.saleDate = when;
    s.salesmanId = std::move(salesmanId);
    s.salesmanName = std::move(salesman);
    s.customerName = std::move(customer);
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = credit;
    s.lineItems = std::move(lines);
    return s;
}

// Spelled as UTF-8 bytes so the expected files don't depend on the compiler's source encoding. It
// holds a space but no comma, quote or line break, so it appears in the expected rows without
// quotes.
const std::string kRam = "\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE \xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xB0\xE0\xA4\xBE"
                         "\xE0\xA4\xA8\xE0\xA4\xBE";  // राम किराना

// ---- Text forms -------------------------------------------------------------------

TEST(ExportText, FixedDecimalsRoundTheStoredValue) {
    // An exact tie rounds away from zero: 0.25 to 0.3, 0.125 to 0.13, 2.5 to 3. Decimals like
    // 1.005, 2.675 and 9.995 are no ties, since the nearest double lies just below each, so they
    // round down. A result of zero drops its sign (-0.04 gives 0.0), a carry may add a digit
    // (99.95 gives 100.0), and large values are written in full, without an exponent.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.25, 1, "0.3"},   {-0.25, 1, "-0.3"}, {1.005, 2, "1.00"},   {2.675, 2, "2.67"}, {0.125, 2, "0.13"},
        {-25.0, 1, "-25.0"}, {0.0, 1, "0.0"},   {-0.04, 1, "0.0"},    {99.95, 1, "100.0"}, {9.995, 2, "9.99"},
        {1500, 2, "1500.00"}, {2.5, 0, "3"},    {1e21, 1, "1000000000000000000000.0"},
        {0.30000000000000004, 2, "0.30"},
    };
    for (const auto& c : cases) EXPECT_EQ(exactFixed(c.value, c.decimals), c.text) << c.value;
}

TEST(ExportText, CellsKeepTheirKind) {
    // A plain double is written in the shortest form that reads back to the same value, with ".0"
    // on a whole number, while an integer cell has no decimals; the explicit int64 picks that
    // kind. Text that a spreadsheet could take for a formula gets a leading apostrophe, but text
    // that is just a signed number, such as "-40", stays as it is. The space in the phone number
    // is what makes that one defused; the customer test has a phone without spaces that is left
    // alone.
    const struct {
        Cell cell;
        const char* text;
    } cases[] = {
        {1500.0, "1500.0"},
        {2.5, "2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-40.0, "-40.0"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {-1e-7, "-1e-7"},  // a number is never defused
        {std::int64_t{-3}, "-3"},
        {std::string("Ward 5, Main Road"), "\"Ward 5, Main Road\""},
        {std::string("=SUM(A1)"), "'=SUM(A1)"},
        {std::string("@cmd"), "'@cmd"},
        {std::string("+977 9801234567"), "'+977 9801234567"},
        {std::string("-40"), "-40"},
        {std::string("\tx"), "'\tx"},
        {std::string(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cellText(c.cell), c.text);
    // Rows by CR LF, none at the end; an empty row is a blank line.
    EXPECT_EQ(csvText({{std::string("a"), 1.0}, {}, {std::string("b")}}), "a,1.0\r\n\r\nb");
    // A table without rows gives an empty text, not a lone line break.
    EXPECT_EQ(csvText({}), "");
}

// ---- The sets ---------------------------------------------------------------------

TEST(ExportSets, SalesSummary) {
    // The cash is 0.30000000000000004 and must come out as 0.30, and the credit of 1e21 must be
    // written digit by digit: money cells have two fixed decimals where a plain double would show
    // its shortest form.
    SalesModel newer = sale("INV-0002", at(2024, 11, 5), "s1", "Hari", kRam, 1500, 0.1 + 0.2, 1e21,
                            {line("Rice", 1, 1500), line("Oil", 1, 0)});
    // Covers two quoting rules at once: inner quotes are doubled, and the line feed stays a bare
    // line feed inside the quoted cell, unlike the CR LF between rows.
    newer.notes = "Deliver \"fast\"\nthen call";
    // This name needs both treatments, and their order matters: the apostrophe goes in front of
    // the text first, then the whole is quoted for its inner quotes. That puts the apostrophe
    // inside the opening quote, where it is part of the cell's value.
    SalesModel older = sale("INV-0001", at(2024, 11, 4), "s2", "Sita", "=HYPERLINK(\"x\")", 2.5, -40, 1e-7);
    older.paymentStatus = PaymentStatus::paid;
    // Rows follow the order of the input; the builder doesn't sort. Each date carries its Bikram
    // Sambat form in brackets, and the items count is the number of lines, not the quantity: 2 for
    // the newer sale, 0 for the older one.
    EXPECT_EQ(csvText(salesRows({newer, older})),
              "Invoice #,Date,Customer,Salesman,Total Amount,Cash Received,Credit Amount,Payment Status,"
              "Items Count,Notes\r\n"
              "INV-0002,05/11/2024 (2081/07/20)," + kRam + ",Hari,1500.00,0.30,1000000000000000000000.00,credit,2,"
              "\"Deliver \"\"fast\"\"\nthen call\"\r\n"
              "INV-0001,04/11/2024 (2081/07/19),\"'=HYPERLINK(\"\"x\"\")\",Sita,2.50,-40.00,0.00,paid,0,");
    // Money to the paisa, rounded from the stored value; a negative amount
    // is never taken for a formula.
    const Table t = salesRows({sale("INV-9", at(2024, 11, 5), "s1", "Hari", "Shop", 2439.3442622950815, 1.005,
                                    -0.004)});
    // Row 0 is the header, so t[1] is the first sale; columns 4 to 6 are total, cash and credit.
    EXPECT_EQ(cellText(t[1][4]), "2439.34");
    EXPECT_EQ(cellText(t[1][5]), "1.00");  // the double lies below 1.005
    // -0.004 rounds to zero and loses its sign, so no "-0.00" appears.
    EXPECT_EQ(cellText(t[1][6]), "0.00");
    // No sales give a table without even a header, which lets a caller tell "nothing to export"
    // from a file with rows.
    EXPECT_TRUE(salesRows({}).empty());
}

TEST(ExportSets, SalesDetailPricesAndCostsTheUnitSold) {
    // Two boxes of 12 at 600 a box, costing 40 a piece (480 a box): 1200 - 960 = 240.
    const SalesModel s = sale("INV-7", at(2024, 11, 5), "s1", "Hari", "Shop", 1440, 1440, 0,
                              {line("Soap Box", 2, 600, 40, 12, 10, 5.5), line("Oil", 2.5, 100)});
    // The subtotal takes off the discount (2 x 600 - 10 = 1190) but the profit doesn't (240, not
    // 230). Oil has no cost price, so its profit is written as 0.00 and not as the full 250.
    // Quantities are plain doubles ("2.0"), and the date here has no second calendar form.
    EXPECT_EQ(csvText(salesDetailRows({s})),
              "Invoice #,Date,Customer,Salesman,Product,Quantity,Unit Price,Cost Price,Discount,Subtotal,Profit,"
              "Commission\r\n"
              "INV-7,05/11/2024,Shop,Hari,Soap Box,2.0,600.00,480.00,10.00,1190.00,240.00,5.50\r\n"
              "INV-7,05/11/2024,Shop,Hari,Oil,2.5,100.00,0.00,0.00,250.00,0.00,0.00");
    // Sales without lines: the header alone (still written).
    const Table bare = salesDetailRows({sale("INV-8", at(2024, 11, 5), "s1", "Hari", "Shop", 10, 10, 0)});
    // Must stop the test on failure, because the next check is only meaningful for a table of
    // exactly one row. Unlike an empty list of sales, a sale without lines still yields the
    // header.
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(csvText(bare).find("\r\n"), std::string::npos);
    EXPECT_TRUE(salesDetailRows({}).empty());
}

TEST(ExportSets, CommissionSummaryAndBreakdown) {
    // Sales are grouped by salesman id, not by name: s1 appears as "Hari K" and as "Hari" but gets
    // one summary row, named after the first sale met. His row adds INV-3 and INV-1: 1000 + 2000 =
    // 3000 in sales, 400 + 2000 = 2400 in credit, 0 + 50 in commission, and 3000 / 2 = 1500 on
    // average.
    std::vector<SalesModel> sales;  // newest first, as read
    sales.push_back(sale("INV-3", at(2024, 11, 5), "s1", "Hari K", "A", 1000, 600, 400, {line("x", 1, 1000, 0, 1, 0, 30)}));
    sales.back().commissionAmount = 0.0;  // stored 0 wins over the lines
    sales.back().paymentStatus = PaymentStatus::partial;
    // No commission is stored on this sale, so its lines are summed: 20 + 25 = 45.
    sales.push_back(sale("INV-2", at(2024, 11, 4), "s2", "Sita", "B", 3000, 3000, 0,
                         {line("y", 1, 1000, 0, 1, 0, 20), line("z", 1, 2000, 0, 1, 0, 25)}));
    sales.back().paymentStatus = PaymentStatus::paid;
    sales.push_back(sale("INV-1", at(2024, 11, 3), "s1", "Hari", "C", 2000, 0, 2000));
    sales.back().commissionAmount = 50.0;
    // Equal totals (3,000 each) keep the order first met.
    EXPECT_EQ(csvText(commissionRows(sales)),
              "Salesman,Total Sales,Cash Collected,Credit Given,Total Commission,Sale Count,Avg Sale Value\r\n"
              "Hari K,3000.00,600.00,2400.00,50.00,2,1500.00\r\n"
              "Sita,3000.00,3000.00,0.00,45.00,1,3000.00\r\n"
              "\r\n"
              "'--- DETAIL BREAKDOWN ---,,,,,,\r\n"
              "Salesman,Invoice #,Date,Customer,Sale Amount,Commission,Payment Status\r\n"
              "Hari K,INV-3,05/11/2024,A,1000.00,0.00,partial\r\n"
              "Sita,INV-2,04/11/2024,B,3000.00,45.00,paid\r\n"
              "Hari,INV-1,03/11/2024,C,2000.00,50.00,credit");
    EXPECT_TRUE(commissionRows({}).empty());
    // A larger total comes first; the average rounds the stored quotient.
    const Table t = commissionRows({sale("I1", at(2024, 1, 1), "a", "A", "c", 10, 10, 0),
                                    sale("I2", at(2024, 1, 1), "b", "B", "c", 20.02, 0, 0),
                                    sale("I3", at(2024, 1, 1), "b", "B", "c", 0.01, 0, 0)});
    // B's two sales make 20.03 against A's 10, so B moves ahead although A was met first. std::get
    // throws if the cell is of another kind, so these lines also pin that the average is stored as
    // finished text, whereas the total sales cell is a Money value.
    EXPECT_EQ(std::get<std::string>(t[1][0]), "B");
    EXPECT_EQ(std::get<std::string>(t[1][6]), "10.02");  // 10.015 is stored just above the tie
}

TEST(ExportSets, PurchasesReceiptsAndExpenses) {
    // The due amount is not a stored field but worked out: 5000 - 2000 = 3000. The notes begin
    // with a dash without being a number, so they get the apostrophe.
    PurchaseModel p;
    p.id = "pur-1";
    p.date = at(2024, 11, 5);
    p.supplierName = "Annapurna Agro, Ltd";
    p.totalAmount = 5000;
    p.paidAmount = 2000;
    p.paymentMethod = "Bank";
    p.notes = "-- urgent";
    p.items = {{"p1", "Rice", "", 10, 300, 0, 3000, 0}, {"p2", "Dal", "", 20, 100, 0, 2000, 0}};
    EXPECT_EQ(csvText(purchaseRows({p})),
              "Purchase ID,Date,Supplier,Total Amount,Paid Amount,Due Amount,Payment Method,Items Count,Notes\r\n"
              "pur-1,05/11/2024 (2081/07/20),\"Annapurna Agro, Ltd\",5000.00,2000.00,3000.00,Bank,2,'-- urgent");
    // Due as the purchase list shows it: the bill net of its discount, less
    // what was paid, never below 0.
    PurchaseModel discounted = p;
    // 5000 less the discount of 300 less the 2000 paid leaves 2700.
    discounted.billDiscount = 300;
    PurchaseModel overpaid = p;
    // 5000 - 6000 would be -1000, so this bill exercises the floor at 0.
    overpaid.paidAmount = 6000;
    // Compares with the rule the purchase list itself uses, so a change to one side alone fails
    // here. The fixed 2700.00 below is needed as well: without it, both sides could go wrong
    // together unnoticed.
    for (const PurchaseModel& bill : {discounted, overpaid})
        EXPECT_EQ(cellText(purchaseRows({bill})[1][5]), exactFixed(purchase_list::due(bill), 2));
    EXPECT_EQ(cellText(purchaseRows({discounted})[1][5]), "2700.00");
    // One row per item, with the purchase's id, date, supplier and payment method repeated on
    // each. Unlike the sales detail, the date here keeps its second calendar form.
    EXPECT_EQ(csvText(purchaseDetailRows({p})),
              "Purchase ID,Date,Supplier,Product,Quantity,Purchase Price,Total,Payment Method\r\n"
              "pur-1,05/11/2024 (2081/07/20),\"Annapurna Agro, Ltd\",Rice,10.0,300.00,3000.00,Bank\r\n"
              "pur-1,05/11/2024 (2081/07/20),\"Annapurna Agro, Ltd\",Dal,20.0,100.00,2000.00,Bank");

    // Leaves the payment mode and the bank fields untouched: the mode then exports as "cash" and
    // the others as empty cells.
    ReceiptModel bare;
    bare.id = "r2";
    bare.receiptDate = at(2024, 11, 4);
    bare.customerName = "Gita";
    bare.salesmanName = "Hari";
    bare.amount = 750.5;
    // Copied only after the shared fields are filled, so the two receipts differ in nothing but
    // the id and the fields set below.
    ReceiptModel full = bare;
    full.id = "r1";
    full.paymentMode = "cheque";
    full.referenceNumber = "REF-9";
    // Held as text, so the leading zeros survive in the file.
    full.chequeNumber = "000123";
    full.bankName = "NIC Asia";
    full.notes = "Ok";
    EXPECT_EQ(csvText(receiptRows({full, bare})),
              "Receipt ID,Date,Customer,Salesman,Amount,Payment Mode,Reference #,Cheque #,Bank,Notes\r\n"
              "r1,04/11/2024 (2081/07/19),Gita,Hari,750.50,cheque,REF-9,000123,NIC Asia,Ok\r\n"
              "r2,04/11/2024 (2081/07/19),Gita,Hari,750.50,cash,,,,");

    // Expenses have no id column, so none is set. The tiny amount checks that money cells never
    // fall into exponent form: 1e-7 becomes 0.00. The missing notes leave an empty cell between
    // two commas.
    ExpenseModel e;
    e.date = at(2024, 11, 5);
    e.title = "Van fuel";
    e.category = "Fuel";
    e.amount = 1e-7;
    e.userName = kRam;
    EXPECT_EQ(csvText(expenseRows({e})),
              "Date,Title,Category,Amount,Notes,User\r\n05/11/2024 (2081/07/20),Van fuel,Fuel,0.00,," + kRam);
    EXPECT_TRUE(purchaseRows({}).empty());
    EXPECT_TRUE(purchaseDetailRows({}).empty());
    EXPECT_TRUE(receiptRows({}).empty());
    EXPECT_TRUE(expenseRows({}).empty());
}

TEST(ExportSets, MasterData) {
    // The margin is measured against the sales price, not the purchase price: Sugar (100 - 125) /
    // 100 = -25.0, Tea (100 - 80) / 100 = 20.0. A sales price of 0 would divide by zero and gives
    // 0.0 instead. Godown and van stock are kept apart so that their sum, 5 + 3 = 8, can be told
    // from either.
    auto product = [](std::string name, double buy, double sell, bool active) {
        ProductModel p;
        p.name = std::move(name);
        p.category = "Grocery";
        p.unit = "kg";
        p.purchasePrice = buy;
        p.salesPrice = sell;
        p.godownStock = 5;
        p.vanStock = 3;
        p.isActive = active;
        return p;
    };
    EXPECT_EQ(csvText(productRows({product("Sugar", 125, 100, true), product("Free", 10, 0, false),
                                   product("Tea", 80, 100, true)})),
              "Name,Category,Unit,Purchase Price,Sales Price,Profit Margin %,Godown Stock,Van Stock,Total Stock,"
              "Active\r\n"
              "Sugar,Grocery,kg,125.00,100.00,-25.0,5,3,8,Yes\r\n"
              "Free,Grocery,kg,10.00,0.00,0.0,5,3,8,No\r\n"
              "Tea,Grocery,kg,80.00,100.00,20.0,5,3,8,Yes");

    // The phone has a plus sign but is otherwise all digits, so it counts as a number and gets no
    // apostrophe. The negative opening balance is a money cell and isn't defused either.
    CustomerModel c;
    c.name = "Gita Store";
    c.phone = "+9779801234567";
    c.address = "Ward 5, Main Road";
    c.outstandingBalance = 1500;
    c.openingBalance = -40;
    // An inactive customer is left out of the export, whereas inactive products and suppliers stay
    // in and are marked "No". The customer table has no Active column to show the difference.
    CustomerModel gone = c;
    gone.name = "Closed Shop";
    gone.isActive = false;
    EXPECT_EQ(csvText(customerRows({gone, c})),
              "Name,Phone,Outstanding Balance,Opening Balance,Address\r\n"
              "Gita Store,+9779801234567,1500.00,-40.00,\"Ward 5, Main Road\"");
    // Emptiness is judged after inactive customers are dropped: a list of nothing but inactive
    // ones gives no table at all, not a header on its own.
    EXPECT_TRUE(customerRows({gone}).empty());

    SupplierModel s;
    s.name = "Mill";
    s.contactPerson = "Ram";
    s.phone = "01-4444444";
    s.email = "mill@example.com";
    s.address = "Birgunj";
    s.gstNumber = "GST1";
    s.openingBalance = 100;
    s.outstandingBalance = 250.75;
    s.isActive = false;
    EXPECT_EQ(csvText(supplierRows({s})),
              "Name,Contact Person,Phone,Email,Address,GST Number,Opening Balance,Outstanding Balance,Active\r\n"
              "Mill,Ram,01-4444444,mill@example.com,Birgunj,GST1,100.00,250.75,No");
    EXPECT_TRUE(productRows({}).empty());
    EXPECT_TRUE(supplierRows({}).empty());
}

TEST(ExportSets, CatalogueAndNames) {
    // The order is part of the contract here: keys and categories are compared as sequences, so
    // moving an option fails the test. The keys are also what loadSet takes and what the file name
    // and subject are built from, so renaming one reaches further than the catalogue.
    const auto& o = exportOptions();
    ASSERT_EQ(o.size(), 10u);
    std::vector<std::string> keys;
    for (const auto& x : o) keys.emplace_back(x.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sales", "sales_detail", "purchases", "purchases_detail", "receipts",
                                              "expenses", "commission", "products", "customers", "suppliers"}));
    EXPECT_EQ(exportCategories(), (std::vector<std::string>{"Sales & Purchases", "Financial", "Master Data"}));
    // Master data are current lists without a period; each option outside that category must ask
    // for a date range.
    for (const auto& x : o) EXPECT_EQ(x.usesDateRange, std::string(x.category) != "Master Data") << x.key;
    EXPECT_EQ(exportFileName("commission", at(2024, 11, 5)), "commission_export_20241105.csv");
    EXPECT_EQ(exportSubject("sales_detail"), "SALES_DETAIL Export - Zorbani Suppliers");
    EXPECT_EQ(custom_report::fileName(at(2024, 11, 5)), "custom_sales_report_20241105.csv");
    EXPECT_EQ(custom_report::subject(), "Custom Sales Report - Zorbani Suppliers");
}

// ---- The custom sales report ---------------------------------------------------------

TEST(CustomReport, ColumnChoice) {
    // A fresh choice has six columns on. Picking a salesman adds the salesman column and both
    // commission columns, which makes 6 + 3 = 9. Clearing the salesman isn't the exact reverse, as
    // the salesman column stays on.
    custom_report::ColumnChoice c;
    EXPECT_EQ(c.selectedKeys(), (std::vector<std::string>{"date", "invoice", "customer", "total", "cash", "credit"}));
    EXPECT_EQ(custom_report::groups(), (std::vector<std::string>{"Basic", "Amounts", "Product Details", "Profit",
                                                                 "Commission", "Other"}));
    c.salesmanChanged(true);
    EXPECT_TRUE(c.isOn("salesman") && c.isOn("commission") && c.isOn("commission_pending"));
    EXPECT_EQ(c.selectedCount(), 9);
    c.salesmanChanged(false);  // only the commission columns go
    EXPECT_TRUE(c.isOn("salesman"));
    EXPECT_FALSE(c.isOn("commission") || c.isOn("commission_pending"));
    c.selectAll();
    EXPECT_EQ(c.selectedCount(), 17);
    c.selectNone();
    EXPECT_EQ(c.selectedCount(), 0);
    EXPECT_TRUE(c.selectedKeys().empty());
}

TEST(CustomReport, RowsWithAndWithoutTheDate) {
    // Profit comes from the lines, not from the sale's total. Lines sell for 2 x 600 + 1.5 x 320 =
    // 1680 and cost 24 x 40 + 1.5 x 200 = 1260, which leaves 420. The percentage is then taken of
    // the sale's total: 420 / 1400 = 30.0%.
    SalesModel a = sale("INV-1", at(2024, 11, 4), "s1", "Hari", "Gita, Store", 1400, 1000, 400,
                        {line("Rice", 2, 600, 40, 12), line("Oil, 1L", 1.5, 320)});
    a.commissionAmount = 0.0;  // present but 0: the lines' sum shows
    a.lineItems[0].commission = 12;
    a.notes = "ok";
    // A total of 0 checks that the profit percentage is 0.0% and not a division by zero, while the
    // line still gives a profit of 50. Tea has no cost price and no entry in the cost table.
    SalesModel b = sale("INV-2", at(2024, 11, 5), "s1", "Hari", "Ram", 0, 0, 0, {line("Tea", 1, 50)});
    b.commissionAmount = 25.0;
    b.commissionCalculated = true;
    b.paymentStatus = PaymentStatus::paid;
    // Oil has no cost price: its product's purchase price (200 a piece) counts.
    const custom_report::CostTable costs{{"Oil, 1L", 200.0}};
    custom_report::ColumnChoice all;
    all.selectAll();
    // The state is the commission record's own: b's commission is calculated
    // but not paid yet; a has no commission record.
    CommissionModel bCommission;
    // States are found by the sale's id, which here equals the invoice number. Sale a has no
    // entry, so its pending cell stays empty.
    bCommission.salesId = "INV-2";
    bCommission.status = CommissionStatus::pending;
    const auto states = custom_report::commissionStates({bCommission});
    // The totals row sums the three amounts, the profit (420 + 50 = 470) and the commission earned
    // (12 + 25 = 37). Total Cost Price and Profit % are left empty in it. An empty row separates
    // it from the sales.
    EXPECT_EQ(csvText(custom_report::rows({a, b}, all.selectedKeys(), costs, states)),
              "Date,Invoice #,Customer Name,Salesman Name,Total Amount,Cash Amount,Credit Amount,Payment Status,"
              "Items Count,Product Names,Product-wise Breakdown,Total Cost Price,Profit,Profit %,Commission Earned,"
              "Commission Pending,Notes\r\n"
              "04/11/2024 (2081/07/19),INV-1,\"Gita, Store\",Hari,1400.00,1000.00,400.00,credit,2,\"Rice, Oil, 1L\","
              "\"Rice(2.0xRs.600.0) | Oil, 1L(1.5xRs.320.0)\",1260.00,420.00,30.0%,12.00,,ok\r\n"
              "05/11/2024 (2081/07/20),INV-2,Ram,Hari,0.00,0.00,0.00,paid,1,Tea,Tea(1.0xRs.50.0),0.00,50.00,0.0%,25.00,"
              "Pending,\r\n"
              "\r\n"
              "TOTAL,,,,1400.00,1000.00,400.00,,,,,,470.00,,37.00,,");
    struct StateCase {
        CommissionStatus status;
        const char* text;
    };
    for (const StateCase& c : {StateCase{CommissionStatus::pending, "Pending"}, {CommissionStatus::partial, "Partial"},
                               {CommissionStatus::paid, "Paid"}, {CommissionStatus::forfeited, "Forfeited"}}) {
        // The lookup is built anew for each status, since the state text is read from the table
        // made by commissionStates, not from the record changed here.
        bCommission.status = c.status;
        EXPECT_EQ(custom_report::commissionStateText(custom_report::commissionStates({bCommission}), "INV-2"), c.text);
    }
    // Only the pending column uses the commission records. A report with just the earned
    // commission takes its figures from the sales, so a caller needn't read those records for it.
    EXPECT_TRUE(custom_report::needsCommissionStates({"invoice", "commission_pending"}));
    EXPECT_FALSE(custom_report::needsCommissionStates({"invoice", "commission"}));
    // Without the date there is no TOTAL label; without a summed column the
    // totals row is all empty.
    EXPECT_EQ(csvText(custom_report::rows({a}, {"invoice", "profit"}, costs)),
              "Invoice #,Profit\r\nINV-1,420.00\r\n\r\n,420.00");
    EXPECT_EQ(csvText(custom_report::rows({a}, {"date", "invoice"}, {})),
              "Date,Invoice #\r\n04/11/2024 (2081/07/19),INV-1\r\n\r\nTOTAL,");
    // Two empty cells are written as a single comma, which keeps the totals row apart from the
    // blank line before it: that one has no cells at all.
    EXPECT_EQ(csvText(custom_report::rows({a}, {"invoice", "notes"}, {})), "Invoice #,Notes\r\nINV-1,ok\r\n\r\n,");
    // A line without a cost and without its product costs nothing.
    EXPECT_EQ(csvText(custom_report::rows({b}, {"cost_total", "profit"}, {})),
              "Total Cost Price,Profit\r\n0.00,50.00\r\n\r\n,50.00");
}

TEST(CustomReport, PeriodAndSalesmanFilter) {
    // Both ends are midnights of picked days. last() lies 24 hours after the end, so it is 6
    // November 00:00, and a sale at that very instant still counts.
    const Period p{at(2024, 11, 1, 0, 0), at(2024, 11, 5, 0, 0)};
    const DateTime last = p.last();
    // Sales one microsecond outside and exactly on each bound show that both bounds are inclusive.
    // "other" falls late on the last day, which would be lost if the end were taken as its
    // midnight, and belongs to a second salesman.
    const std::vector<SalesModel> sales = {
        sale("before", p.start.addMicros(-1), "s1", "", "", 1, 0, 0),
        sale("start", p.start, "s1", "", "", 1, 0, 0),
        sale("last", last, "s1", "", "", 1, 0, 0),
        sale("after", last.addMicros(1), "s1", "", "", 1, 0, 0),
        sale("other", at(2024, 11, 5, 23, 0), "s2", "", "", 1, 0, 0),
    };
    auto ids = [](const std::vector<SalesModel>& v) {
        std::vector<std::string> out;
        for (const auto& s : v) out.push_back(s.id);
        return out;
    };
    // Without a salesman the filter goes by time alone; with one, both conditions must hold. The
    // input order is kept.
    EXPECT_EQ(ids(custom_report::filterSales(sales, p, std::nullopt)),
              (std::vector<std::string>{"start", "last", "other"}));
    EXPECT_EQ(ids(custom_report::filterSales(sales, p, std::string("s1"))),
              (std::vector<std::string>{"start", "last"}));
}

// ---- Reading the period through the database -------------------------------------------

class ExportLoad : public ::testing::Test {
protected:
    // Layers the service over a wrapper over the real database. Tests read through the wrapper,
    // which can be told to fail, while the records below are written directly to the database
    // underneath. period_ is already set when this body runs, because member initializers come
    // first.
    ExportLoad() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        failing_ = std::make_unique<test::FailingDatabase>(*db_);
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        // The user's business is what ties the reads to B1; the "foreign" records of B2 must never
        // show up in a set.
        session_.user.emplace(owner);
        fs_ = std::make_unique<FirestoreService>(*failing_, session_);
        // Each kind holds one record a moment before the start, at the
        // start, at the end plus 24 hours and a moment after; another
        // business holds one inside.
        const DateTime moments[] = {period_.start.addMicros(-1), period_.start, period_.last(),
                                    period_.last().addMicros(1)};
        const char* const names[] = {"before", "start", "last", "after"};
        // The fifth round is the other business's record. The i < 4 tests also keep the index
        // inside the two arrays, which have four entries each.
        for (int i = 0; i < 5; ++i) {
            const std::string business = i < 4 ? "B1" : "B2";
            const DateTime when = i < 4 ? moments[i] : at(2024, 11, 3);
            const std::string id = i < 4 ? names[i] : "foreign";
            // The line is needed for the sales_detail set, which writes a row per line: a sale
            // without one would be missing from it. The purchase below has an item for the same
            // reason.
            SalesModel s = sale(id, when, "s1", "Hari", "Shop", 100, 100, 0, {line("Rice", 1, 100)});
            s.businessId = business;
            db_->collection("sales").doc(id).set(s.toJson());
            PurchaseModel p;
            p.id = id;
            p.businessId = business;
            p.date = when;
            p.items = {{"p1", "Rice", "", 1, 1, 0, 1, 0}};
            db_->collection("purchases").doc(id).set(p.toJson());
            ReceiptModel r;
            r.id = id;
            r.businessId = business;
            r.receiptDate = when;
            db_->collection("receipts").doc(id).set(r.toJson());
            ExpenseModel e;
            e.id = id;
            e.businessId = business;
            e.date = when;
            // The expense set has no id column, so the id is repeated as the title to make the
            // rows recognisable.
            e.title = id;
            db_->collection("expenses").doc(id).set(e.toJson());
        }
    }

    // The order of these members matters: they are destroyed from the bottom up, so the service
    // goes before the wrapper, the wrapper before the database it refers to, and the database
    // before its directory is removed.
    QTemporaryDir dir_;
    test::FakeSession session_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<FirestoreService> fs_;
    // Picked as days: the 1st to the 5th, so the whole 5th counts.
    Period period_{at(2024, 11, 1, 0, 0), at(2024, 11, 5, 0, 0)};
};

TEST_F(ExportLoad, DatedSetsHoldTheWholePeriodOfTheirBusiness) {
    // Says in which column each set shows the record's id; for expenses that is the title in
    // column 1.
    const struct {
        const char* key;
        std::size_t idColumn;
    } sets[] = {{"sales", 0}, {"sales_detail", 0}, {"purchases", 0}, {"purchases_detail", 0}, {"receipts", 0},
                {"expenses", 1}};
    for (const auto& s : sets) {
        const Table t = loadSet(*fs_, s.key, period_);
        std::vector<std::string> ids;
        // Starts at 1 to pass over the header. Each record has a single line or item, so the
        // detail sets also give one row per record.
        for (std::size_t r = 1; r < t.size(); ++r) ids.push_back(std::get<std::string>(t[r][s.idColumn]));
        EXPECT_EQ(ids, (std::vector<std::string>{"last", "start"})) << s.key;  // newest first
    }
    const Table commission = loadSet(*fs_, "commission", period_);
    // Both sales inside the period belong to one salesman, 100 + 100 = 200. The sales just outside
    // and the foreign one would make the sum larger.
    EXPECT_EQ(std::get<Money>(commission[1][1]).value, 200.0);
    // An unknown key gives an empty table and no exception, unlike exportQuery, which throws for a
    // set it doesn't serve.
    EXPECT_TRUE(loadSet(*fs_, "nonsense", period_).empty());
    // A start after the end plus 24 hours finds nothing.
    EXPECT_TRUE(loadSet(*fs_, "sales", Period{at(2024, 12, 1), at(2024, 11, 1)}).empty());
}

TEST_F(ExportLoad, AFailedReadIsAnErrorNotAnEmptySet) {
    // Each of these names is both a collection and the key of the set read from it, so one string
    // picks what fails and what is loaded. An empty table in place of the exception would look
    // like a period without records.
    for (const char* collection : {"purchases", "expenses", "sales", "receipts", "products"}) {
        failing_->failing = collection;
        const std::string key = collection;
        EXPECT_THROW(loadSet(*fs_, key, period_), std::exception) << key;
    }
}

// The name of the file's index on exactly the business and the given date
// (then the id), "" without one.
std::string businessDateIndex(const std::filesystem::path& file, const std::string& table, const std::string& date) {
    // Opens a second, read-only connection to the file, so the lookup sees the indexes as they are
    // stored and can't change anything.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql LIKE ?2", -1, &s,
                       nullptr);
    // The pattern starts with a wildcard but doesn't end with one, so the index definition must
    // end right after the id. An index with further columns or a condition behind the list doesn't
    // match.
    const std::string columns = "%(parent, tv_key(data,'businessId'), tv_key(data,'" + date + "'), id)";
    sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, columns.c_str(), -1, SQLITE_TRANSIENT);
    std::string name;
    // Copies the name at once, because SQLite's text pointer is no longer valid after the
    // statement is finalized. The statement in turn has to go before the connection, which
    // sqlite3_close would otherwise refuse to close.
    if (sqlite3_step(s) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return name;
}

// A long period as the export page writes it: its indexes made as the
// program makes them, sales three to an instant (so ties decide the
// order), some with a stored commission. Each long set is read through the
// index on exactly the business and its date in that index's own order,
// sorting nothing, and its file holds the rows the table builders give for
// the records in that order (the commission's summary and breakdown from
// its one read included).
TEST(ExportRead, LongSetsWalkTheirIndexAndWriteTheSameRows) {
    // Declared before the database so that it is removed after the database has closed.
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "shop");
    db.prepareIndexes(indexShapes());
    test::FakeSession session;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    session.user.emplace(owner);
    FirestoreService fs(db, session);
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    for (int i = 0; i < 90; ++i) {
        // i / 3 gives three records in a row the same instant, and each group of three gets a
        // month and day of its own. For i = 39 to 41 the group is 13: month 2, day 2, hour 12.
        const DateTime when = at(2024, 1 + (i / 3) % 12, 1 + i / 36, 9 + (i / 3) % 5);
        SalesModel s = sale("INV-" + std::to_string(100 + i), when, "s" + std::to_string(i % 4),
                            "Salesman " + std::to_string(i % 4), "Shop " + std::to_string(i % 7), 0, 0, 0,
                            {line("Rice", 1 + i % 3, 100.05, i % 2 ? 80.5 : 0, 1, 0, 1.25),
                             line("Dal", 2, 60, 45, 12, 2.5, 0.5)});
        // 37 shares no factor with 90, so the 90 ids are all different. The records at one instant
        // get ids far apart: i = 0, 1, 2 become s0, s37 and s74. The factor 11 for the receipts
        // works the same way.
        s.id = "s" + std::to_string((i * 37) % 90);  // ids not in date order
        s.businessId = "B1";
        s.customerId = "c" + std::to_string(i % 7);
        // The sale was created with a total of 0 and gets its real one here. For i = 0 that is 1 x
        // 100.05 + 2 x 60 - 2.5 = 217.55.
        for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice - l.discount;
        s.cashReceived = i % 3 ? s.totalAmount : 0;
        s.creditAmount = s.totalAmount - s.cashReceived;
        s.paymentStatus = i % 3 ? PaymentStatus::paid : PaymentStatus::credit;
        // Every fourth sale stores a commission, by turns 0.0 (i = 0, 8) and 3.5 (i = 4, 12). The
        // others have none and fall back on their lines, 1.25 + 0.5 = 1.75.
        if (i % 4 == 0) s.commissionAmount = i % 8 ? 3.5 : 0.0;
        db.collection("sales").doc(s.id).set(s.toJson());
        // Keeps what was just stored, so the expected tables are built from the same records
        // without reading the database.
        sales.push_back(s);
        ReceiptModel r;
        r.id = "r" + std::to_string((i * 11) % 90);
        r.businessId = "B1";
        r.customerId = s.customerId;
        r.customerName = s.customerName;
        r.amount = 10.5 * i;
        r.receiptDate = when;
        db.collection("receipts").doc(r.id).set(r.toJson());
        receipts.push_back(r);
    }
    // The order the file follows: newest first; ties by id, the highest first.
    const auto newestFirst = [](const DateTime& da, const std::string& ia, const DateTime& db, const std::string& ib) {
        // Swapping the sides turns the ascending comparison into newest first. Here da and db are
        // dates, and db hides the database of the same name. Ids compare as text, so "s9" ranks
        // above "s10".
        return std::tie(db, ib) < std::tie(da, ia);
    };
    std::sort(sales.begin(), sales.end(), [&](const SalesModel& a, const SalesModel& b) {
        return newestFirst(a.saleDate, a.id, b.saleDate, b.id);
    });
    std::sort(receipts.begin(), receipts.end(), [&](const ReceiptModel& a, const ReceiptModel& b) {
        return newestFirst(a.receiptDate, a.id, b.receiptDate, b.id);
    });
    const Period period{at(2024, 1, 1, 0, 0), at(2024, 12, 31, 0, 0)};
    // The table builders don't sort sales or receipts, so both lists must be in file order before
    // this point. Sales, sales detail and commission are all made from the same sorted sales.
    const std::pair<const char*, Table> expected[] = {{"sales", salesRows(sales)},
                                                      {"sales_detail", salesDetailRows(sales)},
                                                      {"commission", commissionRows(sales)},
                                                      {"receipts", receiptRows(receipts)}};
    for (const auto& [key, table] : expected) {
        SCOPED_TRACE(key);
        const bool receiptsSet = key == std::string("receipts");
        const std::string index = businessDateIndex(db.filePath(), receiptsSet ? "d_receipts" : "d_sales",
                                                    receiptsSet ? "receiptDate" : "saleDate");
        ASSERT_FALSE(index.empty());
        const std::string plan = db.explainQuery(exportQuery(fs, key, period));
        // The blank after the name keeps a longer index name that merely starts the same from
        // matching.
        EXPECT_NE(plan.find("USING INDEX " + index + " "), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;  // nothing sorted
        std::string text;
        std::size_t written = 0;
        Progress progress;
        const std::size_t rows = streamSet(
            fs, key, period,
            [&](const Row& row) {
                // The line break goes in front of each row but the first, so the text ends without
                // one, as csvText has it. An empty row still counts as written and comes out as a
                // blank line.
                if (written++ > 0) text += "\r\n";
                text += rowText(row);
            },
            &progress);
        // The count takes in every row handed over, header included. The commission set gives 98:
        // header, 4 salesmen, empty row, title, second header and 90 sales.
        EXPECT_EQ(rows, table.size());
        EXPECT_EQ(text, csvText(table));
        EXPECT_EQ(csvText(loadSet(fs, key, period)), csvText(table));
        EXPECT_EQ(progress.done.load(), progress.total.load());
        // Progress counts records read, not rows written: the sales detail has 181 rows but still
        // 90 records.
        EXPECT_EQ(progress.total.load(), 90u);
    }
    // exportQuery serves only some of the sets; asking it for expenses is an error, although
    // loadSet does read that set.
    EXPECT_THROW(exportQuery(fs, "expenses", period), std::invalid_argument);
}

// ---- Read back as a spreadsheet would ---------------------------------------------------

// The cells a spreadsheet reader finds in each file (Python's csv module),
// one run for all of them.
std::vector<std::vector<std::vector<std::string>>> readBack(const QStringList& paths) {
    // The paths follow the script, so Python sees them from sys.argv[1] on. Opening with
    // newline='' leaves line breaks to the csv module; otherwise a CR LF inside a quoted cell
    // would arrive changed. json.dumps writes plain ASCII by default, so the Devanagari text
    // doesn't depend on the console's encoding.
    QProcess py;
    py.start(QStringLiteral("python3"),
             QStringList{QStringLiteral("-c"),
                         QStringLiteral("import csv, json, sys\n"
                                        "out = []\n"
                                        "for p in sys.argv[1:]:\n"
                                        "    with open(p, newline='', encoding='utf-8') as f:\n"
                                        "        out.append([r for r in csv.reader(f)])\n"
                                        "print(json.dumps(out))\n")} +
                 paths);
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        // ASSERT can't be used in a function that returns a value, so the failure is recorded and
        // an empty result returned. The caller's check of the size then ends the test.
        ADD_FAILURE() << "python3: " << py.readAllStandardError().toStdString();
        return {};
    }
    // Nested as file, row, cell, in the order of the paths.
    return Json::parse(py.readAllStandardOutput().toStdString()).get<std::vector<std::vector<std::vector<std::string>>>>();
}

TEST(ExportFiles, EverySetReadsBackCellForCell) {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) GTEST_SKIP() << "no python3";
    // Puts the hard cases into one sale: commas, Devanagari, a product name starting with "=", a
    // negative amount, and very large and very small numbers. The notes hold a CR LF of their own,
    // which must stay in the cell and not end the row.
    SalesModel s = sale("INV-1", at(2024, 11, 4), "s1", "Hari", "Ward 5, Main Road", 0.1 + 0.2, -40, 1e21,
                        {line(kRam, 2, 600, 40, 12), line("=cmd|' /C calc'!A0", 1, 1e-7)});
    s.notes = "say \"hi\"\r\nbye";
    PurchaseModel p;
    p.id = "p1";
    p.date = at(2024, 11, 4);
    p.supplierName = "Mill, \"Best\"";
    p.items = {{"x", kRam, "", 1, 2.5, 0, 2.5, 0}};
    ReceiptModel r;
    r.id = "r1";
    r.receiptDate = at(2024, 11, 4);
    r.notes = "line\nbreak";
    ExpenseModel e;
    e.date = at(2024, 11, 4);
    e.title = "@sum";
    ProductModel pr;
    pr.name = kRam;
    pr.purchasePrice = 125;
    pr.salesPrice = 100;
    CustomerModel c;
    // Starts like a number but isn't one, so it has to be defused, unlike "-40".
    c.name = "-2+3";
    c.address = "Ward 5, Main Road";
    SupplierModel su;
    su.name = "+cmd";
    custom_report::ColumnChoice all;
    all.selectAll();
    // Holds each of the ten sets in the catalogue plus the custom report. A new set must be added
    // by hand; nothing here reads the catalogue.
    const std::pair<const char*, Table> tables[] = {
        {"sales", salesRows({s})},
        {"sales_detail", salesDetailRows({s})},
        {"purchases", purchaseRows({p})},
        {"purchases_detail", purchaseDetailRows({p})},
        {"receipts", receiptRows({r})},
        {"expenses", expenseRows({e})},
        {"commission", commissionRows({s})},
        {"products", productRows({pr})},
        {"customers", customerRows({c})},
        {"suppliers", supplierRows({su})},
        {"custom", custom_report::rows({s}, all.selectedKeys(), {})},
    };
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::vector<std::vector<std::string>>> expected;
    for (const auto& [key, table] : tables) {
        paths << dir.filePath(QString::fromLatin1(key) + QStringLiteral(".csv"));
        QFile f(paths.back());
        // Opened without the text flag, so Qt doesn't translate line ends on platforms that would,
        // and the bytes on disk are those of csvText.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string text = csvText(table);
        f.write(text.data(), static_cast<qint64>(text.size()));
        // Flushes the file before the reader, a separate process, opens it.
        f.close();
        // What a reader must find: each cell's own text, a defused text with
        // its leading quote; an empty row reads as no cells.
        auto& cells = expected.emplace_back();
        for (const Row& row : table) {
            cells.emplace_back();
            for (const Cell& cell : row) {
                // For numbers and money the written form is what a reader must return. For text
                // the original is expected instead, since the reader undoes quoting and doubled
                // quotes.
                const std::string written = cellText(cell);
                const auto* t = std::get_if<std::string>(&cell);
                // The apostrophe is first in the cell, or second behind an opening quote. This
                // works only as long as no fixture text starts with an apostrophe of its own.
                const bool defused = written.starts_with("'") || written.starts_with("\"'");
                cells.back().push_back(t ? (defused ? "'" + *t : *t) : written);
            }
        }
    }
    const auto found = readBack(paths);
    // Must stop the test on a mismatch, because the loop below indexes expected and tables by the
    // files found.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], expected[i]) << tables[i].first;
}

}  // namespace
}  // namespace tallyvo::export_sets_test

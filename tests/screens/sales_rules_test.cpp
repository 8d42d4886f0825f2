// The plain rules behind the sales list, the order form, the return screens
// and the recent-transactions feed.

#include <gtest/gtest.h>

#include "screens/orders/order_rules.h"
#include "screens/sales/recent_transactions_rules.h"
#include "screens/sales/sales_list_rules.h"
#include "screens/sales/sales_return_rules.h"

namespace tallyvo {
namespace {

// Credit is worked out as total less cash, so 800 with 300 received leaves 500 on credit. The
// status is stored as given and not checked against the money, so a caller has to pass a pair that
// fits.
SalesModel saleOf(const std::string& id, const std::string& salesman, const std::string& customer,
                  PaymentStatus status, double total, double cash, DateTime date = DateTime::local(2025, 3, 5)) {
    SalesModel s;
    s.id = id;
    s.salesmanId = salesman;
    s.customerId = customer;
    s.paymentStatus = status;
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    s.saleDate = date;
    return s;
}

// The name is "Rice" whatever the product id, and the product summary test counts on that. The
// cost is for one piece and the factor is pieces per pack, so cost 90 with factor 12 makes a pack
// cost 1080.
SalesLineItem lineOf(const std::string& product, double quantity, double unitPrice, double cost, double factor,
                     double discount = 0) {
    SalesLineItem l;
    l.productId = product;
    l.productName = "Rice";
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    l.costPrice = cost;
    l.conversionFactor = factor;
    l.discount = discount;
    return l;
}

TEST(SalesListRules, RangeTakesTheWholeLastDay) {
    const DateTime start = DateTime::local(2025, 3, 1);
    // Midnight at the start of 31 March, not its end. The range has to reach 24 hours past this
    // value, or sales made during the last day would drop out. That closing instant still counts:
    // 1 April 00:00 is in, 00:01 is out.
    const DateTime end = DateTime::local(2025, 3, 31);
    struct Case {
        const char* label;
        DateTime date;
        bool in;
    };
    const std::vector<Case> cases = {
        {"the first instant", start, true},
        {"a moment before", DateTime::local(2025, 2, 28, 23, 59), false},
        {"late on the last day", DateTime::local(2025, 3, 31, 23, 59), true},
        {"exactly end + 24 h", DateTime::local(2025, 4, 1), true},
        {"just after end + 24 h", DateTime::local(2025, 4, 1, 0, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sales_list::inRange(saleOf("s", "m", "c", PaymentStatus::paid, 1, 1, c.date), start, end), c.in);
    }
}

TEST(SalesListRules, FiltersAndSummary) {
    // Salesman, customer and status overlap differently across the four sales, so each filter
    // alone picks a different pair. A filter wired to the wrong field would show up as the wrong
    // ids.
    const std::vector<SalesModel> sales = {
        saleOf("1", "ram", "c1", PaymentStatus::paid, 1000, 1000), saleOf("2", "ram", "c2", PaymentStatus::credit, 500, 0),
        saleOf("3", "sita", "c1", PaymentStatus::partial, 800, 300), saleOf("4", "sita", "c2", PaymentStatus::paid, 200, 200)};
    struct Case {
        const char* label;
        sales_list::Filters filters;
        std::vector<std::string> ids;
    };
    // An unset field lets every sale through, and the set fields must all match: "sita" with "c2"
    // and paid leaves only sale 4. The ids are compared as a list, so a change in the order of the
    // result fails too.
    const std::vector<Case> cases = {
        {"no filter keeps all, in order", {}, {"1", "2", "3", "4"}},
        {"salesman", {"ram", std::nullopt, std::nullopt}, {"1", "2"}},
        {"customer", {std::nullopt, "c1", std::nullopt}, {"1", "3"}},
        {"status", {std::nullopt, std::nullopt, PaymentStatus::paid}, {"1", "4"}},
        {"all three", {"sita", "c2", PaymentStatus::paid}, {"4"}},
        {"nothing matches", {"ram", "c1", PaymentStatus::credit}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> ids;
        for (const auto& s : sales_list::applyFilters(sales, c.filters)) ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_FALSE(sales_list::Filters{}.any());
    EXPECT_TRUE((sales_list::Filters{std::nullopt, std::nullopt, PaymentStatus::credit}.any()));

    // The product map is empty, which does no harm here because the sales carry no lines. Credit
    // adds 0 + 500 + 500 + 0 = 1000, so together with the cash of 1500 it makes up the total of
    // 2500.
    const auto sum = sales_list::summarize(sales, {});
    EXPECT_DOUBLE_EQ(sum.total, 2500);
    EXPECT_DOUBLE_EQ(sum.cash, 1500);
    EXPECT_DOUBLE_EQ(sum.credit, 1000);
    EXPECT_EQ(sum.count, 4);
}

TEST(SalesListRules, ProfitCostsThePackAndTakesTheDiscount) {
    ProductModel rice;
    rice.id = "rice";
    // Price for one piece, used only when a line has no cost of its own. It differs from the 90 on
    // the lines so that the result shows which of the two was taken.
    rice.purchasePrice = 80;
    const sales_list::ProductMap products{{"rice", rice}};
    struct Case {
        const char* label;
        SalesLineItem line;
        double profit;
    };
    // With cost 0 the product's 80 is used per piece: 80 x 12 = 960 a pack, which gives (1200 -
    // 960) x 2 - 50 = 430. With no cost and no known product the profit is 0, not the whole
    // selling price. A loss stays negative: 1000 - 1080 = -80.
    const std::vector<Case> cases = {
        // 2 packs of 12 at 1200, cost 90 a piece, 50 off the line: (1200 - 1080) x 2 - 50.
        {"pack of 12 with a discount", lineOf("rice", 2, 1200, 90, 12, 50), 190},
        {"no cost: purchase price per piece", lineOf("rice", 2, 1200, 0, 12, 50), (1200 - 960) * 2 - 50},
        {"no cost, unknown product", lineOf("dal", 2, 1200, 0, 12), 0},
        {"sold below cost", lineOf("rice", 1, 1000, 90, 12), -80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(sales_list::lineProfit(c.line, products), c.profit);
    }
    SalesModel sale = saleOf("1", "ram", "c1", PaymentStatus::paid, 2350, 2350);
    // The two lines give 190 - 80 = 110. The margin divides by the sale's own total of 2350 and
    // not by the sum of its lines, which would be 3350.
    sale.lineItems = {cases[0].line, cases[3].line};
    EXPECT_DOUBLE_EQ(sales_list::saleProfit(sale, products), 110);
    EXPECT_NEAR(sales_list::profitMargin(sale, products), 110.0 / 2350 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(sales_list::summarize({sale}, products).profit, 110);
    // A sale with a zero total has a margin of 0, which avoids dividing by zero even though its
    // lines still carry a profit.
    sale.totalAmount = 0;
    EXPECT_DOUBLE_EQ(sales_list::profitMargin(sale, products), 0);
}

TEST(SalesListRules, RefreshKeepsUnpushedCachedSales) {
    const auto day = [](int d) { return DateTime::local(2025, 3, d); };
    // Shares its id with the cloud sale "a" below. Only the customer name differs, so the name
    // tells which copy survived the merge.
    SalesModel pushed = saleOf("a", "s1", "c1", PaymentStatus::paid, 10, 10, day(2));
    pushed.customerName = "cached copy";
    const SalesModel offline = saleOf("b", "s1", "c1", PaymentStatus::paid, 10, 10, day(4));
    SalesModel cloudA = saleOf("a", "s1", "c1", PaymentStatus::paid, 10, 10, day(2));
    cloudA.customerName = "cloud copy";
    const SalesModel cloudC = saleOf("c", "s1", "c1", PaymentStatus::paid, 10, 10, day(3));
    // Sales are matched by id. Sale "b" exists only in the cache and has to survive, or a refresh
    // would hide a sale that has not been pushed yet. The result runs from the newest date to the
    // oldest: day 4, day 3, day 2.
    const auto merged = sales_list::mergeCloudRefresh({cloudA, cloudC}, {pushed, offline});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].id, "b");
    EXPECT_EQ(merged[1].id, "c");
    EXPECT_EQ(merged[2].customerName, "cloud copy");  // the cloud's copy wins for a pushed sale

    // Sale "a" falls out because day 2 is before the range, and "x" because it belongs to salesman
    // s2. Sale "b" lies on the end day itself, which is included.
    const auto mine = sales_list::cachedSalesOf({pushed, offline, saleOf("x", "s2", "c1", PaymentStatus::paid, 1, 1, day(3))},
                                                "s1", day(3), day(4));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].id, "b");
}

TEST(SalesListRules, PagesStayOnePageAheadAndTheLiveWindowTakesWholePages) {
    struct Case {
        std::size_t read, wanted;
        bool more, wants;
    };
    // With pages of 100, the next page is wanted while fewer than wanted + 100 rows are read. For
    // 100 wanted, 150 read is still short of 200 and asks for more, while 200 read is a full page
    // ahead and stops. When there is nothing more to read, the answer is no whatever the counts.
    for (const Case c : {Case{100, 100, true, true}, Case{200, 100, true, false}, Case{200, 200, true, true},
                         Case{150, 100, true, true}, Case{100, 100, false, false}, Case{0, 100, true, true}})
        EXPECT_EQ(sales_list::wantsNextPage(c.read, c.wanted, 100, c.more), c.wants) << c.read << " " << c.wanted;
    // The window is rounded up to whole pages and is at least one page: 0 and 3 rows give 100,
    // exactly 100 stays at 100, and 108 gives 200.
    EXPECT_EQ(sales_list::liveWindow(0, 100), 100u);
    EXPECT_EQ(sales_list::liveWindow(3, 100), 100u);
    EXPECT_EQ(sales_list::liveWindow(100, 100), 100u);
    EXPECT_EQ(sales_list::liveWindow(108, 100), 200u);  // a range read to its end takes in new sales
}

TEST(ReturnRules, LinesOfOneKindShareWhatIsLeftAndTheRecordKeepsOnlyChosenLines) {
    SalesModel sale = saleOf("s1", "m", "c", PaymentStatus::credit, 0, 0);
    sale.invoiceNumber = "INV-0042";
    auto box = lineOf("rice", 3, 600, 0, 12);
    box.sellingUnit = "Box";
    // Same product as the box but another unit and factor, so it has a limit of its own and
    // choosing boxes does not reduce it.
    auto loose = lineOf("rice", 5, 55, 0, 1);
    loose.sellingUnit = "kg";
    sale.lineItems = {box, loose, box};  // the same box line twice: 6 boxes in all
    EXPECT_EQ(return_rules::lineLimits(sale, {}, {0, 0, 0}), (std::vector<std::int64_t>{6, 5, 6}));
    EXPECT_EQ(return_rules::lineLimits(sale, {}, {4, 0, 1}), (std::vector<std::int64_t>{5, 5, 2}));

    return_rules::ReturnChoice choice;
    // The loose line is chosen 0 times and so is left out of the record, which leaves two lines.
    // The amount is (2 + 1) x 600 = 1800.
    choice.quantities = {2, 0, 1};
    // Notes of nothing but blanks and line breaks are stored as no notes at all.
    choice.notes = "  \n ";
    UserModel user;
    user.id = "u9";
    user.role = UserRole::accountant;
    // The id and the time are passed in, so the outcome is fixed: the return number is "RET-"
    // followed by the full epoch milliseconds.
    const auto r = return_rules::buildReturn(sale, choice, user, "id-1", DateTime::fromEpochMillis(1741155300123).value());
    EXPECT_EQ(r.returnNumber, "RET-1741155300123");
    EXPECT_EQ(r.originalInvoiceNumber, "INV-0042");
    ASSERT_EQ(r.lineItems.size(), 2u);
    EXPECT_EQ(r.lineItems[0].sellingUnit, "Box");
    EXPECT_DOUBLE_EQ(r.lineItems[0].conversionFactor, 12);
    EXPECT_DOUBLE_EQ(r.totalReturnAmount, 1800);  // discounts play no part
    EXPECT_FALSE(r.notes.has_value());
    EXPECT_EQ(r.createdByRole, "accountant");
}

TEST(SalesListRules, ProductSummary) {
    SalesModel sale;
    EXPECT_EQ(sales_list::productSummary(sale), "-");
    sale.lineItems = {lineOf("rice", 2, 100, 0, 1)};
    EXPECT_EQ(sales_list::productSummary(sale), "Rice x2.0");
    sale.lineItems.front().productNameNepali = "चामल";
    sale.lineItems.front().quantity = 2.5;
    EXPECT_EQ(sales_list::productSummary(sale), "Rice / चामल x2.5");
    // Only the first line is named and the others are counted, so four lines read as one name "+ 3
    // items". The quantity is written with one decimal, even when it is whole.
    sale.lineItems = {lineOf("rice", 2, 100, 0, 1), lineOf("a", 1, 1, 0, 1), lineOf("b", 1, 1, 0, 1),
                      lineOf("c", 1, 1, 0, 1)};
    EXPECT_EQ(sales_list::productSummary(sale), "Rice x2.0 + 3 items");
}

// Leaves baseQuantity unset, so the 60 checked in the test below must come from addLine.
OrderLineItem orderLine(const std::string& product, double quantity, double price, const std::string& unit,
                        double factor) {
    OrderLineItem l;
    l.productId = product;
    l.quantity = quantity;
    l.unitPrice = price;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    return l;
}

TEST(OrderRules, LinesMergeOnlyInTheSameUnit) {
    std::vector<OrderLineItem> lines;
    order_rules::addLine(lines, orderLine("rice", 2, 100, "box", 12));
    // Product, unit and factor all agree, so this joins the first line: 2 + 3 = 5 boxes, which is
    // 5 x 12 = 60 in base units. The later price of 110 replaces 100; the two are not averaged.
    order_rules::addLine(lines, orderLine("rice", 3, 110, "box", 12));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 5);
    EXPECT_DOUBLE_EQ(lines[0].unitPrice, 110);
    EXPECT_DOUBLE_EQ(lines[0].baseQuantity, 60);
    order_rules::addLine(lines, orderLine("rice", 3, 10, "pcs", 1));    // other unit
    order_rules::addLine(lines, orderLine("rice", 1, 200, "box", 24));  // same name, other factor
    order_rules::addLine(lines, orderLine("dal", 1, 50, "box", 12));    // other product
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 5);
    EXPECT_EQ(lines[1].sellingUnit, "pcs");
    EXPECT_DOUBLE_EQ(lines[2].conversionFactor, 24);
}

TEST(OrderRules, NumberIsTheLastEightDigits) {
    // The digits are cut from the end of the written number, so zeros inside the last eight stay.
    // A number shorter than eight digits is used whole and is not padded.
    EXPECT_EQ(order_rules::orderNumber(1735689600123), "ORD-89600123");
    EXPECT_EQ(order_rules::orderNumber(1700000001234), "ORD-00001234");  // leading zeros kept
    EXPECT_EQ(order_rules::orderNumber(1234), "ORD-1234");
}

TEST(ReturnRules, BadgesAndStepper) {
    using return_rules::Tone;
    // An unknown code such as "melted" falls back to the same text and tone as "other", so a
    // reason this build does not know still gets a badge.
    const std::vector<std::tuple<std::string, std::string, Tone>> reasons = {
        {"damaged", "Damaged", Tone::red},      {"wrong_item", "Wrong Item", Tone::orange},
        {"quality", "Quality Issue", Tone::purple}, {"expired", "Expired", Tone::brown},
        {"other", "Other", Tone::grey},         {"melted", "Other", Tone::grey},
    };
    for (const auto& [code, text, tone] : reasons) {
        SCOPED_TRACE(code);
        EXPECT_EQ(return_rules::reasonBadge(code).text, text);
        EXPECT_EQ(return_rules::reasonBadge(code).tone, tone);
    }
    // Unlike a reason, an unknown refund method shows its raw code, as "voucher" does here. The
    // tone is blue in each of these cases.
    const std::vector<std::pair<std::string, std::string>> methods = {{"adjust_balance", "Balance Adjusted"},
                                                                      {"cash", "Cash Refund"},
                                                                      {"replacement", "Replacement"},
                                                                      {"voucher", "voucher"}};
    for (const auto& [code, text] : methods) {
        EXPECT_EQ(return_rules::refundBadge(code).text, text);
        EXPECT_EQ(return_rules::refundBadge(code).tone, Tone::blue);
    }
    EXPECT_TRUE(return_rules::canIncrease(1, 2));
    EXPECT_FALSE(return_rules::canIncrease(2, 2));
    // A line with nothing left to return has a limit of 0, so neither button of the stepper works
    // on it.
    EXPECT_FALSE(return_rules::canIncrease(0, 0));
    EXPECT_FALSE(return_rules::canDecrease(0));
    EXPECT_TRUE(return_rules::canDecrease(1));
}

TEST(FeedRules, MapsEachKindAndSortsNewestFirst) {
    SalesModel sale = saleOf("s1", "ram", "c1", PaymentStatus::partial, 1500, 500, DateTime::local(2025, 3, 5, 10, 0));
    sale.customerName = "Shop";
    sale.customerNameNepali = "पसल";
    sale.invoiceNumber = "INV-0042";
    sale.salesmanName = "Ram";
    sale.lineItems = {lineOf("a", 1, 1, 0, 1), lineOf("b", 1, 1, 0, 1)};
    // No customer name is set, which gives the title "Walk-in". The time equals that of the first
    // sale and of the expense, so the sort meets a tie and must keep them in the order they were
    // handed in.
    SalesModel walkIn = saleOf("s2", "ram", "", PaymentStatus::credit, 100, 0, DateTime::local(2025, 3, 5, 10, 0));
    PurchaseModel purchase;
    purchase.supplierName = "Wholesaler";
    purchase.totalAmount = 900;
    purchase.paidAmount = 100;
    purchase.paymentMethod = "Bank";
    purchase.date = DateTime::local(2025, 3, 6);
    // Empty items are enough, since the feed's subtitle shows only how many there are.
    purchase.items.resize(3);
    ReceiptModel receipt;
    receipt.customerName = "Shop";
    receipt.paymentMode = "cheque";
    receipt.amount = 250;
    receipt.salesmanName = "Sita";
    receipt.receiptDate = DateTime::local(2025, 3, 4);
    ExpenseModel expense;
    expense.title = "Fuel";
    expense.category = "Transport";
    expense.amount = 75;
    expense.userName = "Hari";
    expense.date = DateTime::local(2025, 3, 5, 10, 0);

    const auto feed = feed::buildFeed({sale, walkIn}, {purchase}, {receipt}, {expense});
    ASSERT_EQ(feed.size(), 5u);
    // Newest first; the three entries of 10:00 keep their kinds' order.
    EXPECT_EQ(feed[0].type, "Purchase");
    EXPECT_EQ(feed[1].title, "Shop / पसल");
    EXPECT_EQ(feed[2].title, "Walk-in");
    EXPECT_EQ(feed[3].type, "Expense");
    EXPECT_EQ(feed[4].type, "Receipt");

    EXPECT_EQ(feed[1].subtitle, "INV-0042 \u2022 2 items");
    EXPECT_EQ(feed[1].status, "PARTIAL");
    EXPECT_EQ(feed[1].byLine, "By Ram");
    EXPECT_EQ(feed[2].status, "CREDIT");
    EXPECT_EQ(feed[0].subtitle, "3 items");
    EXPECT_EQ(feed[0].status, "PARTIAL");
    EXPECT_EQ(feed[0].byLine, "Bank");
    EXPECT_EQ(feed[4].subtitle, "cheque payment");
    EXPECT_EQ(feed[4].status, "CHEQUE");
    EXPECT_EQ(feed[4].byLine, "Collected by Sita");
    EXPECT_EQ(feed[3].subtitle, "Transport");
    EXPECT_EQ(feed[3].status, "");
    EXPECT_EQ(feed[3].byLine, "By Hari");

    // The purchase's status follows from paid against total: 100 of 900 was PARTIAL above, the
    // full 900 is PAID and 0 is UNPAID.
    purchase.paidAmount = 900;
    EXPECT_EQ(feed::fromPurchase(purchase).status, "PAID");
    purchase.paidAmount = 0;
    EXPECT_EQ(feed::fromPurchase(purchase).status, "UNPAID");

    using feed::Tone;
    // "cash" and "bank" are given in small letters and the others in capitals. A status with no
    // tone of its own, such as "UPI", comes out grey.
    const std::vector<std::pair<std::string, Tone>> tones = {
        {"PAID", Tone::green}, {"cash", Tone::green},   {"PARTIAL", Tone::orange}, {"CREDIT", Tone::red},
        {"UNPAID", Tone::red}, {"bank", Tone::blue},    {"CHEQUE", Tone::purple},  {"UPI", Tone::grey}};
    for (const auto& [status, tone] : tones) EXPECT_EQ(feed::statusTone(status), tone) << status;
    EXPECT_EQ(feed::typeTone("Receipt"), Tone::teal);

    // "All" is not the type of an entry but the choice that counts every one of them.
    EXPECT_EQ(feed::countByType(feed, "All"), 5u);
    EXPECT_EQ(feed::countByType(feed, "Sale"), 2u);
    EXPECT_EQ(feed::countByType(feed, "Expense"), 1u);
    EXPECT_EQ(feed::shown(feed, "Sale").size(), 2u);
    // Money in and out are added as they are.
    EXPECT_DOUBLE_EQ(feed::total(feed), 1500 + 100 + 900 + 250 + 75);
    // The full amounts are added, not what was paid: the first sale counts as 1500 although only
    // 500 came in, and with the walk-in's 100 that makes 1600.
    EXPECT_DOUBLE_EQ(feed::total(feed::shown(feed, "Sale")), 1600);
}

}  // namespace
}  // namespace tallyvo

// The salesman's day without widgets: the trip close's figures and checks,
// the commission sums, his customers' figures and search, and the route
// form's days, salesman and customer dialog.

#include <gtest/gtest.h>

#include "screens/routes/route_rules.h"
#include "screens/salesman/salesman_list_rules.h"
#include "screens/salesman/trip_close_rules.h"
#include "utils/receivables.h"

namespace tallyvo {
namespace {

// Sets only what the trip sums read. Salesman, business and date keep their defaults, and tests
// that depend on those fill them in afterwards.
SalesModel cachedSale(std::string id, std::string customer, double total, double cash) {
    SalesModel s;
    s.id = std::move(id);
    s.customerId = std::move(customer);
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    return s;
}

// The payment mode is stored exactly as written, because the trip summary tells "cash" from
// "Cash".
ReceiptModel cachedReceipt(std::string id, double amount, std::string mode) {
    ReceiptModel r;
    r.id = std::move(id);
    r.amount = amount;
    r.paymentMode = std::move(mode);
    return r;
}

TEST(TripCloseRules, SummaryCountsOnlyCachedRecordsAndCashReceipts) {
    TripModel trip;
    // The trip holds only ids, and the figures come from the records found for them. "missing" has
    // no record and adds nothing, while the cached sale "x" is not listed by the trip and has to
    // stay out of every sum.
    trip.saleIds = {"s1", "s2", "missing"};
    trip.receiptIds = {"r1", "r2", "r3", "gone"};
    const std::vector<SalesModel> sales = {cachedSale("s1", "c1", 1000, 400), cachedSale("x", "c9", 99, 99),
                                           cachedSale("s2", "c1", 500, 500)};
    const std::vector<ReceiptModel> receipts = {cachedReceipt("r1", 200, "cash"), cachedReceipt("r2", 300, "Cash"),
                                                cachedReceipt("r3", 50, "bank")};
    const trip_close::TripSummary s = trip_close::tripSummary(trip, sales, receipts);
    EXPECT_DOUBLE_EQ(s.totalSales, 1500);
    EXPECT_DOUBLE_EQ(s.cashFromSales, 900);
    EXPECT_DOUBLE_EQ(s.creditGiven, 600);
    EXPECT_DOUBLE_EQ(s.cashFromReceipts, 200);  // "Cash" and bank add nothing
    EXPECT_EQ(s.customerCount, 1);              // two sales to one customer
    // Cash from sales and cash from receipts together: 900 + 200 = 1100. The 600 given on credit
    // is not expected in hand.
    EXPECT_DOUBLE_EQ(s.expectedCash(), 1100);
    // An id the device no longer holds (a refused sale set aside) is no sale.
    EXPECT_EQ(s.saleCount, 2);
    // All three receipts found are counted, although only r1 adds to the cash. "gone" is not
    // counted, having no record.
    EXPECT_EQ(s.receiptCount, 3);
}

TEST(TripCloseRules, ShortageThresholdsOnThePageAndInTheDialog) {
    struct Case {
        double shortage;
        bool pageShortage;
        const char* pageAmount;
        bool dialogRed;
        const char* dialogLine;
    };
    // The page calls it a shortage only above 0.50, so 0.5 is still "Balanced" there, while the
    // dialog turns red for anything above 0. For a surplus of 1250 the page shows the amount
    // without its sign, and the dialog puts the minus before "Rs.".
    for (const Case& c : {Case{0.5, false, "Rs.0.50", true, "Shortage: Rs.0.50"},
                          Case{0.51, true, "Rs.0.51", true, "Shortage: Rs.0.51"},
                          Case{0.3, false, "Rs.0.30", true, "Shortage: Rs.0.30"},
                          Case{0.0, false, "Rs.0.00", false, "Shortage: Rs.0.00"},
                          Case{-1250.0, false, "Rs.1,250.00", false, "Shortage: -Rs.1,250.00"},
                          Case{2345.5, true, "Rs.2,345.50", true, "Shortage: Rs.2,345.50"}}) {
        SCOPED_TRACE(c.shortage);
        const auto box = trip_close::shortageBox(c.shortage);
        EXPECT_EQ(box.shortage, c.pageShortage);
        EXPECT_EQ(box.word, c.pageShortage ? "Shortage" : "Balanced");
        EXPECT_EQ(box.amount, c.pageAmount);
        const auto line = trip_close::dialogShortageLine(c.shortage);
        EXPECT_EQ(line.red, c.dialogRed);
        EXPECT_EQ(line.text, c.dialogLine);
    }
    // Expected 1,000, deposit 400, expenses 100: 500 short.
    EXPECT_DOUBLE_EQ(trip_close::cashShortage(1000, 400, 100), 500);
    // The hint is rounded to whole rupees, so 234.56 becomes 235. The expenses may be left out and
    // then take nothing off.
    EXPECT_EQ(trip_close::depositHint(234.56), "235");
    EXPECT_EQ(trip_close::depositHint(0), "0");
    // What is left to hand over once the road's expenses are paid from it.
    EXPECT_EQ(trip_close::depositHint(720, 500), "220");
    // Expenses larger than the cash would give -200; the hint stops at 0, since a negative deposit
    // is refused anyway.
    EXPECT_EQ(trip_close::depositHint(300, 500), "0");
}

TEST(TripCloseRules, DepositFieldAndDialogChecks) {
    EXPECT_EQ(trip_close::depositError(""), "Cash Deposited is required");
    EXPECT_EQ(trip_close::depositError("12a"), "Cash Deposited must be a number");
    // The whole text has to be a plain decimal number. The standard C parsers would read "0x10" as
    // 16, so hexadecimal needs refusing on purpose.
    EXPECT_EQ(trip_close::depositError("0x10"), "Cash Deposited must be a number");
    EXPECT_EQ(trip_close::depositError("-20"), "Cash Deposited cannot be negative");  // the close refuses it
    EXPECT_EQ(trip_close::depositError("0"), std::nullopt);
    // Devanagari digits and grouping commas are accepted. A deposit of 0 is fine as well, whereas
    // an expense must be greater than 0.
    EXPECT_EQ(trip_close::depositError("१,२००"), std::nullopt);
    EXPECT_EQ(trip_close::expenseAmountError("0x10"), "Amount must be a number");
    EXPECT_EQ(trip_close::expenseAmountError("-5"), "Amount must be greater than 0");
    EXPECT_EQ(trip_close::damageQuantityError("2.5"), "Quantity must be a whole number");
    // A valid quantity gives an empty string here, not the nullopt that depositError returns, so
    // the two results cannot be tested in the same way.
    EXPECT_EQ(trip_close::damageQuantityError("३"), "");
    EXPECT_DOUBLE_EQ(trip_close::depositedAmount(" 1500.5 "), 1500.5);
    // Text that is not a number counts as 0 and raises no error. It is depositError that tells a
    // real 0 from an unreadable entry.
    EXPECT_DOUBLE_EQ(trip_close::depositedAmount("abc"), 0);

    const DateTime now = DateTime::local(2025, 3, 15, 17, 0);
    // "nan" and "inf" are in the list because common number parsers accept them. Every ordering
    // comparison with NaN is false, so a bare "not above zero" check written as amount <= 0 would
    // let it through and spoil each sum it enters.
    for (const char* refused : {"", "0", "-1", "nan", "inf", "abc"})
        EXPECT_FALSE(trip_close::expenseFromDialog("fuel", refused, "", now, "e1")) << refused;
    const auto fuel = trip_close::expenseFromDialog("fuel", "500", "", now, "e1");
    ASSERT_TRUE(fuel);
    EXPECT_EQ(fuel->category, "fuel");
    EXPECT_DOUBLE_EQ(fuel->amount, 500);
    EXPECT_FALSE(fuel->note);  // an empty note is none
    EXPECT_EQ(fuel->timestamp, now);
    EXPECT_EQ(trip_close::expenseFromDialog("food", "2.5", "tea", now, "e2")->note, "tea");

    ProductModel oil;
    oil.id = "oil";
    oil.name = "Mustard Oil";
    oil.salesPrice = 50;
    // Damage is counted in whole pieces, so "2.5" is refused here although the same text is a
    // valid expense amount. "3x" must not be read as 3.
    for (const char* refused : {"", "0", "-1", "nan", "2.5", "3x"})
        EXPECT_FALSE(trip_close::damageFromDialog(oil, refused, "broke")) << refused;
    // Without a chosen product there is nothing to value, so even a good quantity gives no damage
    // record.
    EXPECT_FALSE(trip_close::damageFromDialog(std::nullopt, "3", "broke"));
    const auto damage = trip_close::damageFromDialog(oil, " 3 ", "expired");
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->productName, "Mustard Oil");
    EXPECT_EQ(damage->reason, "expired");
    oil.salesPrice = 80;  // the price of the moment it was added stays
    const std::vector<TripDamage> damages = {*damage};
    // 3 pieces at the earlier 50 make 150. Had the value followed the product, the new price of 80
    // would have made it 240.
    EXPECT_EQ(trip_close::pageMoney(trip_close::totalDamageValue(damages)), "Rs.150.00");
    const std::vector<TripExpense> expenses = {*fuel, *trip_close::expenseFromDialog("food", "2.5", "", now, "e3")};
    EXPECT_EQ(trip_close::dialogMoney(trip_close::totalExpenses(expenses)), "Rs.502.50");
}

TEST(TripCloseRules, ReturnGoodsNamesAndTheUnsyncedCount) {
    // A std::map runs through its keys in order, so the lines come out as dal, oil, zzz, and the
    // indexes below rely on that.
    const std::map<std::string, std::int64_t> stock = {{"dal", 4}, {"oil", 2}, {"zzz", 1}};
    const auto goods = trip_close::returnGoods(stock, [](const std::string& id) -> std::optional<ProductModel> {
        // Stands for a product that cannot be looked up. Its goods must still appear in the
        // return, with the id in place of the name.
        if (id == "zzz") return std::nullopt;
        ProductModel p;
        p.id = id;
        p.name = id == "dal" ? "Masoor Dal" : "Mustard Oil";
        p.nameNepali = id == "dal" ? "मसुरो दाल" : "";
        return p;
    });
    ASSERT_EQ(goods.lines.size(), 3u);
    // The Nepali name is shown when there is one, otherwise the plain name, otherwise the id. The
    // item record keeps both names apart, so the choice affects only what is displayed.
    EXPECT_EQ(goods.lines[0].shownName, "मसुरो दाल");
    EXPECT_EQ(goods.lines[1].shownName, "Mustard Oil");
    EXPECT_EQ(goods.lines[2].shownName, "zzz");
    EXPECT_EQ(goods.items[0].productName, "Masoor Dal");
    EXPECT_EQ(goods.items[0].productNameNepali, "मसुरो दाल");
    EXPECT_EQ(goods.items[2].productName, "zzz");
    // Products are the distinct entries and items are the pieces: 4 + 2 + 1 = 7.
    EXPECT_EQ(goods.totalText(), "3 products \u2022 7 items");

    // What holds a close back: his records of the trip's business or of
    // none (an older build's), and anything the trip lists.
    SalesModel mine = cachedSale("a", "c1", 10, 10);
    mine.salesmanId = "s1";
    mine.businessId = "B1";
    SalesModel other = mine;
    other.id = "o";
    other.salesmanId = "s2";
    // This copy and "stranded" keep the id "a" of the sale they are made from. Only the business
    // differs, so the business alone decides whether each of them counts.
    SalesModel elsewhere = mine;
    elsewhere.businessId = "B2";
    SalesModel stranded = mine;
    stranded.businessId = "";
    SalesModel listed = other;
    listed.id = "listed";
    ReceiptModel receipt;
    receipt.id = "r1";
    receipt.salesmanId = "s1";
    ReceiptModel someoneElses = receipt;
    someoneElses.salesmanId = "s2";
    TripModel trip;
    trip.businessId = "B1";
    trip.salesmanId = "s1";
    trip.saleIds = {"listed"};
    // Three sales count: "mine", "stranded" because it names no business, and "listed", which is
    // another salesman's but is in the trip's sale ids. "other" is neither his nor listed, and
    // "elsewhere" belongs to B2. The receipt has no business set here and counts in the same way
    // as "stranded".
    const auto left = trip_close::deviceOnlyOf(trip, {mine, other, elsewhere, stranded, listed}, {receipt, someoneElses});
    EXPECT_EQ(left.sales, 3u);
    EXPECT_EQ(left.receipts, 1u);
    EXPECT_EQ(left.refusalText(), "3 sales and 1 receipt are not synced yet. Sync them before closing the trip.");
    // With no sales that part of the sentence is dropped, and a single receipt takes "is" instead
    // of "are".
    EXPECT_EQ(trip_close::deviceOnlyOf(trip, {}, {receipt}).refusalText(),
              "1 receipt is not synced yet. Sync them before closing the trip.");
    EXPECT_FALSE(trip_close::deviceOnlyOf(trip, {other, elsewhere}, {someoneElses}).any());
}

TEST(TripCloseRules, TripStartInTwelveHourEnglishWithTheBsDate) {
    const std::string text = trip_close::tripStartText(DateTime::local(2025, 3, 5, 8, 5));
    // rfind with position 0 can match only at the very start, so this checks a prefix. The text
    // inside the bracket is left unchecked.
    EXPECT_EQ(text.rfind("05 Mar 2025, 08:05 AM (", 0), 0u) << text;
    // The two hours a twelve-hour clock easily gets wrong: half past midnight is 12:30 AM, not
    // 00:30, and noon is 12:00 PM.
    EXPECT_EQ(trip_close::tripStartText(DateTime::local(2025, 3, 5, 0, 30)).substr(0, 20), "05 Mar 2025, 12:30 A");
    EXPECT_EQ(trip_close::tripStartText(DateTime::local(2025, 3, 5, 12, 0)).substr(0, 21), "05 Mar 2025, 12:00 PM");
}

// The three amounts are taken as given and need not agree with the status, so a forfeited record
// can carry both a paid and a pending part.
CommissionModel record(CommissionStatus status, double total, double paid, double pending) {
    CommissionModel c;
    c.status = status;
    c.totalCommission = total;
    c.paidCommission = paid;
    c.pendingCommission = pending;
    return c;
}

TEST(SalesmanListRules, CommissionSumsLeaveForfeitedOutOfPending) {
    // Pending is 100 + 30 = 130, and the forfeited record's 70 goes to its own sum. What was paid
    // before the forfeit still counts as paid: 0 + 50 + 30 + 40 = 120.
    const auto sums = salesman::commissionSums({record(CommissionStatus::pending, 100, 0, 100),
                                                record(CommissionStatus::partial, 80, 50, 30),
                                                record(CommissionStatus::forfeited, 100, 30, 70),
                                                record(CommissionStatus::paid, 40, 40, 0)});
    EXPECT_EQ(salesman::commissionMoney(sums.pending), "Rs.130.00");
    EXPECT_EQ(salesman::commissionMoney(sums.paid), "Rs.120.00");
    EXPECT_EQ(salesman::commissionMoney(sums.forfeited), "Rs.70.00");
    const auto none = salesman::commissionSums({});
    EXPECT_EQ(salesman::commissionMoney(none.pending + none.paid + none.forfeited), "Rs.0.00");
    EXPECT_EQ(salesman::statusBadge(CommissionStatus::forfeited), "FORFEITED");
    EXPECT_EQ(salesman::commissionDate(DateTime::local(2025, 3, 5, 9)).rfind("Mar 05, 2025 (", 0), 0u);
    // The time is on a 24-hour clock here, unlike the trip start, which uses AM and PM.
    EXPECT_EQ(salesman::lastPaymentText(DateTime::local(2025, 3, 5, 14, 30)), "Last Payment: Mar 05, 2025 14:30");
}

CustomerModel customer(std::string id, std::string name, std::string phone, double balance, double limit) {
    CustomerModel c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.phone = std::move(phone);
    c.outstandingBalance = balance;
    c.creditLimit = limit;
    return c;
}

TEST(SalesmanListRules, CustomerStatsOrderSearchAndCreditStrip) {
    std::vector<SalesModel> sales = {cachedSale("1", "a", 100, 0), cachedSale("2", "b", 50, 0),
                                     cachedSale("3", "a", 200, 0), cachedSale("4", "a", 300, 0)};
    sales[0].saleDate = DateTime::local(2025, 3, 10);
    sales[1].saleDate = DateTime::local(2025, 3, 12);
    sales[2].saleDate = DateTime::local(2025, 3, 11);
    // The last sale of "a" in the list is also the oldest. The last sale date must therefore be
    // the latest one found, 11 March, and not the one read last.
    sales[3].saleDate = DateTime::local(2025, 3, 1);
    const auto stats = salesman::customerStats(sales);
    EXPECT_EQ(stats.at("a").saleCount, 3);
    EXPECT_DOUBLE_EQ(stats.at("a").totalSales, 600);
    EXPECT_EQ(*stats.at("a").lastSaleDate, DateTime::local(2025, 3, 11));

    const std::vector<CustomerModel> mine = {customer("a", "Sita Store", "9841000111", 500, 1000),
                                             customer("never", "Idle Mart", "9800000000", 0, 0),
                                             customer("b", "Gita Traders", "9851222333", -20, 0)};
    // The stats decide both who is listed and in what order. "b" sold on 12 March and so comes
    // before "a" with 11 March, although "a" stands first in the input and has the larger sales.
    const auto listed = salesman::customersWithSales(mine, stats);
    ASSERT_EQ(listed.size(), 2u);  // never sold to: not listed
    EXPECT_EQ(listed[0].id, "b");  // the later last sale first
    EXPECT_EQ(listed[1].id, "a");

    const auto ids = [](const std::vector<CustomerModel>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.id);
        return out;
    };
    // The digits are found in the middle of the phone number 9851222333. Names match without
    // regard to case, and an empty search returns the whole list in the order it had.
    EXPECT_EQ(ids(receivables::searchCustomers(listed, "1222")), std::vector<std::string>{"b"});
    EXPECT_EQ(ids(receivables::searchCustomers(listed, "SITA")), std::vector<std::string>{"a"});
    EXPECT_EQ(ids(receivables::searchCustomers(listed, "")), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(receivables::searchCustomers(listed, "zzz").empty());

    // No limit means none: no warning however much he owes.
    EXPECT_EQ(salesman::creditWarning(customer("x", "", "", 10, 0)), std::nullopt);
    // A warning needs a limit above 0 and a balance strictly over it. The text names the limit of
    // 50,000, not the 60,000 owed.
    EXPECT_EQ(salesman::creditWarning(customer("x", "", "", 60000, 50000)), "Credit limit exceeded (Limit: Rs.50,000.00)");
    EXPECT_EQ(salesman::creditWarning(customer("x", "", "", 1000, 1000)), std::nullopt);  // equal: none
    EXPECT_EQ(salesman::creditWarning(customer("x", "", "", -20, 0)), std::nullopt);
}

TEST(RouteRules, DaysSortedOnSaveAndTheDialogSearchesAddresses) {
    std::vector<std::int64_t> days;
    // Days are kept in the order they were ticked, so the list stays 5, 1, 3 while the form is
    // open. Sorting waits until the route is built from the form.
    for (std::int64_t d : {5, 1, 3}) days = route_rules::toggled(days, d, true);
    days = route_rules::toggled(days, 1, true);  // ticked twice: once
    EXPECT_EQ(days, (std::vector<std::int64_t>{5, 1, 3}));
    route_rules::RouteForm form{"  North Loop ", " hills ", {}, {"c1"}, days, true};
    // With no stored route this makes a new one, and its id is left empty. Blanks around the name
    // and the description are trimmed, and day 1 is Monday, so 1, 3, 5 reads "Mon, Wed, Fri".
    const RouteModel made = route_rules::routeFromForm(std::nullopt, form, DateTime::local(2025, 3, 5));
    EXPECT_EQ(made.scheduleDays, (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(made.scheduleDisplay(), "Mon, Wed, Fri");
    EXPECT_EQ(made.name, "North Loop");
    EXPECT_EQ(made.description, "hills");
    EXPECT_TRUE(made.id.empty());
    // Blanks are trimmed before the check, as they are on saving; otherwise a name of three spaces
    // would pass and be stored empty.
    EXPECT_EQ(route_rules::nameError("   "), "Required");
    EXPECT_EQ(route_rules::nameError(" a "), std::nullopt);

    CustomerModel a = customer("a", "Sita Store", "1", 0, 0);
    a.address = "New Road, Pokhara";
    CustomerModel b = customer("b", "Pokhara Mart", "2", 0, 0);
    b.address = "Lakeside";
    CustomerModel c = customer("c", "Ram Kirana", "3", 0, 0);
    c.address = "Butwal";
    // The search ignores case and looks at both name and address: "b" matches by its name although
    // its address is Lakeside, and "c" matches by neither.
    const auto found = route_rules::filterForDialog({a, b, c}, "POKHARA");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "a");  // by address, its name does not match
    EXPECT_EQ(found[1].id, "b");
    EXPECT_EQ(route_rules::filterForDialog({a, b, c}, "").size(), 3u);
}

TEST(RouteRules, TheStartingSalesmanAndAnEditKeepsItsIdentity) {
    RouteModel stored;
    stored.id = "r1";
    stored.businessId = "B1";
    stored.createdAt = DateTime::local(2025, 1, 1);
    stored.assignedSalesmanId = "s1";
    stored.assignedSalesmanName = "Hari";
    UserModel hari;
    hari.id = "s1";
    hari.name = "Hari Bahadur";
    // The last argument says whether the list of salesmen has been read. If it has, the list is
    // trusted: the current name replaces the stored "Hari", and a salesman not found in it is
    // dropped. An empty list means something only together with this flag.
    const auto byList = route_rules::initialSalesman(stored, {hari}, true);
    EXPECT_EQ(byList.name, "Hari Bahadur");
    EXPECT_FALSE(route_rules::initialSalesman(stored, {}, true).id);  // no longer a salesman
    const auto unread = route_rules::initialSalesman(stored, {}, false);  // list not read: kept
    EXPECT_EQ(unread.id, "s1");
    EXPECT_EQ(unread.name, "Hari");
    EXPECT_FALSE(route_rules::initialSalesman(std::nullopt, {hari}, true).id);

    route_rules::RouteForm form{"West", "", unread, {}, {}, false};
    // Id, business and creation time come from the stored route, while the form supplies the rest.
    // Only updatedAt takes the time passed in, so an edit does not make the route look new.
    const RouteModel edited = route_rules::routeFromForm(stored, form, DateTime::local(2025, 3, 5));
    EXPECT_EQ(edited.id, "r1");
    EXPECT_EQ(edited.businessId, "B1");
    EXPECT_EQ(edited.createdAt, DateTime::local(2025, 1, 1));
    EXPECT_EQ(edited.updatedAt, DateTime::local(2025, 3, 5));
    EXPECT_EQ(edited.assignedSalesmanName, "Hari");
    EXPECT_FALSE(edited.isActive);
    // Clearing the salesman in the form must clear the stored name too. Falling back to the old
    // value would leave the route showing "Hari" with nobody assigned.
    form.salesman = {};
    EXPECT_FALSE(route_rules::routeFromForm(stored, form, DateTime::local(2025, 3, 5)).assignedSalesmanName);
}

}  // namespace
}  // namespace tallyvo

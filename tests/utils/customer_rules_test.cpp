/*
 * Checks the customer rules through plain function calls: search, totals and balances, the entry
 * form, CSV import and the transaction timeline. Records come from the three small builders or
 * from form and file text, and the time is passed in where a rule needs it, so results do not hang
 * on the clock. In the import tests, file text goes through readImport first, and its kept rows
 * then go on to customerFromRow or previewLine. The balance tests compare two routes to the same
 * figure, so a change to one route that misses the other fails here.
 */
#include "utils/customer_rules.h"

#include <gtest/gtest.h>

#include "utils/csv.h"

namespace tallyvo::customer_rules {
namespace {

// Only the opening balance and the limit are set. The outstanding balance keeps its default, so a
// test that needs one must set it on the result.
CustomerModel customer(std::string id, std::string name, double opening = 0, double limit = 0) {
    CustomerModel c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.openingBalance = opening;
    c.creditLimit = limit;
    return c;
}
SalesModel sale(std::string id, std::string customerId, double total, double credit, DateTime when) {
    SalesModel s;
    // The id is moved into the record first, and the invoice number is then built from s.id.
    // Reading the parameter after the move would give an unspecified string.
    s.id = std::move(id);
    s.invoiceNumber = "INV-" + s.id;
    s.customerId = std::move(customerId);
    s.totalAmount = total;
    s.creditAmount = credit;
    // Cash is whatever was not sold on credit, so a sale of 1000 with 800 on credit has 200 in
    // cash and the two parts add up to the total.
    s.cashReceived = total - credit;
    s.saleDate = when;
    return s;
}
ReceiptModel receipt(std::string customerId, double amount, DateTime when) {
    ReceiptModel r;
    r.customerId = std::move(customerId);
    r.amount = amount;
    r.receiptDate = when;
    return r;
}

TEST(CustomerRules, SearchIgnoresCaseExceptPhoneAndKeepsOrder) {
    CustomerModel a = customer("a", "Ram Kirana");
    a.phone = "9841000001";
    a.address = "Baneshwor";
    CustomerModel b = customer("b", "Hari Store");
    b.nameNepali = "हरि स्टोर";
    b.phone = "9851000002";
    const std::vector<CustomerModel> all = {a, b};
    // An empty query keeps everyone, and a match may start anywhere, as "store" does in "Hari
    // Store". The blank in " ram" counts as part of the query, so it finds nobody. Both phones
    // hold "98", but only b's holds "985".
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {"a", "b"}},          {"RAM", {"a"}},       {"banesh", {"a"}}, {"हरि", {"b"}},
        {"985", {"b"}},            {"98", {"a", "b"}},   {" ram", {}},      {"store", {"b"}},
        {"zzz", {}},
    };
    for (const auto& [q, ids] : cases) {
        std::vector<std::string> got;
        // The ids are gathered in result order, so the comparison below fails on a changed order
        // as well as on a wrong match.
        for (const auto& c : search(all, q)) got.push_back(c.id);
        EXPECT_EQ(got, ids) << "'" << q << "'";
    }
}

TEST(CustomerRules, SummaryAndFlags) {
    const std::vector<CustomerModel> shown = {customer("a", "a", 0, 1000), customer("b", "b", 0, 0),
                                              customer("c", "c", 0, 500), customer("d", "d")};
    const std::map<std::string, double> balances = {{"a", 1000.0}, {"b", 2500.4}, {"c", -200.0}};  // d: none -> 0
    // Only positive balances count as dues: 1000 + 2500.4 = 3500.4 from a and b. Customers c and d
    // still count in the total of 4.
    const Summary s = summary(shown, balances);
    EXPECT_EQ(s.total, 4u);
    EXPECT_EQ(s.withDues, 2u);
    EXPECT_DOUBLE_EQ(s.totalDue, 3500.4);  // c's advance of 200 is not netted
    // The text shows whole rupees with grouping, so the 0.4 is dropped by rounding while totalDue
    // itself keeps it.
    EXPECT_EQ(s.totalDueText(), "Rs.3,500");

    EXPECT_FALSE(isDue(0.0));
    EXPECT_FALSE(isOverLimit(shown[0], 1000.0));  // equal to the limit
    EXPECT_TRUE(isOverLimit(shown[0], 1000.01));
    EXPECT_FALSE(isOverLimit(shown[1], 1e9));  // no limit set
    EXPECT_EQ(avatarLetter("ram"), "R");
    EXPECT_EQ(avatarLetter(""), "?");
    // The letter is a whole character, not a byte. This one takes three bytes in UTF-8, and
    // cutting after the first would leave broken text.
    EXPECT_EQ(avatarLetter("हरि"), "ह");
}

TEST(CustomerRules, BulkBalancesEqualOnePerCustomer) {
    const std::vector<CustomerModel> cs = {customer("a", "a", 100), customer("b", "b", 0), customer("c", "c", 5)};
    const std::map<std::string, double> credit = {{"a", 600.1}, {"b", 50}, {"other", 9}};
    const std::map<std::string, double> received = {{"a", 200}, {"b", 80}, {"x", 1}};
    const std::map<std::string, double> returned = {{"a", 100}};
    // The maps also hold "other" and "x", which belong to no customer in the list. The result must
    // have one entry per listed customer, so its size is 3.
    const auto m = balancesOf(cs, credit, received, returned);
    ASSERT_EQ(m.size(), 3u);
    // Compared exactly, since the bulk route must do the same arithmetic as the single one: 100 +
    // 600.1 - 200 - 100 = 400.1.
    EXPECT_EQ(m.at("a"), balanceOf(100, 600.1, 200, 100));
    EXPECT_DOUBLE_EQ(m.at("a"), 400.1);
    // Receipts above the credit give a negative balance, an advance: 0 + 50 - 80 = -30.
    EXPECT_DOUBLE_EQ(m.at("b"), -30.0);
    EXPECT_DOUBLE_EQ(m.at("c"), 5.0);  // no sales, no receipts: the opening balance
}

TEST(CustomerRules, FormRecordNewAndEdit) {
    FormInput in{.name = "  Ram Kirana ", .nameNepali = " राम ", .phone = " 9841000001 ", .email = "",
                 .address = " Ward 4 ", .creditLimit = "abc", .openingBalance = "5000", .latitude = 27.7,
                 .longitude = std::nullopt};
    // Text that is no number is refused by name, never taken as 0.
    EXPECT_EQ(validate(in).creditLimit, "Credit Limit must be a number");
    // An empty limit is allowed and becomes 0 in the new customer, unlike "abc", which is refused.
    in.creditLimit = "";
    EXPECT_TRUE(validate(in).ok());
    const DateTime now = DateTime::local(2024, 5, 1, 9);
    // Surrounding blanks are trimmed from the text fields, and the outstanding balance starts out
    // equal to the opening balance.
    const CustomerModel c = newCustomer(in, "id1", "u1", now);
    EXPECT_EQ(c.name, "Ram Kirana");
    EXPECT_EQ(c.phone, "9841000001");
    EXPECT_EQ(c.address, "Ward 4");
    EXPECT_EQ(c.creditLimit, 0.0);
    EXPECT_EQ(c.openingBalance, 5000.0);
    EXPECT_EQ(c.outstandingBalance, 5000.0);
    EXPECT_EQ(c.createdBySalesmanId, "u1");
    EXPECT_EQ(c.latitude, 27.7);

    // These fields are given values that the form does not carry. The 7777 differs from the
    // opening 5000, so the test can tell a kept outstanding balance from one worked out again.
    CustomerModel stored = c;
    stored.outstandingBalance = 7777;
    stored.isActive = false;
    stored.businessId = "biz";
    in.name = "New Name";
    in.creditLimit = "-50";
    EXPECT_EQ(validate(in).creditLimit, "Credit Limit cannot be negative");
    in.creditLimit = "७५०";  // Nepali digits
    in.openingBalance = "999";  // read-only in an edit
    const DateTime later = DateTime::local(2024, 6, 1);
    // The edit takes the name and limit from the form and the rest checked here from the stored
    // record. The typed opening balance of 999 is ignored, createdAt stays and only updatedAt
    // moves to the new time.
    const CustomerModel e = editedCustomer(stored, in, later);
    EXPECT_EQ(e.name, "New Name");
    EXPECT_EQ(e.creditLimit, 750.0);
    EXPECT_EQ(e.openingBalance, 5000.0);
    EXPECT_EQ(e.outstandingBalance, 7777.0);
    EXPECT_FALSE(e.isActive);
    EXPECT_EQ(e.businessId, "biz");
    EXPECT_EQ(e.createdAt, now);
    EXPECT_EQ(e.updatedAt, later);

    // Blanks and tabs alone count as empty, so required fields cannot be met with white space.
    FormInput blank;
    blank.name = "  ";
    blank.phone = "\t";
    const FormErrors bad = validate(blank);
    EXPECT_EQ(bad.name, "Please enter customer name");
    EXPECT_EQ(bad.phone, "Please enter phone number");
    EXPECT_EQ(amountFieldText(5000), "5000.0");
}

TEST(CustomerImport, PreviewTable) {
    // An error refuses the whole file, while a warning concerns one row and lets the others
    // through. An empty optional means that the file could be read, even if it gave no rows.
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> error;
        std::vector<std::string> names;
        std::vector<std::string> warnings;
    };
    const std::string missing =
        "CSV must have headers: name, phone.\nOptional: name_nepali, email, address, latitude, longitude, "
        "credit_limit, opening_balance";
    // Row numbers count the header as row 1, so the first data row is "Row 2". In the last case
    // "name,phone" and its line feed take 11 bytes, which makes the bad byte number 12, counted
    // from 1.
    const std::vector<Case> cases = {
        {"empty", "", "CSV file is empty", {}, {}},
        {"no phone column", "name,address\nA,B\n", missing, {}, {}},
        {"headers only", "name,phone\n", std::nullopt, {}, {}},
        {"capitals and blanks in headers, CR LF and BOM", "\xEF\xBB\xBF NAME ,Phone\r\nRam,0984\r\n", std::nullopt,
         {"Ram"}, {}},
        {"short row, missing name, missing phone", "name,phone,address\nA,1\n,2,x\nB,,y\nC,3,z\n", std::nullopt,
         {"C"},
         {"Row 2: insufficient columns, skipped", "Row 3: missing customer name, skipped",
          "Row 4: missing phone for \"B\", skipped"}},
        {"repeated header: the later column wins", "name,phone,name\nOld,1,New\n", std::nullopt, {"New"}, {}},
        {"unclosed quote keeps later rows", "name,phone,address\nA,1,\"Ward 4, Bazar\nB,2,Road\n", std::nullopt,
         {"A", "B"}, {"Row 2: unclosed quote, closed at the end of its line"}},
        {"invalid UTF-8", "name,phone\n\xC3(,1\n", "Error reading file: the file is not valid UTF-8 text (byte 12)",
         {}, {}},
    };
    for (const auto& c : cases) {
        const ImportPreview p = readImport(c.file);
        EXPECT_EQ(p.error, c.error) << c.what;
        std::vector<std::string> names;
        for (const auto& r : p.rows) names.push_back(r.get("name"));
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(p.warnings, c.warnings) << c.what;
    }
    // One byte over the limit is enough. The text has no usable headers either, so this also shows
    // that the size refusal comes before the header message.
    EXPECT_EQ(readImport(std::string(kMaxImportBytes + 1, 'a')).error,
              "Error reading file: the file is larger than 10 MB");
}

TEST(CustomerImport, CustomerFromRowWarnsOnBadNumbers) {
    // An amount that is no number skips its row; Nepali digits are digits.
    const ImportPreview p = readImport(
        "name,phone,latitude,credit_limit,opening_balance\nRam,+9779841,27.5,,\"५,०००\"\nHari,01,,abc,\n"
        "Gita,०२,x,\"१,००,०००\",\nSita,03,,nan,\n");
    // Ram and Gita remain. Gita's latitude "x" does not cost her the row, because a bad position
    // is dealt with only when the row becomes a customer.
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.warnings, (std::vector<std::string>{
                              "Row 3: credit_limit 'abc' for \"Hari\" is not a number, skipped",
                              "Row 5: credit_limit 'nan' for \"Sita\" is not a number, skipped"}));
    // customerFromRow adds to this list, which is separate from the preview's own warnings. The
    // same list goes to both calls, so the final check also proves that Ram's row added nothing.
    std::vector<std::string> warnings;
    const DateTime now = DateTime::local(2024, 1, 1);
    const CustomerModel a = customerFromRow(p.rows[0], "uuid-a", "u1", now, warnings);
    EXPECT_EQ(a.phone, "+9779841");
    EXPECT_EQ(a.latitude, 27.5);
    // The file has no longitude column, and a missing position stays without a value. A missing or
    // empty limit becomes 0 instead.
    EXPECT_FALSE(a.longitude.has_value());
    EXPECT_EQ(a.creditLimit, 0.0);
    EXPECT_EQ(a.openingBalance, 5000.0);
    EXPECT_EQ(a.outstandingBalance, 5000.0);
    EXPECT_EQ(a.email, "");
    // Nepali digits in the phone are stored as Latin ones, and the unreadable latitude gives a
    // warning that still names the row's place in the file.
    const CustomerModel b = customerFromRow(p.rows[1], "uuid-b", "", now, warnings);
    EXPECT_EQ(b.phone, "02");
    EXPECT_EQ(b.creditLimit, 100000.0);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Row 4: latitude 'x' is not a number, no position used"}));
}

TEST(CustomerImport, AQuotedMultiLineAddressKeepsTheCreditOnThePreviewLine) {
    // The quoted address holds a line feed, a CR LF, an empty line and leading blanks. If a line
    // break inside quotes ended the record, the 50000 would no longer belong to Ram's row.
    const ImportPreview p = readImport(
        "name,phone,address,credit_limit\n"
        "Ram Kirana,9841234567,\"Ward 4,\nBaneshwor\r\n\n  Kathmandu\",50000\n"
        "Sita Pasal,9851234567,Lalitpur,\"१,५०,०००\"\n");
    ASSERT_EQ(p.rows.size(), 2u) << (p.warnings.empty() ? "" : p.warnings[0]);
    // The address lines are joined by a comma and a blank. Empty lines are left out, and the comma
    // already ending "Ward 4," is not doubled.
    EXPECT_EQ(previewLine(p.rows[0]), "📞 9841234567 • Credit: Rs.50,000\n📍 Ward 4, Baneshwor, Kathmandu");
    EXPECT_EQ(previewLine(p.rows[1]), "📞 9851234567 • Credit: Rs.150,000\n📍 Lalitpur");
}

TEST(CustomerImport, WarningBoxShowsFiveAndTheRest) {
    std::vector<std::string> w;
    // Rows 2 to 8 make seven warnings. The box then has a heading, the first five and a closing
    // line for the other two, which is seven lines again, and lines[5] is the fifth warning.
    for (int i = 2; i <= 8; ++i) w.push_back("Row " + std::to_string(i) + ": insufficient columns, skipped");
    const auto lines = warningLines(w);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.front(), "⚠️ 7 warnings");
    EXPECT_EQ(lines[5], "Row 6: insufficient columns, skipped");
    EXPECT_EQ(lines.back(), "... and 2 more");
    // With no warnings there is not even a heading.
    EXPECT_TRUE(warningLines({}).empty());
}

TEST(CustomerImport, TemplateTextReadsBackAsTwoCustomers) {
    const std::string t = templateText();
    // Addresses with commas are quoted, empty fields keep their commas, and no line break follows
    // the last record. A changed column must still pass the reading back below.
    EXPECT_EQ(t,
              "name,name_nepali,phone,email,address,latitude,longitude,credit_limit,opening_balance\r\n"
              "Shrestha Traders,श्रेष्ठ ट्रेडर्स,9841234567,shrestha.traders@example.com,\"Kathmandu-4, Baneshwor\","
              "27.6915,85.3420,50000,0\r\n"
              "Sharma Kirana Pasal,शर्मा किराना पसल,9851234567,,\"Lalitpur-2, Pulchowk\",,,30000,5000");
    const ImportPreview p = readImport(t);
    ASSERT_FALSE(p.error.has_value());
    EXPECT_TRUE(p.warnings.empty());
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[1].get("address"), "Lalitpur-2, Pulchowk");
    EXPECT_EQ(p.rows[1].get("opening_balance"), "5000");
}

// A refunded return is listed but leaves the balance; one credited to it
// lowers it; the current balance is the one every other screen shows.
TEST(CustomerTimeline, RunningBalanceCountsOnlyReturnsCreditedToTheBalance) {
    CustomerModel c = customer("c", "Ram", 500);
    c.createdAt = DateTime::local(2024, 1, 1);
    const std::vector<SalesModel> sales = {sale("1", "c", 1000, 800, DateTime::local(2024, 1, 5)),
                                           sale("2", "c", 300, 0, DateTime::local(2024, 1, 9))};
    ReceiptModel r = receipt("c", 1000, DateTime::local(2024, 1, 7));
    r.paymentMode = "cheque";
    SalesReturnModel ret;
    ret.returnNumber = "RET-1";
    ret.returnDate = DateTime::local(2024, 1, 8);
    ret.totalReturnAmount = 450;
    ret.refundMethod = "cash";
    // Entries come newest first, but the balance runs from the oldest: 500 + 800 = 1300, then 1300
    // - 1000 = 300. The cash return and the fully paid second invoice leave it at 300.
    const Timeline t = buildTimeline(c, sales, {r}, {ret});
    ASSERT_EQ(t.entries.size(), 5u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"Invoice #INV-2", 300}, {"Return #RET-1", 300}, {"Payment - CHEQUE", 300}, {"Invoice #INV-1", 1300},
        {"Opening Balance", 500}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.entries[i].title, expected[i].first);
        EXPECT_DOUBLE_EQ(t.entries[i].runningBalance, expected[i].second) << expected[i].first;
    }
    EXPECT_DOUBLE_EQ(t.currentBalance, 300);
    EXPECT_DOUBLE_EQ(t.currentBalance, balanceFromRecords(c, sales, {r}, {ret}));
    // Total sales add whole invoices, 1000 + 300, whereas the running balance counts only their
    // credit part.
    EXPECT_DOUBLE_EQ(t.totalSales, 1300);
    EXPECT_DOUBLE_EQ(t.totalReceipts, 1000);
    EXPECT_EQ(countOf(t, TransactionType::all), 5u);
    EXPECT_EQ(countOf(t, TransactionType::sale), 2u);
    EXPECT_EQ(filtered(t, TransactionType::salesReturn).size(), 1u);

    // Now the same return lowers the balance: 300 - 450 = -150.
    ret.refundMethod = "adjust_balance";
    ret.customerId = "c";
    const Timeline credited = buildTimeline(c, sales, {r}, {ret});
    EXPECT_DOUBLE_EQ(credited.currentBalance, -150);
    EXPECT_DOUBLE_EQ(credited.currentBalance, balanceFromRecords(c, sales, {r}, {ret}));

    // An opening balance of 0 gets no row of its own, so a customer without records has an empty
    // timeline.
    const Timeline none = buildTimeline(customer("z", "z", 0), {}, {}, {});
    EXPECT_TRUE(none.entries.empty());
    EXPECT_EQ(none.currentBalance, 0.0);
}

}  // namespace
}  // namespace tallyvo::customer_rules

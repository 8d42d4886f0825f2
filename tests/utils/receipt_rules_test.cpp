/*
 * Checks the rules behind a receipt form: which input is refused and with what message, which
 * bills a customer still owes, how ticking bills fills in the amount, how a bill's age is
 * coloured, and what ends up in the built record. Small builders supply form input and bills, and
 * dates are fixed values, so results don't depend on the clock. In the bill test the list from
 * unpaidBills goes to tickedAmountText together with the ids that toggle has collected.
 */
#include "utils/receipt_rules.h"

#include <gtest/gtest.h>

namespace tallyvo::receipt_rules {
namespace {

// The defaults describe a cash receipt, which needs an amount and nothing else, so a case spells
// out just what it is about.
FormInput form(std::string amount, std::string mode = "cash", std::string cheque = "", std::string bank = "") {
    FormInput in;
    in.amount = std::move(amount);
    in.mode = std::move(mode);
    in.chequeNumber = std::move(cheque);
    in.bankName = std::move(bank);
    return in;
}

TEST(ReceiptRules, ValidationTable) {
    struct Case {
        FormInput in;
        Errors want;
    };
    // Wanted messages stand in the order amount, cheque number, bank name, and an empty text means
    // no error. The C library's number parsing would accept nan, inf and 0x10, so they are listed
    // to make sure they are refused. Devanagari digits with a grouping comma pass, and both cheque
    // messages can appear at once.
    const std::vector<Case> cases = {
        {form(""), {"Amount is required", "", ""}},
        {form("  "), {"Amount is required", "", ""}},
        {form("0"), {"Amount must be greater than 0", "", ""}},
        {form("-5"), {"Amount must be greater than 0", "", ""}},
        {form("abc"), {"Amount must be a number", "", ""}},
        {form("nan"), {"Amount must be a number", "", ""}},
        {form("inf"), {"Amount must be a number", "", ""}},
        {form("0x10"), {"Amount must be a number", "", ""}},
        {form("1500.50"), {"", "", ""}},
        {form("१,५००"), {"", "", ""}},
        {form("10", "bank"), {"", "", ""}},
        {form("10", "cheque"), {"", "Enter cheque number", "Enter bank name"}},
        {form("10", "cheque", "123", "NIC"), {"", "", ""}},
    };
    for (const auto& c : cases) {
        const Errors e = validate(c.in);
        EXPECT_EQ(e.amount, c.want.amount) << c.in.amount << " " << c.in.mode;
        EXPECT_EQ(e.chequeNumber, c.want.chequeNumber) << c.in.mode;
        EXPECT_EQ(e.bankName, c.want.bankName) << c.in.mode;
    }
}

// Credit is derived from the other two amounts: a total of 700 with 200 in cash starts with 500
// owed.
SalesModel bill(std::string id, std::string customer, double total, double cash, PaymentStatus status, DateTime d) {
    SalesModel s;
    s.id = std::move(id);
    s.customerId = std::move(customer);
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    s.paymentStatus = status;
    s.saleDate = d;
    return s;
}

TEST(ReceiptRules, UnpaidBillsOweWhatEarlierPaymentsLeftAndTheTickedSum) {
    const std::vector<SalesModel> sales = {
        bill("late", "c", 1000, 0, PaymentStatus::credit, DateTime::local(2024, 3, 1)),
        bill("paid", "c", 800, 800, PaymentStatus::paid, DateTime::local(2024, 1, 1)),
        bill("early", "c", 700, 200, PaymentStatus::partial, DateTime::local(2024, 2, 1)),
        bill("gone", "c", 200, 0, PaymentStatus::credit, DateTime::local(2024, 1, 15)),
        bill("other", "x", 50, 0, PaymentStatus::credit, DateTime::local(2024, 1, 1)),
    };
    const auto receipt = [](std::string id, double amount, std::vector<std::string> named) {
        ReceiptModel r;
        r.id = std::move(id);
        r.customerId = "c";
        r.amount = amount;
        r.receiptDate = DateTime::local(2024, 3, 10);
        r.linkedSaleIds = std::move(named);
        return r;
    };
    // 300 named to "late", 200 named to "gone" (paid off), 100 unnamed: the
    // oldest bill still owed, "early"; a balance return of 50 on "late".
    const std::vector<ReceiptModel> receipts = {receipt("r1", 300, {"late"}), receipt("r2", 200, {"gone"}),
                                                receipt("r3", 100, {})};
    SalesReturnModel back;
    back.customerId = "c";
    back.originalSaleId = "late";
    back.refundMethod = "adjust_balance";
    back.totalReturnAmount = 50;
    back.returnDate = DateTime::local(2024, 3, 12);
    CustomerModel customer;
    customer.id = "c";

    // "early" is 700 - 200 - 100 = 400 and "late" is 1000 - 300 - 50 = 650. "gone" reaches 0 and
    // drops out, as do the paid bill and the one of customer "x". The result runs from the oldest
    // bill, although "late" comes first in the input.
    const auto bills = unpaidBills(customer, sales, receipts, {back});
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[0].sale.id, "early");
    EXPECT_DOUBLE_EQ(bills[0].due, 400);
    EXPECT_EQ(bills[1].sale.id, "late");
    EXPECT_DOUBLE_EQ(bills[1].due, 650);

    // An opening balance is the oldest debt: the unnamed 100 pays it instead.
    customer.openingBalance = 100;
    // With the 100 used up by the opening balance, "early" keeps its full 500.
    EXPECT_DOUBLE_EQ(unpaidBills(customer, sales, receipts, {back})[0].due, 500);

    std::vector<std::string> ticks;
    toggle(ticks, "late");
    toggle(ticks, "early");
    // The list still holds the dues from before the opening balance was set, so the sum is 650 +
    // 400.
    EXPECT_EQ(tickedAmountText(bills, ticks), "1050.00");
    EXPECT_EQ(ticks, (std::vector<std::string>{"late", "early"}));  // order of ticking
    toggle(ticks, "late");
    EXPECT_EQ(tickedAmountText(bills, ticks), "400.00");
    toggle(ticks, "early");
    EXPECT_FALSE(tickedAmountText(bills, ticks).has_value());  // the field keeps its text
}

TEST(ReceiptRules, AgeBadgeBoundaries) {
    const DateTime now = DateTime::local(2024, 6, 30, 12);
    const std::vector<std::pair<int, AgeColor>> cases = {
        {0, AgeColor::green}, {30, AgeColor::green}, {31, AgeColor::orange}, {60, AgeColor::orange},
        {61, AgeColor::red}};
    // Each colour includes its upper limit: day 30 is still green and day 31 orange, day 60 is
    // still orange and day 61 red.
    for (const auto& [days, color] : cases) {
        const auto when = now.addDays(-days);
        const AgeBadge b = ageBadge(when, now);
        EXPECT_EQ(b.days, days);
        EXPECT_EQ(b.text, std::to_string(days) + " d");
        EXPECT_EQ(b.color, color) << days;
    }
}

TEST(ReceiptRules, RecordFieldsFollowTheMode) {
    CustomerModel c;
    c.id = "c1";
    c.name = "Ram";
    c.nameNepali = "राम";
    c.outstandingBalance = 300;
    UserModel u;
    u.id = "u1";
    u.name = "Sita";
    const DateTime now = DateTime::local(2024, 6, 1, 10);
    // Cheque number, bank name and cheque date are all filled in although the mode is "bank", to
    // show that the mode decides what is kept. The spaces around the amount must not spoil the
    // parsed 1500.
    FormInput in = form(" 1500.00 ", "bank", "77", "NIC");
    in.reference = "REF9";
    in.receiptDate = DateTime::local(2024, 5, 30);
    in.chequeDate = now;
    ReceiptModel r = buildReceipt(in, c, &u, "rid", {"s2", "s1"}, std::string("trip1"), now);
    EXPECT_EQ(r.amount, 1500.0);
    EXPECT_EQ(r.referenceNumber, "REF9");
    EXPECT_FALSE(r.chequeNumber.has_value());
    EXPECT_FALSE(r.chequeDate.has_value());
    EXPECT_FALSE(r.bankName.has_value());
    EXPECT_FALSE(r.notes.has_value());
    EXPECT_EQ(r.salesmanName, "Sita");
    EXPECT_EQ(r.linkedSaleIds, (std::vector<std::string>{"s2", "s1"}));
    EXPECT_EQ(r.tripId, "trip1");
    EXPECT_FALSE(r.isSynced);
    // The same form now keeps its cheque details. Without a user the salesman id is empty text
    // instead of a failure.
    in.mode = "cheque";
    r = buildReceipt(in, c, nullptr, "rid", {}, std::nullopt, now);
    EXPECT_EQ(r.chequeNumber, "77");
    EXPECT_EQ(r.bankName, "NIC");
    EXPECT_EQ(r.chequeDate, now);
    EXPECT_EQ(r.salesmanId, "");

    // A payment above the balance goes negative and is not cut off at 0: 1000 - 1500 = -500.
    // Without a given balance the customer's stored 300 is used, so 300 - 100 = 200.
    EXPECT_DOUBLE_EQ(remainingBalance(1000.0, c, 1500), -500.0);
    EXPECT_DOUBLE_EQ(remainingBalance(std::nullopt, c, 100), 200.0);
}

}  // namespace
}  // namespace tallyvo::receipt_rules

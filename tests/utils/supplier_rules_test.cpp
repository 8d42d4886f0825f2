/*
 * Tests the rules behind supplier screens: turning form text into supplier records, searching
 * lists, formatting money, and checking and recording payments. Form input goes through validation
 * and then into newSupplier, editedSupplier or paymentRecord, which take the current time as an
 * argument so that results can be compared exactly. Search and list functions take a vector and
 * return the matching entries, while the text functions return the exact strings expected on
 * screen.
 */
#include "utils/supplier_rules.h"

#include <gtest/gtest.h>

namespace tallyvo::supplier_rules {
namespace {

SupplierModel supplier(std::string name, std::string phone = "", bool active = true) {
    SupplierModel s;
    // The id must be copied before the name is moved from on the next line, or it could end up
    // empty. Using the name as id is also why the payment test expects "Ram Traders" as
    // supplierId.
    s.id = name;
    s.name = std::move(name);
    s.phone = std::move(phone);
    s.isActive = active;
    return s;
}

std::vector<std::string> names(const std::vector<SupplierModel>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
}

FormInput required(std::string name, std::string contact = "", std::string phone = "") {
    FormInput in;
    in.name = std::move(name);
    in.contactPerson = std::move(contact);
    in.phone = std::move(phone);
    return in;
}

TEST(SupplierRules, FormsTrimCheckAndKeepBalances) {
    // The values are matched to fields by position, so a field added in the middle of FormInput
    // would shift the ones after it. All texts but the balance are padded with spaces to prove the
    // trimming.
    FormInput in{"  Ram Traders ", " Hari ", " 9841 ", " a@b.np ", " Teku ", " 601 ", "1500"};
    const DateTime now = DateTime::local(2025, 3, 5, 9, 0);
    const SupplierModel s = newSupplier(in, "id1", now);
    EXPECT_EQ(s.name, "Ram Traders");
    EXPECT_EQ(s.contactPerson, "Hari");
    EXPECT_EQ(s.phone, "9841");
    EXPECT_EQ(s.gstNumber, "601");
    EXPECT_DOUBLE_EQ(s.openingBalance, 1500);
    // A new supplier owes nothing beyond the opening figure, so both balances start equal.
    EXPECT_DOUBLE_EQ(s.outstandingBalance, 1500);
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.createdAt, now);

    // Opening balance as typed, else 0 for both figures.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, double>>{
             {"", 0}, {"abc", 0}, {"-250", -250}, {"nan", 0}, {"1e999", 0}, {" 2500 ", 2500}}) {
        // Common number parsers accept "nan" and turn "1e999" into infinity, so a successful parse
        // is not enough: the value must also be finite, or it becomes 0. Negative openings are
        // allowed.
        in.openingBalance = typed;
        const SupplierModel n = newSupplier(in, "x", now);
        EXPECT_DOUBLE_EQ(n.openingBalance, value) << typed;
        EXPECT_DOUBLE_EQ(n.outstandingBalance, value) << typed;
    }

    // An edit keeps balances, business and creation; it reactivates.
    SupplierModel stored = supplier("Old");
    stored.businessId = "B1";
    stored.openingBalance = 5000;
    stored.outstandingBalance = 3200;
    stored.isActive = false;
    stored.createdAt = DateTime::local(2024, 1, 1);
    // The form text says 999 while the stored figures are 5000 and 3200. Three different numbers
    // show at once if an edit reads the form or copies one balance over the other.
    in.openingBalance = "999";
    const SupplierModel e = editedSupplier(stored, in, now);
    EXPECT_EQ(e.name, "Ram Traders");
    EXPECT_EQ(e.businessId, "B1");
    EXPECT_DOUBLE_EQ(e.openingBalance, 5000);
    EXPECT_DOUBLE_EQ(e.outstandingBalance, 3200);
    EXPECT_TRUE(e.isActive);
    EXPECT_EQ(e.createdAt, stored.createdAt);
    EXPECT_EQ(e.updatedAt, now);
    EXPECT_EQ(openingBalanceText(5000), "5000.0");
    EXPECT_EQ(openingBalanceText(0), "0.0");
    EXPECT_EQ(openingBalanceText(2.5), "2.5");

    // The add/edit form wants a name only; the create-only form three fields.
    EXPECT_EQ(nameError(required("   ")), "Required");
    EXPECT_EQ(nameError(required("A")), "");
    // All three messages come back together instead of stopping at the first, and a lone tab
    // counts as blank.
    const CreateErrors blank = validateCreate(required(" ", "\t", ""));
    EXPECT_EQ(blank.name, "Please enter supplier name");
    EXPECT_EQ(blank.contactPerson, "Please enter contact person name");
    EXPECT_EQ(blank.phone, "Please enter phone number");
    EXPECT_TRUE(validateCreate(required("A", "B", "9")).ok());
}

TEST(SupplierRules, SearchesAndBalanceTexts) {
    const std::vector<SupplierModel> all{supplier("Ram Traders", "9841000098"), supplier("Sita Suppliers", "01-4412"),
                                         supplier("aRAMco", "980000"), supplier("Hari", "9898", false)};
    // Matching ignores case and finds the text anywhere in the name, so "ram" also finds "aRAMco".
    // Results keep the order of the input list.
    EXPECT_EQ(names(searchByName(all, "ram")), (std::vector<std::string>{"Ram Traders", "aRAMco"}));
    // Three of the phone numbers begin with 98, yet a name search must not look at them.
    EXPECT_EQ(names(searchByName(all, "98")), std::vector<std::string>{});
    EXPECT_EQ(searchByName(all, "").size(), 4u);
    // Hari is inactive but still found: searching does not filter by status, which is left to
    // activeOnly.
    EXPECT_EQ(names(searchByNameOrPhone(all, "98")),
              (std::vector<std::string>{"Ram Traders", "aRAMco", "Hari"}));
    EXPECT_EQ(names(searchByNameOrPhone(all, "RAM")), (std::vector<std::string>{"Ram Traders", "aRAMco"}));
    EXPECT_EQ(names(activeOnly(all)), (std::vector<std::string>{"Ram Traders", "Sita Suppliers", "aRAMco"}));

    for (const auto& [balance, list, detail] : std::vector<std::tuple<double, std::string, std::string>>{
             {0, "Rs.0", "Rs.0.00"},
             {1234.5, "Rs.1,235", "Rs.1,234.50"},
             {12500.40, "Rs.12,500", "Rs.12,500.40"},
             {-500, "-Rs.500", "-Rs.500.00"}}) {
        // The list form rounds to whole rupees, so 1234.5 shows as 1,235, while the detail form
        // keeps two decimals. In both the minus sign goes before "Rs.".
        EXPECT_EQ(listBalanceText(balance), list);
        EXPECT_EQ(detailBalanceText(balance), detail);
    }
    PurchaseModel bill;
    bill.totalAmount = 10000;
    bill.billDiscount = 250;
    bill.paidAmount = 10000;
    bill.items.resize(1);
    // The amount is the total less the discount, 10000 - 250 = 9750; the 10000 already paid does
    // not reduce it.
    EXPECT_EQ(billAmountText(bill), "Rs.9,750");
    EXPECT_EQ(itemCountText(bill), "1 items");
}

TEST(SupplierRules, PaymentAmountModesAndRecentList) {
    for (const auto& [typed, error] : std::vector<std::pair<std::string, std::string>>{
             {"", "Amount is required"},
             {"0", "Amount must be greater than 0"},
             {"-1", "Amount must be greater than 0"},
             {"NaN", "Amount must be a number"},
             {"Infinity", "Amount must be a number"},
             {"1e999", "Amount must be a number"},
             {"12abc", "Amount must be a number"},
             {"0x10", "Amount must be a number"},
             {"1500", ""},
             {"0.01", ""}}) {
        // No value means the amount is valid, shown in the table as an empty string. Text must be
        // an ordinary finite decimal number in full: trailing letters, hexadecimal, NaN and
        // infinity are refused before the check against 0, which is why "Infinity" does not pass
        // as a large amount.
        const auto got = amountError(typed);
        EXPECT_EQ(got.value_or(""), error) << typed;
    }

    const DateTime now = DateTime::local(2025, 3, 5, 9, 0);
    // One input with every field filled in serves all modes, so the record itself must drop what a
    // mode does not use.
    PaymentInput in;
    in.amount = "1500";
    in.reference = "UTR1";
    in.chequeNumber = "CHQ9";
    in.bankName = "";
    in.notes = " advance ";
    in.paymentDate = DateTime::local(2025, 3, 4);
    in.chequeDate = DateTime::local(2025, 3, 10);
    UserModel user;
    user.id = "u1";
    user.role = UserRole::accountant;
    const SupplierModel to = supplier("Ram Traders");
    struct Case {
        std::string mode;
        bool chequeFields;
    };
    // Only the cheque mode keeps the cheque number and date; cash and bank records must leave them
    // absent even though the input still holds them.
    for (const Case& c : {Case{"cash", false}, Case{"bank", false}, Case{"cheque", true}}) {
        in.mode = c.mode;
        const SupplierPaymentModel p = paymentRecord(in, to, user, "pay1", now);
        EXPECT_EQ(p.id, "pay1");
        EXPECT_EQ(p.supplierId, "Ram Traders");
        EXPECT_DOUBLE_EQ(p.amount, 1500);
        EXPECT_EQ(p.paymentMode, c.mode);
        EXPECT_EQ(p.referenceNumber, std::optional<std::string>("UTR1")) << "kept in every mode";
        EXPECT_EQ(p.chequeNumber.has_value(), c.chequeFields) << c.mode;
        EXPECT_EQ(p.chequeDate.has_value(), c.chequeFields) << c.mode;
        EXPECT_FALSE(p.bankName.has_value()) << "an empty bank name is absent";
        EXPECT_EQ(p.notes, std::optional<std::string>(" advance ")) << "stored as typed";
        EXPECT_EQ(p.paymentDate, in.paymentDate);
        EXPECT_EQ(p.createdByRole, "accountant");
        EXPECT_FALSE(p.isSynced);
        EXPECT_TRUE(p.linkedPurchaseIds.empty());
    }
    // The input still has the mode "cheque" from the last pass of the loop, and the message does
    // not mention it.
    EXPECT_EQ(savedMessage(paymentRecord(in, to, user, "p", now)), "Payment of Rs.1,500.00 to Ram Traders saved! ✅");

    // 25 payments: the 20 created last, newest created first, whatever their dates.
    std::vector<SupplierPaymentModel> many;
    for (int i = 0; i < 25; ++i) {
        SupplierPaymentModel p;
        p.id = std::to_string(i);
        // Creation times rise by one second per payment while payment dates cycle back over 0 to 6
        // days. Sorting by payment date would therefore give a different order and fail the checks
        // below.
        p.createdAt = now.addMicros(static_cast<std::int64_t>(i) * DateTime::kMicrosPerSecond);
        p.paymentDate = now.addDays(-(i % 7));
        many.push_back(p);
    }
    const auto recent = recentPayments(many);
    // Ends the test on a wrong size, since front and back are undefined on an empty vector. Ids 24
    // down to 5 make up the 20 kept.
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front().id, "24");
    EXPECT_EQ(recent.back().id, "5");
    // The window opens 30 days back at the same time of day: 5 days reach 28 February, and 25 more
    // reach 3 February.
    EXPECT_EQ(recentWindowStart(now), DateTime::local(2025, 2, 3, 9, 0));
}

}  // namespace
}  // namespace tallyvo::supplier_rules

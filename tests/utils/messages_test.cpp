/*
 * Checks the SMS and WhatsApp texts, the phone number rules and the links that carry a text to a
 * number. Message bodies are compared as whole strings, so line order, blank lines and punctuation
 * are all part of what is fixed here. The links combine the other two parts: the number goes
 * through its channel's phone rule and the body is percent-encoded as a single component. Current
 * time and outstanding balances are passed in as arguments, which keeps the expected texts the
 * same on every run.
 */
#include "utils/messages.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

// The amounts agree with each other: 2 x 1250 = 2500 and 2.5 x 200 - 50 = 450 give the total 2950,
// split into 1000 paid and 1950 on credit. Tests that change one amount adjust the others only
// where their text needs it.
SalesModel sampleSale() {
    SalesModel s;
    s.id = "s1";
    s.invoiceNumber = "INV-0042";
    s.saleDate = DateTime::local(2024, 8, 5, 10, 30);
    s.customerName = "Ram & Sons";
    s.customerNameNepali = "राम एण्ड सन्स";
    SalesLineItem rice;
    rice.productName = "Rice";
    rice.quantity = 2;
    rice.unitPrice = 1250;
    SalesLineItem oil;
    oil.productName = "Oil";
    oil.quantity = 2.5;
    oil.unitPrice = 200;
    oil.discount = 50;
    s.lineItems = {rice, oil};
    s.totalAmount = 2950;
    s.cashReceived = 1000;
    s.creditAmount = 1950;
    return s;
}

TEST(Messages, SmsPhoneRule) {
    // Punctuation and spaces are dropped before the length is judged. The prefix is added for ten
    // digits or after a leading 0 is removed, so "00977984" loses one 0 and the remaining
    // "0977984" gets +977 although it has only seven digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(984) 123-4567", "+9779841234567"},   // ten digits gain +977
        {"+977 9841234567", "+9779841234567"},  // "+" kept as typed
        {"09841234567", "+9779841234567"},      // one leading 0 dropped
        {"00977984", "+9770977984"},            // only the first 0
        {"984123456", "984123456"},             // nine digits: as is
        {"9779841234567", "9779841234567"},     // thirteen digits, no "+"
        {"98+41", "98+41"},                     // an inner "+" stays
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(messages::smsPhone(in), out) << in;
}

TEST(Messages, WhatsAppPhoneRule) {
    // This form has no "+", and a number that does not already begin with 977 gets it whatever its
    // length. Empty input therefore gives the bare "977", where the SMS rule gives an empty
    // string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"+977-9841234567", "9779841234567"},
        {"09841234567", "9779841234567"},
        {"009779841", "97709779841"},  // only the first "0" goes
        {"9779841234567", "9779841234567"},
        {"9841234567", "9779841234567"},
        {"", "977"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(messages::whatsAppPhone(in), out) << in;
}

TEST(Messages, WholeBodyIsOneEncodedComponent) {
    // The marks -_.!~*'() stay as they are, while a space becomes %20 and not "+", and a line
    // break becomes %0A.
    EXPECT_EQ(messages::encodeUriComponent("A&B?C#D+E F\n-_.!~*'()"), "A%26B%3FC%23D%2BE%20F%0A-_.!~*'()");
    // Encoding works on UTF-8 bytes, so each of these three Devanagari code points becomes three
    // escapes, and the emoji below becomes four.
    EXPECT_EQ(messages::encodeUriComponent("राम"), "%E0%A4%B0%E0%A4%BE%E0%A4%AE");
    EXPECT_EQ(messages::encodeUriComponent("🙏"), "%F0%9F%99%8F");
    EXPECT_EQ(messages::encodeUriComponent("a=b/c:d%"), "a%3Db%2Fc%3Ad%25");
    // An unencoded "&" or "?" in the text could end the body early or start another parameter.
    EXPECT_EQ(messages::smsLink("984-1234567", "Pay & go?"), "sms:+9779841234567?body=Pay%20%26%20go%3F");
    EXPECT_EQ(messages::whatsAppLink("+977 984 1234567", "#1 + दुई"),
              "https://wa.me/9779841234567?text=%231%20%2B%20%E0%A4%A6%E0%A5%81%E0%A4%88");
    // Nothing typed into the number can add a path, query or scheme.
    EXPECT_EQ(messages::smsLink("9841/../?x=1#", "x"), "sms:98411?body=x");
    EXPECT_EQ(messages::whatsAppLink("98a/b?text=evil", "x"), "https://wa.me/97798?text=x");
}

TEST(Messages, SalesInvoiceSms) {
    // The second argument is the customer's whole balance, 12500, which is printed separately from
    // the 1950 due on this invoice.
    EXPECT_EQ(messages::salesInvoiceSms(sampleSale(), 12500),
              "Invoice #INV-0042\n"
              "Date: 05/08/2024 (2081 Shrawan 21)\n"
              "Total: Rs.2,950.00\n"
              "Paid: Rs.1,000.00\n"
              "Balance Due: Rs.1,950.00\n"
              "Your Total Outstanding: Rs.12,500.00\n"
              "From: Zorbani Suppliers");
}

TEST(Messages, PaymentReminderSmsNamesTheOldestCreditSale) {
    CustomerModel c;
    c.name = "Sita Store";
    const DateTime now = DateTime::local(2024, 8, 7, 9, 30);
    SalesModel paid = sampleSale();
    paid.saleDate = DateTime::local(2024, 7, 1);
    // Without the credit check this sale would win by date, and the reminder would name 1 July.
    paid.creditAmount = 0;  // the oldest sale, but nothing owed on it
    SalesModel older = sampleSale();
    // Days are whole 24-hour periods, not calendar dates: 5 to 7 August would be two dates apart,
    // but 47 hours count as 1.
    older.saleDate = DateTime::local(2024, 8, 5, 10, 30);  // 47 h before now -> 1 day
    SalesModel newer = sampleSale();
    newer.saleDate = DateTime::local(2024, 8, 6, 10, 30);

    // The sales are passed out of date order, so taking the first or the last element without
    // comparing dates and credit would not be enough. The minus sign of a negative balance goes
    // before "Rs.".
    EXPECT_EQ(messages::paymentReminderSms(c, {newer, paid, older}, -12, now),
              "Payment Reminder\n"
              "Dear Sita Store,\n"
              "Outstanding: -Rs.12.00\n"
              "Overdue: 1 days (since 05/08/2024 / 2081 Shrawan 21)\n"
              "Kindly clear the dues.\n"
              "From: Zorbani Suppliers");
    const std::string noCredit =
        "Payment Reminder\nDear Sita Store,\nOutstanding: Rs.0.00\nKindly clear the dues.\nFrom: Zorbani Suppliers";
    // A list holding only settled sales must read the same as an empty list: the overdue line is
    // left out entirely, with no blank line in its place.
    EXPECT_EQ(messages::paymentReminderSms(c, {paid}, 0, now), noCredit);
    EXPECT_EQ(messages::paymentReminderSms(c, {}, 0, now), noCredit);
}

TEST(Messages, ReceiptConfirmationSms) {
    ReceiptModel r;
    r.amount = 1500;
    r.paymentMode = "cheque";
    r.chequeNumber = "000123";
    r.receiptDate = DateTime::local(2024, 8, 5);
    // The mode is stored in lower case and printed in capitals. The cheque number is text, which
    // keeps the leading zeros of "000123".
    EXPECT_EQ(messages::receiptConfirmationSms(r, -250.5),
              "Payment Received\n"
              "Amount: Rs.1,500.00\n"
              "Mode: CHEQUE\n"
              "Cheque: 000123\n"
              "Date: 05/08/2024 (2081 Shrawan 21)\n"
              "Your Total Outstanding: -Rs.250.50\n"
              "From: Zorbani Suppliers");
    r.chequeNumber.reset();  // cheque without a number: no cheque line
    EXPECT_EQ(messages::receiptConfirmationSms(r, 0).find("Cheque:"), std::string::npos);
    r.paymentMode = "bank";
    r.chequeNumber = "7";  // a bank receipt never shows one
    const std::string bank = messages::receiptConfirmationSms(r, 0);
    // Finding the date directly after the mode proves that no cheque line stands between them,
    // even though a number is set.
    EXPECT_NE(bank.find("Mode: BANK\nDate:"), std::string::npos);
}

TEST(Messages, WhatsAppPaymentReminder) {
    const std::vector<InvoiceRef> invoices = {
        {"INV-0007", 1200.5, DateTime::local(2024, 6, 1)},
        {"LOCAL-1722830000000", 300, DateTime::local(2024, 7, 15)},
    };
    // The customer name goes in unescaped, since this is the plain message text; percent-encoding
    // belongs to the link. Invoice dates appear in the AD calendar only.
    EXPECT_EQ(messages::whatsAppPaymentReminder("राम & Sons", invoices, 1500.5),
              "🔔 *Payment Reminder*\n"
              "\n"
              "Dear *राम & Sons*,\n"
              "\n"
              "This is a friendly reminder from *Zorbani Suppliers* regarding your outstanding balance.\n"
              "\n"
              "💰 *Outstanding Amount: Rs.1,500.50*\n"
              "\n"
              "📋 *Pending Invoices:*\n"
              "  • INV-0007 — Rs.1,200.50 (01/06/2024)\n"
              "  • LOCAL-1722830000000 — Rs.300.00 (15/07/2024)\n"
              "\n"
              "We would appreciate your earliest payment at your convenience.\n"
              "\n"
              "Thank you for your continued business! 🙏\n"
              "\n"
              "— Zorbani Suppliers");
    // With no invoices the "Pending Invoices" heading goes too, leaving a single blank line
    // between the amount and the closing text.
    const std::string none = messages::whatsAppPaymentReminder("A", {}, 0);
    EXPECT_NE(none.find("Rs.0.00*\n\nWe would appreciate"), std::string::npos) << none;
}

TEST(Messages, WhatsAppInvoice) {
    // Each item shows its amount after discount, so oil is 500 - 50 = 450, and quantities keep one
    // decimal.
    EXPECT_EQ(messages::whatsAppInvoice(sampleSale()),
              "🧾 *Invoice from Zorbani Suppliers*\n"
              "\n"
              "Invoice #: *INV-0042*\n"
              "Date: 05/08/2024\n"
              "Customer: Ram & Sons\n"
              "\n"
              "📦 *Items:*\n"
              "  • Rice ×2.0 = Rs.2,500.00\n"
              "  • Oil ×2.5 = Rs.450.00\n"
              "\n"
              "💰 *Total: Rs.2,950.00*\n"
              "✅ Paid: Rs.1,000.00\n"
              "⏳ Due: Rs.1,950.00\n"
              "\n"
              "Thank you for your business! 🙏");
    SalesModel settled = sampleSale();
    // Unlike the reminder, this text keeps the items heading when there are no items. An empty
    // list and an absent due amount each leave an empty line behind, which explains the doubled
    // line breaks expected below.
    settled.lineItems.clear();
    settled.cashReceived = 2950;
    settled.creditAmount = 0;
    EXPECT_EQ(messages::whatsAppInvoice(settled),
              "🧾 *Invoice from Zorbani Suppliers*\n\nInvoice #: *INV-0042*\nDate: 05/08/2024\n"
              "Customer: Ram & Sons\n\n📦 *Items:*\n\n\n💰 *Total: Rs.2,950.00*\n✅ Paid: Rs.2,950.00\n"
              "\n\nThank you for your business! 🙏");
}

}  // namespace
}  // namespace tallyvo

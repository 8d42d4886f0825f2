/*
 * Checks that messages leave the program as correctly encoded links, by SMS or WhatsApp, and that
 * callers can tell the outcomes apart. The sample customer and sale go through the two services
 * into a RecordingLinkOpener, which keeps the links it was asked about and those it opened.
 * Expected texts come from the messages functions, so these tests cover encoding, phone numbers
 * and results more than wording. A missing handler gives false, while a handler that fails raises
 * an exception.
 */
#include "services/message_service.h"
#include "services/whatsapp_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/device/recording_link_opener.h"

namespace tallyvo {
namespace {

// The stored balance of 500 is the fallback that the reminder test expects when no amount is
// passed.
CustomerModel customer() {
    CustomerModel c;
    c.name = "Ram & Sons";
    c.phone = "984-1234567";
    c.outstandingBalance = 500;
    return c;
}

// The invoice number holds characters that have a meaning in a URL, and the name mixes Devanagari
// with "&", so a missing escape would cut or change the message.
SalesModel sale() {
    SalesModel s;
    s.invoiceNumber = "INV-#1?&+";
    s.saleDate = DateTime::local(2024, 8, 5);
    s.customerName = "राम & Sons";
    s.totalAmount = 100;
    s.creditAmount = 100;
    return s;
}

TEST(MessageService, OpensTheSmsLinkByteForByte) {
    RecordingLinkOpener opener;
    // The same 600 goes to the expected text below, so both sides describe one balance.
    ASSERT_TRUE(MessageService::sendSalesInvoice(opener, sale(), customer(), 600));
    ASSERT_EQ(opener.opened().size(), 1u);
    const QUrl url = opener.opened()[0];
    EXPECT_EQ(url.scheme(), "sms");
    EXPECT_EQ(url.toEncoded().toStdString(),
              messages::smsLink("984-1234567", messages::salesInvoiceSms(sale(), 600)));
    // The body reads back whole: "&", "?", "#" and "+" did not split it.
    EXPECT_EQ(url.query(QUrl::FullyDecoded).toStdString(), "body=" + messages::salesInvoiceSms(sale(), 600));
}

TEST(MessageService, NoSmsHandlerMeansNothingOpensAndNoSuccess) {
    RecordingLinkOpener opener;
    // With the scheme gone the opener is asked once, gets a no, and nothing is opened.
    opener.openableSchemes.remove("sms");
    EXPECT_FALSE(MessageService::sendPaymentReminder(opener, customer(), {sale()}));
    EXPECT_EQ(opener.asked().size(), 1u);
    EXPECT_TRUE(opener.opened().empty());
}

TEST(MessageService, ReminderUsesGivenOrStoredOutstanding) {
    RecordingLinkOpener opener;
    ASSERT_TRUE(MessageService::sendPaymentReminder(opener, customer(), {}));
    // The explicit 75.5 takes precedence over the customer's stored 500.
    ASSERT_TRUE(MessageService::sendPaymentReminder(opener, customer(), {}, 75.5));
    const auto opened = opener.opened();
    EXPECT_NE(opened[0].query(QUrl::FullyDecoded).indexOf("Outstanding: Rs.500.00"), -1);
    EXPECT_NE(opened[1].query(QUrl::FullyDecoded).indexOf("Outstanding: Rs.75.50"), -1);
}

TEST(MessageService, FailingHandlerRaises) {
    RecordingLinkOpener opener;
    // The schemes stay openable, so the failure comes at the opening itself and must not be
    // reported as a plain false.
    opener.failOpen = true;
    ReceiptModel r;
    EXPECT_THROW(MessageService::sendReceiptConfirmation(opener, r, customer(), 0), std::runtime_error);
    EXPECT_THROW(WhatsAppService::sendMessage(opener, "hi", "98"), std::runtime_error);
}

TEST(WhatsAppService, SharesInvoiceThroughClickToChat) {
    RecordingLinkOpener opener;
    // The "+", the space and the country code are given here, while the expected link is built
    // from the bare ten digits. Both must end as 9779841234567, with 977 present once.
    ASSERT_TRUE(WhatsAppService::shareInvoice(opener, "+977 9841234567", sale()));
    const QUrl url = opener.opened().at(0);
    EXPECT_EQ(url.host(), "wa.me");
    EXPECT_EQ(url.path(), "/9779841234567");
    EXPECT_EQ(url.toEncoded().toStdString(), messages::whatsAppLink("9841234567", messages::whatsAppInvoice(sale())));
    EXPECT_EQ(url.query(QUrl::FullyDecoded).toStdString(), "text=" + messages::whatsAppInvoice(sale()));
}

TEST(WhatsAppService, TrimsAndReportsWhetherItOpened) {
    RecordingLinkOpener opener;
    // The outer spaces and the newline are dropped before encoding, leaving text=hello.
    ASSERT_TRUE(WhatsAppService::sendMessage(opener, "  hello\n", "9841234567"));
    EXPECT_EQ(opener.opened().at(0).toEncoded().toStdString(), "https://wa.me/9779841234567?text=hello");
    // No scheme can be opened from here on, so the count stays at the one link opened above.
    opener.openableSchemes.clear();
    EXPECT_FALSE(WhatsAppService::sendPaymentReminder(opener, "A", "98", {}, 10));
    EXPECT_EQ(opener.opened().size(), 1u);
}

}  // namespace
}  // namespace tallyvo

#pragma once
// The SMS and WhatsApp texts sent to customers, the two phone-number rules
// and the links that hand a text to the messaging application. Pure: the
// services in services/ only open what these build.

#include <string>
#include <string_view>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"

namespace tallyvo {

// The firm's name in every message, invoice and statement.
inline constexpr const char* kFirmName = "Zorbani Suppliers";
// Host of the WhatsApp click-to-chat links.
inline constexpr const char* kWhatsAppHost = "wa.me";

// One pending invoice in a payment reminder.
struct InvoiceRef {
    std::string invoiceNumber{};
    double amount = 0.0;  // still owed on it, as the caller reckons
    DateTime date{};
};

namespace messages {

// SMS number: keeps digits and "+"; "+..." as is; a leading "0" becomes
// "+977"; ten characters gain "+977"; anything else as is.
std::string smsPhone(std::string_view phone);
// WhatsApp number: digits only, one leading "0" dropped, "977" put in front
// unless already there.
std::string whatsAppPhone(std::string_view phone);

// UTF-8 bytes percent-encoded as one URI component: everything but
// A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes %XX (upper-case hex).
std::string encodeUriComponent(std::string_view text);

// "sms:<smsPhone>?body=<encoded>".
std::string smsLink(std::string_view phone, std::string_view body);
// "https://wa.me/<whatsAppPhone>?text=<encoded>".
std::string whatsAppLink(std::string_view phone, std::string_view text);

// Blanks (space, tab, line ends) removed from both ends.
std::string trimmed(std::string_view text);

// SMS texts.
std::string salesInvoiceSms(const SalesModel& sale, double totalOutstanding);
std::string paymentReminderSms(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                               double outstanding, const DateTime& now);
std::string receiptConfirmationSms(const ReceiptModel& receipt, double totalOutstanding);

// WhatsApp texts, already trimmed.
std::string whatsAppPaymentReminder(std::string_view customerName, const std::vector<InvoiceRef>& invoices,
                                    double totalOutstanding);
std::string whatsAppInvoice(const SalesModel& sale);

}  // namespace messages
}  // namespace tallyvo

/*
 * Builds the text for an invoice, a reminder or a receipt and passes it with the customer's phone
 * to one shared path, which turns it into a link and asks the opener to show it. No state is kept
 * between calls.
 */
#include "services/message_service.h"

#include "models/date_time.h"
#include "services/message_link.h"

namespace tallyvo {

bool MessageService::sendSms(LinkOpener& opener, const std::string& phone, const std::string& message,
                             std::string* unsent) {
    // The text stays the user's to copy also when the handler fails.
    if (unsent != nullptr) *unsent = message;
    // When this raises or gives false, the next line does not clear the text, so the caller still
    // holds the message filled in above.
    const bool opened = detail::openMessageLink(opener, messages::smsLink(phone, message), "SMS");
    if (opened && unsent != nullptr) unsent->clear();
    return opened;
}

bool MessageService::sendSalesInvoice(LinkOpener& opener, const SalesModel& sale, const CustomerModel& customer,
                                      double totalOutstanding, std::string* unsent) {
    return sendSms(opener, customer.phone, messages::salesInvoiceSms(sale, totalOutstanding), unsent);
}

bool MessageService::sendPaymentReminder(LinkOpener& opener, const CustomerModel& customer,
                                         const std::vector<SalesModel>& sales,
                                         std::optional<double> outstandingBalance, std::string* unsent) {
    // A given balance of 0 counts as given: the optional is tested, not its value, so 0 wins over
    // a stored balance of 250.
    const double outstanding = outstandingBalance ? *outstandingBalance : customer.outstandingBalance;
    return sendSms(opener, customer.phone, messages::paymentReminderSms(customer, sales, outstanding, clock::now()),
                   unsent);
}

bool MessageService::sendReceiptConfirmation(LinkOpener& opener, const ReceiptModel& receipt,
                                             const CustomerModel& customer, double totalOutstanding,
                                             std::string* unsent) {
    return sendSms(opener, customer.phone, messages::receiptConfirmationSms(receipt, totalOutstanding), unsent);
}

}  // namespace tallyvo

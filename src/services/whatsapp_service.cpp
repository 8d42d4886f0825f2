/*
 * Turns a message into a WhatsApp link and passes it to the opener. The reminder and the invoice
 * only build their text and go through sendMessage, so trimming and the handling of `unsent` are
 * the same for them.
 */
#include "services/whatsapp_service.h"

#include "services/message_link.h"

namespace tallyvo {

bool WhatsAppService::sendMessage(LinkOpener& opener, const std::string& message, const std::string& phone,
                                  std::string* unsent) {
    const std::string text = messages::trimmed(message);
    // The text stays the user's to copy also when the handler fails.
    if (unsent != nullptr) *unsent = text;
    const bool opened = detail::openMessageLink(opener, messages::whatsAppLink(phone, text), "WhatsApp");
    // Only a successful hand-over empties the text; a false result or an exception from the call
    // above leaves it filled for the caller.
    if (opened && unsent != nullptr) unsent->clear();
    return opened;
}

bool WhatsAppService::sendPaymentReminder(LinkOpener& opener, const std::string& customerName,
                                          const std::string& phone, const std::vector<InvoiceRef>& invoices,
                                          double totalOutstanding, std::string* unsent) {
    return sendMessage(opener, messages::whatsAppPaymentReminder(customerName, invoices, totalOutstanding), phone,
                       unsent);
}

bool WhatsAppService::shareInvoice(LinkOpener& opener, const std::string& phone, const SalesModel& sale,
                                   std::string* unsent) {
    return sendMessage(opener, messages::whatsAppInvoice(sale), phone, unsent);
}

}  // namespace tallyvo

#include "services/whatsapp_service.h"

#include "services/message_link.h"

namespace tallyvo {

bool WhatsAppService::sendMessage(LinkOpener& opener, const std::string& message, const std::string& phone) {
    return detail::openMessageLink(opener, messages::whatsAppLink(phone, messages::trimmed(message)), "WhatsApp");
}

bool WhatsAppService::sendPaymentReminder(LinkOpener& opener, const std::string& customerName,
                                          const std::string& phone, const std::vector<InvoiceRef>& invoices,
                                          double totalOutstanding) {
    return sendMessage(opener, messages::whatsAppPaymentReminder(customerName, invoices, totalOutstanding), phone);
}

bool WhatsAppService::shareInvoice(LinkOpener& opener, const std::string& phone, const SalesModel& sale) {
    return sendMessage(opener, messages::whatsAppInvoice(sale), phone);
}

}  // namespace tallyvo

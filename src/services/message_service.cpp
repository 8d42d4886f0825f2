#include "services/message_service.h"

#include "models/date_time.h"
#include "services/message_link.h"

namespace tallyvo {

bool MessageService::sendSms(LinkOpener& opener, const std::string& phone, const std::string& message) {
    return detail::openMessageLink(opener, messages::smsLink(phone, message), "SMS");
}

bool MessageService::sendSalesInvoice(LinkOpener& opener, const SalesModel& sale, const CustomerModel& customer,
                                      double totalOutstanding) {
    return sendSms(opener, customer.phone, messages::salesInvoiceSms(sale, totalOutstanding));
}

bool MessageService::sendPaymentReminder(LinkOpener& opener, const CustomerModel& customer,
                                         const std::vector<SalesModel>& sales,
                                         std::optional<double> outstandingBalance) {
    const double outstanding = outstandingBalance ? *outstandingBalance : customer.outstandingBalance;
    return sendSms(opener, customer.phone, messages::paymentReminderSms(customer, sales, outstanding, clock::now()));
}

bool MessageService::sendReceiptConfirmation(LinkOpener& opener, const ReceiptModel& receipt,
                                             const CustomerModel& customer, double totalOutstanding) {
    return sendSms(opener, customer.phone, messages::receiptConfirmationSms(receipt, totalOutstanding));
}

}  // namespace tallyvo

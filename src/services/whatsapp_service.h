#pragma once
// Hands prepared WhatsApp texts to WhatsApp through click-to-chat links,
// opened outside the application. The texts are utils/messages.h.

#include <string>
#include <vector>

#include "models/sales_model.h"
#include "utils/messages.h"

namespace tallyvo {

class LinkOpener;

class WhatsAppService {
public:
    // False when the link cannot be opened; true once it was handed to the
    // system. A handler that fails to open raises std::runtime_error.
    // `unsent`, when given, receives the message whenever it was not handed
    // on, a failing handler included.
    static bool sendMessage(LinkOpener& opener, const std::string& message, const std::string& phone,
                            std::string* unsent = nullptr);
    static bool sendPaymentReminder(LinkOpener& opener, const std::string& customerName, const std::string& phone,
                                    const std::vector<InvoiceRef>& invoices, double totalOutstanding,
                                    std::string* unsent = nullptr);
    static bool shareInvoice(LinkOpener& opener, const std::string& phone, const SalesModel& sale,
                             std::string* unsent = nullptr);
};

}  // namespace tallyvo

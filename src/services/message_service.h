#pragma once
// Hands prepared SMS texts to the system's messaging application through
// "sms:" links. Nothing is sent by the application; the user sends what
// opens. The texts are utils/messages.h.

#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "utils/messages.h"

namespace tallyvo {

class LinkOpener;

class MessageService {
public:
    // Each gives true when the SMS link was opened and false when the
    // system has no SMS handler (nothing is sent then; `unsent`, when given,
    // receives the message so the screen can show it, also when a handler
    // that fails to open raises std::runtime_error).
    static bool sendSalesInvoice(LinkOpener& opener, const SalesModel& sale, const CustomerModel& customer,
                                 double totalOutstanding, std::string* unsent = nullptr);
    // The outstanding figure is `outstandingBalance` when given, else the
    // customer's stored balance.
    static bool sendPaymentReminder(LinkOpener& opener, const CustomerModel& customer,
                                    const std::vector<SalesModel>& sales,
                                    std::optional<double> outstandingBalance = std::nullopt,
                                    std::string* unsent = nullptr);
    static bool sendReceiptConfirmation(LinkOpener& opener, const ReceiptModel& receipt,
                                        const CustomerModel& customer, double totalOutstanding,
                                        std::string* unsent = nullptr);
    static bool sendSms(LinkOpener& opener, const std::string& phone, const std::string& message,
                        std::string* unsent = nullptr);
};

}  // namespace tallyvo

#pragma once
// The argument forms of the named routes that take a map. Other routes take
// one record (ProductModel, CustomerModel, ...) or a text (std::string).

#include <optional>
#include <string>

#include "models/order_model.h"

namespace tallyvo {

// "/otp-verify" (required).
struct OtpArgs {
    std::string verificationId;
    std::string phoneNumber;
};

// "/salesman" (optional; a missing one gives empty texts).
struct SalesmanArgs {
    std::string salesmanId;
    std::string salesmanName;
};

// "/orders/form" (optional; each member optional).
struct OrderFormArgs {
    std::optional<OrderModel> order;
    std::optional<std::string> salesmanId;
};

// "/owner" (optional): the console page to show first (0, the dashboard,
// when missing or not offered).
struct ConsolePageArgs {
    int page = 0;
};

}  // namespace tallyvo

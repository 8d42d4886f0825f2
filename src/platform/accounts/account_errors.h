#pragma once
// Account errors as the shared server's wire form names them.

#include <string>
#include <string_view>

#include "platform/accounts/account_store.h"

namespace tallyvo {

// The wire name of an account error ("invalid-credentials"), and back
// ("unavailable" for a name it does not know).
std::string accountErrorName(AccountError::Code code);
AccountError::Code accountErrorOfName(std::string_view name);

}  // namespace tallyvo

#pragma once
// The answer of one sign-in call, taken on the worker thread together with
// the service's reason for a refusal, and the text the page shows for it.

#include <QString>

#include <optional>
#include <string>

#include "platform/accounts/account_store.h"
#include "services/auth_service.h"

namespace tallyvo {

struct SignInOutcome {
    bool ok = false;
    std::string reason;  // the service's message for a refusal
    std::optional<AccountError::Code> code;

    static SignInOutcome of(const AuthService& auth, bool ok) {
        return ok ? SignInOutcome{true, {}, std::nullopt}
                  : SignInOutcome{false, auth.lastError(), auth.lastFailure()};
    }

    // Refused credentials give `refused`; any other failure (a lock-out, a
    // disabled user, an unreachable service) `prefix` and the reason.
    QString message(const QString& refused, const QString& prefix) const {
        if (code == AccountError::Code::InvalidCredentials || reason.empty()) return refused;
        return prefix + QString::fromStdString(reason);
    }
};

}  // namespace tallyvo

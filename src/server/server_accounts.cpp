#include "server/server_accounts.h"

namespace tallyvo::server {

namespace {

// Until the account layer is wired in, no token names anybody.
class NoSessions final : public SessionResolver {
public:
    std::optional<Principal> resolve(const std::string&, const std::string&) override { return std::nullopt; }
};

class RefusingAccounts final : public ServerAccounts {
public:
    SessionResolver& sessions() override { return sessions_; }
    AccountGateway* gateway() override { return nullptr; }

private:
    NoSessions sessions_;
};

}  // namespace

std::unique_ptr<ServerAccounts> makeServerAccounts(PostgresDocumentDatabase&) {
    return std::make_unique<RefusingAccounts>();
}

}  // namespace tallyvo::server

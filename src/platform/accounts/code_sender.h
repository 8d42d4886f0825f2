#pragma once
// Delivery of one-time sign-in codes by SMS through a gateway.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallyvo {

class CodeSendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CodeSender {
public:
    virtual ~CodeSender() = default;
    // Sends the code to the number; raises CodeSendError when the gateway
    // does not accept it.
    virtual void sendCode(const std::string& phoneNumber, const std::string& code) = 0;
};

// An HTTP gateway: POSTs {"to": number, "message": text} as JSON to the URL
// with "Authorization: Bearer <token>"; any 2xx answer counts as accepted.
// Blocks the calling thread (on a local event loop) until the answer or the
// time limit.
class HttpCodeSender final : public CodeSender {
public:
    HttpCodeSender(std::string url, std::string token, int timeoutMs = 15000);
    void sendCode(const std::string& phoneNumber, const std::string& code) override;

private:
    std::string url_;
    std::string token_;
    int timeoutMs_;
};

// Keeps what would have been sent (tests and development).
class MemoryCodeSender final : public CodeSender {
public:
    struct Sent {
        std::string phoneNumber;
        std::string code;
    };
    void sendCode(const std::string& phoneNumber, const std::string& code) override;

    std::vector<Sent> sent() const;
    // The code of the latest send; "" when none.
    std::string lastCode() const;
    // While set, sending raises CodeSendError.
    void setFailing(bool failing);

private:
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
    bool failing_ = false;
};

class CredentialStore;
struct InstallationSettings;

// The installation's gateway (its token read from the credential store), or
// null when no gateway address is set.
std::shared_ptr<CodeSender> makeInstallationCodeSender(const InstallationSettings& settings,
                                                       CredentialStore& credentials);

// The message that carries a code.
std::string codeMessage(const std::string& code);

}  // namespace tallyvo

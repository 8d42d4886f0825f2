#pragma once
// The protected credential store: one text value per name, kept by the
// operating system's secret store (Windows Credential Manager, the desktop
// keyring elsewhere). Holds session tokens and the remembered staff sign-in,
// never in the preference file.

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyvo {

class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // nullopt when nothing is stored under the name. Raises
    // CredentialStoreError when the store cannot be read.
    virtual std::optional<std::string> read(std::string_view name) = 0;
    // Raises CredentialStoreError when the value cannot be stored.
    virtual void write(std::string_view name, std::string_view value) = 0;
    // Removing a missing name is not an error.
    virtual void remove(std::string_view name) = 0;
};

// The system's store through QtKeychain. Entries carry the service name
// "Tallyvo" so that our names cannot collide with other programs' entries.
// Calls wait for the store; safe from any thread that may run an event loop.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(std::string service = "Tallyvo");
    std::optional<std::string> read(std::string_view name) override;
    void write(std::string_view name, std::string_view value) override;
    void remove(std::string_view name) override;

private:
    std::string service_;
};

// Kept in memory only: tests, and a run where the system store is missing.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> read(std::string_view name) override;
    void write(std::string_view name, std::string_view value) override;
    void remove(std::string_view name) override;

    // While set, every call raises CredentialStoreError.
    void setFailing(bool failing);

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
    bool failing_ = false;
};

}  // namespace tallyvo

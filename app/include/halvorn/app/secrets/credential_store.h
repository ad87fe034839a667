#pragma once

// Where credentials live: the desktop Secret Service (libsecret), one item per account under the
// service "halvorn-app". A second, in-memory backend stands in for it in unit tests. A value never
// travels into an error text.

#include <halvorn/core/error.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvorn {

inline constexpr std::string_view CREDENTIAL_SERVICE = "halvorn-app";

struct CredentialStoreError {
    enum class Kind { NoEntry, Failure };
    Kind kind = Kind::Failure;
    std::string message;

    bool is_no_entry() const { return kind == Kind::NoEntry; }
};

CredentialStoreError credential_no_entry_error();

class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    virtual ErrorOr<std::string, CredentialStoreError> read(std::string_view service, std::string_view account) = 0;
    virtual ErrorOr<void, CredentialStoreError> write(std::string_view service, std::string_view account,
                                                      std::string_view value) = 0;
    // A missing entry fails with the no-entry kind.
    virtual ErrorOr<void, CredentialStoreError> remove(std::string_view service, std::string_view account) = 0;
};

// The Secret Service of the session bus, through libsecret's synchronous calls (safe from any thread).
std::shared_ptr<CredentialBackend> make_secret_service_backend();

class MemoryCredentialBackend final : public CredentialBackend {
public:
    ErrorOr<std::string, CredentialStoreError> read(std::string_view service, std::string_view account) override;
    ErrorOr<void, CredentialStoreError> write(std::string_view service, std::string_view account,
                                              std::string_view value) override;
    ErrorOr<void, CredentialStoreError> remove(std::string_view service, std::string_view account) override;

    // While set, every operation fails with this text, as an unavailable store would.
    void set_unavailable(std::optional<std::string> message);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> values_;
    std::optional<std::string> unavailable_;
};

// The process-wide backend: the Secret Service unless a test installed another one.
std::shared_ptr<CredentialBackend> credential_backend();
void set_credential_backend(std::shared_ptr<CredentialBackend> backend);

// One account's entry of the store.
class CredentialEntry {
public:
    CredentialEntry(std::shared_ptr<CredentialBackend> backend, std::string service, std::string account);

    ErrorOr<std::string, CredentialStoreError> get_password() const;
    ErrorOr<void, CredentialStoreError> set_password(std::string_view value) const;
    ErrorOr<void, CredentialStoreError> delete_credential() const;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

private:
    std::shared_ptr<CredentialBackend> backend_;
    std::string service_;
    std::string account_;
};

// The entry of service "halvorn-app" and this account on the process-wide backend.
ErrorOr<CredentialEntry, CredentialStoreError> credential_entry(std::string_view account);

}

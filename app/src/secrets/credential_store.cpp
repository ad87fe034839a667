/*
 * Stores credentials by service and account behind a replaceable CredentialBackend. The default
 * backend uses libsecret's synchronous password calls; an in-memory backend keeps a map and can be
 * told to fail every call. credential_backend installs the libsecret backend lazily on first use,
 * and set_credential_backend swaps the process-wide instance under a mutex. credential_entry binds
 * the current backend, the fixed service name and an account into a CredentialEntry whose get, set
 * and delete forward to that backend. Results come back through ErrorOr: a missing item gets the
 * NoEntry kind, everything else Failure.
 */
#include <halvorn/app/secrets/credential_store.h>

#include <libsecret/secret.h>

#include <string>

namespace halvorn {

namespace {

// The generic schema, so the desktop's own keyring tools find the items by service and account.
const SecretSchema* credential_schema()
{
    // Static, so the returned pointer stays valid for every call; the null-named entry ends the
    // attribute list and the trailing zeros fill the schema's reserved fields.
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Takes ownership of error: the message is copied first, then the error is freed; a null error or
// null message becomes "unknown error".
CredentialStoreError store_failure(GError* error)
{
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return {CredentialStoreError::Kind::Failure, "credential store: " + text};
}

class SecretServiceBackend final : public CredentialBackend {
public:
    ErrorOr<std::string, CredentialStoreError> read(std::string_view service, std::string_view account) override
    {
        const std::string service_text(service);
        const std::string account_text(account);
        GError* error = nullptr;
        // A lookup that matches nothing returns null without an error, reported below as NoEntry;
        // when an error is set it wins, and any value returned alongside is freed.
        gchar* value = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                                   service_text.c_str(), "account", account_text.c_str(), nullptr);
        if (error != nullptr) {
            if (value != nullptr)
                secret_password_free(value);
            return fail(store_failure(error));
        }
        if (value == nullptr)
            return fail(credential_no_entry_error());
        std::string text(value);
        // Copied into a std::string first, because the libsecret buffer must be released with
        // secret_password_free.
        secret_password_free(value);
        return text;
    }

    ErrorOr<void, CredentialStoreError> write(std::string_view service, std::string_view account,
                                              std::string_view value) override
    {
        // The Secret Service keeps text items; a NUL would cut the value short without a word.
        if (value.find('\0') != std::string_view::npos || !g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
            return fail(CredentialStoreError{CredentialStoreError::Kind::Failure,
                                             "credential store: the value is not valid UTF-8 text"});
        const std::string service_text(service);
        const std::string account_text(account);
        const std::string value_text(value);
        // The label is what keyring tools display; for example service "svc" and account "user1"
        // give "svc user1".
        const std::string label = service_text + " " + account_text;
        GError* error = nullptr;
        // Saved to the default collection; libsecret updates an existing item with matching
        // service and account attributes instead of adding a second one.
        const gboolean stored = secret_password_store_sync(
            credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value_text.c_str(), nullptr, &error,
            "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
        if (error != nullptr)
            return fail(store_failure(error));
        if (!stored)
            return fail(CredentialStoreError{CredentialStoreError::Kind::Failure,
                                             "credential store: the value was not saved"});
        return {};
    }

    ErrorOr<void, CredentialStoreError> remove(std::string_view service, std::string_view account) override
    {
        const std::string service_text(service);
        const std::string account_text(account);
        GError* error = nullptr;
        // A false result with no error means nothing matched, reported as NoEntry so callers can
        // tell a missing credential apart from a failed removal.
        const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                            service_text.c_str(), "account", account_text.c_str(),
                                                            nullptr);
        if (error != nullptr)
            return fail(store_failure(error));
        if (!removed)
            return fail(credential_no_entry_error());
        return {};
    }
};

// Guards installed_backend only while the pointer is read or replaced, never during backend calls.
std::mutex backend_mutex;
std::shared_ptr<CredentialBackend> installed_backend;

}

CredentialStoreError credential_no_entry_error()
{
    return {CredentialStoreError::Kind::NoEntry, "no credential stored for this account"};
}

std::shared_ptr<CredentialBackend> make_secret_service_backend()
{
    return std::make_shared<SecretServiceBackend>();
}

ErrorOr<std::string, CredentialStoreError> MemoryCredentialBackend::read(std::string_view service,
                                                                         std::string_view account)
{
    std::lock_guard lock(mutex_);
    // While an unavailable message is set, each call fails with that text and the stored values
    // stay untouched.
    if (unavailable_)
        return fail(CredentialStoreError{CredentialStoreError::Kind::Failure, *unavailable_});
    const auto found = values_.find(std::pair{std::string(service), std::string(account)});
    if (found == values_.end())
        return fail(credential_no_entry_error());
    return found->second;
}

ErrorOr<void, CredentialStoreError> MemoryCredentialBackend::write(std::string_view service, std::string_view account,
                                                                   std::string_view value)
{
    std::lock_guard lock(mutex_);
    if (unavailable_)
        return fail(CredentialStoreError{CredentialStoreError::Kind::Failure, *unavailable_});
    // Inserts or overwrites, keeping the value byte for byte; this backend makes no UTF-8 or NUL
    // check.
    values_[std::pair{std::string(service), std::string(account)}] = std::string(value);
    return {};
}

ErrorOr<void, CredentialStoreError> MemoryCredentialBackend::remove(std::string_view service, std::string_view account)
{
    std::lock_guard lock(mutex_);
    if (unavailable_)
        return fail(CredentialStoreError{CredentialStoreError::Kind::Failure, *unavailable_});
    // An erase count of zero maps to NoEntry, the same result the libsecret backend gives for a
    // missing item.
    if (values_.erase(std::pair{std::string(service), std::string(account)}) == 0)
        return fail(credential_no_entry_error());
    return {};
}

void MemoryCredentialBackend::set_unavailable(std::optional<std::string> message)
{
    std::lock_guard lock(mutex_);
    // Passing nullopt makes the backend usable again with its earlier values.
    unavailable_ = std::move(message);
}

std::size_t MemoryCredentialBackend::size() const
{
    std::lock_guard lock(mutex_);
    return values_.size();
}

std::shared_ptr<CredentialBackend> credential_backend()
{
    std::lock_guard lock(backend_mutex);
    // Created lazily; after set_credential_backend(nullptr) the next call creates a fresh
    // libsecret backend.
    if (!installed_backend)
        installed_backend = make_secret_service_backend();
    return installed_backend;
}

void set_credential_backend(std::shared_ptr<CredentialBackend> backend)
{
    std::lock_guard lock(backend_mutex);
    installed_backend = std::move(backend);
}

// The entry shares ownership of its backend, so installing another backend later does not redirect
// entries already made.
CredentialEntry::CredentialEntry(std::shared_ptr<CredentialBackend> backend, std::string service, std::string account)
    : backend_(std::move(backend)), service_(std::move(service)), account_(std::move(account))
{
}

ErrorOr<std::string, CredentialStoreError> CredentialEntry::get_password() const
{
    return backend_->read(service_, account_);
}

ErrorOr<void, CredentialStoreError> CredentialEntry::set_password(std::string_view value) const
{
    return backend_->write(service_, account_, value);
}

ErrorOr<void, CredentialStoreError> CredentialEntry::delete_credential() const
{
    return backend_->remove(service_, account_);
}

ErrorOr<CredentialEntry, CredentialStoreError> credential_entry(std::string_view account)
{
    // An empty account is rejected before any backend is fetched; the service is always
    // CREDENTIAL_SERVICE.
    if (account.empty())
        return fail(CredentialStoreError{CredentialStoreError::Kind::Failure, "credential store: empty account name"});
    return CredentialEntry(credential_backend(), std::string(CREDENTIAL_SERVICE), std::string(account));
}

}

#pragma once

// The six credentials of the app: their accounts, where each may be found (credential store, then
// its environment variable, then the ".env" file of the working directory or one of its three
// nearest ancestors), saving one, and the credential table the data library reads through, which
// also carries the service settings.
// Nothing is cached but that table: every lookup reads its sources afresh.

#include <halvorn/app/secrets/credential_store.h>
#include <halvorn/core/error.h>
#include <halvorn/core/records.h>
#include <halvorn/data/minimax.h>
#include <halvorn/data/secret_env.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

struct CredentialAccount {
    std::string_view account;
    std::string_view env_var;
};

inline constexpr std::array<CredentialAccount, 6> CREDENTIAL_ACCOUNTS { {
    { "minimax", "MINIMAX_API_KEY" },
    { "polygon", "POLYGON_API_KEY" },
    { "macro_calendar_url", "MACRO_CALENDAR_URL" },
    { "schwab_client_id", "SCHWAB_CLIENT_ID" },
    { "schwab_client_secret", "SCHWAB_CLIENT_SECRET" },
    { "schwab_refresh_token", "SCHWAB_REFRESH_TOKEN" },
} };

// Service settings that are not credentials: each comes from its environment variable, else from
// the ".env" file, and is kept in the credential table under its name beside the six.
inline constexpr std::array<std::string_view, 1> SERVICE_SETTINGS { MINIMAX_BASE_URL_SETTING };

// Fails with "unknown credential account: {name}" unless the name is one of the six, exactly.
ErrorOr<void> parse_credential_account(std::string_view name);

struct SecretValue {
    std::string value;
    CredentialSource source;
};

std::optional<SecretValue> get_secret(std::string_view account);

// Stores the value as given (callers trim); fails with the store's error text.
ErrorOr<void> set_secret(std::string_view account, std::string_view value);

// Trimmed of Unicode white space at both ends; nothing when that leaves it empty.
std::optional<std::string> clean_secret_value(std::string_view text);

// KEY=VALUE lines: "export " prefix, one pair of matching quotes removed, "#" comment lines,
// a later key replacing an earlier one. Nothing else is interpreted.
std::map<std::string, std::string, std::less<>> parse_env_file(std::string_view text);

// The first regular file named ".env" in `start` or its three nearest ancestors.
std::optional<std::filesystem::path> find_env_file(std::filesystem::path const& start);

// Rebuilds SECRET_ENV_OVERLAY from get_secret of every account and the service settings. Never
// fails.
void sync_secret_env_overlay();

}

/*
 * Resolves named credential accounts to secret values and stores them. get_secret tries the
 * credential store first, then the account's environment variable, then a ".env" file found by
 * walking up from the working directory. Text from every source is trimmed, and a blank value
 * counts as absent. parse_env_file and find_env_file handle the file side, and set_secret writes
 * only to the store. sync_secret_env_overlay gathers each account secret and each service setting
 * into the shared overlay map.
 */
#include <halvorn/app/secrets/credentials.h>

#include <halvorn/core/text.h>
#include <halvorn/data/file_read.h>

#include <fmt/format.h>

#include <system_error>

namespace halvorn {

namespace {

// Linear search of CREDENTIAL_ACCOUNTS; null for a name no row has.
CredentialAccount const* find_account(std::string_view account)
{
    for (auto const& row : CREDENTIAL_ACCOUNTS) {
        if (row.account == account)
            return &row;
    }
    return nullptr;
}

std::optional<std::string> read_utf8_file(std::filesystem::path const& path)
{
    auto text = read_whole_file(path);
    // A file whose bytes valid_utf8 would alter is refused whole, rather than read with those
    // bytes changed.
    if (!text || valid_utf8(*text) != *text)
        return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> env_file_value(std::string_view env_var)
{
    std::error_code error;
    // An unreadable working directory yields nothing instead of throwing.
    auto const cwd = std::filesystem::current_path(error);
    if (error)
        return std::nullopt;
    auto const path = find_env_file(cwd);
    if (!path)
        return std::nullopt;
    auto const text = read_utf8_file(*path);
    if (!text)
        return std::nullopt;
    auto const values = parse_env_file(*text);
    auto const found = values.find(env_var);
    if (found == values.end())
        return std::nullopt;
    // A key that is present but holds only blank text also yields nothing.
    return clean_secret_value(found->second);
}

// A non-blank value from the environment variable, else from the ".env" file.
std::optional<SecretValue> environment_value(std::string_view env_var)
{
    // A variable set to whitespace falls through to the file rather than winning as an empty
    // secret.
    if (auto value = environment_text(env_var).and_then(clean_secret_value))
        return SecretValue { std::move(*value), CredentialSource::EnvVar };
    if (auto value = env_file_value(env_var))
        return SecretValue { std::move(*value), CredentialSource::EnvFile };
    return std::nullopt;
}

}

ErrorOr<void> parse_credential_account(std::string_view name)
{
    // Checks only that the name is in CREDENTIAL_ACCOUNTS; the success value carries nothing.
    if (find_account(name) == nullptr)
        return fail(fmt::format("unknown credential account: {}", name));
    return {};
}

std::optional<std::string> clean_secret_value(std::string_view text)
{
    // Example: "  abc \n" gives "abc", and "   " gives nothing.
    auto const trimmed = trim(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<SecretValue> get_secret(std::string_view account)
{
    // Any store failure (no entry, locked, no service on the bus) just moves the lookup on.
    if (auto entry = credential_entry(account)) {
        if (auto stored = entry->get_password()) {
            if (auto value = clean_secret_value(*stored))
                return SecretValue { std::move(*value), CredentialSource::Keyring };
        }
    }
    // A name not in CREDENTIAL_ACCOUNTS can still be answered by the store above, but it has no
    // environment fallback.
    auto const* row = find_account(account);
    if (row == nullptr)
        return std::nullopt;
    return environment_value(row->env_var);
}

ErrorOr<void> set_secret(std::string_view account, std::string_view value)
{
    // Writes only to the store; the environment and the ".env" file are left as they are, and
    // get_secret reads the store first.
    auto entry = credential_entry(account);
    if (!entry)
        return fail(entry.error().message);
    auto stored = entry->set_password(value);
    if (!stored)
        return fail(stored.error().message);
    return {};
}

std::map<std::string, std::string, std::less<>> parse_env_file(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> values;
    std::size_t start = 0;
    // "<=" gives one last pass for the text after the final newline; when the text ends in "\n",
    // that pass sees an empty line and skips it.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        // For CRLF files, the carriage return is dropped before trimming.
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        // Example: "export  TOKEN = 'a b' " becomes key "TOKEN" with value "a b".
        if (line.starts_with("export ")) {
            line.remove_prefix(7);
            line = trim(line);
        }
        auto const equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto const key = trim(line.substr(0, equals));
        if (key.empty())
            continue;
        auto value = trim(line.substr(equals + 1));
        // Only a matching pair of quotes is removed, and no escapes are processed; a "#" after a
        // value stays part of the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value.remove_prefix(1);
            value.remove_suffix(1);
        }
        // A key repeated later in the file overwrites the earlier value.
        values.insert_or_assign(std::string(key), std::string(value));
    }
    return values;
}

std::optional<std::filesystem::path> find_env_file(std::filesystem::path const& start)
{
    auto dir = start;
    // Looks in start and up to three parents: from /a/b/c/d it tries /a/b/c/d, /a/b/c, /a/b and
    // /a, then stops.
    for (int level = 0; level < 4; ++level) {
        auto candidate = dir / ".env";
        std::error_code error;
        // The error code keeps an unreadable directory from throwing; it just counts as no file
        // there.
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
        auto parent = dir.parent_path();
        // Stops early at the filesystem root, whose parent is itself.
        if (parent == dir || parent.empty())
            break;
        dir = std::move(parent);
    }
    return std::nullopt;
}

void sync_secret_env_overlay()
{
    std::map<std::string, std::string, std::less<>> values;
    for (auto const& row : CREDENTIAL_ACCOUNTS) {
        // emplace keeps the first entry, so an account's value wins over a service setting with
        // the same name.
        if (auto secret = get_secret(row.account))
            values.emplace(std::string(row.env_var), std::move(secret->value));
    }
    for (auto const name : SERVICE_SETTINGS) {
        if (auto setting = environment_value(name))
            values.emplace(std::string(name), std::move(setting->value));
    }
    // The overlay is replaced as a whole, so a secret no longer found anywhere drops out of it.
    SECRET_ENV_OVERLAY.replace(std::move(values));
}

}

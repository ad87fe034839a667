/*
 * Command handlers for the app configuration stored in the database, the saved credentials and the
 * broker login status. Setting and clearing a secret both run parse_credential_account first, and
 * both call sync_secret_env_overlay after a successful change so the overlay matches the store.
 * The status command reports, for each known account, whether a value is present and where it came
 * from. The config commands take the database handle from app state, and the config setter echoes
 * back what was stored.
 */
#include <halvorn/app/commands/argument_records.h>
#include <halvorn/app/commands/settings.h>
#include <halvorn/app/scan/snapshot.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/database.h>
#include <halvorn/core/json.h>
#include <halvorn/core/json_refusal.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

}

// Returns the string member unchanged, spaces included. Trimming and the empty check are left to
// clean_secret_value in the callers. A non-string member, such as a number or null, fails with the
// "a string" type wording.
ErrorOr<std::string> arg_secret_value(CommandArgs const& args, std::string_view key, std::string_view command)
{
    auto const* member = TRY(arg_member(args, key, command));
    if (!member->is_string())
        return fail(invalid_args_text(
            key, command, invalid_type_word_text(*member, "a string")));
    return member->get<std::string>();
}

ErrorOr<void> secret_set(std::string_view account, std::string_view value)
{
    // The account is judged first, so a bad name is never reported as an empty value.
    TRY(parse_credential_account(account));
    auto cleaned = clean_secret_value(value);
    if (!cleaned)
        return fail(std::string(SECRET_EMPTY_VALUE));
    TRY(set_secret(account, *cleaned));
    // This runs only after the store has accepted the value, so the overlay never picks up a value
    // that failed to save.
    sync_secret_env_overlay();
    return {};
}

ErrorOr<void> secret_clear(std::string_view account)
{
    TRY(parse_credential_account(account));
    auto entry = credential_entry(account);
    if (!entry)
        return fail(entry.error().message);
    auto removed = entry->delete_credential();
    // A missing entry counts as success, so clearing an account that has no secret is not an
    // error. Any other delete failure is reported.
    if (!removed && !removed.error().is_no_entry())
        return fail(removed.error().message);
    sync_secret_env_overlay();
    return {};
}

// The result has one entry per known account, whether or not a secret was found. A missing secret
// leaves that account's status at its default.
std::map<std::string, CredentialStatus, std::less<>> secret_status()
{
    // The transparent comparator lets callers look up accounts by string_view without building a
    // string.
    std::map<std::string, CredentialStatus, std::less<>> statuses;
    for (auto const& row : CREDENTIAL_ACCOUNTS) {
        CredentialStatus status;
        if (auto found = get_secret(row.account)) {
            status.present = true;
            status.source = found->source;
        }
        statuses.emplace(std::string(row.account), status);
    }
    return statuses;
}

OrderedJson secret_status_json(std::map<std::string, CredentialStatus, std::less<>> const& statuses)
{
    // The map is sorted by account name, and OrderedJson keeps that order in the output keys.
    auto out = OrderedJson::object();
    for (auto const& [account, status] : statuses) {
        OrderedJson one;
        to_json(one, status);
        out[account] = std::move(one);
    }
    return out;
}

CommandResult cmd_config_get(App const& app, CommandArgs const&, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto config = TRY(config_get(*db));
    return dump_json(OrderedJson(config));
}

CommandResult cmd_config_set(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto const* member = TRY(arg_member(args, "config", name));
    // The duplicate field names seen under config are passed to the reader along with the member.
    // A read error is wrapped as an invalid-argument message that names config.
    auto config = read_app_config(*member, duplicated_fields(args, "config"));
    if (!config)
        return fail(invalid_args_text("config", name, config.error()));
    auto stored = TRY(config_set(*db, *config));
    return dump_json(OrderedJson(stored));
}

CommandResult cmd_secret_set(App const&, CommandArgs const& args, std::string_view name)
{
    auto account = TRY(arg_text(args, "account", name));
    auto value = TRY(arg_secret_value(args, "value", name));
    TRY(secret_set(account, value));
    return std::string("null");
}

CommandResult cmd_secret_clear(App const&, CommandArgs const& args, std::string_view name)
{
    auto account = TRY(arg_text(args, "account", name));
    TRY(secret_clear(account));
    return std::string("null");
}

CommandResult cmd_secret_status(App const&, CommandArgs const&, std::string_view)
{
    return dump_json(secret_status_json(secret_status()));
}

CommandResult cmd_schwab_status(App const& app, CommandArgs const&, std::string_view name)
{
    auto shared = TRY(command_state<ScanShared>(app, "shared", name));
    std::optional<SchwabAuthStatus> status;
    {
        auto guard = shared->schwab_auth.lock();
        if (!guard)
            return fail(std::string(STATUS_LOCK_POISONED));
        // The status is copied out while the lock is held and serialized only after the guard's
        // scope ends. A poisoned lock fails the command instead.
        status = **guard;
    }
    // Returns the text null when no status has been recorded yet.
    if (!status)
        return std::string("null");
    return serialize_schwab_auth_status(*status);
}

}

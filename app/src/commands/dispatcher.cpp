/*
 * Routes named commands to their handlers through one constant table. dispatch_command finds a
 * name by linear search and then runs the handler on the calling thread, or on a newly spawned
 * long-running thread when the table marks it as a task. In both cases run_and_answer settles the
 * call's reply with the result or the error. The arg_* helpers read typed values out of a
 * command's JSON arguments and build errors that name both the key and the command.
 */
#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/commands/chat.h>
#include <halvorn/app/commands/inline.h>
#include <halvorn/app/commands/intake.h>
#include <halvorn/app/commands/scan.h>
#include <halvorn/app/commands/secret_probe.h>
#include <halvorn/app/commands/settings.h>
#include <halvorn/app/commands/store.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/json.h>
#include <halvorn/core/json_refusal.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace halvorn {

namespace {

// ---- the commands ----

CommandResult cmd_job_run(App const& app, CommandArgs const& args, std::string_view name)
{
    // The raw kind value is parsed, and a parse error is rewrapped to name the kind key. The
    // started job's id comes back as a JSON string.
    auto jobs = TRY(command_state<JobState>(app, "jobs", name));
    auto const* member = TRY(arg_member(args, "kind", name));
    auto kind = parse_job_kind(*member);
    if (!kind)
        return fail(invalid_args_text("kind", name, kind.error()));
    auto id = TRY(start_job(app, *jobs, *kind));
    return dump_json_string(id);
}

// The second column marks handlers that run as tasks off the caller's thread. find_command returns
// the first match, so each name must appear only once, and a name absent here makes
// dispatch_command return false.
constexpr CommandSpec COMMANDS[] = {
    { "scan_get_state", true, cmd_scan_get_state },
    { "scan_select_ticker", true, cmd_scan_select_ticker },
    { "job_run", false, cmd_job_run },
    { "schwab_connect", true, cmd_schwab_connect },
    { "schwab_exchange_code", true, cmd_schwab_exchange_code },
    { "follow_list", false, cmd_follow_list },
    { "follow_add", false, cmd_follow_add },
    { "follow_remove", false, cmd_follow_remove },
    { "dashboard_csv", false, cmd_dashboard_csv },
    { "intake_approve", false, cmd_intake_approve },
    { "intake_parse", true, cmd_intake_parse },
    { "schwab_authorize_url", false, cmd_schwab_authorize_url },
    { "secret_set", false, cmd_secret_set },
    { "secret_clear", false, cmd_secret_clear },
    { "secret_status", false, cmd_secret_status },
    { "secrets_import_env", false, cmd_secrets_import_env },
    { "secret_probe", true, cmd_secret_probe },
    { "config_get", false, cmd_config_get },
    { "config_set", false, cmd_config_set },
    { "chat_send", false, cmd_chat_send },
    { "chat_history", false, cmd_chat_history },
    { "chat_actions_pending", false, cmd_chat_actions_pending },
    { "chat_approve", false, cmd_chat_approve },
    { "chat_reject", false, cmd_chat_reject },
    { "chat_clear", false, cmd_chat_clear },
    { "chat_cancel", false, cmd_chat_cancel },
    { "scan_refresh_now", false, cmd_scan_refresh_now },
    { "schwab_status", false, cmd_schwab_status },
};

void run_and_answer(App const& app, CommandSpec const& spec, CommandCall const& call)
{
    // Whatever comes back, the reply is resolved or rejected once here.
    auto result = run_catching([&] { return spec.run(app, call.args, spec.name); });
    if (result)
        call.reply->resolve(std::move(*result));
    else
        call.reply->reject(result.error());
}

}

std::span<CommandSpec const> command_table()
{
    return COMMANDS;
}

CommandSpec const* find_command(std::string_view name)
{
    for (auto const& spec : COMMANDS) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

// Returns false only for an unknown name, and in that case the reply is not touched here. True
// means the reply will be settled, possibly later and from another thread.
bool dispatch_command(App const& app, CommandCall call)
{
    auto const* spec = find_command(call.name);
    if (!spec)
        return false;
    if (spec->runs_as_task) {
        // Task bodies may wait on the network for long: each gets a thread that nothing else needs.
        app.runtime().spawn_long([app, spec, call = std::move(call)] { run_and_answer(app, *spec, call); });
        return true;
    }
    run_and_answer(app, *spec, call);
    return true;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string missing_state_text(std::string_view field, std::string_view command)
{
    return fmt::format("state not managed for field `{}` on command `{}`. Register the state at start-up "
                       "before serving commands.",
        field, command);
}

ErrorOr<nlohmann::json const*> arg_member(CommandArgs const& args, std::string_view key, std::string_view command)
{
    // A bytes payload carries no keyed fields, so every keyed lookup fails on it.
    if (args.bytes_payload)
        return fail(invalid_args_text(key, command,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
    // A value that is not an object falls through to the missing-key error.
    if (args.value.is_object()) {
        auto found = args.value.find(key);
        if (found != args.value.end())
            return &*found;
    }
    return fail(invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key)));
}

ErrorOr<std::string> arg_text(CommandArgs const& args, std::string_view key, std::string_view command)
{
    auto const* member = TRY(arg_member(args, key, command));
    if (!member->is_string())
        return fail(invalid_args_text(key, command, invalid_type_text(*member, "a string")));
    return member->get<std::string>();
}

namespace {

ErrorOr<std::int64_t> read_i64(nlohmann::json const& value, std::string_view key, std::string_view command)
{
    // Unsigned values above the int64 maximum are refused rather than wrapped: 9223372036854775808
    // fails, while 9223372036854775807 passes.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_args_text(key, command, fmt::format("invalid value: integer `{}`, expected i64", u)));
        return static_cast<std::int64_t>(u);
    }
    // A float such as 3.0 is stored as a float in the parsed JSON, not an integer, so it falls
    // through to the type error.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return fail(invalid_args_text(key, command, invalid_type_text(value, "i64")));
}

}

ErrorOr<std::int64_t> arg_i64(CommandArgs const& args, std::string_view key, std::string_view command)
{
    auto const* member = TRY(arg_member(args, key, command));
    return read_i64(*member, key, command);
}

ErrorOr<std::optional<std::int64_t>> arg_optional_i64(
    CommandArgs const& args, std::string_view key, std::string_view command)
{
    // Reuses arg_member only to produce the same bytes-payload error text.
    if (args.bytes_payload)
        return fail(arg_member(args, key, command).error());
    // Unlike arg_member, a value that is not an object, an absent key and a null all mean "no
    // value" rather than an error.
    if (!args.value.is_object())
        return std::optional<std::int64_t>();
    auto found = args.value.find(key);
    if (found == args.value.end() || found->is_null())
        return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(TRY(read_i64(*found, key, command)));
}

std::vector<std::string> duplicated_fields(CommandArgs const& args, std::string_view key)
{
    auto const found = args.duplicate_fields.find(key);
    // Returns a copy. A key with no recorded duplicates yields an empty list.
    return found == args.duplicate_fields.end() ? std::vector<std::string> {} : found->second;
}

}

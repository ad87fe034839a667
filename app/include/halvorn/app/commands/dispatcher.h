#pragma once

// The command boundary: a page call (shell/page_call.h) names a command and carries one JSON
// object of arguments; dispatch_command supplies the managed states and the decoded arguments,
// runs the body (on the calling thread, or as a task for those that wait on the network or the
// snapshot lock) and answers the call exactly once.

#include <halvorn/app/shell/page_call.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// True when the name is a known command: the call is then answered by the dispatcher, the body
// or its task. False for an unknown name: nothing is answered (the shell answers "Command {} not found").
bool dispatch_command(App const& app, CommandCall call);

// ---- pieces the command wrappers are made of (also used by the tests) ----

// A command body's result as JSON text, or its error text.
using CommandResult = ErrorOr<std::string>;

struct CommandSpec {
    std::string_view name;
    bool runs_as_task;
    CommandResult (*run)(App const& app, CommandArgs const& args, std::string_view name);
};

// The wired commands.
std::span<CommandSpec const> command_table();
CommandSpec const* find_command(std::string_view name);

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail);
std::string missing_state_text(std::string_view field, std::string_view command);

// Argument readers by exact key: a required key that is absent, a value of the wrong JSON type
// and a byte body each give their invalid-args text.
ErrorOr<std::string> arg_text(CommandArgs const& args, std::string_view key, std::string_view command);
ErrorOr<std::int64_t> arg_i64(CommandArgs const& args, std::string_view key, std::string_view command);
// Absent or null: nothing.
ErrorOr<std::optional<std::int64_t>> arg_optional_i64(
    CommandArgs const& args, std::string_view key, std::string_view command);
// The raw member for a record reader; its absence is the missing-key text.
ErrorOr<nlohmann::json const*> arg_member(CommandArgs const& args, std::string_view key, std::string_view command);
// The duplicated field names of the object under `key`, in reading order.
std::vector<std::string> duplicated_fields(CommandArgs const& args, std::string_view key);

// A managed state by type, or the missing-state text naming the command's parameter.
template<typename T>
ErrorOr<std::shared_ptr<T>> command_state(App const& app, std::string_view field, std::string_view command)
{
    auto state = app.state<T>();
    if (!state)
        return fail(missing_state_text(field, command));
    return state;
}

}

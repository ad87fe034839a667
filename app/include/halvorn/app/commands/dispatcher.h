#pragma once

// The command boundary: a page call names a command and carries one JSON object of arguments;
// dispatch_command supplies the managed states and the decoded arguments, runs the body (on the
// calling thread, or as a task for those that wait on the network or the snapshot lock) and
// answers the call exactly once.

#include <halvorn/app/shell/shell.h>
#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The arguments of one call.
struct CommandArgs {
    nlohmann::json value = nlohmann::json::object();
    // The call carried a raw byte body instead of a JSON object.
    bool bytes_payload = false;
    // By argument name: the keys given more than once in that argument's object, each named once,
    // in reading order. The JSON value keeps the last of them; the strict record readers refuse
    // them. Keys deeper down are never read by name and are not tracked.
    std::map<std::string, std::vector<std::string>, std::less<>> duplicate_fields;

    // Parses the argument text; a text that is not JSON gives the parser's message.
    static ErrorOr<CommandArgs> parse(std::string_view json_text);
    static CommandArgs bytes();
};

// The answer channel of one call. Thread-safe; the first answer wins and later ones are dropped.
// A reply dropped unanswered rejects its call, so a page promise never hangs.
class Reply {
public:
    // ok = resolve; the text is the JSON of the value (a rejection's value is a JSON string).
    using Sink = std::function<void(bool ok, std::string json_text)>;
    explicit Reply(Sink sink);
    ~Reply();
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;

    void resolve(std::string json_text);
    // Rejects with the text as a JSON string, unchanged.
    void reject(std::string_view message);
    bool answered() const { return m_answered.load(); }

private:
    void answer(bool ok, std::string json_text);

    Sink m_sink;
    std::atomic<bool> m_answered { false };
};

struct CommandCall {
    std::string name;
    CommandArgs args;
    std::shared_ptr<Reply> reply;
};

// True when the name is a known command: the call is then answered by the dispatcher, the body
// or its task. False for an unknown name: nothing is answered (the shell answers "Command {} not found").
bool dispatch_command(App const& app, CommandCall call);

// What the shell answers for an unknown name.
std::string command_not_found_text(std::string_view name);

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

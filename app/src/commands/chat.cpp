/*
 * Command handlers for the chat panel: sending a message, reading history, and listing, approving
 * or rejecting pending assistant actions. cmd_chat_send stores the user message, registers a
 * cancel flag under a new request id in the shared ChatRuns map, and starts the turn on a
 * long-running thread. It returns at once with the request id and the stored message, so the
 * client can cancel the turn or match later results to it. The remaining handlers are thin
 * wrappers that pass the Db state to store functions and serialise what they return.
 */
#include <halvorn/app/commands/chat.h>
#include <halvorn/app/commands/argument_records.h>
#include <halvorn/app/runtime/runtime.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/chat.h>
#include <halvorn/core/json.h>
#include <halvorn/core/text.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// view falls back to an empty string when absent, and selected may be absent or null.
constexpr FieldSpec UI_CONTEXT_FIELDS[] = {
    { "view", FieldType::DefaultText },
    { "selected", FieldType::OptionalText },
};

}

ErrorOr<UiContext> read_ui_context(nlohmann::json const& value, std::vector<std::string> const& duplicates)
{
    auto f = TRY(read_struct_fields(value, UI_CONTEXT_FIELDS, "UiContext", duplicates));
    UiContext ui;
    ui.view = f[0].get<std::string>();
    if (!f[1].is_null())
        ui.selected = f[1].get<std::string>();
    return ui;
}

// With unix_ms 1000 and message id 42 this gives "req-1000-42". The message id keeps two sends
// made in the same millisecond apart.
std::string chat_request_id(std::int64_t unix_ms, std::int64_t message_id)
{
    return fmt::format("req-{}-{}", unix_ms, message_id);
}

CommandResult cmd_chat_send(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto runs = TRY(command_state<ChatRuns>(app, "runs", name));
    auto text = TRY(arg_text(args, "text", name));
    auto const* member = TRY(arg_member(args, "uiContext", name));
    // A parse failure of the context is rewrapped so the error names the uiContext key and the
    // command.
    auto ui = read_ui_context(*member, duplicated_fields(args, "uiContext"));
    if (!ui)
        return fail(invalid_args_text("uiContext", name, ui.error()));

    // Whitespace-only text is refused before anything is stored, and the trimmed form is what gets
    // saved, passed to the turn and echoed back.
    std::string const trimmed(trim(text));
    if (trimmed.empty())
        return fail(std::string(EMPTY_MESSAGE));
    auto id = TRY(insert_message(*db, "user", trimmed, std::nullopt, false));
    auto request_id = chat_request_id(now_unix_ms(), id);
    // The flag is shared between the map entry and the task; cmd_chat_cancel sets it through the
    // map.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        // The flag is registered before the task is spawned, so a cancel arriving right after this
        // reply finds the entry. A poisoned lock fails the command, but only after the message row
        // is already inserted.
        auto guard = runs->runs.lock();
        if (!guard)
            return fail(std::string(CHAT_RUNS_POISONED));
        (**guard)[request_id] = cancel;
    }
    // The parsed ui context and the other values are captured by value, so the task does not
    // depend on this stack frame.
    app.runtime().spawn_long([app, request_id, trimmed, ui = *ui, cancel] {
        chat_turn_task(app, request_id, trimmed, ui, cancel);
    });
    Json result { { "request_id", request_id },
        { "user_message", Json { { "id", id }, { "role", "user" }, { "content", trimmed } } } };
    return dump_json(result);
}

CommandResult cmd_chat_history(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto limit = TRY(arg_optional_i64(args, "limit", name));
    auto messages = TRY(chat_history(*db, limit));
    return dump_json(OrderedJson(messages));
}

CommandResult cmd_chat_actions_pending(App const& app, CommandArgs const&, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto actions = TRY(load_pending_actions(*db));
    return dump_json(OrderedJson(actions));
}

CommandResult cmd_chat_approve(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto action_id = TRY(arg_i64(args, "actionId", name));
    auto reply = TRY(approve_pending_action(*db, action_id));
    // The follow-list change is announced only after the approval succeeds, so views can reload.
    // Rejection sends no event.
    app.emit("data:changed", Json { { "scope", "follow" } });
    return dump_json_string(reply);
}

CommandResult cmd_chat_reject(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto action_id = TRY(arg_i64(args, "actionId", name));
    TRY(reject_pending_action(*db, action_id));
    return std::string("null");
}

}

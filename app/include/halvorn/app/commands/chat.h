#pragma once

// The assistant panel's commands: sending a message (which starts a turn), the stored
// conversation, and settling the follow-list changes the assistant proposed.

#include <halvorn/app/chat/assistant.h>
#include <halvorn/app/commands/dispatcher.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn {

inline constexpr char const* EMPTY_MESSAGE = "empty message";

// The `uiContext` argument: `view` may be absent (""), `selected` absent or null; other members
// are ignored, a member given twice is refused.
ErrorOr<UiContext> read_ui_context(nlohmann::json const& value, std::vector<std::string> const& duplicates);

// "req-{unix ms}-{row id}".
std::string chat_request_id(std::int64_t unix_ms, std::int64_t message_id);

CommandResult cmd_chat_send(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_history(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_actions_pending(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_approve(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_reject(App const& app, CommandArgs const& args, std::string_view name);

}

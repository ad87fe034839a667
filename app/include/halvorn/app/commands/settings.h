#pragma once

// The settings screen's commands: the display settings, the six credentials (write, remove,
// report where each comes from; never a value) and the broker-login status.

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/core/records.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr char const* SECRET_EMPTY_VALUE = "value is empty — use Clear to remove a credential";

// The `value` argument of the credential commands. As arg_text, except that a value of the wrong
// type is named by its type alone: whatever was sent may be a credential.
ErrorOr<std::string> arg_secret_value(CommandArgs const& args, std::string_view key, std::string_view command);

// Trims the value, stores it and rebuilds the credential table.
ErrorOr<void> secret_set(std::string_view account, std::string_view value);
// Removes the stored entry (none is fine) and rebuilds the credential table; values from the
// environment or the ".env" file still count afterwards.
ErrorOr<void> secret_clear(std::string_view account);
// Every account's presence and source; never a value.
std::map<std::string, CredentialStatus, std::less<>> secret_status();
OrderedJson secret_status_json(std::map<std::string, CredentialStatus, std::less<>> const& statuses);

// Command wrappers for the dispatcher's table.
CommandResult cmd_config_get(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_config_set(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_secret_set(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_secret_clear(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_secret_status(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_schwab_status(App const& app, CommandArgs const& args, std::string_view name);

}

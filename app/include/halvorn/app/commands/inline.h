#pragma once

// Small commands whose whole body lives in the command layer: waking the scan loop, the manual
// broker-login address, the move of environment credentials into the credential store, and the
// assistant panel's cancel and clear.

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

inline constexpr char const* SCHWAB_CLIENT_ID_MISSING = "Save your Schwab client id first";

// What secrets_import_env did with each account, account-table order within each list.
struct EnvImportResult {
    std::vector<std::string> imported; // came from the environment or ".env"; stored now
    std::vector<std::string> already;  // already in the credential store
    std::vector<std::string> absent;   // nowhere
};

void to_json(OrderedJson& j, EnvImportResult const& result);

// The authorize address for the client id (from any source), with a fresh login state.
ErrorOr<std::string> schwab_authorize_url();

// Stores every credential that comes from the environment or ".env" in the credential store.
// The first refused write ends the call; accounts stored before it stay stored.
ErrorOr<EnvImportResult> secrets_import_env();

CommandResult cmd_scan_refresh_now(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_cancel(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_schwab_authorize_url(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_chat_clear(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_secrets_import_env(App const& app, CommandArgs const& args, std::string_view name);

}

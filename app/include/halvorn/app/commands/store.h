#pragma once

// The commands over the store and the output folder (follow list, dashboard files, approved
// trades) and the two Schwab login commands, as the dispatcher's table calls them.

#include <halvorn/app/commands/dispatcher.h>

#include <string_view>

namespace halvorn {

CommandResult cmd_follow_list(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_follow_add(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_follow_remove(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_dashboard_csv(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_intake_approve(App const& app, CommandArgs const& args, std::string_view name);

// Task commands.
CommandResult cmd_schwab_connect(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_schwab_exchange_code(App const& app, CommandArgs const& args, std::string_view name);

}

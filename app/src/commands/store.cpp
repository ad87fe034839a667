/*
 * Thin command handlers for the follow list, dashboard CSV reads, manual trade intake and the
 * broker login steps. Each one unpacks its arguments, calls a single store or login function, and
 * turns the result into JSON text. All three follow commands answer with the whole list as it
 * stands after the call, as an array of rows.
 */
#include <halvorn/app/commands/argument_records.h>
#include <halvorn/app/commands/store.h>
#include <halvorn/app/shell/login_window.h>
#include <halvorn/app/store/database.h>
#include <halvorn/app/store/files.h>
#include <halvorn/app/store/follow.h>
#include <halvorn/core/json.h>

namespace halvorn {

namespace {

std::string follow_rows_json(std::vector<FollowRow> const& rows)
{
    auto out = OrderedJson::array();
    for (auto const& row : rows)
        out.push_back(OrderedJson(row));
    return dump_json(out);
}

}

CommandResult cmd_follow_list(App const& app, CommandArgs const&, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    return follow_rows_json(TRY(follow_list(*db)));
}

CommandResult cmd_follow_add(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto ticker = TRY(arg_text(args, "ticker", name));
    return follow_rows_json(TRY(follow_list_add(*db, ticker)));
}

CommandResult cmd_follow_remove(App const& app, CommandArgs const& args, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    auto ticker = TRY(arg_text(args, "ticker", name));
    return follow_rows_json(TRY(follow_list_remove(*db, ticker)));
}

CommandResult cmd_dashboard_csv(App const&, CommandArgs const& args, std::string_view name)
{
    auto prefix = TRY(arg_text(args, "prefix", name));
    // Returns the parsed dashboard CSV for the given prefix as JSON. A read failure fails the
    // command.
    return dump_json(OrderedJson(TRY(read_dashboard_csv(prefix))));
}

CommandResult cmd_intake_approve(App const&, CommandArgs const& args, std::string_view name)
{
    auto const* member = TRY(arg_member(args, "req", name));
    // The duplicated field names under req go to the reader with the member. A read error is
    // reported as an invalid req argument before anything is recorded.
    auto req = read_intake_approve_req(*member, duplicated_fields(args, "req"));
    if (!req)
        return fail(invalid_args_text("req", name, req.error()));
    return dump_json_string(TRY(record_manual_trade(*req)));
}

CommandResult cmd_schwab_connect(App const& app, CommandArgs const&, std::string_view)
{
    // The login window comes from the app. The command returns the text null once the connect step
    // finishes without error.
    TRY(schwab_connect(login_shell_for(app)));
    return std::string("null");
}

CommandResult cmd_schwab_exchange_code(App const&, CommandArgs const& args, std::string_view name)
{
    auto code = TRY(arg_text(args, "code", name));
    // The result of the code exchange is sent back as a JSON string.
    return dump_json_string(TRY(schwab_exchange_code(code)));
}

}

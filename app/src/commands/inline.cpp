/*
 * Small command handlers that finish quickly: building the brokerage sign-in URL, copying
 * credentials found outside the keyring into it, waking the scan loop, cancelling a chat turn and
 * clearing chat history. Each handler fetches the state it needs, calls one helper and returns
 * either JSON or the literal null.
 */
#include <halvorn/app/commands/inline.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/secrets/schwab_login.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/chat.h>
#include <halvorn/core/json.h>
#include <halvorn/data/schwab.h>

namespace halvorn {

// These key names are what the client reads; each holds a list of account names.
void to_json(OrderedJson& j, EnvImportResult const& result)
{
    j = OrderedJson::object();
    j["imported"] = result.imported;
    j["already"] = result.already;
    j["absent"] = result.absent;
}

ErrorOr<std::string> schwab_authorize_url()
{
    // Fails before anything is built when get_secret finds no client id. Every call creates a
    // fresh login state.
    auto client_id = get_secret("schwab_client_id");
    if (!client_id)
        return fail(std::string(SCHWAB_CLIENT_ID_MISSING));
    return build_schwab_authorize_url(client_id->value, SCHWAB_REDIRECT_URI, new_login_state());
}

ErrorOr<EnvImportResult> secrets_import_env()
{
    EnvImportResult result;
    // Each account lands in exactly one list: absent when it is not found, already when the
    // keyring holds it, and imported after it is copied from another source. A failing set_secret
    // stops the loop and discards the lists built so far.
    for (auto const& row : CREDENTIAL_ACCOUNTS) {
        std::string account(row.account);
        auto found = get_secret(row.account);
        if (!found) {
            result.absent.push_back(std::move(account));
        } else if (found->source == CredentialSource::Keyring) {
            result.already.push_back(std::move(account));
        } else {
            TRY(set_secret(row.account, found->value));
            result.imported.push_back(std::move(account));
        }
    }
    return result;
}

CommandResult cmd_scan_refresh_now(App const& app, CommandArgs const&, std::string_view name)
{
    auto shared = TRY(command_state<ScanShared>(app, "shared", name));
    // One stored permit at most: calls made while a pass runs end one wait early, not several.
    shared->refresh.notify_one();
    return std::string("null");
}

CommandResult cmd_chat_cancel(App const& app, CommandArgs const& args, std::string_view name)
{
    auto runs = TRY(command_state<ChatRuns>(app, "runs", name));
    auto request_id = TRY(arg_text(args, "requestId", name));
    auto guard = runs->runs.lock();
    if (!guard)
        return fail(std::string(CHAT_RUNS_POISONED));
    // The turn's task removes its entry when it ends; an id that ended or never ran changes nothing.
    if (auto found = (*guard)->find(request_id); found != (*guard)->end())
        found->second->store(true);
    return std::string("null");
}

CommandResult cmd_schwab_authorize_url(App const&, CommandArgs const&, std::string_view)
{
    auto url = TRY(schwab_authorize_url());
    // The URL is returned as a JSON string, not raw text.
    return dump_json(OrderedJson(url));
}

CommandResult cmd_chat_clear(App const& app, CommandArgs const&, std::string_view name)
{
    auto db = TRY(command_state<Db>(app, "db", name));
    TRY(chat_clear(*db));
    return std::string("null");
}

CommandResult cmd_secrets_import_env(App const&, CommandArgs const&, std::string_view)
{
    auto result = TRY(secrets_import_env());
    return dump_json(OrderedJson(result));
}

}

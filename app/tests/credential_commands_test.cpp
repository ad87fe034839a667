/*
 * Drives the credential commands (set, clear, status, import from the environment, and the
 * authorize address) through the dispatcher, against an in-memory store that can be told to refuse
 * writes or removals. Each test's fixture holds that store, a secrets sandbox built over it, and a
 * test app. Commands go through call, which throws when a name is not wired. Results are checked
 * both in the answers and by reading the store directly. Tests also set process environment
 * variables and write .env files to show which source each command reads.
 */
#include "command_call.h"
#include "recording_shell.h"
#include "secrets_test_support.h"

#include <halvorn/app/commands/inline.h>
#include <halvorn/app/commands/settings.h>
#include <halvorn/app/secrets/credentials.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testing_support::SecretsSandbox;
using halvorn::testing_support::write_file;

namespace {

// The in-memory store, refusing writes for chosen accounts as a locked or full store would.
class RefusingBackend final : public CredentialBackend {
public:
    // Reads are never refused, so a test can check after a refused write or removal that the
    // earlier value is still there.
    ErrorOr<std::string, CredentialStoreError> read(std::string_view service, std::string_view account) override
    {
        return m_inner.read(service, account);
    }
    ErrorOr<void, CredentialStoreError> write(std::string_view service, std::string_view account,
        std::string_view value) override
    {
        // Refusal is per account: only accounts listed in refuse_write fail, so a multi-account
        // import can be made to stop at one chosen account. The account is copied into a
        // std::string because the set's lookup takes its key type.
        if (refuse_write.contains(std::string(account)))
            return fail(CredentialStoreError { CredentialStoreError::Kind::Failure, "the keyring is locked" });
        return m_inner.write(service, account, value);
    }
    ErrorOr<void, CredentialStoreError> remove(std::string_view service, std::string_view account) override
    {
        // Removal refusal is a single switch that covers every account, unlike writes.
        if (refuse_remove)
            return fail(CredentialStoreError { CredentialStoreError::Kind::Failure, "the keyring is locked" });
        return m_inner.remove(service, account);
    }

    // Accounts whose writes fail with the locked-keyring message. Tests fill it after their setup
    // writes, so those writes still land.
    std::set<std::string> refuse_write;
    bool refuse_remove = false;

private:
    // Holds the actual entries; every call that is not refused is forwarded here unchanged.
    MemoryCredentialBackend m_inner;
};

// store is declared before sandbox because sandbox is initialised from it, and members are built
// in declaration order.
struct CredentialCommands : ::testing::Test {
    std::shared_ptr<RefusingBackend> store = std::make_shared<RefusingBackend>();
    SecretsSandbox sandbox { store };
    TestApp t;

    // call_command gives an empty optional for an unknown name. Turning that into an exception
    // makes a misspelt or unregistered command fail the test loudly instead of looking like a
    // rejection.
    CommandAnswer call(std::string const& name, std::string const& args)
    {
        auto answer = call_command(t.app, name, args);
        if (!answer)
            throw std::runtime_error(name + " is not wired");
        return *answer;
    }
    // Reads straight from the backend under the app's service name, bypassing the commands, so
    // tests see what was really stored. Any read error, no-entry or otherwise, becomes nullopt.
    std::optional<std::string> stored(std::string const& account)
    {
        auto value = store->read(CREDENTIAL_SERVICE, account);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    // Asks secret_status for every account and picks one. at throws if the account is missing from
    // the answer.
    nlohmann::json status_of(std::string const& account) { return call("secret_status", "{}").value().at(account); }
};

struct CredentialCase {
    std::string command;
    std::string args;
    std::string error; // empty: answers null
};

// Cases run in order against the same fixture, so values stored by earlier rows are visible to
// later ones. EXPECT is used rather than ASSERT, so every row runs, and each message names the
// command and arguments so a failing row can be found.
void run_cases(CredentialCommands& f, std::vector<CredentialCase> const& cases)
{
    for (auto const& c : cases) {
        auto answer = f.call(c.command, c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(answer.ok) << c.command << " " << c.args << " -> " << answer.json;
            EXPECT_EQ(answer.json, "null") << c.command << " " << c.args;
        } else {
            EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
            // error() parses the rejection as a JSON string, so the comparison is against the
            // plain text.
            EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args;
        }
    }
}

}

TEST_F(CredentialCommands, SetAndClearAnswerTheirExactTexts)
{
    // Rows here also set up the state checked after the table. The second polygon write replaces
    // the first, the duplicate-key minimax row stores its last value, and clearing an account with
    // nothing stored still resolves null.
    run_cases(*this, {
        { "secret_set", R"({"account":"polygon","value":"  pk-1 \t"})", "" },
        { "secret_set", R"({"account":"polygon","value":"pk-2","extra":true})", "" },
        { "secret_set", R"({"account":"POLYGON","value":"x"})", "unknown credential account: POLYGON" },
        // The account is judged before the value.
        { "secret_set", R"({"account":"nope","value":"  "})", "unknown credential account: nope" },
        { "secret_set", R"({"account":"minimax","value":" \t "})", SECRET_EMPTY_VALUE },
        { "secret_set", R"({"account":"minimax","value":""})", SECRET_EMPTY_VALUE },
        { "secret_set", R"({"value":"x"})",
            "invalid args `account` for command `secret_set`: command secret_set missing required key account" },
        { "secret_set", R"({"account":"minimax"})",
            "invalid args `value` for command `secret_set`: command secret_set missing required key value" },
        { "secret_set", R"({"account":"minimax","Value":"x"})",
            "invalid args `value` for command `secret_set`: command secret_set missing required key value" },
        // Whatever came in the value's place may be a credential: only its type is named.
        { "secret_set", R"({"account":"minimax","value":51234567})",
            "invalid args `value` for command `secret_set`: invalid type: integer, expected a string" },
        { "secret_set", R"({"account":"minimax","value":{"k":"sk-1"}})",
            "invalid args `value` for command `secret_set`: invalid type: map, expected a string" },
        { "secret_set", R"({"account":null,"value":"x"})",
            "invalid args `account` for command `secret_set`: invalid type: null, expected a string" },
        // A key given twice: the last one counts.
        { "secret_set", R"({"account":"minimax","value":"mm-old","value":"mm-1"})", "" },
        { "secret_clear", R"({"account":"schwab_refresh_token"})", "" },
        { "secret_clear", R"({"account":"Minimax"})", "unknown credential account: Minimax" },
        { "secret_clear", R"({})",
            "invalid args `account` for command `secret_clear`: command secret_clear missing required key account" },
    });
    // pk-2 from the second row, not the first row's trimmed pk-1: a later set overwrites an
    // earlier one.
    EXPECT_EQ(stored("polygon"), "pk-2");
    EXPECT_EQ(stored("minimax"), "mm-1");
    // Cleared with nothing stored beforehand, the account still has no entry.
    EXPECT_FALSE(stored("schwab_refresh_token"));

    // A bytes payload carries no JSON object, and the error names account, the key that is judged
    // first.
    auto bytes = call_command(t.app, "secret_set", CommandArgs::bytes());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->error(), "invalid args `account` for command `secret_set`: command secret_set expected a value "
                              "for key account but the IPC call used a bytes payload");
}

TEST_F(CredentialCommands, SetAndClearRebuildTheCredentialTable)
{
    ASSERT_TRUE(call("secret_set", R"({"account":"polygon","value":" pk-1 "})").ok);
    // The value was sent with spaces around it. The overlay holds it trimmed, under the
    // environment-variable name, right after the command answers.
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("POLYGON_API_KEY"), "pk-1");

    // Cleared from the store, the environment's value is what the table holds next.
    ::setenv("POLYGON_API_KEY", "pk-env", 1);
    // The variable is set before the clear, so the rebuild that follows the removal picks up the
    // environment value, and status then reports env_var.
    ASSERT_TRUE(call("secret_clear", R"({"account":"polygon"})").ok);
    EXPECT_FALSE(stored("polygon"));
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("POLYGON_API_KEY"), "pk-env");
    EXPECT_EQ(status_of("polygon"), nlohmann::json::parse(R"({"present":true,"source":"env_var"})"));

    // No entry to remove is still a success, and the table is still rebuilt.
    ::unsetenv("POLYGON_API_KEY");
    ASSERT_TRUE(call("secret_clear", R"({"account":"polygon"})").ok);
    // With neither the store nor the environment holding the key, lookup gives an empty optional.
    EXPECT_FALSE(SECRET_ENV_OVERLAY.lookup("POLYGON_API_KEY"));
}

TEST_F(CredentialCommands, RefusedWritesAndDeletesChangeNothing)
{
    // Stored before the refusals are switched on, so there is a value that the refused calls could
    // have changed.
    ASSERT_TRUE(call("secret_set", R"({"account":"minimax","value":"mm-1"})").ok);
    store->refuse_write.insert("minimax");
    run_cases(*this, { { "secret_set", R"({"account":"minimax","value":"mm-2"})", "the keyring is locked" } });
    store->refuse_remove = true;
    run_cases(*this, { { "secret_clear", R"({"account":"minimax"})", "the keyring is locked" } });
    // Both the store and the overlay still carry mm-1, so a refused write or removal leaves the
    // credential table as it was.
    EXPECT_EQ(stored("minimax"), "mm-1");
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("MINIMAX_API_KEY"), "mm-1");
}

TEST_F(CredentialCommands, StatusReportsEverySourceAndNeverAValue)
{
    auto answer = call("secret_status", "{}");
    ASSERT_TRUE(answer.ok);
    auto all_absent = answer.value();
    // Before anything is set, the answer has exactly six accounts, and each account in
    // CREDENTIAL_ACCOUNTS reports absent.
    ASSERT_EQ(all_absent.size(), 6u);
    for (auto const& row : CREDENTIAL_ACCOUNTS)
        EXPECT_EQ(all_absent.at(std::string(row.account)), nlohmann::json::parse(R"({"present":false,"source":"absent"})"));

    // Each marker value goes into a different source: the store, the process environment, and a
    // .env file under the sandbox root. The file's POLYGON_API_KEY line loses to the environment
    // value, as the env_var check below shows.
    ASSERT_TRUE(set_secret("minimax", "marker-keyring-value"));
    ::setenv("POLYGON_API_KEY", "marker-env-value", 1);
    write_file(sandbox.root() / "a" / ".env", "SCHWAB_CLIENT_ID=marker-file-value\nPOLYGON_API_KEY=shadowed\n");

    // Unknown argument keys are ignored by secret_status.
    answer = call("secret_status", R"({"ignored":1})");
    ASSERT_TRUE(answer.ok);
    // Every marker value contains the word marker, so finding it anywhere in the answer would mean
    // a stored value leaked.
    EXPECT_EQ(answer.json.find("marker"), std::string::npos) << answer.json;
    // Each status writes present before source.
    EXPECT_NE(answer.json.find(R"("minimax":{"present":true,"source":"keyring"})"), std::string::npos) << answer.json;
    auto statuses = answer.value();
    EXPECT_EQ(statuses.at("polygon").at("source"), "env_var");
    EXPECT_EQ(statuses.at("schwab_client_id").at("source"), "env_file");
    EXPECT_EQ(statuses.at("macro_calendar_url").at("source"), "absent");
    EXPECT_EQ(statuses.at("macro_calendar_url").at("present"), false);

    // Set over the environment, the account reports the store.
    ASSERT_TRUE(call("secret_set", R"({"account":"polygon","value":"pk"})").ok);
    // After a store write, the store wins over the environment variable that is still set from
    // above.
    EXPECT_EQ(status_of("polygon").at("source"), "keyring");
}

TEST_F(CredentialCommands, AuthorizeUrlTakesTheClientIdFromAnySource)
{
    // While no source holds a client id, the command rejects with a prompt.
    auto missing = call("schwab_authorize_url", "{}");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error(), "Save your Schwab client id first");

    // The file value has spaces around it and inside it. The expected prefix shows it trimmed and
    // percent-encoded, with the inner space as %20 and the plus as %2B.
    write_file(sandbox.work() / ".env", "SCHWAB_CLIENT_ID= my id+1 \n");
    auto answer = call("schwab_authorize_url", "{}");
    ASSERT_TRUE(answer.ok) << answer.json;
    auto url = answer.value().get<std::string>();
    std::string const expected_start = "https://api.schwabapi.com/v1/oauth/authorize?response_type=code"
                                       "&client_id=my%20id%2B1&redirect_uri=https%3A%2F%2F127.0.0.1&state=";
    ASSERT_TRUE(url.starts_with(expected_start)) << url;
    // The state is whatever follows the fixed prefix. It must be 32 characters, all lowercase hex
    // digits.
    auto state = url.substr(expected_start.size());
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos) << state;
    // Each address carries a fresh state.
    EXPECT_NE(call("schwab_authorize_url", "{}").value().get<std::string>(), url);
}

TEST_F(CredentialCommands, ImportEnvMovesEnvironmentValuesIntoTheStore)
{
    auto answer = call("secrets_import_env", "{}");
    ASSERT_TRUE(answer.ok);
    // With nothing stored anywhere, every account lands in absent. The exact string comparison
    // fixes both the listing order and the key order.
    EXPECT_EQ(answer.json,
        R"({"imported":[],"already":[],"absent":["minimax","polygon","macro_calendar_url","schwab_client_id",)"
        R"("schwab_client_secret","schwab_refresh_token"]})");

    // The sources are chosen so that each outcome appears. minimax is already stored, so its file
    // value is not imported. polygon is only in the environment, with spaces. The client secret is
    // only in the file, in single quotes. The refresh token is in both places.
    ASSERT_TRUE(set_secret("minimax", "mm-stored"));
    ::setenv("POLYGON_API_KEY", " pk-env ", 1);
    ::setenv("SCHWAB_REFRESH_TOKEN", "rt-env", 1);
    write_file(sandbox.work() / ".env",
        "MINIMAX_API_KEY=mm-file\nSCHWAB_CLIENT_SECRET='cs-file'\nSCHWAB_REFRESH_TOKEN=rt-file\n");

    answer = call("secrets_import_env", "{}");
    ASSERT_TRUE(answer.ok);
    // The stored values below show the trim, the quotes removed, and the environment value taking
    // the place of the file value.
    EXPECT_EQ(answer.json,
        R"({"imported":["polygon","schwab_client_secret","schwab_refresh_token"],"already":["minimax"],)"
        R"("absent":["macro_calendar_url","schwab_client_id"]})");
    EXPECT_EQ(stored("minimax"), "mm-stored");
    EXPECT_EQ(stored("polygon"), "pk-env");
    EXPECT_EQ(stored("schwab_client_secret"), "cs-file");
    EXPECT_EQ(stored("schwab_refresh_token"), "rt-env");

    // A second run imports nothing: everything now stored shows under already.
    answer = call("secrets_import_env", "{}");
    EXPECT_EQ(answer.json,
        R"({"imported":[],"already":["minimax","polygon","schwab_client_secret","schwab_refresh_token"],)"
        R"("absent":["macro_calendar_url","schwab_client_id"]})");
}

TEST_F(CredentialCommands, ImportEnvStopsAtTheFirstRefusedWriteKeepingEarlierImports)
{
    ::setenv("MINIMAX_API_KEY", "mm-env", 1);
    ::setenv("MACRO_CALENDAR_URL", "https://example.invalid/cal.json", 1);
    ::setenv("SCHWAB_CLIENT_ID", "id-env", 1);
    // Only the calendar account's write is refused. The expectations show accounts handled in list
    // order: minimax before the calendar URL, the client id after it.
    store->refuse_write.insert("macro_calendar_url");

    auto answer = call("secrets_import_env", "{}");
    EXPECT_FALSE(answer.ok);
    // The whole command rejects with the backend's message. minimax, written before the refusal,
    // stays stored, and the client id, which comes after it, is never written.
    EXPECT_EQ(answer.error(), "the keyring is locked");
    EXPECT_EQ(stored("minimax"), "mm-env");
    EXPECT_FALSE(stored("macro_calendar_url"));
    EXPECT_FALSE(stored("schwab_client_id"));
}

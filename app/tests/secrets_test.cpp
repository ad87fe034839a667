#include <halvorn/app/secrets/credentials.h>
#include <halvorn/data/minimax.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include "secrets_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace halvorn {
namespace {

namespace fs = std::filesystem;

using testing_support::write_file;

// Forwards to another backend under a service name of its own, so a test on the real keyring
// never touches the user's items or those of a parallel run.
class RenamedServiceBackend final : public CredentialBackend {
public:
    RenamedServiceBackend(std::shared_ptr<CredentialBackend> inner, std::string service)
        : m_inner(std::move(inner)), m_service(std::move(service))
    {
    }
    ErrorOr<std::string, CredentialStoreError> read(std::string_view, std::string_view account) override
    {
        return m_inner->read(m_service, account);
    }
    ErrorOr<void, CredentialStoreError> write(std::string_view, std::string_view account, std::string_view value) override
    {
        return m_inner->write(m_service, account, value);
    }
    ErrorOr<void, CredentialStoreError> remove(std::string_view, std::string_view account) override
    {
        return m_inner->remove(m_service, account);
    }

private:
    std::shared_ptr<CredentialBackend> m_inner;
    std::string m_service;
};

class SecretsTest : public ::testing::Test {
protected:
    virtual std::shared_ptr<CredentialBackend> backend() { return std::make_shared<MemoryCredentialBackend>(); }
    void SetUp() override
    {
        m_sandbox.emplace(backend());
        m_work = m_sandbox->work();
    }
    void TearDown() override { m_sandbox.reset(); }

    void expect_secret(std::string_view account, std::optional<std::string> value, CredentialSource source)
    {
        auto const got = get_secret(account);
        if (!value) {
            EXPECT_FALSE(got) << account;
            return;
        }
        ASSERT_TRUE(got) << account;
        EXPECT_EQ(got->value, *value);
        EXPECT_EQ(got->source, source);
    }

    // Store, then variable, then file; each step drops out when its value is blank.
    void check_lookup_order_and_round_trip()
    {
        write_file(m_work / ".env", "MINIMAX_API_KEY=from-file\n");
        ::setenv("MINIMAX_API_KEY", "  from-env  ", 1);
        ASSERT_TRUE(set_secret("minimax", "from-store"));
        expect_secret("minimax", "from-store", CredentialSource::Keyring);

        ASSERT_TRUE(set_secret("minimax", "   "));
        expect_secret("minimax", "from-env", CredentialSource::EnvVar);

        ASSERT_TRUE(credential_entry("minimax")->delete_credential());
        ::setenv("MINIMAX_API_KEY", "\t\n", 1);
        expect_secret("minimax", "from-file", CredentialSource::EnvFile);

        ::unsetenv("MINIMAX_API_KEY");
        expect_secret("minimax", "from-file", CredentialSource::EnvFile);
        write_file(m_work / ".env", "MINIMAX_API_KEY=   \n");
        expect_secret("minimax", std::nullopt, CredentialSource::Absent);

        // Set, overwrite and clear round-trip through the store.
        ASSERT_TRUE(set_secret("schwab_refresh_token", "rt-1"));
        ASSERT_TRUE(set_secret("schwab_refresh_token", "rt-2"));
        expect_secret("schwab_refresh_token", "rt-2", CredentialSource::Keyring);
        ASSERT_TRUE(credential_entry("schwab_refresh_token")->delete_credential());
        expect_secret("schwab_refresh_token", std::nullopt, CredentialSource::Absent);
        auto const again = credential_entry("schwab_refresh_token")->delete_credential();
        ASSERT_FALSE(again);
        EXPECT_TRUE(again.error().is_no_entry());
    }

    fs::path root() const { return m_sandbox->root(); }

    std::optional<testing_support::SecretsSandbox> m_sandbox;
    fs::path m_work;
};

TEST(CredentialAccounts, ParseAcceptsExactlyTheSixNames)
{
    for (auto const& row : CREDENTIAL_ACCOUNTS)
        EXPECT_TRUE(parse_credential_account(row.account)) << row.account;
    for (std::string_view name : { "MINIMAX", "minimax ", "", "MINIMAX_API_KEY", "schwab" }) {
        auto const parsed = parse_credential_account(name);
        ASSERT_FALSE(parsed) << name;
        EXPECT_EQ(parsed.error(), "unknown credential account: " + std::string(name));
    }
}

TEST(CleanSecretValue, TrimsUnicodeWhiteSpaceAndDropsEmpty)
{
    EXPECT_EQ(clean_secret_value("  key  "), "key");
    EXPECT_EQ(clean_secret_value("\u3000\u00a0k e y\r\n"), "k e y");
    EXPECT_EQ(clean_secret_value(" \t\u2028 "), std::nullopt);
    EXPECT_EQ(clean_secret_value(""), std::nullopt);
}

TEST(ParseEnvFile, TakesTheLineRules)
{
    auto const values = parse_env_file(
        "# comment\r\n"
        "   # indented comment=1\n"
        "export   A_KEY  =  \"quoted value\"  \r\n"
        "B='single'\n"
        "C=\"mixed'\n"
        "D=a=b=c\n"
        "E=value # not a comment\n"
        "no equals sign\n"
        " = empty key\n"
        "F=\"\"\n"
        "G=\"\n"
        "exported=1\n"
        "export=2\n"
        "DUP=first\n"
        "DUP=second\n"
        "LAST=no newline");
    std::map<std::string, std::string, std::less<>> const expected {
        { "A_KEY", "quoted value" },
        { "B", "single" },
        { "C", "\"mixed'" },
        { "D", "a=b=c" },
        { "E", "value # not a comment" },
        { "F", "" },
        { "G", "\"" },
        { "exported", "1" },
        { "export", "2" },
        { "DUP", "second" },
        { "LAST", "no newline" },
    };
    EXPECT_EQ(values, expected);
}

TEST(ParseEnvFile, ByteOrderMarkStaysInTheFirstKey)
{
    auto const values = parse_env_file("\xEF\xBB\xBFMINIMAX_API_KEY=x\nPOLYGON_API_KEY=y\n");
    EXPECT_FALSE(values.contains("MINIMAX_API_KEY"));
    EXPECT_EQ(values.at("POLYGON_API_KEY"), "y");
}

TEST(FindEnvFile, SearchesTheDirectoryAndThreeAncestors)
{
    testkit::TempDir root;
    auto const deep = root.path() / "1" / "2" / "3" / "4";
    fs::create_directories(deep);
    EXPECT_EQ(find_env_file(deep), std::nullopt);

    write_file(root.path() / ".env", "X=1\n"); // fourth ancestor: out of reach
    EXPECT_EQ(find_env_file(deep), std::nullopt);

    write_file(root.path() / "1" / ".env", "X=1\n");
    EXPECT_EQ(find_env_file(deep), root.path() / "1" / ".env");

    fs::create_directories(deep.parent_path() / ".env"); // a directory does not count
    testkit::place_odd_file(root.path() / "1" / "2" / ".env", testkit::OddFile::Fifo); // nor a FIFO
    EXPECT_EQ(find_env_file(deep), root.path() / "1" / ".env");

    write_file(deep / ".env", "X=1\n");
    EXPECT_EQ(find_env_file(deep), deep / ".env");
}

TEST_F(SecretsTest, ResolvesStoreThenEnvironmentThenEnvFile)
{
    check_lookup_order_and_round_trip();
}

TEST_F(SecretsTest, EnvFileIsReadByVariableNameFromTheNearestDirectory)
{
    write_file(root() / "a" / "b" / ".env", "minimax=by-account\nPOLYGON_API_KEY=parent\n");
    expect_secret("minimax", std::nullopt, CredentialSource::Absent);
    expect_secret("polygon", "parent", CredentialSource::EnvFile);

    // The nearest file wins whole: the parent's keys are not merged in.
    write_file(m_work / ".env", "MINIMAX_API_KEY=near\n");
    expect_secret("minimax", "near", CredentialSource::EnvFile);
    expect_secret("polygon", std::nullopt, CredentialSource::Absent);

    // A file that is not UTF-8 counts as missing.
    write_file(m_work / ".env", "MINIMAX_API_KEY=bad\xff\n");
    expect_secret("minimax", std::nullopt, CredentialSource::Absent);
}

TEST_F(SecretsTest, EnvironmentValueThatIsNotUtf8CountsAsUnset)
{
    write_file(m_work / ".env", "POLYGON_API_KEY=file\n");
    ::setenv("POLYGON_API_KEY", "bad\xff", 1);
    expect_secret("polygon", "file", CredentialSource::EnvFile);
}

TEST_F(SecretsTest, UnavailableStoreFallsThroughAndSetReportsItsError)
{
    auto backend = std::make_shared<MemoryCredentialBackend>();
    set_credential_backend(backend);
    ASSERT_TRUE(set_secret("polygon", "stored-key"));
    backend->set_unavailable("credential store: the keyring is locked");
    ::setenv("POLYGON_API_KEY", "env-key", 1);
    expect_secret("polygon", "env-key", CredentialSource::EnvVar);

    auto const refused = set_secret("polygon", "new-key");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "credential store: the keyring is locked");
}

TEST_F(SecretsTest, TableOverridesTheEnvironmentAfterEachRebuild)
{
    ::setenv("POLYGON_API_KEY", " env-key ", 1);
    ::setenv("MACRO_DISABLE_LIVE", "1", 1);
    ASSERT_TRUE(set_secret("polygon", "store-key"));
    // Before the first rebuild the process environment speaks.
    EXPECT_EQ(env_or_secret("POLYGON_API_KEY"), "env-key");

    sync_secret_env_overlay();
    EXPECT_EQ(env_or_secret("POLYGON_API_KEY"), "store-key");
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("POLYGON_API_KEY"), "store-key");
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("MINIMAX_API_KEY"), std::nullopt);
    EXPECT_EQ(env_or_secret("MACRO_DISABLE_LIVE"), "1"); // not a credential: environment only

    // Cleared from the store: the rebuilt table holds the environment's value.
    ASSERT_TRUE(credential_entry("polygon")->delete_credential());
    sync_secret_env_overlay();
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("POLYGON_API_KEY"), "env-key");
    expect_secret("polygon", "env-key", CredentialSource::EnvVar);

    ::unsetenv("POLYGON_API_KEY");
    ::setenv("MACRO_DISABLE_LIVE", "  ", 1);
    sync_secret_env_overlay();
    EXPECT_EQ(env_or_secret("POLYGON_API_KEY"), std::nullopt);
    EXPECT_EQ(env_or_secret("MACRO_DISABLE_LIVE"), std::nullopt);
    ::unsetenv("MACRO_DISABLE_LIVE");
}

TEST_F(SecretsTest, TheModelHostIsTheEnvironmentsThenTheEnvFilesAfterEachRebuild)
{
    EXPECT_EQ(minimax_base_url(), "https://api.minimax.io");
    write_file(m_work / ".env", "MINIMAX_BASE_URL=http://127.0.0.1:9/\n");
    EXPECT_EQ(minimax_base_url(), "https://api.minimax.io"); // the file is read by a rebuild
    sync_secret_env_overlay();
    EXPECT_EQ(minimax_base_url(), "http://127.0.0.1:9");
    EXPECT_EQ(configured_minimax_settings().chat_url(), "http://127.0.0.1:9/v1/text/chatcompletion_v2");

    ::setenv("MINIMAX_BASE_URL", " http://127.0.0.1:8 ", 1);
    sync_secret_env_overlay();
    EXPECT_EQ(minimax_base_url(), "http://127.0.0.1:8");

    // A blank variable and a blank line in the file both leave the default.
    ::setenv("MINIMAX_BASE_URL", "  ", 1);
    write_file(m_work / ".env", "MINIMAX_BASE_URL=\n");
    sync_secret_env_overlay();
    EXPECT_EQ(minimax_base_url(), "https://api.minimax.io");
    EXPECT_EQ(SECRET_ENV_OVERLAY.lookup("MINIMAX_BASE_URL"), std::nullopt);
}

// The same lookups on the real Secret Service of the session bus (scripts/test provides one).
class KeyringSecretsTest : public SecretsTest {
protected:
    std::shared_ptr<CredentialBackend> backend() override
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            return std::make_shared<MemoryCredentialBackend>();
        m_keyring = true;
        return std::make_shared<RenamedServiceBackend>(
            make_secret_service_backend(), "halvorn-app-test-secrets-" + std::to_string(::getpid()));
    }
    void TearDown() override
    {
        if (m_keyring) {
            for (auto const& row : CREDENTIAL_ACCOUNTS)
                (void)credential_backend()->remove(CREDENTIAL_SERVICE, row.account);
        }
        SecretsTest::TearDown();
    }
    bool m_keyring = false;
};

TEST_F(KeyringSecretsTest, ResolvesStoreThenEnvironmentThenEnvFile)
{
    if (!m_keyring)
        GTEST_SKIP() << "no session bus";
    check_lookup_order_and_round_trip();
}

}
}

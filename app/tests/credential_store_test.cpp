/*
 * Checks the credential backends against one shared contract. Reading or removing a missing entry
 * fails with an error whose is_no_entry is true, writes overwrite, and entries are keyed by both
 * service and account. The in-memory backend is tested directly, including a simulated unavailable
 * store, and also through credential_entry once it is installed with set_credential_backend. The
 * Secret Service backend runs the same round trip, a refused value and a multi-threaded read, but
 * only when a session bus address is in the environment.
 */
#include <halvorn/app/secrets/credential_store.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include <string>
#include <unistd.h>

namespace halvorn {
namespace {

// Both backends use this, and it leaves the service empty at the end because both accounts are
// removed. The second write, with a non-ASCII character, checks both overwrite and that the text
// comes back unchanged. Removing twice shows that the second removal fails as no-entry.
void expect_round_trip(CredentialBackend& backend, const std::string& service)
{
    auto missing = backend.read(service, "minimax");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_no_entry());

    ASSERT_TRUE(backend.write(service, "minimax", "key-1"));
    ASSERT_TRUE(backend.write(service, "minimax", "key-2 é"));
    ASSERT_TRUE(backend.write(service, "polygon", "poly"));
    EXPECT_EQ(backend.read(service, "minimax").value(), "key-2 é");
    EXPECT_EQ(backend.read(service, "polygon").value(), "poly");

    ASSERT_TRUE(backend.remove(service, "minimax"));
    auto removed = backend.read(service, "minimax");
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().is_no_entry());
    auto again = backend.remove(service, "minimax");
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is_no_entry());
    EXPECT_EQ(backend.read(service, "polygon").value(), "poly");
    ASSERT_TRUE(backend.remove(service, "polygon"));
}

TEST(MemoryCredentialBackend, ReadWriteDeleteWithDistinctNoEntry)
{
    MemoryCredentialBackend backend;
    expect_round_trip(backend, "halvorn-app");
    // Entries are keyed by service as well as account.
    ASSERT_TRUE(backend.write("other", "minimax", "x"));
    EXPECT_FALSE(backend.read("halvorn-app", "minimax"));
}

TEST(MemoryCredentialBackend, UnavailableStoreFailsWithoutNoEntry)
{
    MemoryCredentialBackend backend;
    ASSERT_TRUE(backend.write("halvorn-app", "minimax", "secret-value"));
    // Once the store is unavailable, failures carry the given message and are not no-entry, so a
    // locked store can be told apart from a missing value. Writes and removals fail as well.
    backend.set_unavailable("credential store: locked");
    auto read = backend.read("halvorn-app", "minimax");
    ASSERT_FALSE(read);
    EXPECT_FALSE(read.error().is_no_entry());
    EXPECT_EQ(read.error().message, "credential store: locked");
    EXPECT_FALSE(backend.write("halvorn-app", "minimax", "v"));
    EXPECT_FALSE(backend.remove("halvorn-app", "minimax"));
}

TEST(CredentialEntry, UsesTheAppServiceOnTheInstalledBackend)
{
    auto backend = std::make_shared<MemoryCredentialBackend>();
    set_credential_backend(backend);
    auto entry = credential_entry("polygon");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->service(), "halvorn-app");
    ASSERT_TRUE(entry->set_password("p-key"));
    EXPECT_EQ(backend->read("halvorn-app", "polygon").value(), "p-key");
    EXPECT_EQ(entry->get_password().value(), "p-key");
    ASSERT_TRUE(entry->delete_credential());
    EXPECT_TRUE(entry->delete_credential().error().is_no_entry());
    // Uninstalls the backend so it does not carry over into later tests in the same process.
    set_credential_backend(nullptr);
}

// The real Secret Service: scripts/test runs the suites on a private session bus with an unlocked
// keyring. A service name of this test's own keeps it clear of the user's items and of other runs.
TEST(SecretServiceBackend, ReadWriteDeleteOnTheSessionKeyring)
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus";
    auto backend = make_secret_service_backend();
    const std::string service = "halvorn-app-test-" + std::to_string(::getpid());
    expect_round_trip(*backend, service);

    // A value the keyring cannot keep as text is refused, and the error names no value.
    const std::string bad("ab\0cd", 5);
    // The value holds an embedded NUL, built with the length constructor so it is not cut short.
    // The message is searched for the value's leading text, and the read afterwards shows nothing
    // was kept.
    auto refused = backend->write(service, "minimax", bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.find("ab"), std::string::npos);
    EXPECT_FALSE(backend->read(service, "minimax"));
}

// The scan loop, commands and login tasks read credentials from several threads at once.
TEST(SecretServiceBackend, ConcurrentLookupsFromManyThreads)
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus";
    auto backend = make_secret_service_backend();
    const std::string service = "halvorn-app-test-threads-" + std::to_string(::getpid());
    ASSERT_TRUE(backend->write(service, "polygon", "shared-value"));
    std::atomic<int> good { 0 };
    std::vector<std::thread> threads;
    // Eight threads of ten rounds each, so the count reaches 80 only if every read of the shared
    // value succeeded and every lookup of that thread's own absent account was no-entry.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                auto value = backend->read(service, "polygon");
                auto missing = backend->read(service, "absent-" + std::to_string(t));
                if (value && *value == "shared-value" && !missing && missing.error().is_no_entry())
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 80);
    ASSERT_TRUE(backend->remove(service, "polygon"));
}

}
}

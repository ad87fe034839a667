/*
 * Checks where the app keeps its data and what setup_app leaves behind. ScopedEnv saves each
 * variable before changing it and restores them all in reverse when it is destroyed.
 * HeldScanServices points the scan loop at a loopback fake server whose handler blocks every
 * request until released, so the test can inspect the registered states before the first scan pass
 * finishes. The setup test starts the app twice on one data folder to show that the database and
 * the follow list carry over from one start to the next.
 */
#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/app/startup/startup.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/database.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

using namespace halvorn;
using namespace halvorn::app_test;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    void set(char const* name, char const* value)
    {
        // getenv's pointer may be invalidated by setenv, so the old value is copied first. An
        // absent variable is saved as nullopt so the destructor unsets it.
        char const* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // Restoring newest to oldest matters when a name is set more than once. In the data dir
        // test XDG_DATA_HOME is saved three times, and the first entry, holding the value from
        // before the test, is written last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The services of the scan loop that setup starts, on loopback: every request waits until the
// test lets go, so the loop's first pass is held while the test looks at the fresh states.
class HeldScanServices {
public:
    HeldScanServices()
    {
        // Every request parks here until m_released is set and then gets a bare 500, so the pass
        // ends quickly once it is let go.
        m_server.otherwise([this](testkit::RecordedRequest const&) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_released; });
            return testkit::FakeResponse::status_only(500);
        });
    }
    // Declared after the app, so the loop is told to stop before the app waits for its tasks.
    ~HeldScanServices()
    {
        // Setting the stop flag before releasing means any pass that wakes up finds the loop
        // already told to stop.
        m_stop->store(true);
        release();
    }

    ScanLoopConfig config() const
    {
        ScanLoopConfig config;
        config.cycle.stop = m_stop;
        // All three endpoints are the same fake server, so every call the loop makes lands in the
        // held handler.
        config.endpoints = { m_server.base_url(), m_server.base_url(), m_server.url("/v1/oauth/token") };
        config.secrets = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
        return config;
    }
    void release()
    {
        {
            // The flag is set under the mutex so a handler between its predicate check and its
            // wait cannot miss it.
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Lets the held pass end and the loop return after its next wait.
    void stop(ScanShared& shared)
    {
        m_stop->store(true);
        release();
        // Without this notify the loop could stay in its wait on refresh and never see the stop
        // flag.
        shared.refresh.notify_one();
    }

private:
    testkit::FakeServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};

// Lists the user tables of a database file, sorted by name, through a separate read-only
// connection. If the open fails, the list stays empty.
std::vector<std::string> table_names(fs::path const& db_file)
{
    sqlite3* db = nullptr;
    std::vector<std::string> names;
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                return 0;
            },
            &names, nullptr);
    }
    // The close runs even after a failed open, because the open can still hand back a handle. On a
    // null handle it does nothing.
    sqlite3_close(db);
    return names;
}

}

// An absolute XDG_DATA_HOME wins. A relative one is ignored like an unset one, falling back to
// HOME/.local/share.
TEST(DataDir, XdgDataHomeWhenAbsoluteElseTheHomeFolder)
{
    ScopedEnv env;
    env.set("HOME", "/home/trader");
    env.set("XDG_DATA_HOME", "/srv/xdg");
    EXPECT_EQ(resolve_data_dir().value(), fs::path("/srv/xdg/com.halvorn.app"));
    env.set("XDG_DATA_HOME", "relative/xdg");
    EXPECT_EQ(resolve_data_dir().value(), fs::path("/home/trader/.local/share/com.halvorn.app"));
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(resolve_data_dir().value(), fs::path("/home/trader/.local/share/com.halvorn.app"));
}

TEST(Setup, FirstAndSecondStart)
{
    testkit::TempDir tmp;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (tmp.path() / "xdg").c_str());
    auto data_dir = tmp.path() / "xdg" / "com.halvorn.app";
    {
        TestApp t;
        HeldScanServices services;
        ASSERT_TRUE(setup_app(t.app, services.config()));
        EXPECT_TRUE(fs::is_directory(data_dir));
        EXPECT_EQ(table_names(data_dir / "halvorn.db"),
            (std::vector<std::string> { "follow_list", "messages", "pending_actions", "settings" }));
        ASSERT_TRUE(t.app.state<Db>());
        ASSERT_TRUE(t.app.state<ChatRuns>());
        ASSERT_TRUE(t.app.state<JobState>());
        auto shared = t.app.state<ScanShared>();
        ASSERT_TRUE(shared);
        {
            std::shared_lock lock(shared->snapshot_lock);
            EXPECT_FALSE(shared->snapshot);
        }
        EXPECT_FALSE(**shared->schwab_auth.lock());
        // A refresh given before the loop first waits ends that wait at once.
        shared->refresh.notify_one();
        EXPECT_TRUE(shared->refresh.wait_for(std::chrono::milliseconds(0)));

        auto added = call_command(t.app, "follow_add", R"({"ticker":"PLTR"})");
        ASSERT_TRUE(added && added->ok);

        // Setup started the scan loop: its first pass, let go, stores and sends snapshot 1.
        services.release();
        auto events = t.shell->wait_for_events(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "scan:state");
        EXPECT_EQ(nlohmann::json::parse(events[0].payload)["version"], 1);
        // Stops the loop before the scope ends so the app is not left waiting on a running loop.
        services.stop(*shared);
    }
    {
        TestApp t;
        HeldScanServices services;
        ASSERT_TRUE(setup_app(t.app, services.config()));
        auto list = call_command(t.app, "follow_list", "{}");
        ASSERT_TRUE(list && list->ok);
        // 26 rows are the 25 defaults plus the PLTR added during the first start.
        EXPECT_EQ(list->value().size(), 26u);
        services.stop(*t.app.state<ScanShared>());
    }
}

// With a plain file where the data folder belongs, setup returns an error naming that path and
// registers none of the states.
TEST(Setup, AFileInTheWayEndsSetupAndRegistersNothing)
{
    testkit::TempDir tmp;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", tmp.path().c_str());
    std::ofstream(tmp.path() / "com.halvorn.app") << "not a folder";
    TestApp t;
    auto result = setup_app(t.app);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("could not create " + (tmp.path() / "com.halvorn.app").string()))
        << result.error();
    EXPECT_FALSE(t.app.state<Db>());
    EXPECT_FALSE(t.app.state<ScanShared>());
    EXPECT_FALSE(t.app.state<JobState>());
}

// The "Breadth refresh" job through the runner (job_run) on fake Yahoo and Polygon services, and
// its file read back by dashboard_csv.

#include "command_call.h"
#include "odd_file_jobs.h"
#include "recording_shell.h"

#include <halvorn/app/jobs/breadth_refresh.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/secret_env.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
namespace fs = std::filesystem;

namespace {

// The static keeps one temp directory alive for the whole test binary. Each call sets OUTPUT_ROOT
// to it again and returns it.
fs::path shared_output_root()
{
    static testkit::TempDir dir;
    OUTPUT_ROOT.set(dir.path());
    return *OUTPUT_ROOT.get();
}

// Daily bars for any symbol: the last ten weekdays up to today in New York, closes rising by 1.
FakeResponse rising_daily_bars()
{
    // Walks from fourteen days back to today, keeping weekdays. Each day gets a 9:30 New York
    // stamp, with closes 100, 101 and so on in date order.
    Date const today = real_clock().now().local_date();
    std::vector<Date> days;
    for (int back = 14; back >= 0; --back) {
        Date const d = add_days(today, -back);
        if (!is_weekend(d))
            days.push_back(d);
    }
    nlohmann::json stamps = nlohmann::json::array();
    nlohmann::json closes = nlohmann::json::array();
    for (std::size_t i = 0; i < days.size(); ++i) {
        stamps.push_back(ny_from_local(days[i], 9, 30)->unix_seconds());
        closes.push_back(100.0 + static_cast<double>(i));
    }
    // Open equals close and volume is empty. The fixture serves this one body for every symbol
    // through the otherwise handler.
    nlohmann::json quote = { { "open", closes }, { "close", closes }, { "volume", nlohmann::json::array() } };
    return FakeResponse::json({ { "chart",
        { { "result", { { { "timestamp", stamps }, { "indicators", { { "quote", { quote } } } } } } },
            { "error", nullptr } } } });
}

struct BreadthRefreshJob : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    FakeServer yahoo;
    FakeServer polygon;
    testkit::TempDir data;
    BreadthSettings settings;

    BreadthRefreshJob()
    {
        // Clearing the output directory keeps files from earlier tests out of the file and
        // dashboard checks.
        shared_output_root();
        fs::remove_all(output_dir());
        t.states->manage(jobs);
        // An empty overlay leaves only the process environment as a source of secrets; the first
        // test skips when POLYGON_API_KEY is set there.
        SECRET_ENV_OVERLAY.replace({});
        yahoo.otherwise([bars = rising_daily_bars()](auto const&) { return bars; });
        settings.yahoo_base_url = yahoo.base_url();
        settings.polygon_base_url = polygon.base_url();
        // Constituent caches live in the temp folder, and downloads go to loopback port 1, where
        // no connection is expected.
        settings.constituents = { data.path(), "http://127.0.0.1:1" };
        // Too few names for true breadth: the run ends on the proxy layers, quickly.
        settings.universe = [] {
            return ConstituentUniverse { std::vector<ConstituentMember> { { "AAPL", "Information Technology", true, true } },
                {} };
        };
        // Tests that change settings after this point register the body again, as the
        // folder-or-FIFO test does.
        t.bodies->bodies[JobKind::BreadthRefresh] = breadth_refresh_body(settings);
    }

    // Waiting for idle ensures every event has been emitted before the checks. The returned string
    // is the job id from the command's answer.
    std::string run_job_and_wait()
    {
        auto answer = call_command(t.app, "job_run", R"({"kind":"breadth_refresh"})");
        EXPECT_TRUE(answer && answer->ok);
        t.runtime->wait_idle();
        return answer ? answer->value().get<std::string>() : std::string();
    }

    static std::string log_payload(std::string const& id, std::string const& line)
    {
        return nlohmann::json { { "job_id", id }, { "line", line } }.dump();
    }
};

}

TEST_F(BreadthRefreshJob, RunsThroughTheRunnerAndWritesTheBreadthFile)
{
    if (environment_text("POLYGON_API_KEY"))
        GTEST_SKIP() << "POLYGON_API_KEY is set in this environment";
    // The same run, made here, gives the texts the job must show.
    BreadthSnapshot const expected = fetch_breadth_context(std::nullopt, settings);
    ASSERT_FALSE(expected.error) << *expected.error;
    yahoo.clear_requests();

    std::string const id = run_job_and_wait();
    auto const events = t.shell->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "job:started");
    EXPECT_EQ(events[0].payload, R"({"job_id":")" + id + R"(","kind":"breadth_refresh","label":"Breadth refresh"})");
    EXPECT_EQ(events[1].name, "job:log");
    EXPECT_EQ(events[1].payload, log_payload(id, "Breadth context (polygon → constituent → proxy)..."));
    EXPECT_EQ(events[2].name, "job:log");
    EXPECT_EQ(events[2].payload,
        log_payload(id,
            fmt::format("  regime: {} · caution: {} · source: {}", expected.market_health_regime,
                expected.breadth_caution_level, "proxy_only")));
    fs::path const file = output_dir() / breadth_csv_file_name(expected.trade_date);
    EXPECT_EQ(events[3].name, "job:done");
    EXPECT_EQ(events[3].payload,
        nlohmann::json({ { "job_id", id }, { "kind", "breadth_refresh" },
                           { "summary",
                               fmt::format("Breadth refreshed — proxy_only (regime {}, caution {}). Wrote {}",
                                   expected.market_health_regime, expected.breadth_caution_level, file.string()) } })
            .dump());
    // The Yahoo count is pinned exactly, so any change in how many charts the run fetches shows up
    // here.
    EXPECT_EQ(yahoo.request_count(), 33u);
    EXPECT_EQ(polygon.request_count(), 0u); // no key

    ASSERT_TRUE(fs::exists(file));
    // Reading back through dashboard_csv checks that the written file's date and header match the
    // snapshot, with a single data row.
    auto dashboard = call_command(t.app, "dashboard_csv", R"({"prefix":"breadth_context"})");
    ASSERT_TRUE(dashboard && dashboard->ok) << dashboard->json;
    auto const value = dashboard->value();
    EXPECT_EQ(value["status"], "ok");
    EXPECT_EQ(value["date"], date_compact(expected.trade_date));
    EXPECT_EQ(value["header"], nlohmann::json(breadth_csv_header(expected)));
    ASSERT_EQ(value["rows"].size(), 1u);
}

TEST_F(BreadthRefreshJob, ABlockedWriteIsTheJobsErrorAfterTheRegimeLine)
{
    Date const today = real_clock().now().local_date();
    fs::path const file = output_dir() / breadth_csv_file_name(today);
    // A folder in the way of the file.
    fs::create_directories(file / "occupied");
    auto const blocked = write_breadth_csv(unavailable_breadth_snapshot(today, "probe"), output_dir());
    ASSERT_FALSE(blocked);

    std::string const id = run_job_and_wait();
    auto const events = t.shell->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].name, "job:log");
    EXPECT_TRUE(events[2].payload.find("  regime: ") != std::string::npos);
    EXPECT_EQ(events[3].name, "job:error");
    EXPECT_EQ(events[3].payload,
        nlohmann::json({ { "error", describe_data_error(blocked.error()) }, { "job_id", id }, { "kind", "breadth_refresh" } })
            .dump());
    // The blocking directory is still there after the job's failed write.
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(BreadthRefreshJob, AFolderOrFifoAtAConstituentCacheIsAStaleCacheAndTheJobEndsDone)
{
    // A one-member universe built from the data folder makes the job read the cache files. The
    // body is rebuilt so it picks up this setting.
    settings.universe = [folder = data.path()] { return one_member_universe(folder); };
    t.bodies->bodies[JobKind::BreadthRefresh] = breadth_refresh_body(settings);
    std::size_t seen = 0;
    for (auto const kind : testkit::ODD_FILES) {
        for (char const* cache : { "constituents_spx.csv", "constituents_ndx.csv" }) {
            SCOPED_TRACE(std::string(testkit::odd_file_name(kind)) + " at " + cache);
            // Each odd file kind sits at one cache name per round. The job must add four events,
            // end done and mention no internal error, and the file is removed before the next
            // round.
            testkit::place_odd_file(data.path() / cache, kind);
            run_job_and_wait();
            auto const events = t.shell->events();
            ASSERT_EQ(events.size(), seen + 4);
            EXPECT_EQ(events.back().name, "job:done");
            EXPECT_FALSE(mentions_internal_error(events, seen));
            fs::remove_all(data.path() / cache);
            // Events accumulate in the shell across rounds, so seen marks where the next round's
            // events begin.
            seen = events.size();
        }
    }
}

// The runner needs a default body for this kind outside the tests too.
TEST(DefaultJobBodies, BreadthRefreshHasItsBody)
{
    auto bodies = default_job_bodies();
    EXPECT_TRUE(bodies.find(JobKind::BreadthRefresh));
}

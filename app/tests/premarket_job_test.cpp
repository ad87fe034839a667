// The "Premarket prep" job end to end: job_run, the runner and the real run against a loopback
// morning, with its report in stage order, its eight files, dead services and a blocked output
// folder; and the scan loop's daily autorun of it.

#include "command_call.h"
#include "odd_file_jobs.h"
#include "premarket_fake_market.h"
#include "recording_shell.h"

#include <halvorn/app/jobs/premarket.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/data/secret_env.h>
#include <halvorn/testkit/odd_files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

using namespace halvorn;
using namespace halvorn::app_test;
namespace fs = std::filesystem;

namespace {

// A Wednesday, as the dead-service report's date line shows; every file name below carries
// 20260610.
Date const TRADE_DATE { date::year { 2026 }, date::June, date::day { 10 } };

// The eight files a completed run writes; each test that ends in "job:done" checks that every one
// of them exists.
char const* const FILES[] { "premarket_prep_20260610.csv", "macro_context_20260610.csv",
    "macro_context_20260610.txt", "sector_premarket_20260610.csv", "earnings_context_20260610.csv",
    "futures_context_20260610.csv", "vix_context_20260610.csv", "breadth_context_20260610.csv" };

// The first line of each stage that always has one, in report order.
char const* const STAGE_MARKS[] {
    "  Fetching market context...",
    "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED",
    "  LOCKOUT ACTIVE — 2 intraday event window(s) today",
    "  Fetching watchlist data for 13 tickers...",
    "  Fetching sector ETF data (12 tickers)...",
    "  SECTOR ROTATION OPPORTUNITY MAP",
    "  MACRO / RED-FOLDER CONTEXT",
    "  WEEKLY MACRO SUMMARY",
    "EARNINGS CONTEXT",
    "  FUTURES CONTEXT",
    "  VIX CONTEXT",
    "MARKET HEALTH",
    "  ✅ Saved: ",
    "  Macro CSV saved: ",
    "  Macro TXT saved: ",
    "  ✅ Saved sector premarket: ",
    "  Earnings CSV: ",
    "  Futures CSV: ",
    "  VIX CSV: ",
    "  Market Health CSV: ",
};

// Each test gets its own app, job state and fake morning, so every run has a fresh data root,
// output folder and server.
struct PremarketJob : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    PremarketFakeMorning morning { TRADE_DATE };

    PremarketJob()
    {
        // Registered with the app's states so that the "job_run" command can find the job state.
        t.states->manage(jobs);
        // Emptied so that no secret overlaid elsewhere in the process reaches the run.
        SECRET_ENV_OVERLAY.replace({});
    }

    // Must be called before run_job: it installs the premarket body with the morning's fixed clock
    // and with every service pointed at `origin`.
    void use_services(std::string const& origin)
    {
        PremarketJobSettings settings;
        // A pointer into `morning`, which is a fixture member and so lives as long as the
        // installed body.
        settings.clock = &morning.clock();
        settings.services = morning.services(origin);
        t.bodies->bodies[JobKind::Premarket] = premarket_job_body(std::move(settings));
    }

    // job_run, then the job's events: started, logs, and its end.
    std::pair<std::string, std::vector<EmittedEvent>> run_job()
    {
        // The answer's value is the new job's id; wait_idle then blocks until the job has
        // finished, so the event list is complete.
        auto answer = call_command(t.app, "job_run", R"({"kind":"premarket"})");
        EXPECT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
        t.runtime->wait_idle();
        // The id is empty when the command failed, so the later payload checks fail instead of
        // crashing.
        return { answer ? answer->value().get<std::string>() : std::string(), t.shell->events() };
    }

    static std::vector<std::string> log_lines(std::vector<EmittedEvent> const& events, std::string const& id)
    {
        // Only "job:log" events are kept, and each one must carry this job's id.
        std::vector<std::string> lines;
        for (auto const& event : events) {
            if (event.name != "job:log")
                continue;
            auto const payload = nlohmann::json::parse(event.payload);
            EXPECT_EQ(payload["job_id"], id);
            lines.push_back(payload["line"].get<std::string>());
        }
        return lines;
    }

    // Where each mark first stands, searched from the previous mark on; npos when missing.
    static std::vector<std::size_t> mark_positions(std::vector<std::string> const& lines)
    {
        std::vector<std::size_t> positions;
        // Each search starts at the previous found mark's line, which is what enforces the order.
        // A missing mark leaves `from` unchanged, so the mark after it is still searched from the
        // last found position. The search is inclusive, so two marks on the same line both match
        // that line.
        std::size_t from = 0;
        for (char const* mark : STAGE_MARKS) {
            auto const found = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                [&](std::string const& line) { return line.find(mark) != std::string::npos; });
            positions.push_back(
                found == lines.end() ? std::string::npos : static_cast<std::size_t>(found - lines.begin()));
            if (found != lines.end())
                from = positions.back();
        }
        return positions;
    }
};

}

TEST_F(PremarketJob, RunsThroughTheRunnerWithTheWholeReportAndEightFiles)
{
    // With the live loopback service, every fetch succeeds.
    use_services(morning.server().base_url());
    auto const [id, events] = run_job();
    // At least "job:started", two log lines and the end event.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().name, "job:started");
    EXPECT_EQ(
        events.front().payload, R"({"job_id":")" + id + R"(","kind":"premarket","label":"Premarket prep"})");

    auto const lines = log_lines(events, id);
    ASSERT_FALSE(lines.empty());
    // The first line is the job's own; every line after it is the run's report.
    EXPECT_EQ(lines.front(), "Running full premarket prep pipeline...");
    // The report is the run's, line for line: the same run made here.
    PremarketRunResult const expected
        = run_premarket(morning.run_time(), std::nullopt, morning.services(morning.server().base_url()));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected.lines);
    auto const positions = mark_positions(lines);
    std::string report;
    for (auto const& line : lines)
        report += line + "\n";
    // On failure, the whole report is printed next to the missing mark.
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_NE(positions[i], std::string::npos) << "missing or out of order: " << STAGE_MARKS[i] << "\n"
                                                   << report;
    EXPECT_EQ(lines.back(),
        "  Market Health CSV: " + (morning.output_folder() / "breadth_context_20260610.csv").string());

    fs::path const csv = morning.output_folder() / "premarket_prep_20260610.csv";
    fs::path const sector = morning.output_folder() / "sector_premarket_20260610.csv";
    EXPECT_EQ(events.back().name, "job:done");
    // The summary names both the premarket CSV and the sector CSV.
    EXPECT_EQ(events.back().payload,
        nlohmann::json(
            { { "job_id", id }, { "kind", "premarket" },
                { "summary", "Premarket prep complete — wrote " + csv.string() + " + " + sector.string() } })
            .dump());
    for (char const* file : FILES)
        EXPECT_TRUE(fs::is_regular_file(morning.output_folder() / file)) << file;
    // The started event, one log event per line and the end event: nothing else is emitted.
    EXPECT_EQ(events.size(), lines.size() + 2);
}

TEST_F(PremarketJob, WithEveryServiceDeadTheReportSaysSoAndTheJobStillEndsDone)
{
    // Nothing listens on port 1 of the loopback address, so every request the run makes fails.
    use_services("http://127.0.0.1:1");
    auto const [id, events] = run_job();
    auto const lines = log_lines(events, id);
    auto const has_line_starting = [&](std::string const& start) {
        return std::any_of(
            lines.begin(), lines.end(), [&](std::string const& line) { return line.starts_with(start); });
    };
    // The contexts come back as records that say so; the tickers as failure rows.
    EXPECT_TRUE(
        has_line_starting("  Wednesday, June 10 2026  |  Max Risk: UNKNOWN  |  EARNINGS_DATA_UNAVAILABLE"));
    EXPECT_TRUE(has_line_starting("  NQ     Nasdaq-100 E-mini   -- data unavailable --  (network: "));
    EXPECT_TRUE(has_line_starting("  VIX data unavailable. network: "));
    // The breadth line may show either the unavailable mark or a warning.
    EXPECT_TRUE(has_line_starting("  Breadth:                       ❌ UNAVAILABLE")
        || has_line_starting("  Breadth:                       ⚠"));
    EXPECT_TRUE(has_line_starting("  TSLA  ...  ✗ DATA UNAVAILABLE"));
    EXPECT_TRUE(has_line_starting("  XLK   ...  no data"));
    // With no sector data, no long-candidate table is printed.
    EXPECT_FALSE(has_line_starting("  SECTOR LONG CANDIDATES"));
    // The premarket file is still saved from the failure rows.
    EXPECT_TRUE(has_line_starting("  ✅ Saved: "));
    EXPECT_EQ(events.back().name, "job:done");
    for (char const* file : FILES)
        EXPECT_TRUE(fs::is_regular_file(morning.output_folder() / file)) << file;
}

namespace {

// The text of one run as the other run would write it: its data root named as the other's, and
// the wall-clock stamps (the macro file's "last updated") blanked.
std::string comparable(std::string text, std::string const& root, std::string const& other_root)
{
    // After each replacement the search resumes past the text that was put in, so an `other_root`
    // that contains `root` is never replaced again; when both roots are equal, only the stamps
    // change.
    for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at + other_root.size()))
        text.replace(at, root.size(), other_root);
    // Stamps such as "2026-06-10T08:00:00" or "2026-06-10 08:00:00" become "<stamp>".
    static std::regex const stamp(R"(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2})");
    return std::regex_replace(text, stamp, "<stamp>");
}

std::string read_output_text(fs::path const& path)
{
    // Read in binary, so the files are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}

TEST_F(PremarketJob, ImpossibleBarsInEveryChartAnswerAreDropped)
{
    // Every chart answer holds a bar of zeros, one at -5 and one with a low of -1 where they would
    // be the pre-market price, the futures' current price, the VIX's and the funds' prior close.
    morning.serve_impossible_bars();
    use_services(morning.server().base_url());
    auto const [id, events] = run_job();
    // On failure, the end event's payload shows why the job did not finish.
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;

    // The run and its files are those of the same morning without them.
    PremarketFakeMorning clean { TRADE_DATE };
    PremarketRunResult const expected
        = run_premarket(clean.run_time(), std::nullopt, clean.services(clean.server().base_url()));
    std::string const root = morning.root().string();
    std::string const clean_root = clean.root().string();
    auto const lines = log_lines(events, id);
    // One more line than the direct run: the job's own opening line.
    ASSERT_EQ(lines.size(), expected.lines.size() + 1);
    for (std::size_t i = 0; i < expected.lines.size(); ++i)
        EXPECT_EQ(comparable(lines[i + 1], root, clean_root),
            comparable(expected.lines[i], clean_root, clean_root));
    for (char const* file : FILES)
        EXPECT_EQ(comparable(read_output_text(morning.output_folder() / file), root, clean_root),
            comparable(read_output_text(clean.output_folder() / file), clean_root, clean_root))
            << file;
}

TEST_F(PremarketJob, ABlockedOutputFolderEndsWithTheFixedErrorAfterAllTheLines)
{
    use_services(morning.server().base_url());
    // A regular file takes the output folder's path, so the folder cannot be created.
    std::ofstream(morning.output_folder()) << "a file where the folder should be";
    auto const [id, events] = run_job();
    auto const lines = log_lines(events, id);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
        [](std::string const& line) { return line.starts_with("  ⚠  Premarket CSV save failed: "); }));
    // None of the later "saved" or "CSV" lines appear, so no other file reports a save after the
    // failure.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](std::string const& line) {
        return line.find(" saved: ") != std::string::npos || line.find(" CSV: ") != std::string::npos;
    }));
    // The job ends in an error carrying the fixed missing-CSV text, and not in "job:done".
    EXPECT_EQ(events.back().name, "job:error");
    EXPECT_EQ(events.back().payload,
        nlohmann::json({ { "error", std::string(PREMARKET_CSV_MISSING_TEXT) }, { "job_id", id },
                           { "kind", "premarket" } })
            .dump());
    // The fixed text holds "see the", then 22 spaces, then "log above", starting at character 52.
    EXPECT_EQ(
        std::string(PREMARKET_CSV_MISSING_TEXT).find("see the" + std::string(22, ' ') + "log above"), 52u);
}

TEST_F(PremarketJob, AFolderFifoOrTooDeepCalendarListsTheSixDatesAsMissingAndTheJobEndsDone)
{
    use_services(morning.server().base_url());
    // The maintained calendar that the fake morning wrote when it was built.
    fs::path const calendar = macro_calendar_paths_under(morning.root()).maintained;
    // Three calendars that cannot be read, placed one after another on the same path.
    std::vector<std::pair<std::string, std::function<void()>>> const cases = {
        { "folder", [&] { testkit::place_odd_file(calendar, testkit::OddFile::Folder); } },
        { "FIFO", [&] { testkit::place_odd_file(calendar, testkit::OddFile::Fifo); } },
        { "100,000 deep",
            [&] {
                // Clears the FIFO left by the previous case before the file is written.
                fs::remove_all(calendar);
                std::ofstream(calendar)
                    << R"({"2026-06-10": [], "_meta": )" << testkit::nested_json_arrays(100'000) << "}";
            } },
    };
    // The shell's events accumulate across the runs; `seen` marks where the current case's events
    // begin.
    std::size_t seen = 0;
    for (auto const& [name, place] : cases) {
        SCOPED_TRACE(name);
        place();
        // Cleared, so the file checks below only see what this run wrote.
        fs::remove_all(morning.output_folder());
        auto const [id, events] = run_job();
        ASSERT_GT(events.size(), seen);
        std::vector<EmittedEvent> const own(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end());
        auto const lines = log_lines(own, id);
        // The trading days from the trade date onward: June 13 and 14 fall on a weekend, which
        // leaves June 10–12 and June 15–17.
        EXPECT_NE(std::ranges::find(lines,
                      "     NO DATA for: 2026-06-10, 2026-06-11, 2026-06-12, 2026-06-15, "
                      "2026-06-16, 2026-06-17"),
            lines.end());
        EXPECT_NE(std::ranges::find(lines,
                      "     CALENDAR STALE — last official refresh UNKNOWN (limit 7d). Re-run Macro calendar "
                      "refresh."),
            lines.end());
        EXPECT_EQ(own.back().name, "job:done");
        EXPECT_FALSE(mentions_internal_error(own));
        for (char const* file : FILES)
            EXPECT_TRUE(fs::is_regular_file(morning.output_folder() / file)) << file;
        seen = events.size();
    }
}

TEST_F(PremarketJob, TheAutorunStartsItOnceWhileTheDaysFileIsMissing)
{
    use_services(morning.server().base_url());
    auto shared = std::make_shared<ScanShared>();
    t.states->manage(shared);
    auto make_cycle = [&] {
        ScanCycleOptions options;
        options.clock = &morning.clock();
        options.output_folder = morning.output_folder();
        // Returns at once, so a tick never blocks waiting for the next one.
        options.wait = [](ScanShared&, std::chrono::milliseconds) { return false; };
        // The pass only stamps an empty snapshot with the tick's version and time.
        return std::make_unique<ScanCycle>(t.app, shared, std::move(options), [](PassTick const& tick) {
            ScanSnapshot snapshot;
            stamp_snapshot(snapshot, tick.version, tick.tick_time);
            return snapshot;
        });
    };
    // Waits for running jobs to finish, then counts every "job:started" seen so far.
    auto const started = [&] {
        t.runtime->wait_idle();
        auto const events = t.shell->events();
        return std::count_if(
            events.begin(), events.end(), [](EmittedEvent const& e) { return e.name == "job:started"; });
    };

    // With the day's file missing, the tick starts the job once, and the job writes the file.
    make_cycle()->tick();
    EXPECT_EQ(started(), 1);
    EXPECT_TRUE(fs::is_regular_file(morning.output_folder() / "premarket_prep_20260610.csv"));
    // A fresh loop on the same day (a restart) finds the file and starts nothing.
    make_cycle()->tick();
    EXPECT_EQ(started(), 1);
}

TEST(DefaultJobBodies, PremarketHasItsBody)
{
    // The default table holds a body for the premarket job.
    EXPECT_TRUE(default_job_bodies().find(JobKind::Premarket));
}

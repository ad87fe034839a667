/*
 * Tests the macro calendar refresh job end to end through the job_run command. The fixture
 * connects the MacroRefresh body to a FakeServer that serves the bls release-schedule pages, a
 * ManualClock and a TempDir used as the data root. Each test sets the clock with at(), arranges
 * official caches or a prior calendar file, calls run(), and then checks the emitted events and
 * the calendar file. Sources other than bls have no live reader, so their log lines fall back to
 * an official cache file or report UNKNOWN. The refusal tests also check that the calendar stays
 * byte for byte the same and that no temp file is left behind.
 */
#include "command_call.h"
#include "odd_file_jobs.h"
#include "recording_shell.h"

#include <halvorn/app/jobs/macro_refresh.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/data/macros/official.h>
#include <halvorn/data/macros/provider.h>

#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes so that it can be compared exactly with the text written. A file
// that cannot be opened yields an empty string.
std::string read_calendar_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void spit(fs::path const& path, std::string const& text)
{
    // Creates the parent folders first, because cache and calendar paths sit in folders the temp
    // dir does not have yet.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A minimal schedule page: one table row per release date, each at 08:30 AM.
std::string page(std::vector<std::string> const& releases)
{
    std::string rows;
    for (auto const& release : releases)
        rows += "<tr><td>" + release + "</td><td>08:30 AM</td></tr>\n";
    return "<html><body><table>" + rows + "</table></body></html>";
}

Json confirmed(std::string date, std::string event)
{
    // A CONFIRMED 08:30 event with BLS and bls as its attribution, for building prior calendar
    // files.
    return official_event_json(date, "08:30", event, "BLS", "bls", "CONFIRMED");
}

struct RefreshFixture : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    TempDir dir;
    FakeServer agency;
    ManualClock clock;
    fs::path const calendar = macro_calendar_paths_under(dir.path()).maintained;

    RefreshFixture()
    {
        t.states->manage(jobs);
        // Five release dates across four pages. Only those inside the refresh window that starts
        // on the clock's day count as confirmed events in the window.
        serve("cpi", { "Jun. 16, 2026", "Nov. 24, 2026" });
        serve("ppi", { "Jun. 12, 2026" });
        serve("empsit", { "Jul. 2, 2026" });
        serve("jolts", { "Jun. 23, 2026" });
        MacroRefreshSettings settings;
        // The settings point the body at the fake server, the temp root and this clock, so later
        // at() calls change the "now" the job sees.
        settings.clock = &clock;
        settings.bls_origin = agency.base_url();
        settings.data_root = dir.path();
        t.bodies->bodies[JobKind::MacroRefresh] = macro_refresh_job_body(settings);
    }

    void serve(std::string const& name, std::vector<std::string> const& releases)
    {
        // The refusal cases register a path again to change its answer between runs.
        agency.on("GET", "/schedule/news_release/" + name + ".htm", FakeResponse::text(page(releases), 200, "text/html"));
    }

    void at(std::string_view day, int hour, int minute)
    {
        // Sets the clock to a New York wall time on that day; value() assumes the day and the time
        // are valid.
        clock.set(ny_from_local(parse_iso_date(day).value(), hour, minute).value());
    }

    std::string not_implemented(std::string const& source) const
    {
        // The text a source with no live reader gives as its live failure; it names that source's
        // cache path under the temp root.
        return "NotImplemented: " + source + " — this build has no live reader for it; it is served only from its "
                                             "official cache file "
            + official_cache_path_under(dir.path(), source).string();
    }

    // Starts the job through job_run and returns its events: started, the log lines, the end.
    std::vector<EmittedEvent> run(std::size_t count)
    {
        // The command answers once the job is started; the job's events arrive later from the
        // runtime.
        auto answer = call_command(t.app, "job_run", CommandArgs::parse(R"({"kind":"macro_refresh"})").value());
        EXPECT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
        // Waits for the count, then drains the runtime and returns every event recorded so far,
        // including earlier runs' events. That is why the loops below track `seen`.
        auto events = t.shell->wait_for_events(count);
        t.runtime->wait_idle();
        return t.shell->events();
    }

    static std::string line_of(EmittedEvent const& event)
    {
        // A payload without "line" gives an empty string.
        return nlohmann::json::parse(event.payload).value("line", "");
    }
};

}

TEST_F(RefreshFixture, TheJobLogsEachSourceWritesTheCalendarAndTheReadersAcceptIt)
{
    at("2026-06-11", 7, 5);
    // A fed cache fetched ten days before the clock's day. The log marks fed as CACHE, and
    // coverage records cache_age_days 10.
    spit(official_cache_path_under(dir.path(), "fed"),
        Json { { "source", "fed" }, { "fetched_at", "2026-06-01T07:00:00" }, { "provenance", "federalreserve.gov" },
            { "data_window_start", "2026-01-01" }, { "data_window_end", "2026-12-31" },
            { "entries", { official_event_json("2026-06-17", "14:00", "FOMC Rate Decision", "FED", "fed", "CONFIRMED") } } }
            .dump());

    // Nine events: started, seven log lines (the header plus six sources), and done.
    auto const events = run(9);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].name, "job:started");
    EXPECT_NE(events[0].payload.find(R"("label":"Macro calendar refresh")"), std::string::npos);
    std::vector<std::string> lines;
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(events[i].name, "job:log");
        lines.push_back(line_of(events[i]));
    }
    std::vector<std::string> const expected = {
        "Running official-source adapters for 2026-06-11..2026-06-24...",
        "  bls: LIVE — bls.gov release-schedule pages",
        "  bea: UNKNOWN — live failed (" + not_implemented("bea") + ") and no official cache",
        "  census: UNKNOWN — live failed (" + not_implemented("census") + ") and no official cache",
        "  fed: CACHE — last-known-good official cache (federalreserve.gov); live: " + not_implemented("fed"),
        "  ism: UNKNOWN — live failed (" + not_implemented("ism") + ") and no official cache",
        "  dol: LIVE — DOL/ETA weekly UI cadence (Thursdays 08:30; Thanksgiving-week Wednesday) — entries labeled "
        "EXPECTED_WEEKLY, not confirmed",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(events[8].name, "job:done");
    auto const done = nlohmann::json::parse(events[8].payload);
    // The 4 is three bls dates inside the window plus the one fed cache entry. "was 0" because no
    // calendar file existed before.
    EXPECT_EQ(done["summary"], "Calendar refreshed: 4 confirmed events in window (was 0). Wrote " + calendar.string());

    auto const document = parse_json(read_calendar_text(calendar)).value();
    EXPECT_EQ(document["_meta"]["refreshed_at"], "2026-06-11T07:05:00");
    EXPECT_EQ(document["_meta"]["source_coverage"]["fed"]["cache_age_days"], 10);
    // Coverage counts all five bls entries served, but the calendar keeps only the days in the
    // window, so the July release is absent.
    EXPECT_EQ(document["_meta"]["source_coverage"]["bls"]["entries"], 5);
    EXPECT_FALSE(document.contains("2026-07-02"));
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "macro_cache"));

    CalendarClock const now = calendar_clock_at(clock.utc_now());
    auto const paths = macro_calendar_paths_under(dir.path());
    // Read back with the same clock, the CPI day resolves to LIVE_OK with its single event.
    auto const chosen = choose_calendar_source(paths, "2026-06-16", now, false);
    EXPECT_EQ(chosen["source_status"], "LIVE_OK");
    ASSERT_EQ(chosen["events"].size(), 1u);
    // Compared as dumped text, so the day lists, their order and the key order are all fixed. The
    // audit reports expired right after the refresh.
    EXPECT_EQ(audit_calendar_coverage(paths, now, parse_iso_date("2026-06-11").value()).dump(),
        R"({"confirmed_clean":[],"covered":["2026-06-11","2026-06-12","2026-06-16","2026-06-17","2026-06-18"],)"
        R"("expired":true,"missing":["2026-06-15"],"placeholder_only":[],)"
        R"("source_dates":["2026-06-11","2026-06-12","2026-06-16","2026-06-17","2026-06-18","2026-06-23"]})");
}

TEST_F(RefreshFixture, ADroppedCountWarnsAndThanksgivingThursdayIsListed)
{
    // A clock in Thanksgiving week, where the weekly claims cadence moves from Thursday to
    // Wednesday.
    at("2026-11-19", 6, 0);
    // The prior file has three confirmed events inside the window, one day outside it, and a
    // hand-written _meta key.
    Json const previous = { { "2026-11-20", { confirmed("2026-11-20", "A"), confirmed("2026-11-23", "B") } },
        { "2026-11-24", { confirmed("2026-11-24", "CPI (Consumer Price Index)") } },
        { "2026-12-10", { confirmed("2026-12-10", "Outside") } }, { "_meta", { { "reviewer", "kept" } } } };
    spit(calendar, previous.dump(2));
    auto const events = run(9);
    ASSERT_EQ(events.size(), 9u);
    auto const done = nlohmann::json::parse(events[8].payload);
    // The count falls from 3 to 1 (only the served CPI date remains), so the run warns and still
    // writes. Compare the refusal case below, where a fall to nothing is refused.
    EXPECT_EQ(done["summary"],
        "Calendar refreshed: 1 confirmed events in window (was 3). Wrote " + calendar.string()
            + " — WARNING: confirmed count dropped — missing claims Thursdays: 2026-11-26");
    auto const document = parse_json(read_calendar_text(calendar)).value();
    // The day outside the window is carried over unchanged, while days inside the window are
    // rebuilt, so the old hand-listed day is gone.
    EXPECT_TRUE(document.contains("2026-12-10"));
    EXPECT_FALSE(document.contains("2026-11-20"));
    EXPECT_EQ(document["2026-11-25"].size(), 2u);
    // _meta keys from the old file survive next to the refresh's own metadata.
    EXPECT_EQ(document["_meta"]["reviewer"], "kept");
}

TEST_F(RefreshFixture, RefusalsAndAnUnreadableFileLeaveTheCalendarByteIdentical)
{
    at("2026-06-11", 7, 5);
    struct Case {
        std::string name;
        std::string file;
        std::function<void()> arrange;
        std::string error;
    };
    // Three confirmed events inside the window, shared as the prior file by the first two cases.
    std::string const three = Json { { "2026-06-12", { confirmed("2026-06-12", "PPI"), confirmed("2026-06-12", "X") } },
        { "2026-06-16", { confirmed("2026-06-16", "CPI") } } }
                                  .dump(2);
    std::vector<Case> cases = {
        { "the live fetch fails and nothing else is confirmed", three,
            [&] { agency.on("GET", "/schedule/news_release/cpi.htm", FakeResponse::status_only(503)); },
            "refresh refused: WouldEraseConfirmed { prev_confirmed: 3 }" },
        { "a cadence major in a cache", three,
            [&] {
                serve("cpi", { "Jun. 16, 2026" });
                spit(official_cache_path_under(dir.path(), "bea"),
                    Json { { "entries",
                               { official_event_json("2026-06-25", "08:30", "GDP (Advance)", "BEA", "cadence", "EXPECTED"),
                                   official_event_json("2026-06-18", "08:30", "GDP (Advance)", "BEA", "cadence", "EXPECTED") } } }
                        .dump());
            },
            "refresh refused: CadenceGeneratedMajors { count: 1 }" },
        { "a hand-edited file with a typo", R"({"2026-06-12": [ {"event": "PPI",} ]})", [] {},
            "refresh refused: " + calendar.string()
                + " could not be read (not valid JSON); it was left unchanged — fix or remove it, then run Macro "
                  "calendar refresh again" },
        { "a value nested 10,000 deep",
            R"({"2026-06-12": [], "_meta": )" + testkit::nested_json_arrays(10'000) + "}", [] {},
            "refresh refused: " + calendar.string()
                + " could not be read (nested deeper than 512 levels); it was left unchanged — fix or remove it, "
                  "then run Macro calendar refresh again" },
    };
    // Counts the events from earlier cases, since the shell keeps them all; each run adds nine.
    std::size_t seen = 0;
    for (auto const& c : cases) {
        // Each case rewrites the prior file before arrange() changes the server or the caches.
        spit(calendar, c.file);
        c.arrange();
        // Removes the bls cache left by the previous run, so a failing bls page cannot fall back
        // to it.
        fs::remove(official_cache_path_under(dir.path(), "bls"));
        auto const events = run(seen + 9);
        ASSERT_EQ(events.size(), seen + 9) << c.name;
        EXPECT_EQ(events.back().name, "job:error") << c.name;
        EXPECT_EQ(nlohmann::json::parse(events.back().payload)["error"], c.error) << c.name;
        // A refused run leaves the file exactly as it was written.
        EXPECT_EQ(read_calendar_text(calendar), c.file) << c.name;
        // No temp file from the atomic write is left next to the calendar.
        EXPECT_TRUE(temp_files_of(json_temp_path(calendar)).empty()) << c.name;
        seen = events.size();
    }
    // A refused run still keeps the bls cache of its live fetch.
    EXPECT_TRUE(fs::exists(official_cache_path_under(dir.path(), "bls")));
}

TEST_F(RefreshFixture, AFolderOrFifoAtAnOfficialCacheIsNoCacheAndTheRefreshEndsDone)
{
    at("2026-06-11", 7, 5);
    // Every bls page answers 503, so bls also depends on its cache, which this test replaces with
    // an odd file.
    for (char const* release : { "cpi", "ppi", "empsit", "jolts" })
        agency.on(
            "GET", std::string("/schedule/news_release/") + release + ".htm", FakeResponse::status_only(503));
    std::size_t seen = 0;
    // Each odd-file kind is tried at each of the five cache paths; removing the data folder first
    // clears what the previous pass placed.
    for (auto const kind : testkit::ODD_FILES) {
        for (std::string const source : { "bls", "bea", "census", "fed", "ism" }) {
            SCOPED_TRACE(std::string(testkit::odd_file_name(kind)) + " at the " + source + " cache");
            fs::remove_all(dir.path() / "data");
            testkit::place_odd_file(official_cache_path_under(dir.path(), source), kind);
            auto const events = run(seen + 9);
            ASSERT_EQ(events.size(), seen + 9);
            EXPECT_EQ(events.back().name, "job:done");
            EXPECT_FALSE(mentions_internal_error(events, seen));
            std::vector<std::string> lines;
            // Only the log lines, between the started event and the final event.
            for (std::size_t i = seen + 1; i + 1 < events.size(); ++i)
                lines.push_back(line_of(events[i]));
            auto const line = std::find_if(lines.begin(), lines.end(),
                [&](std::string const& l) { return l.starts_with("  " + source + ": "); });
            ASSERT_NE(line, lines.end());
            EXPECT_TRUE(line->starts_with("  " + source + ": UNKNOWN — live failed (")) << *line;
            EXPECT_TRUE(line->ends_with(") and no official cache")) << *line;
            // The odd file changes one source's status but still gives the same seven log lines.
            EXPECT_EQ(lines.size(), 7u);
            seen = events.size();
        }
    }
}

TEST_F(RefreshFixture, AFolderFifoOrTooDeepCacheOrCalendarEndsInAnErrorValueNeverAHang)
{
    at("2026-06-11", 7, 5);
    // An official cache nested 100,000 deep is no cache; a calendar so deep is refused unread.
    spit(official_cache_path_under(dir.path(), "fed"),
        R"({"entries": )" + testkit::nested_json_arrays(100'000) + "}");
    std::string const deep = R"({"2026-06-12": [], "_meta": )" + testkit::nested_json_arrays(100'000) + "}";
    struct Case {
        std::string name;
        std::function<void()> place;
        std::string reason;
    };
    std::vector<Case> const cases = {
        { "a folder", [&] { testkit::place_odd_file(calendar, testkit::OddFile::Folder); },
            "Is a directory" },
        { "a FIFO", [&] { testkit::place_odd_file(calendar, testkit::OddFile::Fifo); },
            "not a regular file" },
        { "100,000 deep",
            [&] {
                // The previous case left a FIFO at the path; removing it lets the deep text be
                // written as a regular file.
                fs::remove_all(calendar);
                spit(calendar, deep);
            },
            "nested deeper than 512 levels" },
    };
    std::size_t seen = 0;
    for (auto const& c : cases) {
        c.place();
        auto const events = run(seen + 9);
        ASSERT_EQ(events.size(), seen + 9) << c.name;
        // Index seen+5 is the fed line: started, header, bls, bea, census, then fed.
        EXPECT_NE(line_of(events[seen + 5]).find("  fed: UNKNOWN — live failed ("), std::string::npos)
            << c.name;
        EXPECT_EQ(events.back().name, "job:error") << c.name;
        EXPECT_EQ(nlohmann::json::parse(events.back().payload)["error"],
            "refresh refused: " + calendar.string() + " could not be read (" + c.reason
                + "); it was left unchanged — fix or remove it, then run Macro calendar refresh again")
            << c.name;
        // Each failure arrives as an error value; none comes from an exception reaching the
        // runner.
        EXPECT_FALSE(mentions_internal_error(events, seen)) << c.name;
        seen = events.size();
    }
    // The last refusal left the deep file unread and unchanged.
    EXPECT_EQ(read_calendar_text(calendar), deep);
}

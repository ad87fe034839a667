/*
 * Tests the calendar coverage audit and the fallbacks around it against a maintained calendar file
 * written into a temporary folder. Each call gets a fixed CalendarClock and a start day.
 * audit_calendar_coverage returns a JSON summary with sorted keys. It sorts the audited days into
 * covered, placeholder-only, missing or confirmed clean, lists the dates the file has, and says
 * whether the file's refresh has expired. Unparsable, odd or absent files must behave as if there
 * were no document.
 */
#include <halvorn/data/macros/official.h>
#include <halvorn/data/macros/provider.h>

#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Both helpers call value(), so a bad literal stops the test instead of yielding a default.
CalendarDateTime wall(std::string_view text)
{
    return parse_plain_calendar_datetime(text).value();
}

Date day(std::string_view text)
{
    return parse_iso_date(text).value();
}

// Marks every official source LIVE over a year-long data window, so only refreshed_at changes
// between cases.
Json meta_refreshed(std::string refreshed_at)
{
    Json coverage = Json::object();
    for (std::string_view id : OFFICIAL_SOURCE_IDS)
        coverage[std::string(id)] = { { "status", "LIVE" }, { "data_window_start", "2026-01-01" },
            { "data_window_end", "2026-12-31" } };
    return { { "refresh_status", "OFFICIAL_SOURCES" }, { "refreshed_at", std::move(refreshed_at) },
        { "refresh_window", { { "start", "2026-06-29" }, { "end", "2026-07-12" } } }, { "source_coverage", coverage } };
}

struct AuditFiles {
    TempDir dir;
    // paths is initialised from dir, which is declared first; swapping the two members would read
    // dir before it exists.
    MacroCalendarPaths paths = macro_calendar_paths_under(dir.path());
    void write(std::string const& text)
    {
        // The maintained file sits in a subfolder, which must exist before the file can be opened.
        fs::create_directories(paths.maintained.parent_path());
        std::ofstream(paths.maintained, std::ios::binary) << text;
    }
};

CalendarClock const CLOCK { wall("2026-07-02T08:00:00"), wall("2026-07-02T12:00:00") };

}

TEST(CalendarCoverageAudit, HolidaySkipPlaceholdersAndRealEvents)
{
    AuditFiles files;
    // Going by the expected result: a day with a real event beside a generated row is covered, and
    // so are a capitalised "Generated" row and a bare number. An empty list, an empty object and
    // rows that are only placeholder or lowercase generated count as placeholder-only. A date
    // outside the audited days appears only in source_dates, and keys starting with an underscore
    // are ignored.
    Json const document = {
        { "2026-07-02", { { { "source", "generated" } }, { { "event", "CPI" } } } },
        { "2026-07-06", Json::array() },
        { "2026-07-07", { { { "confidence", "PLACEHOLDER" } }, { { "source", "generated" } } } },
        { "2026-07-08", { { { "source", "Generated" } } } },
        { "2026-07-09", Json::object() },
        { "2026-07-10", { 5 } },
        { "2030-01-01", { "x" } },
        { "_2026-07-06", { { { "event", "hidden" } } } },
        { "_meta", meta_refreshed("2026-06-29T06:00:00") },
    };
    files.write(document.dump());
    // One weekday right after the start day appears in no list, so the audit skips it.
    auto const coverage = audit_calendar_coverage(files.paths, CLOCK, day("2026-07-02"));
    EXPECT_EQ(coverage.dump(),
        R"({"confirmed_clean":[],"covered":["2026-07-02","2026-07-08","2026-07-10"],"expired":true,)"
        R"("missing":[],"placeholder_only":["2026-07-06","2026-07-07","2026-07-09"],)"
        R"("source_dates":["2026-07-02","2026-07-08","2026-07-10","2030-01-01"]})");
}

TEST(CalendarCoverageAudit, ConfirmedCleanEitherSideOfTheEightDayLimit)
{
    struct Case {
        std::string refreshed_at;
        bool clean;
    };
    for (auto const& c : { Case { "2026-06-24T08:00:01", true }, Case { "2026-06-24T08:00:00", false },
             Case { "2026-07-09T08:00:00", true } }) {
        AuditFiles files;
        files.write(Json { { "2026-07-07", { { { "event", "PPI" } } } }, { "_meta", meta_refreshed(c.refreshed_at) } }
                        .dump());
        auto const coverage = audit_calendar_coverage(files.paths, CLOCK, day("2026-07-02"));
        if (c.clean) {
            EXPECT_EQ(coverage.dump(),
                R"({"confirmed_clean":["2026-07-02","2026-07-06","2026-07-08","2026-07-09","2026-07-10"],)"
                R"("covered":["2026-07-02","2026-07-06","2026-07-07","2026-07-08","2026-07-09","2026-07-10"],)"
                R"("expired":false,"missing":[],"placeholder_only":[],"source_dates":["2026-07-07"]})")
                << c.refreshed_at;
        } else {
            // Once the refresh has expired, the five days without an entry become missing instead
            // of confirmed clean; the day with an event stays covered.
            EXPECT_EQ(coverage["missing"].size(), 5u) << c.refreshed_at;
            EXPECT_EQ(coverage["expired"], true);
        }
    }
}

TEST(CalendarCoverageAudit, NoDocumentAndTheFirstDateAsGiven)
{
    AuditFiles files;
    Json const all_missing = audit_calendar_coverage(files.paths, CLOCK, day("2026-12-25"));
    // With no file, all six days are missing: the start day as given and the next five weekdays.
    EXPECT_EQ(all_missing.dump(),
        R"({"confirmed_clean":[],"covered":[],"expired":true,)"
        R"("missing":["2026-12-25","2026-12-28","2026-12-29","2026-12-30","2026-12-31","2027-01-01"],)"
        R"("placeholder_only":[],"source_dates":[]})");
    // Unparsable text and a top-level array both count as no document, and a weekend start day is
    // still kept as the first day.
    files.write("{ not json");
    EXPECT_EQ(audit_calendar_coverage(files.paths, CLOCK, day("2026-06-06"))["missing"],
        Json({ "2026-06-06", "2026-06-08", "2026-06-09", "2026-06-10", "2026-06-11", "2026-06-12" }));
    files.write("[]");
    EXPECT_EQ(audit_calendar_coverage(files.paths, CLOCK, day("2026-06-06"))["missing"].size(), 6u);
}

TEST(CalendarCoverageAudit, AFolderFifoOrTooDeepCalendarIsNoDocument)
{
    AuditFiles files;
    auto const arrange = std::vector<std::pair<std::string, std::function<void()>>> {
        { "folder", [&] { testkit::place_odd_file(files.paths.maintained, testkit::OddFile::Folder); } },
        { "FIFO", [&] { testkit::place_odd_file(files.paths.maintained, testkit::OddFile::Fifo); } },
        { "a _meta 100,000 deep",
            [&] {
                // remove_all clears whatever the earlier steps left at the path before a plain
                // file is written there.
                fs::remove_all(files.paths.maintained);
                files.write(R"({"2026-06-08":[{"name":"CPI"}],"_meta":)"
                    + testkit::nested_json_arrays(100'000) + "}");
            } },
    };
    for (auto const& [name, place] : arrange) {
        place();
        EXPECT_EQ(audit_calendar_coverage(files.paths, CLOCK, day("2026-06-08"))["missing"],
            Json({ "2026-06-08", "2026-06-09", "2026-06-10", "2026-06-11", "2026-06-12", "2026-06-15" }))
            << name;
        Json const chosen = choose_calendar_source(files.paths, "2026-06-08", CLOCK, false);
        // The expected detail shows that the live fetch and the cache both failed, so the odd
        // maintained file was not taken as a source.
        EXPECT_EQ(chosen["source_detail"],
            "live failed (no live URL configured (MACRO_CALENDAR_URL unset)); no valid cache")
            << name;
        // Without a readable document no release is found, not even the CPI row written into the
        // deep file.
        EXPECT_FALSE(week_has_major_release(files.paths, "2026-06-08", CLOCK)) << name;
    }
}

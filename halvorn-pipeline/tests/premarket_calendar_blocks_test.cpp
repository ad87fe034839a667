// The coverage and lockout blocks of the pre-market report, line for line.

#include "premarket_report_support.h"

#include <halvorn/data/macros/calendar.h>
#include <halvorn/pipeline/premarket/report/coverage.h>
#include <halvorn/pipeline/premarket/report/lockout.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// These two lines close every expired coverage block expected below.
std::string const FIX_LINE = "     Fix: update data/us_economic_calendar.json with confirmed BLS/Fed/Census "
                             "dates (Macro calendar refresh "
                             "rebuilds today and the next 13 days from the official sources; VERIFY every "
                             "entry before trusting it).";
std::string const UNTIL_LINE = "     Until fixed, affected days are treated as UNKNOWN — not clean.";

// Wednesday 2026-06-10, 08:00 in New York.
CalendarClock run_clock()
{
    // The clock is 08:00 New York time converted to UTC. Calendar ages and the covered trading
    // days in these tests are counted from this run time.
    return calendar_clock_at(
        ny_from_local(Date { date::year { 2026 }, date::June, date::day { 10 } }, 8, 0)->utc);
}

// An officially refreshed calendar whose source entries vary in shape: bls is complete,
// census_bureau has no window end and a null cache age, and fed is a bare number. Each case sets
// its own refreshed_at.
Json calendar_refreshed_at(std::string const& stamp)
{
    Json document = json(R"({"_meta": {"refresh_status": "OFFICIAL_SOURCES", "source_coverage": {
        "bls": {"status": "LIVE", "data_window_start": "2026-06-01", "data_window_end": "2026-12-31",
                "cache_age_days": 0},
        "census_bureau": {"status": "CACHE", "data_window_start": "2026-06-01", "cache_age_days": null},
        "fed": 7}}})");
    document["_meta"]["refreshed_at"] = stamp;
    return document;
}

// calendar may be null, and then the refresh age reads as UNKNOWN, as the expired cases show.
ReportLines coverage_lines(Json const& coverage, Json const* calendar)
{
    ReportLines lines;
    coverage_block_lines(lines, coverage, calendar, run_clock());
    return lines;
}

// The stale line appears only past the 7-day limit, counted from the 2026-06-10 run. A refresh on
// 06-07 is 3 days old and one on 06-03 is 7 days old, so neither is stale. A refresh on 06-02 is 8
// days old, and the stale line is inserted right after the heading.
TEST(CoverageBlock, ExpiredBranchByCalendarAge)
{
    Json const expired = json(R"({"expired": true})");
    std::string const stale_8
        = "     CALENDAR STALE — last official refresh 8 days ago (limit 7d). Re-run Macro calendar refresh.";
    struct Case {
        char const* refreshed_at;
        std::vector<std::string> lines;
    };
    Case const cases[] {
        { "2026-06-07T07:00:00", { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED", FIX_LINE, UNTIL_LINE } },
        { "2026-06-03T07:00:00", { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED", FIX_LINE, UNTIL_LINE } },
        { "2026-06-02T07:00:00", { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED", stale_8, FIX_LINE, UNTIL_LINE } },
        // A refresh stamped in the future is not stale either.
        { "2026-06-20T07:00:00", { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED", FIX_LINE, UNTIL_LINE } },
    };
    for (auto const& c : cases) {
        // Tags any failure with the stamp under test.
        SCOPED_TRACE(c.refreshed_at);
        Json const calendar = calendar_refreshed_at(c.refreshed_at);
        expect_lines(coverage_lines(expired, &calendar), c.lines);
    }
}

// A maintained calendar that does not parse makes the age UNKNOWN and every covered date missing.
// The six dates are today plus the next 5 trading days: 06-10 to 06-12 and 06-15 to 06-17,
// skipping the weekend of 06-13 and 06-14.
TEST(CoverageBlock, ExpiredListsAndAnUnreadableCalendarFile)
{
    // The real audit over a calendar file that is not JSON: every date is missing, the age unknown.
    testkit::TempDir root;
    // Creates the parent folder first so the broken file can be written where the audit looks for
    // it.
    auto const paths = macro_calendar_paths_under(root.path());
    std::filesystem::create_directories(paths.maintained.parent_path());
    std::ofstream(paths.maintained) << "{ not json";
    ReportLines lines;
    append_coverage_block(
        lines, paths, run_clock(), Date { date::year { 2026 }, date::June, date::day { 10 } });
    expect_lines(lines,
        { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED",
            "     CALENDAR STALE — last official refresh UNKNOWN (limit 7d). Re-run Macro calendar refresh.",
            "     NO DATA for: 2026-06-10, 2026-06-11, 2026-06-12, 2026-06-15, 2026-06-16, 2026-06-17",
            FIX_LINE, UNTIL_LINE });

    // In the expired branch confirmed_clean is not listed. A non-string entry such as 5 prints as
    // 5 beside the dates, and the placeholder warning line follows the list.
    Json const coverage
        = json(R"({"expired": true, "missing": ["2026-06-11"], "placeholder_only": ["2026-06-12", 5],
        "confirmed_clean": ["2026-06-10"]})");
    expect_lines(coverage_lines(coverage, nullptr),
        { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED",
            "     CALENDAR STALE — last official refresh UNKNOWN (limit 7d). Re-run Macro calendar refresh.",
            "     NO DATA for: 2026-06-11",
            "     PLACEHOLDER-ONLY (generated guesses, NOT verified releases): 2026-06-12, 5",
            "     Placeholders do NOT count as coverage — a real red-folder event (NFP/CPI/FOMC) could be "
            "invisible on "
            "these dates.",
            FIX_LINE, UNTIL_LINE });
    // An empty element keeps the separators on both sides of it.
    auto const gapped
        = coverage_lines(json(R"({"expired": true, "missing": ["", "2026-06-11", ""]})"), nullptr);
    ASSERT_GE(gapped.size(), 3u);
    EXPECT_EQ(gapped[2], "     NO DATA for: , 2026-06-11, ");
    // An empty placeholder list prints neither placeholder line.
    expect_lines(coverage_lines(json(R"({"expired": true, "placeholder_only": []})"), nullptr),
        { "  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED",
            "     CALENDAR STALE — last official refresh UNKNOWN (limit 7d). Re-run Macro calendar refresh.",
            FIX_LINE, UNTIL_LINE });
}

// With the boolean expired set to false and official refresh metadata, the OK line lists the
// confirmed clean dates and one line follows per source. Each source line pads the uppercased name
// to 7 and the status to 8, with a space after each. BLS plus padding therefore gives five spaces,
// while the 13-character CENSUS_BUREAU overflows and keeps one. A missing window end prints None
// and a null cache age drops the cache part. fed, a bare number, gets an empty status and
// None..None.
TEST(CoverageBlock, OkBranchWithOfficialSources)
{
    Json const calendar = calendar_refreshed_at("2026-06-09T07:00:00");
    expect_lines(
        coverage_lines(
            json(R"({"expired": false, "confirmed_clean": ["2026-06-10", "2026-06-11"]})"), &calendar),
        { "  ✓  Macro calendar coverage OK — today + next 5 trading days covered by official sources (2 "
          "CONFIRMED_CLEAN: 2026-06-10, 2026-06-11).",
            "       BLS     LIVE     window 2026-06-01..2026-12-31, cache 0d",
            "       CENSUS_BUREAU CACHE    window 2026-06-01..None",
            "       FED              window None..None" });

    // The OK line stands alone in four cases: expired is the string "true" rather than the
    // boolean, refresh_status is not official, the coverage is not an object, or it is empty.
    std::string const ok_alone
        = "  ✓  Macro calendar coverage OK — today + next 5 trading days covered by official sources.";
    // Not the boolean true, not an object, no official metadata: the OK line alone.
    Json const unofficial
        = json(R"({"_meta": {"refresh_status": "GENERATED", "source_coverage": {"bls": {}}}})");
    expect_lines(coverage_lines(json(R"({"expired": "true"})"), &unofficial), { ok_alone });
    expect_lines(coverage_lines(json("[true]"), nullptr), { ok_alone });
    expect_lines(coverage_lines(json("{}"), nullptr), { ok_alone });
}

// --- lockout ---------------------------------------------------------------------------------

std::string const CALENDAR_RULE(80, '!');

// Renders the lockout block for one macro context Json into a fresh, empty line list.
ReportLines lockout_lines(Json const& macro)
{
    ReportLines lines;
    append_lockout_block(lines, macro);
    return lines;
}

// The unavailable block prints for a null context and for LIVE_OK with no has_events key. It also
// prints for the statuses " failed " and "Unavailable", the padded one even when has_events is
// true and an intraday event is listed. The block warns that a missing lockout banner is not an
// all-clear.
TEST(LockoutBlock, UnavailableWhenTheCalendarDidNotReport)
{
    std::vector<std::string> const unavailable { "", CALENDAR_RULE,
        "  LOCKOUT STATUS: UNAVAILABLE — macro calendar did not report", CALENDAR_RULE, "",
        "  Event windows are UNKNOWN for today. Absence of a lockout banner",
        "  below is NOT an all-clear — verify the calendar manually.", "", CALENDAR_RULE, "" };
    char const* const contexts[] {
        "null",
        R"({"macro_source_status": "LIVE_OK"})",
        R"({"macro_source_status": " failed ", "has_events": true, "events": [
            {"name": "CPI", "time_et": "08:30", "caution_start": "09:50:00", "caution_end": "10:20:00"}]})",
        R"({"macro_source_status": "Unavailable", "has_events": false})",
    };
    for (char const* context : contexts) {
        SCOPED_TRACE(context);
        expect_lines(lockout_lines(json(context)), unavailable);
    }
}

// No lines at all print in three cases: has_events is false despite listed events, every event is
// premarket or has an empty caution_start, or events is not an array. A has_events key with no
// source status does not count as unavailable.
TEST(LockoutBlock, NothingWithoutAnIntradayWindow)
{
    char const* const contexts[] {
        R"({"macro_source_status": "LIVE_OK", "has_events": false, "events": [
            {"name": "ISM", "time_et": "10:00", "caution_start": "09:50:00", "caution_end": "10:20:00"}]})",
        R"({"macro_source_status": "LOCAL_ONLY", "has_events": true, "events": [
            {"name": "CPI", "time_et": "08:30", "is_premarket": true, "caution_start": "08:20:00", "caution_end": "08:45:00"},
            {"name": "Claims", "time_et": "10:00", "caution_start": "", "caution_end": "10:20:00"}]})",
        R"({"has_events": true, "events": "none"})",
    };
    for (char const* context : contexts) {
        SCOPED_TRACE(context);
        expect_lines(lockout_lines(json(context)), {});
    }
}

TEST(LockoutBlock, WindowsInTimeOrderWithMissingAndUnreadableTimes)
{
    Json const macro
        = json(R"({"macro_source_status": "LIVE_FAILED_FALLBACK_LOCAL", "has_events": true, "events": [
        {"name": "Fed speaker", "caution_start": "13:50:00", "caution_end": "14:10:00", "risk_score": 8},
        {"name": "FOMC Minutes", "time_et": "14:00", "caution_start": "13:50:00", "caution_end": "14:30:00", "risk_score": 8},
        {"name": "Auction", "time_et": "TBD", "caution_start": "09:50", "caution_end": "soon", "risk_score": "high"},
        {"name": "ISM Manufacturing PMI", "time_et": "10:00", "is_premarket": false, "caution_start": "09:50:00",
         "caution_end": "10:20:00", "risk_score": 7},
        {"name": "JOLTS", "time_et": "10:00", "caution_start": "09:55:00", "caution_end": "10:15:00", "risk_score": 7.5},
        {"name": "Oil inventories", "time_et": "10:30", "caution_start": "10:25:00", "caution_end": "10:40:00"}]})");
    // Windows sort by caution start: 9:50, 9:55, 10:25, then both 13:50 windows, with FOMC Minutes
    // ahead of the earlier-listed Fed speaker. Auction comes last because its 09:50 without
    // seconds does not read and prints empty. HH:MM:SS times print in 12-hour form without a
    // leading zero; a missing time_et prints N/A and TBD prints as given. A risk of 7.5 is kept, a
    // missing one prints N/A and "high" is copied as is. At the tie on 8, FOMC Minutes is named,
    // not Fed speaker. The final clear time is the latest readable end, 14:30.
    expect_lines(lockout_lines(macro),
        { "", CALENDAR_RULE, "  LOCKOUT ACTIVE — 6 intraday event window(s) today",
            "  Highest risk: FOMC Minutes  (8/10)", CALENDAR_RULE, "",
            "  ISM Manufacturing PMI  at 10:00 AM ET   (risk 7/10)",
            "    NO NEW ENTRIES:  9:50 AM  through  10:20 AM", "  JOLTS  at 10:00 AM ET   (risk 7.5/10)",
            "    NO NEW ENTRIES:  9:55 AM  through  10:15 AM",
            "  Oil inventories  at 10:30 AM ET   (risk N/A/10)",
            "    NO NEW ENTRIES:  10:25 AM  through  10:40 AM", "  FOMC Minutes  at 2:00 PM ET   (risk 8/10)",
            "    NO NEW ENTRIES:  1:50 PM  through  2:30 PM", "  Fed speaker  at N/A ET   (risk 8/10)",
            "    NO NEW ENTRIES:  1:50 PM  through  2:10 PM", "  Auction  at TBD ET   (risk high/10)",
            "    NO NEW ENTRIES:    through  ", "",
            "  ORB setups that trigger BEFORE these windows carry binary event risk.",
            "  3/3 aligned tickers retain structural validity after a window clears.",
            "  Final window clears at 2:30 PM.", "", CALENDAR_RULE, "" });

    // One window whose end does not read: the clear time is empty.
    Json const single = json(R"({"macro_source_status": "LIVE_OK", "has_events": true, "events": [
        {"name": "GDP", "time_et": "08:30", "caution_start": "10:00:00", "caution_end": "10:30"}]})");
    // GDP at 08:30 still gets a window, because its caution window runs from 10:00 to 10:30 and it
    // has no is_premarket key.
    ReportLines const lines = lockout_lines(single);
    // The 15 lines are: blank, rule, heading, highest risk, rule, blank, the event and its window,
    // blank, the two notes, the clear line, blank, rule, blank. The unreadable 10:30 end leaves
    // both the window end and the clear time empty.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[3], "  Highest risk: GDP  (N/A/10)");
    EXPECT_EQ(lines[7], "    NO NEW ENTRIES:  10:00 AM  through  ");
    EXPECT_EQ(lines[11], "  Final window clears at .");
}

}
}

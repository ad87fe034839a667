/*
 * Exercises the calendar refresh path: event match keys, merging of official rows, rebuilding the
 * window, counting confirmed events and reading the old file. Rows built by row go through
 * merge_official_events. Its document is passed as the new window to rebuild_calendar_window,
 * together with a previous calendar, a cadence-major count and a coverage object. The rebuild
 * either returns a refusal or a calendar with its counts. All dates sit in one fixed two-week
 * window and a fixed clock, so the stamped metadata and the expected dumps are exact.
 */
#include <halvorn/data/macros/calendar.h>
#include <halvorn/data/macros/official.h>

#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace halvorn;
namespace fs = std::filesystem;

namespace {

// value() is taken unchecked, so only literals known to parse belong here.
Date date_of(std::string_view text)
{
    return parse_iso_date(text).value();
}

// Every row carries agency "BLS", and the defaults give a "bls" source at 08:30, so a test names
// the source and time only where a tie or an order depends on them. The dumps below show that
// official_event_json also adds a country of "US".
Json row(std::string date, std::string event, std::string confidence, std::string source_id = "bls",
    std::string time = "08:30")
{
    return official_event_json(date, time, event, "BLS", source_id, confidence);
}

// Monday 2026-06-08 to Sunday 2026-06-21: Thursdays 06-11 and 06-18.
Date const START = date_of("2026-06-08");
Date const END = date_of("2026-06-21");
// A fixed clock makes refreshed_at and last_reviewed in the rebuilt _meta come out as exactly
// 2026-06-08T06:30:05 and 2026-06-08.
CalendarDateTime const WINDOW_NOW = parse_plain_calendar_datetime("2026-06-08T06:30:05").value();

}

// Every parenthesised group is dropped, a nested one as a whole. The rest is lower-cased and each
// run of punctuation or spaces becomes one space. An unclosed "(" counts as punctuation, so its
// text stays, and a name with no letters maps to the empty key.
TEST(EventMatchKey, ParenthesesCaseAndPunctuation)
{
    EXPECT_EQ(event_match_key("Consumer Price Index (CPI)"), "consumer price index");
    EXPECT_EQ(event_match_key("consumer  price-index"), "consumer price index");
    EXPECT_EQ(event_match_key("CPI (m/m)"), "cpi");
    EXPECT_EQ(event_match_key("GDP (Q1 (adv)) final"), "gdp final");
    EXPECT_EQ(event_match_key("Retail Sales (unclosed"), "retail sales unclosed");
    EXPECT_EQ(event_match_key("—!"), "");
}

// Rows dated 06-22 and 06-07 fall outside START..END, the bare string is not an object and
// "2026/06/10" is not an ISO date, so none of them reach the output. Rows that share a date and
// match key collapse to one. bea's CONFIRMED CPI replaces bls's earlier EXPECTED_WEEKLY row, and
// census's later CONFIRMED CPI does not displace it. In the expected dump each date's rows come
// out in ascending time: 07:00 before 10:00, and 08:30 before 08:31.
TEST(MergeOfficialEvents, DuplicatesConfirmedPrecedenceOrderAndWindow)
{
    std::vector<std::vector<Json>> sources = {
        { row("2026-06-10", "CPI (m/m)", "EXPECTED_WEEKLY", "bls", "08:30"), row("2026-06-10", "Retail", "confirmed"),
            row("2026-06-22", "PPI", "CONFIRMED"), row("2026-06-07", "PPI", "CONFIRMED"), Json("not a row"),
            row("2026/06/10", "Bad", "CONFIRMED") },
        { row("2026-06-10", "CPI", "CONFIRMED", "bea", "08:31"), row("2026-06-10", "retail", "EXPECTED_WEEKLY", "bea"),
            row("2026-06-09", "(only)", "UNKNOWN", "bea", "10:00"), row("2026-06-09", "?!", "UNKNOWN", "fed", "09:00") },
        { row("2026-06-10", "CPI", "CONFIRMED", "census"), row("2026-06-09", "Payrolls", "UNKNOWN", "census", "07:00") },
    };
    auto const merged = merge_official_events(sources, START, END);
    // No row comes from a "cadence" source, so nothing counts as a generated major.
    EXPECT_EQ(merged.generated_major_count, 0);
    // 06-09: the two rows without letters share the empty key; 06-10: confirmed CPI from bea wins
    // over the earlier expected row and keeps its place; lower-case "confirmed" does not beat.
    EXPECT_EQ(merged.document.dump(),
        R"({"2026-06-09":[)"
        R"({"agency":"BLS","confidence":"UNKNOWN","country":"US","event":"Payrolls","source_id":"census","time":"07:00"},)"
        R"j({"agency":"BLS","confidence":"UNKNOWN","country":"US","event":"(only)","source_id":"bea","time":"10:00"}],)j"
        R"("2026-06-10":[)"
        R"({"agency":"BLS","confidence":"confirmed","country":"US","event":"Retail","source_id":"bls","time":"08:30"},)"
        R"({"agency":"BLS","confidence":"CONFIRMED","country":"US","event":"CPI","source_id":"bea","time":"08:31"}]})");
}

TEST(MergeOfficialEvents, CadenceMajorsAreCounted)
{
    std::vector<std::vector<Json>> sources = { { row("2026-06-12", "Nonfarm Payrolls", "EXPECTED", "cadence"),
        row("2026-06-12", "Nonfarm Payrolls", "EXPECTED", "bls", "09:00"), row("2026-06-15", "Beige Book", "X", "cadence"),
        row("2026-06-16", "FOMC Rate Decision", "X", "cadence") } };
    // Three cadence rows go in and the expected count is 2. The bls Nonfarm Payrolls row shares a
    // date and match key with the cadence one.
    EXPECT_EQ(merge_official_events(sources, START, END).generated_major_count, 2);
}

// previous holds three confirmed rows inside the window (CPI, lower-case NFP and X) and JOLTS
// outside it. prev_confirmed of 3 shows that this count ignores case and stays within the window,
// and the empty new window would keep none of them.
TEST(RebuildCalendarWindow, RefusalsInOrder)
{
    Json const previous = { { "2026-06-10", { row("2026-06-10", "CPI", "CONFIRMED") } },
        { "2026-06-12", { row("2026-06-12", "NFP", "confirmed"), row("2026-06-12", "X", "CONFIRMED") } },
        { "2026-06-30", { row("2026-06-30", "JOLTS", "CONFIRMED") } } };
    // With both refusal conditions true, a nonzero cadence-major count is reported before the
    // erase check.
    auto const majors = rebuild_calendar_window(previous, Json::object(), 1, Json::object(), START, END, WINDOW_NOW);
    EXPECT_EQ(refresh_refused_text(majors.error()), "refresh refused: CadenceGeneratedMajors { count: 1 }");
    auto const erase = rebuild_calendar_window(previous, Json::object(), 0, Json::object(), START, END, WINDOW_NOW);
    EXPECT_EQ(refresh_refused_text(erase.error()), "refresh refused: WouldEraseConfirmed { prev_confirmed: 3 }");
    // calendar_refresh_guard_text gives the bare guard form, which refresh_refused_text prefixes
    // with "refresh refused: ".
    EXPECT_EQ(calendar_refresh_guard_text(WouldEraseConfirmed { 7 }), "WouldEraseConfirmed { prev_confirmed: 7 }");

    // Confirmed events only outside the window: rebuilt, and the window's old dates go.
    Json const outside = { { "2026-06-30", { row("2026-06-30", "JOLTS", "CONFIRMED") } },
        { "2026-06-09", { row("2026-06-09", "Old", "EXPECTED") } } };
    auto const rebuilt = rebuild_calendar_window(outside, Json::object(), 0, Json::object(), START, END, WINDOW_NOW);
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->calendar.contains("2026-06-09"));
    EXPECT_TRUE(rebuilt->calendar.contains("2026-06-30"));
    // Nothing confirmed lay inside the window, so there was nothing to erase and no refusal.
    EXPECT_EQ(rebuilt->prev_confirmed, 0);
}

TEST(RebuildCalendarWindow, WindowReplacedOutsideKeptMetaStampedAndClaimsThursdays)
{
    Json const previous = {
        { "2026-06-07", { row("2026-06-07", "Before", "CONFIRMED") } },
        { "2026-06-10", { row("2026-06-10", "CPI", "CONFIRMED"), row("2026-06-10", "PPI", "CONFIRMED") } },
        { "2026-06-22", { row("2026-06-22", "After", "CONFIRMED") } },
        { "2026-06-15", Json::array() },
        { "notes", "hand-written" },
        { "_meta", { { "reviewer", "kept" }, { "refresh_status", "MANUAL" }, { "generated_major_count", 9 } } },
    };
    // The new window holds one confirmed CPI on 06-10 and a claims row on Thursday 06-11. Nothing
    // in it comes from cadence.
    auto const window = merge_official_events(
        std::vector<std::vector<Json>> { { row("2026-06-10", "CPI", "CONFIRMED"),
            row("2026-06-11", "Initial Jobless Claims", "EXPECTED_WEEKLY", "dol") } },
        START, END);
    Json const coverage = { { "bls", { { "status", "LIVE" } } } };
    auto const rebuilt = rebuild_calendar_window(previous, window.document, 0, coverage, START, END, WINDOW_NOW);
    ASSERT_TRUE(rebuilt);
    // Confirmed rows in the window drop from two to one, so confirmed_dropped is set, yet the
    // rebuild succeeds, unlike the three-to-zero case above.
    EXPECT_EQ(rebuilt->prev_confirmed, 2);
    EXPECT_EQ(rebuilt->new_confirmed, 1);
    EXPECT_TRUE(rebuilt->confirmed_dropped);
    // Each Thursday in the window is checked for claims, and only 06-11 has an Initial Jobless
    // Claims row.
    EXPECT_EQ(rebuilt->missing_claims_dates, (std::vector<std::string> { "2026-06-18" }));
    Json const& calendar = rebuilt->calendar;
    EXPECT_TRUE(calendar.contains("2026-06-07"));
    EXPECT_TRUE(calendar.contains("2026-06-22"));
    // 06-15 lies inside the window and is absent from the new document, so even its empty array
    // goes. Dates outside the window and non-date keys such as notes are carried over.
    EXPECT_FALSE(calendar.contains("2026-06-15"));
    EXPECT_EQ(calendar["notes"], "hand-written");
    EXPECT_EQ(calendar["2026-06-10"].size(), 1u);
    // _meta is merged rather than replaced. reviewer survives from the old file, while
    // refresh_status and generated_major_count are overwritten along with the newly stamped
    // fields. source_coverage is the coverage object passed in.
    EXPECT_EQ(calendar["_meta"].dump(),
        R"({"generated_major_count":0,"last_reviewed":"2026-06-08","note":"Window rebuilt automatically from )"
        R"(official sources. Weekly claims are EXPECTED_WEEKLY (DOL cadence). Beige Book not yet emitted (declared )"
        R"(v1 gap).","refresh_status":"OFFICIAL_SOURCES","refresh_window":{"end":"2026-06-21","start":"2026-06-08"},)"
        R"("refreshed_at":"2026-06-08T06:30:05","reviewer":"kept","source_coverage":{"bls":{"status":"LIVE"}}})");

    // Both Thursdays missing without claims; neither with them. A non-object previous file is replaced.
    auto const bare = rebuild_calendar_window(Json::array({ 1, 2 }), Json::object(), 0, Json::object(), START, END, WINDOW_NOW);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->missing_claims_dates, (std::vector<std::string> { "2026-06-11", "2026-06-18" }));
    // Only _meta remains, because the non-object previous contributes nothing and the new window
    // is empty.
    EXPECT_EQ(bare->calendar.size(), 1u);
    EXPECT_TRUE(bare->calendar["_meta"].is_object());
    // expected_claims_rows supplies rows for the window's Thursdays, so after merging no date is
    // missing. A null previous is accepted like the array above.
    auto const claims = merge_official_events(
        std::vector<std::vector<Json>> { expected_claims_rows(START, END) }, START, END);
    EXPECT_TRUE(rebuild_calendar_window(Json(nullptr), claims.document, 0, Json::object(), START, END, WINDOW_NOW)
                    ->missing_claims_dates.empty());
}

TEST(CountConfirmedEvents, BoundsKeysAndCase)
{
    Json const document = { { "2026-06-10", { { { "confidence", "Confirmed" } }, { { "confidence", "EXPECTED" } }, "CONFIRMED" } },
        { "2026-06-11", { { "confidence", "CONFIRMED" } } }, { "_2026-06-10", { { { "confidence", "CONFIRMED" } } } },
        { "2026-6-12", { { { "confidence", "CONFIRMED" } } } }, { "2026-06-30", { { { "confidence", "CONFIRMED" } } } } };
    // Only arrays under keys that parse as ISO dates count, and within them only object entries.
    // "Confirmed" on 06-10 and the row on 06-30 give 2. The underscore key, the unpadded
    // "2026-6-12", the bare string and 06-11, whose value is an object, add nothing.
    EXPECT_EQ(count_confirmed_events(document, std::nullopt, std::nullopt), 2);
    // Both bounds are inclusive: 06-10 is kept and 06-30 falls out, which leaves 1.
    EXPECT_EQ(count_confirmed_events(document, date_of("2026-06-10"), date_of("2026-06-29")), 1);
    EXPECT_EQ(count_confirmed_events(Json::array(), std::nullopt, std::nullopt), 0);
}

TEST(ReadCalendarForRefresh, OnlyAMissingFileIsEmpty)
{
    halvorn::testkit::TempDir dir;
    // A missing file reads as an empty object, so a first refresh starts from nothing. Every other
    // failure is an error with its own text.
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "none.json").value(), Json::object());
    std::ofstream(dir.path() / "typo.json") << R"({"2026-06-10": [}})";
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "typo.json").error(), "not valid JSON");
    fs::create_directories(dir.path() / "folder.json");
    // The directory error carries the system's message.
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "folder.json").error(), "Is a directory");
    halvorn::testkit::place_odd_file(dir.path() / "fifo.json", halvorn::testkit::OddFile::Fifo);
    // A FIFO opened for reading with no writer would block, so the file type is rejected before
    // reading.
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "fifo.json").error(), "not a regular file");
    std::ofstream(dir.path() / "deep.json")
        << R"({"_meta":)" << halvorn::testkit::nested_json_arrays(10'000) << "}";
    // 10,000 nested arrays pass the 512-level limit and are refused with this text.
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "deep.json").error(), "nested deeper than 512 levels");
    std::ofstream(dir.path() / "array.json") << "[1]";
    // Valid JSON that is not an object is returned as-is, leaving its handling to the rebuild.
    EXPECT_EQ(read_calendar_for_refresh(dir.path() / "array.json").value(), Json::array({ 1 }));
}

/*
 * Tests the macro calendar's parsing and writing. It covers where the maintained and cache files
 * live, and how normalize_macro_event turns a loose row into a fixed event object: name aliases,
 * impact rules, caution windows and release-time notes. It also covers calendar datetime parsing
 * and reading a calendar in object or array form. Last, write_json_atomic writes through a temp
 * file, so a concurrent reader sees only whole documents.
 */
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/macros/calendar.h>

#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Returns the raw bytes of the file, or an empty string when it cannot be opened.
std::string read_calendar_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Maps a rejected row to the string "rejected", so each case compares one Json value.
Json normalized(Json const& row)
{
    return normalize_macro_event(row).value_or(Json("rejected"));
}

// Gives the field's text or "?" when it is absent, and "rejected" when normalising produced the
// marker instead of an object.
std::string text_of(Json const& event, char const* key)
{
    return event.is_object() ? event.value(key, std::string("?")) : std::string("rejected");
}

}

TEST(MacroCalendarPaths, BothFilesUnderTheDataFolder)
{
    auto const paths = macro_calendar_paths_under("/srv/halvorn");
    EXPECT_EQ(paths.maintained, fs::path("/srv/halvorn/data/us_economic_calendar.json"));
    EXPECT_EQ(paths.cache, fs::path("/srv/halvorn/data/macro_cache/macro_calendar.json"));
}

TEST(MacroEventNormaliser, CpiRowInFull)
{
    Json const event = normalized({ { "event", "CPI (Consumer Price Index)" }, { "time", "08:30" },
        { "country", "US" }, { "source", " BLS " }, { "confidence", "high" }, { "risk_score", 1 } });
    // Source is trimmed and lowercased and confidence is uppercased. The CPI rule replaces the
    // given risk_score of 1 with 9, and the 08:30 time picks the pre-market note.
    EXPECT_EQ(event.dump(),
        R"j({"caution_after_min":25,"caution_before_min":0,"confidence":"HIGH","event_family":"CPI","impact":"VERY_HIGH",)j"
        R"j("market_focus":"CPI (Consumer Price Index): VERY_HIGH-impact US macro release. Rates-sensitive names (QQQ, IWM, )j"
        R"j(financials) and the broad tape can react. Confirm the print and the market's reaction before acting.",)j"
        R"j("name":"CPI (Consumer Price Index)","orb_note":"Pre-market release — prices into the opening gap. Let the first )j"
        R"j(15-minute range establish cleanly before trading the ORB.","risk_score":9,"source":"bls","time_et":"08:30"})j");
}

TEST(MacroEventNormaliser, RuleOrderAndImportanceThatOnlyRaises)
{
    struct Case {
        Json row;
        std::string impact;
        int risk;
        int before;
        int after;
        std::string family;
    };
    // A family rule beats a lower given impact, so payrolls stay VERY_HIGH when LOW is given. A
    // given impact only raises the default: " very_high " lifts LOW after trimming and case
    // folding, and an unknown word is ignored. Family rows get no caution before the release;
    // other rows get 5 minutes.
    std::vector<Case> const cases {
        { { { "name", "FOMC Meeting Minutes" } }, "HIGH", 7, 0, 15, "FOMC" },
        { { { "name", "Core CPI m/m" } }, "VERY_HIGH", 9, 0, 25, "CPI" },
        { { { "name", "ADP Non-Farm Employment Change" } }, "MEDIUM", 5, 0, 15, "ADP" },
        { { { "name", "Treasury 10-Year Note Auction" } }, "MEDIUM", 4, 5, 10, "AUCTION" },
        { { { "name", "Initial Jobless Claims" }, { "importance", "high" } }, "HIGH", 7, 0, 15,
            "JOBLESS_CLAIMS" },
        { { { "name", "Nonfarm Payrolls" }, { "impact", "LOW" } }, "VERY_HIGH", 9, 0, 25, "NFP" },
        { { { "name", "Wholesale Inventories" } }, "LOW", 2, 5, 10, "" },
        { { { "name", "Wholesale Inventories" }, { "impact", " very_high " } }, "VERY_HIGH", 9, 5, 10, "" },
        { { { "name", "Wholesale Inventories" }, { "impact", "CRITICAL" } }, "LOW", 2, 5, 10, "" },
        { { { "name", "Fed Chair Powell Speaks" }, { "impact", "MEDIUM" } }, "VERY_HIGH", 9, 5, 20, "" },
        { { { "name", "Consumer Credit" } }, "LOW", 3, 5, 10, "" },
        { { { "name", "Continuing Jobless Claims" } }, "LOW", 3, 0, 15, "JOBLESS_CLAIMS" },
    };
    for (auto const& c : cases) {
        Json const event = normalized(c.row);
        SCOPED_TRACE(c.row.dump());
        ASSERT_TRUE(event.is_object());
        EXPECT_EQ(event["impact"], c.impact);
        EXPECT_EQ(event["risk_score"], c.risk);
        EXPECT_EQ(event["caution_before_min"], c.before);
        EXPECT_EQ(event["caution_after_min"], c.after);
        EXPECT_EQ(event["event_family"], c.family);
    }
    // The name is trimmed before it is written into market_focus.
    EXPECT_EQ(text_of(normalized({ { "name", " Initial Jobless Claims " } }), "market_focus"),
        "Initial Jobless Claims: labor-market release. Rates-sensitive names and the broad tape can react. "
        "Confirm the "
        "print and market reaction before acting.");
}

TEST(MacroEventNormaliser, AliasOrderUnusableMembersAndCountry)
{
    struct Case {
        Json row;
        std::string name; // "rejected" when dropped
    };
    // Zero, false, null, an empty or blank string and a missing key pass lookup on to the next
    // alias. A non-zero number, true or an array rejects the row. A non-text time or impact and a
    // non-US country reject it too. A country is trimmed and case-folded, and an empty country
    // falls back to countryCode.
    std::vector<Case> const cases {
        { { { "name", 5 }, { "event", "GDP" } }, "rejected" },
        { { { "name", 0 }, { "event", "GDP" } }, "GDP" },
        { { { "name", false }, { "title", nullptr }, { "indicator", "GDP" } }, "GDP" },
        { { { "name", "" }, { "event", " Retail Sales " } }, "Retail Sales" },
        { { { "name", true }, { "event", "GDP" } }, "rejected" },
        { { { "name", Json::array({ "GDP" }) } }, "rejected" },
        { { { "name", "   " } }, "rejected" },
        { { { "event", "GDP" }, { "time", 830 } }, "rejected" },
        { { { "event", "GDP" }, { "impact", 3 } }, "rejected" },
        { { { "event", "GDP" }, { "country", "Euro Area" } }, "rejected" },
        { { { "event", "GDP" }, { "country", "  usa " } }, "GDP" },
        { { { "event", "GDP" }, { "country", "" }, { "countryCode", "United States" } }, "GDP" },
        { { { "event", "GDP" }, { "country", Json::object() } }, "rejected" },
        { { { "event", "GDP" }, { "source", 7 }, { "confidence", true } }, "GDP" },
        { Json::array({ "GDP" }), "rejected" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text_of(normalized(c.row), "name"), c.name) << c.row.dump();
    // A non-text source or confidence becomes an empty string instead of rejecting the row.
    Json const odd = normalized({ { "event", "GDP" }, { "source", 7 }, { "confidence", true } });
    EXPECT_EQ(odd["source"], "");
    EXPECT_EQ(odd["confidence"], "");

    // A non-object gives an empty string, not nullopt, and the text found is returned untrimmed.
    EXPECT_EQ(first_text_field(Json("x"), { "name" }), std::string());
    EXPECT_EQ(first_text_field({ { "a", 0.0 }, { "b", " x " } }, { "a", "b" }), std::string(" x "));
    EXPECT_EQ(first_text_field({ { "a", 0.5 }, { "b", "x" } }, { "a", "b" }), std::nullopt);
}

TEST(MacroEventNormaliser, ReleaseTimeAndTimingNotes)
{
    struct Case {
        Json row;
        std::string time_et;
        std::string note_start;
    };
    std::string const pre = "Pre-market release";
    std::string const inside = "Release lands INSIDE";
    std::string const outside = "Release is outside";
    std::string const confirm = "Confirm event timing";
    // Before 09:30 is pre-market, 09:30 through 11:30 is inside, and later is outside. Text that
    // does not read as hours and minutes is kept as given with the confirm note. A datetime gives
    // its own wall-clock time, with no conversion. A missing or unusable time falls back to 08:30.
    std::vector<Case> const cases {
        { { { "time_et", "09:29" } }, "09:29", pre },
        { { { "time_et", "09:30" } }, "09:30", inside },
        { { { "time", "09:35" } }, "09:35", inside },
        { { { "time_et", "11:30" } }, "11:30", inside },
        { { { "time_et", "11:31" } }, "11:31", outside },
        { { { "time_et", " 14:00 " } }, "14:00", outside },
        { { { "time_et", "8:30 AM" } }, "8:30 AM", confirm },
        { { { "time_et", "TBD" } }, "TBD", confirm },
        { { { "time_et", "08:30:00" } }, "08:30:00", confirm },
        { { { "time_et", " 9 : 45 " } }, "9 : 45", inside },
        { { { "datetime", "2026-06-05T12:30:00Z" } }, "12:30", outside },
        { { { "datetime", "2026-06-05T10:00:00-04:00" } }, "10:00", inside },
        { { { "time_et", "" }, { "datetime", "2026-06-05 07:45:00.250" } }, "07:45", pre },
        { { { "datetime", "next tuesday" } }, "08:30", pre },
        { { { "datetime", 20260605 } }, "08:30", pre },
        { Json::object(), "08:30", pre },
    };
    for (auto const& c : cases) {
        Json row = c.row;
        // Every case uses the same name, which has no family rule, so only the time decides the
        // note.
        row["name"] = "Wholesale Inventories";
        Json const event = normalized(row);
        EXPECT_EQ(text_of(event, "time_et"), c.time_et) << row.dump();
        EXPECT_TRUE(text_of(event, "orb_note").starts_with(c.note_start)) << row.dump();
    }
}

TEST(MacroCalendarDatetime, LayoutsAndOffsets)
{
    auto text = [](std::string_view input) {
        auto const parsed = parse_calendar_datetime(input);
        // Prints the parsed wall-clock time and marks any fractional second.
        return parsed ? parsed->format("%Y-%m-%dT%H:%M:%S") + (parsed->nanos ? "+frac" : "")
                      : std::string("none");
    };
    EXPECT_EQ(text("2026-06-05T08:30:00+09:00"), "2026-06-05T08:30:00"); // its own wall clock
    EXPECT_EQ(text("2026-06-05 08:30:00.5z"), "2026-06-05T08:30:00+frac");
    EXPECT_EQ(text("2026-06-05T08:30:00.125"), "2026-06-05T08:30:00+frac");
    EXPECT_EQ(text("2026-06-05T08:30"), "2026-06-05T08:30:00");
    EXPECT_EQ(text("2026-06-05 08:30:15"), "2026-06-05T08:30:15");
    EXPECT_EQ(text("2026-06-05"), "2026-06-05T00:00:00");
    // Rejected: a space-separated time without seconds, a one-digit hour, an impossible day, hour
    // 24, a one-digit offset hour, a dot with no digits after it, empty text, and a time alone.
    for (std::string_view bad : { "2026-06-05 08:30", "2026-06-05T8:30", "2026-02-30", "2026-06-05T24:00",
             "2026-06-05T08:30:00+2:00", "2026-06-05T08:30:00.", "", "08:30" })
        EXPECT_EQ(text(bad), "none") << bad;

    auto const stamped = parse_rfc3339_with_offset("2026-06-05T08:30:00-04:00");
    ASSERT_TRUE(stamped);
    // Here the offset is kept: utc() turns 08:30 at -04:00 into 12:30.
    EXPECT_EQ(stamped->utc().format("%Y-%m-%dT%H:%M:%S"), "2026-06-05T12:30:00");
    CalendarDateTime const a { date::local_days { Date { date::year { 2026 }, date::June, date::day { 5 } } },
        100 };
    CalendarDateTime const b { a.seconds + std::chrono::seconds { 10 }, 50 };
    EXPECT_EQ(whole_seconds_between(b, a), 9); // 9.99999995 s, truncated toward zero both ways
    EXPECT_EQ(whole_seconds_between(a, b), -9);
    // With b's nanos at 200, b is 10 s plus 100 ns after a, which truncates to 10.
    EXPECT_EQ(whole_seconds_between(CalendarDateTime { b.seconds, 200 }, a), 10);
}

TEST(MacroCalendarDocument, ObjectAndArrayForms)
{
    // In the object form each key is a date and its value a list. A row without a usable name is
    // dropped, and a key counts as present even when its value is not a list.
    Json const object_form = { { "_meta", { { "refresh_status", "OFFICIAL_SOURCES" } } },
        { "2026-06-05",
            Json::array({ { { "name", "Nonfarm Payrolls" } }, { { "name", 5 } }, { { "name", "GDP" } } }) },
        { "2026-06-06", Json::array() }, { "2026-06-07", "not a list" } };
    auto const events = events_for_date(object_form, "2026-06-05");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["name"], "Nonfarm Payrolls");
    EXPECT_EQ(events[1]["name"], "GDP");
    EXPECT_TRUE(events_for_date(object_form, "2026-06-06").empty());
    EXPECT_TRUE(calendar_has_date(object_form, "2026-06-06"));
    EXPECT_TRUE(calendar_has_date(object_form, "2026-06-07"));
    EXPECT_TRUE(events_for_date(object_form, "2026-06-07").empty());
    EXPECT_FALSE(calendar_has_date(object_form, "2026-06-08"));

    // In the array form a row's date, or its day when the date is empty, matches when the text
    // starts with the asked day. A numeric date and a bare string element are skipped, though the
    // numeric one is kept in the list.
    Json const array_form = Json::array({ { { "date", "2026-06-05T08:30:00" }, { "name", "CPI" } },
        { { "date", "" }, { "day", "2026-06-05" }, { "name", "PPI" } },
        { { "date", "2026-06-04" }, { "name", "GDP" } }, { { "date", 20260605 }, { "name", "Retail Sales" } },
        "2026-06-05" });
    auto const listed = events_for_date(array_form, "2026-06-05");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["name"], "CPI");
    EXPECT_EQ(listed[1]["name"], "PPI");
    EXPECT_TRUE(calendar_has_date(array_form, "2026-06-04"));
    EXPECT_FALSE(calendar_has_date(array_form, "2026-06-03"));
    // A bare string is neither form, so it has no dates.
    EXPECT_FALSE(calendar_has_date(Json("2026-06-05"), "2026-06-05"));
    EXPECT_TRUE(events_for_date(Json(nullptr), "2026-06-05").empty());
}

TEST(MacroCalendarHelpers, TextFields)
{
    Json const row = { { "date", "2026-06-05" }, { "time", 830 }, { "empty", "" } };
    EXPECT_EQ(json_str_field(row, "date"), "2026-06-05");
    // A non-string value, or a row that is not an object, gives an empty string.
    EXPECT_EQ(json_str_field(row, "time"), "");
    EXPECT_EQ(json_str_field(Json::array({ "date" }), "date"), "");
    EXPECT_EQ(json_str_field_or(Json::array(), "date", "fallback"), "fallback");
    EXPECT_EQ(json_str_field_or(row, "time", "fallback"), "fallback");
    // The fallback applies only when the value is missing or not text; an empty string is kept.
    EXPECT_EQ(json_str_field_or(row, "empty", "fallback"), "");
}

TEST(WriteJsonAtomic, TempNamesAndByteExactText)
{
    // The last extension is replaced with .json.tmp: a.b.txt becomes a.b.json.tmp. A name with no
    // extension, or one starting with a dot, just gets .json.tmp appended.
    EXPECT_EQ(json_temp_path("/d/bls.json"), fs::path("/d/bls.json.tmp"));
    EXPECT_EQ(json_temp_path("/d/us_economic_calendar.json"), fs::path("/d/us_economic_calendar.json.tmp"));
    EXPECT_EQ(json_temp_path("/d/calendar"), fs::path("/d/calendar.json.tmp"));
    EXPECT_EQ(json_temp_path("/d/.cache"), fs::path("/d/.cache.json.tmp"));
    EXPECT_EQ(json_temp_path("/d/a.b.txt"), fs::path("/d/a.b.json.tmp"));

    TempDir dir;
    fs::path const target = dir.path() / "data" / "official_cache" / "bls.json";
    Json const value
        = { { "source", "bls" }, { "rows", Json::array({ { { "date", "2026-06-05" }, { "x", 1.5 } } }) },
              { "meta", Json::object() }, { "nan", std::nan("") } };
    // The data and official_cache folders do not exist yet, so the write has to create them.
    ASSERT_TRUE(write_json_atomic(target, value));
    // Keys come out sorted with a two-space indent, NaN is written as null, and there is no
    // trailing newline.
    EXPECT_EQ(read_calendar_file(target),
        "{\n  \"meta\": {},\n  \"nan\": null,\n  \"rows\": [\n    {\n      \"date\": \"2026-06-05\",\n      "
        "\"x\": 1.5\n"
        "    }\n  ],\n  \"source\": \"bls\"\n}");
    // No temp file is left behind once the write succeeds.
    EXPECT_TRUE(temp_files_of(json_temp_path(target)).empty());
    ASSERT_TRUE(write_json_atomic(target, Json::array()));
    // An empty array is written compact, as [].
    EXPECT_EQ(read_calendar_file(target), "[]");
}

TEST(WriteJsonAtomic, ReadOnlyFolderLeavesTheTargetUntouched)
{
    // Root ignores folder permissions: there the folder is a small file system remounted read-only.
    TempDir dir;
    bool const as_root = ::geteuid() == 0;
    if (as_root && ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    fs::path const target = dir.path() / "calendar.json";
    ASSERT_TRUE(write_json_atomic(target, Json { { "old", true } }));
    // In the non-root branch the comma expression yields true once write permission has been
    // dropped.
    bool const made_read_only = as_root
        ? ::mount("tmpfs", dir.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0
        : (fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec), true);
    auto const result = write_json_atomic(target, Json { { "new", true } });
    std::string const after = read_calendar_file(target);
    // Writability comes back before any ASSERT, since a failed ASSERT returns early and would
    // otherwise leave the folder unwritable.
    if (as_root)
        ::umount(dir.path().c_str());
    else
        fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(made_read_only);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DataError::Kind::Other);
    EXPECT_FALSE(result.error().text.empty());
    // The failed write leaves the old document byte for byte.
    EXPECT_EQ(after, "{\n  \"old\": true\n}");
}

TEST(WriteJsonAtomic, FolderThatCannotBeMadeIsAnError)
{
    TempDir dir;
    // A plain file named data stands where the folder must be created.
    std::ofstream(dir.path() / "data") << "a file where a folder should be";
    auto const result = write_json_atomic(dir.path() / "data" / "macro_cache" / "x.json", Json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DataError::Kind::Other);
    EXPECT_FALSE(result.error().text.empty());
}

TEST(WriteJsonAtomic, ReaderNeverSeesAPartialDocument)
{
    TempDir dir;
    fs::path const target = dir.path() / "us_economic_calendar.json";
    // Each round writes 200 rows. A read that does not parse, or finds a different count, counts
    // as torn.
    auto document = [](int round) {
        Json rows = Json::array();
        for (int i = 0; i < 200; ++i)
            rows.push_back({ { "name", "Initial Jobless Claims" }, { "round", round }, { "i", i } });
        return Json { { "2026-06-04", rows } };
    };
    ASSERT_TRUE(write_json_atomic(target, document(0)));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        while (!done.load()) {
            auto const parsed = parse_json(read_calendar_file(target));
            if (!parsed || (*parsed)["2026-06-04"].size() != 200)
                ++torn;
            ++reads;
        }
    });
    // Sixty rewrites run while the reader loops on the same file.
    for (int round = 1; round <= 60; ++round)
        ASSERT_TRUE(write_json_atomic(target, document(round)));
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // At least one read must have happened, so a zero torn count means something.
    EXPECT_GT(reads.load(), 0);
}

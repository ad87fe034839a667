/*
 * Checks how the macro calendar for one date is chosen among a maintained JSON file, its
 * official-source refresh windows, a fetched cache file and a failure fallback, and the status and
 * detail text each choice reports. CalendarFiles writes those files into a temp directory and
 * calls choose_calendar_source with PROVIDER_CLOCK, which holds both New York and UTC wall times,
 * so every age limit can be tested to the second. Setting the live-URL flag excludes the
 * maintained file, and the cache answers when the file does not. Further tests cover the weekly
 * major-release check and the embedded calendar.
 */
#include <halvorn/data/macros/official.h>
#include <halvorn/data/macros/provider.h>

#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

CalendarDateTime wall_time(std::string_view text)
{
    // value() throws on an unparseable stamp, so a bad constant fails the test at once.
    return parse_plain_calendar_datetime(text).value();
}

// Friday 2026-06-05 09:00 in New York (EDT).
CalendarClock const PROVIDER_CLOCK { wall_time("2026-06-05T09:00:00"), wall_time("2026-06-05T13:00:00") };

void write_text(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fixed modification time: 2026-06-04 14:05:06 UTC, 10:05:06 in New York.
void stamp_file(fs::path const& path)
{
    // Both the access and modification times are set. The maintained file's last_updated is this
    // modification time shown in New York time.
    timespec const times[2] { { 1780581906, 0 }, { 1780581906, 0 } };
    // ASSERT inside a void helper returns only from the helper, so the calling test goes on even
    // if stamping failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

Json official_meta(std::string refreshed_at)
{
    Json coverage = Json::object();
    // Every official source is given coverage of 1–30 June. ism is marked CACHE and the rest LIVE,
    // so a CACHE status alone must not block confirmation.
    for (std::string_view id : OFFICIAL_SOURCE_IDS)
        coverage[std::string(id)] = { { "status", id == "ism" ? "CACHE" : "LIVE" },
            { "data_window_start", "2026-06-01" }, { "data_window_end", "2026-06-30" } };
    return { { "refresh_status", "OFFICIAL_SOURCES" }, { "refreshed_at", std::move(refreshed_at) },
        { "refresh_window", { { "start", "2026-06-05" }, { "end", "2026-06-18" } } },
        { "source_coverage", coverage } };
}

// Ties the paths to the temp directory's lifetime. Writing the maintained file always stamps its
// modification time, so the reported last_updated is fixed.
struct CalendarFiles {
    TempDir dir;
    MacroCalendarPaths paths = macro_calendar_paths_under(dir.path());

    void maintained(Json const& document)
    {
        write_text(paths.maintained, document.dump(2));
        stamp_file(paths.maintained);
    }
    void cache(std::string fetched, Json data)
    {
        // The cache format is a _fetched stamp plus a data payload, either a date-keyed object or
        // an array of rows.
        write_text(paths.cache, Json { { "_fetched", std::move(fetched) }, { "data", std::move(data) } }.dump());
    }
    Json choose(std::string_view date, bool live_url = false) const
    {
        return choose_calendar_source(paths, date, PROVIDER_CLOCK, live_url);
    }
};

Json row(std::string name, std::string time = "08:30")
{
    return { { "name", std::move(name) }, { "time_et", std::move(time) } };
}

}

TEST(CalendarSourceChoice, MaintainedFileOutcomes)
{
    CalendarFiles files;
    // Fresh refresh, the date listed with no events.
    files.maintained(
        { { "_meta", { { "refreshed_at", "2026-06-02T09:00:00" } } }, { "2026-06-05", Json::array() } });
    // A refresh three days old is fresh. A listed date with an empty array reports LIVE_OK with no
    // events, and last_updated comes from the file's modification time, not refreshed_at.
    EXPECT_EQ(files.choose("2026-06-05").dump(),
        R"j({"events":[],"last_updated":"2026-06-04T10:05:06","source_detail":"maintained file: us_economic_calendar.json",)j"
        R"j("source_status":"LIVE_OK"})j");

    // The same with a generated refresh status: the empty date is a placeholder ...
    files.maintained(
        { { "_meta",
              { { "refreshed_at", "2026-06-02T09:00:00" }, { "refresh_status", "Rolling-Generated" } } },
            { "2026-06-05", Json::array() }, { "2026-06-04", Json::array({ row("GDP") }) } });
    // A refresh status containing "Generated" turns an empty listed date into a placeholder
    // instead of a confirmed empty day.
    EXPECT_EQ(files.choose("2026-06-05").dump(),
        R"j({"events":[],"last_updated":"2026-06-04T10:05:06","source_detail":"rolling calendar (generated placeholder) — )j"
        R"j(verify major releases manually","source_status":"GENERATED_PLACEHOLDER"})j");
    // ... while a date with an unmarked event ignores the status.
    EXPECT_EQ(files.choose("2026-06-04")["source_status"], "LIVE_OK");

    // A placeholder mark on a raw row counts even when the normaliser drops that row.
    files.maintained({ { "_meta", { { "refreshed_at", "2026-06-02T09:00:00" } } },
        { "2026-06-05", Json::array({ row("GDP"), { { "name", 5 }, { "confidence", "placeholder" } } }) },
        { "2026-06-04", Json::array({ { { "name", "CPI" }, { "source", " Generated " } } }) } });
    // The row with a numeric name is dropped by the normaliser, yet its placeholder confidence
    // still marks the date; only the GDP row remains.
    Json const marked = files.choose("2026-06-05");
    EXPECT_EQ(marked["source_status"], "GENERATED_PLACEHOLDER");
    EXPECT_EQ(marked["events"].size(), 1u);
    EXPECT_EQ(
        files.choose("2026-06-04")["source_status"], "GENERATED_PLACEHOLDER"); // trimmed once normalised

    // No _meta: stale with an unknown age.
    files.maintained({ { "2026-06-05", Json::array({ row("CPI") }) } });
    // Without _meta the refresh age is unknown, which counts as stale and shows null.
    Json const stale = files.choose("2026-06-05");
    EXPECT_EQ(stale.dump(),
        R"j({"calendar_age_days":null,"events":[)j" + normalize_macro_event(row("CPI"))->dump()
            + R"j(],"last_updated":"2026-06-04T10:05:06","source_detail":"maintained file: us_economic_calendar.json — )j"
              R"j(STALE (last official refresh UNKNOWN (limit 7d) — re-run Macro calendar refresh); events may be )j"
              R"j(incomplete","source_status":"STALE_CALENDAR"})j");
}

TEST(CalendarSourceChoice, RefreshAgeLimits)
{
    CalendarFiles files;
    struct Case {
        std::string refreshed_at;
        std::string status;
        Json age;
    };
    // The limit is 7 days in whole days: exactly 8 days before 2026-06-05T09:00 New York time is
    // stale, and one second less is fresh. Stamps with an offset are compared with the UTC clock
    // (13:00). A future stamp stays fresh, and text that is not a stamp is stale with a null age.
    std::vector<Case> const cases {
        { "2026-05-28T09:00:00", "STALE_CALENDAR", 8 }, // exactly 8 days
        { "2026-05-28T09:00:01", "LIVE_OK", nullptr }, // 7 days 23:59:59
        { "2026-05-28T10:00:00", "LIVE_OK", nullptr }, // 7 days 23 hours
        { "2026-05-28T13:00:00Z", "STALE_CALENDAR", 8 }, // with an offset: against UTC
        { "2026-05-28T13:00:01+00:00", "LIVE_OK", nullptr },
        { "2026-05-27T09:00:00", "STALE_CALENDAR", 9 },
        { "2026-06-09T09:00:00", "LIVE_OK", nullptr }, // in the future
        { "last week", "STALE_CALENDAR", nullptr },
    };
    for (auto const& c : cases) {
        files.maintained(
            { { "_meta", { { "refreshed_at", c.refreshed_at } } }, { "2026-06-05", Json::array() } });
        Json const chosen = files.choose("2026-06-05");
        EXPECT_EQ(chosen["source_status"], c.status) << c.refreshed_at;
        // A fresh result has no calendar_age_days key, hence the null default.
        EXPECT_EQ(chosen.value("calendar_age_days", Json()), c.age) << c.refreshed_at;
    }
    EXPECT_EQ(
        stale_refresh_text(9), "last official refresh 9d ago (limit 7d) — re-run Macro calendar refresh");
    // A future stamp gives a negative age: 2026-06-09 against 2026-06-05 is -4.
    EXPECT_EQ(
        official_refresh_age_days(Json { { "_meta", { { "refreshed_at", "2026-06-09T09:00:00" } } } }, PROVIDER_CLOCK),
        -4);
    EXPECT_EQ(
        official_refresh_age_days(Json { { "_meta", { { "refreshed_at", "" } } } }, PROVIDER_CLOCK), std::nullopt);
}

TEST(CalendarSourceChoice, OfficialWindowOutcomes)
{
    CalendarFiles files;
    Json document = { { "_meta", official_meta("2026-06-03T18:00:00") },
        { "2026-06-04", Json::array({ row("GDP") }) } };
    files.maintained(document);
    // June 8 is not listed, but it lies in the refresh window and every source's data window, so
    // the day is confirmed clean. last_updated comes from refreshed_at.
    EXPECT_EQ(files.choose("2026-06-08").dump(),
        R"j({"confirmed_clean":true,"events":[],"last_updated":"2026-06-03T18:00:00","source_detail":"official source )j"
        R"j(windows — CONFIRMED_CLEAN (all required sources checked; no tracked events scheduled)","source_status":"LIVE_OK"})j");
    // The file wins for a date it lists.
    EXPECT_EQ(files.choose("2026-06-04")["source_detail"], "maintained file: us_economic_calendar.json");
    // Outside the refresh window: the cache decides (there is none).
    EXPECT_EQ(files.choose("2026-06-19")["source_status"], "LIVE_FAILED_FALLBACK_LOCAL");

    document["_meta"]["refreshed_at"] = "2026-05-27T08:00:00";
    files.maintained(document);
    // A refresh 9 days old makes the windows stale: confirmed_clean is false and the age is shown.
    EXPECT_EQ(files.choose("2026-06-08").dump(),
        R"j({"calendar_age_days":9,"confirmed_clean":false,"events":[],"last_updated":"2026-05-27T08:00:00","source_detail":)j"
        R"j("official source windows are STALE: last official refresh 9d ago (limit 7d) — re-run Macro calendar refresh",)j"
        R"j("source_status":"STALE_CALENDAR"})j");

    Json const meta = official_meta("2026-06-03T18:00:00");
    // The outcome depends on the two flags: false/false and true/true confirm, true/false does
    // not. Empty meta never confirms.
    EXPECT_TRUE(official_window_confirms(meta, "2026-06-08", false, false));
    EXPECT_FALSE(official_window_confirms(meta, "2026-06-08", true, false));
    EXPECT_TRUE(official_window_confirms(meta, "2026-06-08", true, true));
    EXPECT_FALSE(official_window_confirms(Json::object(), "2026-06-08", false, true));
    auto broken = [&](char const* id, char const* key, Json value) {
        Json changed = meta;
        changed["source_coverage"][id][key] = std::move(value);
        return official_window_confirms(changed, "2026-06-08", false, true);
    };
    // Each edit breaks one source's coverage. UNKNOWN status, a data window ending before the
    // date, an empty window start or a lowercase status each stop confirmation.
    EXPECT_FALSE(broken("census", "status", "UNKNOWN"));
    EXPECT_FALSE(broken("dol", "data_window_end", "2026-06-07"));
    // The data window end is inclusive: ending on the date itself is enough.
    EXPECT_TRUE(broken("dol", "data_window_end", "2026-06-08"));
    EXPECT_FALSE(broken("bls", "data_window_start", ""));
    EXPECT_FALSE(broken("fed", "status", "live"));
    Json without_dol = meta;
    without_dol["source_coverage"].erase("dol");
    // A missing source or a missing refresh window also stops confirmation.
    EXPECT_FALSE(official_window_confirms(without_dol, "2026-06-08", false, true));
    Json without_window = meta;
    without_window.erase("refresh_window");
    EXPECT_FALSE(official_window_confirms(without_window, "2026-06-08", false, true));

    EXPECT_EQ(official_calendar_meta(document), document["_meta"]);
    // _meta is returned only when refresh_status is exactly "OFFICIAL_SOURCES". A lowercase value
    // or a non-object document gives an empty object.
    EXPECT_EQ(official_calendar_meta(Json { { "_meta", { { "refresh_status", "official_sources" } } } }),
        Json::object());
    EXPECT_EQ(official_calendar_meta(Json::array()), Json::object());
    // "rolling generated v2" counts as generated here, as "Rolling-Generated" did above.
    EXPECT_TRUE(is_generated_status("rolling generated v2"));
    EXPECT_FALSE(is_generated_status("OFFICIAL_SOURCES"));
}

TEST(CalendarSourceChoice, CacheOutcomesAndLimits)
{
    CalendarFiles files;
    Json const data = { { "2026-06-05", Json::array({ row("Nonfarm Payrolls") }) } };
    files.cache("2026-06-03T07:15:00", data);
    Json const hit = files.choose("2026-06-05");
    EXPECT_EQ(hit["source_status"], "LIVE_OK");
    EXPECT_EQ(hit["source_detail"], "cache (fetched 2026-06-03 07:15)");
    EXPECT_EQ(hit["last_updated"], "2026-06-03T07:15:00");
    EXPECT_EQ(hit["events"][0]["name"], "Nonfarm Payrolls");
    // A cache hit carries exactly status, detail, last_updated and events.
    EXPECT_EQ(hit.size(), 4u);
    // A valid cache that lacks the date is reported as unverified, with no events and an empty
    // last_updated.
    EXPECT_EQ(files.choose("2026-06-04").dump(),
        R"j({"events":[],"last_updated":"","source_detail":"cache (fetched 2026-06-03 07:15) does NOT cover 2026-06-04 — )j"
        R"j(date UNVERIFIED, not confirmed-clean","source_status":"LIVE_FAILED_FALLBACK_LOCAL"})j");

    // 345,599 seconds old is valid, 345,600 is not; a future fetch is valid.
    files.cache("2026-06-01T09:00:01", data);
    EXPECT_EQ(files.choose("2026-06-05")["source_status"], "LIVE_OK");
    files.cache("2026-06-01T09:00:00", data);
    // At 345,600 seconds the cache is invalid, and the detail names the unset live URL.
    EXPECT_EQ(files.choose("2026-06-05").dump(),
        R"j({"events":[],"last_updated":"","source_detail":"live failed (no live URL configured (MACRO_CALENDAR_URL )j"
        R"j(unset)); no valid cache","source_status":"LIVE_FAILED_FALLBACK_LOCAL"})j");
    // A stamp holding only a date is accepted, and here it lies in the future.
    files.cache("2026-06-07", data);
    EXPECT_EQ(files.choose("2026-06-05")["source_status"], "LIVE_OK");
    // A stamp with an offset is measured against UTC and shown as written.
    files.cache("2026-06-01T13:00:01+00:00", data);
    EXPECT_EQ(files.choose("2026-06-05")["source_detail"], "cache (fetched 2026-06-01 13:00)");
    files.cache("2026-06-01T13:00:00Z", data);
    // 2026-06-01T13:00:00Z is exactly 345,600 seconds before the UTC clock, so it is rejected like
    // the local-time case.
    EXPECT_EQ(files.choose("2026-06-05")["source_status"], "LIVE_FAILED_FALLBACK_LOCAL");

    // Array-form data covers a date by the first ten characters of a row's date.
    files.cache(
        "2026-06-05T06:00:00", Json::array({ { { "date", "2026-06-05T08:30" }, { "name", "CPI" } } }));
    EXPECT_EQ(files.choose("2026-06-05")["events"][0]["name"], "CPI");

    // Empty, unparseable, or missing either _fetched or data, or a non-string _fetched: each is no
    // valid cache.
    for (std::string const& text : { std::string("{}"), std::string("not json"),
             std::string(R"j({"data":{}})j"), std::string(R"j({"_fetched":"2026-06-05T06:00:00"})j"),
             std::string(R"j({"_fetched":5,"data":{}})j") }) {
        write_text(files.paths.cache, text);
        EXPECT_EQ(files.choose("2026-06-05")["source_status"], "LIVE_FAILED_FALLBACK_LOCAL") << text;
    }
}

TEST(CalendarSourceChoice, LiveUrlKeepsTheMaintainedFileOut)
{
    CalendarFiles files;
    files.maintained({ { "_meta", { { "refreshed_at", "2026-06-04T09:00:00" } } },
        { "2026-06-05", Json::array({ row("GDP") }) } });
    // With the live-URL flag set, the maintained file is skipped even though it lists the date,
    // and the result falls back.
    EXPECT_EQ(files.choose("2026-06-05", true).dump(),
        R"j({"events":[],"last_updated":"","source_detail":"live failed (network calendar fetch not ported in the Korvane )j"
        R"j(rebuild (MACRO_CALENDAR_URL is set but unsupported)); no valid cache","source_status":"LIVE_FAILED_FALLBACK_LOCAL"})j");
    files.cache("2026-06-05T06:00:00", { { "2026-06-05", Json::array({ row("CPI") }) } });
    Json const chosen = files.choose("2026-06-05", true);
    EXPECT_EQ(chosen["source_detail"], "cache (fetched 2026-06-05 06:00)");
    EXPECT_EQ(chosen["events"][0]["name"], "CPI");

    // An unreadable maintained file is no file: the cache answers.
    write_text(files.paths.maintained, "{\"2026-06-05\": [\xff]}");
    EXPECT_EQ(files.choose("2026-06-05")["source_detail"], "cache (fetched 2026-06-05 06:00)");
    fs::remove(files.paths.maintained);
    // A directory at the maintained path is likewise treated as no file.
    fs::create_directories(files.paths.maintained);
    EXPECT_EQ(files.choose("2026-06-05")["source_detail"], "cache (fetched 2026-06-05 06:00)");
}

TEST(WeekHasMajorRelease, WeekdaysOfTheWeekBeforeAWeekend)
{
    CalendarFiles files;
    files.maintained({ { "_meta", { { "refreshed_at", "2026-06-04T09:00:00" } } },
        { "2026-06-04", Json::array({ row("Initial Jobless Claims") }) },
        { "2026-06-06", Json::array({ row("CPI") }) },
        { "2026-06-09", Json::array({ row("Wholesale Inventories") }) } });
    // For a Sunday the check covers the weekdays Monday 1 June to Friday 5 June, where Thursday's
    // jobless claims count as a major release.
    EXPECT_TRUE(
        week_has_major_release(files.paths, "2026-06-07", PROVIDER_CLOCK)); // Sunday: Monday 1 June to Friday 5 June
    EXPECT_TRUE(week_has_major_release(files.paths, "2026-06-01", PROVIDER_CLOCK));
    // The week of 8–12 June holds only Wholesale Inventories, which does not count as major.
    EXPECT_FALSE(week_has_major_release(files.paths, "2026-06-12", PROVIDER_CLOCK));
    EXPECT_FALSE(
        week_has_major_release(files.paths, "2026-05-31", PROVIDER_CLOCK)); // the Saturday CPI is not a weekday
    // Dates that do not parse, including a non-zero-padded month, answer true.
    EXPECT_TRUE(week_has_major_release(files.paths, "2026-6-12", PROVIDER_CLOCK));
    EXPECT_TRUE(week_has_major_release(files.paths, "not a date", PROVIDER_CLOCK));
}

TEST(EmbeddedMacroCalendar, ParsedOnceFromItsText)
{
    Json const& calendar = *EMBEDDED_MACRO_CALENDAR;
    // Repeated dereferences give the same object, so the text is parsed once and then shared.
    EXPECT_EQ(&calendar, &*EMBEDDED_MACRO_CALENDAR);
    EXPECT_EQ(calendar.size(), 7u);
    auto const& friday = calendar.at("2026-06-05");
    ASSERT_EQ(friday.size(), 3u);
    EXPECT_EQ(friday[0]["name"], "Non-Farm Payrolls");
    EXPECT_EQ(friday[1]["name"], "Unemployment Rate");
    EXPECT_EQ(friday[2]["name"], "Average Hourly Earnings");
    EXPECT_FALSE(calendar.contains("2026-06-08"));
    for (auto const& [date, rows] : calendar.items())
        for (auto const& event : rows)
            EXPECT_EQ(event.size(), 8u) << date;
    // Full text of one event, pinning every one of its eight fields and its value.
    EXPECT_EQ(calendar["2026-06-10"][0].dump(),
        R"j({"caution_after_min":25,"caution_before_min":10,"impact":"VERY_HIGH","market_focus":"Headline and core CPI )j"
        R"j(YoY/MoM. Fed reaction function. Hotter-than-expected = risk-off spike; cooler = risk-on rally. Watch QQQ and )j"
        R"j(TLT for rate-sensitivity reaction.","name":"CPI (Consumer Price Index)","orb_note":"CPI day. Expect wider ORB )j"
        R"j(and elevated fakeout risk. Wait for 15-minute ORB to form fully. Require VWAP + 5M confirmation candle. No )j"
        R"j(chasing the first move.","risk_score":8,"time_et":"08:30"})j");
    // Text that does not parse gives an empty object rather than an error.
    EXPECT_EQ(parse_calendar_text("{ broken"), Json::object());
}

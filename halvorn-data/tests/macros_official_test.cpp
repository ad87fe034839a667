/*
 * Checks the layer that turns official release schedules into event rows and decides, per source,
 * whether to report live rows, cached rows or nothing. It covers BLS page flattening and date/time
 * parsing, fetching BLS pages from a fake HTTP server, the weekly jobless-claims generator and the
 * six-source refresh. Most cases call official_rows_with_cache_under with a temp directory as the
 * cache root and the fixed clock NOW. They then compare status, detail text, row count, cache age,
 * data window and the cache file's bytes. Every expected cache age is measured from NOW, so moving
 * NOW shifts them all.
 */
#include <halvorn/data/macros/official.h>

#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// value() throws when the parse fails, so a mistyped test constant stops the test instead of
// yielding an empty time.
CalendarDateTime official_wall(std::string_view text)
{
    return parse_plain_calendar_datetime(text).value();
}

// Fixed "now" for every cache-age check. For example, a cache fetched 2026-06-03T10:15:42 is 1 day
// 23 h older than this, which the fallback table expects as an age of 1.
CalendarDateTime const NOW = official_wall("2026-06-05T09:15:42");

void write_official_file(fs::path const& path, std::string const& text)
{
    // The cache path sits in a subdirectory of the temp dir, so the directories must exist before
    // the stream opens.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_official_file(fs::path const& path)
{
    // Binary mode keeps the bytes exact, so the comparison against the expected JSON text includes
    // every newline.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

Json bls_row(std::string date, std::string time = "08:30")
{
    // A well-formed CPI row marked CONFIRMED. Callers vary the date or time to make rows that the
    // code under test must reject.
    return official_event_json(date, time, "CPI (Consumer Price Index)", "BLS", "bls", "CONFIRMED");
}

OfficialLiveFetch live_rows(std::vector<Json> rows)
{
    // Wraps rows as a successful live fetch. The calendar-year window and the BLS provenance are
    // what later appear in the result and in the cache file.
    return OfficialLiveRows { std::move(rows), "2026-01-01", "2026-12-31", std::string(BLS_PROVENANCE) };
}

Date official_day(std::string_view text)
{
    return parse_iso_date(text).value();
}

}

TEST(OfficialRowsWithCache, LiveSuccessWritesTheCacheFileExactly)
{
    TempDir dir;
    // Lacks country, source_id and confidence. The row is still kept, with confidence filled as
    // UNKNOWN and source_id as "". The 2027 row is dropped because the requested year is 2026, so
    // three rows in give two out.
    Json no_confidence = { { "date", "2026-06-10" }, { "time", "08:30" }, { "event", "PPI" }, { "agency", "BLS" } };
    auto const result = official_rows_with_cache_under(
        dir.path(), "bls", live_rows({ bls_row("2026-06-10"), bls_row("2027-01-13"), no_confidence }), 2026, NOW);
    EXPECT_EQ(result.status, "LIVE");
    EXPECT_EQ(result.detail, "bls.gov release-schedule pages");
    EXPECT_EQ(BLS_PROVENANCE.size(), 30u);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[1]["confidence"], "UNKNOWN");
    EXPECT_EQ(result.rows[1]["source_id"], "");
    EXPECT_EQ(result.data_window_start, "2026-01-01");
    EXPECT_EQ(result.cache_age_days, std::nullopt);
    // The cache file is sorted-key JSON with two-space indentation and fetched_at set to NOW. Each
    // entry keeps only the fields it had plus the filled defaults, which is why the second entry
    // has no country.
    std::string const expected = R"j({
  "data_window_end": "2026-12-31",
  "data_window_start": "2026-01-01",
  "entries": [
    {
      "agency": "BLS",
      "confidence": "CONFIRMED",
      "country": "US",
      "date": "2026-06-10",
      "event": "CPI (Consumer Price Index)",
      "source_id": "bls",
      "time": "08:30"
    },
    {
      "agency": "BLS",
      "confidence": "UNKNOWN",
      "date": "2026-06-10",
      "event": "PPI",
      "source_id": "",
      "time": "08:30"
    }
  ],
  "fetched_at": "2026-06-05T09:15:42",
  "provenance": "bls.gov release-schedule pages",
  "source": "bls"
})j";
    EXPECT_EQ(read_official_file(official_cache_path_under(dir.path(), "bls")), expected);
    // The coverage summary reports the row count rather than the rows, and a null age because the
    // rows came live.
    EXPECT_EQ(official_source_coverage(result).dump(),
        R"({"cache_age_days":null,"data_window_end":"2026-12-31","data_window_start":"2026-01-01",)"
        R"("detail":"bls.gov release-schedule pages","entries":2,"status":"LIVE"})");
}

TEST(OfficialRowsWithCache, AFailedCacheWriteIsStillLiveAndKeepsTheOldFile)
{
    TempDir dir;
    auto const path = official_cache_path_under(dir.path(), "bls");
    fs::create_directories(path.parent_path());
    // A small mounted filesystem lets the test make the cache write fail. Where it cannot be
    // mounted, the test is skipped rather than failed.
    testkit::SmallFileSystem disk(path.parent_path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    write_official_file(path, "old cache");
    disk.fill_to_the_brim(); // the new cache cannot be written
    auto const result = official_rows_with_cache_under(dir.path(), "bls", live_rows({ bls_row("2026-06-10") }), 2026, NOW);
    EXPECT_EQ(result.status, "LIVE");
    EXPECT_EQ(result.rows.size(), 1u);
    // The old file's bytes survive the failed write, so the write must not truncate the existing
    // cache before the new text is fully stored.
    EXPECT_EQ(read_official_file(path), "old cache");
}

TEST(OfficialRowsWithCache, FallbackOutcomesWithDetailsDropsAndAges)
{
    Json const good = bls_row("2026-06-10");
    Json const feb30 = bls_row("2026-02-30");
    Json const short_year = bls_row("26-06-10");
    Json numeric_date = bls_row("x");
    // An integer date makes the row fail on its type rather than its format.
    numeric_date["date"] = 20260610;
    Json no_time = bls_row("2026-06-11", "");
    struct Case {
        std::string name;
        // Each case fixes what is on disk and what the live fetch returned, then the expected
        // status, detail, row count, age and window start.
        std::optional<std::string> cache; // file text, none: no file
        OfficialLiveFetch live;
        std::string status;
        std::string detail;
        std::size_t rows;
        std::optional<std::int64_t> age;
        std::optional<std::string> window_start;
    };
    auto cache_text = [](std::string fetched, Json entries) {
        return Json { { "source", "bls" }, { "fetched_at", std::move(fetched) }, { "provenance", "bls.gov pages" },
            { "data_window_start", "2026-01-01" }, { "data_window_end", "2026-12-31" },
            { "entries", std::move(entries) } }
            .dump();
    };
    std::vector<Case> cases;
    // Cache rows are checked one by one: Feb 30 is dropped and counted in the detail, and the two
    // good rows remain.
    cases.push_back({ "three entries, one invalid, 1 day 23 h old",
        cache_text("2026-06-03T10:15:42", { good, feb30, good }), fail(std::string("HTTP 503")), "CACHE",
        "last-known-good official cache (bls.gov pages); live: HTTP 503 | 1 malformed cache row(s) dropped", 2, 1,
        "2026-01-01" });
    // Live data that parses to zero rows counts as a live failure. The age comes from
    // 2026-06-01T09:15:42.250 to NOW, which is 3 days 23:59:59.75, truncated to 3; fractional
    // seconds are accepted.
    cases.push_back({ "all live rows invalid: the live note", cache_text("2026-06-01T09:15:42.250", { good }),
        live_rows({ feb30, short_year, numeric_date, no_time }), "CACHE",
        "last-known-good official cache (bls.gov pages); live: live parse returned no entries", 1, 3, "2026-01-01" });
    // The 2025 rows fall outside requested year 2026, so no row survives. Status is UNKNOWN, and
    // age and window stay empty even though the file holds them.
    cases.push_back({ "last year's cache read in a new year: all malformed, an offset gives no age",
        cache_text("2025-12-30T08:00:00-05:00", { bls_row("2025-12-10"), bls_row("2025-11-13") }),
        fail(std::string("network: timeout")), "UNKNOWN",
        "official cache present but contained no valid entries (2 malformed row(s) dropped); live: network: timeout",
        0, std::nullopt, std::nullopt });
    // A fetched_at two days after NOW gives an age of -2; the age is not clamped at zero.
    cases.push_back({ "a future fetched_at", cache_text("2026-06-07T09:15:42", { good }),
        fail(std::string("HTTP 404")), "CACHE", "last-known-good official cache (bls.gov pages); live: HTTP 404", 1,
        -2, "2026-01-01" });
    cases.push_back({ "no cache file", std::nullopt, fail(std::string("HTTP 404")), "UNKNOWN",
        "live failed (HTTP 404) and no official cache", 0, std::nullopt, std::nullopt });
    // An entries value that is not an array is treated like an absent cache.
    cases.push_back({ "entries holding an object", R"({"entries":{"a":1}})", fail(std::string("HTTP 404")), "UNKNOWN",
        "live failed (HTTP 404) and no official cache", 0, std::nullopt, std::nullopt });
    cases.push_back({ "not JSON", "{", fail(std::string("x")), "UNKNOWN", "live failed (x) and no official cache", 0,
        std::nullopt, std::nullopt });
    // Deep nesting must end in the same "no official cache" outcome as unparseable text.
    cases.push_back({ "entries nested 100,000 deep",
        R"({"entries":[)" + testkit::nested_json_arrays(100'000) + "]}", fail(std::string("x")), "UNKNOWN",
        "live failed (x) and no official cache", 0, std::nullopt, std::nullopt });
    // A missing provenance leaves empty parentheses in the detail, and missing window fields come
    // back as nullopt.
    cases.push_back({ "no provenance, no windows", Json { { "entries", { good } } }.dump(), fail(std::string("x")),
        "CACHE", "last-known-good official cache (); live: x", 1, std::nullopt, std::nullopt });

    for (auto const& c : cases) {
        // A fresh directory per case, so no case sees another's cache file.
        TempDir dir;
        auto const path = official_cache_path_under(dir.path(), "bls");
        if (c.cache)
            write_official_file(path, *c.cache);
        auto const result = official_rows_with_cache_under(dir.path(), "bls", c.live, 2026, NOW);
        EXPECT_EQ(result.source, "bls") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.detail, c.detail) << c.name;
        EXPECT_EQ(result.rows.size(), c.rows) << c.name;
        EXPECT_EQ(result.cache_age_days, c.age) << c.name;
        EXPECT_EQ(result.data_window_start, c.window_start) << c.name;
        // Only a live success rewrites the cache.
        if (c.cache)
            EXPECT_EQ(read_official_file(path), *c.cache) << c.name;
        else
            EXPECT_FALSE(fs::exists(path)) << c.name;
    }
}

TEST(OfficialTextHelpers, StripTakeTwoDigitsAndMonthNumber)
{
    // Tag names match regardless of case, and each removed element becomes one space.
    EXPECT_EQ(strip_html_element("a<SCRIPT type=x>Jun 5, 2026 8:30 AM</ScRiPt>b", "script"), "a b");
    // An opening tag that merely starts with the name, such as "<scripts>", still begins an
    // element that runs to the next closing tag.
    EXPECT_EQ(strip_html_element("a<scripts>x</script>b<script>y</script>c", "script"), "a b c");
    // An element that is never closed is left as it stands.
    EXPECT_EQ(strip_html_element("a<script>x</script>b<script>never closed", "script"), "a b<script>never closed");
    // Only the first element is removed; a stray closing tag after it stays.
    EXPECT_EQ(strip_html_element("<style>x</style></style>", "style"), " </style>");

    TextCursor one { "5 x", 0 };
    // On failure the cursor stays where it was, so the caller can try another pattern from the
    // same spot.
    EXPECT_EQ(take_two_digits(one), std::nullopt);
    EXPECT_EQ(one.position, 0u);
    TextCursor three { "a123", 1 };
    // On success it consumes exactly two characters, leaving the third digit for the caller.
    EXPECT_EQ(take_two_digits(three), "12");
    EXPECT_EQ(three.position, 3u);
    TextCursor end { "12", 2 };
    EXPECT_EQ(take_two_digits(end), std::nullopt);

    // Only the capitalised form is accepted, and the first three letters decide, so "Sept" passes
    // and "Ja" fails.
    EXPECT_EQ(month_number("Sept"), 9);
    EXPECT_EQ(month_number("May"), 5);
    EXPECT_EQ(month_number("December"), 12);
    EXPECT_EQ(month_number("Ja"), std::nullopt);
    EXPECT_EQ(month_number("JUNE"), std::nullopt);
    EXPECT_EQ(month_number("june"), std::nullopt);
}

TEST(BlsSchedulePage, FlatteningScriptStyleTagsAndEntities)
{
    // "&amp;lt;" ends up as "<", so &amp; is decoded before &lt;. Tags become spaces.
    EXPECT_EQ(flatten_schedule_page("<p>A &amp;lt; B</p>"), " A < B ");
    EXPECT_EQ(flatten_schedule_page("x<a <b>y>z"), "x  y>z");
    // &nbsp; becomes U+00A0, not an ASCII space, so a date or time split by it does not parse
    // later.
    EXPECT_EQ(flatten_schedule_page("&lt;&gt;&quot;&#39;&nbsp;|"), "<>\"'\u00A0|");
    // Script and style bodies are removed before tags, so a "<b>" inside a script string cannot
    // end the script early.
    EXPECT_EQ(flatten_schedule_page("a<script>var s = '<b>';</script>b<style>p{}</style>c"), "a b c");
    // Dates inside script and style never become rows.
    auto const hidden = flatten_schedule_page(
        "<script>Jun 10, 2026 8:30 AM</script><STYLE>Jul 14, 2026 8:30 AM</STYLE><td>Aug 12, 2026</td><td>8:30 AM</td>");
    auto const rows = parse_bls_schedule_rows(hidden, "CPI", 2026);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["date"], "2026-08-12");
}

TEST(BlsSchedulePage, DateAndTimeCases)
{
    struct Case {
        std::string text;
        std::optional<std::string> date;
        std::optional<std::string> time;
    };
    // The gap between the year and the time may be at most 39 characters: 39 filler characters
    // still match, and 40 do not.
    std::string const far = std::string(40, 'x');
    // 12 p.m. stays 12 and 12 a.m. becomes 00. A time without AM/PM, a year other than 2026, or
    // digits between the date and the time all give no row. A comma after the day is required, but
    // a space before it is not.
    std::vector<Case> const cases = {
        { "Jun 10, 2026 8:30 AM", "2026-06-10", "08:30" },
        { "June 10, 2026 12:00 p.m.", "2026-06-10", "12:00" },
        { "June 10, 2026 12:15 a.m.", "2026-06-10", "00:15" },
        { "June 10, 2026 1:05 PM", "2026-06-10", "13:05" },
        { "June 10, 2026 10:00", std::nullopt, std::nullopt },
        { "Sept. 9, 2026 08:30 am", "2026-09-09", "08:30" },
        { "Jun 5,2026 8:30AM", "2026-06-05", "08:30" },
        { "June5, 2026 8:30 AM", std::nullopt, std::nullopt },
        { "June 5 2026 8:30 AM", std::nullopt, std::nullopt },
        { "June 5, 2026" + far.substr(1) + "8:30 AM", "2026-06-05", "08:30" },
        { "June 5, 2026" + far + "8:30 AM", std::nullopt, std::nullopt },
        { "June 5, 2026 Release 123 at 8:30 AM", std::nullopt, std::nullopt },
        { "January 13, 2027 8:30 AM", std::nullopt, std::nullopt },
        { "Junk 5, 2026 8:30 AM", "2026-06-05", "08:30" },
        { "Juxe 5, 2026 8:30 AM", std::nullopt, std::nullopt },
        { "June 5, 2026 8:30\u00A0AM", std::nullopt, std::nullopt },
        { "JUNE 5, 2026 8:30 AM", std::nullopt, std::nullopt },
        { "June\u00A05, 2026 8:30 AM", std::nullopt, std::nullopt },
        { "June 5, 2026 8:3 AM", std::nullopt, std::nullopt },
    };
    for (auto const& c : cases) {
        auto const rows = parse_bls_schedule_rows(c.text, "JOLTS Job Openings", 2026);
        if (!c.date) {
            EXPECT_TRUE(rows.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.text;
        EXPECT_EQ(rows[0],
            official_event_json(*c.date, *c.time, "JOLTS Job Openings", "BLS", "bls", "CONFIRMED"))
            << c.text;
    }
    // The scan goes on after each time: a table gives one row per release.
    auto const table = parse_bls_schedule_rows(
        "May 2026 | Jun. 10, 2026 | 08:30 AM || June 2026 | Jul. 14, 2026 | 08:30 AM", "CPI", 2026);
    // Both releases are found, so parsing resumes after each matched time instead of stopping at
    // the first.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1]["date"], "2026-07-14");
}

namespace {

std::string page(std::string_view release)
{
    // The head script holds a parseable date, so every fetch also checks that script text never
    // yields a row.
    return "<html><head><script>var x = 'Jan 1, 2026 1:00 AM';</script></head><body><table><tr>"
           "<td>May 2026</td><td>"
        + std::string(release) + "</td><td>08:30 AM</td></tr></table></body></html>";
}

// Serves the four BLS schedule pages, each with one release date. A test re-registers a path to
// change one page; the later response is the one served.
struct BlsFake {
    FakeServer server;
    BlsFake()
    {
        server.on("GET", "/schedule/news_release/cpi.htm", FakeResponse::text(page("Jun. 10, 2026"), 200, "text/html"));
        server.on("GET", "/schedule/news_release/ppi.htm", FakeResponse::text(page("Jun. 11, 2026"), 200, "text/html"));
        server.on("GET", "/schedule/news_release/empsit.htm", FakeResponse::text(page("Jun. 5, 2026"), 200, "text/html"));
        server.on("GET", "/schedule/news_release/jolts.htm", FakeResponse::text(page("Jun. 2, 2026"), 200, "text/html"));
    }
};

}

TEST(FetchBlsSchedule, FourPagesInOrderWithTheBrowserUserAgent)
{
    BlsFake fake;
    // The fake server's base URL replaces the real host, and the page paths are appended to it.
    auto const live = fetch_bls_schedule(fake.server.base_url(), 2026);
    ASSERT_TRUE(live) << live.error();
    ASSERT_EQ(live->rows.size(), 4u);
    // Rows keep page order (cpi, ppi, empsit, jolts), and each page's code maps to a fixed event
    // name.
    EXPECT_EQ(live->rows[0], official_event_json("2026-06-10", "08:30", "CPI (Consumer Price Index)", "BLS", "bls", "CONFIRMED"));
    EXPECT_EQ(live->rows[2]["event"], "Employment Situation (NFP, Unemployment Rate, AHE)");
    EXPECT_EQ(live->rows[3]["date"], "2026-06-02");
    // The data window is the whole requested year, whatever dates the pages hold.
    EXPECT_EQ(live->data_window_start, "2026-01-01");
    EXPECT_EQ(live->data_window_end, "2026-12-31");
    EXPECT_EQ(live->provenance, "bls.gov release-schedule pages");
    auto const requests = fake.server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].path, "/schedule/news_release/jolts.htm");
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(BLS_USER_AGENT));
    EXPECT_EQ(BLS_USER_AGENT.size(), 111u);
}

TEST(FetchBlsSchedule, TheFirstFailingPageEndsTheFetch)
{
    {
        BlsFake fake;
        // PPI is the second page, so the 404 stops the fetch after two requests and jolts is never
        // asked for.
        fake.server.on("GET", "/schedule/news_release/ppi.htm", FakeResponse::status_only(404));
        auto const live = fetch_bls_schedule(fake.server.base_url(), 2026);
        EXPECT_EQ(live.error(), "HTTP 404");
        EXPECT_EQ(fake.server.request_count(), 2u);
    }
    {
        BlsFake fake;
        // A 200 response with no parseable rows is an error that names the page URL, and it stops
        // the fetch at the first request.
        fake.server.on("GET", "/schedule/news_release/cpi.htm", FakeResponse::text("", 200, "text/html"));
        auto const live = fetch_bls_schedule(fake.server.base_url(), 2026);
        EXPECT_EQ(live.error(), "no rows parsed from " + fake.server.url("/schedule/news_release/cpi.htm"));
        EXPECT_EQ(fake.server.request_count(), 1u);
    }
    {
        BlsFake fake;
        // The connection closes after 10 body bytes, which surfaces as a "body: " error rather
        // than a short page.
        fake.server.on("GET", "/schedule/news_release/empsit.htm", FakeResponse { .status = 200, .body = page("Jun. 5, 2026"), .content_type = "text/html", .close_after_bytes = 10 });
        auto const live = fetch_bls_schedule(fake.server.base_url(), 2026);
        EXPECT_TRUE(live.error().starts_with("body: ")) << live.error();
    }
    // Nothing listens on port 1, so the connection is refused and reported with the "network: "
    // prefix.
    auto const refused = fetch_bls_schedule("http://127.0.0.1:1", 2026);
    EXPECT_TRUE(refused.error().starts_with("network: ")) << refused.error();
}

TEST(ExpectedClaimsRows, ThursdaysAndThanksgivingWeek)
{
    // Rows come in pairs, an initial-claims row and then a continuing-claims row for the same
    // date. The lambda checks each pair and returns the dates.
    auto dates = [](Date start, Date end) {
        std::vector<std::string> out;
        auto const rows = expected_claims_rows(start, end);
        for (std::size_t i = 0; i < rows.size(); i += 2) {
            EXPECT_EQ(rows[i], official_event_json(rows[i]["date"].get<std::string>(), "08:30", "Initial Jobless Claims",
                                   "DOL/ETA", "dol", "EXPECTED_WEEKLY"));
            EXPECT_EQ(rows[i + 1]["event"], "Continuing Claims");
            out.push_back(rows[i]["date"]);
        }
        return out;
    };
    // Thursday 2026-11-26 is Thanksgiving, so that week's release moves to Wednesday 2026-11-25.
    EXPECT_EQ(dates(official_day("2026-11-19"), official_day("2026-12-03")),
        (std::vector<std::string> { "2026-11-19", "2026-11-25", "2026-12-03" }));
    // A window holding only Thanksgiving Thursday still yields the Wednesday before it, which lies
    // outside the window.
    EXPECT_EQ(dates(official_day("2026-11-26"), official_day("2026-11-26")), (std::vector<std::string> { "2026-11-25" }));
    // Friday 2026-06-05 to Wednesday 2026-06-10 contains no Thursday, so there are no rows.
    EXPECT_EQ(dates(official_day("2026-06-05"), official_day("2026-06-10")), (std::vector<std::string> {}));
}

TEST(RefreshOfficialSources, SixSourcesInOrderWithTheCacheOnlyText)
{
    TempDir dir;
    BlsFake fake;
    OfficialRefreshSettings settings { fake.server.base_url(), dir.path() };
    // The BLS year is 2026 and the refresh window is 2026-06-05 to 2026-06-18. The fake serves
    // only BLS pages.
    auto const results = refresh_official_sources(settings, 2026, official_day("2026-06-05"), official_day("2026-06-18"), NOW);
    ASSERT_EQ(results.size(), 6u);
    std::vector<std::string> ids;
    for (auto const& r : results)
        ids.push_back(r.source);
    EXPECT_EQ(ids, (std::vector<std::string> { "bls", "bea", "census", "fed", "ism", "dol" }));
    EXPECT_EQ(results[0].status, "LIVE");
    EXPECT_TRUE(fs::exists(official_cache_path_under(dir.path(), "bls")));
    // Census has no live reader, so its detail names the cache file it would have been served
    // from.
    EXPECT_EQ(results[2].status, "UNKNOWN");
    EXPECT_EQ(results[2].detail,
        "live failed (NotImplemented: census — this build has no live reader for it; it is served only from its "
        "official cache file "
            + official_cache_path_under(dir.path(), "census").string() + ") and no official cache");
    auto const& dol = results[5];
    EXPECT_EQ(dol.status, "LIVE");
    EXPECT_EQ(dol.detail, "DOL/ETA weekly UI cadence (Thursdays 08:30; Thanksgiving-week Wednesday) — entries "
                          "labeled EXPECTED_WEEKLY, not confirmed");
    // Two Thursdays in the window (June 11 and 18), two rows each, give 4 rows.
    EXPECT_EQ(dol.rows.size(), 4u);
    EXPECT_EQ(dol.data_window_end, "2026-06-18");
    // The generated DOL rows are never written to a cache file.
    EXPECT_FALSE(fs::exists(official_cache_path_under(dir.path(), "dol")));
}

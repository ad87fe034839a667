// The breadth context run against fake Yahoo and Polygon services on 127.0.0.1 with a fixed clock.

#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/breadth/proxy.h>
#include <halvorn/data/secret_env.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::RecordedRequest;
using date::March;

namespace {

// All dates fall in March 2026, the month the fake bars cover.
Date day(int d) { return date::year(2026) / March / d; }

// Dereferences the optional from ny_from_local, so only valid New York wall times may be passed.
NyDateTime ny(int d, int hour, int minute, int second = 0) { return *ny_from_local(day(d), hour, minute, second); }

// The fake takes the rest of the path after this prefix as the symbol.
constexpr char CHART_PREFIX[] = "/v8/finance/chart/";
// Grouped daily requests put the ISO date after this prefix.
constexpr char GROUPED_PREFIX[] = "/v2/aggs/grouped/locale/us/market/stocks/";
// A NaN close is served as a JSON null.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Daily bars of any symbol, one per weekday from 2 to 13 March 2026 (stamped 09:30 New York) up to
// the clock's day, each close 1 above the one before from 100; so every cut of the list rises. Symbols can be taken away, given
// their own closes, or slowed down, and every request's span is kept.
struct FakeYahoo {
    FakeServer server;
    // Read on every request, so moving the test clock changes which days are served.
    ManualClock const& clock;
    // Symbols answered with 404.
    std::set<std::string> missing;
    std::map<std::string, std::vector<double>> closes; // oldest first, ending on the last day
    // Each answer sleeps this long, which widens overlaps between concurrent requests.
    std::chrono::milliseconds delay { 0 };

    struct Span {
        std::string symbol;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point end;
    };
    // Guards spans, since answers may run at the same time; the two atomics track the current and
    // the highest number of answers in progress.
    std::mutex mutex;
    std::vector<Span> spans;
    std::atomic<int> in_flight { 0 };
    std::atomic<int> most_in_flight { 0 };

    explicit FakeYahoo(ManualClock const& c)
        : clock(c)
    {
        // No routes are registered, so every request goes through answer.
        server.otherwise([this](RecordedRequest const& request) { return answer(request); });
    }

    // Raises the peak with a compare-exchange loop: on failure, seen is reloaded, and the loop
    // ends once the peak is at least this count. The span starts before the delay and ends after
    // the response is built, so spans show real overlap.
    FakeResponse answer(RecordedRequest const& request)
    {
        auto const start = std::chrono::steady_clock::now();
        int const now_in_flight = ++in_flight;
        int seen = most_in_flight.load();
        while (now_in_flight > seen && !most_in_flight.compare_exchange_weak(seen, now_in_flight)) { }
        std::this_thread::sleep_for(delay);
        std::string const symbol = request.path.substr(std::string_view(CHART_PREFIX).size());
        FakeResponse response = missing.contains(symbol) ? FakeResponse::text("no", 404) : bars_of(symbol);
        {
            std::lock_guard lock(mutex);
            spans.push_back({ symbol, start, std::chrono::steady_clock::now() });
        }
        --in_flight;
        return response;
    }

    // With the clock on 10 March, the weekdays are 2 to 6, 9 and 10: seven days with closes 100 to
    // 106. A symbol's own closes replace these, and days are cut from the front to match, so six
    // closes fall on 3 to 10 March.
    FakeResponse bars_of(std::string const& symbol)
    {
        std::vector<Date> days;
        for (int d = 2; d <= 13; ++d) {
            if (!is_weekend(day(d)) && day(d) <= clock.now().local_date())
                days.push_back(day(d));
        }
        std::vector<double> values;
        for (std::size_t i = 0; i < days.size(); ++i)
            values.push_back(100.0 + static_cast<double>(i));
        if (auto own = closes.find(symbol); own != closes.end())
            values = own->second;
        days.erase(days.begin(), days.end() - static_cast<std::ptrdiff_t>(std::min(values.size(), days.size())));
        nlohmann::json stamps = nlohmann::json::array();
        nlohmann::json close = nlohmann::json::array();
        nlohmann::json open = nlohmann::json::array();
        nlohmann::json volume = nlohmann::json::array();
        for (std::size_t i = 0; i < days.size(); ++i) {
            stamps.push_back(ny_from_local(days[i], 9, 30)->unix_seconds());
            // Opens are 100 and volumes 1000 on every day; only the closes differ.
            close.push_back(std::isnan(values[i]) ? nlohmann::json(nullptr) : nlohmann::json(values[i]));
            open.push_back(100.0);
            volume.push_back(1000);
        }
        nlohmann::json quote = { { "open", open }, { "close", close }, { "volume", volume } };
        return FakeResponse::json({ { "chart",
            { { "result", { { { "timestamp", stamps }, { "indicators", { { "quote", { quote } } } } } } },
                { "error", nullptr } } } });
    }

    // Counts recorded requests whose symbol is in the set; a repeated request counts again.
    std::size_t requests_for(std::set<std::string> const& symbols) const
    {
        std::size_t count = 0;
        for (auto const& request : server.requests())
            count += symbols.contains(request.path.substr(std::string_view(CHART_PREFIX).size()));
        return count;
    }
};

// A universe of `count` SPX members "U0000", "U0001", ... (already in byte order).
ConstituentUniverse synthetic_universe(std::size_t count, std::vector<std::string> messages = {})
{
    // Each member is SPX only, so no cross-list merging applies.
    std::vector<ConstituentMember> members;
    for (std::size_t i = 0; i < count; ++i)
        members.push_back({ fmt::format("U{:04}", i), "Industrials", true, false });
    return { std::move(members), std::move(messages) };
}

std::set<std::string> names_of(ConstituentUniverse const& universe)
{
    std::set<std::string> names;
    for (auto const& member : *universe.members)
        names.insert(member.symbol);
    return names;
}

// Grouped daily results: every listed symbol with a close; "c" of 0 or below is kept as given.
nlohmann::json grouped(std::vector<std::pair<std::string, double>> const& closes)
{
    // Every row opens at 100, so only "c" decides a move. resultsCount always equals the number of
    // rows.
    nlohmann::json results = nlohmann::json::array();
    for (auto const& [symbol, close] : closes)
        results.push_back({ { "T", symbol }, { "o", 100 }, { "c", close }, { "v", 5000.0 }, { "vw", 100.1 } });
    return { { "status", "OK" }, { "resultsCount", results.size() }, { "results", results } };
}

// Uses the same U-names as synthetic_universe, so the count given here sets Polygon's coverage of
// that universe.
std::vector<std::pair<std::string, double>> universe_closes(std::size_t count, double close)
{
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(fmt::format("U{:04}", i), close);
    return out;
}

// Each test gets a fixed clock shared with the fake Yahoo, two fake services and an empty folder
// for constituent caches.
struct BreadthRun : ::testing::Test {
    ManualClock clock { ny(10, 10, 0) }; // Tuesday 10 March 2026, 10:00 New York
    FakeYahoo yahoo { clock };
    FakeServer polygon;
    testkit::TempDir data;

    BreadthRun()
    {
        // The overlay starts empty, so no Polygon key is seen unless a test calls use_polygon_key;
        // the destructor empties it again so a key never carries into the next test. By default
        // Polygon answers a grouped document with no rows.
        SECRET_ENV_OVERLAY.replace({});
        polygon.otherwise([](auto const&) { return FakeResponse::json(grouped({})); });
    }
    ~BreadthRun() override { SECRET_ENV_OVERLAY.replace({}); }

    void SetUp() override
    {
        // A key already present in the environment would reach tests that expect none.
        if (environment_text("POLYGON_API_KEY"))
            GTEST_SKIP() << "POLYGON_API_KEY is set in this environment";
    }

    void use_polygon_key(std::string key = "test-key") { SECRET_ENV_OVERLAY.replace({ { "POLYGON_API_KEY", key } }); }

    BreadthSettings settings(std::optional<ConstituentUniverse> universe = std::nullopt)
    {
        BreadthSettings s;
        // The no-op deleter makes a non-owning pointer; the fixture owns the clock, so these
        // settings must not outlive the test.
        s.clock = std::shared_ptr<Clock const>(&clock, [](Clock const*) {});
        s.yahoo_base_url = yahoo.server.base_url();
        s.polygon_base_url = polygon.base_url();
        // Caches go to the empty data folder and the page URL points at a loopback port with
        // nothing listening, so without an injected universe the compiled-in lists are used, as
        // the last test shows.
        s.constituents = { data.path(), "http://127.0.0.1:1" };
        if (universe)
            s.universe = [u = *universe] { return u; };
        return s;
    }

    void serve_grouped(Date date, nlohmann::json const& document)
    {
        polygon.on("GET", GROUPED_PREFIX + date_iso(date), FakeResponse::json(document));
    }
};

std::set<std::string> proxy_symbols()
{
    // These are the 33 symbols that make up the Yahoo request count when no member is fetched.
    auto universe = proxy_universe();
    return { universe.begin(), universe.end() };
}

}

TEST_F(BreadthRun, AFutureDateAsksNothingOfAnyService)
{
    use_polygon_key();
    // A key and 450 members would let both stages run; the date gate stops the run before either.
    auto snapshot = fetch_breadth_context(day(11), settings(synthetic_universe(450)));
    EXPECT_EQ(snapshot.error, "Requested session 2026-03-11 is in the future — no data.");
    EXPECT_EQ(snapshot.category, "UNAVAILABLE");
    EXPECT_EQ(snapshot.trade_date, day(11));
    EXPECT_EQ(yahoo.server.request_count(), 0u);
    EXPECT_EQ(polygon.request_count(), 0u);
}

// Each case uses ten members, under the 400 minimum, and no key, so only the proxy stage runs.
// Removing two index names leaves 4 of 6 (67 %), and removing four watchlist names leaves 10 of 14
// (71 %), both below 80 %. A single SPY bar gives no move, so SPY counts as missing. With only
// SOXX gone, SMH covers for it and no error is set.
TEST_F(BreadthRun, ProxyGatesGiveTheUnavailableSnapshot)
{
    struct Case {
        std::string name;
        std::set<std::string> missing;
        std::map<std::string, std::vector<double>> closes;
        std::optional<std::string> error;
    };
    std::set<std::string> everything = proxy_symbols();
    std::vector<Case> const cases = {
        { "every request fails", everything, {}, "No proxy price data available for 2026-03-10." },
        { "coverage", { "DIA", "QQQE", "NVDA", "AMD", "TSLA", "META" }, {},
            "Proxy layer coverage below 80% (index 4/6, watchlist 10/14) — breadth UNKNOWN, not neutral." },
        { "regime-critical", { "RSP", "SOXX", "SMH" }, {},
            "Regime-critical tickers missing (RSP, SOXX/SMH) — regime cannot be classified." },
        { "one bar is no move", {}, { { "SPY", { 101.0 } } },
            "Regime-critical tickers missing (SPY) — regime cannot be classified." },
        { "SMH stands in for SOXX", { "SOXX" }, {}, std::nullopt },
    };
    for (auto const& c : cases) {
        // The fake's state is replaced on each pass, since all cases share one server.
        yahoo.missing = c.missing;
        yahoo.closes = c.closes;
        auto snapshot = fetch_breadth_context(std::nullopt, settings(synthetic_universe(10)));
        EXPECT_EQ(snapshot.error, c.error) << c.name;
        EXPECT_EQ(snapshot.trade_date, day(10)) << c.name;
        EXPECT_EQ(snapshot.category == "UNAVAILABLE", c.error.has_value()) << c.name;
    }
}

TEST_F(BreadthRun, ANaNCloseIsSkippedSoTheMoveSpansTheGap)
{
    // On the fake's seven days these six closes sit on 3 to 10 March. With the NaN skipped, the
    // last move runs from 200 to 220, a 10 % rise, which is the 10.0 checked below.
    yahoo.closes["QQQ"] = { 100.0, 100.0, 100.0, 200.0, NaN, 220.0 };
    auto snapshot = fetch_breadth_context(std::nullopt, settings(synthetic_universe(10)));
    ASSERT_FALSE(snapshot.error);
    auto qqq = std::find_if(snapshot.index_detail.begin(), snapshot.index_detail.end(),
        [](NamedValue const& v) { return v.first == "QQQ"; });
    ASSERT_NE(qqq, snapshot.index_detail.end());
    EXPECT_EQ(qqq->second, 10.0);
}

TEST_F(BreadthRun, ASaturdayIsStaleAndPolygonNamesTheSessionItFound)
{
    use_polygon_key();
    auto const universe = synthetic_universe(450);
    // Closes rise from 100 to 102, so all 450 members advance. The warning joins the stale note
    // and the Polygon note with " | ".
    serve_grouped(day(6), grouped(universe_closes(450, 102.0)));
    serve_grouped(day(5), grouped(universe_closes(450, 100.0)));
    auto snapshot = fetch_breadth_context(day(7), settings(universe));

    EXPECT_FALSE(snapshot.error);
    EXPECT_EQ(snapshot.breadth_source_label, "POLYGON (SPX+NDX, consolidated tape), 450/450 names + proxy layers");
    EXPECT_EQ(snapshot.constituent_source, "polygon-grouped-daily");
    EXPECT_EQ(snapshot.true_advancing, 450);
    EXPECT_EQ(snapshot.breadth_warning,
        "STALE: latest daily bar is 2026-03-06, not the requested session 2026-03-07 (premarket or non-session date) — "
        "breadth reflects the 2026-03-06 close. | Polygon reports the last COMPLETED session 2026-03-06 (requested "
        "2026-03-07); grouped daily has no in-progress bar.");
    // Saturday and Sunday are never asked for; the prior session is the day before the one found.
    std::vector<std::string> paths;
    for (auto const& request : polygon.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string> { GROUPED_PREFIX + std::string("2026-03-06"),
                         GROUPED_PREFIX + std::string("2026-03-05") }));
    EXPECT_EQ(yahoo.server.request_count(), 33u); // no constituent requests
}

// At the 10:00 clock, Polygon's session is the completed 9 March, compared against Friday 6 March.
// 800 of 1000 members counted is exactly 80 % and Polygon's tally is used. At 799 the run falls
// back to fetching every member's bars.
TEST_F(BreadthRun, PolygonIsUsedFromEightyPercentCoverage)
{
    use_polygon_key();
    auto const universe = synthetic_universe(1000, { "universe note" });
    std::string const session_note = "Polygon reports the last COMPLETED session 2026-03-09 (requested 2026-03-10); "
                                     "grouped daily has no in-progress bar.";
    struct Case {
        std::size_t covered;
        bool used;
    };
    for (auto const& c : std::vector<Case> { { 800, true }, { 799, false } }) {
        // Requests are cleared on each pass, so requests_for counts only this case.
        yahoo.server.clear_requests();
        auto session = universe_closes(c.covered, 103.0);
        // Rows that count nowhere: a zero or negative close, no prior close, no symbol.
        session.emplace_back("U0999", 0.0);
        // U0999 and U0998 lie outside the covered range, so counting either would raise coverage;
        // their zero and negative closes keep them out.
        session.emplace_back("U0998", -4.0);
        session.emplace_back("NOPRIOR", 50.0);
        session.emplace_back("", 50.0);
        auto prior = universe_closes(1000, 100.0);
        prior.emplace_back("U0005", 0.0); // a later zero close leaves the earlier one
        serve_grouped(day(9), grouped(session));
        serve_grouped(day(6), grouped(prior));

        auto snapshot = fetch_breadth_context(std::nullopt, settings(universe));
        if (c.used) {
            EXPECT_EQ(snapshot.breadth_source_label, "POLYGON (SPX+NDX, consolidated tape), 800/1000 names + proxy layers");
            EXPECT_EQ(snapshot.constituent_coverage_pct, 80.0);
            EXPECT_EQ(snapshot.breadth_warning, "universe note | " + session_note);
            // With Polygon used, Yahoo sees only the 33 proxy requests.
            EXPECT_EQ(yahoo.server.request_count(), 33u);
        } else {
            EXPECT_EQ(snapshot.breadth_source_label, "CONSTITUENT BREADTH (SPX+NDX), 1000/1000 names + proxy layers");
            EXPECT_EQ(snapshot.constituent_source, "constituent (yfinance)");
            // The constituent stage's own notes, then the Polygon notes passed on.
            EXPECT_EQ(snapshot.breadth_warning, "universe note | universe note | " + session_note);
            // In the fallback, each of U0000 to U0999 is requested once.
            EXPECT_EQ(yahoo.requests_for(names_of(universe)), 1000u);
        }
    }
}

TEST_F(BreadthRun, PolygonClassSharesMatchTheMembersDashForm)
{
    use_polygon_key();
    // 998 plain members and two class shares: Polygon covers exactly 80 % only when its dotted
    // symbols count for the dashed members.
    auto universe = synthetic_universe(998);
    universe.members->push_back({ "BF-B", "Consumer Staples", true, false });
    universe.members->push_back({ "BRK-B", "Financials", true, false });
    auto session = universe_closes(798, 103.0);
    session.emplace_back("BRK.B", 470.0);
    session.emplace_back("bf.b ", 40.0);
    auto prior = universe_closes(998, 100.0);
    prior.emplace_back("BRK.B", 480.0);
    prior.emplace_back("BF-B", 39.0);
    serve_grouped(day(9), grouped(session));
    serve_grouped(day(6), grouped(prior));

    auto snapshot = fetch_breadth_context(std::nullopt, settings(universe));
    EXPECT_EQ(
        snapshot.breadth_source_label, "POLYGON (SPX+NDX, consolidated tape), 800/1000 names + proxy layers");
    EXPECT_EQ(snapshot.constituent_coverage_pct, 80.0);
    EXPECT_EQ(snapshot.true_advancing, 799); // BF-B rose; BRK-B, 480 to 470, is the one decliner
    EXPECT_EQ(snapshot.true_declining, 1);
    EXPECT_EQ(yahoo.requests_for(names_of(universe)), 0u);
}

// Cases run in order on one server, so routes set by earlier scripts stay. Each failure must show
// up as a note, and the JSON, CSV header and CSV row must hold neither the key, a URL, the API
// path nor the query parameter's name.
TEST_F(BreadthRun, PolygonFailuresBecomeNotesWithoutTheKeyOrAnyAddress)
{
    std::string const marker = "MARKER-KEY-5c1e9a";
    use_polygon_key(marker);
    struct Case {
        std::string name;
        std::string polygon_url;
        std::function<void()> script;
        std::string note;
    };
    std::vector<Case> const cases = {
        { "prior session fails", polygon.base_url(),
            [&] {
                // 10 March answers, but 9, 6, 5 and 4 March all fail with 500, so no prior session
                // is found.
                serve_grouped(day(10), grouped(universe_closes(450, 101.0)));
                polygon.on("GET", GROUPED_PREFIX + date_iso(day(9)), FakeResponse::text("oops", 500));
                polygon.on("GET", GROUPED_PREFIX + date_iso(day(6)), FakeResponse::text("oops", 500));
                polygon.on("GET", GROUPED_PREFIX + date_iso(day(5)), FakeResponse::text("oops", 500));
                polygon.on("GET", GROUPED_PREFIX + date_iso(day(4)), FakeResponse::text("oops", 500));
            },
            "Polygon: no prior session before 2026-03-10 to compare against (HTTP 500)" },
        { "rate limited", polygon.base_url(),
            [&] {
                polygon.on("GET", GROUPED_PREFIX + date_iso(day(10)), FakeResponse::text("slow down", 429));
            },
            "Polygon grouped daily unavailable: rate limited (429) — Polygon free tier allows ~5 calls/min" },
        { "nothing listens", "http://127.0.0.1:1", [] {}, "Polygon grouped daily unavailable: RequestError: " },
    };
    for (auto const& c : cases) {
        c.script();
        auto s = settings(synthetic_universe(450));
        s.polygon_base_url = c.polygon_url;
        auto snapshot = fetch_breadth_context(std::nullopt, s);
        EXPECT_NE(snapshot.breadth_warning.find(c.note), std::string::npos) << c.name << ": " << snapshot.breadth_warning;
        std::string const texts = breadth_snapshot_to_value(snapshot).dump()
            + fmt::format("{}", fmt::join(breadth_csv_header(snapshot), ",")) + render_csv({}, { breadth_csv_row(snapshot) }, false);
        EXPECT_EQ(texts.find(marker), std::string::npos) << c.name;
        EXPECT_EQ(texts.find("http://"), std::string::npos) << c.name;
        EXPECT_EQ(texts.find("/v2/aggs"), std::string::npos) << c.name;
        EXPECT_EQ(texts.find("apiKey"), std::string::npos) << c.name;
    }
    // The key did travel, in the query.
    ASSERT_FALSE(polygon.requests().empty());
    // The key appears in the request query and nowhere in the outputs checked above.
    EXPECT_NE(polygon.requests()[0].query.find("apiKey=" + marker), std::string::npos);
}

TEST_F(BreadthRun, TheUniverseMustHoldFourHundredNames)
{
    // No key is set, so Polygon is skipped. With 399 members, the collapsed-universe note is
    // raised and only the 33 proxy requests go out. With 400, every member is fetched from Yahoo.
    for (std::size_t size : { 399u, 400u }) {
        yahoo.server.clear_requests();
        auto const universe = synthetic_universe(size);
        auto snapshot = fetch_breadth_context(std::nullopt, settings(universe));
        if (size == 399) {
            EXPECT_EQ(snapshot.constituent_source, "constituent");
            EXPECT_EQ(snapshot.breadth_warning,
                "Constituent universe collapsed to 399 names (< 400) — SPX and/or NDX membership is missing, so 'SPX ∪ "
                "NDX breadth' cannot be computed. Coverage over a collapsed universe is meaningless. | True constituent "
                "breadth unavailable — proxy market health only.");
            EXPECT_EQ(yahoo.server.request_count(), 33u);
        } else {
            EXPECT_EQ(snapshot.constituent_source, "constituent (yfinance)");
            EXPECT_EQ(snapshot.breadth_source_label, "CONSTITUENT BREADTH (SPX+NDX), 400/400 names + proxy layers");
            EXPECT_EQ(yahoo.requests_for(names_of(universe)), 400u);
        }
    }
}

// At 9:29:59 the pre-open note appears; from 9:30:00 it does not. A historical date uses the
// historical source and gets no pre-open note even before the open. On Saturday 14 March two stale
// notes name the 13 March bar, with slightly different wording. The timestamp is the clock's time,
// and confidence is High in every case.
TEST_F(BreadthRun, PreOpenHistoricalAndTodaysNotes)
{
    std::string const pre_open = "Pre-9:30 ET: open-based metrics reflect premarket prints; volume shares are thin.";
    struct Case {
        NyDateTime now;
        std::optional<Date> trade;
        std::string source;
        std::string warning;
    };
    std::vector<Case> const cases = {
        { ny(10, 9, 29, 59), std::nullopt, "constituent (yfinance)", pre_open },
        { ny(10, 9, 30, 0), std::nullopt, "constituent (yfinance)", "" },
        { ny(10, 9, 0, 0), day(9), "constituent (yfinance, historical)",
            "Historical session 2026-03-09: used yfinance daily bars." },
        // Saturday for today: stale, and no pre-open note at weekend.
        { ny(14, 9, 0, 0), std::nullopt, "constituent (yfinance)",
            "STALE: latest daily bar is 2026-03-13, not the requested session 2026-03-14 (premarket or non-session "
            "date) — breadth reflects the 2026-03-13 close. | STALE: latest daily bar is 2026-03-13, not the requested "
            "session 2026-03-14 — breadth reflects the 2026-03-13 close." },
    };
    for (auto const& c : cases) {
        // The clock is shared with the fake, so setting it also changes the days served; 14 March
        // serves bars up to 13 March.
        clock.set(c.now);
        auto snapshot = fetch_breadth_context(c.trade, settings(synthetic_universe(400)));
        EXPECT_EQ(snapshot.constituent_source, c.source) << c.now.rfc3339();
        EXPECT_EQ(snapshot.breadth_warning, c.warning) << c.now.rfc3339();
        EXPECT_EQ(snapshot.constituent_timestamp, c.now.format("%Y-%m-%d %H:%M:%S"));
        EXPECT_EQ(snapshot.breadth_confidence, "High");
    }
}

TEST_F(BreadthRun, AtMostTwelveInFlightAndEachChunkAfterTheLast)
{
    // Each answer sleeps 15 ms so that requests within a chunk overlap; at most 12 ran at once,
    // and more than one did.
    yahoo.delay = std::chrono::milliseconds(15);
    auto const universe = synthetic_universe(400);
    auto snapshot = fetch_breadth_context(std::nullopt, settings(universe));
    ASSERT_EQ(snapshot.constituent_source, "constituent (yfinance)");
    // How many overlap depends on the machine; never more than one chunk.
    EXPECT_LE(yahoo.most_in_flight.load(), 12);
    EXPECT_GT(yahoo.most_in_flight.load(), 1);

    // Request order: the proxy universe, then the members, in chunks of 12 of each list.
    std::vector<std::vector<std::string>> chunks;
    // The 33 proxy symbols make chunks of 12, 12 and 9; the 400 members make 33 full chunks and
    // one of 4, so 3 + 34 chunks in all.
    auto add_chunks = [&](std::vector<std::string> const& symbols) {
        for (std::size_t i = 0; i < symbols.size(); i += 12)
            chunks.emplace_back(symbols.begin() + static_cast<std::ptrdiff_t>(i),
                symbols.begin() + static_cast<std::ptrdiff_t>(std::min(i + 12, symbols.size())));
    };
    add_chunks(proxy_universe());
    std::vector<std::string> members;
    for (auto const& member : *universe.members)
        members.push_back(member.symbol);
    add_chunks(members);
    ASSERT_EQ(chunks.size(), 3u + 34u);

    // Each symbol is requested once, so keying spans by symbol loses no span.
    std::map<std::string, FakeYahoo::Span> spans;
    for (auto const& span : yahoo.spans)
        spans[span.symbol] = span;
    // Every request in chunk k must start no earlier than the latest end in chunk k - 1, so chunks
    // run strictly one after another.
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        auto last_end = std::chrono::steady_clock::time_point::min();
        for (auto const& symbol : chunks[k - 1])
            last_end = std::max(last_end, spans.at(symbol).end);
        for (auto const& symbol : chunks[k])
            EXPECT_GE(spans.at(symbol).start, last_end) << "chunk " << k << " " << symbol;
    }
}

TEST_F(BreadthRun, AConstituentRunOverTheCompiledInUniverse)
{
    // No universe is injected, so the loader finds no cache and no page and uses the compiled-in
    // lists; more than 500 member requests follow the 33 proxy ones. The elapsed time is printed
    // and recorded as a test property.
    auto const started = std::chrono::steady_clock::now();
    auto snapshot = fetch_breadth_context(std::nullopt, settings());
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(snapshot.constituent_source, "constituent (yfinance)");
    EXPECT_TRUE(snapshot.true_breadth_available);
    EXPECT_TRUE(snapshot.breadth_warning.starts_with(
        "SPX constituents: using committed fallback snapshot. | NDX constituents: using committed fallback snapshot."));
    std::size_t const requests = yahoo.server.request_count();
    EXPECT_GT(requests, 33u + 500u);
    EXPECT_NE(snapshot.breadth_source_label.find("names + proxy layers"), std::string::npos);
    std::cout << "[ timing   ] " << requests << " daily-bar requests on loopback in " << seconds << " s\n";
    RecordProperty("seconds", std::to_string(seconds));
}

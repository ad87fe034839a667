/*
 * Tests the earnings context on three fronts: building one row per symbol from report dates,
 * combining watchlist and bellwether rows into a day context with coverage, alerts and warnings,
 * and fetching report dates over HTTP from fake cookie and query servers. The fetch needs a cookie
 * from the first server, then a crumb from the query server, then one calendar request per
 * earnings-reporting symbol under a time budget. A failed step leaves the remaining symbols as
 * failed rows instead of returning an error. report and calendar_answer build the inputs, and the
 * results are checked by exact JSON text or by single keys.
 */
#include <halvorn/data/contexts/earnings.h>
#include <halvorn/testkit/fake_server.h>

#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::RecordedRequest;
using date::July;

namespace {

// Mon 13, Tue 14, Wed 15, Thu 16, Fri 17, Sat 18, Sun 19, Mon 20 July 2026.
Date july(int d) { return date::year(2026) / July / d; }
Date ymd(int y, unsigned m, unsigned d) { return date::year(y) / date::month(m) / date::day(d); }

// Builds an EarningsDate the way fetched dates are expected to look. A BMO or untimed report
// trades on its own day, even a weekend one. An AMC report moves to the next weekday; c_encoding()
// % 6 == 0 is true for Sunday (0) and Saturday (6). Example: an AMC report on Friday the 17th gets
// a Monday session, the 20th.
EarningsDate report(std::string timing, Date day)
{
    Date session = day;
    if (timing == "AMC") {
        session = add_days(day, 1);
        while (date::weekday(date::sys_days(session)).c_encoding() % 6 == 0)
            session = add_days(session, 1);
    }
    return { std::move(timing), day, session };
}

Json row(std::string_view symbol, Date today, std::vector<EarningsDate> const& dates)
{
    return build_earnings_row(symbol, today, std::span<const EarningsDate>(dates));
}

std::vector<std::string_view> const SYMBOLS(EARNINGS_SYMBOLS.begin(), EARNINGS_SYMBOLS.end());

}

TEST(EarningsRows, WeekdaysBetween)
{
    struct Case {
        Date from, to;
        std::int64_t expected;
    };
    // weekdays_between counts the weekdays in [from, to), negated when to is earlier. Friday to
    // Monday is 1 (Friday only), Saturday to Monday is 0, and Wednesday the 15th back to Wednesday
    // the 8th is -5.
    Case const cases[] = {
        { july(17), july(17), 0 }, { july(17), july(20), 1 }, { july(17), july(21), 2 }, { july(18), july(20), 0 },
        { july(18), july(25), 5 }, { july(20), july(17), -1 }, { july(13), july(27), 10 }, { july(15), july(8), -5 },
        { july(19), july(18), 0 }, { july(20), july(13), -5 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(weekdays_between(c.from, c.to), c.expected) << date_iso(c.from) << " -> " << date_iso(c.to);
}

TEST(EarningsRows, WorkedExamples)
{
    struct Case {
        char const* name;
        EarningsDate report;
        Date today;
        char const* status;
        int risk;
    };
    // Statuses follow the session, not the report day. An AMC Wednesday report trades Thursday, so
    // on Thursday it gaps today at risk 10, and on Friday it is last session at 6. Weekends count
    // for nothing, so a Monday BMO seen on Saturday, or a Friday AMC seen Sunday, is 0 weekdays
    // away and rated as today. A weekend BMO seen Monday is also 0 away but already past, so it is
    // 0 sessions ago. Seven weekdays back is outside the window and reads as unknown.
    Case const cases[] = {
        { "AMC Wednesday, seen Wednesday", report("AMC", july(15)), july(15), "REPORTS AFTER TODAY'S CLOSE", 8 },
        { "AMC Wednesday, seen Thursday", report("AMC", july(15)), july(16), "REPORTED AFTER LAST CLOSE — GAPS TODAY", 10 },
        { "AMC Wednesday, seen Friday", report("AMC", july(15)), july(17), "REPORTED LAST SESSION", 6 },
        { "BMO Wednesday, seen Tuesday", report("BMO", july(15)), july(14), "REPORTS NEXT SESSION", 8 },
        { "BMO Wednesday, seen Wednesday", report("BMO", july(15)), july(15), "REPORTS TODAY", 10 },
        { "no time Wednesday, seen Monday", report("", july(15)), july(13), "REPORTS IN 2 SESSIONS (BMO/AMC unknown)", 4 },
        { "AMC Friday, seen Friday", report("AMC", july(17)), july(17), "REPORTS AFTER TODAY'S CLOSE", 8 },
        { "BMO Monday, seen Saturday", report("BMO", july(20)), july(18), "REPORTS TODAY", 10 },
        { "AMC Friday, seen Sunday", report("AMC", july(17)), july(19), "REPORTED AFTER LAST CLOSE — GAPS TODAY", 10 },
        { "session on the weekend before a Monday", report("BMO", july(18)), july(20), "REPORTED 0 SESSIONS AGO", 4 },
        { "BMO Wednesday, seen Friday week", report("BMO", july(15)), july(24), "DATE UNKNOWN", 0 },
    };
    for (auto const& c : cases) {
        auto r = row("NVDA", c.today, { c.report });
        EXPECT_EQ(r["status"], c.status) << c.name;
        EXPECT_EQ(dump_json(r["risk_score"]), std::to_string(c.risk)) << c.name;
    }

    // With today a Thursday, the AMC Wednesday report is next because its session is today, giving
    // days_to 0 although its report day has passed. The BMO from the Friday before is previous at
    // 4 weekdays, and the October report plays no part.
    EXPECT_EQ(dump_json(row("NVDA", july(16), { report("BMO", july(10)), report("AMC", july(15)), report("BMO", ymd(2026, 10, 21)) })),
        R"({"days_since":4,"days_to":0,"fetch_ok":true,"next_date":"2026-07-15","next_timing":"AMC",)"
        R"("prev_date":"2026-07-10","prev_timing":"BMO","risk_score":10,)"
        R"("status":"REPORTED AFTER LAST CLOSE — GAPS TODAY","symbol":"NVDA","timing_unknown":false})");
}

TEST(EarningsRows, NearAndFarReportsAndTheTimingFlag)
{
    // Next 7 weekdays away, previous 3 back: the previous one names the status.
    auto both = row("AMD", july(15), { report("BMO", july(10)), report("BMO", july(24)) });
    // Status comes from the previous report, yet days_to and next_date are still filled from the
    // next one.
    EXPECT_EQ(both["status"], "REPORTED 3 SESSIONS AGO");
    EXPECT_EQ(both["risk_score"], 4);
    EXPECT_EQ(both["days_to"], 7);
    EXPECT_EQ(both["days_since"], 3);
    EXPECT_EQ(both["next_date"], "2026-07-24");

    // Six weekdays back is outside the reporting window: the status is unknown with risk 0,
    // although days_since is still reported.
    auto far_back = row("AMD", july(15), { report("BMO", july(7)) });
    EXPECT_EQ(far_back["status"], "DATE UNKNOWN");
    EXPECT_EQ(far_back["risk_score"], 0);
    EXPECT_EQ(far_back["days_since"], 6);
    EXPECT_TRUE(far_back["next_date"].is_null());

    // A far next report: the flag follows the previous report.
    auto far_next = row("AMD", july(1), { report("", ymd(2026, 4, 22)), report("BMO", july(9)) });
    // Six weekdays ahead is too far for a session count, so the status names the day through
    // month_day_text and risk stays 0.
    EXPECT_EQ(far_next["status"], "NEXT: Jul 09 (BMO/AMC unknown)");
    EXPECT_EQ(far_next["timing_unknown"], true);
    EXPECT_EQ(far_next["risk_score"], 0);

    auto unknown = row("AMD", july(15), { report("", ymd(2026, 4, 22)) });
    EXPECT_EQ(unknown["status"], "DATE UNKNOWN");
    EXPECT_EQ(unknown["timing_unknown"], true);

    // Two upcoming reports: the first in list order is next.
    auto two = row("AMD", july(13), { report("AMC", july(16)), report("BMO", july(14)) });
    EXPECT_EQ(two["next_date"], "2026-07-16");

    // Three-letter month and a zero-padded day.
    EXPECT_EQ(month_day_text(ymd(2026, 12, 3)), "Dec 03");
}

TEST(EarningsRows, EtfUnavailableAndEmptyRows)
{
    // An ETF row ignores any report passed in: every date and count is null and risk is 0.
    EXPECT_EQ(dump_json(row("SOXX", july(15), { report("BMO", july(15)) })),
        R"({"days_since":null,"days_to":null,"fetch_ok":true,"next_date":null,"next_timing":null,"prev_date":null,)"
        R"("prev_timing":null,"risk_score":0,"status":"ETF — NO EARNINGS","symbol":"SOXX","timing_unknown":false})");
    // No date list at all means the fetch failed, so fetch_ok is false and risk is null instead of
    // 0.
    EXPECT_EQ(dump_json(build_earnings_row("TSLA", july(15), std::nullopt)),
        R"({"days_since":null,"days_to":null,"fetch_ok":false,"next_date":null,"next_timing":null,"prev_date":null,)"
        R"("prev_timing":null,"risk_score":null,"status":"EARNINGS DATA UNAVAILABLE","symbol":"TSLA","timing_unknown":false})");
    // ETF matching is case-sensitive, so lowercase soxx gets an ordinary row. An empty date list
    // is a successful fetch with nothing found.
    auto lower = row("soxx", july(15), {});
    EXPECT_EQ(lower["status"], "DATE UNKNOWN");
    EXPECT_EQ(lower["risk_score"], 0);
    EXPECT_EQ(lower["fetch_ok"], true);

    // Only a fetch_ok that is the boolean true counts as success; a missing key or the integer 1
    // counts as a failure.
    EXPECT_TRUE(row_fetch_failed({ "X", Json::object() }));
    EXPECT_TRUE(row_fetch_failed({ "X", { { "fetch_ok", 1 } } }));
    EXPECT_FALSE(row_fetch_failed({ "X", { { "fetch_ok", true } } }));
}

namespace {

// Every bellwether fetched with no report near, except those named.
EarningsCalendar quiet_bellwethers(std::vector<std::string_view> const& missing = {})
{
    // An empty list marks a bellwether as fetched with no reports, while leaving it out of the map
    // marks its fetch as failed.
    EarningsCalendar calendar;
    for (auto const& b : EARNINGS_BELLWETHERS)
        if (std::ranges::find(missing, b.symbol) == missing.end())
            calendar[std::string(b.symbol)] = {};
    return calendar;
}

}

TEST(EarningsContext, EtfWatchlistAndQuietBellwethersExactly)
{
    std::vector<std::string_view> const watchlist { "QQQ", "SPY" };
    // ETFs add no earnings-reporting rows, so fetch_total counts only the ten bellwethers. With
    // every one fetched, coverage is 100.0, and with no report near, the level is NO_EARNINGS_RISK
    // with a max risk of 0.
    EXPECT_EQ(dump_json(build_earnings_context(watchlist, july(15), quiet_bellwethers())),
        R"({"coverage_pct":100.0,"day_earnings_level":"NO_EARNINGS_RISK","error":null,"failed_symbols":[],)"
        R"("fetch_ok_count":10,"fetch_total":10,"max_risk_score":0,"sector_alerts":[],"trade_date":"2026-07-15",)"
        R"("warnings":[],"watchlist_results":{"QQQ":{"days_since":null,"days_to":null,"fetch_ok":true,"next_date":null,)"
        R"("next_timing":null,"prev_date":null,"prev_timing":null,"risk_score":0,"status":"ETF — NO EARNINGS",)"
        R"("symbol":"QQQ","timing_unknown":false},"SPY":{"days_since":null,"days_to":null,"fetch_ok":true,)"
        R"("next_date":null,"next_timing":null,"prev_date":null,"prev_timing":null,"risk_score":0,)"
        R"("status":"ETF — NO EARNINGS","symbol":"SPY","timing_unknown":false}}})");
}

TEST(EarningsContext, CoverageLimit)
{
    std::vector<std::string_view> const none;
    // 8 of 10 is exactly 80 percent and still passes, with the missing names only warned about. 7
    // of 10 falls below it, so the level becomes unavailable, max_risk_score is null and error is
    // set.
    auto eight = build_earnings_context(none, july(15), quiet_bellwethers({ "AMAT", "KLAC" }));
    EXPECT_EQ(eight["day_earnings_level"], "NO_EARNINGS_RISK");
    EXPECT_EQ(dump_json(eight["coverage_pct"]), "80.0");
    EXPECT_TRUE(eight["error"].is_null());
    EXPECT_EQ(eight["warnings"], Json::array({ "No earnings data for 2 ticker(s): AMAT, KLAC" }));
    EXPECT_EQ(eight["watchlist_results"], Json::object());

    auto seven = build_earnings_context(none, july(15), quiet_bellwethers({ "AVGO", "AMAT", "KLAC" }));
    EXPECT_EQ(seven["day_earnings_level"], "EARNINGS_DATA_UNAVAILABLE");
    EXPECT_TRUE(seven["max_risk_score"].is_null());
    EXPECT_EQ(seven["error"], "Earnings coverage 70% (7/10 earnings-reporting tickers) below 80% — earnings risk UNKNOWN.");

    std::vector<std::string_view> const five { "NVDA", "AMD", "TSLA", "META", "AAPL" };
    auto ten_of_fifteen = build_earnings_context(five, july(15), quiet_bellwethers());
    // coverage_pct keeps one decimal, 66.7, while the error text rounds to a whole 67%.
    EXPECT_EQ(dump_json(ten_of_fifteen["coverage_pct"]), "66.7");
    EXPECT_EQ(ten_of_fifteen["error"],
        "Earnings coverage 67% (10/15 earnings-reporting tickers) below 80% — earnings risk UNKNOWN.");

    // The callers' twelve symbols: 17 earnings-reporting rows.
    auto calendar = quiet_bellwethers();
    for (auto s : { "NVDA", "AMD", "TSLA", "META" })
        calendar[s] = {};
    // The callers' symbols add seven reporting names to the ten bellwethers. 14 of 17 is 82.4 and
    // passes; dropping META gives 13 of 17, 76.5, which fails.
    auto fourteen = build_earnings_context(SYMBOLS, july(15), calendar);
    EXPECT_EQ(fourteen["fetch_total"], 17);
    EXPECT_EQ(dump_json(fourteen["coverage_pct"]), "82.4");
    EXPECT_EQ(fourteen["day_earnings_level"], "NO_EARNINGS_RISK");
    calendar.erase("META");
    auto thirteen = build_earnings_context(SYMBOLS, july(15), calendar);
    EXPECT_EQ(dump_json(thirteen["coverage_pct"]), "76.5");
    EXPECT_EQ(thirteen["error"],
        "Earnings coverage 76% (13/17 earnings-reporting tickers) below 80% — earnings risk UNKNOWN.");
    // Failed names come in watchlist order, and the warning joins them with commas after the
    // count.
    EXPECT_EQ(thirteen["failed_symbols"], Json::array({ "META", "AAPL", "AMZN", "MSFT" }));
    EXPECT_EQ(thirteen["warnings"], Json::array({ "No earnings data for 4 ticker(s): META, AAPL, AMZN, MSFT" }));

    // An empty calendar still counts the ten bellwethers as expected rows, so coverage is 0 of 10.
    auto nothing = build_earnings_context(none, july(15), {});
    EXPECT_EQ(nothing["error"], "Earnings coverage 0% (0/10 earnings-reporting tickers) below 80% — earnings risk UNKNOWN.");
}

TEST(EarningsContext, BellwetherAlertsAndRepeats)
{
    auto calendar = quiet_bellwethers({ "AVGO" });
    calendar["TSM"] = { report("BMO", july(21)) };  // 4 weekdays: 2
    calendar["MU"] = { report("BMO", july(20)) };   // 3 weekdays: 4
    calendar["COST"] = { report("AMC", july(14)) }; // session today: 10
    calendar["NFLX"] = { report("BMO", july(22)) }; // 5 weekdays: 2
    calendar["NVDA"] = {};
    std::vector<std::string_view> const watchlist { "NVDA", "AVGO", "QQQ", "SMH" };
    // Alerts come out by descending risk, and TSM keeps its place ahead of NFLX at the tied 2. In
    // these expectations, affects holds only watchlist symbols: QQQ for COST, and SMH and NVDA for
    // TSM, not every name its reason mentions.
    auto context = build_earnings_context(watchlist, july(15), calendar);

    std::vector<std::string> order;
    for (auto const& alert : context["sector_alerts"])
        order.push_back(alert["symbol"]);
    EXPECT_EQ(order, (std::vector<std::string> { "COST", "MU", "TSM", "NFLX" }));
    EXPECT_EQ(dump_json(context["sector_alerts"][2]),
        R"({"affects":["SMH","NVDA"],"days_since":null,"days_to":4,"name":"TSMC",)"
        R"("reason":"Primary foundry for NVDA, AMD, AAPL — bellwether for chip demand","risk_score":2,)"
        R"("status":"REPORTS IN 4 SESSIONS","symbol":"TSM"})");
    EXPECT_EQ(context["sector_alerts"][0]["affects"], Json::array({ "QQQ" }));
    // With a top risk of 10, the day level is HIGH_EARNINGS_RISK.
    EXPECT_EQ(context["day_earnings_level"], "HIGH_EARNINGS_RISK");
    EXPECT_EQ(context["max_risk_score"], 10);

    // AVGO on the watchlist and unfetched: two failed rows, one result.
    EXPECT_EQ(context["failed_symbols"], Json::array({ "AVGO", "AVGO" }));
    // fetch_total 12 is the ten bellwethers plus NVDA and AVGO from the watchlist. QQQ and SMH are
    // ETFs and are not counted, yet they still get results, making four.
    EXPECT_EQ(context["fetch_total"], 12);
    EXPECT_EQ(context["fetch_ok_count"], 10);
    EXPECT_EQ(context["watchlist_results"].size(), 4u);
    EXPECT_EQ(context["warnings"], Json::array({ "No earnings data for 2 ticker(s): AVGO, AVGO" }));
}

namespace {

// Builds a calendar answer in the service's column-and-row shape: seven columns named by id and
// one row per start time, with the start in the third cell. Everything is wrapped as
// finance.result[0].documents[0] with a null error, and total holds the number of rows.
Json calendar_answer(std::string_view symbol, std::vector<std::string> const& starts)
{
    Json columns = Json::array();
    for (auto id : { "ticker", "companyshortname", "startdatetime", "startdatetimetype", "epsestimate", "epsactual",
             "epssurprisepct" })
        columns.push_back({ { "id", id }, { "label", id }, { "type", "STRING" } });
    Json rows = Json::array();
    for (auto const& start : starts)
        rows.push_back({ symbol, "Some Corp", start, "TAS", 1.25, nullptr, nullptr });
    Json document = { { "columns", columns }, { "rows", rows }, { "entityIdType", "earnings" } };
    return { { "finance", { { "result", { { { "total", starts.size() }, { "documents", { document } } } } }, { "error", nullptr } } } };
}

// Reads the ticker out of a request body at query.operands[0].operands[1], the position shown by
// the exact body in SessionRequestsAndBodyExactly. An unparsable body gives the empty string.
std::string symbol_asked(RecordedRequest const& request)
{
    auto body = parse_json(request.body);
    return body ? (*body)["query"]["operands"][0]["operands"][1].get<std::string>() : "";
}

// Fake cookie and query hosts of one Yahoo session.
struct YahooHosts {
    FakeServer cookie_host;
    FakeServer query_host;
    // Seconds on the fake monotonic clock. It only moves when a handler adds to it, which is how
    // the budget tests spend time.
    std::atomic<std::int64_t> monotonic_seconds { 1000 };

    // The cookie answer is a 404 page, yet its cookies are still expected to be used. Of its three
    // Set-Cookie headers, the first has attributes to strip, the second carries non-ASCII bytes
    // and is expected to be dropped, and the third is a bare pair.
    YahooHosts()
    {
        auto cookies = FakeResponse::text("<html>not found</html>", 404, "text/html");
        cookies.headers = {
            { "Set-Cookie", "A1=d=AQABBAbc&S=AQAAAx; Expires=Fri, 16 Jul 2027 12:00:00 GMT; Domain=.yahoo.com; Path=/; SameSite=Lax; Secure; HttpOnly" },
            { "Set-Cookie", "bad=caf\xc3\xa9; Path=/" },
            { "Set-Cookie", "A3=d=AQABBAbc" },
        };
        cookie_host.on("GET", "/", cookies);
        // The crumb has surrounding spaces and a CRLF. It is expected to be trimmed to a/B c.9 and
        // percent-encoded in the query string as a%2FB+c.9.
        query_host.on("GET", "/v1/test/getcrumb", FakeResponse::text("  a/B c.9\r\n", 200, "text/plain"));
    }

    EarningsFetchSettings settings()
    {
        EarningsFetchSettings s;
        s.cookie_origin = cookie_host.base_url();
        s.query_origin = query_host.base_url();
        // Reads the atomic on every call, so a handler can move time forward in the middle of a
        // fetch.
        s.monotonic_now = [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(monotonic_seconds.load())); };
        return s;
    }

    // Symbols in the order the calendar requests reached the query server.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> symbols;
        for (auto const& request : query_host.requests_to("/v1/finance/visualization"))
            symbols.push_back(symbol_asked(request));
        return symbols;
    }
};

// Expected request order: the seven earnings-reporting watchlist names first, then the ten
// bellwethers.
std::vector<std::string> const REQUESTED = { "NVDA", "AMD", "TSLA", "META", "AAPL", "AMZN", "MSFT", "AVGO", "TSM", "MU",
    "ASML", "AMAT", "KLAC", "GOOGL", "NFLX", "JPM", "COST" };

}

TEST(EarningsFetch, SessionRequestsAndBodyExactly)
{
    YahooHosts hosts;
    // The handler answers TSLA with a 500 and an error body, AMD with two reports latest first,
    // and every other symbol with an empty calendar.
    hosts.query_host.on("POST", "/v1/finance/visualization", [](RecordedRequest const& request) {
        std::string const symbol = symbol_asked(request);
        if (symbol == "TSLA")
            return FakeResponse::text("{\"finance\":{\"error\":{\"code\":\"Internal\"}}}", 500);
        if (symbol == "AMD")
            return FakeResponse::json(calendar_answer(symbol, { "2026-07-28T20:00:00.000Z", "2026-04-28T20:05:00.000Z" }));
        return FakeResponse::json(calendar_answer(symbol, {}));
    });

    auto context = fetch_earnings_context(SYMBOLS, july(15), hosts.settings());
    ASSERT_TRUE(context) << describe_data_error(context.error());
    EXPECT_EQ(hosts.asked(), REQUESTED);

    // The cookie request goes out with no Cookie header and the browser User-Agent.
    auto const cookie_request = hosts.cookie_host.requests().at(0);
    EXPECT_EQ(cookie_request.target, "/");
    EXPECT_EQ(cookie_request.header_count("Cookie"), 0u);
    EXPECT_EQ(cookie_request.header("User-Agent"), std::string(BROWSER_USER_AGENT));

    std::string const cookie = "A1=d=AQABBAbc&S=AQAAAx; A3=d=AQABBAbc";
    auto const query_requests = hosts.query_host.requests();
    // The query server sees one crumb request plus one calendar request for each of the 17 names.
    // The Cookie header joins the name=value pairs from the usable Set-Cookie headers with "; ".
    ASSERT_EQ(query_requests.size(), 18u);
    EXPECT_EQ(query_requests[0].method, "GET");
    EXPECT_EQ(query_requests[0].target, "/v1/test/getcrumb");
    EXPECT_EQ(query_requests[0].header("Cookie"), cookie);
    auto const& first = query_requests[1];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/v1/finance/visualization?crumb=a%2FB+c.9");
    EXPECT_EQ(first.header("Cookie"), cookie);
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("User-Agent"), std::string(BROWSER_USER_AGENT));
    // The body is compact JSON with sorted keys. It asks for at most 25 rows sorted by start time
    // descending, filtered on ticker equal to the symbol.
    EXPECT_EQ(first.body,
        R"({"entityIdType":"earnings","includeFields":["ticker","companyshortname","startdatetime","startdatetimetype",)"
        R"("epsestimate","epsactual","epssurprisepct"],"offset":0,"query":{"operands":[{"operands":["ticker","NVDA"],)"
        R"("operator":"eq"}],"operator":"and"},"size":25,"sortField":"startdatetime","sortType":"DESC"})");

    // The 500 answer fails only TSLA; the other 16 still count as fetched.
    EXPECT_EQ((*context)["failed_symbols"], Json::array({ "TSLA" }));
    EXPECT_EQ((*context)["fetch_ok_count"], 16);
    // AMD's two reports come back earliest first.
    auto const& amd = (*context)["watchlist_results"]["AMD"];
    EXPECT_EQ(amd["prev_date"], "2026-04-28");
    EXPECT_EQ(amd["next_date"], "2026-07-28");
    EXPECT_EQ(amd["next_timing"], "AMC");
    EXPECT_EQ((*context)["watchlist_results"]["NVDA"]["status"], "DATE UNKNOWN");
}

TEST(EarningsFetch, FailedSessions)
{
    struct Case {
        char const* name;
        std::optional<FakeResponse> cookies; // nothing: keep the working cookie answer
        FakeResponse crumb;
    };
    // A 200 answer with no Set-Cookie header at all.
    auto no_cookie = FakeResponse::text("ok");
    auto only_bad_cookie = FakeResponse::text("ok");
    only_bad_cookie.headers = { { "Set-Cookie", "bad=caf\xc3\xa9" } };
    // Each case breaks one session step: a crumb that parses as JSON, a crumb that is blank after
    // trimming, or a cookie answer with no usable cookie. Any of them must stop the run before the
    // first calendar request. fetch_earnings_context still returns a context in which all 17 rows
    // failed.
    std::vector<Case> const cases = {
        { "crumb is a JSON document", std::nullopt, FakeResponse::json({ { "finance", { { "error", "Unauthorized" } } } }, 401) },
        { "crumb is blank", std::nullopt, FakeResponse::text(" \n") },
        { "no Set-Cookie", no_cookie, FakeResponse::text("crumb") },
        { "no usable Set-Cookie", only_bad_cookie, FakeResponse::text("crumb") },
    };
    for (auto const& c : cases) {
        YahooHosts hosts;
        if (c.cookies)
            hosts.cookie_host.on("GET", "/", *c.cookies);
        hosts.query_host.on("GET", "/v1/test/getcrumb", c.crumb);
        auto context = fetch_earnings_context(SYMBOLS, july(15), hosts.settings()).value();
        EXPECT_TRUE(hosts.asked().empty()) << c.name;
        EXPECT_EQ(context["day_earnings_level"], "EARNINGS_DATA_UNAVAILABLE") << c.name;
        EXPECT_EQ(context["fetch_ok_count"], 0) << c.name;
        EXPECT_EQ(context["failed_symbols"].size(), 17u) << c.name;
    }

    // No cookie host at all.
    YahooHosts hosts;
    auto settings = hosts.settings();
    {
        // The server is destroyed at the end of this block, so its URL no longer answers and the
        // cookie step fails; the crumb is then never asked for.
        FakeServer gone;
        settings.cookie_origin = gone.base_url();
    }
    auto context = fetch_earnings_context(SYMBOLS, july(15), settings).value();
    EXPECT_EQ(hosts.query_host.request_count(), 0u);
    EXPECT_EQ(context["fetch_ok_count"], 0);
}

TEST(EarningsFetch, RedirectsAreNotFollowed)
{
    YahooHosts hosts;
    // A redirect from the cookie host is not followed, but its Set-Cookie is still used. The only
    // request there is therefore the first one, and the query host sees B=hop.
    auto hop = FakeResponse::redirect("/consent");
    hop.headers.emplace_back("Set-Cookie", "B=hop; Path=/");
    hosts.cookie_host.on("GET", "/", hop);
    hosts.query_host.on("POST", "/v1/finance/visualization", FakeResponse::redirect("/elsewhere"));
    hosts.query_host.on("POST", "/elsewhere", FakeResponse::json(calendar_answer("X", {})));

    std::vector<std::string_view> const watchlist { "NVDA" };
    auto context = fetch_earnings_context(watchlist, july(15), hosts.settings()).value();
    EXPECT_EQ(hosts.cookie_host.request_count(), 1u);
    EXPECT_EQ(hosts.query_host.requests().at(0).header("Cookie"), "B=hop");
    EXPECT_TRUE(hosts.query_host.requests_to("/elsewhere").empty());
    EXPECT_EQ(context["fetch_ok_count"], 0); // a 3xx answer is not a calendar
}

TEST(EarningsFetch, BudgetRunsOutMidList)
{
    YahooHosts hosts;
    hosts.query_host.on("POST", "/v1/finance/visualization", [&hosts](RecordedRequest const& request) {
        // The twelfth request takes the budget past its end while it runs.
        if (symbol_asked(request) == "AMAT")
            hosts.monotonic_seconds += 46;
        return FakeResponse::json(calendar_answer(symbol_asked(request), {}));
    });
    // The clock starts at 1000 and the budget runs 45 seconds from there. After AMAT the reading
    // is 1046, past 1045, so no more requests are sent and the last five names fail without being
    // asked.
    auto context = fetch_earnings_context(SYMBOLS, july(15), hosts.settings()).value();
    EXPECT_EQ(hosts.asked(), std::vector<std::string>(REQUESTED.begin(), REQUESTED.begin() + 12));
    EXPECT_EQ(context["failed_symbols"], Json::array({ "KLAC", "GOOGL", "NFLX", "JPM", "COST" }));
    EXPECT_EQ(context["fetch_ok_count"], 12);

    // Exactly at the deadline is still in time.
    YahooHosts edge;
    // Here AVGO moves the clock to exactly 1045 and the run continues, so all ten bellwethers are
    // asked; the ETFs add no requests.
    edge.query_host.on("POST", "/v1/finance/visualization", [&edge](RecordedRequest const& request) {
        if (symbol_asked(request) == "AVGO")
            edge.monotonic_seconds += 45;
        return FakeResponse::json(calendar_answer(symbol_asked(request), {}));
    });
    std::vector<std::string_view> const etfs { "QQQ", "SPY" };
    (void)fetch_earnings_context(etfs, july(15), edge.settings()).value();
    EXPECT_EQ(edge.asked().size(), 10u);
}

TEST(EarningsFetch, TimingAcrossADaylightSavingChange)
{
    YahooHosts hosts;
    // Times are read in US Eastern local time. Local midnight means no time of day, a later time
    // before noon is BMO, and noon or after is AMC. The report date is the local date, and an AMC
    // session skips to the next weekday, so Friday and Saturday AMC reports both trade Monday. The
    // space-separated form with an offset is accepted, and an unparsable start is dropped.
    hosts.query_host.on("POST", "/v1/finance/visualization", [](RecordedRequest const& request) {
        auto const symbol = symbol_asked(request);
        if (symbol != "NVDA")
            return FakeResponse::json(calendar_answer(symbol, {}));
        // Latest first, as the service sorts; daylight time began on Sunday 8 March 2026.
        return FakeResponse::json(calendar_answer(symbol, {
            "2026-03-09T04:00:00Z",     // 00:00 EDT: no time of day
            "2026-03-09T16:00:00.000Z", // 12:00:00 EDT: AMC
            "2026-03-09T15:59:59Z",     // 11:59:59 EDT: BMO
            "2026-03-06T21:00:00+00:00", // Friday 16:00 EST: AMC, Monday's session
            "2026-03-06T05:00:00Z",     // 00:00 EST: no time of day
            "2026-03-06T05:00:01Z",     // BMO
            "2026-03-07 13:00:00-05:00", // Saturday AMC: Monday's session
            "not a time",
        }));
    });
    std::vector<std::string_view> const watchlist { "NVDA" };
    // Today is Monday the 9th. Sorted by report date, Friday's AMC row is the first whose session
    // is today or later, so it is next and gaps today. The Friday BMO row, the last with an
    // earlier session, is previous.
    auto context = fetch_earnings_context(watchlist, ymd(2026, 3, 9), hosts.settings()).value();
    // Sorted by report date with the service's order kept on a date: Friday's AMC report is next.
    auto const& nvda = context["watchlist_results"]["NVDA"];
    EXPECT_EQ(nvda["next_date"], "2026-03-06");
    EXPECT_EQ(nvda["next_timing"], "AMC");
    EXPECT_EQ(nvda["status"], "REPORTED AFTER LAST CLOSE — GAPS TODAY");
    EXPECT_EQ(nvda["prev_date"], "2026-03-06");
    EXPECT_EQ(nvda["prev_timing"], "BMO");

    // The same rows read directly, in the service's order.
    auto dates = earnings_dates_from_calendar(calendar_answer("NVDA", { "2026-03-09T04:00:00Z", "2026-03-09T16:00:00.000Z",
        "2026-03-09T15:59:59Z", "2026-03-06T21:00:00+00:00", "2026-03-06T05:00:00Z", "2026-03-06T05:00:01Z",
        "2026-03-07 13:00:00-05:00", "not a time" }));
    ASSERT_TRUE(dates);
    Date const fri = ymd(2026, 3, 6), sat = ymd(2026, 3, 7), mon = ymd(2026, 3, 9), tue = ymd(2026, 3, 10);
    std::vector<EarningsDate> const expected = {
        { "", mon, mon }, { "AMC", mon, tue }, { "BMO", mon, mon }, { "AMC", fri, mon }, { "", fri, fri },
        { "BMO", fri, fri }, { "AMC", sat, mon },
    };
    // earnings_dates_from_calendar keeps the service's order; the date sort seen above is applied
    // later in the fetch.
    EXPECT_EQ(*dates, expected);
    // Summer midnight is 04:00 UTC, winter midnight 05:00 UTC.
    EXPECT_EQ(earnings_date_at(parse_rfc3339("2026-07-17T04:00:00Z").value()).timing, "");
    EXPECT_EQ(earnings_date_at(parse_rfc3339("2026-07-17T13:30:00Z").value()).timing, "BMO");
    // A 16:00 Eastern Friday report is AMC, with its session on the following Monday.
    EXPECT_EQ(earnings_date_at(parse_rfc3339("2026-07-17T20:00:00Z").value()), (EarningsDate { "AMC", july(17), july(20) }));
}

TEST(EarningsFetch, UnusableCalendarAnswers)
{
    Json good = calendar_answer("NVDA", { "2026-07-15T20:00:00Z" });
    // Copies the good answer and applies one change, so each row breaks exactly one part.
    auto with = [&](auto change) {
        Json copy = good;
        change(copy);
        return copy;
    };
    struct Case {
        char const* name;
        Json document;
        std::optional<std::size_t> dates; // nothing: no entry
    };
    // An empty optional expects no entry at all, meaning the answer is unusable, while 0 expects
    // an entry with no dates. An error object beside a valid result rejects the answer, but an
    // error string is ignored. An empty or null result, non-array documents or rows, or a missing
    // startdatetime column also reject it. Rows that are too short, not arrays, or carry a number
    // instead of a start string are skipped one by one.
    std::vector<Case> const cases = {
        { "usable", good, 1 },
        { "error object beside a result", with([](Json& d) { d["finance"]["error"] = { { "code", "x" } }; }), std::nullopt },
        { "error a string", with([](Json& d) { d["finance"]["error"] = "x"; }), 1 },
        { "empty result", with([](Json& d) { d["finance"]["result"] = Json::array(); }), std::nullopt },
        { "null first result", with([](Json& d) { d["finance"]["result"][0] = nullptr; }), std::nullopt },
        { "documents not an array", with([](Json& d) { d["finance"]["result"][0]["documents"] = Json::object(); }), std::nullopt },
        { "empty documents", with([](Json& d) { d["finance"]["result"][0]["documents"] = Json::array(); }), 0 },
        { "no startdatetime column", with([](Json& d) { d["finance"]["result"][0]["documents"][0]["columns"].erase(2); }), std::nullopt },
        { "rows not an array", with([](Json& d) { d["finance"]["result"][0]["documents"][0]["rows"] = nullptr; }), std::nullopt },
        { "short and odd rows skipped", with([](Json& d) {
              auto& rows = d["finance"]["result"][0]["documents"][0]["rows"];
              rows.push_back({ "NVDA", "Nvidia" });
              rows.push_back("row");
              rows.push_back({ "NVDA", "Nvidia", 1752609600 });
          }), 1 },
    };
    for (auto const& c : cases) {
        auto dates = earnings_dates_from_calendar(c.document);
        ASSERT_EQ(dates.has_value(), c.dates.has_value()) << c.name;
        if (dates) {
            EXPECT_EQ(dates->size(), *c.dates) << c.name;
        }
    }
}

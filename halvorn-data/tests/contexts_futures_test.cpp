/*
 * Checks the futures context built from flat test bars in New York local time. build_futures_quote
 * picks the current bar and a prior regular-session close and derives change and percentage from
 * them. futures_regime, futures_risk_score and futures_risk_label turn three percent changes into
 * a regime read. fetch_futures_context fetches NQ=F, ES=F and RTY=F from a FakeServer and merges
 * the per-contract quotes into one document. Expected JSON is compared as whole dump_json strings,
 * so both the key set and the key order matter.
 */
#include <halvorn/data/contexts/futures.h>
#include <halvorn/testkit/fake_server.h>

#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using date::March;

namespace {

// Friday 6th (standard time), Sunday 8th (daylight time from 02:00), Monday 9th, Tuesday 10th March 2026.
Date march(int d) { return date::year(2026) / March / d; }

// One bar: a March 2026 day, a New York local hour and minute, and its close.
struct Tick {
    int day;
    int hour;
    int minute;
    double close;
};

// Goes through ny_from_local, so the offset follows the day, e.g. -04:00 on the 9th as
// current_time shows.
NyDateTime at(Tick const& t) { return ny_from_local(march(t.day), t.hour, t.minute).value(); }

std::vector<Bar> bars_of(std::vector<Tick> const& ticks)
{
    std::vector<Bar> bars;
    // Open, high, low and close all equal the tick's close, so only the time and close can affect
    // a quote.
    for (auto const& t : ticks)
        bars.push_back({ .time = at(t), .open = t.close, .high = t.close, .low = t.close, .close = t.close, .volume = 10 });
    return bars;
}

// A 5-minute chart with pre- and post-market bars in the service's shape.
Json futures_chart(std::string_view symbol, std::vector<Tick> const& ticks)
{
    Json timestamps = Json::array();
    Json opens = Json::array();
    Json closes = Json::array();
    Json volumes = Json::array();
    for (auto const& t : ticks) {
        // Timestamps are the unix seconds of each local time. Opens sit 0.25 below the closes,
        // highs equal the closes, lows equal the opens, and volume is fixed at 1200.
        timestamps.push_back(at(t).unix_seconds());
        opens.push_back(t.close - 0.25);
        closes.push_back(t.close);
        volumes.push_back(1200);
    }
    Json meta = { { "symbol", symbol }, { "instrumentType", "FUTURE" }, { "dataGranularity", "5m" }, { "range", "5d" } };
    Json quote = { { "open", opens }, { "high", closes }, { "low", opens }, { "close", closes }, { "volume", volumes } };
    return { { "chart",
        { { "result", { { { "meta", meta }, { "timestamp", timestamps }, { "indicators", { { "quote", { quote } } } } } } },
            { "error", nullptr } } } };
}

// Friday's session with its edges, Sunday evening, Monday before the open.
std::vector<Tick> const WEEKEND = {
    { 6, 9, 25, 100.0 }, { 6, 9, 30, 101.0 }, { 6, 16, 0, 102.0 }, { 6, 16, 5, 103.0 }, { 6, 16, 10, 104.0 },
    { 8, 18, 0, 105.0 }, { 8, 23, 55, 106.0 }, { 9, 8, 50, 107.0 }, { 9, 8, 55, 108.5 },
};

}

TEST(FuturesQuote, MondayMorningAgainstFridaysSessionExactly)
{
    // Trade date is Monday the 9th, so the current bar is Monday 08:55 at 108.5. Friday's regular
    // session ends with the 16:05 bar at 103.0; the 16:10 bar and both Sunday bars are passed
    // over. change = 108.5 − 103.0 = 5.5, and 5.5 / 103 × 100 ≈ 5.3398, written as 5.34. stale is
    // false because data_date equals the trade date.
    auto quote = build_futures_quote(bars_of(WEEKEND), "NQ=F", march(9));
    EXPECT_EQ(dump_json(quote),
        R"({"change":5.5,"change_pct":5.34,"current":108.5,"current_time":"2026-03-09T08:55:00-04:00",)"
        R"("data_date":"2026-03-09","error":null,"prior_close":103.0,"prior_session_date":"2026-03-06","stale":false,)"
        R"("symbol":"NQ=F"})");
}

TEST(FuturesQuote, SessionWindowEdges)
{
    struct Case {
        char const* name;
        std::vector<Tick> friday;
        std::optional<double> prior_close; // nothing: no prior regular session
    };
    // The regular-session window runs from 09:30 through 16:05 inclusive. An earlier day with bars
    // but none inside that window gives no prior close. The quote then holds the error and null
    // numbers, with no dates and no stale flag.
    std::vector<Case> const cases = {
        { "16:05:00 is the last bar", { { 6, 16, 0, 1.0 }, { 6, 16, 5, 2.0 }, { 6, 16, 10, 3.0 } }, 2.0 },
        { "16:10:00 does not count", { { 6, 16, 0, 1.0 }, { 6, 16, 10, 3.0 } }, 1.0 },
        { "09:30:00 counts", { { 6, 9, 25, 1.0 }, { 6, 9, 30, 2.0 } }, 2.0 },
        { "09:25:00 does not", { { 6, 9, 25, 1.0 }, { 6, 16, 10, 3.0 } }, std::nullopt },
    };
    for (auto const& c : cases) {
        auto ticks = c.friday;
        // Sunday evening bars lie before the trade date but outside any window, so they never
        // supply the prior close.
        ticks.push_back({ 8, 18, 0, 50.0 }); // Sunday evening only: passed over
        ticks.push_back({ 9, 8, 55, 60.0 });
        auto quote = build_futures_quote(bars_of(ticks), "ES=F", march(9));
        if (c.prior_close) {
            EXPECT_EQ(quote["prior_close"], *c.prior_close) << c.name;
            EXPECT_EQ(quote["prior_session_date"], "2026-03-06") << c.name;
        } else {
            EXPECT_EQ(dump_json(quote),
                R"({"change":null,"change_pct":null,"current":null,"error":"no prior regular session",)"
                R"("prior_close":null,"symbol":"ES=F"})")
                << c.name;
        }
    }
}

TEST(FuturesQuote, NoBarYetOnTheTradeDay)
{
    // Tuesday before anything prints: Monday evening's bar is the current one, Monday the prior session.
    auto quote = build_futures_quote(
        bars_of({ { 6, 15, 55, 90.0 }, { 9, 9, 30, 100.0 }, { 9, 16, 0, 110.0 }, { 9, 18, 5, 111.0 } }), "RTY=F", march(10));
    // change = 111 − 110 = 1.0, and 1 / 110 × 100 ≈ 0.90909, written as 0.909. stale is true
    // because data_date (the 9th) differs from the trade date (the 10th).
    EXPECT_EQ(dump_json(quote),
        R"({"change":1.0,"change_pct":0.909,"current":111.0,"current_time":"2026-03-09T18:05:00-04:00",)"
        R"("data_date":"2026-03-09","error":null,"prior_close":110.0,"prior_session_date":"2026-03-09","stale":true,)"
        R"("symbol":"RTY=F"})");
}

TEST(FuturesQuote, FailureFormsAndRounding)
{
    // An empty bar list gives only error and symbol, with no null fields.
    EXPECT_EQ(dump_json(build_futures_quote({}, "NQ=F", march(9))), R"({"error":"no data","symbol":"NQ=F"})");
    // Both bars fall on the trade date itself, so nothing earlier exists and the error is "no
    // prior data" rather than "no prior regular session".
    EXPECT_EQ(dump_json(build_futures_quote(bars_of({ { 9, 8, 0, 1.0 }, { 9, 9, 30, 2.0 } }), "NQ=F", march(9))),
        R"({"error":"no prior data","symbol":"NQ=F"})");
    // The only bar comes after the trade date, so there is no current bar; the error names that
    // date.
    EXPECT_EQ(dump_json(build_futures_quote(bars_of({ { 10, 8, 0, 1.0 } }), "NQ=F", march(9))),
        R"({"change":null,"change_pct":null,"current":null,"error":"no bars on or before 2026-03-09",)"
        R"("prior_close":null,"symbol":"NQ=F"})");

    // A prior close of 0 gives change 5.0 while change_pct is written as the integer 0.
    auto zero = build_futures_quote(bars_of({ { 6, 16, 0, 0.0 }, { 9, 8, 0, 5.0 } }), "NQ=F", march(9));
    EXPECT_EQ(dump_json(zero["change_pct"]), "0");
    EXPECT_EQ(dump_json(zero["change"]), "5.0");

    // The percentage is taken from the rounded change.
    auto small = build_futures_quote(bars_of({ { 6, 16, 0, 100.0 }, { 9, 8, 0, 100.006 } }), "NQ=F", march(9));
    EXPECT_EQ(dump_json(small["change"]), "0.01");
    EXPECT_EQ(dump_json(small["change_pct"]), "0.01");
    EXPECT_EQ(dump_json(small["current"]), "100.01");
}

TEST(FuturesRegime, ElevenRegimesWithScoreAndLabel)
{
    std::optional<double> const none;
    struct Case {
        std::optional<double> nq, es, rty;
        char const* regime;
        std::optional<std::uint64_t> score;
        char const* label;
    };
    // The regime needs NQ: every case without it reads "Insufficient data for regime read", while
    // a case without RTY still gets a regime. The score is absent only when both NQ and ES are
    // absent, and the label then reads UNKNOWN. The scores here map to labels as 2 LOW RISK, 3
    // LOW-MODERATE, 5–6 MODERATE, 7 ELEVATED and 9–10 HIGH RISK.
    std::vector<Case> const cases = {
        { 0.8, 0.4, 0.3, "Risk-On / Growth Leadership (NQ outperforming)", 5, "MODERATE" },
        { 1.6, 1.0, 1.2, "Risk-On / Growth Leadership (NQ outperforming)", 9, "HIGH RISK" },
        { 0.5, 0.4, none, "Risk-On / Broad Market Strength", 5, "MODERATE" },
        { 1.2, 0.9, 0.5, "Risk-On / Broad Market Strength", 7, "ELEVATED" },
        { -0.9, -0.5, -0.6, "Risk-Off / Growth Under Pressure", 6, "MODERATE" },
        { -0.4, -0.3, -0.2, "Risk-Off / Broad Market Weakness", 3, "LOW-MODERATE" },
        { 0.4, 0.3, -0.3, "Growth Leadership / Small-Cap Weakness (sector rotation)", 5, "MODERATE" },
        { -0.3, -0.1, 0.4, "Small-Cap Strength / Growth Weakness (defensive rotation)", 5, "MODERATE" },
        { 0.3, -0.2, 0.0, "Mixed / Tech-Led Divergence", 3, "LOW-MODERATE" },
        { -0.2, 0.3, 0.1, "Mixed / Defensives Leading", 3, "LOW-MODERATE" },
        { 0.1, -0.05, 0.1, "Flat / Indecisive Overnight Session", 2, "LOW RISK" },
        { 0.6, 0.2, 0.4, "Mixed / No Clear Regime", 5, "MODERATE" },
        { 0.25, 0.25, 0.05, "Mixed / No Clear Regime", 3, "LOW-MODERATE" },
        { -1.6, -1.2, 0.3, "Mixed / No Clear Regime", 10, "HIGH RISK" },
        { 0.25, 0.0, none, "Mixed / No Clear Regime", 3, "LOW-MODERATE" },
        { none, -0.6, 0.2, "Insufficient data for regime read", 7, "ELEVATED" },
        { none, 0.1, none, "Insufficient data for regime read", 3, "LOW-MODERATE" },
        { none, none, 0.5, "Insufficient data for regime read", none, "UNKNOWN — futures data unavailable" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nq.value_or(99) << " " << c.es.value_or(99) << " " << c.rty.value_or(99));
        EXPECT_EQ(futures_regime(c.nq, c.es, c.rty), c.regime);
        EXPECT_EQ(futures_risk_score(c.nq, c.es, c.rty), c.score);
        EXPECT_EQ(futures_risk_label(c.score), c.label);
    }
}

TEST(FuturesContext, OneContractAnswering503WhileTheOthersAreRead)
{
    FakeServer server;
    // Monday morning: NQ +0.8 %, ES +0.4 %; the NQ bars arrive out of order.
    auto nq = WEEKEND;
    // After the swap, Monday 08:55 comes first and Friday 09:25 last, so the quote has to order
    // bars by time itself.
    std::swap(nq[0], nq[8]);
    // back() is now the Friday 09:25 tick, which lies outside the window, so this write leaves the
    // prior close untouched.
    nq.back().close = 100.0;
    // Friday 16:05 becomes the prior close at 100.0. Setting the first tick (Monday 08:55) to
    // 100.8 then gives (100.8 − 100) / 100 × 100 = +0.8 %.
    for (auto& t : nq)
        if (t.day == 6 && t.hour == 16 && t.minute == 5)
            t.close = 100.0;
    nq[0].close = 100.8;
    server.on("GET", "/v8/finance/chart/NQ=F", FakeResponse::json(futures_chart("NQ=F", nq)));
    server.on("GET", "/v8/finance/chart/ES=F",
        FakeResponse::json(futures_chart("ES=F", { { 6, 16, 0, 5000.0 }, { 8, 18, 0, 5010.0 } })));
    // A 503 still yields a full entry: the contract's name, description and ETF proxy, null
    // numbers, stale true and the error "HTTP 503".
    server.on("GET", "/v8/finance/chart/RTY=F", FakeResponse::text("<html>busy</html>", 503, "text/html"));

    auto context = fetch_futures_context(march(9), march(9), server.base_url());
    ASSERT_TRUE(context) << describe_data_error(context.error());
    auto const& f = (*context)["futures"];
    EXPECT_EQ(dump_json(f["RTY"]),
        R"({"change":null,"change_pct":null,"current":null,"data_date":null,"description":"Small-cap / domestic / risk )"
        R"(appetite","error":"HTTP 503","etf_proxy":"IWM","name":"Russell 2000 E-mini","prior_close":null,"stale":true,)"
        R"("symbol":"RTY=F"})");
    EXPECT_EQ(f["NQ"]["change_pct"], 0.8);
    EXPECT_EQ(f["NQ"]["current_time"], "2026-03-09T08:55:00-04:00");
    EXPECT_EQ(f["NQ"]["name"], "Nasdaq-100 E-mini");
    EXPECT_EQ(f["ES"]["change_pct"], 0.2);
    EXPECT_EQ(f["ES"]["stale"], true);
    EXPECT_EQ(f["ES"]["etf_proxy"], "SPY");

    auto text = dump_json(*context);
    // The dump lists ES, NQ and RTY in that order even though the requests go out NQ, ES, RTY.
    EXPECT_LT(text.find(R"("ES":{)"), text.find(R"("NQ":{)"));
    EXPECT_LT(text.find(R"("NQ":{)"), text.find(R"("RTY":{)"));
    Json shell = *context;
    shell.erase("futures");
    // ES stale (its latest bar is Sunday's) makes the context stale; RTY's failure does not count.
    EXPECT_EQ(dump_json(shell),
        R"({"data_date":{"ES":"2026-03-08","NQ":"2026-03-09"},"error":null,"regime":"Mixed / No Clear Regime",)"
        R"("risk_label":"MODERATE","risk_score":5,"stale":true,"trade_date":"2026-03-09"})");

    std::vector<std::string> targets;
    for (auto const& request : server.requests())
        targets.push_back(request.target);
    // Exactly one request goes out per contract, in NQ, ES, RTY order, and all carry the same
    // query.
    EXPECT_EQ(targets,
        (std::vector<std::string> { "/v8/finance/chart/NQ=F?range=5d&interval=5m&includePrePost=true",
            "/v8/finance/chart/ES=F?range=5d&interval=5m&includePrePost=true",
            "/v8/finance/chart/RTY=F?range=5d&interval=5m&includePrePost=true" }));
}

TEST(FuturesContext, EveryContractFailingAndUnreadableCharts)
{
    FakeServer server;
    Json bad_epoch = futures_chart("ES=F", { { 6, 16, 0, 1.0 } });
    // The only timestamp is replaced by one the chart reader rejects; the error quotes the number
    // after "parse: bad epoch".
    bad_epoch["chart"]["result"][0]["timestamp"][0] = 99999999999999;
    // An empty result array reads as no bars and gives the bare "no data" form: metadata and error
    // only, with no null fields.
    server.on("GET", "/v8/finance/chart/NQ=F", FakeResponse::json({ { "chart", { { "result", Json::array() }, { "error", nullptr } } } }));
    server.on("GET", "/v8/finance/chart/ES=F", FakeResponse::json(bad_epoch));
    server.on("GET", "/v8/finance/chart/RTY=F",
        FakeResponse::json({ { "chart", { { "result", nullptr }, { "error", { { "code", "Not Found" }, { "description", "No data found, symbol may be delisted" } } } } } }));

    auto context = fetch_futures_context(march(9), march(9), server.base_url()).value();
    EXPECT_EQ(dump_json(context["futures"]["NQ"]),
        R"({"description":"Growth / tech / mega-cap sentiment","error":"no data","etf_proxy":"QQQ",)"
        R"("name":"Nasdaq-100 E-mini","symbol":"NQ=F"})");
    EXPECT_EQ(context["futures"]["ES"]["error"], "parse: bad epoch 99999999999999");
    // RTY's chart error description becomes its error text.
    EXPECT_EQ(context["futures"]["RTY"]["error"], "No data found, symbol may be delisted");
    // With every contract failing, stale stays false and data_date is empty. Per-contract failures
    // also leave the context's own error null.
    EXPECT_EQ(context["stale"], false);
    EXPECT_EQ(context["data_date"], Json::object());
    EXPECT_EQ(context["regime"], "Insufficient data for regime read");
    EXPECT_TRUE(context["risk_score"].is_null());
    EXPECT_EQ(context["risk_label"], "UNKNOWN — futures data unavailable");
    EXPECT_TRUE(context["error"].is_null());
}

TEST(FuturesContext, FutureSessionWithoutARequest)
{
    FakeServer server;
    // The session (the 10th) is later than the second date (the 9th), so no request is made. Each
    // contract gets a "session ... is in the future" error with null numbers and stale true.
    auto context = fetch_futures_context(march(10), march(9), server.base_url()).value();
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(dump_json(context["futures"]["ES"]),
        R"({"change":null,"change_pct":null,"current":null,"data_date":null,"description":"Broad market / institutional )"
        R"(benchmark","error":"session 2026-03-10 is in the future","etf_proxy":"SPY","name":"S&P 500 E-mini",)"
        R"("prior_close":null,"stale":true,"symbol":"ES=F"})");
    context.erase("futures");
    // The context itself carries a future-session error message, stale true, an empty data_date
    // and no risk score.
    EXPECT_EQ(dump_json(context),
        R"({"data_date":{},"error":"Requested session 2026-03-10 is in the future — no data.",)"
        R"("regime":"Insufficient data for regime read","risk_label":"UNKNOWN — futures data unavailable",)"
        R"("risk_score":null,"stale":true,"trade_date":"2026-03-10"})");
}

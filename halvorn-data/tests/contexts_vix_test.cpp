/*
 * Checks how the ^VIX context record is built from a daily chart, both by fetch_vix_context
 * against a fake HTTP server and by vix_context_from_chart on a chart object directly. vix_chart
 * builds the service's response shape from (day, close) pairs, and premarket_clock fixes "now"
 * before the 13th's bar would exist. Tests compare whole records serialized by dump_json, or
 * single fields. They cover category, risk score, change, trend, staleness and the UNAVAILABLE
 * record, which comes back as a value in place of an error.
 */
#include <halvorn/data/contexts/vix.h>
#include <halvorn/testkit/fake_server.h>

#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using date::March;

namespace {

constexpr char VIX_PATH[] = "/v8/finance/chart/^VIX";

Date march_day(int d) { return date::year(2026) / March / d; }

// 13:30 UTC on a March 2026 day: the daily bar's stamp, that same New York date.
std::int64_t stamp(int day_of_march) { return 1773063000 + (day_of_march - 9) * 86400LL; }

// A daily ^VIX chart in the service's shape over (day of March, close) pairs.
Json vix_chart(std::vector<std::pair<int, Json>> const& bars)
{
    Json timestamps = Json::array();
    Json closes = Json::array();
    for (auto const& [day, close] : bars) {
        // Offsets count from the 9th, so stamp(13) = 1773063000 + 4 × 86400 = 1773408600, and
        // earlier days give a negative offset.
        timestamps.push_back(stamp(day));
        // Closes stay Json so tests can feed nulls, integers, strings and non-positive values.
        closes.push_back(close);
    }
    Json meta = { { "symbol", "^VIX" }, { "instrumentType", "INDEX" }, { "exchangeTimezoneName", "America/New_York" } };
    return { { "chart",
        { { "result", { { { "meta", meta }, { "timestamp", timestamps },
                          { "indicators", { { "quote", { { { "open", closes }, { "close", closes } } } } } } } } },
            { "error", nullptr } } } };
}

// 08:00 New York time on the 13th, a pre-market run.
ManualClock premarket_clock() { return ManualClock(UtcTime(std::chrono::seconds(1773403200))); }

std::string const UNAVAILABLE_NOTE
    = "VIX data unavailable — volatility risk UNKNOWN. Do NOT read this as normal conditions.";

}

TEST(VixContext, FreshCloseFromTheChartExactly)
{
    FakeServer server;
    // The bar on day 16 lies after the trade date, so its 40.0 must not reach the record.
    server.on("GET", VIX_PATH,
        FakeResponse::json(vix_chart({ { 5, 18.0 }, { 6, 19.0 }, { 9, 20.0 }, { 10, 21.0 }, { 11, 22.0 }, { 12, 23.5 },
            { 13, 26.104 }, { 16, 40.0 } })));
    auto clock = premarket_clock();
    auto context = fetch_vix_context(march_day(13), march_day(13), clock, server.base_url());
    ASSERT_TRUE(context) << describe_data_error(context.error());

    // 26.104 shows as 26.1; change 26.104 − 23.5 = 2.604 → 2.6, and 2.604 / 23.5 = 11.08% → 11.1.
    // The average is of the five closes before the day, (19 + 20 + 21 + 22 + 23.5) / 5 = 21.1, and
    // 26.104 above it means rising. HIGH's base 8, plus 1 for a rise of at least 2.0, gives 9.
    EXPECT_EQ(dump_json(*context),
        R"({"category":"HIGH VOLATILITY","change":2.6,"change_pct":11.1,"data_date":"2026-03-13","error":null,)"
        R"("orb_note":"High VIX day. OR will likely be wide. Apply OR width filter — skip if OR > 1.5x 20-day average. )"
        R"(False breakouts more common. Require stronger confirmation.","prior_close":23.5,"risk_score":9,"stale":false,)"
        R"("trade_date":"2026-03-13","trend":"rising","vix":26.1,"vix_5d_avg":21.1})");

    auto const request = server.requests().at(0);
    // period2 is the clock's now and period1 is 15 days earlier: 1773403200 − 15 × 86400 =
    // 1772107200.
    EXPECT_EQ(request.target,
        "/v8/finance/chart/^VIX?period1=1772107200&period2=1773403200&interval=1d&includePrePost=false");
    EXPECT_EQ(request.header("User-Agent"), std::string(BROWSER_USER_AGENT));
}

TEST(VixContext, StaleCloseBeforeTheDaysBarExists)
{
    FakeServer server;
    server.on("GET", VIX_PATH, FakeResponse::json(vix_chart({ { 11, 17.25 }, { 12, 16.5 } })));
    auto clock = premarket_clock();
    auto context = fetch_vix_context(march_day(13), march_day(13), clock, server.base_url()).value();
    // The newest bar on or before day 13 is day 12's, so the record is stale; change 16.5 − 17.25
    // = −0.75 and −0.75 / 17.25 = −4.348% → −4.3. Two closes are too few for the average, so trend
    // is unknown.
    EXPECT_EQ(dump_json(context),
        R"({"category":"NORMAL VOLATILITY","change":-0.75,"change_pct":-4.3,"data_date":"2026-03-12","error":null,)"
        R"("orb_note":"Normal conditions. Expect moderate OR width. Watch for VWAP respect. STALE: close is from )"
        R"(2026-03-12, not the requested session 2026-03-13.","prior_close":17.25,"risk_score":4,"stale":true,)"
        R"("trade_date":"2026-03-13","trend":"unknown","vix":16.5,"vix_5d_avg":null})");
}

TEST(VixContext, OneCloseHasNoChangeAndSaysSo)
{
    // A lone close has no prior, so both change fields stay null and the note gains the
    // prior-close warning; 31.0 is EXTREME at score 10.
    auto context = vix_context_from_chart(vix_chart({ { 12, 31.0 } }), march_day(12));
    EXPECT_EQ(dump_json(context),
        R"({"category":"EXTREME VOLATILITY","change":null,"change_pct":null,"data_date":"2026-03-12","error":null,)"
        R"("orb_note":"Extreme VIX. ORB methodology under stress. Very wide ORs will inflate stop-distance )"
        R"(significantly. Consider sitting out or waiting until session stabilizes after 10 AM. Prior close )"
        R"(unavailable — VIX change UNKNOWN, spike modifier not applied. Level may understate risk.",)"
        R"("prior_close":null,"risk_score":10,"stale":false,"trade_date":"2026-03-12","trend":"unknown","vix":31.0,)"
        R"("vix_5d_avg":null})");

    // Stale and alone: the prior-close sentence comes before the STALE one.
    auto note = vix_context_from_chart(vix_chart({ { 11, 12.0 } }), march_day(12))["orb_note"].get<std::string>();
    EXPECT_TRUE(note.ends_with("Level may understate risk. STALE: close is from 2026-03-11, not the requested "
                               "session 2026-03-12."))
        << note;
}

TEST(VixContext, CategoriesSpikesAndTrend)
{
    struct Case {
        char const* name;
        std::vector<std::pair<int, Json>> bars;
        char const* category;
        int risk_score;
        char const* trend;
        Json vix;
    };
    // Base scores 2, 4, 6, 8 and 10 start at 15, 20, 25 and 30, each bound inclusive, and use the
    // unrounded close, so 14.996 stays LOW. A rise of 2.0 adds 1, 4.0 adds 2, falls add nothing,
    // and the sum is capped at 10.
    std::vector<Case> const cases = {
        { "14.996 is LOW, shown as 15.0", { { 11, 14.0 }, { 12, 14.996 } }, "LOW VOLATILITY", 2, "unknown", 15.0 },
        { "15.0 is NORMAL", { { 11, 15.0 }, { 12, 15.0 } }, "NORMAL VOLATILITY", 4, "unknown", 15.0 },
        { "20.0 is ELEVATED", { { 11, 20.0 }, { 12, 20.0 } }, "ELEVATED VOLATILITY", 6, "unknown", 20.0 },
        { "25.0 is HIGH", { { 11, 25.0 }, { 12, 25.0 } }, "HIGH VOLATILITY", 8, "unknown", 25.0 },
        { "30.0 is EXTREME", { { 11, 30.0 }, { 12, 30.0 } }, "EXTREME VOLATILITY", 10, "unknown", 30.0 },
        { "a change of exactly 2.0 adds 1", { { 11, 20.0 }, { 12, 22.0 } }, "ELEVATED VOLATILITY", 7, "unknown", 22.0 },
        { "a change of exactly 4.0 adds 2", { { 11, 20.0 }, { 12, 24.0 } }, "ELEVATED VOLATILITY", 8, "unknown", 24.0 },
        { "a change of 1.99 adds nothing", { { 11, 20.0 }, { 12, 21.99 } }, "ELEVATED VOLATILITY", 6, "unknown", 21.99 },
        { "a fall of 6.0 adds nothing", { { 11, 26.0 }, { 12, 20.0 } }, "ELEVATED VOLATILITY", 6, "unknown", 20.0 },
        { "HIGH with +4.5 is 10", { { 11, 25.0 }, { 12, 29.5 } }, "HIGH VOLATILITY", 10, "unknown", 29.5 },
        { "EXTREME with a spike stays 10", { { 11, 30.0 }, { 12, 45.0 } }, "EXTREME VOLATILITY", 10, "unknown", 45.0 },
        { "close equal to the average is falling",
            { { 5, 16.0 }, { 6, 16.0 }, { 9, 16.0 }, { 10, 16.0 }, { 11, 16.0 }, { 12, 16.0 } }, "NORMAL VOLATILITY", 4,
            "falling", 16.0 },
        { "later closes, null closes and integers",
            { { 5, 16 }, { 6, nullptr }, { 9, 16.0 }, { 10, 16.0 }, { 11, 16.0 }, { 12, 17 }, { 13, 99.0 } },
            "NORMAL VOLATILITY", 4, "unknown", 17.0 },
    };
    // Rising needs the close strictly above the average, so 16 against 16 is falling. In the last
    // case day 13 is ignored and day 6's null leaves four prior closes, too few for a trend;
    // integer 17 reads as 17.0.
    for (auto const& c : cases) {
        auto context = vix_context_from_chart(vix_chart(c.bars), march_day(12));
        EXPECT_EQ(context["category"], c.category) << c.name;
        // Compared as text so the score must serialize as an integer, not as 4.0.
        EXPECT_EQ(dump_json(context["risk_score"]), std::to_string(c.risk_score)) << c.name;
        EXPECT_EQ(context["trend"], c.trend) << c.name;
        EXPECT_EQ(context["vix"], c.vix) << c.name;
        EXPECT_EQ(context["stale"], false) << c.name;
    }

    // A close of 0 or below is no price: that day is dropped and the close before it is the prior.
    for (double impossible : { 0.0, -5.0 }) {
        // Day 11 is skipped, so day 10's 14.0 is the prior and change is 12.0 − 14.0 = −2.0.
        auto zero = vix_context_from_chart(
            vix_chart({ { 10, 14.0 }, { 11, impossible }, { 12, 12.0 } }), march_day(12));
        EXPECT_EQ(dump_json(zero["prior_close"]), "14.0") << impossible;
        EXPECT_EQ(dump_json(zero["change"]), "-2.0") << impossible;
        auto alone = vix_context_from_chart(vix_chart({ { 11, impossible }, { 12, 12.0 } }), march_day(12));
        EXPECT_TRUE(alone["prior_close"].is_null()) << impossible;
        EXPECT_TRUE(alone["change"].is_null()) << impossible;
        EXPECT_EQ(alone["vix"], 12.0) << impossible;
    }
}

TEST(VixContext, UnavailableRecords)
{
    // The unavailable record: every value field null and stale true, whatever the error.
    EXPECT_EQ(dump_json(build_vix_context(march_day(13), "HTTP 503")),
        R"({"category":"UNAVAILABLE","change":null,"change_pct":null,"data_date":null,"error":"HTTP 503",)"
        R"("orb_note":"VIX data unavailable — volatility risk UNKNOWN. Do NOT read this as normal conditions.",)"
        R"("prior_close":null,"risk_score":null,"stale":true,"trade_date":"2026-03-13","trend":null,"vix":null,)"
        R"("vix_5d_avg":null})");

    Json const no_arrays = { { "chart", { { "result", { { { "meta", Json::object() } } } }, { "error", nullptr } } } };
    Json bad_epoch = vix_chart({ { 12, 15.0 } });
    // A timestamp too large to become a date; the error quotes it.
    bad_epoch["chart"]["result"][0]["timestamp"][0] = 99999999999999;
    struct Case {
        char const* name;
        FakeResponse answer;
        char const* error;
    };
    // A chart error reports its description, not its code, cut short; a close given as a string
    // counts as no close.
    std::vector<Case> const cases = {
        { "status", FakeResponse::text("<html>down</html>", 503, "text/html"), "HTTP 503" },
        { "chart error", FakeResponse::json({ { "chart", { { "result", nullptr }, { "error", { { "code", "Not Found" }, { "description", std::string(100, 'x') } } } } } }),
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" },
        { "no timestamp or close array", FakeResponse::json(no_arrays), "No data" },
        { "timestamp out of range", FakeResponse::json(bad_epoch), "parse: bad epoch 99999999999999" },
        { "no usable position", FakeResponse::json(vix_chart({ { 11, nullptr }, { 12, "16.0" } })), "No VIX data returned" },
        { "only later closes", FakeResponse::json(vix_chart({ { 16, 15.0 } })), "No VIX bar on or before 2026-03-13" },
    };
    FakeServer server;
    auto clock = premarket_clock();
    for (auto const& c : cases) {
        server.on("GET", VIX_PATH, c.answer);
        auto context = fetch_vix_context(march_day(13), march_day(13), clock, server.base_url());
        // Every failure still yields a value, with the error carried inside the record.
        ASSERT_TRUE(context) << c.name;
        EXPECT_EQ((*context)["error"], c.error) << c.name;
        EXPECT_EQ((*context)["category"], "UNAVAILABLE") << c.name;
        EXPECT_EQ((*context)["orb_note"], UNAVAILABLE_NOTE) << c.name;
        EXPECT_EQ((*context)["stale"], true) << c.name;
    }

    // A trade date after the reference date is refused without a request.
    server.clear_requests();
    // Day 16 after reference day 13 is refused before any request, so the count stays zero.
    auto future = fetch_vix_context(march_day(16), march_day(13), clock, server.base_url()).value();
    EXPECT_EQ(future["error"], "session 2026-03-16 is in the future");
    EXPECT_EQ(server.request_count(), 0u);

    // The cut counts characters, not bytes.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "é";
    auto cut = build_vix_context(march_day(13), accents)["error"].get<std::string>();
    // Each é is two bytes, so 160 bytes means a cut to 80 characters.
    EXPECT_EQ(cut.size(), 160u);
}

TEST(VixContext, ReferenceDateWidensTheWindow)
{
    FakeServer server;
    server.on("GET", VIX_PATH, FakeResponse::json(vix_chart({ { 9, 15.5 }, { 10, 16.0 } })));
    auto clock = premarket_clock();
    // period1 lies (3 + 15) × 86400 before period2: 1773403200 − 1555200 = 1771848000. Day 10's
    // bar is the requested session, so it is not stale though the clock is on the 13th.
    auto context = fetch_vix_context(march_day(10), march_day(13), clock, server.base_url()).value();
    EXPECT_EQ(context["data_date"], "2026-03-10");
    EXPECT_EQ(context["stale"], false);
    // 3 days between the dates plus 15.
    EXPECT_EQ(server.requests().at(0).query, "period1=1771848000&period2=1773403200&interval=1d&includePrePost=false");
}

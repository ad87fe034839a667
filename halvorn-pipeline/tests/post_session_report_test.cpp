#include <halvorn/pipeline/post_session/report.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using namespace date::literals;
using Lines = std::vector<std::string>;

Json parsed(char const* text)
{
    return *parse_json(text);
}

std::vector<Json> rows_of(char const* array_text)
{
    return parsed(array_text).get<std::vector<Json>>();
}

std::string repeated(char c, std::size_t n)
{
    return std::string(n, c);
}

// --- tag helpers -----------------------------------------------------------------------------

TEST(FirstBullishPmTicker, TheFirstTrimmedExactBullishRowDecides)
{
    struct Case {
        char const* rows;
        char const* expected;
    };
    Case const cases[] {
        { "[]", "N/A" },
        { R"([{"Ticker":" NVDA ","Bias":" BULLISH "}])", "NVDA" },
        { R"([{"Ticker":"AMD","Bias":"Bullish"},{"Ticker":"TSLA","Bias":"BEARISH"}])", "N/A" },
        { R"([7,{"Bias":"BULLISH"},{"Ticker":"AMD","Bias":"BULLISH"}])", "" },
        { R"([{"Ticker":"SPY","Bias":"NEUTRAL"},{"Ticker":null,"Bias":"BULLISH"}])", "None" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(first_bullish_pm_ticker(rows_of(c.rows)), c.expected) << c.rows;
}

TEST(TriStateTag, MissingAndNullAreOneCaseAndTruthinessDecidesTheRest)
{
    struct Case {
        char const* value; // nullptr: no value
        char const* expected;
    };
    Case const cases[] {
        { nullptr, "?" }, { "null", "?" }, { "true", "Y" }, { "false", "n" }, { "1", "Y" }, { "-2.5", "Y" },
        { "0", "n" }, { "-0.0", "n" }, { R"("0")", "Y" }, { R"("false")", "Y" }, { R"("")", "n" }, { "[]", "n" },
        { "[0]", "Y" }, { "{}", "n" },
    };
    for (auto const& c : cases) {
        std::optional<Json> value = c.value ? std::optional(parsed(c.value)) : std::nullopt;
        EXPECT_EQ(tri_state_tag(value ? &*value : nullptr, "Y", "n", "?"), c.expected) << (c.value ? c.value : "none");
    }
    Json const nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(tri_state_tag(&nan, "Y", "n", "?"), "Y");
}

TEST(SignalTagsLine, OneTitleAndOneLinePerEntry)
{
    Lines lines { "kept" };
    signal_tags_line(lines, "BULLISH calls DELIVERED", {});
    EXPECT_EQ(lines, Lines { "kept" });

    auto const entries = rows_of(R"([
        {"ticker":"NVDA","intra_score":82,"trade_score":70,"orb_score":65,"orh_broken":true,"vwap_at_1000":true,"eod_pct":1.25},
        {"ticker":null,"intra_score":null,"trade_score":0,"orb_score":5.0,"orh_broken":0,"vwap_at_1000":false,"eod_pct":0},
        {"ticker":"GOOGLXX","orh_broken":1,"vwap_at_1000":null,"eod_pct":"1.5"},
        "not an entry",
        {"ticker":"AMD","intra_score":100,"orh_broken":null,"eod_pct":-0.4}])");
    signal_tags_line(lines, "BULLISH calls FAILED", entries);
    Lines const expected {
        "kept",
        "  BULLISH calls FAILED:",
        "    NVDA    lead  82  trade  70  orb  65  ORH_YES  VWAP_YES  EOD +1.25%",
        "    None    lead None  trade   0  orb 5.0  ORH_no   VWAP_no  EOD +0.00%",
        "    GOOGLXX  lead   ?  trade   ?  orb   ?  ORH_YES  VWAP_?  ",
        "            lead   ?  trade   ?  orb   ?  ORH_no   VWAP_?  ",
        "    AMD     lead 100  trade   ?  orb   ?  ORH_no   VWAP_?  EOD -0.40%",
    };
    EXPECT_EQ(lines, expected);
}

}
}

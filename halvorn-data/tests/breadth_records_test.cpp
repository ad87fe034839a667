/*
 * Checks the JSON form of breadth snapshots, layers and sector maps, either by comparing dumped
 * text exactly or by probing single keys. Two local builders supply the fixtures. small_layer
 * gives a filled or an empty layer. full_snapshot sets every snapshot member, including NaN and
 * infinite numbers, a repeated name and an empty string, so one exact string pins key order,
 * number format and null handling together. The expected text shows keys in sorted order, whole
 * doubles written with a trailing .0 and non-finite numbers written as null. Optional members that
 * are reset lose their key, while error stays present as null.
 */
#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/records.h>

#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvorn;
using namespace date::literals;

namespace {

// Shared quiet NaN. Every field set to it in this file is expected to serialize as null, not as a
// number.
double const NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Builds one layer in two shapes. The available shape has counts, a 0.667 share and four detail
// entries. The unavailable shape has zero movers, 0.25 coverage, no share and a single zero entry.
// Both keep expected_count at 4, so the pair checks that an empty layer still writes all of its
// members.
BreadthLayer small_layer(bool available)
{
    BreadthLayer layer;
    layer.available = available;
    layer.advancers = available ? 2 : 0;
    layer.decliners = available ? 1 : 0;
    layer.unchanged = 1;
    layer.total_tracked = available ? 4 : 1;
    layer.expected_count = 4;
    layer.coverage = available ? 1.0 : 0.25;
    // An empty optional is written as null under advancing_pct rather than dropping the key, as
    // the sector_layer text shows.
    layer.advancing_pct = available ? std::optional(0.667) : std::nullopt;
    layer.avg_pct_change = available ? 0.125 : 0.0;
    // Lists such as strongest keep the order given here, B before A. In contrast, detail below
    // becomes an object whose keys the expected text shows sorted A to D.
    layer.strongest = available ? std::vector<std::string> { "B", "A", "D" } : std::vector<std::string> { "A" };
    layer.weakest = available ? std::vector<std::string> { "C" } : std::vector<std::string> {};
    // A NaN change is null in the JSON object.
    layer.detail = available ? std::vector<NamedValue> { { "B", 0.6 }, { "A", 0.1 }, { "C", -0.2 }, { "D", NOT_A_NUMBER } }
                             : std::vector<NamedValue> { { "A", 0.0 } };
    layer.label = available ? "healthy" : "unknown";
    return layer;
}

// Fills every snapshot member, with the index and watchlist layers available and the sector layer
// not. One exact string in FullSnapshotExactText therefore covers every key and both layer shapes.
BreadthSnapshot full_snapshot()
{
    BreadthSnapshot s;
    s.trade_date = 2025_y / 3 / 4;
    s.advancers = 4;
    s.decliners = 2;
    s.unchanged = 3;
    s.total = 9;
    s.breadth_ratio = 0.667;
    s.category = "VERY WEAK BREADTH";
    s.risk_score = 8;
    s.sector_detail = { { "XLK", 1.25 }, { "XLE", -0.5 }, { "XLK", 2.0 } }; // the later XLK wins
    s.mega_cap_detail = { { "NVDA", 3.0 } };
    // An infinite change is written as null, giving index_detail {"SPY":null}.
    s.index_detail = { { "SPY", std::numeric_limits<double>::infinity() } };
    // The note carries a non-ASCII dash, and the expected text shows it written out unescaped.
    s.note = "Market health — proxy layers: 6 index ETFs, 13 sector ETFs, 14 watchlist names; TRUE constituent "
             "breadth unavailable this run.";
    s.true_breadth_available = true;
    s.market_health_regime = "Mixed / Choppy";
    s.breadth_source_label = "PROXY (ETF layers — not true A/D)";
    // The pipe stays plain text in the output and is not split into tags; breadth_warning_tags is
    // set on its own below.
    s.breadth_warning = "a | b";
    s.index_advancing_pct = 0.667;
    s.watchlist_advancing_pct = 0.5;
    s.index_layer = small_layer(true);
    s.sector_layer = small_layer(false);
    s.watchlist_layer = small_layer(true);
    s.composite_health_score = NOT_A_NUMBER; // the sector layer has no share
    s.strongest_groups = { "XLK", "XLE" };
    s.trading_note = "No clear leadership.";
    s.breadth_caution_level = "Medium";
    s.breadth_warning_tags = { "SECTOR_DIVERGENCE", "WATCHLIST_WEAKNESS" };
    s.breadth_source = "constituent+proxy";
    s.breadth_confidence = "High";
    s.constituent_coverage_pct = 97.5;
    s.true_advancing = 300;
    s.true_declining = 200;
    s.true_unchanged = 16;
    s.true_advancing_pct = 0.6;
    s.spx_advancing_pct = 0.58;
    s.ndx_advancing_pct = 0.7;
    s.pct_above_open = 0.45;
    s.pct_above_prior_close = 0.61;
    s.up_volume_pct = 0.625;
    s.down_volume_pct = 0.375;
    // An Energy entry with zero members and no share gives {"advancing":0,"pct":null,"total":0},
    // with the keys again sorted.
    s.sector_breadth = { { "Energy", { 0, 0, std::nullopt } }, { "Utilities", { 5, 11, 0.455 } } };
    s.constituent_source = "polygon";
    // An empty timestamp stays the empty string in the output, not null.
    s.constituent_timestamp = "";
    return s;
}

}

// Builds the unavailable snapshot from a date and a message. The message fills both
// breadth_warning and error, and most counts and shares are null while coverage is 0.0. Maps and
// lists are empty, and caution is High with the fade-risk tag. Unlike the full snapshot, no note,
// layer or composite_health_score key appears at all.
TEST(BreadthSnapshotToValue, UnavailableSnapshotExactText)
{
    std::string const text
        = dump_json(breadth_snapshot_to_value(unavailable_breadth_snapshot(2025_y / 3 / 4, "Breadth data unavailable")));
    EXPECT_EQ(text,
        R"~({"advancers":null,"breadth_caution_level":"High","breadth_confidence":"Low","breadth_ratio":null,)~"
        R"~("breadth_source":"unavailable","breadth_source_label":"PROXY (ETF layers)",)~"
        R"~("breadth_warning":"Breadth data unavailable","breadth_warning_tags":["PREMARKET_FADE_RISK_ELEVATED"],)~"
        R"~("category":"UNAVAILABLE","constituent_coverage_pct":0.0,"constituent_source":"",)~"
        R"~("constituent_timestamp":"","decliners":null,"down_volume_pct":null,"error":"Breadth data unavailable",)~"
        R"~("index_advancing_pct":null,"index_detail":{},"market_health_regime":"Unknown","mega_cap_detail":{},)~"
        R"~("nasdaq_advancing_pct":null,"ndx_advancing_pct":null,"nyse_advancing_pct":null,"pct_above_open":null,)~"
        R"~("pct_above_prior_close":null,"risk_score":null,"sector_advancing_pct":null,"sector_breadth":{},)~"
        R"~("sector_detail":{},"spx_advancing_pct":null,"strongest_groups":[],"total":null,)~"
        R"~("trade_date":"2025-03-04","trading_note":"Breadth data unavailable. Use caution.",)~"
        R"~("true_advancing":null,"true_advancing_pct":null,"true_breadth_available":false,"true_declining":null,)~"
        R"~("true_unchanged":null,"unchanged":null,"up_volume_pct":null,"watchlist_advancing_pct":null,)~"
        R"~("weakest_groups":[]})~");
}

TEST(BreadthSnapshotToValue, FullSnapshotExactText)
{
    std::string const text = dump_json(breadth_snapshot_to_value(full_snapshot()));
    EXPECT_EQ(text,
        "{\"advancers\":4,\"breadth_caution_level\":\"Medium\",\"breadth_confidence\":\"High\",\"breadth_ratio\":0.667,"
        "\"breadth_source\":\"constituent+proxy\",\"breadth_source_label\":\"PROXY (ETF layers — not true "
        "A/D)\",\"breadth_warning\":\"a | b\",\"breadth_warning_tags\":[\"SECTOR_DIVERGENCE\",\"WATCHLIST_WEAKNESS\"],"
        "\"category\":\"VERY WEAK BREADTH\",\"composite_health_score\":null,\"constituent_coverage_pct\":97.5,\"constituent_source\":\"polygon\","
        "\"constituent_timestamp\":\"\",\"decliners\":2,\"down_volume_pct\":0.375,\"error\":null,\"index_advancing_pct\":0.667,"
        "\"index_detail\":{\"SPY\":null},\"index_layer\":{\"advancers\":2,\"advancing_pct\":0.667,\"available\":true,"
        "\"avg_pct_change\":0.125,\"coverage\":1.0,\"decliners\":1,\"detail\":{\"A\":0.1,\"B\":0.6,\"C\":-0.2,\"D\":null},"
        "\"expected_count\":4,\"label\":\"healthy\",\"strongest\":[\"B\",\"A\",\"D\"],\"total_tracked\":4,\"unchanged\":1,"
        "\"weakest\":[\"C\"]},\"market_health_regime\":\"Mixed / Choppy\",\"mega_cap_detail\":{\"NVDA\":3.0},\"nasdaq_advancing_pct\":null,"
        "\"ndx_advancing_pct\":0.7,\"note\":\"Market health — proxy layers: 6 index ETFs, 13 sector ETFs, "
        "14 watchlist names; TRUE constituent breadth unavailable this run.\",\"nyse_advancing_pct\":null,\"pct_above_open\":0.45,"
        "\"pct_above_prior_close\":0.61,\"risk_score\":8,\"sector_advancing_pct\":null,\"sector_breadth\":{\"Energy\":{\"advancing\":0,"
        "\"pct\":null,\"total\":0},\"Utilities\":{\"advancing\":5,\"pct\":0.455,\"total\":11}},\"sector_detail\":{\"XLE\":-0.5,"
        "\"XLK\":2.0},\"sector_layer\":{\"advancers\":0,\"advancing_pct\":null,\"available\":false,\"avg_pct_change\":0.0,"
        "\"coverage\":0.25,\"decliners\":0,\"detail\":{\"A\":0.0},\"expected_count\":4,\"label\":\"unknown\",\"strongest\":[\"A\"],"
        "\"total_tracked\":1,\"unchanged\":1,\"weakest\":[]},\"spx_advancing_pct\":0.58,\"strongest_groups\":[\"XLK\","
        "\"XLE\"],\"total\":9,\"trade_date\":\"2025-03-04\",\"trading_note\":\"No clear leadership.\",\"true_advancing\":300,"
        "\"true_advancing_pct\":0.6,\"true_breadth_available\":true,\"true_declining\":200,\"true_unchanged\":16,\"unchanged\":3,"
        "\"up_volume_pct\":0.625,\"watchlist_advancing_pct\":0.5,\"watchlist_layer\":{\"advancers\":2,\"advancing_pct\":0.667,"
        "\"available\":true,\"avg_pct_change\":0.125,\"coverage\":1.0,\"decliners\":1,\"detail\":{\"A\":0.1,\"B\":0.6,"
        "\"C\":-0.2,\"D\":null},\"expected_count\":4,\"label\":\"healthy\",\"strongest\":[\"B\",\"A\",\"D\"],\"total_tracked\":4,"
        "\"unchanged\":1,\"weakest\":[\"C\"]},\"weakest_groups\":[]}");
}

// Checks pieces on their own and which keys disappear. An unavailable layer still writes every
// member, with a null share. Non-finite coverage and average become null, and so does a NaN sector
// share.
TEST(BreadthSnapshotToValue, PartsAndKeysLeftOut)
{
    Json const layer = breadth_layer_to_value(small_layer(false));
    // All thirteen layer members are written even though this layer is unavailable.
    EXPECT_EQ(layer.size(), 13u);
    EXPECT_TRUE(layer.at("advancing_pct").is_null());
    EXPECT_EQ(layer.at("label"), "unknown");

    BreadthLayer odd = small_layer(true);
    odd.coverage = NOT_A_NUMBER;
    odd.avg_pct_change = std::numeric_limits<double>::infinity();
    Json const odd_value = breadth_layer_to_value(odd);
    EXPECT_TRUE(odd_value.at("coverage").is_null());
    EXPECT_TRUE(odd_value.at("avg_pct_change").is_null());

    SectorBreadthMap const sectors { { "Energy", { 1, 2, NOT_A_NUMBER } } };
    EXPECT_EQ(dump_json(sector_breadth_to_value(sectors)), R"~({"Energy":{"advancing":1,"pct":null,"total":2}})~");

    // Resetting the optional note, index_layer and composite_health_score removes their keys.
    // Setting error only changes the value of a key that is always present. The key count
    // therefore falls by exactly three, to 44.
    BreadthSnapshot s = full_snapshot();
    s.note.reset();
    s.index_layer.reset();
    s.composite_health_score.reset();
    s.error = "x";
    Json const value = breadth_snapshot_to_value(s);
    EXPECT_FALSE(value.contains("note"));
    EXPECT_FALSE(value.contains("index_layer"));
    EXPECT_FALSE(value.contains("composite_health_score"));
    EXPECT_TRUE(value.contains("sector_layer"));
    EXPECT_EQ(value.at("error"), "x");
    EXPECT_EQ(value.size(), 44u);
}

#include <halvorn/core/json.h>
#include <halvorn/core/liquidity/ladder.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

constexpr std::optional<double> no_level = std::nullopt;

// Flat bars with the given highs raised at their indices; lows flat one below.
struct Bars {
    std::vector<double> highs;
    std::vector<double> lows;

    Bars(std::size_t n, std::vector<std::pair<std::size_t, double>> peaks)
        : highs(n, 100.0)
        , lows(n, 99.0)
    {
        for (auto [i, price] : peaks)
            highs[i] = price;
    }
    PremarketBarExtremes view() const { return { highs, lows }; }
};

std::string swing_text(std::vector<SwingPoint> const& points)
{
    std::string out;
    for (auto const& p : points)
        out += p.kind + "=" + dump_json(Json(p.price)) + " ";
    return out;
}

TEST(LiquidityLadder, WorkedExampleGivesAllElevenKeysExactly)
{
    Json ladder = liquidity_ladder(101.00, 102.00, 99.50, 100.80, 101.50, 100.40, no_level, no_level, std::nullopt);
    EXPECT_EQ(dump_json(ladder),
        R"j({"all_levels":[[96.0,"$96","round"],[97.0,"$97","round"],[98.0,"$98","round"],[99.0,"$99","round"],)j"
        R"j([99.5,"PDL","core"],[100.0,"$100(century)","round"],[100.4,"PML","core"],[100.8,"PDC","core"],)j"
        R"j([101.0,"$101","round"],[101.5,"PMH","core"],[102.0,"PDH/$102","core"],[103.0,"$103","round"],)j"
        R"j([104.0,"$104","round"],[105.0,"$105","round"],[106.0,"$106","round"]],)j"
        R"j("dn_dist_pct":0.2,"dn_label":"PDC","dn_level":100.8,)j"
        R"j("level_map":"$96:96.00 · $97:97.00 · $98:98.00 · $99:99.00 · PDL:99.50 · $100(century):100.00 · )j"
        R"j(PML:100.40 · PDC:100.80 · ▶$101:101.00◀ · PMH:101.50 · PDH/$102:102.00 · $103:103.00 · )j"
        R"j($104:104.00 · $105:105.00 · $106:106.00",)j"
        R"j("liq_notes":"PMH below PDH — premarket has not reached prior session high | )j"
        R"j(PDC 0.20% away — magnet / chop risk near open",)j"
        R"j("pm_swing_h":null,"pm_swing_l":null,"up_dist_pct":0.5,"up_label":"PMH","up_level":101.5})j");
}

TEST(LiquidityLadder, WithoutPriceOrLevelsGivesTheFixedResults)
{
    Json no_price = liquidity_ladder(no_level, 102.0, 99.5, 100.8, 101.5, 100.4, 103.0, 98.0, std::nullopt);
    EXPECT_EQ(dump_json(no_price),
        R"j({"all_levels":[],"dn_dist_pct":null,"dn_label":null,"dn_level":null,"level_map":"",)j"
        R"j("liq_notes":"No premarket price — cannot compute levels","pm_swing_h":null,"pm_swing_l":null,)j"
        R"j("up_dist_pct":null,"up_label":null,"up_level":null})j");

    Json zero = liquidity_ladder(0.0, no_level, no_level, no_level, no_level, no_level, no_level, no_level, std::nullopt);
    EXPECT_EQ(dump_json(zero),
        R"j({"all_levels":[],"dn_dist_pct":null,"dn_label":null,"dn_level":null,"level_map":"",)j"
        R"j("liq_notes":"No key confluences identified","pm_swing_h":null,"pm_swing_l":null,)j"
        R"j("up_dist_pct":null,"up_label":null,"up_level":null})j");

    // Not finite: null, never a crash.
    Json nan = liquidity_ladder(std::numeric_limits<double>::quiet_NaN(), 1.0, no_level, no_level, no_level, no_level, no_level, no_level,
        std::nullopt);
    EXPECT_EQ(nan["all_levels"], Json::parse(R"j([[1.0,"PDH","core"]])j"));
    EXPECT_TRUE(nan["up_level"].is_null());
}

TEST(LiquidityLadder, SwingPointsNeedElevenBarsAndFiveEitherSide)
{
    // Ten bars are never looked at; with eleven only index 5 is tested, and a high above all ten
    // others is the session's own high (PMH), never a swing.
    EXPECT_EQ(swing_text(premarket_swing_points(Bars(10, { { 5, 101.0 } }).view())), "");
    EXPECT_EQ(swing_text(premarket_swing_points(Bars(11, { { 5, 101.0 } }).view())), "");
    // Twelve: index 5 stands out from its ten neighbours while index 11 is the session high.
    EXPECT_EQ(swing_text(premarket_swing_points(Bars(12, { { 5, 101.0 }, { 11, 103.0 } }).view())),
        "swing_h=101.0 ");
    // Equal to a neighbour is not strictly above it.
    EXPECT_EQ(swing_text(premarket_swing_points(Bars(12, { { 5, 101.0 }, { 9, 101.0 }, { 11, 103.0 } }).view())), "");
    // Within 0.15 % of the highest high: not a swing.
    EXPECT_EQ(swing_text(premarket_swing_points(Bars(12, { { 5, 102.9 }, { 11, 103.0 } }).view())), "");
    // A NaN neighbour is passed over.
    EXPECT_EQ(swing_text(premarket_swing_points(
                  Bars(12, { { 5, 101.0 }, { 3, std::numeric_limits<double>::quiet_NaN() }, { 11, 103.0 } }).view())),
        "swing_h=101.0 ");

    Bars lows(12, {});
    lows.lows[6] = 98.5;
    lows.lows[0] = 97.0;
    EXPECT_EQ(swing_text(premarket_swing_points(lows.view())), "swing_l=98.5 ");
}

TEST(LiquidityLadder, SwingPointsAreThinnedAndTheLatestSixKept)
{
    // 101.00 and 101.10 are 0.1 % apart: the earlier one survives.
    Bars close(24, { { 5, 101.0 }, { 11, 101.1 }, { 23, 110.0 } });
    EXPECT_EQ(swing_text(premarket_swing_points(close.view())), "swing_h=101.0 ");

    std::vector<std::pair<std::size_t, double>> peaks;
    for (std::size_t k = 0; k < 7; ++k)
        peaks.push_back({ 5 + 6 * k, 101.0 + static_cast<double>(k) });
    peaks.push_back({ 47, 120.0 });
    Bars seven(48, peaks);
    EXPECT_EQ(swing_text(premarket_swing_points(seven.view())),
        "swing_h=102.0 swing_h=103.0 swing_h=104.0 swing_h=105.0 swing_h=106.0 swing_h=107.0 ");

    Json ladder = liquidity_ladder(104.2, no_level, no_level, no_level, no_level, no_level, no_level, no_level, seven.view());
    EXPECT_EQ(ladder["pm_swing_h"], Json(107.0));
    EXPECT_TRUE(ladder["pm_swing_l"].is_null());
    EXPECT_NE(dump_json(ladder["all_levels"]).find(R"j([103.0,"PM-SH/$103","pm_swing"])j"), std::string::npos);
}

TEST(LiquidityLadder, RoundNumbersNearTheMiddleOfAStep)
{
    auto labels = [](double price) {
        std::string out;
        for (auto const& level : round_number_levels(price))
            out += level.label + " ";
        return out;
    };
    EXPECT_EQ(labels(148.0), "$141 $142 $143 $144 $145 $146 $147 $148 $149 $150(50-lvl) $151 $152 $153 $154 $155 ");
    EXPECT_EQ(labels(10.25), "$10 $10.50 ");
    EXPECT_EQ(labels(0.0), "");
    EXPECT_EQ(labels(-5.0), "");
}

TEST(LiquidityLadder, CorruptPricesEndTheRoundNumberWalkAtOnce)
{
    // A step with more than 10,000 multiples in the window is skipped: below $500,000 nothing changes.
    EXPECT_EQ(round_number_levels(400000.0).size(), 8001u); // steps 5 and 10, 380000 to 420000
    EXPECT_EQ(round_number_levels(499000.0).size(), 9981u); // step 5 still walked
    EXPECT_EQ(round_number_levels(500000.0).size(), 5001u); // 10,001 fives skipped, tens kept
    EXPECT_EQ(round_number_levels(600000.0).size(), 6001u);
    EXPECT_TRUE(round_number_levels(1e12).empty());
    EXPECT_TRUE(round_number_levels(1e18).empty());
    EXPECT_TRUE(round_number_levels(std::numeric_limits<double>::infinity()).empty());

    for (double price : { 1e12, 1e18 }) {
        Json ladder = liquidity_ladder(price, price * 1.01, price * 0.99, price, no_level, no_level, no_level, no_level, std::nullopt);
        EXPECT_EQ(ladder["all_levels"].size(), 3u);
        EXPECT_EQ(ladder["up_label"], Json("PDH"));
    }
}

TEST(LiquidityLadder, LevelsAtOnePriceMergeByKindPriority)
{
    Json ladder = liquidity_ladder(148.0, 150.0, no_level, no_level, 150.0, no_level, 150.0, no_level, std::nullopt);
    EXPECT_NE(dump_json(ladder["all_levels"]).find(R"j([150.0,"PDH/PMH/OVN-H/$150(50-lvl)","core"])j"), std::string::npos);
    // PDH equal to PMH: one level and no PDH/PMH note; the merged $150 is no round-number note.
    EXPECT_EQ(ladder["liq_notes"], Json("Round $147 below (0.7% away) | Round $149 above (0.7% away)"));

    // An overnight level over a round number keeps its own kind and leads the label.
    Json overnight = liquidity_ladder(148.0, no_level, no_level, no_level, no_level, no_level, 145.0, no_level, std::nullopt);
    EXPECT_NE(dump_json(overnight["all_levels"]).find(R"j([145.0,"OVN-H/$145","overnight"])j"), std::string::npos);

    EXPECT_EQ(kind_priority("core"), 0);
    EXPECT_EQ(kind_priority("overnight"), 1);
    EXPECT_EQ(kind_priority("pm_swing"), 2);
    EXPECT_EQ(kind_priority("round"), 3);
    EXPECT_EQ(kind_priority("Core"), 99);

    std::vector<LiquidityLevel> levels;
    push_level(levels, no_level, "PDH", "core");
    push_level(levels, 0.0, "PDL", "core");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].label, "PDL");
}

TEST(LiquidityLadder, OnlyTheFirstFourNotesAreKept)
{
    // Stacked highs, stacked lows, above PDH, PDC close by: a round-number note would be fifth.
    Json ladder = liquidity_ladder(100.2, 100.0, 95.0, 100.05, 100.1, 94.9, no_level, no_level, std::nullopt);
    EXPECT_EQ(ladder["liq_notes"],
        Json("PDH/PMH stacked 0.10% apart — major upside confluence | "
             "PDL/PML stacked 0.11% apart — major downside confluence | "
             "Current price above PDH — extended, no prior resistance overhead | "
             "PDC 0.15% away — magnet / chop risk near open"));

    // Round-number notes, lowest first: one on its own within 0.8 %, one near a core level within
    // 2 %; $99 at 0.8016 % is just too far.
    Json rounds = liquidity_ladder(99.8, 101.2, no_level, no_level, no_level, no_level, no_level, no_level, std::nullopt);
    EXPECT_EQ(rounds["liq_notes"],
        Json("Round $100(century) above (0.2% away) | $101 confluent with PDH (above, 1.2% away)"));
}

TEST(LiquidityLadder, LevelMapMarksThePriceOnEitherSideOfANearLevel)
{
    // 0.04 % above: the price marker first, then the marked level; neither up nor down.
    Json above = liquidity_ladder(10.25, 10.2541, no_level, no_level, no_level, no_level, no_level, no_level, std::nullopt);
    EXPECT_EQ(above["level_map"], Json("$10:10.00 · ▶10.25 · ▶PDH:10.25◀ · $10.50:10.50"));
    EXPECT_EQ(above["up_label"], Json("$10.50"));
    EXPECT_EQ(above["dn_label"], Json("$10"));

    // 0.04 % below: the level itself carries the marks.
    Json below = liquidity_ladder(10.25, no_level, 10.2459, no_level, no_level, no_level, no_level, no_level, std::nullopt);
    EXPECT_EQ(below["level_map"], Json("$10:10.00 · ▶PDL:10.25◀ · $10.50:10.50"));
    EXPECT_EQ(below["dn_label"], Json("$10"));

    // Nothing within 7 %: the price marker alone.
    Json alone = liquidity_ladder(-50.0, 10.0, no_level, no_level, no_level, no_level, no_level, no_level, std::nullopt);
    EXPECT_EQ(alone["level_map"], Json("▶-50.00"));
}

}

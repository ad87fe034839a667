/*
 * Drives classify_breadth_regime through tables of cases. Each case gives the advancing shares of
 * the index, sector and watchlist layers plus per-symbol changes for the index and sector layers.
 * Each expects the exact regime name, guidance note, caution level and ordered warning tags. check
 * builds the three layers, compares all four outputs and labels any failure with the case name.
 * The first table walks the regime branches and their boundaries, the second shows which caution
 * level wins when several apply, and the third isolates each warning tag.
 */
#include <halvorn/data/breadth/regime.h>

#include <gtest/gtest.h>

#include <optional>

using namespace halvorn;

namespace {

// A layer counts as available exactly when it has a share. Only advancing_pct and detail are set
// here; every other member keeps its default.
BreadthLayer layer_of(std::optional<double> share, std::vector<NamedValue> detail)
{
    BreadthLayer layer;
    layer.available = share.has_value();
    layer.advancing_pct = share;
    layer.detail = std::move(detail);
    return layer;
}

using Tags = std::vector<std::string>;

// The notes are compared as whole strings, so any change to the guidance text in the classifier
// must be copied here character for character.
constexpr char const* RISK_ON_NOTE = "Strong broad participation across indices, sectors, and watchlist. Risk-on "
                                     "environment; ORB setups on leaders have broad tailwind.";
constexpr char const* RISK_OFF_NOTE = "Broad selling across indices and sectors. Short-side setups have structural "
                                      "tailwind; long setups need clear RS.";
constexpr char const* TECH_SEMI_NOTE = "QQQ and semis (SOXX/SMH) leading but sector breadth is weak. Bullish tape but "
                                       "narrow participation — focus on confirmed RS leaders in tech/semis only.";
constexpr char const* TECH_NOTE = "QQQ leading but broad sector participation is weak. Focus on tech leaders; "
                                  "broader risk-on not confirmed by internals.";
constexpr char const* INDEX_WEAK_NOTE = "Indices lagging but broad sector participation is improving. Watch for "
                                        "rotation opportunities; macro drag may be sector-specific.";
constexpr char const* INDEX_STRONG_NOTE = "Headline indices are green but equal-weight (RSP) and sector breadth are "
                                          "weak. Narrow mega-cap leadership — broad participation not confirmed. Use "
                                          "caution on longs.";
constexpr char const* DEFENSIVE_NOTE = "Defensive sectors (XLP/XLV/XLU) outperforming while growth sectors lag. "
                                       "Risk-off rotation — favor defensive setups; reduce growth/tech exposure.";
constexpr char const* CYCLICAL_NOTE = "Cyclicals (XLF/XLI/XLE) and small caps (IWM) leading. Value/cyclical rotation "
                                      "in play — broader risk appetite but growth lagging.";
constexpr char const* STRONGER_NOTE = "Trading watchlist much stronger than broad sector breadth. Mega-cap leaders "
                                      "outperforming market internals — idiosyncratic strength.";
constexpr char const* WEAKER_NOTE = "Trading watchlist weaker than broad sector breadth. Individual name caution "
                                    "despite sector-level stability.";
constexpr char const* MODERATE_NOTE = "Moderate broad participation but no clear leadership theme. Confirm individual "
                                      "ticker RS/RW before acting on setups.";
constexpr char const* NO_CLEAR_NOTE = "No clear directional leadership across market layers. Reduce sizing; wait for "
                                      "clearer tape. Focus on highest-conviction setups only.";

// One row of a table. In check, I, S and W become the advancing shares of the index, sector and
// watchlist layers, and an empty optional makes that layer unavailable. The watchlist gets no
// detail, so only the index and sector changes can steer the symbol-based tests.
struct Case {
    char const* name;
    std::optional<double> I, S, W;
    std::vector<NamedValue> index_detail;
    std::vector<NamedValue> sector_detail;
    char const* regime;
    char const* note;
    char const* caution;
    Tags tags;
};

void check(Case const& c)
{
    SCOPED_TRACE(c.name);
    BreadthRegime const got = classify_breadth_regime(
        layer_of(c.I, c.index_detail), layer_of(c.S, c.sector_detail), layer_of(c.W, {}));
    EXPECT_EQ(got.regime, c.regime);
    EXPECT_EQ(got.regime_note, c.note);
    EXPECT_EQ(got.caution_level, c.caution);
    // Tags are compared as an ordered vector, so the order the classifier emits them in is part of
    // what is checked.
    EXPECT_EQ(got.warning_tags, c.tags);
}

// Every symbol here is present at a change of 0. The missing-symbols case expects the same result
// with empty details, so an absent symbol reads as 0.
std::vector<NamedValue> const ZEROS_INDEX { { "SPY", 0 }, { "QQQ", 0 }, { "IWM", 0 }, { "RSP", 0 } };
std::vector<NamedValue> const ZEROS_SECTOR { { "XLK", 0 }, { "XLC", 0 }, { "XLP", 0 }, { "SOXX", 0 }, { "SMH", 0 } };

}

TEST(ClassifyBreadthRegime, EveryBranchWithItsGuidance)
{
    Case const cases[] = {
        { "broad risk-on at its bounds", 0.7, 0.65, 0.6, ZEROS_INDEX, ZEROS_SECTOR, "Broad Risk-On", RISK_ON_NOTE, "Low",
            { "BROAD_SUPPORT" } },
        { "broad risk-off at its bounds", 0.3, 0.3, 0.5, ZEROS_INDEX, ZEROS_SECTOR, "Broad Risk-Off", RISK_OFF_NOTE,
            "High", { "PREMARKET_FADE_RISK_ELEVATED" } },
        { "narrow tech: QQQ far ahead of RSP, semis not strong", 0.6, 0.45, 0.5, { { "QQQ", 0.8 }, { "RSP", -0.2 } },
            { { "SOXX", 0.3 }, { "SMH", 0.2 } }, "Narrow Tech Leadership", TECH_NOTE, "High",
            { "NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED", "PREMARKET_FADE_RISK_ELEVATED" } },
        { "narrow tech/semi through SMH although SOXX decides semis", 0.6, 0.45, 0.5, { { "QQQ", 0.2 }, { "RSP", 0.1 } },
            { { "SOXX", 0.3 }, { "SMH", 0.7 } }, "Narrow Tech/Semi Leadership", TECH_SEMI_NOTE, "High", {} },
        { "semis strong through SMH when SOXX is absent", 0.6, 0.45, 0.5, { { "QQQ", 0.06 } }, { { "SMH", 0.6 } },
            "Narrow Tech/Semi Leadership", TECH_SEMI_NOTE, "High", {} },
        { "semis strong, SPY up, sector breadth weak: RSP test", 0.6, 0.44, 0.5, { { "SPY", 0.3 } },
            { { "SOXX", 0.9 } }, "Index Strength With Weak Internals", INDEX_STRONG_NOTE, "High", {} },
        { "semis strong, indices flat: index-weakness test", 0.4, 0.55, 0.5, {}, { { "SOXX", 0.9 } },
            "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "Medium", {} },
        { "index weakness at S = 0.55", 0.4, 0.55, 0.5, { { "SPY", 0.05 }, { "QQQ", 0.05 } }, ZEROS_SECTOR,
            "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "Medium", {} },
        { "S = 0.54 goes on to the rotation tests", 0.4, 0.54, 0.5, { { "SPY", 0.05 }, { "QQQ", 0.05 } }, ZEROS_SECTOR,
            "Mixed / Choppy", NO_CLEAR_NOTE, "Medium", {} },
        { "RSP exactly 0.05 is not above it", 0.6, 0.44, 0.5, { { "SPY", 0.3 }, { "QQQ", 0 }, { "RSP", 0.05 } },
            ZEROS_SECTOR, "Index Strength With Weak Internals", INDEX_STRONG_NOTE, "High", {} },
        { "RSP above 0.05 goes on to the rotation tests", 0.6, 0.44, 0.5, { { "SPY", 0.3 }, { "RSP", 0.0501 } },
            ZEROS_SECTOR, "Mixed / Choppy", NO_CLEAR_NOTE, "Medium", {} },
        { "defensive rotation", 0.5, 0.5, 0.5, {},
            { { "XLK", -0.2 }, { "XLC", -0.2 }, { "XLP", 0.5 }, { "XLV", 0.5 }, { "XLU", 0.5 } }, "Defensive Rotation",
            DEFENSIVE_NOTE, "Medium", { "DEFENSIVE_ROTATION" } },
        { "cyclical rotation", 0.5, 0.5, 0.5, { { "IWM", 0.3 } }, { { "XLF", 0.5 }, { "XLI", 0.5 }, { "XLE", 0.5 } },
            "Cyclical Rotation", CYCLICAL_NOTE, "Medium", {} },
        { "watchlist above sector breadth", 0.5, 0.5, 0.81, {}, {}, "Watchlist Divergence", STRONGER_NOTE, "High", {} },
        { "watchlist below sector breadth", 0.5, 0.5, 0.1, {}, {}, "Watchlist Divergence", WEAKER_NOTE, "High",
            { "WATCHLIST_WEAKNESS" } },
        { "W - S exactly 0.3 is no divergence", 0.5, 0.3, 0.6, {}, {}, "Mixed / Choppy", NO_CLEAR_NOTE, "High",
            { "PREMARKET_FADE_RISK_ELEVATED" } },
        { "W - S of 0.301 is", 0.5, 0.3, 0.601, {}, {}, "Watchlist Divergence", STRONGER_NOTE, "High",
            { "PREMARKET_FADE_RISK_ELEVATED" } },
        { "mixed with moderate participation", 0.55, 0.5, 0.5, { { "SPY", 0.2 }, { "RSP", 0.2 } }, ZEROS_SECTOR,
            "Mixed / Choppy", MODERATE_NOTE, "Medium", {} },
        { "mixed with I = 0.549", 0.549, 0.5, 0.5, { { "SPY", 0.2 }, { "RSP", 0.2 } }, ZEROS_SECTOR, "Mixed / Choppy",
            NO_CLEAR_NOTE, "Medium", {} },
        { "an empty list of tags", 0.6, 0.55, 0.5, ZEROS_INDEX, ZEROS_SECTOR, "Index Weakness With Improving Internals",
            INDEX_WEAK_NOTE, "Low", {} },
        { "missing symbols count as 0", 0.6, 0.55, 0.5, {}, {}, "Index Weakness With Improving Internals",
            INDEX_WEAK_NOTE, "Low", {} },
        { "a watchlist without a share fails every test on it", 0.7, 0.65, std::nullopt, {}, {},
            "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "Low", {} },
    };
    for (Case const& c : cases)
        check(c);
}

TEST(ClassifyBreadthRegime, CautionLevelsInTheirOrder)
{
    Case const cases[] = {
        { "S = 0.2 beats the risk-off High", 0.3, 0.2, 0.5, {}, {}, "Broad Risk-Off", RISK_OFF_NOTE, "Extreme",
            { "PREMARKET_FADE_RISK_ELEVATED" } },
        { "I = 0.2 beats a High regime", 0.2, 0.44, 0.5, { { "QQQ", 0.8 }, { "RSP", -0.2 } }, {},
            "Narrow Tech Leadership", TECH_NOTE, "Extreme",
            { "NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED", "PREMARKET_FADE_RISK_ELEVATED" } },
        { "S below 0.35 beats the Medium of a mixed tape", 0.5, 0.34, 0.5, {}, {}, "Mixed / Choppy", NO_CLEAR_NOTE,
            "High", { "PREMARKET_FADE_RISK_ELEVATED" } },
        { "W below 0.35", 0.6, 0.55, 0.34, {}, {}, "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "High",
            { "WATCHLIST_WEAKNESS" } },
        { "I below 0.5", 0.45, 0.55, 0.5, {}, {}, "Index Weakness With Improving Internals", INDEX_WEAK_NOTE,
            "Medium", {} },
    };
    for (Case const& c : cases)
        check(c);
}

TEST(ClassifyBreadthRegime, EachWarningTag)
{
    // Each row isolates a tag. BROAD_SUPPORT appears at exactly I 0.65, S 0.6 and W 0.55.
    // SECTOR_DIVERGENCE appears at I 0.8 against S 0.5, and INDEX_ONLY_STRENGTH, with fakeout and
    // fade risk, at I 0.6 against S 0.39. NARROW_LEADERSHIP is absent with QQQ at 0.1 even though
    // the regime is still narrow tech, and with S at 0.5 it comes with fakeout but no fade risk.
    // DEFENSIVE_ROTATION needs growth below -0.1, yet it appears with defensives up only 0.1 while
    // the regime stays index weakness.
    Case const cases[] = {
        { "broad support at its bounds", 0.65, 0.6, 0.55, {}, {}, "Index Weakness With Improving Internals",
            INDEX_WEAK_NOTE, "Low", { "BROAD_SUPPORT" } },
        { "sector divergence", 0.8, 0.5, 0.5, {}, {}, "Mixed / Choppy", MODERATE_NOTE, "Medium",
            { "SECTOR_DIVERGENCE" } },
        { "index-only strength raises fakeout and fade risk", 0.6, 0.39, 0.5, {}, {}, "Mixed / Choppy", NO_CLEAR_NOTE,
            "Medium", { "INDEX_ONLY_STRENGTH", "FAKEOUT_RISK_ELEVATED", "PREMARKET_FADE_RISK_ELEVATED" } },
        { "narrow leadership needs QQQ above 0.1", 0.6, 0.45, 0.5, { { "QQQ", 0.1 }, { "RSP", -0.35 } }, {},
            "Narrow Tech Leadership", TECH_NOTE, "High", {} },
        { "narrow leadership with S at 0.5 adds no fade risk", 0.6, 0.5, 0.5, { { "QQQ", 0.8 }, { "RSP", -0.2 } }, {},
            "Mixed / Choppy", MODERATE_NOTE, "Medium", { "NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED" } },
        { "defensive rotation tag needs growth below -0.1", 0.6, 0.6, 0.6, {},
            { { "XLK", -0.1 }, { "XLC", -0.1 }, { "XLP", 0.3 }, { "XLV", 0.3 }, { "XLU", 0.3 } },
            "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "Low", {} },
        { "defensive rotation tag", 0.6, 0.6, 0.6, {},
            { { "XLK", -0.2 }, { "XLC", -0.2 }, { "XLP", 0.1 }, { "XLV", 0.1 }, { "XLU", 0.1 } },
            "Index Weakness With Improving Internals", INDEX_WEAK_NOTE, "Low", { "DEFENSIVE_ROTATION" } },
    };
    for (Case const& c : cases)
        check(c);
}

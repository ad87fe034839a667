/*
 * Checks how breadth layers are built from per-symbol percent moves over the index, sector and
 * watchlist proxy lists, and what the degraded market-health record holds. Helpers turn (symbol,
 * change) pairs into a ProxyMoveMap and keep string storage alive for the string_view member lists
 * the builder takes. The cases pin the 0.8 coverage gate, the ±0.05 unchanged band, the label
 * thresholds on the unrounded share, and strongest and weakest ranking in list order.
 */
#include <halvorn/data/breadth/proxy.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvorn;

namespace {

// Each move pairs 100 with 100 plus the change and carries the change itself; a repeated symbol
// keeps its last change.
ProxyMoveMap moves_of(std::vector<NamedValue> const& changes)
{
    ProxyMoveMap moves;
    for (auto const& [symbol, change] : changes)
        moves[symbol] = ProxyMove { 100.0, 100.0 + change, change, std::nullopt };
    return moves;
}

// The first `found` members of a list, alternating +1 % and −1 %.
ProxyMoveMap first_members(std::span<std::string_view const> members, std::size_t found)
{
    std::vector<NamedValue> changes;
    // found must not exceed members.size(); odd indices decline, so 5 found gives three advancers
    // and two decliners.
    for (std::size_t i = 0; i < found; ++i)
        changes.emplace_back(std::string(members[i]), i % 2 ? -1.0 : 1.0);
    return moves_of(changes);
}

// The views point into storage, which must outlive them and must not grow while they are in use.
std::vector<std::string_view> names_of(std::vector<std::string> const& storage)
{
    return { storage.begin(), storage.end() };
}

}

// The offsets trace the list sizes: 6 index names at 0–5, 13 sector names at 6–18 and 14 watchlist
// names at 19–32.
TEST(ProxyUniverse, ThreeListsJoinedInOrder)
{
    std::vector<std::string> const universe = proxy_universe();
    ASSERT_EQ(universe.size(), 33u);
    EXPECT_EQ(universe.front(), "SPY");
    EXPECT_EQ(universe[6], "XLK");
    EXPECT_EQ(universe[18], "SMH");
    EXPECT_EQ(universe[19], "NVDA");
    EXPECT_EQ(universe.back(), "COST");
}

TEST(BuildBreadthLayer, CoverageIsTestedUnroundedAgainstPointEight)
{
    struct Case {
        std::span<std::string_view const> members;
        std::size_t found;
        double coverage;
        bool available;
    };
    // Coverage is found over list size, shown to three places: 5/6 = 0.8333 shows as 0.833, 11/13
    // = 0.8462 passes, 11/14 = 0.7857 fails.
    Case const cases[] = {
        { INDEX_PROXY_MEMBERS, 6, 1.0, true },
        { INDEX_PROXY_MEMBERS, 5, 0.833, true },
        { INDEX_PROXY_MEMBERS, 4, 0.667, false },
        { SECTOR_PROXY_MEMBERS, 11, 0.846, true },
        { SECTOR_PROXY_MEMBERS, 10, 0.769, false },
        { WATCHLIST_PROXY_MEMBERS, 12, 0.857, true },
        { WATCHLIST_PROXY_MEMBERS, 11, 0.786, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members.size() << " members, " << c.found << " found");
        BreadthLayer const layer = build_breadth_layer(c.members, first_members(c.members, c.found));
        EXPECT_EQ(layer.total_tracked, static_cast<std::int64_t>(c.found));
        EXPECT_EQ(layer.expected_count, static_cast<std::int64_t>(c.members.size()));
        EXPECT_DOUBLE_EQ(layer.coverage, c.coverage);
        EXPECT_EQ(layer.available, c.available);
        EXPECT_EQ(layer.advancing_pct.has_value(), c.available);
        // Detail holds one entry per found member whether or not the layer is available.
        EXPECT_EQ(layer.detail.size(), c.found);
        if (!c.available) {
            EXPECT_EQ(layer.label, "unknown");
        }
    }

    // 79 of 100 is below the bar while 80 of 100 is on it.
    std::vector<std::string> storage;
    for (int i = 0; i < 100; ++i)
        storage.push_back("M" + std::to_string(i));
    auto const members = names_of(storage);
    // 0.79 fails and exactly 0.80 passes, so the gate is at or above 0.8.
    EXPECT_FALSE(build_breadth_layer(members, first_members(members, 79)).available);
    EXPECT_TRUE(build_breadth_layer(members, first_members(members, 80)).available);
}

TEST(BuildBreadthLayer, TheBandIsStrictAndNaNIsUnchanged)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Magnitudes of 0.05 or less count as unchanged, as does NaN; only IWM advances and DIA
    // declines.
    BreadthLayer const layer = build_breadth_layer(INDEX_PROXY_MEMBERS,
        moves_of({ { "SPY", 0.05 }, { "QQQ", -0.05 }, { "IWM", 0.0501 }, { "DIA", -0.0501 }, { "RSP", nan },
            { "QQQE", 0.0 } }));
    EXPECT_EQ(layer.advancers, 1);
    EXPECT_EQ(layer.decliners, 1);
    EXPECT_EQ(layer.unchanged, 4);
    EXPECT_EQ(layer.total_tracked, 6);
    EXPECT_TRUE(layer.available);
    // The share leaves unchanged members out: 1 / (1 + 1) = 0.5.
    EXPECT_EQ(layer.advancing_pct, 0.5);
    EXPECT_EQ(layer.label, "mixed");
    // The NaN member keeps its place in the detail and makes the mean not a number.
    ASSERT_EQ(layer.detail.size(), 6u);
    EXPECT_EQ(layer.detail[4].first, "RSP");
    EXPECT_TRUE(std::isnan(layer.avg_pct_change));
}

TEST(BuildBreadthLayer, LabelIsChosenOnTheUnroundedShare)
{
    struct Case {
        int advancers;
        int decliners;
        double advancing_pct;
        char const* label;
    };
    // Each threshold (0.7 strong, 0.55 healthy, 0.45 mixed, 0.3 weak) is inclusive, and a share
    // just under it at 10000 members falls to the next label even though it is reported rounded
    // up.
    Case const cases[] = {
        { 3, 1, 0.75, "strong" },
        { 7, 3, 0.7, "strong" },
        { 6999, 3001, 0.7, "healthy" }, // 0.6999 rounds to 0.7 but is not "strong"
        { 11, 9, 0.55, "healthy" },
        { 5499, 4501, 0.55, "mixed" },
        { 9, 11, 0.45, "mixed" },
        { 4499, 5501, 0.45, "weak" },
        { 3, 7, 0.3, "weak" },
        { 2999, 7001, 0.3, "very weak" },
        { 0, 5, 0.0, "very weak" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.advancers << " up, " << c.decliners << " down");
        std::vector<std::string> storage;
        std::vector<NamedValue> changes;
        for (int i = 0; i < c.advancers + c.decliners; ++i) {
            storage.push_back("M" + std::to_string(i));
            // ±0.4 lies outside the unchanged band, so every member advances or declines.
            changes.emplace_back(storage.back(), i < c.advancers ? 0.4 : -0.4);
        }
        BreadthLayer const layer = build_breadth_layer(names_of(storage), moves_of(changes));
        EXPECT_TRUE(layer.available);
        EXPECT_EQ(layer.advancing_pct, c.advancing_pct);
        EXPECT_EQ(layer.label, c.label);
    }
}

TEST(BuildBreadthLayer, AllUnchangedAtFullCoverageIsNotAvailable)
{
    BreadthLayer const layer = build_breadth_layer(INDEX_PROXY_MEMBERS,
        moves_of({ { "SPY", 0.01 }, { "QQQ", 0.02 }, { "IWM", -0.03 }, { "DIA", 0.0 }, { "RSP", 0.05 },
            { "QQQE", -0.05 } }));
    // With no advancers or decliners the layer is unavailable even at coverage 1.0, yet the mean
    // and rankings still use the raw in-band changes.
    EXPECT_FALSE(layer.available);
    EXPECT_EQ(layer.coverage, 1.0);
    EXPECT_EQ(layer.unchanged, 6);
    EXPECT_FALSE(layer.advancing_pct);
    EXPECT_EQ(layer.label, "unknown");
    // (0.01 + 0.02 − 0.03 + 0 + 0.05 − 0.05) / 6 = 0.
    EXPECT_EQ(layer.avg_pct_change, 0.0);
    // Strongest is the top three by change descending, weakest the bottom three ascending, so DIA
    // at 0 comes after −0.05 and −0.03.
    EXPECT_EQ(layer.strongest, (std::vector<std::string> { "RSP", "QQQ", "SPY" }));
    EXPECT_EQ(layer.weakest, (std::vector<std::string> { "QQQE", "IWM", "DIA" }));
}

TEST(BuildBreadthLayer, RankingKeepsListOrderOnTiesAndNeverRepeatsAName)
{
    // Members of the sector list found out of list order in the map; ties on 1.0.
    BreadthLayer const four = build_breadth_layer(SECTOR_PROXY_MEMBERS,
        moves_of({ { "SMH", 1.0 }, { "XLK", 1.0 }, { "XLE", 2.0 }, { "XLU", -0.5 } }));
    // Detail follows the member list, not the order of the map.
    EXPECT_EQ(four.detail, (std::vector<NamedValue> { { "XLK", 1.0 }, { "XLE", 2.0 }, { "XLU", -0.5 }, { "SMH", 1.0 } }));
    // XLK and SMH tie at 1.0 and keep list order; weakest then holds only XLU, as the others
    // already rank strongest. The mean is 3.5 / 4.
    EXPECT_EQ(four.strongest, (std::vector<std::string> { "XLE", "XLK", "SMH" }));
    EXPECT_EQ(four.weakest, (std::vector<std::string> { "XLU" }));
    EXPECT_EQ(four.avg_pct_change, 0.875);

    BreadthLayer const three
        = build_breadth_layer(SECTOR_PROXY_MEMBERS, moves_of({ { "XLK", 1.0 }, { "XLC", 2.0 }, { "XLY", 3.0 } }));
    EXPECT_EQ(three.strongest, (std::vector<std::string> { "XLY", "XLC", "XLK" }));
    EXPECT_TRUE(three.weakest.empty());

    std::vector<NamedValue> seven;
    for (std::size_t i = 0; i < 7; ++i)
        seven.emplace_back(std::string(SECTOR_PROXY_MEMBERS[i]), static_cast<double>(i));
    BreadthLayer const layer = build_breadth_layer(SECTOR_PROXY_MEMBERS, moves_of(seven));
    // Changes 0 to 6 follow list order, so strongest are positions 6, 5, 4 and weakest 0, 1, 2.
    EXPECT_EQ(layer.strongest, (std::vector<std::string> { "XLI", "XLV", "XLF" }));
    EXPECT_EQ(layer.weakest, (std::vector<std::string> { "XLK", "XLC", "XLY" }));
}

TEST(BuildBreadthLayer, EmptyMoveMap)
{
    // With no moves, coverage is 0/14 and the mean is 0 rather than NaN.
    BreadthLayer const layer = build_breadth_layer(WATCHLIST_PROXY_MEMBERS, {});
    EXPECT_FALSE(layer.available);
    EXPECT_EQ(layer.advancers + layer.decliners + layer.unchanged + layer.total_tracked, 0);
    EXPECT_EQ(layer.expected_count, 14);
    EXPECT_EQ(layer.coverage, 0.0);
    EXPECT_EQ(layer.avg_pct_change, 0.0);
    EXPECT_TRUE(layer.strongest.empty() && layer.weakest.empty() && layer.detail.empty());
    EXPECT_EQ(layer.label, "unknown");
}

TEST(ProxyMarketHealth, DegradedRecordCarriesTheMessage)
{
    // The message goes to both notes and error; every other field takes a fixed fallback, with
    // mode still proxy and no layers.
    ProxyMarketHealth const health = proxy_market_health("Proxy bars unavailable");
    EXPECT_FALSE(health.index_layer || health.sector_layer || health.watchlist_layer);
    EXPECT_EQ(health.notes, (std::vector<std::string> { "Proxy bars unavailable" }));
    EXPECT_EQ(health.regime, "Unknown");
    EXPECT_EQ(health.regime_note, "Proxy market health unavailable. Use caution.");
    EXPECT_EQ(health.caution_level, "Unknown");
    EXPECT_TRUE(health.warning_tags.empty());
    EXPECT_EQ(health.error, "Proxy bars unavailable");
    EXPECT_EQ(health.mode, "proxy");
    EXPECT_FALSE(health.latest_bar_date);
    EXPECT_FALSE(health.available);
    EXPECT_FALSE(health.stale);
}

/*
 * Tests tally_universe_breadth, which takes index members and a map of daily moves by symbol. It
 * returns advance, decline and unchanged counts, shares rounded to three places and per-sector
 * breadth. Members missing from the move map count nowhere, and moves for non-members are ignored.
 * The cases pin the unchanged band, division by a zero prior close and which members each share
 * and sector counts. They also check that an empty denominator yields an absent share rather than
 * 0.
 */
#include <halvorn/data/breadth/constituent.h>

#include <gtest/gtest.h>

#include <limits>

using namespace halvorn;

namespace {

// Builds a move from a prior close and a close, with open and volume optional; the last field is
// left empty.
DailyMove day_move(double prior_close, double close, std::optional<double> open = std::nullopt,
    std::optional<double> volume = std::nullopt)
{
    return DailyMove { open, volume, close, prior_close, std::nullopt };
}

// Builds a member counted in the spx index but not the ndx one, in the flag order the DDD and EEE
// rows below use.
ConstituentMember spx(std::string symbol, std::string sector) { return { std::move(symbol), std::move(sector), true, false }; }

}

TEST(TallyUniverseBreadth, BandAndIndefiniteChanges)
{
    struct Case {
        char const* name;
        DailyMove move;
        std::int64_t advancing, declining, unchanged, above_prior_close;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // A move within plus or minus 0.05 percent, bounds included, is unchanged: 2000 to 2001 is
    // exactly +0.05 and stays unchanged. The test runs on the computed double, so 10.005/10 lands
    // just above and counts as advancing, while 100.05/100 lands just below. A zero prior close
    // gives an infinite rise. 0/0 and a NaN close give NaN, which falls to unchanged and not above
    // the prior close.
    Case const cases[] = {
        { "+0.05 exactly", day_move(2000, 2001), 0, 0, 1, 1 },
        { "-0.05 exactly", day_move(2000, 1999), 0, 0, 1, 0 },
        { "+0.0501", day_move(100, 100.0501), 1, 0, 0, 1 },
        { "10.005 over 10 computes a hair above 0.05 and is not rounded", day_move(10, 10.005), 1, 0, 0, 1 },
        { "100.05 over 100 computes a hair below", day_move(100, 100.05), 0, 0, 1, 1 },
        { "-0.0501", day_move(100, 99.9499), 0, 1, 0, 0 },
        { "a zero prior close: an infinite rise", day_move(0, 5), 1, 0, 0, 1 },
        { "zero over zero", day_move(0, 0), 0, 0, 1, 0 },
        { "a NaN close", day_move(100, nan), 0, 0, 1, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        UniverseTally const t = tally_universe_breadth({ spx("AAA", "Energy") }, { { "AAA", c.move } });
        EXPECT_EQ(t.advancing, c.advancing);
        EXPECT_EQ(t.declining, c.declining);
        EXPECT_EQ(t.unchanged, c.unchanged);
        // With one member found, this share is always 1.0 or 0.0 and is present even for an
        // unchanged move, since its denominator counts every member found.
        EXPECT_EQ(t.above_prior_close_share, c.above_prior_close ? std::optional(1.0) : std::optional(0.0));
        // Unchanged members still count toward their sector's total.
        EXPECT_EQ(t.sector_breadth.at("Energy").total, 1);
    }
}

TEST(TallyUniverseBreadth, SectorsIndicesOpensAndVolume)
{
    std::vector<ConstituentMember> const members {
        spx("AAA", "Energy"),
        spx("BBB", "Energy"),
        spx("CCC", "Energy"),
        { "DDD", "Information Technology", true, true }, // in both indices
        { "EEE", "Utilities", false, true }, // NDX only
        { "FFF", "Financials", true, false }, // no move: counts nowhere
        { "GGG", "Information Technology", false, true },
    };
    DailyMoveMap const moves {
        { "AAA", day_move(100, 102, 101, 1000) }, // advancing, above open
        { "BBB", day_move(100, 100.01, 0, 500) }, // unchanged but above its prior close; open 0 is no open
        { "CCC", day_move(100, 97, 98, 3000) }, // declining
        { "DDD", day_move(50, 51, std::nullopt) }, // advancing, no open, no volume
        { "EEE", day_move(20, 19, 19.5, 1000) }, // declining
        { "GGG", day_move(10, 11, 10.5, 0) }, // advancing
        { "ZZZ", day_move(1, 2) }, // not a member
    };
    // Worked numbers: advancing_share is 3 of the 5 decisive members, with unchanged BBB left out,
    // so 0.6. Shares are rounded to three places, so 2 of 3 is 0.667. Volume comes only from
    // decisive movers: up is 1000 (AAA) plus 0 (GGG) against down 3000 plus 1000, giving 0.2.
    UniverseTally const t = tally_universe_breadth(members, moves);
    EXPECT_EQ(t.advancing, 3);
    EXPECT_EQ(t.declining, 2);
    EXPECT_EQ(t.unchanged, 1);
    EXPECT_EQ(t.advancing_share, 0.6);
    EXPECT_EQ(t.spx_advancing_share, 0.667); // AAA, DDD up; CCC down
    EXPECT_EQ(t.ndx_advancing_share, 0.667); // DDD, GGG up; EEE down
    EXPECT_EQ(t.above_open_share, 0.5); // AAA, GGG of AAA, CCC, EEE, GGG
    EXPECT_EQ(t.above_prior_close_share, 0.667); // AAA, BBB, DDD, GGG of six found
    EXPECT_EQ(t.up_volume_share, 0.2); // 1000 of 1000 + 4000
    EXPECT_EQ(t.down_volume_share, 0.8);

    // Sector breadth counts only spx members that have a move, so GGG, which is NDX only, is also
    // left out of Information Technology. The map iterates by sector name.
    ASSERT_EQ(t.sector_breadth.size(), 2u); // no Utilities (NDX only), no Financials (no move)
    auto it = t.sector_breadth.begin();
    EXPECT_EQ(it->first, "Energy");
    EXPECT_EQ(it->second.advancing, 1);
    EXPECT_EQ(it->second.total, 3);
    // Energy's denominator includes unchanged BBB: 1 of 3 gives 0.333.
    EXPECT_EQ(it->second.pct, 0.333);
    ++it;
    EXPECT_EQ(it->first, "Information Technology");
    EXPECT_EQ(it->second.total, 1);
    EXPECT_EQ(it->second.pct, 1.0);
}

TEST(TallyUniverseBreadth, EmptyDenominatorsGiveAbsentShares)
{
    // Having no move at all and having a single unchanged move both leave every decisive-share
    // denominator at zero, so those shares are expected absent.
    for (DailyMoveMap const& moves : { DailyMoveMap {}, DailyMoveMap { { "AAA", day_move(100, 100, 100) } } }) {
        UniverseTally const t = tally_universe_breadth({ spx("AAA", "Energy") }, moves);
        EXPECT_FALSE(t.advancing_share || t.spx_advancing_share || t.ndx_advancing_share || t.up_volume_share
            || t.down_volume_share);
        EXPECT_EQ(t.advancing + t.declining, 0);
    }
    // Decisive members without volume still count; both volume shares are absent.
    UniverseTally const t = tally_universe_breadth(
        { spx("AAA", "Energy"), spx("BBB", "Energy") }, { { "AAA", day_move(10, 11) }, { "BBB", day_move(10, 9) } });
    EXPECT_EQ(t.advancing_share, 0.5);
    EXPECT_FALSE(t.up_volume_share || t.down_volume_share || t.above_open_share);
    EXPECT_TRUE(tally_universe_breadth({}, {}).sector_breadth.empty());
}

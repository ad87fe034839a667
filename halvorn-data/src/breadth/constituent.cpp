/*
 * Counts how the members of a constituent universe moved on one day, using a map of daily moves
 * keyed by symbol. tally_universe_breadth walks the members once. It classes each found symbol as
 * advancing, declining or unchanged, and keeps side counts for the SPX and NDX subsets, SPX
 * sectors, opens and volume. At the end it turns the counts into shares.
 */
#include <halvorn/data/breadth/constituent.h>

#include <halvorn/core/numbers.h>

#include <optional>

namespace halvorn {

namespace {

// Returns part/whole, passed through round_to with 3. It is nullopt when whole is zero, so an
// empty subset gives no share rather than 0.
std::optional<double> share(std::int64_t part, std::int64_t whole)
{
    if (whole == 0)
        return std::nullopt;
    return round_to(static_cast<double>(part) / static_cast<double>(whole), 3);
}

}

UniverseTally tally_universe_breadth(std::vector<ConstituentMember> const& members, DailyMoveMap const& moves)
{
    UniverseTally tally;
    std::int64_t spx_decisive = 0;
    std::int64_t spx_advancing = 0;
    std::int64_t ndx_decisive = 0;
    std::int64_t ndx_advancing = 0;
    std::int64_t found = 0;
    std::int64_t above_prior_close = 0;
    std::int64_t with_open = 0;
    std::int64_t above_open = 0;
    double up_volume = 0.0;
    double down_volume = 0.0;

    // Members missing from moves are skipped entirely and count nowhere, not even in found.
    for (ConstituentMember const& member : members) {
        auto it = moves.find(member.symbol);
        if (it == moves.end())
            continue;
        DailyMove const& move = it->second;
        // Percent change; a move within ±0.05% counts as unchanged. A prior close of 100 and a
        // close of 100.04 gives 0.04%, so the name is unchanged, yet it still counts as above the
        // prior close below, which compares the prices directly.
        double const change = (move.close - move.prior_close) / move.prior_close * 100;
        // A missing volume adds nothing, and the volume of unchanged names is never added to
        // either side.
        double const volume = move.volume.value_or(0.0);
        bool const advancing = change > 0.05;
        bool const declining = !advancing && change < -0.05;
        bool const decisive = advancing || declining;
        if (advancing) {
            ++tally.advancing;
            up_volume += volume;
        } else if (declining) {
            ++tally.declining;
            down_volume += volume;
        } else {
            ++tally.unchanged;
        }
        if (member.in_spx) {
            // Every SPX member found counts in its sector, whatever its move.
            SectorBreadth& sector = tally.sector_breadth[member.sector];
            ++sector.total;
            if (decisive)
                ++spx_decisive;
            if (advancing) {
                ++sector.advancing;
                ++spx_advancing;
            }
        }
        if (member.in_ndx) {
            if (decisive)
                ++ndx_decisive;
            if (advancing)
                ++ndx_advancing;
        }
        ++found;
        if (move.close > move.prior_close)
            ++above_prior_close;
        // A NaN open is not equal to 0, so it counts as an open.
        if (move.open && *move.open != 0.0) {
            ++with_open;
            if (move.close > *move.open)
                ++above_open;
        }
    }

    // Unchanged names are left out of the advancing shares: 30 up, 10 down and 5 flat gives 0.75.
    tally.advancing_share = share(tally.advancing, tally.advancing + tally.declining);
    tally.spx_advancing_share = share(spx_advancing, spx_decisive);
    tally.ndx_advancing_share = share(ndx_advancing, ndx_decisive);
    tally.above_open_share = share(above_open, with_open);
    tally.above_prior_close_share = share(above_prior_close, found);
    double const volume_sum = up_volume + down_volume;
    // With no volume at all, both volume shares stay as the tally was constructed.
    if (volume_sum > 0) {
        tally.up_volume_share = round_to(up_volume / volume_sum, 3);
        tally.down_volume_share = round_to(down_volume / volume_sum, 3);
    }
    for (auto& [name, sector] : tally.sector_breadth)
        sector.pct = share(sector.advancing, sector.total);
    return tally;
}

}

#pragma once

// The constituent universe of true breadth (the SPX and NDX members) and its tally.

#include <halvorn/data/breadth/records.h>

#include <string>
#include <vector>

namespace halvorn {

// One member of the universe.
struct ConstituentMember {
    std::string symbol;
    std::string sector;
    bool in_spx = false;
    bool in_ndx = false;
};

// Counts one day's moves over the members, in one pass: a change above +0.05 % advances, below
// −0.05 % declines, anything else (NaN included) is unchanged; members without a move count
// nowhere. Sector breadth covers SPX members only. Pure; never fails.
UniverseTally tally_universe_breadth(std::vector<ConstituentMember> const& members, DailyMoveMap const& moves);

}

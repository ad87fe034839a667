#pragma once

// The breadth regime of the three proxy layers, with its trading guidance, the caution level and
// the warning tags that the pre-market run and the scan loop read.

#include <halvorn/data/breadth/records.h>

#include <string>
#include <vector>

namespace halvorn {

struct BreadthRegime {
    std::string regime;
    std::string regime_note; // the guidance sentence
    std::string caution_level; // "Low", "Medium", "High" or "Extreme"
    std::vector<std::string> warning_tags;
};

// A layer without an advancing share gives NaN, and every test on it is false; a symbol missing
// from its layer's detail counts as 0. Thresholds are compared as they are, without rounding.
BreadthRegime classify_breadth_regime(BreadthLayer const& index_layer, BreadthLayer const& sector_layer,
    BreadthLayer const& watchlist_layer);

}

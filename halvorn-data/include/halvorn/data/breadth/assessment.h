#pragma once

// The last step of a breadth run: the proxy record and the constituent summary weighed into one
// snapshot, or the unavailable snapshot for a day without usable breadth.

#include <halvorn/data/breadth/records.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// True breadth is used from 80 % coverage of the constituent universe, with confidence "High"
// from 95 %. Without all three proxy layers the result is the unavailable snapshot, with the
// proxy record's error (or "Breadth data unavailable") as its reason. `source_name` is the
// readable name of the true-breadth source; `extra_notes` end the warning text.
BreadthSnapshot assess_breadth(Date trade_date, ProxyMarketHealth const& proxy, ConstituentBreadth const& constituents,
    std::string_view source_name, std::vector<std::string> const& extra_notes);

BreadthSnapshot unavailable_breadth_snapshot(Date trade_date, std::string reason);

}

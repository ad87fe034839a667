#pragma once

// The breadth context run: the day's BreadthSnapshot from the proxy layers, then true breadth
// from Polygon's grouped daily bars or, failing that, from Yahoo daily bars of every constituent.

#include <halvorn/core/clock.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/breadth/records.h>
#include <halvorn/data/polygon.h>
#include <halvorn/data/yahoo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvorn {

// Where a run reads its time and its services; the defaults are the real ones.
struct BreadthSettings {
    std::shared_ptr<Clock const> clock = std::shared_ptr<Clock const>(&real_clock(), [](Clock const*) {});
    std::string yahoo_base_url = YAHOO_CHART_BASE_URL;
    std::string polygon_base_url = POLYGON_BASE_URL;
    ConstituentSources constituents; // the encyclopedia's base URL and the data folder
    // Stands in for load_constituent_universe(constituents) when set.
    std::function<ConstituentUniverse()> universe;
};

// Daily-bar requests go out in chunks of at most this many at once.
inline constexpr std::size_t BREADTH_REQUEST_CHUNK = 12;

// The snapshot of `trade_date` (today in New York when none). Never fails: failures become notes
// or the unavailable snapshot. Keeps nothing between calls.
BreadthSnapshot fetch_breadth_context(std::optional<Date> trade_date, BreadthSettings const& settings = {});

}

#pragma once

// The breadth records: the day's snapshot with its proxy layers and sector breadth (and their JSON
// form, which the pre-market run and the review read by key), and the working records a breadth
// run hands from stage to stage. Shares are fractions from 0 to 1 even where a name ends in
// "pct"; day changes and the constituent coverage are percents.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/sort.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvorn {

// One proxy layer (index ETFs, sector ETFs or the watchlist) as build_breadth_layer counts it.
struct BreadthLayer {
    bool available = false; // a member advanced or declined, and coverage is at least 0.8
    std::int64_t advancers = 0;
    std::int64_t decliners = 0;
    std::int64_t unchanged = 0;
    std::int64_t total_tracked = 0;
    std::int64_t expected_count = 0;
    double coverage = 0.0; // 3 decimals
    std::optional<double> advancing_pct; // absent when not available
    double avg_pct_change = 0.0; // percent, 3 decimals
    std::vector<std::string> strongest;
    std::vector<std::string> weakest;
    std::vector<NamedValue> detail; // (symbol, day change) in member-list order
    std::string label = "unknown";
};

// True breadth of one constituent sector.
struct SectorBreadth {
    std::int64_t advancing = 0;
    std::int64_t total = 0;
    std::optional<double> pct; // absent when total is 0
};

// Ordered by sector name, byte-wise.
using SectorBreadthMap = std::map<std::string, SectorBreadth>;

struct BreadthSnapshot {
    Date trade_date {};
    std::optional<std::int64_t> advancers;
    std::optional<std::int64_t> decliners;
    std::optional<std::int64_t> unchanged;
    std::optional<std::int64_t> total;
    std::optional<double> breadth_ratio;
    std::string category;
    std::optional<std::int64_t> risk_score;
    std::vector<NamedValue> sector_detail;
    std::vector<NamedValue> mega_cap_detail;
    std::vector<NamedValue> index_detail;
    std::optional<std::string> note;
    std::optional<std::string> error;
    bool true_breadth_available = false;
    std::string market_health_regime;
    std::string breadth_source_label;
    std::string breadth_warning;
    std::optional<double> index_advancing_pct;
    std::optional<double> sector_advancing_pct;
    std::optional<double> watchlist_advancing_pct;
    std::optional<BreadthLayer> index_layer;
    std::optional<BreadthLayer> sector_layer;
    std::optional<BreadthLayer> watchlist_layer;
    std::optional<double> composite_health_score; // present but NaN when a layer had no share
    std::vector<std::string> strongest_groups;
    std::vector<std::string> weakest_groups;
    std::string trading_note;
    std::string breadth_caution_level;
    std::vector<std::string> breadth_warning_tags;
    std::string breadth_source;
    std::string breadth_confidence;
    double constituent_coverage_pct = 0.0; // percent
    std::optional<std::int64_t> true_advancing;
    std::optional<std::int64_t> true_declining;
    std::optional<std::int64_t> true_unchanged;
    std::optional<double> true_advancing_pct;
    std::optional<double> spx_advancing_pct;
    std::optional<double> ndx_advancing_pct;
    std::optional<double> pct_above_open;
    std::optional<double> pct_above_prior_close;
    std::optional<double> up_volume_pct;
    std::optional<double> down_volume_pct;
    SectorBreadthMap sector_breadth;
    std::string constituent_source;
    std::string constituent_timestamp;
    std::optional<double> nyse_advancing_pct; // no source fills these two
    std::optional<double> nasdaq_advancing_pct;
};

// --- working records of one breadth run ------------------------------------------------------

// Hash for string-keyed maps that are looked up with a string_view.
struct BreadthKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view> {}(key); }
};

// One proxy symbol's move over its last two daily closes.
struct ProxyMove {
    double prior_close = 0.0;
    double last_close = 0.0;
    double day_change_pct = 0.0;
    std::optional<Date> bar_date;
};

using ProxyMoveMap = std::unordered_map<std::string, ProxyMove, BreadthKeyHash, std::equal_to<>>;

// The proxy stage's result; proxy_market_health(message) makes its degraded form.
struct ProxyMarketHealth {
    std::optional<BreadthLayer> index_layer;
    std::optional<BreadthLayer> sector_layer;
    std::optional<BreadthLayer> watchlist_layer;
    std::vector<std::string> notes;
    std::string regime;
    std::string regime_note;
    std::string caution_level;
    std::vector<std::string> warning_tags;
    std::optional<std::string> error;
    std::string mode = "proxy";
    std::optional<Date> latest_bar_date;
    bool available = false;
    bool stale = false;
};

// One constituent's last trading day.
struct DailyMove {
    std::optional<double> open;
    std::optional<double> volume;
    double close = 0.0;
    double prior_close = 0.0;
    std::optional<Date> bar_date; // absent on the Polygon path
};

using DailyMoveMap = std::unordered_map<std::string, DailyMove, BreadthKeyHash, std::equal_to<>>;

// True breadth over the constituent universe; every share has 3 decimals and is absent when its
// denominator is 0.
struct UniverseTally {
    std::optional<double> advancing_share;
    std::optional<double> spx_advancing_share;
    std::optional<double> ndx_advancing_share;
    std::optional<double> above_open_share;
    std::optional<double> above_prior_close_share;
    std::optional<double> up_volume_share;
    std::optional<double> down_volume_share;
    std::int64_t advancing = 0;
    std::int64_t declining = 0;
    std::int64_t unchanged = 0;
    SectorBreadthMap sector_breadth; // SPX members only
};

// The result of the Polygon stage and of the constituent stage.
struct ConstituentBreadth {
    std::optional<UniverseTally> tally;
    std::string source;
    std::vector<std::string> notes;
    std::string timestamp;
    double coverage_pct = 0.0; // percent of the universe, one decimal
    std::int64_t covered = 0;
    std::int64_t expected = 0;
    bool available = false;
};

// --- JSON form -------------------------------------------------------------------------------

// Key-sorted objects. Absent optionals and non-finite numbers are null, except that `note`, the
// three layers and `composite_health_score` are left out when absent; a named-value list is an
// object from name to number in which a later duplicate name wins.
Json breadth_snapshot_to_value(BreadthSnapshot const& snapshot);
Json breadth_layer_to_value(BreadthLayer const& layer);
Json sector_breadth_to_value(SectorBreadthMap const& sectors);

}

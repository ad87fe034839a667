#pragma once

// The structural watchlist of a pre-market run: four short ranked lists of pre-open level
// structure over the run's pre-market rows (long, short, nearest major level, potential ORB longs),
// and the five gap bands they and the watch status share.

#include <halvorn/core/json.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The band of an absolute gap: below 0.5 %, 2.5 %, 4.0 %, 7.0 %, and beyond.
enum class GapClass { None, Healthy, Extended, Extreme, Exhaustion };

GapClass gap_class(double gap_pct);
// "none", "healthy", "extended", "extreme", "exhaustion".
std::string_view gap_class_name(GapClass gap);

// One row of a scored list; the ticker is the row's value copied whole (null when missing).
struct WatchEntry {
    Json ticker;
    std::int64_t score = 0;
    std::string reasons; // at most three, joined with ", "
};

struct ClosestLevelEntry {
    Json ticker;
    double dist_pct = 0.0;
    std::string text; // "PDH above (0.85%)"
};

struct StructuralWatchlist {
    std::vector<ClosestLevelEntry> closest; // nearest first
    std::vector<WatchEntry> downside;       // highest score first
    std::vector<WatchEntry> orb_long;
    std::vector<WatchEntry> upside;

    // {"closest": [[ticker, dist_pct, text]...], "downside": [[ticker, score, reasons]...], ...}
    Json to_json() const;
};

// The rows that are objects with a non-null pm_price take part; at most three entries a list.
StructuralWatchlist structural_watchlist(std::span<const Json> rows);

// A row field as text for the closest list: "" when missing, "None" for null, a string as it is,
// anything else as compact JSON with floats in the short form ("1e16", "1e-7").
std::string field_text(Json const& row, std::string_view key);

}

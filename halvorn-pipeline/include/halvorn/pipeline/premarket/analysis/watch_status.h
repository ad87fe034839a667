#pragma once

// The watch fields of one pre-market row: its gap band and penalty, the watch label for the open,
// the extension above the prior-day high with its warning, and the fade flag.

#include <halvorn/core/json.h>
#include <halvorn/core/liquidity/watchlist.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

enum class WatchStatus { WatchOnly, StructuralWatch, ConfirmationRequired, ExtendedWatch, AvoidChase };

// "WATCH ONLY", "STRUCTURAL WATCH", "CONFIRMATION REQUIRED", "EXTENDED WATCH", "AVOID CHASE".
std::string_view watch_status_name(WatchStatus status);

struct WatchFields {
    GapClass gap_bucket = GapClass::None;
    std::int64_t gap_exhaustion_pen = 0; // -2 extreme, -4 exhaustion
    WatchStatus watch_status = WatchStatus::WatchOnly;
    std::optional<double> extension_vs_pdh; // vs_pdh to 2 decimals when above 0
    bool extension_warning = false;
    bool premarket_fade_flag = false;
    bool orh_fakeout_flag = false;
    std::string final_setup_label; // the watch status's text

    // The eight keys, sorted.
    Json to_json() const;
};

// Reads gap_pct (0 unless a number) and vs_pdh of a row; a non-object reads as an empty row.
WatchFields premarket_watch_status(Json const& row);

}

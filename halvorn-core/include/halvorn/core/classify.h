#pragma once

// Setup classification of one scan pass: relative strength against the benchmarks, the five-minute
// score adjustment, previous close, setup label with its reason, sector group and focus class.

#include <halvorn/core/records.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

// One entry of the previous-close list the scan loop hands to a pass.
struct PrevCloseEntry {
    std::string ticker;
    std::optional<double> prev_close;
};

// A status text with its display colour ("#" and six hex digits).
struct DisplayStatus {
    std::string text;
    std::string color;
};

// Fills relative strength, the adjusted five-minute score, previous close, label, reason, group and
// focus class on every usable row of the pass, in place.
void classify_setups(std::span<ScanRow> rows, std::span<const PrevCloseEntry> prev_closes);

// "Long" or "Short" for a directional label; nothing for any other label.
std::optional<std::string> label_side(const ScanRow& row);

DisplayStatus make_display_status(std::string_view text, std::string_view color);

// Two decimals, or an em dash when there is no number.
std::string price_text(std::optional<double> value);

// Sign always written ("+0.42%", "-1.30%"); zero of either sign is "+0.00%"; an em dash for NaN.
std::string signed_pct_text(double value);

}

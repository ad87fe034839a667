#pragma once

// One ticker's scan row from its one-minute bars and the clock: price, VWAP side, opening range,
// volume ratio, bar age and the state of the first five-minute candle.

#include <halvorn/core/clock.h>
#include <halvorn/core/records.h>

#include <span>
#include <string>
#include <string_view>

namespace halvorn {

// bars oldest first; they may hold bars outside the session and of earlier days.
ScanRow build_scan_row(std::string_view ticker, std::span<const Bar> bars, const NyDateTime& now);

// Every reading empty: optionals absent, flags false, five-minute status "5M_FORMING".
ScanRow empty_scan_row(std::string_view ticker);

ScanRow error_scan_row(std::string_view ticker, std::string_view error_text);

}

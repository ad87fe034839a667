#pragma once

// Why a scanned ticker carries no rated setup, and which confirmation inputs its row lacks.

#include <halvorn/core/records.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct NoSetupReason {
    std::string code;    // "missing-data" or "no-setup"
    std::string message;   // lower-case phrase, no final full stop
};

NoSetupReason no_setup_reason(const ScanRow& row);

// Any of "VWAP", "sector RS", "volume", "RS vs QQQ", "opening range", in that order.
std::vector<std::string> missing_confirmation_inputs(const ScanRow& row);

}

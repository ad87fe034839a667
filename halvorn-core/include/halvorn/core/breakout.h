#pragma once

// The plain-language breakout card: where the price stands against the opening range.

#include <halvorn/core/records.h>

namespace halvorn {

BreakoutCard breakout_card(const ScanRow& row);

}

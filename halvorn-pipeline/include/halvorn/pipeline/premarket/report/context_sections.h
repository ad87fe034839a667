#pragma once

// The report's earnings, futures, VIX and market-health sections, in that order. The VIX section is
// printed here; the others come from sections.h.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace halvorn {

// The bar of each VIX risk score that has one; every other score shows VIX_EMPTY_RISK_BAR.
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 9> VIX_RISK_BARS { {
    { 2, "[==        ]" },
    { 3, "[===       ]" },
    { 4, "[====      ]" },
    { 5, "[=====     ]" },
    { 6, "[======    ]" },
    { 7, "[=======   ]" },
    { 8, "[========  ]" },
    { 9, "[========= ]" },
    { 10, "[==========]" },
} };
inline constexpr std::string_view VIX_EMPTY_RISK_BAR = "[          ]";

std::string_view vix_risk_bar(std::int64_t score);

// The VIX section of a VixContext object or its fallback record. A header date that cannot be
// read is shown as the text stored (empty when there is none).
void append_vix_block(ReportLines& lines, Json const& vix);

// Earnings, futures, VIX, then market health, each from its context or fallback record.
void append_context_sections(
    ReportLines& lines, Json const& earnings, Json const& futures, Json const& vix, Json const& breadth);

}

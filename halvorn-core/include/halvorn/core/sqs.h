#pragma once

// The setup-quality score of a rated opening-range setup (seven components adding up to 100, with
// strengths, cautions, invalidation, next level and summary), and the card that combines it with
// structure points every ticker earns, so watch and chop tickers get a score too.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/records.h>

namespace halvorn {

struct SectorReferenceFund {
    std::string_view group;
    std::optional<std::string_view> fund;
};

// The fund each sector group is judged against in the setup-quality score. Not the sector table
// of relative strength: "Index" has no fund here.
inline constexpr SectorReferenceFund SECTOR_REFERENCE_FUNDS[] = {
    {"Index", std::nullopt},  {"Semiconductor", "SOXX"}, {"Mega-cap Tech", "QQQ"},
    {"Financials", "XLF"},    {"Industrials", "XLI"},    {"Energy", "XLE"},
    {"Healthcare", "XLV"},    {"Consumer", "XLY"},       {"Defensive", "XLP"},
};

// The reference fund of a group (exact text), or nothing.
std::optional<std::string_view> sector_reference_fund(std::string_view group);

// "Long" or "Short" for the six rated labels; nothing for every other label.
std::optional<std::string> sqs_direction(std::string_view label);

// The side word the callers pass to build_sqs_card: "long", "short", "watch" or "chop".
std::string sqs_side_for_label(const std::optional<std::string>& label);

// The SQS object (eleven keys). Reads the row, the other rows' tickers and VWAP statuses, and the
// hour and minute of `now`.
Json score_setup_quality(std::string_view ticker, const ScanRow& row, std::span<const ScanRow> rows,
                         const NyDateTime& now);

// The SQS object with the combined score over 278 points, its grade, context_score,
// structure_pts and the "Structure (card ordering)" component.
Json build_sqs_card(std::string_view ticker, const ScanRow& row, std::span<const ScanRow> rows,
                    const NyDateTime& now, std::string_view side);

}

/*
 * Renders the structural watchlist and the thesis validation map. The watchlist is replaced by a
 * suppression notice when data_audit sets suppress_rankings. Otherwise it turns
 * structural_watchlist(rows) into four lists through premarket_watch_list and prints them as two
 * side-by-side column pairs. The thesis map prints the breadth caution, regime and tags, then one
 * block per row, looking up each ticker in thesis_map.
 */
#include <halvorn/pipeline/premarket/report/structure_sections.h>

#include "report_text.h"

#include <halvorn/core/liquidity/watchlist.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvorn {

namespace {

using report_text::repeat;

constexpr std::size_t LEFT_COLUMN_WIDTH = 60;

}

// Runs for as many lines as the longer column has. The shorter column is filled with empty text,
// so for example a 3-line left and 5-line right column give 5 lines. Each left cell is padded to
// 60 characters before the two-space gap.
void append_two_columns(ReportLines& lines, ReportLines const& left, ReportLines const& right)
{
    auto const count = std::max(left.size(), right.size());
    // The static empty string lets both sides bind a reference without a temporary.
    static std::string const none;
    for (std::size_t i = 0; i < count; ++i) {
        auto const& l = i < left.size() ? left[i] : none;
        auto const& r = i < right.size() ? right[i] : none;
        lines.push_back(pad_right(l, LEFT_COLUMN_WIDTH) + "  " + r);
    }
}

bool rankings_suppressed(Json const& data_audit)
{
    return json_flag(data_audit, "suppress_rankings");
}

void append_structural_watchlist(ReportLines& lines, std::span<Json const> rows, Json const& data_audit)
{
    auto const section_rule = repeat("═", 110);
    lines.emplace_back();
    lines.push_back(section_rule);
    lines.emplace_back("  PREMARKET STRUCTURAL WATCHLIST");
    // When rankings are suppressed, this returns before structural_watchlist is called, so no
    // lists are built.
    if (rankings_suppressed(data_audit)) {
        lines.push_back(section_rule);
        lines.emplace_back();
        lines.push_back("  ⚠  Ranking suppressed — prior-day levels unavailable for "
            + cell_text(member_or_null(data_audit, "prior_day_fail_count")) + " tickers.");
        lines.emplace_back("     PDH / PDC / PDL-dependent scores cannot be reliably computed.");
        lines.emplace_back("     Fix the data source, then re-run.");
        lines.emplace_back();
        return;
    }
    lines.emplace_back("  Pre-open level structure only.  Confirm with tape, VWAP, and ORH at open.");
    lines.emplace_back(
        "  Watch-status labels (STRUCTURAL WATCH / EXTENDED WATCH / CONFIRMATION REQUIRED / AVOID CHASE) "
        "reflect gap size and extension — not live confirmation.");
    lines.push_back(section_rule);
    lines.emplace_back();

    auto const lists = structural_watchlist(rows).to_json();
    auto const list_rule = repeat("─", 52);
    WatchListContext const context { list_rule, rows };
    // A missing or non-array key is passed as nullptr, leaving premarket_watch_list to print the
    // empty case. Only the closest list passes true for the closest flag.
    auto list = [&](std::string_view title, std::string_view key, bool closest) {
        auto const* entries = json_member(lists, key);
        return premarket_watch_list(
            context, title, entries && entries->is_array() ? entries : nullptr, closest);
    };
    auto const long_watch = list("▲ Premarket Structural Watch (Long)", "upside", false);
    auto const short_watch = list("▼ Premarket Structural Watch (Short)", "downside", false);
    auto const closest = list("⊕ Closest Major Liquidity", "closest", true);
    auto const orb_long = list("★ Potential ORB Long — Pending Live Confirmation", "orb_long", false);

    // The pairing is fixed: long beside short, then closest beside potential ORB long.
    append_two_columns(lines, long_watch, short_watch);
    lines.emplace_back();
    append_two_columns(lines, closest, orb_long);
    lines.emplace_back();
    lines.emplace_back(
        "  ⚠  Rankings are premarket level structure only — not live-confirmed trade candidates.");
    lines.emplace_back(
        "     AVOID CHASE = exhaustion gap (>7%). CONFIRMATION REQUIRED = extended gap (4-7%).");
    lines.emplace_back("     STRUCTURAL WATCH tickers still require VWAP hold + ORH break after 9:45.");
    lines.emplace_back();
}

void append_thesis_validation_map(
    ReportLines& lines, std::span<Json const> rows, Json const& thesis_map, Json const& breadth_ctx)
{
    auto const section_rule = repeat("═", 110);
    auto const thesis_rule = repeat("─", 90);
    lines.emplace_back();
    lines.push_back(section_rule);
    lines.emplace_back("  PREMARKET THESIS VALIDATION MAP");
    lines.emplace_back(
        "  Structure context only. Confirm on chart at open. No signal. Not a recommendation.");
    lines.push_back(section_rule);
    lines.emplace_back();
    lines.push_back(
        "  Breadth Caution: " + pad_right(get_str(breadth_ctx, "breadth_caution_level").value_or("Low"), 8)
        + "  |  Regime: " + get_str(breadth_ctx, "market_health_regime").value_or("Unknown"));
    std::vector<std::string> tags;
    if (auto const& list = member_or_null(breadth_ctx, "breadth_warning_tags"); list.is_array()) {
        for (auto const& tag : list)
            if (tag.is_string())
                tags.push_back(tag.get<std::string>());
    }
    if (!tags.empty())
        lines.push_back(fmt::format("  Tags: {}", fmt::join(tags, ", ")));
    lines.emplace_back();

    // A row whose bias is missing or "N/A" gets a single line and no thesis lookup.
    for (auto const& row : rows) {
        auto const ticker = get_str(row, "ticker").value_or("");
        auto const bias = get_str(row, "bias").value_or("N/A");
        if (bias == "N/A") {
            lines.push_back("  " + pad_right(ticker, 6) + "  —  No premarket data.");
            continue;
        }
        // A ticker missing from thesis_map gives null, so fade and fakeout risk show "Low" and
        // every other field prints empty.
        auto const& thesis = member_or_null(thesis_map, ticker);
        auto field = [&thesis](std::string_view key) { return get_str(thesis, key).value_or(""); };
        lines.push_back(thesis_rule);
        lines.push_back("  " + ticker + "  |  " + bias
            + "  |  Fade Risk: " + get_str(thesis, "fade_risk").value_or("Low")
            + "  |  Fakeout Risk: " + get_str(thesis, "fakeout_risk").value_or("Low"));
        lines.emplace_back();
        lines.push_back("  Long Valid If:    " + field("long_valid_if"));
        lines.push_back("  Long Fails If:    " + field("long_fails_if"));
        lines.push_back("  Short Flip If:    " + field("short_flip_if"));
        lines.push_back(
            "  Upside Targets:   " + field("upside_target_1") + "  →  " + field("upside_target_2"));
        lines.push_back(
            "  Downside Targets: " + field("downside_target_1") + "  →  " + field("downside_target_2"));
        lines.push_back("  Long Invalidation:  " + field("long_invalidation"));
        lines.push_back("  Scenario Note:    " + field("scenario_note"));
        lines.emplace_back();
    }
    lines.push_back(section_rule);
    lines.emplace_back();
}

}

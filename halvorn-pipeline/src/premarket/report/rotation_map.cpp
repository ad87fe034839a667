/*
 * Renders the sector rotation opportunity map: a header with regime and breadth caution, a regime
 * note, then long and short candidate tables. With no sector rows, nothing at all is printed.
 * rank_sector_candidates splits the rows using the regime text. premarket_sector_candidates draws
 * each table from a shared context of output lines, rule and regime, so both tables append to the
 * same buffer.
 */
#include <halvorn/pipeline/premarket/report/rotation_map.h>

#include "report_text.h"

#include <halvorn/pipeline/premarket/analysis/sector_rotation.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <string>

namespace halvorn {

namespace {

using report_text::repeat;

// The substring checks run in order and the first match wins. A regime containing both "Defensive"
// and "Broad Risk-Off" gets only the defensive note. A regime matching none, such as the default
// "Unknown", adds no lines.
void regime_note(ReportLines& lines, std::string_view regime)
{
    if (regime.find("Defensive") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Defensive Rotation detected.");
        lines.emplace_back("     XLP / XLU / XLV sector longs — watch for clean ORB continuation.");
        lines.emplace_back("     Tech/semi longs require extra confirmation on this tape.");
    } else if (regime.find("Broad Risk-Off") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Broad Risk-Off tape.");
        lines.emplace_back("     Defensive sector longs require strong confirmation.");
        lines.emplace_back("     Growth/cyclical longs are lower priority unless showing clear RS.");
    } else if (regime.find("Semi") != std::string_view::npos
        || regime.find("Narrow Tech") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Narrow tech/semi leadership.");
        lines.emplace_back("     SMH/XLK setups get regime tailwind. Other sectors need strong RS.");
    } else if (regime.find("Broad Risk-On") != std::string_view::npos) {
        lines.emplace_back("  ✓  Broad Risk-On tape — cyclical and growth sectors have tailwind.");
    }
}

}

void append_rotation_map(ReportLines& lines, std::span<Json const> sector_rows, Json const& breadth)
{
    if (sector_rows.empty())
        return;
    // Missing fields default to "Unknown" and "Low". The same regime string drives the header, the
    // note, the ranking and the per-ticker wind column.
    std::string const regime = row_str(breadth, "market_health_regime", "Unknown");
    std::string const caution = row_str(breadth, "breadth_caution_level", "Low");
    std::string const heavy_rule = repeat("═", 90);
    std::string const light_rule = repeat("─", 90);

    lines.emplace_back();
    lines.push_back(heavy_rule);
    lines.emplace_back("  SECTOR ROTATION OPPORTUNITY MAP");
    lines.push_back(fmt::format("  Regime: {}  |  Breadth Caution: {}", regime, caution));
    lines.emplace_back("  Structure context only. Confirm on chart after open. Not a signal.");
    lines.push_back(heavy_rule);
    lines.emplace_back();
    regime_note(lines, regime);
    lines.emplace_back();

    auto const ranked = rank_sector_candidates(sector_rows, regime);
    // The context holds the lines buffer that both table calls append to, along with the light
    // rule and the regime.
    SectorCandidateContext const context { lines, light_rule, regime };
    premarket_sector_candidates(
        context, ranked.longs, "SECTOR LONG CANDIDATES  (regime-aligned, best structure first)", true);
    premarket_sector_candidates(context, ranked.shorts, "SECTOR SHORT / AVOID  (bearish bias)", false);
    lines.push_back(heavy_rule);
    lines.emplace_back();
}

}

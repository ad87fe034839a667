/*
 * Renders the liquidity section of the premarket report from a span of ticker row objects, in
 * three passes over the same rows. The first pass is a fixed-width table of premarket price,
 * nearest levels above and below with their distances, and overnight high and low. The second
 * writes a level-map line or lines per ticker, and the third one note line per ticker. A level map
 * is wrapped on its " · " separators once it reaches ONE_LINE_MAP characters.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "report_text.h"

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <limits>

namespace halvorn {

namespace {

using report_text::repeat;

constexpr std::size_t LADDER_RULE_WIDTH = 110;
constexpr std::size_t ONE_LINE_MAP = 96;   // maps shorter than this stay whole
constexpr std::size_t WRAPPED_LINE = 121;  // a wrapped line stays below this
constexpr std::string_view MAP_SEPARATOR = " · ";

std::string level_cell(Json const& row, std::string_view level_key, std::string_view label_key)
{
    auto const level = row_opt_f64(row, level_key);
    if (!level)
        return "—";
    // The label is cut to 8 characters and the whole cell to 16, the width of the level columns;
    // e.g. label "PDH" and level 450.25 give "PDH:450.25".
    std::string const text
        = fmt::format("{}:{}", truncate_chars(row_str(row, label_key, ""), 8), fixed_text(*level, 2));
    return std::string { truncate_chars(text, 16) };
}

std::string distance_cell(Json const& row, std::string_view level_key, std::string_view distance_key)
{
    // The distance column follows the level: no level means a dash even if a distance is stored.
    if (!row_opt_f64(row, level_key))
        return "—";
    return signed_fixed_text(row_f64(row, distance_key, std::numeric_limits<double>::quiet_NaN()), 2) + "%";
}

std::string overnight_cell(Json const& row, std::string_view key)
{
    auto const value = row_opt_f64(row, key);
    // A stored 0.0 is treated the same as a missing value and shows a dash.
    return value && *value != 0.0 ? fixed_text(*value, 2) : "—";
}

void level_map_lines(ReportLines& lines, Json const& row)
{
    std::string const prefix = "  " + pad_right(row_str(row, "ticker", ""), 6) + "  ";
    std::string map = row_str(row, "level_map", "");
    if (map.empty())
        map = "No data";
    if (char_count(map) < ONE_LINE_MAP) {
        lines.push_back(prefix + map);
        return;
    }
    // Splits on every separator; the last piece is whatever follows the final one.
    std::vector<std::string_view> pieces;
    std::string_view rest = map;
    for (auto at = rest.find(MAP_SEPARATOR); at != std::string_view::npos; at = rest.find(MAP_SEPARATOR)) {
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + MAP_SEPARATOR.size());
    }
    pieces.push_back(rest);

    std::string const indent(char_count(prefix), ' ');
    std::string current = prefix;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece { pieces[i] };
        // Every piece but the last keeps its trailing separator, so rejoined lines read like the
        // original map.
        if (i + 1 < pieces.size())
            piece.append(MAP_SEPARATOR);
        std::string candidate = current + piece;
        // The current == prefix test puts the first piece on the first line even when it alone
        // reaches WRAPPED_LINE, so no prefix-only line is emitted.
        if (char_count(candidate) < WRAPPED_LINE || current == prefix) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            // Continuation lines start with spaces as wide as the prefix in characters, aligning
            // under the first piece.
            current = indent + piece;
        }
    }
    if (!trim(current).empty())
        lines.push_back(std::move(current));
}

}

void premarket_section_liquidity(ReportLines& lines, std::span<Json const> rows)
{
    std::string const banner = repeat("═", LADDER_RULE_WIDTH);
    std::string const rule = "  " + repeat("─", LADDER_RULE_WIDTH);

    lines.emplace_back();
    lines.push_back(banner);
    lines.push_back("  LIQUIDITY LEVELS");
    lines.push_back(banner);
    lines.emplace_back();
    lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}", pad_right("TICKER", 6), pad_left("PM PRICE", 9),
        pad_right("NEAREST UPSIDE", 16), pad_left("UP%", 7), pad_right("NEAREST DOWNSIDE", 16), pad_left("DN%", 7),
        pad_left("OVN-H", 8), pad_left("OVN-L", 8)));
    lines.push_back(rule);
    for (Json const& row : rows) {
        auto const price = row_opt_f64(row, "pm_price");
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(row_str(row, "ticker", ""), 6),
            pad_left(price ? fixed_text(*price, 2) : "—", 9), pad_right(level_cell(row, "up_level", "up_label"), 16),
            pad_left(distance_cell(row, "up_level", "up_dist_pct"), 7),
            pad_right(level_cell(row, "dn_level", "dn_label"), 16),
            pad_left(distance_cell(row, "dn_level", "dn_dist_pct"), 7), pad_left(overnight_cell(row, "overnight_h"), 8),
            pad_left(overnight_cell(row, "overnight_l"), 8)));
    }
    lines.push_back(rule);
    lines.emplace_back();
    lines.push_back("  LEVEL MAPS  (price ladder · ▶ = current PM price)");
    lines.push_back(rule);
    for (Json const& row : rows)
        level_map_lines(lines, row);
    lines.push_back(rule);
    lines.emplace_back();
    lines.push_back("  LIQUIDITY NOTES");
    lines.push_back(rule);
    for (Json const& row : rows) {
        auto const note = row_opt_str(row, "liq_notes");
        // A missing or empty note shows a dash.
        lines.push_back("  " + pad_right(row_str(row, "ticker", ""), 6) + "  " + (note && !note->empty() ? *note : "—"));
    }
    lines.push_back(rule);
    lines.emplace_back();
}

}

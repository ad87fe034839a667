/*
 * Renders the market-health section from a breadth JSON object. It prints a header, then a
 * true-breadth block or an unavailable notice, the regime line, three participation layers (index,
 * sector, watchlist) and a trading note. An error without advancers cuts the section short after
 * an UNKNOWN warning. Each participation layer sorts its per-ticker changes in descending order.
 * It lists up to max_names names on each side of a ±MOVE_THRESHOLD dead band, and the index layer
 * adds a QQQ–RSP gap check.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "report_text.h"

#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <limits>

namespace halvorn {

namespace {

using report_text::repeat;

constexpr std::size_t HEALTH_RULE_WIDTH = 90;
// Changes between -0.05 and 0.05, in the same units that move_text prints as percent, count as
// neither up nor down.
constexpr double MOVE_THRESHOLD = 0.05;
// Compared with the QQQ minus RSP change, so 0.3 means a gap of 0.3 percentage points.
constexpr double RSP_GAP_THRESHOLD = 0.3;

// The value is a fraction. For example, 0.634 becomes 63.4, which is formatted with no decimals
// and given a "%".
std::string percent0(double fraction)
{
    return fixed_text(fraction * 100.0, 0) + "%";
}

// Thresholds are checked from the top down. For example, 0.62 fails 0.70 and passes 0.55, giving
// "healthy". NaN fails every comparison and gives "very weak".
std::string_view participation_word(double share)
{
    if (share >= 0.70)
        return "strong";
    if (share >= 0.55)
        return "healthy";
    if (share >= 0.45)
        return "mixed";
    if (share >= 0.30)
        return "weak";
    return "very weak";
}

std::string text_or_empty(Json const& obj, std::string_view key)
{
    return row_str(obj, key, "");
}

// Lists the three strongest and up to three weakest sectors. Entries that are not objects, or that
// have no numeric pct, are dropped before sorting.
void sector_lines(ReportLines& lines, Json const& breadth)
{
    Json const* sectors = json_member(breadth, "sector_breadth");
    if (!sectors || !sectors->is_object())
        return;
    // Json objects iterate in key order, so equal shares keep the name order.
    std::vector<SectorShare> shares;
    for (auto it = sectors->begin(); it != sectors->end(); ++it)
        if (it.value().is_object())
            if (auto const pct = row_opt_f64(it.value(), "pct"))
                shares.emplace_back(it.key(), *pct);
    if (shares.empty())
        return;
    // The top of the sorted list is printed as the strongest, so the sort puts the highest share
    // first.
    driftsort_sectors_by_pct(shares);
    auto const share_text = [](SectorShare const& share) { return fmt::format("{} {}", share.first, percent0(share.second)); };
    std::vector<std::string> strongest;
    for (std::size_t i = 0; i < shares.size() && i < 3; ++i)
        strongest.push_back(share_text(shares[i]));
    lines.push_back(
        fmt::format("    Sector breadth (by constituent) — strongest: {}", fmt::join(strongest, "  ")));
    if (shares.size() > 3) {
        std::vector<std::string> weakest;
        // Walks back from the end and stops above index 3, so no sector is in both lists. With 5
        // sectors: i=5 gives shares[4], i=4 gives shares[3], and i=3 stops.
        for (std::size_t i = shares.size(); i > 3 && weakest.size() < 3; --i)
            weakest.push_back(share_text(shares[i - 1]));
        // The 38 spaces match the length of "    Sector breadth (by constituent) — ", so
        // "weakest:" sits under "strongest:".
        lines.push_back(std::string(38, ' ') + fmt::format("weakest:   {}", fmt::join(weakest, "  ")));
    }
}

// The caller has already checked that advancing exists. Later lines appear only when their fields
// exist, and "n/a" stands in for one missing side of a pair.
void true_breadth_block(ReportLines& lines, Json const& breadth, double advancing)
{
    lines.push_back(fmt::format("  TRUE BREADTH — SPX ∪ NDX constituents  ({}, coverage {}%)",
        text_or_empty(breadth, "constituent_source"), fixed_text(row_f64(breadth, "constituent_coverage_pct", 0.0), 0)));
    lines.push_back(fmt::format("    Advancing: {}   Declining: {}   Unchanged: {}   →  {} advancing",
        cell_text(member_or_null(breadth, "true_advancing")), cell_text(member_or_null(breadth, "true_declining")),
        cell_text(member_or_null(breadth, "true_unchanged")), percent0(advancing)));
    auto const spx = row_opt_f64(breadth, "spx_advancing_pct");
    auto const ndx = row_opt_f64(breadth, "ndx_advancing_pct");
    if (spx || ndx)
        lines.push_back(fmt::format("    Split: {}   {}", spx ? "SPX " + percent0(*spx) : "SPX n/a",
            ndx ? "NDX " + percent0(*ndx) : "NDX n/a"));
    auto const above_open = row_opt_f64(breadth, "pct_above_open");
    auto const above_close = row_opt_f64(breadth, "pct_above_prior_close");
    if (above_open || above_close)
        lines.push_back(fmt::format("    {}   ·   {}", above_open ? percent0(*above_open) + " above open" : "above-open n/a",
            above_close ? percent0(*above_close) + " above prior close" : ""));
    if (auto const up = row_opt_f64(breadth, "up_volume_pct"))
        lines.push_back(fmt::format("    Up-volume share: {}   Down-volume: {}", percent0(*up),
            percent0(row_f64(breadth, "down_volume_pct", 0.0))));
    sector_lines(lines, breadth);
    lines.emplace_back();
}

}

// Does nothing for a layer that is not an object or is empty. Otherwise it prints counts, the
// advancing share with its word, up and down movers, and a blank line.
void participation_layer_lines(ReportLines& lines, std::string_view rule, Json const& layer, std::string_view label,
    std::string_view unit, std::size_t max_names)
{
    if (!layer.is_object() || layer.empty())
        return;
    lines.emplace_back(rule);
    lines.push_back(fmt::format("  {}  ({}A / {}D of {} {})", label, cell_text(member_or_null(layer, "advancers")),
        cell_text(member_or_null(layer, "decliners")), cell_text(member_or_null(layer, "total_tracked")), unit));
    // A missing share defaults to NaN, which participation_word reports as "very weak".
    double const share = row_f64(layer, "advancing_pct", std::numeric_limits<double>::quiet_NaN());
    lines.push_back(fmt::format("  {} advancing — {}", percent0(share), participation_word(share)));

    std::vector<NamedValue> moves;
    Json const* detail = json_member(layer, "detail");
    if (detail && detail->is_object())
        for (auto it = detail->begin(); it != detail->end(); ++it)
            if (auto const change = json_f64(it.value()))
                moves.emplace_back(it.key(), *change);
    // Lists of up to 20 use insertion sort and larger ones use driftsort. Both sort in descending
    // order, so the up list starts with the largest gain.
    if (moves.size() <= 20)
        insertion_sort_named_values_desc(moves);
    else
        driftsort_named_values_desc(moves);
    auto const move_text = [](NamedValue const& move) {
        return fmt::format("{}({}%)", move.first, signed_fixed_text(move.second, 1));
    };
    std::vector<std::string> up, down;
    // Each side stops filling at max_names, but the loop still walks every move.
    for (NamedValue const& move : moves) {
        if (move.second > MOVE_THRESHOLD && up.size() < max_names)
            up.push_back(move_text(move));
        else if (move.second < -MOVE_THRESHOLD && down.size() < max_names)
            down.push_back(move_text(move));
    }
    if (!up.empty())
        lines.push_back(fmt::format("  Up:   {}", fmt::join(up, "  ")));
    if (!down.empty())
        lines.push_back(fmt::format("  Down: {}", fmt::join(down, "  ")));

    // Only the index layer runs the gap check. For example, QQQ 1.2 and RSP 0.5 give a gap of 0.7
    // > 0.3, which prints "QQQ > RSP (+0.70%) → narrow leadership". A gap of ±0.3 or less prints
    // nothing.
    if (label == "Index Participation" && detail) {
        auto const qqq = get_f64(*detail, "QQQ");
        auto const rsp = get_f64(*detail, "RSP");
        if (qqq && rsp) {
            double const gap = *qqq - *rsp;
            if (std::abs(gap) > RSP_GAP_THRESHOLD)
                lines.push_back(fmt::format("  RSP gap: {} ({}%) → {}", gap > 0 ? "QQQ > RSP" : "RSP > QQQ",
                    signed_fixed_text(gap, 2), gap > 0 ? "narrow leadership" : "broad participation"));
        }
    }
    lines.emplace_back();
}

void premarket_section_market_health(ReportLines& lines, Json const& breadth)
{
    std::string const heavy_rule(HEALTH_RULE_WIDTH, '=');
    std::string const light_rule = repeat("─", HEALTH_RULE_WIDTH);
    bool const true_breadth = json_flag(breadth, "true_breadth_available");

    lines.emplace_back();
    lines.push_back(heavy_rule);
    lines.push_back(true_breadth ? "  MARKET HEALTH / TRUE CONSTITUENT BREADTH"
                                 : "  PROXY MARKET HEALTH (no true breadth this run)");
    lines.push_back(fmt::format("  {}  |  Risk: {}  |  Source: {}  |  Confidence: {}",
        report_date_text(breadth, "trade_date"), risk_out_of_ten(breadth, "risk_score"),
        row_str(breadth, "breadth_source", "proxy_only"), row_str(breadth, "breadth_confidence", "Low")));
    lines.push_back(heavy_rule);
    lines.emplace_back();

    Json const& error = member_or_null(breadth, "error");
    // The short cut needs both an error and null or absent advancers. An error that arrives with
    // advancers still renders the full section.
    if (!error.is_null() && member_or_null(breadth, "advancers").is_null()) {
        lines.push_back("  Breadth data unavailable. " + (error.is_string() ? error.get<std::string>() : std::string {}));
        lines.push_back("  Market breadth risk UNKNOWN — do NOT read this as a neutral tape.");
        lines.emplace_back();
        return;
    }

    auto const warning = row_str(breadth, "breadth_warning", "");
    auto const advancing = row_opt_f64(breadth, "true_advancing_pct");
    // The true block needs both the availability flag and a true_advancing_pct. If either is
    // missing, the warning prints here rather than in the trading note.
    if (true_breadth && advancing) {
        true_breadth_block(lines, breadth, *advancing);
    } else {
        lines.push_back("  True Constituent Breadth:  UNAVAILABLE THIS RUN");
        if (!warning.empty())
            lines.push_back("  ⚠ " + warning);
        lines.emplace_back();
    }

    lines.push_back("  Market Health Regime:     " + text_or_empty(breadth, "market_health_regime"));
    lines.push_back("  (Regime computed from PROXY layers — true-breadth regime thresholds pending sign-off.)");
    lines.emplace_back();

    // Sector layers list up to 7 movers a side, while the index and watchlist layers list up to 5.
    participation_layer_lines(lines, light_rule, member_or_null(breadth, "index_layer"), "Index Participation", "ETFs", 5);
    participation_layer_lines(lines, light_rule, member_or_null(breadth, "sector_layer"), "Sector Participation", "ETFs", 7);
    participation_layer_lines(
        lines, light_rule, member_or_null(breadth, "watchlist_layer"), "Watchlist Participation", "names", 5);

    lines.push_back(light_rule);
    lines.push_back("  Trading Note:");
    if (!true_breadth)
        lines.push_back("  True constituent breadth unavailable. Using proxy market health only.");
    if (auto const note = text_or_empty(breadth, "trading_note"); !note.empty())
        lines.push_back("  " + note);
    // This mirrors the earlier branch, so breadth_warning prints exactly once in the section.
    if (true_breadth && !warning.empty())
        lines.push_back("  ⚠ " + warning);
    lines.emplace_back();

    lines.push_back("  Source: " + text_or_empty(breadth, "note"));
    lines.emplace_back();
}

}

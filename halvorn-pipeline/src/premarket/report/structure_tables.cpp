/*
 * Renders the market-structure block of the pre-market report from two JSON views: a header with
 * the market bias, score and signal lines, then a sector table with each group's bias, average
 * score and tickers. append_structure_tables writes everything into the shared ReportLines, and it
 * calls sector_tickers_cell to turn each group's ticker array into one text cell sorted with the
 * by-score orderings. Malformed JSON degrades to empty text, zero scores or NEUTRAL rather than
 * stopping the report.
 */
#include <halvorn/pipeline/premarket/report/structure_tables.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/rows.h>

#include <vector>

namespace halvorn {

namespace {

std::string signed_integer(std::int64_t n)
{
    // Zero and positive values get an explicit plus: 5 gives "+5", 0 gives "+0", and -3 gives "-3"
    // because to_string supplies the minus.
    return (n >= 0 ? "+" : "") + std::to_string(n);
}

}

std::string sector_tickers_cell(Json const& tickers)
{
    std::vector<GroupTicker> members;
    if (tickers.is_array()) {
        for (auto const& entry : tickers) {
            GroupTicker member;
            // An entry that is not a non-empty array still adds a member with the default ticker
            // and score, so it still shows in the cell.
            if (entry.is_array() && !entry.empty()) {
                member.ticker = cell_text(entry[0]);
                if (entry.size() >= 2)
                    member.score = json_i64(entry[1]).value_or(0);
            }
            members.push_back(std::move(member));
        }
    }
    // Lists of 20 or fewer use insertion sort and longer lists use the driftsort variant; both
    // sort by the same score key.
    if (members.size() <= 20)
        insertion_sort_group_tickers_by_score(members);
    else
        driftsort_group_tickers_by_score(members);
    std::string cell;
    for (auto const& member : members) {
        if (!cell.empty())
            cell += "  ";
        // Each member becomes ticker(score), separated by two spaces; for example, AAPL with score
        // 3 and MSFT with -1 gives "AAPL(+3)  MSFT(-1)".
        cell += member.ticker + "(" + signed_integer(member.score) + ")";
    }
    return cell;
}

void append_structure_tables(ReportLines& lines, Json const& market_view, Json const& sector_view)
{
    std::string const block_rule(95, '=');
    std::string const table_rule = "  " + std::string(70, '-');

    auto bias = get_str(market_view, "market_bias").value_or("");
    // A missing bias and any text other than the two named ones both print as NEUTRAL.
    if (bias != "BULLISH" && bias != "BEARISH")
        bias = "NEUTRAL";
    auto const score = get_i64(market_view, "market_score").value_or(0);

    lines.emplace_back();
    lines.push_back(block_rule);
    lines.emplace_back("  MARKET STRUCTURE  —  Market → Sector → Ticker");
    lines.emplace_back("  Structural bias from deterministic rules. Context only.");
    lines.push_back(block_rule);
    lines.emplace_back();
    lines.push_back("  Market Bias:  " + bias + "  (score " + signed_integer(score) + ")");
    lines.emplace_back();
    if (auto const& signals = member_or_null(market_view, "signals"); signals.is_array()) {
        for (auto const& signal : signals)
            lines.push_back("    " + cell_text(signal));
    }
    lines.emplace_back();
    lines.emplace_back("  SECTOR STRUCTURE");
    lines.push_back(table_rule);
    lines.push_back("  " + pad_right("Sector", 22) + "  " + pad_right("Bias", 10) + "  "
        + pad_left("Avg Score", 9) + "  Tickers");
    lines.push_back(table_rule);
    auto const& groups = member_or_null(sector_view, "sector_bias");
    // Rows follow the order of SECTOR_TABLE_GROUPS, not the key order of the JSON. A group that is
    // absent from sector_bias is skipped, and every group is skipped when sector_bias is not an
    // object.
    for (auto group : SECTOR_TABLE_GROUPS) {
        auto const* record = groups.is_object() ? json_member(groups, group) : nullptr;
        if (!record)
            continue;
        auto const average = get_f64(*record, "avg_score").value_or(0.0);
        // The column widths (22, 10 and right-aligned 9) must match the header built above so that
        // the columns line up.
        lines.push_back("  " + pad_right(group, 22) + "  "
            + pad_right(get_str(*record, "bias").value_or(""), 10) + "  "
            + pad_left(signed_fixed_text(average, 1), 9) + "  "
            + sector_tickers_cell(member_or_null(*record, "tickers")));
    }
    lines.push_back(table_rule);
    lines.emplace_back();
}

}

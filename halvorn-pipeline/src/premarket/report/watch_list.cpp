/*
 * Formats one numbered watch-list section of the report from a JSON list whose items are arrays of
 * ticker, value and optional detail. Each item adds a rank line and an optional shortened detail
 * line. For score lists, it also adds a watch-status line that is worked out from the priced row
 * for that ticker in the context. The closest_liquidity flag switches the value column from a
 * score to a two-decimal percent.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/premarket/analysis/watch_status.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// Returns the first object row that has a pm_price value and a matching ticker, or null if there
// is none; here a price of zero still counts as priced.
Json const* priced_row_for(std::span<Json const> rows, std::string_view ticker)
{
    for (Json const& row : rows)
        if (row.is_object() && row_opt_f64(row, "pm_price") && row_str(row, "ticker", "") == ticker)
            return &row;
    return nullptr;
}

}

ReportLines premarket_watch_list(WatchListContext const& context, std::string_view title, Json const* list,
    bool closest_liquidity)
{
    ReportLines lines;
    lines.push_back(fmt::format("  {}", title));
    lines.push_back(fmt::format("  {}", context.rule));
    // A null, non-array or empty list gives the title and rule followed by a single "(no data)"
    // line.
    if (!list || !list->is_array() || list->empty()) {
        lines.emplace_back("    (no data)");
        return lines;
    }
    std::size_t n = 0;
    for (Json const& item : *list) {
        ++n;
        bool const is_array = item.is_array();
        std::string const ticker = is_array && !item.empty() ? cell_text(item[0]) : std::string {};
        std::string value;
        // For example, the item ["SPY", 0.456] prints "0.46%", and a missing or non-numeric value
        // prints "0.00%".
        if (closest_liquidity)
            value = fixed_text(is_array && item.size() > 1 ? json_f64(item[1]).value_or(0.0) : 0.0, 2) + "%";
        else
            value = "score " + (is_array && item.size() > 1 ? cell_text(item[1]) : std::string { "None" });
        lines.push_back(fmt::format("    {}. {}  {}", n, pad_right(ticker, 6), value));
        // The detail line appears only when the third element is a non-empty string, and it is cut
        // to 55 characters.
        if (is_array && item.size() > 2 && item[2].is_string()) {
            auto const& detail = item[2].get_ref<std::string const&>();
            if (!detail.empty())
                lines.push_back(fmt::format("       {}", truncate_chars(detail, 55)));
        }
        // The status line needs priced rows in the context and a matching row; liquidity lists
        // never get one.
        if (!closest_liquidity && !context.rows.empty())
            if (Json const* row = priced_row_for(context.rows, ticker))
                lines.push_back(
                    fmt::format("       → {}", watch_status_name(premarket_watch_status(*row).watch_status)));
    }
    return lines;
}

}

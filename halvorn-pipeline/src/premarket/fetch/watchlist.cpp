/*
 * Formats one watchlist progress line for a ticker from its fetched row.
 */
#include <halvorn/pipeline/premarket/fetch/watchlist.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

namespace halvorn {

namespace {

// "  <mark><signed value>%" for a number other than 0, else nothing.
std::string distance_piece(Json const& row, std::string_view key, std::string_view mark)
{
    // A missing value and an exact zero are both dropped, so a distance of zero adds nothing to
    // the line.
    auto value = get_f64(row, key);
    if (!value || *value == 0.0)
        return {};
    return "  " + std::string(mark) + signed_fixed_text(*value, 2) + "%";
}

}

// There are three outcomes. With a pm_price the line carries price, gap, up and down distances and
// bias. A row fetched without a premarket price says so. Any other row shows its notes, cut to 50
// characters, after a cross mark.
std::string watchlist_progress_line(std::string_view ticker, Json const& row)
{
    auto line = "  " + pad_right(ticker, 6) + "...";
    if (auto price = get_f64(row, "pm_price")) {
        line += "  " + fixed_text(*price, 2);
        if (auto gap = get_f64(row, "gap_pct"))
            line += "  gap " + signed_fixed_text(*gap, 2) + "%";
        line += distance_piece(row, "up_dist_pct", "↑");
        // Distances below arrive as they were stored; shown as they come.
        line += distance_piece(row, "dn_dist_pct", "↓");
        line += "  [" + get_str(row, "bias").value_or("") + "]";
    } else if (get_bool(row, "fetch_ok") == true) {
        line += "  no premarket data";
    } else {
        line += "  ✗ " + std::string(truncate_chars(get_str(row, "notes").value_or(""), 50));
    }
    return line;
}

}

/*
 * Renders the futures section of the premarket report from one futures JSON object. contract_keys
 * orders the contracts, putting NQ, ES and RTY first when present and the rest after. contract_row
 * turns each quote into a fixed-width row or an unavailable line. The section then adds a stale
 * warning, the regime text and an ORB note chosen from the integer risk_score.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace halvorn {

namespace {

constexpr std::size_t FUTURES_RULE_WIDTH = 90;
constexpr std::size_t CONTRACT_HEADER = 22;
constexpr std::array<std::string_view, 3> PREFERRED_CONTRACTS { "NQ", "ES", "RTY" };

std::string number_or_dashes(std::optional<double> value, int decimals, bool sign, std::string_view suffix = "")
{
    // A missing value prints "--"; otherwise sign picks the signed formatter and suffix, such as
    // "%", is appended after the digits.
    if (!value)
        return "--";
    return (sign ? signed_fixed_text(*value, decimals) : fixed_text(*value, decimals)) + std::string { suffix };
}

std::vector<std::string_view> contract_keys(Json const& futures)
{
    std::vector<std::string_view> keys;
    // A non-object futures member yields no keys, so the table has only its header and rules.
    if (!futures.is_object())
        return keys;
    for (std::string_view key : PREFERRED_CONTRACTS)
        if (json_has(futures, key))
            keys.push_back(key);
    // Json objects iterate in byte order of their keys.
    for (auto it = futures.begin(); it != futures.end(); ++it)
        if (std::find(PREFERRED_CONTRACTS.begin(), PREFERRED_CONTRACTS.end(), it.key()) == PREFERRED_CONTRACTS.end())
            keys.push_back(it.key());
    return keys;
}

std::string contract_row(std::string_view key, Json const& quote)
{
    std::string const name = row_str(quote, "name", "");
    Json const& error = member_or_null(quote, "error");
    // A quote with an error gets one line with its name and the error text cut to 30 characters
    // instead of the price columns.
    if (!error.is_null())
        return fmt::format("  {}  {}  -- data unavailable --  ({})", pad_right(key, 5), pad_right(name, 18),
            truncate_chars(cell_text(error), 30));
    std::string stale;
    // The stale tag names the quote's data_date and is appended after the percent column.
    if (json_flag(quote, "stale"))
        stale = fmt::format("  [STALE {}]", cell_text(member_or_null(quote, "data_date")));
    return fmt::format("  {}  {}  {}  {}  {}  {}{}", pad_right(key, 5), pad_right(name, 18),
        pad_left(number_or_dashes(row_opt_f64(quote, "current"), 2, false), 9),
        pad_left(number_or_dashes(row_opt_f64(quote, "prior_close"), 2, false), 11),
        pad_left(number_or_dashes(row_opt_f64(quote, "change"), 1, true), 8),
        pad_left(number_or_dashes(row_opt_f64(quote, "change_pct"), 2, true, "%"), 8), stale);
}

}

void premarket_section_futures(ReportLines& lines, Json const& futures)
{
    std::string const heavy_rule(FUTURES_RULE_WIDTH, '=');
    std::string const light_rule = "  " + std::string(55, '-');

    lines.emplace_back();
    lines.push_back(heavy_rule);
    lines.push_back("  FUTURES CONTEXT");
    lines.push_back(fmt::format("  {}  |  Risk: {}  {}", report_date_text(futures, "trade_date"),
        risk_out_of_ten(futures, "risk_score"), row_str(futures, "risk_label", "")));
    lines.push_back(heavy_rule);
    lines.emplace_back();

    lines.push_back(fmt::format("  {}  {}  {}  {}  {}", pad_right("CONTRACT", CONTRACT_HEADER), pad_left("CURRENT", 9),
        pad_left("PREV CLOSE", 11), pad_left("CHANGE", 8), pad_left("CHANGE%", 8)));
    lines.push_back(light_rule);
    Json const& contracts = member_or_null(futures, "futures");
    // Each key comes from the object itself, so member_or_null finds a quote for every row.
    for (std::string_view key : contract_keys(contracts))
        lines.push_back(contract_row(key, member_or_null(contracts, key)));
    lines.push_back(light_rule);
    lines.emplace_back();

    // Section-level stale flag, separate from the per-contract tags above.
    if (json_flag(futures, "stale")) {
        lines.push_back(fmt::format("  ⚠ STALE: at least one contract is priced off a session other than {} —",
            row_str(futures, "trade_date", "")));
        lines.push_back("    the change shown spans more than one overnight session.");
        lines.emplace_back();
    }

    lines.push_back("  Regime:  " + row_str(futures, "regime", ""));
    lines.emplace_back();

    auto const risk = get_i64(futures, "risk_score");
    // Thresholds on the integer score: missing is UNKNOWN, 7 and up is a large move, 5 or 6 is
    // moderate, anything below 5 is calm; e.g. a score of 6 takes the moderate note.
    if (!risk) {
        lines.push_back("  ORB Note: Futures risk UNKNOWN — NQ and ES both unavailable.");
        lines.push_back("            Do NOT read this as a calm overnight session.");
    } else if (*risk >= 7) {
        lines.push_back("  ORB Note: Large overnight futures move. Expect a wider OR.");
        lines.push_back("            Higher OR width may inflate stop-distance — check OR width filter.");
    } else if (*risk >= 5) {
        lines.push_back("  ORB Note: Moderate overnight divergence. Confirm direction after OR forms.");
    } else {
        lines.push_back("  ORB Note: Calm overnight session. OR likely to form cleanly.");
    }
    lines.emplace_back();
}

}

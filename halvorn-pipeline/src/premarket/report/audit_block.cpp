/*
 * Writes the data-source audit block of the report. It shows fixed status lines read from the
 * audit object and an overall confidence shown as its bar. It then adds notices for suppressed
 * rankings, for prior-day levels rebuilt by fallback, and one for each data warning.
 */
#include <halvorn/pipeline/premarket/report/audit_block.h>

#include <halvorn/core/text.h>
#include <halvorn/pipeline/premarket/audit/data_audit.h>
#include <halvorn/pipeline/rows.h>

#include <string>

namespace halvorn {

// Returns the bar listed for the confidence text, or the text itself when none matches. Because
// the result may view the argument, the argument must outlive the returned view.
std::string_view confidence_bar(std::string_view confidence)
{
    for (auto const& bar : CONFIDENCE_BARS) {
        if (bar.confidence == confidence)
            return bar.bar;
    }
    return confidence;
}

constexpr std::size_t MAX_FALLBACK_TICKERS_SHOWN = 8;

void append_data_audit_lines(ReportLines& lines, Json const& audit)
{
    auto text = [&audit](std::string_view key) { return get_str(audit, key).value_or(""); };
    std::string rule;
    // Each rule cell is a multi-byte character, so the rule is built by appending rather than by a
    // one-character fill.
    for (int i = 0; i < 90; ++i)
        rule += "═";

    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back("  DATA SOURCE AUDIT / REPORT CONFIDENCE");
    lines.push_back(rule);
    lines.emplace_back();
    audit_status_line(lines, "Price data:", "yfinance — " + text("data_price_status"));
    audit_status_line(lines, "Prior-day levels:", text("prior_day_levels_status"));
    audit_status_line(lines, "Premarket levels:", text("premarket_levels_status"));
    audit_status_line(lines, "Macro calendar:", text("macro_source") + " — " + text("macro_status"));
    audit_status_line(lines, "Futures:", text("futures_status"));
    audit_status_line(lines, "VIX:", text("vix_status"));
    audit_status_line(lines, "Breadth:", text("breadth_status"));
    audit_status_line(lines, "Earnings:", text("earnings_status"));
    lines.emplace_back();
    lines.push_back("  " + pad_right("Overall confidence:", 30) + " "
        + std::string(confidence_bar(text("report_confidence"))));
    lines.emplace_back();

    // The status lines above are written for any audit value, with missing keys giving empty text;
    // the notices below need a non-empty object.
    if (!audit.is_object() || audit.empty())
        return;
    if (json_flag(audit, "suppress_rankings")) {
        lines.push_back("  ⚠  Ranking suppressed — prior-day levels unavailable for "
            + cell_text(member_or_null(audit, "prior_day_fail_count")) + " tickers.");
        lines.emplace_back();
    }
    auto const& fallback_count = member_or_null(audit, "prior_day_fallback_count");
    // Only a non-zero integer count prints the fallback notice. A count of 1 reads "ticker" and
    // any other count "tickers", with MAX_FALLBACK_TICKERS_SHOWN passed as the limit on names
    // joined.
    if (fallback_count.is_number_integer() && json_truthy(fallback_count)) {
        lines.push_back("  ℹ  Prior-day levels reconstructed via fallback for " + cell_text(fallback_count)
            + " ticker" + (cell_text(fallback_count) == "1" ? "" : "s") + ": "
            + joined_cell_texts(
                member_or_null(audit, "prior_day_fallback_tickers"), ", ", MAX_FALLBACK_TICKERS_SHOWN));
        lines.emplace_back("     (intraday RTH or cache — rankings NOT suppressed.)");
        lines.emplace_back();
    }
    auto const warnings = text("data_warnings");
    if (warnings.empty())
        return;
    std::string_view rest = warnings;
    // Splits the warnings on DATA_WARNING_SEPARATOR. Each piece is trimmed and blank pieces are
    // dropped; the remainder after the last separator is taken as the final piece.
    while (true) {
        auto const cut = rest.find(DATA_WARNING_SEPARATOR);
        auto const piece = trim(rest.substr(0, cut));
        if (!piece.empty())
            lines.push_back("  ⚠  " + std::string(piece));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + DATA_WARNING_SEPARATOR.size());
    }
    lines.emplace_back();
}

}

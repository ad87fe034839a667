/*
 * Shared line helpers for report sections: word wrapping under a label, status lines with an icon,
 * a test for intraday caution windows and fallback text for dates and risk scores.
 */
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <halvorn/core/date_text.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

namespace halvorn {

void wrap_labeled_text(ReportLines& lines, std::string_view text, std::string_view label, std::string_view indent,
    std::size_t width)
{
    std::string current { label };
    std::size_t current_chars = char_count(current);
    for (std::string_view word : split_white_space(text)) {
        std::size_t const word_chars = char_count(word);
        // Greedy wrap: the +1 counts the space each word carries, and the line is pushed before a
        // word that would take it past width.
        if (current_chars + word_chars + 1 > width) {
            lines.push_back(std::move(current));
            current.assign(indent);
            current_chars = char_count(indent);
        }
        current.append(word);
        current.push_back(' ');
        current_chars += word_chars + 1;
    }
    // With empty text the label alone is still pushed, since it trims to non-empty.
    if (!trim(current).empty())
        lines.push_back(std::move(current));
}

void audit_status_line(ReportLines& lines, std::string_view label, std::string status)
{
    std::string const upper = unicode_upper(status);
    std::string_view icon = "⚠ ";
    // Matching is on the upper-cased status, while the line shows status as given; anything
    // unmatched gets the warning icon.
    if (upper == "OK" || upper == "HIGH" || upper == "EVENTS_FOUND" || upper == "HIGH_RISK_DAY")
        icon = "✅";
    else if (upper.starts_with("FAILED") || upper == "INVALID" || upper == "UNAVAILABLE")
        icon = "❌";
    lines.push_back(fmt::format("  {} {} {}", pad_right(label, 30), icon, status));
}

bool has_intraday_caution_window(Json const& event)
{
    if (!event.is_object() || json_flag(event, "is_premarket"))
        return false;
    auto const start = row_opt_str(event, "caution_start");
    auto const end = row_opt_str(event, "caution_end");
    // Both bounds must be present and non-empty strings.
    return start && !start->empty() && end && !end->empty();
}

std::string report_date_text(Json const& context, std::string_view key)
{
    if (auto const text = row_opt_str(context, key))
        if (auto const day = parse_iso_date(*text))
            return long_date_text(*day);
    return std::string { PLACEHOLDER_DATE_TEXT };
}

std::string risk_out_of_ten(Json const& context, std::string_view key)
{
    if (auto const score = get_i64(context, key))
        return fmt::format("{}/10", *score);
    return "UNKNOWN";
}

}

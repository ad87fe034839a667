/*
 * Writes the daily composite risk block. It has one line per component in COMPOSITE_ROWS order,
 * then the composite itself, its category and any unavailable components, and last an advice note
 * wrapped under a "Note:" label.
 */
#include <halvorn/pipeline/premarket/report/composite_block.h>

#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <string>

namespace halvorn {

// Returns the note of the first COMPOSITE_ADVICE entry whose bound is absent or not below the
// composite, so the entries are read as ascending bounds. If no entry matches, the last note is
// used; with no reading at all, the no-reading note is returned.
std::string_view composite_advice(std::optional<double> composite)
{
    if (!composite)
        return COMPOSITE_NO_READING_NOTE;
    for (auto const& advice : COMPOSITE_ADVICE) {
        if (!advice.up_to || *composite <= *advice.up_to)
            return advice.note;
    }
    return COMPOSITE_ADVICE.back().note;
}

namespace {

constexpr std::string_view UNAVAILABLE = "UNAVAILABLE";

// The score is right-aligned in five columns ahead of "/10", so "6.5" prints as "  6.5/10".
std::string score_line(std::string_view label, std::string const& score)
{
    return "  " + pad_right(label, 14) + "  " + pad_left(score, 5) + "/10";
}

std::string unavailable_line(std::string_view label)
{
    return "  " + pad_right(label, 14) + "  " + pad_left(UNAVAILABLE, 13);
}

}

void append_composite_block(ReportLines& lines, Json const& composite_risk)
{
    std::string const section_rule(90, '=');
    std::string table_rule = "  ";
    for (int i = 0; i < 24; ++i)
        table_rule += "─";

    lines.emplace_back();
    lines.push_back(section_rule);
    lines.emplace_back("  DAILY COMPOSITE RISK SCORE");
    lines.push_back(section_rule);
    lines.emplace_back();
    lines.push_back("  " + pad_right("Component", 14) + "  " + pad_left("Score", 5));
    lines.push_back(table_rule);

    auto const& scores = member_or_null(composite_risk, "scores");
    for (auto const& row : COMPOSITE_ROWS) {
        auto const* value = scores.is_object() ? json_member(scores, row.key) : nullptr;
        // A component missing from scores, or marked with the string UNAVAILABLE, gets the
        // unavailable line; any other value prints as its cell text.
        if (!value || (value->is_string() && value->get_ref<std::string const&>() == UNAVAILABLE))
            lines.push_back(unavailable_line(row.label));
        else
            lines.push_back(score_line(row.label, cell_text(*value)));
    }
    lines.push_back(table_rule);

    auto const& composite_value = member_or_null(composite_risk, "composite");
    // A composite that is not a number prints as unavailable, and the advice note then comes from
    // the no-reading case.
    auto const composite = json_f64(composite_value);
    lines.push_back(
        composite ? score_line("Composite", cell_text(composite_value)) : unavailable_line("Composite"));
    lines.emplace_back();
    lines.push_back("  Category: " + get_str(composite_risk, "level").value_or(""));

    auto const& unavailable = member_or_null(composite_risk, "unavailable");
    if (unavailable.is_array() && !unavailable.empty()) {
        lines.push_back("  UNAVAILABLE components: " + joined_cell_texts(unavailable, ", "));
        lines.emplace_back(
            "  Composite is computed over reporting components ONLY. A failed component never lowers it.");
    }
    lines.emplace_back();
    // The note wraps at 88 columns, with continuation lines indented by nine spaces.
    wrap_labeled_text(lines, composite_advice(composite), "  Note: ", std::string(9, ' '), 88);
    lines.emplace_back();
}

}

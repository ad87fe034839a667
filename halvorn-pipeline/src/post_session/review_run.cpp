/*
 * Builds the post-session review for one trade date as a list of console lines and writes dated
 * CSV files into an output directory. run_post_session_review passes the default output directory
 * to post_session_review, which runs analyze_session_outcomes and hands the result to
 * review_session_analysis. That function appends header lines, then the report_review sections in
 * a fixed order, and records each written file's path in the ReviewOutput. Each CSV is written
 * only when its source data is non-empty, and a failed write returns the error at once through
 * TRY.
 */
#include <halvorn/pipeline/post_session/review_run.h>

#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/post_session/csvout.h>
#include <halvorn/pipeline/post_session/report.h>
#include <halvorn/pipeline/post_session/report_review.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

namespace fs = std::filesystem;

// Rule of 80 '=' characters drawn above and below each banner title.
std::string const RUN_RULE_80(80, '=');

// Takes the section's vector by value so its strings are moved into lines rather than copied,
// keeping their order.
void append(std::vector<std::string>& lines, std::vector<std::string> more)
{
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Produces four lines: a blank, the rule, the title as given (callers indent it themselves), then
// the rule again.
void push_banner(std::vector<std::string>& lines, std::string_view title)
{
    lines.emplace_back();
    lines.push_back(RUN_RULE_80);
    lines.push_back(std::string(title));
    lines.push_back(RUN_RULE_80);
}

// Every piece between line feeds, empty ones kept: a text ending in a line feed ends in "".
void push_split_lines(std::vector<std::string>& lines, std::string_view text)
{
    for (;;) {
        // When no line feed remains, end is npos and substr(0, npos) takes the whole remainder, so
        // the last piece is pushed before the loop returns.
        auto const end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// N is the header's column count, and rows_to_csv_cells is asked for the same number of cells per
// row.
template<std::size_t N>
ErrorOr<void, DataError> write_rows(fs::path const& path, std::array<std::string_view, N> const& header,
    std::vector<JsonCsvRow> const& rows)
{
    return write_csv(path, csv_header(header), rows_to_csv_cells(N, rows));
}

// Joins prefix, compact date and extension, e.g. prefix "trade_quality" with "csv" gives
// trade_quality_<compact date>.csv inside output_dir.
fs::path dated_file(fs::path const& output_dir, std::string_view prefix, Date date, std::string_view extension)
{
    return output_dir / fmt::format("{}_{}.{}", prefix, date_compact(date), extension);
}

}

// Signals that are missing or not an object become an empty object, so each signal lookup falls
// back to null; the three scores fall back to 0 instead.
JsonCsvRow sector_review_row(Json const& sector_outcome, Date trade_date)
{
    std::string const ticker = row_ticker(sector_outcome);
    Json const* found = json_member(sector_outcome, "signals");
    Json const signals = found && found->is_object() ? *found : Json::object();
    return { date_iso(trade_date), ticker, std::string(sector_etf_name(ticker)),
        member_or(sector_outcome, "leadership_score", 0), member_or(sector_outcome, "tradeability_score", 0),
        member_or(sector_outcome, "orb_quality_score", 0), member_or(signals, "orh_broken", nullptr),
        member_or(signals, "orl_broken", nullptr), member_or(sector_outcome, "eod_pct", nullptr),
        member_or(signals, "above_vwap_at_1000", nullptr), member_or(sector_outcome, "rs_at_1000", nullptr) };
}

DataResult<ReviewOutput> review_session_analysis(ReviewInputs const& inputs, SessionAnalysis const& analysis,
    fs::path const& output_dir)
{
    ReviewOutput out;
    auto& lines = out.lines;
    Date const date = inputs.trade_date;

    // Sections are appended in a fixed order, so the console text always reads header, scores,
    // premarket comparison, grading, accuracy, leadership, diagnostics, alignment, sectors, then
    // the file paths.
    lines.emplace_back();
    lines.push_back(fmt::format("  POST-SESSION REVIEW -- {}", date_iso(date)));
    lines.push_back(fmt::format("  Output dir: {}", output_dir.string()));
    lines.push_back(fmt::format("  Run at:     {}", inputs.run_at));
    lines.emplace_back();
    lines.insert(lines.end(), inputs.load_lines.begin(), inputs.load_lines.end());
    // Fixed texts: the job fetched the bars and the analysis took the snapshots before this.
    lines.push_back(fmt::format("  Loading intraday data for {} tickers...", inputs.ticker_bars.size()));
    lines.push_back("  Note: yfinance 1m data available for last 7 days only.");
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back("  Fetching sector ETF data for post-session review...");
    lines.push_back("  Computing 10:15 AM snapshots...");

    append(lines, review_section_intraday_scores(analysis.outcomes, inputs.run_at));
    append(lines, review_section_premarket_vs_reality(inputs.premarket_rows, analysis.outcomes, analysis.accuracy));

    // The grading banner and section appear whenever trades were taken, but the CSV is only
    // written when at least one trade was graded.
    if (!analysis.taken_trades.empty()) {
        push_banner(lines, "  TRADE GRADING");
        append(lines, review_section_trade_quality(analysis.graded_trades));
        if (!analysis.graded_trades.empty()) {
            fs::path const path = dated_file(output_dir, "trade_quality", date, "csv");
            // On a write error TRY returns the error immediately, so the later sections, files and
            // the lines gathered so far are not returned.
            TRY(write_rows(path, TRADE_QUALITY_CSV_HEADER, trade_quality_csv_row(analysis.graded_trades)));
            lines.push_back(fmt::format("  Trade quality CSV saved: {}", path.string()));
            out.trade_quality_csv = path;
        }
    }

    append(lines, review_section_accuracy_detail(analysis.accuracy));

    if (!analysis.leadership_analysis.empty()) {
        push_banner(lines, "  LEADERSHIP CHANGES");
        // The leadership text is split on line feeds, so a trailing line feed adds one empty line
        // to the output.
        push_split_lines(lines, analysis.leadership_analysis);
    }

    append(lines, review_section_model_diagnostics(inputs.premarket_rows, analysis.outcomes, analysis.accuracy,
                      analysis.snapshots_1015, inputs.macro_context, analysis.taken_trades));
    append(lines, review_section_alignment_research(inputs.premarket_rows, analysis.outcomes));
    if (!analysis.sector_outcomes.empty())
        append(lines, review_section_sector_etf(analysis.outcomes, analysis.sector_outcomes, inputs.breadth_context, date));

    // The detail report text and its path are stored in the output; this function does not write
    // that file itself.
    out.text_report = review_detail_sections(date, inputs.premarket_rows, analysis.outcomes, analysis.accuracy,
        analysis.leadership_analysis, analysis.trade_rows, analysis.graded_trades);
    out.text_path = dated_file(output_dir, "post_session", date, "txt");
    lines.emplace_back();
    lines.push_back(fmt::format("  Text report: {}", out.text_path.string()));

    if (!analysis.outcomes.empty()) {
        // The final context slot is left as nullopt for this CSV.
        PostSessionContexts const contexts { inputs.macro_context, inputs.earnings_context, inputs.futures_context,
            inputs.vix_context, inputs.breadth_context, std::nullopt };
        fs::path const path = dated_file(output_dir, "post_session", date, "csv");
        TRY(write_rows(path, POST_SESSION_CSV_HEADER,
            post_session_csv_row(inputs.premarket_rows, analysis.outcomes, date_iso(date), contexts,
                analysis.snapshots_1015)));
        lines.push_back(fmt::format("  Post-session CSV: {}", path.string()));
        out.post_session_csv = path;
    }

    if (!analysis.sector_outcomes.empty()) {
        std::vector<JsonCsvRow> rows;
        // One row per sector outcome, in the order the analysis produced them.
        for (Json const& outcome : analysis.sector_outcomes)
            rows.push_back(sector_review_row(outcome, date));
        fs::path const path = dated_file(output_dir, "sector_post_session", date, "csv");
        TRY(write_rows(path, SECTOR_REVIEW_CSV_HEADER, rows));
        lines.push_back(fmt::format("  Sector review: {}", path.string()));
        out.sector_csv = path;
    }
    return out;
}

DataResult<ReviewOutput> post_session_review(ReviewInputs const& inputs, fs::path const& output_dir,
    LeadershipScorer const& scorer)
{
    // The analysis result is a temporary that lives only for the duration of this call.
    return review_session_analysis(inputs, analyze_session_outcomes(inputs, scorer), output_dir);
}

DataResult<ReviewOutput> run_post_session_review(ReviewInputs const& inputs)
{
    // Uses the default output directory.
    return post_session_review(inputs, output_dir());
}

}

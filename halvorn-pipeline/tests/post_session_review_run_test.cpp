/*
 * Checks review_session_analysis, which turns ReviewInputs and a SessionAnalysis into a log, a
 * text report and CSV files under an output folder, or into a DataError. day_inputs and
 * day_analysis describe one trading day, and head_lines gives the fixed opening of the log. The
 * first test rebuilds the whole expected log by appending the output of each review_section_*
 * function in run order, so the run is checked as a composition of those sections plus its own
 * banners and path lines. The other tests pin which blocks and files drop out on empty input, that
 * writing stops at the first failed file, and what sector_review_row puts into a CSV row.
 */
#include <halvorn/pipeline/post_session/review_run.h>

#include "premarket_report_support.h"

#include <halvorn/pipeline/post_session/report.h>
#include <halvorn/pipeline/post_session/report_review.h>
#include <halvorn/testkit/temp_dir.h>

#include <fstream>
#include <iterator>

namespace {

using namespace halvorn;
using report_test::expect_lines;
using report_test::json;
namespace fs = std::filesystem;

// Parses a literal JSON array and returns its elements, which is the shape the row fields of
// ReviewInputs and SessionAnalysis take.
std::vector<Json> json_rows(char const* text)
{
    return json(text).get<std::vector<Json>>();
}

// Reads the whole file byte for byte. Binary mode keeps the \r\n row ends that the CSV comparisons
// expect, and a file that cannot be opened reads as an empty string.
std::string slurp(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// This date appears as 20260310 in every output file name and as 2026-03-10 in the sector CSV date
// column.
Date const RUN_TRADE_DATE { date::year { 2026 }, date::month { 3 }, date::day { 10 } };

ReviewInputs day_inputs()
{
    ReviewInputs inputs;
    inputs.run_at = "04:15 PM ET";
    inputs.trade_date = RUN_TRADE_DATE;
    inputs.premarket_rows = json_rows(R"([{"Ticker":"NVDA","Bias":"BULLISH","Alignment":"3/3"}])");
    // There are two tickers: one with no bar list and one with an empty one. The header still
    // reports 2 tickers, so the count follows the map size rather than the bars actually loaded.
    inputs.ticker_bars = { { "NVDA", std::nullopt }, { "AMD", std::vector<Bar> {} } };
    // These lines are copied into the log right after the run header, as head_lines shows.
    inputs.load_lines = { "  [ok] Premarket CSV loaded: x (1 tickers)", "  [ok] Manual trades loaded: y (1 trades)" };
    inputs.breadth_context = json(R"({"market_health_regime":"MIXED"})");
    return inputs;
}

SessionAnalysis day_analysis()
{
    SessionAnalysis analysis;
    analysis.outcomes = json_rows(R"([{"ticker":"NVDA","leadership_score":72,"tradeability_score":60,"orb_quality_score":55,
        "signals":{"orh_broken":true}}])");
    // The three sector rows cover the CSV edge cases. XLK has every field; SOXX has a fractional
    // leadership score, a null eod_pct and signals that are not an object; XLE has only a ticker.
    // XLK's 70 is written as 70.0 because SOXX's 40.5 makes the column float, SOXX gets no sector
    // label, and XLK and XLE map to Technology and Energy.
    analysis.sector_outcomes = json_rows(R"([
        {"ticker":"XLK","leadership_score":70,"tradeability_score":55,"orb_quality_score":60,"eod_pct":1.25,"rs_at_1000":0.5,
         "signals":{"orh_broken":true,"orl_broken":false,"above_vwap_at_1000":true}},
        {"ticker":"SOXX","leadership_score":40.5,"eod_pct":null,"signals":"x"},
        {"ticker":"XLE"}])");
    // The line ends are mixed on purpose: the log splits this text on \n alone, as the expected
    // leadership section below shows.
    analysis.leadership_analysis = "Leader held.\r\nNVDA kept the lead.\n";
    analysis.taken_trades = json_rows(R"([{"ticker":"NVDA","entry_time":"09:47"}])");
    analysis.graded_trades = json_rows(R"([{"ticker":"NVDA","direction":"long","entry_time":"09:47","won":true,"result_r":1.5,
        "grade":"A","score_pct":90,"explanation":"ok","checklist":[]}])");
    analysis.trade_rows = json_rows(R"([{"ticker":"NVDA","direction":"long","result_r":1.5,"intra_rank":1}])");
    analysis.accuracy = json(R"({"bias_accuracy":100.0,"n_correct":1,"n_evaluated":1,
        "winners_delivered":[{"ticker":"NVDA","intra_score":72}]})");
    return analysis;
}

// Entries 5 and 6 repeat inputs.load_lines, and the ticker count follows inputs.ticker_bars; the
// second test edits both by index.
std::vector<std::string> head_lines(fs::path const& out)
{
    return { "", "  POST-SESSION REVIEW -- 2026-03-10", "  Output dir: " + out.string(), "  Run at:     04:15 PM ET", "",
        "  [ok] Premarket CSV loaded: x (1 tickers)", "  [ok] Manual trades loaded: y (1 trades)",
        "  Loading intraday data for 2 tickers...", "  Note: yfinance 1m data available for last 7 days only.", "", "",
        "  Fetching sector ETF data for post-session review...", "  Computing 10:15 AM snapshots..." };
}

void append(std::vector<std::string>& lines, std::vector<std::string> const& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

TEST(PostSessionReview, FullDayRunLogFilesAndPaths)
{
    testkit::TempDir dir;
    fs::path const out = dir.path() / "output";
    ReviewInputs const inputs = day_inputs();
    SessionAnalysis const analysis = day_analysis();
    auto const result = review_session_analysis(inputs, analysis, out);
    ASSERT_TRUE(result) << describe_data_error(result.error());

    // Eighty '=' characters frame the two banners the run writes itself, trade grading and
    // leadership changes, as opposed to the sections taken from review_section_* calls.
    std::string const rule(80, '=');
    auto expected = head_lines(out);
    append(expected, review_section_intraday_scores(analysis.outcomes, "04:15 PM ET"));
    append(expected, review_section_premarket_vs_reality(inputs.premarket_rows, analysis.outcomes, analysis.accuracy));
    append(expected, { "", rule, "  TRADE GRADING", rule });
    append(expected, review_section_trade_quality(analysis.graded_trades));
    // The trade quality CSV line comes straight after the grading section and before the accuracy
    // detail, and its path sits under out.
    append(expected, { "  Trade quality CSV saved: " + (out / "trade_quality_20260310.csv").string() });
    append(expected, review_section_accuracy_detail(analysis.accuracy));
    // The carriage return stays; the closing line feed leaves an empty last piece.
    append(expected, { "", rule, "  LEADERSHIP CHANGES", rule, "Leader held.\r", "NVDA kept the lead.", "" });
    // The expected call passes an empty value and std::nullopt for two arguments, and it passes
    // the taken trades rather than the graded ones.
    append(expected, review_section_model_diagnostics(inputs.premarket_rows, analysis.outcomes, analysis.accuracy, {},
                         std::nullopt, analysis.taken_trades));
    append(expected, review_section_alignment_research(inputs.premarket_rows, analysis.outcomes));
    append(expected, review_section_sector_etf(analysis.outcomes, analysis.sector_outcomes, inputs.breadth_context, RUN_TRADE_DATE));
    append(expected, { "", "  Text report: " + (out / "post_session_20260310.txt").string(),
                         "  Post-session CSV: " + (out / "post_session_20260310.csv").string(),
                         "  Sector review: " + (out / "sector_post_session_20260310.csv").string() });
    expect_lines(result->lines, expected);
    // Guards against a vacuous match: if review_section_sector_etf returned no lines, the
    // comparison above would still pass without the sector banner.
    EXPECT_NE(std::ranges::find(result->lines, "  SECTOR ETF ORB REVIEW"), result->lines.end());

    // The text report equals the detail sections, yet no file exists at text_path after the call;
    // the run only names and logs that path.
    EXPECT_EQ(result->text_report,
        review_detail_sections(RUN_TRADE_DATE, inputs.premarket_rows, analysis.outcomes, analysis.accuracy,
            analysis.leadership_analysis, analysis.trade_rows, analysis.graded_trades));
    EXPECT_EQ(result->text_path, out / "post_session_20260310.txt");
    EXPECT_FALSE(fs::exists(result->text_path));
    EXPECT_EQ(result->trade_quality_csv, out / "trade_quality_20260310.csv");
    EXPECT_EQ(result->post_session_csv, out / "post_session_20260310.csv");
    EXPECT_EQ(result->sector_csv, out / "sector_post_session_20260310.csv");
    // Both CSVs start with the same three bytes before their header row, and only the first header
    // columns are pinned. The sector file below is compared whole.
    EXPECT_TRUE(slurp(out / "trade_quality_20260310.csv").starts_with("\xEF\xBB\xBFticker,trade_date,direction,"));
    EXPECT_TRUE(slurp(out / "post_session_20260310.csv").starts_with("\xEF\xBB\xBFticker,trade_date,intra_rank,"));

    // A score missing is 0 (a float column once another row holds 40.5); other missing values are
    // empty, and a boolean column with empty cells is written as text.
    EXPECT_EQ(slurp(out / "sector_post_session_20260310.csv"),
        "\xEF\xBB\xBF"
        "date,ticker,sector_label,leadership_score,tradeability_score,orb_quality_score,orh_broken,orl_broken,eod_pct,"
        "vwap_at_10,rs_vs_qqq\r\n"
        "2026-03-10,XLK,Technology,70.0,55,60,True,False,1.25,True,0.5\r\n"
        "2026-03-10,SOXX,,40.5,0,0,,,,,\r\n"
        "2026-03-10,XLE,Energy,0.0,0,0,,,,,\r\n");
}

// With no load lines, no ticker bars and an empty analysis, only three things remain: the header,
// the intraday score section and the text report line. Every CSV path is empty and the output
// folder is never created.
TEST(PostSessionReview, ConditionalBlocksAndFilesStayOutWhenTheirInputsAreEmpty)
{
    testkit::TempDir dir;
    fs::path const out = dir.path() / "output";
    ReviewInputs inputs = day_inputs();
    inputs.load_lines.clear();
    inputs.ticker_bars.clear();

    auto const empty = review_session_analysis(inputs, SessionAnalysis {}, out);
    ASSERT_TRUE(empty);
    auto expected = head_lines(out);
    // Drops the two load lines at indexes 5 and 6. The ticker-count line then moves to index 5 and
    // is rewritten to read 0.
    expected.erase(expected.begin() + 5, expected.begin() + 7);
    expected[5] = "  Loading intraday data for 0 tickers...";
    append(expected, review_section_intraday_scores({}, "04:15 PM ET"));
    append(expected, { "", "  Text report: " + (out / "post_session_20260310.txt").string() });
    expect_lines(empty->lines, expected);
    EXPECT_FALSE(empty->post_session_csv || empty->sector_csv || empty->trade_quality_csv);
    EXPECT_FALSE(fs::exists(out));

    // Taken trades that none graded: the grading block, no file.
    SessionAnalysis ungraded;
    ungraded.taken_trades = json_rows(R"([{"ticker":"NVDA"}])");
    auto const lines = review_session_analysis(inputs, ungraded, out)->lines;
    auto const banner = std::ranges::find(lines, "  TRADE GRADING");
    ASSERT_NE(banner, lines.end());
    // One step past the title is the closing rule, so two steps lands on the first line of the
    // section body.
    EXPECT_EQ(*(banner + 2), "  No trades to grade.");
    EXPECT_EQ(std::ranges::count_if(lines, [](auto const& l) { return l.starts_with("  Trade quality CSV"); }), 0);
    // Grading with nothing graded writes no trade quality file, so the folder is still not
    // created.
    EXPECT_FALSE(fs::exists(out));
}

// Files are written in a fixed order and the first failure becomes the result, with kind Other and
// a non-empty description.
TEST(PostSessionReview, FirstFailedWriteIsTheResult)
{
    testkit::TempDir dir;
    // A regular file where the output folder should be: the first file fails, none follows.
    std::ofstream(dir.path() / "blocked") << "x";
    // The output folder's parent is a regular file, so the folder cannot be created and no file
    // gets written.
    auto const blocked = review_session_analysis(day_inputs(), day_analysis(), dir.path() / "blocked" / "output");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, DataError::Kind::Other);
    EXPECT_FALSE(describe_data_error(blocked.error()).empty());

    // A folder where the post-session file should be: the trade quality file stays, the sector
    // file is never written.
    fs::path const out = dir.path() / "output";
    // A directory at the post-session CSV path makes that write fail. The trade quality file
    // written before it stays, and the sector file after it is never attempted. This fixes the
    // order as trade quality, then post-session, then sector.
    fs::create_directories(out / "post_session_20260310.csv");
    auto const failed = review_session_analysis(day_inputs(), day_analysis(), out);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DataError::Kind::Other);
    EXPECT_TRUE(fs::is_regular_file(out / "trade_quality_20260310.csv"));
    EXPECT_FALSE(fs::exists(out / "sector_post_session_20260310.csv"));
}

// sector_review_row builds one row in the sector CSV's 11-column order from a single sector
// outcome; the full run above then formats such rows.
TEST(SectorReviewRow, PresentValuesCopiedNullsKept)
{
    Json const row = json(R"({"ticker":"SMH","leadership_score":null,"signals":{"orh_broken":1},"orh_broken":true})");
    JsonCsvRow const values = sector_review_row(row, RUN_TRADE_DATE);
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values[0], "2026-03-10");
    EXPECT_EQ(values[2], "Semiconductors");
    // leadership_score stays null in the row, even though the full run's CSV prints a missing one
    // as 0.0. A missing tradeability score, by contrast, is already 0 here.
    EXPECT_TRUE(values[3].is_null());
    EXPECT_EQ(values[4], 0);
    // orh_broken is read from the signals object, giving 1, not from the top-level true.
    EXPECT_EQ(values[6], 1);
    EXPECT_TRUE(values[7].is_null());
    // A row that is not an object still yields a row, with an empty ticker.
    EXPECT_EQ(sector_review_row(json("[]"), RUN_TRADE_DATE)[1], "");
}

}

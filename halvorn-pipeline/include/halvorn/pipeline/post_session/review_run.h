#pragma once

// The evening review run: analyses the session, builds the run log from the report sections in
// their fixed order, builds the text report and writes the day's three CSV files. It reads no
// file, clock or network: everything arrives in ReviewInputs, and the text report is left for the
// caller to write.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/pipeline/post_session/accuracy.h>
#include <halvorn/pipeline/post_session/csvout.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct ReviewOutput {
    std::string text_report;
    std::filesystem::path text_path; // post_session_<YYYYMMDD>.txt, not written here
    std::vector<std::string> lines;  // the run log, without line ends
    std::optional<std::filesystem::path> post_session_csv;
    std::optional<std::filesystem::path> sector_csv;
    std::optional<std::filesystem::path> trade_quality_csv;
};

inline constexpr std::array<std::string_view, 11> SECTOR_REVIEW_CSV_HEADER { "date", "ticker", "sector_label",
    "leadership_score", "tradeability_score", "orb_quality_score", "orh_broken", "orl_broken", "eod_pct", "vwap_at_10",
    "rs_vs_qqq" };

// The eleven values of one sector fund's outcome: a missing score is the integer 0, any other
// missing value null; present values are copied as they are.
JsonCsvRow sector_review_row(Json const& sector_outcome, Date trade_date);

// The run over an analysis already made. The first CSV write that fails is returned: the files
// written before it stay, no later one is written and the run log is dropped.
DataResult<ReviewOutput> review_session_analysis(ReviewInputs const& inputs, SessionAnalysis const& analysis,
    std::filesystem::path const& output_dir);

// analyze_session_outcomes, then review_session_analysis. `output_dir` is only joined and printed.
DataResult<ReviewOutput> post_session_review(ReviewInputs const& inputs, std::filesystem::path const& output_dir,
    LeadershipScorer const& scorer = real_leadership_scorer());

// post_session_review into output_dir().
DataResult<ReviewOutput> run_post_session_review(ReviewInputs const& inputs);

}

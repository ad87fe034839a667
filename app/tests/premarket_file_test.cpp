// The pre-market file as the morning run writes it and as the scan loop and the dashboard read it.

#include <halvorn/app/scan/pass.h>
#include <halvorn/app/store/files.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>
#include <halvorn/pipeline/premarket/analysis/row.h>
#include <halvorn/pipeline/premarket/analysis/thesis.h>
#include <halvorn/pipeline/premarket/audit/data_audit.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using namespace halvorn;
namespace fs = std::filesystem;

// The trading day shared by the writer and both readers; the file name and the dashboard's
// "20260310" date both come from it.
constexpr Date PREMARKET_DAY { date::year { 2026 }, date::month { 3 }, date::day { 10 } };

// Two tickers' rows, theses and audit built by the pipeline, as the run hands them to the writer.
struct MorningRun {
    // One row per ticker, in the order the writer receives them, which is also the order the scan
    // loop's hints and the dashboard's rows are expected in.
    std::vector<Json> rows;
    // Keyed by ticker, as the tests read it back through run.theses["NVDA"].
    Json theses = Json::object();
    Json audit;

    MorningRun()
    {
        rows.push_back(build_premarket_row("NVDA", PREMARKET_DAY, { 100.0, 95.0, 98.0, "daily", "OK" },
            { 103.0, 101.0, 102.5, 99.5, 98.5, {}, {} }));
        rows.push_back(build_premarket_row("XOM", PREMARKET_DAY, { 110.0, 105.0, 108.0, "daily", "OK" },
            { 107.0, 104.0, 104.5, 108.0, 106.0, {}, {} }));
        // A single breadth record feeds both theses and the audit; because it says true breadth is
        // unavailable, the reader is expected to report the breadth status as PROXY_ONLY.
        Json const breadth = { { "breadth_caution_level", "High" }, { "true_breadth_available", false } };
        for (Json const& row : rows)
            theses[row["ticker"].get<std::string>()] = premarket_thesis(row, breadth);
        // The macro record (LIVE_OK, with events) and the VIX of 18.5 are the inputs behind the
        // loader's expected macro_status "EVENTS_FOUND" and vix_status "OK".
        audit = audit_premarket_data(rows, Json { { "macro_source_status", "LIVE_OK" }, { "has_events", true } },
            Json::object(), Json { { "vix", 18.5 } }, breadth, Json::object(), std::nullopt);
    }

    fs::path write(fs::path const& folder) const
    {
        // Returns the written file's path. The composite of 4.5 passed last is what the dashboard
        // test later finds in column 73.
        return *write_premarket_csv(folder, rows, PREMARKET_DAY, Json::object(), Json::object(), theses, audit,
            Json { { "composite", 4.5 }, { "level", "MODERATE" }, { "status", "OK" }, { "unavailable", Json::array() } });
    }
};

TEST(PremarketFile, TheScanLoopTakesItsHintsFromTheWrittenFile)
{
    testkit::TempDir dir;
    MorningRun const run;
    run.write(dir.path());
    // Loaded for the same day the file was written for, so premarket_previous_day is expected to
    // be false.
    PremarketContext const context = load_premarket_context(dir.path(), PREMARKET_DAY);
    EXPECT_TRUE(context.premarket_found);
    EXPECT_TRUE(context.read_ok);
    EXPECT_FALSE(context.premarket_previous_day);
    ASSERT_EQ(context.hints.size(), 2u);
    EXPECT_EQ(context.hints[0].ticker, "NVDA");
    EXPECT_EQ(context.hints[0].bias, run.rows[0]["bias"].get<std::string>());
    EXPECT_EQ(context.hints[0].fade_risk, run.theses["NVDA"]["fade_risk"].get<std::string>());
    EXPECT_EQ(context.hints[0].fakeout_risk, run.theses["NVDA"]["fakeout_risk"].get<std::string>());
    EXPECT_EQ(context.hints[1].ticker, "XOM");
    EXPECT_EQ(context.hints[1].bias, run.rows[1]["bias"].get<std::string>());
    EXPECT_EQ(context.macro_status, "EVENTS_FOUND");
    EXPECT_EQ(context.breadth_status, "PROXY_ONLY — not NYSE/Nasdaq A-D");
    EXPECT_EQ(context.vix_status, "OK");
}

TEST(PremarketFile, TheDashboardListsTheWrittenFile)
{
    // Static, so the directory outlives the test for as long as OUTPUT_ROOT may still point at it.
    static testkit::TempDir root;
    OUTPUT_ROOT.set(root.path()); // the process's root, whichever test set it first
    MorningRun const run;
    fs::path const path = run.write(output_dir());
    // 09:00 on the file's own day, so the dashboard picks up today's file.
    ManualClock const clock { *ny_from_local(PREMARKET_DAY, 9, 0) };
    auto const listed = read_dashboard_csv("premarket_prep", clock);
    // Removed before the assertions, so a failing check cannot leave the file behind in the shared
    // output root.
    fs::remove(path);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, "ok");
    EXPECT_EQ(listed->date, "20260310");
    EXPECT_EQ(listed->header, std::vector<std::string>(PREMARKET_CSV_HEADER.begin(), PREMARKET_CSV_HEADER.end()));
    ASSERT_EQ(listed->rows.size(), 2u);
    EXPECT_EQ(listed->rows[0][1], "NVDA");
    EXPECT_EQ(listed->rows[1][1], "XOM");
    // Each row has 77 columns, and the composite sits at index 73.
    EXPECT_EQ(listed->rows[0].size(), 77u);
    EXPECT_EQ(listed->rows[0][73], "4.5");
}

}

// The "Post-session review" job through the runner (job_run) over a fixture day in a temporary
// output folder, with every service a loopback fake.

#include "command_call.h"
#include "odd_file_jobs.h"
#include "recording_shell.h"

#include <halvorn/app/jobs/post_session.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/store/files.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/secret_env.h>
#include <halvorn/pipeline/post_session/csvout.h>
#include <halvorn/pipeline/post_session/fetch.h>
#include <halvorn/pipeline/post_session/load.h>
#include <halvorn/pipeline/post_session/report.h>
#include <halvorn/pipeline/post_session/review_run.h>
#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>
#include <halvorn/pipeline/review_tickers.h>
#include <halvorn/testkit/descriptors.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
namespace fs = std::filesystem;

namespace {

// The one trading day every fixture, fetch and expected file name in this file uses; the file
// names carry it in compact digits, as in premarket_prep_ followed by the date.
Date const DAY { date::year { 2026 }, date::month { 3 }, date::day { 10 } };

// The function-local static temp folder is created once and shared by every test in the process.
// Each call points OUTPUT_ROOT at it again and returns the value read back.
fs::path review_output_root()
{
    static testkit::TempDir dir;
    OUTPUT_ROOT.set(dir.path());
    return *OUTPUT_ROOT.get();
}

// Reads the whole file in binary mode so comparisons see the exact bytes, such as a leading
// byte-order mark. A missing file gives an empty string.
std::string read_review_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A session of one-minute bars from 09:30 to 15:59, rising from `base` by `step` a minute.
nlohmann::json session_chart(double base, double step)
{
    // Builds a chart answer in the nested shape the minute-bar fetch parses: one result with a
    // timestamp array and one quote object of parallel open, high, low, close and volume arrays.
    nlohmann::json stamps = nlohmann::json::array();
    nlohmann::json open = nlohmann::json::array(), high = open, low = open, close = open, volume = open;
    // 390 minutes cover the whole session: minute 0 gives hour 9 + 30/60 = 9 and minute 30, and
    // minute 389 gives hour 9 + 419/60 = 15 and minute 419 % 60 = 59, the last bar at 15:59.
    for (int minute = 0; minute < 390; ++minute) {
        // The result of ny_from_local is dereferenced unchecked; every hour and minute built here
        // is a valid session time.
        stamps.push_back(ny_from_local(DAY, 9 + (30 + minute) / 60, (30 + minute) % 60)->unix_seconds());
        // Prices climb linearly from the first bar, so the trend sign follows `step`. With base
        // 100 and step 0.05, the last bar opens at 119.45 and closes at 119.55; high and low sit
        // 0.2 either side of the open.
        double const price = base + step * minute;
        open.push_back(price);
        high.push_back(price + 0.2);
        low.push_back(price - 0.2);
        close.push_back(price + 0.1);
        volume.push_back(10000 + minute);
    }
    nlohmann::json quote = { { "open", open }, { "high", high }, { "low", low }, { "close", close }, { "volume", volume } };
    return { { "chart",
        { { "result", { { { "timestamp", stamps }, { "indicators", { { "quote", { quote } } } } } } },
            { "error", nullptr } } } };
}

// Only chart requests for one-minute bars count. The trailing ampersand means the interval
// parameter must be followed by another parameter, and a value such as "1mo" fails to match
// because "o" follows "1m".
bool minute_bar_request(testkit::RecordedRequest const& request)
{
    return request.path.starts_with("/v8/finance/chart/") && request.query.find("interval=1m&") != std::string::npos;
}

// Returns the symbol part of each minute-bar request path in the order the fake server recorded
// them, keeping duplicates and the case the job sent. The tests compare this list to check which
// symbols were fetched and in what order.
std::vector<std::string> minute_bar_symbols(FakeServer const& server)
{
    std::vector<std::string> symbols;
    for (auto const& request : server.requests()) {
        if (minute_bar_request(request))
            symbols.push_back(request.path.substr(std::string_view("/v8/finance/chart/").size()));
    }
    return symbols;
}

// Each test gets a fresh app, job state, fake server and clock. Only the output folder is shared,
// and the constructor empties it.
struct PostSessionJob : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    FakeServer services;
    ManualClock clock;
    fs::path out;
    // The symbols the fake server can chart. The handler looks this map up when each request
    // arrives, so a test can replace it before calling run() and change which tickers get data.
    std::map<std::string, nlohmann::json> charts {
        { "NVDA", session_chart(100, 0.05) }, { "AMD", session_chart(50, 0.01) }, { "QQQ", session_chart(400, 0.02) },
        { "XLK", session_chart(200, 0.03) }, { "XLE", session_chart(90, -0.01) }, { "SMH", session_chart(250, 0.04) },
    };
    // Kept as a member so a test can change the URLs or the breadth universe and install a new
    // body built from them.
    PostSessionJobSettings settings;

    PostSessionJob()
    {
        // OUTPUT_ROOT is set before output_dir() is read. Removing the folder then clears files an
        // earlier test left in the shared temp folder.
        review_output_root();
        out = output_dir();
        fs::remove_all(out);
        // Hands the job state to the app's state registry; job_run works through this state.
        t.states->manage(jobs);
        // Empties the secret overlay so no secret set elsewhere reaches this run.
        SECRET_ENV_OVERLAY.replace({});
        // A fixed 16:30 New York reading, which the review log later shows as "04:30 PM ET".
        clock.set(ny_from_local(DAY, 16, 30).value());
        // Minute bars for the charted symbols; every other request (contexts, breadth) fails.
        services.otherwise([this](testkit::RecordedRequest const& request) {
            // A known symbol gets its chart; an unknown symbol or any other path falls through to
            // 404.
            if (minute_bar_request(request)) {
                auto found = charts.find(request.path.substr(std::string_view("/v8/finance/chart/").size()));
                if (found != charts.end())
                    return FakeResponse::json(found->second);
            }
            return FakeResponse::status_only(404);
        });
        settings.clock = &clock;
        // All four service URLs point at the one fake server, so context and breadth requests
        // reach it and fail with 404 rather than leaving the machine.
        settings.urls = { services.base_url(), services.base_url(), services.base_url(), services.base_url() };
        // A one-member universe, so breadth work has a fixed, tiny input and reads no constituent
        // cache.
        settings.breadth_universe = [] {
            return ConstituentUniverse { std::vector<ConstituentMember> { { "AAPL", "Information Technology", true, true } },
                {} };
        };
        // job_run for post_session dispatches to this body. A test that edits `settings` must
        // build and install the body again, as the dead-service test does.
        t.bodies->bodies[JobKind::PostSession] = post_session_job_body(settings);
    }

    void write_fixture_day()
    {
        // Only these columns get values. Any other column in PREMARKET_CSV_HEADER gets an empty
        // cell, and "xlk" is lowercase on purpose.
        std::map<std::string_view, std::vector<std::string>> const premarket {
            { "Date", { "2026-03-10", "2026-03-10" } }, { "Ticker", { "NVDA", "xlk" } },
            { "Bias", { "BULLISH", "NEUTRAL" } }, { "Alignment", { "3/3", "2/3" } }, { "Alignment Int", { "3", "2" } },
        };
        std::vector<CsvRow> rows(2);
        // Walks the header in its own order and appends one cell per row. Each row therefore lines
        // up with the header, whatever order the map keeps.
        for (std::string_view column : PREMARKET_CSV_HEADER) {
            auto found = premarket.find(column);
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i].push_back(CsvCell::of_text(found == premarket.end() ? "" : found->second[i]));
        }
        ASSERT_TRUE(write_csv(out / premarket_csv_name(DAY), csv_header(PREMARKET_CSV_HEADER), rows));

        // Two trade-log rows. The TSLA row is dated the day before, and the strict date guard
        // leaves it out: the log later counts 3 tickers (NVDA, xlk, AMD), and TSLA is never
        // fetched.
        ASSERT_TRUE(write_csv(out / "trade_log.csv",
            { "ticker", "trade_date", "direction", "entry_time", "entry_price", "stop_price", "exit_price", "exit_reason",
                "result_r", "won" },
            {
                { CsvCell::of_text("NVDA"), CsvCell::of_text("2026-03-10"), CsvCell::of_text("long"),
                    CsvCell::of_text("09:47"), CsvCell::of_float(104.9), CsvCell::of_float(104.0),
                    CsvCell::of_float(106.7), CsvCell::of_text("target"), CsvCell::of_float(2.0), CsvCell::of_bool(true) },
                { CsvCell::of_text("TSLA"), CsvCell::of_text("2026-03-09"), CsvCell::of_text("long"),
                    CsvCell::of_text("09:50"), CsvCell::of_float(200.0), CsvCell::of_float(199.0),
                    CsvCell::of_float(198.0), CsvCell::of_text("stop"), CsvCell::of_float(-1.0), CsvCell::of_bool(false) },
            }));

        // A manual trade whose ticker is padded and lowercase. It is later fetched as "AMD", and
        // the loader reports one manual trade.
        IntakeApproveReq manual;
        manual.ticker = " amd ";
        manual.direction = "long";
        manual.entry_date = "2026-03-10";
        manual.entry_time = "09:45";
        manual.entry_price = 50.2;
        manual.stop_price = 49.8;
        manual.exit_time = "10:30";
        manual.exit_price = 51.0;
        manual.notes = "ORB long";
        manual.source = "MANUAL";
        // Writes the day's manual-trades file under the output folder, timed from the fixture
        // clock.
        auto const recorded = record_manual_trade(manual, clock);
        ASSERT_TRUE(recorded) << recorded.error();
    }

    // Starts the job through the same command the front end sends. It waits for the runtime to go
    // idle and returns every event the shell has recorded. The list is cumulative, so a second run
    // in one test returns the first run's events too.
    std::vector<EmittedEvent> run()
    {
        auto answer = call_command(t.app, "job_run", R"({"kind":"post_session"})");
        EXPECT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
        t.runtime->wait_idle();
        return t.shell->events();
    }

    // Takes the "line" field of each job:log payload in order. at() throws if a log event has no
    // line.
    static std::vector<std::string> log_lines(std::vector<EmittedEvent> const& events)
    {
        std::vector<std::string> lines;
        for (auto const& event : events) {
            if (event.name == "job:log")
                lines.push_back(nlohmann::json::parse(event.payload).at("line").get<std::string>());
        }
        return lines;
    }
};

}

TEST_F(PostSessionJob, FixtureDayEndToEnd)
{
    write_fixture_day();
    auto const events = run();
    // The smallest possible run: started, at least one log line, done.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "job:started");
    EXPECT_NE(events.front().payload.find(R"("label":"Post-session review")"), std::string::npos);
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;
    // Everything between the first and last event must be a log line, with no second start or
    // early end.
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].name, "job:log");

    std::string const premarket_line
        = "  [ok] Premarket CSV loaded: " + (out / "premarket_prep_20260310.csv").string() + " (2 tickers)";
    std::string const manual_line = "  [ok] Manual trades loaded: " + (out / "manual_trades_20260310.csv").string()
        + " (1 trades)";
    auto const lines = log_lines(events);
    // The job's own progress lines come first. The "3 tickers" are NVDA, xlk and AMD, with QQQ
    // fetched separately.
    std::vector<std::string> const job_lines { "Loading premarket / trade CSVs (strict date guard)...", premarket_line,
        manual_line, "Fetching 1m intraday for 3 tickers + QQQ...", "Contexts (macro / earnings / futures / vix / breadth)...",
        "Computing review (accuracy, leadership, grading)..." };
    // Requires enough lines for the head, the tail and some review body in between.
    ASSERT_GT(lines.size(), job_lines.size() + 10);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), job_lines);

    // The review's own lines follow, with the loader lines a second time.
    std::vector<std::string> const run_head { "", "  POST-SESSION REVIEW -- 2026-03-10", "  Output dir: " + out.string(),
        "  Run at:     04:30 PM ET", "", premarket_line, manual_line, "  Loading intraday data for 3 tickers..." };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 14), run_head);
    fs::path const text = out / "post_session_20260310.txt";
    fs::path const csv = out / "post_session_20260310.csv";
    std::vector<std::string> const run_tail { "  Text report: " + text.string(), "  Post-session CSV: " + csv.string(),
        "  Sector review: " + (out / "sector_post_session_20260310.csv").string() };
    // The review ends with the three output paths, in this order.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), run_tail);
    EXPECT_NE(std::ranges::find(lines, "  Trade quality CSV saved: " + (out / "trade_quality_20260310.csv").string()),
        lines.end());
    EXPECT_NE(std::ranges::find(lines, "  SECTOR ETF ORB REVIEW"), lines.end());

    // The done summary names the text report and the main CSV.
    EXPECT_EQ(nlohmann::json::parse(events.back().payload).at("summary"),
        "Post-session review written: " + text.string() + " + " + csv.string());

    // Bars one at a time: the review tickers, QQQ, then the funds the morning's file did not name
    // (its "xlk" counts as XLK).
    EXPECT_EQ(minute_bar_symbols(services),
        (std::vector<std::string> { "NVDA", "xlk", "AMD", "QQQ", "XLC", "XLY", "XLP", "XLV", "XLF", "XLE", "XLI", "XLB",
            "XLU", "XLRE", "SMH" }));

    // The text report as the review returns it over the same inputs, with no mark in front.
    ReviewInputs inputs;
    // Rebuilds the review's inputs from the same files and fake server, so the job's report can be
    // compared to a direct call.
    auto premarket = load_premarket_csv(out, DAY);
    inputs.premarket_rows = premarket.rows;
    inputs.trade_log_rows = load_trade_log_for_date(out, DAY);
    inputs.manual_trades = load_manual_trades(out, DAY).rows;
    inputs.trade_date = DAY;
    // value() throws if no client can be made, which ends the test there.
    auto client = review_browser_client().value();
    std::vector<Json> trades = inputs.trade_log_rows;
    trades.insert(trades.end(), inputs.manual_trades.begin(), inputs.manual_trades.end());
    // Review tickers come from the premarket rows plus all trades, as the job derives them.
    for (auto const& ticker : review_tickers(inputs.premarket_rows, trades))
        inputs.ticker_bars.push_back({ ticker, fetch_session_minute_bars(client, ticker, DAY, services.base_url()) });
    // Dereferenced unchecked: QQQ is always charted in this fixture.
    inputs.qqq_bars = *fetch_session_minute_bars(client, "QQQ", DAY, services.base_url());
    // Only XLE and SMH have charts here; every other fund gets a 404 and would add no bars.
    for (std::string_view fund : { "XLE", "SMH" })
        inputs.sector_bars.push_back({ std::string(fund), fetch_session_minute_bars(client, fund, DAY, services.base_url()) });
    // A separate folder, so the direct run does not overwrite the job's files under `out`.
    testkit::TempDir elsewhere;
    auto const again = post_session_review(inputs, elsewhere.path());
    ASSERT_TRUE(again);
    std::string const written = read_review_file(text);
    // The text report starts with no UTF-8 byte-order mark.
    EXPECT_FALSE(written.starts_with("\xEF\xBB\xBF"));
    // The job's text file must equal the direct result byte for byte.
    EXPECT_EQ(written, again->text_report);
    for (auto const& name : { "trade_quality_20260310.csv", "post_session_20260310.csv", "sector_post_session_20260310.csv" })
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
}

TEST_F(PostSessionJob, WithoutThePremarketFileTheFixedTickersAndEveryFundAreFetched)
{
    // The constructor removed the output folder, so no premarket file exists.
    auto const events = run();
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;
    // Expected fetch order: every fallback ticker, then QQQ, then every sector fund.
    std::vector<std::string> expected(std::begin(REVIEW_FALLBACK_TICKERS), std::end(REVIEW_FALLBACK_TICKERS));
    expected.push_back("QQQ");
    expected.insert(expected.end(), REVIEW_SECTOR_FUNDS.begin(), REVIEW_SECTOR_FUNDS.end());
    EXPECT_EQ(minute_bar_symbols(services), expected);
    auto const lines = log_lines(events);
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "  [!] Premarket CSV not found: " + (out / "premarket_prep_20260310.csv").string());
    EXPECT_EQ(lines[6], "Fetching 1m intraday for 25 tickers + QQQ...");
}

namespace {

// The column of a CSV table by its header name.
std::vector<std::string> column_of(CsvTable const& table, std::string_view name)
{
    // If the header lacks `name`, `at` equals the header size. Rows of that length or shorter then
    // yield empty cells, and a short row yields an empty cell rather than a read past its end.
    auto const at = static_cast<std::size_t>(std::ranges::find(table.header, name) - table.header.begin());
    std::vector<std::string> cells;
    for (auto const& row : table.rows)
        cells.push_back(at < row.size() ? row[at] : std::string());
    return cells;
}

// Exact whole-line match, not a substring.
bool has_line(std::vector<std::string> const& lines, std::string_view line)
{
    return std::ranges::find(lines, line) != lines.end();
}

}

TEST_F(PostSessionJob, ADeadChartServiceDecidesNothingAndNamesNoTicker)
{
    write_fixture_day();
    // Every service is pointed at one dead address, so each chart, context and breadth fetch
    // fails.
    std::string const dead = "http://127.0.0.1:1";
    settings.urls = { dead, dead, dead, dead };
    // The installed body came from the earlier settings, so it is built again from the changed
    // ones.
    t.bodies->bodies[JobKind::PostSession] = post_session_job_body(settings);
    auto const events = run();
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;

    // The run log: no accuracy figure, both calls unscored, no leader, setup or fund named.
    auto const lines = log_lines(events);
    // Lines that must appear when no bars arrive: accuracy unavailable, both premarket calls
    // unscored, and no leader, setup or fund named.
    for (std::string_view line : std::initializer_list<std::string_view> {
             "  Bias Accuracy: UNAVAILABLE — no PM call resolved to a decided outcome",
             "  Excluded from accuracy: 0 indeterminate (score 40-60), 2 UNSCORED (no leadership score)",
             NO_SCOREABLE_DATA_LINE,
             "  Actual Leader:                N/A  (lead ?)",
             "  Best ORB Setup:               N/A  (orb ?)",
             "  Best Tradeability:            N/A  (trade ?)",
             "  Worst Premarket Call:         N/A",
             "  Accuracy: UNAVAILABLE (no decided calls)",
             "  UNSCORED (not counted):",
             "  Best Core ORB Setup:        —       no data",
             "  Best sector leader:   —       no data  []",
         })
        EXPECT_TRUE(has_line(lines, line)) << line;
    // Group headings that would only appear with decided calls or findings.
    for (std::string_view group : { "  Bullish calls DELIVERED:", "  Bullish calls FAILED:",
             "  Bearish -- recovered:", "  INDETERMINATE (not counted):", "  KEY FINDINGS" })
        EXPECT_FALSE(has_line(lines, group)) << group;

    // The text report counts no scored ticker and names none.
    std::string const text = read_review_file(out / "post_session_20260310.txt");
    for (std::string_view part : { "\n  Tickers scored:       0\n",
             "\n  Premarket Leader:      NVDA\n  No scoreable intraday data — every ticker is UNAVAILABLE.\n"
             "  Actual Leader:         N/A  (lead ?)\n  Biggest Surprise:      None\n"
             "  Best ORB Setup:        N/A  (orb ?)\n  Best Tradeability:     N/A  (trade ?)\n"
             "  Bias Accuracy:         UNAVAILABLE (no decided calls)\n"
             "  Excluded:              0 indeterminate, 2 UNSCORED\n",
             "\n  UNSCORED (no leadership score, not counted):\n    NVDA    lead UNSCORED" })
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // Every row stays in the file with every column, none labelled as a session outcome.
    auto const csv = read_csv(out / "post_session_20260310.csv");
    ASSERT_TRUE(csv);
    // Every column is still written when nothing is scored.
    EXPECT_EQ(csv->header.size(), 48u);
    // Rows keep the premarket order, then the manual trade.
    EXPECT_EQ(column_of(*csv, "ticker"), (std::vector<std::string> { "NVDA", "xlk", "AMD" }));
    EXPECT_EQ(column_of(*csv, "result_label"), (std::vector<std::string>(3, "UNAVAILABLE")));
    EXPECT_EQ(column_of(*csv, "premarket_fade_flag"), (std::vector<std::string>(3, "False")));
    EXPECT_EQ(column_of(*csv, "confidence"), (std::vector<std::string>(3, "UNAVAIL")));
}

TEST_F(PostSessionJob, WithOneTickerLiveThatTickerLeads)
{
    write_fixture_day();
    // Only AMD and QQQ can be charted now. The handler reads `charts` per request, so this change
    // takes effect without touching the server.
    charts = { { "AMD", session_chart(50, 0.01) }, { "QQQ", session_chart(400, 0.02) } };
    auto const events = run();
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;
    auto const lines = log_lines(events);
    EXPECT_FALSE(has_line(lines, NO_SCOREABLE_DATA_LINE));
    // Returns the first log line with the given prefix, or an empty string if there is none. A
    // missing line therefore fails the starts_with checks below.
    auto const line_starting = [&](std::string_view start) {
        auto found
            = std::ranges::find_if(lines, [&](std::string const& line) { return line.starts_with(start); });
        return found == lines.end() ? std::string() : *found;
    };
    EXPECT_TRUE(line_starting("  Actual Leader:                ")
                    .starts_with("  Actual Leader:                AMD  (lead "));
    EXPECT_TRUE(line_starting("  Best ORB Setup:               ")
                    .starts_with("  Best ORB Setup:               AMD  (orb "));
    EXPECT_TRUE(
        line_starting("  Best Core ORB Setup:        ").starts_with("  Best Core ORB Setup:        AMD  "));
    // The two premarket calls, NVDA and xlk, stay unscored because they have no bars.
    EXPECT_TRUE(has_line(
        lines, "  Excluded from accuracy: 0 indeterminate (score 40-60), 2 UNSCORED (no leadership score)"));

    std::string const text = read_review_file(out / "post_session_20260310.txt");
    EXPECT_NE(text.find("\n  Tickers scored:       1\n"), std::string::npos);
    EXPECT_NE(text.find("\n  Actual Leader:         AMD  (lead "), std::string::npos);
    auto const csv = read_csv(out / "post_session_20260310.csv");
    ASSERT_TRUE(csv);
    auto const tickers = column_of(*csv, "ticker");
    auto const labels = column_of(*csv, "result_label");
    // The one scored ticker comes first in the CSV, ahead of the premarket rows, unlike the order
    // seen when nothing is scored.
    ASSERT_EQ(tickers, (std::vector<std::string> { "AMD", "NVDA", "xlk" }));
    EXPECT_NE(labels[0], "UNAVAILABLE");
    EXPECT_EQ(labels[1], "UNAVAILABLE");
    EXPECT_EQ(labels[2], "UNAVAILABLE");
}

// The trade log names its ticker column "symbol", so its row supplies no ticker, and with no
// premarket file only the fallback list is fetched.
TEST_F(PostSessionJob, TradesThatNameNoTickerLeaveTheFallbackList)
{
    // No morning file, and a trade log whose ticker column has another name.
    ASSERT_TRUE(write_csv(out / "trade_log.csv", { "symbol", "trade_date", "direction" },
        { { CsvCell::of_text("NVDA"), CsvCell::of_text("2026-03-10"), CsvCell::of_text("long") } }));
    auto const events = run();
    ASSERT_EQ(events.back().name, "job:done") << events.back().payload;
    auto const symbols = minute_bar_symbols(services);
    // At least the 25 fallback tickers, checked as the first 25 fetched, in list order.
    ASSERT_GE(symbols.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(symbols.begin(), symbols.begin() + 25),
        std::vector<std::string>(std::begin(REVIEW_FALLBACK_TICKERS), std::end(REVIEW_FALLBACK_TICKERS)));
    EXPECT_TRUE(has_line(log_lines(events), "Fetching 1m intraday for 25 tickers + QQQ..."));
}

TEST_F(PostSessionJob, AFailedReportWriteFailsTheJobAfterTheLines)
{
    write_fixture_day();
    fs::path const text = out / "post_session_20260310.txt";
    // A non-empty folder now sits where the text report goes, so writing the report cannot replace
    // it.
    fs::create_directories(text / "occupied");
    // Fails for the same reason the job's write will, giving the error whose description the job
    // must report.
    auto const blocked = write_file_atomic(text, "probe");
    ASSERT_FALSE(blocked);

    auto const events = run();
    // The job ends in error rather than done.
    ASSERT_EQ(events.back().name, "job:error");
    EXPECT_EQ(nlohmann::json::parse(events.back().payload).at("error"), describe_data_error(blocked.error()));
    auto const lines = log_lines(events);
    // The text report line is still logged before the failure surfaces.
    EXPECT_NE(std::ranges::find(lines, "  Text report: " + text.string()), lines.end());
    // The CSV written alongside is left in place by the failed text write.
    EXPECT_TRUE(fs::is_regular_file(out / "post_session_20260310.csv"));
}

TEST_F(PostSessionJob, AFolderOrFifoAtAConstituentCacheOrAFolderAtTheDaysPremarketFileIsNoFileAndTheJobEndsDone)
{
    // Holds the constituent caches the breadth universe reads.
    testkit::TempDir data;
    settings.breadth_universe = [folder = data.path()] { return one_member_universe(folder); };
    t.bodies->bodies[JobKind::PostSession] = post_session_job_body(settings);
    fs::path const premarket = out / "premarket_prep_20260310.csv";
    std::size_t seen = 0;
    // Each odd file kind is tried at each of the three paths, one run per pair.
    for (auto const kind : testkit::ODD_FILES) {
        for (fs::path const& odd :
            { data.path() / "constituents_spx.csv", data.path() / "constituents_ndx.csv", premarket }) {
            // A FIFO at the pre-market file is there but unreadable: the next test.
            if (odd == premarket && kind == testkit::OddFile::Fifo)
                continue;
            SCOPED_TRACE(std::string(testkit::odd_file_name(kind)) + " at " + odd.filename().string());
            testkit::place_odd_file(odd, kind);
            auto const events = run();
            // run() returns every event so far, and `seen` marks where this pair's own events
            // begin.
            ASSERT_GT(events.size(), seen);
            std::vector<EmittedEvent> const own(
                events.begin() + static_cast<std::ptrdiff_t>(seen), events.end());
            EXPECT_EQ(own.back().name, "job:done") << own.back().payload;
            EXPECT_FALSE(mentions_internal_error(own));
            auto const lines = log_lines(own);
            ASSERT_GT(lines.size(), 2u);
            // An odd file at the premarket path reads as no file. At a cache path the premarket
            // file is simply absent, so this line shows in every case.
            EXPECT_EQ(lines[2], "  [!] Premarket CSV not found: " + premarket.string());
            // Removing the odd file leaves the next pair a clean path.
            fs::remove_all(odd);
            seen = events.size();
        }
    }
}

TEST_F(PostSessionJob, AReviewInputThatIsThereButUnreadableIsNamedAndReadsAsNoRows)
{
    fs::path const premarket = out / "premarket_prep_20260310.csv";
    fs::path const manual = out / "manual_trades_20260310.csv";
    struct Input {
        fs::path path;
        std::string line;
    };
    // The log line each unreadable input must produce.
    std::vector<Input> const inputs { { premarket, "  [!] Could not parse premarket CSV: No data" },
        { manual, "  [!] Could not read manual trades: No data" } };
    struct Unreadable {
        char const* name;
        void (*place)(fs::path const&);
    };
    // Three ways a path can exist yet hold no readable rows.
    Unreadable const kinds[] {
        { "a FIFO", [](fs::path const& path) { testkit::place_odd_file(path, testkit::OddFile::Fifo); } },
        { "a link to /dev/zero", [](fs::path const& path) { fs::create_symlink("/dev/zero", path); } },
        // Refused by its size alone, before the reader allocates anything for it.
        { "a 4 TB sparse file",
            [](fs::path const& path) { testkit::place_sparse_file(path, std::uintmax_t { 4 } << 40); } },
    };
    std::size_t seen = 0;
    for (auto const& input : inputs) {
        for (auto const& kind : kinds) {
            SCOPED_TRACE(input.path.filename().string() + ": " + kind.name);
            // The constructor removed the output folder; it must exist before anything is placed
            // in it.
            fs::create_directories(out);
            kind.place(input.path);
            auto const events = run();
            ASSERT_GT(events.size(), seen);
            std::vector<EmittedEvent> const own(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end());
            EXPECT_EQ(own.back().name, "job:done") << own.back().payload;
            EXPECT_FALSE(mentions_internal_error(own));
            // After the run, no descriptor is still open on the unreadable input.
            EXPECT_EQ(testkit::descriptors_open_on(input.path), 0u);
            auto const lines = log_lines(own);
            EXPECT_NE(std::ranges::find(lines, input.line), lines.end());
            // Only the other, missing, pre-market file still gives its five-line block.
            bool const block = std::ranges::find(lines, "  [!] Premarket CSV not found: " + premarket.string())
                != lines.end();
            // The not-found block appears only when the unreadable input is the manual file; an
            // unreadable premarket file is named by its parse error instead.
            EXPECT_EQ(block, input.path != premarket);
            // Removed so the next kind starts from a missing file.
            fs::remove(input.path);
            seen = events.size();
        }
    }
}

// The default body map, used without this fixture's override, has a post-session body registered.
TEST(DefaultJobBodies, PostSessionHasItsBody)
{
    EXPECT_TRUE(default_job_bodies().find(JobKind::PostSession));
}

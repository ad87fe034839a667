/*
 * Drives the intraday leaderboard job through job_run with a fake chart service, a manual clock at
 * 10:35:12 New York time on 2026-12-16, and a temp output folder. The job takes tickers from the
 * day's premarket CSV, or from the fallback ticker list when there is none. It fetches one-minute
 * bars for each ticker and then QQQ, logs the leaderboard, and writes the same lines, minus the
 * fetch line, to a file named for the date and minute. Tests check event order, request targets,
 * the file text, and the job:error payload when writing or making the client fails.
 */
#include "command_call.h"
#include "odd_file_jobs.h"
#include "recording_shell.h"

#include <halvorn/app/jobs/intraday_leader.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/pipeline/review_tickers.h>

#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

using namespace halvorn;
using namespace halvorn::app_test;
using namespace date::literals;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// 2026-12-16 09:30 New York (EST).
constexpr std::int64_t OPEN = 1797431400;
// Every ticker's request carries this same query, pinned exactly so a change in the window or
// interval fails the target checks.
std::string const QUERY = "?period1=1797397200&period2=1797483600&interval=1m&includePrePost=false";

// Binary mode keeps CR LF separators exactly as written.
std::string slurp(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Forty rising minutes from the open in the chart service's shape.
nlohmann::json rising_chart(double start)
{
    nlohmann::json stamps = nlohmann::json::array();
    nlohmann::json open = nlohmann::json::array(), high = open, low = open, close = open, volume = open;
    for (int i = 0; i < 40; ++i) {
        double const price = start + 0.1 * i;
        stamps.push_back(OPEN + 60 * i);
        open.push_back(price);
        high.push_back(price + 0.15);
        low.push_back(price - 0.05);
        close.push_back(price + 0.1);
        volume.push_back(100000 + 1000 * i);
    }
    return { { "chart",
        { { "error", nullptr },
            { "result",
                nlohmann::json::array({ { { "timestamp", stamps },
                    { "indicators",
                        { { "quote",
                            nlohmann::json::array({ { { "open", open }, { "high", high }, { "low", low },
                                { "close", close }, { "volume", volume } } }) } } } } }) } } } };
}

// The exact row for a ticker without data. The number is padded to 3 and the ticker to 6, then
// come fixed dashes and UNAVAIL, ending with N/A and -- in the premarket bias and rank columns.
std::string no_data_line(int number, std::string_view ticker)
{
    return fmt::format("  {:<3}  {:<6}     --      --     --  UNAVAIL  NO INTRADAY DATA — not scored        N/A       --",
        number, ticker);
}

struct LeaderboardFixture : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    TempDir dir;
    FakeServer chart;
    // The 12 seconds drop out: the file name uses 1035 and the header shows 10:35 AM.
    ManualClock clock { ny_from_local(2026_y / 12 / 16, 10, 35, 12).value() };
    fs::path const output = dir.path() / "output";
    fs::path const file = output / "intraday_leader_20261216_1035.txt";
    IntradayLeaderSettings settings;

    LeaderboardFixture()
    {
        t.states->manage(jobs);
        // settings holds a pointer to this fixture's clock, valid for as long as the fixture
        // lives.
        settings.clock = &clock;
        settings.output_folder = output;
        settings.chart_base_url = chart.base_url();
    }

    // Writes the day's premarket CSV in binary, keeping the CR LF rows exactly as given.
    void premarket_file(std::string const& text)
    {
        fs::create_directories(output);
        std::ofstream(output / "premarket_prep_20261216.csv", std::ios::binary) << text;
    }

    // Runs the job through job_run and returns its events, the final one included.
    std::vector<EmittedEvent> run()
    {
        // Rebuilding the body on every run makes a test's edits to settings take effect.
        t.bodies->bodies[JobKind::IntradayLeader] = intraday_leader_job_body(settings);
        auto answer = call_command(t.app, "job_run", R"({"kind":"intraday_leader"})");
        EXPECT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
        t.runtime->wait_idle();
        return t.shell->events();
    }

    static std::string job_id_of(std::vector<EmittedEvent> const& events)
    {
        // The first event is job:started, whose payload carries the id.
        return nlohmann::json::parse(events.at(0).payload).at("job_id");
    }

    static std::vector<std::string> log_lines(std::vector<EmittedEvent> const& events)
    {
        std::vector<std::string> lines;
        for (auto const& event : events) {
            if (event.name == "job:log")
                lines.push_back(nlohmann::json::parse(event.payload).at("line"));
        }
        return lines;
    }

    // target includes the query string, so the checks pin both path and query.
    std::vector<std::string> request_targets() const
    {
        std::vector<std::string> targets;
        for (auto const& request : chart.requests())
            targets.push_back(request.target);
        return targets;
    }
};

}

TEST_F(LeaderboardFixture, TheLeaderboardIsLoggedAndWrittenWithoutTheMorningsBiasOrRank)
{
    // NVDA has bars, AMD gets a 404 and QQQ is the benchmark. The CSV's BULLISH and BEARISH bias
    // must not show up in the rows, which still end with N/A and --.
    premarket_file("Ticker,Bias\r\nNVDA,BULLISH\r\nAMD,BEARISH\r\n");
    chart.on("GET", "/v8/finance/chart/NVDA", FakeResponse::json(rising_chart(180)));
    chart.on("GET", "/v8/finance/chart/AMD", FakeResponse::status_only(404));
    chart.on("GET", "/v8/finance/chart/QQQ", FakeResponse::json(rising_chart(500)));

    auto const events = run();
    ASSERT_GE(events.size(), 4u);
    std::string const id = job_id_of(events);
    EXPECT_EQ(events.front().name, "job:started");
    EXPECT_EQ(events.front().payload,
        R"({"job_id":")" + id + R"(","kind":"intraday_leader","label":"Intraday leaderboard"})");
    EXPECT_EQ(events[1].name, "job:log");
    EXPECT_EQ(events[1].payload,
        R"({"job_id":")" + id + R"(","line":"Fetching 1m intraday for 2 tickers + QQQ..."})");
    EXPECT_EQ(events.back().name, "job:done");
    EXPECT_EQ(events.back().payload,
        nlohmann::json({ { "job_id", id }, { "kind", "intraday_leader" },
                           { "summary", "Leaderboard written: " + file.string() } })
            .dump());
    // Every event between job:started and the final one is a log line.
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].name, "job:log") << i;

    EXPECT_EQ(request_targets(),
        (std::vector<std::string> { "/v8/finance/chart/NVDA" + QUERY, "/v8/finance/chart/AMD" + QUERY,
            "/v8/finance/chart/QQQ" + QUERY }));

    // The file holds exactly the logged lines after the fetch line, CR LF between them.
    auto lines = log_lines(events);
    // Dropping the fetch line leaves the leaderboard text, which the file holds joined by CR LF
    // with no trailing newline.
    lines.erase(lines.begin());
    EXPECT_EQ(slurp(file), fmt::format("{}", fmt::join(lines, "\r\n")));
    ASSERT_GE(lines.size(), 21u);
    // Index 2 is the header between the rules, 8 is the first row after the column heading and its
    // rule, and 20 is the first focus ranking entry.
    EXPECT_EQ(lines[2], "  INTRADAY SCORES as of 10:35 AM ET");
    EXPECT_TRUE(lines[8].starts_with("  1    NVDA  ")) << lines[8];
    EXPECT_TRUE(lines[8].ends_with("  N/A       --")) << lines[8];
    EXPECT_NE(lines[8], no_data_line(1, "NVDA"));
    EXPECT_TRUE(lines[20].starts_with("    1. NVDA  ")) << lines[20];
    EXPECT_EQ(lines[9], no_data_line(2, "AMD"));
    EXPECT_EQ(lines[11], "  UNAVAILABLE (no intraday data, not scored): AMD");
    // The focus report is printed twice, and no leadership shift section appears.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  MORNING FOCUS REPORT"), 2);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "  LEADERSHIP SHIFT:") == lines.end());
}

TEST_F(LeaderboardFixture, WithoutThePremarketFileEveryFallbackTickerIsFetchedThenQqq)
{
    // An empty result for every symbol still lets the job end done.
    chart.otherwise([](auto const&) { return FakeResponse::json(nlohmann::json::parse(R"({"chart":{"result":[]}})")); });
    auto const events = run();
    // The count and order come from REVIEW_FALLBACK_TICKERS, followed by QQQ.
    EXPECT_EQ(log_lines(events).at(0), "Fetching 1m intraday for 25 tickers + QQQ...");
    std::vector<std::string> expected;
    for (auto ticker : REVIEW_FALLBACK_TICKERS)
        expected.push_back(fmt::format("/v8/finance/chart/{}{}", ticker, QUERY));
    expected.push_back("/v8/finance/chart/QQQ" + QUERY);
    EXPECT_EQ(request_targets(), expected);
    EXPECT_EQ(events.back().name, "job:done");
}

TEST_F(LeaderboardFixture, AFolderOrFifoAtTheDaysPremarketFileIsNoFile)
{
    chart.otherwise([](auto const&) { return FakeResponse::status_only(404); });
    for (auto const kind : testkit::ODD_FILES) {
        SCOPED_TRACE(testkit::odd_file_name(kind));
        // A folder or FIFO at the premarket path counts as no file, so the fallback list is
        // fetched. Earlier rounds' events are cut off by index before the checks.
        testkit::place_odd_file(output / "premarket_prep_20261216.csv", kind);
        std::size_t const before = t.shell->events().size();
        auto events = run();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(log_lines(events).at(0), "Fetching 1m intraday for 25 tickers + QQQ...");
        EXPECT_EQ(events.back().name, "job:done");
        EXPECT_FALSE(mentions_internal_error(events));
    }
}

TEST_F(LeaderboardFixture, ADeadChartServiceStillGivesAFileOfNoDataRows)
{
    premarket_file("Ticker\r\nNVDA\r\nAMD\r\n");
    {
        FakeServer gone;
        settings.chart_base_url = gone.base_url();
    }
    auto const events = run();
    EXPECT_EQ(events.back().name, "job:done");
    // With no data, the file is just the heading, two no-data rows, the unavailable line and the
    // same notice twice in a row.
    std::vector<std::string> const expected {
        "",
        std::string(95, '='),
        "  INTRADAY SCORES as of 10:35 AM ET",
        "  Leadership = institutional strength  |  Tradeability = ease of trade  |  ORB = setup quality",
        std::string(95, '='),
        "",
        "  #    TICKER   LEAD   TRADE    ORB  CONF      VWAP@10   ORH BRK   RS@10%    EOD%  PM BIAS   PM#",
        "  " + std::string(95, '-'),
        no_data_line(1, "NVDA"),
        no_data_line(2, "AMD"),
        "  " + std::string(95, '-'),
        "  UNAVAILABLE (no intraday data, not scored): NVDA, AMD",
        "",
        "  No scoreable intraday data — every ticker is UNAVAILABLE.",
        "  No scoreable intraday data — every ticker is UNAVAILABLE.",
    };
    EXPECT_EQ(slurp(file), fmt::format("{}", fmt::join(expected, "\r\n")));
    auto lines = log_lines(events);
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);
}

TEST_F(LeaderboardFixture, WithOneTickerLiveThatTickerLeadsAndNoOtherIsNamed)
{
    // NVDA is listed last but has the only data, so it is ranked 1 and the others follow in file
    // order as unavailable.
    premarket_file("Ticker\r\nAMD\r\nTSLA\r\nNVDA\r\n");
    chart.on("GET", "/v8/finance/chart/NVDA", FakeResponse::json(rising_chart(180)));
    chart.on("GET", "/v8/finance/chart/QQQ", FakeResponse::json(rising_chart(500)));
    chart.otherwise([](auto const&) { return FakeResponse::status_only(404); });

    auto const events = run();
    ASSERT_EQ(events.back().name, "job:done");
    auto lines = log_lines(events);
    lines.erase(lines.begin());
    ASSERT_GE(lines.size(), 24u);
    EXPECT_TRUE(lines[8].starts_with("  1    NVDA  ")) << lines[8];
    EXPECT_EQ(lines[9], no_data_line(2, "AMD"));
    EXPECT_EQ(lines[10], no_data_line(3, "TSLA"));
    EXPECT_EQ(lines[12], "  UNAVAILABLE (no intraday data, not scored): AMD, TSLA");
    // Both focus reports name NVDA alone in each column.
    auto const focus = std::find(lines.begin(), lines.end(), "  MORNING FOCUS REPORT");
    ASSERT_NE(focus, lines.end());
    // From the first focus report to the end, neither unavailable ticker is named.
    for (auto line = focus; line != lines.end(); ++line) {
        EXPECT_EQ(line->find("AMD"), std::string::npos) << *line;
        EXPECT_EQ(line->find("TSLA"), std::string::npos) << *line;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](std::string const& line) { return line.starts_with("    1. NVDA  "); }),
        2);
}

TEST_F(LeaderboardFixture, AFailedWriteOrClientEndsInJobError)
{
    chart.otherwise([](auto const&) { return FakeResponse::status_only(404); });
    // A regular file stands where the output folder would be. Writing through it directly first
    // yields the exact error text the job must report.
    fs::path const blocked = dir.path() / "blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    auto const refused = write_file_atomic(blocked / "intraday_leader_20261216_1035.txt", "x");
    ASSERT_FALSE(refused);

    struct Case {
        char const* name;
        std::function<void(IntradayLeaderSettings&)> arrange;
        std::string error;
        std::size_t requests;
    };
    // With no premarket file, the write fails only after all 26 fetches, the 25 fallback tickers
    // plus QQQ. A failing make_client ends the job before any request.
    std::vector<Case> const cases {
        { "the output path is a file", [&](IntradayLeaderSettings& s) { s.output_folder = blocked; },
            describe_data_error(refused.error()), 26 },
        { "no client",
            [](IntradayLeaderSettings& s) {
                s.make_client = [] { return DataResult<HttpClient>(fail(DataError::other("TLS back end unavailable"))); };
            },
            "TLS back end unavailable", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // settings is saved and restored around each run so one case's change does not carry into
        // the next.
        IntradayLeaderSettings saved = settings;
        c.arrange(settings);
        chart.clear_requests();
        std::size_t const before = t.shell->events().size();
        auto events = run();
        settings = saved;
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "job:error");
        EXPECT_EQ(events.back().payload,
            nlohmann::json({ { "error", c.error }, { "job_id", job_id_of(events) }, { "kind", "intraday_leader" } })
                .dump());
        EXPECT_EQ(chart.request_count(), c.requests);
    }
}

TEST(DefaultJobBodies, TheIntradayLeaderboardHasItsBody)
{
    EXPECT_TRUE(default_job_bodies().find(JobKind::IntradayLeader));
}

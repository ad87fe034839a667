// The whole loop against a loopback market: a fixed clock and fixed service answers give a fixed
// "scan:state" payload and fixed scan files (kept under tests/data; rewrite them with
// HALVORN_UPDATE_GOLDEN=1 after a deliberate change), the opening five-minute view freezes once,
// and dead, failing or garbled services still give error rows and a published snapshot.

#include "recording_shell.h"
#include "scan_fake_market.h"

#include <halvorn/app/chat/assistant.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace halvorn;
using namespace halvorn::app_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Its date matches the 20250310 in the names of the context and output files.
Date const GOLDEN_DAY = date::year { 2025 } / date::March / date::day { 10 };

// Gives New York wall-clock times on the golden day, used to start the clock and to mark where
// loops stop.
NyDateTime at(int hh, int mm, int ss = 0)
{
    return ny_from_local(GOLDEN_DAY, hh, mm, ss).value();
}

fs::path const GOLDEN = fs::path(HALVORN_TEST_DATA) / "golden_scan_state.json";
fs::path const GOLDEN_FILES = fs::path(HALVORN_TEST_DATA) / "golden_scan_files";

bool updating_golden()
{
    char const* flag = std::getenv("HALVORN_UPDATE_GOLDEN");
    // Any non-empty value other than "0" turns on rewriting the kept files.
    return flag && *flag && std::string_view(flag) != "0";
}

std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the BOM and CRLF bytes, so the kept files are compared exactly.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    // Creating the parent folders lets the first rewrite make the golden_scan_files folder.
    std::ofstream(path, std::ios::binary) << text;
}

// The payload with its two ticker-keyed maps (hash-ordered on the wire) put in key order; every
// record keeps its own key order.
std::string normalized(std::string const& payload)
{
    // ordered_json keeps each record's key order from the wire; only the two maps are reordered,
    // by copying them through a sorted std::map.
    auto value = nlohmann::ordered_json::parse(payload);
    for (char const* key : { "states", "sqs" }) {
        std::map<std::string, nlohmann::ordered_json> sorted;
        for (auto& [name, entry] : value[key].items())
            sorted.emplace(name, entry);
        nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
        for (auto& [name, entry] : sorted)
            ordered[name] = entry;
        value[key] = ordered;
    }
    // Two-space indentation with a final newline gives one value per line, so the line-by-line
    // report below can name a useful line.
    return value.dump(2) + "\n";
}

// Compares with the kept text, or rewrites it when asked to.
void expect_golden(fs::path const& path, std::string const& actual)
{
    // When rewriting, the new text is written and then read back, so the comparison still runs and
    // passes.
    if (updating_golden())
        write_text(path, actual);
    auto const kept = read_text(path);
    if (actual == kept)
        return;
    // Name the first line that differs rather than printing both texts whole.
    std::istringstream a(actual), k(kept);
    std::string line_a, line_k;
    int number = 0;
    while (true) {
        ++number;
        bool more_a = static_cast<bool>(std::getline(a, line_a));
        bool more_k = static_cast<bool>(std::getline(k, line_k));
        if (!more_a && !more_k)
            break;
        // A line that differs, or one text ending before the other, is reported with its number.
        if (line_a != line_k || more_a != more_k) {
            ADD_FAILURE() << path << " differs at line " << number << ":\n  now:  " << line_a << "\n  kept: " << line_k;
            return;
        }
    }
    // Reached when every line matches but the texts still differ; for example, "x\n" and "x" both
    // read as the single line "x".
    ADD_FAILURE() << path << " differs";
}

// Compares with the kept text, never rewriting it.
void expect_golden_unchanged(fs::path const& path, std::string const& actual)
{
    // Used where another test owns the kept file, so it is never rewritten, even with
    // HALVORN_UPDATE_GOLDEN set.
    EXPECT_TRUE(actual == read_text(path)) << path << " differs";
}

// A loopback port with nothing listening.
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so the kernel picks a free port; closing the socket leaves
    // nothing listening, and connections there are refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

struct ScanLoopOnLoopback : ::testing::Test {
    TestApp t;
    std::shared_ptr<ScanShared> shared = std::make_shared<ScanShared>();
    testkit::TempDir output;
    // The fake market reads the same manual clock, so its answers follow the fixture's simulated
    // time.
    ManualClock clock { at(10, 5) };
    FakeMarket market { clock, GOLDEN_DAY };
    std::shared_ptr<Runtime> fetches = std::make_shared<Runtime>(1);
    std::unique_ptr<ScanCycle> cycle;

    ScanLoopOnLoopback()
    {
        // Both states are registered with the app before any cycle is built.
        t.states->manage(shared);
        t.states->manage(std::make_shared<JobState>());
    }

    void write_context_files()
    {
        // Three tickers with their prep fields, and a breadth file with HIGH caution; the kept
        // snapshot reflects these values.
        write_text(output.path() / "premarket_prep_20250310.csv",
            "\xEF\xBB\xBFTicker,Bias,Fade Risk,Fakeout Risk,Macro Status,Breadth Status,VIX Status\r\n"
            "QQQ,BULLISH,LOW,LOW,CPI 08:30 ET,NORMAL,ELEVATED\r\n"
            "NVDA,bearish,HIGH,LOW,CPI 08:30 ET,NORMAL,ELEVATED\r\n"
            "TSLA,BULLISH,LOW,HIGH,CPI 08:30 ET,NORMAL,ELEVATED\r\n");
        write_text(output.path() / "breadth_context_20250310.csv",
            "\xEF\xBB\xBF" "breadth_caution_level,breadth_warning_tags\r\nHIGH,NARROW_LEADERSHIP\r\n");
    }

    void start(ScanEndpoints endpoints, bool schwab = false)
    {
        ScanLoopConfig config;
        config.cycle.clock = &clock;
        config.cycle.output_folder = output.path();
        // If a refresh is already signalled, returns true at once; otherwise it moves the manual
        // clock forward one period and returns false, so loops run in simulated time without
        // sleeping.
        config.cycle.wait = [this](ScanShared& target, std::chrono::milliseconds period) {
            if (target.refresh.wait_for(0ms))
                return true;
            clock.advance(period);
            return false;
        };
        config.endpoints = std::move(endpoints);
        // With schwab set, every account gets the secret "fake-" plus its name; otherwise there is
        // none.
        config.secrets = [schwab](std::string_view account) -> std::optional<std::string> {
            if (!schwab)
                return std::nullopt;
            return "fake-" + std::string(account);
        };
        auto yahoo = build_scan_yahoo_client();
        // A failed ASSERT only returns from start, leaving cycle null for the test body.
        ASSERT_TRUE(yahoo);
        // The cycle uses the fake clock, wait and output folder from config.cycle, and a full pass
        // built from the same config, the shared fetch runtime and the Yahoo client.
        cycle = std::make_unique<ScanCycle>(t.app, shared, config.cycle, make_full_pass(shared, fetches, config, *yahoo));
    }

    std::vector<std::string> states_sent() const
    {
        std::vector<std::string> out;
        // The payloads are kept in send order, so index 0 is the first pass.
        for (auto const& event : t.shell->events()) {
            if (event.name == "scan:state")
                out.push_back(event.payload);
        }
        return out;
    }

    // Ticks with the fake wait until the clock reaches `until`.
    void run_until(NyDateTime until)
    {
        // Each tick is followed by a wait that advances the clock, so the loop ends once simulated
        // time reaches until.
        while (clock.now() < until) {
            cycle->tick();
            cycle->wait();
        }
    }
};

}

TEST_F(ScanLoopOnLoopback, AFixedMorningGivesTheKeptSnapshotAndFiles)
{
    write_context_files();
    market.fail_ticker("CAT", testkit::FakeResponse::status_only(500));
    start(market.endpoints());
    // A single tick at 10:05 produces the one published state compared below.
    ASSERT_TRUE(cycle->tick());

    auto sent = states_sent();
    ASSERT_EQ(sent.size(), 1u);
    expect_golden(GOLDEN, normalized(sent[0]));
    {
        std::shared_lock lock(shared->snapshot_lock);
        ASSERT_TRUE(shared->snapshot);
        EXPECT_EQ(shared->snapshot->version, 1u);
        // What the assistant is told about the same morning.
        std::vector<FollowRow> const follow { { "QQQ", true, 1 }, { "NVDA", false, 2 } };
        expect_golden(fs::path(HALVORN_TEST_DATA) / "golden_turn_context.txt",
            build_turn_context({ "scanner", std::nullopt }, shared->snapshot.get(), follow));
    }

    // Each pair is an output file name and its kept copy; the dated files are kept under undated
    // names.
    for (auto const& [name, kept] : std::vector<std::pair<std::string, std::string>> {
             { "trade_readiness_20250310.csv", "trade_readiness.csv" },
             { "key_levels_20250310.csv", "key_levels.csv" },
             { "scanner_state_latest.csv", "scanner_state_latest.csv" },
             { "scanner_state_20250310.csv", "scanner_state_daily.csv" },
         }) {
        ASSERT_TRUE(fs::exists(output.path() / name)) << name;
        expect_golden(GOLDEN_FILES / kept, read_text(output.path() / name));
    }
    auto const latest = read_text(output.path() / "scanner_state_latest.csv");
    EXPECT_TRUE(latest.starts_with("\xEF\xBB\xBFtimestamp,ticker,group,label,display_status,focus_status,"));
    // CAT was failed with HTTP 500, so its row carries an error and is left out of the scanner
    // file.
    EXPECT_EQ(latest.find("CAT,"), std::string::npos) << "an error row has no scanner line";
    EXPECT_NE(read_text(output.path() / "trade_readiness_20250310.csv").find("\r\n"), std::string::npos);

    // The next minute's pass appends its block to the day's file under the one header.
    run_until(at(10, 6, 1));
    ASSERT_EQ(states_sent().size(), 2u);
    auto const daily = read_text(output.path() / "scanner_state_20250310.csv");
    auto count = [](std::string const& text, std::string const& part) {
        std::size_t n = 0;
        for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(daily, "timestamp,ticker"), 1u);
    // The 10:05 and 10:06 blocks have the same number of lines, and the latest file keeps only the
    // 10:06 block.
    EXPECT_EQ(count(daily, "2025-03-10 10:05:00,"), count(daily, "2025-03-10 10:06:00,"));
    EXPECT_EQ(count(read_text(output.path() / "scanner_state_latest.csv"), "2025-03-10 10:05:00,"), 0u);
}

TEST_F(ScanLoopOnLoopback, AFolderOrFifoAtTheDaysContextFilesIsNoFileAndThePassesGoOn)
{
    start(market.endpoints());
    std::size_t passes = 0;
    int minute = 5;
    // Each odd kind is placed at both context paths, then the loop runs to the next minute's :30
    // and must publish a state noting no premarket file and still write the latest file.
    for (auto const kind : testkit::ODD_FILES) {
        SCOPED_TRACE(testkit::odd_file_name(kind));
        testkit::place_odd_file(output.path() / "premarket_prep_20250310.csv", kind);
        testkit::place_odd_file(output.path() / "breadth_context_20250310.csv", kind);
        // Raising the minute gives each kind its own pass time.
        run_until(at(10, minute++, 30));
        auto const sent = states_sent();
        ASSERT_GT(sent.size(), passes);
        EXPECT_NE(sent.back().find("No premarket file loaded"), std::string::npos);
        EXPECT_TRUE(fs::exists(output.path() / "scanner_state_latest.csv"));
        passes = sent.size();
    }
}

TEST_F(ScanLoopOnLoopback, SchwabGivesTheSameSnapshotFromItsOwnAnswers)
{
    write_context_files();
    market.fail_ticker("CAT", testkit::FakeResponse::status_only(500));
    start(market.endpoints(), true);
    // With secrets present, this pass fetches through the Schwab endpoints of the fake market.
    ASSERT_TRUE(cycle->tick());
    auto sent = states_sent();
    ASSERT_EQ(sent.size(), 1u);
    auto payload = nlohmann::ordered_json::parse(sent[0]);

    // CAT's Schwab failure falls back to Yahoo, which fails it too.
    EXPECT_EQ(payload["data_source"], "schwab+fallback");
    ASSERT_TRUE(payload["schwab_auth"].is_object());
    EXPECT_EQ(payload["schwab_auth"]["ok"], true);
    EXPECT_EQ(payload["schwab_auth"]["reason"], "ok");
    EXPECT_TRUE(payload["schwab_auth"]["message"].is_null());
    {
        auto stored = **shared->schwab_auth.lock();
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->ok);
    }
    // Price history is fetched per ticker through Schwab, while quotes take a single request.
    EXPECT_FALSE(market.server().requests_to("/marketdata/v1/pricehistory").empty());
    EXPECT_EQ(market.server().requests_to("/marketdata/v1/quotes").size(), 1u);

    // With the two source fields reset, the rest of the payload must match the Yahoo golden
    // exactly.
    payload["data_source"] = "yahoo";
    payload["schwab_auth"] = nullptr;
    expect_golden_unchanged(GOLDEN, normalized(payload.dump()));
}

TEST_F(ScanLoopOnLoopback, TheOpeningFiveMinuteViewFreezesOnceAtNineFortyFive)
{
    start(market.endpoints());
    // Ticks at 9:44, 9:45 and 9:46, then one at 10:30, give the four states checked below.
    clock.set(at(9, 44, 0));
    run_until(at(9, 46, 1));
    clock.set(at(10, 30, 0));
    run_until(at(10, 30, 1));

    auto sent = states_sent();
    ASSERT_EQ(sent.size(), 4u);
    std::vector<nlohmann::ordered_json> views;
    for (auto const& payload : sent)
        views.push_back(nlohmann::ordered_json::parse(payload)["five_m"]);
    EXPECT_EQ(views[0]["frozen"], false);
    EXPECT_TRUE(views[0]["captured_at"].is_null());
    EXPECT_EQ(views[1]["frozen"], true);
    // Only the 9:45 pass captures the view; later passes repeat it unchanged.
    EXPECT_EQ(views[1]["captured_at"], "2025-03-10T09:45:00-04:00");
    EXPECT_EQ(views[1]["is_opening_capture"], true);
    EXPECT_EQ(views[2], views[1]) << "09:46: the capture stays";
    EXPECT_EQ(views[3], views[1]) << "10:30: the capture stays";
    EXPECT_FALSE(views[1]["rows"].empty());
}

TEST_F(ScanLoopOnLoopback, DeadFailingOrGarbledServicesGiveErrorRowsAndThePassesGoOn)
{
    struct Case {
        std::string name;
        std::function<void(FakeMarket&)> fault;
        bool dead;
        std::string error_prefix;
    };
    // Fails every universe ticker and the five extra sector tickers with the same response.
    auto everything = [](testkit::FakeResponse response) {
        return [response](FakeMarket& m) {
            for (auto const& ticker : scan_universe())
                m.fail_ticker(ticker, response);
            for (auto const& ticker : { "XLK", "XLC", "XLU", "XLB", "XLRE" })
                m.fail_ticker(ticker, response);
        };
    };
    for (auto const& c : {
             Case { "closed port", {}, true, "network: " },
             Case { "HTTP 500", everything(testkit::FakeResponse::status_only(500)), false, "HTTP 500" },
             Case { "garbage", everything(testkit::FakeResponse::text("<html>rate limited</html>", 200, "text/html")),
                 false, "parse: " },
         }) {
        SCOPED_TRACE(c.name);
        TestApp app;
        auto slot = std::make_shared<ScanShared>();
        app.states->manage(slot);
        testkit::TempDir folder;
        ManualClock c_clock(at(10, 5));
        FakeMarket c_market(c_clock, GOLDEN_DAY);
        if (c.fault)
            c.fault(c_market);
        auto endpoints = c_market.endpoints();
        if (c.dead)
            endpoints = { "http://127.0.0.1:" + std::to_string(closed_port()), endpoints.schwab_market_data,
                endpoints.schwab_token_url };
        ScanLoopConfig config;
        config.cycle.clock = &c_clock;
        config.cycle.output_folder = folder.path();
        config.cycle.wait = [&](ScanShared& target, std::chrono::milliseconds period) {
            if (target.refresh.wait_for(0ms))
                return true;
            c_clock.advance(period);
            return false;
        };
        config.endpoints = endpoints;
        // No secrets, so these passes fetch without Schwab.
        config.secrets = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
        ScanCycle loop(app.app, slot, config.cycle, make_full_pass(slot, fetches, config, build_scan_yahoo_client().value()));

        while (c_clock.now() < at(10, 6, 1)) {
            loop.tick();
            loop.wait();
        }
        std::vector<nlohmann::json> sent;
        for (auto const& event : app.shell->events()) {
            if (event.name == "scan:state")
                sent.push_back(nlohmann::json::parse(event.payload));
        }
        // The failing fetches must not delay the loop: the 10:06 pass still runs on time.
        ASSERT_EQ(sent.size(), 2u) << "10:05 and, on time, 10:06";
        EXPECT_EQ(sent[1]["as_of"], "2025-03-10T10:06:00-04:00");
        auto const& rows = sent[0]["tickers"];
        // All 25 universe rows are error rows with the case's error prefix and a null price.
        ASSERT_EQ(rows.size(), 25u);
        for (auto const& row : rows) {
            ASSERT_TRUE(row["error"].is_string()) << row["ticker"];
            EXPECT_TRUE(row["error"].get<std::string>().starts_with(c.error_prefix)) << row["error"];
            EXPECT_TRUE(row["current"].is_null());
        }
        EXPECT_EQ(sent[0]["sector_extra"].size(), 5u);
        EXPECT_EQ(sent[0]["confidence"]["level"], "RED");
        // With no priced row, neither the scanner file nor the readiness file is written.
        EXPECT_FALSE(fs::exists(folder.path() / "scanner_state_latest.csv")) << "no priced row, no scanner file";
        EXPECT_FALSE(fs::exists(folder.path() / "trade_readiness_20250310.csv"));
    }
}

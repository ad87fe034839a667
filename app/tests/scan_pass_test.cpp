/*
 * Checks the pure steps of a scan pass one at a time. It covers reading the day's pre-market and
 * breadth CSV files from a folder, SQS badges from card JSON, per-row states and objects, and the
 * readiness score and its cut. It also covers the market tape read from the benchmark rows, the
 * breakout census and the data confidence level. Each test builds its inputs in place, through a
 * temporary folder or small ScanRow builders, and compares the results with a table of cases.
 * TODAY fixes the date that file names and previous-day checks are measured against.
 */
#include <halvorn/app/scan/pass.h>

#include <halvorn/app/scan/snapshot.h>
#include <halvorn/core/five_m.h>
#include <halvorn/core/tickers.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace halvorn;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// March 4, 2025: today's files end in _20250304, and a file ending in _20250303 counts as the
// previous day's.
constexpr Date TODAY { date::year { 2025 }, date::month { 3 }, date::day { 4 } };

class TempFolder {
public:
    // The folder name joins the test run's random seed with this object's address, so two
    // TempFolders alive at once get different paths; any leftover folder of that name is removed
    // before it is created again.
    TempFolder()
    {
        m_path = fs::temp_directory_path()
            / ("halvorn-pass-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }
    void write(std::string const& name, std::string const& text) const
    {
        // Binary mode writes the text byte for byte, line endings included.
        std::ofstream(m_path / name, std::ios::binary) << text;
    }

private:
    fs::path m_path;
};

// Column order of the pre-market file; a data row such as the first one below fills bias, fade
// risk, fakeout risk, then the macro, breadth and VIX statuses in this order.
constexpr char PREMARKET_HEADER[]
    = "Ticker,Bias,Fade Risk,Fakeout Risk,Macro Status,Breadth Status,VIX Status\n";

// One folder setup and what it should give: whether a pre-market file was found, whether it is a
// previous day's, whether it was read, the hint tickers, the macro status, the breadth caution
// level and tags, and whether the breadth file is a previous day's.
struct FilesCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    bool found, previous_day, read_ok;
    Texts hint_tickers;
    std::string macro_status, caution, tags;
    bool breadth_previous_day;
};

TEST(PremarketContext, FromTheDaysFiles)
{
    std::string const today_pm = "premarket_prep_20250304.csv";
    std::string const today_br = "breadth_context_20250304.csv";
    // A previous day's pre-market file is found and flagged but not read, so it gives no hints or
    // statuses. Today's file wins over an older one, and rows with missing cells or an empty
    // ticker still give hints. Breadth values come from the first data row. A missing caution
    // column gives an empty text, while no file, no data rows or only yesterday's file leave
    // UNAVAILABLE.
    std::vector<FilesCase> const cases {
        { "no files", {}, false, false, false, {}, "", "UNAVAILABLE", "UNAVAILABLE", false },
        { "yesterday's pre-market file",
            { { "premarket_prep_20250303.csv",
                std::string(PREMARKET_HEADER) + "QQQ,Long,Low,Low,OK,OK,OK\n" } },
            true, true, false, {}, "", "UNAVAILABLE", "UNAVAILABLE", false },
        { "today's file beside an older one",
            { { "premarket_prep_20250303.csv", std::string(PREMARKET_HEADER) + "OLD,x,x,x,old,x,x\n" },
                { today_pm,
                    std::string(PREMARKET_HEADER) + "QQQ,Long,Low,High,CLEAR,Neutral,Calm\nSPY\n,,,\n" } },
            true, false, true, { "QQQ", "SPY", "" }, "CLEAR", "UNAVAILABLE", "UNAVAILABLE", false },
        { "today's file without a Ticker column", { { today_pm, "Bias,Macro Status\nLong,CLEAR\n" } }, true,
            false, true, {}, "CLEAR", "UNAVAILABLE", "UNAVAILABLE", false },
        { "today's file with no data rows", { { today_pm, PREMARKET_HEADER } }, true, false, true, {}, "",
            "UNAVAILABLE", "UNAVAILABLE", false },
        { "an unreadable file counts as none", { { today_pm, "Ticker\n\xFF\xFE\n" } }, false, false, false,
            {}, "", "UNAVAILABLE", "UNAVAILABLE", false },
        { "today's breadth file",
            { { today_br, "breadth_caution_level,x,breadth_warning_tags\nHIGH,1,NARROW|WEAK\n" } }, false,
            false, false, {}, "", "HIGH", "NARROW|WEAK", false },
        { "today's breadth file without the caution column",
            { { today_br, "breadth_warning_tags\nNARROW\n" } }, false, false, false, {}, "", "", "NARROW",
            false },
        { "today's breadth file without data rows",
            { { today_br, "breadth_caution_level,breadth_warning_tags\n" } }, false, false, false, {}, "",
            "UNAVAILABLE", "UNAVAILABLE", false },
        { "yesterday's breadth file", { { "breadth_context_20250303.csv", "breadth_caution_level\nLOW\n" } },
            false, false, false, {}, "", "UNAVAILABLE", "UNAVAILABLE", true },
    };
    // Each case gets a fresh folder, so one case's files never reach the next; SCOPED_TRACE puts
    // the case name on every failure.
    for (FilesCase const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (auto const& [name, text] : c.files)
            folder.write(name, text);
        PremarketContext context = load_premarket_context(folder.path(), TODAY);
        EXPECT_EQ(context.premarket_found, c.found);
        EXPECT_EQ(context.premarket_previous_day, c.previous_day);
        EXPECT_EQ(context.read_ok, c.read_ok);
        Texts tickers;
        for (PremarketHint const& hint : context.hints)
            tickers.push_back(hint.ticker);
        EXPECT_EQ(tickers, c.hint_tickers);
        EXPECT_EQ(context.macro_status, c.macro_status);
        EXPECT_EQ(context.breadth_caution_level, c.caution);
        EXPECT_EQ(context.breadth_warning_tags, c.tags);
        EXPECT_EQ(context.breadth_previous_day, c.breadth_previous_day);
    }
}

// The statuses come from the first data row, and a short row leaves its missing hint cells as
// empty texts.
TEST(PremarketContext, HintCellsAndStatusesOfTheFirstRow)
{
    TempFolder folder;
    folder.write("premarket_prep_20250304.csv",
        std::string(PREMARKET_HEADER) + "QQQ,Long,Low,High,CLEAR,Neutral,Calm\nSPY,Short\n");
    PremarketContext context = load_premarket_context(folder.path(), TODAY);
    ASSERT_EQ(context.hints.size(), 2u);
    EXPECT_EQ(context.hints[0].bias, "Long");
    EXPECT_EQ(context.hints[0].fade_risk, "Low");
    EXPECT_EQ(context.hints[0].fakeout_risk, "High");
    EXPECT_EQ(context.hints[1].bias, "Short");
    EXPECT_EQ(context.hints[1].fade_risk, "");
    EXPECT_EQ(context.breadth_status, "Neutral");
    EXPECT_EQ(context.vix_status, "Calm");
}

// The score is kept only when the JSON value is an integer within std::int64_t, negatives
// included. A float such as 71.0, the text "71" and a value above that range all give 0. The grade
// is kept only from a string and is otherwise the dash. The side passes through unchanged.
TEST(SqsBadges, ScoreOnlyFromAnIntegerAndGradeOnlyFromAText)
{
    struct Case {
        char const* card;
        std::int64_t score;
        char const* grade;
    };
    Case const cases[] = {
        { R"({"score":71,"grade":"B"})", 71, "B" },
        { R"({"score":-3,"grade":"C"})", -3, "C" },
        { R"({"score":71.0,"grade":7})", 0, "—" },
        { R"({"score":"71"})", 0, "—" },
        { R"({"score":18446744073709551615,"grade":null})", 0, "—" },
        { R"({})", 0, "—" },
    };
    for (Case const& c : cases) {
        SqsBadge badge = sqs_badge_from_card("long", Json::parse(c.card));
        EXPECT_EQ(badge.score, c.score) << c.card;
        EXPECT_EQ(badge.grade, c.grade) << c.card;
        EXPECT_EQ(badge.side, "long");
    }
}

// A row with only a ticker and an optional label, every other field at its default.
ScanRow labelled(std::string ticker, std::optional<std::string> label)
{
    ScanRow row;
    row.ticker = std::move(ticker);
    row.label = std::move(label);
    return row;
}

// Six rows give five badges because a ticker's later row replaces its earlier one: the first row's
// side gives way to long. The chop label, a missing label and an error row all read chop. Once the
// later row is replaced, the first row's label, which holds both Watch and Short, reads watch.
TEST(SqsBadges, SideWordPerRowAndLaterRowsReplaceEarlier)
{
    std::vector<ScanRow> rows { labelled("AMD", "Fakeout Watch Short"), labelled("NVDA", "Inside ORB / Chop"),
        labelled("META", std::nullopt), labelled("TSLA", "ORB Short Retest Holding"),
        labelled("AMD", "Relative Strength Long"), error_scan_row("XOM", "HTTP 500") };
    auto now = ny_from_local(TODAY, 10, 5);
    ASSERT_TRUE(now);
    auto badges = build_sqs_map(rows, *now);
    ASSERT_EQ(badges.size(), 5u);
    EXPECT_EQ(badges.at("AMD").side, "long");
    EXPECT_EQ(badges.at("NVDA").side, "chop");
    EXPECT_EQ(badges.at("META").side, "chop");
    EXPECT_EQ(badges.at("TSLA").side, "short");
    EXPECT_EQ(badges.at("XOM").side, "chop");

    rows[4] = labelled("GOOG", std::nullopt);
    EXPECT_EQ(build_sqs_map(rows, *now).at("AMD").side, "watch");
}

// Both builders keep row order, and an error row still gets an object that carries its error text.
TEST(ScanPassRows, StatesAndObjectsInRowOrder)
{
    std::vector<ScanRow> rows { labelled("SPY", std::nullopt), error_scan_row("QQQ", "HTTP 500") };
    auto states = build_states(rows);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].first, "SPY");
    EXPECT_EQ(states[1].first, "QQQ");
    auto objects = row_objects(rows);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].ticker, "QQQ");
    EXPECT_EQ(objects[1].object["error"], "HTTP 500");
}

// current 102.5 puts the round number 2.4 % away; with no confirmation inputs (neutral 50) a PDH at
// these prices gives location 87, 66 and 65, so readiness 72, 60 and 59.
RowObject readiness_object(std::string ticker, double pdh, Json error = nullptr)
{
    // The error field defaults to JSON null; the cut below treats some other error values as no
    // error too.
    Json object { { "ticker", ticker }, { "current", 102.5 }, { "pdh", pdh }, { "error", std::move(error) } };
    return RowObject { std::move(ticker), std::move(object) };
}

// Reduces records to ticker and score pairs, so one comparison checks both order and values.
std::vector<std::pair<std::string, std::int64_t>> scored(std::vector<ReadinessAssessment> const& records)
{
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (ReadinessAssessment const& r : records)
        out.emplace_back(r.ticker, r.readiness);
    return out;
}

// Scores below 60 drop out, as B59 does, and so do rows whose error is a non-empty text or true.
// An empty text or 0 as the error is kept. The row with no ticker or error field in its object is
// scored under its RowObject ticker. The last row, with a null price and no PDH, is dropped. The
// 72s come first in row order, then A60.
TEST(ScanPassReadiness, CutAtSixtyHighestFirstTiesInRowOrder)
{
    RowObject no_ticker { "LLY", Json { { "current", 102.5 }, { "pdh", 102.81 } } };
    std::vector<RowObject> objects { readiness_object("A60", 102.98), readiness_object("B59", 102.99),
        readiness_object("C72", 102.81), readiness_object("D72", 102.81, ""),
        readiness_object("E72", 102.81, "HTTP 500"), readiness_object("F72", 102.81, true),
        readiness_object("G72", 102.81, 0), no_ticker, RowObject { "H", Json { { "current", nullptr } } } };
    using Scored = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(scored(build_readiness(objects)),
        (Scored { { "C72", 72 }, { "D72", 72 }, { "G72", 72 }, { "LLY", 72 }, { "A60", 60 } }));
}

// A row priced at 100 on its VWAP, with the given VWAP status and a bar age in minutes that is one
// unless given.
ScanRow bench(std::string ticker, std::string status, std::optional<double> age = 1.0)
{
    ScanRow row;
    row.ticker = std::move(ticker);
    row.current = 100.0;
    row.vwap = 100.0;
    row.vwap_status = std::move(status);
    row.bar_age_min = age;
    return row;
}

// The four benchmark rows in the order the tape reads them.
std::vector<ScanRow> benches(std::string q, std::string s, std::string i, std::string soxx)
{
    return { bench("QQQ", q), bench("SPY", s), bench("IWM", i), bench("SOXX", soxx) };
}

// While open, a first-three benchmark age of 9.0 is named as stale and 8.0 is not. Ages are
// rounded, so 12.4 and 10.6 read 12m and 11m, and a missing age is not named. A stale second
// benchmark outranks an N/A status on the first. When closed, the same stale rows read risk-on. A
// fresh fourth benchmark above VWAP turns below/at/at into Sector Rotation, but at 9.0 minutes old
// the same statuses read Mixed. No rows, or an N/A status, give the waiting text with one bullet.
TEST(MarketTape, LabelColourAndAdvice)
{
    struct Case {
        std::vector<ScanRow> rows;
        bool open;
        std::string label, color, headline;
        std::size_t bullets;
    };
    std::vector<ScanRow> stale { bench("QQQ", "Above", 9.0), bench("SPY", "Above", 8.0),
        bench("IWM", "Above") };
    std::vector<ScanRow> two_stale { bench("QQQ", "Above", 12.4), bench("SPY", "Above", std::nullopt),
        bench("IWM", "Above", 9.0) };
    std::vector<Case> const cases {
        { benches("Above", "Above", "Above", "Above"), true, "Broad Risk-On — QQQ / SPY / IWM all above VWAP",
            "#00FF88", "LONGS have the tape behind them — shorts are fighting it", 3 },
        { benches("Below", "Below", "Below", "Above"), true,
            "Broad Risk-Off — QQQ / SPY / IWM all below VWAP", "#FF5A5A",
            "SHORTS have the tape behind them — longs are fighting it", 2 },
        { benches("Near", "Near", "Near", "Above"), true,
            "Flat / Undecided — QQQ / SPY / IWM all sitting at VWAP", "#8B98A8",
            "NO EDGE EITHER WAY — expect chop, size down or sit out", 3 },
        { benches("Above", "Near", "Below", "Below"), true,
            "Narrow Tech Leadership — QQQ above, IWM below VWAP", "#FFD166",
            "MEGA-CAP TECH ONLY — the rest of the market is not joining", 3 },
        { benches("Below", "Near", "Above", "Above"), true,
            "Small-Cap Leadership — IWM above, QQQ below VWAP", "#FFD166",
            "SMALL CAPS LEADING — risk appetite is broad, tech is lagging", 2 },
        { benches("Below", "Near", "Near", "Above"), true,
            "Sector Rotation — Semis leading, broad market mixed", "#FFD166",
            "SEMIS LEADING — favour semi names, the broad market is mixed", 2 },
        { benches("Above", "Below", "Above", "Above"), true, "Mixed — QQQ above · SPY below · IWM above VWAP",
            "#8B98A8", "MARKET IS UNDECIDED — no tape support in either direction", 3 },
        { { bench("QQQ", "Below"), bench("SPY", "Near"), bench("IWM", "Near"), bench("SOXX", "Above", 9.0) },
            true, "Mixed — QQQ below · SPY at · IWM at VWAP", "#8B98A8",
            "MARKET IS UNDECIDED — no tape support in either direction", 3 },
        { stale, true, "STALE FEED — no market tape read (QQQ 9m old); prices stopped updating", "#FF5A5A",
            "DO NOT TRADE OFF THIS — prices stopped updating", 2 },
        { two_stale, true,
            "STALE FEED — no market tape read (QQQ 12m old, IWM 9m old); prices stopped updating", "#FF5A5A",
            "DO NOT TRADE OFF THIS — prices stopped updating", 2 },
        { stale, false, "Broad Risk-On — QQQ / SPY / IWM all above VWAP", "#00FF88",
            "LONGS have the tape behind them — shorts are fighting it", 3 },
        { { bench("QQQ", "N/A"), bench("SPY", "Above"), bench("IWM", "Above") }, true,
            "Waiting for market-hours data — regular session bars not yet available", "#8B98A8",
            "Waiting on market-hours data", 1 },
        { {}, false, "Waiting for market-hours data — regular session bars not yet available", "#8B98A8",
            "Waiting on market-hours data", 1 },
        // QQQ fails for its status, yet a stale SPY still names the feed as the cause.
        { { bench("QQQ", "N/A"), bench("SPY", "Above", 10.6), bench("IWM", "Above") }, true,
            "STALE FEED — no market tape read (SPY 11m old); prices stopped updating", "#FF5A5A",
            "DO NOT TRADE OFF THIS — prices stopped updating", 2 },
    };
    for (Case const& c : cases) {
        MarketTape tape = build_market_tape(c.rows, c.open);
        EXPECT_EQ(tape.label, c.label);
        EXPECT_EQ(tape.color, c.color) << c.label;
        EXPECT_EQ(tape.headline, c.headline) << c.label;
        EXPECT_EQ(tape.bullets.size(), c.bullets) << c.label;
    }
}

// All but one universe ticker set to Coiling give 24 about to break and 1 no data, so the universe
// holds 25, and empty categories are left out. Only a ticker's first card counts, and tickers
// outside the universe are ignored. Entries follow a fixed label order rather than input order:
// failed break appears first in the input but is listed after breaking out.
TEST(Census, CountsUniverseTickersInStateOrder)
{
    std::vector<std::pair<std::string, BreakoutCard>> states;
    for (std::string const& ticker : scan_universe())
        if (ticker != "COST")
            states.push_back({ ticker, BreakoutCard { BreakoutState::Coiling, "", "", "", {} } });
    auto census = build_census(states);
    ASSERT_EQ(census.size(), 2u);
    EXPECT_EQ(census[0].label, "about to break");
    EXPECT_EQ(census[0].count, 24u);
    EXPECT_EQ(census[0].color, "#FFD166");
    EXPECT_EQ(census[1].label, "no data");
    EXPECT_EQ(census[1].count, 1u);
    EXPECT_EQ(census[1].color, "#5a6474");

    // The first card of a ticker counts; tickers outside the universe do not.
    states = { { "QQQ", BreakoutCard { BreakoutState::FailedBreak, "", "", "", {} } },
        { "QQQ", BreakoutCard { BreakoutState::BreakingOut, "", "", "", {} } },
        { "SPY", BreakoutCard { BreakoutState::BreakingOut, "", "", "", {} } },
        { "XLK", BreakoutCard { BreakoutState::BreakingDown, "", "", "", {} } } };
    Texts labels;
    for (CensusEntry const& entry : build_census(states))
        labels.push_back(entry.label + " " + std::to_string(entry.count));
    EXPECT_EQ(labels, (Texts { "breaking out 1", "failed break 1", "no data 23" }));
}

// Every universe ticker priced, above VWAP and one minute old: the clean baseline that the cases
// change.
std::vector<ScanRow> clean_rows()
{
    std::vector<ScanRow> rows;
    for (std::string const& ticker : scan_universe())
        rows.push_back(bench(ticker, "Above"));
    return rows;
}

// A context whose pre-market file was found and read, every other field at its default.
PremarketContext loaded()
{
    PremarketContext context;
    context.premarket_found = true;
    context.read_ok = true;
    return context;
}

// The tape label of a normal reading, used as the tape text in most confidence cases.
constexpr char RISK_ON[] = "Broad Risk-On — QQQ / SPY / IWM all above VWAP";

TEST(DataConfidence, LevelsAndReasons)
{
    struct Case {
        std::string name;
        std::vector<ScanRow> rows;
        bool open = true;
        std::string tape = RISK_ON;
        PremarketContext context = loaded();
        DataConfidenceLevel level;
        Texts reasons;
    };
    // Clears the price of the last n universe rows, which the reasons then list in row order.
    auto without = [](std::size_t n) {
        std::vector<ScanRow> rows = clean_rows();
        for (std::size_t i = 0; i < n; ++i)
            rows[rows.size() - 1 - i].current.reset();
        return rows;
    };
    auto with = [](auto change) {
        std::vector<ScanRow> rows = clean_rows();
        change(rows);
        return rows;
    };
    PremarketContext none;
    PremarketContext none_breadth_stale;
    none_breadth_stale.breadth_previous_day = true;
    PremarketContext yesterday = loaded();
    yesterday.premarket_previous_day = true;
    PremarketContext breadth_stale = loaded();
    breadth_stale.breadth_previous_day = true;

    // Six of 25 unpriced is 24% and amber, while 7 of 25 is 28% and red. The list stops after six
    // names with an ellipsis, and an error row counts as unpriced. Bar ages of 8.5 and 20 count as
    // frozen but 8.0 does not; two frozen give amber, three give red, and none count while closed.
    // A missing pre-market file gives one reason whatever the breadth flag. Of the two labels set,
    // only the one with a direction is reported as unconfirmed.
    std::vector<Case> const cases {
        { "all clean", clean_rows(), true, RISK_ON, loaded(), DataConfidenceLevel::Green,
            { "All tickers priced, feeds fresh, premarket context loaded, benchmark available." } },
        { "six unpriced", without(6), true, RISK_ON, loaded(), DataConfidenceLevel::Amber,
            { "6 of 25 tickers have no price data (24%): XLV, LLY, XLY, XLP, WMT, COST" } },
        { "seven unpriced, one by its error", with([](auto& rows) {
             for (std::size_t i = 0; i < 6; ++i)
                 rows[rows.size() - 1 - i].current.reset();
             rows[0] = error_scan_row("QQQ", "HTTP 500");
         }),
            true, RISK_ON, loaded(), DataConfidenceLevel::Red,
            { "7 of 25 tickers have no price data (28%): QQQ, XLV, LLY, XLY, XLP, WMT…" } },
        { "no rows at all", {}, false,
            "Waiting for market-hours data — regular session bars not yet available", loaded(),
            DataConfidenceLevel::Red,
            { "25 of 25 tickers have no price data (100%): QQQ, SPY, IWM, SOXX, SMH, AMD…",
                "Market Tape has no reading yet — no regime to lean on." } },
        { "two frozen", with([](auto& rows) { rows[5].bar_age_min = 8.5, rows[7].bar_age_min = 20.0; }), true,
            RISK_ON, loaded(), DataConfidenceLevel::Amber, { "2 ticker(s) have a frozen feed: AMD, META" } },
        { "three frozen, 8.0 is not", with([](auto& rows) {
             rows[5].bar_age_min = 8.5, rows[6].bar_age_min = 8.0, rows[7].bar_age_min = 20.0,
             rows[8].bar_age_min = 9.0;
         }),
            true, RISK_ON, loaded(), DataConfidenceLevel::Red,
            { "3 ticker(s) have a frozen feed: AMD, META, TSLA" } },
        { "frozen does not count while closed", with([](auto& rows) { rows[5].bar_age_min = 50.0; }), false,
            RISK_ON, loaded(), DataConfidenceLevel::Green,
            { "All tickers priced, feeds fresh, premarket context loaded, benchmark available." } },
        { "stale tape", clean_rows(), true,
            "STALE FEED — no market tape read (QQQ 9m old); prices stopped updating", loaded(),
            DataConfidenceLevel::Red, { "Market Tape cannot be computed — index feeds are stale." } },
        { "QQQ benchmark unavailable",
            with([](auto& rows) { rows[3].rs_qqq_unavailable = rows[4].rs_qqq_unavailable = true; }), true,
            RISK_ON, loaded(), DataConfidenceLevel::Amber,
            { "QQQ benchmark unavailable — relative strength is not being scored." } },
        { "no pre-market file, whatever the breadth file", clean_rows(), true, RISK_ON, none_breadth_stale,
            DataConfidenceLevel::Amber,
            { "No premarket file loaded — PDH/PDL/PMH/PML levels, macro risk and breadth are all "
              "unavailable." } },
        { "pre-market file of a previous day", clean_rows(), true, RISK_ON, yesterday,
            DataConfidenceLevel::Red,
            { "Premarket file is from a PREVIOUS day — its levels do not describe today's session." } },
        { "stale breadth", clean_rows(), true, RISK_ON, breadth_stale, DataConfidenceLevel::Amber,
            { "Breadth data is stale — market health is a previous session's reading." } },
        { "unconfirmed directional setup", with([](auto& rows) {
             rows[5].label = "ORB Long Confirming";
             rows[6].label = "VWAP Reclaim Watch";
         }),
            true, RISK_ON, loaded(), DataConfidenceLevel::Amber,
            { "1 directional setup(s) are missing part of their confirmation data: AMD" } },
    };
    for (Case const& c : cases) {
        DataConfidence confidence = build_data_confidence(c.rows, c.open, c.tape, c.context);
        EXPECT_EQ(confidence.level, c.level) << c.name;
        EXPECT_EQ(confidence.reasons, c.reasons) << c.name;
    }
    // No rows and no pre-market file give red, clean rows without the file give amber, and clean
    // rows with it give green. Each level brings its own colour and headline.
    DataConfidence red = build_data_confidence({}, false, RISK_ON, none);
    EXPECT_EQ(red.color, "#FF5A5A");
    EXPECT_EQ(red.headline, "Do not trust this screen — core data is missing or frozen");
    DataConfidence amber = build_data_confidence(clean_rows(), true, RISK_ON, none);
    EXPECT_EQ(amber.color, "#FFD166");
    EXPECT_EQ(amber.headline, "Partially degraded — some inputs are missing or stale");
    DataConfidence green = build_data_confidence(clean_rows(), true, RISK_ON, loaded());
    EXPECT_EQ(green.color, "#00FF88");
    EXPECT_EQ(green.headline, "Data complete — every input on this screen loaded");
}

}

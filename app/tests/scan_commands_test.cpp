// scan_get_state and scan_select_ticker over a stored snapshot of hand-made rows.

#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/commands/scan.h>
#include <halvorn/app/scan/snapshot.h>
#include <halvorn/core/sqs.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

// Builds a New York time of day on the same session day as sample()'s as_of.
NyDateTime ny(int hh, int mm)
{
    return ny_from_local(date::year { 2025 } / date::March / date::day { 10 }, hh, mm).value();
}

// A row with every confirmation input present.
ScanRow confirmed_row(std::string ticker, std::optional<std::string> label)
{
    // The prices are ordered current 101.2 > orh 101.0 > vwap 100.6 > open 100.0, consistent with
    // the "Above" and "Above ORH" statuses and broke_orh.
    ScanRow row;
    row.ticker = std::move(ticker);
    row.current = 101.2;
    row.open_px = 100.0;
    row.vwap = 100.6;
    row.vwap_status = "Above";
    row.orh = 101.0;
    row.orl = 99.5;
    row.orb_status = "Above ORH";
    row.broke_orh = true;
    row.vol_ratio = 1.4;
    row.rs_vs_qqq = 0.3;
    row.rs_vs_spy = 0.2;
    row.rs_vs_sector = 0.1;
    row.label = std::move(label);
    return row;
}

// Every test gets a fresh TestApp and its own ScanShared, so stored snapshots never carry over
// between tests.
struct ScanCommands : ::testing::Test {
    TestApp t;
    std::shared_ptr<ScanShared> shared = std::make_shared<ScanShared>();

    // Registering the shared state with the app's StateRegistry is what lets the wired commands
    // reach it, so this runs before any call.
    ScanCommands() { t.states->manage(shared); }

    void store(ScanSnapshot snapshot)
    {
        std::unique_lock lock(shared->snapshot_lock);
        // The snapshot is replaced by a new pointer to an immutable value under the writer lock,
        // the way a scan pass would publish it.
        shared->snapshot = std::make_shared<ScanSnapshot const>(std::move(snapshot));
    }

    // Four scanned rows (QQQ unlabeled, NVDA long, TSLA fakeout-watch short, AMD with only an
    // error), plus XLK only in sector_extra.
    ScanSnapshot sample()
    {
        ScanSnapshot snapshot;
        snapshot.version = 3;
        snapshot.as_of = "2025-03-10T10:31:00-04:00";
        snapshot.phase = SessionPhase::Rth;
        snapshot.market_hours = true;
        snapshot.tickers.push_back(confirmed_row("QQQ", std::nullopt));
        snapshot.tickers.push_back(confirmed_row("NVDA", "ORB Long Confirming"));
        snapshot.tickers.push_back(confirmed_row("TSLA", "Fakeout Watch Short"));
        ScanRow bare;
        bare.ticker = "AMD";
        bare.error = "HTTP 500";
        snapshot.tickers.push_back(bare);
        ScanRow extra;
        extra.ticker = "XLK";
        extra.current = 200.0;
        snapshot.sector_extra.push_back(extra);
        return snapshot;
    }

    CommandAnswer call(std::string const& name, std::string const& args)
    {
        // An empty result means no command of that name is registered. Throwing fails the test
        // instead of dereferencing nothing.
        auto answer = call_command(t.app, name, args);
        if (!answer)
            throw std::runtime_error(name + " is not wired");
        return *answer;
    }
};

}

TEST_F(ScanCommands, BeforeTheFirstPassStateIsNullAndNoTickerCanBeSelected)
{
    auto state = call("scan_get_state", "{}");
    ASSERT_TRUE(state.ok);
    EXPECT_EQ(state.json, "null");
    auto detail = call("scan_select_ticker", R"({"ticker":"NVDA"})");
    ASSERT_FALSE(detail.ok);
    EXPECT_EQ(detail.error(), "no market snapshot yet");
}

TEST_F(ScanCommands, StateIsTheStoredSnapshotInItsEventForm)
{
    auto snapshot = sample();
    store(snapshot);
    auto state = call("scan_get_state", "{}");
    ASSERT_TRUE(state.ok);
    // The answer must equal the serialized snapshot text exactly, not just parse to the same JSON.
    EXPECT_EQ(state.json, serialize_scan_snapshot(snapshot));
}

TEST_F(ScanCommands, OnlyTheExactTickerOfAScannedRowIsFound)
{
    store(sample());
    struct Case {
        std::string args;
        std::string error;
    };
    for (auto const& c : {
             // Lowercase, empty and space-padded tickers show that lookup neither folds case nor
             // trims. XLK shows sector extras are not selectable. A misspelled key fails argument
             // parsing before any lookup.
             Case { R"({"ticker":"nvda"})", "nvda is not in the scanned universe" },
             Case { R"({"ticker":""})", " is not in the scanned universe" },
             Case { R"({"ticker":" NVDA"})", " NVDA is not in the scanned universe" },
             Case { R"({"ticker":"XLK"})", "XLK is not in the scanned universe" },
             Case { R"({"Ticker":"NVDA"})",
                 "invalid args `ticker` for command `scan_select_ticker`: command scan_select_ticker missing "
                 "required key ticker" },
         }) {
        auto answer = call("scan_select_ticker", c.args);
        ASSERT_FALSE(answer.ok) << c.args;
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST_F(ScanCommands, TheDetailCarriesFiveSortedKeysFromTheRowAndTheSetupEngine)
{
    store(sample());
    auto answer = call("scan_select_ticker", R"({"ticker":"NVDA"})");
    ASSERT_TRUE(answer.ok) << answer.json;
    // Checks the raw text: "breakout" must be the first key, and "color" the first key inside it.
    EXPECT_TRUE(answer.json.starts_with(R"({"breakout":{"color":)")) << answer.json;
    auto detail = answer.value();
    std::vector<std::string> keys;
    // A default nlohmann::json object keeps its keys sorted, so this order is alphabetical.
    for (auto const& [key, value] : detail.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "breakout", "chop_reason", "gaps", "report", "research_notes" }));

    EXPECT_EQ(detail["chop_reason"], (Json { { "kind", "no-setup" }, { "text", "no clean structure" } }));
    EXPECT_EQ(detail["gaps"], Json::array());
    EXPECT_EQ(detail["breakout"]["state"], "BREAKING_OUT");
    EXPECT_TRUE(detail["breakout"]["distance_pct"].is_number());
}

TEST_F(ScanCommands, TheSideWordOfTheLabelReachesTheSetupQualityCard)
{
    auto snapshot = sample();
    store(snapshot);
    auto const now = ny(10, 40);
    struct Case {
        std::string ticker;
        std::string side;
    };
    // The side follows from the label: "ORB Long Confirming" gives long, "Fakeout Watch Short"
    // gives watch, and no label gives chop.
    for (auto const& c : { Case { "NVDA", "long" }, Case { "TSLA", "watch" }, Case { "QQQ", "chop" } }) {
        auto detail = scan_select_ticker(*shared, c.ticker, now);
        ASSERT_TRUE(detail) << detail.error();
        // Dereferences the search result unchecked; all three tickers are in sample().
        auto const& row = *std::find_if(snapshot.tickers.begin(), snapshot.tickers.end(),
            [&](ScanRow const& r) { return r.ticker == c.ticker; });
        EXPECT_EQ((*detail)["report"], build_sqs_card(c.ticker, row, snapshot.tickers, now, c.side)) << c.ticker;
    }
}

TEST_F(ScanCommands, ARowWithoutDataHasNoDistanceAndEveryGap)
{
    store(sample());
    // AMD's row holds only a ticker and an error, so every confirmation input is absent.
    auto detail = scan_select_ticker(*shared, "AMD", ny(10, 40)).value();
    EXPECT_TRUE(detail["breakout"]["distance_pct"].is_null());
    EXPECT_EQ(detail["gaps"], (Json { "VWAP", "sector RS", "volume", "RS vs QQQ", "opening range" }));
    EXPECT_EQ(detail["chop_reason"]["kind"], "missing-data");
}

TEST_F(ScanCommands, SevenResearchNotesInTheOrderOfTheCardsComponents)
{
    store(sample());
    for (std::string ticker : { "NVDA", "AMD" }) {
        auto detail = scan_select_ticker(*shared, ticker, ny(10, 40)).value();
        auto const& notes = detail["research_notes"];
        // Each note must be an object with exactly two keys, factor and a non-empty note.
        ASSERT_EQ(notes.size(), 7u);
        std::vector<std::string> factors;
        for (auto const& note : notes) {
            EXPECT_EQ(note.size(), 2u);
            EXPECT_FALSE(note["note"].get<std::string>().empty());
            factors.push_back(note["factor"]);
        }
        EXPECT_EQ(factors,
            (std::vector<std::string> { "Market/Sector Context", "Relative Strength/Weakness", "ORB Structure",
                "VWAP Control", "Location/Risk-Reward", "Volume/Participation", "Time/Event Risk" }));
        // A rated setup's card names its components as the notes do.
        if (ticker == "NVDA") {
            for (auto const& factor : factors)
                EXPECT_TRUE(detail["report"]["components"].contains(factor)) << factor;
        }
    }
}

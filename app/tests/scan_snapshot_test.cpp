/*
 * Checks the JSON text written for scan snapshots and scan rows: each test serializes a
 * ScanSnapshot or ScanRow, parses it back with parse_ordered_json so key order survives, and
 * compares keys, values and exact text fragments. The empty snapshot pins the top-level wire order
 * and each empty default, while the filled one pins the key order of each sub-record. The row
 * tests compare the ordered text form with the sorted Json value from scan_row_to_value.
 * priced_row is the shared fixture: it has a NaN VWAP and a reason holding quotes, a backslash, a
 * tab and a non-ASCII dash.
 */
#include <halvorn/app/scan/snapshot.h>

#include <halvorn/core/alerts.h>
#include <halvorn/core/five_m.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Lists an object's keys in iteration order; on an OrderedJson that is the order of the parsed
// text, which every key-order assertion relies on.
std::vector<std::string> keys_of(OrderedJson const& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A row with a price, a NaN VWAP whose status reads N/A, and a confirmed upside five-minute state.
// collect_level_alerts yields one alert from it, so escaping, null output and the alert's VWAP
// knowledge can all be checked on one row.
ScanRow priced_row()
{
    ScanRow row;
    row.ticker = "NVDA";
    row.current = 120.5;
    row.vwap = NaN;
    row.vwap_status = "N/A";
    row.reason = "say \"hi\" \\ tab\there — ok";
    row.five_m.five_min_confirmed_side = "UPSIDE";
    row.five_m.five_min_confirmed_level = 120.0;
    row.five_m.five_min_status = "5M_UPSIDE_HOLDING";
    row.five_m.five_min_quality_score = 70;
    row.five_m.first_5m_bar_count = 5;
    return row;
}

TEST(ScanSnapshotJson, EmptySnapshotKeepsWireOrderAndEmptyContainers)
{
    ScanSnapshot snapshot;
    snapshot.version = 1;
    snapshot.as_of = "2025-03-03T09:31:00-05:00";
    snapshot.phase = SessionPhase::Rth;
    snapshot.market_hours = true;
    std::string text = serialize_scan_snapshot(snapshot);

    auto parsed = parse_ordered_json(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    // The sixteen top-level keys must come out in exactly this order; comparing keys_of fails on
    // any reordering even when every value matches.
    EXPECT_EQ(keys_of(*parsed),
        (std::vector<std::string> { "version", "as_of", "phase", "market_hours", "tickers", "states",
            "census", "tape", "confidence", "sqs", "five_m", "readiness", "key_levels", "sector_extra",
            "data_source", "schwab_auth" }));
    // No field of this snapshot holds a space, so any space in the text would come from
    // formatting: the output must be compact.
    EXPECT_EQ(text.find(' '), std::string::npos);
    // The fragments pin the defaults the test never set: containers are empty, unset captured_at
    // and schwab_auth are null, data_source defaults to yahoo, and schwab_auth closes the object
    // as the last key.
    for (char const* piece : { "\"version\":1,", "\"phase\":\"rth\"", "\"market_hours\":true",
             "\"tickers\":[]", "\"states\":{}", "\"sqs\":{}", "\"census\":[]",
             "\"five_m\":{\"rows\":[],\"frozen\":false,\"captured_at\":null,\"is_opening_capture\":false}",
             "\"data_source\":\"yahoo\"", "\"schwab_auth\":null}" })
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

TEST(ScanSnapshotJson, FilledSnapshotRecordsInTheirOrder)
{
    ScanSnapshot snapshot;
    snapshot.phase = SessionPhase::PreMarket;
    snapshot.tickers = { priced_row() };
    snapshot.states["NVDA"] = BreakoutCard { BreakoutState::Coiling, "h", "d", "#FFD166", std::nullopt };
    snapshot.census = { CensusEntry { 24, "about to break", "#FFD166" } };
    snapshot.tape = MarketTape { "Waiting", "#8B98A8", "Waiting on market-hours data", { "b1" } };
    snapshot.confidence
        = DataConfidence { DataConfidenceLevel::Amber, "#FFD166", "Partially", { "r1", "r2" } };
    snapshot.sqs["NVDA"] = SqsBadge { "long", 42, "B" };
    // The five-minute rows come from the same ticker rows, so the one alert built from
    // priced_row's NaN VWAP is what the vwap_known check inspects below.
    snapshot.five_m.rows = collect_level_alerts(snapshot.tickers);
    snapshot.five_m.frozen = true;
    snapshot.five_m.captured_at = "2025-03-03T09:45:10-05:00";
    // readiness and key_levels hold plain Json, which sorts its keys, so the dumps below list bias
    // before zone_side and current before ticker, whatever order they were written in.
    snapshot.readiness = { Json { { "zone_side", "above" }, { "bias", "LONG" } } };
    snapshot.key_levels = { Json { { "ticker", "NVDA" }, { "current", 1.0 } } };
    snapshot.data_source = DataSourceKind::SchwabWithFallback;
    snapshot.schwab_auth = SchwabAuthStatus { false, "expired", "Log in again", std::nullopt };
    std::string text = serialize_scan_snapshot(snapshot);
    auto parsed = parse_ordered_json(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    OrderedJson const& s = *parsed;

    EXPECT_EQ(s["phase"], "pre_market");
    EXPECT_EQ(dump_json(s["states"]),
        R"({"NVDA":{"state":"COILING","headline":"h","detail":"d","color":"#FFD166","distance_pct":null}})");
    EXPECT_EQ(dump_json(s["census"]), R"([{"count":24,"label":"about to break","color":"#FFD166"}])");
    EXPECT_EQ(keys_of(s["tape"]), (std::vector<std::string> { "label", "color", "headline", "bullets" }));
    EXPECT_EQ(dump_json(s["confidence"]),
        R"({"level":"AMBER","color":"#FFD166","headline":"Partially","reasons":["r1","r2"]})");
    EXPECT_EQ(dump_json(s["sqs"]), R"({"NVDA":{"side":"long","score":42,"grade":"B"}})");
    EXPECT_EQ(dump_json(s["readiness"]), R"([{"bias":"LONG","zone_side":"above"}])");
    EXPECT_EQ(dump_json(s["key_levels"]), R"([{"current":1.0,"ticker":"NVDA"}])");
    EXPECT_EQ(s["five_m"]["frozen"], true);
    EXPECT_EQ(s["five_m"]["captured_at"], "2025-03-03T09:45:10-05:00");
    EXPECT_EQ(s["data_source"], "schwab+fallback");
    EXPECT_EQ(
        dump_json(s["schwab_auth"]), R"({"ok":false,"reason":"expired","message":"Log in again","at":null})");
    // The stand-alone status serializer must produce byte for byte the text embedded in the
    // snapshot.
    EXPECT_EQ(serialize_schwab_auth_status(*snapshot.schwab_auth), dump_json(s["schwab_auth"]));

    // A NaN VWAP is null, yet the alert still knows the row has a VWAP.
    ASSERT_EQ(s["five_m"]["rows"].size(), 1u);
    EXPECT_EQ(s["five_m"]["rows"][0]["vwap_known"], true);
    // The alert object's thirteen keys in wire order; adding or moving a field breaks this list.
    EXPECT_EQ(keys_of(s["five_m"]["rows"][0]),
        (std::vector<std::string> { "ticker", "direction", "level", "current", "status", "vwap_ok",
            "vwap_known", "retest", "score", "notes", "incomplete", "bar_count", "data_warning" }));
    EXPECT_TRUE(s["tickers"][0]["vwap"].is_null());
}

TEST(ScanRowJson, BothFormsHoldTheSameValuesInTheirKeyOrders)
{
    // The same checks run on a priced row and on an error row, so the two forms must agree whether
    // readings are present or null.
    for (ScanRow const& row : { priced_row(), error_scan_row("AMD", "HTTP 500") }) {
        std::string text = serialize_scan_row(row);
        auto parsed = parse_ordered_json(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        std::vector<std::string> keys = keys_of(*parsed);
        // Every row carries all 41 keys, ticker first and five_min_data_warning last, the error
        // row included with null readings.
        ASSERT_EQ(keys.size(), 41u);
        EXPECT_EQ(keys.front(), "ticker");
        EXPECT_EQ(keys.back(), "five_min_data_warning");

        // scan_row_to_value returns the ticker beside a Json object. Because Json sorts its keys,
        // its dump starts at bar_age_min and ends at vwap_status, yet it must hold the same values
        // as the ordered text.
        RowObject value = scan_row_to_value(row);
        EXPECT_EQ(value.ticker, row.ticker);
        EXPECT_EQ(value.object, Json::parse(text)) << text;
        std::string object_text = dump_json(value.object);
        EXPECT_TRUE(object_text.starts_with("{\"bar_age_min\":")) << object_text;
        EXPECT_NE(object_text.find(",\"vwap_status\":"), std::string::npos);
        EXPECT_TRUE(object_text.ends_with("}"));
        EXPECT_EQ(std::prev(value.object.end()).key(), "vwap_status");
        EXPECT_TRUE(value.object["vwap"].is_null());
    }
}

TEST(ScanRowJson, ErrorRowCarriesTickerErrorAndNullReadings)
{
    ScanRow row = error_scan_row("AMD", "HTTP 500");
    auto parsed = parse_ordered_json(serialize_scan_row(row));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["ticker"], "AMD");
    EXPECT_EQ((*parsed)["error"], "HTTP 500");
    for (char const* key : { "current", "open_px", "vwap", "orh", "orl", "prev_close", "first_5m_high" })
        EXPECT_TRUE((*parsed)[key].is_null()) << key;
    EXPECT_TRUE((*parsed)["five_min_status"].is_string());
    // An error row yields no level alert, even though its five_min_status is still a string.
    EXPECT_TRUE(collect_level_alerts(std::vector<ScanRow> { row }).empty());
}

TEST(ScanRowJson, TextsAreEscapedAndNonAsciiStaysRaw)
{
    std::string text = serialize_scan_row(priced_row());
    EXPECT_NE(text.find(R"("reason":"say \"hi\" \\ tab\there — ok")"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u2014"), std::string::npos);
}

}

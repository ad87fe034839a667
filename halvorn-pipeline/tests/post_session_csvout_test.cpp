/*
 * Tests that graded trades and post-session scores become CSV rows, that each column settles on
 * one kind (integer, float, boolean or text) over every row, and that rendering writes exact
 * bytes: a UTF-8 byte-order mark, the header, CRLF row ends and quoted fields. The written helper
 * goes through write_csv and reads the file back, while header_line builds the expected header
 * text. The post-session tests also cover how premarket rows, context objects and a snapshot are
 * merged into 48 columns, and which defaults fill a column when its source is missing.
 */
#include <halvorn/pipeline/post_session/csvout.h>

#include <halvorn/data/csvio.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace halvorn;

namespace {

// Writes the header and the cells laid out for the header's column count, then returns the file's
// raw bytes so the comparison sees the BOM and CRLF exactly. The first test's path runs through an
// "out" folder that this file never creates, so that call only passes if write_csv makes it.
std::string written(std::filesystem::path const& path, std::span<const std::string_view> header,
    std::vector<JsonCsvRow> const& rows)
{
    // EXPECT rather than ASSERT, so a failed write still reaches the byte comparison, which then
    // shows what was or was not written.
    auto ok = write_csv(path, csv_header(header), rows_to_csv_cells(header.size(), rows));
    EXPECT_TRUE(ok);
    // Binary mode stops CRLF pairs being translated on platforms that convert line ends.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Joins the names with commas, without quoting, and ends with CRLF, e.g. {"a","b"} gives
// "a,b\r\n". It matches the rendered header only while no column name holds a comma, quote or line
// break.
std::string header_line(std::span<const std::string_view> names)
{
    std::string line;
    for (auto name : names)
        line += (line.empty() ? "" : ",") + std::string(name);
    return line + "\r\n";
}

}

TEST(TradeQualityCsv, ByteExactFileWithColumnKindsAndQuoting)
{
    // result_r holds 2, null and -1, so its column is float and prints "2.0", blank, "-1.0";
    // entry_price mixes 101.5 with 80, so 80 prints "80.0". Checklist items give PASS for true and
    // FAIL for false, and N/A for a null, the string "true" or a non-object. A short list leaves
    // its trailing slots blank, and a checklist object leaves all seven blank. The explanation
    // with a comma and quotes is quoted with its quotes doubled, and the embedded \n is quoted but
    // kept as a bare LF.
    std::vector<Json> graded = {
        Json::parse(R"({"ticker":"NVDA","trade_date":"2025-03-10","direction":"long","entry_time":"10:05:00",
          "entry_price":101.5,"exit_reason":"target","result_r":2,"won":true,"grade":"A","score_pct":85,
          "explanation":"Good, \"clean\" entry","checklist":[{"passed":true},{"passed":false},{"passed":null},
          {"passed":"true"},{"passed":true},{"passed":true},7]})"),
        Json::parse(R"({"ticker":"AMD","trade_date":"2025-03-10","entry_time":"09:50","entry_price":80,
          "result_r":null,"won":false,"grade":"U","score_pct":32,"explanation":"x",
          "checklist":[{"passed":true},{"passed":true},{"passed":true},{"passed":true},{"passed":true}]})"),
        Json::parse(R"({"ticker":"TSLA","trade_date":"2025-03-10","entry_time":"11:00","entry_price":200.25,
          "result_r":-1,"won":true,"grade":"C","score_pct":100,"explanation":"line\nbreak","checklist":{}})"),
    };
    auto rows = trade_quality_csv_row(graded);
    ASSERT_EQ(rows.size(), 3u);
    // Eleven trade fields plus seven checklist slots, as the rendered lines below show.
    EXPECT_EQ(rows[0].size(), 18u);
    testkit::TempDir dir;
    EXPECT_EQ(written(dir.path() / "out" / "trade_quality_20250310.csv", TRADE_QUALITY_CSV_HEADER, rows),
        "\xEF\xBB\xBF" + header_line(TRADE_QUALITY_CSV_HEADER)
            + "NVDA,2025-03-10,long,10:05:00,101.5,target,2.0,True,A,85,\"Good, \"\"clean\"\" entry\","
              "PASS,FAIL,N/A,N/A,PASS,PASS,N/A\r\n"
              "AMD,2025-03-10,,09:50,80.0,,,False,U,32,x,PASS,PASS,PASS,PASS,PASS,,\r\n"
              "TSLA,2025-03-10,,11:00,200.25,,-1.0,True,C,100,\"line\nbreak\",,,,,,,\r\n");

    // A longer checklist is not cut; its extra fields are text.
    Json nine = graded[1];
    // Nine items, two more than the seven slots; each {} reads N/A like any item without a boolean
    // passed.
    nine["checklist"] = Json::parse(R"([{"passed":true},{},{},{},{},{},{},{"passed":false},{"passed":true}])");
    auto long_rows = trade_quality_csv_row(std::vector<Json> { nine });
    // The eleven fields plus all nine checklist results.
    ASSERT_EQ(long_rows[0].size(), 20u);
    // An empty header and the flag false give neither a BOM nor a header line. Kinds are settled
    // over this one row, so entry_price 80 stays the integer "80" rather than the "80.0" it got
    // beside 101.5.
    EXPECT_EQ(render_csv({}, rows_to_csv_cells(18, long_rows), false),
        "AMD,2025-03-10,,09:50,80,,,False,U,32,x,PASS,N/A,N/A,N/A,N/A,N/A,N/A,FAIL,PASS\r\n");
}

TEST(CsvCells, ColumnKindsSettledOverAllRows)
{
    std::vector<JsonCsvRow> rows = {
        { 2, 1.5, true, nullptr, "N/A", Json::array({ 1 }), 5, true, 18446744073709551615ULL },
        { -1, 2, nullptr, nullptr, 4.25, Json::object(), nullptr, true },
        { 3 },
    };
    // Kinds are counted out to 10 columns over rows of 9, 8 and 1 cells. A null among integers
    // makes float (column 6: 5, null, absent prints "5.0"), and a null among booleans makes text
    // (column 2 prints "True" and a blank). Any string, array or object makes text, and a column
    // with no value at all (3 and 9) is text.
    auto kinds = csv_column_kinds(10, rows);
    EXPECT_EQ(kinds, (std::vector<ColumnKind> { ColumnKind::Integer, ColumnKind::Float, ColumnKind::Text,
                         ColumnKind::Text, ColumnKind::Text, ColumnKind::Text, ColumnKind::Float, ColumnKind::Boolean,
                         ColumnKind::Float, ColumnKind::Text }));
    // Rows are not padded to the column count: the one-cell row prints just "3", and the
    // eight-cell row prints eight fields.
    EXPECT_EQ(render_csv({}, rows_to_csv_cells(10, rows), false),
        "2,1.5,True,,N/A,[1],5.0,True,18446744073709552000\r\n" // beyond the signed range: a float
        "-1,2.0,,,4.25,{},,True\r\n"
        "3\r\n");
}

TEST(PostSessionCsv, ByteExactFileFromRowsKeyedByThePremarketHeaderNames)
{
    // Rows are keyed by display header names; the padded ticker and " 1.25 " still match and
    // parse, so both are trimmed. The second ticker has two rows, the first with lowercase
    // "bullish" and gap -3.1.
    std::vector<Json> premarket = {
        Json::parse(R"({"Ticker":" NVDA ","Bias":"BULLISH","Gap %":" 1.25 ","PMH":"121.5","PML":"119","PDH":"122","PDL":118})"),
        Json::parse(R"({"Ticker":"AMD","Bias":"bullish","Gap %":"-3.1","PMH":"n/a","PML":"NaN","PDH":"","PDL":"inf"})"),
        Json::parse(R"({"Ticker":"AMD","Bias":"NEUTRAL","Gap %":"9"})"), // columns 19-23 from here, bucket and flag not
    };
    // The second score row has a null leadership_score, no confidence, pm_bias or rs_at_1000, and
    // only two signals; these render as a blank, "?", "N/A" and blanks.
    std::vector<Json> scores = {
        Json::parse(R"({"ticker":"NVDA","leadership_score":65,"tradeability_score":70,"orb_quality_score":80,
          "confidence":"HIGH","pm_bias":"BULLISH","rs_at_1000":0.5,"eod_pct":1.2,"signals":{"orh_broken":true,
          "orl_broken":false,"above_vwap_at_945":true,"above_vwap_at_1000":true,"above_vwap_at_1030":true,
          "pct_session_above_vwap":80.5,"pdh_broken":false,"pdl_broken":false}})"),
        Json::parse(R"({"ticker":"AMD","leadership_score":null,"tradeability_score":20,"orb_quality_score":10,
          "eod_pct":-0.4,"signals":{"orh_broken":false,"above_vwap_at_1000":false}})"),
    };
    PostSessionContexts contexts;
    // Fills columns 23-25 and the event columns 41-42; the event name holds a comma, so the file
    // quotes it.
    contexts.macro = Json::parse(R"({"max_risk_score":7,"day_risk_level":"HIGH_RISK_DAY","orb_window_clear":false,
      "has_events":true,"events":[{"name":"CPI, core","time_et":"08:30"}]})");
    // futures, vix and breadth fill columns 28-33 as score/value pairs; with no composite_risk
    // set, columns 34-35 take the UNAVAILABLE defaults.
    contexts.futures = Json::parse(R"({"risk_score":3,"regime":"Risk-on"})");
    contexts.vix = Json::parse(R"({"risk_score":4,"vix":18.5})");
    contexts.breadth = Json::parse(R"({"risk_score":5,"breadth_ratio":1.25})");
    // Only the first ticker has a snapshot. Its 55/60/70 fill columns 36-38, and leadership 65
    // against 55 is a rise of exactly 10, read as "Strengthened"; the second ticker leaves 36-39
    // blank.
    std::vector<SnapshotEntry> snapshot = { { "NVDA",
        Json::parse(R"({"leadership_score":55,"tradeability_score":60,"orb_quality_score":70})") } };

    // One output row per score row, in score order; the three premarket rows add none.
    auto rows = post_session_csv_row(premarket, scores, "2025-03-10", contexts, snapshot);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 48u);
    // The AMD row takes its numbers from the later row, its bucket and flag from the first.
    EXPECT_EQ(rows[1][18], 9.0);
    testkit::TempDir dir;
    // Leadership prints 65.0 because the second row's null makes it float, while tradeability and
    // ORB stay integer. The level texts "119" and "122" become 119.0 and 122.0, and the second
    // ticker's levels are blank because its later row has none.
    EXPECT_EQ(written(dir.path() / "post_session_20250310.csv", POST_SESSION_CSV_HEADER, rows),
        "\xEF\xBB\xBF" + header_line(POST_SESSION_CSV_HEADER)
            + "NVDA,2025-03-10,1,65.0,70,80,HIGH,BULLISH,True,False,True,True,True,80.5,False,False,0.5,1.2,1.25,"
              "121.5,119.0,122.0,118.0,7,HIGH_RISK_DAY,False,,,3,Risk-on,4,18.5,5,1.25,UNAVAILABLE,"
              "RISK UNAVAILABLE \u2014 NOT COMPUTED,55.0,60.0,70.0,Strengthened,Y,\"CPI, core\",08:30,Y,DELIVERED,"
              "healthy,False,False\r\n"
              "AMD,2025-03-10,2,,20,10,?,N/A,False,,,False,,,,,,-0.4,9.0,,,,,7,HIGH_RISK_DAY,False,,,3,Risk-on,4,"
              "18.5,5,1.25,UNAVAILABLE,RISK UNAVAILABLE \u2014 NOT COMPUTED,,,,,Y,\"CPI, core\",08:30,Y,"
              "PREMARKET FADE,extended,True,False\r\n");
}

TEST(PostSessionCsv, LabelsTrendsBucketsAndContextDefaults)
{
    // Calls with one score row and the date "d", with premarket, contexts and snapshot empty by
    // default, and returns only the first output row.
    auto one = [](Json score_row, std::vector<Json> premarket = {}, PostSessionContexts contexts = {},
                   std::vector<SnapshotEntry> snapshot = {}) {
        return post_session_csv_row(premarket, std::vector<Json> { std::move(score_row) }, "d", contexts, snapshot)[0];
    };
    struct Label {
        const char* row;
        const char* label;
    };
    // Each case pairs a raw score row with its expected column-44 label. An orb_had_false_break of
    // 1 gives the fakeout label despite eod_pct 2, and an eod_pct written as the string "3" still
    // reaches the follow-through label.
    const Label labels[] = {
        { R"({"leadership_score":90,"eod_pct":2,"signals":{"orb_had_false_break":1,"orh_broken":true}})", "ORH FAKEOUT" },
        { R"({"leadership_score":90,"eod_pct":0,"signals":{"orh_broken":true,"above_vwap_at_1030":true}})", "CLEAN FOLLOW-THROUGH" },
        { R"({"leadership_score":55,"eod_pct":1.2,"signals":{"orh_broken":true,"above_vwap_at_1000":false,"above_vwap_at_1030":false}})", "DELIVERED" },
        { R"({"leadership_score":25,"eod_pct":1,"signals":{"orh_broken":false,"above_vwap_at_1000":null}})", "CHOP / LOW TRADEABILITY" },
        { R"({"leadership_score":50,"signals":{"orh_broken":false}})", "PREMARKET FADE" },
        { R"({"leadership_score":50,"eod_pct":"3","signals":{"orh_broken":true,"above_vwap_at_1030":true}})", "CLEAN FOLLOW-THROUGH" },
        { R"({"eod_pct":3})", "CHOP / LOW TRADEABILITY" },
    };
    // Streaming the raw row into the message names the failing case.
    for (const Label& l : labels)
        EXPECT_EQ(one(Json::parse(l.row))[44], l.label) << l.row;

    // A ticker without intraday data gets no session outcome: its status, and no fade flag for a
    // bullish call, every other column kept.
    Json const no_data = Json::parse(R"({"ticker":"NVDA","leadership_score":0,"tradeability_score":0,
        "orb_quality_score":0,"confidence":"UNAVAIL","data_available":false,"eod_pct":null,
        "signals":{"error":"no intraday data","status":"UNAVAILABLE"},"pm_bias":"BULLISH"})");
    // One premarket object; its gap of 3.0 is what gives "extended" at column 45.
    std::vector<Json> const bullish { { { "Ticker", "NVDA" }, { "Bias", "BULLISH" }, { "Gap %", "3.0" } } };
    auto const unscored = one(no_data, bullish);
    ASSERT_EQ(unscored.size(), POST_SESSION_CSV_HEADER.size());
    EXPECT_EQ(unscored[44], "UNAVAILABLE");
    // With data_available false the flag stays false despite the bullish bias, while the bucket
    // and the score columns (leadership 0, confidence "UNAVAIL") are still written.
    EXPECT_EQ(unscored[46], false);
    EXPECT_EQ(unscored[45], "extended");
    EXPECT_EQ(unscored[3], 0);
    EXPECT_EQ(unscored[6], "UNAVAIL");
    // Flipping data_available alone brings back a computed label and sets the flag.
    Json live = no_data;
    live["data_available"] = true;
    EXPECT_EQ(one(live, bullish)[44], "CHOP / LOW TRADEABILITY");
    EXPECT_EQ(one(live, bullish)[46], true);

    // The 10:15 trend: d of exactly +10 and -10.
    auto trend = [&](double now, const char* then) {
        // The snapshot is keyed "X" to match the score row; column 39 compares current and
        // snapshot leadership_score.
        return one({ { "ticker", "X" }, { "leadership_score", now } }, {}, {},
            { { "X", Json::parse(then) } })[39];
    };
    // 60-50 = +10 counts; 59.9 gives 9.9 and stays Stable; 40 gives -10 and counts downward.
    EXPECT_EQ(trend(60, R"({"leadership_score":50})"), "Strengthened");
    EXPECT_EQ(trend(59.9, R"({"leadership_score":50})"), "Stable");
    EXPECT_EQ(trend(40, R"({"leadership_score":50})"), "Deteriorated");
    // A snapshot without leadership_score reads Stable even against 90.
    EXPECT_EQ(trend(90, R"({"tradeability_score":50})"), "Stable");

    // Buckets at their bounds; the ticker-less row matches a blank "Ticker".
    for (auto [gap, bucket] : { std::pair { "0.49", "none" }, { "0.5", "healthy" }, { "2.5", "extended" },
             { "4.0", "extreme" }, { "7.0", "exhaustion" }, { "-3.1", "extended" }, { "n/a", "none" } })
        EXPECT_EQ(one(Json::object(), { { { "Ticker", "  " }, { "Gap %", gap } } })[45], bucket) << gap;
    // A premarket row for another ticker leaves the bucket an empty string, not the "none" that a
    // matched row with an unreadable gap gets.
    EXPECT_EQ(one({ { "ticker", "NVDA" } }, { { { "Ticker", "AMD" } } })[45], "");
    EXPECT_EQ(one({ { "ticker", nullptr } })[0], "None");

    // Context defaults: no contexts at all, then a composite with a null value.
    auto bare = one(Json::object());
    // With no macro context, day_risk_level (24) and column 27 are empty strings, while
    // max_risk_score (23) is null.
    EXPECT_EQ(bare[24], "");
    EXPECT_EQ(bare[27], "");
    EXPECT_TRUE(bare[23].is_null());
    // With composite risk absent, 34-35 give the UNAVAILABLE pair, columns 40 and 43 read "N", and
    // the event name is empty.
    EXPECT_EQ(bare[34], "UNAVAILABLE");
    EXPECT_EQ(bare[35], "RISK UNAVAILABLE \u2014 NOT COMPUTED");
    EXPECT_EQ(bare[40], "N");
    EXPECT_EQ(bare[43], "N");
    EXPECT_EQ(bare[41], "");
    PostSessionContexts c;
    // A null composite still reads UNAVAILABLE, but its level "LOW" is copied into column 35.
    c.composite_risk = Json::parse(R"({"composite":null,"level":"LOW"})");
    // An event without time_et leaves column 42 empty, and an explicit null day_risk_level stays
    // null at 24 instead of becoming "".
    c.macro = Json::parse(R"({"events":[{"name":"Claims"}],"day_risk_level":null})");
    auto with = one(Json::object(), {}, c);
    EXPECT_EQ(with[34], "UNAVAILABLE");
    EXPECT_EQ(with[35], "LOW");
    EXPECT_EQ(with[43], "N"); // orb_window_clear missing
    EXPECT_EQ(with[41], "Claims");
    EXPECT_EQ(with[42], "");
    EXPECT_TRUE(with[24].is_null());

    // context_value_or_null gives null for an absent or non-object context. context_value_or_empty
    // gives "" only when the context is absent, and null when an object lacks the key, which is
    // the split column 24 shows between bare and with.
    EXPECT_TRUE(context_value_or_null(std::nullopt, "k").is_null());
    EXPECT_TRUE(context_value_or_null(Json(3), "k").is_null());
    EXPECT_EQ(context_value_or_empty(std::nullopt, "k"), "");
    EXPECT_TRUE(context_value_or_empty(Json::object(), "k").is_null());
}

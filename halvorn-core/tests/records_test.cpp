/*
 * Tests the JSON form of record types: ScanRow with its fixed 41-key order and nulls for absent
 * values, the key order of smaller records, and the name tables of BreakoutState and
 * CredentialSource. OrderedJson keeps insertion order, so the key lists and dumped strings check
 * declaration order as well as values. Non-finite doubles are written as null.
 */
#include <halvorn/core/records.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace halvorn;

// Lists keys in stored order so the ScanRow order can be compared directly.
std::vector<std::string> keys_of(const OrderedJson& j)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    return keys;
}

TEST(ScanRowJson, FortyOneKeysInOrderNullForAbsent)
{
    // Only ticker is set, and every other member keeps its default.
    ScanRow row;
    row.ticker = "NVDA";
    OrderedJson j = row;
    const std::vector<std::string> expected{
        "ticker", "error", "current", "open_px", "pct_open", "last_bar_ts", "bar_age_min", "vwap", "vwap_status",
        "orh", "orl", "orb_status", "broke_orh", "broke_orl", "vol_ratio", "rs_vs_qqq", "rs_vs_spy", "rs_vs_sector",
        "rs_qqq_unavailable", "prev_close", "pct_prev", "label", "reason", "group", "focus_status",
        "first_5m_high", "first_5m_low", "first_5m_range", "first_5m_range_pct", "second_5m_close",
        "five_min_confirmed_side", "five_min_confirmed_level", "five_min_range_quality", "five_min_status",
        "five_min_vwap_confirm", "five_min_retest_status", "five_min_quality_score", "five_min_notes",
        "first_5m_bar_count", "first_5m_incomplete", "five_min_data_warning",
    };
    // Guards the expected list itself, so a dropped name fails here rather than as an order
    // mismatch.
    ASSERT_EQ(expected.size(), 41u);
    EXPECT_EQ(keys_of(j), expected);
    // Optional fields become null and flags false. five_min_status defaults to 5M_FORMING, the
    // quality score to 0, and notes and the data warning to empty strings.
    EXPECT_EQ(dump_json(j),
              R"({"ticker":"NVDA","error":null,"current":null,"open_px":null,"pct_open":null,"last_bar_ts":null,)"
              R"("bar_age_min":null,"vwap":null,"vwap_status":null,"orh":null,"orl":null,"orb_status":null,)"
              R"("broke_orh":false,"broke_orl":false,"vol_ratio":null,"rs_vs_qqq":null,"rs_vs_spy":null,)"
              R"("rs_vs_sector":null,"rs_qqq_unavailable":false,"prev_close":null,"pct_prev":null,"label":null,)"
              R"("reason":null,"group":null,"focus_status":null,"first_5m_high":null,"first_5m_low":null,)"
              R"("first_5m_range":null,"first_5m_range_pct":null,"second_5m_close":null,)"
              R"("five_min_confirmed_side":null,"five_min_confirmed_level":null,"five_min_range_quality":null,)"
              R"("five_min_status":"5M_FORMING","five_min_vwap_confirm":false,"five_min_retest_status":null,)"
              R"("five_min_quality_score":0,"five_min_notes":"","first_5m_bar_count":null,)"
              R"("first_5m_incomplete":false,"five_min_data_warning":""})");
}

TEST(ScanRowJson, ValuesAndNonFiniteNumbers)
{
    ScanRow row;
    row.ticker = "SPY";
    row.current = 512.25;
    // NaN and infinity are written as null, while an empty group stays an empty string rather than
    // null.
    row.vwap = std::numeric_limits<double>::quiet_NaN();
    row.rs_vs_qqq = std::numeric_limits<double>::infinity();
    row.group = "";
    row.broke_orh = true;
    row.five_m.first_5m_bar_count = 3;
    row.five_m.five_min_quality_score = 55;
    OrderedJson j = row;
    EXPECT_EQ(j["current"], 512.25);
    EXPECT_TRUE(j["vwap"].is_null());
    EXPECT_TRUE(j["rs_vs_qqq"].is_null());
    EXPECT_EQ(j["group"], "");
    EXPECT_EQ(j["broke_orh"], true);
    // Integer fields dump without a decimal point.
    EXPECT_EQ(dump_json(j["first_5m_bar_count"]), "3");
    EXPECT_EQ(dump_json(j["five_min_quality_score"]), "55");

    // A vector of rows becomes a JSON array of row objects.
    OrderedJson list = std::vector<ScanRow>{row, row};
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["ticker"], "SPY");
}

TEST(RecordJson, KeysAndOrder)
{
    // Positional initialisation follows the declared member order, which is also the key order, so
    // 101.5 lands in level and the nullopt in current.
    LevelAlert alert{"AMD", "LONG", 101.5, std::nullopt, "5M_UPSIDE_HOLDING", true, true, "HOLD", 72, "n", false, 5, ""};
    EXPECT_EQ(dump_json(OrderedJson(alert)),
              R"({"ticker":"AMD","direction":"LONG","level":101.5,"current":null,"status":"5M_UPSIDE_HOLDING",)"
              R"("vwap_ok":true,"vwap_known":true,"retest":"HOLD","score":72,"notes":"n","incomplete":false,)"
              R"("bar_count":5,"data_warning":""})");

    // An infinite distance_pct is written as null, but a finite one is kept.
    BreakoutCard card{BreakoutState::FailedBreak, "h", "d", "#ff0000", std::numeric_limits<double>::infinity()};
    EXPECT_EQ(dump_json(OrderedJson(card)),
              R"({"state":"FAILED_BREAK","headline":"h","detail":"d","color":"#ff0000","distance_pct":null})");
    card.distance_pct = 0.25;
    EXPECT_EQ(OrderedJson(card)["distance_pct"], 0.25);

    // A default SchwabAuthStatus is ok with reason "ok", and message and at are null.
    EXPECT_EQ(dump_json(OrderedJson(SchwabAuthStatus{})), R"({"ok":true,"reason":"ok","message":null,"at":null})");
    SchwabAuthStatus expired{false, "expired", "log in again", "2025-03-07T15:31:00+00:00"};
    EXPECT_EQ(dump_json(OrderedJson(expired)),
              R"({"ok":false,"reason":"expired","message":"log in again","at":"2025-03-07T15:31:00+00:00"})");

    // CredentialSource is written as its snake_case name.
    EXPECT_EQ(dump_json(OrderedJson(CredentialStatus{true, CredentialSource::EnvFile})),
              R"({"present":true,"source":"env_file"})");
    EXPECT_EQ(dump_json(OrderedJson(FollowRow{"QQQ", true, 1700000000123})),
              R"({"ticker":"QQQ","load_bearing":true,"added_at":1700000000123})");
    // A missing reasoning is null, and a negative created_at is written as given.
    EXPECT_EQ(dump_json(OrderedJson(ChatMessage{7, "assistant", "hi", std::nullopt, -1})),
              R"({"id":7,"role":"assistant","content":"hi","reasoning":null,"created_at":-1})");
}

TEST(RecordNames, BreakoutStatesAndCredentialSources)
{
    const std::pair<BreakoutState, const char*> states[] = {
        {BreakoutState::BreakingOut, "BREAKING_OUT"}, {BreakoutState::BreakingDown, "BREAKING_DOWN"},
        {BreakoutState::Coiling, "COILING"},          {BreakoutState::FailedBreak, "FAILED_BREAK"},
        {BreakoutState::NoBreakout, "NO_BREAKOUT"},   {BreakoutState::Forming, "FORMING"},
        {BreakoutState::PreOpen, "PRE_OPEN"},         {BreakoutState::Unknown, "UNKNOWN"},
    };
    // Each state's name maps back to the same state.
    for (const auto& [state, name] : states) {
        EXPECT_EQ(breakout_state_name(state), name);
        EXPECT_EQ(breakout_state_from_name(name), state);
    }
    // Name lookup is case-sensitive, so lowercase finds no state.
    EXPECT_FALSE(breakout_state_from_name("coiling").has_value());
    EXPECT_EQ(credential_source_name(CredentialSource::Keyring), "keyring");
    EXPECT_EQ(credential_source_name(CredentialSource::EnvVar), "env_var");
    EXPECT_EQ(credential_source_name(CredentialSource::Absent), "absent");
    // OrderedJson and Json write these enums with the same names.
    EXPECT_EQ(OrderedJson(CredentialSource::EnvVar), "env_var");
    EXPECT_EQ(Json(CredentialSource::EnvFile), "env_file");
    EXPECT_EQ(Json(BreakoutState::Coiling), "COILING");
}

TEST(IntakeApproveReqJson, DeclarationOrder)
{
    IntakeApproveReq req{"AAPL", "long", "2025-03-07", "09:45", 412.0, std::nullopt, std::nullopt, std::nullopt, "", "MANUAL"};
    // A whole-number price keeps its .0, and unset optionals are null, all in declaration order.
    EXPECT_EQ(dump_json(OrderedJson(req)),
              R"({"ticker":"AAPL","direction":"long","entry_date":"2025-03-07","entry_time":"09:45",)"
              R"("entry_price":412.0,"stop_price":null,"exit_time":null,"exit_price":null,"notes":"","source":"MANUAL"})");
}

}

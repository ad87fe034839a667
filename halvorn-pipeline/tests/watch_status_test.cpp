/*
 * Table test for premarket_watch_status: each case builds a row from gap_pct and vs_pdh, and the
 * dumped JSON of the result must equal the expected string exactly. The cases sit on the edges of
 * the gap bands and the vs_pdh thresholds, and also cover fields that are missing, null, strings,
 * or not inside an object at all.
 */
#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/analysis/watch_status.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace halvorn;

TEST(WatchStatus, BandEdgesAndTheExtensionTest)
{
    // Each case pairs an input row with the full expected result, written as dumped JSON.
    struct Case {
        Json row;
        std::string expected;
    };
    // A discarded Json leaves its field out of the row; the default Json() is null and is stored
    // as a null field.
    auto fields = [](Json gap, Json vs_pdh = Json()) {
        Json row = Json::object();
        if (!gap.is_discarded())
            row["gap_pct"] = gap;
        if (!vs_pdh.is_discarded())
            row["vs_pdh"] = vs_pdh;
        return row;
    };
    // Discarded value used as the marker for an omitted field.
    Json const missing(Json::value_t::discarded);
    // As the cases read: a gap of 0.5 is healthy and 0.49 is none; 2.5 either way is extended, 4.0
    // is extreme with a penalty of -2, and -7.0 is exhaustion with -4. A healthy negative gap
    // gives WATCH ONLY instead of STRUCTURAL WATCH. vs_pdh above 4.0 sets extension_warning and
    // above 6.0 sets premarket_fade_flag, while 0.0 or -1.0 gives a null extension. The warning
    // turns a healthy or empty gap into CONFIRMATION REQUIRED, but an extended gap keeps EXTENDED
    // WATCH.
    std::vector<Case> const cases = {
        { fields(0.5, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"STRUCTURAL WATCH","gap_bucket":"healthy","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"STRUCTURAL WATCH"})j" },
        { fields(-0.5, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"WATCH ONLY","gap_bucket":"healthy","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"WATCH ONLY"})j" },
        { fields(0.49, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"WATCH ONLY","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"WATCH ONLY"})j" },
        { fields(2.5, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"EXTENDED WATCH","gap_bucket":"extended","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"EXTENDED WATCH"})j" },
        { fields(-2.5, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"EXTENDED WATCH","gap_bucket":"extended","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"EXTENDED WATCH"})j" },
        { fields(4.0, 1.0), R"j({"extension_vs_pdh":1.0,"extension_warning":false,"final_setup_label":"CONFIRMATION REQUIRED","gap_bucket":"extreme","gap_exhaustion_pen":-2,"orh_fakeout_flag":false,"premarket_fade_flag":true,"watch_status":"CONFIRMATION REQUIRED"})j" },
        { fields(-7.0, missing), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"AVOID CHASE","gap_bucket":"exhaustion","gap_exhaustion_pen":-4,"orh_fakeout_flag":false,"premarket_fade_flag":true,"watch_status":"AVOID CHASE"})j" },
        { fields(1.0, 4.0), R"j({"extension_vs_pdh":4.0,"extension_warning":false,"final_setup_label":"STRUCTURAL WATCH","gap_bucket":"healthy","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"STRUCTURAL WATCH"})j" },
        { fields(1.0, 4.01), R"j({"extension_vs_pdh":4.01,"extension_warning":true,"final_setup_label":"CONFIRMATION REQUIRED","gap_bucket":"healthy","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"CONFIRMATION REQUIRED"})j" },
        { fields(3.0, 5.0), R"j({"extension_vs_pdh":5.0,"extension_warning":true,"final_setup_label":"EXTENDED WATCH","gap_bucket":"extended","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"EXTENDED WATCH"})j" },
        { fields(0.0, 6.0), R"j({"extension_vs_pdh":6.0,"extension_warning":true,"final_setup_label":"CONFIRMATION REQUIRED","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"CONFIRMATION REQUIRED"})j" },
        { fields(0.0, 6.01), R"j({"extension_vs_pdh":6.01,"extension_warning":true,"final_setup_label":"CONFIRMATION REQUIRED","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":true,"watch_status":"CONFIRMATION REQUIRED"})j" },
        // A gap that is not a number is no gap; an integer vs_pdh is a float extension.
        { fields("5.0", 5), R"j({"extension_vs_pdh":5.0,"extension_warning":true,"final_setup_label":"CONFIRMATION REQUIRED","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"CONFIRMATION REQUIRED"})j" },
        { fields(nullptr, -1.0), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"WATCH ONLY","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"WATCH ONLY"})j" },
        { fields(0.5, 0.0), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"STRUCTURAL WATCH","gap_bucket":"healthy","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"STRUCTURAL WATCH"})j" },
        { Json::array({ 1, 2 }), R"j({"extension_vs_pdh":null,"extension_warning":false,"final_setup_label":"WATCH ONLY","gap_bucket":"none","gap_exhaustion_pen":0,"orh_fakeout_flag":false,"premarket_fade_flag":false,"watch_status":"WATCH ONLY"})j" },
    };
    // The whole dump must match, so an added field or a change in key order breaks every case; the
    // row dump is printed on failure.
    for (auto const& c : cases)
        EXPECT_EQ(dump_json(premarket_watch_status(c.row).to_json()), c.expected) << dump_json(c.row);
}

}

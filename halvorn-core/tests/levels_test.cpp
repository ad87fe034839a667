/*
 * Tests collect_key_levels, which reads a JSON row of named prices into an optional list of
 * PriceLevel, and key_level_rows, which turns KeyLevelRecord values into JSON rows. The cases
 * cover the fixed output order, two-decimal rounding, lenient reading of strings and booleans, the
 * round-number level derived from current, and the wrong kinds of current that give no list at
 * all.
 */
#include <halvorn/core/json.h>
#include <halvorn/core/levels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace halvorn;

// Renders each level as NAME=price, with the price as JSON text and a trailing space, so one
// comparison checks names, order and prices together. An empty list gives "".
std::string names_and_prices(const std::vector<PriceLevel>& levels)
{
    std::string out;
    for (const PriceLevel& l : levels)
        out += l.name + "=" + dump_json(Json(l.price)) + " ";
    return out;
}

TEST(KeyLevels, CollectsInFixedOrderFromEveryKey)
{
    Json row = {{"pdh", 101.234}, {"pdl", 95}, {"pdc", 98.0}, {"pmh", 100.5}, {"pml", 97.25}, {"orh", 99.9},
                {"orl", 98.1},    {"orh5", 99.5}, {"orl5", 98.6}, {"vwap", 99.123}, {"current", 99.4}};
    auto levels = collect_key_levels(row);
    ASSERT_TRUE(levels);
    // orh and orl come out as ORH15 and ORL15, and prices are cut to two decimals (101.234 becomes
    // 101.23). RN comes last, from current 99.4 with step 1.
    EXPECT_EQ(names_and_prices(*levels),
              "PDH=101.23 PDL=95.0 PDC=98.0 PMH=100.5 PML=97.25 ORH15=99.9 ORL15=98.1 ORH5=99.5 ORL5=98.6 "
              "VWAP=99.12 RN=99.0 ");
}

TEST(KeyLevels, ReadsValuesLeniently)
{
    struct Case {
        Json row;
        std::string expected;
    };
    // An orh15 key, even when null, stops the fall back to orh, and an orl15 value beats orl.
    // Strings are trimmed and parsed and booleans read as 1 and 0. Null, arrays, objects and
    // unparseable text are dropped without failing the list.
    const std::vector<Case> cases = {
        {{{"pdh", 101.234}}, "PDH=101.23 "},
        {{{"orh15", nullptr}, {"orh", 50.0}}, ""},
        {{{"orh", 50.0}, {"orl", 49}}, "ORH15=50.0 ORL15=49.0 "},
        {{{"orl15", 48.004}, {"orl", 49}}, "ORL15=48.0 "},
        {{{"pdh", " 99.5 "}}, "PDH=99.5 "},
        {{{"pdh", "n/a"}}, ""},
        {{{"pdh", true}, {"pdl", false}}, "PDH=1.0 PDL=0.0 "},
        {{{"pdh", Json::array({1})}, {"pdl", Json::object()}, {"pdc", nullptr}}, ""},
        {{{"pmh", "1e2"}}, "PMH=100.0 "},
    };
    for (const Case& c : cases) {
        auto levels = collect_key_levels(c.row);
        ASSERT_TRUE(levels) << c.row.dump();
        EXPECT_EQ(names_and_prices(*levels), c.expected) << c.row.dump();
    }
}

TEST(KeyLevels, RoundNumberFromCurrent)
{
    struct Case {
        Json current;
        std::optional<double> rn; // nullopt: no RN level
    };
    // 2.25 over step 0.5 is 4.5 and 12.25 is 24.5, and both round down, while 12.75 (25.5) rounds
    // up, as ties to even would. 131.5 over 5 is 26.3, giving 130. Zero, negatives, false and null
    // give no RN.
    const std::vector<Case> cases = {
        {19.99, 20.0}, {20, 20.0},     {499.9, 500.0}, {500, 500.0}, {2.25, 2.0},  {12.25, 12.0},
        {12.75, 13.0}, {131.5, 130.0}, {99.4, 99.0},   {1234.0, 1230.0}, {true, 1.0}, {0, std::nullopt},
        {-5.0, std::nullopt}, {false, std::nullopt}, {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        auto levels = collect_key_levels(Json{{"current", c.current}});
        ASSERT_TRUE(levels) << c.current.dump();
        if (!c.rn) {
            EXPECT_TRUE(levels->empty()) << c.current.dump();
            continue;
        }
        ASSERT_EQ(levels->size(), 1u) << c.current.dump();
        EXPECT_EQ(levels->front().name, "RN");
        EXPECT_EQ(levels->front().price, *c.rn) << c.current.dump();
    }
    EXPECT_EQ(round_number_step(19.99), 0.5);
    EXPECT_EQ(round_number_step(20), 1.0);
    EXPECT_EQ(round_number_step(100), 5.0);
    EXPECT_EQ(round_number_step(500), 10.0);
}

TEST(KeyLevels, CurrentOfTheWrongKindGivesNoList)
{
    // current must be a number or boolean. A numeric string, though accepted for other keys,
    // leaves no list at all.
    EXPECT_FALSE(collect_key_levels(Json{{"pdh", 100.0}, {"current", "101.5"}}));
    EXPECT_FALSE(collect_key_levels(Json{{"current", Json::array()}}));
    EXPECT_FALSE(collect_key_levels(Json{{"current", Json::object()}}));
    EXPECT_TRUE(collect_key_levels(Json::object()));
}

TEST(KeyLevels, RowsCarryThirteenSortedKeys)
{
    KeyLevelRecord r;
    r.ticker = "AAPL";
    r.current = 101.2;
    r.nearest_level_type = "PDH";
    r.nearest_level_price = 101.5;
    r.distance_abs = 0.3;
    r.distance_pct = std::numeric_limits<double>::quiet_NaN();
    r.level_above_price = true;
    r.nearest_levels = {{"PDH", 101.5, 0.296, true}};
    r.bias = "LONG breakout watch";
    r.vwap_alignment = "aligned";
    r.volume_confirmation = "confirming";
    r.rs_state = "RS";
    r.quality_score = 97;
    r.action_note = "Approaching: watch PDH 101.5 break/retest; VWAP supports, vol confirming";
    // nearest_levels is set but is not among the thirteen keys of the row, and the NaN
    // distance_pct comes out as null.
    auto rows = key_level_rows(std::vector{r});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(dump_json(rows[0]),
              R"({"action_note":"Approaching: watch PDH 101.5 break/retest; VWAP supports, vol confirming",)"
              R"("bias":"LONG breakout watch","current":101.2,"distance_abs":0.3,"distance_pct":null,)"
              R"("level_above_price":true,"nearest_level_price":101.5,"nearest_level_type":"PDH",)"
              R"("quality_score":97,"rs_state":"RS","ticker":"AAPL","volume_confirmation":"confirming",)"
              R"("vwap_alignment":"aligned"})");
    EXPECT_TRUE(rows[0]["quality_score"].is_number_integer());
    EXPECT_TRUE(key_level_rows({}).empty());
}

}

/*
 * Checks the JSON helpers built on two document types: Json, which dumps keys sorted, and
 * OrderedJson, which keeps insertion order. The getters and parsers return empty optionals or null
 * pointers instead of throwing. The writers turn absent and non-finite numbers into null, and
 * parsing refuses nesting beyond JSON_MAX_DEPTH. dump_json, dump_json_pretty and short_float_text
 * fix the exact text of numbers, escapes and layout.
 */
#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace halvorn;

TEST(JsonGetters, TellIntegersFromFloatsAndNeverThrow)
{
    // "big" is 2^64 − 1, which fits only an unsigned integer.
    Json row = Json::parse(R"({"i": 7, "neg": -3, "f": 7.0, "big": 18446744073709551615,
                               "s": "x", "b": true, "n": null, "a": [1]})");
    EXPECT_EQ(get_i64(row, "i"), 7);
    EXPECT_EQ(get_i64(row, "neg"), -3);
    // get_i64 takes signed-range integers only, so the float 7.0 and the unsigned value both give
    // nothing, while get_f64 accepts every number kind.
    EXPECT_FALSE(get_i64(row, "f").has_value());
    EXPECT_FALSE(get_i64(row, "big").has_value());
    EXPECT_EQ(get_f64(row, "i"), 7.0);
    EXPECT_EQ(get_f64(row, "f"), 7.0);
    EXPECT_EQ(get_f64(row, "big"), 18446744073709551615.0);
    EXPECT_TRUE(json_is_integer(row["i"]));
    EXPECT_TRUE(json_is_float(row["f"]));
    for (const char* key : {"s", "b", "n", "a", "missing"})
        EXPECT_FALSE(get_f64(row, key).has_value()) << key;
    EXPECT_EQ(get_str(row, "s"), "x");
    EXPECT_FALSE(get_str(row, "i").has_value());
    EXPECT_EQ(get_bool(row, "b"), true);
    EXPECT_FALSE(get_bool(row, "i").has_value());
    EXPECT_TRUE(json_has(row, "n"));
    // Arrays, strings and numbers have no members, so lookups on them give nothing rather than
    // throwing.
    EXPECT_FALSE(json_has(Json::array(), "n"));
    EXPECT_FALSE(get_f64(Json("text"), "i").has_value());
    EXPECT_EQ(json_member(Json(5), "i"), nullptr);
}

TEST(JsonGetters, LenientNumberReading)
{
    // Lenient reading takes booleans as 1 and 0 and parses text with surrounding white space,
    // including "inf". Unparseable text, null, arrays, objects and missing keys give nothing.
    OrderedJson row = OrderedJson::parse(R"({"n": 2.5, "t": true, "f": false, "s": " 1e3\n",
                                             "bad": "abc", "z": null, "l": [], "o": {}, "inf": "inf"})");
    EXPECT_EQ(get_number_lenient(row, "n"), 2.5);
    EXPECT_EQ(get_number_lenient(row, "t"), 1.0);
    EXPECT_EQ(get_number_lenient(row, "f"), 0.0);
    EXPECT_EQ(get_number_lenient(row, "s"), 1000.0);
    EXPECT_EQ(get_number_lenient(row, "inf"), std::numeric_limits<double>::infinity());
    for (const char* key : {"bad", "z", "l", "o", "missing"})
        EXPECT_FALSE(get_number_lenient(row, key).has_value()) << key;
}

TEST(JsonGetters, Truthiness)
{
    // true, non-zero numbers, non-empty strings and non-empty containers are truthy whatever they
    // hold. false, zeros of either sign, empty strings and containers, and null are falsy, while
    // NaN counts as truthy.
    for (const char* text : { "true", "1", "-2", "0.5", "\"x\"", "[0]", "{\"a\":null}" })
        EXPECT_TRUE(json_truthy(*parse_json(text))) << text;
    for (const char* text : { "false", "0", "0.0", "-0.0", "\"\"", "[]", "{}", "null" })
        EXPECT_FALSE(json_truthy(*parse_json(text))) << text;
    EXPECT_TRUE(json_truthy(Json(std::nan(""))));
}

TEST(JsonWriters, NonFiniteAndAbsentAreNull)
{
    // Insertion order is kept here, so the dump shows b before a. NaN, negative infinity and an
    // empty optional all become null.
    OrderedJson obj;
    obj["b"] = json_number(1.5);
    obj["a"] = json_number(std::numeric_limits<double>::quiet_NaN());
    obj["c"] = json_number(std::optional<double>{});
    obj["d"] = json_number(std::optional<double>{-std::numeric_limits<double>::infinity()});
    obj["e"] = json_text(std::optional<std::string>{"x"});
    obj["f"] = json_integer(std::nullopt);
    EXPECT_EQ(dump_json(obj), R"({"b":1.5,"a":null,"c":null,"d":null,"e":"x","f":null})");

    // The template argument picks Json, whose dump sorts the keys.
    Json sorted;
    sorted["b"] = json_number<Json>(2.0);
    sorted["a"] = json_text<Json>(std::nullopt);
    EXPECT_EQ(dump_json(sorted), R"({"a":null,"b":2.0})");
}

TEST(JsonText, NestingDeeperThanTheBoundIsRefused)
{
    // Builds depth levels of arrays, or of objects each holding the next under "k", around an
    // inner value that defaults to 0.
    auto nested = [](std::size_t depth, char open, char close, std::string_view inner = "") {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
        text += inner.empty() ? "0" : inner;
        text.append(depth, close);
        return text;
    };
    // Exactly JSON_MAX_DEPTH levels parse and one more is refused, for both types; 100 000 levels
    // are refused the same way.
    EXPECT_TRUE(parse_json(nested(JSON_MAX_DEPTH, '[', ']')).has_value());
    EXPECT_TRUE(parse_ordered_json(nested(JSON_MAX_DEPTH, '{', '}')).has_value());
    EXPECT_FALSE(parse_json(nested(JSON_MAX_DEPTH + 1, '[', ']')).has_value());
    EXPECT_FALSE(parse_ordered_json(nested(JSON_MAX_DEPTH + 1, '{', '}')).has_value());
    EXPECT_FALSE(parse_json(nested(100'000, '[', ']')).has_value());
    // Brackets in texts, escaped quotes among them, are no nesting.
    std::string const brackets = "\"\\\"" + std::string(1000, '[') + "\"";
    EXPECT_TRUE(parse_json(nested(JSON_MAX_DEPTH, '[', ']', brackets)).has_value());
    // json_depth_within_bound works on raw text, and closing brackets that come before any opening
    // one do not count against the bound.
    EXPECT_FALSE(json_depth_within_bound(std::string(JSON_MAX_DEPTH + 1, '[')));
    EXPECT_TRUE(json_depth_within_bound(std::string(2000, ']') + "[]"));
}

TEST(JsonText, ParseAndDumpNeverThrow)
{
    // Broken text, empty text and trailing values give nothing, and dumping keeps the ordered
    // type's key order.
    EXPECT_FALSE(parse_json("{bad").has_value());
    EXPECT_FALSE(parse_json("").has_value());
    EXPECT_FALSE(parse_json("1 2").has_value());
    auto parsed = parse_ordered_json(R"({"z":1,"a":2})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(dump_json(*parsed), R"({"z":1,"a":2})");
    // An invalid UTF-8 byte is written as U+FFFD, the bytes EF BF BD, and infinity is written as
    // null.
    EXPECT_EQ(dump_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
    EXPECT_EQ(dump_json(Json(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonText, FloatsAreShortestRoundTripWithPointOrExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    // 124.2029872436622 is one of the values a Grisu2 writer gives a needless 17th digit.
    const Case cases[] = {
        {2.0, "2.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {124.2029872436622, "124.2029872436622"},
        {123456789012345.0, "123456789012345.0"}, {1e15, "1e+15"}, {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"}, {1e-5, "1e-05"}, {-2.5e-7, "-2.5e-07"}, {5e-324, "5e-324"},
    };
    // Both document types must give the same number text: shortest round-trip digits, ".0" on
    // integral values below 1e15, and from 1e15 up or below 0.0001 an exponent with a sign and at
    // least two digits.
    for (const Case& c : cases) {
        EXPECT_EQ(dump_json(Json(c.value)), c.text);
        EXPECT_EQ(dump_json(OrderedJson(c.value)), c.text);
    }
    // NaN inside an array is null, and the largest unsigned integer keeps every digit.
    EXPECT_EQ(dump_json(Json::array({std::numeric_limits<double>::quiet_NaN(), -7, 18446744073709551615ULL})),
        "[null,-7,18446744073709551615]");
}

TEST(JsonText, TextEscapesAndRawUtf8)
{
    EXPECT_EQ(dump_json(Json("q\"b\\t\tn\nr\rf\fb\bc\x01\x1f\x7f — é")),
        "\"q\\\"b\\\\t\\tn\\nr\\rf\\fb\\bc\\u0001\\u001f\x7f — é\"");
    OrderedJson obj;
    // Keys are escaped the same way as values.
    obj["k\"—"] = "v";
    EXPECT_EQ(dump_json(obj), "{\"k\\\"—\":\"v\"}");
}

TEST(JsonText, PrettyTwoSpaceWithoutFinalBreak)
{
    Json value = { { "b", Json::array({ 1, 2.5, "é" }) }, { "a", Json::object() }, { "c", Json::array() },
        { "d", { { "x", nullptr } } } };
    // Pretty output indents two spaces per level and sorts keys. It writes empty containers as {}
    // and [] on one line and ends without a line break.
    EXPECT_EQ(dump_json_pretty(value),
        "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2.5,\n    \"é\"\n  ],\n  \"c\": [],\n  \"d\": {\n    \"x\": null\n  }\n}");
    EXPECT_EQ(dump_json_pretty(Json(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(dump_json_pretty(Json::object()), "{}");
}

}

namespace {

using namespace halvorn;

// short_float_text writes report cells differently from dump_json. Magnitudes from 1e-5 up to
// below 1e16 are plain decimals, with ".0" on integral values. Outside that range it uses an
// exponent with no plus sign or padding, as in 9.9e-6 and 1e16. NaN and infinity become "nan" and
// "inf".
TEST(JsonText, ShortFloatFormOfReportCells)
{
    struct Case {
        double x;
        const char* text;
    };
    // 9007199254740993.0 cannot be held by a double, so the literal is already 9007199254740992
    // before any formatting.
    const Case cases[] = {
        { 2.0, "2.0" },
        { -0.0, "-0.0" },
        { 0.1, "0.1" },
        { 0.00001, "0.00001" },
        { 0.000012345, "0.000012345" },
        { 0.0000099, "9.9e-6" },
        { 1.5e-6, "1.5e-6" },
        { -1e-300, "-1e-300" },
        { 123456.789, "123456.789" },
        { 1e15, "1000000000000000.0" },
        { 1.5e15, "1500000000000000.0" },
        { 9007199254740993.0, "9007199254740992.0" },
        { 1e16, "1e16" },
        { 2.5e16, "2.5e16" },
        { -1.7976931348623157e308, "-1.7976931348623157e308" },
        { std::numeric_limits<double>::quiet_NaN(), "nan" },
        { std::numeric_limits<double>::infinity(), "inf" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(short_float_text(c.x), c.text);
    }
    // compact_json_text applies the short form inside sorted JSON, with NaN as null, while
    // dump_json on the same value keeps its own forms 1e-05, 1e+16 and 1.5e-06.
    Json const nested = { { "b", { 1e16, 1.5e-6, 2.0 } }, { "a", { { "z", 1e-5 } } }, { "n", std::nan("") } };
    EXPECT_EQ(compact_json_text(nested), R"({"a":{"z":0.00001},"b":[1e16,1.5e-6,2.0],"n":null})");
    EXPECT_EQ(dump_json(nested), R"({"a":{"z":1e-05},"b":[1e+16,1.5e-06,2.0],"n":null})");
}

}

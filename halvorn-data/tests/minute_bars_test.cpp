#include <halvorn/data/bars/minute_bars.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

// Exact text of a reading: every bar's instant and the bit patterns of its numbers, or the error.
std::string reading(DataResult<std::vector<Bar>> const& bars)
{
    if (!bars)
        return "error: " + describe_data_error(bars.error());
    std::string text;
    for (auto const& bar : *bars)
        text += fmt::format("{} {} {:a} {:a} {:a} {:a} {:a}\n", bar.time.utc.time_since_epoch().count(),
            bar.time.offset_seconds, bar.open, bar.high, bar.low, bar.close, bar.volume);
    return text;
}

std::string chart_with_quote(std::string_view timestamps, std::string_view quote)
{
    return fmt::format(R"({{"chart":{{"result":[{{"timestamp":{},"indicators":{{"quote":[{}]}}}}],"error":null}}}})",
        timestamps, quote);
}

std::string const PLAIN_QUOTE = R"({"open":[10,11],"high":[12,13],"low":[9,10],"close":[11,12],"volume":[100,200]})";

std::vector<std::string> yahoo_bodies()
{
    std::ifstream file(std::string(HALVORN_TEST_DATA) + "/yahoo/chart_1d_1m_spy.json");
    std::stringstream real;
    real << file.rdbuf();
    return {
        real.str(),
        chart_with_quote("[1773408660,1773408600]", PLAIN_QUOTE),
        // gaps, short arrays, a missing volume, a float time and integers past 64 bits
        chart_with_quote("[1773408600,1773408660,1773408720,1.5,1773408840]",
            R"({"open":[1,null,3,4,5],"high":[2,2,4,5,6],"low":[0.5,1,2,3,4],"close":[1.5,1.5,3.5,4.5,5.5],"volume":[7]})"),
        chart_with_quote("[18446744073709551616,1773408600]", PLAIN_QUOTE),
        chart_with_quote("[-9223372036854775808,1773408600]", PLAIN_QUOTE),
        chart_with_quote("[99999999999999,1773408600]", PLAIN_QUOTE),
        // prices that are no prices
        chart_with_quote("[1,2,3,4,5]",
            R"({"open":[0,1,1,1,1],"high":[1,-1,1,1,1],"low":[1,1,-0.0,1,1],"close":[1,1,1,1e-300,2],"volume":[1,1,1,1,-3]})"),
        // repeated keys: the last one counts, at every level
        R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[{"open":[1],"high":[1],"low":[1],"close":[1],"volume":[1]}]}}]},"chart":{"result":[{"timestamp":"x","timestamp":[1773408600],"indicators":{"quote":[{"open":[2],"open":[3],"high":[4],"low":[1],"close":[2],"close":5,"close":[3],"volume":[9]}]}}]}})",
        chart_with_quote("[1773408600]", R"({"open":[1],"high":[1],"low":[1],"close":[1],"volume":[1],"open":null})"),
        // shapes without bars, and without data
        R"({"chart":{"result":[]}})", R"({"chart":{"result":{}}})", R"({"chart":[]})", R"([1,2])", R"("x")", "3",
        R"({"chart":{"result":[{"indicators":{}}]}})", R"({"chart":{"result":[7]}})",
        chart_with_quote("[1]", "7"), R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[]}}]}})",
        R"({"chart":{"result":[{"timestamp":[1],"indicators":[]}]}})",
        chart_with_quote("[1]", R"({"open":[1],"high":[1],"low":[1],"close":[1]})"),
        chart_with_quote("[1]", R"({"open":[1],"high":[1],"low":[1],"close":{},"volume":[1]})"),
        // the chart's own error
        R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})",
        R"({"chart":{"error":{"description":7}}})", R"({"chart":{"error":{}, "error":"late"}})",
        R"({"chart":{"error":{"description":"a\u0000b\u00e9"}}})",
        // what only the document reader accepts, and what neither does
        "\xEF\xBB\xBF" + chart_with_quote("[1773408600]", PLAIN_QUOTE), std::string(2000, '[') + std::string(2000, ']'),
        "", " ", "{", R"({"chart":})", "[1,]", "01", "1e400", "[\"\\uDC00\"]", "\"\x01\"", "[\"\xC3\"]", "{} {}",
        "nul", chart_with_quote("[1773408600]", PLAIN_QUOTE) + "x",
    };
}

TEST(ReadYahooMinuteBars, AgreesWithTheDocumentReaderOnEveryBody)
{
    for (auto const& body : yahoo_bodies())
        EXPECT_EQ(reading(read_yahoo_minute_bars(body)), reading(read_yahoo_minute_bars_by_document(body)))
            << body.substr(0, 200);
}

TEST(ReadYahooMinuteBars, KeepsCompleteBarsInTimeOrderAndDropsBadPrices)
{
    EXPECT_EQ(reading(read_yahoo_minute_bars(chart_with_quote("[1773408660,1773408600]", PLAIN_QUOTE))),
        reading(std::vector<Bar> { { ny_from_unix_seconds(1773408600), 11, 13, 10, 12, 200 },
            { ny_from_unix_seconds(1773408660), 10, 12, 9, 11, 100 } }));
    auto const priced = read_yahoo_minute_bars(yahoo_bodies()[6]);
    ASSERT_TRUE(priced);
    ASSERT_EQ(priced->size(), 2u);
    EXPECT_EQ(priced->front().close, 1e-300);
    EXPECT_EQ(priced->back().volume, -3.0);

    auto const repeated = read_yahoo_minute_bars(yahoo_bodies()[7]);
    EXPECT_EQ(reading(repeated), reading(std::vector<Bar> { { ny_from_unix_seconds(1773408600), 3, 4, 1, 3, 9 } }));
    EXPECT_EQ(read_yahoo_minute_bars(yahoo_bodies()[8]).error(), DataError::no_data());
    EXPECT_EQ(read_yahoo_minute_bars(chart_with_quote("[99999999999999]", PLAIN_QUOTE)).error(),
        DataError::parse("bad epoch 99999999999999"));
    EXPECT_EQ(read_yahoo_minute_bars(R"({"chart":{"error":{"description":7}}})").error(), DataError::other("chart error"));
    EXPECT_EQ(read_yahoo_minute_bars("{").error().kind, DataError::parse("").kind);
}

std::vector<std::string> schwab_bodies()
{
    return {
        R"({"candles":[{"open":10,"high":12,"low":9,"close":11,"volume":100,"datetime":1773408660000},{"close":5,"datetime":1773408600000}],"symbol":"SPY","empty":false})",
        R"({"candles":[{"close":5},{"datetime":1773408600000},{"datetime":1.5,"close":5},{"datetime":"1","close":5},7,[],{"datetime":1773408600000,"close":"5"}]})",
        R"({"candles":[{"datetime":1773408600000,"close":5,"open":0},{"datetime":1773408600000,"close":-5},{"datetime":1773408600000,"close":5,"low":null,"high":-1},{"datetime":1773408660000,"close":1e-300,"volume":-1}]})",
        R"({"candles":[{"datetime":1,"close":1,"datetime":1773408600000,"close":2,"open":3,"open":"x"}],"candles":[{"datetime":1773408720000,"close":4}]})",
        R"({"candles":[{"datetime":99999999999999999,"close":1}]})", R"({"candles":[{"datetime":99999999999999999,"close":0}]})",
        R"({"candles":[{"datetime":18446744073709551615,"close":1},{"datetime":1773408600000,"close":1}]})",
        R"({"empty":true})", R"({"candles":{}})", R"([{"candles":[]}])", "null", "{\"candles\":[", "[1,]", "",
        "\xEF\xBB\xBF{\"candles\":[{\"datetime\":1773408600000,\"close\":2}]}",
    };
}

TEST(ReadSchwabPriceHistory, AgreesWithTheDocumentReaderOnEveryBody)
{
    for (auto const& body : schwab_bodies())
        EXPECT_EQ(reading(read_schwab_price_history(body)), reading(read_schwab_price_history_by_document(body)))
            << body;
}

TEST(ReadSchwabPriceHistory, DefaultsToTheCloseAndDropsBadPrices)
{
    auto const bodies = schwab_bodies();
    EXPECT_EQ(reading(read_schwab_price_history(bodies[0])),
        reading(std::vector<Bar> { { ny_from_unix_millis(1773408600000), 5, 5, 5, 5, 0 },
            { ny_from_unix_millis(1773408660000), 10, 12, 9, 11, 100 } }));
    EXPECT_EQ(reading(read_schwab_price_history(bodies[2])),
        reading(std::vector<Bar> { { ny_from_unix_millis(1773408660000), 1e-300, 1e-300, 1e-300, 1e-300, -1 } }));
    EXPECT_EQ(reading(read_schwab_price_history(bodies[3])),
        reading(std::vector<Bar> { { ny_from_unix_millis(1773408720000), 4, 4, 4, 4, 0 } }));
    EXPECT_EQ(read_schwab_price_history(bodies[4]).error(), DataError::other("bad candle datetime 99999999999999999"));
    EXPECT_EQ(read_schwab_price_history(bodies[5]).value().size(), 0u);
}

}

// The chart readers of the jobs (pre-market bars, session minute bars, daily closes, futures bars,
// breadth daily bars) over one answer that holds impossible bars between possible ones.

#include <halvorn/core/json.h>
#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/data/breadth/daily_bars.h>
#include <halvorn/data/yahoo.h>
#include <halvorn/pipeline/post_session/fetch.h>
#include <halvorn/pipeline/premarket/fetch/chart.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

constexpr Date DAY = date::year(2026) / date::March / 10;

struct Position {
    Json open, high, low, close;
};

// One minute per position from 09:30 on DAY; `stamps` replaces a position's time stamp.
Json chart_of(std::vector<Position> const& positions, std::map<std::size_t, Json> const& stamps = {})
{
    Json timestamp = Json::array(), open = Json::array(), high = Json::array(), low = Json::array(),
         close = Json::array(), volume = Json::array();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto const stamp = stamps.find(i);
        timestamp.push_back(stamp != stamps.end()
                ? stamp->second
                : Json(ny_from_local(DAY, 9, 30 + static_cast<int>(i))->unix_seconds()));
        open.push_back(positions[i].open);
        high.push_back(positions[i].high);
        low.push_back(positions[i].low);
        close.push_back(positions[i].close);
        volume.push_back(1000);
    }
    Json quote
        = { { "open", open }, { "high", high }, { "low", low }, { "close", close }, { "volume", volume } };
    return { { "chart",
        { { "result",
              Json::array({ { { "timestamp", timestamp }, { "indicators", { { "quote", { quote } } } } } }) },
            { "error", nullptr } } } };
}

// Each reader's closes, in the order it gives them.
template<class Row> DataResult<std::vector<double>> closes_of(DataResult<std::vector<Row>> rows)
{
    if (!rows)
        return fail(rows.error());
    std::vector<double> closes;
    for (Row const& row : *rows)
        closes.push_back(row.close);
    return closes;
}

struct Reader {
    char const* name;
    std::function<DataResult<std::vector<double>>(Json const&)> closes;
};

std::vector<Reader> const READERS {
    { "pre-market bars", [](Json const& d) { return closes_of(bars_from_chart(d)); } },
    { "session minute bars",
        [](Json const& d) { return closes_of(session_minute_bars_from_chart(d, DAY)); } },
    { "daily closes", [](Json const& d) { return closes_of(daily_closes_from_chart(d)); } },
    { "futures bars", [](Json const& d) { return closes_of(close_filled_bars_from_chart(d)); } },
    { "breadth daily bars", [](Json const& d) { return closes_of(daily_bars_from_chart(d)); } },
};

}

TEST(JobChartReaders, KeepOnlyThePossibleBars)
{
    Position const first { 10.0, 10.5, 9.5, 10.2 };
    Position const second { 11.0, 11.5, 10.5, 11.2 };
    Position const third { 12.0, 12.5, 11.5, 12.2 };
    Position const all_zero { 0, 0, 0, 0 };
    Position const at_minus_five { -5, -5, -5, -5 };
    Position const low_of_minus_one { 13.0, 13.5, -1, 13.2 };
    Json const served = chart_of({ first, all_zero, second, at_minus_five, third, low_of_minus_one });
    Json const possible_only = chart_of({ first, second, third });
    // The same impossible bars with stamps no date can hold: dropped before their time is read.
    Json const beyond_the_calendar
        = chart_of({ first, all_zero, second, at_minus_five, third, low_of_minus_one },
            { { 1, Json(9'300'000'000LL) }, { 5, Json(9'300'000'000LL) } });

    for (Reader const& reader : READERS) {
        SCOPED_TRACE(reader.name);
        auto const kept = reader.closes(served);
        ASSERT_TRUE(kept) << describe_data_error(kept.error());
        EXPECT_EQ(*kept, (std::vector<double> { 10.2, 11.2, 12.2 }));
        EXPECT_EQ(reader.closes(possible_only), kept);
        auto const far = reader.closes(beyond_the_calendar);
        ASSERT_TRUE(far) << describe_data_error(far.error());
        EXPECT_EQ(*far, *kept);
    }
}

TEST(JobChartReaders, AMissingPriceIsNoImpossibleOne)
{
    // Readers that default a missing open, high or low (or leave it NaN) keep the bar; a finite
    // spike is a possible price.
    Json const served = chart_of({ { nullptr, nullptr, nullptr, 10.2 }, { 11.0, 9000.0, 10.5, 11.2 } });
    for (Reader const& reader : READERS) {
        SCOPED_TRACE(reader.name);
        auto const kept = reader.closes(served);
        ASSERT_TRUE(kept);
        if (std::string_view(reader.name) == "session minute bars")
            EXPECT_EQ(*kept, (std::vector<double> { 11.2 })) << "a minute needs all four prices";
        else
            EXPECT_EQ(*kept, (std::vector<double> { 10.2, 11.2 }));
    }
}

// Any bytes as a ladder's inputs: the ladder and the watchlist over its row must end quickly and
// never crash, whatever the prices (NaN, infinities, 1e18, negatives, bars of any length).

#include <halvorn/core/liquidity/ladder.h>
#include <halvorn/core/liquidity/watchlist.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct Reader {
    std::uint8_t const* data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    double raw()
    {
        std::uint8_t bytes[8] = {};
        for (auto& b : bytes)
            b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Near the price mostly, so that levels meet, merge and fall inside the windows.
    double near(double price, bool raw_values)
    {
        if (raw_values)
            return raw();
        return price * (1.0 + static_cast<std::int8_t>(byte()) / 400.0);
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace halvorn;
    Reader in { data, size };
    std::uint8_t const present = in.byte();
    std::uint8_t const mode = in.byte();
    bool const raw_values = mode & 0x80;
    double const price = (mode & 0x40) ? in.raw() : 1.0 + in.byte() * 7.5 + in.byte() / 100.0;

    std::optional<double> values[8];
    values[0] = (present & 1) ? std::optional<double>(price) : std::nullopt;
    for (int i = 1; i < 8; ++i)
        if (present & (1 << i))
            values[i] = in.near(price, raw_values);

    std::vector<double> highs;
    std::vector<double> lows;
    while (!in.empty()) {
        highs.push_back(in.near(price, raw_values));
        if (!(mode & 0x20) || !in.empty())
            lows.push_back(in.near(price, raw_values));
    }
    std::optional<PremarketBarExtremes> bars;
    if (mode & 0x10)
        bars = PremarketBarExtremes { highs, lows };

    Json row = liquidity_ladder(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
        values[7], bars);
    row["pm_price"] = json_number<Json>(values[0]);
    row["pdh"] = json_number<Json>(values[1]);
    row["pdl"] = json_number<Json>(values[2]);
    row["gap_pct"] = json_number<Json>(values[3]);
    Json const rows[] = { row, row, Json::array() };
    (void)structural_watchlist(rows).to_json();
    (void)dump_json(row);
    return 0;
}
